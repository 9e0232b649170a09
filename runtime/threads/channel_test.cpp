/*
 * Tests the one-shot channel from make_channel. A Sender is used up by send, which answers an
 * empty optional on delivery and hands the message back when the receiver is gone. The Receiver's
 * try_recv and recv_for answer a Received<T> variant holding ChannelEmpty, ChannelDisconnected or
 * the message. Once the sender is spent or dropped and any message has been taken, every further
 * look shows disconnected. The threaded cases check that a waiting recv_for wakes on a send and
 * also on the death of the sender.
 */
#include "runtime/threads/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "runtime/base/build_pace.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = orvo::kTestPatience;  // only reached on a fault

// Received<T> is a variant, so these helpers only test which alternative it holds and never touch
// the message.
template <class T>
bool is_empty(const orvo::Received<T>& r) {
  return std::holds_alternative<orvo::ChannelEmpty>(r);
}
template <class T>
bool is_disconnected(const orvo::Received<T>& r) {
  return std::holds_alternative<orvo::ChannelDisconnected>(r);
}

TEST(Channel, DeliversTheOneMessageThenDisconnects) {
  auto [tx, rx] = orvo::make_channel<std::string>();
  EXPECT_TRUE(is_empty(rx.try_recv()));
  // A second empty look proves that try_recv on an empty channel neither blocks nor changes the
  // state.
  EXPECT_TRUE(is_empty(rx.try_recv())) << "looking must not consume anything";

  // send takes the Sender as an rvalue and answers an empty optional once the message is
  // delivered.
  EXPECT_FALSE(std::move(tx).send("done"));

  auto got = rx.try_recv();
  ASSERT_TRUE(std::holds_alternative<std::string>(got));
  EXPECT_EQ(std::get<std::string>(got), "done");
  // The sender was used up by send, so after the one message is taken the channel reports
  // disconnected rather than empty.
  EXPECT_TRUE(is_disconnected(rx.try_recv())) << "exactly one message per channel";
}

TEST(Channel, SenderDroppedUnsentDisconnects) {
  auto [tx, rx] = orvo::make_channel<int>();
  { auto gone = std::move(tx); }
  EXPECT_TRUE(is_disconnected(rx.try_recv()));
  // recv_for answers at once on a dead channel, so this line does not spend the whole patience.
  EXPECT_TRUE(is_disconnected(rx.recv_for(kPatience))) << "a disconnected channel never waits";
}

TEST(Channel, SenderReplacedByAssignmentDisconnectsItsOwnChannel) {
  auto [tx1, rx1] = orvo::make_channel<int>();
  auto [tx2, rx2] = orvo::make_channel<int>();
  // Assigning over tx1 drops its old Sender, which disconnects rx1, while tx1 now feeds rx2.
  tx1 = std::move(tx2);
  EXPECT_TRUE(is_disconnected(rx1.try_recv()));
  EXPECT_FALSE(std::move(tx1).send(2));
  EXPECT_EQ(std::get<int>(rx2.try_recv()), 2);
}

TEST(Channel, SendWithoutReceiverHandsTheMessageBack) {
  auto [tx, rx] = orvo::make_channel<std::unique_ptr<int>>();
  { auto gone = std::move(rx); }
  // With the receiver gone, the move-only payload comes back intact instead of being destroyed.
  std::optional<std::unique_ptr<int>> back = std::move(tx).send(std::make_unique<int>(7));
  ASSERT_TRUE(back);
  ASSERT_TRUE(*back);
  EXPECT_EQ(**back, 7);
}

TEST(Channel, UntakenMessageIsReleasedWithTheReceiver) {
  auto payload = std::make_shared<int>(1);
  std::weak_ptr<int> watch = payload;
  {
    auto [tx, rx] = orvo::make_channel<std::shared_ptr<int>>();
    // The message sits in the channel untaken, still holding its shared_ptr, until the scope ends
    // and both ends are destroyed.
    EXPECT_FALSE(std::move(tx).send(std::move(payload)));
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

TEST(Channel, RecvForTimesOutAsEmpty) {
  auto [tx, rx] = orvo::make_channel<int>();
  EXPECT_TRUE(is_empty(rx.recv_for(1ms)));
  EXPECT_FALSE(std::move(tx).send(3));
  EXPECT_EQ(std::get<int>(rx.recv_for(1ms)), 3);
}

// The worker's sleep only makes it likely that the receiver is already waiting, and the test
// passes either way. join comes after recv_for so the send and the wait overlap.
TEST(Channel, RecvForWakesOnMessageFromAnotherThread) {
  auto [tx, rx] = orvo::make_channel<std::unique_ptr<std::string>>();
  std::thread worker([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(5ms);  // let the receiver start waiting first
    (void)std::move(tx).send(std::make_unique<std::string>("from worker"));
  });
  auto got = rx.recv_for(kPatience);
  worker.join();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<std::string>>(got));
  EXPECT_EQ(*std::get<std::unique_ptr<std::string>>(got), "from worker");
}

TEST(Channel, RecvForWakesWhenSenderDiesOnAnotherThread) {
  auto [tx, rx] = orvo::make_channel<int>();
  std::thread worker([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(5ms);
    auto dropped = std::move(tx);
  });
  auto got = rx.recv_for(kPatience);
  worker.join();
  EXPECT_TRUE(is_disconnected(got));
}

// Each of the 64 workers owns its own Sender. Reading the receivers in order blocks on each until
// its own worker has sent, and this proves that no message crosses channels.
TEST(Channel, ManyConcurrentChannelsEachDeliverTheirOwnMessage) {
  constexpr int kJobs = 64;
  std::vector<orvo::Receiver<int>> receivers;
  std::vector<std::thread> workers;
  for (int i = 0; i < kJobs; ++i) {
    auto [tx, rx] = orvo::make_channel<int>();
    receivers.push_back(std::move(rx));
    workers.emplace_back([tx = std::move(tx), i]() mutable { (void)std::move(tx).send(i); });
  }
  for (int i = 0; i < kJobs; ++i) EXPECT_EQ(std::get<int>(receivers[i].recv_for(kPatience)), i);
  // The threads are joined only after every message has arrived, and each has finished its send by
  // then.
  for (auto& w : workers) w.join();
}

}  // namespace

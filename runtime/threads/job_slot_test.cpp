/*
 * Tests JobSlot through the answers of poll. A slot runs a job passed to start on a thread of its
 * own, refuses a second start until the answer of the first has been taken, and frees itself after
 * any answer. It sorts answers into current, stale (a wrong generation) and disconnected. Answers
 * carry their generation in Answer, which generation_of reads back, and wait_for_answer turns the
 * non-blocking poll into a bounded wait.
 */
#include "runtime/threads/job_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#include "runtime/base/build_pace.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = orvo::kTestPatience;  // only reached on a fault

// generation is compared by poll with the generation the job was started with, and text lets a
// test tell the answers apart.
struct Answer {
  std::uint64_t generation = 0;
  std::string text;
};
// A plain function, since JobSlot keeps a function pointer rather than a callable object.
std::uint64_t generation_of(const Answer& a) { return a.generation; }

// Polls until the slot has an answer (or patience runs out).
orvo::JobPoll<Answer> wait_for_answer(orvo::JobSlot<Answer>& slot) {
  // Past the deadline the loop answers the JobWaiting it last saw, so a hung worker fails the
  // test's assertions instead of blocking it.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    orvo::JobPoll<Answer> got = slot.poll();
    if (!std::holds_alternative<orvo::JobWaiting>(got) || std::chrono::steady_clock::now() > deadline) return got;
    // JobSlot offers no blocking wait, so the loop sleeps between polls.
    std::this_thread::sleep_for(1ms);
  }
}

TEST(JobSlot, RunsOneJobAtATimeAndFreesItselfWithItsAnswer) {
  orvo::JobSlot<Answer> slot(generation_of);
  EXPECT_TRUE(std::holds_alternative<orvo::JobSlotIdle>(slot.poll()));

  // The gate holds the first worker before it answers, so the slot is surely still in flight when
  // the second start is tried.
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  // make_job is called with the Sender and answers the thread's job. The shared_future is copied
  // into both lambdas so the job can outlive this call.
  auto first = slot.start("test-slot", 1, [opened](orvo::Sender<Answer> reply) {
    return [opened, reply = std::move(reply)]() mutable {
      opened.wait();
      (void)std::move(reply).send(Answer{1, "first"});
    };
  });
  ASSERT_TRUE(first);
  EXPECT_TRUE(slot.in_flight());
  EXPECT_TRUE(std::holds_alternative<orvo::JobWaiting>(slot.poll()));

  // A second job is refused while the first is unanswered, and never made.
  std::atomic<bool> second_made = false;
  // start checks for a job in flight before calling make_job, so a refused start never runs it and
  // second_made stays false.
  auto second = slot.start("test-slot", 2, [&second_made](orvo::Sender<Answer> reply) {
    second_made = true;
    return [reply = std::move(reply)]() mutable { (void)std::move(reply).send(Answer{2, "second"}); };
  });
  ASSERT_FALSE(second);
  EXPECT_TRUE(std::holds_alternative<orvo::JobSlotBusy>(second.error()));
  EXPECT_FALSE(second_made);

  gate.set_value();
  orvo::JobPoll<Answer> got = wait_for_answer(slot);
  ASSERT_TRUE(std::holds_alternative<Answer>(got));
  EXPECT_EQ(std::get<Answer>(got).text, "first");
  EXPECT_FALSE(slot.in_flight());
  // poll dropped the receiver when it took the answer, so the next look finds the slot idle.
  EXPECT_TRUE(std::holds_alternative<orvo::JobSlotIdle>(slot.poll())) << "an answer is taken once";

  auto third = slot.start("test-slot", 3, [](orvo::Sender<Answer> reply) {
    return [reply = std::move(reply)]() mutable { (void)std::move(reply).send(Answer{3, "third"}); };
  });
  ASSERT_TRUE(third) << "the slot is free once the answer is taken";
  got = wait_for_answer(slot);
  ASSERT_TRUE(std::holds_alternative<Answer>(got));
  EXPECT_EQ(std::get<Answer>(got).generation, 3u);
}

// An answer of another generation than the job in flight is handed back as
// stale, so its owner can clean up what it holds without applying it.
TEST(JobSlot, TellsAStaleAnswerApart) {
  // No thread is needed here: await installs a receiver directly as the job of generation 5, and
  // the answer is sent before the poll looks.
  orvo::JobSlot<Answer> slot(generation_of);
  auto [reply, receiver] = orvo::make_channel<Answer>();
  slot.await(std::move(receiver), 5);
  (void)std::move(reply).send(Answer{4, "old"});
  orvo::JobPoll<Answer> got = slot.poll();
  ASSERT_TRUE(std::holds_alternative<orvo::JobStale<Answer>>(got));
  EXPECT_EQ(std::get<orvo::JobStale<Answer>>(got).result.text, "old");
  // A stale answer still frees the slot, just as a current one does.
  EXPECT_FALSE(slot.in_flight());
}

TEST(JobSlot, ReportsAWorkerThatDiesUnanswered) {
  orvo::JobSlot<Answer> slot(generation_of);
  auto started = slot.start("test-slot", 7, [](orvo::Sender<Answer> reply) {
    // reply is captured only so that it is destroyed when spawn_named drops the thrown job, and
    // that destruction is what disconnects the channel.
    return [reply = std::move(reply)]() mutable -> void { throw std::runtime_error("worker fails"); };
  });
  ASSERT_TRUE(started);
  orvo::JobPoll<Answer> got = wait_for_answer(slot);
  ASSERT_TRUE(std::holds_alternative<orvo::JobDisconnected>(got));
  // JobDisconnected carries the generation the slot was running, because no answer arrived to name
  // one.
  EXPECT_EQ(std::get<orvo::JobDisconnected>(got).generation, 7u);
  EXPECT_FALSE(slot.in_flight());
}

TEST(JobSlot, GenerationsEndAtTheCounterLimit) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(orvo::next_generation(0), 1u);
  EXPECT_EQ(orvo::next_generation(kMax - 1), kMax);
  // The largest value has no successor, so the counter ends instead of wrapping back to 0.
  EXPECT_EQ(orvo::next_generation(kMax), std::nullopt);
}

}  // namespace

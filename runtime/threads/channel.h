// A channel of capacity one: how a worker hands its one result to its owner.
//
// make_channel<T>() gives the two ends of a new channel. The Sender goes to the
// worker, which sends exactly one message: send() consumes the Sender, so a
// second send does not compile. A Sender dropped without sending (its worker
// returned early or died) disconnects the channel. The Receiver stays with the
// thread that started the job: try_recv() never blocks and answers
// ChannelEmpty, the message, or ChannelDisconnected; recv_for() waits up to a
// timeout and is meant for tests and headless drivers, never for a frame loop.
//
// Ownership: each end is a move-only handle on the shared slot; the message is
// moved in and out, never copied, and is destroyed with the slot when nobody
// takes it. Threads: the two ends may live on different threads; each end is
// used by one thread at a time. Nothing here fails: a send that nobody can
// receive any more hands the message back to the sender.
#pragma once

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace orvo {

// No message yet, and the sender may still send one.
struct ChannelEmpty {};
// No message will come: the sender was dropped unsent, or its message was taken.
struct ChannelDisconnected {};

template <class T>
using Received = std::variant<ChannelEmpty, T, ChannelDisconnected>;

namespace detail {

template <class T>
struct ChannelSlot {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<T> message;
  bool sender_done = false;    // sent, or dropped unsent
  bool receiver_gone = false;  // nobody will take a message any more
};

}  // namespace detail

template <class T>
class Sender;
template <class T>
class Receiver;
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel();

template <class T>
class Sender {
 public:
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      disconnect();
      slot_ = std::move(other.slot_);
    }
    return *this;
  }
  ~Sender() { disconnect(); }

  // Sends the one message. Answers nothing when the message is delivered to the
  // slot, or the message itself when the receiver is already gone (callers that
  // own resources through the message may release them; most ignore it).
  std::optional<T> send(T message) && {
    assert(slot_ && "send() on a moved-from or already used Sender");
    std::shared_ptr<detail::ChannelSlot<T>> slot = std::move(slot_);
    {
      std::lock_guard lock(slot->mutex);
      slot->sender_done = true;
      if (slot->receiver_gone) return std::optional<T>(std::move(message));
      slot->message.emplace(std::move(message));
    }
    slot->changed.notify_all();
    return std::nullopt;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();

  explicit Sender(std::shared_ptr<detail::ChannelSlot<T>> slot) : slot_(std::move(slot)) {}

  void disconnect() {
    if (!slot_) return;
    {
      std::lock_guard lock(slot_->mutex);
      slot_->sender_done = true;
    }
    slot_->changed.notify_all();
    slot_.reset();
  }

  std::shared_ptr<detail::ChannelSlot<T>> slot_;
};

template <class T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      slot_ = std::move(other.slot_);
    }
    return *this;
  }
  ~Receiver() { release(); }

  // Takes the message if it has arrived; never blocks.
  Received<T> try_recv() {
    assert(slot_ && "try_recv() on a moved-from Receiver");
    std::lock_guard lock(slot_->mutex);
    return take_locked();
  }

  // Waits until the message arrives or the channel disconnects, at most
  // `timeout`; answers ChannelEmpty when the time ran out.
  template <class Rep, class Period>
  Received<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
    assert(slot_ && "recv_for() on a moved-from Receiver");
    std::unique_lock lock(slot_->mutex);
    slot_->changed.wait_for(lock, timeout, [&] { return slot_->message || slot_->sender_done; });
    return take_locked();
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();

  explicit Receiver(std::shared_ptr<detail::ChannelSlot<T>> slot) : slot_(std::move(slot)) {}

  Received<T> take_locked() {
    if (slot_->message) {
      Received<T> received(std::in_place_index<1>, std::move(*slot_->message));
      slot_->message.reset();
      return received;
    }
    if (slot_->sender_done) return ChannelDisconnected{};
    return ChannelEmpty{};
  }

  void release() {
    if (!slot_) return;
    {
      std::lock_guard lock(slot_->mutex);
      slot_->receiver_gone = true;
    }
    slot_.reset();  // an untaken message dies with the last owner of the slot
  }

  std::shared_ptr<detail::ChannelSlot<T>> slot_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto slot = std::make_shared<detail::ChannelSlot<T>>();
  return {Sender<T>(slot), Receiver<T>(slot)};
}

}  // namespace orvo

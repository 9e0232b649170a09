// One background job at a time, answering once, with stale answers told apart.
//
// start_job runs a job on a named thread of its own (spawn_named) with the
// Sender of a fresh capacity-one channel and hands back the Receiver: the
// pattern every worker of the program follows. JobSlot<T> keeps its owner's
// side of such a job: the receiver of the one job in flight and the
// generation that job was started with. Its owner numbers the jobs (one
// counter may serve several slots), and a result names the generation of its
// job, read through the `generation_of` the slot was made with; poll() takes
// the result without blocking and tells a result of the running job from a
// stale one (another generation, as from a job adopted by a test), which the
// owner may still clean up but must not apply.
//
// A slot refuses a second job while one is in flight: its answer must be
// taken first (a dead worker's disconnection counts as its answer).
//
// Ownership: the slot owns the receiver; the job owns its sender and every
// input it was given. Threads: a slot is used by one thread (the one that
// starts its jobs and polls); only its jobs run elsewhere. Failures are
// values: a refused start says why, a dead worker shows as Disconnected.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "runtime/base/result.h"
#include "runtime/threads/channel.h"
#include "runtime/threads/spawn.h"

namespace orvo {

// Starts `make_job(sender)`'s job on a thread named `name` and answers the
// receiving end of its channel, or the system's error text when the thread
// cannot start (the job is then dropped unrun, and its sender with it).
template <class T, class MakeJob>
[[nodiscard]] Expected<Receiver<T>, std::string> start_job(std::string_view name, MakeJob&& make_job) {
  static_assert(std::is_invocable_v<MakeJob&&, Sender<T>>, "make_job takes the job's Sender");
  auto [sender, receiver] = make_channel<T>();
  auto spawned = spawn_named(name, std::forward<MakeJob>(make_job)(std::move(sender)));
  if (!spawned) return unexpected(std::move(spawned).error());
  return std::move(receiver);
}

// The generation after `last`, or nothing once the counter is exhausted.
inline std::optional<std::uint64_t> next_generation(std::uint64_t last) {
  if (last == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return last + 1;
}

// Why a slot did not start a job.
struct JobSlotBusy {};  // a job is in flight, or its answer untaken
struct JobThreadFailed {
  std::string message;  // the system's error text
};
using JobStartFailure = std::variant<JobSlotBusy, JobThreadFailed>;

// What one look at the slot found.
struct JobSlotIdle {};  // no job in flight
struct JobWaiting {};   // a job in flight, no answer yet
struct JobDisconnected {
  std::uint64_t generation = 0;  // of the job whose worker ended without answering
};
template <class T>
struct JobStale {
  T result;  // of another job than the one in flight
};
template <class T>
using JobPoll = std::variant<JobSlotIdle, JobWaiting, JobDisconnected, JobStale<T>, T>;

template <class T>
class JobSlot {
 public:
  using GenerationOf = std::uint64_t (*)(const T&);
  explicit JobSlot(GenerationOf generation_of) : generation_of_(generation_of) {}

  // Starts `make_job(sender)`'s job on a thread named `name` as the job of
  // `generation`.
  template <class MakeJob>
  [[nodiscard]] Expected<void, JobStartFailure> start(std::string_view name, std::uint64_t generation,
                                                      MakeJob&& make_job) {
    if (receiver_) return unexpected(JobStartFailure{JobSlotBusy{}});
    auto receiver = start_job<T>(name, std::forward<MakeJob>(make_job));
    if (!receiver) return unexpected(JobStartFailure{JobThreadFailed{std::move(receiver).error()}});
    await(std::move(*receiver), generation);
    return {};
  }

  // Waits for a job started elsewhere as the job of `generation` (a test's).
  void await(Receiver<T> receiver, std::uint64_t generation) {
    receiver_.emplace(std::move(receiver));
    running_ = generation;
  }

  // Takes the job's answer without blocking; the slot is free again after
  // any answer.
  JobPoll<T> poll() {
    if (!receiver_) return JobSlotIdle{};
    Received<T> received = receiver_->try_recv();
    if (std::holds_alternative<ChannelEmpty>(received)) return JobWaiting{};
    receiver_.reset();
    if (std::holds_alternative<ChannelDisconnected>(received)) return JobDisconnected{running_};
    T result = std::move(std::get<T>(received));
    if (generation_of_(result) != running_) return JobStale<T>{std::move(result)};
    return result;
  }

  bool in_flight() const { return receiver_.has_value(); }
  // The generation of the job in flight, or of the last one.
  std::uint64_t running_generation() const { return running_; }

 private:
  GenerationOf generation_of_;
  std::optional<Receiver<T>> receiver_;
  std::uint64_t running_ = 0;
};

}  // namespace orvo

// Named worker threads that run one job and end.
//
// spawn_named starts a detached thread: nothing joins it and there is no
// shutdown step, so a job must own everything it touches (moved-in inputs and
// the Sender of its channel). The thread carries the given name, cut to the
// 15 bytes that Linux keeps, so workers are recognisable in a debugger or
// `top -H`. Every exception that escapes the job is caught at the thread's
// entry and the job with its captures is dropped, so a worker that dies shows
// to its owner as a disconnected channel instead of ending the process.
//
// Threads: callable from any thread. Fails with the system's error text when
// the thread cannot be started; the job is then dropped unrun.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "runtime/base/result.h"

namespace orvo {

// The name as the OS keeps it: at most 15 bytes, cut at the last whole UTF-8
// character that fits (and at an embedded NUL, which would end it anyway).
std::string os_thread_name(std::string_view name);

namespace detail {
void name_current_thread(const std::string& os_name) noexcept;
}  // namespace detail

template <class Job>
[[nodiscard]] Expected<void, std::string> spawn_named(std::string_view name, Job job) {
  static_assert(std::is_invocable_v<Job&>, "a thread job is called with no arguments");
  try {
    std::thread([os_name = os_thread_name(name), job = std::move(job)]() mutable {
      detail::name_current_thread(os_name);
      try {
        job();
      } catch (...) {
        // The worker's channel disconnects when its captures are dropped; that
        // is how its owner learns of the failure. The program keeps no log.
      }
    }).detach();
  } catch (const std::system_error& error) {
    return unexpected(error.code().message());
  }
  return {};
}

}  // namespace orvo

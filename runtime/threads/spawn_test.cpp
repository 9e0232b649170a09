/*
 * Tests spawn_named and os_thread_name. The name is cut to at most 15 bytes, on a UTF-8 character
 * boundary or at an embedded NUL. The tests check that the running thread carries that cut name,
 * that move-only captures work, and that a job throwing any value shows its owner a disconnected
 * channel. Each threaded test gets its answer through a channel, so recv_for bounds the wait.
 */
#include "runtime/threads/spawn.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "runtime/base/build_pace.h"
#include "runtime/threads/channel.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = orvo::kTestPatience;  // only reached on a fault

// Each row pairs an input with the exact cut expected, and its why text names the case that the
// row covers.
TEST(OsThreadName, KeepsAtMostFifteenBytesOfWholeCharacters) {
  struct Row {
    std::string name;
    std::string expected;
    const char* why;
  };
  // The rows cover lengths at the limit and one byte past it, multi-byte characters that end
  // exactly at byte 15 or straddle the cut, and an embedded NUL.
  const Row rows[] = {
      {"", "", "empty stays empty"},
      {"cadrel-interchg", "cadrel-interchg", "15 bytes fit exactly"},
      {"cadrel-interchgs", "cadrel-interchg", "one byte too many"},
      {"cadrel-interchange", "cadrel-intercha", "the interchange worker"},
      {"cadrel-persistence-load", "cadrel-persiste", "long names keep their start"},
      {"abcdefghijklm\xC3\xA9", "abcdefghijklm\xC3\xA9", "two-byte character ends at byte 15"},
      {"abcdefghijklmn\xC3\xA9", "abcdefghijklmn", "two-byte character would straddle the cut"},
      {"abcdefghijklm\xE2\x82\xAC", "abcdefghijklm", "three-byte euro sign straddles the cut"},
      {"abcdefghijkl\xE2\x82\xAC", "abcdefghijkl\xE2\x82\xAC", "three-byte euro sign ends at byte 15"},
      {"abcdefghijklmn\xF0\x9F\x98\x80", "abcdefghijklmn", "four-byte emoji dropped whole"},
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "five of six euro signs"},
      {std::string("ab\0cd", 5), "ab", "an embedded NUL ends the name"},
  };
  for (const Row& row : rows) {
    std::string cut = orvo::os_thread_name(row.name);
    EXPECT_EQ(cut, row.expected) << row.why;
    // Besides the exact result, every cut is checked against the 15-byte bound on its own.
    EXPECT_LE(cut.size(), 15u) << row.why;
  }
}

// Reads the name of the calling thread, so it must run inside the job. The 16-byte zeroed buffer
// holds the 15 bytes plus the terminating NUL.
std::string current_thread_name() {
  char buffer[16] = {};
  // A failed read answers a text that matches no expected name, so the test fails rather than
  // reading garbage.
  if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) return "<unreadable>";
  return buffer;
}

TEST(SpawnNamed, RunsTheJobOnAThreadCarryingTheName) {
  auto [tx, rx] = orvo::make_channel<std::string>();
  // This name is longer than 15 bytes, so the worker should report only its first 15 bytes.
  auto started = orvo::spawn_named("cadrel-persistence-save",
                                   [tx = std::move(tx)]() mutable { (void)std::move(tx).send(current_thread_name()); });
  ASSERT_TRUE(started) << started.error();
  auto got = rx.recv_for(kPatience);
  ASSERT_TRUE(std::holds_alternative<std::string>(got));
  EXPECT_EQ(std::get<std::string>(got), "cadrel-persiste");
}

TEST(SpawnNamed, JobOwnsMoveOnlyInputs) {
  auto [tx, rx] = orvo::make_channel<int>();
  auto input = std::make_unique<int>(41);
  // The job holds a unique_ptr, so it cannot be copied; spawn_named takes it by value and moves it
  // into the thread. The worker answers 41 + 1 = 42.
  auto started = orvo::spawn_named("cadrel-test", [tx = std::move(tx), input = std::move(input)]() mutable {
    (void)std::move(tx).send(*input + 1);
  });
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(std::get<int>(rx.recv_for(kPatience)), 42);
}

TEST(SpawnNamed, WorkerThatThrowsShowsAsDisconnected) {
  auto [tx, rx] = orvo::make_channel<int>();
  auto started = orvo::spawn_named("cadrel-test", [tx = std::move(tx)]() mutable {
    // The throw escapes the job; spawn_named catches it and drops the job, and with it the Sender.
    throw std::runtime_error("worker failed before answering");
  });
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(std::holds_alternative<orvo::ChannelDisconnected>(rx.recv_for(kPatience)));
}

TEST(SpawnNamed, WorkerThatThrowsANonStandardValueShowsAsDisconnected) {
  auto [tx, rx] = orvo::make_channel<int>();
  // An int is not a std::exception, so this checks that the catch at the thread's entry catches
  // any value.
  auto started = orvo::spawn_named("cadrel-test", [tx = std::move(tx)]() mutable { throw 7; });
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(std::holds_alternative<orvo::ChannelDisconnected>(rx.recv_for(kPatience)));
}

}  // namespace

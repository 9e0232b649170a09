// Test helper: sets or unsets one environment variable for a scope and puts
// the old value back at its end. Not thread-safe, as the environment is not:
// for tests that run on one thread.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace orvo {

class ScopedEnv {
 public:
  // `value` null (std::nullopt) unsets the variable.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace orvo

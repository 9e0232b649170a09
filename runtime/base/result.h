// Expected<T, E>: a value or the error that an expected failure carries.
//
// Expected failures (a bad file, a refused action, a payload that does not
// decode) are returned, never thrown; the caller must look at the result
// ([[nodiscard]]). Reading the wrong side is a broken invariant and asserts.
// Plain value type: safe to move between threads like its contents.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace orvo {

template <class E>
struct Unexpected {
  E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
  return {std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
  template <class G>
  Expected(Unexpected<G> error) : storage_(std::in_place_index<1>, std::move(error.error)) {}

  bool has_value() const { return storage_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & {
    assert(has_value() && "value() of an Expected holding an error");
    return std::get<0>(storage_);
  }
  const T& value() const& {
    assert(has_value() && "value() of an Expected holding an error");
    return std::get<0>(storage_);
  }
  T&& value() && {
    assert(has_value() && "value() of an Expected holding an error");
    return std::get<0>(std::move(storage_));
  }
  E& error() & {
    assert(!has_value() && "error() of an Expected holding a value");
    return std::get<1>(storage_);
  }
  const E& error() const& {
    assert(!has_value() && "error() of an Expected holding a value");
    return std::get<1>(storage_);
  }
  E&& error() && {
    assert(!has_value() && "error() of an Expected holding a value");
    return std::get<1>(std::move(storage_));
  }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, E> storage_;
};

// An outcome with no value: success, or the error.
template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  Expected() = default;
  template <class G>
  Expected(Unexpected<G> error) : error_(std::move(error.error)), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }

  E& error() & {
    assert(failed_ && "error() of a successful Expected");
    return error_;
  }
  const E& error() const& {
    assert(failed_ && "error() of a successful Expected");
    return error_;
  }
  E&& error() && {
    assert(failed_ && "error() of a successful Expected");
    return std::move(error_);
  }

 private:
  E error_{};
  bool failed_ = false;
};

}  // namespace orvo

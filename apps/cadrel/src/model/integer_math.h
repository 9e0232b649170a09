// Integer helpers for counts, positions and calendar steps that must clamp
// at the ends of their type rather than wrap (wrapping signed integers is
// undefined behaviour; wrapped unsigned counts are silent errors).
// The second operand converts to the first one's type. Header-only, pure,
// safe on any thread.
#pragma once

#include <concepts>
#include <limits>
#include <type_traits>

namespace cadrel {

template <std::integral T>
constexpr T saturating_add(T a, std::type_identity_t<T> b) {
  T out{};
  if (!__builtin_add_overflow(a, b, &out)) return out;
  if constexpr (std::is_signed_v<T>) {
    return b < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  } else {
    return std::numeric_limits<T>::max();
  }
}

template <std::integral T>
constexpr T saturating_mul(T a, std::type_identity_t<T> b) {
  T out{};
  if (!__builtin_mul_overflow(a, b, &out)) return out;
  if constexpr (std::is_signed_v<T>) {
    return (a < 0) != (b < 0) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  } else {
    return std::numeric_limits<T>::max();
  }
}

// Division rounded towards negative infinity (b != 0).
template <class T>
constexpr T floor_div(T a, std::type_identity_t<T> b) {
  T q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace cadrel

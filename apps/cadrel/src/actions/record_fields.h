// Field tables: the one description of each record's fields (name and
// member, in declaration order) that drives its JSON encoding, its decoding,
// its diagnostic text and its equality.
//
// A record type declares `static constexpr std::string_view kName` and
// `static constexpr auto fields()` returning a tuple of `field(...)`; a
// record defined elsewhere (Locale) gets a RecordTraits specialisation. The
// field's kind follows from the member's type. Compile-time only; no state.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace cadrel {

template <class R, class M>
struct Field {
  std::string_view name;
  M R::*member;
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view name, M R::*member) {
  return {name, member};
}

// Records of this folder, which carry their table themselves.
template <class R>
concept OwnRecord = requires {
  R::kName;
  R::fields();
};

// Where the field table of a record lives: by default in the record itself.
template <class R>
struct RecordTraits {};

template <OwnRecord R>
struct RecordTraits<R> {
  static constexpr std::string_view name = R::kName;
  static constexpr auto fields() { return R::fields(); }
};

template <class R>
concept Record = requires {
  RecordTraits<R>::name;
  RecordTraits<R>::fields();
};

template <class R>
inline constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(RecordTraits<R>::fields())>;

// A record without fields is a unit variant (written as its bare name).
template <class R>
inline constexpr bool kIsUnit = kFieldCount<R> == 0;

// Calls fn(field) for each field in declaration order.
template <class R, class Fn>
constexpr void for_each_field(Fn&& fn) {
  std::apply([&](const auto&... f) { (fn(f), ...); }, RecordTraits<R>::fields());
}

// Calls fn(field) for the field at `index`; answers false when there is none.
template <class R, class Fn>
constexpr bool visit_field(std::size_t index, Fn&& fn) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    constexpr auto fields = RecordTraits<R>::fields();
    bool found = false;
    ((index == I ? (fn(std::get<I>(fields)), found = true) : false), ...);
    return found;
  }(std::make_index_sequence<kFieldCount<R>>{});
}

// Equality of records field by field, through the same table.
template <OwnRecord R>
constexpr bool operator==(const R& a, const R& b) {
  bool equal = true;
  for_each_field<R>([&](const auto& f) { equal = equal && a.*f.member == b.*f.member; });
  return equal;
}

namespace detail {

// Converts to anything: counts how many initialisers an aggregate takes.
struct AnyInit {
  template <class T>
  operator T() const;  // never defined: used only unevaluated
};

template <class R, class... A>
constexpr std::size_t aggregate_arity() {
  if constexpr (requires { R{A{}..., AnyInit{}}; }) {
    return aggregate_arity<R, A..., AnyInit>();
  } else {
    return sizeof...(A);
  }
}

}  // namespace detail

// True when the table names as many fields as the struct has members, so
// that a member added without a table entry fails to compile.
template <class R>
inline constexpr bool kFieldTableComplete = detail::aggregate_arity<R>() == kFieldCount<R>;

}  // namespace cadrel

// Overloaded: a visitor made of lambdas, for exhaustive std::visit over a
// tagged enumeration (a std::variant of structs).
//
//   std::visit(orvo::Overloaded{[](const A& a) { ... }, [](const B& b) { ... }}, kind);
#pragma once

namespace orvo {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace orvo

#pragma once
// The one visitor helper: std::visit(vexa::sys::overloaded{[](const A&) {...}, [](const B&) {...}}, v).

namespace vexa::sys {

template <class... Ts>
struct overloaded : Ts... {
  using Ts::operator()...;
};

// Spelled out: GCC 12 deduces the lambdas' types from the aggregate, clang 16 does not.
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

}  // namespace vexa::sys

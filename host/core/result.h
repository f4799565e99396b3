#pragma once
// The one result type of the host: a value, or the reason it could not be produced.
// `E` is a text unless a caller needs to tell kinds of failure apart.
#include <string>
#include <utility>
#include <variant>

namespace kestrin {

// The value of a Result that carries nothing but success.
struct Done {
  bool operator==(const Done&) const = default;
};

template <class E>
struct Failure {
  E error;
};

inline Failure<std::string> fail(std::string text) { return {std::move(text)}; }
template <class E>
Failure<E> fail_with(E error) {
  return {std::move(error)};
}

template <class T = Done, class E = std::string>
class [[nodiscard]] Result {
 public:
  Result() requires std::is_same_v<T, Done> : state_(std::in_place_index<0>) {}
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class F>
    requires std::is_constructible_v<E, F>
  Result(Failure<F> failure) : state_(std::in_place_index<1>, E(std::move(failure.error))) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T* operator->() const { return &value(); }
  const T& operator*() const { return value(); }

  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

}  // namespace kestrin

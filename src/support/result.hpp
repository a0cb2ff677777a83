#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tovira {

// The error side of a Result: a plain text, which is what web content and
// HTTP clients receive as the reason of a failure.
struct Error {
  std::string text;
};

// A value or an error text. Used at module borders instead of exceptions,
// which never cross a thread or a C callback in this program.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  // Moves the value out, by value, so that TRY can yield it safely.
  T release_value() { return std::move(std::get<0>(state_)); }

  const std::string& error() const { return std::get<1>(state_).text; }

 private:
  std::variant<T, Error> state_;
};

// For operations that produce nothing but may fail.
struct Unit {};
using Status = Result<Unit>;

inline Status ok_status() {
  return Unit{};
}

}  // namespace tovira

// Evaluates `expression`, a Result; returns its error from the enclosing
// function (whose Result type takes an Error), else yields its value.
// A GNU statement expression; __extension__ keeps -Wpedantic quiet about it.
#define TRY(expression)                                   \
  __extension__({                                         \
    auto&& tovira_try_result_ = (expression);             \
    if (!tovira_try_result_)                              \
      return ::tovira::Error{tovira_try_result_.error()}; \
    tovira_try_result_.release_value();                   \
  })

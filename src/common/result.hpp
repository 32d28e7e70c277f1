// `Result<T>`: a value or the failure that prevented it, never both and never empty.
//
// Operations that produce nothing on success return a plain `Failure` (empty = success).
//
// Use `Result<T>` for an operation that gives a value or fails; a plain `Failure`
// (common/failure.hpp) when there is no value to give. The failure inside may be of any kind
// (plain, `Error`, `Err`).
#pragma once

#include <cassert>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/failure.hpp"

namespace corvantis::common {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  // `failure` must not be empty: an empty failure carries no reason and would read as success.
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {  // NOLINT
    if (std::get<1>(state_).IsNone()) {
      std::get<1>(state_) = Failure::New("internal: empty failure returned as a result");
    }
  }

  // A structured failure held by reference (`Error`, `Err`), as the failure.
  template <class F, std::enable_if_t<std::is_base_of_v<Failure::Impl, F> && !std::is_convertible_v<std::shared_ptr<F>, T>, int> = 0>
  Result(std::shared_ptr<F> failure) : Result(Failure(std::move(failure))) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The failure; empty when the result holds a value.
  Failure error() const { return ok() ? Failure() : std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace corvantis::common

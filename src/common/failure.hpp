// The general failure value that every component returns beside its result.
//
// A `Failure` is a shared handle on an immutable-identity failure object; the empty handle means
// "no failure". Failures have a text, an identity (two handles on the same object are the same
// failure) and a chain of wrapped causes, so `Is` can recognise a marker anywhere in a chain.
// Structured failures (`Error`, `Err`) derive from `Failure::Impl` and are reached through `As`.
//
// Which failure to use: return a `Failure` from an operation that gives nothing else, and a
// `Result<T>` (common/result.hpp) from one that gives a value. Make a plain one with `Errorf` or
// `Failure::New` when callers only pass it on, print it or test it for a marker. When a caller
// decides by its classification (scope, type, shown to the user or internal), make an `Error`
// (common/error.hpp); when one operation gathers several failures and metadata, an `Err`
// (common/err.hpp). Both travel inside a `Failure`.
//
// The type is [[nodiscard]]: a returned failure is handled, passed on, or dropped in so many words.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvantis::common {

class [[nodiscard]] Failure {
 public:
  // The object behind a failure. Implementations give their text and the causes they wrap.
  class Impl {
   public:
    virtual ~Impl() = default;
    virtual std::string Text() const = 0;
    // Causes reachable by `Is`, in order. Most failures wrap none or one.
    virtual std::vector<Failure> Causes() const { return {}; }
  };

  // No failure.
  Failure() = default;
  explicit Failure(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  // A structured failure (`Error`, `Err`, ...) held by reference becomes a failure value as it is;
  // a null pointer gives no failure.
  template <class T, std::enable_if_t<std::is_base_of_v<Impl, T> && !std::is_same_v<T, Impl>, int> = 0>
  Failure(std::shared_ptr<T> impl) : impl_(std::move(impl)) {}  // NOLINT: implicit on purpose

  // A plain text failure with a new identity.
  static Failure New(std::string text);
  // A text failure that wraps `causes` (kept for `Is`); the text is not derived from them.
  static Failure Wrapping(std::string text, std::vector<Failure> causes);

  explicit operator bool() const { return impl_ != nullptr; }
  bool IsNone() const { return impl_ == nullptr; }

  // The failure's text; empty for no failure.
  std::string Text() const { return impl_ ? impl_->Text() : std::string(); }
  std::vector<Failure> Causes() const { return impl_ ? impl_->Causes() : std::vector<Failure>{}; }

  // True when `target` is not empty and is this failure or any failure in its chain of causes.
  bool Is(const Failure& target) const;

  // The object behind this failure as `T`, or null when it is another kind (the chain is not searched).
  template <class T>
  std::shared_ptr<T> As() const {
    return std::dynamic_pointer_cast<T>(impl_);
  }

  // Same identity.
  friend bool operator==(const Failure& a, const Failure& b) { return a.impl_ == b.impl_; }

  const std::shared_ptr<Impl>& impl() const { return impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

// One argument of a printf-style format. Texts, numbers, booleans, failures and any value with a
// `String()` member (identifiers print their public form that way) are accepted.
class FormatArg {
 public:
  enum class Kind { kText, kInt, kUint, kFloat, kBool, kFailure };

  FormatArg(std::string_view v) : kind_(Kind::kText), text_(v) {}
  FormatArg(const std::string& v) : kind_(Kind::kText), text_(v) {}
  FormatArg(const char* v) : kind_(Kind::kText), text_(v ? v : "") {}
  FormatArg(bool v) : kind_(Kind::kBool), int_(v ? 1 : 0) {}
  FormatArg(const Failure& v) : kind_(Kind::kFailure), failure_(v) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>, int> = 0>
  FormatArg(T v) : kind_(Kind::kInt), int_(static_cast<std::int64_t>(v)) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_unsigned_v<T>, int> = 0>
  FormatArg(T v) : kind_(Kind::kUint), uint_(static_cast<std::uint64_t>(v)) {}
  template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
  FormatArg(T v) : kind_(Kind::kFloat), float_(static_cast<double>(v)) {}
  template <class T, std::enable_if_t<!std::is_convertible_v<const T&, std::string_view> &&
                                          !std::is_convertible_v<const T&, Failure> &&
                                          std::is_convertible_v<decltype(std::declval<const T&>().String()), std::string>,
                                      int> = 0>
  FormatArg(const T& v) : kind_(Kind::kText), text_(v.String()) {}

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  std::int64_t int_value() const { return int_; }
  std::uint64_t uint_value() const { return uint_; }
  double float_value() const { return float_; }
  const Failure& failure() const { return failure_; }

 private:
  Kind kind_;
  std::string text_;
  std::int64_t int_ = 0;
  std::uint64_t uint_ = 0;
  double float_ = 0;
  Failure failure_;
};

// Fills a printf-style format: %s and %v print any argument in its plain text form, %d an integer,
// %w a failure's text (and marks it as wrapped for `Errorf`), %% a percent sign. A verb without an
// argument prints "%!v(MISSING)"; a verb that does not fit its argument prints "%!d(value)".
std::string FormatText(std::string_view format, const std::vector<FormatArg>& args);

template <class... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  return FormatText(format, std::vector<FormatArg>{FormatArg(args)...});
}

// A plain failure whose text is the filled format; every failure given to %w is kept as a cause.
Failure ErrorfArgs(std::string_view format, const std::vector<FormatArg>& args);

template <class... Args>
Failure Errorf(std::string_view format, const Args&... args) {
  return ErrorfArgs(format, std::vector<FormatArg>{FormatArg(args)...});
}

}  // namespace corvantis::common

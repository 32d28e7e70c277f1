// `Error`: one classified failure (scope, type, level, message, exposed or internal), the list
// `Errors`, the shared `ERR_INTERNAL`, and the conversion of any failure into a list of `Error`.
//
// `Error` objects are handled by reference (`std::shared_ptr<Error>`): every setter changes the
// object it is called on and returns that same object, so calls chain and the last write wins:
//
//   return NewError("unsupported file type '%s'", ext)
//       ->Scope(ErrorScopeValidation)->Type(ErrorTypeValidationInvalidInput)->Exposed();
//
// A `std::shared_ptr<Error>` converts to a `Failure` holding the same object.
//
// Use an `Error` where a caller decides by the failure's classification: the import pipeline and
// the format readers return `NewError(...)` with a scope and type, marked `Exposed()` when its
// message may be shown to the user, and `ERR_INTERNAL` otherwise. To gather several failures and
// metadata in one operation (the validator, the stores), use an `Err` (common/err.hpp); for a
// failure nobody classifies, a plain `Failure` (common/failure.hpp). The error entry written into
// a response payload is the record `types::Error` (types/errors.hpp), not this.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.hpp"

namespace corvantis::common {

class JsonWriter;

// Text types of an `Error`'s classification. They have no validity test: any text is stored.
using ErrorScope = std::string;
using ErrorType = std::string;
using ErrorLevel = std::string;

inline constexpr std::string_view ErrorScopeInternal = "INTERNAL";
inline constexpr std::string_view ErrorScopeAccess = "ACCESS";
inline constexpr std::string_view ErrorScopeValidation = "VALIDATION";
inline constexpr std::string_view ErrorScopeIntegrity = "INTEGRITY";

inline constexpr std::string_view ErrorTypeInternalServerError = "INTERNAL_SERVER_ERROR";
inline constexpr std::string_view ErrorTypeOperationNotAllowed = "OPERATION_NOT_ALLOWED";
inline constexpr std::string_view ErrorTypeValidationInvalidInput = "VALIDATION_INVALID_INPUT";
inline constexpr std::string_view ErrorTypeValidationEntityNotFound = "VALIDATION_ENTITY_NOT_FOUND";

inline constexpr std::string_view ErrorLevelInfo = "INFO";
inline constexpr std::string_view ErrorLevelError = "ERROR";

class Error final : public Failure::Impl, public std::enable_shared_from_this<Error> {
  struct Private {};

 public:
  using Ref = std::shared_ptr<Error>;

  // Scope INTERNAL, type INTERNAL_SERVER_ERROR, level ERROR, no code; `message` is taken as it is.
  // Use `NewError` / `NewInternalError`; the tag keeps every `Error` behind a shared pointer.
  Error(Private, std::string message, bool internal);
  static Ref Make(std::string message, bool internal);

  Ref Code(std::string_view code);
  Ref Scope(std::string_view scope);
  Ref Type(std::string_view type);
  Ref Level(std::string_view level);
  // Clears the internal flag: the message may be shown to the caller.
  Ref Exposed();
  // Sets the internal flag: the message is for the logs only.
  Ref Internal();
  // Keeps `cause` for `Is` and the logs; it never shows in the text.
  Ref Cause(Failure cause);

  bool IsExposed() const { return !internal_; }
  bool IsInternal() const { return internal_; }

  // This same object as a general failure value.
  Failure E() const;

  // "TYPE: message", or "TYPE(code): message" when a code is set.
  std::string Text() const override;
  std::vector<Failure> Causes() const override { return causes_; }

  const std::string& code() const { return code_; }
  const ErrorScope& scope() const { return scope_; }
  const ErrorType& type() const { return type_; }
  const ErrorLevel& level() const { return level_; }
  const std::string& message() const { return message_; }
  bool internal() const { return internal_; }

 private:
  std::string code_;
  ErrorScope scope_;
  ErrorType type_;
  ErrorLevel level_;
  std::string message_;
  bool internal_;
  std::vector<Failure> causes_;
};

// A new internal `Error` whose message is the filled printf-style format (see `Sprintf`).
Error::Ref NewErrorArgs(std::string_view format, const std::vector<FormatArg>& args);
template <class... Args>
Error::Ref NewError(std::string_view format, const Args&... args) {
  return NewErrorArgs(format, std::vector<FormatArg>{FormatArg(args)...});
}

// The classification of an `Error` in one value: scope, type, level, and whether its message may be
// shown to the caller. A field left out keeps what `NewError(format, ...)` gives, so a call site
// names only what differs:
//
//   constexpr ErrorClass kNotFound{.scope = ErrorScopeValidation, .type = ErrorTypeValidationEntityNotFound,
//                                  .exposed = true};
//   return NewError(kNotFound, "role '%s' not found", role_id);
struct ErrorClass {
  std::string_view scope = ErrorScopeInternal;
  std::string_view type = ErrorTypeInternalServerError;
  std::string_view level = ErrorLevelError;
  bool exposed = false;
};

// The validation refusals the caller may see, as the stores and the import facade give them.
inline constexpr ErrorClass ErrorClassInvalidInput{
    .scope = ErrorScopeValidation, .type = ErrorTypeValidationInvalidInput, .exposed = true};
inline constexpr ErrorClass ErrorClassNotFound{
    .scope = ErrorScopeValidation, .type = ErrorTypeValidationEntityNotFound, .exposed = true};
inline constexpr ErrorClass ErrorClassNotAllowed{
    .scope = ErrorScopeValidation, .type = ErrorTypeOperationNotAllowed, .exposed = true};

// A new `Error` of class `error_class` whose message is the filled printf-style format. No code is
// set. A failure whose text belongs in the message is an argument of the format; one kept for `Is`
// and the logs only is chained after: `NewError(kClass, "...")->Cause(failure)`.
Error::Ref NewErrorArgs(const ErrorClass& error_class, std::string_view format, const std::vector<FormatArg>& args);
template <class... Args>
Error::Ref NewError(const ErrorClass& error_class, std::string_view format, const Args&... args) {
  return NewErrorArgs(error_class, format, std::vector<FormatArg>{FormatArg(args)...});
}

// Like `NewError`, but exposed (the name refers to scope and type INTERNAL_SERVER_ERROR, not to the
// flag).
template <class... Args>
Error::Ref NewInternalError(std::string_view format, const Args&... args) {
  return NewErrorArgs(format, std::vector<FormatArg>{FormatArg(args)...})->Exposed();
}

// A list of references to `Error` objects; it is either absent (the default) or present, possibly
// empty. Copies share the `Error` objects.
class Errors {
 public:
  Errors() = default;
  // A present list; null pointers are left out.
  explicit Errors(std::vector<Error::Ref> items);

  bool IsAbsent() const { return !items_.has_value(); }
  bool empty() const { return !items_ || items_->empty(); }
  std::size_t size() const { return items_ ? items_->size() : 0; }
  // `idx` must be below `size()`.
  const Error::Ref& operator[](std::size_t idx) const { return Items()[idx]; }
  // The elements; empty for an absent list.
  const std::vector<Error::Ref>& Items() const;
  std::vector<Error::Ref>::const_iterator begin() const { return Items().begin(); }
  std::vector<Error::Ref>::const_iterator end() const { return Items().end(); }

  // Appends `error` (skipped when null); an absent list becomes present.
  void Append(Error::Ref error);

  // Each element's text followed by LF, trimmed at both ends; "INTERNAL_SERVER_ERROR" when that
  // leaves nothing.
  std::string Text() const;
  // The exposed elements, in order; an absent list stays absent.
  Errors Exposed() const;
  // The list as a general failure value; `E` and `Wrap` of an `Err` take its elements one by one.
  Failure E() const;

 private:
  std::optional<std::vector<Error::Ref>> items_;
};

// The failure value behind `Errors::E`.
class ErrorsFailure final : public Failure::Impl {
 public:
  explicit ErrorsFailure(Errors list) : list_(std::move(list)) {}
  std::string Text() const override { return list_.Text(); }
  std::vector<Failure> Causes() const override;
  const Errors& list() const { return list_; }

 private:
  Errors list_;
};

// The shared internal failure: exposed, scope INTERNAL, type INTERNAL_SERVER_ERROR, level ERROR,
// message "an internal error occured". Made before `main`; never changed afterwards.
extern const Error::Ref ERR_INTERNAL;

// The `Errors` view of any failure: absent for no failure; the elements of an `Err`'s `Errors`
// (a present list); the `Error` itself; the elements of an `Errors` list; otherwise one new internal
// `Error` whose message is the failure's text, unchanged.
Errors ToErrors(const Failure& failure);

// True only for an `Error` whose internal flag is clear (an `Err` never is).
bool IsExposedError(const Failure& failure);

// {"scope", "type", "level", "message", "internal"}; the code is never written.
void WriteJson(JsonWriter& writer, const Error& error);
// null when absent, else the list of errors.
void WriteJson(JsonWriter& writer, const Errors& errors);

}  // namespace corvantis::common

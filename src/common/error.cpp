// `Error` and `Errors`: the chained setters, any failure as a list of `Error`, the JSON writers.

#include "common/error.hpp"

#include "common/err.hpp"
#include "common/json-writer.hpp"

namespace corvantis::common {
namespace {

// Length of the white space character (ASCII or Unicode White_Space, in UTF-8) that starts at
// `pos`, or 0.
std::size_t SpaceAt(std::string_view text, std::size_t pos) {
  // A position past the end reads as 0, which matches none of the bytes tested below, so a
  // sequence cut off at the end of the text counts as no space.
  const auto byte = [&](std::size_t idx) { return idx < text.size() ? static_cast<unsigned char>(text[idx]) : 0u; };
  const unsigned c = byte(pos);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  // These are U+0085 and U+00A0, the two-byte spaces.
  if (c == 0xC2 && (byte(pos + 1) == 0x85 || byte(pos + 1) == 0xA0)) return 2;
  if (c == 0xE1 && byte(pos + 1) == 0x9A && byte(pos + 2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && byte(pos + 1) == 0x80) {
    const unsigned last = byte(pos + 2);
    if ((last >= 0x80 && last <= 0x8A) || last == 0xA8 || last == 0xA9 || last == 0xAF) return 3;  // U+2000-200A, 2028, 2029, 202F
  }
  if (c == 0xE2 && byte(pos + 1) == 0x81 && byte(pos + 2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && byte(pos + 1) == 0x80 && byte(pos + 2) == 0x80) return 3;  // U+3000
  return 0;
}

// Removes white space at both ends, as people read it: ASCII and Unicode spaces alike.
std::string_view Trim(std::string_view text) {
  while (const std::size_t len = text.empty() ? 0 : SpaceAt(text, 0)) text.remove_prefix(len);
  // UTF-8 can't be decoded backwards, so a space is tried at 1, 2 and 3 bytes before the end and
  // taken only when it reaches exactly to the end. For a text ending in E2 80 A8, the first two
  // tries give 0 and the third gives 3. In "a b" the try at 2 finds a space of length 1, which is
  // not 2, so the "b" stays.
  while (!text.empty()) {
    std::size_t len = 0;
    for (std::size_t back = 1; back <= 3 && back <= text.size() && len == 0; ++back) {
      if (SpaceAt(text, text.size() - back) == back) len = back;
    }
    if (len == 0) break;
    text.remove_suffix(len);
  }
  return text;
}

}  // namespace

// Without further setters an error is classed as an internal server error at level ERROR. The code
// stays empty, which `Text` takes as having none.
Error::Error(Private, std::string message, bool internal)
    : scope_(ErrorScopeInternal),
      type_(ErrorTypeInternalServerError),
      level_(ErrorLevelError),
      message_(std::move(message)),
      internal_(internal) {}

Error::Ref Error::Make(std::string message, bool internal) {
  // The object has to be owned by a shared pointer from the start, because the setters return
  // `shared_from_this()`, which throws when there is no such owner.
  return std::make_shared<Error>(Private{}, std::move(message), internal);
}

Error::Ref Error::Code(std::string_view code) {
  // Like the other setters, this changes the object in place, so whoever else holds the same
  // reference sees the new value.
  code_ = code;
  return shared_from_this();
}

Error::Ref Error::Scope(std::string_view scope) {
  scope_ = scope;
  return shared_from_this();
}

Error::Ref Error::Type(std::string_view type) {
  type_ = type;
  return shared_from_this();
}

Error::Ref Error::Level(std::string_view level) {
  level_ = level;
  return shared_from_this();
}

Error::Ref Error::Exposed() {
  internal_ = false;
  return shared_from_this();
}

Error::Ref Error::Internal() {
  internal_ = true;
  return shared_from_this();
}

Error::Ref Error::Cause(Failure cause) {
  // An absent cause is dropped, so a caller can pass one on unchecked; repeated calls add causes
  // rather than replace them.
  if (cause) causes_.push_back(std::move(cause));
  return shared_from_this();
}

// `shared_from_this()` gives a pointer to const in a const method, hence the cast. The failure
// refers to this same object, not to a copy.
Failure Error::E() const { return Failure(std::const_pointer_cast<Error>(shared_from_this())); }

std::string Error::Text() const {
  // Type "T", code "C" and message "m" give "T(C): m", or "T: m" without a code. Causes are not
  // part of the text.
  if (!code_.empty()) return Sprintf("%s(%s): %s", type_, code_, message_);
  return Sprintf("%s: %s", type_, message_);
}

Error::Ref NewErrorArgs(std::string_view format, const std::vector<FormatArg>& args) {
  return Error::Make(FormatText(format, args), true);
}

Error::Ref NewErrorArgs(const ErrorClass& error_class, std::string_view format, const std::vector<FormatArg>& args) {
  // The class says whether the error is exposed while `Make` takes whether it is internal, hence
  // the negation.
  auto error = Error::Make(FormatText(format, args), !error_class.exposed);
  return error->Scope(error_class.scope)->Type(error_class.type)->Level(error_class.level);
}

// `items_` is set before anything is added, so even an empty vector makes a present list. Null
// references are dropped by `Append`.
Errors::Errors(std::vector<Error::Ref> items) : items_(std::vector<Error::Ref>{}) {
  items_->reserve(items.size());
  for (auto& item : items) Append(std::move(item));
}

const std::vector<Error::Ref>& Errors::Items() const {
  // The method returns a reference, so an absent list needs an empty vector that outlives the
  // call.
  static const std::vector<Error::Ref> kNone;
  return items_ ? *items_ : kNone;
}

void Errors::Append(Error::Ref error) {
  // An absent list becomes present here even when `error` is null and nothing is added.
  if (!items_) items_.emplace();
  if (error) items_->push_back(std::move(error));
}

std::string Errors::Text() const {
  std::string joined;
  for (const auto& item : Items()) {
    joined += item->Text();
    joined += '\n';
  }
  // This takes off the line break after the last item. An absent or empty list leaves nothing, and
  // the type name stands in for its text.
  const std::string_view trimmed = Trim(joined);
  if (trimmed.empty()) return std::string(ErrorTypeInternalServerError);
  return std::string(trimmed);
}

Errors Errors::Exposed() const {
  if (IsAbsent()) return {};
  // A present list with no exposed items gives a present empty list, which is written as [] and
  // not as null.
  Errors exposed(std::vector<Error::Ref>{});
  for (const auto& item : *items_) {
    if (item->IsExposed()) exposed.Append(item);
  }
  return exposed;
}

Failure Errors::E() const { return Failure(std::make_shared<ErrorsFailure>(*this)); }

std::vector<Failure> ErrorsFailure::Causes() const {
  std::vector<Failure> causes;
  causes.reserve(list_.size());
  for (const auto& item : list_) causes.emplace_back(item);
  return causes;
}

// One object shared by the whole process: the const covers the pointer, not the error, so a setter
// called on it would change it for everyone.
const Error::Ref ERR_INTERNAL = Error::Make("an internal error occured", false);

Errors ToErrors(const Failure& failure) {
  if (failure.IsNone()) return {};
  if (const auto err = failure.As<Err>()) {
    // The result is present even when the `Err` has no elements and its own `Errors` is absent.
    // Only an absent failure should come out as absent, and the `ErrorsFailure` case below keeps
    // to the same rule.
    Errors list(std::vector<Error::Ref>{});
    for (const auto& item : err->Errors()) list.Append(item);
    return list;
  }
  if (auto error = failure.As<Error>()) return Errors(std::vector<Error::Ref>{std::move(error)});
  if (const auto list = failure.As<ErrorsFailure>()) return list->list().IsAbsent() ? Errors(std::vector<Error::Ref>{}) : list->list();
  // Any other failure keeps only its text, as the message of a new error marked internal, so
  // `Exposed` leaves it out until someone exposes it.
  return Errors(std::vector<Error::Ref>{Error::Make(failure.Text(), true)});
}

bool IsExposedError(const Failure& failure) {
  const auto error = failure.As<Error>();
  return error && error->IsExposed();
}

// The code and the causes are not written, so a reader of the JSON does not see the code that
// `Text` shows.
void WriteJson(JsonWriter& writer, const Error& error) {
  writer.BeginObject();
  WriteField(writer, "scope", error.scope());
  WriteField(writer, "type", error.type());
  WriteField(writer, "level", error.level());
  WriteField(writer, "message", error.message());
  WriteField(writer, "internal", error.internal());
  writer.EndObject();
}

void WriteJson(JsonWriter& writer, const Errors& errors) {
  // Absent and empty stay distinct in the output: null for the first, [] for the second.
  if (errors.IsAbsent()) {
    writer.Null();
    return;
  }
  writer.BeginArray();
  for (const auto& item : errors) WriteJson(writer, item);
  writer.EndArray();
}

}  // namespace corvantis::common

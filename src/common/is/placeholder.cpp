// One placeholder: its type characters, the parse and checks of its raw text, and its error values.

#include "common/is/placeholder.hpp"

#include <array>

#include "common/common.hpp"
#include "common/errors/errors.hpp"
#include "common/string.hpp"
#include "common/unicode.hpp"

namespace corvantis::common::is {
namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";
// Four bytes of braces and at least one byte between them: "{{a}}" is the shortest text accepted.
// This also keeps the two brace pairs from overlapping and makes the byte after "{{" readable.
constexpr std::size_t kMinLength = 5;

// ToPlaceholderType tests the same four names on its own. A name added here alone would pass
// NewPlaceholderLegancyType and then fail to convert.
constexpr std::array<std::string_view, 4> kLegacyTypes{PlaceholderLegacyTypeGlobal, PlaceholderLegacyTypeRandom,
                                                       PlaceholderLegacyTypeTemplate,
                                                       PlaceholderLegacyTypeReference};

// Every value, made together on first use; a base comes before the values over it.
struct PlaceholderErrors {
  Failure PlaceholderInvalid = Failure::New("invalid_placeholder");
  Failure PlaceholderEmptyString = Errorf("%w: empty string is not a valid placeholder", PlaceholderInvalid);
  Failure PlaceholderMinLengh = Errorf("%w: placeholder cannot have less than 5 characters", PlaceholderInvalid);
  Failure PlaceholderBeginsWith = Errorf("%w: placeholder must beings with {{", PlaceholderInvalid);
  Failure PlaceholderEndsWith = Errorf("%w: placeholder must ends with }}", PlaceholderInvalid);
  // Wraps the common nil-pointer error instead of PlaceholderInvalid, unlike the four values above
  // it, so callers that test for an invalid placeholder must test for this one separately.
  Failure PlaceholderIsNil = Errorf("%w: placeholder is nil", errors::ErrNilPointer);
  Failure PlaceholderLegancyType = Failure::New("ERR_PLACEHOLDER_LEGACY_TYPE");
  Failure PlaceholderLegancyTypeInvalid = Errorf("%w: invalid placeholder value", PlaceholderLegancyType);
};

const PlaceholderErrors& Values() {
  // The accessors below hand out references into this object, which lasts until the program exits.
  static const PlaceholderErrors values;
  return values;
}

bool IsTypeCharacter(char c) { return kPlaceholderTypeCharacters.find(c) != std::string_view::npos; }

bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The call form "^{{\w+\(.*\)}}$" over bytes: "\w" is an ASCII letter, digit or underscore and "."
// any byte but a line feed, so bytes that are no UTF-8 still match.
bool IsCallForm(std::string_view text) {
  if (!text.starts_with(kOpen) || !text.ends_with(")}}")) return false;
  std::size_t pos = kOpen.size();
  while (pos < text.size() && IsWordByte(text[pos])) ++pos;
  // The name needs at least one word byte, so "{{(a)}}" is no call form, and the byte right after
  // the name must be the opening parenthesis.
  if (pos == kOpen.size() || pos >= text.size() || text[pos] != '(') return false;
  // Index of the ")" just before the closing braces. In "{{f(a)}}", 8 bytes long, it is 5 and pos
  // is 3, which leaves the one byte "a" between them. Any earlier ")" belongs to the arguments, so
  // "{{f(a)b)}}" matches too.
  const std::size_t close = text.size() - 3;
  // Keeps the unsigned length close - pos - 1 from wrapping around. With "{{f()}}" that length is
  // 0, and empty arguments match.
  if (close <= pos) return false;
  return text.substr(pos + 1, close - pos - 1).find('\n') == std::string_view::npos;
}

Failure LegacyTypeInvalid(std::string_view text) {
  return Errorf("%w. (type:%s)", ErrPlaceholderLegancyTypeInvalid(), text);
}

}  // namespace

const Failure& ErrPlaceholderInvalid() { return Values().PlaceholderInvalid; }
const Failure& ErrPlaceholderEmptyString() { return Values().PlaceholderEmptyString; }
const Failure& ErrPlaceholderMinLengh() { return Values().PlaceholderMinLengh; }
const Failure& ErrPlaceholderBeginsWith() { return Values().PlaceholderBeginsWith; }
const Failure& ErrPlaceholderEndsWith() { return Values().PlaceholderEndsWith; }
const Failure& ErrPlaceholderIsNil() { return Values().PlaceholderIsNil; }
const Failure& ErrPlaceholderLegancyType() { return Values().PlaceholderLegancyType; }
const Failure& ErrPlaceholderLegancyTypeInvalid() { return Values().PlaceholderLegancyTypeInvalid; }

// PlaceholderType, PlaceholderLegacyType

bool PlaceholderType::IsValid() const { return value_.empty() || (value_.size() == 1 && IsTypeCharacter(value_[0])); }

bool PlaceholderLegacyType::IsValid() const {
  for (const auto name : kLegacyTypes) {
    if (value_ == name) return true;
  }
  return false;
}

Result<PlaceholderType> PlaceholderLegacyType::ToPlaceholderType() const {
  if (value_ == PlaceholderLegacyTypeGlobal) return PlaceholderType(PlaceholderTypeGlobal);
  // Both names become the one random type. Which of the two a placeholder is shows later in its
  // key, through IsRandom and IsTemplate.
  if (value_ == PlaceholderLegacyTypeRandom || value_ == PlaceholderLegacyTypeTemplate) {
    return PlaceholderType(PlaceholderTypeRandom);
  }
  if (value_ == PlaceholderLegacyTypeReference) return PlaceholderType(PlaceholderTypeReference);
  // Reached by a value that did not pass through NewPlaceholderLegancyType, which refuses unknown
  // names itself.
  return LegacyTypeInvalid(value_);
}

Result<PlaceholderLegacyType> NewPlaceholderLegancyType(std::string_view text) {
  PlaceholderLegacyType type(TrimBlanks(ToLower(text)));
  // The error quotes the text as the caller gave it, before lower-casing and trimming.
  if (!type.IsValid()) return LegacyTypeInvalid(text);
  return type;
}

Result<PlaceholderType> NewPlaceholderType(std::string_view placeholder) {
  // These three failures are plain ones that do not wrap ErrPlaceholderInvalid. Placeholder::Parse
  // runs Check first, with the same conditions, so they show only to those who call this function
  // directly.
  if (placeholder.size() < kMinLength) {
    return Failure::New(Sprintf("provided '%s' is not a valid placeholder", placeholder));
  }
  if (!placeholder.starts_with(kOpen)) {
    return Failure::New(Sprintf("provided '%s' is not a vlaid placeholder, does not start with {{", placeholder));
  }
  if (!placeholder.ends_with(kClose)) {
    return Failure::New(Sprintf("provided '%s' is not a vlaid placeholder, does not end with }}", placeholder));
  }
  const char first = placeholder[kOpen.size()];
  // A written type character is decided before the call form, so a text that has both keeps the
  // written type.
  if (IsTypeCharacter(first)) return PlaceholderType(std::string_view(&first, 1));
  if (IsCallForm(placeholder)) return PlaceholderType(PlaceholderTypeVerbatim);
  // Neither a type character nor a call: the type stays empty, which IsValid accepts.
  return PlaceholderType();
}

// Placeholder

std::shared_ptr<Placeholder> NewPlaceholder(std::string_view raw, std::int64_t offset) {
  return std::make_shared<Placeholder>(raw, offset);
}

Placeholder::Placeholder(std::string_view raw, std::int64_t offset) { Init(raw, offset); }

void Placeholder::Init(std::string_view source, std::int64_t offset) {
  raw_ = std::string(source);
  offset_ = offset;
  auto parsed = Parse(raw_);
  // The type, key and options are stored only after both parses succeed. A failed placeholder
  // keeps its raw text, its offset and the error, with no half-read key.
  if (!parsed) {
    err_ = parsed.error();
    return;
  }
  // Without a "=" the options text is empty, which parses to an empty list. A valid placeholder
  // therefore has an options object even when none are written, and an identifier can be added to
  // it later.
  auto options = NewPlaceholderOptions(parsed->options);
  if (!options) {
    err_ = options.error();
    return;
  }
  options_ = std::move(options).value();
  type_ = std::move(parsed->type);
  key_ = std::move(parsed->key);
}

Failure Placeholder::Check(std::string_view raw) {
  // Each check relies on the one before: the empty text gets its own error, and "{{}}" fails on
  // its 4 bytes before the braces are looked at. Lengths count bytes, not characters.
  if (raw.empty()) return ErrPlaceholderEmptyString();
  if (raw.size() < kMinLength) {
    return Errorf("%w, `%s` got only %d", ErrPlaceholderMinLengh(), raw, raw.size());
  }
  if (!raw.starts_with(kOpen)) return Errorf("%w, got `%s`", ErrPlaceholderBeginsWith(), raw);
  if (!raw.ends_with(kClose)) return Errorf("%w, got `%s`", ErrPlaceholderEndsWith(), raw);
  return Failure();
}

Result<Placeholder::Parsed> Placeholder::Parse(std::string_view raw) {
  if (Failure failure = Check(raw)) return failure;
  auto type = NewPlaceholderType(raw);
  if (!type) return type.error();
  // A written type character is not part of the body; the call form's "%" is not written.
  const std::size_t skip = IsTypeCharacter(raw[kOpen.size()]) ? kOpen.size() + 1 : kOpen.size();
  // With no type character, "{{key=_id:abc,flag}}" is 20 bytes long and leaves a body of 20 - 2 -
  // 2 = 16. Its "=" is at 3, giving the key "key" and the options "_id:abc,flag".
  const std::string_view body = raw.substr(skip, raw.size() - skip - kClose.size());
  const std::size_t equals = body.find('=');
  // When there is no "=", the count is npos and the key is the whole body. Splitting at the first
  // "=" leaves later ones to the option values.
  Parsed parsed{std::move(type).value(), std::string(body.substr(0, equals)), {}};
  if (equals != std::string_view::npos) parsed.options = std::string(body.substr(equals + 1));
  return parsed;
}

bool Placeholder::IsRandom() const {
  if (type_ != PlaceholderTypeRandom) return false;
  const std::string key = ToLower(key_);
  for (const auto token : AllRandomTokens) {
    // The whole key must equal a token, with both sides lower-cased; a key that only begins with
    // one does not count.
    if (key == ToLower(token)) return true;
  }
  return false;
}

// Complements IsRandom within the random type, so one of the two holds for each placeholder of
// that type. A failed parse stores no type, and both are then false.
bool Placeholder::IsTemplate() const { return type_ == PlaceholderTypeRandom && !IsRandom(); }

// The key keeps its written case here, unlike in IsRandom. InterpolatedString looks this text up
// in PlaceholderIDs, so the keys of that map must match it byte for byte.
std::string Placeholder::PrefixedKey() const { return type_.String() + key_; }

std::string Placeholder::PrefixedID() const {
  if (!HasID()) return {};
  // The options are read only once HasID() has confirmed an identifier. It is the text as written,
  // not the decoded form that an option's own ID() gives.
  const std::string id = options_->ID();
  if (id.empty()) return {};
  return type_.String() + id;
}

}  // namespace corvantis::common::is

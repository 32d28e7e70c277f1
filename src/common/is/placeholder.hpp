// One placeholder of a request text: "{{", an optional type character (! # $ % & * + = @ ^), a
// key, optionally "=" and an options text, then "}}"; lengths and offsets count bytes.
//
// The type tells the kinds apart: none is a global variable of the workspace, "$" a random value
// when the key is a random-token name ("String", "Number", "Email" in any case) and a template
// otherwise, "@" a reference to a value of another step, "%" a text left as written; the call
// form "{{word(arguments)}}" is "%" too. Drafts name the kinds by their legacy names ("global",
// "random", "template", "reference").
//
// A placeholder that does not parse keeps its failure (`IsValid`, `Validate`): its type and key
// are empty and it has no options.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/failure.hpp"
#include "common/is/placeholder-options.hpp"
#include "common/result.hpp"
#include "types/enums.hpp"
#include "types/request-token.hpp"

namespace corvantis::common::is {

// The type characters, each a type of its own.
inline constexpr std::string_view kPlaceholderTypeCharacters = "!#$%&*+=@^";
// The types the conversions tell apart: a global variable, a random value or template, a
// reference, and a text left as written. No conversion takes the other type characters.
inline constexpr std::string_view PlaceholderTypeGlobal = "";
inline constexpr std::string_view PlaceholderTypeRandom = "$";
inline constexpr std::string_view PlaceholderTypeReference = "@";
inline constexpr std::string_view PlaceholderTypeVerbatim = "%";

// The type of a placeholder: empty or one type character.
class PlaceholderType : public types::TextType<PlaceholderType> {
 public:
  using TextType::TextType;

  bool IsEmpty() const { return IsZero(); }
  // Empty or exactly one of the type characters.
  bool IsValid() const;

  friend bool operator==(const PlaceholderType& type, std::string_view text) { return type.String() == text; }
};

inline constexpr std::string_view PlaceholderLegacyTypeGlobal = "global";
inline constexpr std::string_view PlaceholderLegacyTypeRandom = "random";
inline constexpr std::string_view PlaceholderLegacyTypeTemplate = "template";
inline constexpr std::string_view PlaceholderLegacyTypeReference = "reference";

// The name of a placeholder kind as drafts store it.
class PlaceholderLegacyType : public types::TextType<PlaceholderLegacyType> {
 public:
  using TextType::TextType;

  bool IsEmpty() const { return IsZero(); }
  // One of the four names, exact and case-sensitive.
  bool IsValid() const;
  // "global" gives the empty type, "random" and "template" "$", "reference" "@"; anything else
  // fails with "ERR_PLACEHOLDER_LEGACY_TYPE: invalid placeholder value. (type:<value>)".
  Result<PlaceholderType> ToPlaceholderType() const;

  friend bool operator==(const PlaceholderLegacyType& type, std::string_view text) { return type.String() == text; }
};

// A placeholder as the rest of the system sees it.
class XPlaceholder {
 public:
  using Ref = std::shared_ptr<XPlaceholder>;

  virtual ~XPlaceholder() = default;

  // Type "$" and a key that is a random-token name once both are lower-cased.
  virtual bool IsRandom() const = 0;
  // Type "$" and not random.
  virtual bool IsTemplate() const = 0;
  virtual bool IsValid() const = 0;
  // As written: blanks are kept. Empty for an invalid placeholder.
  virtual const std::string& Key() const = 0;
  // Bytes of the whole placeholder text, options included.
  virtual std::int64_t Length() const = 0;
  // Byte offset of the opening "{{" in the text it was found in.
  virtual std::int64_t Offset() const = 0;
  // The options, changeable (this is how identifiers are given); null for an invalid placeholder.
  virtual XPlaceholderOptions::Ref Options() const = 0;
  // The type followed by the identifier as written, when there is one; else empty.
  virtual std::string PrefixedID() const = 0;
  // The type followed by the key.
  virtual std::string PrefixedKey() const = 0;
  // The placeholder text exactly as found, braces included.
  virtual const std::string& Raw() const = 0;
  // What the placeholder refers to: a global (no type), a random value or template ("$") or a
  // reference ("@"); any other type fails with "`<type>` cannot be mapped to a RequestToken".
  virtual Result<types::RequestToken> ToRequestToken() const = 0;
  virtual const PlaceholderType& Type() const = 0;
  // The parse failure; none for a valid placeholder.
  virtual Failure Validate() const = 0;
};

class Placeholder final : public XPlaceholder {
 public:
  // Parses `raw`, found at byte `offset`; never fails (see `Validate`). Use `NewPlaceholder`.
  Placeholder(std::string_view raw, std::int64_t offset);

  // XPlaceholder
  bool IsRandom() const override;
  bool IsTemplate() const override;
  bool IsValid() const override { return err_.IsNone(); }
  const std::string& Key() const override { return key_; }
  std::int64_t Length() const override { return static_cast<std::int64_t>(raw_.size()); }
  std::int64_t Offset() const override { return offset_; }
  XPlaceholderOptions::Ref Options() const override { return options_; }
  std::string PrefixedID() const override;
  std::string PrefixedKey() const override;
  const std::string& Raw() const override { return raw_; }
  Result<types::RequestToken> ToRequestToken() const override;
  const PlaceholderType& Type() const override { return type_; }
  Failure Validate() const override { return err_; }

  // The converters behind `ToRequestToken`. Each refuses a placeholder of another type with
  // "cannot transform a `<type>` placeholder to <global|random|reference> `RequestToken`".
  // Global: the decoded identifier (or "0"), else the key.
  Result<types::RequestToken> ToGlobalRequestToken() const;
  // Random: the lower-cased key as sub-type, the identifier as written or the key. Template: as a
  // global.
  Result<types::RequestToken> ToRandomRequestToken() const;
  // The identifier as written, else the key.
  Result<types::RequestToken> ToReferenceRequestToken() const;

 private:
  struct Parsed {
    PlaceholderType type;
    std::string key;
    std::string options;
  };

  void Init(std::string_view source, std::int64_t offset);
  // The shape checks, in order: empty, at most 4 bytes, "{{" missing, "}}" missing.
  static Failure Check(std::string_view raw);
  static Result<Parsed> Parse(std::string_view raw);
  bool HasID() const { return options_ != nullptr && options_->HasID(); }
  // `ID()` of the identifier option (raw form, "0" when it does not decode) through `types::ID`.
  std::string DecodedID() const;

  std::string raw_;
  std::string key_;
  PlaceholderType type_;
  Failure err_;
  std::int64_t offset_ = 0;
  XPlaceholderOptions::Ref options_;
};

// A placeholder parsed from `raw`, which was found at byte `offset`.
std::shared_ptr<Placeholder> NewPlaceholder(std::string_view raw, std::int64_t offset);

// The type of a placeholder text: the type character after "{{", else "%" for the call form,
// else empty. Texts under 5 bytes, without "{{" or without "}}" fail with plain texts.
Result<PlaceholderType> NewPlaceholderType(std::string_view placeholder);

// `text` lower-cased, then trimmed of blanks; one of the four names or the failure
// "ERR_PLACEHOLDER_LEGACY_TYPE: invalid placeholder value. (type:<text as given>)".
Result<PlaceholderLegacyType> NewPlaceholderLegancyType(std::string_view text);

// Error values, made once on first use. A value over a base wraps it, and `Is` finds both; the
// failures the parser returns wrap the values in turn.
// "invalid_placeholder".
const Failure& ErrPlaceholderInvalid();
// "invalid_placeholder: empty string is not a valid placeholder".
const Failure& ErrPlaceholderEmptyString();
// "invalid_placeholder: placeholder cannot have less than 5 characters".
const Failure& ErrPlaceholderMinLengh();
// "invalid_placeholder: placeholder must beings with {{".
const Failure& ErrPlaceholderBeginsWith();
// "invalid_placeholder: placeholder must ends with }}".
const Failure& ErrPlaceholderEndsWith();
// "ERR_NIL_POINTER: placeholder is nil", over `errors::ErrNilPointer`.
const Failure& ErrPlaceholderIsNil();
// "ERR_PLACEHOLDER_LEGACY_TYPE".
const Failure& ErrPlaceholderLegancyType();
// "ERR_PLACEHOLDER_LEGACY_TYPE: invalid placeholder value".
const Failure& ErrPlaceholderLegancyTypeInvalid();

}  // namespace corvantis::common::is

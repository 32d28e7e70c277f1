// `ID`: the identifier of every model record, and its public text form.
//
// In memory an ID holds its raw form: empty, a 26-byte ULID, or an unsigned decimal number.
// Outside the process (JSON, messages, keys) a decimal raw form is shown scrambled by a reversible
// integer scrambler whose three parameters are set once by `Configure` at start.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/failure.hpp"
#include "common/result.hpp"
#include "types/gql.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

// Sets the process-wide scrambler: a prime, its inverse modulo 2^31 and an XOR mask below 2^31.
// Called once, first thing at start; read-only afterwards.
void Configure(std::uint64_t prime, std::uint64_t inverse, std::uint64_t random);

// Raw to public form. Empty stays empty, 26 bytes pass unchanged; anything else must be an
// unsigned decimal number below 2^64 (digits only, leading zeros allowed), else it fails.
common::Result<std::string> EncodeID(std::string_view raw);
// Public to raw form, with the same rules as `EncodeID`.
common::Result<std::string> DecodeID(std::string_view public_text);

class ID {
 public:
  ID() = default;
  explicit ID(std::string raw) : raw_(std::move(raw)) {}
  explicit ID(const char* raw) : raw_(raw ? raw : "") {}

  const std::string& Raw() const { return raw_; }
  // The public form; empty when the raw form can't be encoded.
  std::string String() const;
  // The raw form recomputed from the public one (only the low 31 bits of a number survive).
  std::string Decode() const;
  // The decimal integer of `Decode()`; 0 when that is not a decimal number.
  std::int64_t Int() const;
  // True when the raw form is 26 bytes long or longer.
  bool IsULID() const { return raw_.size() >= 26; }
  // True for the empty text and the single digit 0 only.
  bool IsZero() const { return raw_.empty() || raw_ == "0"; }

  // The JSON form: "" for empty, else the quoted public form; fails when it can't be encoded.
  common::Result<std::string> MarshalJSON() const;
  // Reads a JSON string (null reads as empty) in public form; on failure the ID is unchanged.
  common::Failure UnmarshalJSON(std::string_view json);
  // Writes the quoted public form without escaping ("" when it can't be encoded).
  void MarshalGQL(std::string& sink) const;
  // Reads a GraphQL text in public form: "ID should be string" / "ID is not valid" on failure.
  common::Failure UnmarshalGQL(const GqlValue& value);

  friend bool operator==(const ID& a, const ID& b) { return a.raw_ == b.raw_; }
  friend bool operator<(const ID& a, const ID& b) { return a.raw_ < b.raw_; }

 private:
  std::string raw_;
};

// Writes the JSON form; an identifier that can't be encoded fails the whole document.
void WriteJson(common::JsonWriter& writer, const ID& id);

}  // namespace corvantis::types

template <>
struct std::hash<corvantis::types::ID> {
  std::size_t operator()(const corvantis::types::ID& id) const noexcept { return std::hash<std::string>()(id.Raw()); }
};

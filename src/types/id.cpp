// `ID`: the scrambler of decimal identifiers, the public text form, and the JSON and GraphQL forms.

#include "types/id.hpp"

#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "common/json-writer.hpp"

namespace corvantis::types {
namespace {

// Keeps identifiers raw inside the program, turning decimal ones into scrambled public numbers on
// the way out and back on the way in. Both directions share one process-wide set of constants, so
// `Configure` must run before the first conversion. Empty and 26-byte texts bypass the arithmetic.
constexpr std::uint64_t kMask31 = (std::uint64_t{1} << 31) - 1;
constexpr std::size_t kUlidLength = 26;

struct Scrambler {
  std::uint64_t prime = 0;
  std::uint64_t inverse = 0;
  std::uint64_t random = 0;
};

Scrambler& TheScrambler() {
  static Scrambler scrambler;
  return scrambler;
}

// Digits only, no sign or blanks, leading zeros allowed, below 2^64. One pass: a byte that is no
// digit is invalid syntax even after the value has overflowed.
common::Result<std::uint64_t> ParseDecimal(std::string_view text) {
  if (text.empty()) return common::Failure::New(common::Sprintf("parsing \"%s\": invalid syntax", text));
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  bool overflow = false;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return common::Failure::New(common::Sprintf("parsing \"%s\": invalid syntax", text));
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the sum cannot wrap: after 1844674407370955161 a digit 5 still
    // fits, while 6 sets the flag.
    if (value > (kMax - digit) / 10) {
      overflow = true;
    } else {
      value = value * 10 + digit;
    }
  }
  if (overflow) return common::Failure::New(common::Sprintf("parsing \"%s\": value out of range", text));
  return value;
}

// The public number of the raw number `n`.
std::uint64_t Scrambled(std::uint64_t n) {
  const Scrambler& s = TheScrambler();
  // Only 31 bits survive the mask, so raw numbers must be below 2^31 to be recovered. With prime 3
  // and random 5, 7 becomes 21, then 21 ^ 5 = 16.
  return ((n * s.prime) & kMask31) ^ s.random;
}

}  // namespace

// Decoding needs `prime * inverse` to equal 1 modulo 2^31. The assignment takes no lock, so no
// other thread may be converting identifiers meanwhile.
void Configure(std::uint64_t prime, std::uint64_t inverse, std::uint64_t random) { TheScrambler() = Scrambler{prime, inverse, random}; }

common::Result<std::string> EncodeID(std::string_view raw) {
  // Length alone decides here; the characters of a 26-byte text are not examined.
  if (raw.empty() || raw.size() == kUlidLength) return std::string(raw);
  auto n = ParseDecimal(raw);
  if (!n) return n.error();
  return std::to_string(Scrambled(*n));
}

common::Result<std::string> DecodeID(std::string_view public_text) {
  if (public_text.empty() || public_text.size() == kUlidLength) return std::string(public_text);
  auto x = ParseDecimal(public_text);
  if (!x) return x.error();
  const Scrambler& s = TheScrambler();
  // Reverses the order of encoding: with prime 3, inverse 715827883 and random 5, 16 becomes 21,
  // and the low 31 bits of the product are 7.
  return std::to_string(((*x ^ s.random) * s.inverse) & kMask31);
}

std::string ID::String() const {
  auto encoded = EncodeID(raw_);
  return encoded ? *encoded : std::string();
}

std::string ID::Decode() const {
  // Encodes first because `DecodeID` expects public text; a raw text that cannot be encoded ends
  // up empty.
  auto decoded = DecodeID(String());
  return decoded ? *decoded : std::string();
}

std::int64_t ID::Int() const {
  const std::string decoded = Decode();
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(decoded.data(), decoded.data() + decoded.size(), value);
  // Requires the whole text to be consumed, or an identifier with leading digits followed by
  // letters would yield just those digits.
  if (decoded.empty() || ec != std::errc() || ptr != decoded.data() + decoded.size()) return 0;
  return value;
}

common::Result<std::string> ID::MarshalJSON() const {
  if (raw_.empty()) return std::string("\"\"");
  auto encoded = EncodeID(raw_);
  if (!encoded) return encoded.error();
  std::string json = "\"";
  json += common::EscapeJsonString(*encoded, true);
  json += '"';
  return json;
}

common::Failure ID::UnmarshalJSON(std::string_view json) {
  auto value = nlohmann::json::parse(json, nullptr, false);
  if (value.is_discarded()) return common::Failure::New("json: invalid identifier value");
  std::string text;
  if (value.is_string()) {
    text = value.get<std::string>();
  } else if (!value.is_null()) {
    return common::Failure::New(common::Sprintf("json: cannot read a %s as an identifier", std::string(value.type_name())));
  }
  // JSON null arrives here as empty text and clears the identifier; `raw_` changes only after
  // decoding succeeds.
  auto decoded = DecodeID(text);
  if (!decoded) return decoded.error();
  raw_ = *decoded;
  return {};
}

void ID::MarshalGQL(std::string& sink) const {
  sink.push_back('"');
  // An encoding failure leaves empty quotes here, whereas `MarshalJSON` returns the error.
  sink += String();
  sink.push_back('"');
}

common::Failure ID::UnmarshalGQL(const GqlValue& value) {
  // Unlike the JSON reader, null is rejected too.
  const auto* text = std::get_if<std::string>(&value);
  if (text == nullptr) return common::Failure::New("ID should be string");
  auto decoded = DecodeID(*text);
  if (!decoded) return common::Failure::New("ID is not valid");
  raw_ = *decoded;
  return {};
}

void WriteJson(common::JsonWriter& writer, const ID& id) {
  const std::string& raw = id.Raw();
  // As `EncodeID`, without a text of its own: the digits go straight to the writer.
  if (raw.empty() || raw.size() == kUlidLength) {
    writer.String(raw);
    return;
  }
  auto n = ParseDecimal(raw);
  if (!n) {
    writer.Fail(n.error());
    return;
  }
  // A 64-bit number has at most 20 digits, so the conversion always fits.
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, Scrambled(*n)).ptr;
  writer.String(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

}  // namespace corvantis::types

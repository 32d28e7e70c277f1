// Enumeration texts in JSON and in GraphQL quotes; the HTTP method and environment type parsers.

#include "types/enums.hpp"

#include "common/json-writer.hpp"
#include "common/string.hpp"

namespace corvantis::types {
namespace {

// Indexed by a four-bit value, so escapes come out in lower-case hex.
constexpr char kHexDigits[] = "0123456789abcdef";

// Writes exactly `digits` digits, highest first and zero-padded; higher bits are dropped. 0xAD
// with 4 digits shifts by 12, 8, 4 and 0 and gives "00ad".
void AppendHex(std::string& sink, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) sink.push_back(kHexDigits[(value >> shift) & 0xF]);
}

// Characters beyond ASCII that are written as escapes: C1 controls, spaces other than the ASCII
// blank, the line and paragraph separators, format characters, private-use characters and
// noncharacters. Every other valid character is taken as printable.
bool IsNonPrintableRune(std::int32_t r) {
  struct Range {
    std::int32_t first;
    std::int32_t last;
  };
  static constexpr Range kRanges[] = {
      {0x0080, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
      {0x070F, 0x070F},   {0x08E2, 0x08E2},   {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},
      {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},   {0xE000, 0xF8FF},
      {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
      {0xF0000, 0x10FFFF},
  };
  // The mask ignores the plane bits and the lowest bit, so one test covers both: 0x1FFFF & 0xFFFE
  // is 0xFFFE.
  if ((r & 0xFFFE) == 0xFFFE) return true;  // U+xxFFFE and U+xxFFFF of every plane
  // Both ends of a range are inclusive; the scan does not depend on the table's order.
  for (const Range& range : kRanges) {
    if (r >= range.first && r <= range.last) return true;
  }
  return false;
}

}  // namespace

// Defined here because the header only forward-declares `JsonWriter`; its templates reach the
// writer through this function and `WriteEnumMember`.
void WriteEnumText(common::JsonWriter& writer, const std::string& text) { writer.String(text); }

void WriteEnumMember(common::JsonWriter& writer, std::string_view key, const std::string& text) {
  writer.PlainKeyString(key, text);
}

common::Failure EnumsMustBeStrings() { return common::Failure::New("enums must be strings"); }

void AppendGqlQuoted(std::string& sink, std::string_view text) {
  sink.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const common::DecodedRune decoded = common::DecodeRune(text, pos);
    const std::int32_t r = decoded.rune;
    // A negative rune marks bytes that did not decode. The raw byte at `pos` is written instead,
    // so 0xFF becomes \xff.
    if (r < 0) {
      sink += "\\x";
      AppendHex(sink, static_cast<unsigned char>(text[pos]), 2);
    } else if (r == '"' || r == '\\') {
      sink.push_back('\\');
      sink.push_back(static_cast<char>(r));
    } else if (r >= 0x20 && r < 0x7F) {
      sink.push_back(static_cast<char>(r));
    } else if (r < 0x80) {
      // Only controls below 0x20 and 0x7F get here; those without a short form fall to the
      // default, as 0x00 does with \x00.
      switch (r) {
        case '\a': sink += "\\a"; break;
        case '\b': sink += "\\b"; break;
        case '\f': sink += "\\f"; break;
        case '\n': sink += "\\n"; break;
        case '\r': sink += "\\r"; break;
        case '\t': sink += "\\t"; break;
        case '\v': sink += "\\v"; break;
        default:
          sink += "\\x";
          AppendHex(sink, static_cast<std::uint32_t>(r), 2);
      }
    } else if (IsNonPrintableRune(r)) {
      if (r < 0x10000) {
        sink += "\\u";
        AppendHex(sink, static_cast<std::uint32_t>(r), 4);
      } else {
        sink += "\\U";
        AppendHex(sink, static_cast<std::uint32_t>(r), 8);
      }
    } else {
      // Copies the character's source bytes, so nothing has to be encoded again.
      sink.append(text.substr(pos, decoded.size));
    }
    // Steps over the whole character, so the next decode starts on a boundary; the loop ends only
    // if the size is never 0.
    pos += decoded.size;
  }
  sink.push_back('"');
}

common::Result<HTTPRequestMethod> NewHTTPRequestMethod(std::string_view text) {
  // Normalising comes first because `IsValid` compares exactly: " get " becomes "GET" and passes.
  HTTPRequestMethod method(common::ToUpper(common::TrimBlanks(text)));
  if (!method.IsValid()) return common::Errorf("provided `%s` is not a valid HTTPRequestMethod", text);
  return method;
}

common::Result<EnvironmentType> NewEnvironmentType(std::string_view text) {
  // "local" passes as "LOCAL", but " local" keeps its blank and is rejected.
  EnvironmentType type(common::ToUpper(text));
  if (!type.IsValid()) return common::Errorf("EnvironmentType: %s is not a valid type", text);
  return type;
}

}  // namespace corvantis::types

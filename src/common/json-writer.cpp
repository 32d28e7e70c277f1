#include "common/json-writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

namespace corvantis::common {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence at `pos`, or 0 when the byte there starts none.
std::size_t ValidUtf8Length(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t idx) { return static_cast<unsigned char>(s[idx]); };
  const unsigned char lead = byte(pos);
  const std::size_t left = s.size() - pos;
  const auto cont = [&](std::size_t idx) { return idx < s.size() && (byte(idx) & 0xC0) == 0x80; };
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && cont(pos + 1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3 || !cont(pos + 1) || !cont(pos + 2)) return 0;
    const unsigned char second = byte(pos + 1);
    if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
    if (lead == 0xED && second > 0x9F) return 0;  // UTF-16 surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4 || !cont(pos + 1) || !cont(pos + 2) || !cont(pos + 3)) return 0;
    const unsigned char second = byte(pos + 1);
    if (lead == 0xF0 && second < 0x90) return 0;  // overlong
    if (lead == 0xF4 && second > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// Bytes that are copied as they are: printable ASCII other than " and \. The HTML characters are
// looked at apart, since the option decides them.
constexpr std::array<bool, 256> kPlainByte = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();
// The same, with <, > and & escaped as well.
constexpr std::array<bool, 256> kPlainHtmlByte = [] {
  std::array<bool, 256> plain = kPlainByte;
  for (const unsigned char c : {'<', '>', '&'}) plain[c] = false;
  return plain;
}();

// A line break and the deepest indent written from one piece; deeper indents are built.
constexpr std::size_t kIndentPiece = 256;
constexpr std::array<char, kIndentPiece + 1> kLineAndBlanks = [] {
  std::array<char, kIndentPiece + 1> piece{};
  piece[0] = '\n';
  for (std::size_t idx = 1; idx < piece.size(); ++idx) piece[idx] = ' ';
  return piece;
}();

// Copies `text` to `to` when every byte of it is plain under `plain`; false (and `to` partly
// written) when one needs escaping.
bool CopyPlain(const std::array<bool, 256>& plain, std::string_view text, char* to) {
  for (const char c : text) {
    if (!plain[static_cast<unsigned char>(c)]) return false;
    *to++ = c;
  }
  return true;
}

// Keys and strings up to this size that need no escaping are put together on the stack and
// appended at once.
constexpr std::size_t kShortPiece = 224;

// Appends the decimal digits of `value`, as std::to_string writes them, without a string of its own.
template <class Integer>
void AppendNumber(std::string& out, Integer value) {
  char digits[24];
  const auto res = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, res.ptr);
}

}  // namespace

void AppendEscapedJsonString(std::string& out, std::string_view text, bool escape_html) {
  const std::size_t size = text.size();
  std::size_t pos = 0;
  const std::array<bool, 256>& plain = escape_html ? kPlainHtmlByte : kPlainByte;
  while (pos < size) {
    // Copy the longest run of plain bytes in one append: most text is nothing else.
    std::size_t run = pos;
    while (run < size && plain[static_cast<unsigned char>(text[run])]) ++run;
    if (run > pos) {
      out.append(text.data() + pos, run - pos);
      pos = run;
      if (pos == size) break;
    }
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: {
          // A control character, or an HTML character under the option.
          const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
          out.append(escaped, sizeof escaped);
        }
      }
      ++pos;
      continue;
    }
    const std::size_t len = ValidUtf8Length(text, pos);
    if (len == 0) {
      out += "\\ufffd";
      ++pos;
      continue;
    }
    // U+2028 and U+2029 are E2 80 A8 / E2 80 A9.
    if (len == 3 && c == 0xE2 && static_cast<unsigned char>(text[pos + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[pos + 2]) == 0xA8 || static_cast<unsigned char>(text[pos + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[pos + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
    } else {
      out.append(text.data() + pos, len);
    }
    pos += len;
  }
}

std::string EscapeJsonString(std::string_view text, bool escape_html) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendEscapedJsonString(out, text, escape_html);
  return out;
}

std::string FormatJsonNumber(double value) {
  const double magnitude = std::fabs(value);
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buf, res.ptr);
  if (exponent) {
    // Two-digit exponents come out as e-07: shorten to e-7.
    const std::size_t n = text.size();
    if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') text.erase(n - 2, 1);
    if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '+' && text[n - 2] == '0') text.erase(n - 2, 1);
  }
  return text;
}

JsonWriter::JsonWriter(JsonWriterOptions options) : options_(options) {}

void JsonWriter::NewLine() {
  if (options_.indent <= 0) {
    // Unindented text breaks its lines only when asked to, one member or element per line.
    if (options_.break_lines) out_.push_back('\n');
    return;
  }
  const std::size_t blanks = frames_.size() * static_cast<std::size_t>(options_.indent);
  if (blanks < kIndentPiece) {
    out_.append(kLineAndBlanks.data(), blanks + 1);
    return;
  }
  out_.push_back('\n');
  out_.append(blanks, ' ');
}

void JsonWriter::StreamTo(Sink sink, std::size_t chunk) {
  sink_ = std::move(sink);
  chunk_ = chunk;
}

void JsonWriter::Drain() {
  if (!sink_ || out_.size() < chunk_ || failed()) return;
  if (Failure failure = sink_(out_)) Fail(std::move(failure));
  out_.clear();
}

void JsonWriter::BeforeValue() {
  Drain();
  if (frames_.empty()) return;
  Frame& top = frames_.back();
  if (top.is_object) {
    if (!top.after_key) Fail(Failure::New("json: value without a key inside an object"));
    top.after_key = false;
    return;
  }
  if (!top.empty) out_.push_back(',');
  top.empty = false;
  NewLine();
}

void JsonWriter::Open(char bracket) {
  if (failed()) return;
  BeforeValue();
  if (frames_.size() >= static_cast<std::size_t>(kMaxDepth)) {
    Fail(Failure::New("json: nesting too deep"));
    return;
  }
  out_.push_back(bracket);
  frames_.push_back(Frame{bracket == '{', true, false});
}

void JsonWriter::Close(char bracket) {
  if (failed()) return;
  if (frames_.empty() || frames_.back().is_object != (bracket == '}')) {
    Fail(Failure::New("json: unbalanced close"));
    return;
  }
  const bool empty = frames_.back().empty;
  frames_.pop_back();
  if (!empty) NewLine();
  out_.push_back(bracket);
}

void JsonWriter::BeginObject() { Open('{'); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray() { Open('['); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(std::string_view key) {
  if (failed()) return;
  if (frames_.empty() || !frames_.back().is_object || frames_.back().after_key) {
    Fail(Failure::New("json: key outside an object"));
    return;
  }
  Frame& top = frames_.back();
  const bool comma = !top.empty;
  top.empty = false;
  top.after_key = true;
  const bool line_break = options_.indent > 0 || options_.break_lines;
  const std::string_view separator = line_break ? std::string_view("\": ") : std::string_view("\":");
  const std::size_t blanks = options_.indent > 0 ? frames_.size() * static_cast<std::size_t>(options_.indent) : 0;
  // The common case in one append: comma, line break and indent, then the quoted key.
  if (key.size() + blanks <= kShortPiece) {
    char piece[kShortPiece + 8];
    std::size_t size = 0;
    if (comma) piece[size++] = ',';
    if (line_break) {
      piece[size++] = '\n';
      std::memset(piece + size, ' ', blanks);
      size += blanks;
    }
    piece[size++] = '"';
    if (CopyPlain(options_.escape_html ? kPlainHtmlByte : kPlainByte, key, piece + size)) {
      size += key.size();
      std::memcpy(piece + size, separator.data(), separator.size());
      out_.append(piece, size + separator.size());
      return;
    }
  }
  if (comma) out_.push_back(',');
  NewLine();
  out_.push_back('"');
  AppendEscapedJsonString(out_, key, options_.escape_html);
  out_.append(separator);
}

void JsonWriter::String(std::string_view text) {
  if (failed()) return;
  BeforeValue();
  if (text.size() <= kShortPiece) {
    char piece[kShortPiece + 2];
    piece[0] = '"';
    if (CopyPlain(options_.escape_html ? kPlainHtmlByte : kPlainByte, text, piece + 1)) {
      piece[text.size() + 1] = '"';
      out_.append(piece, text.size() + 2);
      return;
    }
  }
  out_.push_back('"');
  AppendEscapedJsonString(out_, text, options_.escape_html);
  out_.push_back('"');
}

void JsonWriter::Int(std::int64_t value) {
  if (failed()) return;
  BeforeValue();
  AppendNumber(out_, value);
}

void JsonWriter::Uint(std::uint64_t value) {
  if (failed()) return;
  BeforeValue();
  AppendNumber(out_, value);
}

void JsonWriter::Bool(bool value) {
  if (failed()) return;
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Double(double value) {
  if (failed()) return;
  if (!std::isfinite(value)) {
    Fail(Failure::New(Sprintf("json: unsupported value: %v", value)));
    return;
  }
  BeforeValue();
  out_ += FormatJsonNumber(value);
}

void JsonWriter::Null() {
  if (failed()) return;
  BeforeValue();
  out_ += "null";
}

void JsonWriter::RawJson(std::string_view json) {
  if (failed()) return;
  JsonAny parsed = JsonAny::parse(json, nullptr, false);
  if (parsed.is_discarded()) {
    Fail(Failure::New("json: invalid pre-encoded JSON value"));
    return;
  }
  WriteJson(*this, parsed);
}

void JsonWriter::Fail(Failure failure) {
  if (failure_.IsNone()) failure_ = failure.IsNone() ? Failure::New("json: writing failed") : std::move(failure);
}

bool JsonWriter::Enter(const void* record) {
  if (failed()) return false;
  if (!active_.insert(record).second) {
    Fail(Failure::New("json: unsupported value: encountered a cycle"));
    return false;
  }
  return true;
}

void JsonWriter::Leave(const void* record) { active_.erase(record); }

Result<std::string> JsonWriter::Finish() {
  if (failed()) return failure_;
  if (!frames_.empty()) return Failure::New("json: document left open");
  if (sink_) {
    if (Failure failure = sink_(out_)) return failure;
    out_.clear();
    return std::string();
  }
  return std::move(out_);
}

void WriteJson(JsonWriter& w, std::string_view v) { w.String(v); }

void WriteJson(JsonWriter& w, const JsonAny& v) {
  switch (v.type()) {
    case JsonAny::value_t::null:
    case JsonAny::value_t::discarded:
      w.Null();
      return;
    case JsonAny::value_t::boolean: w.Bool(v.get<bool>()); return;
    case JsonAny::value_t::number_integer: w.Int(v.get<std::int64_t>()); return;
    case JsonAny::value_t::number_unsigned: w.Uint(v.get<std::uint64_t>()); return;
    case JsonAny::value_t::number_float: w.Double(v.get<double>()); return;
    case JsonAny::value_t::string: w.String(v.get_ref<const std::string&>()); return;
    case JsonAny::value_t::binary: w.Null(); return;
    case JsonAny::value_t::array:
      w.BeginArray();
      for (const auto& element : v) {
        if (w.failed()) return;
        WriteJson(w, element);
      }
      w.EndArray();
      return;
    case JsonAny::value_t::object:
      w.BeginObject();
      for (const auto& [key, value] : v.items()) {
        if (w.failed()) return;
        w.Key(key);
        WriteJson(w, value);
      }
      w.EndObject();
      return;
  }
}

}  // namespace corvantis::common

// The JSON writer: SSE2 string escaping, shortest number texts, the buffer and repeated-text reuse.

#include "common/json-writer.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "common/bound.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// No byte of the text gives more than this many bytes of escaped text (\u00xx, \ufffd).
constexpr std::size_t kMaxEscapedPerByte = 6;
// Texts are escaped in slices of this many bytes, so that the room asked for stays small.
constexpr std::size_t kEscapeSlice = 4096;
// Room asked for beyond what a token needs, so that small copies of a fixed size may run past it.
constexpr std::size_t kSlack = 64;
// The first size of the buffer.
constexpr std::size_t kFirstBuffer = 256;
// Finished texts up to this size are copied out of the buffer.
constexpr std::size_t kCopiedUpTo = 1 << 16;

// A line break and blanks: an indent of fewer than kSlack blanks is copied from it as one piece
// of a fixed size, deeper ones are built.
constexpr std::array<char, kSlack> kLineAndBlanks = [] {
  std::array<char, kSlack> piece{};
  piece[0] = '\n';
  for (std::size_t idx = 1; idx < piece.size(); ++idx) piece[idx] = ' ';
  return piece;
}();

#if defined(__SSE2__)
// The bits of the bytes of `block` that are not plain.
unsigned NotPlainMask(__m128i block, bool escape_html) {
  // Controls and the bytes from 0x80 on are both below 0x20 as signed bytes.
  __m128i hits = _mm_cmplt_epi8(block, _mm_set1_epi8(0x20));
  hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8('"')));
  hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8('\\')));
  if (escape_html) {
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8('<')));
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8('>')));
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8('&')));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

// Keys up to this length are copied whole before they are looked at; longer ones go through
// `EscapeSlice`.
constexpr std::size_t kShortKey = 24;

[[maybe_unused]] bool PlainShortKey(std::string_view key, bool escape_html) {
  const std::array<bool, 256>& plain = escape_html ? kPlainHtmlByte : kPlainByte;
  bool all = true;
  for (const char c : key) all &= plain[static_cast<unsigned char>(c)];
  return all;
}

// Copies the `size` bytes at `from` to `to`, at most kShortKey of them, in a few moves of fixed
// width that overlap instead of a call.
void CopyShort(char* to, const char* from, std::size_t size) {
  static_assert(kShortKey <= 32);
  const auto two = [&](auto width) {
    std::memcpy(to, from, width);
    std::memcpy(to + size - width, from + size - width, width);
  };
  if (size >= 16) {
    two(std::integral_constant<std::size_t, 16>());
  } else if (size >= 8) {
    two(std::integral_constant<std::size_t, 8>());
  } else if (size >= 4) {
    two(std::integral_constant<std::size_t, 4>());
  } else {
    for (std::size_t idx = 0; idx < size; ++idx) to[idx] = from[idx];
  }
}

// Copies the run of plain bytes at the start of the `size` bytes at `from` to `to` and returns its
// length. Whole blocks and words are stored before they are looked at, so `to` must have room for
// all `size` bytes.
[[gnu::always_inline]] inline std::size_t CopyPlainRun(char* to, const char* from, std::size_t size,
                                                       bool escape_html) {
  std::size_t done = 0;
#if defined(__SSE2__)
  for (; size - done >= 16; done += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done), block);
    if (const unsigned hits = NotPlainMask(block, escape_html); hits != 0) {
      return done + static_cast<std::size_t>(__builtin_ctz(hits));
    }
  }
  // A shorter rest (most keys) as two words that overlap: the first one the bytes from the start,
  // the second one those up to the end, looked at together in one block.
  const std::size_t left = size - done;
  if (left >= 4) {
    const std::size_t word = left >= 8 ? 8 : 4;
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::memcpy(&head, from + done, word);
    std::memcpy(&tail, from + done + left - word, word);
    std::memcpy(to + done, &head, word);
    std::memcpy(to + done + left - word, &tail, word);
    const __m128i block = word == 8 ? _mm_set_epi64x(static_cast<long long>(tail), static_cast<long long>(head))
                                    : _mm_set_epi32(0, 0, static_cast<int>(tail), static_cast<int>(head));
    const unsigned hits = NotPlainMask(block, escape_html);
    const unsigned head_mask = word == 8 ? 0xFFu : 0xFu;
    if ((hits & head_mask) != 0) return done + static_cast<std::size_t>(__builtin_ctz(hits & head_mask));
    const unsigned tail_hits = (hits >> word) & head_mask;
    if (tail_hits != 0) return done + left - word + static_cast<std::size_t>(__builtin_ctz(tail_hits));
    return size;
  }
#endif
  const std::array<bool, 256>& plain = escape_html ? kPlainHtmlByte : kPlainByte;
  for (; done < size && plain[static_cast<unsigned char>(from[done])]; ++done) to[done] = from[done];
  return done;
}

// Escapes the bytes of `text` from `pos` up to `stop` into `to` and returns the end of what it
// wrote; `pos` ends past the last byte read, up to 3 bytes past `stop` when a UTF-8 sequence
// begins before it and ends after. `to` must have room for kMaxEscapedPerByte bytes per byte of
// [pos, stop).
char* EscapeSlice(char* to, std::string_view text, std::size_t& from, std::size_t stop, bool escape_html) {
  const char* const data = text.data();
  // A local position: the bytes written through `to` may not alias it.
  std::size_t pos = from;
  while (pos < stop) {
    // Copy the longest run of plain bytes first: most text is nothing else.
    const std::size_t run = CopyPlainRun(to, data + pos, stop - pos, escape_html);
    to += run;
    pos += run;
    if (pos >= stop) break;
    const auto c = static_cast<unsigned char>(data[pos]);
    if (c < 0x80) {
      to[0] = '\\';
      switch (c) {
        case '"': to[1] = '"'; to += 2; break;
        case '\\': to[1] = '\\'; to += 2; break;
        case '\b': to[1] = 'b'; to += 2; break;
        case '\t': to[1] = 't'; to += 2; break;
        case '\n': to[1] = 'n'; to += 2; break;
        case '\f': to[1] = 'f'; to += 2; break;
        case '\r': to[1] = 'r'; to += 2; break;
        default: {
          // A control character, or an HTML character under the option.
          const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
          std::memcpy(to, escaped, sizeof escaped);
          to += sizeof escaped;
        }
      }
      ++pos;
      continue;
    }
    const std::size_t len = ValidUtf8Length(text, pos);
    if (len == 0) {
      std::memcpy(to, "\\ufffd", 6);
      to += 6;
      ++pos;
      continue;
    }
    // U+2028 and U+2029 are E2 80 A8 / E2 80 A9.
    if (len == 3 && c == 0xE2 && static_cast<unsigned char>(data[pos + 1]) == 0x80 &&
        (static_cast<unsigned char>(data[pos + 2]) == 0xA8 || static_cast<unsigned char>(data[pos + 2]) == 0xA9)) {
      std::memcpy(to, static_cast<unsigned char>(data[pos + 2]) == 0xA8 ? "\\u2028" : "\\u2029", 6);
      to += 6;
    } else {
      for (std::size_t idx = 0; idx < len; ++idx) to[idx] = data[pos + idx];
      to += len;
    }
    pos += len;
  }
  from = pos;
  return to;
}

// The writer's notation of a finite double, written at `to` (room for 64 bytes); returns its end.
char* FormatNumber(char* to, double value) {
  const double magnitude = std::fabs(value);
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  auto res = std::to_chars(to, to + 64, value, exponent ? std::chars_format::scientific : std::chars_format::fixed);
  char* end = res.ptr;
  if (exponent) {
    // Two-digit exponents come out as e-07: shorten to e-7.
    const std::size_t n = static_cast<std::size_t>(end - to);
    if (n >= 4 && to[n - 4] == 'e' && (to[n - 3] == '-' || to[n - 3] == '+') && to[n - 2] == '0') {
      to[n - 2] = to[n - 1];
      --end;
    }
  }
  return end;
}

// `FormatNumber`, but from 2^53 up to the exponent form, where every double is a whole number,
// the shortest round-trip digits padded with zeros to the units in place of the exact value's.
char* FormatShortestNumber(char* to, double value) {
  const double magnitude = std::fabs(value);
  if (magnitude < 0x1p53 || magnitude >= 1e21) return FormatNumber(to, value);
  // "-d.ddde+XX": the digits, then the power of ten of the first.
  char scientific[32];
  const char* const end = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific).ptr;
  const char* const mark = std::find(static_cast<const char*>(scientific), end, 'e');
  int exponent = 0;
  std::from_chars(mark + (mark[1] == '+' ? 2 : 1), end, exponent);
  char* out = to;
  std::size_t digits = 0;
  for (const char* at = scientific; at != mark; ++at) {
    if (*at == '.') continue;
    *out++ = *at;
    digits += *at == '-' ? 0 : 1;
  }
  const std::size_t units = static_cast<std::size_t>(exponent) + 1;
  if (digits > units) return FormatNumber(to, value);  // not reached: a whole number's shortest digits end by its units
  std::memset(out, '0', units - digits);
  return out + (units - digits);
}

}  // namespace

void AppendEscapedJsonString(std::string& out, std::string_view text, bool escape_html) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t stop = std::min(text.size(), pos + kEscapeSlice);
    const std::size_t old = out.size();
    out.resize(old + (stop - pos) * kMaxEscapedPerByte);
    const char* end = EscapeSlice(out.data() + old, text, pos, stop, escape_html);
    out.resize(static_cast<std::size_t>(end - out.data()));
  }
}

std::string EscapeJsonString(std::string_view text, bool escape_html) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendEscapedJsonString(out, text, escape_html);
  return out;
}

std::string FormatJsonNumber(double value) {
  char buf[64];
  return std::string(buf, FormatNumber(buf, value));
}

std::string FormatShortestJsonNumber(double value) {
  char buf[64];
  return std::string(buf, FormatShortestNumber(buf, value));
}

JsonWriter::JsonWriter(JsonWriterOptions options)
    : options_(options),
      indent_(options.indent > 0 ? static_cast<std::size_t>(options.indent) : 0),
      line_break_(options.indent > 0 || options.break_lines) {}

void JsonWriter::Grow(std::size_t room) {
  out_.resize(std::max({out_.size() * 2, size_ + room, kFirstBuffer}));
}

void JsonWriter::Append(std::string_view text) {
  std::memcpy(Room(text.size()), text.data(), text.size());
  size_ += text.size();
}

void JsonWriter::AppendEscaped(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t stop = std::min(text.size(), pos + kEscapeSlice);
    char* const to = Room((stop - pos) * kMaxEscapedPerByte);
    size_ += static_cast<std::size_t>(EscapeSlice(to, text, pos, stop, options_.escape_html) - to);
  }
}

std::size_t JsonWriter::LineRoom(std::size_t depth) const { return depth * indent_ + kSlack; }

char* JsonWriter::LineBreak(char* to, std::size_t depth) const {
  // Unindented text breaks its lines only when asked to, one member or element per line.
  if (!line_break_) return to;
  const std::size_t blanks = depth * indent_;
  if (blanks < kSlack) {
    std::memcpy(to, kLineAndBlanks.data(), kSlack);
    return to + blanks + 1;
  }
  *to = '\n';
  std::memset(to + 1, ' ', blanks);
  return to + blanks + 1;
}

void JsonWriter::StreamTo(Sink sink, std::size_t chunk) {
  StreamBuffersTo([sink = std::move(sink)](std::string& buffer, std::size_t size) {
    return sink(std::string_view(buffer.data(), size));
  }, chunk);
}

void JsonWriter::StreamBuffersTo(BufferSink sink, std::size_t chunk) {
  sink_ = std::move(sink);
  chunk_ = chunk;
}

JsonWriter::Kept& JsonWriter::KeptOf(const std::type_info& type, std::size_t depth) {
  for (Kept& kept : kept_) {
    if (kept.depth == depth && *kept.type == type) return kept;
  }
  return kept_.emplace_back(Kept{&type, depth, {}, nullptr});
}

std::size_t JsonWriter::BeginKeeping() {
  Drain();
  ++keeping_;
  return size_;
}

void JsonWriter::EndKeeping(Kept& kept, std::size_t from, const std::function<std::shared_ptr<const void>()>& value) {
  --keeping_;
  if (failed()) return;
  kept.text.assign(out_.data() + from, size_ - from);
  kept.value = value();
}

void JsonWriter::Drain() {
  if (size_ < chunk_ || !sink_ || failed() || keeping_ > 0) return;
  if (Failure failure = sink_(out_, size_)) Fail(std::move(failure));
  size_ = 0;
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
  char* const start = Room(1 + LineRoom(frames_.size()));
  char* to = start;
  *to = ',';
  to += top.empty ? 0 : 1;
  top.empty = false;
  size_ += static_cast<std::size_t>(LineBreak(to, frames_.size()) - start);
}

void JsonWriter::Open(char bracket) {
  if (failed()) return;
  BeforeValue();
  if (frames_.size() >= static_cast<std::size_t>(kMaxDepth)) {
    Fail(BoundFailure("json: nesting too deep", Sprintf("JSON output nested deeper than %d levels", kMaxDepth)));
    return;
  }
  Put(bracket);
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
  char* const start = Room(LineRoom(frames_.size()) + 1);
  char* to = empty ? start : LineBreak(start, frames_.size());
  *to++ = bracket;
  size_ += static_cast<std::size_t>(to - start);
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
  // The separator is copied as 3 bytes and counted as 2 without a line break.
  const std::size_t separator = line_break_ ? 3 : 2;
  const bool whole = key.size() <= kEscapeSlice;
  // The common case in one piece: comma, line break and indent, the quoted key and the separator.
  char* const start = Room(2 + LineRoom(frames_.size()) + (whole ? key.size() * kMaxEscapedPerByte : 0));
  char* to = start;
  *to = ',';
  to += comma ? 1 : 0;
  to = LineBreak(to, frames_.size());
  *to++ = '"';
  if (key.size() <= kShortKey && CopyPlainRun(to, key.data(), key.size(), options_.escape_html) == key.size()) {
    // Most keys are a few letters, written thousands of times: copied and looked at in one go.
    std::memcpy(to + key.size(), "\": ", 3);
    size_ += static_cast<std::size_t>(to - start) + key.size() + separator;
    return;
  }
  if (whole) {
    std::size_t pos = 0;
    to = EscapeSlice(to, key, pos, key.size(), options_.escape_html);
    std::memcpy(to, "\": ", 3);
    size_ += static_cast<std::size_t>(to - start) + separator;
    return;
  }
  size_ += static_cast<std::size_t>(to - start);
  AppendEscaped(key);
  Append(std::string_view("\": ", separator));
}

char* JsonWriter::PutPlainKey(char* to, std::string_view key, bool comma, std::size_t depth) const {
  *to = ',';
  to += comma ? 1 : 0;
  to = LineBreak(to, depth);
  *to++ = '"';
  CopyShort(to, key.data(), key.size());
  to += key.size();
  // The separator is copied as 3 bytes and counted as 2 without a line break.
  std::memcpy(to, "\": ", 3);
  return to + (line_break_ ? 3 : 2);
}

bool JsonWriter::AtPlainKey(std::string_view key) const {
  assert(PlainShortKey(key, options_.escape_html));
  return key.size() <= kShortKey && !failed() && !frames_.empty() && frames_.back().is_object &&
         !frames_.back().after_key;
}

void JsonWriter::PlainKey(std::string_view key) {
  if (!AtPlainKey(key)) return Key(key);
  Frame& top = frames_.back();
  const bool comma = !top.empty;
  top.empty = false;
  top.after_key = true;
  const std::size_t depth = frames_.size();
  char* const start = Room(2 + LineRoom(depth) + kShortKey + 3);
  size_ += static_cast<std::size_t>(PutPlainKey(start, key, comma, depth) - start);
}

void JsonWriter::PlainKeyString(std::string_view key, std::string_view text) {
  // Texts up to this length are put with their key: most members of a record are short texts.
  constexpr std::size_t kShortText = 64;
  if (!AtPlainKey(key) || text.size() > kShortText) {
    PlainKey(key);
    String(text);
    return;
  }
  Frame& top = frames_.back();
  const bool comma = !top.empty;
  top.empty = false;
  const std::size_t depth = frames_.size();
  char* const start = Room(2 + LineRoom(depth) + kShortKey + 3 + text.size() * kMaxEscapedPerByte + 2);
  char* to = PutPlainKey(start, key, comma, depth);
  *to++ = '"';
  std::size_t pos = 0;
  to = EscapeSlice(to, text, pos, text.size(), options_.escape_html);
  *to++ = '"';
  size_ += static_cast<std::size_t>(to - start);
  // As after `String`: the text once a chunk is whole.
  Drain();
}

void JsonWriter::String(std::string_view text) {
  if (failed()) return;
  BeforeValue();
  if (text.size() <= kEscapeSlice) {
    char* const start = Room(text.size() * kMaxEscapedPerByte + kSlack);
    char* to = start;
    *to++ = '"';
    std::size_t pos = 0;
    to = EscapeSlice(to, text, pos, text.size(), options_.escape_html);
    *to++ = '"';
    size_ += static_cast<std::size_t>(to - start);
    return;
  }
  Put('"');
  AppendEscaped(text);
  Put('"');
}

void JsonWriter::Int(std::int64_t value) {
  if (failed()) return;
  BeforeValue();
  char* const to = Room(kSlack);
  size_ += static_cast<std::size_t>(std::to_chars(to, to + kSlack, value).ptr - to);
}

void JsonWriter::Uint(std::uint64_t value) {
  if (failed()) return;
  BeforeValue();
  char* const to = Room(kSlack);
  size_ += static_cast<std::size_t>(std::to_chars(to, to + kSlack, value).ptr - to);
}

void JsonWriter::Bool(bool value) {
  if (failed()) return;
  BeforeValue();
  Append(value ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::Double(double value) { PutDouble(value, false); }

void JsonWriter::ShortestDouble(double value) { PutDouble(value, true); }

void JsonWriter::PutDouble(double value, bool shortest) {
  if (failed()) return;
  if (!std::isfinite(value)) {
    Fail(Failure::New(Sprintf("json: unsupported value: %v", value)));
    return;
  }
  BeforeValue();
  char* const to = Room(kSlack);
  size_ += static_cast<std::size_t>((shortest ? FormatShortestNumber(to, value) : FormatNumber(to, value)) - to);
}

void JsonWriter::Null() {
  if (failed()) return;
  BeforeValue();
  Append("null");
}

void JsonWriter::Fail(Failure failure) {
  if (failure_.IsNone()) failure_ = failure.IsNone() ? Failure::New("json: writing failed") : std::move(failure);
}

namespace {
// How many of the records being written are looked through one by one before the set.
constexpr std::size_t kShallowRecords = 16;
}  // namespace

bool JsonWriter::Enter(const void* record) {
  if (failed()) return false;
  const std::size_t shallow = std::min(active_.size(), kShallowRecords);
  const bool active = std::find(active_.begin(), active_.begin() + static_cast<std::ptrdiff_t>(shallow), record) !=
                          active_.begin() + static_cast<std::ptrdiff_t>(shallow) ||
                      (active_.size() > kShallowRecords && deep_active_.count(record) != 0);
  if (active) {
    Fail(Failure::New("json: unsupported value: encountered a cycle"));
    return false;
  }
  if (active_.size() >= kShallowRecords) deep_active_.insert(record);
  active_.push_back(record);
  return true;
}

void JsonWriter::Leave(const void* record) {
  // The record left is nearly always the innermost.
  const auto found = std::find(active_.rbegin(), active_.rend(), record);
  if (found == active_.rend()) return;
  const auto index = static_cast<std::size_t>(active_.rend() - found) - 1;
  if (index >= kShallowRecords) {
    deep_active_.erase(record);
  } else if (active_.size() > kShallowRecords) {
    deep_active_.erase(active_[kShallowRecords]);  // moves down among the ones looked through
  }
  active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(index));
}

Result<std::string> JsonWriter::Finish() {
  if (failed()) return failure_;
  if (!frames_.empty()) return Failure::New("json: document left open");
  if (sink_) {
    if (Failure failure = sink_(out_, size_)) return failure;
    size_ = 0;
    return std::string();
  }
  // A small text gets a buffer of its own size (records keep such texts); a large one takes the
  // writer's buffer as it is.
  if (size_ <= kCopiedUpTo) {
    std::string text(out_.data(), size_);
    size_ = 0;
    return text;
  }
  std::string text;
  text.swap(out_);
  text.resize(size_);
  size_ = 0;
  return text;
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

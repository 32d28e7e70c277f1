// The lazy JSON path reader: SSE2 scans, the index of containers, and the views over the raw text.

#include "common/json-path.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "common/unicode.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvantis::common {

// The text of a document and, once parsed, where each of its objects and arrays ends.
struct JsonSource {
  std::shared_ptr<const std::string> owner;  // empty for a view of text the caller keeps
  std::string_view text;
  // One entry per object and array of the document, in document order (of their opening
  // brackets). Empty when the document is a scalar, or too large for 32-bit offsets: lookups then
  // scan.
  struct Container {
    std::uint32_t open;  // the offset of the opening bracket
    std::uint32_t end;   // just after the closing bracket; the end of the text when cut short
    std::uint32_t next;  // the entry of the first container after this one's nested containers
  };
  std::vector<Container> containers;
  // Whether the text is known to be one JSON text (see `JsonValue::WholeText`).
  bool whole = false;
};

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsNumberByte(char c) { return IsDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

#if defined(__SSE2__)
// The bits of the bytes of `block` that equal `c`.
unsigned MatchMask(__m128i block, char c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
}
#endif

// Inlined into every scan: a call would cost more than the common case.
[[gnu::always_inline]] inline std::size_t SkipBlanks(std::string_view s, std::size_t pos, std::size_t limit) {
  // Most tokens follow another at once or after one blank.
  if (pos >= limit || !IsBlank(s[pos])) return pos;
  if (++pos >= limit || !IsBlank(s[pos])) return pos;
#if defined(__SSE2__)
  // Indented text puts a line break and a run of blanks between members.
  while (pos + 16 <= limit) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos));
    const unsigned blank = MatchMask(block, ' ') | MatchMask(block, '\n') | MatchMask(block, '\r') | MatchMask(block, '\t');
    if (blank != 0xFFFF) return pos + static_cast<std::size_t>(__builtin_ctz(~blank));
    pos += 16;
  }
#endif
  while (pos < limit && IsBlank(s[pos])) ++pos;
  return pos;
}

// The kind of the value that begins with `c`, or none when no value begins with it.
std::optional<JsonKind> KindOf(char c) {
  switch (c) {
    case 'n': return JsonKind::kNull;
    case 'f': return JsonKind::kFalse;
    case 't': return JsonKind::kTrue;
    case '"': return JsonKind::kString;
    case '{':
    case '[': return JsonKind::kJSON;
    default: return (c == '-' || IsDigit(c)) ? std::optional<JsonKind>(JsonKind::kNumber) : std::nullopt;
  }
}

// The end of the string whose opening quote is at `pos`: just after its closing quote, or `limit`
// when the text ends first. A backslash takes the byte after it, so a quote closes the string when
// an even number of backslashes comes right before it. `plain` tells whether the string is closed
// and holds no backslash, so that its content is the raw text between the quotes (false when that
// was not made sure of).
std::size_t StringEnd(std::string_view s, std::size_t pos, std::size_t limit, bool& plain) {
  std::size_t from = pos + 1;
  plain = false;
#if defined(__SSE2__)
  // Most strings are short and hold no escape: a block whose first quote comes before any
  // backslash ends the string there, without a call. At a backslash the scan below takes over.
  while (from + 16 <= limit) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + from));
    const unsigned quotes = MatchMask(block, '"');
    const unsigned hits = quotes | MatchMask(block, '\\');
    if (hits == 0) {
      from += 16;
      continue;
    }
    const unsigned first = hits & (0u - hits);
    if ((quotes & first) == 0) break;
    plain = true;
    return from + static_cast<std::size_t>(__builtin_ctz(first)) + 1;
  }
#endif
  while (from < limit) {
    const void* found = std::memchr(s.data() + from, '"', limit - from);
    if (found == nullptr) return limit;
    const auto quote = static_cast<std::size_t>(static_cast<const char*>(found) - s.data());
    std::size_t run = quote;
    while (run > pos + 1 && s[run - 1] == '\\') --run;
    if ((quote - run) % 2 == 0) return quote + 1;
    from = quote + 1;
  }
  return limit;
}

std::size_t StringEnd(std::string_view s, std::size_t pos, std::size_t limit) {
  bool plain = false;
  return StringEnd(s, pos, limit, plain);
}

// Bytes the index pass stops at outside strings: quotes and brackets.
constexpr std::array<bool, 256> kStructural = [] {
  std::array<bool, 256> table{};
  for (const unsigned char c : {'"', '{', '}', '[', ']'}) table[c] = true;
  return table;
}();

// The first byte from `pos` on that is a quote or a bracket, or `limit`.
std::size_t NextStructural(std::string_view s, std::size_t pos, std::size_t limit) {
#if defined(__SSE2__)
  while (pos + 16 <= limit) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos));
    const unsigned hits = MatchMask(block, '"') | MatchMask(block, '{') | MatchMask(block, '}') |
                          MatchMask(block, '[') | MatchMask(block, ']');
    if (hits != 0) return pos + static_cast<std::size_t>(__builtin_ctz(hits));
    pos += 16;
  }
#endif
  while (pos < limit && !kStructural[static_cast<unsigned char>(s[pos])]) ++pos;
  return pos;
}

// Fills `source`'s table of objects and arrays, walking once from the root value at `root` (an
// object or an array) to its end.
void IndexContainers(JsonSource& source, std::size_t root) {
  const std::string_view s = source.text;
  if (s.size() >= std::numeric_limits<std::uint32_t>::max()) return;
  auto& containers = source.containers;
  const auto count = [&containers] { return static_cast<std::uint32_t>(containers.size()); };
  std::vector<std::uint32_t> open;  // entries of the containers not yet closed
  const std::size_t size = s.size();
  std::size_t pos = root;
  while (true) {
    pos = NextStructural(s, pos, size);
    if (pos >= size) break;
    switch (s[pos]) {
      case '"':
        pos = StringEnd(s, pos, size);
        continue;
      case '{':
      case '[':
        open.push_back(count());
        containers.push_back({static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(size), 0});
        break;
      default:  // '}' or ']'
        containers[open.back()].end = static_cast<std::uint32_t>(pos + 1);
        containers[open.back()].next = count();
        open.pop_back();
        if (open.empty()) return;  // the root is closed; what follows it is never read
        break;
    }
    ++pos;
  }
  for (const std::uint32_t entry : open) containers[entry].next = count();
}

// The entry of the container that begins at `pos`, or `kNoEntry`.
constexpr std::uint32_t kNoEntry = std::numeric_limits<std::uint32_t>::max();

std::uint32_t EntryAt(const JsonSource& source, std::size_t pos) {
  const auto& containers = source.containers;
  const auto it = std::lower_bound(containers.begin(), containers.end(), pos,
                                   [](const JsonSource::Container& c, std::size_t at) { return c.open < at; });
  if (it == containers.end() || it->open != pos) return kNoEntry;
  return static_cast<std::uint32_t>(it - containers.begin());
}

// The end of the value of kind `kind` that begins at `pos`, never beyond `limit`. Objects and
// arrays end where the table says; without a table they are skipped by counting brackets outside
// strings, so depth costs no stack. A scalar ends at the first byte that cannot belong to it.
std::size_t ValueEnd(const JsonSource& source, std::size_t pos, std::size_t limit, JsonKind kind) {
  const std::string_view s = source.text;
  switch (kind) {
    case JsonKind::kString: return StringEnd(s, pos, limit);
    case JsonKind::kJSON: {
      if (const std::uint32_t entry = EntryAt(source, pos); entry != kNoEntry) {
        return std::min<std::size_t>(source.containers[entry].end, limit);
      }
      std::size_t depth = 0;
      while (pos < limit) {
        const char c = s[pos];
        if (c == '"') {
          pos = StringEnd(s, pos, limit);
          continue;
        }
        if (c == '{' || c == '[') {
          ++depth;
        } else if (c == '}' || c == ']') {
          if (--depth == 0) return pos + 1;
        }
        ++pos;
      }
      return limit;
    }
    case JsonKind::kNumber:
      ++pos;
      while (pos < limit && IsNumberByte(s[pos])) ++pos;
      return pos;
    default:
      ++pos;
      while (pos < limit && IsAlnum(s[pos])) ++pos;
      return pos;
  }
}

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of "\uXXXX" starting at the backslash at `pos`, or -1 when there is none.
long EscapedUnit(std::string_view s, std::size_t pos, std::size_t limit) {
  if (pos + 6 > limit || s[pos] != '\\' || s[pos + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t idx = pos + 2; idx < pos + 6; ++idx) {
    const int digit = HexDigit(s[idx]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// The scan of a text that is one JSON text, as strict readers take it: RFC 8259's grammar, quoted
// texts of valid UTF-8 whose "\u" surrogates come in pairs, numbers within double range, and
// nothing but blanks after the root. Each step reads one value or separator and tells whether the
// text is still JSON; the cursor moves past what it read.
class WholeTextScan {
 public:
  explicit WholeTextScan(std::string_view s) : s_(s), size_(s.size()) {}

  std::size_t Blanks(std::size_t pos) const { return SkipBlanks(s_, pos, size_); }

  // A quoted text whose opening quote is at `pos`.
  bool String(std::size_t& pos) const {
    std::size_t from = pos + 1;
    while (true) {
#if defined(__SSE2__)
      // Blocks of bytes that are none of a quote, a backslash, a control or past ASCII (which
      // are all below 0x20 as signed bytes) pass at once.
      while (from + 16 <= size_) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_.data() + from));
        const __m128i stops = _mm_or_si128(_mm_cmplt_epi8(block, _mm_set1_epi8(0x20)),
                                           _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                                        _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (hits != 0) {
          from += static_cast<std::size_t>(__builtin_ctz(hits));
          break;
        }
        from += 16;
      }
#endif
      if (from >= size_) return false;
      const auto c = static_cast<unsigned char>(s_[from]);
      if (c == '"') {
        pos = from + 1;
        return true;
      }
      if (c == '\\') {
        if (!Escape(from)) return false;
      } else if (c >= 0x80) {
        const std::size_t length = Utf8Length(s_, from);
        if (length == 0) return false;
        from += length;
      } else if (c < 0x20) {
        return false;
      } else {
        ++from;
      }
    }
  }

  // A number, "true", "false" or "null" at `pos`.
  bool Scalar(std::size_t& pos) const {
    switch (s_[pos]) {
      case 't': return Word(pos, "true");
      case 'f': return Word(pos, "false");
      case 'n': return Word(pos, "null");
      default: return Number(pos);
    }
  }

 private:
  bool Word(std::size_t& pos, std::string_view word) const {
    if (s_.substr(pos, word.size()) != word) return false;
    pos += word.size();
    return true;
  }

  std::size_t Digits(std::size_t& pos) const {
    const std::size_t start = pos;
    while (pos < size_ && IsDigit(s_[pos])) ++pos;
    return pos - start;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?, within double range: only a literal with an
  // exponent, or of more than 308 digits before its point, can be past it.
  bool Number(std::size_t& pos) const {
    const std::size_t from = pos;
    if (s_[pos] == '-') ++pos;
    if (pos >= size_) return false;
    std::size_t whole = 1;
    if (s_[pos] == '0') {
      ++pos;
    } else if ((whole = Digits(pos)) == 0) {
      return false;
    }
    if (pos < size_ && s_[pos] == '.') {
      ++pos;
      if (Digits(pos) == 0) return false;
    }
    bool exponent = false;
    if (pos < size_ && (s_[pos] == 'e' || s_[pos] == 'E')) {
      ++pos;
      if (pos < size_ && (s_[pos] == '-' || s_[pos] == '+')) ++pos;
      if (Digits(pos) == 0) return false;
      exponent = true;
    }
    if (!exponent && whole <= 308) return true;
    const std::string literal(s_.substr(from, pos - from));
    return std::isfinite(std::strtod(literal.c_str(), nullptr));
  }

  // The escape whose backslash is at `pos`.
  bool Escape(std::size_t& pos) const {
    if (pos + 1 >= size_) return false;
    const char escape = s_[pos + 1];
    if (escape != 'u') {
      pos += 2;
      return std::string_view("\"\\/bfnrt").find(escape) != std::string_view::npos;
    }
    const long unit = EscapedUnit(s_, pos, size_);
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    pos += 6;
    if (unit < 0xD800 || unit > 0xDBFF) return true;
    const long low = EscapedUnit(s_, pos, size_);
    if (low < 0xDC00 || low > 0xDFFF) return false;
    pos += 6;
    return true;
  }

  std::string_view s_;
  std::size_t size_;
};

// As `IndexContainers` for a text that is one JSON text (see `WholeTextScan`), from its root value
// at `root` to the end of the text, whatever the root: the same table, and `whole` set. False at
// the first byte where the text stops being one JSON text; the table is then partial.
bool IndexWholeText(JsonSource& source, std::size_t root) {
  const std::string_view s = source.text;
  if (s.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
  const WholeTextScan scan(s);
  auto& containers = source.containers;
  const auto count = [&containers] { return static_cast<std::uint32_t>(containers.size()); };
  std::vector<std::uint32_t> open;  // entries of the containers not yet closed
  const std::size_t size = s.size();
  // A member's key, its colon and the blanks up to its value.
  const auto key = [&](std::size_t& pos) {
    if (pos >= size || s[pos] != '"' || !scan.String(pos)) return false;
    pos = scan.Blanks(pos);
    if (pos >= size || s[pos] != ':') return false;
    pos = scan.Blanks(pos + 1);
    return true;
  };
  std::size_t pos = root;
  while (true) {
    // A value begins at `pos`.
    if (pos >= size) return false;
    const char c = s[pos];
    if (c == '{' || c == '[') {
      open.push_back(count());
      containers.push_back({static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(size), 0});
      pos = scan.Blanks(pos + 1);
      if (pos >= size || s[pos] != (c == '{' ? '}' : ']')) {
        if (c == '{' && !key(pos)) return false;
        continue;
      }
      // An empty one closes below.
    } else if (c == '"') {
      if (!scan.String(pos)) return false;
      pos = scan.Blanks(pos);
    } else {
      if (!scan.Scalar(pos)) return false;
      pos = scan.Blanks(pos);
    }
    // After a value: the containers that close here, up to the next member or the end.
    while (true) {
      if (open.empty()) {
        source.whole = pos == size;
        return source.whole;
      }
      if (pos >= size) return false;
      const bool object = s[containers[open.back()].open] == '{';
      if (s[pos] == ',') {
        pos = scan.Blanks(pos + 1);
        if (object && !key(pos)) return false;
        break;
      }
      if (s[pos] != (object ? '}' : ']')) return false;
      containers[open.back()].end = static_cast<std::uint32_t>(pos + 1);
      containers[open.back()].next = count();
      open.pop_back();
      pos = scan.Blanks(pos + 1);
    }
  }
}

void AppendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

constexpr unsigned long kReplacement = 0xFFFD;

// The first quote or backslash of `s` from `pos` on, or npos: as `s.find_first_of("\"\\", pos)`,
// which looks each byte up in the set of two.
std::size_t FindQuoteOrBackslash(std::string_view s, std::size_t pos) {
  const std::size_t size = s.size();
#if defined(__SSE2__)
  while (pos + 16 <= size) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos));
    const unsigned hits = MatchMask(block, '"') | MatchMask(block, '\\');
    if (hits != 0) return pos + static_cast<std::size_t>(__builtin_ctz(hits));
    pos += 16;
  }
#endif
  for (; pos < size; ++pos) {
    if (s[pos] == '"' || s[pos] == '\\') return pos;
  }
  return std::string_view::npos;
}

// The content of the string whose raw text (opening quote included) is `raw`, unescaped. Stops at
// the closing quote or at the end of `raw` when the string is cut short.
std::string Unescape(std::string_view raw) {
  std::string out;
  // The content is never longer than its raw text: every escape is at least as long as what it
  // gives.
  out.reserve(raw.size());
  const std::size_t limit = raw.size();
  std::size_t pos = 1;
  while (pos < limit) {
    const std::size_t special = std::min(FindQuoteOrBackslash(raw, pos), limit);
    out.append(raw.substr(pos, special - pos));
    pos = special;
    if (pos == limit || raw[pos] == '"') break;
    const char c = raw[pos];
    if (pos + 1 >= limit) {  // a backslash cut short by the end of the text
      out += c;
      break;
    }
    const char e = raw[pos + 1];
    char simple = 0;
    switch (e) {
      case '"': simple = '"'; break;
      case '\\': simple = '\\'; break;
      case '/': simple = '/'; break;
      case 'b': simple = '\b'; break;
      case 'f': simple = '\f'; break;
      case 'n': simple = '\n'; break;
      case 'r': simple = '\r'; break;
      case 't': simple = '\t'; break;
      default: break;
    }
    if (simple != 0) {
      out += simple;
      pos += 2;
      continue;
    }
    const long unit = e == 'u' ? EscapedUnit(raw, pos, limit) : -1;
    if (unit < 0) {  // not a JSON escape: kept as written
      out += c;
      out += e;
      pos += 2;
      continue;
    }
    pos += 6;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long low = EscapedUnit(raw, pos, limit);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((static_cast<unsigned long>(unit) - 0xD800) << 10) +
                            (static_cast<unsigned long>(low) - 0xDC00));
        pos += 6;
      } else {
        AppendUtf8(out, kReplacement);
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, static_cast<unsigned long>(unit));
    }
  }
  return out;
}

// Compares the content of the string with raw text `raw` to `key` without building it when the
// string holds no escape.
bool StringEquals(std::string_view raw, std::string_view key) {
  // Most keys hold no escape: equal bytes between the quotes, or a raw text without a backslash
  // whose length differs, decide at once.
  const bool closed = raw.size() >= 2 && raw.back() == '"';
  // Unescaping never lengthens a text: a raw text shorter than the key cannot give it.
  if (closed && raw.size() - 2 < key.size()) return false;
  if (closed && raw.size() == key.size() + 2 && raw.compare(1, key.size(), key) == 0 &&
      key.find('\\') == std::string_view::npos) {
    return true;
  }
  if (closed && std::memchr(raw.data() + 1, '\\', raw.size() - 2) == nullptr) return false;
  const std::string_view body = raw.substr(1);
  const std::size_t stop = FindQuoteOrBackslash(body, 0);
  if (stop != std::string_view::npos && body[stop] == '"') return body.substr(0, stop) == key;
  if (stop == std::string_view::npos) return body == key;
  return Unescape(raw) == key;
}

// Whether the member name whose raw text is [key_begin, key_end) of `s` is `key`; `plain` when it
// holds no escape (see `StringEnd`). A name without escapes is its raw text between the quotes:
// told apart by its length and first byte before any comparison.
bool MemberNamed(std::string_view s, std::size_t key_begin, std::size_t key_end, bool plain, std::string_view key) {
  if (!plain) return StringEquals(s.substr(key_begin, key_end - key_begin), key);
  return key_end - key_begin == key.size() + 2 &&
         (key.empty() || (s[key_begin + 1] == key[0] &&
                          std::memcmp(s.data() + key_begin + 1, key.data(), key.size()) == 0));
}

// Digits with an optional leading minus: the integer literals kept as written.
bool IsIntegerLiteral(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view text) {
  std::size_t pos = 0;
  const auto digits = [&] {
    const std::size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    return pos > start;
  };
  if (pos < text.size() && text[pos] == '-') ++pos;
  if (pos < text.size() && text[pos] == '0') {
    ++pos;
  } else if (!digits()) {
    return false;
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    if (!digits()) return false;
  }
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    if (!digits()) return false;
  }
  return pos == text.size();
}

// `value` in plain decimal (no exponent) with the fewest digits that give it back.
std::string PlainDecimal(double value) {
  // fmt writes the shortest round-trip digits, in exponent form for very large or small values.
  const std::string shortest = fmt::format("{}", value);
  std::string_view rest = shortest;
  std::string sign;
  if (!rest.empty() && rest[0] == '-') {
    sign = "-";
    rest.remove_prefix(1);
  }
  long exponent = 0;
  if (const std::size_t e = rest.find('e'); e != std::string_view::npos) {
    std::string_view exp_text = rest.substr(e + 1);
    if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    rest = rest.substr(0, e);
  }
  std::string digits;
  long point = static_cast<long>(rest.size());  // position of the decimal point within `digits`
  for (std::size_t idx = 0; idx < rest.size(); ++idx) {
    if (rest[idx] == '.') {
      point = static_cast<long>(idx);
    } else {
      digits += rest[idx];
    }
  }
  point += exponent;
  std::size_t leading = 0;
  while (leading < digits.size() && digits[leading] == '0') ++leading;
  digits.erase(0, leading);
  point -= static_cast<long>(leading);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) return sign + "0";
  const long count = static_cast<long>(digits.size());
  if (point <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  if (point >= count) return sign + digits + std::string(static_cast<std::size_t>(point - count), '0');
  return sign + digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
}

// The ends of the values a scan of one object or array meets, in document order. The table holds
// the containers in document order, so the next child container is always the entry `cursor_`,
// and a child's own nested containers are passed over in one step.
class ChildEnds {
 public:
  ChildEnds(const JsonSource& source, std::uint32_t parent)
      : source_(source), cursor_(parent == kNoEntry ? kNoEntry : parent + 1) {}

  // The end of the value of kind `kind` that begins at `pos`, never beyond `limit`; `entry` is
  // set to its entry when it is a container in the table, else to `kNoEntry`.
  [[gnu::always_inline]] std::size_t End(std::size_t pos, std::size_t limit, JsonKind kind, std::uint32_t& entry) {
    entry = kNoEntry;
    if (kind != JsonKind::kJSON) return ValueEnd(source_, pos, limit, kind);
    const auto& containers = source_.containers;
    if (cursor_ < containers.size() && containers[cursor_].open == pos) {
      entry = cursor_;
    } else {
      entry = EntryAt(source_, pos);
      if (entry == kNoEntry) return ValueEnd(source_, pos, limit, kind);
    }
    cursor_ = containers[entry].next;
    return std::min<std::size_t>(containers[entry].end, limit);
  }

 private:
  const JsonSource& source_;
  std::uint32_t cursor_;
};

// Walks the members of the object whose raw text is [begin, end) of `s`: calls
// visit(key_begin, key_end, key_plain, value_begin, value_end, kind, entry) for each, with the raw
// ranges of the key (quotes included) and of the value, until visit returns false; `key_plain` as
// `StringEnd` tells it of the key. Stops quietly at the first byte
// that does not fit the object's grammar, so broken text gives the members before it.
template <class Visit>
void ScanMembers(const JsonSource& source, std::uint32_t self, std::size_t begin, std::size_t end, Visit visit) {
  const std::string_view s = source.text;
  ChildEnds ends(source, self);
  std::uint32_t entry = kNoEntry;
  std::size_t pos = SkipBlanks(s, begin + 1, end);
  while (pos < end && s[pos] == '"') {
    bool key_plain = false;
    const std::size_t key_end = StringEnd(s, pos, end, key_plain);
    std::size_t value_pos = SkipBlanks(s, key_end, end);
    if (value_pos >= end || s[value_pos] != ':') return;
    value_pos = SkipBlanks(s, value_pos + 1, end);
    if (value_pos >= end) return;
    const std::optional<JsonKind> kind = KindOf(s[value_pos]);
    if (!kind) return;
    const std::size_t value_end = ends.End(value_pos, end, *kind, entry);
    if (!visit(pos, key_end, key_plain, value_pos, value_end, *kind, entry)) return;
    pos = SkipBlanks(s, value_end, end);
    if (pos >= end || s[pos] != ',') return;
    pos = SkipBlanks(s, pos + 1, end);
  }
}

// As `ScanMembers` for the elements of an array: visit(value_begin, value_end, kind).
template <class Visit>
void ScanElements(const JsonSource& source, std::uint32_t self, std::size_t begin, std::size_t end, Visit visit) {
  const std::string_view s = source.text;
  ChildEnds ends(source, self);
  std::uint32_t entry = kNoEntry;
  std::size_t pos = SkipBlanks(s, begin + 1, end);
  while (pos < end) {
    const std::optional<JsonKind> kind = KindOf(s[pos]);
    if (!kind) return;
    const std::size_t value_end = ends.End(pos, end, *kind, entry);
    if (!visit(pos, value_end, *kind, entry)) return;
    pos = SkipBlanks(s, value_end, end);
    if (pos >= end || s[pos] != ',') return;
    pos = SkipBlanks(s, pos + 1, end);
  }
}

}  // namespace

std::string_view JsonKindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::kNull: return "Null";
    case JsonKind::kFalse: return "False";
    case JsonKind::kNumber: return "Number";
    case JsonKind::kString: return "String";
    case JsonKind::kTrue: return "True";
    case JsonKind::kJSON: return "JSON";
  }
  return "Null";
}

bool JsonValue::IsObject() const { return kind_ == JsonKind::kJSON && source_->text[begin_] == '{'; }

bool JsonValue::IsArray() const { return kind_ == JsonKind::kJSON && source_->text[begin_] == '['; }

std::string_view JsonValue::Raw() const {
  if (!source_) return {};
  return source_->text.substr(begin_, end_ - begin_);
}

std::string JsonValue::Text() const {
  switch (kind_) {
    case JsonKind::kNull: return {};
    case JsonKind::kFalse: return "false";
    case JsonKind::kTrue: return "true";
    case JsonKind::kString: return Unescape(Raw());
    case JsonKind::kNumber:
    case JsonKind::kJSON: return std::string(Raw());
  }
  return {};
}

std::string JsonValue::NormalisedText() const {
  if (kind_ != JsonKind::kNumber || IsIntegerLiteral(Raw())) return Text();
  const std::optional<double> number = Double();
  if (!number) return Text();
  return PlainDecimal(*number);
}

std::optional<double> JsonValue::Double() const {
  const std::string_view raw = Raw();
  if (kind_ != JsonKind::kNumber || !IsJsonNumber(raw)) return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), number);
  if (error != std::errc() || end != raw.data() + raw.size()) return std::nullopt;
  return number;
}

std::optional<std::int64_t> JsonValue::Int() const {
  const std::string_view raw = Raw();
  if (kind_ != JsonKind::kNumber || !IsIntegerLiteral(raw) || !IsJsonNumber(raw)) return std::nullopt;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), number);
  if (error != std::errc() || end != raw.data() + raw.size()) return std::nullopt;
  return number;
}

JsonValue JsonValue::ValueAt(std::size_t pos, std::size_t limit) const {
  const std::optional<JsonKind> kind = pos < limit ? KindOf(source_->text[pos]) : std::nullopt;
  if (!kind) return {};
  const std::uint32_t entry = *kind == JsonKind::kJSON ? EntryAt(*source_, pos) : kNoEntry;
  return JsonValue(source_, pos, ValueEnd(*source_, pos, limit, *kind), *kind, entry);
}

JsonValue JsonValue::GetKey(std::string_view key) const {
  if (!IsObject()) return {};
  const std::string_view s = source_->text;
  JsonValue found;
  ScanMembers(*source_, entry_, begin_, end_,
              [&](std::size_t key_begin, std::size_t key_end, bool key_plain, std::size_t value_pos, std::size_t value_end,
                  JsonKind kind, std::uint32_t entry) {
                if (!MemberNamed(s, key_begin, key_end, key_plain, key)) return true;
                found = JsonValue(source_, value_pos, value_end, kind, entry);
                return false;
              });
  return found;
}

JsonKeys::JsonKeys(const JsonValue& object) : object_(object) {
  if (!object_.IsObject()) return;
  ScanMembers(*object_.source_, object_.entry_, object_.begin_, object_.end_,
              [&](std::size_t key_begin, std::size_t key_end, bool key_plain, std::size_t value_pos, std::size_t value_end,
                  JsonKind kind, std::uint32_t entry) {
                if (count_ == kHeld) {
                  all_held_ = false;
                  return false;
                }
                held_[count_++] = Held{key_begin, key_end, key_plain, value_pos, value_end, kind, entry};
                return true;
              });
}

JsonValue JsonKeys::GetKey(std::string_view key) const {
  if (!all_held_) return object_.GetKey(key);
  const std::string_view s = count_ > 0 ? object_.source_->text : std::string_view();
  for (std::size_t idx = 0; idx < count_; ++idx) {
    const Held& member = held_[idx];
    if (MemberNamed(s, member.key_begin, member.key_end, member.plain, key)) {
      return JsonValue(object_.source_, member.value_begin, member.value_end, member.kind, member.entry);
    }
  }
  return {};
}

JsonValue JsonValue::At(std::size_t index) const {
  if (!IsArray()) return {};
  JsonValue found;
  std::size_t idx = 0;
  ScanElements(*source_, entry_, begin_, end_,
               [&](std::size_t value_pos, std::size_t value_end, JsonKind kind, std::uint32_t entry) {
    if (idx++ != index) return true;
    found = JsonValue(source_, value_pos, value_end, kind, entry);
    return false;
  });
  return found;
}

std::size_t JsonValue::Size() const {
  std::size_t count = 0;
  if (IsArray()) {
    ScanElements(*source_, entry_, begin_, end_,
                 [&](std::size_t, std::size_t, JsonKind, std::uint32_t) { return ++count, true; });
  } else if (IsObject()) {
    ScanMembers(*source_, entry_, begin_, end_,
                [&](std::size_t, std::size_t, bool, std::size_t, std::size_t, JsonKind, std::uint32_t) {
                  return ++count, true;
                });
  }
  return count;
}

JsonValue JsonValue::Step(std::string_view component) const {
  if (IsObject()) return GetKey(component);
  if (!IsArray()) return {};
  if (component == "#") {
    auto count = std::make_shared<JsonSource>();
    count->owner = std::make_shared<const std::string>(std::to_string(Size()));
    count->text = *count->owner;
    const std::size_t size = count->text.size();
    return JsonValue(std::move(count), 0, size, JsonKind::kNumber, kNoEntry);
  }
  if (component.empty()) return {};
  for (const char c : component) {
    if (!IsDigit(c)) return {};
  }
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(component.data(), component.data() + component.size(), index);
  if (error != std::errc() || end != component.data() + component.size()) return {};
  return At(index);
}

JsonValue JsonValue::Get(std::string_view path) const {
  JsonValue current = *this;
  if (path.find('\\') == std::string_view::npos) {  // every component is a slice of the path
    for (std::size_t start = 0;;) {
      const std::size_t dot = path.find('.', start);
      current = current.Step(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
      if (!current.Exists() || dot == std::string_view::npos) return current;
      start = dot + 1;
    }
  }
  std::string component;
  for (std::size_t pos = 0;; ++pos) {
    if (pos == path.size() || path[pos] == '.') {
      current = current.Step(component);
      if (!current.Exists() || pos == path.size()) return current;
      component.clear();
    } else if (path[pos] == '\\' && pos + 1 < path.size()) {
      component += path[++pos];
    } else {
      component += path[pos];
    }
  }
}

std::vector<JsonValue> JsonValue::Elements() const {
  std::vector<JsonValue> elements;
  ForEachElement([&](const JsonValue& element) {
    elements.push_back(element);
    return true;
  });
  return elements;
}

std::vector<JsonMember> JsonValue::Members() const {
  std::vector<JsonMember> members;
  ForEachMember([&](std::string_view name, const JsonValue& value) {
    members.push_back(JsonMember{std::string(name), value});
    return true;
  });
  return members;
}

void JsonValue::ForEachElement(const std::function<bool(const JsonValue& element)>& visit) const {
  if (!IsArray()) return;
  ScanElements(*source_, entry_, begin_, end_,
               [&](std::size_t value_pos, std::size_t value_end, JsonKind kind, std::uint32_t entry) {
    return visit(JsonValue(source_, value_pos, value_end, kind, entry));
  });
}

void JsonValue::ForEachMember(const std::function<bool(std::string_view name, const JsonValue& value)>& visit) const {
  if (!IsObject()) return;
  const std::string_view s = source_->text;
  std::string unescaped;
  ScanMembers(*source_, entry_, begin_, end_,
              [&](std::size_t key_begin, std::size_t key_end, bool key_plain, std::size_t value_pos, std::size_t value_end,
                  JsonKind kind, std::uint32_t entry) {
                const std::string_view raw = s.substr(key_begin, key_end - key_begin);
                // A name without escapes is its raw text between the quotes.
                std::string_view name = raw.substr(1);
                const std::size_t stop = key_plain ? name.size() - 1 : FindQuoteOrBackslash(name, 0);
                if (stop != std::string_view::npos && name[stop] == '"') {
                  name = name.substr(0, stop);
                } else if (stop != std::string_view::npos) {
                  unescaped = Unescape(raw);
                  name = unescaped;
                }
                return visit(name, JsonValue(source_, value_pos, value_end, kind, entry));
              });
}

JsonValue ParseJson(std::string text) { return ParseJson(std::make_shared<const std::string>(std::move(text))); }

bool JsonValue::WholeText() const { return source_ != nullptr && source_->whole; }

JsonValue JsonValue::FromSource(std::shared_ptr<JsonSource> source) {
  const std::string_view s = source->text;
  std::size_t pos = s.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  pos = SkipBlanks(s, pos, s.size());
  // A text that is one JSON text is indexed by the scan that makes sure of it; any other is
  // indexed anew by the pass that reads whatever it holds.
  if (!IndexWholeText(*source, pos)) {
    source->containers.clear();
    if (pos < s.size() && (s[pos] == '{' || s[pos] == '[')) IndexContainers(*source, pos);
  }
  return JsonValue(std::move(source), 0, 0, JsonKind::kNull, kNoEntry).ValueAt(pos, s.size());
}

JsonValue ParseJson(std::shared_ptr<const std::string> text) {
  if (!text) return {};
  auto source = std::make_shared<JsonSource>();
  source->text = *text;
  source->owner = std::move(text);
  return JsonValue::FromSource(std::move(source));
}

JsonValue ParseJsonView(std::string_view text) {
  auto source = std::make_shared<JsonSource>();
  source->text = text;
  return JsonValue::FromSource(std::move(source));
}

}  // namespace corvantis::common

// The JSON readers: a hand-written one straight into the tree, and nlohmann's, which reads what the first hands over.
#include "common/apidoc/document.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/apidoc/text-scan.hpp"
#include "common/apidoc/tree-builder.hpp"
#include "common/bound.hpp"
#include "common/json-path.hpp"
#include "common/unicode.hpp"

namespace corvantis::common::apidoc {
namespace {

// nlohmann's events taken and dropped: its syntax error alone is kept.
class JsonSyntaxSax : public nlohmann::json_sax<Value> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    error_position_ = position;
    syntax_ = ex.what();
    return false;
  }

  // nlohmann's syntax message and the byte after which it was found, or an empty message.
  const std::string& syntax() const { return syntax_; }
  std::size_t error_position() const { return error_position_; }

 private:
  std::string syntax_;
  std::size_t error_position_ = 0;
};

// nlohmann's parser's events into the tree, for the reference reader; it keeps the builder's
// refusal or the parser's syntax error for `ReadJsonReference` to word.
class JsonSax : public JsonSyntaxSax {
 public:
  explicit JsonSax(TreeBuilder& builder) : builder_(builder) {}

  bool null() override { return Scalar(nullptr); }
  bool boolean(bool val) override { return Scalar(val); }
  // nlohmann gives a signed integer only for a text with a minus, so a 0 here was "-0".
  bool number_integer(number_integer_t val) override { return val == 0 ? Scalar(-0.0) : Scalar(val); }
  bool number_unsigned(number_unsigned_t val) override { return Scalar(val); }
  bool number_float(number_float_t val, const string_t&) override { return Scalar(val); }
  bool string(string_t& val) override { return Scalar(std::move(val)); }
  bool binary(binary_t&) override { return Stop("binary values are not supported"); }
  bool start_object(std::size_t) override { return Stop(builder_.Open(true)); }
  bool key(string_t& val) override { return Stop(builder_.Key(std::move(val), false)); }
  bool end_object() override { return Stop(builder_.Close(nullptr, nullptr)); }
  bool start_array(std::size_t) override { return Stop(builder_.Open(false)); }
  bool end_array() override { return Stop(builder_.Close(nullptr, nullptr)); }

  // The builder's refusal, or empty.
  const std::string& refusal() const { return refusal_; }

 private:
  bool Scalar(Value value) { return Stop(builder_.Put(std::move(value), {})); }
  bool Stop(std::string failure) {
    if (failure.empty()) return true;
    refusal_ = std::move(failure);
    return false;
  }

  TreeBuilder& builder_;
  std::string refusal_;
};

// A hand-written reader of strict JSON straight into the tree, for the texts it reads exactly as
// nlohmann's parser does (the same grammar, the same numbers, the same texts). It gives nothing on
// anything else (a syntax error, a refusal of the builder, invalid UTF-8, a number that is not
// finite), and the caller reads the text with nlohmann's parser, which alone words the failures.
class JsonScanner {
 public:
  explicit JsonScanner(std::string_view text) : text_(text) {}

  // The tree, or nothing. Where the builder refuses a node (nesting too deep: JSON has no aliases,
  // so it meets no other bound), nothing and, where `refusal` is given, its refusal: nlohmann's
  // parser reads no further ahead than this reader before it hands a node on, so it meets the
  // bound at the same node.
  std::optional<Value> Read(Failure* refusal) {
    refusal_ = refusal;
    TreeBuilder builder(text_.size());
    Blanks();
    // `Node` reads one value; a mapping or a list stays open and the loop below fills it.
    if (!Node(builder)) return std::nullopt;
    while (!builder.Done()) {
      Blanks();
      if (at_ >= text_.size()) return std::nullopt;
      const char c = text_[at_];
      const bool mapping = builder.InMapping();
      if ((c == '}' && mapping) || (c == ']' && !mapping)) {
        ++at_;
        if (!Took(builder.Close(nullptr, nullptr))) return std::nullopt;
        first_ = false;
        continue;
      }
      if (!first_) {
        if (c != ',') return std::nullopt;
        ++at_;
        Blanks();
      }
      if (mapping) {
        std::string key;
        if (!String(key)) return std::nullopt;
        if (!Took(builder.Key(std::move(key), false))) return std::nullopt;
        Blanks();
        if (at_ >= text_.size() || text_[at_] != ':') return std::nullopt;
        ++at_;
        Blanks();
      }
      if (!Node(builder)) return std::nullopt;
    }
    Blanks();
    if (at_ != text_.size()) return std::nullopt;
    return builder.TakeRoot();
  }

 private:
  void Blanks() {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    if (at_ < text_.size() && !blank(text_[at_])) return;
#if defined(__SSE2__)
    // Indented text puts a line break and a run of blanks before most members.
    while (at_ + 16 <= text_.size()) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + at_));
      const auto is = [&block](char c) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(c)); };
      const auto blanks = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(is(' '), is('\t')), _mm_or_si128(is('\n'), is('\r')))));
      if (blanks != 0xFFFF) {
        at_ += static_cast<std::size_t>(__builtin_ctz(~blanks));
        return;
      }
      at_ += 16;
    }
#endif
    while (at_ < text_.size() && blank(text_[at_])) ++at_;
  }

  // Reads the value at the cursor: a scalar is placed, a mapping or a list opened (an empty one
  // also closed). Sets `first_`: whether the next member would be the first of its container.
  bool Node(TreeBuilder& builder) {
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{' || c == '[') {
      ++at_;
      if (!Took(builder.Open(c == '{'))) return false;
      Blanks();
      if (at_ < text_.size() && text_[at_] == (c == '{' ? '}' : ']')) {
        ++at_;
        first_ = false;
        return Took(builder.Close(nullptr, nullptr));
      }
      first_ = true;
      return true;
    }
    first_ = false;
    Value value;
    if (c == '"') {
      std::string text;
      if (!String(text)) return false;
      value = std::move(text);
    } else if (Word("true")) {
      value = true;
    } else if (Word("false")) {
      value = false;
    } else if (Word("null")) {
      value = nullptr;
    } else if (!Number(value)) {
      return false;
    }
    return Took(builder.Put(std::move(value), {}));
  }

  // Whether the builder took a node; else its refusal is kept.
  bool Took(const std::string& failure) {
    if (failure.empty()) return true;
    if (refusal_ != nullptr) *refusal_ = WithRefusalBound("invalid json: " + failure, failure, "JSON");
    return false;
  }

  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?: an integer is unsigned when not negative and
  // signed when negative while it fits 64 bits, a float otherwise, as nlohmann reads them; "-0" is
  // the float negative zero, which keeps its sign.
  bool Number(Value& value) {
    const std::size_t from = at_;
    auto digits = [&] {
      const std::size_t start = at_;
      while (at_ < text_.size() && IsDigit(text_[at_])) ++at_;
      return at_ - start;
    };
    const bool negative = at_ < text_.size() && text_[at_] == '-';
    if (negative) ++at_;
    if (at_ >= text_.size()) return false;
    if (text_[at_] == '0') {
      ++at_;
    } else if (digits() == 0) {
      return false;
    }
    bool integer = true;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (digits() == 0) return false;
      integer = false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '-' || text_[at_] == '+')) ++at_;
      if (digits() == 0) return false;
      integer = false;
    }
    const std::string literal(text_.substr(from, at_ - from));
    if (integer) {
      errno = 0;
      char* end = nullptr;
      if (negative) {
        const long long number = std::strtoll(literal.c_str(), &end, 10);
        if (errno == 0) {
          value = number == 0 ? Value(-0.0) : Value(static_cast<std::int64_t>(number));
          return true;
        }
      } else {
        const unsigned long long number = std::strtoull(literal.c_str(), &end, 10);
        if (errno == 0) {
          value = static_cast<std::uint64_t>(number);
          return true;
        }
      }
    }
    const double number = std::strtod(literal.c_str(), nullptr);
    if (!std::isfinite(number)) return false;
    value = number;
    return true;
  }

  // A quoted text: no control characters; the escapes of JSON, "\u" surrogates only in pairs.
  bool String(std::string& out) {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    ++at_;
    out.clear();
    while (true) {
      std::size_t run = SkipPlainAscii(text_, at_);
      while (run < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[run]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        if (c < 0x80) {
          ++run;
          continue;
        }
        // Text outside quoted texts is ASCII or a syntax error, so only here can UTF-8 be invalid.
        const std::size_t length = Utf8Length(text_, run);
        if (length == 0) return false;
        run += length;
      }
      out.append(text_.substr(at_, run - at_));
      at_ = run;
      if (at_ >= text_.size() || static_cast<unsigned char>(text_[at_]) < 0x20) return false;
      if (text_[at_] == '"') {
        ++at_;
        return true;
      }
      if (++at_ >= text_.size()) return false;
      const char escape = text_[at_++];
      switch (escape) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto unit = Hex4();
          if (!unit) return false;
          std::uint32_t code = *unit;
          if (code >= 0xDC00 && code <= 0xDFFF) return false;
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (!Word("\\u")) return false;
            auto low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
          }
          AppendRune(out, static_cast<std::int32_t>(code));
          break;
        }
        default:
          return false;
      }
    }
  }

  std::optional<std::uint32_t> Hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    std::uint32_t code = 0;
    for (std::size_t idx = 0; idx < 4; ++idx) {
      const char c = text_[at_ + idx];
      if (!IsHex(c)) return std::nullopt;
      code = code * 16 + static_cast<std::uint32_t>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    at_ += 4;
    return code;
  }

  std::string_view text_;
  Failure* refusal_ = nullptr;
  std::size_t at_ = 0;
  bool first_ = false;
};

// nlohmann's syntax error `syntax`, found after byte `position` of `text`, in our words.
Failure JsonSyntaxFailure(std::string_view text, std::size_t position, std::string syntax) {
  // nlohmann's text reads "[json.exception.parse_error.101] parse error at line 1, column 2:
  // detail"; keep only the detail and give the position in our own words.
  if (auto colon = syntax.find(": "); colon != std::string::npos) syntax = syntax.substr(colon + 2);
  const std::size_t offset = position > 0 ? position - 1 : 0;
  const auto [line, column] = LineColumn(text, offset);
  return Failure::New(Sprintf("invalid json at line %d, column %d: %s", line, column, syntax));
}

}  // namespace

Failure CheckJsonText(std::string_view text) {
  if (ParseJsonView(text).WholeText()) return {};
  // The refusal path alone reads the text again, with the parser that words it; it takes what the
  // scan leaves out (a text past 4 GiB) by the same rule.
  JsonSyntaxSax sax;
  try {
    Value::sax_parse(text.begin(), text.end(), &sax);
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is no fault of the text: the run ends as out of memory
  } catch (const std::exception& ex) {
    return RefusalFailure(std::string("invalid json: ") + ex.what());
  }
  if (!sax.syntax().empty()) return RefusalFailure(JsonSyntaxFailure(text, sax.error_position(), sax.syntax()).Text());
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return {};  // past what the scan reads
  // nlohmann's parser ends the text at a NUL byte, where the scan goes on.
  const std::size_t nul = std::min(text.find('\0'), text.size());
  const auto [line, column] = LineColumn(text, nul);
  return RefusalFailure(Sprintf("invalid json at line %d, column %d: a NUL byte", line, column));
}

std::optional<Value> ReadJsonFast(std::string_view text, Failure* refusal) { return JsonScanner(text).Read(refusal); }

Result<Value> ReadJsonReference(std::string_view text) {
  TreeBuilder builder(text.size());
  JsonSax sax(builder);
  try {
    Value::sax_parse(text.begin(), text.end(), &sax);
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is no fault of the text: the run ends as out of memory
  } catch (const std::exception& ex) {
    return Failure::New(std::string("invalid json: ") + ex.what());
  }
  if (!sax.refusal().empty()) return WithRefusalBound("invalid json: " + sax.refusal(), sax.refusal(), "JSON");
  if (!sax.syntax().empty()) return JsonSyntaxFailure(text, sax.error_position(), sax.syntax());
  if (!builder.Done()) return Failure::New("invalid json: the text ends early");
  return builder.TakeRoot();
}

}  // namespace corvantis::common::apidoc

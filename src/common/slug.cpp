// Slugs of names: ICU transliteration to ASCII, then lower-case words joined by hyphens.

#include "common/slug.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <unicode/parseerr.h>
#include <unicode/uclean.h>
#include <unicode/putil.h>
#include <unicode/stringpiece.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/udata.h>
#include <unicode/normalizer2.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/ures.h>
#include <unicode/utf16.h>
#include <unicode/utypes.h>

#include "common/helper-thread.hpp"
#include "common/stop.hpp"
#include "common/unicode.hpp"

namespace corvantis::common {
namespace detail {
namespace {

constexpr std::int32_t kArrow = 0x2192;  // "→", the rule operator ICU's data writes

// Characters that mean something in a set, in a reading or between rules; a per-character rule
// holding any of them is kept as it is.
bool IsSyntax(std::int32_t c) {
  switch (c) {
    case '[': case ']': case '\\': case '-': case '^': case '&': case ':': case '$': case '{':
    case '}': case '|': case '\'': case '"': case '#': case ';': case '=': case '<': case '>':
    case '?': case '*': case '+': case '(': case ')': case '.': case '@': case '!': case '%':
    case ' ': case '\t': case '\r': case '\n': case kArrow:
      return true;
    default:
      return c < 0;
  }
}

// The bytes of the characters of "[chars]→reading", when both sides hold plain characters only;
// 0 otherwise.
std::size_t CharacterRuleSet(std::string_view text) {
  if (text.size() < 4 || text[0] != '[') return 0;
  std::size_t pos = 1;
  while (pos < text.size() && text[pos] != ']') {
    const DecodedRune r = DecodeRune(text, pos);
    if (IsSyntax(r.rune)) return 0;
    pos += r.size;
  }
  const std::size_t set = pos - 1;
  if (set == 0 || pos >= text.size()) return 0;
  ++pos;  // "]"
  if (pos >= text.size() || DecodeRune(text, pos).rune != kArrow) return 0;
  for (pos += DecodeRune(text, pos).size; pos < text.size();) {
    const DecodedRune r = DecodeRune(text, pos);
    if (IsSyntax(r.rune)) return 0;
    pos += r.size;
  }
  return set;
}

// ICU's own rule text of a rule-based transliterator of its data (public or internal), or nothing.
std::optional<icu::UnicodeString> RulesOf(const char* id) {
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* root = ures_openDirect(U_ICUDATA_NAME U_TREE_SEPARATOR_STRING "translit", "root", &status);
  UResourceBundle* ids = ures_getByKey(root, "RuleBasedTransliteratorIDs", nullptr, &status);
  UResourceBundle* entry = ures_getByKey(ids, id, nullptr, &status);
  std::optional<icu::UnicodeString> rules;
  for (const char* kind : {"file", "internal"}) {
    UErrorCode found = status;
    UResourceBundle* file = ures_getByKey(entry, kind, nullptr, &found);
    std::int32_t length = 0;
    const UChar* text = ures_getStringByKey(file, "resource", &length, &found);
    std::int32_t direction_length = 0;
    const UChar* direction = ures_getStringByKey(file, "direction", &direction_length, &found);
    if (U_SUCCESS(found) && icu::UnicodeString(direction, direction_length) == icu::UnicodeString(u"FORWARD")) {
      rules.emplace(text, length);
    }
    ures_close(file);
    if (rules) break;
  }
  ures_close(entry);
  ures_close(ids);
  ures_close(root);
  return rules;
}

// True when a ";" in `rules` can stand only between rules: nothing quotes or escapes one (quotes,
// comments and escapes other than \uXXXX are refused), and the last rule ends with one.
bool SplitsAtSemicolons(std::string_view rules) {
  for (std::size_t pos = 0; pos < rules.size(); ++pos) {
    const char c = rules[pos];
    if (c == '\'' || c == '"' || c == '#') return false;
    if (c == '\\') {
      if (pos + 5 >= rules.size() || rules[pos + 1] != 'u') return false;
      for (std::size_t k = pos + 2; k < pos + 6; ++k) {
        const char h = rules[k];
        if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F'))) return false;
      }
    }
  }
  return !rules.empty() && rules.back() == ';' && rules.size() <= std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

std::optional<HanLatinRules> HanLatinRules::Parse(std::string_view rules) {
  // Rules without a final ";" or without per-character rules are not the shape this expects.
  if (!SplitsAtSemicolons(rules)) return std::nullopt;
  HanLatinRules split;
  split.all_ = std::string(rules);
  split.named_.assign(static_cast<std::size_t>(kCharacterLimit) / 64, 0);
  bool any = false;
  for (std::size_t start = 0; start < rules.size();) {
    std::size_t end = rules.find(';', start);
    if (end == std::string_view::npos) end = rules.size();
    const std::string_view text = rules.substr(start, end - start);
    Rule rule{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(text.size()), 0};
    if (const std::size_t set = CharacterRuleSet(text); set > 0) {
      rule.set = static_cast<std::uint32_t>(set);
      for (std::size_t pos = 1; pos <= set;) {
        const DecodedRune r = DecodeRune(text, pos);
        if (r.rune >= kCharacterLimit) return std::nullopt;
        split.named_[static_cast<std::size_t>(r.rune) / 64] |= std::uint64_t{1} << (r.rune % 64);
        pos += r.size;
      }
      any = true;
    }
    split.rules_.push_back(rule);
    start = end + 1;
  }
  if (!any) return std::nullopt;
  split.rules_.shrink_to_fit();
  return split;
}

std::optional<HanLatinRules> HanLatinRules::Load() {
  // Where ICU's registry finds the rules of "Han-Latin" (an alias of "Hani-Latn").
  const std::optional<icu::UnicodeString> text = RulesOf("Hani-Latn");
  if (!text) return std::nullopt;
  std::string rules;
  text->toUTF8String(rules);
  return Parse(rules);
}

std::string HanLatinRules::RulesFor(const std::set<std::int32_t>& chars) const {
  std::string out;
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    const Rule& rule = rules_[i];
    const std::string_view text = std::string_view(all_).substr(rule.begin, rule.size);
    const bool last = i + 1 == rules_.size();
    if (rule.set == 0) {
      out += text;
      if (!last) out += ';';
      continue;
    }
    std::string set;
    for (std::size_t pos = 1; pos <= rule.set;) {
      const DecodedRune r = DecodeRune(text, pos);
      if (chars.count(r.rune) != 0) set.append(text.substr(pos, r.size));
      pos += r.size;
    }
    if (set.empty()) continue;
    out += '[';
    out += set;
    out += text.substr(1 + rule.set);  // "]→reading"
    if (!last) out += ';';
  }
  return out;
}

namespace {

constexpr char32_t kForward = 0x2192;   // "→"
constexpr char32_t kBackward = 0x2190;  // "←"
constexpr char32_t kBoth = 0x2194;      // "↔"

std::u32string ToUTF32(const icu::UnicodeString& text) {
  std::u32string out;
  const UChar* units = text.getBuffer();
  const std::int32_t length = text.length();
  out.reserve(static_cast<std::size_t>(length));
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U16_NEXT(units, i, length, c);
    out += static_cast<char32_t>(c);
  }
  return out;
}

icu::UnicodeString ToUnicode(std::u32string_view text) {
  icu::UnicodeString out;
  const auto capacity = static_cast<std::int32_t>(std::min<std::size_t>(text.size() * 2, std::numeric_limits<std::int32_t>::max()));
  UChar* units = out.getBuffer(capacity);
  if (units == nullptr) return out;
  std::int32_t length = 0;
  for (const char32_t c : text) U16_APPEND_UNSAFE(units, length, static_cast<UChar32>(c));
  out.releaseBuffer(length);
  return out;
}

bool IsRuleSpace(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_PATTERN_WHITE_SPACE) != 0; }

bool IsASCIILetterOrDigit(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads the literal text of one side of a rule at `pos` up to an unquoted ";" or arrow (left in
// `stop`, 0 at the end of `rules`), as ICU's rule parser reads it: white space dropped, quotes
// ("''" for a quote), "\uXXXX", "\UXXXXXXXX", and a backslash before any other character but an
// ASCII letter, digit, space or control. False for anything else: sets, contexts, cursors,
// variables, quantifiers, functions or comments.
bool ReadLiteral(std::u32string_view rules, std::size_t& pos, std::u32string& out, char32_t& stop) {
  const auto hex = [&](std::size_t at, std::size_t digits, char32_t& value) {
    if (at + digits > rules.size()) return false;
    value = 0;
    for (std::size_t k = at; k < at + digits; ++k) {
      const char32_t h = rules[k];
      const int digit = h >= '0' && h <= '9' ? static_cast<int>(h - '0')
                        : h >= 'a' && h <= 'f' ? static_cast<int>(h - 'a' + 10)
                        : h >= 'A' && h <= 'F' ? static_cast<int>(h - 'A' + 10)
                                               : -1;
      if (digit < 0) return false;
      value = value * 16 + static_cast<char32_t>(digit);
    }
    return value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
  };
  stop = 0;
  while (pos < rules.size()) {
    const char32_t c = rules[pos];
    if (c == ';' || c == kForward || c == kBackward || c == kBoth) {
      stop = c;
      return true;
    }
    if (IsRuleSpace(c)) {
      ++pos;
    } else if (c == '\'') {
      if (pos + 1 < rules.size() && rules[pos + 1] == '\'') {
        out += '\'';
        pos += 2;
        continue;
      }
      // A quote inside quotes is written twice and stays one quote.
      std::size_t from = pos + 1;
      std::size_t search = from;
      for (;;) {
        const std::size_t close = rules.find('\'', search);
        if (close == std::u32string_view::npos) return false;
        out.append(rules.substr(from, close - from));
        pos = close + 1;
        if (pos >= rules.size() || rules[pos] != '\'') break;
        from = pos;
        search = pos + 1;
      }
    } else if (c == '\\') {
      if (pos + 1 >= rules.size()) return false;
      const char32_t next = rules[pos + 1];
      char32_t value = 0;
      if (next == 'u' && hex(pos + 2, 4, value)) {
        pos += 6;
      } else if (next == 'U' && hex(pos + 2, 8, value)) {
        pos += 10;
      } else if (next >= 0x21 && !IsASCIILetterOrDigit(next) && !(next >= 0xD800 && next <= 0xDFFF)) {
        value = next;
        pos += 2;
      } else {
        return false;
      }
      out += value;
    } else if (c < 0x20 || (c >= 0x21 && c <= 0x7E && !IsASCIILetterOrDigit(c)) ||
               (c >= 0xD800 && c <= 0xDFFF)) {
      return false;
    } else {
      out += c;
      ++pos;
    }
  }
  return true;
}

// The rules "key → output ;" of `rules` (also "↔"; "←" rules apply the other way and are left
// out) as a map, when every key is one character and every side plain text. Such rules match a
// character with no regard to its neighbours and do not read their own output again, so a text
// is read character by character. The first rule of a key is the one that applies.
std::optional<std::unordered_map<char32_t, std::u32string>> CharacterMap(const icu::UnicodeString& text) {
  const std::u32string rules = ToUTF32(text);
  std::unordered_map<char32_t, std::u32string> map;
  std::size_t pos = 0;
  for (;;) {
    std::u32string key;
    char32_t stop = 0;
    if (!ReadLiteral(rules, pos, key, stop)) return std::nullopt;
    if (stop == 0 && key.empty()) break;
    if (stop != kForward && stop != kBackward && stop != kBoth) return std::nullopt;
    ++pos;
    std::u32string output;
    char32_t end = 0;
    if (!ReadLiteral(rules, pos, output, end) || (end != ';' && end != 0)) return std::nullopt;
    if (stop != kBackward) {
      if (key.size() != 1) return std::nullopt;
      map.emplace(key[0], std::move(output));
    }
    if (end == 0) break;
    ++pos;
  }
  if (map.empty()) return std::nullopt;
  return map;
}

// A frozen ICU set with its ASCII part in a table.
class CharSet {
 public:
  bool Make(const icu::UnicodeString& pattern) {
    UErrorCode status = U_ZERO_ERROR;
    set_.applyPattern(pattern, status);
    if (U_FAILURE(status)) return false;
    set_.freeze();
    for (char32_t c = 0; c < 128; ++c) ascii_[c] = set_.contains(static_cast<UChar32>(c)) != 0;
    return true;
  }
  bool Has(char32_t c) const { return c < 128 ? ascii_[c] : set_.contains(static_cast<UChar32>(c)) != 0; }

 private:
  icu::UnicodeSet set_;
  bool ascii_[128] = {};
};

// The first rules of Latin-ASCII: its filter, NFD, a rule dropping combining marks after a Latin
// letter or digit, and NFC; the letter rules follow.
const char16_t kLatinASCIIHeader[] =
    u":: [[:Latin:][:Common:][:Inherited:][\u3007]] ;:: NFD() ;[[:Latin:][0-9]] { [:Mn:]+ \u2192 ;:: NFC() ;";

// The sets of Han-Spacedhan's rules below, each as ICU's data writes it.
const char16_t kWideForms[] =
    u"[[\u3192-\u319F\u3220-\u3247\u3280-\u32B0\u32C0-\u32CB\u3358-\u3370\u337B-\u337F\u33E0-\u33FE "
    u"\U0001F210-\U0001F212\U0001F214-\U0001F23A\U0001F240-\U0001F248\U0001F250\U0001F251][:ideographic:][:sc=han:]]";
const char16_t kTerminalPunct[] = u"[\\.\\,\\:\\;\\?\\!\uFF0E\uFF0C\uFF1A\uFF1F\uFF01\uFF61\u3001\uFF1B[:Pe:][:Pf:]]";
const char16_t kInitialPunct[] = u"[:Ps:][:Pi:]";

// Han-Spacedhan, whole, with the sets above in their places.
icu::UnicodeString SpacedhanRules() {
  icu::UnicodeString rules(u":: ");
  rules.append(kWideForms).append(u" nfkc;:: fullwidth-halfwidth;\uFF61 \u2192 '.';$terminalPunct = ");
  rules.append(kTerminalPunct).append(u";$initialPunct = ").append(kInitialPunct);
  rules.append(
      u";[[:Ideographic:] $terminalPunct] {} [:Letter:] \u2192 ' ' ;"
      u"[:Letter:] [:Mark:]* {} [[:Ideographic:] $initialPunct] \u2192 ' ' ;"
      u"\u2190 [:Ideographic:] { ' ' } [:Letter:] ;\u2190 [:Letter:] [:Mark:]* { ' ' } [:Ideographic:] ;");
  return rules;
}

}  // namespace

struct HanToASCII::Tables {
  // Han-Spacedhan: NFKC and full width to half width for wide forms and ideographs, "｡" to
  // ".", and a space between an ideograph and a letter either way.
  const icu::Normalizer2* nfkc = nullptr;
  CharSet wide;
  std::unordered_map<char32_t, std::u32string> halfwidth;
  CharSet letter;
  CharSet mark;
  CharSet ends_word;    // an ideograph or terminal punctuation, before a letter
  CharSet starts_word;  // an ideograph or initial punctuation, after a letter and its marks

  // Han-Latin: a reading per character, and the few rules whose reading depends on what follows.
  struct Context {
    char32_t key = 0;
    std::size_t rule = 0;
    std::vector<std::pair<char32_t, bool>> after;  // characters and whether each may be missing
    std::u32string reading;
  };
  // Per character below kLimit: 0, or 1 + index of readings. Two bytes an entry: the table is
  // touched whole, and a run's memory counts.
  std::vector<std::uint16_t> reading_of;
  std::vector<std::u32string> readings;
  std::vector<std::size_t> reading_rule;  // per reading: the index of its rule
  std::vector<Context> contexts;
  std::size_t lookahead = 0;  // the longest context after a key

  // Latin-ASCII.
  CharSet latin_ascii;
  CharSet latin_or_digit;
  CharSet nonspacing;
  const icu::Normalizer2* nfd = nullptr;
  const icu::Normalizer2* nfc = nullptr;
  std::unordered_map<char32_t, std::u32string> letters;
  bool ascii_letters = false;  // whether a letter rule has an ASCII key

  static constexpr char32_t kLimit = 0x40000;

  bool LoadSpacedhan();
  bool LoadHanLatin();
  bool LoadLatinASCII();
  // Han-Latin's reading of `run`, as Any-Latin gives it: `before` is what comes before, already
  // read (its end is enough: a letter and the marks after it), `after` what comes after, not
  // yet read (its first `lookahead` characters are enough).
  std::u32string HanRun(std::u32string_view run, std::u32string_view before, std::u32string_view after) const;
  // Latin-ASCII over `text`; empty when ICU's normalization fails.
  std::optional<std::u32string> ToASCII(const std::u32string& text) const;
};

bool HanToASCII::Tables::LoadSpacedhan() {
  // Sets, contexts, variables and two steps under one filter: the rules are taken only as this
  // very text, whose meaning `HanRun` follows.
  const std::optional<icu::UnicodeString> rules = RulesOf("Han-Spacedhan");
  if (!rules || *rules != SpacedhanRules()) return false;
  const std::optional<icu::UnicodeString> halfwidth_rules = RulesOf("Fullwidth-Halfwidth");
  if (!halfwidth_rules) return false;
  auto map = CharacterMap(*halfwidth_rules);
  if (!map) return false;
  halfwidth = std::move(*map);
  UErrorCode status = U_ZERO_ERROR;
  nfkc = icu::Normalizer2::getNFKCInstance(status);
  icu::UnicodeString ends(u"[[:Ideographic:] ");
  ends.append(kTerminalPunct).append(u"]");
  icu::UnicodeString starts(u"[[:Ideographic:] ");
  starts.append(kInitialPunct).append(u"]");
  return U_SUCCESS(status) && wide.Make(icu::UnicodeString(kWideForms)) && letter.Make(u"[:Letter:]") &&
         mark.Make(u"[:Mark:]") && ends_word.Make(ends) && starts_word.Make(starts);
}

bool HanToASCII::Tables::LoadHanLatin() {
  const std::optional<icu::UnicodeString> text = RulesOf("Hani-Latn");
  if (!text) return false;
  std::string rules;
  text->toUTF8String(rules);
  if (!SplitsAtSemicolons(rules)) return false;
  reading_of.assign(kLimit, 0);
  std::size_t index = 0;
  for (std::size_t start = 0; start < rules.size(); ++index) {
    const std::size_t end = rules.find(';', start);
    const std::string_view rule = std::string_view(rules).substr(start, end - start);
    start = end + 1;
    if (index == 0) {
      if (rule != "::Han-Spacedhan()") return false;
      continue;
    }
    const auto plain = [](std::string_view part, std::u32string& out) {
      for (std::size_t pos = 0; pos < part.size();) {
        const DecodedRune r = DecodeRune(part, pos);
        if (IsSyntax(r.rune)) return false;
        out += static_cast<char32_t>(r.rune);
        pos += r.size;
      }
      return true;
    };
    if (rule.size() > 1 && rule[0] == '[') {
      // "[chars]→reading", where "a-b" in the set stands for the characters from a to b.
      const std::size_t close = rule.find(']');
      if (close == std::string_view::npos) return false;
      const std::size_t arrow = close + 1;
      std::u32string reading;
      if (arrow >= rule.size() || DecodeRune(rule, arrow).rune != kArrow ||
          !plain(rule.substr(arrow + DecodeRune(rule, arrow).size), reading)) {
        return false;
      }
      if (readings.size() >= std::numeric_limits<std::uint16_t>::max()) return false;
      const auto id = static_cast<std::uint16_t>(readings.size());
      readings.push_back(std::move(reading));
      reading_rule.push_back(index);
      const auto name = [&](std::int32_t c) {
        std::uint16_t& slot = reading_of[static_cast<std::size_t>(c)];
        if (slot == 0) slot = static_cast<std::uint16_t>(id + 1);
      };
      std::int32_t previous = -1;  // the character before, when a "-" may follow it
      bool range = false;
      for (std::size_t pos = 1; pos < close;) {
        const DecodedRune r = DecodeRune(rule, pos);
        pos += r.size;
        if (r.rune == '-' && previous >= 0 && !range) {
          range = true;
          continue;
        }
        if (IsSyntax(r.rune) || r.rune >= static_cast<std::int32_t>(kLimit)) return false;
        if (range) {
          if (r.rune < previous) return false;
          for (std::int32_t c = previous + 1; c <= r.rune; ++c) name(c);
          range = false;
          previous = -1;
        } else {
          name(r.rune);
          previous = r.rune;
        }
      }
      if (range || close == 1) return false;
      continue;
    }
    // "key } after →reading", where each character after may carry "?" and "\uXXXX" spells one.
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(rule);
    const std::u32string chars = ToUTF32(unicode);
    Context context;
    context.rule = index;
    std::size_t pos = 0;
    std::vector<char32_t> items;
    bool closed = false;
    while (pos < chars.size() && chars[pos] != kForward) {
      const char32_t c = chars[pos];
      if (IsRuleSpace(c)) {
        ++pos;
      } else if (c == '}' && !closed && items.size() == 1) {
        closed = true;
        ++pos;
      } else if (c == '?' && closed && !context.after.empty() && !context.after.back().second) {
        context.after.back().second = true;
        ++pos;
      } else {
        char32_t value = c;
        if (c == '\\') {
          std::u32string escaped;
          char32_t stop = 0;
          std::size_t at = 0;
          // One escape: "\uXXXX" is six characters.
          const std::u32string_view six = std::u32string_view(chars).substr(pos, 6);
          if (six.size() != 6 || six[1] != 'u' || !ReadLiteral(six, at, escaped, stop) || escaped.size() != 1) return false;
          value = escaped[0];
          pos += 6;
        } else if (IsSyntax(static_cast<std::int32_t>(c))) {
          return false;
        } else {
          ++pos;
        }
        if (closed) {
          context.after.emplace_back(value, false);
        } else {
          items.push_back(value);
        }
      }
    }
    if (!closed || items.size() != 1 || context.after.empty() || pos >= chars.size()) return false;
    context.key = items[0];
    const std::u32string_view reading = std::u32string_view(chars).substr(pos + 1);
    for (const char32_t c : reading) {
      if (IsSyntax(static_cast<std::int32_t>(c))) return false;
    }
    context.reading = std::u32string(reading);
    lookahead = std::max(lookahead, context.after.size());
    contexts.push_back(std::move(context));
  }
  return !readings.empty();
}

bool HanToASCII::Tables::LoadLatinASCII() {
  const std::optional<icu::UnicodeString> rules = RulesOf("Latin-ASCII");
  const icu::UnicodeString header(kLatinASCIIHeader);
  if (!rules || !rules->startsWith(header)) return false;
  auto map = CharacterMap(icu::UnicodeString(*rules, header.length()));
  if (!map) return false;
  letters = std::move(*map);
  for (const auto& [key, output] : letters) ascii_letters |= key < 0x80;
  UErrorCode status = U_ZERO_ERROR;
  nfd = icu::Normalizer2::getNFDInstance(status);
  nfc = icu::Normalizer2::getNFCInstance(status);
  return U_SUCCESS(status) && latin_ascii.Make(u"[[:Latin:][:Common:][:Inherited:][\u3007]]") &&
         latin_or_digit.Make(u"[[:Latin:][0-9]]") && nonspacing.Make(u"[:Mn:]");
}

std::u32string HanToASCII::Tables::HanRun(std::u32string_view run, std::u32string_view before,
                                          std::u32string_view after) const {
  // NFKC and then full width to half width, for each stretch of wide forms and ideographs: ICU
  // joins the two steps into one with the set of the first as the filter of both.
  std::u32string narrow;
  const auto halve = [&](std::u32string_view part) {
    for (const char32_t c : part) {
      const auto found = c < 0x80 ? halfwidth.end() : halfwidth.find(c);
      if (found == halfwidth.end()) {
        narrow += c;
      } else {
        narrow += found->second;
      }
    }
  };
  for (std::size_t pos = 0; pos < run.size();) {
    std::size_t stretch = pos;
    while (stretch < run.size() && wide.Has(run[stretch])) ++stretch;
    if (stretch > pos) {
      const std::u32string_view part = run.substr(pos, stretch - pos);
      const icu::UnicodeString unicode = ToUnicode(part);
      UErrorCode status = U_ZERO_ERROR;
      if (nfkc->quickCheck(unicode, status) == UNORM_YES) {
        halve(part);
      } else {
        const icu::UnicodeString normalized = nfkc->normalize(unicode, status);
        halve(U_SUCCESS(status) ? ToUTF32(normalized) : std::u32string(part));
      }
      pos = stretch;
    }
    while (pos < run.size() && !wide.Has(run[pos])) narrow += run[pos++];
  }

  // "｡" to ".", then the spaces. The rules look back past the run's start, at what is already
  // read; "after a letter and its marks" is kept as a flag as characters are written.
  std::u32string spaced;
  spaced.reserve(narrow.size() * 2);
  const auto last = [&]() -> char32_t {
    if (!spaced.empty()) return spaced.back();
    return before.empty() ? static_cast<char32_t>(-1) : before.back();
  };
  bool after_letter = false;
  for (std::size_t pos = before.size(); pos > 0; --pos) {
    if (mark.Has(before[pos - 1])) continue;
    after_letter = letter.Has(before[pos - 1]);
    break;
  }
  const auto write = [&](char32_t c) {
    spaced += c;
    if (!mark.Has(c)) after_letter = letter.Has(c);
  };
  for (const char32_t c : narrow) {
    if (c == 0xFF61) {
      write('.');
      continue;
    }
    const char32_t before = last();
    if ((before != static_cast<char32_t>(-1) && ends_word.Has(before) && letter.Has(c)) ||
        (after_letter && starts_word.Has(c))) {
      write(' ');
    }
    write(c);
  }

  // The readings. A rule with a context looks ahead, past the run too.
  const auto ahead = [&](std::size_t pos) -> char32_t {
    if (pos < spaced.size()) return spaced[pos];
    pos -= spaced.size();
    return pos < after.size() ? after[pos] : static_cast<char32_t>(-1);
  };
  std::u32string out;
  out.reserve(spaced.size() * 4);
  for (std::size_t pos = 0; pos < spaced.size(); ++pos) {
    const char32_t c = spaced[pos];
    const std::uint32_t id = c < kLimit ? reading_of[c] : 0;
    const std::size_t rule = id == 0 ? std::numeric_limits<std::size_t>::max() : reading_rule[id - 1];
    const Context* matched = nullptr;
    for (const Context& context : contexts) {
      if (context.key != c || context.rule > rule) continue;
      std::size_t at = pos + 1;
      bool matches = true;
      for (const auto& [want, optional] : context.after) {
        if (ahead(at) == want) {
          ++at;
        } else if (!optional) {
          matches = false;
          break;
        }
      }
      if (matches) {
        matched = &context;
        break;
      }
    }
    if (matched != nullptr) {
      out += matched->reading;
    } else if (id != 0) {
      out += readings[id - 1];
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::u32string> HanToASCII::Tables::ToASCII(const std::u32string& text) const {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (!latin_ascii.Has(text[pos])) {
      out += text[pos++];
      continue;
    }
    std::size_t end = pos;
    while (end < text.size() && latin_ascii.Has(text[end])) ++end;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString run = ToUnicode(std::u32string_view(text).substr(pos, end - pos));
    const std::u32string decomposed = ToUTF32(nfd->normalize(run, status));
    // Marks after a Latin letter or a digit go; at the run's start nothing is before them.
    std::u32string bare;
    bare.reserve(decomposed.size());
    for (std::size_t k = 0; k < decomposed.size();) {
      if (!bare.empty() && latin_or_digit.Has(bare.back()) && nonspacing.Has(decomposed[k])) {
        while (k < decomposed.size() && nonspacing.Has(decomposed[k])) ++k;
        continue;
      }
      bare += decomposed[k++];
    }
    const std::u32string composed = ToUTF32(nfc->normalize(ToUnicode(bare), status));
    if (U_FAILURE(status)) return std::nullopt;
    for (const char32_t c : composed) {
      const auto found = c < 0x80 && !ascii_letters ? letters.end() : letters.find(c);
      if (found == letters.end()) {
        out += c;
      } else {
        out += found->second;
      }
    }
    pos = end;
  }
  return out;
}

HanToASCII::HanToASCII(std::shared_ptr<const Tables> tables) : tables_(std::move(tables)) {}
HanToASCII::~HanToASCII() = default;

std::unique_ptr<HanToASCII> HanToASCII::Load() {
  auto tables = std::make_shared<Tables>();
  if (!tables->LoadSpacedhan() || !tables->LoadHanLatin() || !tables->LoadLatinASCII()) return nullptr;
  return std::unique_ptr<HanToASCII>(new HanToASCII(std::move(tables)));
}

namespace {

// Han-Latin for ICU's Any-Latin, reading by the tables. Any-Latin hands it a run with the text
// around it as context.
class HanLatinByTables : public icu::Transliterator {
 public:
  explicit HanLatinByTables(std::shared_ptr<const HanToASCII::Tables> tables)
      : icu::Transliterator(icu::UnicodeString(u"Han-Latin"), nullptr), tables_(std::move(tables)) {}

  HanLatinByTables* clone() const override { return new HanLatinByTables(*this); }
  UClassID getDynamicClassID() const override { return StaticClassID(); }
  static UClassID StaticClassID() {
    static char id = 0;
    return &id;
  }

 protected:
  void handleTransliterate(icu::Replaceable& text, UTransPosition& pos, UBool incremental) const override {
    if (incremental) {
      // What a run cut short may still become is ICU's engine's to say.
      static const std::unique_ptr<icu::Transliterator> whole = CompileWhole();
      if (whole != nullptr) whole->filteredTransliterate(text, pos, incremental);
      return;
    }
    // Before the run, a letter and the marks after it are all the rules look at.
    std::int32_t tail = pos.start;
    while (tail > pos.contextStart) {
      const UChar32 c = text.char32At(tail - 1);
      tail -= U16_LENGTH(c);
      if (!tables_->mark.Has(static_cast<char32_t>(c))) break;
    }
    icu::UnicodeString before;
    icu::UnicodeString run;
    icu::UnicodeString after;
    text.extractBetween(std::max(tail, pos.contextStart), pos.start, before);
    text.extractBetween(pos.start, pos.limit, run);
    // Enough characters after the run for the longest context, whole code points.
    std::int32_t ahead = pos.limit;
    for (std::size_t k = 0; k < tables_->lookahead && ahead < pos.contextLimit; ++k) {
      ahead += U16_LENGTH(text.char32At(ahead));
    }
    text.extractBetween(pos.limit, std::min(ahead, pos.contextLimit), after);
    const icu::UnicodeString reading = ToUnicode(tables_->HanRun(ToUTF32(run), ToUTF32(before), ToUTF32(after)));
    text.handleReplaceBetween(pos.start, pos.limit, reading);
    const std::int32_t delta = reading.length() - run.length();
    pos.contextLimit += delta;
    pos.limit += delta;
    pos.start = pos.limit;
  }

 private:
  static std::unique_ptr<icu::Transliterator> CompileWhole() {
    const std::optional<icu::UnicodeString> rules = RulesOf("Hani-Latn");
    if (!rules) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    std::unique_ptr<icu::Transliterator> compiled(
        icu::Transliterator::createFromRules("Han-Latin-rules", *rules, UTRANS_FORWARD, error, status));
    if (U_FAILURE(status)) compiled.reset();
    return compiled;
  }

  std::shared_ptr<const HanToASCII::Tables> tables_;
};

}  // namespace

bool HanToASCII::RegisterAsHanLatin() const {
  icu::Transliterator::registerInstance(new HanLatinByTables(tables_));
  return true;
}

std::optional<std::string> HanToASCII::Transliterate(std::string_view text) const {
  const std::u32string chars =
      ToUTF32(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()))));
  std::vector<UScriptCode> scripts;
  scripts.reserve(chars.size());
  for (const char32_t c : chars) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
    if (U_FAILURE(status) || (script != USCRIPT_LATIN && script != USCRIPT_COMMON && script != USCRIPT_INHERITED &&
                              script != USCRIPT_HAN)) {
      return std::nullopt;
    }
    scripts.push_back(script);
  }
  // Any-Latin: a run of characters other than Latin ones that holds a Han character goes to
  // Han-Latin whole; Latin runs, and Common and Inherited characters among them, stay.
  std::u32string read;
  read.reserve(chars.size() * 4);
  for (std::size_t pos = 0; pos < chars.size();) {
    std::size_t end = pos;
    bool han = false;
    for (; end < chars.size() && scripts[end] != USCRIPT_LATIN; ++end) han |= scripts[end] == USCRIPT_HAN;
    if (han) {
      read += tables_->HanRun(std::u32string_view(chars).substr(pos, end - pos), read,
                              std::u32string_view(chars).substr(end));
    } else {
      read.append(chars, pos, end - pos);
    }
    for (pos = end; pos < chars.size() && scripts[pos] == USCRIPT_LATIN; ++pos) read += chars[pos];
  }
  const std::optional<std::u32string> ascii = tables_->ToASCII(read);
  if (!ascii) return std::nullopt;
  work_.fetch_add(chars.size() + read.size() + ascii->size(), std::memory_order_relaxed);
  std::string out;
  out.reserve(ascii->size());
  for (const char32_t c : *ascii) AppendRune(out, static_cast<std::int32_t>(c));
  return out;
}

}  // namespace detail

namespace {

// ICU does not survive an allocation that fails: the set-up of its registry of transliterators
// goes on with a table it could not make and crashes. So its allocations never fail: when memory
// runs out in one, the run stops there as out of memory, as it does in the converter's own
// allocations. The blocks are the C library's, so those made before the hooks are set (by other
// users of ICU) are freed alike.
void* AllocateForICU(const void*, std::size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) Stop("runtime: out of memory");
  return block;
}
void* ReallocateForICU(const void*, void* block, std::size_t size) {
  void* moved = std::realloc(block, size);
  if (moved == nullptr && size != 0) Stop("runtime: out of memory");
  return moved;
}
void FreeForICU(const void*, void* block) { std::free(block); }

// Set before `main`: ICU takes the hooks only before its first allocation that uses them.
[[maybe_unused]] const bool kICUAllocations = [] {
  UErrorCode status = U_ZERO_ERROR;
  u_setMemoryFunctions(nullptr, AllocateForICU, ReallocateForICU, FreeForICU, &status);
  return U_SUCCESS(status);
}();

// Texts given back untransliterated since the process started (see `UntransliteratedSlugs`).
std::atomic<std::uint64_t> g_untransliterated{0};

// Which scripts a text holds, as far as the choice of transliteration goes.
struct Scripts {
  bool other = false;    // a character outside the Latin, Common and Inherited scripts
  bool han = false;      // a character of the Han script
  bool non_han = false;  // a character outside the Latin, Common, Inherited and Han scripts
};

// Adds what `c` tells to `scripts`; false once nothing more can be learnt.
bool Classify(std::int32_t c, Scripts& scripts) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(c, &status);
  if (U_FAILURE(status) || (script != USCRIPT_LATIN && script != USCRIPT_COMMON && script != USCRIPT_INHERITED)) {
    scripts.other = true;
    const bool han = U_SUCCESS(status) && script == USCRIPT_HAN;
    scripts.han |= han;
    scripts.non_han |= !han;
  }
  return !(scripts.han && scripts.non_han);
}

// The scripts of a UTF-8 text, such as a whole document (an escape such as "\u4e00" is not read).
Scripts ScriptsOf(std::string_view text) {
  Scripts scripts;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  for (std::size_t pos = 0; pos < text.size();) {
    if (pos + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + pos, sizeof word);
      if ((word & kHighBits) == 0) {
        pos += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const DecodedRune r = DecodeRune(text, pos);
    if (!Classify(r.rune, scripts)) break;
    pos += r.size;
  }
  return scripts;
}

Scripts ScriptsOf(const icu::UnicodeString& text) {
  Scripts scripts;
  for (std::int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    if (c >= 0x80 && !Classify(c, scripts)) break;
  }
  return scripts;
}

std::unique_ptr<icu::Transliterator> Compile(const icu::UnicodeString& rules) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError error;
  std::unique_ptr<icu::Transliterator> compiled(
      icu::Transliterator::createFromRules("Latin-ASCII-part", rules, UTRANS_FORWARD, error, status));
  if (U_FAILURE(status)) compiled.reset();
  return compiled;
}

// "Any-Latin; Latin-ASCII" for a text whose every character is of the Latin, Common or Inherited
// script. Any-Latin leaves such a text as it is (it changes runs of other scripts only), so
// Latin-ASCII alone gives the result. Latin-ASCII is its own rules: a filter that such a text
// passes whole, NFD, a rule dropping combining marks after a Latin letter or digit, NFC and the
// letter rules. Run here as those stages, it needs nothing of ICU's registry of transliterators,
// whose set-up costs several times more than all the rest of a mid-size conversion.
class LatinToASCII {
 public:
  // Empty when ICU's rules are not of that shape.
  static std::unique_ptr<LatinToASCII> Make() {
    const std::optional<icu::UnicodeString> rules = detail::RulesOf("Latin-ASCII");
    if (!rules) return nullptr;
    const icu::UnicodeString header(detail::kLatinASCIIHeader);
    if (!rules->startsWith(header)) return nullptr;
    auto made = std::unique_ptr<LatinToASCII>(new LatinToASCII());
    UErrorCode status = U_ZERO_ERROR;
    made->nfd_ = icu::Normalizer2::getNFDInstance(status);
    made->nfc_ = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return nullptr;
    made->marks_ = Compile(icu::UnicodeString(u"[[:Latin:][0-9]] { [:Mn:]+ \u2192 ;"));
    made->letters_ = Compile(icu::UnicodeString(*rules, header.length()));
    if (made->marks_ == nullptr || made->letters_ == nullptr) return nullptr;
    return made;
  }

  // False, with `text` as it was, when ICU's normalisation failed.
  bool Transliterate(icu::UnicodeString& text) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString decomposed = nfd_->normalize(text, status);
    marks_->transliterate(decomposed);
    icu::UnicodeString composed = nfc_->normalize(decomposed, status);
    letters_->transliterate(composed);
    if (U_FAILURE(status)) return false;
    text = std::move(composed);
    return true;
  }

 private:
  LatinToASCII() = default;

  const icu::Normalizer2* nfd_ = nullptr;
  const icu::Normalizer2* nfc_ = nullptr;
  std::unique_ptr<icu::Transliterator> marks_;
  std::unique_ptr<icu::Transliterator> letters_;
};

// ICU does not promise that one compound transliterator may run on several threads at once, so
// calls are serialised. Each part is made at its first use; a part whose making was cut short by
// an exception is made again at the next use.
class Transliteration {
 public:
  // Readies what the names of `document` are likely to need, ahead of the first of them.
  void Prepare(std::string_view document) {
    const Scripts scripts = ScriptsOf(document);
    std::lock_guard<std::mutex> lock(mutex_);
    PrepareLatin();
    // Names of other scripts need ICU's registry, and Han-Latin in it when Han is among them;
    // the tables then wait for the first name of Han without other scripts, if one comes.
    if (scripts.han && !scripts.non_han) PrepareNativeHan();
    if (scripts.han && scripts.non_han) PrepareHan();
    if (scripts.non_han) PrepareAny();
  }

  std::string ToASCII(const std::string& text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    const Scripts scripts = ScriptsOf(unicode);
    const detail::HanToASCII* native = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (scripts.han && !scripts.non_han && PrepareNativeHan()) native = native_han_.get();
    }
    // The tables never change once made, so names are read beside one another.
    if (native != nullptr) {
      if (std::optional<std::string> read = native->Transliterate(text)) return std::move(*read);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!scripts.other && PrepareLatin()) {
        if (!latin_->Transliterate(unicode)) return Untransliterated(text);
      } else {
        if (scripts.han) PrepareHan();
        PrepareAny();
        if (han_) Learn(text);
        if (transliterator_ == nullptr) return Untransliterated(text);
        engine_texts_.fetch_add(1, std::memory_order_relaxed);
        transliterator_->transliterate(unicode);
      }
    }
    std::string out;
    unicode.toUTF8String(out);
    return out;
  }

  std::uint64_t engine_texts() const { return engine_texts_.load(std::memory_order_relaxed); }

 private:
  // Past this many recompilations for newly met characters the whole rules are cheaper.
  static constexpr int kMaxHanBuilds = 32;

  // What ICU cannot transliterate, counted: the caller refuses the work whose slug it was.
  static std::string Untransliterated(const std::string& text) {
    g_untransliterated.fetch_add(1, std::memory_order_relaxed);
    return text;
  }

  // True when the road for texts of the Latin, Common and Inherited scripts can be taken.
  bool PrepareLatin() {
    if (!latin_prepared_) {
      latin_ = LatinToASCII::Make();
      latin_prepared_ = true;
    }
    return latin_ != nullptr;
  }

  // True when names of the Latin, Common, Inherited and Han scripts can be read without ICU's
  // rule engine.
  bool PrepareNativeHan() {
    if (!native_han_prepared_) {
      native_han_ = detail::HanToASCII::Load();
      native_han_prepared_ = true;
    }
    return native_han_ != nullptr;
  }

  void PrepareAny() {
    if (any_prepared_) return;
    Build();
    any_prepared_ = true;
  }

  void Build() {
    UErrorCode status = U_ZERO_ERROR;
    transliterator_.reset(
        icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) transliterator_.reset();
    // Any-Latin takes Han-Latin from the registry at its first Han text: the tables' one, now.
    if (han_by_tables_ && transliterator_ != nullptr) {
      icu::UnicodeString probe(u"\u4e00");
      transliterator_->transliterate(probe);
    }
  }

  // Han-Latin's rules and their header (the script set it spaces by) cost more than the rest of
  // Any-Latin's set-up, so they wait for the first text in which Any-Latin would use them. Until
  // a name holds a character of theirs, Han-Latin carries only its rules with context.
  void PrepareHan() {
    if (han_prepared_) return;
    han_by_tables_ = PrepareNativeHan() && native_han_->RegisterAsHanLatin();
    if (!han_by_tables_) {
      han_ = detail::HanLatinRules::Load();
      if (han_ && !RegisterHan(han_->RulesFor({}))) han_.reset();
    }
    // Any-Latin keeps the Han-Latin it found; one made before now is made anew.
    if (any_prepared_) Build();
    han_prepared_ = true;
  }

  // Replaces the registry's Han-Latin, which Any-Latin looks up for text in the Han script.
  static bool RegisterHan(const std::string& rules) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    std::unique_ptr<icu::Transliterator> han(icu::Transliterator::createFromRules(
        "Han-Latin", icu::UnicodeString::fromUTF8(rules), UTRANS_FORWARD, error, status));
    if (U_FAILURE(status) || han == nullptr) return false;
    icu::Transliterator::registerInstance(han.release());
    return true;
  }

  // Recompiles Han-Latin when `text` holds characters of its rules not met before; Any-Latin
  // keeps the transliterator of each script it has used, so it is made anew too.
  void Learn(std::string_view text) {
    bool fresh = false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    const auto meet = [&](std::int32_t c) {
      if (han_->Names(c)) fresh |= met_.insert(c).second;
    };
    for (std::size_t pos = 0; pos < text.size();) {
      const DecodedRune r = DecodeRune(text, pos);
      pos += r.size;
      if (static_cast<unsigned char>(text[pos - r.size]) < 0x80 || r.rune < 0) continue;
      meet(r.rune);
      // Han-Latin's NFKC turns wide forms and compatibility ideographs into the characters read.
      if (U_FAILURE(status)) continue;
      const icu::UnicodeString normalized = nfkc->normalize(icu::UnicodeString(static_cast<UChar32>(r.rune)), status);
      for (std::int32_t i = 0; U_SUCCESS(status) && i < normalized.length();) {
        const UChar32 c = normalized.char32At(i);
        i += U16_LENGTH(c);
        meet(c);
      }
    }
    if (!fresh) return;
    // The whole rules are ICU's own, so when they fail to compile nothing better is left.
    if (++builds_ > kMaxHanBuilds || !RegisterHan(han_->RulesFor(met_))) {
      (void)RegisterHan(han_->all());
      han_.reset();
    }
    Build();
  }

  std::mutex mutex_;
  bool latin_prepared_ = false;
  std::unique_ptr<LatinToASCII> latin_;
  bool native_han_prepared_ = false;
  std::unique_ptr<detail::HanToASCII> native_han_;
  bool any_prepared_ = false;
  bool han_prepared_ = false;
  bool han_by_tables_ = false;
  std::optional<detail::HanLatinRules> han_;
  std::set<std::int32_t> met_;
  int builds_ = 0;
  std::unique_ptr<icu::Transliterator> transliterator_;
  std::atomic<std::uint64_t> engine_texts_{0};
};

Transliteration& TheTransliteration() {
  static Transliteration transliteration;
  return transliteration;
}

// Eight bytes at a time, as documents of many megabytes are checked too.
bool IsASCII(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::size_t pos = 0;
  for (; pos + 64 <= text.size(); pos += 64) {
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < 64; k += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + pos + k, sizeof word);
      bits |= word;
    }
    if ((bits & kHighBits) != 0) return false;
  }
  for (; pos < text.size(); ++pos) {
    if (static_cast<unsigned char>(text[pos]) >= 0x80) return false;
  }
  return true;
}

// The substitutions that come before transliteration.
std::string Substitute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedRune r = DecodeRune(text, pos);
    switch (r.rune) {
      case '&':
        out += "and";
        break;
      case '@':
        out += "at";
        break;
      case '"':
      case '\'':
      case 0x2019:  // right single quotation mark
        break;
      case 0x2012:  // figure dash, en dash, em dash, horizontal bar
      case 0x2013:
      case 0x2014:
      case 0x2015:
        out += '-';
        break;
      default:
        out.append(text.substr(pos, r.size));
    }
    pos += r.size;
  }
  return out;
}

}  // namespace

std::string detail::TransliterateToASCII(const std::string& text) { return TheTransliteration().ToASCII(text); }

std::uint64_t detail::TextsReadByICUsEngine() { return TheTransliteration().engine_texts(); }

std::uint64_t UntransliteratedSlugs() { return g_untransliterated.load(std::memory_order_relaxed); }

TransliterationWarmUp::TransliterationWarmUp(std::string_view document) {
  if (IsASCII(document) && document.find("\\u") == std::string_view::npos) return;
  // With no thread to spare, the first slug outside ASCII prepares it instead.
  thread_ = StartHelperThread([document] {
    // Nothing may leave a thread's body: a part that memory ran short for is made by the first
    // slug that needs it, on the converter's thread, where running short can be reported.
    try {
      TheTransliteration().Prepare(document);
    } catch (...) {
    }
  });
}

TransliterationWarmUp::~TransliterationWarmUp() { Finish(); }

void TransliterationWarmUp::Finish() {
  if (thread_.joinable()) thread_.join();
}

std::string Slug(std::string_view text) {
  std::string substituted = Substitute(text);
  if (!IsASCII(substituted)) substituted = detail::TransliterateToASCII(substituted);

  // White space at the ends, like every other symbol there, becomes "-" and goes with the trim.
  std::string slug;
  slug.reserve(substituted.size());
  for (const char c : substituted) {
    if (c >= 'A' && c <= 'Z') {
      slug += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
      slug += c;
    } else if (slug.empty() || slug.back() != '-') {
      // Each byte of a character left outside ASCII lands here too; the run joins into one "-".
      slug += '-';
    }
  }
  const std::size_t first = slug.find_first_not_of("-_");
  if (first == std::string::npos) return {};
  const std::size_t last = slug.find_last_not_of("-_");
  return slug.substr(first, last - first + 1);
}

}  // namespace corvantis::common

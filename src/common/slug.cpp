#include "common/slug.hpp"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>

#include <unicode/parseerr.h>
#include <unicode/putil.h>
#include <unicode/translit.h>
#include <unicode/udata.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/ures.h>
#include <unicode/utypes.h>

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

// ICU's own rule text of a rule-based transliterator of its data, or nothing.
std::optional<icu::UnicodeString> RulesOf(const char* id) {
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* root = ures_openDirect(U_ICUDATA_NAME U_TREE_SEPARATOR_STRING "translit", "root", &status);
  UResourceBundle* ids = ures_getByKey(root, "RuleBasedTransliteratorIDs", nullptr, &status);
  UResourceBundle* entry = ures_getByKey(ids, id, nullptr, &status);
  UResourceBundle* file = ures_getByKey(entry, "file", nullptr, &status);
  std::int32_t length = 0;
  const UChar* text = ures_getStringByKey(file, "resource", &length, &status);
  std::int32_t direction_length = 0;
  const UChar* direction = ures_getStringByKey(file, "direction", &direction_length, &status);
  std::optional<icu::UnicodeString> rules;
  if (U_SUCCESS(status) && icu::UnicodeString(direction, direction_length) == icu::UnicodeString(u"FORWARD")) {
    rules.emplace(text, length);
  }
  ures_close(file);
  ures_close(entry);
  ures_close(ids);
  ures_close(root);
  return rules;
}

}  // namespace

std::optional<HanLatinRules> HanLatinRules::Parse(std::string_view rules) {
  // A ";" can stand only between rules when nothing quotes or escapes one: quotes, comments and
  // escapes other than \uXXXX make the shape unknown.
  for (std::size_t pos = 0; pos < rules.size(); ++pos) {
    const char c = rules[pos];
    if (c == '\'' || c == '"' || c == '#') return std::nullopt;
    if (c == '\\') {
      if (pos + 5 >= rules.size() || rules[pos + 1] != 'u') return std::nullopt;
      for (std::size_t k = pos + 2; k < pos + 6; ++k) {
        const char h = rules[k];
        if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F'))) return std::nullopt;
      }
    }
  }
  // Rules without a final ";" or without per-character rules are not the shape this expects.
  if (rules.empty() || rules.back() != ';' || rules.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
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

}  // namespace detail

namespace {

// Which scripts a text holds, as far as the choice of transliteration goes.
struct Scripts {
  bool other = false;  // a character outside the Latin, Common and Inherited scripts
  bool han = false;    // a character of the Han script
};

// Adds what `c` tells to `scripts`; false once nothing more can be learnt.
bool Classify(std::int32_t c, Scripts& scripts) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(c, &status);
  if (U_FAILURE(status) || (script != USCRIPT_LATIN && script != USCRIPT_COMMON && script != USCRIPT_INHERITED)) {
    scripts.other = true;
    scripts.han |= script == USCRIPT_HAN;
  }
  return !scripts.han;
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
    const icu::UnicodeString header(
        u":: [[:Latin:][:Common:][:Inherited:][\u3007]] ;:: NFD() ;[[:Latin:][0-9]] { [:Mn:]+ \u2192 ;:: NFC() ;");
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

  void Transliterate(icu::UnicodeString& text) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString decomposed = nfd_->normalize(text, status);
    marks_->transliterate(decomposed);
    icu::UnicodeString composed = nfc_->normalize(decomposed, status);
    letters_->transliterate(composed);
    if (U_SUCCESS(status)) text = std::move(composed);
  }

 private:
  LatinToASCII() = default;

  const icu::Normalizer2* nfd_ = nullptr;
  const icu::Normalizer2* nfc_ = nullptr;
  std::unique_ptr<icu::Transliterator> marks_;
  std::unique_ptr<icu::Transliterator> letters_;
};

// ICU does not promise that one compound transliterator may run on several threads at once, so
// calls are serialised. Each part is made at its first use.
class Transliteration {
 public:
  // Readies what the names of `document` are likely to need, ahead of the first of them.
  void Prepare(std::string_view document) {
    const Scripts scripts = ScriptsOf(document);
    std::lock_guard<std::mutex> lock(mutex_);
    PrepareLatin();
    if (scripts.han) PrepareHan();
    if (scripts.other) PrepareAny();
  }

  std::string ToASCII(const std::string& text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    const Scripts scripts = ScriptsOf(unicode);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!scripts.other && PrepareLatin()) {
        latin_->Transliterate(unicode);
      } else {
        if (scripts.han) PrepareHan();
        PrepareAny();
        if (han_) Learn(text);
        if (transliterator_ == nullptr) return text;
        transliterator_->transliterate(unicode);
      }
    }
    std::string out;
    unicode.toUTF8String(out);
    return out;
  }

 private:
  // Past this many recompilations for newly met characters the whole rules are cheaper.
  static constexpr int kMaxHanBuilds = 32;

  // True when the road for texts of the Latin, Common and Inherited scripts can be taken.
  bool PrepareLatin() {
    if (!latin_prepared_) {
      latin_prepared_ = true;
      latin_ = LatinToASCII::Make();
    }
    return latin_ != nullptr;
  }

  void PrepareAny() {
    if (any_prepared_) return;
    any_prepared_ = true;
    Build();
  }

  void Build() {
    UErrorCode status = U_ZERO_ERROR;
    transliterator_.reset(
        icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) transliterator_.reset();
  }

  // Han-Latin's rules and their header (the script set it spaces by) cost more than the rest of
  // Any-Latin's set-up, so they wait for the first text in which Any-Latin would use them. Until
  // a name holds a character of theirs, Han-Latin carries only its rules with context.
  void PrepareHan() {
    if (han_prepared_) return;
    han_prepared_ = true;
    han_ = detail::HanLatinRules::Load();
    if (han_ && !RegisterHan(han_->RulesFor({}))) han_.reset();
    // Any-Latin keeps the Han-Latin it found; one made before now is made anew.
    if (any_prepared_) Build();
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
    for (std::size_t pos = 0; pos < text.size();) {
      const DecodedRune r = DecodeRune(text, pos);
      pos += r.size;
      if (static_cast<unsigned char>(text[pos - r.size]) < 0x80 || !han_->Names(r.rune)) continue;
      fresh |= met_.insert(r.rune).second;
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
  bool any_prepared_ = false;
  bool han_prepared_ = false;
  std::optional<detail::HanLatinRules> han_;
  std::set<std::int32_t> met_;
  int builds_ = 0;
  std::unique_ptr<icu::Transliterator> transliterator_;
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

TransliterationWarmUp::TransliterationWarmUp(std::string_view document) {
  if (IsASCII(document) && document.find("\\u") == std::string_view::npos) return;
  try {
    thread_ = std::thread([document] { TheTransliteration().Prepare(document); });
  } catch (const std::system_error&) {
    // No thread to spare: the first slug outside ASCII prepares it instead.
  }
}

TransliterationWarmUp::~TransliterationWarmUp() {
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

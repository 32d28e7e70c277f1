// URL slugs of names: the one function that turns a folder name into the text folder paths are
// compared by, so that a path built from a node and a path built from names always agree.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvantis::common {

// The slug of `text` (language "en", lower case, no length limit): white space at both ends
// removed; "&" read as "and" and "@" as "at"; the double quote, the apostrophe and U+2019 dropped;
// U+2012 to U+2015 read as "-"; transliterated to ASCII ("Any-Latin; Latin-ASCII", so Cyrillic,
// Greek and CJK names keep letters of their own) and lower-cased; every character other than an
// ASCII letter, digit, "-" or "_" turned into "-"; runs of "-" joined; "-" and "_" trimmed at both
// ends. Symbols only give the empty text; invalid UTF-8 bytes count as symbols. When ICU cannot
// make the transliterator (its data lacks the rules) the text is not transliterated and
// `UntransliteratedSlugs` counts it: such a slug is wrong, and the work it was made for is to be
// refused. Memory that runs out inside ICU stops the process (common::Stop, "runtime: out of memory").
std::string Slug(std::string_view text);

// How many texts `Slug` could not transliterate since the process started.
std::uint64_t UntransliteratedSlugs();

// Prepares the transliteration of slugs on another thread when `document` may hold names outside
// ASCII (a byte above 0x7f or a "\\u" escape), so that its fixed cost (ICU's registry and rules,
// paid once per process; Han-Latin's share only when the document holds a character of the Han
// script) overlaps the reading of the document; a slug that needs it first waits for it. The
// thread reads `document`, which must outlive the object, and is joined when the object goes.
// Never fails: without a thread, or when the thread runs out of memory, the first slug that needs
// the transliteration prepares it.
class TransliterationWarmUp {
 public:
  explicit TransliterationWarmUp(std::string_view document);
  ~TransliterationWarmUp();
  TransliterationWarmUp(const TransliterationWarmUp&) = delete;
  TransliterationWarmUp& operator=(const TransliterationWarmUp&) = delete;
  // Waits for the thread, when there is one still running.
  void Finish();

 private:
  std::thread thread_;
};

namespace detail {

// The transliteration step of `Slug`: `text` in ASCII letters as far as ICU knows a
// transliteration ("Any-Latin; Latin-ASCII"); unchanged when ICU's data is missing.
std::string TransliterateToASCII(const std::string& text);

// How many texts `TransliterateToASCII` has given to ICU's own transliterator in this process.
std::uint64_t TextsReadByICUsEngine();

// ICU's Han-Latin rules, split so that a transliterator can be compiled with only the rules that
// a known set of characters can match, for names that mix Han with scripts `HanToASCII` does not
// read (Kana, Hangul, ...). Compiled whole they cost about a tenth of a second (some 1,500 rules
// over 40,000 characters), paid by the first such name; compiled for the few characters a file's
// names hold, well under a millisecond.
//
// The rules are a header ("::Han-Spacedhan();"), a few rules with context and then one rule per
// reading, "[chars]→reading". A rule of the last kind matches only at one of its characters, so
// for a text whose characters all lie in a set S the rules restricted to S (each per-character
// rule keeps its characters of S and is dropped when none is left, every other rule stays, the
// order is kept) give the same result as the whole rules.
class HanLatinRules {
 public:
  // The rules of the ICU data this program runs with; empty when that data lacks them or they
  // have a shape the split does not know (ICU's own compilation of them is then used).
  static std::optional<HanLatinRules> Load();
  // Splits rule text in ICU's rule syntax, as UTF-8; empty when its shape is not known.
  static std::optional<HanLatinRules> Parse(std::string_view rules);

  // True when a per-character rule names `c`.
  bool Names(std::int32_t c) const {
    return c >= 0 && c < kCharacterLimit && ((named_[static_cast<std::size_t>(c) / 64] >> (c % 64)) & 1U) != 0;
  }
  // The rules restricted to `chars`, as UTF-8.
  std::string RulesFor(const std::set<std::int32_t>& chars) const;
  // The rules as given.
  const std::string& all() const { return all_; }

 private:
  // Characters of per-character rules lie below this (the planes of CJK ideographs end at U+3FFFF);
  // rules naming one above it are not split.
  static constexpr std::int32_t kCharacterLimit = 0x40000;

  // One rule of `all_`, without its ";": kept as it is, or (`set` > 0) "[chars]→reading" with
  // `set` bytes of characters after the "[".
  struct Rule {
    std::uint32_t begin = 0;
    std::uint32_t size = 0;
    std::uint32_t set = 0;
  };

  std::string all_;
  std::vector<Rule> rules_;
  std::vector<std::uint64_t> named_;  // one bit per character below kCharacterLimit
};

// "Any-Latin; Latin-ASCII" for texts whose characters are all of the Latin, Common, Inherited and
// Han scripts, run as the stages of ICU's own rules (Any-Latin's runs; Han-Latin's NFKC, full
// width to half width, spacing and one reading per character; Latin-ASCII's NFD, mark rule, NFC
// and letters) without ICU's rule engine, so that each character costs a bounded amount: ICU's
// engine tries some 150 of Han-Latin's rules at every Han character. The tables are read from
// ICU's own rule texts; rule texts of another shape give no tables (ICU's own engine reads the
// names then).
class HanToASCII {
 public:
  // The tables of the ICU data this program runs with, or nothing.
  static std::unique_ptr<HanToASCII> Load();
  ~HanToASCII();
  HanToASCII(const HanToASCII&) = delete;
  HanToASCII& operator=(const HanToASCII&) = delete;

  // `text` as "Any-Latin; Latin-ASCII" gives it; empty when a character of `text` is of another
  // script (invalid UTF-8 reads as U+FFFD, as ICU reads it).
  std::optional<std::string> Transliterate(std::string_view text) const;

  // The characters read and written so far, summed over the steps: each step's work is bounded
  // by a constant times its share.
  std::uint64_t work() const { return work_.load(std::memory_order_relaxed); }

  // Puts in ICU's registry a "Han-Latin" that reads by these tables, for Any-Latin on texts that
  // mix Han with other scripts; false when ICU refuses it.
  bool RegisterAsHanLatin() const;

  struct Tables;

 private:
  explicit HanToASCII(std::shared_ptr<const Tables> tables);

  std::shared_ptr<const Tables> tables_;  // shared with the registered "Han-Latin"
  mutable std::atomic<std::uint64_t> work_{0};
};

}  // namespace detail
}  // namespace corvantis::common

#include "common/slug.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/parseerr.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include "common/unicode.hpp"

namespace corvantis::common {
namespace {

struct Case {
  std::string_view name;
  std::string_view slug;
};

TEST(Slug, Table) {
  const Case kCases[] = {
      {"Users & Admins", "users-and-admins"},
      {"users-and-admins", "users-and-admins"},
      {"O'Brien", "obrien"},
      {"O\u2019Brien \"Jr\"", "obrien-jr"},  // the right single quotation mark and double quotes drop
      {"Caf\u00e9 Cr\u00e8me", "cafe-creme"},
      {"mail@home", "mailathome"},
      {"A\u2013B\u2014C", "a-b-c"},  // dashes U+2012 to U+2015 read as "-"
      {"--a__", "a"},
      {"  Top  ", "top"},
      {"a_-_b", "a_-_b"},  // "_" inside stays, only runs of "-" join
      {"a   b", "a-b"},
      {"Sub Folder", "sub-folder"},
      {"A B", "a-b"},
      {"a-b", "a-b"},
      {"v2.1/API", "v2-1-api"},
      {"!?*()[]", ""},  // symbols only
      {"\u2192", ""},   // the path separator never survives
      {"\U0001F680 launch", "launch"},  // symbols ICU cannot spell are symbols
      {"", ""},
      {"\xff\xfe", ""},  // invalid UTF-8 bytes count as symbols
      {"Stra\u00dfe", "strasse"},
      {"\u0417\u0430\u043a\u0430\u0437\u044b", "zakazy"},  // Заказы
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Slug(c.name), c.slug) << c.name;
  }
}

// Folders of non-Latin names must keep distinct slugs: an empty slug would make all of them the
// same folder, and their scenarios would land in one another's folders.
TEST(Slug, NonLatinNamesKeepDistinctNonEmptySlugs) {
  const std::string_view kNames[] = {
      "\u041f\u043e\u043b\u044c\u0437\u043e\u0432\u0430\u0442\u0435\u043b\u0438",  // Пользователи
      "\u0417\u0430\u043a\u0430\u0437\u044b",                                      // Заказы
      "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac",                          // Ελληνικά
      "\u4e2d\u6587\u76ee\u5f55",                                                  // 中文目录
      "\u65e5\u672c\u8a9e",                                                        // 日本語
  };
  std::vector<std::string> slugs;
  for (const std::string_view name : kNames) {
    const std::string slug = Slug(name);
    EXPECT_FALSE(slug.empty()) << name;
    for (const char c : slug) {
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') << name << " " << slug;
    }
    for (const std::string& other : slugs) EXPECT_NE(slug, other) << name;
    slugs.push_back(slug);
  }
}

TEST(Slug, HanReadingsFollowIcu) {
  const Case kCases[] = {
      {"\u65e5\u672c\u8a9e", "ri-ben-yu"},            // 日本語
      {"\u4e2d\u6587\u76ee\u5f55", "zhong-wen-mu-lu"},  // 中文目录
      {"\u91cd\u5e86", "chong-qing"},                  // 重庆: the reading before 庆
      {"\u91cd\u8981", "zhong-yao"},                   // 重要
      {"\u897f\u85cf\u6587", "xi-zang-wen"},          // 西藏文
      {"\u4e1c\u4eac \u30bf\u30ef\u30fc", "dong-jing-tawa"},  // 东京 タワー
      {"API \u65e5\u672c v2", "api-ri-ben-v2"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Slug(c.name), c.slug) << c.name;
  }
}

// The warm-up's thread and the caller's slugs meet at the transliteration's first use.
TEST(Slug, SlugsBesideAWarmUpAreTheSame) {
  {
    const TransliterationWarmUp warm_up("{\"name\": \"\u540d\u524d\"}");
    EXPECT_EQ(Slug("\u65e5\u672c\u8a9e"), "ri-ben-yu");
  }
  const TransliterationWarmUp none("{\"name\": \"plain\"}");
  EXPECT_EQ(Slug("Stra\u00dfe"), "strasse");
}

TEST(Slug, LongNamesAreNotCut) {
  const std::string name(5000, 'x');
  EXPECT_EQ(Slug(name), name);
}

std::unique_ptr<icu::Transliterator> Compile(const std::string& rules) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError error;
  std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createFromRules(
      "Test-Han-Latin", icu::UnicodeString::fromUTF8(rules), UTRANS_FORWARD, error, status));
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status) << " at " << error.offset;
  return t;
}

std::string Apply(icu::Transliterator& t, const std::string& text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  t.transliterate(unicode);
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

// Characters of the Han rules, found by walking the CJK blocks with a seeded generator.
std::vector<std::int32_t> SomeNamedCharacters(const detail::HanLatinRules& rules, std::mt19937& random, std::size_t count) {
  std::uniform_int_distribution<std::int32_t> block(0, 2);
  std::vector<std::int32_t> found;
  while (found.size() < count) {
    std::int32_t c = 0;
    switch (block(random)) {
      case 0: c = std::uniform_int_distribution<std::int32_t>(0x4E00, 0x9FFF)(random); break;
      case 1: c = std::uniform_int_distribution<std::int32_t>(0x3400, 0x4DBF)(random); break;
      default: c = std::uniform_int_distribution<std::int32_t>(0x20000, 0x2FFFF)(random); break;
    }
    if (rules.Names(c)) found.push_back(c);
  }
  return found;
}

// Texts of the given characters mixed with the context rules' characters, other scripts,
// Han punctuation, ASCII and spaces.
std::vector<std::string> Texts(const std::vector<std::int32_t>& han, std::mt19937& random, std::size_t count) {
  const std::vector<std::string> others = {
      " ", " ", "x", "API", "7", "\u3001", "\u3002", "\u00b7", "\u85cf", "\u6587", "\u91cd", "\u5e86",
      "\u6c88", "\u9633", "\u79d8", "\u9c81", "\u30bf\u30ef\u30fc", "\u3072\u3089", "\uc11c\uc6b8",
      "\u0395\u03bb", "\u0440\u0443\u0441", "caf\u00e9", "\u3007", "\u3005"};
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    const int pieces = std::uniform_int_distribution<int>(1, 8)(random);
    for (int p = 0; p < pieces; ++p) {
      if (!han.empty() && std::uniform_int_distribution<int>(0, 2)(random) != 0) {
        AppendRune(text, han[std::uniform_int_distribution<std::size_t>(0, han.size() - 1)(random)]);
      } else {
        text += others[std::uniform_int_distribution<std::size_t>(0, others.size() - 1)(random)];
      }
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

// The split itself: the rules restricted to some characters read every text of those characters
// as the whole rules do.
TEST(HanLatinRules, RulesForSomeCharactersReadTheirTextsAsTheWholeRules) {
  const std::optional<detail::HanLatinRules> rules = detail::HanLatinRules::Load();
  ASSERT_TRUE(rules) << "ICU's Han-Latin rules were not found or not understood";
  std::unique_ptr<icu::Transliterator> whole = Compile(rules->all());
  ASSERT_TRUE(whole);
  std::mt19937 random(20261215);
  for (int round = 0; round < 40; ++round) {
    const std::vector<std::int32_t> han = SomeNamedCharacters(*rules, random, 1 + round % 25);
    std::set<std::int32_t> chars(han.begin(), han.end());
    for (const std::int32_t c : {0x85cf, 0x6587, 0x91cd, 0x5e86, 0x6c88, 0x9633, 0x79d8, 0x9c81, 0x3007, 0x3005}) {
      if (rules->Names(c)) chars.insert(c);
    }
    std::unique_ptr<icu::Transliterator> part = Compile(rules->RulesFor(chars));
    ASSERT_TRUE(part);
    for (const std::string& text : Texts(han, random, 25)) {
      EXPECT_EQ(Apply(*part, text), Apply(*whole, text)) << text;
    }
  }
}

TEST(HanLatinRules, UnknownShapesAreRefused) {
  EXPECT_TRUE(detail::HanLatinRules::Parse("::Han-Spacedhan();[\u4e00\u4e01]\u2192x;"));
  const char* const kRefused[] = {
      "",
      "::Han-Spacedhan();",                          // no rule of one reading per character
      "[\u4e00]\u2192y",                            // no final ";"
      "[\u4e00]\u2192'y;';",                        // a quoted ";"
      "# note\n[\u4e00]\u2192y;",                  // a comment
      "[\u4e00]\u2192y\\;;",                       // an escaped ";"
  };
  for (const char* rules : kRefused) EXPECT_FALSE(detail::HanLatinRules::Parse(rules)) << rules;
  // A set with syntax in it is kept as it is, not split.
  const auto ranged = detail::HanLatinRules::Parse("[\u4e00-\u4e05]\u2192a;[\u4e06]\u2192b;");
  ASSERT_TRUE(ranged);
  EXPECT_FALSE(ranged->Names(0x4e01));
  EXPECT_EQ(ranged->RulesFor({}), "[\u4e00-\u4e05]\u2192a;");
}

// The slug's transliteration, which compiles Han-Latin anew as names bring new characters and
// at last whole, against Any-Latin over ICU's whole rules.
TEST(HanLatinRules, SlugTransliterationMatchesTheWholeRules) {
  const std::optional<detail::HanLatinRules> rules = detail::HanLatinRules::Load();
  ASSERT_TRUE(rules);
  std::mt19937 random(151226);
  // A few characters met again and again, then more than the recompilations allow.
  std::vector<std::string> texts = Texts(SomeNamedCharacters(*rules, random, 40), random, 300);
  for (const std::string& text : Texts(SomeNamedCharacters(*rules, random, 400), random, 300)) texts.push_back(text);

  UErrorCode status = U_ZERO_ERROR;
  UParseError error;
  icu::Transliterator::registerInstance(icu::Transliterator::createFromRules(
      "Han-Latin", icu::UnicodeString::fromUTF8(rules->all()), UTRANS_FORWARD, error, status));
  ASSERT_TRUE(U_SUCCESS(status));
  std::unique_ptr<icu::Transliterator> reference(
      icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
  ASSERT_TRUE(U_SUCCESS(status));
  std::vector<std::string> expected;
  for (const std::string& text : texts) expected.push_back(Apply(*reference, text));

  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(detail::TransliterateToASCII(texts[i]), expected[i]) << texts[i];
  }
}


// Every character outside ASCII of the Latin, Common and Inherited scripts.
std::vector<std::int32_t> LatinSideCharacters() {
  std::vector<std::int32_t> chars;
  for (std::int32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    if (u_isdefined(c) && (script == USCRIPT_LATIN || script == USCRIPT_COMMON || script == USCRIPT_INHERITED)) chars.push_back(c);
  }
  return chars;
}

// ICU's own "Any-Latin; Latin-ASCII", over the whole Han-Latin rules whatever the slugs have
// registered before.
icu::Transliterator& Reference() {
  static const std::unique_ptr<icu::Transliterator> reference = [] {
    const std::optional<detail::HanLatinRules> rules = detail::HanLatinRules::Load();
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    if (rules) {
      icu::Transliterator::registerInstance(icu::Transliterator::createFromRules(
          "Han-Latin", icu::UnicodeString::fromUTF8(rules->all()), UTRANS_FORWARD, error, status));
    }
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    // Any-Latin takes Han-Latin from the registry at its first Han text: now, before the slugs
    // register rules of their own.
    if (made) Apply(*made, "\u4e00");
    return made;
  }();
  return *reference;
}

// Every character Han-Latin's stages can touch: Han, ideographs, and the wide forms NFKC reads.
std::vector<std::int32_t> HanSideCharacters() {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet set(
      u"[[:sc=Han:][:Ideographic:][\u3192-\u319F\u3220-\u3247\u3280-\u32B0\u32C0-\u32CB\u3358-\u3370"
      u"\u337B-\u337F\u33E0-\u33FE\U0001F210-\U0001F212\U0001F214-\U0001F23A\U0001F240-\U0001F248\U0001F250\U0001F251]]",
      status);
  EXPECT_TRUE(U_SUCCESS(status));
  std::vector<std::int32_t> chars;
  for (std::int32_t i = 0; i < set.getRangeCount(); ++i) {
    for (UChar32 c = set.getRangeStart(i); c <= set.getRangeEnd(i); ++c) chars.push_back(c);
  }
  return chars;
}

// Compares the tables' reading of `texts` with ICU's, and the slug's transliteration too; a text
// of other scripts must be refused by the tables. Reports the first mismatches only.
void ExpectReadAsICU(const detail::HanToASCII& native, const std::vector<std::string>& texts) {
  int mismatches = 0;
  for (const std::string& text : texts) {
    const std::string expected = Apply(Reference(), text);
    const std::optional<std::string> got = native.Transliterate(text);
    const std::string slug_road = detail::TransliterateToASCII(text);
    if (got && *got != expected && ++mismatches <= 20) ADD_FAILURE() << text << ": " << *got << " != " << expected;
    if (slug_road != expected && ++mismatches <= 20) ADD_FAILURE() << text << ": slug " << slug_road << " != " << expected;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(HanToASCII, ThisICUsRulesHaveTheShapesItReads) { EXPECT_NE(detail::HanToASCII::Load(), nullptr); }

// Each character alone, and runs of neighbouring characters, plain and with the separators the
// spacing rules look at.
TEST(HanToASCII, EveryHanCharacterReadsAsICU) {
  const std::unique_ptr<detail::HanToASCII> native = detail::HanToASCII::Load();
  ASSERT_NE(native, nullptr);
  const std::vector<std::int32_t> chars = HanSideCharacters();
  ASSERT_GT(chars.size(), 90000U);
  std::vector<std::string> texts;
  for (const std::int32_t c : chars) {
    std::string one;
    AppendRune(one, c);
    texts.push_back(one);
  }
  const std::string kSeparators[] = {"", "", " ", "a", "1", "\u3001", "\uff0c", "\u300c", "\u0301"};
  for (std::size_t start = 0; start < chars.size(); start += 48) {
    const std::string& separator = kSeparators[(start / 48) % std::size(kSeparators)];
    std::string run;
    for (std::size_t k = start; k < chars.size() && k < start + 48; ++k) {
      AppendRune(run, chars[k]);
      run += separator;
    }
    texts.push_back(run);
  }
  ExpectReadAsICU(*native, texts);
}

// Every character of the Latin, Common and Inherited scripts beside Han characters, where the
// tables rather than the Latin road read it.
TEST(HanToASCII, EveryLatinSideCharacterBesideHanReadsAsICU) {
  const std::unique_ptr<detail::HanToASCII> native = detail::HanToASCII::Load();
  ASSERT_NE(native, nullptr);
  std::vector<std::string> texts;
  const std::string kHan[] = {"\u4e2d", "\u6587", "\u85cf", "\u3007", "\U00020000"};
  std::size_t turn = 0;
  for (const std::int32_t c : LatinSideCharacters()) {
    std::string one;
    AppendRune(one, c);
    const std::string& han = kHan[turn++ % std::size(kHan)];
    texts.push_back(han + one);
    texts.push_back("a" + one + han + one + "1" + one);
  }
  ExpectReadAsICU(*native, texts);
}

// Han beside Latin letters, digits, marks, punctuation, full-width and enclosed forms, the
// characters of the rules with context, other scripts and bytes that are not UTF-8.
TEST(HanToASCII, MixedTextsReadAsICU) {
  const std::unique_ptr<detail::HanToASCII> native = detail::HanToASCII::Load();
  ASSERT_NE(native, nullptr);
  const std::vector<std::int32_t> han = HanSideCharacters();
  const std::vector<std::string> pieces = {
      " ", "  ", "a", "Z", "x7", "API", "\u00e9", "e\u0301", "\u0301", "\u0304\u0304", "\u0903", "1", "42",
      ".", ",", "!", "?", ";", ":", "(", ")", "[", "-", "_", "'", "\u3000", "\uff61", "\u3001", "\u3002",
      "\uff0c", "\uff01", "\uff1f", "\uff08", "\uff09", "\uff21", "\uff41", "\uff11", "\uff5e", "\uffe5",
      "\uff76\uff9e", "\u300c", "\u300d", "\u300e", "\u3010", "\u201c", "\u201d", "\u2018", "\u00ab",
      "\u00bb", "\u3220", "\u3280", "\U0001F210", "\U0001F250", "\uf900", "\u2f00", "\u3007", "\u3005",
      "\u85cf", "\u6587", "\u85cf \u6587", "\u85cf  \u6587", "\u91cd", "\u5e86", "\u91cd \u5e86", "\u6c88",
      "\u9633", "\u79d8", "\u9c81", "\u2160", "\u00aa", "\u212a", "\u00bd", "\u2192", "\U0001F680",
      "\xff", "\xe4\xb8", "\u3072\u3089", "\u30bf\u30ef\u30fc", "\uc11c\uc6b8", "\u0395\u03bb",
      "\u0440\u0443\u0441", "\u0e01", "\U000323af", "\U0002ebe0"};
  std::mt19937 random(20261216);
  std::vector<std::string> texts;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int length = std::uniform_int_distribution<int>(1, 12)(random);
    for (int k = 0; k < length; ++k) {
      if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
        AppendRune(text, han[std::uniform_int_distribution<std::size_t>(0, han.size() - 1)(random)]);
      } else {
        text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
      }
    }
    texts.push_back(std::move(text));
  }
  ExpectReadAsICU(*native, texts);
}

// Folder names of many distinct Han characters, a number first.
std::vector<std::string> ManyHanNames(int names, int chars) {
  std::vector<std::string> out;
  for (int name_idx = 0; name_idx < names; ++name_idx) {
    std::string name = std::to_string(name_idx);
    for (int char_idx = 0; char_idx < chars; ++char_idx) AppendRune(name, 0x4e00 + (name_idx * 7 + char_idx) % 20000);
    out.push_back(std::move(name));
  }
  return out;
}

// Twice the characters, twice the work, whatever characters come; and no such name goes to ICU's
// engine, whose cost per character grows with the rules a character's bucket holds.
TEST(HanToASCII, WorkGrowsWithTheCharactersAlone) {
  const std::unique_ptr<detail::HanToASCII> native = detail::HanToASCII::Load();
  ASSERT_NE(native, nullptr);
  const auto work = [&](int chars) {
    const std::uint64_t before = native->work();
    for (const std::string& name : ManyHanNames(60, chars)) EXPECT_TRUE(native->Transliterate(name));
    return native->work() - before;
  };
  const std::uint64_t half = work(350);
  const std::uint64_t whole = work(700);
  EXPECT_GE(whole * 10, half * 19);
  EXPECT_LE(whole * 10, half * 21);

  const std::uint64_t engine = detail::TextsReadByICUsEngine();
  for (const std::string& name : ManyHanNames(60, 700)) EXPECT_FALSE(Slug(name).empty());
  EXPECT_EQ(detail::TextsReadByICUsEngine(), engine);
  EXPECT_EQ(Slug("\u65e5\u672c\u8a9e\u306e\u540d\u524d"), "ri-ben-yuno-ming-qian");  // Hiragana: ICU's engine
  EXPECT_EQ(detail::TextsReadByICUsEngine(), engine + 1);
}

// Names in the Latin, Common and Inherited scripts only are read without Any-Latin: every such
// character, alone and beside letters, digits, marks and symbols, and random texts of them, read
// as Any-Latin reads them.
TEST(Slug, LatinCommonAndInheritedTextsReadAsAnyLatin) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> reference(
      icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
  ASSERT_TRUE(U_SUCCESS(status));
  const std::vector<std::int32_t> chars = LatinSideCharacters();
  ASSERT_GT(chars.size(), 5000U);
  const std::vector<std::string> around = {"", "a", "1", "\u00e9", "\u2714", "\u0301", " "};
  std::mt19937 random(161226);
  std::vector<std::string> texts;
  for (const std::int32_t c : chars) {
    std::string one;
    AppendRune(one, c);
    const std::string& before = around[std::uniform_int_distribution<std::size_t>(0, around.size() - 1)(random)];
    texts.push_back(one);
    texts.push_back(before + one + "x" + one);
  }
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    const int length = std::uniform_int_distribution<int>(1, 6)(random);
    for (int k = 0; k < length; ++k) {
      if (std::uniform_int_distribution<int>(0, 3)(random) == 0) {
        text += around[std::uniform_int_distribution<std::size_t>(0, around.size() - 1)(random)];
      } else {
        AppendRune(text, chars[std::uniform_int_distribution<std::size_t>(0, chars.size() - 1)(random)]);
      }
    }
    texts.push_back(text);
  }
  int mismatches = 0;
  for (const std::string& text : texts) {
    const std::string expected = Apply(*reference, text);
    const std::string got = detail::TransliterateToASCII(text);
    if (got != expected && ++mismatches <= 20) ADD_FAILURE() << text << ": " << got << " != " << expected;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace corvantis::common

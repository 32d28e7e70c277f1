#include "randoms/randoms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "common/json-writer.hpp"

namespace corvantis::randoms {
namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

bool AllOf(const std::string& text, std::string_view allowed) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return allowed.find(c) != std::string_view::npos; });
}

TEST(RandomInt, BoundsAndMessages) {
  struct Case {
    std::int64_t min;
    std::int64_t max;
    std::string failure;  // empty: succeeds
  };
  const Case kCases[] = {
      {5, 2, "randoms.Int(): provided min: 5 is greater than provided max: 2"},
      {3, -1, "randoms.Int(): provided min: 3 is greater than provided max: -1"},  // a set max is checked first
      {-1, 0, "randoms.Int(): negative min is not supported. provided with -1"},
      {-5, 3, "randoms.Int(): negative min is not supported. provided with -5"},
      {0, -1, "randoms.Int(): negative max is not supported. provided with -1"},
      {std::numeric_limits<std::int64_t>::min(), 0,
       "randoms.Int(): negative min is not supported. provided with -9223372036854775808"},
  };
  Generator generator(7);
  Random random(generator);
  for (const auto& c : kCases) {
    auto got = random.Int({c.min, c.max, ""});
    EXPECT_EQ(got.failure.Text(), c.failure) << c.min << " " << c.max;
    EXPECT_EQ(got.value, 0) << c.min << " " << c.max;
  }
}

TEST(RandomInt, EqualBoundsGiveThemAtOnce) {
  Generator generator(7);
  Random random(generator);
  for (std::int64_t bound : {std::int64_t{3}, std::int64_t{-4}, kInt64Max}) {
    auto got = random.Int({bound, bound, ""});
    ASSERT_TRUE(got.ok()) << got.failure.Text();
    EXPECT_EQ(got.value, bound);
  }
}

TEST(RandomInt, DrawsCoverTheWholeRange) {
  Generator generator(11);
  Random random(generator);
  std::set<std::int64_t> seen;
  for (int draw_idx = 0; draw_idx < 2000; ++draw_idx) {
    auto got = random.Int({2, 9, ""});
    ASSERT_TRUE(got.ok());
    ASSERT_GE(got.value, 2);
    ASSERT_LE(got.value, 9);
    seen.insert(got.value);
  }
  EXPECT_EQ(seen, (std::set<std::int64_t>{2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(RandomInt, OpenBounds) {
  Generator generator(13);
  Random random(generator);
  bool above_int32 = false;
  for (int draw_idx = 0; draw_idx < 200; ++draw_idx) {
    auto any = random.Int({0, 0, ""});  // any non-negative integer
    ASSERT_TRUE(any.ok());
    ASSERT_GE(any.value, 0);
    above_int32 = above_int32 || any.value > std::numeric_limits<std::int32_t>::max();

    auto from_min = random.Int({5, 0, ""});  // no upper bound
    ASSERT_TRUE(from_min.ok());
    ASSERT_GE(from_min.value, 5);

    auto near_top = random.Int({kInt64Max - 1, 0, ""});  // min plus a draw must not overflow
    ASSERT_TRUE(near_top.ok());
    ASSERT_GE(near_top.value, kInt64Max - 1);

    auto up_to = random.Int({0, 3, ""});
    ASSERT_TRUE(up_to.ok());
    ASSERT_GE(up_to.value, 0);
    ASSERT_LE(up_to.value, 3);

    auto full = random.Int({0, kInt64Max, ""});
    ASSERT_TRUE(full.ok());
    ASSERT_GE(full.value, 0);
  }
  EXPECT_TRUE(above_int32);
}

TEST(RandomFloat, Ranges) {
  Generator generator(17);
  Random random(generator);
  auto two = random.Float({2, 2, ""});
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two.value, 2.0);
  // Bounds Int rejects give 0 and no failure.
  for (auto bounds : {std::pair<std::int64_t, std::int64_t>{0, 0}, {5, 0}, {-1, 3},
                      {0, std::numeric_limits<std::int64_t>::min()}}) {
    auto zero = random.Float({bounds.first, bounds.second, ""});
    EXPECT_TRUE(zero.ok()) << bounds.first << " " << bounds.second;
    EXPECT_EQ(zero.value, 0.0) << bounds.first << " " << bounds.second;
  }
  for (int draw_idx = 0; draw_idx < 500; ++draw_idx) {
    auto one_to_five = random.Float({1, 5, ""});
    ASSERT_TRUE(one_to_five.ok());
    ASSERT_GE(one_to_five.value, 1.0);
    ASSERT_LT(one_to_five.value, 5.0);
    // From 0 to 1 the integer part is 0, not an unbounded draw.
    auto unit = random.Float({0, 1, ""});
    ASSERT_TRUE(unit.ok());
    ASSERT_GE(unit.value, 0.0);
    ASSERT_LT(unit.value, 1.0);
  }
}

TEST(RandomString, Shapes) {
  Generator generator(19);
  Random random(generator);
  for (int draw_idx = 0; draw_idx < 50; ++draw_idx) {
    auto digits = random.String({0, 0, 10, "123456789", ""});
    ASSERT_TRUE(digits.ok());
    ASSERT_EQ(digits.value.size(), 10u);
    ASSERT_TRUE(AllOf(digits.value, "123456789")) << digits.value;

    auto drawn = random.String({});  // 5 to 10 for the minimum, up to 100 for the maximum
    ASSERT_TRUE(drawn.ok());
    ASSERT_GE(drawn.value.size(), 5u);
    ASSERT_LE(drawn.value.size(), 100u);
    ASSERT_TRUE(AllOf(drawn.value, kDefaultPool)) << drawn.value;

    auto bounded = random.String({3, 6, 0, "", ""});
    ASSERT_TRUE(bounded.ok());
    ASSERT_GE(bounded.value.size(), 3u);
    ASSERT_LE(bounded.value.size(), 6u);

    auto upper = random.String({0, 0, 20, "", "uppercase"});
    ASSERT_TRUE(upper.ok());
    ASSERT_TRUE(AllOf(upper.value, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890")) << upper.value;

    auto lower = random.String({0, 0, 20, "ABC", "lowercase"});
    ASSERT_TRUE(lower.ok());
    ASSERT_TRUE(AllOf(lower.value, "abc")) << lower.value;

    auto ignored = random.String({0, 0, 20, "", "Uppercase"});
    ASSERT_TRUE(ignored.ok());
    ASSERT_TRUE(AllOf(ignored.value, kDefaultPool)) << ignored.value;
  }
  auto negative = random.String({0, 0, -3, "", ""});
  EXPECT_TRUE(negative.ok());
  EXPECT_EQ(negative.value, "");
  auto single = random.String({0, 0, 4, "x", ""});
  EXPECT_EQ(single.value, "xxxx");
}

TEST(RandomString, PoolIsTakenByteByByte) {
  Generator generator(23);
  Random random(generator);
  const std::string pool = "\xC3\xA9";  // one character, two bytes
  std::set<char> seen;
  for (int draw_idx = 0; draw_idx < 100; ++draw_idx) {
    auto got = random.String({0, 0, 1, pool, ""});
    ASSERT_TRUE(got.ok());
    ASSERT_EQ(got.value.size(), 1u);
    seen.insert(got.value[0]);
  }
  EXPECT_EQ(seen, (std::set<char>{pool[0], pool[1]}));
}

TEST(RandomString, Failures) {
  struct Case {
    TemplateStringSettings settings;
    std::string failure;
  };
  const Case kCases[] = {
      {{0, 8, 4, "", ""}, "randoms.String(): provided with both length: 4 and min: 0 and/or max: 8 length"},
      {{2, 0, 4, "", ""}, "randoms.String(): provided with both length: 4 and min: 2 and/or max: 0 length"},
      {{101, 0, 0, "", ""}, "randoms.Int(): provided min: 101 is greater than provided max: 100"},
      {{0, -2, 0, "", ""}, "randoms.Int(): negative max is not supported. provided with -2"},
      {{-1, 5, 0, "", ""}, "randoms.Int(): negative min is not supported. provided with -1"},
      {{0, 0, Random::kMaxStringLength + 1, "", ""},
       "randoms.String(): length 1048577 is above the limit of 1048576"},
      {{Random::kMaxStringLength + 1, Random::kMaxStringLength + 1, 0, "", ""},
       "randoms.String(): length 1048577 is above the limit of 1048576"},  // a drawn length is capped too
  };
  Generator generator(29);
  Random random(generator);
  for (const auto& c : kCases) {
    auto got = random.String(c.settings);
    EXPECT_EQ(got.failure.Text(), c.failure);
    EXPECT_EQ(got.value, "THIS_SHOULD_NOT_BE_USED");
  }
}

// Every draw once made a generator seeded from the clock, so draws within one tick repeated.
TEST(RandomString, DrawsInATightLoopDiffer) {
  Random random;  // the process-wide generator
  std::set<std::string> seen;
  for (int draw_idx = 0; draw_idx < 100; ++draw_idx) {
    auto got = random.String({0, 0, 10, "123456789", ""});
    ASSERT_TRUE(got.ok());
    seen.insert(got.value);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(RandomEmail, GivenDomain) {
  Generator generator(31);
  Random random(generator);
  bool saw_hyphen = false;
  for (int draw_idx = 0; draw_idx < 5000 && !saw_hyphen; ++draw_idx) {
    auto got = random.Email({{"x.io"}});
    ASSERT_TRUE(got.ok());
    const auto at = got.value.find('@');
    ASSERT_NE(at, std::string::npos) << got.value;
    EXPECT_EQ(got.value.substr(at), "@x.io");
    const auto local = got.value.substr(0, at);
    ASSERT_TRUE(AllOf(local, "abcdefghijklmnopqrstuvwxyz-")) << got.value;
    saw_hyphen = local.find('-') != std::string::npos;
  }
  EXPECT_TRUE(saw_hyphen) << "no two-word name drawn";
}

TEST(RandomEmail, MadeUpDomain) {
  Generator generator(37);
  Random random(generator);
  std::set<std::string> companies;
  for (auto name : CompanyNames) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    companies.insert(lower);
  }
  for (int draw_idx = 0; draw_idx < 200; ++draw_idx) {
    auto got = random.Email({});
    ASSERT_TRUE(got.ok());
    const auto domain = got.value.substr(got.value.find('@') + 1);
    const auto dot = domain.rfind('.');
    ASSERT_NE(dot, std::string::npos) << got.value;
    EXPECT_TRUE(companies.count(domain.substr(0, dot))) << got.value;
    EXPECT_NE(std::find(TLDs.begin(), TLDs.end(), domain.substr(dot)), TLDs.end()) << got.value;
  }
}

TEST(RandomBool, GivesBoth) {
  Generator generator(41);
  Random random(generator);
  int trues = 0;
  for (int draw_idx = 0; draw_idx < 1000; ++draw_idx) trues += random.Bool() ? 1 : 0;
  EXPECT_GT(trues, 400);
  EXPECT_LT(trues, 600);
}

TEST(RandomTables, FirstNames) {
  EXPECT_EQ(FirstNames.size(), 4946u);
  EXPECT_TRUE(std::is_sorted(FirstNames.begin(), FirstNames.end()));
  EXPECT_EQ(std::adjacent_find(FirstNames.begin(), FirstNames.end()), FirstNames.end()) << "a name twice";
  std::vector<std::string_view> two_words;
  for (auto name : FirstNames) {
    ASSERT_FALSE(name.empty());
    ASSERT_TRUE(AllOf(std::string(name), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ")) << name;
    if (name.find(' ') != std::string_view::npos) two_words.push_back(name);
  }
  EXPECT_EQ(two_words, (std::vector<std::string_view>{"Anna Mae", "Billie Jo", "Lee Ann", "Mary Ann", "Mary Jo"}));
}

TEST(RandomTables, CompanyNamesAreDomainLabels) {
  EXPECT_EQ(CompanyNames.size(), 75u);
  int lower_case = 0;
  int hyphenated = 0;
  for (auto name : CompanyNames) {
    const std::string text(name);
    ASSERT_FALSE(text.empty());
    ASSERT_LE(text.size(), 63u) << text;
    ASSERT_TRUE(AllOf(text, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-")) << text;
    ASSERT_NE(text.front(), '-') << text;
    ASSERT_NE(text.back(), '-') << text;
    if (AllOf(text, "abcdefghijklmnopqrstuvwxyz0123456789-")) ++lower_case;
    if (text.find('-') != std::string::npos) ++hyphenated;
  }
  EXPECT_GT(lower_case, 0);
  EXPECT_GT(hyphenated, 0);
}

TEST(RandomTables, TLDs) {
  ASSERT_EQ(TLDs.size(), 273u);
  EXPECT_EQ(TLDs.front(), ".ac");
  const auto countries_end = TLDs.begin() + 252;
  EXPECT_EQ(*(countries_end - 1), ".zw");
  EXPECT_TRUE(std::is_sorted(TLDs.begin(), countries_end));
  EXPECT_EQ(std::adjacent_find(TLDs.begin(), countries_end), countries_end);
  for (auto it = TLDs.begin(); it != countries_end; ++it) ASSERT_EQ(it->size(), 3u) << *it;
  for (auto historic : {".an", ".cs", ".dd", ".tp", ".yu"}) {
    EXPECT_NE(std::find(TLDs.begin(), countries_end, historic), countries_end) << historic;
  }
  const std::vector<std::string_view> generic(countries_end, TLDs.end());
  EXPECT_EQ(generic, (std::vector<std::string_view>{".aero", ".asia", ".biz", ".cat", ".com", ".coop", ".info",
                                                    ".int", ".jobs", ".mobi", ".museum", ".name", ".net", ".org",
                                                    ".pro", ".tel", ".travel", ".xxx", ".edu", ".gov", ".mil"}));
  EXPECT_EQ(kDefaultPool, "abcdefghijklmnopqrstuvwxyz1234567890");
}

TEST(RandomSettings, JsonLeavesOutEmptyAndZero) {
  const common::JsonWriterOptions compact{0, true};
  struct Case {
    std::string got;
    std::string want;
  };
  const Case kCases[] = {
      {*common::ToJson(TemplateNumberSettings{}, compact), "{}"},
      {*common::ToJson(TemplateNumberSettings{-3, 7, "INT"}, compact), R"({"min":-3,"max":7,"type":"INT"})"},
      {*common::ToJson(TemplateStringSettings{}, compact), "{}"},
      {*common::ToJson(TemplateStringSettings{1, 0, 0, "ab<", "uppercase"}, compact),
       R"({"minLength":1,"pool":"ab\u003c","transform":"uppercase"})"},
      {*common::ToJson(TemplateStringSettings{0, 9, 4, "", ""}, compact), R"({"maxLength":9,"length":4})"},
      {*common::ToJson(TemplateEmailSettings{}, compact), "{}"},
      {*common::ToJson(TemplateEmailSettings{{"a.io", "b.dev"}}, compact), R"({"domains":["a.io","b.dev"]})"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.got, c.want);
}

TEST(RandomSettings, ReadsJson) {
  TemplateNumberSettings number{1, 2, "FLOAT"};
  ASSERT_TRUE(number.UnmarshalJSON(R"({"max":9,"type":null,"other":true})").IsNone());
  EXPECT_EQ(number.Min, 1);  // absent keys leave their field
  EXPECT_EQ(number.Max, 9);
  EXPECT_EQ(number.Type, "FLOAT");  // so do null ones

  TemplateStringSettings text;
  ASSERT_TRUE(text.UnmarshalJSON(R"({"minLength":2,"maxLength":9223372036854775807,"length":0,"pool":"xy",)"
                                 R"("transform":"lowercase"})")
                  .IsNone());
  EXPECT_EQ(text.MinLength, 2);
  EXPECT_EQ(text.MaxLength, kInt64Max);
  EXPECT_EQ(text.Pool, "xy");
  EXPECT_EQ(text.Transform, "lowercase");

  TemplateEmailSettings email;
  ASSERT_TRUE(email.UnmarshalJSON(R"({"domains":["a.io",null,"b.io"]})").IsNone());
  EXPECT_EQ(email.Domains, (std::vector<std::string>{"a.io", "b.io"}));
  ASSERT_TRUE(email.UnmarshalJSON("null").IsNone());
  EXPECT_EQ(email.Domains.size(), 2u);
}

TEST(RandomSettings, RejectsBadJson) {
  struct Case {
    std::string json;
    std::string failure;
  };
  const Case kCases[] = {
      {"{", "json: invalid TemplateNumberSettings document"},
      {"[1]", "json: cannot unmarshal array into a value of type TemplateNumberSettings"},
      {R"({"min":"1"})", "json: cannot unmarshal string into field TemplateNumberSettings.min of type int64"},
      {R"({"min":1.5})", "json: cannot unmarshal number into field TemplateNumberSettings.min of type int64"},
      {R"({"max":9223372036854775808})",
       "json: cannot unmarshal number into field TemplateNumberSettings.max of type int64"},
      {R"({"type":3})", "json: cannot unmarshal number into field TemplateNumberSettings.type of type string"},
  };
  for (const auto& c : kCases) {
    TemplateNumberSettings settings;
    EXPECT_EQ(settings.UnmarshalJSON(c.json).Text(), c.failure) << c.json;
  }
  TemplateEmailSettings email;
  EXPECT_EQ(email.UnmarshalJSON(R"({"domains":"a.io"})").Text(),
            "json: cannot unmarshal string into field TemplateEmailSettings.domains of type []string");
  EXPECT_EQ(email.UnmarshalJSON(R"({"domains":["a.io",2]})").Text(),
            "json: cannot unmarshal number into field TemplateEmailSettings.domains of type string");
  EXPECT_TRUE(email.Domains.empty());  // a failed read leaves the list as it was
}

}  // namespace
}  // namespace corvantis::randoms

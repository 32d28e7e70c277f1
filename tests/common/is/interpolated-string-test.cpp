#include "common/is/interpolated-string.hpp"

#include <gtest/gtest.h>

#include "common/common.hpp"

namespace corvantis::common::is {
namespace {

TEST(ExttractPlaceholders, OutermostSpansInTextOrder) {
  struct Case {
    std::string_view text;
    std::vector<ExtractedPlaceholder> spans;
  };
  const Case kCases[] = {
      {"", {}},
      {"no braces", {}},
      {"{{}}", {}},  // nothing between the braces
      {"{{a}}", {{"{{a}}", 0, 4}}},
      {"x{{ab}}y", {{"{{ab}}", 1, 6}}},
      {"{{a}}{{b}}", {{"{{a}}", 0, 4}, {"{{b}}", 5, 9}}},               // back to back
      {"{{a{{b}}c}}", {{"{{a{{b}}c}}", 0, 10}}},                         // an inner pair stays inside
      {"{{ {{a}}", {}},                                                  // never closed: all later pairs are inner
      {"{{a}} {{", {{"{{a}}", 0, 4}}},                                   // an unclosed opening after it
      {"}}{{a}}", {{"{{a}}", 2, 6}}},                                    // a closing pair with nothing open
      {"{{{a}}}", {{"{{{a}}", 0, 5}}},                                   // the last brace stays outside
      {"{{a}}}}", {{"{{a}}", 0, 4}}},
      {"{a}} {{b}", {}},
      {"\xc3\xa9{{a}}", {{"{{a}}", 2, 6}}},                              // offsets count bytes
      {"{{}}{{a}}", {{"{{a}}", 4, 8}}},
      {"{{x=}}}}", {{"{{x=}}", 0, 5}}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ExttractPlaceholders(c.text), c.spans) << c.text;
  }
}

TEST(ExttractPlaceholders, MegabyteOfBracesInOnePass) {
  constexpr std::size_t kHalf = std::size_t{1} << 19;
  // Half a megabyte of openings nested around one key, closed by as many closings: one span.
  const std::string nested = std::string(kHalf, '{') + "a" + std::string(kHalf, '}');
  const auto whole = ExttractPlaceholders(nested);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].Start, 0);
  EXPECT_EQ(whole[0].End, static_cast<std::int64_t>(nested.size()) - 1);
  // Without the last closing pair every span stays open: nothing.
  EXPECT_TRUE(ExttractPlaceholders(nested.substr(0, nested.size() - 2)).empty());

  // Many short spans, each followed by a stray closing brace.
  std::string flat;
  constexpr std::size_t kSpans = (std::size_t{1} << 20) / 6;
  for (std::size_t idx = 0; idx < kSpans; ++idx) flat += "{{k}}}";
  const auto spans = ExttractPlaceholders(flat);
  ASSERT_EQ(spans.size(), kSpans);
  EXPECT_EQ(spans.back().Start, static_cast<std::int64_t>(6 * (kSpans - 1)));
  EXPECT_EQ(spans.back().Placeholder, "{{k}}");
}

TEST(InterpolatedString, KeepsSourceAndEveryPlaceholder) {
  const std::string text = "a {{x}} {{%y}} {{=z}} {{fn(1)}} {{$}}";
  const auto interpolated = NewInterpolatedString(text);
  EXPECT_EQ(interpolated->Source(), text);
  const auto& placeholders = interpolated->Placeholders();
  ASSERT_EQ(placeholders.size(), 5u);
  const std::vector<std::pair<std::string, std::int64_t>> want = {
      {"{{x}}", 2}, {"{{%y}}", 8}, {"{{=z}}", 15}, {"{{fn(1)}}", 22}, {"{{$}}", 32}};
  for (std::size_t idx = 0; idx < want.size(); ++idx) {
    EXPECT_EQ(placeholders[idx]->Raw(), want[idx].first);
    EXPECT_EQ(placeholders[idx]->Offset(), want[idx].second);
    EXPECT_FALSE(placeholders[idx]->Options()->HasID()) << want[idx].first;
  }
}

std::vector<std::string> IDs(const XInterpolatedString& interpolated) {
  std::vector<std::string> ids;
  for (const auto& placeholder : interpolated.Placeholders()) ids.push_back(placeholder->Options()->ID());
  return ids;
}

bool IsRandomID(const std::string& id) {
  return id.size() == 10 && id.find_first_not_of("123456789") == std::string::npos;
}

TEST(InterpolatedString, RandomPlaceholdersGetFreshIdentifiers) {
  const std::string text = "{{$String}}{{$Email=_id:55}}{{$tmpl}}{{$number}}{{$Email=_id:}}{{name}}";
  SeedRandomForTesting(11);
  const auto first = IDs(*NewInterpolatedString(text, {true, nullptr}));
  ASSERT_EQ(first.size(), 6u);
  EXPECT_TRUE(IsRandomID(first[0])) << first[0];
  EXPECT_EQ(first[1], "55");
  EXPECT_EQ(first[2], "");  // a template gets nothing from the random step
  EXPECT_TRUE(IsRandomID(first[3])) << first[3];
  EXPECT_NE(first[0], first[3]);
  EXPECT_TRUE(IsRandomID(first[4])) << first[4];  // an empty identifier counts as none
  EXPECT_EQ(first[5], "");
  // Identifiers come from the process-wide generator: the same seed gives the same ones.
  SeedRandomForTesting(11);
  EXPECT_EQ(IDs(*NewInterpolatedString(text, {true, nullptr})), first);
  // Without the flag random placeholders keep what they have.
  EXPECT_EQ(IDs(*NewInterpolatedString(text)), (std::vector<std::string>{"", "55", "", "", "", ""}));
}

TEST(InterpolatedString, OtherPlaceholdersTakeIdentifiersByPrefixedKey) {
  const auto ids = std::make_shared<const std::map<std::string, std::string>>(std::map<std::string, std::string>{
      {"name", "g1"}, {"$tmpl", "t1"}, {"@ref", "r1"}, {"$String", "s1"}});
  const std::string text =
      "{{name}} {{Name}} {{ name}} {{$tmpl}} {{name=_id:own}} {{@ref}} {{$String}} {{name=_id:}}";
  EXPECT_EQ(IDs(*NewInterpolatedString(text, {false, ids})),
            (std::vector<std::string>{"g1", "", "", "t1", "own", "r1", "", "g1"}));
  // The random flag does not stop the look-up for the others.
  const auto both = IDs(*NewInterpolatedString(text, {true, ids}));
  EXPECT_EQ(both[0], "g1");
  EXPECT_TRUE(IsRandomID(both[6])) << both[6];
}

}  // namespace
}  // namespace corvantis::common::is

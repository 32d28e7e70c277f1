/*
 * Checks how a comma-separated text such as "a:1,b:2" becomes a list of named options, and how
 * that list is then read and changed. Most tests build the list through Parse, then look items up
 * by name; Set and SetID return null on success, or an error whose elements run from the outer
 * marker down to the cause. The text returned by Raw is fixed at parsing, so later changes show
 * only through the look-ups. Conversion of single values and the escaping of ":" and "," are
 * checked separately.
 */
#include "common/is/placeholder-options.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/scrambler.hpp"
#include "types/id.hpp"

namespace corvantis::common::is {
namespace {

// A failed parse is recorded without stopping the test, and an empty list is handed back so
// callers can dereference the result without a check.
std::shared_ptr<PlaceholderOptions> Parse(std::string_view text) {
  auto options = NewPlaceholderOptions(text);
  EXPECT_TRUE(options) << text;
  return options ? std::move(options).value() : std::make_shared<PlaceholderOptions>();
}

// Reads through Get, so a repeated name yields its last value. The result is dereferenced at once,
// so don't pass an empty name unless the list holds such an item: Get returns null there.
std::vector<std::string> Names(const XPlaceholderOptions& options, std::vector<std::string_view> names) {
  std::vector<std::string> values;
  for (auto name : names) values.push_back(options.Get(name)->Value());
  return values;
}

TEST(PlaceholderOptions, ParsesItemsInOrder) {
  struct Case {
    std::string_view text;
    // Raw loses its outer spaces but keeps inner blanks and stray commas.
    std::string_view raw;
    std::vector<std::pair<std::string, std::string>> items;  // Name(), Value()
  };
  // Splitting comes before unescaping. "p%2Cq: x%2Cy " holds no bare comma, so it stays one item,
  // divides at ":" and only then becomes "p,q" and "x,y".
  const Case kCases[] = {
      {"", "", {}},
      {" , , ,  ", ", , ,", {}},  // blanks and commas only
      {" , ,a, b:1 ,, ", ", ,a, b:1 ,,", {{"a", ""}, {"b", "1"}}},
      {"a:b:c", "a:b:c", {{"a:b", "c"}}},        // the last ":" divides
      {"a:b%3Ac", "a:b%3Ac", {{"a", "b:c"}}},    // an escaped ":" is no divider
      {"p%2Cq: x%2Cy ", "p%2Cq: x%2Cy", {{"p,q", "x,y"}}},
      {"\ta:1\t", "\ta:1\t", {{"\ta", "1\t"}}},  // only the space is a blank
      {":v", ":v", {{"", "v"}}},
  };
  for (const auto& c : kCases) {
    auto options = Parse(c.text);
    EXPECT_EQ(options->Raw(), c.raw) << c.text;
    std::vector<std::pair<std::string, std::string>> items;
    // Items are collected in the order of this fixed list, not in text order. A new case that uses
    // another name must add it here, or its option is missed.
    for (const auto& name : {std::string("a"), std::string("b"), std::string("a:b"), std::string("p,q"),
                             std::string("\ta"), std::string("")}) {
      for (const auto& option : options->GetMany(name)) items.emplace_back(option->Name(), option->Value());
    }
    EXPECT_EQ(items, c.items) << c.text;
  }
}

// The outer blanks go first, then the bare ":" divides the item, and each side is trimmed and
// unescaped. The "%3A" in the name therefore doesn't divide it.
TEST(PlaceholderOptions, OptionKeepsItsTrimmedItem) {
  auto option = NewPlaceholderOption("  a%3Ab : c%2Cd  ");
  ASSERT_TRUE(option);
  EXPECT_EQ((*option)->Raw(), "a%3Ab : c%2Cd");
  EXPECT_EQ((*option)->Name(), "a:b");
  EXPECT_EQ((*option)->Value(), "c,d");
  EXPECT_TRUE((*option)->HasValue());
}

TEST(PlaceholderOptions, EmptyItemIsRefused) {
  EXPECT_EQ(ErrPlaceholderOptionError().Text(), "ERR_PLACEHOLDER_OPTION_ERROR");
  EXPECT_EQ(ErrPlaceholderOptionEmptyRaw().Text(), "ERR_PLACEHOLDER_OPTION_ERROR: empty raw option was provided");
  EXPECT_TRUE(ErrPlaceholderOptionEmptyRaw().Is(ErrPlaceholderOptionError()));
  auto option = NewPlaceholderOption("");
  ASSERT_FALSE(option);
  EXPECT_EQ(option.error(), ErrPlaceholderOptionEmptyRaw());
}

TEST(PlaceholderOptions, TypedReadings) {
  struct Case {
    std::string_view value;
    bool boolean;
    std::int64_t integer;
    double number;
  };
  // An option with an empty value reads as true, so a bare name works as a flag, yet its numbers
  // are 0. "TRUE" also counts as 1 in both numeric readings. Int needs the whole text to be an
  // integer: "1e3" gives 0 there but 1000 as Float. "0x1p-2" is 1 times 2 to the power -2, hence
  // 0.25.
  const Case kCases[] = {
      {"", true, 0, 0},
      {"TRUE", true, 1, 1},
      {"yes", false, 0, 0},
      {"0", false, 0, 0},
      {"00", false, 0, 0},  // not "0", not "true"
      {"1", true, 1, 1},
      {"+7", false, 7, 7},
      {"-3", false, -3, -3},
      {"1e3", false, 0, 1000},
      {"abc", false, 0, 0},
      {"99999999999999999999", false, 0, 1e20},  // past the 64-bit range as an integer
      {"+-3", false, 0, 0},
      {"1.5", false, 0, 1.5},
      {".5", false, 0, 0.5},
      {"0x1p-2", false, 0, 0.25},
      {"0x10", false, 0, 0},  // a hexadecimal number needs its exponent
      {"1e-400", false, 0, 0},  // too small reads as zero
      {"1e400", false, 0, 0},   // too large is no number
      {"-Inf", false, 0, -std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : kCases) {
    auto option = NewPlaceholderOption("k:" + std::string(c.value));
    ASSERT_TRUE(option) << c.value;
    EXPECT_EQ((*option)->Boolean(), c.boolean) << c.value;
    EXPECT_EQ((*option)->Int(), c.integer) << c.value;
    EXPECT_EQ((*option)->Float(), c.number) << c.value;
  }
  // NaN is unequal to itself, so it can't go through the EXPECT_EQ in the table.
  auto nan = NewPlaceholderOption("k:NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan((*nan)->Float()));
  // A sign in front of "nan" makes it no number, although "-Inf" is accepted with its sign.
  auto signed_nan = NewPlaceholderOption("k:+nan");
  ASSERT_TRUE(signed_nan);
  EXPECT_EQ((*signed_nan)->Float(), 0);
}

using PlaceholderOptionsID = testing::WithTestScrambler;

TEST_F(PlaceholderOptionsID, OptionIDDecodesThePublicForm) {
  const std::string raw = "123";
  // The public form is computed rather than written out, so the test checks a round trip from
  // "123" and back.
  const std::string public_form = types::ID(raw).String();
  auto option = NewPlaceholderOption("_id:" + public_form);
  ASSERT_TRUE(option);
  EXPECT_EQ((*option)->ID(), raw);
  // A missing, empty or undecodable identifier gives "0", not an empty string or an error. The
  // ULID below comes back unchanged.
  for (std::string_view item : {"_id", "_id:", "_id:abc", "_id:-1"}) {
    auto other = NewPlaceholderOption(item);
    ASSERT_TRUE(other) << item;
    EXPECT_EQ((*other)->ID(), "0") << item;
  }
  auto ulid = NewPlaceholderOption("_id:01ARZ3NDEKTSV4RRFFQ69G5FAV");
  ASSERT_TRUE(ulid);
  EXPECT_EQ((*ulid)->ID(), "01ARZ3NDEKTSV4RRFFQ69G5FAV");
}

TEST(PlaceholderOptions, GetTakesTheLastOfANameOrMakesOne) {
  auto options = Parse("a:1,b:2,a:3");
  EXPECT_EQ(Names(*options, {"a", "b"}), (std::vector<std::string>{"3", "2"}));
  EXPECT_TRUE(options->Has("b"));
  EXPECT_FALSE(options->Has("c"));
  // An absent name yields a new option without a value, so callers must use Has to tell it from a
  // stored one.
  auto missing = options->Get("c");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->Name(), "c");
  EXPECT_FALSE(missing->HasValue());
  EXPECT_EQ(options->GetMany("a").size(), 2u);
  EXPECT_TRUE(options->GetMany("c").empty());
  EXPECT_EQ(options->GetMany("a").size() + options->GetMany("b").size(), 3u);  // nothing was added
  EXPECT_EQ(options->Get(""), nullptr);
  EXPECT_EQ(Parse(":x")->Get("")->Value(), "x");
}

TEST(PlaceholderOptions, IdentifierIsTheLastIDItem) {
  struct Case {
    std::string_view text;
    bool has_id;
    std::string_view id;
  };
  // The list returns the identifier as text, unlike ID() on a single option, which decodes it.
  // With "_id:5,_id:" the last item wins although it is empty, so the earlier 5 is not used.
  const Case kCases[] = {
      {"", false, ""},
      {"_id:5", true, "5"},
      {"_id:5,_id:", false, ""},  // the last one counts, and it is empty
      {"_id:,_id:7", true, "7"},
      {"_id: 7 ", true, "7"},
      {"_id:a%3Ab", true, "a:b"},  // as written, escapes resolved, not decoded
  };
  for (const auto& c : kCases) {
    auto options = Parse(c.text);
    EXPECT_EQ(options->HasID(), c.has_id) << c.text;
    EXPECT_EQ(options->ID(), c.id) << c.text;
  }
}

TEST(PlaceholderOptions, SetAppendsOrReplaces) {
  auto fresh = Parse("a:1");
  EXPECT_EQ(fresh->Set("b", "2", false), nullptr);
  EXPECT_EQ(Names(*fresh, {"a", "b"}), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(fresh->Raw(), "a:1");

  // With exactly one item of that name, overwriting replaces it and the count stays at one.
  auto single = Parse("a:1,b:2");
  EXPECT_EQ(single->Set("a", "9", true), nullptr);
  ASSERT_EQ(single->GetMany("a").size(), 1u);
  EXPECT_EQ(single->Get("a")->Value(), "9");
  EXPECT_EQ(single->Raw(), "a:1,b:2");

  // When the name already occurs twice, the flag makes no difference: the new item is appended,
  // giving three, and wins look-ups because it is last.
  for (bool overwrite : {false, true}) {
    auto twice = Parse("a:1,a:2");
    EXPECT_EQ(twice->Set("a", "3", overwrite), nullptr) << overwrite;
    EXPECT_EQ(twice->GetMany("a").size(), 3u) << overwrite;
    EXPECT_EQ(twice->Get("a")->Value(), "3") << overwrite;
  }
}

TEST(PlaceholderOptions, SetRefusesToReplaceWithoutOverwrite) {
  auto options = Parse("a:1");
  auto err = options->Set("a", "2", false);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Level(), "ERROR");
  // The order is fixed: type marker, method marker, then reason. Text joins them with CRLF in the
  // same order.
  EXPECT_EQ(err->Elements(), (std::vector<Failure>{ErrXPlaceholderOptions(), ErrXPlaceholderOptionsSet(),
                                                  ErrXPlaceholderOptionsDuplicateOption()}));
  EXPECT_EQ(err->Text(), "XPlaceholderOptions\r\nXPlaceholderOptionsSet\r\nErrXPlaceholderOptionsDuplicateOption");
  EXPECT_EQ(err->Meta(), "`id`: `a`\r\n`value`: `2`");
  EXPECT_EQ(options->Get("a")->Value(), "1");
}

// Name and value are read together as "_id:a:b", which divides at the last ":" into the name
// "_id:a" and the value "b". No stored item has that name, so the overwrite fails and the list
// stays unchanged.
TEST(PlaceholderOptions, SetOfAValueWithAColonFindsNothingToReplace) {
  auto options = Parse("_id:x");
  auto err = options->Set("_id", "a:b", true);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Level(), "UNEXPECTED_ERROR");
  ASSERT_EQ(err->Elements().size(), 4u);
  EXPECT_EQ(err->Elements()[0], ErrXPlaceholderOptions());
  EXPECT_EQ(err->Elements()[1], ErrXPlaceholderOptionsSet());
  EXPECT_EQ(err->Elements()[2], ErrUnexpectedError);
  EXPECT_EQ(err->Elements()[3].Text(), "could not find existing version of `_id:a` option");
  EXPECT_EQ(options->GetMany("_id").size(), 1u);
  EXPECT_FALSE(options->Has("_id:a"));
  EXPECT_EQ(options->ID(), "x");
}

TEST(PlaceholderOptions, SetID) {
  auto absent = Parse("a:1");
  EXPECT_EQ(absent->SetID("55", false), nullptr);
  EXPECT_EQ(absent->ID(), "55");

  // The empty "_id:" still counts as an existing item, so the overwrite fills its place instead of
  // adding a second one.
  auto empty = Parse("_id:,a:1");
  EXPECT_EQ(empty->SetID("55", true), nullptr);
  ASSERT_EQ(empty->GetMany("_id").size(), 1u);
  EXPECT_EQ(empty->ID(), "55");

  auto held = Parse("_id:44");
  auto err = held->SetID("55", false);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Level(), "ERROR");
  ASSERT_EQ(err->Elements().size(), 4u);
  EXPECT_EQ(err->Elements()[0], ErrXPlaceholderOptions());
  EXPECT_EQ(err->Elements()[1], ErrXPlaceholderOptionsSetID());
  EXPECT_EQ(err->Elements()[2], ErrXPlaceholderOptionsDuplicateID());
  // The error from the inner Set is nested whole as the fourth element. That is why Is finds the
  // duplicate-option reason, the text repeats the type marker, and the metadata names `_id`.
  const auto set = err->Elements()[3].As<Err>();
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(err->Is(ErrXPlaceholderOptionsDuplicateOption()));
  EXPECT_EQ(err->Text(),
            "XPlaceholderOptions\r\nXPlaceholderOptionsSetID\r\nErrXPlaceholderOptionsDuplicateID\r\n"
            "XPlaceholderOptions\r\nXPlaceholderOptionsSet\r\nErrXPlaceholderOptionsDuplicateOption");
  EXPECT_EQ(err->Meta(), "`id`: `_id`\r\n`value`: `55`");
  EXPECT_EQ(held->ID(), "44");
}

TEST(PlaceholderOptions, EscapesGoBothWays) {
  EXPECT_EQ(Encode("a:b,c"), "a%3Ab%2Cc");
  EXPECT_EQ(Decode("a%3Ab%2Cc"), "a:b,c");
  for (std::string_view text : {"", "plain", "x:y:z", ",,", "%3", "100% : done, ok", "é:ü"}) {
    EXPECT_EQ(Decode(Encode(text)), text) << text;
  }
  // Only the upper-case escapes are recognised; "%3a" and "%2c" pass through as plain text.
  EXPECT_EQ(Decode("a%3ab%2cc"), "a%3ab%2cc");
}

TEST(PlaceholderOptions, MarkerTexts) {
  EXPECT_EQ(ErrXPlaceholderOptions().Text(), "XPlaceholderOptions");
  EXPECT_EQ(ErrXPlaceholderOptionsSet().Text(), "XPlaceholderOptionsSet");
  EXPECT_EQ(ErrXPlaceholderOptionsSetID().Text(), "XPlaceholderOptionsSetID");
  EXPECT_EQ(ErrXPlaceholderOptionsDuplicateOption().Text(), "ErrXPlaceholderOptionsDuplicateOption");
  EXPECT_EQ(ErrXPlaceholderOptionsDuplicateID().Text(), "ErrXPlaceholderOptionsDuplicateID");
}

}  // namespace
}  // namespace corvantis::common::is

/*
 * Holds the model helpers to fixed inputs and results: request type and method texts, lists of
 * IDs, ACL entries and optional IDs. The fixture's SetUp configures the ID type before each test
 * body, so IDs and their String() forms are made only after it. Expected ACL texts are built from
 * String() at run time rather than written out, so they follow whatever Configure was given.
 */
#include "common/model/model.hpp"

#include <gtest/gtest.h>

#include "types/id.hpp"

namespace corvantis::common::model {
namespace {

using types::ID;

std::vector<ID> IDs(std::initializer_list<const char*> raws) {
  std::vector<ID> ids;
  for (const char* raw : raws) ids.emplace_back(raw);
  return ids;
}

class ModelHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override { types::Configure(1580030173, 59260789, 1163945558); }
};

TEST_F(ModelHelpersTest, ToHTTPRequestType) {
  struct Case {
    std::string_view input;
    std::string want;  // the type, or "error: " and the text
  };
  const Case kCases[] = {
      {" json ", "JSON"},
      {"", "NONE"},
      {"   ", "NONE"},            // blanks only
      {"xwwwformurlencoded", "XWWWFORMURLENCODED"},
      {"form-data", "error: `form-data` is not a valid HTTPRequestType value"},
      {"\tjson", "error: `\tjson` is not a valid HTTPRequestType value"},  // only blanks are trimmed
  };
  for (const Case& c : kCases) {
    auto got = ToHTTPRequestType(c.input);
    // A failed conversion is folded into the same text column, so one comparison covers both the
    // value and the exact error.
    EXPECT_EQ(got ? got->String() : "error: " + got.error().Text(), c.want) << c.input;
  }
}

TEST_F(ModelHelpersTest, ToScenarioMethod) {
  EXPECT_EQ(ToScenarioMethod(""), types::ScenarioMethod::NOT_SET);
  EXPECT_EQ(ToScenarioMethod("MULTI"), types::ScenarioMethod::MULTI);
  // Unrecognised text gives the value INVALID and not an error, unlike ToHTTPRequestType above.
  EXPECT_EQ(ToScenarioMethod("get"), types::ScenarioMethod::INVALID);
}

TEST_F(ModelHelpersTest, IDLists) {
  // The result holds what the second list has and the first lacks, repeats kept: 2 is found, both
  // 3s are not.
  EXPECT_EQ(FindMissingIDs(IDs({"1", "2"}), IDs({"2", "3", "3"})), IDs({"3", "3"}));
  EXPECT_EQ(FindMissingIDs({}, IDs({"1"})), IDs({"1"}));
  EXPECT_EQ(DeduplicateIDs(IDs({"2", "1", "2", "1", "3"})), IDs({"2", "1", "3"}));
  EXPECT_TRUE(ContainsID(IDs({"1", "22"}), ID("22")));
  EXPECT_FALSE(ContainsID(IDs({"1", "22"}), ID("022")));  // raw text compared
  EXPECT_EQ(IndexOfID(IDs({"1", "2", "2"}), ID("2")), 1);
  EXPECT_EQ(IndexOfID(IDs({"1"}), ID("2")), -1);
}

TEST_F(ModelHelpersTest, ToACL) {
  const std::string ws = ID("7").String();
  const std::string user = ID("9").String();
  // An empty ID and the raw ID 0 both count as unset, so neither yields an entry.
  EXPECT_EQ(ToACL(ID(""), ID("0"), "SCENARIO__READ"), std::vector<std::string>{});
  EXPECT_EQ(ToACL(ID("0"), ID("9"), "SCENARIO__READ"),
            (std::vector<std::string>{"USER:" + user + ":SCENARIO__READ", "USER:" + user + ":*"}));
  EXPECT_EQ(ToACL(ID("7"), ID("9"), "P"),
            (std::vector<std::string>{"WORKSPACE:" + ws + ":P", "WORKSPACE:" + ws + ":*", "USER:" + user + ":P",
                                      "USER:" + user + ":*"}));
  EXPECT_EQ(ToWorkspaceACL(ID("7"), "P"), (std::vector<std::string>{"WORKSPACE:" + ws + ":P", "WORKSPACE:" + ws + ":*"}));
  EXPECT_NE(ws, "7");  // the public form, not the raw one
}

TEST_F(ModelHelpersTest, ToID) {
  EXPECT_EQ(ToID(std::nullopt), ID());
  EXPECT_EQ(ToID(ID("7")), ID("7"));
}

}  // namespace
}  // namespace corvantis::common::model

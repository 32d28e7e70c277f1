/*
 * Checks values and records against rule texts such as "required,max=3" and pins what RuleEngine
 * answers. A record type is described by a DescribeRecord overload, which hands its fields with
 * their names and rules to a RecordFields. Struct and Var then give a list of failures, or a
 * misuse error when the rules cannot be applied to the value; ValidateStruct gives the failures as
 * one Failure. Texts and Outcome turn such a result into plain text and keep misuse apart from a
 * failed rule.
 */
#include "common/rule-engine.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/record-fields.hpp"
#include "types/enums.hpp"
#include "types/id.hpp"

namespace corvantis::common {
namespace {

// Stands for the model's time: zero is told by `IsZero`, and it has a text form as well.
struct Instant {
  std::int64_t unix_seconds = 0;
  // Needed beside the text form: the text of the zero time is "0", which is not empty, so judging
  // by the text would call it present.
  bool IsZero() const { return unix_seconds == 0; }
  std::string String() const { return std::to_string(unix_seconds); }
};

// A default leaf has an empty name and so breaks its own "required" rule, while Leaf{"x"} passes;
// the tests use both.
struct Leaf {
  std::string Name;
};

// The arguments of Field are the C++ name, the JSON name, the rule text and the value. The
// engine's headers are included before these overloads, so templates there find them through the
// namespace of the record: keep an overload in the same namespace as its type.
void DescribeRecord(RecordFields& fields, const Leaf& leaf) {
  fields.Record("Leaf").Field("Name", "name", "required", leaf.Name);
}

// Holds leaves every way a record can: by value, by reference, in lists with and without dive.
struct Holder {
  // Filled in so that a default Holder passes; a test that wants a failure here empties it.
  Leaf Direct{"d"};
  std::shared_ptr<Leaf> Referenced;
  std::vector<Leaf> Undived;
  std::vector<std::shared_ptr<Leaf>> Dived;
  std::optional<std::vector<std::string>> Tags;
};

// The rules on Tags change their subject at "dive": min=1 counts the elements of the list, max=3
// the characters of each tag. The list {"ok", "long"} therefore passes the first and fails the
// second at index 1. With omitempty in front, a null list skips the rest.
void DescribeRecord(RecordFields& fields, const Holder& holder) {
  fields.Record("Holder")
      .Field("Direct", "direct", "", holder.Direct)
      .Field("Referenced", "referenced", "", holder.Referenced)
      .Field("Undived", "undived", "", holder.Undived)
      .Field("Dived", "dived", "dive", holder.Dived)
      .Field("Tags", "tags", "omitempty,min=1,dive,max=3", holder.Tags);
}

// A chain of nodes as deep as the data makes it.
struct Node {
  std::shared_ptr<Node> Next;
  // Meets "required" by default, so a long chain can fail on its depth alone.
  std::string Name = "n";
};

void DescribeRecord(RecordFields& fields, const Node& node) {
  fields.Record("Node").Field("Next", "next", "", node.Next).Field("Name", "name", "required", node.Name);
}

// Its description does not call Record, so it has no type name: Struct accepts that and starts the
// key at the field, while CheckRecord refuses it.
struct Unnamed {
  std::string Name;
};

void DescribeRecord(RecordFields& fields, const Unnamed& record) {
  fields.Field("Name", "name", "required", record.Name);
}

// Gives one text for each failure, in order, so one comparison pins their number, order and
// wording. A misuse becomes a single entry starting with "misuse: ", which cannot be taken for a
// failure, whose text starts with "Key: ".
std::vector<std::string> Texts(const Result<FieldFailures>& result) {
  std::vector<std::string> texts;
  if (!result) {
    texts.push_back("misuse: " + result.error().Text());
    return texts;
  }
  for (const auto& failure : *result) texts.push_back(failure.Error());
  return texts;
}

// The tag that failed, "" when the value passes, or "misuse" when it cannot be checked.
std::string Outcome(const Result<FieldFailures>& result) {
  if (!result) return "misuse";
  if (result->empty()) return "";
  return result->front().Tag;
}

TEST(RuleEngine, RulesOnEveryKind) {
  const std::string empty;
  const std::string abc = "abc";
  const std::string bar_text = "a|b";
  const std::string accents = "ééé";  // three characters in six bytes
  const std::string invalid_utf8 = "\xff\xfe";  // two bytes, two characters
  const std::int64_t zero = 0;
  const std::int64_t seven = 7;
  const std::uint32_t big = 4000000000u;
  const double half = 0.5;
  const bool no = false;
  const bool yes = true;
  const types::ID no_id;
  const types::ID id_zero("0");
  const Instant zero_time;
  const Instant some_time{1700000000};
  const types::HTTPRequestMethod get = types::HTTPRequestMethod::GET;
  const types::HTTPRequestMethod no_method;
  const std::optional<std::string> null_text;
  // Present though empty: it passes "required" because the reference is there, yet fails min=1
  // because the text has 0 characters. A null reference does the opposite: it fails "required" and
  // passes min.
  const std::optional<std::string> given_empty = std::string();
  const std::shared_ptr<std::int64_t> null_number;
  // The same distinction for lists: a plain empty vector counts as missing, while an empty vector
  // inside an optional is present.
  const std::vector<int> no_numbers;
  const std::vector<int> three_numbers{1, 2, 3};
  const std::optional<std::vector<int>> null_list;
  const std::optional<std::vector<int>> created_empty_list = std::vector<int>();
  const std::array<std::string, 2> two_texts{"a", "bb"};

  struct Case {
    const char* reason;
    ValueRef value;
    const char* rules;
    const char* outcome;
  };
  // Inside a parameter 0x2C is read as a comma and 0x7C as a bar, since the plain characters
  // belong to the rule syntax: "oneof=a0x2Cb abc" offers the two choices "a,b" and "abc".
  const Case kCases[] = {
      {"an empty text is missing", empty, "required", "required"},
      {"a text is present", abc, "required", ""},
      {"zero is missing", zero, "required", "required"},
      {"false is missing", no, "required", "required"},
      {"true is present", yes, "required", ""},
      {"the empty identifier is missing", no_id, "required", "required"},
      {"the identifier 0 is present", id_zero, "required", ""},
      {"the zero time is missing", zero_time, "required", "required"},
      {"a time is present", some_time, "required", ""},
      {"an enumeration is its text", no_method, "required", "required"},
      {"a null reference is missing", null_text, "required", "required"},
      {"a reference to an empty text is present", given_empty, "required", ""},
      {"a null list is missing", null_list, "required", "required"},
      {"a created empty list is present", created_empty_list, "required", ""},
      {"a plain empty list has no value", no_numbers, "required", "required"},
      {"texts count characters, not bytes", accents, "max=3", ""},
      {"one character too many", accents, "max=2", "max"},
      {"invalid bytes count one each", invalid_utf8, "max=2,min=2", ""},
      {"lists count elements", three_numbers, "max=2", "max"},
      {"lists count elements from below", three_numbers, "min=3", ""},
      {"numbers compare by value", seven, "min=8", "min"},
      {"numbers compare by value", seven, "max=7", ""},
      {"unsigned numbers compare by value", big, "max=4000000000", ""},
      {"floating-point numbers compare by value", half, "max=0.4", "max"},
      {"a negative bound on a text", abc, "min=-1", ""},
      {"a null reference passes every rule but required", null_number, "min=5,max=1,oneof=3", ""},
      {"a given empty text fails its min", given_empty, "min=1,max=1000", "min"},
      {"omitempty skips the rest for an empty text", empty, "omitempty,min=5", ""},
      {"omitempty skips nothing for a present reference", given_empty, "omitempty,min=1", "min"},
      {"the first failing rule is the failure", empty, "min=1,required", "min"},
      {"oneof over texts", abc, "oneof=xyz abc", ""},
      {"oneof over texts, quoted", abc, "oneof='a bc' xyz", "oneof"},
      {"oneof over an enumeration", get, "oneof=GET POST", ""},
      {"oneof over numbers", seven, "oneof=5 6 7", ""},
      {"oneof over numbers", seven, "oneof=5 6", "oneof"},
      {"dive applies the rest to each element", two_texts, "dive,max=1", "max"},
      {"dive over a null list passes", null_list, "dive,required", ""},
      {"a lone dash checks nothing", empty, "-", ""},
      {"an escaped comma in a parameter", abc, "oneof=a0x2Cb abc", ""},
      {"an escaped bar in a parameter", bar_text, "oneof=a0x7Cb", ""},
      // Misuse: what a tag-driven library would stop the program on.
      {"an unknown rule", abc, "requird", "misuse"},
      {"an empty rule between commas", abc, "required,,max=3", "misuse"},
      {"a bound that is no number", abc, "max=ten", "misuse"},
      {"a bound missing", abc, "max", "misuse"},
      {"a parameter on omitempty", abc, "omitempty=1", "misuse"},
      {"alternatives", abc, "min=1|max=3", "misuse"},
      {"a bar in a parameter", bar_text, "oneof=a|b", "misuse"},
      {"a fractional bound on a text", abc, "max=1.5", "misuse"},
      {"max on a flag", yes, "max=1", "misuse"},
      {"max on a time", some_time, "max=1", "misuse"},
      {"oneof on a floating-point number", half, "oneof=0.5", "misuse"},
      {"oneof with a word on a number", seven, "oneof=seven", "misuse"},
      {"dive over a text", abc, "dive", "misuse"},
      {"a dash among rules", abc, "required,-", "misuse"},
  };
  const RuleEngine engine;
  for (const auto& c : kCases) {
    const auto result = engine.Var(c.value, c.rules);
    EXPECT_EQ(Outcome(result), c.outcome) << c.reason << " (" << c.rules << ")";
  }
}

TEST(RuleEngine, DefaultSettingsUseOwnNamesAndTheLibraryText) {
  Holder holder;
  holder.Direct.Name = "";
  holder.Dived = {std::make_shared<Leaf>(), nullptr};
  holder.Tags = std::vector<std::string>{"ok", "long"};
  const RuleEngine engine;
  // Keys use the C++ names, as the engine was given no naming, and follow the order in which
  // DescribeRecord gives the fields. The null second element of Dived adds nothing.
  EXPECT_EQ(Texts(engine.Struct(holder)),
            (std::vector<std::string>{
                "Key: 'Holder.Direct.Name' Error:Field validation for 'Name' failed on the 'required' tag",
                "Key: 'Holder.Dived[0].Name' Error:Field validation for 'Name' failed on the 'required' tag",
                "Key: 'Holder.Tags[1]' Error:Field validation for 'Tags[1]' failed on the 'max' tag",
            }));
  const Failure failure = engine.ValidateStruct(holder);
  ASSERT_NE(failure.As<ValidationErrors>(), nullptr);
  EXPECT_EQ(failure.As<ValidationErrors>()->failures().size(), 3u);
  EXPECT_EQ(failure.Text(),
            "Key: 'Holder.Direct.Name' Error:Field validation for 'Name' failed on the 'required' tag\n"
            "Key: 'Holder.Dived[0].Name' Error:Field validation for 'Name' failed on the 'required' tag\n"
            "Key: 'Holder.Tags[1]' Error:Field validation for 'Tags[1]' failed on the 'max' tag");
  EXPECT_TRUE(engine.ValidateStruct(Holder{}).IsNone());

  // A list checked as one value, as the stores check theirs: elements start the namespace.
  const std::vector<Leaf> leaves(2);
  EXPECT_EQ(Texts(engine.Var(leaves, "dive")),
            (std::vector<std::string>{
                "Key: '[0].Name' Error:Field validation for 'Name' failed on the 'required' tag",
                "Key: '[1].Name' Error:Field validation for 'Name' failed on the 'required' tag",
            }));
}

// Referenced and Undived both hold a leaf with an empty name, but one failure is expected: a
// referenced record is entered even when its rule text is empty, while list elements are left
// alone without "dive".
TEST(RuleEngine, RecordsAreDescendedListElementsOnlyUnderDive) {
  Holder holder;
  holder.Referenced = std::make_shared<Leaf>();
  holder.Undived = {Leaf{}};
  holder.Dived = {std::make_shared<Leaf>(Leaf{"fine"})};
  const RuleEngine engine(FieldNaming::kJsonName);
  const auto result = engine.Struct(holder);
  ASSERT_TRUE(result) << result.error().Text();
  ASSERT_EQ(result->size(), 1u);
  // The parts are namespace, field name, tag and parameter. JSON naming applies to the fields; the
  // type name Holder stays as the description gives it.
  EXPECT_EQ(result->front(), (FieldFailure{"Holder.referenced.name", "name", "required", ""}));

  // A record checked as a single value keeps its type name in front.
  EXPECT_EQ(
      Texts(engine.Var(Leaf{}, "required")),
      std::vector<std::string>{"Key: 'Leaf.name' Error:Field validation for 'name' failed on the 'required' tag"});
  // A record without a type name starts with its field.
  EXPECT_EQ(Texts(engine.Struct(Unnamed{})),
            std::vector<std::string>{"Key: 'name' Error:Field validation for 'name' failed on the 'required' tag"});
}

TEST(RuleEngine, StructTakesRecordsOnly) {
  const RuleEngine engine;
  const std::shared_ptr<Leaf> null_leaf;
  const std::optional<std::shared_ptr<Leaf>> leaf_twice = std::make_shared<Leaf>(Leaf{"x"});
  EXPECT_TRUE(engine.Struct(leaf_twice));
  // A null reference is misuse here, although Var lets one pass the rules other than "required":
  // Struct has no record whose fields it could check.
  EXPECT_EQ(Texts(engine.Struct(null_leaf)),
            std::vector<std::string>{"misuse: validator: a null reference given as a record"});
  EXPECT_EQ(Texts(engine.Struct(42)), std::vector<std::string>{"misuse: validator: a number is not a record"});
  EXPECT_EQ(Texts(engine.Struct(ValueRef())),
            std::vector<std::string>{"misuse: validator: no value given as a record"});
  EXPECT_EQ(Texts(engine.Var("abc", "dive")), std::vector<std::string>{"misuse: validator: 'dive' over a text at ''"});
}

TEST(RuleEngine, DeepOrCyclicDataStopsAtTheDepthBound) {
  const RuleEngine engine;
  auto head = std::make_shared<Node>();
  Node* tail = head.get();
  // With the head this makes exactly kMaxDepth nodes, which must still pass; the two nodes added
  // afterwards take the chain over the bound.
  for (int idx = 0; idx < RuleEngine::kMaxDepth - 1; ++idx) {
    tail->Next = std::make_shared<Node>();
    tail = tail->Next.get();
  }
  EXPECT_TRUE(engine.ValidateStruct(head).IsNone());
  tail->Next = std::make_shared<Node>();
  tail->Next->Next = std::make_shared<Node>();
  EXPECT_EQ(Outcome(engine.Struct(head)), "misuse");

  // A cycle ends the same way instead of walking for ever.
  auto loop = std::make_shared<Node>();
  loop->Next = loop;
  EXPECT_EQ(Outcome(engine.Struct(loop)), "misuse");
  // The node owns itself through Next; without this reset it would not be freed when loop goes out
  // of scope.
  loop->Next.reset();

  // Deeply nested lists too.
  std::vector<std::vector<std::vector<int>>> nested{{{1}}};
  EXPECT_EQ(Outcome(engine.Var(nested, "dive,dive,dive,max=0")), "max");
  EXPECT_EQ(engine.Var(nested, "dive,dive,dive,max=0")->front().Namespace, "[0][0][0]");
}

TEST(RuleEngine, CustomRules) {
  RuleEngine engine;
  ASSERT_TRUE(engine
                  .RegisterRule("even",
                                [](const ValueRef& value, std::string_view) {
                                  // The kind is tested first because Int on a text gives 0, which
                                  // is even and would pass.
                                  return value.kind() == ValueRef::Kind::kInt && value.Int() % 2 == 0;
                                })
                  .IsNone());
  ASSERT_TRUE(engine.RegisterRule("prefix", [](const ValueRef& value, std::string_view param) {
                      // The search may match at position 0 alone, so this asks whether the text
                      // begins with the parameter.
                      return value.Text().rfind(std::string(param), 0) == 0;
                    }).IsNone());
  const std::optional<int> none;
  EXPECT_EQ(Outcome(engine.Var(4, "even")), "");
  EXPECT_EQ(Outcome(engine.Var(5, "even")), "even");
  EXPECT_EQ(Outcome(engine.Var(none, "even")), "");  // a null reference passes
  EXPECT_EQ(Outcome(engine.Var("{{x}}", "prefix={{")), "");
  EXPECT_EQ(engine.Var("x", "prefix=y")->front(), (FieldFailure{"", "", "prefix", "y"}));
  EXPECT_TRUE(engine.CheckRules("required,even,prefix=a").IsNone());

  // A built-in rule can be replaced; the rule syntax's own tags cannot.
  ASSERT_TRUE(engine.RegisterRule("max", [](const ValueRef&, std::string_view) { return true; }).IsNone());
  EXPECT_EQ(Outcome(engine.Var("too long", "max=1")), "");
  for (const char* tag : {"required", "omitempty", "dive", "-", "", "a,b", "a=b", "a|b", "a b"}) {
    EXPECT_FALSE(engine.RegisterRule(tag, [](const ValueRef&, std::string_view) { return true; }).IsNone()) << tag;
  }
  // A check with nothing to call is refused at registration rather than at its first use.
  EXPECT_FALSE(engine.RegisterRule("nothing", RuleCheck()).IsNone());

  // What a check throws stays inside.
  ASSERT_TRUE(engine.RegisterRule("throws", [](const ValueRef&, std::string_view) -> bool {
                      throw std::runtime_error("boom");
                    }).IsNone());
  // The text names the rule, the exception's message and the place, which is empty for a lone
  // value. It comes back as misuse, so a check that breaks is not mistaken for a bad value.
  EXPECT_EQ(Texts(engine.Var("x", "throws")),
            std::vector<std::string>{"misuse: validator: rule 'throws' failed: boom at ''"});
}

// CheckRecord judges the description and not the data: a default Leaf would fail "required" in
// Struct, yet passes here.
TEST(RuleEngine, CheckRecordParsesEveryRuleText) {
  const RuleEngine engine;
  EXPECT_TRUE(engine.CheckRecord(Holder{}).IsNone());
  EXPECT_TRUE(engine.CheckRecord(Leaf{}).IsNone());
  EXPECT_EQ(engine.CheckRecord(Unnamed{}).Text(), "validator: the record gives no type name");
  EXPECT_EQ(engine.CheckRecord(3).Text(), "validator: a number is not a record");
  EXPECT_EQ(engine.CheckRules("required,max=x").Text(), "validator: rule 'max' needs a number in 'required,max=x'");
  EXPECT_TRUE(engine.CheckRules("").IsNone());
}

}  // namespace
}  // namespace corvantis::common

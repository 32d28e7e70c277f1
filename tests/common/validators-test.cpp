/*
 * Runs the validator over small records and single values and pins the exact messages and failure
 * frames that come back. A DescribeRecord overload for each record type gives the validator the
 * record's name and, field by field, an own name, a JSON tag, a rule text and the value. The
 * resulting Failure is none when the input is valid. Otherwise it goes to ExpectValidationErr if a
 * rule was broken, or to ExpectUnexpected if the rule or value could not be checked at all. Lists
 * add one more frame around either of these.
 */
#include "common/validators.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/err.hpp"
#include "common/error.hpp"
#include "types/id.hpp"

namespace corvantis::common {
namespace {

// Records shaped like the inputs the stores validate, declaring the same rules.

struct StepRecord {
  std::string Title;
  // DescribeRecord does not list this field, so no rule applies to it and steps with an empty one
  // still pass.
  std::string URL;
};

// When a step is reached through a scenario, its message names its place there, as in
// `ScenarioInput.steps[0].title`, and the record name given here does not appear.
void DescribeRecord(RecordFields& fields, const StepRecord& step) {
  fields.Record("HTTPRequestInput").Field("Title", "title", "max=1000", step.Title);
}

struct ScenarioRecord {
  // The default satisfies the required rule, so a case that is about the steps does not also fail
  // on the title.
  std::string Title = "a scenario";
  std::optional<std::string> RefID;
  std::optional<std::vector<std::shared_ptr<StepRecord>>> Steps;
};

// The rule dive asks nothing of the list itself, so an absent list passes. It sends each step on
// to the step's own DescribeRecord, which is where max=1000 for step titles comes from. RefID is
// not described and so is not checked.
void DescribeRecord(RecordFields& fields, const ScenarioRecord& scenario) {
  fields.Record("ScenarioInput")
      .Field("Title", "title", "required,max=1000", scenario.Title)
      .Field("Steps", "steps", "dive", scenario.Steps);
}

struct UpdateFolderRecord {
  std::optional<std::string> Name;
  std::optional<bool> OverwriteVariables;
};

// There is no required here, so an update that leaves the name out passes. Once a name is given,
// min=1 refuses an empty one.
void DescribeRecord(RecordFields& fields, const UpdateFolderRecord& update) {
  fields.Record("UpdateFolderInput").Field("Name", "name", "min=1,max=1000", update.Name);
}

// A time whose zero is told by `IsZero`, as the model's time type does.
struct Instant {
  long long unix_seconds = 0;
  bool IsZero() const { return unix_seconds == 0; }
};

// The defaults meet every rule declared for the record, so each case changes just the fields it is
// about and expects no other message.
struct TeamRecord {
  types::ID ID{"01ARZ3NDEKTSV4RRFFQ69G5FAV"};
  std::string Name = "testers";
  std::string Description;
  types::ID WorkspaceID{"7"};
  Instant CreatedAt{1700000000};
};

void DescribeRecord(RecordFields& fields, const TeamRecord& team) {
  fields.Record("Team")
      .Field("ID", "id", "required", team.ID)
      .Field("Name", "name", "required", team.Name)
      .Field("Description", "description", "max=100", team.Description)
      .Field("WorkspaceID", "workspaceId", "required", team.WorkspaceID)
      .Field("CreatedAt", "createdAt", "required", team.CreatedAt);
}

// A field kept out of JSON, and one whose tag has options only: both are named by their own names.
struct HiddenRecord {
  std::string Secret;
  std::string Code;
  std::string Label;
};

// The name in a message is the part of the tag before the comma: "label,omitempty" gives label.
// With ",omitempty" that part is empty, and "-" stands for no JSON name, so Code and Secret fall
// back to the first argument.
void DescribeRecord(RecordFields& fields, const HiddenRecord& hidden) {
  fields.Record("HiddenRecord")
      .Field("Secret", "-", "required", hidden.Secret)
      .Field("Code", ",omitempty", "required", hidden.Code)
      .Field("Label", "label,omitempty", "required", hidden.Label);
}

// A record declaring a misspelt rule, and one diving over a text.
struct MisspeltRecord {
  std::string Title;
};

// The misspelling is deliberate: with the rule spelt correctly the tests that expect an unknown
// rule would fail.
void DescribeRecord(RecordFields& fields, const MisspeltRecord& record) {
  fields.Record("MisspeltRecord").Field("Title", "title", "requird", record.Title);
}

struct DiveOverTextRecord {
  std::string Title = "x";
};

void DescribeRecord(RecordFields& fields, const DiveOverTextRecord& record) {
  fields.Record("DiveOverTextRecord").Field("Title", "title", "dive", record.Title);
}

std::shared_ptr<StepRecord> Step(std::string title) {
  auto step = std::make_shared<StepRecord>();
  step->Title = std::move(title);
  return step;
}

// Counts units and not bytes: Repeat("é", 1000) takes 2000 bytes in UTF-8 but is 1000 characters,
// which shows whether max measures characters or bytes.
std::string Repeat(std::string_view unit, std::size_t count) {
  std::string text;
  for (std::size_t idx = 0; idx < count; ++idx) text += unit;
  return text;
}

// The exposed messages of a validation failure, in order.
std::vector<std::string> Messages(const Failure& failure) {
  // ToErrors also reaches errors inside a nested failure, so this works on what ValidateSlice
  // returns as well as on a plain validation failure.
  std::vector<std::string> messages;
  for (const auto& error : ToErrors(failure).Exposed()) messages.push_back(error->message());
  return messages;
}

// Checks the frame every validation failure shares: the markers first, then one exposed
// `Error` per message (scope VALIDATION, type VALIDATION_INVALID_INPUT, level INFO).
void ExpectValidationErr(const Failure& failure, const Failure& marker, const std::vector<std::string>& messages) {
  const auto err = failure.As<Err>();
  // The assertion leaves only this helper when it fails, before the pointer is used; the calling
  // test carries on with its next statement.
  ASSERT_NE(err, nullptr) << failure.Text();
  EXPECT_EQ(err->Level(), "ERROR");
  // The count is checked before anything is indexed. It is two markers plus one element per
  // message, so an unexpected extra failure is caught as well as a missing one.
  ASSERT_EQ(err->Elements().size(), 2 + messages.size()) << failure.Text();
  EXPECT_EQ(err->Elements()[0], ErrXValidator);
  EXPECT_EQ(err->Elements()[1], marker);
  for (std::size_t idx = 0; idx < messages.size(); ++idx) {
    const auto error = err->Elements()[2 + idx].As<Error>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message(), messages[idx]);
    EXPECT_EQ(error->scope(), "VALIDATION");
    EXPECT_EQ(error->type(), "VALIDATION_INVALID_INPUT");
    EXPECT_EQ(error->level(), "INFO");
    EXPECT_TRUE(error->IsExposed());
    EXPECT_EQ(error->code(), "");
  }
}

// Checks the frame for a check that could not be carried out: four fixed markers and no `Error`
// with a message. The level tells it apart from a broken rule, whose frame has the level ERROR.
void ExpectUnexpected(const Failure& failure, const Failure& marker) {
  const auto err = failure.As<Err>();
  ASSERT_NE(err, nullptr) << failure.Text();
  EXPECT_EQ(err->Level(), "UNEXPECTED_ERROR");
  ASSERT_EQ(err->Elements().size(), 4u) << failure.Text();
  EXPECT_EQ(err->Elements()[0], ErrXValidator);
  EXPECT_EQ(err->Elements()[1], marker);
  EXPECT_EQ(err->Elements()[2], ErrUnexpectedError);
  EXPECT_EQ(err->Elements()[3], ErrXValidatorFieldErrorCastFailure);
}

TEST(Validator, DeclaredRulesGiveTheirMessages) {
  struct Case {
    const char* reason;
    // A function and not a stored record, because the cases use different record types. The input
    // is a local of the function and so stays alive until ValidateStruct has returned.
    std::function<Failure(const Validator&)> check;
    std::vector<std::string> messages;  // empty: valid
  };
  const Case kCases[] = {
      {"an empty title is missing",
       [](const Validator& v) {
         ScenarioRecord input;
         input.Title = "";
         return v.ValidateStruct(input);
       },
       {"`ScenarioInput.title` must have a value."}},
      {"1000 two-byte characters are 1000 characters",
       [](const Validator& v) {
         ScenarioRecord input;
         input.Title = Repeat("é", 1000);
         return v.ValidateStruct(input);
       },
       {}},
      {"1001 characters are too many",
       [](const Validator& v) {
         ScenarioRecord input;
         input.Title = Repeat("a", 1001);
         return v.ValidateStruct(input);
       },
       {"length of `ScenarioInput.title` must be less than or equal to 1000."}},
      {"a step title is checked through the dive of the steps",
       [](const Validator& v) {
         ScenarioRecord input;
         input.Steps.emplace({Step(Repeat("a", 1001))});
         return v.ValidateStruct(input);
       },
       {"length of `ScenarioInput.steps[0].title` must be less than or equal to 1000."}},
      {"a reference to the record is followed",
       [](const Validator& v) {
         auto input = std::make_shared<ScenarioRecord>();
         input->Title = "";
         return v.ValidateStruct(input);
       },
       {"`ScenarioInput.title` must have a value."}},
      {"one failure per field, in field order, depth first; null steps pass",
       [](const Validator& v) {
         ScenarioRecord input;
         input.Title = "";
         // The null step still takes up index 1, so the long titles are reported at steps[2] and
         // steps[3], their places in the list as given.
         input.Steps.emplace(
             {Step("fine"), std::shared_ptr<StepRecord>(), Step(Repeat("b", 1001)), Step(Repeat("c", 1002))});
         return v.ValidateStruct(input);
       },
       {"`ScenarioInput.title` must have a value.",
        "length of `ScenarioInput.steps[2].title` must be less than or equal to 1000.",
        "length of `ScenarioInput.steps[3].title` must be less than or equal to 1000."}},
      {"a name not given passes",
       [](const Validator& v) { return v.ValidateStruct(UpdateFolderRecord{}); },
       {}},
      {"a name given empty fails its min rule with the generic text",
       [](const Validator& v) {
         UpdateFolderRecord input;
         // Assigning the empty text makes the optional hold a value, so min=1 now applies and
         // finds 0 characters. Unlike required and max, min has no sentence of its own, and the
         // generic text gives the path as its key.
         input.Name = "";
         return v.ValidateStruct(input);
       },
       {"Key: 'UpdateFolderInput.name' Error:Field validation for 'name' failed on the 'min' tag"}},
      {"a given name of 1001 characters",
       [](const Validator& v) {
         UpdateFolderRecord input;
         input.Name = Repeat("n", 1001);
         return v.ValidateStruct(input);
       },
       {"length of `UpdateFolderInput.name` must be less than or equal to 1000."}},
      {"a team description of 101 characters",
       [](const Validator& v) {
         TeamRecord team;
         team.Description = Repeat("d", 101);
         return v.ValidateStruct(team);
       },
       {"length of `Team.description` must be less than or equal to 100."}},
      {"a team created at the zero time",
       [](const Validator& v) {
         TeamRecord team;
         team.CreatedAt = Instant{};
         return v.ValidateStruct(team);
       },
       {"`Team.createdAt` must have a value."}},
      {"the identifier 0 is present, the empty one is not",
       [](const Validator& v) {
         TeamRecord team;
         // For an identifier, required asks whether its text is empty. "0" has one character and
         // passes, so the workspace alone is reported.
         team.ID = types::ID("0");
         team.WorkspaceID = types::ID("");
         return v.ValidateStruct(team);
       },
       {"`Team.workspaceId` must have a value."}},
      {"a field kept out of JSON is named by its own name",
       [](const Validator& v) { return v.ValidateStruct(HiddenRecord{}); },
       {"`HiddenRecord.Secret` must have a value.", "`HiddenRecord.Code` must have a value.",
        "`HiddenRecord.label` must have a value."}},
  };
  // One validator serves all cases in turn, so anything left behind by one check would show in the
  // exact message list of the next.
  const auto validator = NewValidator();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    // The record made inside the function is gone by now, so the failure must hold its own copy of
    // whatever its messages need.
    const Failure failure = c.check(*validator);
    if (c.messages.empty()) {
      EXPECT_TRUE(failure.IsNone()) << failure.Text();
    } else {
      ExpectValidationErr(failure, ErrXValidatorValidateStruct, c.messages);
    }
  }
}

TEST(Validator, StructFailureTextHasTheMarkersFirst) {
  ScenarioRecord input;
  input.Title = "";
  const Failure failure = NewValidator()->ValidateStruct(input);
  // Text() joins the elements in order with a carriage return and a line feed, and an `Error` is
  // written as its type, a colon and its message. The whole string is compared, so a change to the
  // separator or the order fails here.
  EXPECT_EQ(failure.Text(),
            "ErrXValidator\r\nErrXValidatorValidateStruct\r\n"
            "VALIDATION_INVALID_INPUT: `ScenarioInput.title` must have a value.");
  EXPECT_EQ(Messages(failure), std::vector<std::string>{"`ScenarioInput.title` must have a value."});
}

TEST(Validator, ValidateValueChecksOneValue) {
  const auto validator = NewValidator();
  // A single value has no field name, and the messages differ in how they show that: the one for
  // required leaves the name out, the one for max keeps an empty pair of backquotes, and the
  // generic one has an empty key.
  ExpectValidationErr(validator->ValidateValue("", "required"), ErrXValidatorValidateValue, {"must have a value."});
  ExpectValidationErr(validator->ValidateValue("abcdefghijk", "max=10"), ErrXValidatorValidateValue,
                      {"length of `` must be less than or equal to 10."});
  // Ten characters pass where the eleven above fail: the limit itself is allowed.
  EXPECT_TRUE(validator->ValidateValue("abcdefghij", "max=10").IsNone());
  ExpectValidationErr(validator->ValidateValue(std::string("b"), "oneof=a c"), ErrXValidatorValidateValue,
                      {"Key: '' Error:Field validation for '' failed on the 'oneof' tag"});
  // An empty rule text or an absent value passes whatever the rest.
  EXPECT_TRUE(validator->ValidateValue("", "").IsNone());
  EXPECT_TRUE(validator->ValidateValue(42, "").IsNone());
  EXPECT_TRUE(validator->ValidateValue(ValueRef(), "required").IsNone());
  EXPECT_TRUE(validator->ValidateValue(nullptr, "required").IsNone());
  // A null reference is a value: only required fails on it.
  const std::shared_ptr<std::string> none;
  ExpectValidationErr(validator->ValidateValue(none, "required"), ErrXValidatorValidateValue, {"must have a value."});
  EXPECT_TRUE(validator->ValidateValue(none, "max=1,min=5,oneof=a").IsNone());
}

TEST(Validator, ValueThatCannotBeCheckedIsUnexpected) {
  const auto validator = NewValidator();
  // A plain number is not a record.
  ExpectUnexpected(validator->ValidateStruct(42), ErrXValidatorValidateStruct);
  // A null reference to a record is not a record either; no value at all passes.
  ExpectUnexpected(validator->ValidateStruct(std::shared_ptr<ScenarioRecord>()), ErrXValidatorValidateStruct);
  EXPECT_TRUE(validator->ValidateStruct(ValueRef()).IsNone());
  // Where a rule library would stop the program: a misspelt rule, dive over a text.
  ExpectUnexpected(validator->ValidateStruct(MisspeltRecord{}), ErrXValidatorValidateStruct);
  ExpectUnexpected(validator->ValidateStruct(DiveOverTextRecord{}), ErrXValidatorValidateStruct);
  // The same two mistakes, given directly as rule text, end in the same frame with just the second
  // marker changed.
  ExpectUnexpected(validator->ValidateValue("x", "requird"), ErrXValidatorValidateValue);
  ExpectUnexpected(validator->ValidateValue("x", "dive"), ErrXValidatorValidateValue);
  // A bool has no length for max to compare, so the rule cannot be applied at all, which is
  // different from a value that breaks it.
  ExpectUnexpected(validator->ValidateValue(true, "max=3"), ErrXValidatorValidateValue);

  const Failure failure = validator->ValidateStruct(42);
  EXPECT_EQ(failure.Text(),
            "ErrXValidator\r\nErrXValidatorValidateStruct\r\nErrUnexpectedError\r\n"
            "ErrXValidatorFieldErrorCastFailure");
  // Is() finds a marker among the elements, so a caller can recognise this case without knowing
  // its position. Nothing is exposed, so a caller that passes on exposed messages has none to
  // show.
  EXPECT_TRUE(failure.Is(ErrXValidatorFieldErrorCastFailure));
  EXPECT_TRUE(ToErrors(failure).Exposed().empty());
}

TEST(Validator, ValidateSliceChecksEveryElement) {
  const auto validator = NewValidator();
  EXPECT_TRUE(validator->ValidateSlice(std::vector<ScenarioRecord>{}).IsNone());
  EXPECT_TRUE(validator->ValidateSlice(std::optional<std::vector<ScenarioRecord>>()).IsNone());
  EXPECT_TRUE(validator->ValidateSlice(ValueRef()).IsNone());
  // Two default scenarios have valid titles and no steps, so a list with elements can pass as well
  // as an empty one.
  EXPECT_TRUE(validator->ValidateSlice(std::vector<ScenarioRecord>(2)).IsNone());

  // The elements are references and the first is left valid, so the message must both follow the
  // reference and give the index of the second.
  std::vector<std::shared_ptr<ScenarioRecord>> inputs{std::make_shared<ScenarioRecord>(),
                                                      std::make_shared<ScenarioRecord>()};
  inputs[1]->Title = "";
  // The stores hold the interface.
  const XValidator& shared = *validator;
  const Failure failure = shared.ValidateSlice(inputs);
  const auto err = failure.As<Err>();
  ASSERT_NE(err, nullptr) << failure.Text();
  EXPECT_EQ(err->Level(), "ERROR");
  ASSERT_EQ(err->Elements().size(), 3u);
  EXPECT_EQ(err->Elements()[0], ErrXValidator);
  EXPECT_EQ(err->Elements()[1], ErrXValidatorValidateSlice);
  // The third element is a complete failure with the frame of ValidateValue. The list counts as
  // one value without a name, so the path starts at `[1]` and the record name ScenarioInput is
  // absent.
  ExpectValidationErr(err->Elements()[2], ErrXValidatorValidateValue, {"`[1].title` must have a value."});
  EXPECT_EQ(failure.Text(),
            "ErrXValidator\r\nErrXValidatorValidateSlice\r\n"
            "ErrXValidator\r\nErrXValidatorValidateValue\r\n"
            "VALIDATION_INVALID_INPUT: `[1].title` must have a value.");
  EXPECT_EQ(Messages(failure), std::vector<std::string>{"`[1].title` must have a value."});

  // Nested lists keep the element names on the way down.
  std::vector<ScenarioRecord> scenarios(1);
  // The path is built from the outside in: [0] is the only scenario, and steps[1] its second step,
  // the one with 1001 characters.
  scenarios[0].Steps.emplace({Step("ok"), Step(Repeat("x", 1001))});
  EXPECT_EQ(Messages(validator->ValidateSlice(scenarios)),
            std::vector<std::string>{"length of `[0].steps[1].title` must be less than or equal to 1000."});

  // Something that is no list cannot be dived into.
  const auto not_a_list = validator->ValidateSlice(ScenarioRecord{}).As<Err>();
  ASSERT_NE(not_a_list, nullptr);
  ASSERT_EQ(not_a_list->Elements().size(), 3u);
  // The outer level is ERROR even here, and UNEXPECTED_ERROR sits on the failure nested inside.
  // Code that tells the two kinds apart has to look at the inner one.
  EXPECT_EQ(not_a_list->Level(), "ERROR");
  ExpectUnexpected(not_a_list->Elements()[2], ErrXValidatorValidateValue);
}

TEST(Validator, CustomRulesGetTheGenericMessage) {
  auto validator = NewValidator();
  // Registration has to come before the first rule text that uses the name, since an unknown name
  // gives the unexpected failure. When the function returns false the value fails, and the generic
  // message carries the name given here.
  ASSERT_TRUE(validator->RegisterRule("api", [](const ValueRef& value, std::string_view) {
                         return value.Text() == "api";
                       }).IsNone());
  EXPECT_TRUE(validator->ValidateValue("api", "api").IsNone());
  EXPECT_EQ(Messages(validator->ValidateValue("web", "api")),
            std::vector<std::string>{"Key: '' Error:Field validation for '' failed on the 'api' tag"});
}

TEST(Validator, EveryDeclaredRuleTextParses) {
  const auto validator = NewValidator();
  // Views refer to their values, which therefore live beside them.
  const ScenarioRecord scenario;
  const StepRecord step;
  const UpdateFolderRecord update_folder;
  const TeamRecord team;
  const HiddenRecord hidden;
  // The records are listed by hand, so a record type added above is covered only once it is put in
  // this array.
  const ValueRef records[] = {scenario, step, update_folder, team, hidden};
  for (const auto& record : records) {
    // CheckRecord looks at the rule texts and not at whether the values meet them: HiddenRecord
    // passes here with three empty required fields, while ValidateStruct refuses it.
    EXPECT_TRUE(validator->engine().CheckRecord(record).IsNone()) << validator->engine().CheckRecord(record).Text();
  }
  // This text names the field Title, its own name, where validation messages use the JSON name. It
  // also quotes the unknown rule, a detail that the fixed markers from ValidateStruct do not give.
  EXPECT_EQ(validator->engine().CheckRecord(MisspeltRecord{}).Text(),
            "validator: unknown rule 'requird' in 'requird' on 'MisspeltRecord.Title'");
}

}  // namespace
}  // namespace corvantis::common

// Every record that declares validation rules: each rule text must parse, so a misspelt rule
// fails here and not in a running store.
#include <gtest/gtest.h>

#include "common/error.hpp"
#include "common/validators.hpp"
#include "db/repos/environment.hpp"
#include "db/repos/global.hpp"
#include "types/folder-input.hpp"
#include "types/scenario-input.hpp"
#include "types/team.hpp"

namespace corvantis::common {
namespace {

// CheckRecord hands back an empty failure when the rule texts parse, so EXPECT_FALSE means success
// here. The records stay at their defaults because the rule texts are under test, not the values.
// A record type that gains rules needs its own line here to be covered.
TEST(DeclaredRules, EveryRuleTextParses) {
  auto validator = NewValidator();
  const types::ScenarioInput scenario;
  const types::HTTPRequestInput step;
  const types::UpdateScenarioInput update_scenario;
  const types::FolderInput folder;
  const types::UpdateFolderInput update_folder;
  const types::Team team;
  EXPECT_FALSE(validator->engine().CheckRecord(scenario));
  EXPECT_FALSE(validator->engine().CheckRecord(step));
  EXPECT_FALSE(validator->engine().CheckRecord(update_scenario));
  EXPECT_FALSE(validator->engine().CheckRecord(folder));
  EXPECT_FALSE(validator->engine().CheckRecord(update_folder));
  EXPECT_FALSE(validator->engine().CheckRecord(team));
  const db::repos::AddGlobalInput global;
  const db::repos::AddEnvironmentInput environment;
  EXPECT_FALSE(validator->engine().CheckRecord(global));
  EXPECT_FALSE(validator->engine().CheckRecord(environment));
  // Two characters are too few for a stored global's name.
  db::repos::AddGlobalInput short_name;
  short_name.Name = "ab";
  // Type gets a real member, so a missing type cannot be what makes the validation fail.
  short_name.Type = types::GlobalType::STRING;
  EXPECT_TRUE(validator->ValidateStruct(short_name));
}

// Each record breaks one rule, and the exposed text is compared in full. The `min` failure of the
// folder update keeps the validator's raw wording, while the others get a readable sentence.
TEST(DeclaredRules, MessagesOfTheRealRecords) {
  auto validator = NewValidator();
  struct Case {
    std::string got;
    std::string want;
  };
  types::ScenarioInput untitled;
  types::ScenarioInput long_step;
  long_step.Title = "ok";
  auto step = std::make_shared<types::HTTPRequestInput>();
  // 1001 characters are one more than the 1000 allowed. The expected path `steps[0].title` shows
  // that validation descends into the list and reports the index.
  step->Title = std::string(1001, 'x');
  long_step.Steps.emplace({step});
  types::UpdateFolderInput empty_name;
  // An empty string is a present value, so the `min` rule applies to it; the null name at the end
  // of the test is not checked against it.
  empty_name.Name = "";
  types::Team team;
  team.ID = types::ID("0");  // "0" counts as present
  team.Name = "team";
  team.WorkspaceID = types::ID("3");
  // One character over the limit of 100. The other members are filled so that no second message
  // joins this one.
  team.Description = std::string(101, 'd');
  team.CreatedAt = types::Time::FromUnix(1700000000, 0);
  const auto exposed = [](const Failure& failure) {
    std::string text;
    // Every message is closed with a bar, so an unexpected second message changes the text and
    // fails the comparison.
    for (const auto& error : ToErrors(failure).Exposed()) text += error->message() + "|";
    return text;
  };
  const Case kCases[] = {
      {exposed(validator->ValidateStruct(untitled)), "`ScenarioInput.title` must have a value.|"},
      {exposed(validator->ValidateStruct(long_step)),
       "length of `ScenarioInput.steps[0].title` must be less than or equal to 1000.|"},
      {exposed(validator->ValidateStruct(empty_name)),
       "Key: 'UpdateFolderInput.name' Error:Field validation for 'name' failed on the 'min' tag|"},
      {exposed(validator->ValidateStruct(team)), "length of `Team.description` must be less than or equal to 100.|"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.got, c.want);
  EXPECT_FALSE(validator->ValidateStruct(types::UpdateFolderInput{}));  // a null name passes
}

}  // namespace
}  // namespace corvantis::common

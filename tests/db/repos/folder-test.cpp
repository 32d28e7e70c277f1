/*
 * Checks the folder store from two sides: its conversions run in memory, and its reads and writes
 * run on a PostgreSQL test database. The in-memory tests build folder nodes, inputs or rows, pass
 * them to the store or through a peer to its private conversions, and compare the result as text,
 * JSON or golden file. The database tests seed rows through the model layer, call the store, then
 * read the table back past the store, because the store fills in missing values on reading. A
 * fixed clock, a fake ownership checker and a recording logger make times, checks and log lines
 * comparable. Most tests run tables of cases, so the reason printed with a failure names the row
 * that broke.
 */
#include "db/repos/folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/error.hpp"
#include "common/err.hpp"
#include "common/json-writer.hpp"
#include "common/validators.hpp"
#include "db/query.hpp"
#include "db/db-content.hpp"
#include "db/repos/folder-node.hpp"
#include "db/repos/role.hpp"
#include "support/fake-belongs-to.hpp"
#include "support/golden.hpp"
#include "support/pg.hpp"
#include "support/recording-logger.hpp"
#include "support/scrambler.hpp"
#include "types/authentication.hpp"
#include "types/proxy.hpp"
#include "types/role.hpp"

namespace corvantis::db::repos {

// Reaches the private conversions of the folder store.
class PostgresFolderRepoPeer {
 public:
  // Binds by reference and takes no share of the store, so the store has to outlive the peer. The
  // tests meet this by holding the store in a fixture member or a local declared before the peer.
  explicit PostgresFolderRepoPeer(const PostgresFolderRepo& repo) : repo_(repo) {}

  // The raw pointer passes through unchanged, which lets a test hand in null and see the store's
  // own error for a missing input.
  auto toHeader(const types::HeaderInput* input) const { return repo_.toHeader(input); }
  auto toParam(const types::QueryParamInput* input) const { return repo_.toParam(input); }
  auto toGrant(const types::GrantInput* input) const { return repo_.toGrant(input); }
  // Unlike the conversions of a single input, this one may call the ownership checker, so the
  // store behind the peer needs a real or fake checker whenever role, team or user grants are
  // passed.
  auto toGrants(const types::ID& workspace_id, const types::List<std::shared_ptr<types::GrantInput>>& inputs) const {
    return repo_.toGrants(workspace_id, inputs);
  }
  // The last argument has three states. False merges the inputs into the existing variables; true
  // and absent both start from nothing and leave the existing ones out of the result.
  auto toVariables(const types::List<std::shared_ptr<types::VariableInput>>& inputs,
                   const types::List<std::shared_ptr<types::Variable>>& existing, types::VariableScope scope,
                   std::optional<bool> overwrite_existing) const {
    return repo_.toVariables(inputs, existing, scope, overwrite_existing);
  }

 private:
  // A reference, not a shared pointer: a peer kept longer than its store would dangle.
  const PostgresFolderRepo& repo_;
};

namespace {

using types::XFolder;

// An absent value is not the same as an empty one: in a merge it asks for the name to be removed.
// Scope and state are absent unless a test names them, which exercises the defaults of the
// conversion.
std::shared_ptr<types::VariableInput> Var(std::string name, std::optional<std::string> value,
                                          std::optional<types::VariableScope> scope = std::nullopt,
                                          std::optional<types::VariableState> state = std::nullopt) {
  return std::make_shared<types::VariableInput>(types::VariableInput{std::move(name), std::move(value), scope, state});
}

// Renders a list in its own order, so a comparison covers order as well as content. An absent list
// gives "null" while an empty one gives "", and the brackets keep stray blanks visible, as in
// "[host =new]".
std::string NamesAndValues(const types::List<std::shared_ptr<types::Variable>>& variables) {
  if (!variables) return "null";
  std::string out;
  for (const auto& variable : *variables) out += "[" + variable->Name + "=" + variable->Value + "]";
  return out;
}

// Runs the store without a database handle, validator, ownership checker or role store, so it
// suits conversions that need none of them. A test that reaches the ownership check builds its own
// store instead.
class FolderRepoTest : public testing::WithTestScrambler {
 protected:
  // The instant is midnight UTC on 1 January 2026, given with an offset of 3600 seconds. It
  // therefore prints as 01:00:00+01:00, which shows that the clock's offset survives into the
  // JSON.
  std::shared_ptr<common::FixedClock> clock_ =
      std::make_shared<common::FixedClock>(types::Time::FromUnix(1767225600, 0, 3600));
  std::shared_ptr<PostgresFolderRepo> repo_ =
      NewFolderRepo(nullptr, nullptr, nullptr, nullptr, core::logger::NoOpLoggerFactory(), AuthenticationRepo(),
                    std::make_shared<ProxyRepo>(), clock_);
  // Members are initialised in the order they are declared, so this has to stay below repo_. Moved
  // above it, the dereference would read a pointer that is not set yet.
  PostgresFolderRepoPeer peer_{*repo_};

  // Goes through ToFolder2 and the JSON writer, so that a test sees a folder in its written form.
  // The checks are EXPECT because ASSERT needs a function returning void; after a failed
  // conversion the caller gets a JSON null.
  nlohmann::json ToFolderJson(const XFolder& node) {
    auto folder = repo_->ToFolder2(node);
    EXPECT_TRUE(folder) << folder.error().Text();
    if (!folder) return nullptr;
    auto text = common::ToJson(**folder);
    EXPECT_TRUE(text) << text.error().Text();
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
  }
};

// A node carries two identifiers. The unique one stands in while the other is empty or "0", and
// gives way once the other is real: 77 is written in the loop, 12 at the end.
TEST_F(FolderRepoTest, ATopNodeIsItsUniqueIDWithoutParentAndWithEmptyLists) {
  // Both spellings of a missing identifier have to behave alike, so the whole set of checks runs
  // for each.
  for (const char* id : {"", "0"}) {
    const XFolder::Ref node = NewCorvantisFolder("Top")->WithUniqueID(types::ID("77"))->WithID(types::ID(id));
    const nlohmann::json json = ToFolderJson(*node);
    // The wanted text is computed with String() because the JSON holds that form of an identifier,
    // not the raw digits that the SQL statements in the later tests use.
    EXPECT_EQ(json["id"], types::ID("77").String()) << id;
    EXPECT_EQ(json["name"], "Top");
    EXPECT_EQ(json["type"], "WORKSPACE_REQUEST");
    EXPECT_TRUE(json["parentId"].is_null());
    EXPECT_TRUE(json["parent"].is_null());
    // An empty array and a null are different answers here: a folder converted for itself has
    // empty lists, while the parent embedded in a sub folder has null ones.
    for (const char* list : {"grants", "headers", "userHeaders", "params", "variables"}) {
      EXPECT_EQ(json[list], nlohmann::json::array()) << list;
    }
    EXPECT_EQ(json["createdAt"], "2026-01-01T01:00:00+01:00");
    EXPECT_EQ(json["executionMode"], "NOT_SET");
    EXPECT_EQ(json["sslVerification"], "NOT_SET");
    EXPECT_EQ(json["authentication"]["type"], "NOT_SET");  // the blank authentication
    EXPECT_EQ(json["proxy"]["type"], "NOT_SET");
  }
  // With a usable identifier of its own the node no longer falls back to the unique one, although
  // 77 is still set.
  const XFolder::Ref known = NewCorvantisFolder("Top")->WithUniqueID(types::ID("77"))->WithID(types::ID("12"));
  EXPECT_EQ(ToFolderJson(*known)["id"], types::ID("12").String());
}

// Converts a sub folder with many settings filled in and compares the complete text with a golden
// file. The separate checks afterwards spell out how little of the parent is copied.
TEST_F(FolderRepoTest, ASubFolderNamesItsParentByIdentifierNameAndTypeOnly) {
  // The sort number 9 is there to be lost: the embedded parent has to show 0, which proves that it
  // is a reduced copy and not a full conversion of the top node.
  const XFolder::Ref top = NewCorvantisFolder("Top")->WithUniqueID(types::ID("77"))->WithSortNumber(9);
  const XFolder::Ref sub = NewCorvantisFolder("Sub Folder")
                               ->WithUniqueID(types::ID("78"))
                               ->WithParent(top)
                               ->WithSortNumber(2)
                               ->WithBeforeScript("before();")
                               ->WithAfterScript("after();")
                               ->WithTimeout(30)
                               ->WithDelay(0.5)
                               ->WithAllocatedMemory(64)
                               ->WithSSLVerification(types::SSLVerification::DO_NOT_VERIFY)
                               ->WithFollowRedirects(types::FollowRedirects::FOLLOW)
                               ->WithMaxRedirects(3)
                               ->WithHistory(types::HistoryBehaviour::STORE)
                               ->WithHeaders({{std::make_shared<types::HeaderInput>(
                                   types::HeaderInput{"X-Team", "shop", types::HeaderStatus::EXCLUDED})}})
                               ->WithQueryParams({{std::make_shared<types::QueryParamInput>(
                                   types::QueryParamInput{"page", std::nullopt, types::QueryParamScope::USER,
                                                          std::nullopt})}})
                               ->WithVariables({{Var("host", "shop.example", types::VariableScope::USER,
                                                     types::VariableState::EXCLUDED)}})
                               ->WithProxy(std::make_shared<types::ProxyInput>(
                                   types::ProxyInput{types::ProxyType::ENV, nullptr}));
  // The result is kept here instead of using ToFolderJson, because Granted is checked on the model
  // itself before it is turned into text.
  auto folder = repo_->ToFolder2(*sub);
  ASSERT_TRUE(folder) << folder.error().Text();
  EXPECT_TRUE((*folder)->Granted);
  auto text = common::ToJson(**folder);
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "repos/folder-sub-folder.want.json");

  const nlohmann::json json = nlohmann::json::parse(*text);
  // The parent is known by its node only, so it appears as the embedded object while the
  // identifier field stays null.
  EXPECT_TRUE(json["parentId"].is_null());
  const nlohmann::json& parent = json["parent"];
  EXPECT_EQ(parent["id"], types::ID("77").String());
  EXPECT_EQ(parent["name"], "Top");
  EXPECT_EQ(parent["type"], "WORKSPACE_REQUEST");
  // This is the zero time, not the clock's. The clock stamps the folder being converted and leaves
  // its parent unstamped.
  EXPECT_EQ(parent["createdAt"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(parent["sortNumber"], 0);
  for (const char* list : {"grants", "headers", "userHeaders", "params", "variables"}) {
    EXPECT_TRUE(parent[list].is_null()) << list;
  }
}

// Name and value are taken over as they are, so " X " keeps its blanks, in contrast to variable
// names. The status has to match a known value exactly: an empty one is refused rather than
// defaulted, and so is "included" in lower case.
TEST_F(FolderRepoTest, ToHeader) {
  struct Case {
    const char* reason;
    std::shared_ptr<types::HeaderInput> input;
    const char* failure;  // the message, or null for success
  };
  // The inputs are shared pointers owned by the table, so the raw pointer passed to the conversion
  // stays valid for the whole loop. The first row holds null to reach the check for a missing
  // input.
  const Case kCases[] = {
      {"no input", nullptr, "nil header input was provided"},
      {"empty status", std::make_shared<types::HeaderInput>(types::HeaderInput{"X", "1", types::HeaderStatus()}),
       "'' is not a valid header status"},
      {"lower case", std::make_shared<types::HeaderInput>(types::HeaderInput{"X", "1", types::HeaderStatus("included")}),
       "'included' is not a valid header status"},
      {"included",
       std::make_shared<types::HeaderInput>(types::HeaderInput{" X ", "1", types::HeaderStatus::INCLUDED}), nullptr},
      {"excluded", std::make_shared<types::HeaderInput>(types::HeaderInput{"X", "", types::HeaderStatus::EXCLUDED}),
       nullptr},
  };
  for (const Case& c : kCases) {
    auto header = peer_.toHeader(c.input.get());
    if (c.failure == nullptr) {
      ASSERT_TRUE(header) << c.reason << ": " << header.error().Text();
      EXPECT_EQ((*header)->Name, c.input->Name) << c.reason;
      EXPECT_EQ((*header)->Value, c.input->Value) << c.reason;
      EXPECT_EQ((*header)->Status, c.input->Status) << c.reason;
      continue;
    }
    ASSERT_FALSE(header) << c.reason;
    // As gives null when the failure is of another kind, so the ASSERT on the next line has to
    // come before any use of the pointer.
    const auto error = header.error().As<common::Error>();
    ASSERT_NE(error, nullptr) << c.reason;
    EXPECT_EQ(error->message(), c.failure) << c.reason;
    // The text is the error type, a colon and the message. Both forms are checked because a client
    // can be shown either the message alone or the joined text.
    EXPECT_EQ(error->Text(), std::string("VALIDATION_INVALID_INPUT: ") + c.failure) << c.reason;
    EXPECT_EQ(error->scope(), "VALIDATION") << c.reason;
    EXPECT_EQ(error->level(), "ERROR") << c.reason;
    EXPECT_TRUE(error->IsExposed()) << c.reason;
  }
}

// An absent field takes a default, while a field that is present but empty is an error. A
// parameter with a name and nothing else becomes an empty value with WORKSPACE scope and INCLUDED
// state, whereas an empty scope object is refused.
TEST_F(FolderRepoTest, ToParam) {
  using types::QueryParamInput;
  using types::QueryParamScope;
  using types::QueryParamState;
  struct Case {
    const char* reason;
    std::shared_ptr<QueryParamInput> input;
    const char* failure;  // the message, or null for success
    // These defaults let the failing rows end after the message, since value, scope and state are
    // compared on success alone.
    const char* value = "";
    const char* scope = "";
    const char* state = "";
  };
  // The last row is wrong twice, with scope "X" and state "on". Its message names the state, which
  // fixes the order of the checks: state first, then scope. Swapping the two in the conversion
  // would change the error a client sees.
  const Case kCases[] = {
      {"no input", nullptr, "nil param input was provided"},
      {"defaults", std::make_shared<QueryParamInput>(QueryParamInput{"q", std::nullopt, std::nullopt, std::nullopt}),
       nullptr, "", "WORKSPACE", "INCLUDED"},
      {"given", std::make_shared<QueryParamInput>(QueryParamInput{"q", "1", QueryParamScope::USER,
                                                                  QueryParamState::EXCLUDED}),
       nullptr, "1", "USER", "EXCLUDED"},
      {"environment scope",
       std::make_shared<QueryParamInput>(QueryParamInput{"q", "1", QueryParamScope("ENVIRONMENT"), std::nullopt}),
       "'ENVIRONMENT' is not a valid param scope"},
      {"empty scope", std::make_shared<QueryParamInput>(QueryParamInput{"q", "1", QueryParamScope(), std::nullopt}),
       "'' is not a valid param scope"},
      {"state before scope",
       std::make_shared<QueryParamInput>(QueryParamInput{"q", "1", QueryParamScope("X"), QueryParamState("on")}),
       "'on' is not a valid param state"},
  };
  for (const Case& c : kCases) {
    auto param = peer_.toParam(c.input.get());
    if (c.failure == nullptr) {
      ASSERT_TRUE(param) << c.reason << ": " << param.error().Text();
      EXPECT_EQ((*param)->Name, "q") << c.reason;
      EXPECT_EQ((*param)->Value, c.value) << c.reason;
      EXPECT_EQ((*param)->Scope.String(), c.scope) << c.reason;
      EXPECT_EQ((*param)->State.String(), c.state) << c.reason;
      // No input supplies the type. The conversion sets it, marking the parameter as one that
      // comes from a folder.
      EXPECT_EQ((*param)->Type, types::QueryParamType::FOLDER) << c.reason;
      continue;
    }
    ASSERT_FALSE(param) << c.reason;
    const auto error = param.error().As<common::Error>();
    ASSERT_NE(error, nullptr) << c.reason;
    EXPECT_EQ(error->Text(), std::string("VALIDATION_INVALID_INPUT: ") + c.failure) << c.reason;
    EXPECT_EQ(error->scope(), "VALIDATION") << c.reason;
    EXPECT_TRUE(error->IsExposed()) << c.reason;
  }
}

// One bad entry is enough to lose the folder: ToFolder2 returns the error of the entry unchanged,
// without a wrapper that would say which list it came from.
TEST_F(FolderRepoTest, AFailingConversionFailsTheWholeFolderWithItsError) {
  const XFolder::Ref bad_header = NewCorvantisFolder("f")->WithHeaders(
      {{std::make_shared<types::HeaderInput>(types::HeaderInput{"X", "1", types::HeaderStatus()})}});
  auto folder = repo_->ToFolder2(*bad_header);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().Text(), "VALIDATION_INVALID_INPUT: '' is not a valid header status");

  const XFolder::Ref bad_param = NewCorvantisFolder("f")->WithQueryParams(
      {{std::make_shared<types::QueryParamInput>(
          types::QueryParamInput{"q", "1", types::QueryParamScope("ENVIRONMENT"), std::nullopt})}});
  folder = repo_->ToFolder2(*bad_param);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().Text(), "VALIDATION_INVALID_INPUT: 'ENVIRONMENT' is not a valid param scope");

  // The index counts from 0, so the sound variable is 0 and the null one is 1.
  const XFolder::Ref null_variable = NewCorvantisFolder("f")->WithVariables({{Var("a", "1"), nullptr}});
  folder = repo_->ToFolder2(*null_variable);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().Text(), "provided input at index 1 is nil");
  // Header and parameter conversions give a structured error, but a null variable gives an
  // unstructured one. Code that relies on As has to be ready for null here.
  EXPECT_EQ(folder.error().As<common::Error>(), nullptr);  // a plain failure
}

// Inputs are applied one after another to a growing list, with names compared after trimming. A
// value sets or replaces the entry of that name, and a missing value takes the entry out.
TEST_F(FolderRepoTest, ToVariablesMergesByTrimmedName) {
  struct Case {
    const char* reason;
    std::vector<std::shared_ptr<types::VariableInput>> inputs;
    const char* want;
  };
  // In the last row a=1 and b=2 are added, the valueless "a" removes the first, and a=3 is
  // appended because no "a" is left to replace. The result is [b=2][a=3]. Had the value been
  // replaced in place, "a" would have stayed in front. In the tab row trimming leaves "a\t" alone,
  // so the two names differ and both remain.
  const Case kCases[] = {
      {"a later value wins, a missing value of an unknown name does nothing",
       {Var("a", "1"), Var("a ", "2"), Var("b", std::nullopt)},
       "[a=2]"},
      {"a name without value removes it", {Var("a", "1"), Var("a ", "2"), Var("b", std::nullopt), Var(" a", std::nullopt)}, ""},
      {"only blanks are trimmed", {Var("a", "1"), Var("a\t", "2")}, "[a=1][a\t=2]"},
      {"names are case-sensitive", {Var("a", "1"), Var("A", "2")}, "[a=1][A=2]"},
      {"a removed name comes back at the end", {Var("a", "1"), Var("b", "2"), Var("a", std::nullopt), Var("a", "3")},
       "[b=2][a=3]"},
  };
  for (const Case& c : kCases) {
    // Passing no existing list and no switch means that the wanted text comes from the inputs
    // alone.
    auto variables = peer_.toVariables(c.inputs, std::nullopt, types::VariableScope::WORKSPACE, std::nullopt);
    ASSERT_TRUE(variables) << c.reason;
    EXPECT_EQ(NamesAndValues(*variables), c.want) << c.reason;
  }
}

// The scope comes from the argument, not from the variable. The state is copied without a check,
// so "odd" passes although headers and parameters refuse unknown states, and an absent state
// becomes INCLUDED.
TEST_F(FolderRepoTest, ToVariablesTakesTheGivenScopeAndTheInputState) {
  auto variables = peer_.toVariables(
      {{Var("a", "1", types::VariableScope::USER, types::VariableState("odd")), Var("b", "2")}}, std::nullopt,
      types::VariableScope::USER, false);
  ASSERT_TRUE(variables);
  ASSERT_EQ((*variables)->size(), 2u);
  // The stars unwrap in turn the result, the optional list and, after the index, the shared
  // pointer.
  const types::Variable& a = *(**variables)[0];
  EXPECT_EQ(a.Scope, types::VariableScope::USER);
  EXPECT_EQ(a.State.String(), "odd");  // taken as the input has it
  EXPECT_EQ(a.Type, types::VariableType::FOLDER);
  EXPECT_EQ((**variables)[1]->State, types::VariableState::INCLUDED);

  // Through the folder record every variable is of the workspace.
  const XFolder::Ref node = NewCorvantisFolder("f")->WithVariables({{Var("a", "1", types::VariableScope::USER)}});
  EXPECT_EQ(ToFolderJson(*node)["variables"][0]["scope"], "WORKSPACE");
}

// Merging works on the variable objects the caller already holds, so a changed value is visible
// outside the result. A caller that needs the old values has to copy them beforehand.
TEST_F(FolderRepoTest, ToVariablesWithOverwriteOffChangesTheExistingVariables) {
  // The trailing blank is deliberate. The input "host" has to match "host " after trimming, and
  // the entry has to keep the stored spelling.
  auto kept = std::make_shared<types::Variable>(types::Variable{
      "host ", "old", types::VariableScope::WORKSPACE, types::VariableState::INCLUDED, types::VariableType::FOLDER});
  auto dropped = std::make_shared<types::Variable>(types::Variable{
      "port", "80", types::VariableScope::WORKSPACE, types::VariableState::INCLUDED, types::VariableType::FOLDER});
  const types::List<std::shared_ptr<types::Variable>> existing{{kept, dropped}};

  // Three inputs cover the three outcomes: "host" changes an existing entry, "port" without a
  // value drops one, and "path" is appended. The rendered result is [host =new][path=/].
  auto merged = peer_.toVariables({{Var("host", "new"), Var("port", std::nullopt), Var("path", "/")}}, existing,
                                  types::VariableScope::WORKSPACE, false);
  ASSERT_TRUE(merged);
  EXPECT_EQ(NamesAndValues(*merged), "[host =new][path=/]");
  // Comparing the shared pointers tests identity, which equal contents could not prove.
  EXPECT_EQ((**merged)[0], kept);          // the same variable,
  EXPECT_EQ(kept->Value, "new");           // changed where the caller holds it too
  EXPECT_EQ(existing->size(), 2u);         // the caller's list itself keeps its members
  // Dropping an entry takes it out of the result and leaves the variable itself alone, so the
  // caller's list of two still holds port 80.
  EXPECT_EQ(dropped->Value, "80");

  // The same existing list is passed again, but with the switch on it is not consulted. A new
  // variable is made under the input's spelling, "host" without the blank, and the held one stays
  // at "new".
  auto overwritten = peer_.toVariables({{Var("host", "newer")}}, existing, types::VariableScope::WORKSPACE, true);
  ASSERT_TRUE(overwritten);
  EXPECT_EQ(NamesAndValues(*overwritten), "[host=newer]");
  EXPECT_EQ(kept->Value, "new");  // overwrite on starts from nothing
}

// With nothing to apply, the switch alone decides. False hands back the existing list, absent or
// not; true and an absent switch give a list that is present and empty. Clearing the variables
// therefore needs no inputs at all.
TEST_F(FolderRepoTest, ToVariablesWithoutInputs) {
  const types::List<std::shared_ptr<types::Variable>> existing{{std::make_shared<types::Variable>()}};
  // The first list is absent and the second is present but empty, which is what in_place makes.
  // Both count as no inputs.
  for (const types::List<std::shared_ptr<types::VariableInput>>& none :
       {types::List<std::shared_ptr<types::VariableInput>>(), types::List<std::shared_ptr<types::VariableInput>>(std::in_place)}) {
    auto kept = peer_.toVariables(none, existing, types::VariableScope::WORKSPACE, false);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, existing);
    auto absent_kept = peer_.toVariables(none, std::nullopt, types::VariableScope::WORKSPACE, false);
    ASSERT_TRUE(absent_kept);
    // Absence is kept as absence and not turned into an empty list, so a caller can still tell
    // that there were no variables.
    EXPECT_FALSE(absent_kept->has_value());
    for (const std::optional<bool>& overwrite : {std::optional<bool>(), std::optional<bool>(true)}) {
      auto empty = peer_.toVariables(none, existing, types::VariableScope::WORKSPACE, overwrite);
      ASSERT_TRUE(empty);
      ASSERT_TRUE(empty->has_value());
      EXPECT_TRUE((*empty)->empty());
    }
  }
}

// A path is made of the folder names in lower case, with a hyphen for a blank and "and" for an
// ampersand, joined by an arrow. Matching compares such paths, so differences in case or between
// blank and hyphen do not matter.
TEST_F(FolderRepoTest, ToPathAndFindMatch) {
  EXPECT_EQ(repo_->ToPath({}), "");
  EXPECT_EQ(repo_->ToPath({"Users & Admins"}), "users-and-admins");
  EXPECT_EQ(repo_->ToPath({"Top", "Sub Folder"}), "top\u2192sub-folder");

  const XFolder::Ref top = NewCorvantisFolder("Top");
  const XFolder::Ref first = NewCorvantisFolder("Sub Folder")->WithParent(top);
  // This node has the same path as the one before it, through a separate parent object spelled
  // "TOP". It shows that the first match in the list is returned.
  const XFolder::Ref second = NewCorvantisFolder("sub-folder")->WithParent(NewCorvantisFolder("TOP"));
  // The leading null has to be skipped, since the lookup would otherwise use a node that is not
  // there.
  const std::vector<XFolder::Ref> nodes{nullptr, top, first, second};
  EXPECT_EQ(repo_->FindMatch(nodes, repo_->ToPath({"top", "SUB folder"})), first);
  EXPECT_EQ(repo_->FindMatch(nodes, repo_->ToPath({"Top"})), top);
  // A sub folder is not found by its own name: its path starts at the top, so "sub-folder" alone
  // equals none of the paths.
  EXPECT_EQ(repo_->FindMatch(nodes, repo_->ToPath({"Sub Folder"})), nullptr);
  EXPECT_EQ(repo_->FindMatch({}, ""), nullptr);
}

// Rows of the table as the store reads them, made in memory.
db::Folder Row(const char* id, const char* parent, std::string name = "") {
  db::Folder row;
  row.ID = types::ID(id);
  row.ParentID = types::ID(parent);
  // Tests that don't care about the name get one derived from the identifier, so Row("5", "0") is
  // called "f5".
  row.Name = name.empty() ? std::string("f") + id : std::move(name);
  return row;
}

// Joins the identifiers in the order received and does not sort them, because the order of the
// walk is what its callers check.
std::string IDs(const std::vector<db::Folder>& rows) {
  std::string out;
  for (const db::Folder& row : rows) out += (out.empty() ? "" : ",") + row.ID.Raw();
  return out;
}

// The walk returns the rows below a parent and leaves the parent itself out. It has to end on
// cyclic links too, because stored parent links can form a cycle.
TEST_F(FolderRepoTest, FilterByParentIDWalksInPreOrder) {
  struct Case {
    const char* reason;
    std::vector<db::Folder> rows;
    const char* parent;
    const char* want;
  };
  // In the first row the children of 9 are 1 and 3. Row 1 is followed by its child 2, then by 4
  // below 2, then by 6, and after that comes 3. Row 5 hangs under 8 and is left out, which gives
  // 1,2,4,6,3. The last row lists identifier 1 twice with different parents and gets it twice: the
  // guard against cycles counts rows, not identifiers.
  const Case kCases[] = {
      {"each child followed by its own descendants",
       {Row("1", "9"), Row("2", "1"), Row("3", "9"), Row("4", "2"), Row("5", "8"), Row("6", "1")}, "9", "1,2,4,6,3"},
      {"the empty parent gives nothing", {Row("1", ""), Row("2", "1")}, "", ""},
      {"the parent 0 gives nothing", {Row("1", "0"), Row("2", "1")}, "0", ""},
      {"a cycle through the parent leaves the parent out", {Row("1", "2"), Row("2", "1")}, "1", "2"},
      {"a cycle away from the parent ends: each row is taken once",
       {Row("1", "9"), Row("2", "1"), Row("1", "2")}, "9", "1,2,1"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(IDs(repo_->FilterByParentID(types::ID(c.parent), c.rows)), c.want) << c.reason;
  }
}

// Builds linked nodes from flat rows. Links are resolved by identifier, so a row may come before
// the row of its parent.
TEST_F(FolderRepoTest, ToFolderLinksNodesWhateverTheirOrder) {
  {
    SCOPED_TRACE("the child before its parent");
    // The child is given first and comes out second, so the result does not follow the row order
    // here. Its parent is the very node in the result, not a copy, which the pointer comparison
    // shows.
    const auto nodes = repo_->ToFolder({Row("2", "1", "child"), Row("1", "", "top")});
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->Name(), "top");
    EXPECT_EQ(nodes[0]->ID(), types::ID("1"));
    EXPECT_EQ(nodes[1]->Parent(), nodes[0]);
    EXPECT_EQ(nodes[1]->Path(), "top\u2192child");
  }
  {
    SCOPED_TRACE("a parent outside the rows gives a root");
    // Parent 77 is not among the rows. The orphan is kept as a root instead of being dropped or
    // failing the call.
    const auto nodes = repo_->ToFolder({Row("2", "77", "orphan")});
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->Parent(), nullptr);
  }
  {
    SCOPED_TRACE("one node per identifier, the first row's");
    // The second row with identifier 1 gives no node of its own, so three rows make two nodes. The
    // child of 1 is linked to the node named "first".
    const auto nodes = repo_->ToFolder({Row("1", "", "first"), Row("1", "", "second"), Row("3", "1", "sub")});
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->Name(), "first");
    EXPECT_EQ(nodes[1]->Parent(), nodes[0]);
  }
  {
    SCOPED_TRACE("a link that closes a cycle is not made");
    // Rows 1 and 2 name each other and row 3 names itself. One link of the pair can be made and
    // the other is dropped, and the link to itself is dropped as well, so two of the three nodes
    // are roots.
    const auto nodes = repo_->ToFolder({Row("1", "2", "a"), Row("2", "1", "b"), Row("3", "3", "self")});
    ASSERT_EQ(nodes.size(), 3u);
    int roots = 0;
    for (const auto& node : nodes) roots += node->Parent() == nullptr ? 1 : 0;
    EXPECT_EQ(roots, 2);
    // Which of "a" and "b" becomes the root is left open. The loop checks only that a linked node
    // has a root above it, so following parents ends after one step.
    for (const auto& node : nodes) {
      if (node->Parent() != nullptr) {
        EXPECT_EQ(node->Parent()->Parent(), nullptr) << node->Name();
      }
    }
  }
}

// A row holds the shared entries in lists and the personal ones in maps keyed by user. ToModel
// picks the caller's entry from each map: variables and parameters are joined behind the shared
// ones, while headers stay in a list of their own.
TEST_F(FolderRepoTest, ToModelPutsTheUsersOwnEntriesAfterTheSharedOnes) {
  auto variable = [](const char* name) {
    return types::Variable{name, "v", types::VariableScope::WORKSPACE, types::VariableState::INCLUDED,
                           types::VariableType::FOLDER};
  };
  auto param = [](const char* name) {
    return types::QueryParam{name, "v", types::QueryParamScope::WORKSPACE, types::QueryParamState::INCLUDED,
                             types::QueryParamType::FOLDER};
  };
  auto header = [](const char* name) { return types::Header{name, "v", types::HeaderStatus::INCLUDED}; };
  db::Folder row = Row("5", "0");
  // The quarter second is there to test the precision of the derived sort number: 1700000000
  // seconds and 250 milliseconds make 1700000000250, which is then multiplied by 1000.
  row.CreatedAt = types::Time::FromUnix(1700000000, 250000000);
  row.Variables = std::vector<types::Variable>{variable("shared")};
  row.Params = std::vector<types::QueryParam>{param("page")};
  row.Headers = std::vector<types::Header>{header("X-Shared")};
  // The map is optional, so it has to be created before the next line indexes into it.
  row.UserVariables.emplace();
  (*row.UserVariables)["7"] = std::vector<types::Variable>{variable("own")};
  row.UserParams.emplace();
  (*row.UserParams)["7"] = std::vector<types::QueryParam>{param("mine")};
  row.UserHeaders.emplace();
  (*row.UserHeaders)["7"] = std::vector<types::Header>{header("X-Own")};
  (*row.UserHeaders)["8"] = std::vector<types::Header>{header("X-Other")};
  // An execution mode outside the known values, which the model has to replace with NOT_SET.
  row.ExecutionMode = types::FolderExecutionMode("SOMETIMES");

  // Generic over the element type, so one helper serves variables, parameters and headers. It
  // keeps an absent list ("null") apart from an empty one ("").
  auto names = [](const auto& list) {
    if (!list) return std::string("null");
    std::string out;
    for (const auto& item : *list) out += "[" + item->Name + "]";
    return out;
  };
  // The header of user 8 is in the same row and has to stay out of the answer to user 7.
  const auto mine = repo_->ToModel(types::ID("7"), row);
  EXPECT_EQ(names(mine->Variables), "[shared][own]");
  EXPECT_EQ(names(mine->Params), "[page][mine]");
  EXPECT_EQ(names(mine->Headers), "[X-Shared]");
  EXPECT_EQ(names(mine->UserHeaders), "[X-Own]");
  EXPECT_EQ(mine->Storage, types::Storage::CORVANTIS_CLOUD);
  EXPECT_FALSE(mine->ParentID.has_value()) << "the parent 0 is none";
  EXPECT_EQ(mine->ExecutionMode, types::FolderExecutionMode::NOT_SET);
  EXPECT_EQ(mine->SortNumber, 1700000000250LL * 1000) << "a sort number of 0 is the creation time";

  // User 9 has no entry in any of the maps. The joined lists shrink to the shared part, and the
  // separate list of personal headers is absent rather than empty.
  const auto stranger = repo_->ToModel(types::ID("9"), row);
  EXPECT_EQ(names(stranger->Variables), "[shared]");
  EXPECT_EQ(names(stranger->Params), "[page]");
  EXPECT_EQ(names(stranger->UserHeaders), "null");

  // A row whose lists and maps were not set. The joined lists have to come out present and empty,
  // and the negative sort number has to pass through, as ToModel replaces 0 alone.
  db::Folder bare = Row("6", "5");
  bare.SortNumber = -5;
  const auto empty = repo_->ToModel(types::ID("7"), bare);
  EXPECT_EQ(names(empty->Variables), "") << "an empty list, not null";
  EXPECT_EQ(names(empty->Params), "");
  EXPECT_EQ(empty->ParentID, types::ID("5"));
  EXPECT_EQ(empty->SortNumber, -5) << "only the completion of a read row repairs negative numbers";
}

// Checks a grant on its own: a usable identifier, a known scope and permissions that start with
// the scenario prefix. Whether the target belongs to the workspace is left to toGrants.
TEST_F(FolderRepoTest, ToGrant) {
  auto grant = [](const char* scope, const char* id, std::vector<types::Permission> permissions) {
    return types::GrantInput{types::GrantScope(scope), types::ID(id), std::move(permissions)};
  };
  // The inputs are named locals because the cases hold raw pointers to them. They have to be
  // declared before the table and live as long as it does.
  const types::GrantInput kNoID = grant("USER", "", {types::Permission::SCENARIO__READ});
  const types::GrantInput kZeroID = grant("USER", "0", {types::Permission::SCENARIO__READ});
  const types::GrantInput kBadScope = grant("GROUP", "4", {types::Permission::SCENARIO__READ});
  // The first permission is acceptable and the second is not, so a check that stopped at the first
  // would let this grant through.
  const types::GrantInput kWorkspacePermission =
      grant("ROLE", "4", {types::Permission::SCENARIO__READ, types::Permission::WORKSPACE__READ});
  // The prefix appears one letter in. A search anywhere in the text would accept it; it has to
  // stand at the start.
  const types::GrantInput kInnerPrefix = grant("TEAM", "4", {types::Permission("XSCENARIO__READ")});
  const types::GrantInput kGood = grant("TEAM", "4", {types::Permission::SCENARIO__WRITE});
  struct Case {
    const char* reason;
    const types::GrantInput* input;
    const char* want;  // empty: a grant
  };
  const Case kCases[] = {
      {"no input", nullptr, "nil grant input was provided"},
      {"no identifier", &kNoID, "missing `id` for the provided grant"},
      {"the identifier 0", &kZeroID, "missing `id` for the provided grant"},
      {"an unknown scope", &kBadScope, "provided scope 'GROUP' is invalid"},
      {"a workspace permission", &kWorkspacePermission,
       "provided permission 'WORKSPACE__READ' is invalid. only scenario permissions allowed."},
      {"the prefix inside the text", &kInnerPrefix,
       "provided permission 'XSCENARIO__READ' is invalid. only scenario permissions allowed."},
      {"a scenario permission", &kGood, ""},
  };
  for (const Case& c : kCases) {
    auto got = peer_.toGrant(c.input);
    if (*c.want == '\0') {
      ASSERT_TRUE(got) << c.reason << ": " << got.error().Text();
      EXPECT_EQ(got->Scope, types::GrantScope::TEAM);
      EXPECT_EQ(got->ID, types::ID("4"));
      EXPECT_EQ(got->Permissions, c.input->Permissions);
      continue;
    }
    ASSERT_FALSE(got) << c.reason;
    auto error = got.error().As<common::Error>();
    ASSERT_NE(error, nullptr) << c.reason;
    EXPECT_EQ(error->message(), c.want) << c.reason;
    EXPECT_EQ(error->scope(), "VALIDATION") << c.reason;
    EXPECT_EQ(error->type(), "VALIDATION_INVALID_INPUT") << c.reason;
    EXPECT_EQ(error->level(), "ERROR") << c.reason;
    EXPECT_TRUE(error->IsExposed()) << c.reason;
  }
}

// The DynamoDB base for a store that only opens its tables.
class TablesOnlyDynamo final : public XDynamoRepo {
 public:
  // Both questions about a failure are answered with no, so a role store on this base treats no
  // failure as a failed condition or a missing entry.
  bool IsCondCheckFailed(const common::Failure&) const override { return false; }
  bool IsNotFoundError(const common::Failure&) const override { return false; }
  // The second member stays null. The name is enough for building the role store, which is as far
  // as these tests take the base.
  DynamoTable Table(const std::string& name) const override { return DynamoTable{name, nullptr}; }
  std::string TableName(const std::string& name) const override { return name; }
  DynamoKey ToKey(const types::ID& hash, const types::ID& range) const override { return {hash, range}; }
  std::vector<DynamoKey> ToKeys(const types::ID&, const std::vector<types::ID>&) const override { return {}; }
};

// Gives the folder store a genuine role store instead of a fake one, so the difference between
// built-in and other roles is the production one.
std::shared_ptr<XRoleRepo> RolesWithoutDatabase() {
  return NewRoleRepo(std::make_shared<TablesOnlyDynamo>(), nullptr, nullptr, nullptr);
}

// Works in two stages: first every grant is converted, then the collected identifiers are checked
// with one call for each kind. Roles come first, then teams, then users, whatever the input order.
TEST_F(FolderRepoTest, ToGrantsChecksEachKindOnceInOrder) {
  auto belongs_to = std::make_shared<testing::FakeBelongsToRepo>();
  // The fixture's store has no ownership checker or role store, and these calls need both, so the
  // test makes its own. The checker is kept in a variable to read the recorded calls.
  const auto repo = NewFolderRepo(nullptr, nullptr, belongs_to, RolesWithoutDatabase(),
                                  core::logger::NoOpLoggerFactory(), AuthenticationRepo(), nullptr, clock_);
  const PostgresFolderRepoPeer peer(*repo);
  auto grant = [](types::GrantScope::Const scope, types::ID id) {
    return std::make_shared<types::GrantInput>(
        types::GrantInput{scope, std::move(id), std::vector<types::Permission>{types::Permission::SCENARIO__READ}});
  };
  using types::GrantScope;
  const types::ID owner = types::RoleOwner().ID;
  const types::ID ws("3");

  // Seven grants lead to three calls. Role 11 and user 21 are given twice and asked about once,
  // the owner role is left out as a built-in one, and the workspace grant needs no call. Users
  // come first in the input and are still checked last.
  auto grants = peer.toGrants(ws, std::vector{grant(GrantScope::USER, types::ID("21")),
                                               grant(GrantScope::ROLE, types::ID("11")),
                                               grant(GrantScope::WORKSPACE, types::ID("3")),
                                               grant(GrantScope::TEAM, types::ID("31")),
                                               grant(GrantScope::ROLE, owner),
                                               grant(GrantScope::ROLE, types::ID("11")),
                                               grant(GrantScope::USER, types::ID("21"))});
  ASSERT_TRUE(grants) << grants.error().Text();
  // Repeated identifiers are merged for the checks only. The returned grants keep their
  // duplicates.
  ASSERT_EQ(grants->size(), 7u) << "every grant, in input order";
  EXPECT_EQ((*grants)[2].Scope, GrantScope::WORKSPACE);
  using Call = testing::FakeBelongsToRepo::Call;
  EXPECT_EQ(belongs_to->Calls(), (std::vector<Call>{{"RoleBelongsToWorkspace", ws, {types::ID("11")}},
                                                    {"TeamBelongsToWorkspace", ws, {types::ID("31")}},
                                                    {"UserBelongsToWorkspace", ws, {types::ID("21")}}}));

  // The fake collects calls until it is cleared, so each part of the test clears it before its own
  // call; otherwise earlier calls would be counted again.
  belongs_to->ClearCalls();
  auto predefined = peer.toGrants(ws, std::vector{grant(GrantScope::ROLE, owner),
                                                   grant(GrantScope::ROLE, types::RoleGuest().ID)});
  ASSERT_TRUE(predefined) << predefined.error().Text();
  EXPECT_TRUE(belongs_to->Calls().empty()) << "only built-in roles: no role check";

  belongs_to->ClearCalls();
  // Held in a variable so that the returned error can be compared by identity. An error with the
  // same text, built anew on the way, would not pass.
  const common::Failure refused = common::Errorf("team 31 is not ours");
  belongs_to->Fail("TeamBelongsToWorkspace", refused);
  // The user comes first in the input but is checked after the team. As the team is refused, the
  // user check does not run.
  auto failed = peer.toGrants(ws, std::vector{grant(GrantScope::USER, types::ID("21")),
                                               grant(GrantScope::TEAM, types::ID("31"))});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().impl(), refused.impl()) << "passed on unchanged";
  EXPECT_EQ(belongs_to->Checks(), std::vector<std::string>{"TeamBelongsToWorkspace"}) << "users are not checked";

  belongs_to->ClearCalls();
  // The first grant is sound and the second has identifier 0. An empty call list shows that
  // conversion of the whole list precedes the first check.
  auto invalid = peer.toGrants(ws, std::vector{grant(GrantScope::TEAM, types::ID("31")),
                                                grant(GrantScope::USER, types::ID("0"))});
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().Text(), "VALIDATION_INVALID_INPUT: missing `id` for the provided grant");
  EXPECT_TRUE(belongs_to->Calls().empty()) << "no check before every grant converts";
}

// The store on a database of its own, with the ownership checker faked and the clock fixed.
class FolderStoreTest : public testing::WithTestScrambler {
 protected:
  // The store can't be made with the other members, because it needs the database handle and that
  // exists only once the macro has filled test_db_. The base set-up runs first, and the store
  // comes last.
  void SetUp() override {
    WithTestScrambler::SetUp();
    CORVANTIS_PG_TEST_DATABASE(test_db_);
    repo_ = NewFolderRepo(test_db_->Handle(), std::make_shared<common::Validator>(), belongs_to_,
                          RolesWithoutDatabase(), *loggers_, AuthenticationRepo(), std::make_shared<ProxyRepo>(),
                          clock_);
  }

  // Direct access to the tables, past the folder store. The tests seed and inspect through it, so
  // a fault in the store can't hide itself.
  db::Model model() const { return db::ToModel(test_db_->Handle()); }

  // Inserts a folder row as it stands.
  db::Folder Stored(db::Folder row) {
    // Returns what the database made of the row, including the identifier it chose. Tests have to
    // use this returned row, since the one passed in doesn't have that identifier yet.
    auto inserted = model().Of<db::Folder>().Insert(row);
    EXPECT_TRUE(inserted) << inserted.error().Text();
    return inserted ? *inserted : row;
  }
  // With the defaults this is a shared folder at the top of workspace 1. A private folder needs
  // both the USER_REQUEST type and the identifier of its owner.
  db::Folder Stored(const char* name, const char* workspace = "1", const types::ID& parent = types::ID(),
                    types::FolderType type = types::FolderType::WORKSPACE_REQUEST, const char* user = "") {
    db::Folder row;
    row.Name = name;
    row.WorkspaceID = types::ID(workspace);
    row.ParentID = parent;
    row.Type = type;
    row.UserID = types::ID(user);
    return Stored(std::move(row));
  }
  // The row as stored, deleted or not, without the store's completion.
  db::Folder Read(const types::ID& id) const {
    // Deleted rows are included because several tests look at a row after a delete or a refusal,
    // when an ordinary select might no longer see it.
    auto row = model().Of<db::Folder>().WithDeleted().Where(db::Cond::Eq("id", pg::Value::ID(id))).SelectOne();
    EXPECT_TRUE(row) << row.error().Text();
    return row ? *row : db::Folder();
  }
  // The parent of every live folder by name ("-" for none), in name order.
  std::string Tree() const {
    // Two folders with A below B read as "A<B B<-". One such string pins the whole hierarchy and
    // every live name, so tests compare it before and after a move.
    auto rows = model().Of<db::Folder>().OrderBy("name").Select();
    EXPECT_TRUE(rows) << rows.error().Text();
    // All names are collected first, because in name order a child can come before its parent. A
    // parent that is not live leaves the text after "<" empty.
    std::map<std::string, std::string> names;
    for (const db::Folder& row : *rows) names[row.ID.Raw()] = row.Name;
    std::string out;
    for (const db::Folder& row : *rows) {
      out += (out.empty() ? "" : " ") + row.Name + "<" + (row.ParentID.IsZero() ? "-" : names[row.ParentID.Raw()]);
    }
    return out;
  }
  // Takes the rows by value to sort its own copy. Unlike IDs, it makes the comparison independent
  // of the order in which the query returned them.
  static std::string Names(std::vector<db::Folder> rows) {
    std::sort(rows.begin(), rows.end(), [](const db::Folder& a, const db::Folder& b) { return a.Name < b.Name; });
    std::string out;
    for (const db::Folder& row : rows) out += (out.empty() ? "" : ",") + row.Name;
    return out;
  }
  // The default folder identifier is zero, and a zero identifier adds no condition, so one helper
  // serves both a whole workspace and a single folder in it.
  static FoldersByParamsInput InWorkspace(const char* workspace, const types::ID& folder = types::ID()) {
    FoldersByParamsInput params;
    params.WorkspaceID = types::ID(workspace);
    params.FolderID = folder;
    return params;
  }

  // The fraction 123456789 nanoseconds is kept to see it cut: a sort number taken from this clock
  // ends in 123 milliseconds.
  std::shared_ptr<common::FixedClock> clock_ =
      std::make_shared<common::FixedClock>(types::Time::FromUnix(1767225600, 123456789));
  std::shared_ptr<testing::FakeBelongsToRepo> belongs_to_ = std::make_shared<testing::FakeBelongsToRepo>();
  std::shared_ptr<testing::RecordingLoggerFactory> loggers_ = std::make_shared<testing::RecordingLoggerFactory>();
  // Declared before repo_, so it is destroyed after it. The store holds a handle to this database
  // and has to be released first.
  std::unique_ptr<testing::TestDatabase> test_db_;
  std::shared_ptr<PostgresFolderRepo> repo_;
};

// The structured error a failure is, or the test fails.
std::shared_ptr<common::Error> AsError(const common::Failure& failure) {
  // EXPECT lets the function return null after reporting, so a caller that reads fields of the
  // error should assert on the pointer first.
  auto error = failure.As<common::Error>();
  EXPECT_NE(error, nullptr) << failure.Text();
  return error;
}

// Conditions are added for the fields that are set. With a user given, the rows are those without
// an owner plus that user's own; without one, ownership is not looked at and private folders of
// every user are returned.
TEST_F(FolderStoreTest, ByParamsSeesFoldersWithoutOwnerAndTheCallersOwn) {
  const db::Folder shared = Stored("shared");
  const db::Folder mine = Stored("mine", "1", types::ID(), types::FolderType::USER_REQUEST, "7");
  Stored("theirs", "1", types::ID(), types::FolderType::USER_REQUEST, "8");
  const db::Folder elsewhere = Stored("elsewhere", "2");
  const db::Folder gone = Stored("gone");
  // Deleting through the model marks the row instead of removing it, so the query has a row it
  // could wrongly return.
  ASSERT_TRUE(model().Of<db::Folder>().Where(db::Cond::Eq("id", pg::Value::ID(gone.ID))).Delete());

  // Builds the parameters inside the table, with a small function that sets the fields of interest
  // and leaves the rest at their defaults.
  auto with = [](auto change) {
    FoldersByParamsInput params;
    change(params);
    return params;
  };
  struct Case {
    const char* reason;
    FoldersByParamsInput params;
    const char* want;
  };
  // Folder names are listed in sorted order. User 7 gets "mine,shared" and user 8 gets
  // "shared,theirs" from the same rows. In the row with three identifiers the deleted folder is
  // left out without an error, so fewer rows than identifiers is a normal answer.
  const Case kCases[] = {
      {"user 7", with([](auto& p) { p.WorkspaceID = types::ID("1"), p.UserID = types::ID("7"); }), "mine,shared"},
      {"user 8", with([](auto& p) { p.WorkspaceID = types::ID("1"), p.UserID = types::ID("8"); }), "shared,theirs"},
      {"no field set: every live folder of every workspace", {}, "elsewhere,mine,shared,theirs"},
      {"zero identifiers add no condition", with([](auto& p) { p.WorkspaceID = types::ID("0"), p.UserID = types::ID("0"); }),
       "elsewhere,mine,shared,theirs"},
      {"by type", with([](auto& p) { p.Types = {types::FolderType::USER_REQUEST}; }), "mine,theirs"},
      {"by identifier", with([&](auto& p) { p.FolderID = shared.ID; }), "shared"},
      {"by identifiers", with([&](auto& p) { p.FolderIDs = {mine.ID, elsewhere.ID, gone.ID}; }), "elsewhere,mine"},
      {"a deleted folder never comes back", with([&](auto& p) { p.FolderID = gone.ID; }), ""},
  };
  for (const Case& c : kCases) {
    auto rows = repo_->ByParams(c.params);
    ASSERT_TRUE(rows) << c.reason << ": " << rows.error().Text();
    EXPECT_EQ(Names(*rows), c.want) << c.reason;
  }
}

// Renaming the table makes the next query fail inside PostgreSQL, with the state for an undefined
// table, and needs no fake connection.
TEST_F(FolderStoreTest, ByParamsOnABrokenTableGivesTheUnexpectedError) {
  test_db_->Run("ALTER TABLE folders RENAME TO folders_elsewhere");
  auto rows = repo_->ByParams(InWorkspace("4"));
  ASSERT_FALSE(rows);
  auto err = rows.error().As<common::Err>();
  ASSERT_NE(err, nullptr) << rows.error().Text();
  EXPECT_EQ(err->Level(), "UNEXPECTED_ERROR");
  // The error is a chain read from outside to inside: the store, the method, the general kind, the
  // database and the database's own text. Callers match on the leading parts, so their order
  // matters.
  ASSERT_EQ(err->Elements().size(), 5u) << err->Text();
  EXPECT_TRUE(err->Elements()[0].Is(ErrXFolderRepo));
  EXPECT_TRUE(err->Elements()[1].Is(ErrXFolderRepoByParams));
  EXPECT_TRUE(err->Elements()[2].Is(common::ErrUnexpectedError));
  EXPECT_TRUE(err->Elements()[3].Is(common::ErrPostgres));
  EXPECT_EQ(err->Elements()[4].Text(), "ERROR #42P01 relation \"folders\" does not exist");
  // The details list just the parameter that was set, which here is the workspace, in its String()
  // form.
  EXPECT_EQ(err->Meta(), "`WORKSPACE_ID`: `" + types::ID("4").String() + "`");
}

// A missing or negative sort number is repaired while reading and is not written back. The same
// rows are looked at twice to show this: once through the store and once raw.
TEST_F(FolderStoreTest, SortNumbersOfZeroOrBelowBecomeTheCreationTime) {
  // Filled in by hand because the short form of Stored has no argument for a sort number.
  db::Folder negative;
  negative.Name = "negative";
  negative.WorkspaceID = types::ID("1");
  negative.SortNumber = -5;
  const db::Folder stored_negative = Stored(negative);
  const db::Folder stored_zero = Stored("zero");
  // Seconds become milliseconds, the nanoseconds are cut to whole milliseconds by integer
  // division, and the sum is multiplied by 1000. At 1700000000 seconds and 250 milliseconds this
  // gives 1700000000250000.
  auto creation = [](const db::Folder& row) {
    return (row.CreatedAt.Unix() * 1000 + row.CreatedAt.Nanosecond() / 1000000) * 1000;
  };

  auto read = repo_->ByParams(InWorkspace("1"));
  ASSERT_TRUE(read) << read.error().Text();
  ASSERT_EQ(read->size(), 2u);
  for (const db::Folder& row : *read) EXPECT_EQ(row.SortNumber, creation(row)) << row.Name;

  // The value -5 is still in the table after the read above. Given to ToModel without completion
  // it stays -5, while 0 is replaced there as well.
  const db::Folder raw_negative = Read(stored_negative.ID);
  EXPECT_EQ(raw_negative.SortNumber, -5);
  EXPECT_EQ(repo_->ToModel(types::ID("7"), raw_negative)->SortNumber, -5);
  const db::Folder raw_zero = Read(stored_zero.ID);
  EXPECT_EQ(repo_->ToModel(types::ID("7"), raw_zero)->SortNumber, creation(raw_zero));
}

// Stored rows may have gaps or outdated values. Each case damages one row by SQL, reads it through
// the store and compares selected places of the JSON, so the repair of each column is tested on
// its own.
TEST_F(FolderStoreTest, ReadRowsAreCompleted) {
  // The blank authentication serves both as the starting point for damaged values and as the
  // expected repair, so the test follows when that type gains a field.
  auto blank_json = [] {
    auto text = common::ToJson(*AuthenticationRepo().ToBlankAuthentication());
    EXPECT_TRUE(text);
    return nlohmann::json::parse(*text);
  };
  // Makes the SQL assignment from a changed blank authentication. The dollar quoting takes the
  // JSON as it is, with no escaping of quotes.
  auto authentication = [&](auto change) {
    nlohmann::json json = blank_json();
    change(json);
    return "authentication = $j$" + json.dump() + "$j$";
  };
  struct Case {
    const char* reason;
    std::string set;  // the stored columns, as SQL
    // Only the listed places are compared, which lets a case stay silent about columns it does not
    // touch.
    std::vector<std::pair<const char*, nlohmann::json>> want;  // JSON pointers into the completed row
  };
  // Most invalid values fall back to a neutral one, but an unknown history is returned as stored.
  // A change that treats all settings alike would break that row.
  const Case kCases[] = {
      {"no authentication: the blank one", "authentication = NULL", {{"/authentication", blank_json()}}},
      {"only ntlm missing",
       authentication([](nlohmann::json& j) {
         // One section is removed and a value is set in another. The repair has to add the missing
         // section without resetting "kept" to the blank value.
         j.erase("ntlm");
         j["basic"]["username"] = "kept";
       }),
       {{"/authentication/ntlm", blank_json()["ntlm"]}, {"/authentication/basic/username", "kept"}}},
      {"OAuth 1 values are exact and upper-case",
       authentication([](nlohmann::json& j) {
         // Two of the four values are in lower case and two are valid. "hmac_sha1" falls back to
         // PLAINTEXT and "get" to POST, while THREE_LEGGED and PUT stay, so the fallback is
         // decided field by field.
         j["oauth1"]["signatureMethod"] = "hmac_sha1";
         j["oauth1"]["flow"] = "THREE_LEGGED";
         j["oauth1"]["requestTokenMethod"] = "get";
         j["oauth1"]["accessTokenMethod"] = "PUT";
       }),
       {{"/authentication/oauth1/signatureMethod", "PLAINTEXT"},
        {"/authentication/oauth1/flow", "THREE_LEGGED"},
        {"/authentication/oauth1/requestTokenMethod", "POST"},
        {"/authentication/oauth1/accessTokenMethod", "PUT"}}},
      {"an unknown OAuth 2 provider", authentication([](nlohmann::json& j) { j["oauth2"]["provider"] = "X"; }),
       {{"/authentication/oauth2/provider", "OTHER"}}},
      {"an invalid authentication type", authentication([](nlohmann::json& j) { j["type"] = "basic_auth"; }),
       {{"/authentication/type", "NOT_SET"}}},
      {"a valid authentication type", authentication([](nlohmann::json& j) { j["type"] = "NTLM"; }),
       {{"/authentication/type", "NTLM"}}},
      {"an invalid history is kept", "history = 'SOMETIMES'", {{"/history", "SOMETIMES"}}},
      {"an invalid execution mode", "execution_mode = 'serial'", {{"/executionMode", "NOT_SET"}}},
      {"no proxy", "proxy = NULL", {{"/proxy", nlohmann::json{{"type", "NOT_SET"}, {"server", nullptr}}}}},
      {"a stored proxy stays", "proxy = '{\"type\":\"ENV\"}'", {{"/proxy/type", "ENV"}}},
      {"settings outside their values",
       "ssl_verification = 'verify', follow_redirects = 'ALWAYS', max_redirects = -2",
       {{"/sslVerification", "NOT_SET"}, {"/followRedirects", "NOT_SET"}, {"/maxRedirects", 0}}},
  };
  for (const Case& c : kCases) {
    // Each case has a fresh row, named after its reason, so no damage carries over to the next
    // case.
    const db::Folder row = Stored(c.reason);
    // Written by SQL because the insert through the model would need typed values. The raw
    // identifier is the form the column holds.
    test_db_->Run("UPDATE folders SET " + c.set + " WHERE id = " + row.ID.Raw());
    auto read = repo_->ByParams(InWorkspace("1", row.ID));
    ASSERT_TRUE(read) << c.reason << ": " << read.error().Text();
    ASSERT_EQ(read->size(), 1u) << c.reason;
    auto text = common::ToJson(read->front());
    ASSERT_TRUE(text) << c.reason;
    const nlohmann::json json = nlohmann::json::parse(*text);
    for (const auto& [pointer, want] : c.want) {
      // A place that does not exist yields "<missing>" instead of an exception, so the failure
      // names the case and the pointer and the loop goes on.
      EXPECT_EQ(json.value(nlohmann::json::json_pointer(pointer), nlohmann::json("<missing>")), want)
          << c.reason << " " << pointer;
    }
  }
}

// Adds a shared folder with odd input, then a private one, then a child of the private one, and
// reads each from the table. The values are thus the ones stored, not repairs made on reading.
TEST_F(FolderStoreTest, AddStoresTheInputWithItsDefaults) {
  types::FolderInput input;
  input.Type = types::FolderType::WORKSPACE_REQUEST;
  input.Name = "  Spaced  ";
  // A parent of "0" is the same as no parent, so the folder goes to the top and no ownership
  // question is asked.
  input.ParentFolderID = types::ID("0");
  input.UserHeaders = std::vector{std::make_shared<types::HeaderInput>(
      types::HeaderInput{"X-Mine", "1", types::HeaderStatus::INCLUDED})};
  // An unknown setting does not fail the call. It is stored as NOT_SET, and the negative maximum
  // below is stored as 0.
  input.SSLVerification = types::SSLVerification("SOMETIMES");
  input.MaxRedirects = -3;
  auto added = repo_->Add(types::ID("1"), types::ID("7"), &input);
  ASSERT_TRUE(added) << added.error().Text();
  EXPECT_FALSE(added->ID.IsZero()) << "the identifier the database chose";
  const db::Folder stored = Read(added->ID);
  // Adding keeps the blanks around a name, while an update trims them.
  EXPECT_EQ(stored.Name, "  Spaced  ");
  EXPECT_TRUE(stored.ParentID.IsZero()) << "the parent 0 makes a root";
  EXPECT_TRUE(stored.UserID.IsZero()) << "a shared folder has no owner";
  // Taken from the clock of the store as 1767225600 seconds and 123 whole milliseconds; the
  // remaining 456789 nanoseconds are cut.
  EXPECT_EQ(stored.SortNumber, 1767225600123) << "the time of the call in milliseconds";
  EXPECT_FALSE(stored.CreatedAt.IsZero());
  EXPECT_EQ(stored.SSLVerification, types::SSLVerification::NOT_SET);
  EXPECT_EQ(stored.FollowRedirects, types::FollowRedirects::NOT_SET);
  EXPECT_EQ(stored.History, types::HistoryBehaviour::NOT_SET);
  EXPECT_EQ(stored.ExecutionMode, types::FolderExecutionMode::NOT_SET);
  EXPECT_EQ(stored.MaxRedirects, 0);
  ASSERT_NE(stored.Authentication, nullptr);
  EXPECT_NE(stored.Authentication->Ntlm, nullptr) << "completed before it is stored";
  ASSERT_TRUE(stored.UserHeaders.has_value());
  // Personal entries are stored under the raw identifier of the caller, here "7", which is the key
  // ToModel later looks up.
  ASSERT_EQ(stored.UserHeaders->count("7"), 1u);
  EXPECT_EQ((*stored.UserHeaders->at("7"))[0].Name, "X-Mine");
  // For a personal list that was not given, the column holds an empty map. An entry with an empty
  // list under "7" would be a different value.
  EXPECT_TRUE(stored.UserParams.has_value() && stored.UserParams->empty()) << "no entry for an empty list";
  EXPECT_TRUE(belongs_to_->Calls().empty()) << "the parent 0 is not checked";

  // The copy keeps the headers and settings but becomes a private folder. That type is what makes
  // the store record the caller as owner; the shared folder above had the same caller and got
  // none.
  types::FolderInput own = input;
  own.Type = types::FolderType::USER_REQUEST;
  own.ParentFolderID.reset();
  own.SortNumber = 42;
  auto private_folder = repo_->Add(types::ID("1"), types::ID("7"), &own);
  ASSERT_TRUE(private_folder) << private_folder.error().Text();
  EXPECT_EQ(Read(private_folder->ID).UserID, types::ID("7"));
  EXPECT_EQ(Read(private_folder->ID).SortNumber, 42);

  // A private folder may go under another one of the same owner. The next test shows the parents
  // that are refused.
  types::FolderInput child = own;
  child.ParentFolderID = private_folder->ID;
  auto nested = repo_->Add(types::ID("1"), types::ID("7"), &child);
  ASSERT_TRUE(nested) << nested.error().Text();
  EXPECT_EQ(Read(nested->ID).ParentID, private_folder->ID);
}

// Every refusal has to come before the insert, and the row count at the end proves that none
// slipped through. The messages also fix the prefixes that tell which step refused.
TEST_F(FolderStoreTest, AddRefusesWhatItCannotStore) {
  const db::Folder shared = Stored("shared");
  const db::Folder theirs = Stored("theirs", "1", types::ID(), types::FolderType::USER_REQUEST, "8");
  const db::Folder elsewhere = Stored("elsewhere", "2");
  auto input = [](const char* name, types::FolderType::Const type, const types::ID& parent) {
    types::FolderInput in;
    in.Name = name;
    in.Type = type;
    in.ParentFolderID = parent;
    return in;
  };
  // Named constants, since the table keeps pointers to them and a temporary would be gone before
  // the loop runs.
  const types::FolderInput kUnnamed = input("", types::FolderType::WORKSPACE_REQUEST, types::ID());
  const types::FolderInput kUnderShared = input("a", types::FolderType::USER_REQUEST, shared.ID);
  const types::FolderInput kUnderTheirs = input("a", types::FolderType::USER_REQUEST, theirs.ID);
  const types::FolderInput kUnderElsewhere = input("a", types::FolderType::WORKSPACE_REQUEST, elsewhere.ID);
  struct Case {
    const char* reason;
    const types::FolderInput* input;
    std::string type;
    std::string message;
  };
  // A private folder needs a private parent of the same user, and a parent has to be in the given
  // workspace. A parent from another workspace is described as not found inside the message, yet
  // the error type remains that of invalid input, as for the other parent checks.
  const Case kCases[] = {
      {"no input", nullptr, "OPERATION_NOT_ALLOWED", "missing input. folder cannot be added."},
      {"no name", &kUnnamed, "VALIDATION_INVALID_INPUT",
       "ErrXValidator\r\nErrXValidatorValidateStruct\r\nVALIDATION_INVALID_INPUT: `FolderInput.name` must have a "
       "value."},
      {"a private folder under a shared one", &kUnderShared, "VALIDATION_INVALID_INPUT",
       "ErrXFolderRepo\r\nErrXFolderRepoValidateParentFolderID\r\nVALIDATION_INVALID_INPUT: parent folder must have "
       "USER_REQUEST type. provided parent has WORKSPACE_REQUEST type"},
      {"a private folder under another user's", &kUnderTheirs, "VALIDATION_INVALID_INPUT",
       "ErrXFolderRepo\r\nErrXFolderRepoValidateParentFolderID\r\nVALIDATION_INVALID_INPUT: provided parent folder "
       "does not belong to user " +
           types::ID("7").String()},
      {"a parent of another workspace", &kUnderElsewhere, "VALIDATION_INVALID_INPUT",
       "ErrXFolderRepo\r\nErrXFolderRepoValidateParentFolderID\r\nVALIDATION_ENTITY_NOT_FOUND: " +
           elsewhere.ID.String() + " is not a valid folder id or the folder does not belong to this workspace"},
  };
  for (const Case& c : kCases) {
    auto added = repo_->Add(types::ID("1"), types::ID("7"), c.input);
    ASSERT_FALSE(added) << c.reason;
    auto error = AsError(added.error());
    ASSERT_NE(error, nullptr) << c.reason;
    EXPECT_EQ(error->message(), c.message) << c.reason;
    EXPECT_EQ(error->type(), c.type) << c.reason;
    EXPECT_EQ(error->scope(), "VALIDATION") << c.reason;
    EXPECT_TRUE(error->IsExposed()) << c.reason;
  }
  auto count = model().Of<db::Folder>().Count();
  ASSERT_TRUE(count);
  // Three is the number of folders seeded at the top: shared, theirs and elsewhere.
  EXPECT_EQ(*count, 3) << "nothing was added";
}

// The client gets a general sentence and the log gets the cause. Since the failing row contains a
// password, the test also searches the logged fields for it.
TEST_F(FolderStoreTest, AFailedInsertLogsTheDatabaseErrorButNoSecret) {
  // The name used below has 11 characters, so it passes the store's validation and fails at this
  // constraint. That brings the failure to the insert itself.
  test_db_->Run("ALTER TABLE folders ADD CONSTRAINT short_names CHECK (length(name) < 5)");
  types::FolderInput input;
  input.Type = types::FolderType::WORKSPACE_REQUEST;
  input.Name = "a long name";
  input.Authentication = std::make_shared<types::AuthenticationInput>();
  input.Authentication->Type = types::AuthenticationType::BASIC_AUTH;
  input.Authentication->Basic = std::make_shared<types::BasicAuthenticationSettingsInput>();
  input.Authentication->Basic->Password = "pa55-secret";
  auto added = repo_->Add(types::ID("1"), types::ID("7"), &input);
  ASSERT_FALSE(added);
  auto error = AsError(added.error());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message(), "something went wrong while adding the new folder");
  EXPECT_EQ(error->scope(), "INTERNAL");
  EXPECT_TRUE(error->IsExposed());
  const auto events = loggers_->Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].logger, "FolderRepo");
  EXPECT_EQ(events[0].message, "Postgred errored while trying to add a new folder");
  // Goes through all the fields, as the password might turn up in any of them and not just in the
  // one with the database error.
  for (const auto& field : events[0].fields) EXPECT_EQ(field.value.find("pa55-secret"), std::string::npos);
  ASSERT_FALSE(events[0].fields.empty());
  // The name of the constraint can come only from the database, so finding it in the first field
  // shows that the original error was logged.
  EXPECT_NE(events[0].fields[0].value.find("short_names"), std::string::npos) << events[0].fields[0].value;
}

// Always carries a value, so it can't ask for a removal. Scope and state stay absent and are
// filled by the conversion.
std::shared_ptr<types::VariableInput> NamedValue(const char* name, const char* value) {
  return std::make_shared<types::VariableInput>(types::VariableInput{name, value, std::nullopt, std::nullopt});
}

// Fields left out of the input keep their stored value. Each case changes a new row, checks the
// outcome of the call and then looks at the row in the table.
TEST_F(FolderStoreTest, UpdateSetsOnlyWhatItIsGiven) {
  const types::ID ws("1");
  const types::ID caller("7");
  // The stored values differ from the defaults, with FOLLOW, 4 and two variables, so a field that
  // was wrongly reset can be told from one that was kept.
  auto fresh = [&] {
    db::Folder row;
    row.Name = "before";
    row.WorkspaceID = ws;
    row.Type = types::FolderType::WORKSPACE_REQUEST;
    row.FollowRedirects = types::FollowRedirects::FOLLOW;
    row.MaxRedirects = 4;
    row.Variables = std::vector<types::Variable>{
        {"a", "1", types::VariableScope::WORKSPACE, types::VariableState::INCLUDED, types::VariableType::FOLDER},
        {"b", "2", types::VariableScope::WORKSPACE, types::VariableState::INCLUDED, types::VariableType::FOLDER}};
    return Stored(row);
  };
  auto variables = [](const db::Folder& row) {
    std::string out;
    if (row.Variables) {
      for (const auto& v : *row.Variables) out += "[" + v.Name + "=" + v.Value + "]";
    }
    return out;
  };
  using Input = types::UpdateFolderInput;
  struct Case {
    const char* reason;
    std::function<void(Input&)> change;
    std::string error;  // empty: the update passes
    // May be empty, as in the case with no changes at all, so the loop tests it before calling.
    std::function<void(const db::Folder&)> check;
  };
  // The placeholder is filled in the loop, because the identifier is known only after the row is
  // stored. Values that the store ignores, such as an unknown follow-redirects or a maximum of 0,
  // count as nothing, so an input with just one of these is refused.
  const std::string kNothing = "no update was provided. folder '%s' cannot be updated.";
  // The name is validated before it is trimmed. An empty name fails the minimum length, while
  // three spaces pass it and are then trimmed to nothing and stored empty. Trimming first would
  // turn that success into a refusal.
  const Case kCases[] = {
      {"only a follow-redirects value outside its values", [](Input& in) { in.FollowRedirects = types::FollowRedirects("ALWAYS"); },
       kNothing, [](const db::Folder& row) { EXPECT_EQ(row.FollowRedirects, types::FollowRedirects::FOLLOW); }},
      {"only a maximum of 0", [](Input& in) { in.MaxRedirects = 0; }, kNothing,
       [](const db::Folder& row) { EXPECT_EQ(row.MaxRedirects, 4); }},
      {"nothing at all", [](Input&) {}, kNothing, nullptr},
      {"the name is trimmed", [](Input& in) { in.Name = "  after "; }, "",
       [](const db::Folder& row) { EXPECT_EQ(row.Name, "after"); }},
      {"a name of spaces is stored empty", [](Input& in) { in.Name = "   "; }, "",
       [](const db::Folder& row) { EXPECT_EQ(row.Name, ""); }},
      {"an empty name is refused", [](Input& in) { in.Name = ""; },
       "folder '%s' cannot be updated: ErrXValidator\r\nErrXValidatorValidateStruct\r\nVALIDATION_INVALID_INPUT: Key: "
       "'UpdateFolderInput.name' Error:Field validation for 'name' failed on the 'min' tag",
       [](const db::Folder& row) { EXPECT_EQ(row.Name, "before"); }},
      {"variables replace the stored ones without the switch",
       [](Input& in) { in.Variables = std::vector{NamedValue("a", "9"), NamedValue("c", "3")}; }, "",
       [&](const db::Folder& row) { EXPECT_EQ(variables(row), "[a=9][c=3]"); }},
      {"variables replace the stored ones with the switch on",
       [](Input& in) {
         // With the switch on, the stored a=1 and b=2 are gone and c=3 remains. Leaving the switch
         // out has the same effect, as the case before this one shows.
         in.Variables = std::vector{NamedValue("c", "3")};
         in.OverwriteVariables = true;
       },
       "", [&](const db::Folder& row) { EXPECT_EQ(variables(row), "[c=3]"); }},
      {"variables merge with the switch off",
       [](Input& in) {
         // With the switch off the stored list is the base: "a" changes to 9 in its place, "b" is
         // untouched and "c" is appended.
         in.Variables = std::vector{NamedValue("a", "9"), NamedValue("c", "3")};
         in.OverwriteVariables = false;
       },
       "", [&](const db::Folder& row) { EXPECT_EQ(variables(row), "[a=9][b=2][c=3]"); }},
      {"grants, authentication and proxy are converted",
       [](Input& in) {
         in.Grants = std::vector{std::make_shared<types::GrantInput>(types::GrantInput{
             types::GrantScope::TEAM, types::ID("31"), std::vector<types::Permission>{types::Permission::SCENARIO__READ}})};
         // Only the type is given. The other sections are filled in before storing, which the
         // check on Oauth1 confirms.
         in.Authentication = std::make_shared<types::AuthenticationInput>();
         in.Authentication->Type = types::AuthenticationType::NTLM;
         // An unknown proxy type is stored as NOT_SET and does not fail the update.
         in.Proxy = std::make_shared<types::ProxyInput>(types::ProxyInput{types::ProxyType("SOCKS"), nullptr});
       },
       "",
       [](const db::Folder& row) {
         // An ASSERT in here leaves just this function, not the test. It is enough to protect the
         // lines below it, and the loop continues with the next case.
         ASSERT_TRUE(row.Grants && row.Grants->size() == 1);
         EXPECT_EQ((*row.Grants)[0].ID, types::ID("31"));
         ASSERT_NE(row.Authentication, nullptr);
         EXPECT_EQ(row.Authentication->Type, types::AuthenticationType::NTLM);
         EXPECT_NE(row.Authentication->Oauth1, nullptr);
         ASSERT_NE(row.Proxy, nullptr);
         EXPECT_EQ(row.Proxy->Type, types::ProxyType::NOT_SET);
       }},
      {"valid settings are set",
       [](Input& in) {
         in.FollowRedirects = types::FollowRedirects::DO_NOT_FOLLOW;
         in.MaxRedirects = 2;
         in.History = types::HistoryBehaviour::STORE_SESSION;
         in.SslVerification = types::SSLVerification::VERIFY;
       },
       "",
       [](const db::Folder& row) {
         EXPECT_EQ(row.FollowRedirects, types::FollowRedirects::DO_NOT_FOLLOW);
         EXPECT_EQ(row.MaxRedirects, 2);
         EXPECT_EQ(row.History, types::HistoryBehaviour::STORE_SESSION);
         EXPECT_EQ(row.SSLVerification, types::SSLVerification::VERIFY);
       }},
  };
  for (const Case& c : kCases) {
    // Stored anew for each case, so that a change made by one is not the starting point of
    // another.
    const db::Folder row = fresh();
    Input input;
    c.change(input);
    auto updated = repo_->Update(ws, caller, row.ID, &input);
    if (c.error.empty()) {
      ASSERT_TRUE(updated) << c.reason << ": " << updated.error().Text();
      EXPECT_EQ(updated->ID, row.ID) << c.reason;
    } else {
      ASSERT_FALSE(updated) << c.reason;
      auto error = AsError(updated.error());
      ASSERT_NE(error, nullptr) << c.reason;
      EXPECT_EQ(error->message(), common::Sprintf(c.error, row.ID)) << c.reason;
      EXPECT_TRUE(error->IsExposed()) << c.reason;
    }
    if (c.check) {
      // The check functions don't know the name of their case, so the trace adds it to whatever
      // they report.
      SCOPED_TRACE(c.reason);
      // Looks at the table instead of the returned row, and does so after refusals too, where the
      // old values have to be intact.
      c.check(Read(row.ID));
    }
  }
}

// A private folder is updated by its owner alone, within its own workspace. To others it is
// reported as not found, which does not reveal that it exists.
TEST_F(FolderStoreTest, UpdateOfAnotherUsersPrivateFolderFindsNothing) {
  const db::Folder theirs = Stored("theirs", "1", types::ID(), types::FolderType::USER_REQUEST, "8");
  types::UpdateFolderInput input;
  input.Name = "taken";
  auto updated = repo_->Update(types::ID("1"), types::ID("7"), theirs.ID, &input);
  ASSERT_FALSE(updated);
  auto error = AsError(updated.error());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message(), common::Sprintf("folder '%s' not found.", theirs.ID));
  EXPECT_EQ(error->type(), "VALIDATION_ENTITY_NOT_FOUND");
  EXPECT_EQ(Read(theirs.ID).Name, "theirs");

  // The same input succeeds for user 8, so the refusal above was about the caller and not about
  // the input.
  auto owner = repo_->Update(types::ID("1"), types::ID("8"), theirs.ID, &input);
  ASSERT_TRUE(owner) << owner.error().Text();
  EXPECT_EQ(Read(theirs.ID).Name, "taken");

  // The input asks for a move to the top, which by itself is valid. A zero folder identifier must
  // still find nothing and must not be taken as a missing condition.
  for (const char* none : {"", "0"}) {
    types::UpdateFolderInput move;
    move.ParentFolderID = types::ID("0");
    auto nothing = repo_->Update(types::ID("1"), types::ID("8"), types::ID(none), &move);
    ASSERT_FALSE(nothing) << '"' << none << '"';
    EXPECT_EQ(AsError(nothing.error())->type(), "VALIDATION_ENTITY_NOT_FOUND") << '"' << none << '"';
  }

  // Even the owner gets nothing when the workspace is wrong, so the two conditions hold together.
  auto other_workspace = repo_->Update(types::ID("2"), types::ID("8"), theirs.ID, &input);
  ASSERT_FALSE(other_workspace);
  EXPECT_EQ(other_workspace.error().Text(),
            common::Sprintf("VALIDATION_ENTITY_NOT_FOUND: folder '%s' not found", theirs.ID));
}

// Personal columns hold one entry for each user, and an update has to exchange a single entry.
// Writing the whole map from the input would wipe the entries of other users.
TEST_F(FolderStoreTest, UpdateReplacesOnlyTheCallersOwnEntries) {
  db::Folder row;
  row.Name = "f";
  row.WorkspaceID = types::ID("1");
  row.UserHeaders.emplace();
  (*row.UserHeaders)["8"] = std::vector<types::Header>{{"X-Eight", "8", types::HeaderStatus::INCLUDED}};
  (*row.UserHeaders)["7"] = std::vector<types::Header>{{"X-Old", "7", types::HeaderStatus::INCLUDED}};
  const db::Folder stored = Stored(row);
  types::UpdateFolderInput input;
  // The old list of user 7 is replaced as a whole, so X-Old is gone afterwards and X-Seven is its
  // single member.
  input.UserHeaders = std::vector{
      std::make_shared<types::HeaderInput>(types::HeaderInput{"X-Seven", "7", types::HeaderStatus::EXCLUDED})};
  input.UserVariables = std::vector{NamedValue("mine", "1")};
  ASSERT_TRUE(repo_->Update(types::ID("1"), types::ID("7"), stored.ID, &input));
  const db::Folder after = Read(stored.ID);
  ASSERT_TRUE(after.UserHeaders);
  EXPECT_EQ((*after.UserHeaders->at("8"))[0].Name, "X-Eight");
  ASSERT_EQ(after.UserHeaders->at("7")->size(), 1u);
  EXPECT_EQ((*after.UserHeaders->at("7"))[0].Name, "X-Seven");
  // There was no personal variable before, so the entry is created. Its scope is USER, in contrast
  // to the folder's own variables, which are WORKSPACE.
  ASSERT_TRUE(after.UserVariables && after.UserVariables->count("7"));
  EXPECT_EQ((*after.UserVariables->at("7"))[0].Scope, types::VariableScope::USER);

  // A column without any entries yet is merged into like an empty object.
  test_db_->Run("ALTER TABLE folders ALTER COLUMN user_params DROP NOT NULL");
  // The column can hold NULL only because its constraint was dropped on the line before.
  test_db_->Run("UPDATE folders SET user_params = NULL WHERE id = " + stored.ID.Raw());
  types::UpdateFolderInput params;
  params.UserParams = std::vector{std::make_shared<types::QueryParamInput>(
      types::QueryParamInput{"page", "2", std::nullopt, std::nullopt})};
  ASSERT_TRUE(repo_->Update(types::ID("1"), types::ID("7"), stored.ID, &params));
  const db::Folder merged = Read(stored.ID);
  ASSERT_TRUE(merged.UserParams && merged.UserParams->count("7"));
  EXPECT_EQ((*merged.UserParams->at("7"))[0].Name, "page");
}

// Placing a folder below its own descendant would make the links run in a circle. To avoid it, the
// children of the moved folder are first lifted to the place it leaves.
TEST_F(FolderStoreTest, MovingAFolderIntoItsOwnSubtreeLiftsItsChildren) {
  const db::Folder top = Stored("Top");
  const db::Folder middle = Stored("Middle", "1", top.ID);
  const db::Folder bottom = Stored("Bottom", "1", middle.ID);
  Stored("Side", "1", top.ID);
  types::UpdateFolderInput input;
  // Before the move Middle and Side are under Top, and Bottom is under Middle. Top goes below
  // Bottom, so both of its children become roots, even Side, which is not on the way to Bottom.
  // Bottom stays below Middle.
  input.ParentFolderID = bottom.ID;
  auto moved = repo_->Update(types::ID("1"), types::ID("7"), top.ID, &input);
  ASSERT_TRUE(moved) << moved.error().Text();
  EXPECT_EQ(moved->ID, top.ID);
  EXPECT_EQ(moved->ParentID, bottom.ID);
  EXPECT_NE(moved->Proxy, nullptr) << "the moved row comes back completed";
  EXPECT_EQ(Tree(), "Bottom<Middle Middle<- Side<- Top<Bottom");
  // The new parent is checked against the workspace with a single call.
  EXPECT_EQ(belongs_to_->Checks(), std::vector<std::string>{"FoldersBelongsToWorkspace"});

  // Identifier "0" asks for the top level. The children lifted earlier do not return to the
  // folder.
  input.ParentFolderID = types::ID("0");
  auto root = repo_->Update(types::ID("1"), types::ID("7"), top.ID, &input);
  ASSERT_TRUE(root) << root.error().Text();
  EXPECT_EQ(Tree(), "Bottom<Middle Middle<- Side<- Top<-");
}

// The move and the other columns are written separately. When the second write fails the first one
// stays, so a caller that gets this error can't assume that nothing has changed.
TEST_F(FolderStoreTest, AMoveStaysWhenTheColumnUpdateFails) {
  const db::Folder a = Stored("A");
  const db::Folder b = Stored("B");
  types::UpdateFolderInput input;
  input.ParentFolderID = b.ID;
  // The length is given because a string made from the literal alone would end at the zero byte.
  // Three letters, the byte and three letters make 7.
  input.BeforeScript = std::string("run\0now", 7);  // no text column takes a NUL byte
  auto updated = repo_->Update(types::ID("1"), types::ID("7"), a.ID, &input);
  ASSERT_FALSE(updated);
  auto error = AsError(updated.error());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message(), common::Sprintf("something went wrong while updating folder '%s'", a.ID));
  EXPECT_TRUE(error->IsInternal());
  // A is under B although the call failed.
  EXPECT_EQ(Tree(), "A<B B<-");
  EXPECT_EQ(loggers_->Messages(), std::vector<std::string>{"Postgres errored while updating folder '" + a.ID.Raw() + "'"});
}

// Refusals have to come before any write, for the other columns as well as for the parent. The
// hierarchy text is compared after every case, and it contains the names, so a rename would show
// too.
TEST_F(FolderStoreTest, RefusedMovesWriteNothing) {
  const db::Folder shared = Stored("Shared");
  const db::Folder theirs = Stored("Theirs", "1", types::ID(), types::FolderType::USER_REQUEST, "8");
  const db::Folder mine = Stored("Mine", "1", types::ID(), types::FolderType::USER_REQUEST, "7");
  const std::string before = Tree();
  struct Case {
    const char* reason;
    types::ID folder;
    types::ID parent;
    std::string type;
    std::string message;
  };
  // Access to the moved folder is judged before the target, so a foreign private folder is not
  // found even when it should just go to the top. A foreign private target is named as such, and a
  // move onto itself has a message of its own.
  const Case kCases[] = {
      {"another user's private folder", theirs.ID, shared.ID, "VALIDATION_ENTITY_NOT_FOUND",
       common::Sprintf("folder '%s' not found.", theirs.ID)},
      {"another user's private folder, to the top", theirs.ID, types::ID("0"), "VALIDATION_ENTITY_NOT_FOUND",
       common::Sprintf("folder '%s' not found.", theirs.ID)},
      {"under another user's private folder", shared.ID, theirs.ID, "VALIDATION_INVALID_INPUT",
       common::Sprintf("provided parent folder does not belong to user %s", types::ID("7"))},
      {"under itself", mine.ID, mine.ID, "VALIDATION_INVALID_INPUT",
       common::Sprintf("folder '%s' cannot be moved under itself", mine.ID)},
  };
  for (const Case& c : kCases) {
    types::UpdateFolderInput input;
    input.ParentFolderID = c.parent;
    // A second change goes along with the move, to see that it is not carried out when the move is
    // refused.
    input.Name = "renamed";
    auto updated = repo_->Update(types::ID("1"), types::ID("7"), c.folder, &input);
    ASSERT_FALSE(updated) << c.reason;
    auto error = AsError(updated.error());
    ASSERT_NE(error, nullptr) << c.reason;
    EXPECT_EQ(error->message(), c.message) << c.reason;
    EXPECT_EQ(error->type(), c.type) << c.reason;
    EXPECT_TRUE(error->IsExposed()) << c.reason;
    EXPECT_EQ(Tree(), before) << c.reason;
  }
  // None of the four cases gets as far as the workspace check, so these rules are tested before
  // the checker is asked.
  EXPECT_TRUE(belongs_to_->Calls().empty());

  // A shared folder may move under the caller's private one. Adding is stricter about types, as it
  // refuses a private folder under a shared one.
  types::UpdateFolderInput into_own;
  into_own.ParentFolderID = mine.ID;
  EXPECT_TRUE(repo_->Update(types::ID("1"), types::ID("7"), shared.ID, &into_own))
      << "the type of the new parent is not checked";
}

// The refusal comes from the ownership checker. The caller gets the general internal error, the
// log line names the parent as the cause, and the parent in the table stays empty.
TEST_F(FolderStoreTest, AMoveToAFolderOfAnotherWorkspaceFails) {
  const db::Folder a = Stored("A");
  const db::Folder elsewhere = Stored("Elsewhere", "2");
  // The fake does not look at the rows, so the failure has to be arranged. The folder in workspace
  // 2 makes the scenario real but does not cause it.
  belongs_to_->Fail("FoldersBelongsToWorkspace", common::Errorf("not ours"));
  types::UpdateFolderInput input;
  input.ParentFolderID = elsewhere.ID;
  auto updated = repo_->Update(types::ID("1"), types::ID("7"), a.ID, &input);
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().Text(),
            common::Sprintf("INTERNAL_SERVER_ERROR: something went wrong while updating folder '%s'", a.ID));
  EXPECT_EQ(loggers_->Messages(),
            std::vector<std::string>{"error while updating parentFolderId for folder '" + a.ID.Raw() + "'"});
  EXPECT_TRUE(Read(a.ID).ParentID.IsZero());
}

// Adds the rows that hang on folders, so that a delete can be followed from folder to scenario to
// step, along with a direct look at the deletion mark.
class FolderDeleteTest : public FolderStoreTest {
 protected:
  // A scenario can be tied to folders in two ways, by a single folder and by a list. Both are
  // arguments because a delete has to follow either one.
  types::ID Scenario(const char* workspace, const types::ID& folder, std::vector<types::ID> folders) {
    db::Scenario scenario;
    scenario.WorkspaceID = types::ID(workspace);
    scenario.Title = "s";
    scenario.FolderID = folder;
    scenario.FolderIDs = std::move(folders);
    auto stored = model().Of<db::Scenario>().Insert(scenario);
    EXPECT_TRUE(stored) << stored.error().Text();
    return stored ? stored->ID : types::ID();
  }
  // A step is a row of the requests table and is found through its scenario, not through a folder.
  types::ID Step(const types::ID& scenario) {
    db::Request step;
    step.WorkspaceID = types::ID("1");
    step.ScenarioID = scenario;
    auto stored = model().Of<db::Request>().Insert(step);
    EXPECT_TRUE(stored) << stored.error().Text();
    return stored ? stored->ID : types::ID();
  }
  // Reads the mark by plain SQL, since an ordinary select may hide deleted rows. Exactly one row
  // is required, so a row that was removed outright would be reported instead of passing as
  // deleted. PostgreSQL writes a true boolean as "t".
  bool Deleted(const char* table, const types::ID& id) {
    auto rows = test_db_->Db().Query(std::string("SELECT deleted_at IS NOT NULL FROM ") + table + " WHERE id = $1",
                                     {pg::Value::ID(id)});
    EXPECT_TRUE(rows && rows->Size() == 1) << table << " " << id.Raw();
    return rows && rows->Size() == 1 && rows->At(0, 0) == "t";
  }
  db::Folder WithGrants(const char* name, std::vector<types::Grant> grants) {
    db::Folder row;
    row.Name = name;
    row.WorkspaceID = types::ID("1");
    row.Type = types::FolderType::WORKSPACE_REQUEST;
    row.Grants = std::move(grants);
    return Stored(row);
  }
};

// Deleting a folder takes along its descendants at any depth, the scenarios tied to any of them
// and the steps of those scenarios, all within one workspace.
TEST_F(FolderDeleteTest, DeletesTheSubtreeItsScenariosAndTheirSteps) {
  const db::Folder root = Stored("Root");
  const db::Folder child = Stored("Child", "1", root.ID);
  const db::Folder grandchild = Stored("Grandchild", "1", child.ID);
  const db::Folder other = Stored("Other");
  const db::Folder elsewhere = Stored("Elsewhere", "2");
  // The list names an unrelated folder and the grandchild. One deleted folder in it is enough to
  // delete the scenario, even though Other lives on.
  const types::ID listed = Scenario("1", types::ID(), {other.ID, grandchild.ID});
  const types::ID inside = Scenario("1", root.ID, {});
  const types::ID outside = Scenario("1", other.ID, {other.ID});
  // Belongs to workspace 2 but lists a folder that is about to go. It has to survive, which shows
  // that scenarios are limited by workspace and not by folder alone.
  const types::ID foreign = Scenario("2", types::ID(), {child.ID, elsewhere.ID});
  const types::ID listed_step = Step(listed);
  const types::ID outside_step = Step(outside);

  // The method returns the failure itself, so false means that the delete succeeded.
  ASSERT_FALSE(repo_->Delete(types::ID("1"), types::ID("7"), root.ID));
  for (const types::ID& id : {root.ID, child.ID, grandchild.ID}) EXPECT_TRUE(Deleted("folders", id)) << id.Raw();
  EXPECT_FALSE(Deleted("folders", other.ID));
  EXPECT_FALSE(Deleted("folders", elsewhere.ID));
  EXPECT_TRUE(Deleted("scenarios", listed)) << "listed among other folders";
  EXPECT_TRUE(Deleted("scenarios", inside));
  EXPECT_FALSE(Deleted("scenarios", outside));
  EXPECT_FALSE(Deleted("scenarios", foreign)) << "another workspace is untouched";
  EXPECT_TRUE(Deleted("requests", listed_step));
  EXPECT_FALSE(Deleted("requests", outside_step));

  // Top-level folders have no parent, so a zero identifier taken literally could match all of them
  // as children. It has to be refused as not found, and Other is checked again afterwards.
  for (const char* none : {"", "0"}) {
    auto err = repo_->Delete(types::ID("1"), types::ID("7"), types::ID(none)).As<common::Err>();
    ASSERT_NE(err, nullptr) << "a folder that cannot exist is not found, not deleted: \"" << none << '"';
    EXPECT_EQ(err->Elements().back().Text(),
              common::Sprintf("VALIDATION_ENTITY_NOT_FOUND: could not find a folder with id of %s", types::ID(none)));
  }
  EXPECT_FALSE(Deleted("folders", other.ID));

  // A deleted folder counts as absent, so a repeated delete is an error and not a silent success.
  auto again = repo_->Delete(types::ID("1"), types::ID("7"), root.ID);
  ASSERT_TRUE(again);
  auto err = again.As<common::Err>();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Level(), "ERROR");
  EXPECT_EQ(err->Text(), common::Sprintf("ErrXFolderRepo\r\nErrXFolderRepoDelete\r\nVALIDATION_ENTITY_NOT_FOUND: "
                                         "could not find a folder with id of %s",
                                         root.ID));
}

// The cycle is written by SQL because an update through the store lifts the children and so avoids
// it. The walk has to notice folders it has already taken; otherwise this call would not return.
TEST_F(FolderDeleteTest, AParentLinkCycleEnds) {
  const db::Folder a = Stored("A");
  const db::Folder b = Stored("B", "1", a.ID);
  test_db_->Run("UPDATE folders SET parent_id = " + b.ID.Raw() + " WHERE id = " + a.ID.Raw());
  ASSERT_FALSE(repo_->Delete(types::ID("1"), types::ID("7"), a.ID));
  EXPECT_TRUE(Deleted("folders", a.ID));
  EXPECT_TRUE(Deleted("folders", b.ID));
}

// A folder without grants may be deleted by a caller who can see it. With grants there has to be
// one for the workspace or one that names the caller as a user.
TEST_F(FolderDeleteTest, WhoMayDelete) {
  auto grant = [](types::GrantScope::Const scope, const char* id) {
    types::Grant out;
    out.Scope = scope;
    out.ID = types::ID(id);
    out.Permissions = std::vector<types::Permission>{types::Permission::SCENARIO__READ};
    return out;
  };
  using types::GrantScope;
  struct Case {
    const char* reason;
    // A function instead of a row, so that the folder is stored when its case runs and not while
    // the table is built.
    std::function<db::Folder()> make;
    const char* message;  // empty: deleted
  };
  // In the second case the role grant does no harm, because one fitting grant is enough. In the
  // fifth, identifier 7 appears on a team grant, which does not count for user 7: scope and
  // identifier have to fit together. A foreign private folder is reported as not found, not as a
  // lack of permission.
  const Case kCases[] = {
      {"no grants", [&] { return WithGrants("none", {}); }, ""},
      {"a workspace grant", [&] { return WithGrants("ws", {grant(GrantScope::ROLE, "3"), grant(GrantScope::WORKSPACE, "1")}); }, ""},
      {"a user grant naming the caller", [&] { return WithGrants("user", {grant(GrantScope::USER, "7")}); }, ""},
      {"only a role grant", [&] { return WithGrants("role", {grant(GrantScope::ROLE, "3")}); },
       "you do not have permission to delete folder with id %s"},
      {"a user grant naming someone else",
       [&] { return WithGrants("other", {grant(GrantScope::USER, "8"), grant(GrantScope::TEAM, "7")}); },
       "you do not have permission to delete folder with id %s"},
      {"another user's private folder",
       [&] { return Stored("theirs", "1", types::ID(), types::FolderType::USER_REQUEST, "8"); },
       "VALIDATION_ENTITY_NOT_FOUND: could not find a folder with id of %s"},
      {"the caller's private folder",
       [&] { return Stored("mine", "1", types::ID(), types::FolderType::USER_REQUEST, "7"); }, ""},
  };
  for (const Case& c : kCases) {
    const db::Folder folder = c.make();
    common::Failure got = repo_->Delete(types::ID("1"), types::ID("7"), folder.ID);
    // The mark is checked for both outcomes, since a refusal that had already deleted the row
    // would otherwise go unnoticed.
    EXPECT_EQ(Deleted("folders", folder.ID), *c.message == '\0') << c.reason;
    if (*c.message == '\0') {
      EXPECT_FALSE(got) << c.reason << ": " << got.Text();
      continue;
    }
    auto err = got.As<common::Err>();
    ASSERT_NE(err, nullptr) << c.reason;
    // The chain has the store, the method and the specific reason, so the last element is the one
    // to compare.
    ASSERT_EQ(err->Elements().size(), 3u) << c.reason;
    EXPECT_EQ(err->Elements()[2].Text(), common::Sprintf(c.message, folder.ID)) << c.reason;
  }
}

// The store can be made without a clock and with a null proxy converter. The clock argument is
// left out here, so its default is what gets tested.
TEST(FolderRepo, WithoutClockAndProxyConverterItUsesTheMachineClock) {
  const auto repo = NewFolderRepo(nullptr, nullptr, nullptr, nullptr, core::logger::NoOpLoggerFactory(),
                                  AuthenticationRepo(), nullptr);
  // Taken before the conversion, so a creation time from the machine clock can't be earlier. A
  // fixed or zero time in the past would fail this check.
  const types::Time before = common::SystemClock().Now();
  auto folder = repo->ToFolder2(*NewCorvantisFolder("f"));
  ASSERT_TRUE(folder);
  EXPECT_FALSE((*folder)->CreatedAt.Before(before));
  // The node has no proxy, so the blank one is supplied even without a converter.
  EXPECT_EQ((*folder)->Proxy->Type, types::ProxyType::NOT_SET);
}

}  // namespace
}  // namespace corvantis::db::repos

#include "db/repos/folder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/error.hpp"
#include "common/json-writer.hpp"
#include "db/repos/folder-importer.hpp"
#include "support/golden.hpp"
#include "support/scrambler.hpp"
#include "types/authentication.hpp"
#include "types/proxy.hpp"

namespace corvantis::db::repos {

// Reaches the private conversions of the folder store.
class PostgresFolderRepoPeer {
 public:
  explicit PostgresFolderRepoPeer(const PostgresFolderRepo& repo) : repo_(repo) {}

  auto toHeader(const types::HeaderInput* input) const { return repo_.toHeader(input); }
  auto toParam(const types::QueryParamInput* input) const { return repo_.toParam(input); }
  auto toVariables(const types::List<std::shared_ptr<types::VariableInput>>& inputs,
                   const types::List<std::shared_ptr<types::Variable>>& existing, types::VariableScope scope,
                   std::optional<bool> overwrite_existing) const {
    return repo_.toVariables(inputs, existing, scope, overwrite_existing);
  }

 private:
  const PostgresFolderRepo& repo_;
};

namespace {

using types::XFolder;

std::shared_ptr<types::VariableInput> Var(std::string name, std::optional<std::string> value,
                                          std::optional<types::VariableScope> scope = std::nullopt,
                                          std::optional<types::VariableState> state = std::nullopt) {
  return std::make_shared<types::VariableInput>(types::VariableInput{std::move(name), std::move(value), scope, state});
}

std::string NamesAndValues(const types::List<std::shared_ptr<types::Variable>>& variables) {
  if (!variables) return "null";
  std::string out;
  for (const auto& variable : *variables) out += "[" + variable->Name + "=" + variable->Value + "]";
  return out;
}

class FolderRepoTest : public testing::WithTestScrambler {
 protected:
  std::shared_ptr<common::FixedClock> clock_ =
      std::make_shared<common::FixedClock>(types::Time::FromUnix(1767225600, 0, 3600));
  std::shared_ptr<PostgresFolderRepo> repo_ =
      NewFolderRepo(nullptr, nullptr, nullptr, nullptr, core::logger::NoOpLoggerFactory(), AuthenticationRepo(),
                    std::make_shared<ProxyRepo>(), clock_);
  PostgresFolderRepoPeer peer_{*repo_};

  nlohmann::json ToFolderJson(const XFolder& node) {
    auto folder = repo_->ToFolder2(node);
    EXPECT_TRUE(folder) << folder.error().Text();
    if (!folder) return nullptr;
    auto text = common::ToJson(**folder);
    EXPECT_TRUE(text) << text.error().Text();
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
  }
};

TEST_F(FolderRepoTest, ATopNodeIsItsUniqueIDWithoutParentAndWithEmptyLists) {
  for (const char* id : {"", "0"}) {
    const XFolder::Ref node = NewCorvantisFolder("Top")->WithUniqueID(types::ID("77"))->WithID(types::ID(id));
    const nlohmann::json json = ToFolderJson(*node);
    EXPECT_EQ(json["id"], types::ID("77").String()) << id;
    EXPECT_EQ(json["name"], "Top");
    EXPECT_EQ(json["type"], "WORKSPACE_REQUEST");
    EXPECT_TRUE(json["parentId"].is_null());
    EXPECT_TRUE(json["parent"].is_null());
    for (const char* list : {"grants", "headers", "userHeaders", "params", "variables"}) {
      EXPECT_EQ(json[list], nlohmann::json::array()) << list;
    }
    EXPECT_EQ(json["createdAt"], "2026-01-01T01:00:00+01:00");
    EXPECT_EQ(json["executionMode"], "NOT_SET");
    EXPECT_EQ(json["sslVerification"], "NOT_SET");
    EXPECT_EQ(json["authentication"]["type"], "NOT_SET");  // the blank authentication
    EXPECT_EQ(json["proxy"]["type"], "NOT_SET");
  }
  const XFolder::Ref known = NewCorvantisFolder("Top")->WithUniqueID(types::ID("77"))->WithID(types::ID("12"));
  EXPECT_EQ(ToFolderJson(*known)["id"], types::ID("12").String());
}

TEST_F(FolderRepoTest, ASubFolderNamesItsParentByIdentifierNameAndTypeOnly) {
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
  auto folder = repo_->ToFolder2(*sub);
  ASSERT_TRUE(folder) << folder.error().Text();
  EXPECT_TRUE((*folder)->Granted);
  auto text = common::ToJson(**folder);
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "repos/folder-sub-folder.want.json");

  const nlohmann::json json = nlohmann::json::parse(*text);
  EXPECT_TRUE(json["parentId"].is_null());
  const nlohmann::json& parent = json["parent"];
  EXPECT_EQ(parent["id"], types::ID("77").String());
  EXPECT_EQ(parent["name"], "Top");
  EXPECT_EQ(parent["type"], "WORKSPACE_REQUEST");
  EXPECT_EQ(parent["createdAt"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(parent["sortNumber"], 0);
  for (const char* list : {"grants", "headers", "userHeaders", "params", "variables"}) {
    EXPECT_TRUE(parent[list].is_null()) << list;
  }
}

TEST_F(FolderRepoTest, ToHeader) {
  struct Case {
    const char* reason;
    std::shared_ptr<types::HeaderInput> input;
    const char* failure;  // the message, or null for success
  };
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
    const auto error = header.error().As<common::Error>();
    ASSERT_NE(error, nullptr) << c.reason;
    EXPECT_EQ(error->message(), c.failure) << c.reason;
    EXPECT_EQ(error->Text(), std::string("VALIDATION_INVALID_INPUT: ") + c.failure) << c.reason;
    EXPECT_EQ(error->scope(), "VALIDATION") << c.reason;
    EXPECT_EQ(error->level(), "ERROR") << c.reason;
    EXPECT_TRUE(error->IsExposed()) << c.reason;
  }
}

TEST_F(FolderRepoTest, ToParam) {
  using types::QueryParamInput;
  using types::QueryParamScope;
  using types::QueryParamState;
  struct Case {
    const char* reason;
    std::shared_ptr<QueryParamInput> input;
    const char* failure;  // the message, or null for success
    const char* value = "";
    const char* scope = "";
    const char* state = "";
  };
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

  const XFolder::Ref null_variable = NewCorvantisFolder("f")->WithVariables({{Var("a", "1"), nullptr}});
  folder = repo_->ToFolder2(*null_variable);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().Text(), "provided input at index 1 is nil");
  EXPECT_EQ(folder.error().As<common::Error>(), nullptr);  // a plain failure
}

TEST_F(FolderRepoTest, ToVariablesMergesByTrimmedName) {
  struct Case {
    const char* reason;
    std::vector<std::shared_ptr<types::VariableInput>> inputs;
    const char* want;
  };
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
    auto variables = peer_.toVariables(c.inputs, std::nullopt, types::VariableScope::WORKSPACE, std::nullopt);
    ASSERT_TRUE(variables) << c.reason;
    EXPECT_EQ(NamesAndValues(*variables), c.want) << c.reason;
  }
}

TEST_F(FolderRepoTest, ToVariablesTakesTheGivenScopeAndTheInputState) {
  auto variables = peer_.toVariables(
      {{Var("a", "1", types::VariableScope::USER, types::VariableState("odd")), Var("b", "2")}}, std::nullopt,
      types::VariableScope::USER, false);
  ASSERT_TRUE(variables);
  ASSERT_EQ((*variables)->size(), 2u);
  const types::Variable& a = *(**variables)[0];
  EXPECT_EQ(a.Scope, types::VariableScope::USER);
  EXPECT_EQ(a.State.String(), "odd");  // taken as the input has it
  EXPECT_EQ(a.Type, types::VariableType::FOLDER);
  EXPECT_EQ((**variables)[1]->State, types::VariableState::INCLUDED);

  // Through the folder record every variable is of the workspace.
  const XFolder::Ref node = NewCorvantisFolder("f")->WithVariables({{Var("a", "1", types::VariableScope::USER)}});
  EXPECT_EQ(ToFolderJson(*node)["variables"][0]["scope"], "WORKSPACE");
}

TEST_F(FolderRepoTest, ToVariablesWithOverwriteOffChangesTheExistingVariables) {
  auto kept = std::make_shared<types::Variable>(types::Variable{
      "host ", "old", types::VariableScope::WORKSPACE, types::VariableState::INCLUDED, types::VariableType::FOLDER});
  auto dropped = std::make_shared<types::Variable>(types::Variable{
      "port", "80", types::VariableScope::WORKSPACE, types::VariableState::INCLUDED, types::VariableType::FOLDER});
  const types::List<std::shared_ptr<types::Variable>> existing{{kept, dropped}};

  auto merged = peer_.toVariables({{Var("host", "new"), Var("port", std::nullopt), Var("path", "/")}}, existing,
                                  types::VariableScope::WORKSPACE, false);
  ASSERT_TRUE(merged);
  EXPECT_EQ(NamesAndValues(*merged), "[host =new][path=/]");
  EXPECT_EQ((**merged)[0], kept);          // the same variable,
  EXPECT_EQ(kept->Value, "new");           // changed where the caller holds it too
  EXPECT_EQ(existing->size(), 2u);         // the caller's list itself keeps its members
  EXPECT_EQ(dropped->Value, "80");

  auto overwritten = peer_.toVariables({{Var("host", "newer")}}, existing, types::VariableScope::WORKSPACE, true);
  ASSERT_TRUE(overwritten);
  EXPECT_EQ(NamesAndValues(*overwritten), "[host=newer]");
  EXPECT_EQ(kept->Value, "new");  // overwrite on starts from nothing
}

TEST_F(FolderRepoTest, ToVariablesWithoutInputs) {
  const types::List<std::shared_ptr<types::Variable>> existing{{std::make_shared<types::Variable>()}};
  for (const types::List<std::shared_ptr<types::VariableInput>>& none :
       {types::List<std::shared_ptr<types::VariableInput>>(), types::List<std::shared_ptr<types::VariableInput>>(std::in_place)}) {
    auto kept = peer_.toVariables(none, existing, types::VariableScope::WORKSPACE, false);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, existing);
    auto absent_kept = peer_.toVariables(none, std::nullopt, types::VariableScope::WORKSPACE, false);
    ASSERT_TRUE(absent_kept);
    EXPECT_FALSE(absent_kept->has_value());
    for (const std::optional<bool>& overwrite : {std::optional<bool>(), std::optional<bool>(true)}) {
      auto empty = peer_.toVariables(none, existing, types::VariableScope::WORKSPACE, overwrite);
      ASSERT_TRUE(empty);
      ASSERT_TRUE(empty->has_value());
      EXPECT_TRUE((*empty)->empty());
    }
  }
}

TEST_F(FolderRepoTest, ToPathAndFindMatch) {
  EXPECT_EQ(repo_->ToPath({}), "");
  EXPECT_EQ(repo_->ToPath({"Users & Admins"}), "users-and-admins");
  EXPECT_EQ(repo_->ToPath({"Top", "Sub Folder"}), "top\u2192sub-folder");

  const XFolder::Ref top = NewCorvantisFolder("Top");
  const XFolder::Ref first = NewCorvantisFolder("Sub Folder")->WithParent(top);
  const XFolder::Ref second = NewCorvantisFolder("sub-folder")->WithParent(NewCorvantisFolder("TOP"));
  const std::vector<XFolder::Ref> nodes{nullptr, top, first, second};
  EXPECT_EQ(repo_->FindMatch(nodes, repo_->ToPath({"top", "SUB folder"})), first);
  EXPECT_EQ(repo_->FindMatch(nodes, repo_->ToPath({"Top"})), top);
  EXPECT_EQ(repo_->FindMatch(nodes, repo_->ToPath({"Sub Folder"})), nullptr);
  EXPECT_EQ(repo_->FindMatch({}, ""), nullptr);
}

TEST(FolderRepo, WithoutClockAndProxyConverterItUsesTheMachineClock) {
  const auto repo = NewFolderRepo(nullptr, nullptr, nullptr, nullptr, core::logger::NoOpLoggerFactory(),
                                  AuthenticationRepo(), nullptr);
  const types::Time before = common::SystemClock().Now();
  auto folder = repo->ToFolder2(*NewCorvantisFolder("f"));
  ASSERT_TRUE(folder);
  EXPECT_FALSE((*folder)->CreatedAt.Before(before));
  EXPECT_EQ((*folder)->Proxy->Type, types::ProxyType::NOT_SET);
}

}  // namespace
}  // namespace corvantis::db::repos

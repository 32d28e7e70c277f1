/*
 * Checks how folders and their grants are written as JSON, including the links between them. Full
 * records go against golden files, and small compact texts show what null, empty and unloaded
 * members look like. One test writes the same folders through two routes, the type's own WriteJson
 * and the generic field writer, and asks for identical text. The last tests follow Parent links: a
 * loop or a chain that is too deep must end in a failed result, while a parent shared by two
 * children is written normally.
 */
#include "types/folder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json-writer.hpp"
#include "common/record-json.hpp"
#include "support/golden.hpp"
#include "support/scrambler.hpp"
#include "types/authentication.hpp"
#include "types/proxy.hpp"

namespace corvantis::types {
namespace {

class FolderJson : public testing::WithTestScrambler {};

TEST_F(FolderJson, WritesAFolderWithParentStubGrantAndProxy) {
  // Only identifier and name are set, so this parent is a short record and its own parent is null,
  // which ends the chain.
  auto parent = std::make_shared<Folder>();
  parent->ID = types::ID("1");
  parent->Name = "Root";

  Folder folder;
  folder.ID = types::ID("2");
  folder.Name = "Orders";
  folder.Type = FolderType::WORKSPACE_REQUEST;
  folder.Storage = Storage::FILE;
  folder.StoragePath = "/srv/orders";
  folder.ParentID = types::ID("1");
  folder.CreatedAt = Time::FromUnix(1767225600, 0, -5 * 3600);
  folder.Parent = parent;
  // The records below are filled by position. Where neighbouring members share a type, as the
  // first two strings of Header do, reordering them in the struct would still compile, and only
  // the golden comparison would show it.
  folder.Grants = {{std::make_shared<Grant>(Grant{GrantScope::WORKSPACE,
                                                  types::ID("3"),
                                                  {{Permission::SCENARIO__READ, Permission::WORKSPACE__WRITE}},
                                                  nullptr,
                                                  nullptr,
                                                  nullptr})}};
  folder.Headers = {{std::make_shared<Header>(Header{"X-Team", "shop", HeaderStatus::INCLUDED})}};
  folder.UserHeaders.emplace();
  folder.Params = {{std::make_shared<QueryParam>(QueryParam{"page", "1", QueryParamScope::USER,
                                                            QueryParamState::EXCLUDED, QueryParamType::FOLDER})}};
  folder.Variables = {{std::make_shared<Variable>(Variable{"host", "shop.example", VariableScope::WORKSPACE,
                                                           VariableState::INCLUDED, VariableType::GLOBAL})}};
  folder.Authentication = std::make_shared<Authentication>();
  folder.Authentication->Type = AuthenticationType::BEARER_TOKEN;
  folder.Authentication->BearerToken = std::make_shared<BearerTokenAuthenticationSettings>(
      BearerTokenAuthenticationSettings{"token", "Bearer", "Authorization"});
  folder.SortNumber = 4;
  folder.ExecutionMode = FolderExecutionMode::PARALLEL;
  folder.Proxy = std::make_shared<Proxy>(Proxy{ProxyType::CUSTOM, nullptr});
  folder.BeforeScript = "before();";
  folder.AfterScript = "after();";
  folder.Timeout = 30;
  folder.Delay = 0.25;
  folder.AllocatedMemory = 64;
  folder.SSLVerification = SSLVerification::VERIFY;
  folder.FollowRedirects = FollowRedirects::DO_NOT_FOLLOW;
  folder.MaxRedirects = 3;
  folder.History = HistoryBehaviour::DO_NOT_STORE;
  folder.Granted = true;

  auto text = common::ToJson(folder);
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "types/folder-with-parent-grant-proxy.want.json");
}

// Folders held by identifier and name alone (every record's parent) are written as the record's
// own field list writes them, in turn with each kind of folder and at several depths, and a folder
// with any other member set is written in full.
TEST_F(FolderJson, FoldersHeldByIdentifierAndNameAreWrittenAsTheirFieldsAre) {
  // The reference output: fields written by the generic record routine. by_folder must give the
  // same bytes for each input, whatever path WriteJson takes.
  const auto by_fields = [](common::JsonWriter& w, const Folder& folder) { common::WriteRecord(w, folder); };
  const auto by_folder = [](common::JsonWriter& w, const Folder& folder) { WriteJson(w, folder); };
  const auto stub = [](const char* id, const char* name, FolderType type) {
    Folder folder;
    folder.ID = types::ID(id);
    folder.Name = name;
    folder.Type = type;
    return folder;
  };
  // The third name holds a quote, which JSON must escape, so text copied unescaped would differ;
  // the fourth has neither identifier nor name.
  std::vector<std::pair<std::string_view, Folder>> kinds = {
      {"blank type", stub("1", "a", FolderType())},
      {"a type", stub("2", "b", FolderType::WORKSPACE_REQUEST)},
      {"another type", stub("3", "c\"<", FolderType::USER_REQUEST)},
      {"no identifier", stub("", "", FolderType::WORKSPACE_REQUEST)},
  };
  // Each member beyond the identifier and name set alone.
  const std::pair<std::string_view, std::function<void(Folder&)>> kSet[] = {
      {"storage", [](Folder& f) { f.Storage = Storage::FILE; }},
      {"storage path", [](Folder& f) { f.StoragePath = "p"; }},
      {"parent id", [](Folder& f) { f.ParentID = types::ID(""); }},
      {"created", [](Folder& f) { f.CreatedAt = Time::FromUnix(1767225600, 0, 0); }},
      {"zero time elsewhere", [](Folder& f) { f.CreatedAt = Time::FromUnix(Time().Unix(), 0, 3600); }},
      {"parent", [](Folder& f) { f.Parent = std::make_shared<Folder>(); }},
      {"grants", [](Folder& f) { f.Grants.emplace(); }},
      {"headers", [](Folder& f) { f.Headers.emplace(); }},
      {"user headers", [](Folder& f) { f.UserHeaders.emplace(); }},
      {"params", [](Folder& f) { f.Params.emplace(); }},
      {"variables", [](Folder& f) { f.Variables.emplace(); }},
      {"authentication", [](Folder& f) { f.Authentication = std::make_shared<Authentication>(); }},
      {"sort number", [](Folder& f) { f.SortNumber = -1; }},
      {"execution mode", [](Folder& f) { f.ExecutionMode = FolderExecutionMode::PARALLEL; }},
      {"proxy", [](Folder& f) { f.Proxy = std::make_shared<Proxy>(); }},
      {"before script", [](Folder& f) { f.BeforeScript = " "; }},
      {"after script", [](Folder& f) { f.AfterScript = "x"; }},
      {"timeout", [](Folder& f) { f.Timeout = -0.0; }},
      {"delay", [](Folder& f) { f.Delay = 0.5; }},
      {"memory", [](Folder& f) { f.AllocatedMemory = 1; }},
      {"certificates", [](Folder& f) { f.SSLVerification = SSLVerification::VERIFY; }},
      {"redirects", [](Folder& f) { f.FollowRedirects = FollowRedirects::FOLLOW; }},
      {"redirect limit", [](Folder& f) { f.MaxRedirects = 2; }},
      {"history", [](Folder& f) { f.History = HistoryBehaviour::STORE_SESSION; }},
  };
  // Each pass starts from a fresh stub and sets one member, so a check for the short form that
  // overlooked that member would drop it from the text. Several values are set yet look blank:
  // empty lists give [] and not null, and a timeout of -0.0 compares equal to 0.0. One time case
  // keeps the seconds of a default Time and differs in the third argument.
  for (const auto& [what, set] : kSet) {
    Folder folder = stub("9", "set", FolderType::WORKSPACE_REQUEST);
    set(folder);
    kinds.emplace_back(what, std::move(folder));
  }
  // Runs one route over the whole list, so both see the same sequence on a single JsonWriter. With
  // 4 plain and 24 altered folders, 3 rounds and 3 places each, a document takes 252 calls of
  // write, and text wrongly reused from another depth or another kind of folder would show up as a
  // difference.
  const auto document = [&](const auto& write, const common::JsonWriterOptions& options) {
    common::JsonWriter w(options);
    w.BeginArray();
    for (int round = 0; round < 3; ++round) {
      for (const auto& [what, folder] : kinds) {
        // As a record's parent, at two depths, and alone in the list.
        w.BeginObject();
        w.Key("parent");
        write(w, folder);
        w.Key("deeper");
        w.BeginObject();
        w.Key("parent");
        write(w, folder);
        w.EndObject();
        w.EndObject();
        write(w, folder);
      }
    }
    w.EndArray();
    return w.Finish();
  };
  // The default options and a second set with zero indent are both tried, since indentation
  // depends on depth.
  for (const common::JsonWriterOptions& options : {common::JsonWriterOptions{}, common::JsonWriterOptions{0, false}}) {
    auto want = document(by_fields, options);
    auto got = document(by_folder, options);
    ASSERT_TRUE(want && got);
    EXPECT_EQ(*got, *want);
  }
}

TEST_F(FolderJson, GrantsAreNullWhenNeverCreatedAndEmptyWhenCreatedEmpty) {
  Folder never;
  Folder empty;
  empty.Grants.emplace();
  auto never_text = common::ToJson(never, {0, true});
  auto empty_text = common::ToJson(empty, {0, true});
  ASSERT_TRUE(never_text && empty_text);
  EXPECT_NE(never_text->find("\"grants\":null,"), std::string::npos) << *never_text;
  EXPECT_NE(empty_text->find("\"grants\":[],"), std::string::npos) << *empty_text;
}

TEST_F(FolderJson, AGrantWritesRoleTeamAndUserOnlyWhenLoaded) {
  auto role = std::make_shared<Role>();
  role->ID = types::ID("01GTE18CJ7AGES69NV2C1VAZ1R");
  role->Name = "Owner";
  role->Permissions = {{"*:*"}};
  role->PreDefined = true;
  auto team = std::make_shared<Team>();
  team->ID = types::ID("5");
  team->Name = "Shop";
  team->RoleIDs = {{role->ID}};
  team->Roles = {{role}};
  team->Users.emplace();
  auto user = std::make_shared<WorkspaceUser>(WorkspaceUser{types::ID("6"), "Ada", "ada@example.org", true});

  // With all three links present the output is compared as a whole; the table below leaves links
  // out, and a missing one loses its key altogether instead of being written as null.
  Grant loaded{GrantScope::TEAM, types::ID("5"), {{Permission::SCENARIO__OWNER}}, role, team, user};
  auto text = common::ToJson(loaded);
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "types/grant-with-role-team-user.want.json");

  struct Case {
    const char* name;
    bool role;
    bool team;
    bool user;
    const char* want;
  };
  const Case kCases[] = {
      {"none loaded", false, false, false, "{\"scope\":\"TEAM\",\"id\":\"\",\"permissions\":null}"},
      {"only the user", false, false, true,
       "{\"scope\":\"TEAM\",\"id\":\"\",\"permissions\":null,\"user\":{\"id\":\"\",\"name\":\"Ada\","
       "\"email\":\"\",\"invited\":false}}"},
  };
  for (const auto& c : kCases) {
    Grant grant;
    grant.Scope = GrantScope::TEAM;
    if (c.role) grant.Role = role;
    if (c.team) grant.Team = team;
    if (c.user) grant.User = std::make_shared<WorkspaceUser>(WorkspaceUser{types::ID(), "Ada", "", false});
    auto compact = common::ToJson(grant, {0, true});
    ASSERT_TRUE(compact) << c.name;
    EXPECT_EQ(*compact, c.want) << c.name;
  }
}

TEST_F(FolderJson, AFolderThatIsItsOwnParentFailsWithNoText) {
  auto folder = std::make_shared<Folder>();
  folder->Name = "loop";
  folder->Parent = folder;
  // Following Parent never ends here, so the writer has to stop by itself and return an error with
  // no text.
  auto text = common::ToJson(folder);
  EXPECT_FALSE(text);
  EXPECT_FALSE(text.error().IsNone());

  // A longer cycle fails the same way.
  auto a = std::make_shared<Folder>();
  auto b = std::make_shared<Folder>();
  a->Parent = b;
  b->Parent = a;
  EXPECT_FALSE(common::ToJson(*a));

  // Break the reference cycles so the folders are freed.
  folder->Parent.reset();
  // One cut is enough for the pair: without this link b is freed when its local pointer goes, and
  // that releases its hold on a.
  a->Parent.reset();
}

TEST_F(FolderJson, AFolderReachedTwiceWithoutACycleIsWrittenInFullBothTimes) {
  auto root = std::make_shared<Folder>();
  root->Name = "Root";
  auto left = std::make_shared<Folder>();
  left->Parent = root;
  auto right = std::make_shared<Folder>();
  right->Parent = root;
  auto text = common::ToJson(std::vector<std::shared_ptr<Folder>>{left, right}, {0, true});
  ASSERT_TRUE(text) << text.error().Text();
  // Compact output has no indentation, so the root's text on its own is identical to its text
  // inside a child and can be searched for.
  const std::string root_text = *common::ToJson(*root, {0, true});
  const auto first = text->find(root_text);
  ASSERT_NE(first, std::string::npos);
  // Searching from one place after the first hit finds the second copy; a writer that took the
  // repeated pointer for a loop would have failed earlier.
  EXPECT_NE(text->find(root_text, first + 1), std::string::npos) << *text;
}

TEST_F(FolderJson, AParentChainDeeperThanTheWriterAllowsFailsWithoutCrashing) {
  auto folder = std::make_shared<Folder>();
  // Each new child takes over the chain built so far as its parent, so folder ends as the youngest
  // of 3001 folders with 3000 links above it.
  for (int level = 0; level < 3000; ++level) {
    auto child = std::make_shared<Folder>();
    child->Parent = std::move(folder);
    folder = std::move(child);
  }
  // There is no loop here, so the failure comes from the nesting depth alone.
  EXPECT_FALSE(common::ToJson(folder));
}

}  // namespace
}  // namespace corvantis::types

/*
 * Tests how content rows behave around the database: the hooks run after a select or insert, and
 * the JSON that rows and their settings are written to and read from. Rows are built in memory,
 * passed through a hook or ToColumnJson, and compared as text; round trips feed that text to
 * FromColumnJson and write it again. Identifiers are held raw in a row and appear encoded in JSON,
 * so expected text is built with the same encoder. Several checks hinge on the difference between
 * an absent list, written as null, and an empty one, written as [].
 */
#include "db/db-content.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/scrambler.hpp"

namespace corvantis::db {
namespace {

class ContentRows : public testing::WithTestScrambler {};

// A failed conversion is recorded as a test failure and yields an empty string, so the caller
// carries on without dereferencing an error.
std::string Compact(const auto& value) {
  auto text = ToColumnJson(value);
  EXPECT_TRUE(text) << text.error().Text();
  return text ? *text : std::string();
}

// Dereferences the result unchecked, so it needs an identifier that EncodeID accepts.
std::string Public(std::string_view raw) { return *types::EncodeID(raw); }

// An absent list and an empty one both give an empty vector; where the difference matters, a test
// has to look at has_value itself.
std::vector<std::string> Raw(const types::List<types::ID>& ids) {
  std::vector<std::string> raw;
  if (ids) {
    for (const types::ID& id : *ids) raw.push_back(id.Raw());
  }
  return raw;
}

// The hook appends the scenario's own folder unless it is already listed: folder 7 with list 3
// gives 3, 7, while folder 3 leaves the list as it is. An absent list is created when there is a
// folder to put in it.
TEST_F(ContentRows, ScenarioHookPutsItsOwnFolderAmongItsFolders) {
  struct Case {
    const char* folder_id;
    types::List<types::ID> folder_ids;
    std::vector<std::string> after;
  };
  const Case kCases[] = {
      {"7", {{types::ID("3")}}, {"3", "7"}},
      {"3", {{types::ID("3")}}, {"3"}},
      {"0", {{types::ID("3")}}, {"3"}},  // "0" is no folder
      {"", {{types::ID("3")}}, {"3"}},
      {"7", std::nullopt, {"7"}},
  };
  for (const Case& c : kCases) {
    for (bool insert : {false, true}) {
      // Built anew in each round, so the folder added by one hook cannot influence the check of
      // the other.
      Scenario scenario;
      scenario.FolderID = types::ID(c.folder_id);
      scenario.FolderIDs = c.folder_ids;
      EXPECT_TRUE((insert ? scenario.AfterInsert() : scenario.AfterSelect()).IsNone());
      EXPECT_EQ(Raw(scenario.FolderIDs), c.after) << c.folder_id << (insert ? " insert" : " select");
    }
  }
  Scenario none;
  EXPECT_TRUE(none.AfterSelect().IsNone());
  // With no folder to add, the hook must leave the list absent and not create an empty one.
  EXPECT_FALSE(none.FolderIDs.has_value());
}

TEST_F(ContentRows, EnvironmentAndGlobalReadWithoutValuesWriteEmptyLists) {
  Environment environment;
  // Shows the state before the hook, so the [] found afterwards is known to come from AfterSelect.
  EXPECT_NE(Compact(environment).find("\"globalValues\":null"), std::string::npos);
  EXPECT_TRUE(environment.AfterSelect().IsNone());
  EXPECT_NE(Compact(environment).find("\"globalValues\":[]"), std::string::npos);

  Global global;
  EXPECT_TRUE(global.AfterInsert().IsNone());
  EXPECT_NE(Compact(global).find("\"values\":[]"), std::string::npos);

  // Values already there stay.
  Global with_values;
  with_values.GlobalValues = {{std::make_shared<GlobalValue>()}};
  EXPECT_TRUE(with_values.AfterSelect().IsNone());
  EXPECT_EQ(with_values.GlobalValues->size(), 1u);
}

TEST_F(ContentRows, ScenarioJsonLeavesOutNeverWrittenFieldsAndAbsentMethod) {
  Scenario scenario;
  scenario.ID = types::ID("5");
  // The ACL, import reference and deletion time are filled in on purpose: their absence from the
  // text then proves that they are never written, not merely skipped when empty.
  scenario.ACL = {{"WORKSPACE:x:READ"}};
  scenario.ImportReferenceID = "ref-1";
  scenario.DeletedAt = types::Time::FromUnix(1, 0);
  EXPECT_EQ(Compact(scenario), "{\"id\":\"" + Public("5") +
                                   "\",\"scope\":\"\",\"title\":\"\",\"isDraft\":false,\"workspaceId\":\"\","
                                   "\"folderId\":\"\",\"folderIds\":null,\"folder\":null,\"steps\":null,"
                                   "\"createdAt\":\"0001-01-01T00:00:00Z\",\"sortNumber\":0}");
  // Presence decides, not content: an unset method is left out, as above, but one set to an empty
  // string is written.
  scenario.Method = "";
  EXPECT_NE(Compact(scenario).find(",\"sortNumber\":0,\"method\":\"\"}"), std::string::npos);
}

TEST_F(ContentRows, GlobalAndTemplateSettingsWriteAsDecodedAndEncoded) {
  Global global;
  // Keys are given out of order and 2.50 with a trailing zero, because the output must have sorted
  // keys at every depth and the shortest number form, 2.5.
  global.Settings = common::JsonAny::parse(R"({"z":1,"a":{"y":true,"b":2.50},"m":[3,"x"]})");
  std::string text = Compact(global);
  EXPECT_NE(text.find(R"("settings":{"a":{"b":2.5,"y":true},"m":[3,"x"],"z":1})"), std::string::npos) << text;

  Template stored;
  // The number is 10 to the power 22, beyond the range of a 64-bit integer, and must come out as
  // 1e+22. The null member must survive as well.
  ASSERT_TRUE(FromColumnJson(R"({"z":10000000000000000000000,"a":null})", stored.Settings).IsNone());
  EXPECT_NE(Compact(stored).find(R"("settings":{"a":null,"z":1e+22})"), std::string::npos) << Compact(stored);
}

TEST_F(ContentRows, HeaderSettingWithoutIncludedReadsAsIncluded) {
  struct Case {
    const char* json;
    bool included;
  };
  const Case kCases[] = {
      {R"({"name":"Accept"})", true},
      {R"({"name":"Accept","included":false})", false},
      {R"({"name":"Accept","included":true})", true},
      {R"({"name":"Accept","included":null})", false},  // present, so no default
  };
  for (const Case& c : kCases) {
    HTTPHeaderSetting header;
    ASSERT_TRUE(FromColumnJson(c.json, header).IsNone()) << c.json;
    EXPECT_EQ(header.Name, "Accept");
    EXPECT_EQ(header.Included, c.included) << c.json;
  }
}

TEST_F(ContentRows, RequestSettingsAndTokensRoundTrip) {
  RequestSettings settings;
  settings.Method = "get";
  settings.URL.Blocks = {{std::make_shared<types::DraftBlock>()}};
  settings.URL.Blocks->front()->Text = "{{host}}/orders";
  settings.URL.Blocks->front()->Key = "a1";
  // The map has to exist before entries can be assigned through it, hence the emplace.
  settings.URL.EntityMap.emplace();
  (*settings.URL.EntityMap)[0] = std::make_shared<types::DraftEntity>();
  (*settings.URL.EntityMap)[0]->Data.ID = "host";
  // Included is false on purpose: a missing key reads as true, so the later check on it can pass
  // only if false was really written.
  settings.Headers = {{HTTPHeaderSetting{"Accept", {}, false}}};
  settings.Assertions = {{RawRequestAssertion{types::ID("7"), nullptr, nullptr, {{200, 201}}, 300}}};
  auto values = std::make_shared<AssertionValues>();
  values->BooleanType = true;
  settings.AssertionsCompiled = {{Assertion{types::ID("8"), "$.id", AssertionSegment("BODY"), values,
                                            AssertionResult("PASSED"), ""}}};
  settings.FollowRedirects = types::FollowRedirects::FOLLOW;
  settings.Timeout = 2.5;

  std::string text = Compact(settings);
  // The raw 7 goes out in encoded form, and the read below must turn it back into 7.
  EXPECT_NE(text.find("\"environmentId\":\"" + Public("7") + "\""), std::string::npos) << text;
  EXPECT_EQ(text.find("\"environmentId\":\"7\""), std::string::npos);

  RequestSettings read;
  ASSERT_TRUE(FromColumnJson(text, read).IsNone());
  ASSERT_TRUE(read.Assertions && read.Assertions->size() == 1);
  EXPECT_EQ(read.Assertions->front().EnvironmentID.Raw(), "7");
  EXPECT_EQ(read.AssertionsCompiled->front().EnvironmentID.Raw(), "8");
  EXPECT_EQ(read.AssertionsCompiled->front().Values->BooleanType, std::optional<bool>(true));
  EXPECT_EQ(read.URL.Blocks->front()->Text, "{{host}}/orders");
  EXPECT_EQ(read.URL.EntityMap->at(0)->Data.ID, "host");
  EXPECT_FALSE(read.Headers->front().Included);
  // Writing the read value again covers what is not checked one by one, such as the timeout: a
  // written field that was lost or altered in reading changes the text.
  EXPECT_EQ(Compact(read), text);

  types::List<types::RequestToken> tokens = {{{"global", "", "host"}, {"random", "Email", "mail"}}};
  std::string tokens_text = Compact(tokens);
  EXPECT_EQ(tokens_text,
            R"([{"type":"global","subType":"","referenceId":"host"},{"type":"random","subType":"Email","referenceId":"mail"}])");
  types::List<types::RequestToken> tokens_read;
  ASSERT_TRUE(FromColumnJson(tokens_text, tokens_read).IsNone());
  EXPECT_EQ(tokens_read, tokens);
}

TEST_F(ContentRows, FolderJsonColumnsKeepMapKeysRaw) {
  Folder folder;
  folder.Grants = {{types::Grant{types::GrantScope::USER, types::ID("9"), {{types::Permission::SCENARIO__READ}},
                                 nullptr, nullptr, nullptr}}};
  folder.UserHeaders.emplace();
  (*folder.UserHeaders)["42"] = {{types::Header{"X-User", "me", types::HeaderStatus::INCLUDED}}};

  std::string grants = Compact(folder.Grants);
  // The grant's three null members are left out altogether, not written as null.
  EXPECT_EQ(grants, R"([{"scope":"USER","id":")" + Public("9") + R"(","permissions":["SCENARIO__READ"]}])");
  std::string headers = Compact(folder.UserHeaders);
  // The key 42 is written unchanged, while the grant's identifier 9 above is encoded.
  EXPECT_EQ(headers, R"({"42":[{"name":"X-User","value":"me","status":"INCLUDED"}]})");

  Folder read;
  ASSERT_TRUE(FromColumnJson(grants, read.Grants).IsNone());
  ASSERT_TRUE(FromColumnJson(headers, read.UserHeaders).IsNone());
  EXPECT_EQ(read.Grants->front().ID.Raw(), "9");
  EXPECT_EQ(read.Grants->front().Permissions->front(), types::Permission::SCENARIO__READ);
  // Must be asserted before the lookup below, since operator[] would insert an empty entry for a
  // missing key and front would then have nothing to return.
  ASSERT_EQ(read.UserHeaders->count("42"), 1u);
  EXPECT_EQ((*read.UserHeaders)["42"]->front().Value, "me");
  EXPECT_EQ(Compact(read.Grants), grants);
  EXPECT_EQ(Compact(read.UserHeaders), headers);
}

TEST_F(ContentRows, RequestJsonWritesStepIdentifiersAndLeavesOutDeletion) {
  Request request;
  request.ID = types::ID("11");
  request.ActionIDs = {{types::ID("12")}};
  // Makes the list present but empty, which is why the text below holds [] for tokens.
  request.Tokens.emplace();
  std::string text = Compact(request);
  // A search with rfind limited to position 0 is a prefix test, so this also fixes id and caption
  // as the first two keys.
  EXPECT_EQ(text.rfind("{\"id\":\"" + Public("11") + "\",\"caption\":\"\",", 0), 0u) << text;
  EXPECT_NE(text.find("\"actionIds\":[\"" + Public("12") + "\"]"), std::string::npos);
  EXPECT_NE(text.find("\"scenarioStepId\":0,\"scenario\":null"), std::string::npos);
  EXPECT_NE(text.find("\"tokens\":[],\"importReferenceId\":\"\",\"allocatedMemory\":0,\"createdAt\":"),
            std::string::npos);
  EXPECT_EQ(text.find("deleted"), std::string::npos);
}

}  // namespace
}  // namespace corvantis::db

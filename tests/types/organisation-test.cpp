/*
 * Covers how organisations, their workspace settings and user assignments are written, and how two
 * stored JSON columns are read back. FilledSettings supplies one populated settings object to the
 * JSON, round-trip and store tests. The JSON writer keeps every member, empty or not, while
 * ToStoreItem drops the empty ones. The column readers return a result that may succeed with
 * nothing inside, so a stored null is distinct from a failure.
 */
#include "types/organisation.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/json-writer.hpp"
#include "support/golden.hpp"
#include "support/scrambler.hpp"
#include "types/user-assignment.hpp"

namespace corvantis::types {
namespace {

// Builds a new object on each call, so a test may change it freely. The chat link has only a type
// and a URL, which lets the store test show members being left out, and the texts contain <, > and
// & to exercise HTML escaping.
std::shared_ptr<WorkspaceSettings> FilledSettings() {
  auto settings = std::make_shared<WorkspaceSettings>();
  settings->SupportTitle = "Help";
  settings->SupportSubtitle = "We answer within a day";
  settings->SupportDescription = "Write to us <support@shop.example>";
  auto docs = std::make_shared<WorkspaceSupportLink>();
  docs->Type = WorkspaceSupportLinkType::DOCS;
  docs->Title = "Manual";
  docs->Description = "Everything & more";
  docs->Icon = "book";
  docs->URL = "https://docs.shop.example";
  auto chat = std::make_shared<WorkspaceSupportLink>();
  chat->Type = WorkspaceSupportLinkType::CHAT;
  chat->URL = "https://chat.shop.example";
  settings->SupportLinks = {{docs, chat}};
  return settings;
}

// The fixture is needed because the organisation's "1" is numeric and gets scrambled; the 26-byte
// identifiers would pass without it.
class OrganisationJson : public testing::WithTestScrambler {};

TEST_F(OrganisationJson, WritesTheUnderscoreKeysFirstThenTheCamelCaseKeys) {
  Organisation organisation;
  organisation.ID = types::ID("1");
  organisation.Name = "Shop";
  organisation.ParentID = types::ID("01GTE18CJ7AGES69NV2C1VAZ1R");
  organisation.AcceptExternalUsers = OrganisationUserAcceptance("INVITE_ONLY");
  organisation.AcceptInternalUsers = OrganisationUserAcceptance("ALWAYS");
  organisation.AcceptInternalUsersFrom = {{"shop.example"}};
  // Creates an empty list, which differs from leaving the member unset: the unset one is written
  // as null in the next test.
  organisation.AcceptExternalUsersFrom.emplace();
  organisation.WorkspaceSettings = FilledSettings();
  organisation.DefaultWorkspaceCreatorRoleID = types::ID("01GTE18CJ7AGES69NV2GESE1Z9");
  organisation.DefaultUserRoleID = types::ID("01GTE18CJ7AGES69NV2G3T4P3J");
  organisation.Storage = Storage::CORVANTIS_CLOUD;
  auto text = common::ToJson(organisation);
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "types/organisation-filled.want.json");
}

TEST_F(OrganisationJson, WritesAnEmptyOrganisationWithNulls) {
  // Zero indent puts the output on one line, so it can be compared with a literal.
  auto text = common::ToJson(Organisation{}, {.indent = 0});
  ASSERT_TRUE(text) << text.error().Text();
  EXPECT_EQ(*text,
            R"({"id":"","name":"","parent_id":"","accept_external_users":"","accept_internal_users":"",)"
            R"("accept_internal_users_from":null,"accept_external_users_from":null,"workspaceSettings":null,)"
            R"("defaultWorkspaceCreatorRoleId":"","defaultUserRoleId":"","storage":""})");
}

// Compares the two texts instead of the objects, which covers every written member at once. No
// fixture is needed because settings hold no identifiers.
TEST(WorkspaceSettingsColumn, ReadsBackWhatTheWriterWrote) {
  const auto settings = FilledSettings();
  auto written = common::ToJson(*settings, {.indent = 0, .escape_html = false});
  ASSERT_TRUE(written) << written.error().Text();
  auto read = ReadWorkspaceSettingsJson(*written);
  ASSERT_TRUE(read) << read.error().Text();
  // The line above checks that reading succeeded; this one checks that it gave an object and not
  // the null pointer that stands for a stored null.
  ASSERT_TRUE(*read);
  auto rewritten = common::ToJson(**read, {.indent = 0, .escape_html = false});
  ASSERT_TRUE(rewritten) << rewritten.error().Text();
  EXPECT_EQ(*rewritten, *written);
  EXPECT_EQ((*read)->SupportLinks->at(0)->Type, WorkspaceSupportLinkType::DOCS);
}

TEST(WorkspaceSettingsColumn, ReadsNullsUnknownKeysAndMissingMembers) {
  struct Case {
    const char* json;
    const char* rewritten;  // "null" for a null pointer
  };
  // Missing members and null members both end as empty text or a null list, and unknown keys are
  // skipped. An empty list stays [] and does not turn into null, and a null link keeps its place
  // in the list.
  const Case kCases[] = {
      {"null", "null"},
      {" {} ", R"({"supportTitle":"","supportSubtitle":"","supportDescription":"","supportLinks":null})"},
      {R"({"supportTitle":null,"supportLinks":null,"extra":{"a":[1]}})",
       R"({"supportTitle":"","supportSubtitle":"","supportDescription":"","supportLinks":null})"},
      {R"({"supportLinks":[],"supportSubtitle":"s"})",
       R"({"supportTitle":"","supportSubtitle":"s","supportDescription":"","supportLinks":[]})"},
      {R"({"supportLinks":[null,{"type":"NOT_A_TYPE","size":3}]})",  // enumerations are not checked
       R"({"supportTitle":"","supportSubtitle":"","supportDescription":"","supportLinks":[null,)"
       R"({"type":"NOT_A_TYPE","title":"","description":"","icon":"","url":""}]})"},
  };
  for (const Case& c : kCases) {
    auto read = ReadWorkspaceSettingsJson(c.json);
    ASSERT_TRUE(read) << c.json << ": " << read.error().Text();
    // This start value survives only when the reader returns a null pointer; otherwise the written
    // object replaces it.
    std::string rewritten = "null";
    if (*read) {
      auto text = common::ToJson(**read, {.indent = 0});
      ASSERT_TRUE(text) << text.error().Text();
      rewritten = *text;
    }
    EXPECT_EQ(rewritten, c.rewritten) << c.json;
  }
}

TEST(WorkspaceSettingsColumn, FailsOnValuesOfTheWrongKind) {
  struct Case {
    std::string json;
    const char* error;
  };
  // Messages grow from the outside in: the column name, then Type.member for each level, then the
  // reason. List positions are not named, so the bad second link reports only supportLinks. In "{}
  // {}" the fourth column is the second opening brace. The deep nesting is balanced, so its depth
  // is the only thing wrong with it.
  const Case kCases[] = {
      {"[]", "workspace_settings: json: cannot unmarshal array into WorkspaceSettings"},
      {"\"help\"", "workspace_settings: json: cannot unmarshal string into WorkspaceSettings"},
      {R"({"supportTitle":3})", "workspace_settings: WorkspaceSettings.supportTitle: json: cannot unmarshal number into text"},
      {R"({"supportDescription":false})", "workspace_settings: WorkspaceSettings.supportDescription: json: cannot unmarshal bool into text"},
      {R"({"supportLinks":{}})", "workspace_settings: WorkspaceSettings.supportLinks: json: cannot unmarshal object into list"},
      {R"({"supportLinks":[{},true]})", "workspace_settings: WorkspaceSettings.supportLinks: json: cannot unmarshal bool into WorkspaceSupportLink"},
      {R"({"supportLinks":[{"title":["x"]}]})",
       "workspace_settings: WorkspaceSettings.supportLinks: WorkspaceSupportLink.title: json: cannot unmarshal array "
       "into text"},
      {"", "workspace_settings: json: [json.exception.parse_error.101] parse error at line 1, column 1: syntax error "
           "while parsing value - unexpected end of input; expected '[', '{', or a literal"},
      {"{} {}", "workspace_settings: json: [json.exception.parse_error.101] parse error at line 1, column 4: syntax "
                "error while parsing value - unexpected '{'; expected end of input"},
      {std::string(100000, '[') + std::string(100000, ']'), "workspace_settings: json: exceeded max depth"},
  };
  for (const Case& c : kCases) {
    auto read = ReadWorkspaceSettingsJson(c.json);
    // Cutting the input to 40 characters keeps the 200,000-bracket row from flooding the test
    // output.
    ASSERT_FALSE(read) << c.json.substr(0, 40);
    EXPECT_EQ(read.error().Text(), c.error) << c.json.substr(0, 40);
  }
}

TEST(AcceptExternalUsersFromColumn, ReadsNullOrAListOfTexts) {
  auto null_list = ReadAcceptExternalUsersFromJson("null");
  ASSERT_TRUE(null_list) << null_list.error().Text();
  // The read succeeded, but the optional list inside it is empty.
  EXPECT_FALSE(*null_list);

  auto list = ReadAcceptExternalUsersFromJson(R"(["partner.example", null, ""])");
  ASSERT_TRUE(list) << list.error().Text();
  ASSERT_TRUE(*list);
  // A null element becomes empty text instead of being dropped, so the list still has three
  // entries.
  EXPECT_EQ(**list, (std::vector<std::string>{"partner.example", "", ""}));

  struct Case {
    const char* json;
    const char* error;
  };
  // One element of the wrong kind fails the whole read; "a" is not returned on its own.
  const Case kCases[] = {
      {"{}", "accept_external_users_from: json: cannot unmarshal object into list"},
      {R"(["a", 1])", "accept_external_users_from: json: cannot unmarshal number into text"},
      {"[", "accept_external_users_from: json: [json.exception.parse_error.101] parse error at line 1, column 2: "
            "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
  };
  for (const Case& c : kCases) {
    auto read = ReadAcceptExternalUsersFromJson(c.json);
    ASSERT_FALSE(read) << c.json;
    EXPECT_EQ(read.error().Text(), c.error) << c.json;
  }
}

TEST(WorkspaceSettingsStore, LeavesOutEmptyMembersAndNullLinks) {
  auto settings = FilledSettings();
  settings->SupportSubtitle.clear();
  // The null link goes in front, so the expected text also shows that skipping it does not disturb
  // the links after it.
  settings->SupportLinks->insert(settings->SupportLinks->begin(), nullptr);
  EXPECT_EQ(DebugString(ToStoreItem(*settings)),
            R"({supportTitle: "Help", supportDescription: "Write to us <support@shop.example>", )"
            R"(supportLinks: [{type: "DOCS", title: "Manual", description: "Everything & more", icon: "book", )"
            R"(url: "https://docs.shop.example"}, {type: "CHAT", url: "https://chat.shop.example"}]})");

  // With nothing to store, the item has no members at all. An empty link list is left out just
  // like an unset one, so the stored form cannot tell them apart, unlike the JSON form.
  EXPECT_TRUE(ToStoreItem(WorkspaceSettings{}).empty());
  WorkspaceSettings no_links;
  no_links.SupportLinks.emplace();
  EXPECT_TRUE(ToStoreItem(no_links).empty());
  EXPECT_TRUE(ToStoreItem(WorkspaceSupportLink{}).empty());
}

class UserAssignmentJson : public testing::WithTestScrambler {};

TEST_F(UserAssignmentJson, WritesRoleIdentifiersAndEveryFlagEvenWhenFalse) {
  UserAssignment assignment;
  assignment.ID = types::ID("5");
  assignment.UserID = types::ID("6");
  assignment.WorkspaceID = types::ID("7");
  assignment.OrganisationID = types::ID("8");
  // A 26-byte role identifier is written unchanged, whereas "5" to "8" above go through the
  // scrambler.
  assignment.RoleIDs = {{types::ID("01GTE18CJ7AGES69NV2C1VAZ1R")}};
  assignment.InheritAssignments = true;
  // These seconds are 2026-01-01T00:00:00Z.
  assignment.CreatedAt = Time::FromUnix(1767225600, 0);
  assignment.Email = "ann@shop.example";
  assignment.Revision = 2;
  auto text = common::ToJson(assignment);
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "types/user-assignment.want.json");
}

}  // namespace
}  // namespace corvantis::types

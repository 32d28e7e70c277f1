/*
 * Checks how steps, scenarios, folders and request bodies become JSON: key order and spelling,
 * null against empty lists, and members that are kept in memory but not written. Filled records
 * are compared with golden files, while narrower rules are checked on compact text built in the
 * test. FakeAction takes the place of a real action, so the step has to write it through the
 * Action interface alone. One test writes many bodies through a single writer, because there the
 * text of one body could affect the next.
 */
#include "types/scenario.hpp"

#include <gtest/gtest.h>

#include "common/json-writer.hpp"
#include "support/golden.hpp"
#include "support/scrambler.hpp"
#include "types/authentication.hpp"
#include "types/environment.hpp"
#include "types/folder.hpp"

namespace corvantis::types {
namespace {

// An action record of its own kind, to show that a step writes whatever record stands behind the
// interface.
class FakeAction final : public Action {
 public:
  FakeAction(types::ID id, types::ID step) : id_(std::move(id)), step_(std::move(step)) {}

  types::ID ActionID() const override { return id_; }
  void IsAction() const override {}
  bool IsDeleted() const override { return false; }
  // Follows from the step: an action without a parent step is reusable. A step of "0" gives true,
  // a step of "7" gives false.
  bool IsReusable() const override { return step_.IsZero(); }
  types::ID ParentStepID() const override { return step_; }
  // Writes a complete object, begin and end included, since the record stands as one element in
  // the step's list of actions. The keys are the fake's own, so the text shows that this method
  // was called.
  void WriteRecord(common::JsonWriter& writer) const override {
    writer.BeginObject();
    common::WriteField(writer, "fakeId", id_);
    common::WriteField(writer, "fakeStep", step_);
    writer.EndObject();
  }
  StoreItem ToStoreItem() const override { return {}; }

 private:
  types::ID id_;
  types::ID step_;
};

// Adds nothing to the base; it only gives these tests a group name of their own.
class ScenarioJson : public testing::WithTestScrambler {};

// Every member set, lists with one element (and a null one where it shows), so each of the 23 keys
// carries a value of its own.
std::shared_ptr<Step> FilledStep() {
  auto step = std::make_shared<Step>();
  // A step keeps its workspace in memory only. It is set here so that a key written by mistake
  // would show up against the golden file.
  step->WorkspaceID = types::ID("99");
  step->ID = types::ID("11");
  step->Index = 2;
  // The characters <, > and & are ones that some JSON writers escape, so the golden file pins down
  // how they come out.
  step->Title = "Create <order> & pay";
  step->URL = "{{baseUrl}}/orders?id={{id}}";
  step->Method = HTTPRequestMethod::POST;
  // The second element is a null pointer, which must keep its place in the list and not be
  // dropped.
  step->Headers = {{std::make_shared<HTTPRequestHeader>(HTTPRequestHeader{"Accept", "application/json", true}),
                    nullptr}};
  step->Params = {{std::make_shared<HTTPQueryParam>(HTTPQueryParam{"id", "{{id}}", false})}};
  auto cookie = std::make_shared<HTTPCookie>();
  cookie->ID = types::ID("12");
  cookie->Name = "session";
  cookie->Value = "abc";
  cookie->Domain = "api.example";
  cookie->Expires = Time::FromUnix(1767225600, 0);
  cookie->HTTPOnly = true;
  cookie->MaxAge = 3600;
  cookie->Path = "/";
  cookie->SameSite = HTTPCookieSameSitePolicy::LAX;
  cookie->Secure = false;
  cookie->Included = true;
  cookie->Raw = "session=abc; Path=/";
  // The third argument is the offset in seconds: the instant is 2026-01-01T00:00:00.12Z, kept at
  // +02:00.
  cookie->CreatedAt = Time::FromUnix(1767225600, 120000000, 2 * 3600);
  // DeletedAt, WorkspaceID and UserID of a cookie have no key in the JSON; they are filled for the
  // same reason as the step's workspace.
  cookie->DeletedAt = Time::FromUnix(1767225601, 0);
  cookie->WorkspaceID = types::ID("99");
  cookie->UserID = types::ID("7");
  cookie->patch();
  step->Cookies = {{cookie}};
  step->Type = HTTPRequestType::FORMDATA;
  // Fills every kind of content at once, which no single request would need. The aim is to see
  // each key with a value, not to build a sensible request.
  auto body = std::make_shared<HTTPRequestBody>();
  body->JSON = "{\"a\":1}";
  body->XML = "<a/>";
  body->HTML = "<p>hi</p>";
  body->Yaml = "a: 1";
  body->Javascript = "x = 1;";
  body->Text = "plain";
  body->Raw = "raw";
  body->GraphqlQuery = "{ orders { id } }";
  body->GraphqlVariables = "{}";
  // One file field and one text field. The first leaves its optional third member unset and the
  // second sets it, so both states are covered.
  body->Form = {{std::make_shared<HTTPRequestFormField>(HTTPRequestFormField{
                     "file", "", std::nullopt, HTTPRequestFormFieldType::FILE, "https://files.example/1", "image/png"}),
                 std::make_shared<HTTPRequestFormField>(
                     HTTPRequestFormField{"note", "x", true, HTTPRequestFormFieldType::TEXT, "", ""})}};
  body->Binary = std::make_shared<HTTPRequestBinaryBody>(HTTPRequestBinaryBody{"a.bin", "https://files.example/2"});
  step->Body = body;
  auto validation = std::make_shared<StepValidation>();
  validation->Environment = std::make_shared<Environment>();
  validation->Environment->ID = types::ID("13");
  validation->ResponseTime = 500;
  validation->ResponseCodes = {{200, 201}};
  validation->ResponseBody = "ok";
  validation->ResponseHeaders = {
      {std::make_shared<StepResponseHeaderValidation>(StepResponseHeaderValidation{"Content-Type", "text/plain"})}};
  step->Validations = {{validation}};
  // Memory only, like the workspace. The same identifier still reaches the text through the action
  // record below.
  step->ActionIDs = {{types::ID("14")}};
  step->Actions = {{std::make_shared<FakeAction>(types::ID("14"), types::ID("11")), nullptr}};
  step->Authentication = std::make_shared<Authentication>();
  step->Authentication->Type = AuthenticationType::NO_AUTH;
  step->SSLVerification = SSLVerification::DO_NOT_VERIFY;
  step->FollowRedirects = FollowRedirects::FOLLOW;
  step->MaxRedirects = 5;
  step->History = HistoryBehaviour::STORE_SESSION;
  step->EndpointID = types::ID("15");
  step->ScenarioID = types::ID("16");
  step->BeforeScript = "before();";
  step->AfterScript = "after();";
  // A fraction, so that the timeout cannot pass as a whole number.
  step->Timeout = 0.5;
  // 1048576, which is large enough to show that the number is written out in full.
  step->AllocatedMemory = 1 << 20;
  return step;
}

TEST_F(ScenarioJson, WritesAFilledStepWithEveryKeyInOrder) {
  auto text = common::ToJson(*FilledStep());
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "types/step-filled.want.json");
}

TEST_F(ScenarioJson, WritesAScenarioWithAStepAndAShortFolder) {
  Scenario scenario;
  scenario.ID = types::ID("21");
  scenario.Title = "Orders";
  scenario.CreatedAt = Time::FromUnix(1767225600, 0);
  auto step = std::make_shared<Step>();
  step->Title = "List";
  step->Method = HTTPRequestMethod::GET;
  // Only the title and the method of this step are set, so the golden file also shows what a step
  // writes for members left at their defaults.
  scenario.Steps = {{step}};
  // Names the same folder as the record below, but only the records in Folders are written.
  scenario.FolderIDs = {{types::ID("22")}};
  auto folder = std::make_shared<Folder>();
  folder->ID = types::ID("22");
  folder->Name = "Shop";
  scenario.Folders = {{folder}};
  scenario.Scope = ScenarioScope::WORKSPACE;
  scenario.SortNumber = 3;
  scenario.Method = ScenarioMethod::GET;
  scenario.DownloadUrl = true;
  auto text = common::ToJson(scenario);
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "types/scenario-with-step-and-folder.want.json");
}

// True when the compact object text `json` has the member `key` with the value `value`.
bool HasMember(const std::string& json, const std::string& key, const std::string& value) {
  // The character after the value is part of the search, so that a longer value with the same
  // start does not match: a search for 1 must not find 12. A member is followed by a comma or,
  // when it is the last one, by a brace. Nesting is not looked at, so a member of an inner object
  // would match too.
  const std::string member = "\"" + key + "\":" + value;
  return json.find(member + ",") != std::string::npos || json.find(member + "}") != std::string::npos;
}

TEST_F(ScenarioJson, NeverCreatedListsAreNullAndCreatedEmptyOnesAreEmpty) {
  struct Case {
    const char* name;
    bool created;
    bool null_element;
    const char* want;
  };
  const Case kCases[] = {
      {"never created", false, false, "null"},
      {"created empty", true, false, "[]"},
      {"holding a null element", true, true, "[null]"},
  };
  for (const auto& c : kCases) {
    Step step;
    Scenario scenario;
    Folder folder;
    if (c.created) {
      folder.Grants.emplace();
      step.Actions.emplace();
      step.Headers.emplace();
      step.Validations.emplace();
      scenario.Steps.emplace();
      scenario.Folders.emplace();
    }
    // Relies on the lists made just above, as an optional without a value must not be
    // dereferenced. A case that sets null_element therefore has to set created as well.
    if (c.null_element) {
      folder.Grants->push_back(nullptr);
      step.Actions->push_back(nullptr);
      step.Headers->push_back(nullptr);
      step.Validations->push_back(nullptr);
      scenario.Steps->push_back(nullptr);
      scenario.Folders->push_back(nullptr);
    }
    auto step_text = common::ToJson(step, {0, true});
    auto scenario_text = common::ToJson(scenario, {0, true});
    auto folder_text = common::ToJson(folder, {0, true});
    ASSERT_TRUE(step_text && scenario_text && folder_text) << c.name;
    EXPECT_TRUE(HasMember(*folder_text, "grants", c.want)) << c.name << ": " << *folder_text;
    for (const char* key : {"actions", "headers", "validations"}) {
      EXPECT_TRUE(HasMember(*step_text, key, c.want)) << c.name << " " << key << ": " << *step_text;
    }
    for (const char* key : {"steps", "folders"}) {
      EXPECT_TRUE(HasMember(*scenario_text, key, c.want)) << c.name << " " << key << ": " << *scenario_text;
    }
  }
}

TEST_F(ScenarioJson, ABodyWithOnlyJsonWritesNullForEveryOtherMember) {
  HTTPRequestBody body;
  // The member holds JSON as text, so it is written as the quoted string "{}" and not as a nested
  // object.
  body.JSON = "{}";
  auto text = common::ToJson(body, {0, true});
  ASSERT_TRUE(text) << text.error().Text();
  EXPECT_EQ(*text,
            "{\"json\":\"{}\",\"xml\":null,\"html\":null,\"yaml\":null,\"javascript\":null,\"text\":null,"
            "\"raw\":null,\"graphqlQuery\":null,\"graphqlVariables\":null,\"form\":null,\"binary\":null}");
}

// A blank body's text is put again for the next blank one of the same shape; a body of another
// shape, or one with any content, is written on its own, and what follows it still comes out right.
TEST_F(ScenarioJson, BlankBodiesInARowWriteWhatEachWritesAlone) {
  // Makes a body without content. The two flags add an empty form list and an empty binary record,
  // which gives four possible shapes.
  const auto blank = [](bool form, bool binary) {
    auto body = std::make_shared<HTTPRequestBody>();
    if (form) body->Form.emplace();
    if (binary) body->Binary = std::make_shared<HTTPRequestBinaryBody>();
    return body;
  };
  // The next three bodies each start from a blank shape and carry content in a different place: a
  // text member, the form list and the binary record.
  auto with_json = blank(true, true);
  with_json->JSON = "{}";
  auto with_field = blank(true, false);
  with_field->Form->push_back(std::make_shared<HTTPRequestFormField>());
  auto with_file = blank(false, true);
  with_file->Binary->Filename = "a.bin";
  // The order matters. Indexes 0 and 1 repeat a shape, and 2 changes it. Each body with content is
  // followed by a blank one of the same shape (5 then 6, 7 then 8, 9 then 10), so text kept from
  // the wrong body would show. The null at 12 checks that a missing body does not disturb the
  // blank one after it.
  const std::shared_ptr<HTTPRequestBody> kBodies[] = {
      blank(true, true), blank(true, true), blank(false, false), blank(true, false), blank(true, false),
      with_json,         blank(true, true), with_field,          blank(true, false), with_file,
      blank(false, true), blank(false, true), nullptr,           blank(true, true),
  };
  std::string want = "{";
  // One writer takes all the bodies, so anything it carries over from one to the next can have its
  // effect. The expected text comes from a separate ToJson call for each body.
  common::JsonWriter writer({0, true});
  writer.BeginObject();
  for (std::size_t idx = 0; idx < std::size(kBodies); ++idx) {
    const std::string key = "b" + std::to_string(idx);
    auto alone = common::ToJson(kBodies[idx], {0, true});
    ASSERT_TRUE(alone) << alone.error().Text();
    // A comma goes before every key but the first, giving {"b0":...,"b1":... as the writer does.
    want += (idx > 0 ? ",\"" : "\"") + key + "\":" + *alone;
    common::WritePlainMember(writer, key, kBodies[idx]);
  }
  writer.EndObject();
  want += "}";
  auto text = writer.Finish();
  ASSERT_TRUE(text) << text.error().Text();
  EXPECT_EQ(*text, want);
}

TEST_F(ScenarioJson, AnEmptyEndpointKeepsItsKeySpelling) {
  Step step;
  auto text = common::ToJson(step, {0, true});
  ASSERT_TRUE(text) << text.error().Text();
  // The neighbouring key and the commas are part of the search, so this fixes the position of the
  // key as well as its capitals, and shows that an empty identifier is written as "".
  EXPECT_NE(text->find(",\"EndpointID\":\"\",\"scenarioId\":\"\","), std::string::npos) << *text;
  EXPECT_EQ(text->find("endpointId"), std::string::npos) << *text;
}

TEST_F(ScenarioJson, MemoryOnlyMembersAreNeverWritten) {
  Step step;
  step.WorkspaceID = types::ID("1");
  step.ActionIDs = {{types::ID("2")}};
  auto cookie = std::make_shared<HTTPCookie>();
  cookie->DeletedAt = Time::FromUnix(1767225600, 0);
  cookie->WorkspaceID = types::ID("1");
  cookie->UserID = types::ID("3");
  step.Cookies = {{cookie}};
  Scenario scenario;
  scenario.FolderIDs = {{types::ID("4")}};
  scenario.DownloadUrl = true;
  // Copies the step, so this has to come after its members are set; later changes to step would
  // not reach the scenario.
  scenario.Steps = {{std::make_shared<Step>(step)}};
  auto text = common::ToJson(scenario, {0, true});
  ASSERT_TRUE(text) << text.error().Text();
  // The scenario's own workspaceId is written; the step's and the cookie's are not.
  EXPECT_EQ(text->find("\"workspaceId\""), text->rfind("\"workspaceId\"")) << *text;
  // Each name is tried in more than one spelling where a writer could plausibly choose either. The
  // quotes added below make only whole keys match.
  for (const char* key : {"actionIds", "ActionIDs", "deletedAt", "userId", "folderIds", "FolderIDs", "downloadUrl",
                          "DownloadUrl"}) {
    EXPECT_EQ(text->find(std::string("\"") + key + "\""), std::string::npos) << key << ": " << *text;
  }
}

TEST_F(ScenarioJson, AnActionBehindTheInterfaceAnswersItsOperations) {
  const FakeAction reusable(types::ID("1"), types::ID("0"));
  const FakeAction owned(types::ID("2"), types::ID("7"));
  // The calls go through references to the interface, so they reach the overrides by virtual
  // dispatch, as they do when a step holds an action.
  const Action& a = reusable;
  const Action& b = owned;
  EXPECT_TRUE(a.IsReusable());
  EXPECT_FALSE(b.IsReusable());
  EXPECT_EQ(b.ActionID(), types::ID("2"));
  EXPECT_EQ(b.ParentStepID(), types::ID("7"));
}

TEST_F(ScenarioJson, AnUnencodableIdentifierFailsTheWholeStep) {
  Step step;
  // This text cannot be encoded as an identifier. One such member makes ToJson return an error
  // instead of a text with a gap, whereas an empty identifier is written as "".
  step.EndpointID = types::ID("abc");
  auto text = common::ToJson(step);
  ASSERT_FALSE(text);
}

}  // namespace
}  // namespace corvantis::types

/*
 * Checks how a scenario repo turns request input into scenario and step records, without a
 * database. Scenario conversion leaves out null steps, gives the rest a zero-based index and sums
 * up their methods in one value, while step conversion fills in defaults for much of what the
 * input left out. The tests build an input, run one of the two conversions on a repo and compare
 * fields directly or, for nested parts, as JSON text. The test that changes the time zone of the
 * process must put it back before its first assertion.
 */
#include "db/repos/scenario.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/err.hpp"
#include "common/json-writer.hpp"
#include "db/repos/folder-node.hpp"
#include "types/authentication.hpp"
#include "types/folder.hpp"

namespace corvantis::db::repos {
namespace {

// CreatedAt can be compared for equality because the repos made by Repo() read this fixed instant.
const types::Time kNow = types::Time::FromUnix(1718454645, 0, 7200);

// A default handle and null collaborators are enough for these conversions, so one that began to
// need them would show up here. Two arguments are real: the authentication repo, which fills in a
// step's authentication, and the fixed clock, which gives CreatedAt.
std::shared_ptr<PostgresScenarioRepo> Repo() {
  return NewScenarioRepo(db::Handle(), nullptr, nullptr, nullptr, nullptr, nullptr,
                         std::make_shared<AuthenticationRepo>(), std::make_shared<common::FixedClock>(kNow));
}

// The method text is taken as given, so "get", "bogus" and an empty text reach the conversion
// unchanged. An empty title makes the conversion number the step instead, as in "Step 1".
std::shared_ptr<types::HTTPRequestInput> StepInput(std::string_view method, std::string title = "") {
  auto step = std::make_shared<types::HTTPRequestInput>();
  step->Method = types::HTTPRequestMethod(method);
  step->Title = std::move(title);
  return step;
}

// A failed write comes back as its error text, so a comparison prints the cause instead of reading
// a result that holds no value.
template <class T>
std::string Json(const T& value) {
  common::Result<std::string> text = common::ToJson(value, common::JsonWriterOptions{0, false});
  return text ? *text : text.error().Text();
}

// The number of steps decides first: none gives NOT_SET and two give MULTI. A single step gives
// its own method if that is a known value, NOT_SET if it is empty and INVALID otherwise.
TEST(ScenarioInputToScenario, MethodSummary) {
  struct Case {
    std::vector<std::string_view> methods;
    std::string_view want;
    std::string_view why;
  };
  // For {"bogus", ""} the count alone gives MULTI, though neither text is a valid method. A single
  // "MULTI" passes because it is one of the summary's own values.
  const Case kCases[] = {
      {{}, "NOT_SET", "no steps"},
      {{"GET"}, "GET", "one valid method"},
      {{"get"}, "INVALID", "lower case is no method"},
      {{""}, "NOT_SET", "an empty method"},
      {{"GET", "GET"}, "MULTI", "two steps"},
      {{"bogus", ""}, "MULTI", "two steps whatever their methods"},
      {{"MULTI"}, "MULTI", "a summary value passes"},
  };
  for (const Case& c : kCases) {
    types::ScenarioInput input;
    // Makes the list present even when no step follows, so the first case is an empty list and not
    // an absent one.
    input.Steps.emplace();
    for (const std::string_view method : c.methods) input.Steps->push_back(StepInput(method));
    auto got = Repo()->ScenarioInputToScenario(&input);
    ASSERT_TRUE(got) << c.why;
    EXPECT_EQ((*got)->Method.String(), c.want) << c.why;
    ASSERT_TRUE((*got)->Steps.has_value()) << c.why;
    ASSERT_EQ((*got)->Steps->size(), c.methods.size()) << c.why;
    // Steps keep their own method text whatever the summary says: "get" makes the scenario
    // INVALID, yet its step still holds "get".
    for (std::size_t idx = 0; idx < c.methods.size(); ++idx) {
      EXPECT_EQ((*(*got)->Steps)[idx]->Method.String(), c.methods[idx]) << c.why;
      EXPECT_EQ((*(*got)->Steps)[idx]->Index, static_cast<std::int64_t>(idx)) << c.why;
    }
  }
}

TEST(ScenarioInputToScenario, CopiesTitleAndSortNumberAndFixesTheRest) {
  types::ScenarioInput input;
  input.Title = "Login";
  input.RefID = "ref";
  // USER differs from the WORKSPACE scope expected below, and the folder ID would show in the
  // result's folders if it were copied.
  input.Scope = types::ScenarioScope::USER;
  input.Tags = std::vector<std::string>{"t"};
  input.FolderIds = std::vector<types::ID>{types::ID("5")};
  input.SortNumber = 9;
  auto got = Repo()->ScenarioInputToScenario(&input);
  ASSERT_TRUE(got);
  // The reference reaches into the object that got holds, so these checks must come before got is
  // assigned again.
  const types::Scenario& scenario = **got;
  EXPECT_EQ(scenario.Title, "Login");
  EXPECT_EQ(scenario.SortNumber, 9);
  EXPECT_EQ(scenario.Scope, types::ScenarioScope::WORKSPACE);
  // The conversion assigns no IDs, neither for the scenario nor for its workspace.
  EXPECT_EQ(scenario.ID.Raw(), "");
  EXPECT_EQ(scenario.WorkspaceID.Raw(), "");
  EXPECT_FALSE(scenario.Folders.has_value());
  EXPECT_FALSE(scenario.FolderIDs.has_value());
  // Steps missing from the input become a present, empty list, while folders stay absent.
  ASSERT_TRUE(scenario.Steps.has_value());
  EXPECT_TRUE(scenario.Steps->empty());
  EXPECT_EQ(scenario.CreatedAt, kNow);

  // An input with nothing set still converts, with 0 as its sort number and an empty title.
  types::ScenarioInput bare;
  got = Repo()->ScenarioInputToScenario(&bare);
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)->SortNumber, 0);
  EXPECT_EQ((*got)->Title, "");
}

TEST(ScenarioInputToScenario, FailsWithNilPointerOrTheInputsOwnError) {
  auto got = Repo()->ScenarioInputToScenario(nullptr);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(common::ErrNilPointer));

  types::ScenarioInput input;
  // An input can carry a failure of its own, which the conversion hands back unchanged instead of
  // a scenario.
  input.Error = common::Failure::New("broken request");
  // With a valid step in place, the stored error is what makes the conversion fail.
  input.Steps.emplace().push_back(StepInput("GET"));
  got = Repo()->ScenarioInputToScenario(&input);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), input.Error);
}

TEST(ScenarioInputToScenario, ANullStepIsLeftOutAndTakesNoPosition) {
  types::ScenarioInput input;
  input.Steps.emplace();
  // The null comes first, so the POST step is at position 1 in the input but must get Index 0 and
  // the title "Step 1".
  input.Steps->push_back(nullptr);
  input.Steps->push_back(StepInput("POST"));
  auto got = Repo()->ScenarioInputToScenario(&input);
  ASSERT_TRUE(got);
  ASSERT_EQ((*got)->Steps->size(), 1u);
  EXPECT_EQ((*got)->Steps->front()->Index, 0);
  EXPECT_EQ((*got)->Steps->front()->Title, "Step 1");
  // The summary counts the steps that are kept: one gives POST, where a count of two would give
  // MULTI.
  EXPECT_EQ((*got)->Method, types::ScenarioMethod::POST);
}

// The folder is a bare reference made from the parent node: ID and name are filled in, while type,
// parent and creation time stay empty.
TEST(ScenarioInputToScenario, TheFolderReferenceIsTheParentNodesUniqueID) {
  const auto parent = NewCorvantisFolder("Users");
  types::ScenarioInput input;
  input.Parent = parent;
  auto got = Repo()->ScenarioInputToScenario(&input);
  ASSERT_TRUE(got);
  ASSERT_TRUE((*got)->Folders.has_value());
  ASSERT_EQ((*got)->Folders->size(), 1u);
  const types::Folder& folder = *(*got)->Folders->front();
  EXPECT_EQ(folder.ID, parent->UniqueID());
  // Without this check, two empty IDs would pass the comparison above.
  EXPECT_FALSE(folder.ID.Raw().empty());
  EXPECT_EQ(folder.Name, "Users");
  EXPECT_EQ(folder.Type.String(), "");
  EXPECT_FALSE(folder.ParentID.has_value());
  EXPECT_TRUE(folder.CreatedAt.IsZero());
}

TEST(ScenarioInputToScenario, CreatedAtIsTheLocalTimeOfTheMachineClock) {
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::optional<std::string> old_zone =
      std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
  // POSIX counts the offset in TZ as positive to the west of UTC, so -5:30 names a zone five and a
  // half hours ahead of it.
  setenv("TZ", "<+0530>-5:30", 1);
  // Makes the C library read TZ again, as changing the variable alone need not take effect.
  tzset();
  // The last argument is null where Repo() passes a fixed clock, which makes the repo use the
  // machine's clock.
  auto repo = NewScenarioRepo(db::Handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  types::ScenarioInput input;
  auto got = repo->ScenarioInputToScenario(&input);
  // The zone is restored before the first ASSERT, which returns from the test when it fails and
  // would leave later tests in the wrong zone. A variable that was not set is removed, since an
  // empty TZ does not mean the same as a missing one.
  if (old_zone) {
    setenv("TZ", old_zone->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  ASSERT_TRUE(got);
  // The offset is in seconds east of UTC, here 18000 + 1800 = 19800.
  EXPECT_EQ((*got)->CreatedAt.Offset(), 5 * 3600 + 30 * 60);
  EXPECT_FALSE((*got)->CreatedAt.IsZero());
}

TEST(HTTPRequestInputToStep, TitleAndCopiedFields) {
  auto input = StepInput("get");
  input->URL = "https://example.test/{{id}}";
  input->Type = types::HTTPRequestType("JSON");
  input->ID = types::ID("77");
  // The position comes from the second argument and not from the input: position 2 gives Index 2
  // and "Step 3" although the input says 40. The input's ID is dropped as well.
  input->Index = 40;
  input->Headers.emplace().push_back(std::make_shared<types::HTTPRequestHeaderInput>(
      types::HTTPRequestHeaderInput{"Accept", "*/*", true}));
  input->Params.emplace().push_back(
      std::make_shared<types::HTTPQueryParamInput>(types::HTTPQueryParamInput{"q", "1", false}));
  // Cookies and actions are present in the input, so their absence from the step shows that the
  // conversion leaves them out.
  input->Cookies.emplace().push_back(std::make_shared<types::HTTPCookieInput>());
  input->Actions.emplace();
  input->BeforeScript = "pre";
  input->Timeout = 2.5;
  input->AllocatedMemory = 64;
  auto got = Repo()->HTTPRequestInputToStep(*input, 2);
  ASSERT_TRUE(got);
  const types::Step& step = **got;
  EXPECT_EQ(step.Title, "Step 3");
  EXPECT_EQ(step.Index, 2);
  EXPECT_EQ(step.ID.Raw(), "");
  EXPECT_EQ(step.Method.String(), "get");
  EXPECT_EQ(step.URL, "https://example.test/{{id}}");
  EXPECT_EQ(step.Type.String(), "JSON");
  EXPECT_EQ(Json(step.Headers), R"([{"name":"Accept","value":"*/*","included":true}])");
  EXPECT_EQ(Json(step.Params), R"([{"name":"q","value":"1","included":false}])");
  EXPECT_FALSE(step.Cookies.has_value());
  EXPECT_FALSE(step.Actions.has_value());
  EXPECT_FALSE(step.ActionIDs.has_value());
  EXPECT_EQ(step.BeforeScript, "pre");
  EXPECT_EQ(step.AfterScript, "");
  EXPECT_EQ(step.Timeout, 2.5);
  EXPECT_EQ(step.AllocatedMemory, 64);
  ASSERT_NE(step.Authentication, nullptr);
  // With no authentication in the input the step gets the blank one, so the pointer is not null.
  EXPECT_EQ(Json(*step.Authentication), Json(*AuthenticationRepo().ToBlankAuthentication()));

  input->Title = "Named";
  got = Repo()->HTTPRequestInputToStep(*input, 0);
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)->Title, "Named");
  // Absent headers and params become present, empty lists.
  EXPECT_TRUE((*Repo()->HTTPRequestInputToStep(types::HTTPRequestInput(), 0))->Headers->empty());
  EXPECT_TRUE((*Repo()->HTTPRequestInputToStep(types::HTTPRequestInput(), 0))->Params->empty());
}

// An absent or negative redirect limit becomes 0. Unknown follow text falls back to NOT_SET, but
// SSL and history text pass unchecked and become NOT_SET when absent.
TEST(HTTPRequestInputToStep, RequestSettings) {
  struct Case {
    std::optional<std::int64_t> max_redirects;
    std::optional<std::string_view> follow;
    std::optional<std::string_view> ssl;
    std::optional<std::string_view> history;
    std::int64_t want_max;
    std::string_view want_follow, want_ssl, want_history;
    std::string_view why;
  };
  const Case kCases[] = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, "NOT_SET", "NOT_SET", "NOT_SET", "all absent"},
      {0, "FOLLOW", "VERIFY", "STORE", 0, "FOLLOW", "VERIFY", "STORE", "valid values pass"},
      {-3, "DO_NOT_FOLLOW", "DO_NOT_VERIFY", "DO_NOT_STORE", 0, "DO_NOT_FOLLOW", "DO_NOT_VERIFY", "DO_NOT_STORE",
       "a negative limit gives 0"},
      {5, "follow", "sometimes", "later", 5, "NOT_SET", "sometimes", "later",
       "unknown follow text falls back; SSL and history pass"},
      {1, "", "", "", 1, "NOT_SET", "", "", "empty texts present"},
  };
  for (const Case& c : kCases) {
    types::HTTPRequestInput input;
    input.MaxRedirects = c.max_redirects;
    // An absent setting and an empty one differ, so a field is assigned when the case names a
    // value: for SSL, absent gives NOT_SET and "" stays "".
    if (c.follow) input.FollowRedirects = types::FollowRedirects(*c.follow);
    if (c.ssl) input.SslVerification = types::SSLVerification(*c.ssl);
    if (c.history) input.History = types::HistoryBehaviour(*c.history);
    auto got = Repo()->HTTPRequestInputToStep(input, 0);
    ASSERT_TRUE(got) << c.why;
    EXPECT_EQ((*got)->MaxRedirects, c.want_max) << c.why;
    EXPECT_EQ((*got)->FollowRedirects.String(), c.want_follow) << c.why;
    EXPECT_EQ((*got)->SSLVerification.String(), c.want_ssl) << c.why;
    EXPECT_EQ((*got)->History.String(), c.want_history) << c.why;
  }
}

// The step has a body object even when the input has none. Then form and binary are null, while
// any input body, even with JSON alone, gives an empty form list and a binary part with empty
// texts.
TEST(HTTPRequestInputToStep, Body) {
  struct Case {
    std::shared_ptr<types::HTTPRequestBodyInput> body;
    std::string_view want;
    std::string_view why;
  };
  auto json_only = std::make_shared<types::HTTPRequestBodyInput>();
  json_only->JSON = R"({"a":1})";
  auto form = std::make_shared<types::HTTPRequestBodyInput>();
  // Present but empty, which must come out as "" and not as null like the parts that were never
  // set.
  form->Text = "";
  form->Form.emplace();
  // The first field leaves type and content type out and comes back as TEXT with an empty content
  // type; the second sets both and keeps them.
  form->Form->push_back(std::make_shared<types::HTTPRequestFormFieldInput>(
      types::HTTPRequestFormFieldInput{"name", "value", false, std::nullopt, std::nullopt}));
  form->Form->push_back(std::make_shared<types::HTTPRequestFormFieldInput>(types::HTTPRequestFormFieldInput{
      "file", "a.png", true, types::HTTPRequestFormFieldType(types::HTTPRequestFormFieldType::FILE), "image/png"}));
  // The content must not appear in the step's JSON, where the binary part has just a filename and
  // an empty download URL.
  form->Binary = std::make_shared<types::HTTPRequestBinaryBodyInput>(
      types::HTTPRequestBinaryBodyInput{"upload.bin", std::string("secret content")});
  // Each part gets a different text, so two parts swapped by the conversion would show.
  auto every_text = std::make_shared<types::HTTPRequestBodyInput>();
  every_text->JSON = "j";
  every_text->XML = "x";
  every_text->HTML = "h";
  every_text->Yaml = "y";
  every_text->Javascript = "js";
  every_text->Text = "t";
  every_text->Raw = "r";
  every_text->GraphqlQuery = "q";
  every_text->GraphqlVariables = "v";
  const Case kCases[] = {
      {nullptr,
       R"({"json":null,"xml":null,"html":null,"yaml":null,"javascript":null,"text":null,"raw":null,)"
       R"("graphqlQuery":null,"graphqlVariables":null,"form":null,"binary":null})",
       "no input body: every part null"},
      {json_only,
       R"({"json":"{\"a\":1}","xml":null,"html":null,"yaml":null,"javascript":null,"text":null,"raw":null,)"
       R"("graphqlQuery":null,"graphqlVariables":null,"form":[],"binary":{"filename":"","downloadUrl":""}})",
       "JSON only"},
      {form,
       R"({"json":null,"xml":null,"html":null,"yaml":null,"javascript":null,"text":"","raw":null,)"
       R"("graphqlQuery":null,"graphqlVariables":null,"form":[)"
       R"({"name":"name","value":"value","included":false,"type":"TEXT","downloadUrl":"","contentType":""},)"
       R"({"name":"file","value":"a.png","included":true,"type":"FILE","downloadUrl":"","contentType":"image/png"}],)"
       R"("binary":{"filename":"upload.bin","downloadUrl":""}})",
       "form fields, an empty text kept, the binary file named without content"},
      {every_text,
       R"({"json":"j","xml":"x","html":"h","yaml":"y","javascript":"js","text":"t","raw":"r",)"
       R"("graphqlQuery":"q","graphqlVariables":"v","form":[],"binary":{"filename":"","downloadUrl":""}})",
       "every text part"},
  };
  for (const Case& c : kCases) {
    types::HTTPRequestInput input;
    input.Body = c.body;
    auto got = Repo()->HTTPRequestInputToStep(input, 0);
    ASSERT_TRUE(got) << c.why;
    ASSERT_NE((*got)->Body, nullptr) << c.why;
    EXPECT_EQ(Json(*(*got)->Body), c.want) << c.why;
  }
}

// An absent environment and the ID "0" both count as none, so those two validations are kept in
// input order and the one bound to 17 is left out.
TEST(HTTPRequestInputToStep, KeepsOnlyValidationsOfNoEnvironment) {
  types::HTTPRequestInput input;
  input.Validations.emplace();
  auto none = std::make_shared<types::HTTPResponseValidationInput>();
  none->ResponseTime = 300;
  none->ResponseCodes = std::vector<std::int64_t>{200, 201};
  none->ResponseHeaders = std::vector<std::shared_ptr<types::HTTPResponseHeaderValidation>>{
      std::make_shared<types::HTTPResponseHeaderValidation>(types::HTTPResponseHeaderValidation{"X-A", "1"})};
  auto zero = std::make_shared<types::HTTPResponseValidationInput>();
  zero->EnvironmentID = types::ID("0");
  zero->ResponseBody = "ok";
  auto bound = std::make_shared<types::HTTPResponseValidationInput>();
  bound->EnvironmentID = types::ID("17");
  input.Validations->push_back(none);
  input.Validations->push_back(zero);
  input.Validations->push_back(bound);
  auto got = Repo()->HTTPRequestInputToStep(input, 0);
  ASSERT_TRUE(got);
  EXPECT_EQ(Json((*got)->Validations),
            R"([{"environment":null,"responseTime":300,"responseCodes":[200,201],"responseBody":null,)"
            R"("responseHeaders":[{"name":"X-A","value":"1"}]},)"
            R"({"environment":null,"responseTime":null,"responseCodes":null,"responseBody":"ok","responseHeaders":[]}])");
  // Absent validations give an empty list and not null.
  EXPECT_EQ(Json((*Repo()->HTTPRequestInputToStep(types::HTTPRequestInput(), 0))->Validations), "[]");
}

TEST(HTTPRequestInputToStep, CompletesTheInputsAuthentication) {
  types::HTTPRequestInput input;
  input.Authentication = std::make_shared<types::AuthenticationInput>();
  // Only the type is set, so the parts checked below must have been added by the conversion.
  input.Authentication->Type = types::AuthenticationType::BEARER_TOKEN;
  auto got = Repo()->HTTPRequestInputToStep(input, 0);
  ASSERT_TRUE(got);
  ASSERT_NE((*got)->Authentication, nullptr);
  EXPECT_EQ((*got)->Authentication->Type, types::AuthenticationType::BEARER_TOKEN);
  EXPECT_NE((*got)->Authentication->Oauth2, nullptr);
  EXPECT_NE((*got)->Authentication->AkamaiEdgeGrid, nullptr);
}

}  // namespace
}  // namespace corvantis::db::repos

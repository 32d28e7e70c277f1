// The reader on whole files: the hand-written fixture export and the shared corpus of real exports.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/insomnia/documents.hpp"
#include "common/insomnia/insomnia.hpp"
#include "support/paths.hpp"

namespace corvantis::common::insomnia {
namespace {

using testdocs::kBaseURL;
using Path = std::vector<std::string>;
using Inputs = std::vector<std::shared_ptr<types::ScenarioInput>>;

// Gives the single step of an input and records a test failure when there is not exactly one.
// ADD_FAILURE does not stop the test, so the caller goes on with an empty step and its own checks
// fail too instead of reading out of range.
const types::HTTPRequestInput& OnlyStep(const types::ScenarioInput& input) {
  // Static because the function returns a reference, which must outlive the call.
  static const types::HTTPRequestInput kNone;
  if (!input.Steps || input.Steps->size() != 1) {
    ADD_FAILURE() << input.Title << ": not one step";
    return kNone;
  }
  // The step belongs to the input, so the reference is good only while the caller keeps that input
  // alive.
  return *(*input.Steps)[0];
}

// Returns the folder names from the outermost to the innermost, as a copy. On a wrong number of
// paths it records a failure and returns an empty list, which the corpus test then reports as a
// second failure.
Path OnlyPath(const types::ScenarioInput& input) {
  if (!input.Paths || input.Paths->size() != 1) {
    ADD_FAILURE() << input.Title << ": not one path";
    return {};
  }
  return (*input.Paths)[0].Names();
}

TEST(InsomniaFixture, Export) {
  const JsonValue document = ParseJson(testing::ReadFileBytes(testing::FixturePath("insomnia/export.json")));
  ASSERT_TRUE(IsInsomniaCollectionFile(document));
  auto read = ToScenarioInputs(document, kBaseURL);
  // Asserted, not just expected: the lines after it dereference the result, and the message shows
  // the reader's own reason when it fails.
  ASSERT_TRUE(read) << read.error().Text();
  const Inputs& inputs = *read;
  ASSERT_EQ(inputs.size(), 4u);  // the four requests, in document order

  // Request 1: in the inner group, whose name keeps its reference in the path.
  {
    const types::ScenarioInput& input = *inputs[0];
    const types::HTTPRequestInput& step = OnlyStep(input);
    // The reference in the title is in its rewritten form, without the underscore. The title and
    // the folder path are handled differently: folder names are taken over as written.
    EXPECT_EQ(input.Title, "Create user with {{api key}}");
    EXPECT_EQ(input.RefID, std::string("req_users_create"));
    EXPECT_EQ(input.Scope, types::ScenarioScope::WORKSPACE);
    EXPECT_EQ(OnlyPath(input), (Path{"Corvantis Demo", "Admin", "Users {{ _.x }}"}));
    EXPECT_EQ(step.Title, input.Title);
    EXPECT_EQ(step.Method, types::HTTPRequestMethod::POST);
    EXPECT_EQ(step.URL, "{{base_url}}/users");
    // The size assertions matter here, since a failed one ends the test before the element reads
    // that follow.
    ASSERT_TRUE(step.Params.has_value());
    ASSERT_EQ(step.Params->size(), 2u);
    EXPECT_EQ((*step.Params)[0]->Name, "verbose");  // disabled, still included
    EXPECT_TRUE((*step.Params)[0]->Included);
    EXPECT_EQ((*step.Params)[1]->Value, "{{source}}");
    ASSERT_TRUE(step.Headers.has_value());
    ASSERT_EQ(step.Headers->size(), 2u);
    EXPECT_EQ((*step.Headers)[1]->Name, "X-Trace");
    EXPECT_EQ((*step.Headers)[1]->Value, "{{trace}}");
    EXPECT_TRUE((*step.Headers)[1]->Included);
    // The type says which of the settings pointers is filled, so the checks go from the
    // authentication to its type, then to that pointer, before anything is dereferenced.
    ASSERT_NE(step.Authentication, nullptr);
    EXPECT_EQ(step.Authentication->Type, types::AuthenticationType::BEARER_TOKEN);
    ASSERT_NE(step.Authentication->BearerToken, nullptr);
    EXPECT_EQ(*step.Authentication->BearerToken,
              (types::BearerTokenAuthenticationSettingsInput{"{{token}}", "", "Authorization"}));
    EXPECT_EQ(step.Type, types::HTTPRequestType::JSON);
    ASSERT_NE(step.Body, nullptr);
    // The JSON body is kept as text, line breaks and indentation included. Just the reference
    // inside it is rewritten.
    EXPECT_EQ(step.Body->JSON, std::string("{\n  \"id\": \"{{id}}\",\n  \"name\": \"Ada\"\n}"));
  }
  // Request 2: in the workspace, no name and no URL.
  {
    const types::ScenarioInput& input = *inputs[1];
    const types::HTTPRequestInput& step = OnlyStep(input);
    // With neither a name nor a URL to build a title from, the reader falls back to "Request " and
    // the resource's _id.
    EXPECT_EQ(input.Title, "Request req_login");
    EXPECT_EQ(OnlyPath(input), (Path{"Corvantis Demo"}));
    EXPECT_EQ(step.Method, types::HTTPRequestMethod::GET);
    EXPECT_EQ(step.URL, "");
    // The list is present but empty, which is not the same as an absent one.
    EXPECT_TRUE(step.Params.has_value() && step.Params->empty());
    EXPECT_EQ(step.Type, types::HTTPRequestType::NONE);
    ASSERT_NE(step.Body, nullptr);
    // A request without content still gets a body object, with none of these three forms set.
    EXPECT_FALSE(step.Body->JSON || step.Body->Raw || step.Body->Form);
    ASSERT_NE(step.Authentication, nullptr);
    EXPECT_EQ(step.Authentication->Type, types::AuthenticationType::OAUTH2);
    ASSERT_NE(step.Authentication->Oauth2, nullptr);
    const types::OAuth2SettingsInput& oauth2 = *step.Authentication->Oauth2;
    EXPECT_EQ(oauth2.GrantType, types::OAuth2GrantType::AUTHORIZATION_CODE_WITH_PKCE);
    EXPECT_EQ(oauth2.ClientAuthenticationType, types::OAuth2ClientAuthenticationType::BODY);
    EXPECT_EQ(oauth2.CodeChallengeMethod, types::OAuth2CodeChallengeMethod::PLAIN);
    EXPECT_EQ(oauth2.RefreshPolicy, types::OAuth2TokenRefreshPolicy::PER_REQUEST);
    EXPECT_EQ(oauth2.AuthorizationURL, "{{base_url}}/authorize");
    EXPECT_EQ(oauth2.AccessTokenURL, "{{base_url}}/token");
    EXPECT_EQ(oauth2.ClientID, "{{client_id}}");
    EXPECT_EQ(oauth2.ClientSecret, "shh");
    EXPECT_EQ(oauth2.Scope, "read write");
    EXPECT_EQ(oauth2.State, "xyz");
    EXPECT_EQ(oauth2.CallbackURL, "http://localhost:2020/oauth2/callback");
  }
  // Request 3: in the outer group, a GraphQL body and an AWS signature.
  {
    const types::ScenarioInput& input = *inputs[2];
    const types::HTTPRequestInput& step = OnlyStep(input);
    EXPECT_EQ(input.Title, "Who am I");
    EXPECT_EQ(OnlyPath(input), (Path{"Corvantis Demo", "Admin"}));
    EXPECT_EQ(step.Type, types::HTTPRequestType::GRAPHQL);
    ASSERT_NE(step.Body, nullptr);
    EXPECT_EQ(step.Body->GraphqlQuery, std::string("query Me($id: ID!) { user(id: $id) { name } }"));
    // The variables stay JSON text instead of being parsed, and references inside them are
    // rewritten as well.
    EXPECT_EQ(step.Body->GraphqlVariables, std::string(R"({"id":"{{id}}"})"));
    ASSERT_NE(step.Authentication, nullptr);
    EXPECT_EQ(step.Authentication->Type, types::AuthenticationType::AWS_SIGNATURE);
    ASSERT_NE(step.Authentication->AwsSignature, nullptr);
    EXPECT_EQ(step.Authentication->AwsSignature->AccessKeyID, "{{aws_key}}");
    EXPECT_EQ(step.Authentication->AwsSignature->Region, "eu-west-1");
    EXPECT_EQ(step.Authentication->AwsSignature->Service, "appsync");
    EXPECT_EQ(step.Authentication->AwsSignature->SessionToken, std::string(""));
  }
  // Request 4: a multipart form with basic authentication, back in the inner group.
  {
    const types::ScenarioInput& input = *inputs[3];
    const types::HTTPRequestInput& step = OnlyStep(input);
    EXPECT_EQ(input.Title, "Upload avatar");
    // The same path as request 1, although a request of the outer group stands between them: a
    // path follows the parent, not the position in the document.
    EXPECT_EQ(OnlyPath(input), (Path{"Corvantis Demo", "Admin", "Users {{ _.x }}"}));
    EXPECT_EQ(step.Method, types::HTTPRequestMethod::PUT);
    EXPECT_EQ(step.Type, types::HTTPRequestType::FORMDATA);
    ASSERT_NE(step.Body, nullptr);
    ASSERT_TRUE(step.Body->Form.has_value());
    ASSERT_EQ(step.Body->Form->size(), 2u);
    EXPECT_EQ((*step.Body->Form)[0]->Value, "{{caption}}");
    EXPECT_EQ((*step.Body->Form)[1]->Name, "file");
    EXPECT_TRUE((*step.Body->Form)[1]->Included);
    ASSERT_NE(step.Authentication, nullptr);
    EXPECT_EQ(step.Authentication->Type, types::AuthenticationType::BASIC_AUTH);
    ASSERT_NE(step.Authentication->Basic, nullptr);
    EXPECT_EQ(*step.Authentication->Basic,
              (types::BasicAuthenticationSettingsInput{"{{user}}", "p4ss", "Basic", "Authorization"}));
  }
}

// Damaged copies of the fixture (every cut, and bytes replaced by JSON's own punctuation) read or fail;
// none crashes, leaks or hangs under the sanitizers.
TEST(InsomniaFixture, DamagedCopiesNeverCrash) {
  const std::string text = testing::ReadFileBytes(testing::FixturePath("insomnia/export.json"));
  ASSERT_FALSE(text.empty());
  std::size_t read_ok = 0;
  // Runs one damaged text through parsing, recognition and reading. The reader is called even when
  // recognition said no, because it has to refuse such a document by itself. Either outcome is
  // accepted, but a failure must carry a text.
  auto run = [&read_ok](const std::string& damaged) {
    const JsonValue document = ParseJson(damaged);
    (void)IsInsomniaCollectionFile(document);
    auto inputs = ToScenarioInputs(document, kBaseURL);
    if (inputs) {
      ++read_ok;
    } else {
      EXPECT_FALSE(inputs.error().Text().empty());
    }
  };
  // The bounds include both ends: cut 0 is the empty text and the last cut is the whole, undamaged
  // file.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) run(text.substr(0, cut));
  constexpr std::string_view kPunctuation = "{}[]\",:\\ \n0tn_.";
  // A fixed seed gives the same damage on each run, so a failure can be reproduced. The raw
  // numbers are used with a remainder because the standard fixes the generator's output but not
  // that of its distributions.
  std::mt19937 random(20240502);
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = text;
    // One to three replacements per round: a remainder of 0 gives 1, and a remainder of 2 gives 3.
    // Two of them may hit the same position.
    for (int flips = 1 + static_cast<int>(random() % 3); flips > 0; --flips) {
      // The remainder by the text's size needs a text that is not empty, which the assertion at
      // the top of the test ensures.
      damaged[random() % damaged.size()] = kPunctuation[random() % kPunctuation.size()];
    }
    run(damaged);
  }
  // Without this the test would also pass if the reader refused everything. The uncut copy alone
  // should bring the count above zero.
  EXPECT_GT(read_ok, 0u);
}

// Every file of the corpus reads, or fails with a clear message; none crashes or hangs.
TEST(InsomniaCorpus, EveryFile) {
  // What one corpus file must give. An empty `error` marks a file that has to read, and `inputs`
  // is then its number of requests.
  struct Outcome {
    bool recognised;
    std::size_t inputs;      // when it reads
    std::string_view error;  // when it fails
  };
  const std::map<std::string, Outcome> kOutcomes = {
      // Broken JSON (a comment, no closing brace) that also lacks `__export_date`: refused at that key.
      {"bruno-malformed.insomnia.json", {false, 0, "missing required '__export_date' field"}},
      {"bruno-with-envs.insomnia.json", {true, 1, ""}},
      {"kong-inso.insomnia_v4.json", {true, 13, ""}},
      // YAML is not JSON: recognition refuses it quietly, so the format detection never routes it here.
      {"kong-smoke-oauth.insomnia_v4.yaml", {false, 0, "provided 'file' input is nil"}},
      {"mywhatsapp-api-baileys.insomnia.json", {true, 71, ""}},
      {"yaak-basic.insomnia.json", {true, 1, ""}},
  };
  const std::string folder = testing::CorpusPath("insomnia-v4");
  // Checked first because directory_iterator throws when the folder cannot be opened.
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  std::size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!testing::IsCorpusInput(entry)) continue;
    const std::string name = entry.path().filename().string();
    auto want = kOutcomes.find(name);
    // A file that is not in the table fails the test, so adding one to the corpus means adding its
    // outcome here too.
    ASSERT_NE(want, kOutcomes.end()) << "a corpus file without an expected outcome: " << name;
    ++seen;
    const JsonValue document = ParseJson(testing::ReadFileBytes(entry.path().string()));
    // Recognition and reading are checked separately: a refused file must also make the reader
    // fail, with the text in the table.
    EXPECT_EQ(IsInsomniaCollectionFile(document), want->second.recognised) << name;
    auto inputs = ToScenarioInputs(document, kBaseURL);
    if (want->second.error.empty()) {
      ASSERT_TRUE(inputs) << name << ": " << inputs.error().Text();
      EXPECT_EQ(inputs->size(), want->second.inputs) << name;
      for (const auto& input : *inputs) {
        EXPECT_FALSE(input->Title.empty()) << name;
        EXPECT_FALSE(OnlyPath(*input).empty()) << name << ": " << input->Title;
        // The conversion must end in a known method for real files as well, not just in a step.
        EXPECT_TRUE(OnlyStep(*input).Method.IsValid()) << name << ": " << input->Title;
      }
    } else {
      ASSERT_FALSE(inputs) << name;
      EXPECT_EQ(inputs.error().Text(), want->second.error) << name;
    }
  }
  // The loop finds files missing from the table; this finds the reverse, a table entry whose file
  // is gone. File names in a folder are unique, so equal counts mean that each entry was met.
  EXPECT_EQ(seen, kOutcomes.size());
}

TEST(InsomniaCorpus, RealExportDetails) {
  auto read = ToScenarioInputs(ParseJson(testing::ReadFileBytes(testing::CorpusPath("insomnia-v4/yaak-basic.insomnia.json"))),
                               kBaseURL);
  ASSERT_TRUE(read) << read.error().Text();
  ASSERT_EQ(read->size(), 1u);
  const types::ScenarioInput& input = *(*read)[0];
  const types::HTTPRequestInput& step = OnlyStep(input);
  EXPECT_EQ(input.Title, "New Request");
  EXPECT_EQ(OnlyPath(input), (Path{"Dummy", "Top Level"}));
  // The reference is rewritten, while the ":id" path placeholder stays in the URL as it is.
  EXPECT_EQ(step.URL, "{{BASE_URL}}/foo/:id");
  EXPECT_EQ(step.Type, types::HTTPRequestType::FORMDATA);
  // One chained condition: each part guards the dereference in the next, and the whole guards the
  // element read below.
  ASSERT_TRUE(step.Body && step.Body->Form && step.Body->Form->size() == 1);
  EXPECT_EQ((*step.Body->Form)[0]->Name, "form");
  ASSERT_NE(step.Authentication, nullptr);
  EXPECT_EQ(step.Authentication->Type, types::AuthenticationType::BASIC_AUTH);
  EXPECT_EQ(step.Authentication->Basic->Username, "user");
}

}  // namespace
}  // namespace corvantis::common::insomnia

/*
 * Exercises the workspace export writer from three sides: the cleaning of a requested file name,
 * the conversion of single steps, folders and environments to their exported records, and whole
 * exports that end as a JSON document in a bucket on moto_server. The conversion tests give the
 * writer null stores and look at the marshalled JSON. The whole exports put in-memory stores
 * behind the repository interfaces, call Export, then list the bucket and read the document back,
 * or check that a failed export left no key behind. Several stores record the query they were
 * asked, so the tests also pin what the writer requests. The fixtures build on one another:
 * ExportFolders adds a folder tree with grants to the bucket, clock and loggers of ExportOnMoto.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/clock.hpp"
#include "common/common.hpp"
#include "common/error.hpp"
#include "db/db-content.hpp"
#include "db/repos/access-control.hpp"
#include "db/repos/environment.hpp"
#include "db/repos/scenario.hpp"
#include "db/repos/step.hpp"
#include "db/repos/importers/export.hpp"
#include "platform/aws/s3.hpp"
#include "support/cloud.hpp"
#include "support/recording-logger.hpp"
#include "support/scrambler.hpp"
#include "support/unused-global-repo.hpp"
#include "types/authentication.hpp"
#include "types/environment.hpp"
#include "types/folder.hpp"
#include "types/proxy.hpp"
#include "types/scenario.hpp"

namespace corvantis::db::repos {
namespace {

using nlohmann::json;

// The table fixes the order of the steps: outer blanks go, the part after the last slash or
// backslash is taken, forbidden and control characters are dropped, and .json is added when no
// extension is left. "a/b:c?.json" becomes "b:c?.json" and then "bc.json", while "rep.ort" already
// has an extension and stays. An empty remainder, "." or ".." gives the default name, so " a/.. "
// and "dir/" both end there.
TEST(SafeExportFilename, KeepsOnlyASafeLastElement) {
  struct Case {
    const char* name;
    const char* safe;
  };
  const Case cases[] = {
      {"   ", "corvantis_export.json"},
      {"", "corvantis_export.json"},
      {".", "corvantis_export.json"},
      {"..", "corvantis_export.json"},
      {" a/.. ", "corvantis_export.json"},
      {"report", "report.json"},
      {"a/b:c?.json", "bc.json"},
      {"x\\y", "y.json"},
      {"re\tport", "report.json"},
      {"rep.ort", "rep.ort"},
      {"<>|*\"", "corvantis_export.json"},
      {"dir/", "corvantis_export.json"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeExportFilename(c.name), c.safe) << '"' << c.name << '"';
}

// Fills the settings of eight authentication kinds whatever the requested type, so a record of an
// inactive kind that slips into the output becomes visible. The values differ between kinds, which
// lets a test tell by value where a secret came from. Each call builds new objects, so a test may
// change the result without touching another step or folder.
std::shared_ptr<types::Authentication> AllKinds(types::AuthenticationType type) {
  auto authentication = std::make_shared<types::Authentication>();
  authentication->Type = type;
  // Aggregate initialisation goes by position: user name, password, prefix, then the header name
  // held in Bearer. Reordering the members of the struct would compile without complaint and swap
  // these strings, since they share one type.
  authentication->Basic = std::make_shared<types::BasicAuthenticationSettings>(
      types::BasicAuthenticationSettings{"user", "pw", "Basic", "Authorization"});
  authentication->BearerToken = std::make_shared<types::BearerTokenAuthenticationSettings>(
      types::BearerTokenAuthenticationSettings{"tok", "Bearer", "Authorization"});
  authentication->APIKey = std::make_shared<types::APIKeyAuthenticationSettings>();
  authentication->APIKey->APIKey = "key";
  authentication->APIKey->Bearer = "api_key";
  authentication->Oauth2 = std::make_shared<types::OAuth2Settings>();
  authentication->Oauth2->ClientID = "client";
  authentication->Oauth2->ClientSecret = "o2-secret";
  authentication->Oauth2->Password = "o2-pw";
  authentication->Oauth1 = std::make_shared<types::OAuth1Settings>();
  authentication->Oauth1->ConsumerKey = "consumer";
  authentication->Oauth1->ConsumerSecret = "cs";
  authentication->Oauth1->PrivateKey = "pk";
  authentication->Oauth1->PrivateKeyFilename = "pk.pem";
  authentication->Oauth1->TokenSecret = "ts";
  authentication->Oauth1->Verifier = "ver";
  authentication->Oauth1->AccessToken = "o1-token";
  authentication->Ntlm = std::make_shared<types::NTLMSettings>();
  authentication->Ntlm->Username = "ntlm-user";
  authentication->Ntlm->Password = "ntlm-pw";
  authentication->AkamaiEdgeGrid = std::make_shared<types::AkamaiEdgeGridAuthenticationSettings>();
  authentication->AkamaiEdgeGrid->AccessToken = "eg-access";
  authentication->AkamaiEdgeGrid->ClientToken = "eg-client";
  authentication->AkamaiEdgeGrid->ClientSecret = "eg-secret";
  authentication->AwsSignature = std::make_shared<types::AWSSignatureAuthenticationSettings>();
  authentication->AwsSignature->Region = "eu-west-1";
  authentication->AwsSignature->AccessKeyID = "AKID";
  authentication->AwsSignature->SecretAccessKey = "aws-secret";
  authentication->AwsSignature->SessionToken = "aws-session";
  return authentication;
}

// Calls the conversions directly, without an export or a bucket. The repository gets null for its
// stores, so a conversion tested here must work from its arguments alone; one that starts to query
// a store needs a fixture that supplies it.
class ExportConversions : public testing::WithTestScrambler {
 protected:
  // Takes the record through its marshalled text and parses it again, so the tests see the member
  // names, nulls and empty lists that would be written, not the fields of the C++ struct.
  json StepJson(const types::Step& step, const ExportParams& params) {
    auto exported = repo_->ToExportedStep(step, params);
    EXPECT_TRUE(exported);
    return json::parse(common::MarshalIndent(*exported).value());
  }

  testing::RecordingLoggerFactory logs_;
  std::shared_ptr<ExportRepo> repo_ =
      NewExportRepo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, logs_);
};

// Converts one step per kind twice, with and without ExcludeAuthSecrets. The second conversion is
// the control: it proves that an empty member in the first was blanked by the flag and was not
// simply missing from the output.
TEST_F(ExportConversions, ExcludingSecretsClearsExactlyTheSecretsOfTheActiveKind) {
  struct Case {
    types::AuthenticationType type;
    const char* key;
    json kept;     // members that stay with secrets excluded
    json cleared;  // members written empty with secrets excluded, and their stored values
  };
  // What counts as a secret is decided per kind, not by member name. The access tokens of OAUTH1
  // and AKAMAI_EDGEGRID stay, as do the OAuth client ID and consumer key, whereas AWS_SIGNATURE
  // loses its access key ID along with the secret key and session token. A new secret member
  // belongs in the cleared list of its kind here.
  const Case cases[] = {
      {types::AuthenticationType::BASIC_AUTH, "basic", {{"username", "user"}}, {{"password", "pw"}}},
      {types::AuthenticationType::BEARER_TOKEN, "bearerToken", {{"prefix", "Bearer"}}, {{"token", "tok"}}},
      {types::AuthenticationType::API_KEY, "apiKey", {{"bearer", "api_key"}}, {{"apiKey", "key"}}},
      {types::AuthenticationType::OAUTH2,
       "oauth2",
       {{"clientId", "client"}},
       {{"clientSecret", "o2-secret"}, {"password", "o2-pw"}}},
      {types::AuthenticationType::OAUTH1,
       "oauth1",
       {{"consumerKey", "consumer"}, {"accessToken", "o1-token"}},
       {{"consumerSecret", "cs"}, {"privateKey", "pk"}, {"tokenSecret", "ts"}, {"verifier", "ver"}}},
      {types::AuthenticationType::NTLM, "ntlm", {{"username", "ntlm-user"}}, {{"password", "ntlm-pw"}}},
      {types::AuthenticationType::AKAMAI_EDGEGRID,
       "akamaiEdgeGrid",
       {{"accessToken", "eg-access"}, {"clientToken", "eg-client"}},
       {{"clientSecret", "eg-secret"}}},
      {types::AuthenticationType::AWS_SIGNATURE,
       "awsSignature",
       {{"region", "eu-west-1"}},
       {{"accessKeyId", "AKID"}, {"secretAccessKey", "aws-secret"}, {"sessionToken", "aws-session"}}},
  };
  for (const Case& c : cases) {
    // Names the kind in the failure output; without it a mismatch in the loop would not show which
    // row of the table caused it.
    SCOPED_TRACE(c.key);
    types::Step step;
    step.Authentication = AllKinds(c.type);
    ExportParams hide;
    hide.ExcludeAuthSecrets = true;
    const json hidden = StepJson(step, hide)["authentication"];
    const json shown = StepJson(step, ExportParams{})["authentication"];
    // Only the active kind's record is written.
    EXPECT_EQ(hidden.size(), 2u) << hidden.dump();
    EXPECT_EQ(hidden["type"], c.type.String());
    // A fatal check, because the loops below index this member on a const json, and nlohmann's
    // const operator[] requires the key to exist.
    ASSERT_TRUE(hidden.contains(c.key)) << hidden.dump();
    for (const auto& [member, value] : c.kept.items()) {
      EXPECT_EQ(hidden[c.key][member], value) << member;
      EXPECT_EQ(shown[c.key][member], value) << member;
    }
    for (const auto& [member, value] : c.cleared.items()) {
      EXPECT_EQ(hidden[c.key][member], "") << member;
      EXPECT_EQ(shown[c.key][member], value) << member;
    }
  }
  // The stored record is left alone.
  types::Step step;
  // Blanking has to happen on a copy. The step holds its authentication by shared pointer, so
  // clearing the password in place would alter the caller's record; the stored "pw" must survive
  // an export with hidden secrets.
  step.Authentication = AllKinds(types::AuthenticationType::BASIC_AUTH);
  ExportParams hide;
  hide.ExcludeAuthSecrets = true;
  StepJson(step, hide);
  EXPECT_EQ(step.Authentication->Basic->Password, "pw");
}

// Three grades of missing authentication give three outputs. An active kind whose settings pointer
// is null is written with its defaults, prefix "Basic" and header "Authorization"; NO_AUTH is
// written as an object with the type and nothing else; a null authentication becomes JSON null.
TEST_F(ExportConversions, AnActiveKindWithoutSettingsWritesItsBlankSettings) {
  types::Step step;
  step.Authentication = std::make_shared<types::Authentication>();
  step.Authentication->Type = types::AuthenticationType::BASIC_AUTH;
  const json authentication = StepJson(step, ExportParams{})["authentication"];
  EXPECT_EQ(authentication["basic"]["prefix"], "Basic");
  EXPECT_EQ(authentication["basic"]["bearer"], "Authorization");

  step.Authentication->Type = types::AuthenticationType::NO_AUTH;
  EXPECT_EQ(StepJson(step, ExportParams{})["authentication"], json({{"type", "NO_AUTH"}}));
  step.Authentication = nullptr;
  EXPECT_TRUE(StepJson(step, ExportParams{})["authentication"].is_null());
}

TEST_F(ExportConversions, StepsKeepOnlyTheChecksBoundToNoEnvironment) {
  types::Step step;
  step.Title = "get";
  step.Headers = std::vector<std::shared_ptr<types::HTTPRequestHeader>>{
      std::make_shared<types::HTTPRequestHeader>(types::HTTPRequestHeader{"Accept", "*/*", false})};
  // Three checks cover the ways an environment can be given: a real ID, the ID "0", and no
  // environment at all. The first is dropped. The other two count as bound to nothing and are kept
  // in their order, with empty environment name and ID.
  auto bound = std::make_shared<types::StepValidation>();
  bound->Environment = std::make_shared<types::Environment>();
  bound->Environment->ID = types::ID("77");
  bound->ResponseCodes = std::vector<std::int64_t>{500};
  auto zero = std::make_shared<types::StepValidation>();
  zero->Environment = std::make_shared<types::Environment>();
  zero->Environment->ID = types::ID("0");
  // The exported check has room for one status code, so the first of the list is taken: {201, 202}
  // gives 201. A check without codes, such as the unbound one, gives 0.
  zero->ResponseCodes = std::vector<std::int64_t>{201, 202};
  zero->ResponseBody = "ok";
  zero->ResponseHeaders = std::vector<std::shared_ptr<types::StepResponseHeaderValidation>>{
      std::make_shared<types::StepResponseHeaderValidation>(types::StepResponseHeaderValidation{"X", "1"})};
  auto unbound = std::make_shared<types::StepValidation>();
  unbound->ResponseTime = 300;
  step.Validations = std::vector<std::shared_ptr<types::StepValidation>>{bound, zero, unbound};

  const json exported = StepJson(step, ExportParams{});
  EXPECT_EQ(exported["headers"], json::parse(R"([{"key": "Accept", "value": "*/*", "included": false}])"));
  // Params was left unset on the step, yet the document carries an empty array, not null. Missing
  // response headers are treated the same way below, so a reader can loop over these members
  // without a null test.
  EXPECT_EQ(exported["params"], json::array());
  EXPECT_EQ(exported["validations"], json::parse(R"([
    {"environmentName": "", "environmentId": "", "statusCode": 201, "responseTime": 0, "responseBody": "ok",
     "responseHeaders": [{"name": "X", "value": "1"}]},
    {"environmentName": "", "environmentId": "", "statusCode": 0, "responseTime": 300, "responseBody": "",
     "responseHeaders": []}])"));
}

// Both exclusion flags are set to show how far each reaches. ExcludeVariableValues empties the
// variable's value but leaves headers and query parameters as they are. ExcludeAuthSecrets also
// covers the proxy: its user name and password are emptied while the host stays.
TEST_F(ExportConversions, FoldersBlankVariableValuesButNotHeadersOrParameters) {
  types::Folder folder;
  folder.ID = types::ID("12");
  folder.ParentID = types::ID("11");
  folder.Name = "A";
  folder.Variables = std::vector<std::shared_ptr<types::Variable>>{std::make_shared<types::Variable>(
      types::Variable{"v", "secret-value", types::VariableScope::WORKSPACE, types::VariableState::INCLUDED, {}})};
  folder.Headers = std::vector<std::shared_ptr<types::Header>>{
      std::make_shared<types::Header>(types::Header{"h", "hv", types::HeaderStatus::EXCLUDED})};
  folder.Params = std::vector<std::shared_ptr<types::QueryParam>>{std::make_shared<types::QueryParam>(
      types::QueryParam{"p", "pv", types::QueryParamScope::WORKSPACE, types::QueryParamState::INCLUDED, {}})};
  folder.Proxy = std::make_shared<types::Proxy>();
  folder.Proxy->Type = types::ProxyType::CUSTOM;
  folder.Proxy->Server = std::make_shared<types::ProxyServer>();
  folder.Proxy->Server->Host = "proxy.local";
  folder.Proxy->Server->Username = "pu";
  folder.Proxy->Server->Password = "pp";

  ExportParams params;
  params.ExcludeVariableValues = true;
  params.ExcludeAuthSecrets = true;
  auto exported = repo_->ToExportedFolder(folder, params);
  ASSERT_TRUE(exported);
  const json document = json::parse(common::MarshalIndent(*exported).value());
  // IDs are compared through String(), the form in which the document writes them; the raw "11" is
  // not what the test relies on.
  EXPECT_EQ(document["parentId"], types::ID("11").String());
  EXPECT_EQ(document["variables"], json::parse(R"([{"key": "v", "value": "", "included": true}])"));
  EXPECT_EQ(document["headers"], json::parse(R"([{"key": "h", "value": "hv", "included": false}])"));
  EXPECT_EQ(document["params"], json::parse(R"([{"key": "p", "value": "pv", "included": true}])"));
  EXPECT_EQ(document["proxy"]["server"]["host"], "proxy.local");
  EXPECT_EQ(document["proxy"]["server"]["username"], "");
  EXPECT_EQ(document["proxy"]["server"]["password"], "");
  EXPECT_TRUE(document["authentication"].is_null());

  // The exported root loses its parent; a folder without proxy writes NOT_SET without server.
  params.ParentFolderID = folder.ID;
  folder.Proxy = nullptr;
  exported = repo_->ToExportedFolder(folder, params);
  ASSERT_TRUE(exported);
  const json root = json::parse(common::MarshalIndent(*exported).value());
  EXPECT_TRUE(root["parentId"].is_null());
  EXPECT_EQ(root["proxy"], json::parse(R"({"type": "NOT_SET", "server": null})"));
}

// A parsed environment gets a numeric ID between 1 and 100000 and the type INTERNET, even though
// this one was parsed as LOCAL. Variables keep their order and their included flag, and the bearer
// token comes through unblanked, as the conversion takes no ExportParams.
TEST_F(ExportConversions, ParsedEnvironmentsBecomeInternetEnvironmentsWithTheirSecrets) {
  parsers::ParsedEnvironment parsed;
  parsed.Name = "dev";
  parsed.Type = types::EnvironmentType::LOCAL;
  parsed.Values = {{"host", "h1", true}, {"token", "t1", false}};
  parsed.Authentication.Type = types::AuthenticationType::BEARER_TOKEN;
  parsed.Authentication.BearerToken = std::make_shared<types::BearerTokenAuthenticationSettings>(
      types::BearerTokenAuthenticationSettings{"env-token", "Bearer", "Authorization"});
  auto exported = repo_->ConvertParsedEnvironment(parsed);
  ASSERT_TRUE(exported);
  // Raw() gives the plain decimal digits that stoll can read; a non-numeric ID would make it throw
  // and fail the test.
  const std::int64_t id = std::stoll(exported->ID.Raw());
  EXPECT_GE(id, 1);
  EXPECT_LE(id, 100000);
  EXPECT_EQ(exported->Type, types::EnvironmentType::INTERNET);
  ASSERT_EQ(exported->Variables.size(), 2u);
  EXPECT_EQ(exported->Variables[1].Key, "token");
  EXPECT_FALSE(exported->Variables[1].Included);
  ASSERT_NE(exported->Authentication.BearerToken, nullptr);
  EXPECT_EQ(exported->Authentication.BearerToken->Token, "env-token");
}

// Globals served from memory; every other operation of the store is unused by the writer.
class ListedGlobals final : public testing::UnusedGlobalRepo {
 public:
  explicit ListedGlobals(std::vector<db::Global> globals) : globals_(std::move(globals)) {}
  // Ignores the workspace ID and hands out a copy of the list, in the order given to the
  // constructor. Sorting and filtering are therefore the writer's work, which is what the globals
  // tests check.
  common::Result<std::vector<db::Global>> ByWorkspaceID(const types::ID&) override { return globals_; }

 private:
  std::vector<db::Global> globals_;
};

db::Global MakeGlobal(std::string name, std::string value, bool visible) {
  db::Global global;
  global.Name = std::move(name);
  global.Value = std::move(value);
  global.Visible = visible;
  return global;
}

// The writer on moto_server, under an environment (and so a bucket) of its own.
class ExportOnMoto : public testing::WithTestScrambler {
 protected:
  void SetUp() override {
    // The base fixture is set up first because the rest of this method and the tests use IDs and
    // stores that come after it.
    WithTestScrambler::SetUp();
    CORVANTIS_REQUIRE_MOTO(endpoint);
    static std::atomic<int> counter{0};
    // The process ID separates test processes running at the same time, and the counter separates
    // the tests within one process. Since the bucket name is derived from this string, a document
    // left by one test cannot appear in the listing of another.
    environment_ = "exp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    S3RepoOptions options;
    options.Endpoint = endpoint;
    options.Session = testing::LoopbackSession(testing::ExampleCredentials());
    auto s3 = NewS3Repo(std::move(options));
    ASSERT_TRUE(s3) << s3.error().Text();
    s3_ = *s3;
    auto session = platform::aws::Session::New(testing::LoopbackSession(testing::ExampleCredentials()));
    ASSERT_TRUE(session);
    // The bucket name comes from ExportBucket, the same function the tests use for listing and
    // reading, so the names cannot drift apart. CreateBucket returns a failure object that is true
    // on error, hence ASSERT_FALSE for success.
    auto created = platform::aws::S3Client(*session, endpoint).CreateBucket(ExportBucket(environment_));
    ASSERT_FALSE(created) << created.Text();
  }

  // Supplies a globals store and null for the folder, scenario, step and environment stores. It
  // therefore suits exports that ask for globals and nothing else; the other tests build their own
  // repository.
  std::shared_ptr<ExportRepo> Repo(std::vector<db::Global> globals) {
    return NewExportRepo(s3_, nullptr, nullptr, nullptr, nullptr, nullptr,
                         std::make_shared<ListedGlobals>(std::move(globals)), logs_, environment_, clock_);
  }

  // The one document under the workspace's export prefix, and its key.
  std::pair<std::string, std::string> OnlyDocument(const types::ID& workspace) {
    // Expects one key under the prefix, so a test that exports twice has to use a second workspace
    // ID. If the listing fails or the count differs, the check is recorded and a pair of empty
    // strings comes back; parsing such an empty text then throws and ends the test.
    auto keys = s3_->List(ExportBucket(environment_), "workspaces/" + workspace.String() + "/exports/");
    EXPECT_TRUE(keys);
    if (!keys) return {};
    EXPECT_EQ(keys->size(), 1u) << ::testing::PrintToString(*keys);
    if (keys->size() != 1) return {};
    auto bytes = s3_->Get(ExportBucket(environment_), keys->front());
    EXPECT_TRUE(bytes);
    return {keys->front(), bytes ? *bytes : ""};
  }

  std::string environment_;
  std::shared_ptr<S3Repo> s3_;
  testing::RecordingLoggerFactory logs_;
  // 2026-03-01T00:30:00+02:00, which is still 28 February in UTC.
  std::shared_ptr<common::FixedClock> clock_ =
      std::make_shared<common::FixedClock>(common::Time::FromUnix(1772317800, 0, 7200));
};

// Follows one document from the request to the stored bytes. Of the five globals the one without a
// name and the one without a value are dropped, and three remain. They sort by byte value, so
// "Beta" comes before "alpha" because capitals precede small letters. The invisible "alpha" is
// still written, with included set to false.
TEST_F(ExportOnMoto, GlobalsAreSortedByKeyWithoutEmptyNamesOrValues) {
  const types::ID workspace("4100");
  ExportParams params;
  params.WorkspaceID = workspace;
  params.Globals = true;
  params.Filename = "a/b:c?.json";
  auto address = Repo({MakeGlobal("zeta", "z", true), MakeGlobal("", "no-name", true), MakeGlobal("alpha", "a", false),
                       MakeGlobal("empty", "", true), MakeGlobal("Beta", "b", true)})
                     ->Export(params);
  ASSERT_TRUE(address) << address.error().Text();

  const auto [key, bytes] = OnlyDocument(workspace);
  // The day in the key is the UTC date, 28 February, while createdAt in the document below keeps
  // the clock's +02:00 offset and reads 1 March.
  const std::string prefix = "workspaces/" + workspace.String() + "/exports/2026-02-28/";
  ASSERT_EQ(key.rfind(prefix, 0), 0u) << key;
  const std::string rest = key.substr(prefix.size());
  // After the date come a segment of 26 characters, a slash and the cleaned file name.
  // "a/b:c?.json" turns into "bc.json", so the remainder has 26 + 1 + 7 = 34 characters. The
  // segment's content is not predictable here, so its length is checked and not its value.
  EXPECT_EQ(rest.size(), 26u + 1 + std::string("bc.json").size()) << rest;
  EXPECT_EQ(rest.substr(26), "/bc.json");
  // The returned address must lead to the object just stored, so it has to contain the same
  // segment and file name as the key found in the bucket.
  EXPECT_NE(address->find(rest), std::string::npos) << *address;

  // The document ends with its closing brace; no newline follows it.
  EXPECT_EQ(bytes.back(), '}');
  // Compares raw text, not parsed JSON, to hold the member order and the two-space indent as well.
  // The sections that were not requested do not appear at all, not even as null or as empty lists.
  EXPECT_EQ(bytes, R"({
  "corvantis": "1.20.0",
  "createdAt": "2026-03-01T00:30:00+02:00",
  "globals": {
    "variables": [
      {
        "key": "Beta",
        "value": "b",
        "included": true
      },
      {
        "key": "alpha",
        "value": "a",
        "included": false
      },
      {
        "key": "zeta",
        "value": "z",
        "included": true
      }
    ]
  }
})");
}

// Dropping empty globals looks at the stored value, before blanking. "k" has the value "v", so it
// stays in the list and is then written with an empty value; testing after blanking would have
// removed it. The nameless global is still dropped.
TEST_F(ExportOnMoto, GlobalsWithoutValuesGiveAnEmptyList) {
  const types::ID workspace("4101");
  ExportParams params;
  params.WorkspaceID = workspace;
  params.Globals = true;
  params.ExcludeVariableValues = true;
  auto address = Repo({MakeGlobal("", "x", true), MakeGlobal("k", "v", true)})->Export(params);
  ASSERT_TRUE(address) << address.error().Text();
  const auto [key, bytes] = OnlyDocument(workspace);
  // No Filename was set, so the key ends with the default name.
  EXPECT_EQ(key.substr(key.size() - std::string("/corvantis_export.json").size()), "/corvantis_export.json");
  const json document = json::parse(bytes);
  EXPECT_EQ(document["globals"], json::parse(R"({"variables": [{"key": "k", "value": "", "included": true}]})"));
  EXPECT_FALSE(document.contains("folders"));
  EXPECT_FALSE(document.contains("scenarios"));
  EXPECT_FALSE(document.contains("environments"));

  // A second workspace keeps OnlyDocument at one key. With no globals in the store the section is
  // still written, holding an empty list, because it was requested.
  const types::ID other("4102");
  params.WorkspaceID = other;
  ASSERT_TRUE(Repo({})->Export(params));
  EXPECT_EQ(json::parse(OnlyDocument(other).second)["globals"], json::parse(R"({"variables": []})"));
}

// UnusedGlobalRepo answers the globals query with an error. Export must pass that text on
// unchanged and must not have uploaded anything by then, which means the content is collected
// before the object is stored.
TEST_F(ExportOnMoto, AFailingGlobalStoreStoresNothing) {
  const types::ID workspace("4103");
  ExportParams params;
  params.WorkspaceID = workspace;
  params.Globals = true;
  auto repo = NewExportRepo(s3_, nullptr, nullptr, nullptr, nullptr, nullptr,
                            std::make_shared<testing::UnusedGlobalRepo>(), logs_, environment_, clock_);
  auto address = repo->Export(params);
  ASSERT_FALSE(address);
  EXPECT_EQ(address.error().Text(), "not used here");
  // Lists from the workspace level and not from exports/, so that an object stored elsewhere under
  // the workspace would be noticed too.
  auto keys = s3_->List(ExportBucket(environment_), "workspaces/" + workspace.String() + "/");
  ASSERT_TRUE(keys);
  EXPECT_TRUE(keys->empty());
}


// Environments served from memory; the listing's query is kept.
class ListedEnvironments final : public XEnvironmentRepo {
 public:
  explicit ListedEnvironments(std::vector<db::Environment> rows) : rows_(std::move(rows)) {}
  common::Result<db::Environment> Add(const types::ID&, const AddEnvironmentInput*) const override { return Unused(); }
  db::Environment AddEnvironmentInputToEnvironment(const types::ID&, const AddEnvironmentInput&) const override {
    return {};
  }
  std::pair<std::vector<std::shared_ptr<db::Environment>>, std::vector<common::Failure>> ByEnvironmentIDs(
      const std::vector<types::ID>&) const override {
    return {};
  }
  // Returns the complete row list whatever the parameters ask for. The IDs in the query are
  // recorded and not applied, so a test can tell a filter passed to the store from one applied by
  // the writer itself.
  common::Result<std::vector<db::Environment>> ByParams(const EnvironmentsByParamsInput& params) const override {
    asked_ = params;
    return rows_;
  }
  common::Result<std::vector<db::Environment>> ByWorkspaceID(const types::ID&) const override { return Unused(); }
  common::Failure Delete(const types::ID&) const override { return Unused(); }
  std::shared_ptr<AddEnvironmentInput> ToAddEnvironmentInput(const types::AddEnvironmentInput*) const override {
    return nullptr;
  }
  common::Result<db::Environment> Update(const types::ID&, const types::ID&,
                                         const UpdateEnvironmentInput*) const override {
    return Unused();
  }

  // Mutable because ByParams is const in the interface but has to record its argument here.
  mutable EnvironmentsByParamsInput asked_;

 private:
  static common::Failure Unused() { return common::Failure::New("not used here"); }
  std::vector<db::Environment> rows_;
};

// Seconds and nanoseconds are separate arguments so that a test can place two environments within
// the same second.
db::Environment MakeEnvironment(const char* id, const char* name, const char* type, std::int64_t created_unix,
                                std::int64_t nanos) {
  db::Environment environment;
  environment.ID = types::ID(id);
  environment.Name = name;
  environment.Type = type;
  environment.CreatedAt = common::Time::FromUnix(created_unix, nanos);
  return environment;
}

// The value deliberately disagrees with its global: the global is visible and holds "default",
// while the value has its own text and flag. A writer reading the wrong one of the two would show
// a different included flag.
std::shared_ptr<db::GlobalValue> MakeValue(const char* global, const char* value, bool visible) {
  auto made = std::make_shared<db::GlobalValue>();
  made->Global = std::make_shared<db::Global>(MakeGlobal(global, "default", true));
  made->Value = value;
  made->Visible = visible;
  return made;
}

// Sorting compares whole seconds and keeps ties as they came. The store gives late (1000 s), early
// (999.9 s) and same-second (999.1 s); the output is early, same-second, late. With nanoseconds
// compared, same-second would move ahead of early; with an unstable sort the tie could fall either
// way.
TEST_F(ExportOnMoto, EnvironmentsComeOldestSecondFirstWithVariablesByGlobalName) {
  db::Environment late = MakeEnvironment("81", "late", "local", 1000, 0);
  db::Environment early = MakeEnvironment("82", "early", "private", 999, 900000000);
  db::Environment same_second = MakeEnvironment("83", "same-second", "internet", 999, 100000000);
  early.GlobalValues = std::vector<std::shared_ptr<db::GlobalValue>>{MakeValue("zeta", "z-value", true),
                                                                      MakeValue("alpha", "a-value", false)};
  early.Settings.Authentication = AllKinds(types::AuthenticationType::BASIC_AUTH);
  auto environments = std::make_shared<ListedEnvironments>(std::vector<db::Environment>{late, early, same_second});
  auto repo = NewExportRepo(s3_, nullptr, nullptr, nullptr, nullptr, environments, nullptr, logs_, environment_, clock_);

  ExportParams params;
  params.WorkspaceID = types::ID("4108");
  params.IncludeEnvironments = true;
  params.ExcludeVariableValues = true;
  params.IncludedEnvironmentIDs = {types::ID("82"), types::ID("83")};
  ASSERT_TRUE(repo->Export(params));
  EXPECT_EQ(environments->asked_.WorkspaceID, params.WorkspaceID);
  // The selection of environments is handed to the store. The store here returns three rows
  // although two IDs were asked for, and the document has three, so the writer does not filter a
  // second time.
  EXPECT_EQ(environments->asked_.EnvironmentIDs, params.IncludedEnvironmentIDs);
  EXPECT_TRUE(environments->asked_.IncludeGlobalValues);

  const json document = json::parse(OnlyDocument(params.WorkspaceID).second);
  ASSERT_EQ(document["environments"].size(), 3u);
  // Within one second the store's order holds.
  EXPECT_EQ(document["environments"][0]["name"], "early");
  EXPECT_EQ(document["environments"][1]["name"], "same-second");
  EXPECT_EQ(document["environments"][2]["name"], "late");
  const json& first = document["environments"][0];
  EXPECT_EQ(first["type"], "PRIVATE");
  // Variables sort by the name of their global, so "alpha" overtakes "zeta". Its included flag is
  // false, taken from the value, although the global behind it is visible.
  EXPECT_EQ(first["variables"], json::parse(R"([{"key": "alpha", "value": "", "included": false},
                                                {"key": "zeta", "value": "", "included": true}])"));
  // ExcludeVariableValues does not reach authentication: the password stays because
  // ExcludeAuthSecrets was not set.
  EXPECT_EQ(first["authentication"]["basic"]["password"], "pw");
  EXPECT_EQ(document["environments"][1]["variables"], json::array());
  // An environment without authentication writes an object of type NOT_SET, unlike a step or
  // folder, which writes null.
  EXPECT_EQ(document["environments"][1]["authentication"], json::parse(R"({"type": "NOT_SET"})"));
  EXPECT_FALSE(document.contains("globals"));
}

// The stored type is text and has to be parsed. "cloud" is not a known type, and Export returns
// the parser's own error text without adding to it. Nothing is stored, so a bad row stops the
// whole export and is not skipped.
TEST_F(ExportOnMoto, AnUnknownEnvironmentTypeFailsAsItComes) {
  auto environments =
      std::make_shared<ListedEnvironments>(std::vector<db::Environment>{MakeEnvironment("84", "odd", "cloud", 5, 0)});
  auto repo = NewExportRepo(s3_, nullptr, nullptr, nullptr, nullptr, environments, nullptr, logs_, environment_, clock_);
  ExportParams params;
  params.WorkspaceID = types::ID("4109");
  params.IncludeEnvironments = true;
  auto address = repo->Export(params);
  ASSERT_FALSE(address);
  EXPECT_EQ(address.error().Text(), types::NewEnvironmentType("cloud").error().Text());
  auto keys = s3_->List(ExportBucket(environment_), "workspaces/" + params.WorkspaceID.String() + "/");
  ASSERT_TRUE(keys);
  EXPECT_TRUE(keys->empty());
}

// Folder rows served from memory; the writer's root lookup needs nothing else of the store.
class ListedFolders final : public XFolderRepo {
 public:
  explicit ListedFolders(std::vector<db::Folder> rows, std::vector<std::shared_ptr<types::Folder>> models = {})
      : rows_(std::move(rows)), models_(std::move(models)) {}
  common::Result<db::Folder> Add(const types::ID&, const types::ID&, const types::FolderInput*) const override {
    return Unused();
  }
  common::Result<std::vector<db::Folder>> AddMany(const types::ID&, const types::ID&,
                                                  const std::vector<types::FolderInput>&, const std::vector<types::ID>&,
                                                  const platform::pg::CommitCheck&) const override {
    return Unused();
  }
  common::Result<std::vector<types::ID>> ReserveIDs(std::size_t) const override { return Unused(); }
  common::Result<std::vector<db::Folder>> ByParams(const FoldersByParamsInput& params) const override {
    asked_ = params;
    return rows_;
  }
  common::Failure Delete(const types::ID&, const types::ID&, const types::ID&) const override { return Unused(); }
  // Walks the tree depth first and returns the descendants without the parent itself. For the rows
  // A > B > C, asking for 61 gives B then C, and asking for 62 gives C. The recursion ends at
  // folders without children, so the rows must not contain a parent cycle.
  std::vector<db::Folder> FilterByParentID(const types::ID& parent_id,
                                           const std::vector<db::Folder>& rows) const override {
    std::vector<db::Folder> descendants;
    for (const db::Folder& row : rows) {
      if (row.ParentID != parent_id) continue;
      descendants.push_back(row);
      for (const db::Folder& below : FilterByParentID(row.ID, rows)) descendants.push_back(below);
    }
    return descendants;
  }
  types::XFolder::Ref FindMatch(const std::vector<types::XFolder::Ref>&, std::string_view) const override {
    return nullptr;
  }
  std::vector<types::XFolder::Ref> ToFolder(const std::vector<db::Folder>&) const override { return {}; }
  common::Result<std::shared_ptr<types::Folder>> ToFolder2(const types::XFolder&) const override { return Unused(); }
  std::shared_ptr<types::Folder> ToModel(const types::ID&, const db::Folder&) const override { return nullptr; }
  // The prepared model of each row, fresh for every call.
  common::Result<std::vector<std::shared_ptr<types::Folder>>> ToModels(
      const types::ID&, const std::vector<db::Folder>& rows) const override {
    std::vector<std::shared_ptr<types::Folder>> models;
    for (const db::Folder& row : rows) {
      for (const auto& model : models_) {
        if (model->ID == row.ID) models.push_back(std::make_shared<types::Folder>(*model));
      }
    }
    return models;
  }
  std::string ToPath(const std::vector<std::string>&) const override { return {}; }
  common::Result<db::Folder> Update(const types::ID&, const types::ID&, const types::ID&,
                                    const types::UpdateFolderInput*) const override {
    return Unused();
  }
  common::Failure ValidateParentFolderID(const types::ID&, const types::ID&, const types::ID&,
                                         const types::FolderType&) const override {
    return Unused();
  }

  mutable FoldersByParamsInput asked_;

 private:
  static common::Failure Unused() { return common::Failure::New("not used here"); }
  std::vector<db::Folder> rows_;
  std::vector<std::shared_ptr<types::Folder>> models_;
};

// A workspace without scenarios; the listing's query is kept.
class NoScenarios final : public XScenarioRepo {
 public:
  std::vector<std::shared_ptr<types::Scenario>> models;

  common::Result<db::Scenario> Add(const types::ID&, const types::ID&, const types::ScenarioInput*) const override {
    return Unused();
  }
  common::Result<std::vector<db::Scenario>> ByParams(const ScenariosByParamsInput* input) const override {
    asked_ = *input;
    // The count matters: with models present the writer sees a non-empty listing and goes on to
    // convert it.
    return std::vector<db::Scenario>(models.size());
  }
  common::Result<std::vector<db::Scenario>> ByScenarioIDs(const std::vector<types::ID>&) const override {
    return Unused();
  }
  common::Failure Delete(const types::ID&, const types::ID&) const override { return Unused(); }
  common::Result<std::shared_ptr<types::Scenario>> ScenarioInputToScenario(const types::ScenarioInput*) const override {
    return Unused();
  }
  common::Result<std::shared_ptr<types::Step>> HTTPRequestInputToStep(const types::HTTPRequestInput&,
                                                                      std::int64_t) const override {
    return Unused();
  }
  common::Result<std::string> SignScenarioFile(const types::ID&, const types::ID&, const std::string&) const override {
    return Unused();
  }
  common::Result<std::shared_ptr<types::Scenario>> ToModel(const db::Scenario&) const override { return Unused(); }
  common::Result<std::vector<std::shared_ptr<types::Scenario>>> ToModels(
      const std::vector<db::Scenario>&) const override {
    return models;
  }
  common::Result<db::Scenario> Update(const types::ExecutionContext&, const types::ID&,
                                      const types::UpdateScenarioInput*) const override {
    return Unused();
  }

  mutable ScenariosByParamsInput asked_;

 private:
  static common::Failure Unused() { return common::Failure::New("not used here"); }
};

// A > B > C: A granted to role 9 with a basic password, B without grants with a bearer token, C
// granted to user 7.
struct GrantedTree {
  std::vector<db::Folder> rows;
  std::vector<std::shared_ptr<types::Folder>> models;

  GrantedTree() {
    Add("61", "", "A", types::GrantScope::ROLE, "9", types::AuthenticationType::BASIC_AUTH);
    Add("62", "61", "B", std::nullopt, "", types::AuthenticationType::BEARER_TOKEN);
    Add("63", "62", "C", types::GrantScope::USER, "7", types::AuthenticationType::NO_AUTH);
  }

  void Add(const char* id, const char* parent, const char* name, std::optional<types::GrantScope> scope,
           const char* grantee, types::AuthenticationType kind) {
    db::Folder row;
    row.ID = types::ID(id);
    row.ParentID = types::ID(parent);
    row.Name = name;
    rows.push_back(row);
    auto model = std::make_shared<types::Folder>();
    model->ID = row.ID;
    // The root's model keeps its parent unset, while its row carries an ID made from the empty
    // text.
    if (*parent != '\0') model->ParentID = types::ID(parent);
    model->Name = name;
    // Computed after the row was added, so A, B and C get 10, 20 and 30. The tests use these
    // numbers to show that a folder reduced to its structure still keeps its place.
    model->SortNumber = static_cast<std::int64_t>(rows.size()) * 10;
    // The list is present but empty for B, so it differs from a model whose grants were not loaded
    // at all.
    model->Grants = std::vector<std::shared_ptr<types::Grant>>{};
    if (scope) {
      auto grant = std::make_shared<types::Grant>();
      grant->Scope = *scope;
      grant->ID = types::ID(grantee);
      model->Grants->push_back(grant);
    }
    // Both marker secrets go into each folder, but the active kind decides which can be written:
    // "pw-A" for A, "tok-B" for B and neither for C. Finding a marker in the document therefore
    // points to the folder it leaked from.
    model->Authentication = AllKinds(kind);
    model->Authentication->Basic->Password = "pw-A";
    model->Authentication->BearerToken->Token = "tok-B";
    model->Variables = std::vector<std::shared_ptr<types::Variable>>{std::make_shared<types::Variable>(
        types::Variable{"v", "secret-of-" + std::string(name), types::VariableScope::WORKSPACE,
                        types::VariableState::INCLUDED, {}})};
    model->ExecutionMode = types::FolderExecutionMode::SERIAL;
    model->BeforeScript = "script";
    models.push_back(model);
  }
};

class ExportFolders : public ExportOnMoto {
 protected:
  // Exports for a user who may not see A and B, and searches the raw text for their passwords,
  // tokens and variable values. Searching the text catches a leak in whatever member it occurs. An
  // export that may show these folders has to bypass this helper, as the checks would fail by
  // design.
  json Exported(const ExportParams& params) {
    auto repo = NewExportRepo(s3_, folders_, std::make_shared<AccessControlRepo>(), scenarios_, nullptr, nullptr,
                              nullptr, logs_, environment_, clock_);
    auto address = repo->Export(params);
    EXPECT_TRUE(address) << address.error().Text();
    const std::string bytes = OnlyDocument(params.WorkspaceID).second;
    EXPECT_EQ(bytes.find("pw-A"), std::string::npos);
    EXPECT_EQ(bytes.find("tok-B"), std::string::npos);
    EXPECT_EQ(bytes.find("secret-of-A"), std::string::npos);
    EXPECT_EQ(bytes.find("secret-of-B"), std::string::npos);
    return json::parse(bytes);
  }

  // Describes a folder written for its position alone: name, parent and sort number remain, while
  // variables, authentication, proxy, execution mode and scripts are back at their blank values.
  // GrantedTree sets variables, authentication, execution mode and script on each model, so these
  // checks show that they were removed.
  static void ExpectStructureOnly(const json& folder, const json& parent_id, std::int64_t sort_number) {
    EXPECT_EQ(folder["parentId"], parent_id);
    EXPECT_EQ(folder["sortNumber"], sort_number);
    EXPECT_EQ(folder["variables"], json::array());
    EXPECT_TRUE(folder["authentication"].is_null());
    EXPECT_EQ(folder["proxy"], json::parse(R"({"type": "NOT_SET", "server": null})"));
    EXPECT_EQ(folder["executionMode"], "NOT_SET");
    EXPECT_EQ(folder["beforeScript"], "");
  }

  // Must stay ahead of folders_, whose initialiser reads it; members are initialised in the order
  // of their declaration.
  GrantedTree tree_;
  std::shared_ptr<ListedFolders> folders_ = std::make_shared<ListedFolders>(tree_.rows, tree_.models);
  std::shared_ptr<NoScenarios> scenarios_ = std::make_shared<NoScenarios>();
};

// User 7 has the role 8, so the grant on C applies and the role 9 grant on A does not. C is
// written in full. B and A follow without their content, because C's parentId would otherwise
// point to folders that are not in the document. The visible folder comes first and its ancestors
// after it, from the nearest upwards.
TEST_F(ExportFolders, AncestorsTheUserMayNotSeeAreWrittenAsStructureOnly) {
  ExportParams params;
  params.WorkspaceID = types::ID("4105");
  params.UserID = types::ID("7");
  params.RoleIDs = {types::ID("8")};
  params.IncludeFolders = true;
  const json document = Exported(params);
  ASSERT_EQ(document["folders"].size(), 3u) << document.dump();
  const json& c = document["folders"][0];
  EXPECT_EQ(c["name"], "C");
  EXPECT_EQ(c["authentication"]["type"], "NO_AUTH");
  EXPECT_EQ(c["variables"][0]["value"], "secret-of-C");
  EXPECT_EQ(c["executionMode"], "SERIAL");
  EXPECT_EQ(document["folders"][1]["name"], "B");
  ExpectStructureOnly(document["folders"][1], types::ID("61").String(), 20);
  EXPECT_EQ(document["folders"][2]["name"], "A");
  ExpectStructureOnly(document["folders"][2], nullptr, 10);
  EXPECT_FALSE(document.contains("scenarios"));
  // The scenario listing is asked for the same three folders in the same order as they are
  // written, including the two reduced to structure. It returns nothing, and the scenarios member
  // is then left out of the document.
  ASSERT_TRUE(scenarios_->asked_.FolderIDs.has_value());
  EXPECT_EQ(*scenarios_->asked_.FolderIDs,
            (std::vector<types::ID>{types::ID("63"), types::ID("62"), types::ID("61")}));
}

// Exports from B downwards. A is not part of the result, yet B, which has no grants of its own,
// still comes out as structure only, so access is worked out with the folders above the root in
// view. Naming ParentFolderID is enough to get folders; IncludeFolders is not set.
TEST_F(ExportFolders, ASubtreeSeesGrantsAboveItsRootAndCutsTheRootsParent) {
  ExportParams params;
  params.WorkspaceID = types::ID("4106");
  params.UserID = types::ID("7");
  params.ParentFolderID = types::ID("62");
  const json document = Exported(params);
  ASSERT_EQ(document["folders"].size(), 2u) << document.dump();
  EXPECT_EQ(document["folders"][0]["name"], "C");
  EXPECT_EQ(document["folders"][0]["parentId"], types::ID("62").String());
  EXPECT_EQ(document["folders"][1]["name"], "B");
  ExpectStructureOnly(document["folders"][1], nullptr, 20);

  // With every folder visible the root is written whole, still without its parent.
  params.WorkspaceID = types::ID("4107");
  params.CollectionsViewAll = true;
  // Built here and not through Exported, since this document is meant to contain B's token. With
  // both folders visible they come in tree order, B before C.
  auto repo = NewExportRepo(s3_, folders_, std::make_shared<AccessControlRepo>(), scenarios_, nullptr, nullptr,
                            nullptr, logs_, environment_, clock_);
  ASSERT_TRUE(repo->Export(params));
  const json all = json::parse(OnlyDocument(params.WorkspaceID).second);
  ASSERT_EQ(all["folders"].size(), 2u) << all.dump();
  EXPECT_EQ(all["folders"][0]["name"], "B");
  EXPECT_TRUE(all["folders"][0]["parentId"].is_null());
  EXPECT_EQ(all["folders"][0]["authentication"]["bearerToken"]["token"], "tok-B");
}

// The store knows folder 51 and the export asks for 52. The lookup fails before access control or
// models are needed, which is why those are null or empty here. The error counts as a validation
// error and not an internal one, as the ID came with the request, and it carries the ID in its
// String() form.
TEST_F(ExportOnMoto, AnUnknownRootFolderIsAValidationErrorAndStoresNothing) {
  const types::ID workspace("4104");
  db::Folder other;
  other.ID = types::ID("51");
  other.Name = "other";
  auto folders = std::make_shared<ListedFolders>(std::vector<db::Folder>{other});
  auto repo = NewExportRepo(s3_, folders, nullptr, nullptr, nullptr, nullptr, nullptr, logs_, environment_, clock_);
  ExportParams params;
  params.WorkspaceID = workspace;
  params.UserID = types::ID("7");
  params.ParentFolderID = types::ID("52");
  auto address = repo->Export(params);
  ASSERT_FALSE(address);
  const auto error = address.error().As<common::Error>();
  ASSERT_NE(error, nullptr) << address.error().Text();
  EXPECT_EQ(error->message(), "could not find folder with id '" + types::ID("52").String() + "'");
  EXPECT_EQ(error->scope(), common::ErrorScopeValidation);
  EXPECT_EQ(error->type(), common::ErrorTypeValidationEntityNotFound);
  EXPECT_EQ(error->level(), common::ErrorLevelError);
  EXPECT_FALSE(error->IsInternal());
  // The folder listing is narrowed to the workspace, the user and the single type
  // WORKSPACE_REQUEST, so folders of other types do not take part in an export.
  EXPECT_EQ(folders->asked_.WorkspaceID, workspace);
  EXPECT_EQ(folders->asked_.UserID, params.UserID);
  ASSERT_EQ(folders->asked_.Types.size(), 1u);
  EXPECT_EQ(folders->asked_.Types[0], types::FolderType::WORKSPACE_REQUEST);
  auto keys = s3_->List(ExportBucket(environment_), "workspaces/" + workspace.String() + "/");
  ASSERT_TRUE(keys);
  EXPECT_TRUE(keys->empty());
}


// Steps served from memory, whatever the query.
class ListedSteps final : public XStepRepo {
 public:
  std::vector<std::shared_ptr<types::Step>> models;

  common::Failure AssignEndpointID(const types::ID&, const types::ID&, const types::ID&) const override {
    return Unused();
  }
  common::Result<StepRows> ByParams(const StepByParamsInput* params) const override {
    asked_ = *params;
    return StepRows{};
  }
  common::Failure DeleteAllBut(const types::ID&, const types::ID&, const std::vector<types::ID>&,
                               platform::pg::Tx&) const override {
    return Unused();
  }
  common::Failure DeleteStepActions(const types::ID&, const std::vector<types::ID>&) const override { return Unused(); }
  std::vector<types::ID> ToActionIDs(const StepRows&) const override { return {}; }
  common::Result<std::shared_ptr<types::Step>> ToModel(const db::Request*) const override { return Unused(); }
  common::Result<std::vector<std::shared_ptr<types::Step>>> ToModels(const StepRows&) const override { return models; }
  common::Result<StepRows> UpsertMany(const types::ID&, const types::ID&, const StepInputs&,
                                      platform::pg::Tx&) const override {
    return Unused();
  }

  mutable StepByParamsInput asked_;

 private:
  static common::Failure Unused() { return common::Failure::New("not used here"); }
};

// Without a folder FolderIDs stays unset, which is how a scenario outside the folder tree is
// represented here.
std::shared_ptr<types::Scenario> MakeScenario(const char* id, const char* title, std::optional<const char*> folder) {
  auto scenario = std::make_shared<types::Scenario>();
  scenario->ID = types::ID(id);
  scenario->Title = title;
  if (folder) scenario->FolderIDs = std::vector<types::ID>{types::ID(*folder)};
  return scenario;
}

std::shared_ptr<types::Step> MakeStep(const char* scenario, std::int64_t index, const char* title) {
  auto step = std::make_shared<types::Step>();
  step->ScenarioID = types::ID(scenario);
  step->Index = index;
  step->Title = title;
  return step;
}

// Steps arrive mixed and out of order and must be grouped by scenario and sorted by index. For
// scenario 91 the incoming c-2, c-0, c-1a, c-1b become c-0, c-1a, c-1b, c-2. The two steps with
// index 1 keep the order of the store, so the sort has to be stable.
TEST_F(ExportFolders, ScenariosCarryTheirStepsByIndex) {
  scenarios_->models = {MakeScenario("91", "in C", "63"), MakeScenario("92", "loose", std::nullopt)};
  auto steps = std::make_shared<ListedSteps>();
  steps->models = {MakeStep("92", 0, "loose-0"), MakeStep("91", 2, "c-2"), MakeStep("91", 0, "c-0"),
                   MakeStep("91", 1, "c-1a"), MakeStep("91", 1, "c-1b")};
  auto repo = NewExportRepo(s3_, folders_, std::make_shared<AccessControlRepo>(), scenarios_, steps, nullptr, nullptr,
                            logs_, environment_, clock_);
  ExportParams params;
  params.WorkspaceID = types::ID("4110");
  params.UserID = types::ID("7");
  params.CollectionsViewAll = true;
  params.IncludeFolders = true;
  ASSERT_TRUE(repo->Export(params));
  EXPECT_EQ(steps->asked_.WorkspaceID, params.WorkspaceID);
  // Steps for both scenarios are fetched in one query, with the IDs in the order of the scenario
  // listing.
  EXPECT_EQ(steps->asked_.ScenarioIDs, (std::vector<types::ID>{types::ID("91"), types::ID("92")}));
  const json document = json::parse(OnlyDocument(params.WorkspaceID).second);
  ASSERT_EQ(document["scenarios"].size(), 2u);
  const json& in_c = document["scenarios"][0];
  EXPECT_EQ(in_c["parentFolderId"], types::ID("63").String());
  std::vector<std::string> titles;
  for (const json& step : in_c["steps"]) titles.push_back(step["title"]);
  EXPECT_EQ(titles, (std::vector<std::string>{"c-0", "c-1a", "c-1b", "c-2"}));
  // A scenario without a folder writes a null parent and is exported all the same.
  EXPECT_TRUE(document["scenarios"][1]["parentFolderId"].is_null());
  EXPECT_EQ(document["scenarios"][1]["steps"].size(), 1u);
}

// A scenario whose steps cannot be found stops the export; it is not written with an empty list.
// The error is internal, unlike the one for an unknown root folder, because the inconsistency lies
// in the stored data and not in the request. As with the other failures, the bucket must hold
// nothing for the workspace afterwards.
TEST_F(ExportFolders, AScenarioWithoutStepsFailsTheExportAndStoresNothing) {
  scenarios_->models = {MakeScenario("93", "empty", "63")};
  auto repo = NewExportRepo(s3_, folders_, std::make_shared<AccessControlRepo>(), scenarios_,
                            std::make_shared<ListedSteps>(), nullptr, nullptr, logs_, environment_, clock_);
  ExportParams params;
  params.WorkspaceID = types::ID("4111");
  params.CollectionsViewAll = true;
  params.IncludeFolders = true;
  auto address = repo->Export(params);
  ASSERT_FALSE(address);
  const auto error = address.error().As<common::Error>();
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->IsInternal());
  EXPECT_EQ(error->message(), "could not find steps for scenario with id '" + types::ID("93").String() + "'");
  auto keys = s3_->List(ExportBucket(environment_), "workspaces/" + params.WorkspaceID.String() + "/");
  ASSERT_TRUE(keys);
  EXPECT_TRUE(keys->empty());
}

}  // namespace
}  // namespace corvantis::db::repos

// A workspace made through the real stores on the test database, exported to moto_server, fetched
// back through its download address, read by the document reader and converted by the binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/clock.hpp"
#include "common/json-path.hpp"
#include "common/validators.hpp"
#include "db/repos/access-control.hpp"
#include "db/repos/action-transformer.hpp"
#include "db/repos/action.hpp"
#include "db/repos/environment-variable.hpp"
#include "db/repos/environment.hpp"
#include "db/repos/folder.hpp"
#include "db/repos/global-value.hpp"
#include "db/repos/global.hpp"
#include "db/repos/importers/export.hpp"
#include "db/repos/moto-base.hpp"
#include "db/repos/proxy.hpp"
#include "db/repos/role.hpp"
#include "db/repos/scenario.hpp"
#include "db/repos/step.hpp"
#include "db/repos/template.hpp"
#include "platform/aws/s3.hpp"
#include "platform/aws/transport.hpp"
#include "support/cloud.hpp"
#include "support/e2e.hpp"
#include "support/fake-belongs-to.hpp"
#include "support/pg.hpp"
#include "support/recording-logger.hpp"
#include "support/scrambler.hpp"

namespace corvantis::db::repos {
namespace {

using types::ID;

// Folders, scenarios, the global and the environment are stored under this one workspace, and the
// export asks for the same pair of ids. Another workspace id in either place would leave the
// export without the rows that the test compares.
const ID kWorkspace("61");
const ID kUser("9");

// Builds a step with just a title, method, type and address. No index is set, so the position in
// the scenario's step list is the only order the test gives, and the one it expects back.
std::shared_ptr<types::HTTPRequestInput> Step(const char* title, const char* method, const char* url) {
  auto step = std::make_shared<types::HTTPRequestInput>();
  step->Title = title;
  step->Method = types::HTTPRequestMethod(method);
  step->Type = types::HTTPRequestType::NONE;
  step->URL = url;
  return step;
}

class ExportRoundTrip : public testing::WithTestScrambler {
 protected:
  // Builds the stores from the bottom up, because each constructor takes the repos made before it.
  // An ASSERT that fails here returns from SetUp at once and leaves the later members null.
  void SetUp() override {
    WithTestScrambler::SetUp();
    // The endpoint bound here serves the action tables, the S3 repo and the client that makes the
    // bucket, so they share one server.
    CORVANTIS_REQUIRE_MOTO(endpoint);
    CORVANTIS_PG_TEST_DATABASE(test_db_);
    const db::Handle& db = test_db_->Handle();
    auto dynamo = MotoBase(endpoint, std::make_shared<testing::CountingTransport>(), {"actions"});
    ASSERT_TRUE(dynamo) << dynamo.error().Text();
    environment_ = testing::FreshEnvironment();  // the export bucket of this test alone

    S3RepoOptions options;
    options.Endpoint = endpoint;
    options.Session = testing::LoopbackSession(testing::ExampleCredentials());
    auto s3 = NewS3Repo(std::move(options));
    ASSERT_TRUE(s3) << s3.error().Text();
    auto session = platform::aws::Session::New(testing::LoopbackSession(testing::ExampleCredentials()));
    ASSERT_TRUE(session);
    // The bucket has to exist before the export writes to it. Its name comes from environment_,
    // and NewExportRepo gets the same string, so both sides must keep using that member.
    // CreateBucket returns an error value, hence false means success.
    auto created = platform::aws::S3Client(*session, endpoint).CreateBucket(ExportBucket(environment_));
    ASSERT_FALSE(created) << created.Text();

    // The validator, authentication, belongs_ and logs_ objects are shared between the repos below
    // and not made anew for each.
    std::shared_ptr<common::XValidator> validator(common::NewValidator());
    auto authentication = std::make_shared<AuthenticationRepo>();
    auto values = NewGlobalValueRepo(db, belongs_);
    auto variables = NewEnvironmentVariableRepo(belongs_, db);
    globals_ = NewGlobalRepo(db, values, belongs_, variables);
    auto actions = NewActionRepo(*dynamo, NewActionTransformerRepo(belongs_, *dynamo));
    auto steps = NewStepRepo(db, NewTemplateRepo(db), globals_, validator, belongs_, actions, authentication, logs_);
    scenarios_ = NewScenarioRepo(db, steps, validator, belongs_, actions, *s3, authentication, nullptr, environment_);
    folders_ = NewFolderRepo(db, std::make_shared<common::Validator>(), belongs_, nullptr, *logs_, AuthenticationRepo(),
                             std::make_shared<ProxyRepo>());
    // Uses the same value and variable repos as globals_, so a value stored with an environment
    // and the global it belongs to go through the same objects.
    environments_ = NewEnvironmentRepo(db, values, variables, belongs_, authentication);
    export_ = NewExportRepo(*s3, folders_, std::make_shared<AccessControlRepo>(), scenarios_, steps, environments_,
                            globals_, *logs_, environment_);
  }

  // Stores one folder and returns its id for use as a parent or for comparison. A failed insert
  // records a test failure and yields an empty id, since a fatal ASSERT can't be used in a
  // function that returns a value.
  ID AddFolder(const std::string& name, const ID& parent, std::int64_t sort_number) {
    types::FolderInput input;
    input.Type = types::FolderType::WORKSPACE_REQUEST;
    input.Name = name;
    // An empty id means a top folder: the parent field then stays unset and is not filled with an
    // empty identifier.
    if (!parent.Raw().empty()) input.ParentFolderID = parent;
    input.SortNumber = sort_number;
    auto row = folders_->Add(kWorkspace, kUser, &input);
    // The streamed text is evaluated only when the check fails, so error() is not called on a
    // stored row.
    EXPECT_TRUE(row) << row.error().Text();
    return row ? row->ID : ID();
  }

  // The bytes behind a download address, fetched over loopback.
  static std::string Fetch(const std::string& address) {
    EXPECT_TRUE(address.starts_with("http://127.0.0.1") || address.starts_with("http://localhost")) << address;
    auto transport = platform::aws::NewCurlTransport({});
    EXPECT_TRUE(transport);
    if (!transport) return "";
    // The request carries no headers and no body, so the address alone must be enough to get the
    // document. Failures return an empty string, which the caller turns into a fatal failure.
    auto response = (*transport)->Send(platform::aws::HttpRequest{"GET", address, {}, ""});
    EXPECT_TRUE(response) << response.error().Text();
    if (!response) return "";
    EXPECT_EQ(response->status, 200);
    auto body = platform::aws::ReadBody(*response);
    EXPECT_TRUE(body) << body.error().Text();
    return body ? *body : "";
  }

  // Declared ahead of the repos because members are destroyed in reverse order: the fixture's
  // pointers to repos built on this database's handle go first.
  std::unique_ptr<testing::TestDatabase> test_db_;
  std::string environment_;
  std::shared_ptr<testing::FakeBelongsToRepo> belongs_ = std::make_shared<testing::FakeBelongsToRepo>();
  std::shared_ptr<testing::RecordingLoggerFactory> logs_ = std::make_shared<testing::RecordingLoggerFactory>();
  std::shared_ptr<XGlobalRepo> globals_;
  std::shared_ptr<XScenarioRepo> scenarios_;
  std::shared_ptr<XFolderRepo> folders_;
  std::shared_ptr<XEnvironmentRepo> environments_;
  // Assigned last in SetUp, so a non-null value shows that the whole setup ran.
  std::shared_ptr<ExportRepo> export_;
};

TEST_F(ExportRoundTrip, AStoredWorkspaceReadsBackAndConverts) {
  if (!test_db_ || !export_) return;
  // The parent goes in first because the child needs the id that the database gave it.
  const ID top = AddFolder("Top", ID(), 1);
  const ID child = AddFolder("Child", top, 2);

  types::ScenarioInput in_child;
  in_child.Title = "In child";
  in_child.FolderIds = std::vector<ID>{child};
  in_child.SortNumber = 5;
  in_child.Steps = std::vector<std::shared_ptr<types::HTTPRequestInput>>{
      Step("first", "GET", "http://example.com/a"), Step("second", "POST", "http://example.com/b")};
  auto stored = scenarios_->Add(kWorkspace, kUser, &in_child);
  ASSERT_TRUE(stored) << stored.error().Text();
  // Has no folder ids, which covers the case of a scenario outside every folder; below it must
  // come back with a null parent.
  types::ScenarioInput loose;
  loose.Title = "Loose";
  loose.SortNumber = 6;
  loose.Steps = std::vector<std::shared_ptr<types::HTTPRequestInput>>{Step("only", "DELETE", "http://example.com/c")};
  auto loose_row = scenarios_->Add(kWorkspace, kUser, &loose);
  ASSERT_TRUE(loose_row) << loose_row.error().Text();

  AddGlobalInput global;
  global.Name = "token";
  global.Type = types::GlobalType::STRING;
  // The default differs from the environment's "staging-token", so a mix-up of the two values
  // would show in the checks on Globals and Environments.
  global.DefaultValue = "abc";
  auto global_row = globals_->Add(kWorkspace, global);
  ASSERT_TRUE(global_row) << global_row.error().Text();
  AddEnvironmentInput environment;
  environment.Name = "Staging";
  environment.Type = types::EnvironmentType::PRIVATE;
  // The value names its global by id, so the global row must be stored before the environment.
  environment.GlobalValues = std::vector<std::shared_ptr<GlobalValueInput>>{
      std::make_shared<GlobalValueInput>(GlobalValueInput{global_row->ID, ID(), "staging-token", true})};
  auto environment_row = environments_->Add(kWorkspace, &environment);
  ASSERT_TRUE(environment_row) << environment_row.error().Text();

  // The parameters name neither a folder nor a scenario, yet both of each are expected back; only
  // the environment is picked by its id.
  ExportParams params;
  params.CollectionsViewAll = true;
  params.WorkspaceID = kWorkspace;
  params.UserID = kUser;
  params.IncludeFolders = true;
  params.Globals = true;
  params.IncludeEnvironments = true;
  params.IncludedEnvironmentIDs = {environment_row->ID};
  params.Filename = "workspace";
  auto address = export_->Export(params);
  ASSERT_TRUE(address) << address.error().Text();
  const std::string bytes = Fetch(*address);
  ASSERT_FALSE(bytes.empty());

  EXPECT_TRUE(export_->IsCorvantisRequestFile(common::ParseJson(bytes)));
  auto inputs = export_->ToScenarioInputs(bytes);
  ASSERT_TRUE(inputs) << inputs.error().Text();

  // Fatal, because the lines below index the list. The parent is expected ahead of its child.
  ASSERT_EQ(inputs->Folders.size(), 2u);
  EXPECT_EQ(inputs->Folders[0]->Name(), "Top");
  EXPECT_EQ(inputs->Folders[0]->Parent(), nullptr);
  EXPECT_EQ(inputs->Folders[1]->Name(), "Child");
  EXPECT_EQ(inputs->Folders[0]->RefID(), top);
  EXPECT_EQ(inputs->Folders[1]->RefID(), child);
  // Compares the nodes themselves and not their names: the child must point at the very node that
  // stands in the list.
  EXPECT_EQ(inputs->Folders[1]->Parent(), inputs->Folders[0]);

  // A flat form of one scenario, so expected and actual rows can be compared field by field with
  // plain strings.
  struct Want {
    std::string title;
    std::string ref;  // the stored scenario's public identifier
    std::string folder;  // the folder names from the top, joined by "/"; empty: in no folder
    std::vector<std::string> steps;  // "METHOD url title"
  };
  // Keep these rows in title order, since the actual rows are sorted by title and then compared
  // index by index.
  std::vector<Want> want = {{"In child", stored->ID.String(), "Top/Child", {"GET http://example.com/a first", "POST http://example.com/b second"}},
                            {"Loose", loose_row->ID.String(), "", {"DELETE http://example.com/c only"}}};
  std::vector<Want> got;
  for (const auto& scenario : inputs->Scenarios) {
    EXPECT_FALSE(scenario->Error) << scenario->Title << ": " << scenario->Error.Text();
    std::string folder;
    // A scenario without a parent walks an empty list and keeps an empty path. For the names "Top"
    // and "Child" the loop gives "Top" and then "Top/Child".
    for (const std::string& name : scenario->Parent ? scenario->Parent->Names() : std::vector<std::string>{}) {
      folder += (folder.empty() ? "" : "/") + name;
    }
    Want w{scenario->Title, scenario->RefID.value_or(""), folder, {}};
    // Stands in for an absent step list, so missing steps appear as a mismatch in the comparison
    // and are not dereferenced.
    const std::vector<std::shared_ptr<types::HTTPRequestInput>> none;
    for (const auto& step : scenario->Steps ? *scenario->Steps : none) {
      w.steps.push_back(std::string(step->Method.String()) + " " + step->URL + " " + step->Title);
    }
    got.push_back(std::move(w));
  }
  // The order of scenarios in the document is left open, while the order of steps inside one still
  // counts because the step vectors are compared as they are.
  std::sort(got.begin(), got.end(), [](const Want& a, const Want& b) { return a.title < b.title; });
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].title, want[i].title);
    EXPECT_EQ(got[i].ref, want[i].ref) << want[i].title;
    EXPECT_EQ(got[i].folder, want[i].folder) << want[i].title;
    EXPECT_EQ(got[i].steps, want[i].steps) << want[i].title;
  }

  ASSERT_EQ(inputs->Environments.size(), 1u);
  const auto& parsed = inputs->Environments[0];
  // The parsed environment keeps its id as text in public form, so the stored id is converted with
  // String().
  EXPECT_EQ(parsed.ID, environment_row->ID.String());
  EXPECT_EQ(parsed.Name, "Staging");
  EXPECT_EQ(parsed.Type, types::EnvironmentType::PRIVATE);
  ASSERT_EQ(parsed.Values.size(), 1u);
  EXPECT_EQ(parsed.Values[0].Name, "token");
  EXPECT_EQ(parsed.Values[0].Value, "staging-token");
  ASSERT_TRUE(inputs->Globals);
  ASSERT_EQ(inputs->Globals->Variables.size(), 1u);
  EXPECT_EQ(inputs->Globals->Variables[0].Name, "token");
  EXPECT_EQ(inputs->Globals->Variables[0].Value, "abc");

  // Feeds the converter the same bytes that the reader just took, so both are judged on one
  // document.
  testing::ConverterSandbox sandbox;
  sandbox.Write("workspace.json", bytes);
  const testing::RunResult run = sandbox.Convert("workspace.json");
  testing::ExpectSuccess(run);
  const auto output = sandbox.Output("workspace.json");
  ASSERT_TRUE(output) << run.Describe();
  // Every record imports; the converted scenarios, folders and environment are the stored ones.
  const auto converted = nlohmann::json::parse(*output, nullptr, false);
  // The parse above is told not to throw, so bad output arrives as a discarded value and is caught
  // here.
  ASSERT_FALSE(converted.is_discarded());
  // A multiset ignores the order of the records but counts duplicates: a folder imported twice
  // would fail the comparison, where a plain set would hide it.
  std::multiset<std::string> records;
  for (const auto& record : converted.value("records", nlohmann::json::array())) {
    const std::string type = record.value("type", "");
    EXPECT_EQ(record.value("status", ""), "IMPORTED") << record.dump();
    // The payload is read only after its type matched, because operator[] on a const JSON object
    // requires the key to exist. Records of other types are checked for their status and not
    // collected.
    if (type == "SCENARIO") records.insert("scenario " + record["scenario"].value("title", ""));
    if (type == "FOLDER") records.insert("folder " + record["folder"].value("name", ""));
    if (type == "ENVIRONMENT") records.insert("environment " + record["environment"].value("name", ""));
  }
  EXPECT_EQ(records, (std::multiset<std::string>{"environment Staging", "folder Child", "folder Top",
                                                 "scenario In child", "scenario Loose"}));
}

}  // namespace
}  // namespace corvantis::db::repos

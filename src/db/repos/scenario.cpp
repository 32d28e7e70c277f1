// The PostgreSQL scenario store: scenarios with their steps, inputs and folder links.

#include "db/repos/scenario.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "common/common.hpp"
#include "common/err.hpp"
#include "common/error.hpp"
#include "common/record-fields.hpp"
#include "common/validators.hpp"
#include "db/id-conds.hpp"
#include "db/query.hpp"
#include "common/model/model.hpp"
#include "types/folder.hpp"
#include "types/xfolder.hpp"

namespace corvantis::db::repos {

// Checks, stores, reads, patches and deletes scenario rows in PostgreSQL, and converts inputs and
// rows into the scenario model without touching the database. A new scenario is validated, made
// into a row and inserted in one transaction with its steps, either by a single statement or by an
// insert followed by the step store. Updates patch the row first and then hand the steps over in
// the same transaction. Scenarios of one batch share a folder verdict and step state through
// `ScenarioBatch`. Rows handed back by the adds, reads and updates pass through `toScenario`,
// which replaces a zero sort number.
const common::Failure ErrXScenarioRepo = common::Failure::New("XScenarioRepo");
// Add, Update, ByParams and Delete each pair one of these with `ErrXScenarioRepo` in `common::E`.
// `patchScenario` gives `ErrXScenarioRepo` alone, since `Update` puts its own failure around what
// comes back.
const common::Failure ErrXScenarioRepoAdd = common::Failure::New("ErrXScenarioRepoAdd");
const common::Failure ErrXScenarioRepoUpdate = common::Failure::New("ErrXScenarioRepoUpdate");
const common::Failure ErrXScenarioRepoByParams = common::Failure::New("ErrXScenarioRepoByParams");
const common::Failure ErrXScenarioRepoDelete = common::Failure::New("ErrXScenarioRepoDelete");

namespace {

namespace pg = platform::pg;
using common::Err;
using common::Failure;
using db::Cond;
using db::Set;
using pg::Value;

// A file key that may not be signed: a refusal the caller may see, of level INFO.
constexpr common::ErrorClass kRefusedKey{.scope = common::ErrorScopeValidation,
                                         .type = common::ErrorTypeValidationInvalidInput,
                                         .level = common::ErrorLevelInfo,
                                         .exposed = true};

// The step's body: every part null without an input body.
std::shared_ptr<types::HTTPRequestBody> ToBody(const types::HTTPRequestBodyInput* input) {
  // With an input, `Binary` and `Form` are set even when the input has neither, so a reader of
  // such a body finds an empty file name and an empty list there instead of null. Without an input
  // both stay unset.
  auto body = std::make_shared<types::HTTPRequestBody>();
  if (input == nullptr) return body;
  body->JSON = input->JSON;
  body->XML = input->XML;
  body->HTML = input->HTML;
  body->Yaml = input->Yaml;
  body->Javascript = input->Javascript;
  body->Text = input->Text;
  body->Raw = input->Raw;
  body->GraphqlQuery = input->GraphqlQuery;
  body->GraphqlVariables = input->GraphqlVariables;
  // The file's content stays behind: the record only names the file.
  body->Binary = std::make_shared<types::HTTPRequestBinaryBody>();
  if (input->Binary != nullptr) body->Binary->Filename = input->Binary->Filename;
  body->Form.emplace();
  if (input->Form) {
    for (const auto& field_input : *input->Form) {
      // Null entries are dropped, so the form can be shorter than its input while the order of the
      // rest holds.
      if (field_input == nullptr) continue;
      auto field = std::make_shared<types::HTTPRequestFormField>();
      field->Name = field_input->Name;
      field->Value = field_input->Value;
      field->Included = field_input->Included;
      // A field that names no type counts as TEXT, and a missing content type becomes the empty
      // text.
      field->Type = field_input->Type.value_or(types::HTTPRequestFormFieldType(types::HTTPRequestFormFieldType::TEXT));
      field->ContentType = field_input->ContentType.value_or("");
      body->Form->push_back(std::move(field));
    }
  }
  return body;
}

// The validations bound to no environment.
types::List<std::shared_ptr<types::StepValidation>> ToValidations(
    const types::List<std::shared_ptr<types::HTTPResponseValidationInput>>& inputs) {
  // The list exists from the start, so absent inputs give an empty list and not a null one.
  types::List<std::shared_ptr<types::StepValidation>> validations{std::in_place};
  if (!inputs) return validations;
  for (const auto& input : *inputs) {
    // A validation whose environment identifier decodes to a non-zero value is left out of the
    // step, as is a null entry.
    if (input == nullptr || !common::model::ToID(input->EnvironmentID).IsZero()) continue;
    auto validation = std::make_shared<types::StepValidation>();
    validation->ResponseTime = input->ResponseTime;
    validation->ResponseCodes = input->ResponseCodes;
    validation->ResponseBody = input->ResponseBody;
    // Set before the headers are looked at, so a validation without header rules carries an empty
    // list.
    validation->ResponseHeaders.emplace();
    if (input->ResponseHeaders) {
      for (const auto& header : *input->ResponseHeaders) {
        if (header == nullptr) continue;
        validation->ResponseHeaders->push_back(
            std::make_shared<types::StepResponseHeaderValidation>(types::StepResponseHeaderValidation{header->Name, header->Value}));
      }
    }
    validations->push_back(std::move(validation));
  }
  return validations;
}

// `Record{Name, Value, Included}` of each input in order; an empty list for none.
template <class Record, class Input>
types::List<std::shared_ptr<Record>> ToNameValues(const types::List<std::shared_ptr<Input>>& inputs) {
  types::List<std::shared_ptr<Record>> records{std::in_place};
  if (!inputs) return records;
  for (const auto& input : *inputs) {
    if (input != nullptr) records->push_back(std::make_shared<Record>(Record{input->Name, input->Value, input->Included}));
  }
  return records;
}

// Whole milliseconds since 1970 times 1000: the sort number of a scenario created at `time`.
std::int64_t CreationSortNumber(const types::Time& time) {
  // Anything finer than a millisecond is cut off by the integer division. For 1700000000 seconds
  // and 123456789 nanoseconds this is (1700000000000 + 123) * 1000 = 1700000000123000, so a
  // derived number ends in three zeros.
  return (time.Unix() * 1000 + time.Nanosecond() / 1000000) * 1000;
}

// True when a part of `key` bounded by slashes or its ends is "..".
bool HasParentSegment(std::string_view key) {
  // Compares whole parts, not substrings: "a/../b" splits into "a", ".." and "b" and gives true,
  // while "a..b/c" gives false. After a trailing slash `begin` equals the length, which leaves one
  // last empty part and ends the loop.
  std::size_t begin = 0;
  while (true) {
    const std::size_t slash = key.find('/', begin);
    const std::string_view part = key.substr(begin, slash == std::string_view::npos ? key.npos : slash - begin);
    if (part == "..") return true;
    if (slash == std::string_view::npos) return false;
    begin = slash + 1;
  }
}

// NOT_SET for no step, MULTI for several, else the one step's method as a scenario method; null
// entries are no steps.
template <class Step>
types::ScenarioMethod SummaryOf(const std::vector<std::shared_ptr<Step>>& steps) {
  // Points into `steps` instead of copying the shared pointer; the vector outlives the call, so
  // the pointer stays good until the return.
  const std::shared_ptr<Step>* single = nullptr;
  std::size_t count = 0;
  for (const auto& step : steps) {
    if (step == nullptr) continue;
    // The second real step settles the answer, so the rest is not read. A list of null, GET, null
    // counts one step and gives GET's scenario method, while GET, GET gives MULTI although the
    // methods are equal.
    if (++count > 1) return types::ScenarioMethod::MULTI;
    single = &step;
  }
  if (single == nullptr) return types::ScenarioMethod::NOT_SET;
  return common::model::ToScenarioMethod((*single)->Method.String());
}

// True when `folder_ids` need no check of their own: all of them are folders of `batch`, whose
// whole list has passed the check (made here once, for the first add that names folders).
bool FoldersCheckedInBatch(const XBelongsToRepo& belongs_to, const types::ID& workspace_id,
                           const std::vector<types::ID>& folder_ids, ScenarioBatch* batch) {
  // False does not mean that the folders are foreign, only that the caller must check them itself.
  // After a failed batch verdict every scenario takes that route, so one bad folder in the batch
  // refuses just the scenarios that name it.
  if (batch == nullptr || folder_ids.empty() || batch->FoldersChecked == ScenarioBatch::Check::kFailed) return false;
  // Filled while it is still empty, so folders added to `batch->Folders` after the first fill are
  // not noticed; the list must be complete before the first scenario with folders is added.
  if (batch->FolderSet.empty()) {
    for (const types::ID& id : batch->Folders) batch->FolderSet.insert(id.Raw());
  }
  for (const types::ID& id : folder_ids) {
    // One folder outside the batch sends the whole list to the caller's own check, and the batch
    // verdict is neither made nor changed.
    if (!batch->FolderSet.contains(id.Raw())) return false;
  }
  // The check returns a failure, so a true result means refused. The verdict is kept without its
  // workspace, so one batch must serve one workspace.
  if (batch->FoldersChecked == ScenarioBatch::Check::kNotYet) {
    batch->FoldersChecked = belongs_to.FoldersBelongsToWorkspace(workspace_id, batch->Folders)
                                ? ScenarioBatch::Check::kFailed
                                : ScenarioBatch::Check::kPassed;
  }
  return batch->FoldersChecked == ScenarioBatch::Check::kPassed;
}

}  // namespace

// A missing list and a list without real steps both give NOT_SET, which `patchScenario` reads as
// "leave the stored method alone".
types::ScenarioMethod MethodSummary(const types::List<std::shared_ptr<types::HTTPRequestInput>>& steps) {
  return steps ? SummaryOf(*steps) : types::ScenarioMethod(types::ScenarioMethod::NOT_SET);
}

// Only the record's name is described; the filter values of the input are not passed on.
void DescribeRecord(common::RecordFields& fields, const ScenariosByParamsInput&) {
  fields.Record("ScenariosByParamsInput");
}

// The authentication store and the clock may be null and are then replaced by a default one, so
// later code uses both without a check. The validator may be null too, but it is kept so and its
// checks are skipped. The other handles are kept as given.
PostgresScenarioRepo::PostgresScenarioRepo(db::Handle db, std::shared_ptr<XStepRepo> step_repo,
                                           std::shared_ptr<common::XValidator> validator,
                                           std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                           std::shared_ptr<XActionRepo> action_repo, std::shared_ptr<XS3Repo> s3_repo,
                                           std::shared_ptr<AuthenticationRepo> authentication_repo,
                                           std::shared_ptr<const common::XClock> clock, std::string environment)
    : db_(std::move(db)),
      step_repo_(std::move(step_repo)),
      action_repo_(std::move(action_repo)),
      belongs_to_repo_(std::move(belongs_to_repo)),
      validator_(std::move(validator)),
      s3_repo_(std::move(s3_repo)),
      authentication_repo_(authentication_repo != nullptr ? std::move(authentication_repo)
                                                          : std::make_shared<AuthenticationRepo>()),
      clock_(clock != nullptr ? std::move(clock) : std::make_shared<common::SystemClock>()),
      environment_(std::move(environment)) {}

// Builds a scenario in memory only: it gets no identifier and no workspace, and its steps are made
// by `HTTPRequestInputToStep`. An input that carries an error gives back that error before
// anything is converted, and the first step that fails ends the whole conversion.
common::Result<std::shared_ptr<types::Scenario>> PostgresScenarioRepo::ScenarioInputToScenario(
    const types::ScenarioInput* input) const {
  if (input == nullptr) return common::ErrNilPointer;
  if (input->Error) return input->Error;

  auto scenario = std::make_shared<types::Scenario>();
  scenario->Title = input->Title;
  scenario->CreatedAt = clock_->Now();
  scenario->Steps.emplace();
  if (input->Steps) {
    // Counts only real steps, so the inputs A, null, B get the indexes 0 and 1 without a gap.
    std::int64_t index = 0;
    for (const auto& step_input : *input->Steps) {
      // A null step has nothing to convert; it keeps no position.
      if (step_input == nullptr) continue;
      common::Result<std::shared_ptr<types::Step>> step = HTTPRequestInputToStep(*step_input, index++);
      if (!step) return step.error();
      scenario->Steps->push_back(std::move(step).value());
    }
  }
  // The folder is known by the node's unique identifier, not by a stored row's one. Without a
  // parent `Folders` stays unset.
  if (input->Parent != nullptr) {
    auto folder = std::make_shared<types::Folder>();
    folder->ID = input->Parent->UniqueID();
    folder->Name = input->Parent->Name();
    scenario->Folders.emplace().push_back(std::move(folder));
  }
  // The scope is fixed here and does not follow `input->Scope`, unlike in `newScenarioRow`.
  scenario->Scope = types::ScenarioScope::WORKSPACE;
  // A missing sort number stays 0 here, whereas `newScenarioRow` derives one from the clock.
  scenario->SortNumber = input->SortNumber.value_or(0);
  scenario->Method = SummaryOf(*scenario->Steps);
  return scenario;
}

// Turns optional inputs into plain values, so that a step has no missing settings: absent enums
// become NOT_SET, absent scripts the empty text and absent numbers 0.
common::Result<std::shared_ptr<types::Step>> PostgresScenarioRepo::HTTPRequestInputToStep(
    const types::HTTPRequestInput& input, std::int64_t index) const {
  auto step = std::make_shared<types::Step>();
  step->Index = index;
  // The index starts at 0 and the title at 1, so an untitled first step is called "Step 1".
  step->Title = input.Title.empty() ? common::Sprintf("Step %d", index + 1) : input.Title;
  step->URL = input.URL;
  step->Method = input.Method;
  step->Type = input.Type;
  step->Headers = ToNameValues<types::HTTPRequestHeader>(input.Headers);
  step->Params = ToNameValues<types::HTTPQueryParam>(input.Params);
  step->Body = ToBody(input.Body.get());
  step->Validations = ToValidations(input.Validations);
  step->Authentication = authentication_repo_->ToAuthentication(input.Authentication.get());
  step->SSLVerification = input.SslVerification.value_or(types::SSLVerification(types::SSLVerification::NOT_SET));
  // The value is tested after the default is filled in, so both a missing and an invalid setting
  // end as NOT_SET.
  const types::FollowRedirects follow = input.FollowRedirects.value_or(types::FollowRedirects());
  step->FollowRedirects = follow.IsValid() ? follow : types::FollowRedirects(types::FollowRedirects::NOT_SET);
  // Values below 1 count as not given: -3 and a missing value both become 0, while 5 stays 5.
  step->MaxRedirects = input.MaxRedirects.value_or(0) >= 1 ? *input.MaxRedirects : 0;
  step->History = input.History.value_or(types::HistoryBehaviour(types::HistoryBehaviour::NOT_SET));
  step->BeforeScript = input.BeforeScript.value_or("");
  step->AfterScript = input.AfterScript.value_or("");
  step->Timeout = input.Timeout.value_or(0);
  step->AllocatedMemory = input.AllocatedMemory.value_or(0);
  return step;
}

// The null batch selects the separate path in `add`: the folders are checked for this scenario
// alone, and the steps go through `UpsertMany` after the insert.
common::Result<db::Scenario> PostgresScenarioRepo::Add(const types::ID& workspace_id, const types::ID& user_id,
                                                       const types::ScenarioInput* input) const {
  return add(workspace_id, user_id, input, nullptr);
}

// The batch is changed by the call, as it takes up the folder verdict and is handed to the step
// store, so the same object must be passed for every scenario of the batch.
common::Result<db::Scenario> PostgresScenarioRepo::AddInBatch(const types::ID& workspace_id, const types::ID& user_id,
                                                              const types::ScenarioInput* input,
                                                              ScenarioBatch& batch) const {
  return add(workspace_id, user_id, input, &batch);
}

// Refuses bad input before the database is needed, so a validation failure is reported even
// without a connection. The row and, where possible, the step rows are built before the
// transaction opens, which keeps that work out of it.
common::Result<db::Scenario> PostgresScenarioRepo::add(const types::ID& workspace_id, const types::ID& user_id,
                                                       const types::ScenarioInput* input, ScenarioBatch* batch) const {
  const Err::Ref err = common::E(ErrXScenarioRepo, ErrXScenarioRepoAdd)->WorkspaceID(workspace_id);
  if (input == nullptr) return Failure(err->NilPointer("input"));
  const std::vector<types::ID> folder_ids = input->FolderIds.value_or(std::vector<types::ID>{});
  if (Failure refused = checkNewScenario(err, workspace_id, *input, folder_ids, batch)) return refused;
  const db::Scenario row = newScenarioRow(workspace_id, user_id, *input, folder_ids);
  if (db_ == nullptr) return db::NoConnectionError();
  std::optional<std::vector<db::Request>> step_rows = batchStepRows(workspace_id, row, *input, batch);
  // Lives outside the transaction so that the row can be returned after the commit. Both branches
  // that report success set it first, which is why it can be read without a test once `failure` is
  // empty.
  std::optional<db::Scenario> added;
  // A batch's commits answer to its check; a scenario added on its own answers to none.
  const pg::CommitCheck& check = batch != nullptr ? batch->BeforeCommit : pg::CommitCheck();
  Failure failure = pg::RunInTx(*db_, [&](pg::Tx& tx) -> Failure {
    if (step_rows) {
      auto together = insertWithStepRows(err, workspace_id, row, *input, *step_rows, tx);
      if (!together) return together.error();
      // An empty result is no failure: the joint insert was not carried out, and the same
      // transaction goes on with `insertThenSteps`.
      if (*together) {
        added = std::move(**together);
        return {};
      }
    }
    auto apart = insertThenSteps(err, workspace_id, row, *input, batch, tx);
    if (!apart) return apart.error();
    added = std::move(*apart);
    return {};
  }, check);
  if (failure) return failure;
  // A sort number given as 0 is stored as 0, but the returned row shows the number derived from
  // its creation time, just as later reads do.
  return toScenario(std::move(*added));
}

// Returns an empty failure when the scenario may be added. The structure is validated before the
// folders, so malformed input is refused without asking the folder check.
common::Failure PostgresScenarioRepo::checkNewScenario(const Err::Ref& err, const types::ID& workspace_id,
                                                       const types::ScenarioInput& input,
                                                       const std::vector<types::ID>& folder_ids,
                                                       ScenarioBatch* batch) const {
  if (validator_ != nullptr) {
    if (Failure refused = validator_->ValidateStruct(input)) return Failure(err->Wrap(refused));
  }
  // The batch shortcut gives false for an empty folder list and for a scenario without a batch, so
  // in both cases the list goes to the folder check here.
  if (!FoldersCheckedInBatch(*belongs_to_repo_, workspace_id, folder_ids, batch)) {
    if (Failure foreign = belongs_to_repo_->FoldersBelongsToWorkspace(workspace_id, folder_ids)) {
      return Failure(err->AsValidationError(common::ErrorTypeValidationEntityNotFound, foreign));
    }
  }
  return {};
}

// Fills the columns from the input without any check, so `checkNewScenario` must have passed
// before. The identifier and creation time stay empty for the database to fill.
db::Scenario PostgresScenarioRepo::newScenarioRow(const types::ID& workspace_id, const types::ID& user_id,
                                                  const types::ScenarioInput& input,
                                                  const std::vector<types::ID>& folder_ids) const {
  db::Scenario row;
  row.WorkspaceID = workspace_id;
  row.Title = input.Title;
  row.Scope = input.Scope;
  // The one entry that grants everything; the helpers give it as the second of their pair.
  const std::vector<std::string> acl = input.Scope.String() == "USER"
                                           ? common::model::ToUserACL(user_id, "*")
                                           : common::model::ToWorkspaceACL(workspace_id, "*");
  row.ACL = std::vector<std::string>{acl.back()};
  row.FolderIDs = folder_ids;
  // The first folder is kept twice, in `folder_id` and at the head of `folder_ids`.
  // `patchScenario` writes both columns as well, and `ByParams` searches both, so they must be
  // changed together.
  if (!folder_ids.empty()) row.FolderID = folder_ids.front();
  row.ImportReferenceID = input.RefID.value_or("");
  // Tests whether a number was given, not whether it is zero: a given 0 remains 0 and is handled
  // in `insertThenSteps`, while a missing one takes the current time.
  row.SortNumber = input.SortNumber ? *input.SortNumber : CreationSortNumber(clock_->Now());
  row.Method = MethodSummary(input.Steps).String();
  return row;
}

// An empty result sends the scenario to `insertThenSteps`. When rows do come back, `input.Steps`
// is known to be set and not empty, and `insertWithStepRows` relies on that.
std::optional<std::vector<db::Request>> PostgresScenarioRepo::batchStepRows(const types::ID& workspace_id,
                                                                             const db::Scenario& row,
                                                                             const types::ScenarioInput& input,
                                                                             ScenarioBatch* batch) const {
  // A scenario of a batch goes in with its steps in one statement when the step store can make
  // their rows beforehand; a zero sort number needs the second statement of `insertThenSteps`,
  // so it does not.
  if (batch == nullptr || row.SortNumber == 0 || !input.Steps || input.Steps->empty()) return std::nullopt;
  return step_repo_->NewScenarioRows(workspace_id, *input.Steps, batch->Steps);
}

// Has three outcomes: a failure, an empty value when the joint insert does not apply, or the
// stored scenario. Call it only with rows from `batchStepRows`, because it reads `input.Steps`
// without a test.
common::Result<std::optional<db::Scenario>> PostgresScenarioRepo::insertWithStepRows(
    const Err::Ref& err, const types::ID& workspace_id, const db::Scenario& row, const types::ScenarioInput& input,
    std::vector<db::Request>& step_rows, pg::Tx& tx) const {
  auto both = db::ToModel(db_, &tx)
                  .Of<db::Scenario>()
                  .InsertWithChildren(row, {"id", "created_at"}, step_rows, "scenario_id");
  if (!both) return Failure(err->UnexpectedError()->Postgres(both.error()));
  if (!*both) return std::optional<db::Scenario>();
  auto& [inserted, step_ids] = **both;
  // Every row of one statement takes the same default creation time.
  for (std::size_t i = 0; i < step_rows.size(); ++i) {
    // Pairs by position, so the returned identifiers must match `step_rows` in number and order.
    // The rows must be complete before the step store receives them below.
    step_rows[i].ID = types::ID(step_ids[i]);
    step_rows[i].CreatedAt = inserted.CreatedAt;
  }
  // The rows are already stored; this call lets the step store finish its part for them. Its
  // failure is returned to the transaction, which then keeps neither the scenario nor its steps.
  auto steps = step_repo_->AddedToNewScenario(workspace_id, inserted.ID, *input.Steps, std::move(step_rows), tx);
  if (!steps) return Failure(err->Wrap(steps.error()));
  return std::optional<db::Scenario>(std::move(inserted));
}

// The general path: first the scenario row, then its steps, since the steps need the new
// identifier. Everything runs on `tx`, so a step that fails takes the scenario row with it.
common::Result<db::Scenario> PostgresScenarioRepo::insertThenSteps(const Err::Ref& err, const types::ID& workspace_id,
                                                                   const db::Scenario& row,
                                                                   const types::ScenarioInput& input,
                                                                   ScenarioBatch* batch, pg::Tx& tx) const {
  // Only the columns the database fills are read back; the rest are as sent.
  auto inserted = db::ToModel(db_, &tx).Of<db::Scenario>().Insert(row, {"id", "created_at"});
  if (!inserted) return Failure(err->UnexpectedError()->Postgres(inserted.error()));
  // An insert leaves a zero field to the column's default (none); a sort number of 0 is a
  // caller's choice and is stored as given.
  if (row.SortNumber == 0) {
    auto zeroed = db::ToModel(db_, &tx)
                      .Of<db::Scenario>()
                      .Where(db::IDIs("id", inserted->ID))
                      .UpdateSet({Set::Value("sort_number", Value::Int(0))});
    if (!zeroed) return Failure(err->UnexpectedError()->Postgres(zeroed.error()));
    // The insert read back only the identifier and creation time, so the row in memory is brought
    // in line with the update by hand.
    inserted->SortNumber = 0;
  }
  if (input.Steps && !input.Steps->empty()) {
    // Inside a batch the step store gets the shared step state; a single scenario uses the same
    // `UpsertMany` as an update does.
    auto steps = batch != nullptr
                     ? step_repo_->AddToNewScenario(workspace_id, inserted->ID, *input.Steps, tx, batch->Steps)
                     : step_repo_->UpsertMany(workspace_id, inserted->ID, *input.Steps, tx);
    if (!steps) return Failure(err->Wrap(steps.error()));
  }
  return std::move(*inserted);
}

// Each filter that is set adds one condition, and a row must meet all of them. The validator, when
// there is one, decides first whether the combination of filters is acceptable.
common::Result<std::vector<db::Scenario>> PostgresScenarioRepo::ByParams(const ScenariosByParamsInput* input) const {
  const Err::Ref err = common::E(ErrXScenarioRepo, ErrXScenarioRepoByParams);
  if (input == nullptr) return Failure(err->NilPointer("input"));
  if (validator_ != nullptr) {
    if (Failure refused = validator_->ValidateStruct(*input)) return Failure(err->Wrap(refused));
  }
  auto query = db::ToModel(db_).Of<db::Scenario>();
  if (!input->WorkspaceID.IsZero()) query.Where(db::IDIs("workspace_id", input->WorkspaceID));
  if (!input->ScenarioID.IsZero()) query.Where(db::IDIs("id", input->ScenarioID));
  // An empty list means "no filter by identifier", not "match nothing".
  if (!input->ScenarioIDs.empty()) query.Where(db::IDIn("id", input->ScenarioIDs));
  // Here being set is what counts, unlike for the scenario identifiers: a list that is given but
  // empty still adds the folder condition.
  if (input->FolderIDs) {
    // A folder condition keeps the scenarios that lie in no folder at all.
    query.Where(Cond::Or({db::IDIn("folder_id", *input->FolderIDs),
                          db::IDsOverlap("folder_ids", *input->FolderIDs),
                          Cond::And({Cond::IsNull("folder_id"), Cond::IsEmptyArray("folder_ids")})}));
  }
  if (!input->Columns.empty()) query.Columns(input->Columns);
  auto rows = query.Select();
  if (!rows) return Failure(err->UnexpectedError()->Postgres(rows.error()));
  // Every read row has been through the record's own hook, which lists its first folder among
  // its folders.
  return toScenarios(std::move(*rows));
}

// Goes through `ByParams`, so it shares its validation and sort number handling. The workspace is
// left at zero, so the identifiers alone select the rows.
common::Result<std::vector<db::Scenario>> PostgresScenarioRepo::ByScenarioIDs(
    const std::vector<types::ID>& scenario_ids) const {
  ScenariosByParamsInput input;
  input.ScenarioIDs = scenario_ids;
  return ByParams(&input);
}

// Works in two stages: a transaction removes the rows and collects what hangs on them, then the
// actions and files are removed outside it. A failure in the second stage is returned although the
// rows are gone, so a repeated call reports that the scenario does not exist.
common::Failure PostgresScenarioRepo::Delete(const types::ID& workspace_id, const types::ID& scenario_id) const {
  const Err::Ref err = common::E(ErrXScenarioRepo, ErrXScenarioRepoDelete);
  if (db_ == nullptr) return db::NoConnectionError();
  const std::string bucket = Bucket();
  // The closing slash matters: for scenario 12 the prefix ends in "/12/", which does not match the
  // files of scenario 123.
  const std::string prefix = common::Sprintf("workspaces/%s/scenarios/%s/", workspace_id, scenario_id);
  std::vector<types::ID> action_ids;
  std::vector<std::string> files;
  // The rows go first; actions and files are removed only once the deletion of the rows holds,
  // so that a rollback never restores steps whose actions or files are already gone.
  Failure failure = pg::RunInTx(*db_, [&](pg::Tx& tx) -> Failure {
    const db::Model model = db::ToModel(db_, &tx);
    auto deleted = model.Of<db::Scenario>()
                       .Where(db::IDIs("workspace_id", workspace_id))
                       .Where(db::IDIs("id", scenario_id))
                       .Delete();
    if (!deleted) return err->UnexpectedError()->Postgres(deleted.error());
    // A scenario of another workspace matches no row either, so it gets the same answer as one
    // that does not exist.
    if (deleted->Count == 0) {
      return err->AsValidationError(common::ErrorTypeValidationEntityNotFound,
                                    common::Errorf("a scenario with id of `%s` does not exist", scenario_id));
    }
    // This condition names no workspace, so it must come after the delete above, which has shown
    // that the scenario belongs to the given one.
    auto steps = model.Of<db::Request>().Where(db::IDIs("scenario_id", scenario_id)).Delete();
    if (!steps) return err->UnexpectedError()->Postgres(steps.error());
    StepRows step_rows;
    step_rows.reserve(steps->Rows.size());
    for (db::Request& step : steps->Rows) step_rows.push_back(std::make_shared<db::Request>(std::move(step)));
    // The action identifiers are taken from the deleted rows, because after the commit there is
    // nothing left to read them from.
    action_ids = step_repo_->ToActionIDs(step_rows);
    // Listing inside the transaction means that a failed listing also undoes the deletion, so the
    // rows are not lost while their files remain unknown.
    auto listed = s3_repo_->List(bucket, prefix);
    if (!listed) return listed.error();
    files = std::move(*listed);
    return {};
  });
  if (failure) return failure;

  // Both removals are attempted; the first failure is the one returned.
  Failure result;
  if (Failure actions = step_repo_->DeleteStepActions(workspace_id, action_ids)) {
    result = err->UnexpectedError()->Postgres(actions);
  }
  if (!files.empty()) {
    if (Failure removed = s3_repo_->Delete(bucket, files); removed && !result) result = removed;
  }
  return result;
}

// Builds the key from text alone and does not look up the scenario, so it says nothing about
// whether the scenario or the file exists.
common::Result<std::string> PostgresScenarioRepo::SignScenarioFile(const types::ID& workspace_id,
                                                                   const types::ID& scenario_id,
                                                                   const std::string& file) const {
  const std::string workspace = workspace_id.String();
  const std::string scenario = scenario_id.String();
  // Every signed key must lie under the scenario's own prefix: no identifier may add or climb a
  // path level, and no part of the key may climb one.
  for (const std::string& id : {workspace, scenario}) {
    // An empty identifier would leave an empty path level, and one with a slash would add a level;
    // both are refused before the key is built.
    if (id.empty() || id.find('/') != std::string::npos) {
      return Failure(common::NewError(kRefusedKey, "the scenario file cannot be signed: invalid identifier"));
    }
  }
  const std::string key = common::Sprintf("/workspaces/%s/scenarios/%s/%s", workspace, scenario, file);
  // The whole key is tested, so an identifier that is itself ".." is refused as well. A file such
  // as "a/b.png" passes and so does "report..pdf", while "a/../b.png" does not.
  if (HasParentSegment(key)) {
    return Failure(
        common::NewError(kRefusedKey, "the scenario file cannot be signed: a file name must not hold a \"..\" segment"));
  }
  return s3_repo_->GetPreSignedUrl(Bucket(), key);
}

// Copies only what the row holds: the steps and folder objects stay unset, and only the folder
// identifiers are carried over.
common::Result<std::shared_ptr<types::Scenario>> PostgresScenarioRepo::ToModel(const db::Scenario& source) const {
  auto model = std::make_shared<types::Scenario>();
  model->ID = source.ID;
  model->WorkspaceID = source.WorkspaceID;
  model->Title = source.Title;
  model->CreatedAt = source.CreatedAt;
  model->FolderIDs = source.FolderIDs;
  model->Scope = source.Scope;
  // Uses the same rule as `toScenario`, so a row gives the same number whether or not it went
  // through that method first.
  model->SortNumber = source.SortNumber != 0 ? source.SortNumber : CreationSortNumber(source.CreatedAt);
  model->Method = common::model::ToScenarioMethod(source.Method.value_or(""));
  return model;
}

// Keeps the order of the rows; the first row that fails ends the conversion, and no partial list
// is returned.
common::Result<std::vector<std::shared_ptr<types::Scenario>>> PostgresScenarioRepo::ToModels(
    const std::vector<db::Scenario>& source) const {
  std::vector<std::shared_ptr<types::Scenario>> models;
  models.reserve(source.size());
  for (const auto& row : source) {
    auto model = ToModel(row);
    if (!model) return model.error();
    models.push_back(std::move(model).value());
  }
  return models;
}

// The row is patched before the steps are written, so a missing scenario or lacking access is
// found first. A failure in the steps also undoes the patch, as both share the transaction.
common::Result<db::Scenario> PostgresScenarioRepo::Update(const types::ExecutionContext& ctx,
                                                          const types::ID& scenario_id,
                                                          const types::UpdateScenarioInput* input) const {
  const Err::Ref err = common::E(ErrXScenarioRepo, ErrXScenarioRepoUpdate);
  if (input == nullptr) return Failure(err->NilPointer("input"));
  if (db_ == nullptr) return db::NoConnectionError();
  std::optional<db::Scenario> updated;
  Failure failure = pg::RunInTx(*db_, [&](pg::Tx& tx) -> Failure {
    auto row = patchScenario(ctx, scenario_id, input, tx);
    if (!row) return row.error();
    // Steps that are not given stay untouched, whereas a given list, even an empty one, is passed
    // to the step store.
    if (input->Steps) {
      std::int64_t index = 0;
      for (const auto& step : *input->Steps) {
        // Writes the position into the caller's own step objects. A null entry still uses up an
        // index here, so A, null, B get 0 and 2, unlike in `ScenarioInputToScenario`.
        if (step != nullptr) step->Index = index;
        ++index;
      }
      auto steps = step_repo_->UpsertMany(ctx.WorkspaceID, scenario_id, *input->Steps, tx);
      if (!steps) return steps.error();
    }
    updated = std::move(*row);
    return {};
  });
  if (failure) return Failure(err->UnexpectedError(failure));
  return toScenario(std::move(*updated));
}

// Changes only the fields that are given and returns the row as it stands afterwards. It runs on
// the caller's transaction and commits nothing itself.
common::Result<db::Scenario> PostgresScenarioRepo::patchScenario(const types::ExecutionContext& ctx,
                                                                 const types::ID& scenario_id,
                                                                 const types::UpdateScenarioInput* input,
                                                                 platform::pg::Tx& tx) const {
  const Err::Ref err = common::E(ErrXScenarioRepo)->WorkspaceID(ctx.WorkspaceID)->ScenarioID(scenario_id);
  if (input == nullptr) return Failure(err->NilPointer("input"));
  // One message covers both a missing scenario and a missing right, so the caller cannot tell them
  // apart.
  auto not_found = [&] {
    return Failure(err->AsValidationError(
        common::ErrorTypeValidationEntityNotFound,
        common::Errorf("scenario '%s' does not exist, or you do not have access to it", scenario_id)));
  };
  // Builds a fresh query at each call, so the read and the update use the same conditions. A row
  // is reachable when its access list shares an entry with the caller's update rights, or when it
  // has no access list at all.
  auto the_scenario = [&] {
    auto query = db::ToModel(db_, &tx).Of<db::Scenario>();
    query.Where(db::IDIs("workspace_id", ctx.WorkspaceID))
        .Where(db::IDIs("id", scenario_id))
        .Where(Cond::Or({Cond::Overlaps("acl", Value::TextArray(common::model::ToACL(ctx.WorkspaceID, ctx.UserID,
                                                                                          "update"))),
                         Cond::IsNull("acl")}));
    return query;
  };

  std::vector<Set> changes;
  if (input->Title) changes.push_back(Set::Value("title", Value::Text(*input->Title)));
  const types::ScenarioMethod method = MethodSummary(input->Steps);
  // NOT_SET means that the input has no usable step method, so the stored method is kept; giving
  // an empty step list does not reset it.
  if (method != types::ScenarioMethod::NOT_SET) changes.push_back(Set::Value("method", Value::Text(method.String())));
  if (input->SortNumber) changes.push_back(Set::Value("sort_number", Value::Int(*input->SortNumber)));
  // An empty list that is given takes the scenario out of its folders: `folder_ids` becomes empty
  // and `folder_id` null, which is the state `ByParams` treats as lying in no folder. There is
  // then nothing to check against the workspace.
  if (input->FolderIds) {
    const std::vector<types::ID>& folder_ids = *input->FolderIds;
    if (!folder_ids.empty()) {
      if (Failure foreign = belongs_to_repo_->FoldersBelongsToWorkspace(ctx.WorkspaceID, folder_ids)) {
        return Failure(err->AsValidationError(common::ErrorTypeValidationEntityNotFound, foreign));
      }
    }
    // The identifiers are stored as given: decoding their public form would cut identifiers
    // beyond 31 bits.
    changes.push_back(Set::Value("folder_ids", Value::IDArray(folder_ids)));
    changes.push_back(folder_ids.empty() ? Set::Null("folder_id") : Set::Value("folder_id", Value::ID(folder_ids.front())));
  }

  // Without changes there is nothing to update, yet the row is still read under the same
  // conditions, so existence and access are checked before `Update` writes any steps.
  if (changes.empty()) {
    auto row = the_scenario().SelectOne();
    if (!row) {
      if (db::IsErrNoRows(row.error())) return not_found();
      return Failure(err->UnexpectedError()->Postgres(row.error()));
    }
    return toScenario(std::move(*row));
  }
  auto changed = the_scenario().UpdateSet(changes);
  if (!changed) {
    if (db::IsErrNoRows(changed.error())) return not_found();
    return Failure(err->Postgres(changed.error()));
  }
  // An update that matches nothing can succeed with a count of zero, so this is tested apart from
  // the error. It also guards the read of the first row below.
  if (changed->Count == 0 || changed->Rows.empty()) return not_found();
  return toScenario(std::move(changed->Rows.front()));
}

// The derived number goes into the returned copy only; the stored 0 stays. Applying it again to a
// row with a non-zero number changes nothing, so `Update` may call it on a row that
// `patchScenario` has already passed through it.
db::Scenario PostgresScenarioRepo::toScenario(db::Scenario row) const {
  if (row.SortNumber == 0) row.SortNumber = CreationSortNumber(row.CreatedAt);
  return row;
}

std::vector<db::Scenario> PostgresScenarioRepo::toScenarios(std::vector<db::Scenario> rows) const {
  for (db::Scenario& row : rows) row = toScenario(std::move(row));
  return rows;
}

// The name depends on the environment text alone: "dev" gives "corvantis-disk.dev". Deleting and
// signing both use it, so they address the same bucket.
std::string PostgresScenarioRepo::Bucket() const { return common::Sprintf("corvantis-disk.%s", environment_); }

// The authentication store and the clock may be passed as null here too, as the constructor puts
// its defaults in their place.
std::shared_ptr<PostgresScenarioRepo> NewScenarioRepo(db::Handle db, std::shared_ptr<XStepRepo> step_repo,
                                                      std::shared_ptr<common::XValidator> validator,
                                                      std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                                      std::shared_ptr<XActionRepo> action_repo,
                                                      std::shared_ptr<XS3Repo> s3_repo,
                                                      std::shared_ptr<AuthenticationRepo> authentication_repo,
                                                      std::shared_ptr<const common::XClock> clock,
                                                      std::string environment) {
  return std::make_shared<PostgresScenarioRepo>(std::move(db), std::move(step_repo), std::move(validator),
                                                std::move(belongs_to_repo), std::move(action_repo), std::move(s3_repo),
                                                std::move(authentication_repo), std::move(clock),
                                                std::move(environment));
}

}  // namespace corvantis::db::repos

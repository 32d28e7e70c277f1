// The PostgreSQL folder store: folders added level by level, read per user, updated, soft-deleted.

#include "db/repos/folder.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/clock.hpp"
#include "common/error.hpp"
#include "common/failure.hpp"
#include "common/slug.hpp"
#include "common/string.hpp"
#include "common/validators.hpp"
#include "db/db-content.hpp"
#include "db/id-conds.hpp"
#include "db/query.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/folder-node.hpp"
#include "db/repos/role.hpp"
#include "types/authentication.hpp"
#include "types/proxy.hpp"
#include "types/role.hpp"

namespace corvantis::db::repos {

// The store's failure is paired through `common::E` with the one of the operation that failed, so
// an error carries both. Parent checks use the same pair in `validateParents` and
// `ValidateParentFolderID`, so one folder and a batch report alike.
const common::Failure ErrXFolderRepo = common::Failure::New("ErrXFolderRepo");
const common::Failure ErrXFolderRepoByParams = common::Failure::New("ErrXFolderRepoByParams");
const common::Failure ErrXFolderRepoDelete = common::Failure::New("ErrXFolderRepoDelete");
const common::Failure ErrXFolderRepoValidateParentFolderID =
    common::Failure::New("ErrXFolderRepoValidateParentFolderID");

namespace {

using common::ErrorClassInvalidInput;
using common::ErrorClassNotAllowed;
using common::ErrorClassNotFound;
using db::Cond;
using db::Set;
using pg::Value;
using types::FolderType;

// A failure of the store whose message, and nothing of its cause, the caller may see.
constexpr common::ErrorClass kShownInternal{.exposed = true};

// Whole seconds become milliseconds and the nanoseconds are cut down, not rounded: 1700000000 s
// and 123456789 ns give 1700000000123.
std::int64_t UnixMillis(const types::Time& time) {
  return time.Unix() * 1000 + time.Nanosecond() / 1000000;
}

// The sort number of a row whose own is unset: its creation time, finer than any number a
// caller gives in milliseconds.
std::int64_t CreationSortNumber(const types::Time& created_at) { return UnixMillis(created_at) * 1000; }

// Copies the objects out of their pointers and drops null ones, so the result can be shorter than
// `items`. The returned list is present even when empty, which is what lets `addConvertedSets`
// dereference it without a test.
template <class T>
types::List<T> Values(const std::vector<std::shared_ptr<T>>& items) {
  std::vector<T> out;
  out.reserve(items.size());
  for (const std::shared_ptr<T>& item : items) {
    if (item != nullptr) out.push_back(*item);
  }
  return out;
}

// The inverse of `Values`, except that an absent list stays absent. Each item is copied into an
// object of its own, so a later change through the pointers does not reach the row the list came
// from.
template <class T>
types::List<std::shared_ptr<T>> Shared(const types::List<T>& items) {
  if (!items) return std::nullopt;
  std::vector<std::shared_ptr<T>> out;
  out.reserve(items->size());
  for (const T& item : *items) out.push_back(std::make_shared<T>(item));
  return out;
}

// The list a user keeps in a per-user column; null when the user has no entry.
template <class T>
const types::List<T>* EntryOf(const db::ByUser<T>& by_user, const types::ID& user_id) {
  // The pointer leads into `by_user`, so it may be used only while that map lives unchanged. A
  // user can also have an entry whose list is itself absent, so a non-null result still has to be
  // tested before its items are read.
  if (!by_user) return nullptr;
  auto entry = by_user->find(user_id.Raw());
  return entry == by_user->end() ? nullptr : &entry->second;
}

// New copies of the shared list followed by the user's own; empty, never null, when neither
// holds anything.
template <class T>
types::List<std::shared_ptr<T>> SharedThenOwn(const types::List<T>& shared, const db::ByUser<T>& by_user,
                                              const types::ID& user_id) {
  // Nothing is matched by name here: an item that stands in both lists comes out twice, the shared
  // one first.
  std::vector<std::shared_ptr<T>> out;
  if (shared) {
    for (const T& item : *shared) out.push_back(std::make_shared<T>(item));
  }
  // Two tests are needed: the pointer is null when the user has no entry, and `*own` is false when
  // the entry holds no list.
  if (const types::List<T>* own = EntryOf(by_user, user_id); own != nullptr && *own) {
    for (const T& item : **own) out.push_back(std::make_shared<T>(item));
  }
  return out;
}

// A JSON column value for `value`.
template <class T>
common::Result<Value> JsonValue(const T& value) {
  auto json = db::ToColumnJson(value);
  if (!json) return json.error();
  return Value::Json(std::move(*json));
}

// The object {user: list} a per-user column is merged with.
template <class T>
common::Result<Value> UserEntry(const types::ID& user_id, std::vector<T> list) {
  // The map has a single key, the caller's, so the merged object names no other user. The list is
  // wrapped as present even when it has no items, which keeps "an empty list" apart from "no
  // list".
  std::map<std::string, types::List<T>> entry;
  entry.emplace(user_id.Raw(), types::List<T>(std::move(list)));
  return JsonValue(entry);
}

// The role identifiers among `ids` that name no pre-defined role, in order, repeats kept. The
// role store answers this where it offers the question; otherwise the built-in roles decide.
template <class Roles>
std::vector<types::ID> WithoutPredefinedRoles(const Roles* roles, const std::vector<types::ID>& ids) {
  // Decided at compile time: the call is compiled only if the role store's type has that method,
  // which works because `Roles` is a template parameter. A null store falls through to the loop
  // over the built-in roles.
  if constexpr (requires { roles->ExludePredefinedRoleIDs(ids); }) {
    if (roles != nullptr) {
      auto kept = roles->ExludePredefinedRoleIDs(ids);
      return std::vector<types::ID>(kept.begin(), kept.end());
    }
  }
  // Compares each identifier with every built-in role. One that matches none is kept, so an empty
  // result means that only built-in roles were named.
  std::vector<types::ID> kept;
  for (const types::ID& id : ids) {
    bool predefined = false;
    for (const types::Role* role : types::AllPredefinedRoles()) predefined = predefined || role->ID == id;
    if (!predefined) kept.push_back(id);
  }
  return kept;
}

// The query of the workspace's live folders, or of one of them.
FoldersByParamsInput InWorkspace(const types::ID& workspace_id, const types::ID& folder_id = types::ID()) {
  // A zero `folder_id` passes through as zero, which `ByParams` takes as no condition. That is how
  // `updateParentFolderId` reads the whole workspace, and why `Delete` and `Update` must deal with
  // a zero identifier themselves.
  FoldersByParamsInput params;
  params.WorkspaceID = workspace_id;
  params.FolderID = folder_id;
  return params;
}

// Keeps the order of first appearance: 7, 3, 7 leaves 7, 3. The search is linear, so the cost
// grows with the square of the number of distinct identifiers.
void AddOnce(std::vector<types::ID>& ids, const types::ID& id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// The owner condition's value: NULL for no user or one that can be no key, so that it matches no
// owner.
Value OwnerValue(const types::ID& user_id) { return pg::IsBigintKey(user_id) ? Value::ID(user_id) : Value::Null(); }

// Soft-deletes a folder, its live subtree in the workspace, the live scenarios of the workspace
// that hold one of those folders and their live steps. UNION keeps each folder once, so a
// parent-link cycle ends the walk.
constexpr std::string_view kDeleteFolderTree = R"sql(
WITH RECURSIVE "tree"("id") AS (
  SELECT "f"."id" FROM "folders" AS "f"
   WHERE "f"."id" = $1 AND "f"."workspace_id" = $2 AND "f"."deleted_at" IS NULL
  UNION
  SELECT "c"."id" FROM "folders" AS "c" JOIN "tree" AS "t" ON "c"."parent_id" = "t"."id"
   WHERE "c"."workspace_id" = $2 AND "c"."deleted_at" IS NULL
), "deleted_folders" AS (
  UPDATE "folders" SET "deleted_at" = now()
   WHERE "id" IN (SELECT "id" FROM "tree") AND "deleted_at" IS NULL
  RETURNING "id"
), "deleted_scenarios" AS (
  UPDATE "scenarios" SET "deleted_at" = now()
   WHERE "workspace_id" = $2 AND "deleted_at" IS NULL
     AND ("folder_id" IN (SELECT "id" FROM "tree") OR "folder_ids" && ARRAY(SELECT "id" FROM "tree"))
  RETURNING "id"
)
UPDATE "requests" SET "deleted_at" = now()
 WHERE "deleted_at" IS NULL AND "scenario_id" IN (SELECT "id" FROM "deleted_scenarios"))sql";

// The failure of a header, parameter or grant input: a validation error the caller may show.
template <class... Args>
common::Failure InvalidInput(std::string_view format, const Args&... args) {
  return common::NewError(ErrorClassInvalidInput, format, args...);
}

// The identifier a node's record carries: its workspace ID once known, else its unique ID.
types::ID RecordID(const types::XFolder& node) {
  // `ToFolder2` uses this rule for a node and for its parent alike, so the parent identifier in a
  // child's record equals the one in the parent's own record as long as the node's identifiers do
  // not change in between.
  types::ID id = node.ID();
  return id.IsZero() ? node.UniqueID() : id;
}

// `convert` of every input in order; the first failure ends it. No inputs give an empty list.
template <class Output, class Input, class Convert>
common::Result<std::vector<std::shared_ptr<Output>>> ConvertAll(const types::List<std::shared_ptr<Input>>& inputs,
                                                                 Convert convert) {
  // An absent list and an empty one both end as an empty vector, so callers of `toHeaders` and
  // `toParams` need no test for absence.
  std::vector<std::shared_ptr<Output>> converted;
  if (!inputs) return converted;
  converted.reserve(inputs->size());
  for (const std::shared_ptr<Input>& input : *inputs) {
    // Null elements are handed on as null pointers, so `convert` has to refuse them itself, as
    // `toHeader` and `toParam` do. On a failure the items converted so far are dropped.
    common::Result<std::shared_ptr<Output>> one = convert(input.get());
    if (!one) return one.error();
    converted.push_back(std::move(one).value());
  }
  return converted;
}

// A null input or one the validator refuses, as `Add` reports it.
common::Failure RefusedInput(const common::XValidator& validator, const types::FolderInput* input) {
  // Has to come first, since the validator below is given the dereferenced input.
  if (input == nullptr) {
    return common::NewError(ErrorClassNotAllowed, "missing input. folder cannot be added.");
  }
  // The refusal's text goes in as an argument of "%s" and not as the format, so a percent sign in
  // it, for instance from a folder name, is not read as a placeholder.
  if (common::Failure refused = validator.ValidateStruct(*input)) return InvalidInput("%s", refused.Text());
  return {};
}

// The settings a folder's runs take, from the input, with NOT_SET for a value outside its kind
// and 0 for a missing number; a folder without sort number sorts by `now_millis`.
void SetRunSettings(db::Folder& row, const types::FolderInput& input, std::int64_t now_millis,
                    std::shared_ptr<types::Proxy> proxy, std::shared_ptr<types::Authentication> authentication) {
  // An absent number takes the current time, while a given 0 is stored as 0. A row read back
  // through `completeRow` with 0 then shows its creation time in its place.
  row.SortNumber = input.SortNumber ? *input.SortNumber : now_millis;
  row.ExecutionMode = input.ExecutionMode.value_or(types::FolderExecutionMode::NOT_SET);
  row.Proxy = std::move(proxy);
  // `value_or` turns an absent setting into the type's default value before the validity test, so
  // absent and invalid values go through one check. The redirect and history settings below follow
  // the same pattern.
  const auto ssl = input.SSLVerification.value_or(types::SSLVerification());
  row.SSLVerification = ssl.IsValid() ? ssl : types::SSLVerification(types::SSLVerification::NOT_SET);
  const auto follow = input.FollowRedirects.value_or(types::FollowRedirects());
  row.FollowRedirects = follow.IsValid() ? follow : types::FollowRedirects(types::FollowRedirects::NOT_SET);
  // Absent and negative limits both become 0: absent gives 0, -3 gives 0, 5 stays 5. The type is
  // spelled out because `std::max` needs both arguments to have one type.
  row.MaxRedirects = std::max<std::int64_t>(input.MaxRedirects.value_or(0), 0);
  const auto history = input.History.value_or(types::HistoryBehaviour());
  row.History = history.IsValid() ? history : types::HistoryBehaviour(types::HistoryBehaviour::NOT_SET);
  row.Authentication = std::move(authentication);
  row.BeforeScript = input.BeforeScript.value_or("");
  row.AfterScript = input.AfterScript.value_or("");
  row.Timeout = input.Timeout.value_or(0);
  row.Delay = input.Delay.value_or(0);
  row.AllocatedMemory = input.AllocatedMemory.value_or(0);
}

// The failure of an insert of folders: logged with the database's error, shown without it.
common::Failure InsertFailure(const core::logger::Logger& logger, const common::Failure& cause) {
  logger.Error("Postgred errored while trying to add a new folder", {core::logger::Err(cause)});
  return common::NewError(kShownInternal, "something went wrong while adding the new folder");
}

// Whether `parent` (null: no live folder `parent_id` of the workspace) can hold a folder of
// `folder_type` of `user_id`; the refusal as `ValidateParentFolderID` gives it.
common::Failure CheckParent(const common::Err::Ref& failed, const db::Folder* parent, const types::ID& parent_id,
                            const types::FolderType& folder_type, const types::ID& user_id) {
  // Must be the first test, as the two below read through `parent`.
  if (parent == nullptr) {
    return failed->AsValidationError(
        common::ErrorTypeValidationEntityNotFound,
        common::Errorf("%s is not a valid folder id or the folder does not belong to this workspace", parent_id));
  }
  // A parent of another type is refused, so a checked link joins two folders of the same type. The
  // message names the wanted type first, then the one found.
  if (parent->Type != folder_type) {
    return failed->AsValidationError(
        common::ErrorTypeValidationInvalidInput,
        common::Errorf("parent folder must have %s type. provided parent has %s type", folder_type, parent->Type));
  }
  // By now both types are equal, so testing `folder_type` alone also says that the parent is
  // private. Shared folders skip this test, since `toRow` gives them no owner.
  if (folder_type == FolderType::USER_REQUEST && parent->UserID != user_id) {
    return failed->AsValidationError(common::ErrorTypeValidationInvalidInput,
                                     common::Errorf("provided parent folder does not belong to user %s", user_id));
  }
  return {};
}

// Inserts `rows` one level of their tree at a time, each level in one multi-row statement: a row
// whose parent is an earlier row is a level below that row. The stored rows come back in the
// order of `rows`. Each level's statement commits by itself; with a check that asks something, the
// levels go in one transaction whose commit asks it, so that a level in flight when it fails
// commits nothing.
common::Result<std::vector<db::Folder>> InsertByLevel(const db::Handle& db, const std::vector<db::Folder>& rows,
                                                      const pg::CommitCheck& check) {
  // Maps the identifier text of the rows seen so far to their level, while `levels` holds
  // positions in `rows`. Rows with identifiers 10, 11 under 10, 12 under 11 and 13 under an
  // outside 99 get levels 0, 1, 2 and 0, so `levels` becomes {0, 3}, {1}, {2}.
  std::unordered_map<std::string, std::size_t> level_of;
  std::vector<std::vector<std::size_t>> levels;
  for (std::size_t at = 0; at < rows.size(); ++at) {
    // Looks only among the rows before this one. A parent that is not found there puts the row on
    // level 0, so its insert waits for no other row.
    const auto parent = rows[at].ParentID.IsZero() ? level_of.end() : level_of.find(rows[at].ParentID.Raw());
    const std::size_t level = parent == level_of.end() ? 0 : parent->second + 1;
    // A row without an identifier cannot be named as a parent here, so it is not recorded.
    // `emplace` keeps the first level when an identifier comes twice.
    if (!rows[at].ID.IsZero()) level_of.emplace(rows[at].ID.Raw(), level);
    // A level is at most one more than a level already present, so this adds at most one vector at
    // a time, and none of the vectors stays empty.
    if (levels.size() <= level) levels.resize(level + 1);
    levels[level].push_back(at);
  }
  // Sized in advance because the levels finish in tree order, not in input order; each stored row
  // is then put at the position its input had.
  std::vector<db::Folder> stored(rows.size());
  const auto insert = [&](pg::Tx* tx) -> common::Failure {
    // The levels must run in this order, since a child's row refers to its parent's, which has to
    // be in the table first. The first level that fails ends the loop.
    for (const std::vector<std::size_t>& level : levels) {
      std::vector<db::Folder> batch;
      batch.reserve(level.size());
      for (const std::size_t at : level) batch.push_back(rows[at]);
      auto inserted = db::ToModel(db, tx).Of<db::Folder>().InsertMany(batch);
      if (!inserted) return inserted.error();
      // Row i of the answer belongs to row i of the batch, and `level[i]` leads back to its place
      // in `rows`. The second bound keeps the index inside a shorter answer; places it does not
      // cover keep a default row.
      for (std::size_t i = 0; i < level.size() && i < inserted->size(); ++i) stored[level[i]] = std::move((*inserted)[i]);
    }
    return {};
  };
  // A transaction is opened only when there is a check to ask and a row to insert. With no rows
  // the check is not asked, `insert` has no level to run and an empty list comes back.
  common::Failure failure = check && !levels.empty()
                                ? db::InTransaction(db, [&](pg::Tx& tx) { return insert(&tx); }, check)
                                : insert(nullptr);
  if (failure) return failure;
  return stored;
}

// `$1` identifiers of the folders' own sequence, ascending.
constexpr std::string_view kReserveFolderIDs =
    "SELECT nextval(pg_get_serial_sequence('folders', 'id')) AS id FROM generate_series(1, $1) ORDER BY 1";

}  // namespace

// A null `proxy_repo` or `clock` is replaced by a default here, so the methods use both without a
// test. The validator and the belongs-to store get no default and are called directly, so they
// must not be null. A conditional expression tests its pointer before it moves it.
PostgresFolderRepo::PostgresFolderRepo(db::Handle db, std::shared_ptr<common::XValidator> validator,
                                       std::shared_ptr<XBelongsToRepo> belongs_to,
                                       std::shared_ptr<XRoleRepo> role_repo, core::logger::Logger logger,
                                       AuthenticationRepo authentication_repo, std::shared_ptr<XProxyRepo> proxy_repo,
                                       std::shared_ptr<const common::XClock> clock)
    : db_(std::move(db)),
      validator_(std::move(validator)),
      belongs_to_(std::move(belongs_to)),
      role_repo_(std::move(role_repo)),
      logger_(std::move(logger)),
      authentication_repo_(authentication_repo),
      proxy_repo_(proxy_repo != nullptr ? std::move(proxy_repo) : std::make_shared<ProxyRepo>()),
      clock_(clock != nullptr ? std::move(clock) : std::make_shared<common::SystemClock>()) {}

// Nothing is written until the input has passed validation, conversion and the parent check, in
// that order, and the first refusal is the one returned. The result is the row as inserted;
// `completeRow` does not run on it.
common::Result<db::Folder> PostgresFolderRepo::Add(const types::ID& workspace_id, const types::ID& user_id,
                                                   const types::FolderInput* input) const {
  if (common::Failure refused = RefusedInput(*validator_, input)) return refused;
  common::Result<db::Folder> row = toRow(workspace_id, user_id, *input);
  if (!row) return row.error();
  if (!row->ParentID.IsZero()) {
    if (common::Failure refused = ValidateParentFolderID(workspace_id, user_id, row->ParentID, input->Type)) {
      // Wraps the refusal's text in an invalid-input failure, as `validateParents` does, so that a
      // bad parent looks the same to callers of `Add` and `AddMany`.
      return InvalidInput("%s", refused.Text());
    }
  }
  auto inserted = db::ToModel(db_).Of<db::Folder>().Insert(*row);
  if (!inserted) return InsertFailure(logger_, inserted.error());
  return inserted;
}

common::Result<std::vector<db::Folder>> XFolderRepo::AddMany(const types::ID& workspace_id, const types::ID& user_id,
                                                             const std::vector<types::FolderInput>& inputs,
                                                             const std::vector<types::ID>& ids) const {
  // The empty check makes `InsertByLevel` skip the common transaction, so each level commits by
  // itself.
  return AddMany(workspace_id, user_id, inputs, ids, {});
}

// Works like adding the inputs one after another, but with one read for the outside parents and
// one statement for each level. Inputs before the first refused one are stored, and the refusal is
// returned after that. So a failure does not mean that nothing was added.
common::Result<std::vector<db::Folder>> PostgresFolderRepo::AddMany(const types::ID& workspace_id,
                                                                   const types::ID& user_id,
                                                                   const std::vector<types::FolderInput>& inputs,
                                                                   const std::vector<types::ID>& ids,
                                                                   const pg::CommitCheck& check) const {
  // Identifiers are optional, but once given there must be one for each input, as they are matched
  // by position below. They let an input name an earlier one of the same batch as its parent.
  if (!ids.empty() && ids.size() != inputs.size()) {
    return common::NewError("%d folder identifiers given for %d folders", static_cast<long long>(ids.size()),
                            static_cast<long long>(inputs.size()));
  }
  std::vector<db::Folder> rows;
  rows.reserve(inputs.size());
  common::Failure refused;
  for (const types::FolderInput& input : inputs) {
    // The assignment keeps the refusal beyond the loop, where it is returned once the rows before
    // it are stored.
    if ((refused = RefusedInput(*validator_, &input))) break;
    common::Result<db::Folder> row = toRow(workspace_id, user_id, input);
    if (!row) {
      refused = row.error();
      break;
    }
    // Each earlier input has added exactly one row, so the number of rows is the index of this
    // input.
    if (!ids.empty()) row->ID = ids[rows.size()];
    rows.push_back(std::move(*row));
  }
  // A refused parent comes before any later input's own refusal.
  if (common::Failure parent = validateParents(workspace_id, user_id, rows)) refused = parent;
  // Runs even when an input was refused, because `rows` then holds only what came before it. With
  // the first input refused it is empty and nothing is sent.
  common::Result<std::vector<db::Folder>> stored = InsertByLevel(db_, rows, check);
  // A failed insert outranks a refusal: the caller then learns that storing failed, not which
  // input was bad.
  if (!stored) return InsertFailure(logger_, stored.error());
  if (refused) return refused;
  return stored;
}

// Draws from the sequence that belongs to the table's own `id` column, so a later insert that
// takes its default does not get one of these numbers. PostgreSQL does not hand sequence values
// back, so identifiers that stay unused leave gaps.
common::Result<std::vector<types::ID>> PostgresFolderRepo::ReserveIDs(std::size_t count) const {
  std::vector<types::ID> ids;
  if (count == 0) return ids;
  // This method queries the handle directly instead of through `db::ToModel`, so it has to test
  // for a missing connection itself.
  if (db_ == nullptr) return db::NoConnectionError();
  auto rows = db_->Query(kReserveFolderIDs, {Value::Int(static_cast<std::int64_t>(count))});
  if (!rows) {
    logger_.Error("Postgred errored while trying to add a new folder", {core::logger::Err(rows.error())});
    return common::NewError(kShownInternal, "something went wrong while adding the new folder");
  }
  ids.reserve(rows->Size());
  // The query orders its result, so the identifiers are ascending. A cell without a value reads as
  // "0", the zero identifier.
  for (std::size_t i = 0; i < rows->Size(); ++i) ids.emplace_back(rows->At(i, 0).value_or("0"));
  return ids;
}

// Builds a row without storing it, though checking the grants can ask the belongs-to store. The
// lists are converted first, grants before headers, parameters and variables, and the first one
// that fails decides the error.
common::Result<db::Folder> PostgresFolderRepo::toRow(const types::ID& workspace_id, const types::ID& user_id,
                                                     const types::FolderInput& input) const {
  auto grants = toGrants(workspace_id, input.Grants);
  if (!grants) return grants.error();
  auto headers = toHeaders(input.Headers);
  if (!headers) return headers.error();
  auto user_headers = toHeaders(input.UserHeaders);
  if (!user_headers) return user_headers.error();
  auto params = toParams(input.Params);
  if (!params) return params.error();
  auto user_params = toParams(input.UserParams);
  if (!user_params) return user_params.error();
  // With no existing list and no overwrite flag, `toVariables` starts from an empty list, so only
  // the given inputs count. Repeats of a name within them still fold into one variable.
  auto variables = toVariables(input.Variables, std::nullopt, types::VariableScope::WORKSPACE, std::nullopt);
  if (!variables) return variables.error();
  auto user_variables = toVariables(input.UserVariables, std::nullopt, types::VariableScope::USER, std::nullopt);
  if (!user_variables) return user_variables.error();

  db::Folder row;
  // A proxy can be refused, so its failure is tested before its value is moved into the row.
  // Authentication is converted in the same step and reports no failure.
  ToProxyResult proxy = proxy_repo_->ToProxy(input.Proxy.get());
  if (proxy.failure) return proxy.failure;
  SetRunSettings(row, input, UnixMillis(clock_->Now()), std::move(proxy.proxy),
                 authentication_repo_.ToAuthentication(input.Authentication.get()));

  row.WorkspaceID = workspace_id;
  row.Name = input.Name;
  row.Type = input.Type;
  row.Grants = std::move(grants).value();
  row.Headers = Values(*headers);
  row.Params = Values(*params);
  row.Variables = variables->has_value() ? Values(**variables) : types::List<types::Variable>(std::in_place);
  // The three per-user maps are made present but empty, which is needed before the lines below may
  // index into them.
  row.UserHeaders.emplace();
  row.UserParams.emplace();
  row.UserVariables.emplace();
  // An entry is made only for a list that holds something, so a user without own headers has no
  // key in the map and `EntryOf` answers null for them. Parameters and variables do the same.
  if (!user_headers->empty()) (*row.UserHeaders)[user_id.Raw()] = Values(*user_headers);
  if (!user_params->empty()) (*row.UserParams)[user_id.Raw()] = Values(*user_params);
  if (*user_variables && !(*user_variables)->empty()) (*row.UserVariables)[user_id.Raw()] = Values(**user_variables);
  // Only a private folder gets an owner. `ByParams` depends on this: for a given user it returns
  // the rows without owner and the user's own.
  if (input.Type == FolderType::USER_REQUEST) row.UserID = user_id;
  // An absent parent and a zero one mean the same, a top folder, and both leave the row's parent
  // unset.
  if (input.ParentFolderID && !input.ParentFolderID->IsZero()) row.ParentID = *input.ParentFolderID;
  return row;
}

// Checks the parents of a whole batch with one read: a first pass gathers the parents from outside
// the batch, a second one goes through the rows in order. At the first refused row `rows` is cut
// to those before it, so the caller can store what remains without looking at the reason.
common::Failure PostgresFolderRepo::validateParents(const types::ID& workspace_id, const types::ID& user_id,
                                                    std::vector<db::Folder>& rows) const {
  // A parent among the rows before is stored before its child; any other is read.
  std::unordered_set<std::string> earlier;
  // Rows 10 under 5, 11 under 10 and 12 under 5 gather only 5: it is taken once, and 10 stands
  // earlier in the batch.
  std::vector<types::ID> parent_ids;
  for (const db::Folder& row : rows) {
    if (!row.ParentID.IsZero() && !earlier.contains(row.ParentID.Raw())) AddOnce(parent_ids, row.ParentID);
    if (!row.ID.IsZero()) earlier.insert(row.ID.Raw());
  }
  // With top folders and parents inside the batch alone there is nothing to read, and no row is
  // refused.
  if (parent_ids.empty()) return {};
  common::Err::Ref failed = common::E(ErrXFolderRepo, ErrXFolderRepoValidateParentFolderID);
  // The read is limited to the workspace, so a parent from another one is missing from the result
  // and refused as not found. A failed read is not returned here but handled in the loop, so that
  // it cuts `rows` too.
  auto parents =
      db::ToModel(db_).Of<db::Folder>().Where(db::IDIn("id", parent_ids)).Where(db::IDIs("workspace_id", workspace_id)).Select();
  // The second pass must again know only the rows before the current one, so the set is filled
  // anew.
  earlier.clear();
  for (std::size_t at = 0; at < rows.size(); ++at) {
    const db::Folder& row = rows[at];
    common::Failure refused;
    // After a failed read this holds for the very first row, so `rows` becomes empty and `AddMany`
    // inserts nothing.
    if (!parents) {
      refused = failed->UnexpectedError()->Postgres(parents.error());
    } else if (!row.ParentID.IsZero() && !earlier.contains(row.ParentID.Raw())) {
      const auto parent = std::find_if(parents->begin(), parents->end(),
                                       [&](const db::Folder& stored) { return stored.ID == row.ParentID; });
      // A parent that was not read is passed as null, which `CheckParent` turns into the not-found
      // refusal.
      refused = CheckParent(failed, parent == parents->end() ? nullptr : &*parent, row.ParentID, row.Type, user_id);
    }
    if (refused) {
      // `at` is the index of the refused row, so that row and those after it go and the ones
      // before it stay: a refusal at index 2 leaves rows 0 and 1.
      rows.resize(at);
      return InvalidInput("%s", refused.Text());
    }
    if (!row.ID.IsZero()) earlier.insert(row.ID.Raw());
  }
  return {};
}

// Each field that is set adds one condition and a row must meet them together; a zero or empty
// field adds none. Without a workspace the read therefore spans workspaces, and `FolderID`
// together with `FolderIDs` gives only what both name.
common::Result<std::vector<db::Folder>> PostgresFolderRepo::ByParams(const FoldersByParamsInput& params) const {
  common::Err::Ref failed = common::E(ErrXFolderRepo, ErrXFolderRepoByParams)->WorkspaceID(params.WorkspaceID);
  auto query = db::ToModel(db_).Of<db::Folder>();
  if (!params.WorkspaceID.IsZero()) query.Where(db::IDIs("workspace_id", params.WorkspaceID));
  if (!params.Types.empty()) {
    std::vector<std::string> types;
    for (const FolderType& type : params.Types) types.push_back(type.String());
    query.Where(Cond::In("type", Value::TextArray(types)));
  }
  if (!params.FolderID.IsZero()) query.Where(db::IDIs("id", params.FolderID));
  if (!params.FolderIDs.empty()) query.Where(db::IDIn("id", params.FolderIDs));
  // Rows without owner are shared folders and stay in the result; another user's private folders
  // drop out. Without a user no owner condition is set, so callers such as `Delete` compare the
  // owner themselves.
  if (!params.UserID.IsZero()) {
    query.Where(Cond::Or({Cond::IsNull("user_id"), db::IDIs("user_id", params.UserID)}));
  }
  if (!params.Columns.empty()) query.Columns(params.Columns);
  auto rows = query.Select();
  if (!rows) return failed->UnexpectedError()->Postgres(rows.error());
  // With chosen columns the rows go out as read. Completing them would take a column that was not
  // asked for as a missing value, and would for instance work out a sort number from a creation
  // time that was never read.
  if (!params.Columns.empty()) return std::move(*rows);
  // `completeRows` returns a reference to the same vector, so the move is what saves a copy of the
  // rows.
  return std::move(completeRows(*rows));
}

// Reads the folder first to decide whether this user may delete it, then lets one statement mark
// the whole tree, so no part of it is marked without the rest.
common::Failure PostgresFolderRepo::Delete(const types::ID& workspace_id, const types::ID& user_id,
                                           const types::ID& folder_id) const {
  // Built once for three cases: a zero identifier, no such folder, and another user's private
  // folder. The last gets the same answer, so the caller cannot tell that the folder exists.
  const common::Failure folder_not_found =
      common::NewError(ErrorClassNotFound, "could not find a folder with id of %s", folder_id);
  common::Err::Ref failed = common::E(ErrXFolderRepo, ErrXFolderRepoDelete)->WorkspaceID(workspace_id);

  // The identifier "0" would set no condition on the read and name every folder of the workspace.
  if (folder_id.IsZero()) return failed->Wrap(folder_not_found);
  auto found = ByParams(InWorkspace(workspace_id, folder_id));
  if (!found) return failed->Wrap(found.error());
  if (found->empty()) return failed->Wrap(folder_not_found);
  // A reference into `found`, which has to stay in place until the checks below are done.
  const db::Folder& folder = found->front();
  if (folder.Type == FolderType::USER_REQUEST && folder.UserID != user_id) return failed->Wrap(folder_not_found);

  // A folder without grants is open to the members who get this far. Once it has some, one must be
  // for the workspace or for this very user; role and team grants do not count here, so a folder
  // with only those is refused.
  bool allowed = !folder.Grants || folder.Grants->empty();
  if (folder.Grants) {
    for (const types::Grant& grant : *folder.Grants) {
      allowed = allowed || grant.Scope == types::GrantScope::WORKSPACE ||
                (grant.Scope == types::GrantScope::USER && grant.ID == user_id);
    }
  }
  if (!allowed) {
    return failed->Wrap(common::Errorf("you do not have permission to delete folder with id %s", folder_id));
  }

  pg::Executor* exec = db::ToModel(db_).Executor();
  if (exec == nullptr) return failed->Wrap(db::NoConnectionError());
  // The order of the values is fixed by the statement: `$1` is the folder and `$2` the workspace.
  // The number of changed rows is not looked at, so a folder deleted in the meantime still counts
  // as success.
  auto deleted = exec->Exec(kDeleteFolderTree, {Value::ID(folder_id), Value::ID(workspace_id)});
  if (!deleted) return failed->Wrap(deleted.error());
  return {};
}

// Collects all descendants of a folder from a flat list, each parent before its children. From 2
// under 1, 3 under 1 and 4 under 2, the call for 1 gives 2, 4, 3. The stack is a vector, so a deep
// tree does not use up the call stack. Every level scans the list, so the time grows with the
// square of its length.
std::vector<db::Folder> PostgresFolderRepo::FilterByParentID(const types::ID& parent_id,
                                                             const std::vector<db::Folder>& rows) const {
  std::vector<db::Folder> taken;
  // Top folders have a zero parent, so a zero identifier would otherwise look like the parent of
  // them all; it gives an empty list.
  if (parent_id.IsZero()) return taken;
  // Marks rows by position. A row is taken at most once, which is what ends the walk when parent
  // links form a cycle.
  std::vector<bool> used(rows.size(), false);
  // A pre-order walk: each level resumes its scan of the list after the child it descended into.
  struct Level {
    types::ID parent;
    std::size_t next;
  };
  std::vector<Level> stack{{parent_id, 0}};
  while (!stack.empty()) {
    // This reference is invalid once `push_back` below makes the stack grow. The inner loop
    // therefore tests `descended` before `level.next`, and nothing reads `level` after the push.
    Level& level = stack.back();
    bool descended = false;
    while (!descended && level.next < rows.size()) {
      const std::size_t row_idx = level.next++;
      const db::Folder& row = rows[row_idx];
      // The last test leaves out the starting folder, which a cycle would otherwise list among its
      // own descendants.
      if (used[row_idx] || row.ParentID.IsZero() || row.ParentID != level.parent || row.ID == parent_id) continue;
      used[row_idx] = true;
      taken.push_back(row);
      // The scan for the child's own children starts again at 0, because they may stand before it
      // in the list.
      stack.push_back(Level{row.ID, 0});
      descended = true;
    }
    if (!descended) stack.pop_back();
  }
  return taken;
}

// The first match in list order wins, so the order of `nodes` matters when several could match.
// Null elements are skipped, and null is returned when nothing matches.
types::XFolder::Ref PostgresFolderRepo::FindMatch(const std::vector<types::XFolder::Ref>& nodes,
                                                  std::string_view path) const {
  for (const types::XFolder::Ref& node : nodes) {
    if (node != nullptr && node->Match(path)) return node;
  }
  return nullptr;
}

// Turns a node of the tree, not a stored row, into a folder record. The parts that can be refused
// are converted before the record is made, so a failure leaves nothing half filled.
common::Result<std::shared_ptr<types::Folder>> PostgresFolderRepo::ToFolder2(const types::XFolder& node) const {
  std::shared_ptr<types::Authentication> authentication = authentication_repo_.ToAuthentication(node.Auth().get());
  ToProxyResult proxy = proxy_repo_->ToProxy(node.Proxy().get());
  if (proxy.failure) return proxy.failure;
  auto headers = toHeaders(node.Headers());
  if (!headers) return headers.error();
  auto params = toParams(node.QueryParams());
  if (!params) return params.error();
  auto variables = toVariables(node.Variables(), std::nullopt, types::VariableScope::WORKSPACE, std::nullopt);
  if (!variables) return variables.error();

  auto folder = std::make_shared<types::Folder>();
  folder->ID = RecordID(node);
  folder->Name = node.Name();
  // A node carries neither type, creation time nor grants, so the record gets fixed values for
  // them: a shared folder, created now, with a grant list that is present but empty.
  folder->Type = types::FolderType::WORKSPACE_REQUEST;
  folder->CreatedAt = clock_->Now();
  folder->Grants.emplace();
  folder->UserHeaders.emplace();
  folder->Headers = std::move(headers).value();
  folder->Params = std::move(params).value();
  folder->Variables = std::move(variables).value();
  folder->Authentication = std::move(authentication);
  folder->Proxy = std::move(proxy.proxy);
  folder->SortNumber = node.SortNumber();
  folder->ExecutionMode = types::FolderExecutionMode::NOT_SET;
  folder->BeforeScript = node.BeforeScript();
  folder->AfterScript = node.AfterScript();
  folder->Timeout = node.Timeout();
  folder->Delay = node.Delay();
  folder->AllocatedMemory = node.AllocatedMemory();
  folder->SSLVerification = node.SSLVerification();
  folder->FollowRedirects = node.FollowRedirects();
  folder->MaxRedirects = node.MaxRedirects();
  folder->History = node.History();
  folder->Granted = true;

  // The parent is a small record with identifier, name and type only. Its own parent is not filled
  // in, so the cost does not grow with the depth of the tree.
  if (const types::XFolder::Ref parent = node.Parent(); parent != nullptr) {
    folder->Parent = std::make_shared<types::Folder>();
    folder->Parent->ID = RecordID(*parent);
    folder->Parent->Name = parent->Name();
    folder->Parent->Type = types::FolderType::WORKSPACE_REQUEST;
  }
  return folder;
}

// The arrow stands between names, not before the first: three names give two arrows, one name
// gives none and an empty list gives an empty path.
std::string PostgresFolderRepo::ToPath(const std::vector<std::string>& names) const {
  std::string path;
  for (std::size_t idx = 0; idx < names.size(); ++idx) {
    if (idx > 0) path += "\u2192";
    path += common::Slug(names[idx]);
  }
  return path;
}

common::Result<std::vector<std::shared_ptr<types::Header>>> PostgresFolderRepo::toHeaders(
    const types::List<std::shared_ptr<types::HeaderInput>>& inputs) const {
  return ConvertAll<types::Header>(inputs, [this](const types::HeaderInput* input) { return toHeader(input); });
}

// The null test comes first because `ConvertAll` passes null elements through. The status is
// checked here, so a header that gets through has a valid one; name and value are taken as they
// are.
common::Result<std::shared_ptr<types::Header>> PostgresFolderRepo::toHeader(const types::HeaderInput* input) const {
  if (input == nullptr) return InvalidInput("nil header input was provided");
  if (!input->Status.IsValid()) return InvalidInput("'%s' is not a valid header status", input->Status.String());
  return std::make_shared<types::Header>(types::Header{input->Name, input->Value, input->Status});
}

common::Result<std::vector<std::shared_ptr<types::QueryParam>>> PostgresFolderRepo::toParams(
    const types::List<std::shared_ptr<types::QueryParamInput>>& inputs) const {
  return ConvertAll<types::QueryParam>(inputs, [this](const types::QueryParamInput* input) { return toParam(input); });
}

// Defaults are put in before the checks, so an absent state or scope passes and only a given
// invalid one is refused. An absent value becomes an empty text, and the type is fixed to that of
// folder parameters.
common::Result<std::shared_ptr<types::QueryParam>> PostgresFolderRepo::toParam(
    const types::QueryParamInput* input) const {
  if (input == nullptr) return InvalidInput("nil param input was provided");
  const types::QueryParamState state = input->State.value_or(types::QueryParamState::INCLUDED);
  if (!state.IsValid()) return InvalidInput("'%s' is not a valid param state", state.String());
  const types::QueryParamScope scope = input->Scope.value_or(types::QueryParamScope::WORKSPACE);
  if (!scope.IsValid()) return InvalidInput("'%s' is not a valid param scope", scope.String());
  return std::make_shared<types::QueryParam>(
      types::QueryParam{input->Name, input->Value.value_or(""), scope, state, types::QueryParamType::FOLDER});
}

// Applies the inputs to a list in order. With `overwrite_existing` false it starts from
// `existing`, otherwise from nothing. From a=1 and b=2, the inputs a without value, b=3 and c=4
// give b=3 and c=4 when nothing is overwritten.
common::Result<types::List<std::shared_ptr<types::Variable>>> PostgresFolderRepo::toVariables(
    const types::List<std::shared_ptr<types::VariableInput>>& inputs,
    const types::List<std::shared_ptr<types::Variable>>& existing, types::VariableScope scope,
    std::optional<bool> overwrite_existing) const {
  // No flag means overwrite, so a caller has to pass false to keep variables that the inputs do
  // not name.
  const bool overwrite = overwrite_existing.value_or(true);
  // No inputs clear the list when overwriting. Otherwise `existing` comes back unchanged, and that
  // can be an absent list, so callers test the result before reading it.
  if (!inputs || inputs->empty()) {
    if (overwrite) return types::List<std::shared_ptr<types::Variable>>(std::in_place);
    return existing;
  }
  std::vector<std::shared_ptr<types::Variable>> variables;
  // Copies the pointers, not the variables, so the assignment of a value below changes the
  // caller's objects. `addConvertedSets` therefore passes fresh copies made by `Shared`.
  if (!overwrite && existing) variables = *existing;

  for (std::size_t idx = 0; idx < inputs->size(); ++idx) {
    const std::shared_ptr<types::VariableInput>& input = (*inputs)[idx];
    if (input == nullptr) return common::Errorf("provided input at index %d is nil", idx);
    // Names are compared without surrounding blanks on both sides, so " token " and "token" are
    // one variable. The view points into the input's name, which outlives this turn of the loop.
    const std::string_view name = common::TrimBlanks(input->Name);
    auto named = [name](const std::shared_ptr<types::Variable>& variable) {
      return variable != nullptr && common::TrimBlanks(variable->Name) == name;
    };
    // An input without a value is a removal: it takes out all variables of that name, even one
    // that an earlier input of the same call added. A name that is not there is no error.
    if (!input->Value) {
      variables.erase(std::remove_if(variables.begin(), variables.end(), named), variables.end());
      continue;
    }
    // Every variable of that name gets the new value, while its state and scope stay as they were.
    // Two inputs of one name, a=1 and then a=2, leave a single a=2.
    bool matched = false;
    for (const std::shared_ptr<types::Variable>& variable : variables) {
      if (!named(variable)) continue;
      variable->Value = *input->Value;
      matched = true;
    }
    if (!matched) variables.push_back(toVariable(*input, scope));
  }
  return types::List<std::shared_ptr<types::Variable>>(std::move(variables));
}

std::shared_ptr<types::Variable> PostgresFolderRepo::toVariable(const types::VariableInput& input,
                                                                types::VariableScope scope) const {
  // Starts as an included folder variable. The state changes only when the input gives one, while
  // the scope is set from the argument. The name is stored with its blanks, since comparisons trim
  // it anyway.
  auto variable = std::make_shared<types::Variable>(types::Variable{
      "", "", types::VariableScope::WORKSPACE, types::VariableState::INCLUDED, types::VariableType::FOLDER});
  variable->Name = input.Name;
  variable->Value = input.Value.value_or("");
  if (input.State) variable->State = *input.State;
  variable->Scope = scope;
  return variable;
}

// Works in two passes, because a row may come before its parent: first a node for each distinct
// identifier, then the links. The nodes get name, identifier and parent; the rows' other settings
// are not copied.
std::vector<types::XFolder::Ref> PostgresFolderRepo::ToFolder(const std::vector<db::Folder>& rows) const {
  std::vector<types::XFolder::Ref> nodes;
  // Runs parallel to `nodes`: `kept[i]` is the row that `nodes[i]` was made from. The pointers
  // lead into `rows`, which does not change here.
  std::vector<const db::Folder*> kept;
  std::map<std::string, types::XFolder::Ref> by_id;
  for (const db::Folder& row : rows) {
    // The first row of an identifier wins; without this the later one would become a second node
    // that no child can be linked to.
    if (by_id.count(row.ID.Raw()) > 0) continue;
    types::XFolder::Ref node = NewCorvantisFolder(row.Name)->WithID(row.ID);
    by_id.emplace(row.ID.Raw(), node);
    nodes.push_back(node);
    kept.push_back(&row);
  }
  for (std::size_t node_idx = 0; node_idx < nodes.size(); ++node_idx) {
    const db::Folder& row = *kept[node_idx];
    if (row.ParentID.IsZero()) continue;
    auto parent = by_id.find(row.ParentID.Raw());
    // A parent that is not among the rows leaves the node a top folder, so part of a tree can be
    // converted on its own.
    if (parent == by_id.end()) continue;
    // Links made so far form no cycle, so this walk ends; it meets the node when the link would
    // close one.
    bool closes_cycle = false;
    // With 1 under 2 and 2 under 1, the first link puts 1 under 2. For the second, the walk from 1
    // reaches 2, so 2 stays a top folder. A row that is its own parent is caught at the first
    // step.
    for (types::XFolder::Ref up = parent->second; up != nullptr && !closes_cycle; up = up->Parent()) {
      closes_cycle = up == nodes[node_idx];
    }
    if (!closes_cycle) nodes[node_idx]->WithParent(parent->second);
  }
  // Has to follow the linking, as the order depends on each node's level. The temporary sorts
  // `nodes` itself through the reference it holds.
  XFolderByParent(nodes).Sort();
  return nodes;
}

// Makes the record as one user sees it: the shared parts of the row and, from the per-user
// columns, only this user's entries. Lists are copied item by item, while authentication and proxy
// are the same objects the row points to.
std::shared_ptr<types::Folder> PostgresFolderRepo::ToModel(const types::ID& user_id, const db::Folder& row) const {
  auto folder = std::make_shared<types::Folder>();
  folder->Storage = types::Storage::CORVANTIS_CLOUD;
  folder->ID = row.ID;
  folder->Name = row.Name;
  folder->Type = row.Type;
  folder->CreatedAt = row.CreatedAt;
  if (row.Grants) folder->Grants = Shared(row.Grants);
  folder->Headers = Shared(row.Headers);
  folder->Authentication = row.Authentication;
  folder->SortNumber = row.SortNumber;
  folder->ExecutionMode = row.ExecutionMode;
  folder->Proxy = row.Proxy;
  folder->BeforeScript = row.BeforeScript;
  folder->AfterScript = row.AfterScript;
  folder->Timeout = row.Timeout;
  folder->Delay = row.Delay;
  folder->AllocatedMemory = row.AllocatedMemory;
  folder->SSLVerification = row.SSLVerification;
  folder->FollowRedirects = row.FollowRedirects;
  folder->MaxRedirects = row.MaxRedirects;
  folder->History = row.History;
  // The user's headers stay in a field of their own, which is left unset without an entry.
  // Variables and parameters are instead appended to the shared ones below, so they cannot be told
  // apart by field.
  if (const types::List<types::Header>* own = EntryOf(row.UserHeaders, user_id); own != nullptr) {
    folder->UserHeaders = Shared(*own);
  }
  folder->Variables = SharedThenOwn(row.Variables, row.UserVariables, user_id);
  folder->Params = SharedThenOwn(row.Params, row.UserParams, user_id);
  if (!row.ParentID.IsZero()) folder->ParentID = row.ParentID;
  // Repeats two of the fallbacks of `completeRow`, because a row can come here without having
  // passed through it, such as the result of `Add`. A row created at 1700000000.123 s without sort
  // number gets 1700000000123000.
  if (!folder->ExecutionMode.IsValid()) folder->ExecutionMode = types::FolderExecutionMode::NOT_SET;
  if (folder->SortNumber == 0) folder->SortNumber = CreationSortNumber(row.CreatedAt);
  return folder;
}

// The records keep the order of the rows, one for each.
common::Result<std::vector<std::shared_ptr<types::Folder>>> PostgresFolderRepo::ToModels(
    const types::ID& user_id, const std::vector<db::Folder>& rows) const {
  std::vector<std::shared_ptr<types::Folder>> folders;
  folders.reserve(rows.size());
  for (const db::Folder& row : rows) folders.push_back(ToModel(user_id, row));
  return folders;
}

namespace {

using types::UpdateFolderInput;

// The value a plain column takes from a field that is given; none when the field's value is one
// the update leaves alone.
std::optional<Value> TrimmedTextValue(const std::string& text) {
  return Value::Text(std::string(common::TrimBlanks(text)));
}
// Scripts keep their blanks, unlike the name, which goes through `TrimmedTextValue`.
std::optional<Value> TextValue(const std::string& text) { return Value::Text(text); }
// Writes the number whatever it is. A sort number of 0 is stored, and `completeRow` then shows the
// creation time for it.
std::optional<Value> IntValue(std::int64_t number) { return Value::Int(number); }
// A limit of 0 or less gives none, so the column keeps its stored value instead of being set to
// it.
std::optional<Value> PositiveIntValue(std::int64_t number) {
  if (number <= 0) return std::nullopt;
  return Value::Int(number);
}
std::optional<Value> FloatValue(double number) { return Value::Float(number); }
template <class E>
std::optional<Value> EnumText(const E& value) {
  return Value::Text(value.String());
}
// An invalid setting leaves the column as it is and raises no error, so an update that holds
// nothing else counts as empty.
template <class E>
std::optional<Value> ValidEnumText(const E& value) {
  if (!value.IsValid()) return std::nullopt;
  return Value::Text(value.String());
}

// The value of the field `Member` through `Convert`; none when the field is absent.
template <auto Member, auto Convert>
std::optional<Value> Given(const UpdateFolderInput& input) {
  // The member and the converter are template arguments, so each use is an ordinary function whose
  // address fits the constant tables below. A new plain column needs only one more table row.
  const auto& field = input.*Member;
  if (!field) return std::nullopt;
  return Convert(*field);
}

// A column an update writes straight from one field of the input.
struct PlainColumn {
  std::string_view column;
  std::optional<Value> (*value)(const UpdateFolderInput& input);
};

// The plain columns written before the converted ones, and those written after them.
constexpr PlainColumn kSettingColumns[] = {
    {"name", Given<&UpdateFolderInput::Name, TrimmedTextValue>},
    {"sort_number", Given<&UpdateFolderInput::SortNumber, IntValue>},
    {"execution_mode", Given<&UpdateFolderInput::ExecutionMode, EnumText<types::FolderExecutionMode>>},
    {"ssl_verification", Given<&UpdateFolderInput::SslVerification, ValidEnumText<types::SSLVerification>>},
    {"follow_redirects", Given<&UpdateFolderInput::FollowRedirects, ValidEnumText<types::FollowRedirects>>},
    {"max_redirects", Given<&UpdateFolderInput::MaxRedirects, PositiveIntValue>},
    {"history", Given<&UpdateFolderInput::History, ValidEnumText<types::HistoryBehaviour>>},
    {"allocated_memory", Given<&UpdateFolderInput::AllocatedMemory, IntValue>},
};
constexpr PlainColumn kScriptColumns[] = {
    {"before_script", Given<&UpdateFolderInput::BeforeScript, TextValue>},
    {"after_script", Given<&UpdateFolderInput::AfterScript, TextValue>},
    {"timeout", Given<&UpdateFolderInput::Timeout, FloatValue>},
    {"delay", Given<&UpdateFolderInput::Delay, FloatValue>},
};

// A column whose function gives none adds nothing. `Update` relies on that: an empty `sets` tells
// it that there is no column to write.
template <std::size_t N>
void AddPlainSets(std::vector<Set>& sets, const PlainColumn (&columns)[N], const UpdateFolderInput& input) {
  for (const PlainColumn& column : columns) {
    if (std::optional<Value> value = column.value(input)) sets.push_back(Set::Value(column.column, std::move(*value)));
  }
}

// Appends the JSON column `column` holding `value`.
template <class T>
common::Failure AddJsonSet(std::vector<Set>& sets, std::string_view column, const T& value) {
  // Converts before it appends, so a failure leaves `sets` as it was.
  auto json = JsonValue(value);
  if (!json) return json.error();
  sets.push_back(Set::Value(column, std::move(*json)));
  return {};
}

// Appends the merge of the caller's own entry `list` into the per-user column `column`.
template <class T>
common::Failure AddOwnEntrySet(std::vector<Set>& sets, std::string_view column, const types::ID& user_id,
                               std::vector<T> list) {
  // Uses a merge where `AddJsonSet` replaces the whole value, since the column also holds the
  // entries of other users. An empty `list` still adds its assignment.
  auto entry = UserEntry(user_id, std::move(list));
  if (!entry) return entry.error();
  sets.push_back(Set::JsonMerge(column, std::move(*entry)));
  return {};
}

// Gives one wording for a folder that is gone and for another user's private folder, so the answer
// does not show which it was.
common::Failure FolderNotFound(const types::ID& folder_id) {
  return common::NewError(ErrorClassNotFound, "folder '%s' not found.", folder_id);
}

common::Failure UpdateFailed(const types::ID& folder_id) {
  return common::NewError("something went wrong while updating folder '%s'", folder_id);
}

common::Failure MoveFailed(const core::logger::Logger& logger, const types::ID& folder_id,
                           const common::Failure& cause) {
  // The cause goes to the log alone; the caller gets the general text of `UpdateFailed`.
  logger.Error(common::Sprintf("error while updating parentFolderId for folder '%s'", folder_id.Raw()),
               {core::logger::Err(cause)});
  return UpdateFailed(folder_id);
}

// The refusals of a move, made before anything is written: another user's private folder, the
// folder itself as its parent and a parent that is another user's private folder.
common::Failure RefuseMove(const XFolderRepo& folders, const core::logger::Logger& logger,
                           const types::ID& workspace_id, const types::ID& user_id, const types::ID& folder_id,
                           const db::Folder& stored, const types::ID& parent_id) {
  // Stands before the test for a zero parent, so that moving another user's private folder to the
  // top is refused as well.
  if (stored.Type == FolderType::USER_REQUEST && stored.UserID != user_id) return FolderNotFound(folder_id);
  if (parent_id.IsZero()) return {};
  if (parent_id == folder_id) return InvalidInput("folder '%s' cannot be moved under itself", folder_id);
  // A parent that does not exist gives an empty list and passes here; the belongs-to check in
  // `updateParentFolderId` decides on it. A failed read is reported as a failed move.
  auto parent = folders.ByParams(InWorkspace(workspace_id, parent_id));
  if (!parent) return MoveFailed(logger, folder_id, parent.error());
  for (const db::Folder& candidate : *parent) {
    if (candidate.Type == FolderType::USER_REQUEST && candidate.UserID != user_id) {
      return InvalidInput("provided parent folder does not belong to user %s", user_id);
    }
  }
  return {};
}

// The column update of a live folder of the workspace that is not another user's private one. The
// owner condition needs more than the query builder's conditions say, so the statement is written
// here around the builder's assignments.
common::Result<db::query_internal::Statement> OwnedFolderUpdate(const types::ID& workspace_id,
                                                                const types::ID& user_id,
                                                                const types::ID& folder_id,
                                                                const std::vector<Set>& sets) {
  // The assignments bind their values first, so the three conditions take the numbers after them:
  // when the assignments bind two values, the folder is the third, the workspace the fourth and
  // the owner the fifth. Changing the order of the `Bind` calls is harmless as long as each
  // returned placeholder is used for its own condition.
  db::query_internal::Statement st;
  auto assignments = db::query_internal::SetClause(db::TableOf<db::Folder>(), sets, st);
  if (!assignments) return assignments.error();
  const std::string id = st.Bind(Value::ID(folder_id));
  const std::string workspace = st.Bind(Value::ID(workspace_id));
  const std::string owner = st.Bind(OwnerValue(user_id));
  // Values enter the text only as placeholders. `IS DISTINCT FROM` also lets a row with a null
  // type through, which `<>` would not. With a null owner the comparison is not true in SQL, so no
  // private folder matches.
  st.sql = "UPDATE \"folders\" SET " + *assignments + " WHERE \"folders\".\"id\" = " + id +
           " AND \"folders\".\"workspace_id\" = " + workspace +
           " AND \"folders\".\"deleted_at\" IS NULL AND (\"folders\".\"type\" IS DISTINCT FROM 'USER_REQUEST' OR "
           "\"folders\".\"user_id\" = " + owner + ")" + db::query_internal::ReturningAll(db::TableOf<db::Folder>());
  return st;
}

}  // namespace

// Goes from checks to writes: input, stored folder, refusals of a move, conversion of the columns,
// then the move and last the column update. The returned row is completed like the rows of
// `ByParams`.
common::Result<db::Folder> PostgresFolderRepo::Update(const types::ID& workspace_id, const types::ID& user_id,
                                                      const types::ID& folder_id,
                                                      const types::UpdateFolderInput* input) const {
  if (input == nullptr) {
    return common::NewError(ErrorClassNotAllowed, "missing input. folder '%s' cannot be updated.", folder_id);
  }
  if (common::Failure refused = validator_->ValidateStruct(*input)) {
    return common::NewError(ErrorClassNotAllowed, "folder '%s' cannot be updated: %s", folder_id, refused.Text());
  }
  auto found = ByParams(InWorkspace(workspace_id, folder_id));
  if (!found) {
    return common::NewError(ErrorClassNotAllowed, "folder '%s' cannot be updated: %s", folder_id, found.error().Text());
  }
  // As in `Delete`, "0" names no folder rather than all of them.
  if (folder_id.IsZero() || found->empty()) {
    return common::NewError(ErrorClassNotFound, "folder '%s' not found", folder_id);
  }
  // The state before the update. It tells the owner for the move and supplies the variables that
  // new ones are merged with. It is a reference into `found`.
  const db::Folder& stored = found->front();

  // A move writes before the column update does, so its refusals come before anything is written.
  if (input->ParentFolderID) {
    if (common::Failure refused =
            RefuseMove(*this, logger_, workspace_id, user_id, folder_id, stored, *input->ParentFolderID)) {
      return refused;
    }
  }

  std::vector<Set> sets;
  // The conversions come before the move is written, so that a bad header or grant refuses the
  // update while the folder is still in its old place.
  AddPlainSets(sets, kSettingColumns, *input);
  if (common::Failure failed = addConvertedSets(sets, workspace_id, user_id, stored, *input)) return failed;
  AddPlainSets(sets, kScriptColumns, *input);

  if (input->ParentFolderID) {
    // Passed on even when zero, which moves the folder to the top; an absent field leaves the
    // place alone.
    auto moved = updateParentFolderId(workspace_id, folder_id, *input->ParentFolderID);
    if (!moved) return MoveFailed(logger_, folder_id, moved.error());
    // A pure move ends here with the row it returned. Without this the update would go on and be
    // refused as empty, though the folder had moved.
    if (sets.empty()) return std::move(completeRow(*moved));
  }
  if (sets.empty()) {
    return common::NewError(ErrorClassNotAllowed, "no update was provided. folder '%s' cannot be updated.", folder_id);
  }

  auto st = OwnedFolderUpdate(workspace_id, user_id, folder_id, sets);
  if (!st) return st.error();
  auto updated = db::ToModel(db_).Raw<db::Folder>(st->sql, st->values);
  if (!updated) {
    // No row can show as an error or, below, as an empty list. Both mean that the folder went away
    // after it was read or is another user's private one.
    if (db::IsErrNoRows(updated.error())) return FolderNotFound(folder_id);
    logger_.Error(common::Sprintf("Postgres errored while updating folder '%s'", folder_id.Raw()),
                  {core::logger::Err(updated.error())});
    return UpdateFailed(folder_id);
  }
  if (updated->empty()) return FolderNotFound(folder_id);
  return std::move(completeRow(updated->front()));
}

// Handles the fields that need conversion or checking first. An absent field leaves its column
// alone, while a present but empty list is written and so clears it. On a failure `sets` may be
// partly filled, so the caller must drop it, as `Update` does.
common::Failure PostgresFolderRepo::addConvertedSets(std::vector<Set>& sets, const types::ID& workspace_id,
                                                     const types::ID& user_id, const db::Folder& stored,
                                                     const types::UpdateFolderInput& input) const {
  if (input.Grants) {
    auto grants = toGrants(workspace_id, input.Grants);
    if (!grants) return grants.error();
    if (common::Failure f = AddJsonSet(sets, "grants", *grants)) return f;
  }
  if (input.Headers) {
    auto headers = toHeaders(input.Headers);
    if (!headers) return headers.error();
    if (common::Failure f = AddJsonSet(sets, "headers", Values(*headers))) return f;
  }
  if (input.Params) {
    auto params = toParams(input.Params);
    if (!params) return params.error();
    if (common::Failure f = AddJsonSet(sets, "params", Values(*params))) return f;
  }
  if (input.UserHeaders) {
    auto headers = toHeaders(input.UserHeaders);
    if (!headers) return headers.error();
    // The dereference holds because `Values` returns a present list even for no headers.
    if (common::Failure f = AddOwnEntrySet(sets, "user_headers", user_id, *Values(*headers))) return f;
  }
  if (input.UserParams) {
    auto params = toParams(input.UserParams);
    if (!params) return params.error();
    if (common::Failure f = AddOwnEntrySet(sets, "user_params", user_id, *Values(*params))) return f;
  }
  if (input.Variables) {
    // `Shared` gives copies, so the merge does not change `stored`. With stored a=1 and input b=2,
    // the column becomes b=2 by default and a=1, b=2 when `OverwriteVariables` is false.
    auto variables = toVariables(input.Variables, Shared(stored.Variables), types::VariableScope::WORKSPACE,
                                 input.OverwriteVariables);
    if (!variables) return variables.error();
    if (common::Failure f =
            AddJsonSet(sets, "variables", *variables ? Values(**variables) : types::List<types::Variable>())) {
      return f;
    }
  }
  if (input.UserVariables) {
    // Only the caller's own variables are merged. A caller without an entry starts from an absent
    // list, which `toVariables` accepts as nothing to keep.
    const types::List<types::Variable>* own = EntryOf(stored.UserVariables, user_id);
    auto variables = toVariables(input.UserVariables, own != nullptr ? Shared(*own) : std::nullopt,
                                 types::VariableScope::USER, input.OverwriteUserVariables);
    if (!variables) return variables.error();
    // Stays empty when the merge gives an absent list, so the caller's entry is written as an
    // empty list in that case.
    std::vector<types::Variable> list;
    if (*variables) list = *Values(**variables);
    if (common::Failure f = AddOwnEntrySet(sets, "user_variables", user_id, std::move(list))) return f;
  }
  if (input.Authentication) {
    auto authentication = authentication_repo_.ToAuthentication(input.Authentication.get());
    if (common::Failure f = AddJsonSet(sets, "authentication", authentication)) return f;
  }
  if (input.Proxy) {
    // As in `toRow`, a refused proxy ends the conversion before its value is used.
    ToProxyResult proxy = proxy_repo_->ToProxy(input.Proxy.get());
    if (proxy.failure) return proxy.failure;
    if (common::Failure f = AddJsonSet(sets, "proxy", proxy.proxy)) return f;
  }
  return {};
}

// Takes one of three ways: to the top, under a folder outside its own subtree, or under one of its
// own descendants, where the children have to be lifted too. It relies on `RefuseMove` having
// refused the folder itself as parent, since `FilterByParentID` does not list the start among the
// descendants.
common::Result<db::Folder> PostgresFolderRepo::updateParentFolderId(const types::ID& workspace_id,
                                                                    const types::ID& folder_id,
                                                                    const types::ID& parent_id) const {
  auto not_found = [&] {
    return common::Errorf("a folder with id '%s' not found under workspace '%s'", folder_id, workspace_id);
  };
  // Takes the model as an argument, so that the same conditions serve on the plain handle and
  // inside the transaction.
  auto the_folder = [&](const db::Model& model) {
    auto query = model.Of<db::Folder>();
    query.Where(db::IDIs("id", folder_id)).Where(db::IDIs("workspace_id", workspace_id));
    return query;
  };
  // Takes the result by value so that the row can be moved out of it. An update that touched no
  // row becomes the not-found failure.
  auto moved_row = [&](common::Result<db::Changed<std::vector<db::Folder>>> moved) -> common::Result<db::Folder> {
    if (!moved) return moved.error();
    if (moved->Rows.empty()) return not_found();
    return std::move(moved->Rows.front());
  };

  // A top folder has no ancestors, so no cycle can arise and neither the parent nor the subtree
  // needs a look.
  if (parent_id.IsZero()) return moved_row(the_folder(db::ToModel(db_)).UpdateSet({Set::Null("parent_id")}));

  if (common::Failure refused = belongs_to_->FoldersBelongsToWorkspace(workspace_id, {parent_id})) return refused;
  // The whole workspace is read because the subtree is worked out in memory from the parent links.
  auto all = ByParams(InWorkspace(workspace_id));
  if (!all) return all.error();
  const std::vector<db::Folder> descendants = FilterByParentID(folder_id, *all);
  const bool into_own_subtree = std::any_of(descendants.begin(), descendants.end(),
                                            [&](const db::Folder& row) { return row.ID == parent_id; });
  // With the new parent outside the subtree, one changed link is enough and the children move
  // along with their folder.
  if (!into_own_subtree) {
    return moved_row(the_folder(db::ToModel(db_)).UpdateSet({Set::Value("parent_id", Value::ID(parent_id))}));
  }

  // The folder's former children take its former place, so that it does not become its own
  // ancestor.
  std::optional<db::Folder> moved;
  // In the chain 1, 2, 3, 4, each under the one before, moving 2 under 4 first sets the parent of
  // 2 to 4 and then gives its child 3 the former parent 1. The chain is then 1, 3, 4, 2. Both
  // writes share a transaction, since between them 2, 3 and 4 form a cycle.
  common::Failure failure = db::InTransaction(db_, [&](pg::Tx& tx) -> common::Failure {
    const db::Model model = db::ToModel(db_, &tx);
    // The former parent is read inside the transaction and before the update, which overwrites it.
    auto current = the_folder(model).SelectOne();
    if (!current) return db::IsErrNoRows(current.error()) ? not_found() : current.error();
    auto row = moved_row(the_folder(model).UpdateSet({Set::Value("parent_id", Value::ID(parent_id))}));
    if (!row) return row.error();
    // When the folder was a top folder, its children become top folders too, which is stored as
    // null and not as a zero identifier.
    const Set former_parent = current->ParentID.IsZero() ? Set::Null("parent_id")
                                                         : Set::Value("parent_id", Value::ID(current->ParentID));
    auto lifted = model.Of<db::Folder>()
                      .Where(db::IDIs("workspace_id", workspace_id))
                      .Where(db::IDIs("parent_id", folder_id))
                      .UpdateSet({former_parent});
    if (!lifted) return lifted.error();
    moved = std::move(*row);
    return {};
  });
  if (failure) return failure;
  // The body fills `moved` as its last step, so it holds a row whenever no failure was returned.
  return std::move(*moved);
}

// The check for a single folder; `validateParents` does it for a batch. Both end in `CheckParent`,
// so their refusals read the same.
common::Failure PostgresFolderRepo::ValidateParentFolderID(const types::ID& workspace_id, const types::ID& user_id,
                                                           const types::ID& parent_id,
                                                           const types::FolderType& folder_type) const {
  if (parent_id.IsZero()) return {};
  common::Err::Ref failed = common::E(ErrXFolderRepo, ErrXFolderRepoValidateParentFolderID);
  auto parent = db::ToModel(db_)
                    .Of<db::Folder>()
                    .Where(db::IDIs("id", parent_id))
                    .Where(db::IDIs("workspace_id", workspace_id))
                    .SelectOne();
  if (!parent) {
    // No row means a refusal the caller can act on, while other errors are failures of the
    // database and are reported as unexpected.
    if (db::IsErrNoRows(parent.error())) return CheckParent(failed, nullptr, parent_id, folder_type, user_id);
    return failed->UnexpectedError()->Postgres(parent.error());
  }
  return CheckParent(failed, &*parent, parent_id, folder_type, user_id);
}

// Fills gaps of a stored row in place and returns the same row. What it puts in is not written
// back, so the table keeps its own values. Sort numbers of 0 and below count as unset here.
db::Folder& PostgresFolderRepo::completeRow(db::Folder& row) const {
  authentication_repo_.CompleteStoredAuthentication(row.Authentication);
  if (row.SortNumber <= 0) row.SortNumber = CreationSortNumber(row.CreatedAt);
  if (!row.ExecutionMode.IsValid()) row.ExecutionMode = types::FolderExecutionMode::NOT_SET;
  if (row.Proxy == nullptr) row.Proxy = proxy_repo_->ToNotSetProxy();
  if (!row.SSLVerification.IsValid()) row.SSLVerification = types::SSLVerification::NOT_SET;
  if (!row.FollowRedirects.IsValid()) row.FollowRedirects = types::FollowRedirects::NOT_SET;
  if (row.MaxRedirects < 0) row.MaxRedirects = 0;
  return row;
}

std::vector<db::Folder>& PostgresFolderRepo::completeRows(std::vector<db::Folder>& rows) const {
  for (db::Folder& row : rows) completeRow(row);
  return rows;
}

// Checks one grant by itself; whether its role, team or user belongs to the workspace is asked
// later in `toGrants`, for all grants together.
common::Result<types::Grant> PostgresFolderRepo::toGrant(const types::GrantInput* input) const {
  if (input == nullptr) return InvalidInput("nil grant input was provided");
  if (input->ID.IsZero()) return InvalidInput("missing `id` for the provided grant");
  if (!input->Scope.IsValid()) return InvalidInput("provided scope '%s' is invalid", input->Scope.String());
  if (input->Permissions) {
    for (const types::Permission& permission : *input->Permissions) {
      // `rfind` with position 0 looks at the start of the text only, so this asks whether the
      // permission begins with the prefix. A prefix further inside the text does not count.
      if (permission.String().rfind("SCENARIO__", 0) != 0) {
        return InvalidInput("provided permission '%s' is invalid. only scenario permissions allowed.",
                            permission.String());
      }
    }
  }
  types::Grant grant;
  grant.Scope = input->Scope;
  grant.ID = input->ID;
  grant.Permissions = input->Permissions;
  return grant;
}

// Converts the grants first and then asks once for roles, once for teams and once for users,
// instead of once for each grant. The grants keep their order and repeats; only the identifiers
// asked about are made unique.
common::Result<std::vector<types::Grant>> PostgresFolderRepo::toGrants(
    const types::ID& workspace_id, const types::List<std::shared_ptr<types::GrantInput>>& inputs) const {
  std::vector<types::Grant> grants;
  std::vector<types::ID> role_ids;
  std::vector<types::ID> team_ids;
  std::vector<types::ID> user_ids;
  if (inputs) {
    for (const std::shared_ptr<types::GrantInput>& input : *inputs) {
      auto grant = toGrant(input.get());
      if (!grant) return grant.error();
      if (grant->Scope == types::GrantScope::ROLE) AddOnce(role_ids, grant->ID);
      if (grant->Scope == types::GrantScope::TEAM) AddOnce(team_ids, grant->ID);
      if (grant->Scope == types::GrantScope::USER) AddOnce(user_ids, grant->ID);
      grants.push_back(std::move(*grant));
    }
  }
  if (!role_ids.empty()) {
    // Built-in roles are taken out before the workspace is asked about the rest. When only
    // built-in ones were named, the question is left out.
    const std::vector<types::ID> custom = WithoutPredefinedRoles(role_repo_.get(), role_ids);
    if (!custom.empty()) {
      if (common::Failure refused = belongs_to_->RoleBelongsToWorkspace(workspace_id, custom)) return refused;
    }
  }
  if (!team_ids.empty()) {
    if (common::Failure refused = belongs_to_->TeamBelongsToWorkspace(workspace_id, team_ids)) return refused;
  }
  if (!user_ids.empty()) {
    if (common::Failure refused = belongs_to_->UserBelongsToWorkspace(workspace_id, user_ids)) return refused;
  }
  return grants;
}

// A null `proxy_repo` or `clock` may be passed on, as the constructor puts in the defaults. The
// logger factory is used only during this call.
std::shared_ptr<PostgresFolderRepo> NewFolderRepo(db::Handle db, std::shared_ptr<common::XValidator> validator,
                                                  std::shared_ptr<XBelongsToRepo> belongs_to,
                                                  std::shared_ptr<XRoleRepo> role_repo,
                                                  const core::logger::XLoggerFactory& logger_factory,
                                                  AuthenticationRepo authentication_repo,
                                                  std::shared_ptr<XProxyRepo> proxy_repo,
                                                  std::shared_ptr<const common::XClock> clock) {
  return std::make_shared<PostgresFolderRepo>(std::move(db), std::move(validator), std::move(belongs_to),
                                              std::move(role_repo), logger_factory.Create("FolderRepo"),
                                              authentication_repo, std::move(proxy_repo), std::move(clock));
}

}  // namespace corvantis::db::repos

// The PostgreSQL role store: the organisation-tree SQL, role checks and changes, predefined roles.

#include "db/repos/role.hpp"

#include <cassert>
#include <string_view>

#include "common/clock.hpp"
#include "common/error.hpp"
#include "common/json-writer.hpp"
#include "common/model/model.hpp"
#include "common/string.hpp"
#include "db/id-conds.hpp"
#include "db/query.hpp"

namespace corvantis::db::repos {
namespace {

using common::ErrorClassInvalidInput;
using common::ErrorClassNotAllowed;
using common::ErrorClassNotFound;
using common::Sprintf;
using core::logger::Err;
using core::logger::Field;

// The roles visible from one workspace or organisation. Parameters: $1 the entity type text
// ("workspace" or "organisation"), $2 its identifier, $3 a role identifier or null, $4 whether
// pre-defined roles count, $5 whether inheritable roles of ancestor organisations count, $6 whether
// roles below the entity count. The organisation walks carry the organisations they visited
// (CYCLE), so a loop in the parent links ends them and each organisation counts once. "r.<columns>"
// stands for the role's columns (`WithRoleColumns`).
constexpr std::string_view kRolesSql = R"sql(
WITH RECURSIVE
entity AS (
  SELECT $1::text AS entity_type,
         $2::bigint AS entity_id,
         CASE WHEN $1::text = 'workspace'
              THEN (SELECT w.organisation_id FROM workspaces w WHERE w.id = $2::bigint AND w.deleted_at IS NULL)
              ELSE $2::bigint
         END AS organisation_id
),
ancestors AS (
  SELECT e.organisation_id AS id, o.parent_id, 0 AS level
    FROM entity e LEFT JOIN organisations o ON o.id = e.organisation_id
   WHERE e.organisation_id IS NOT NULL
  UNION ALL
  SELECT p.id, p.parent_id, a.level + 1
    FROM organisations p JOIN ancestors a ON p.id = a.parent_id
) CYCLE id SET is_cycle USING path,
descendants AS (
  SELECT e.organisation_id AS id, 0 AS level
    FROM entity e
   WHERE e.organisation_id IS NOT NULL
  UNION ALL
  SELECT c.id, d.level + 1
    FROM organisations c JOIN descendants d ON c.parent_id = d.id
) CYCLE id SET is_cycle USING path,
chain AS (SELECT id, level FROM ancestors WHERE NOT is_cycle),
tree AS (SELECT id, level FROM descendants WHERE NOT is_cycle),
tree_workspaces AS (
  SELECT w.id FROM workspaces w
   WHERE w.deleted_at IS NULL AND w.organisation_id IN (SELECT id FROM tree WHERE level >= 1)
)
SELECT r.<columns>,
       CASE
         WHEN r.pre_defined IS TRUE THEN 'PRE_DEFINED'
         WHEN (e.entity_type = 'workspace' AND r.workspace_id = e.entity_id)
           OR (e.entity_type = 'organisation' AND r.organisation_id = e.organisation_id) THEN 'DIRECT'
         WHEN (e.entity_type = 'workspace' AND r.organisation_id IN (SELECT id FROM chain))
           OR (e.entity_type = 'organisation' AND r.organisation_id IN (SELECT id FROM chain WHERE level >= 1))
           THEN 'INHERITED'
         WHEN (r.organisation_id IS NOT NULL AND r.organisation_id IN (SELECT id FROM tree WHERE level >= 1))
           OR (r.workspace_id IS NOT NULL AND r.workspace_id IN (SELECT id FROM tree_workspaces)) THEN 'DESCENDANT'
         ELSE 'UNKNOWN'
       END AS type
  FROM roles r, entity e
 WHERE r.deleted_at IS NULL
   AND ($3::bigint IS NULL OR r.id = $3::bigint)
   AND (($4::boolean AND r.pre_defined IS TRUE)
        OR (e.entity_type = 'workspace' AND r.workspace_id = e.entity_id)
        OR ($5::boolean AND e.entity_type = 'workspace' AND r.organisation_id IN (SELECT id FROM chain)
            AND r.is_workspace_inheritable IS TRUE)
        OR (e.entity_type = 'organisation' AND r.organisation_id = e.organisation_id)
        OR ($5::boolean AND e.entity_type = 'organisation'
            AND r.organisation_id IN (SELECT id FROM chain WHERE level >= 1)
            AND r.is_organisation_inheritable IS TRUE)
        OR ($6::boolean AND r.organisation_id IN (SELECT id FROM tree WHERE level >= 1))
        OR ($6::boolean AND e.entity_type = 'workspace' AND r.workspace_id IN (SELECT id FROM tree_workspaces)))
 ORDER BY r.name
)sql";

// The default role of workspace creators of organisation $1: the live role that the nearest
// organisation naming one names (the climb stops there), else the pre-defined role holding
// 'legacy:owner' with the lowest identifier. The climb carries the organisations it visited, so a
// loop ends it. "r.<columns>" and "<columns>" stand for the role's columns (`WithRoleColumns`).
constexpr std::string_view kDefaultWorkspaceCreatorRoleSql = R"sql(
WITH RECURSIVE
hierarchy AS (
  SELECT o.id, o.parent_id, o.default_workspace_creator_role_id AS role_id, 0 AS level
    FROM organisations o
   WHERE o.id = $1::bigint
  UNION ALL
  SELECT p.id, p.parent_id, p.default_workspace_creator_role_id, h.level + 1
    FROM organisations p JOIN hierarchy h ON p.id = h.parent_id
   WHERE h.role_id IS NULL
) CYCLE id SET is_cycle USING path,
resolved AS (
  SELECT role_id FROM hierarchy WHERE role_id IS NOT NULL AND NOT is_cycle ORDER BY level LIMIT 1
),
candidates AS (
  SELECT r.<columns>, 1 AS priority FROM roles r
   WHERE r.deleted_at IS NULL AND r.id::text = (SELECT role_id FROM resolved)
  UNION ALL
  SELECT r.<columns>, 2 AS priority FROM roles r
   WHERE r.pre_defined IS TRUE AND 'legacy:owner' = ANY (r.permissions)
)
SELECT <columns> FROM candidates ORDER BY priority, id LIMIT 1
)sql";

// Removes role $1 from every user assignment that holds it and raises the revision of those
// only. The assignments hold the raw identifier texts.
constexpr std::string_view kRemoveFromAssignmentsSql =
    "UPDATE user_assignments SET role_ids = array_remove(role_ids, $1::text), revision = COALESCE(revision, 0) + 1 "
    "WHERE $1::text = ANY (role_ids)";

// `sql` with "r.<columns>" replaced by the columns a role reads qualified by the alias r, and
// "<columns>" by them bare. A statement that names its columns gives the same rows, of the same
// result type, after a column is added to the table.
std::string WithRoleColumns(std::string_view sql) {
  // Copies the text between markers and puts a column list in place of each one. For "SELECT
  // r.<columns>, 1", `found` is at the "<", the two characters before it are "r.", and so "SELECT
  // " is copied and the qualified list follows. The "r." is left out of the copy because the list
  // brings its own alias.
  static constexpr std::string_view kBare = "<columns>";
  const Table& roles = TableOf<types::Role>();
  std::string out;
  std::size_t at = 0;
  for (std::size_t found = sql.find(kBare); found != std::string_view::npos; found = sql.find(kBare, at)) {
    // The test `found >= 2` keeps `found - 2` from wrapping around when a marker stands at the
    // very start of the text.
    const bool qualified = found >= 2 && sql.substr(found - 2, 2) == "r.";
    out.append(sql.substr(at, found - at - (qualified ? 2 : 0)));
    out += query_internal::ColumnList(roles, qualified ? "r" : "");
    // Searching on from behind the marker, in the source and not in the output, means inserted
    // column names are never scanned again.
    at = found + kBare.size();
  }
  out.append(sql.substr(at));
  return out;
}

// An absent identifier and a zero one both count as not given. The owner checks and the optional
// role filter rely on this, so a zero identifier never selects an owner.
bool Given(const std::optional<types::ID>& id) { return id.has_value() && !id->IsZero(); }

// The input as compact JSON under the key "input".
template <class T>
Field InputField(const T& input) {
  // If the input cannot be written as JSON, the error text takes its place, so the log entry still
  // appears and says why the input is missing.
  auto json = common::ToJson(input, common::JsonWriterOptions{.indent = 0, .escape_html = false});
  return Field{"input", json ? *json : json.error().Text()};
}

// "[a b c]" of the public forms.
std::string IDListText(const std::vector<types::ID>& ids) {
  std::string out = "[";
  for (std::size_t idx = 0; idx < ids.size(); ++idx) {
    if (idx > 0) out += " ";
    out += ids[idx].String();
  }
  return out + "]";
}

types::Time Now() {
  static const common::SystemClock kClock;
  return kClock.Now();
}

// Lengths of a new role, in bytes after trimming blanks.
constexpr std::size_t kMaxNameBytes = 100;
// Both limits count bytes, so text outside ASCII reaches them sooner: 100 bytes hold 50 letters of
// two UTF-8 bytes each.
constexpr std::size_t kMaxDescriptionBytes = 500;

// `text` without U+0020 at both ends (no other white space).
std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  // Text of blanks only must leave here, since `substr` throws for a start position of `npos`.
  // Otherwise, for "  ab ", `first` is 2 and the last non-blank is at 3, so 3 - 2 + 1 = 2
  // characters remain. The result points into `text` and is valid only as long as that is.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The live custom role `role_id` of the organisation when one is given, else of the workspace.
Query<types::Role> CustomRole(Query<types::Role> query, const types::ID& role_id,
                              const std::optional<types::ID>& workspace_id,
                              const std::optional<types::ID>& organisation_id) {
  // The null test is needed beside the comparison: in SQL a null `pre_defined` is not equal to
  // false, so custom roles with an unset flag would be missed. Pre-defined roles never match,
  // which keeps `Update` and `Delete` away from them.
  query.Where(db::IDIs("id", role_id))
      .Where(Cond::Or({Cond::Eq("pre_defined", pg::Value::Bool(false)), Cond::IsNull("pre_defined")}));
  // The owner is part of the condition, so a role of another owner looks the same as one that does
  // not exist. The organisation would win if both were given, but `Update` and `Delete` call
  // `CheckOwner` first, which lets exactly one through.
  if (Given(organisation_id)) {
    query.Where(db::IDIs("organisation_id", *organisation_id));
  } else {
    query.Where(db::IDIs("workspace_id", workspace_id.value_or(types::ID())));
  }
  return query;
}

}  // namespace

std::vector<std::string> RoleRepo::DeDupePermissions(const std::vector<std::string>& permissions) {
  return common::DeduplicateStrings(permissions);
}

common::Failure RoleRepo::ValidateCodes(const std::vector<std::string>& codes) const {
  // Without a catalogue the check fails, even for an empty list, so codes are never accepted
  // unchecked.
  if (permission_repo_ == nullptr) return common::Failure::New("no permission catalogue");
  return permission_repo_->ValidatePermissionCodes(codes);
}

template <class Input>
common::Failure RoleRepo::CheckOwner(const std::optional<types::ID>& workspace_id,
                                     const std::optional<types::ID>& organisation_id, const Input& input) const {
  const bool workspace_given = Given(workspace_id);
  const bool organisation_given = Given(organisation_id);
  // Equal flags mean both owners or neither, and both cases are refused; either flag then tells
  // which message fits. The input is a template parameter only because it is logged, and updates
  // and deletions have different input types.
  if (workspace_given == organisation_given) {
    const std::string_view message = workspace_given ? "provide either workspace or organization id, not both"
                                                     : "provide either workspace or organization id, none provided";
    logger_.Error(message, {InputField(input)});
    return common::NewError(ErrorClassInvalidInput, "%s", message);
  }
  return {};
}

RoleRepo::RoleRepo(std::shared_ptr<XDynamoRepo> dynamo_repo,
                   const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory, db::Handle db,
                   std::shared_ptr<XPermissionRepo> permission_repo)
    : dynamo_repo_(std::move(dynamo_repo)), permission_repo_(std::move(permission_repo)), db_(std::move(db)) {
  // The repository is used in the next two lines to look up the table names, so it must not be
  // null. `permission_repo` may be null: construction succeeds and `ValidateCodes` reports the
  // lack when codes are to be checked.
  assert(dynamo_repo_ != nullptr);
  table_ = dynamo_repo_->Table("roles");
  teams_table_ = dynamo_repo_->Table("teams");
  if (logger_factory) logger_ = logger_factory->Create("RoleRepo");
}

common::Result<types::Role> RoleRepo::Add(const types::RoleInput& input) const {
  auto role = ToNewRole(input);
  // Rejected input and a failed insert give the caller the same general message. The exact reason,
  // such as a name that is too long, is found only in the log entry.
  if (!role) {
    logger_.Error("validation failed for a new role", {Err(role.error()), InputField(input)});
    return common::NewError("unable to add a new role");
  }
  auto stored = ToModel(db_).Of<types::Role>().Insert(*role);
  if (!stored) {
    logger_.Error("unable to add a new role, postgres insert command failed", {Err(stored.error()), InputField(input)});
    return common::NewError("unable to add a new role");
  }
  return stored;
}

// Checks the input and builds the role without storing it; the first check that fails ends the
// call. The tests on name, description and an empty permission list come before the code check
// because that one may read the database.
common::Result<types::Role> RoleRepo::ToNewRole(const types::RoleInput& input) const {
  // The copy into a string must happen in this statement. `TrimBlanks` returns a view into the
  // temporary made by `value_or`, which is gone once the statement ends. The length checks and the
  // stored role both use the trimmed copy.
  const std::string name(TrimBlanks(input.Name.value_or("")));
  if (name.empty()) return common::Failure::New("validation failed for a new role: provide a name");
  if (name.size() > kMaxNameBytes) return common::Failure::New("validation failed for a new role: name is too long");
  const std::string description(TrimBlanks(input.Description.value_or("")));
  if (description.size() > kMaxDescriptionBytes) {
    return common::Failure::New("validation failed for a new role: description is too long");
  }
  if (!input.Permissions || input.Permissions->empty()) {
    return common::Failure::New("validation failed for a new role: provide at least one permission");
  }
  if (common::Failure invalid = ValidateCodes(*input.Permissions)) return invalid;
  // Catches owners that are absent altogether. One that is present but zero passes here and is
  // refused further down with a slightly different message. A zero identifier beside a real one
  // does no harm: workspace 5 with organisation 0 counts as workspace 5 alone.
  if (!input.WorkspaceID && !input.OrganisationID) {
    return common::Failure::New(
        "validation failed for a new role: provide either workspace or organization id, none provided");
  }
  const bool workspace_given = Given(input.WorkspaceID);
  const bool organisation_given = Given(input.OrganisationID);
  if (workspace_given && organisation_given) {
    return common::Failure::New("validation failed for a new role: provide either workspace or organization id, not both");
  }
  if (!workspace_given && !organisation_given) {
    return common::Failure::New("validation failed for a new role: provide either workspace or organization id");
  }
  types::Role role;
  role.CreatedAt = Now();
  role.UpdatedAt = Now();
  // The revision starts at 1, and each successful `Update` raises it by 1.
  role.Revision = 1;
  role.Name = name;
  role.Description = description;
  role.Permissions = DeDupePermissions(*input.Permissions);
  // A flag left out means the role is inheritable. This default holds for new roles only; in
  // `Update` a flag left out keeps the stored value.
  role.IsOrganisationInheritable = input.IsOrganisationInheritable.value_or(true);
  role.IsWorkspaceInheritable = input.IsWorkspaceInheritable.value_or(true);
  // Only one owner column is filled and the other stays unset. `CustomRole` finds a role by its
  // one owner, and `Roles` reads a set organisation as the sign that a role is not held by a
  // workspace.
  if (workspace_given) {
    role.WorkspaceID = input.WorkspaceID;
  } else {
    role.OrganisationID = input.OrganisationID;
  }
  return role;
}

common::Result<types::Role> RoleRepo::Update(const types::RoleInput& input) const {
  if (!Given(input.RoleID)) {
    logger_.Error("missing role id. update cannot be executed");
    return common::NewError(ErrorClassNotFound, "to update an existing role, you must provide the role id");
  }
  const types::ID& role_id = *input.RoleID;
  if (auto owner = CheckOwner(input.WorkspaceID, input.OrganisationID, input)) return owner;

  // Collects one assignment for each field the input gives, so columns that were left out are not
  // written. Nothing is read first: the role's existence and its owner are tested by the update's
  // own condition.
  std::vector<Set> sets;
  // Empty text counts as not given, here and for the description, so an update cannot blank either
  // of them.
  if (input.Name && !input.Name->empty()) sets.push_back(Set::Value("name", pg::Value::Text(*input.Name)));
  if (input.Description && !input.Description->empty()) {
    sets.push_back(Set::Value("description", pg::Value::Text(*input.Description)));
  }
  // Absent and empty differ here: an absent list leaves the stored permissions alone, while a
  // given empty list is written as an empty array. The empty list skips the check because it holds
  // no code to look up.
  if (input.Permissions) {
    if (!input.Permissions->empty()) {
      if (common::Failure invalid = ValidateCodes(*input.Permissions)) {
        logger_.Error("unable to update an existing role", {Err(invalid), InputField(input)});
        // An exposed failure, such as the list of unknown codes, goes to the caller as it is;
        // other causes stay in the log and are replaced by a general message.
        if (common::IsExposedError(invalid)) return invalid;
        return common::NewError("unable to update role `%s`", role_id);
      }
    }
    sets.push_back(Set::Value("permissions", pg::Value::TextArray(DeDupePermissions(*input.Permissions))));
  }
  if (input.IsOrganisationInheritable) {
    sets.push_back(Set::Value("is_organisation_inheritable", pg::Value::Bool(*input.IsOrganisationInheritable)));
  }
  if (input.IsWorkspaceInheritable) {
    sets.push_back(Set::Value("is_workspace_inheritable", pg::Value::Bool(*input.IsWorkspaceInheritable)));
  }
  // This test must come before the two assignments below. They are added to every update, so after
  // them the list could no longer be empty, and a request without fields would still raise the
  // revision.
  if (sets.empty()) {
    logger_.Error("no field was provided. update cannot be executed", {Field{"roleId", role_id.String()}});
    return common::NewError(ErrorClassNotAllowed, "no field was provided. update cannot be executed for role '%s'",
                            role_id);
  }
  sets.push_back(Set::Value("updated_at", pg::Value::Time(Now())));
  // The database adds 1 to its current value, so no earlier read is needed and two updates at the
  // same time both count.
  sets.push_back(Set::Increment("revision", 1));

  auto updated = CustomRole(ToModel(db_).Of<types::Role>(), role_id, input.WorkspaceID, input.OrganisationID)
                     .UpdateSet(sets);
  // An update that matches no row is a success for the database. Turning it into the no-rows error
  // sends it through the branch below that answers "not found", and makes sure `front()` has a row
  // to take.
  if (updated && updated->Rows.empty()) updated = pg::ErrNoRows();
  if (!updated) {
    if (IsErrNoRows(updated.error())) {
      logger_.Error("role not found", {Err(updated.error()), InputField(input)});
      return common::NewError(ErrorClassNotFound, "role '%s' not found.", role_id);
    }
    logger_.Error("unable to update an existing role", {Err(updated.error()), InputField(input)});
    return common::NewError("unable to update role `%s`", role_id);
  }
  return std::move(updated->Rows.front());
}

// Runs in three steps: the owner check, the test that no organisation names the role as a default,
// and then a transaction that deletes the role and takes it out of the user assignments. The
// deleted role is returned.
common::Result<types::Role> RoleRepo::Delete(const types::DeleteRoleInput& input) const {
  if (auto owner = CheckOwner(input.WorkspaceID, input.OrganisationID, input)) return owner;
  const types::ID& role_id = input.RoleID;
  if (common::Failure blocked = CanBeDeleted(role_id)) {
    logger_.Error(Sprintf("could not verify if the role is deletable: %s", blocked), {InputField(input)});
    // The refusal that counts the organisations using the role is exposed and reaches the caller;
    // a count that failed gives only the general internal error.
    if (common::IsExposedError(blocked)) return blocked;
    return common::NewInternalError("could not delete role '%s'", role_id);
  }
  // Filled inside the transaction and read after it. The lambda reports success only after
  // assigning it, so the dereference at the end is valid once `failure` has been ruled out.
  std::optional<types::Role> deleted;
  common::Failure failure = db::InTransaction(db_, [&](pg::Tx& tx) -> common::Failure {
    // Passing `&tx` puts the delete into the same transaction as the assignment clean-up below, so
    // that the two changes belong together and no assignment is left naming a deleted role.
    auto rows = CustomRole(ToModel(db_, &tx).Of<types::Role>(), role_id, input.WorkspaceID, input.OrganisationID)
                    .Delete();
    if (rows && rows->Rows.empty()) rows = pg::ErrNoRows();
    if (!rows) {
      logger_.Error("could not delete role, postgres delete command failed",
                    {Err(rows.error()), Field{"roleId", role_id.String()}});
      if (IsErrNoRows(rows.error())) return common::NewError(ErrorClassNotFound, "role '%s' not found", role_id);
      return common::NewError("could not delete role '%s'", role_id);
    }
    deleted = std::move(rows->Rows.front());
    // With role 7, an assignment holding {3, 7, 9} at revision 4 becomes {3, 9} at revision 5; a
    // null revision counts as 0 and becomes 1. Assignments without the role keep their revision.
    // That no assignment matches is no failure.
    auto cleaned = tx.Exec(kRemoveFromAssignmentsSql, {pg::Value::ID(role_id)});
    if (!cleaned) {
      logger_.Error(Sprintf("could not delete user assignments for  role %d, postgres errored with '%s'", role_id.Int(),
                            cleaned.error()));
      return common::NewError("could not delete role '%s'", role_id);
    }
    return {};
  });
  if (failure) {
    // A failed begin or commit is no `Error` of this store yet.
    if (failure.As<common::Error>() == nullptr) return common::NewError("could not delete role '%s'", role_id);
    return failure;
  }
  return std::move(*deleted);
}

// An empty failure means that the role may go. A count that fails is a failure too, so `Delete`
// goes on only when the database has confirmed that no organisation depends on the role.
common::Failure RoleRepo::CanBeDeleted(const types::ID& role_id) const {
  auto count = ToModel(db_)
                   .Of<types::Organisation>()
                   .Where(Cond::Or({Cond::Eq("default_workspace_creator_role_id", pg::Value::ID(role_id)),
                                    Cond::Eq("default_user_role_id", pg::Value::ID(role_id))}))
                   .Count();
  if (!count) {
    const std::string message = Sprintf(
        "could not check organisation deps before deleting a role, postgres query failed with '%s'", count.error());
    logger_.Error(message);
    return common::NewError("%s", message);
  }
  // The count is of organisations, not of uses: one that names the role in both default columns is
  // a single row and counts once.
  if (*count > 0) {
    return common::NewError(
        {.scope = common::ErrorScopeIntegrity, .type = common::ErrorTypeOperationNotAllowed, .exposed = true},
        "role '%s' could not be deleted. there are '%d' organisation(s) using this role in their defaults.", role_id,
        *count);
  }
  return {};
}

common::Result<types::Role> RoleRepo::DefaultWorkspaceCreatorRole() const {
  // With identifier 0 the climb starts from no organisation, provided that none has that number.
  // No role is then named, and the statement falls back to the pre-defined owner role.
  return DefaultWorkspaceCreatorRoleByOrganisation(types::ID("0"));
}

common::Result<types::Role> RoleRepo::DefaultWorkspaceCreatorRoleByOrganisation(
    const types::ID& organisation_id) const {
  static constexpr std::string_view kMessage = "could not fetch default workspace creator role. error was: %s";
  // The markers are replaced on the first call only; the initialisation of a local static is
  // thread-safe, and later calls share the finished text.
  static const std::string kDefaultCreatorRole = WithRoleColumns(kDefaultWorkspaceCreatorRoleSql);
  const std::int64_t number = organisation_id.Int();
  // Say organisation 12 names no role and its parent 5 names role 40. The climb yields 12 at level
  // 0 and 5 at level 1, then stops, and role 40 wins with priority 1. If role 40 is deleted, the
  // parent of 5 is not asked and the pre-defined role with priority 2 is taken. The named role is
  // compared as text, so a value that is no number matches nothing instead of failing a cast.
  auto role = ToModel(db_).RawOne<types::Role>(kDefaultCreatorRole, {pg::Value::Int(number)});
  if (!role) {
    logger_.Error(Sprintf("could not fetch default workspace creator role for organisation '%d'", number),
                  {Err(role.error())});
    return common::NewError(kMessage, role.error());
  }
  // A row without an identifier is no role; there is no failure to name.
  if (role->ID.IsZero()) return common::NewError(kMessage, "no role was found");
  return role;
}

std::vector<types::ID> RoleRepo::ExludePredefinedRoleIDs(const std::vector<types::ID>& role_ids) const {
  std::vector<types::ID> out;
  // The order of the input is kept, and so are repeated identifiers.
  for (const types::ID& id : role_ids) {
    if (!IsPreDefinedRole(id)) out.push_back(id);
  }
  return out;
}

common::Result<std::vector<types::Role>> RoleRepo::GetRolesByIDs(const std::vector<types::ID>& role_ids) const {
  // An empty list is answered without a query. For other lists, an identifier without a row is
  // simply missing from the result and causes no failure; no order is asked for, so callers must
  // match roles by identifier, as `RolesByIDLoader` does.
  if (role_ids.empty()) return std::vector<types::Role>{};
  auto roles = ToModel(db_).Of<types::Role>().Where(db::IDIn("id", role_ids)).Select();
  if (!roles) {
    logger_.Error(
        Sprintf("could not fetch roles by IDs %s, postgres errored: %s", IDListText(role_ids), roles.error()));
    return common::NewInternalError("could not fetch roles with IDs: %s", IDListText(role_ids));
  }
  return roles;
}

bool RoleRepo::IsPreDefinedRole(const types::ID& role_id) const {
  // Compares with the list built into the program and not with the `pre_defined` column, so no
  // database read is needed and the call cannot fail.
  for (const types::Role* role : types::AllPredefinedRoles()) {
    if (role->ID == role_id) return true;
  }
  return false;
}

// Lists the roles visible from exactly one workspace or organisation, optionally narrowed to one
// role. The statement sorts by name and fills the role's type; the loop at the end sets
// `Inherited`, which is not a column of its result.
common::Result<std::vector<types::Role>> RoleRepo::Roles(const types::RolesInput& input) const {
  const bool workspace_given = Given(input.WorkspaceID);
  const bool organisation_given = Given(input.OrganisationID);
  if (!workspace_given && !organisation_given) {
    logger_.Error("missing workspace and organisation id. roles cannot be fetched", {InputField(input)});
    return common::NewError(ErrorClassInvalidInput, "provide either workspace or organization id, none provided");
  }
  if (workspace_given && organisation_given) {
    logger_.Error("both workspace and organization id provided. roles cannot be fetched", {InputField(input)});
    return common::NewError(ErrorClassInvalidInput, "provide either workspace or organization id, not both");
  }
  const bool of_workspace = workspace_given;
  const types::ID& entity_id = of_workspace ? *input.WorkspaceID : *input.OrganisationID;
  // A role identifier that can be no key names no role. An entity that can be none is sent as
  // NULL, which equals no row: it holds no role and has no organisation, while the pre-defined
  // roles are listed as for any entity.
  if (Given(input.RoleID) && !pg::IsBigintKey(*input.RoleID)) return std::vector<types::Role>{};
  // The values are positional and must keep the order $1 to $6 of the statement. A null role
  // identifier switches that filter off. The last three turn on pre-defined roles, inheritable
  // roles from above and roles from below, so the listing covers all of these groups.
  const pg::Values values{
      pg::Value::Text(of_workspace ? "workspace" : "organisation"),
      pg::IsBigintKey(entity_id) ? pg::Value::ID(entity_id) : pg::Value::Null(),
      Given(input.RoleID) ? pg::Value::ID(*input.RoleID) : pg::Value::Null(),
      pg::Value::Bool(true),
      pg::Value::Bool(true),
      pg::Value::Bool(true),
  };
  static const std::string kRoles = WithRoleColumns(kRolesSql);
  // Take organisation 5 with parent 2 and child 9. Asked for 5, its own role is DIRECT, an
  // inheritable role of 2 is INHERITED and a role of 9 is DESCENDANT. Asked for a workspace of 5,
  // a role of 5 itself is INHERITED, and it is listed only if it is inheritable by workspaces.
  auto roles = ToModel(db_).Raw<types::Role>(kRoles, values);
  if (!roles) {
    logger_.Error("unable to fetch  roles", {Err(roles.error()), InputField(input)});
    return common::NewError("unable to fetch roles");
  }
  const std::int64_t entity_number = entity_id.Int();
  for (types::Role& role : *roles) {
    const bool has_organisation = Given(role.OrganisationID);
    // Pre-defined roles are tested first because they count as inherited whatever entity was asked
    // for, even when they have no owner.
    if (role.PreDefined) {
      role.Inherited = true;
    } else if (of_workspace) {
      // A role has one owner, so for a workspace any role with an organisation comes from outside
      // the workspace itself.
      role.Inherited = has_organisation;
    } else {
      // Asked for organisation 5, its own roles give false and those of another organisation give
      // true, whether it lies above or below; the type tells these two apart. A role held by a
      // workspace has no organisation and gives false.
      role.Inherited = has_organisation && role.OrganisationID->Int() != entity_number;
    }
  }
  return roles;
}

// Both result lists have the length of `role_ids` and the same positions: at each index there is
// either a role or an error. Callers can therefore pair answers with their requests by index
// alone.
RolesByIDLoaderResult RoleRepo::RolesByIDLoader(const std::vector<types::ID>& role_ids) const {
  RolesByIDLoaderResult out;
  out.Roles.resize(role_ids.size());
  out.Errors.resize(role_ids.size());
  if (role_ids.empty()) return out;
  // Each identifier is asked for once, however often it is requested. The loop below walks the
  // original list, so repeated positions are still filled.
  auto roles = GetRolesByIDs(common::model::DeduplicateIDs(role_ids));
  if (!roles) {
    logger_.Error(Sprintf("RolesByIDLoader: GetRolesByIDs() errored with '%s'", roles.error()));
    const common::Failure failed = common::NewInternalError("could not fetch role");
    // The single query serves all positions, so its failure is reported at each of them; the cause
    // is only in the log.
    for (common::Failure& error : out.Errors) error = failed;
    return out;
  }
  // For {4, 9, 4} and a row only for role 4, positions 0 and 2 get a role and position 1 gets the
  // "not found" error. Positions 0 and 2 hold separate copies, so a change to one does not show in
  // the other.
  for (std::size_t idx = 0; idx < role_ids.size(); ++idx) {
    for (const types::Role& role : *roles) {
      if (role.ID == role_ids[idx]) {
        out.Roles[idx] = std::make_shared<types::Role>(role);
        break;
      }
    }
    if (out.Roles[idx] == nullptr) {
      out.Errors[idx] = common::NewError(ErrorClassNotFound, "role '%s' not found", role_ids[idx]);
    }
  }
  return out;
}

std::shared_ptr<RoleRepo> NewRoleRepo(std::shared_ptr<XDynamoRepo> dynamo_repo,
                                      const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory,
                                      db::Handle db, std::shared_ptr<XPermissionRepo> permission_repo) {
  return std::make_shared<RoleRepo>(std::move(dynamo_repo), logger_factory, std::move(db), std::move(permission_repo));
}

}  // namespace corvantis::db::repos

#include "db/repos/role.hpp"

#include <cassert>
#include <string_view>

#include "common/error.hpp"
#include "common/json-writer.hpp"
#include "common/model/model.hpp"
#include "db/query.hpp"

namespace corvantis::db::repos {
namespace {

using common::Sprintf;
using core::logger::Err;
using core::logger::Field;

// The roles visible from one workspace or organisation. Parameters: $1 the entity type text
// ("workspace" or "organisation"), $2 its identifier, $3 a role identifier or null, $4 whether
// pre-defined roles count, $5 whether inheritable roles of ancestor organisations count, $6 whether
// roles below the entity count. The organisation walks carry the organisations they visited
// (CYCLE), so a loop in the parent links ends them and each organisation counts once.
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
SELECT r.*,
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
// loop ends it.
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
  SELECT r.*, 1 AS priority FROM roles r
   WHERE r.deleted_at IS NULL AND r.id::text = (SELECT role_id FROM resolved)
  UNION ALL
  SELECT r.*, 2 AS priority FROM roles r
   WHERE r.pre_defined IS TRUE AND 'legacy:owner' = ANY (r.permissions)
)
SELECT * FROM candidates ORDER BY priority, id LIMIT 1
)sql";

bool Given(const std::optional<types::ID>& id) { return id.has_value() && !id->IsZero(); }

// The input as compact JSON under the key "input".
template <class T>
Field InputField(const T& input) {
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

common::Error::Ref InvalidInput(std::string_view message) {
  return common::NewError("%s", message)
      ->Scope(common::ErrorScopeValidation)
      ->Type(common::ErrorTypeValidationInvalidInput)
      ->Exposed();
}

common::Error::Ref NotFound(std::string_view format, const types::ID& id) {
  return common::NewError(format, id)
      ->Scope(common::ErrorScopeValidation)
      ->Type(common::ErrorTypeValidationEntityNotFound)
      ->Exposed();
}

}  // namespace

RoleRepo::RoleRepo(std::shared_ptr<XDynamoRepo> dynamo_repo,
                   const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory, db::Handle db,
                   std::shared_ptr<XPermissionRepo> permission_repo)
    : dynamo_repo_(std::move(dynamo_repo)), permission_repo_(std::move(permission_repo)), db_(std::move(db)) {
  assert(dynamo_repo_ != nullptr);
  table_ = dynamo_repo_->Table("roles");
  teams_table_ = dynamo_repo_->Table("teams");
  if (logger_factory) logger_ = logger_factory->Create("RoleRepo");
}

common::Result<types::Role> RoleRepo::Add(const types::RoleInput&) const {
  return common::NewError("adding roles is not available yet");
}

common::Result<types::Role> RoleRepo::Update(const types::RoleInput&) const {
  return common::NewError("updating roles is not available yet");
}

common::Result<types::Role> RoleRepo::Delete(const types::DeleteRoleInput&) const {
  return common::NewError("deleting roles is not available yet");
}

common::Result<types::Role> RoleRepo::DefaultWorkspaceCreatorRole() const {
  return DefaultWorkspaceCreatorRoleByOrganisation(types::ID("0"));
}

common::Result<types::Role> RoleRepo::DefaultWorkspaceCreatorRoleByOrganisation(
    const types::ID& organisation_id) const {
  static constexpr std::string_view kMessage = "could not fetch default workspace creator role. error was: %s";
  const std::int64_t number = organisation_id.Int();
  auto role = ToModel(db_).RawOne<types::Role>(kDefaultWorkspaceCreatorRoleSql, {pg::Value::Int(number)});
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
  for (const types::ID& id : role_ids) {
    if (!IsPreDefinedRole(id)) out.push_back(id);
  }
  return out;
}

common::Result<std::vector<types::Role>> RoleRepo::GetRolesByIDs(const std::vector<types::ID>& role_ids) const {
  if (role_ids.empty()) return std::vector<types::Role>{};
  auto roles = ToModel(db_).Of<types::Role>().Where(Cond::In("id", pg::Value::IDArray(role_ids))).Select();
  if (!roles) {
    logger_.Error(
        Sprintf("could not fetch roles by IDs %s, postgres errored: %s", IDListText(role_ids), roles.error()));
    return common::NewInternalError("could not fetch roles with IDs: %s", IDListText(role_ids));
  }
  return roles;
}

bool RoleRepo::IsPreDefinedRole(const types::ID& role_id) const {
  for (const types::Role* role : types::AllPredefinedRoles()) {
    if (role->ID == role_id) return true;
  }
  return false;
}

common::Result<std::vector<types::Role>> RoleRepo::Roles(const types::RolesInput& input) const {
  const bool workspace_given = Given(input.WorkspaceID);
  const bool organisation_given = Given(input.OrganisationID);
  if (!workspace_given && !organisation_given) {
    logger_.Error("missing workspace and organisation id. roles cannot be fetched", {InputField(input)});
    return InvalidInput("provide either workspace or organization id, none provided");
  }
  if (workspace_given && organisation_given) {
    logger_.Error("both workspace and organization id provided. roles cannot be fetched", {InputField(input)});
    return InvalidInput("provide either workspace or organization id, not both");
  }
  const bool of_workspace = workspace_given;
  const types::ID& entity_id = of_workspace ? *input.WorkspaceID : *input.OrganisationID;
  const pg::Values values{
      pg::Value::Text(of_workspace ? "workspace" : "organisation"),
      pg::Value::ID(entity_id),
      Given(input.RoleID) ? pg::Value::ID(*input.RoleID) : pg::Value::Null(),
      pg::Value::Bool(true),
      pg::Value::Bool(true),
      pg::Value::Bool(true),
  };
  auto roles = ToModel(db_).Raw<types::Role>(kRolesSql, values);
  if (!roles) {
    logger_.Error("unable to fetch  roles", {Err(roles.error()), InputField(input)});
    return common::NewError("unable to fetch roles");
  }
  const std::int64_t entity_number = entity_id.Int();
  for (types::Role& role : *roles) {
    const bool has_organisation = Given(role.OrganisationID);
    if (role.PreDefined) {
      role.Inherited = true;
    } else if (of_workspace) {
      role.Inherited = has_organisation;
    } else {
      role.Inherited = has_organisation && role.OrganisationID->Int() != entity_number;
    }
  }
  return roles;
}

RolesByIDLoaderResult RoleRepo::RolesByIDLoader(const std::vector<types::ID>& role_ids) const {
  RolesByIDLoaderResult out;
  out.Roles.resize(role_ids.size());
  out.Errors.resize(role_ids.size());
  if (role_ids.empty()) return out;
  auto roles = GetRolesByIDs(common::model::DeduplicateIDs(role_ids));
  if (!roles) {
    logger_.Error(Sprintf("RolesByIDLoader: GetRolesByIDs() errored with '%s'", roles.error()));
    const common::Failure failed = common::NewInternalError("could not fetch role");
    for (common::Failure& error : out.Errors) error = failed;
    return out;
  }
  for (std::size_t idx = 0; idx < role_ids.size(); ++idx) {
    for (const types::Role& role : *roles) {
      if (role.ID == role_ids[idx]) {
        out.Roles[idx] = std::make_shared<types::Role>(role);
        break;
      }
    }
    if (out.Roles[idx] == nullptr) out.Errors[idx] = NotFound("role '%s' not found", role_ids[idx]);
  }
  return out;
}

std::shared_ptr<RoleRepo> NewRoleRepo(std::shared_ptr<XDynamoRepo> dynamo_repo,
                                      const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory,
                                      db::Handle db, std::shared_ptr<XPermissionRepo> permission_repo) {
  return std::make_shared<RoleRepo>(std::move(dynamo_repo), logger_factory, std::move(db), std::move(permission_repo));
}

}  // namespace corvantis::db::repos

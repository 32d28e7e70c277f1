// The role store: named sets of permission codes of a workspace or an organisation, kept in the
// PostgreSQL table "roles", and the four roles built into the program.
//
// Organisations form a tree through their parent links and a workspace names its organisation; a
// role of an organisation may be offered to the workspaces and to the organisations below it. The
// listing walks that tree up and down and visits each organisation once, so a loop in the parent
// links ends the walk instead of running for ever.
//
// The converter builds it without a database handle; none of its database operations runs there.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/result.hpp"
#include "core/logger/logger.hpp"
#include "db/db.hpp"
#include "db/repos/dynamo.hpp"
#include "db/repos/permission.hpp"
#include "types/id.hpp"
#include "types/role-input.hpp"
#include "types/role.hpp"

namespace corvantis::db::repos {

// What `RolesByIDLoader` gives: two lists as long as its input, position by position either the
// role found (the error null) or the error (the role null).
struct RolesByIDLoaderResult {
  std::vector<std::shared_ptr<types::Role>> Roles;
  std::vector<common::Failure> Errors;
};

class XRoleRepo {
 public:
  virtual ~XRoleRepo() = default;

  // Creates a custom role of a workspace or an organisation and reads it back, its identifier
  // included. Every failure is the internal "unable to add a new role"; the reason is logged.
  virtual common::Result<types::Role> Add(const types::RoleInput& input) const = 0;
  // `DefaultWorkspaceCreatorRoleByOrganisation` of the organisation "0".
  virtual common::Result<types::Role> DefaultWorkspaceCreatorRole() const = 0;
  // The default role of workspace creators: the live role named by the nearest organisation, from
  // `organisation_id` up, that names one; else the pre-defined role holding 'legacy:owner' with the
  // lowest identifier. Nothing found, or a failed read, gives the internal "could not fetch default
  // workspace creator role. error was: %s".
  virtual common::Result<types::Role> DefaultWorkspaceCreatorRoleByOrganisation(
      const types::ID& organisation_id) const = 0;
  // Soft-deletes a custom role of the given workspace or organisation and removes it from every
  // user assignment, both in one transaction; gives the deleted role. A role an organisation names
  // as one of its defaults is kept (an exposed integrity error).
  virtual common::Result<types::Role> Delete(const types::DeleteRoleInput& input) const = 0;
  // `role_ids` without the pre-defined ones, in order, repeats kept.
  virtual std::vector<types::ID> ExludePredefinedRoleIDs(const std::vector<types::ID>& role_ids) const = 0;
  // The live roles with these identifiers, in database order; an empty list reads nothing. A
  // failed read (also one identifier that is no number) gives the exposed internal error "could
  // not fetch roles with IDs: [...]".
  virtual common::Result<std::vector<types::Role>> GetRolesByIDs(const std::vector<types::ID>& role_ids) const = 0;
  // True when `role_id` is the identifier of one of the four built-in roles (exact text).
  virtual bool IsPreDefinedRole(const types::ID& role_id) const = 0;
  // The live roles visible from the input's workspace or organisation (exactly one of them
  // given), ordered by name, each with its `Type` and `Inherited`; narrowed to the input's role
  // when it names one.
  virtual common::Result<std::vector<types::Role>> Roles(const types::RolesInput& input) const = 0;
  // One read of the distinct identifiers; position by position the first role with that
  // identifier, or the exposed "role '%s' not found". A failed read gives the same exposed "could
  // not fetch role" at every position.
  virtual RolesByIDLoaderResult RolesByIDLoader(const std::vector<types::ID>& role_ids) const = 0;
  // Changes the given fields of a live custom role of the given workspace or organisation, raises
  // its revision and reads it back.
  virtual common::Result<types::Role> Update(const types::RoleInput& input) const = 0;
};

class RoleRepo final : public XRoleRepo {
 public:
  // Opens the tables "roles" and then "teams" on `dynamo_repo` (no request; it must not be null),
  // asks `logger_factory` for the logger "RoleRepo" (a null factory gives a logger that discards
  // everything) and keeps the handle (an empty one is accepted) and the catalogue (without one,
  // `Add` and a permission change of `Update` fail).
  RoleRepo(std::shared_ptr<XDynamoRepo> dynamo_repo, const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory,
           db::Handle db, std::shared_ptr<XPermissionRepo> permission_repo);

  // XRoleRepo
  common::Result<types::Role> Add(const types::RoleInput& input) const override;
  common::Result<types::Role> DefaultWorkspaceCreatorRole() const override;
  common::Result<types::Role> DefaultWorkspaceCreatorRoleByOrganisation(const types::ID& organisation_id) const override;
  common::Result<types::Role> Delete(const types::DeleteRoleInput& input) const override;
  std::vector<types::ID> ExludePredefinedRoleIDs(const std::vector<types::ID>& role_ids) const override;
  common::Result<std::vector<types::Role>> GetRolesByIDs(const std::vector<types::ID>& role_ids) const override;
  bool IsPreDefinedRole(const types::ID& role_id) const override;
  common::Result<std::vector<types::Role>> Roles(const types::RolesInput& input) const override;
  RolesByIDLoaderResult RolesByIDLoader(const std::vector<types::ID>& role_ids) const override;
  common::Result<types::Role> Update(const types::RoleInput& input) const override;

  const DynamoTable& Table() const { return table_; }
  const DynamoTable& TeamsTable() const { return teams_table_; }
  const core::logger::Logger& Logger() const { return logger_; }

 private:
  // The new role of `input`, or a plain failure naming the first check it fails (or the
  // catalogue's own failure).
  common::Result<types::Role> ToNewRole(const types::RoleInput& input) const;
  // The catalogue's answer; a store built without a catalogue refuses every code list.
  common::Failure ValidateCodes(const std::vector<std::string>& codes) const;
  // No failure when no organisation names the role as one of its defaults.
  common::Failure CanBeDeleted(const types::ID& role_id) const;
  // The codes without repeats, first occurrences in their places.
  static std::vector<std::string> DeDupePermissions(const std::vector<std::string>& permissions);
  // The exposed invalid-input error, logged with the input, unless exactly one of the owners is
  // given.
  template <class Input>
  common::Failure CheckOwner(const std::optional<types::ID>& workspace_id,
                             const std::optional<types::ID>& organisation_id, const Input& input) const;

  std::shared_ptr<XDynamoRepo> dynamo_repo_;
  std::shared_ptr<XPermissionRepo> permission_repo_;
  db::Handle db_;
  DynamoTable table_;
  DynamoTable teams_table_;
  core::logger::Logger logger_;
};

// A role store; no request, cannot fail.
std::shared_ptr<RoleRepo> NewRoleRepo(std::shared_ptr<XDynamoRepo> dynamo_repo,
                                      const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory,
                                      db::Handle db, std::shared_ptr<XPermissionRepo> permission_repo);

}  // namespace corvantis::db::repos

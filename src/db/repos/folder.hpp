// The folder store: `XFolderRepo`, its PostgreSQL implementation `PostgresFolderRepo`, and
// `NewFolderRepo`.
//
// A folder takes three forms: the stored row (`db::Folder`, table "folders"), the model folder
// (`types::Folder`) and the folder-tree node (`types::XFolder`). Rows read from the table are
// completed first (`completeRow`), then turned into model folders for one user (`ToModel`) or into
// linked tree nodes (`ToFolder`); `ToFolder2` makes a model folder from an imported node.
//
// The converter builds the store without a database and uses only the store-free operations
// (`ToFolder2`, `ToPath`, `FindMatch`). Every read sees live rows only: deletion sets `deleted_at`
// on a folder, its subtree, the scenarios in them and their steps, and rows are never removed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/err.hpp"
#include "common/failure.hpp"
#include "common/result.hpp"
#include "core/logger/logger.hpp"
#include "db/db.hpp"
#include "db/repos/authentication.hpp"
#include "db/repos/proxy.hpp"
#include "types/enums.hpp"
#include "types/folder-input.hpp"
#include "types/folder.hpp"
#include "types/id.hpp"
#include "types/list.hpp"
#include "types/xfolder.hpp"

namespace corvantis::common {
class XClock;
class XValidator;
}  // namespace corvantis::common

// Row records (db/db-content.hpp); not included here, because its JSON reader clashes with the
// document reader some includers use.
namespace corvantis::db {
struct Folder;
class Set;
}  // namespace corvantis::db

namespace corvantis::db::repos {

class XBelongsToRepo;
class XRoleRepo;

// The markers of the store's collecting errors: the store's, then the operation's.
extern const common::Failure ErrXFolderRepo;
extern const common::Failure ErrXFolderRepoByParams;
extern const common::Failure ErrXFolderRepoDelete;
extern const common::Failure ErrXFolderRepoValidateParentFolderID;

// The query of `ByParams`. A field that is empty, or an identifier that is "" or "0", adds no
// condition.
struct FoldersByParamsInput {
  types::ID WorkspaceID;
  std::vector<types::FolderType> Types;
  types::ID FolderID;
  std::vector<types::ID> FolderIDs;
  // The caller: rows owned by another user are left out; rows without owner always count.
  types::ID UserID;
  // Only these columns are read (none: every column); rows read so are given as stored, not
  // completed.
  std::vector<std::string_view> Columns = {};
};

class XFolderRepo {
 public:
  virtual ~XFolderRepo() = default;

  // Inserts a folder of the workspace and gives the stored row with the identifier and creation
  // time the database chose. A USER_REQUEST folder belongs to `user_id`. The name is stored as
  // given; a parent other than "" or "0" must pass `ValidateParentFolderID`. Fails with an
  // exposed validation error for a null input, a refused input or parent, the conversion's error
  // for grants, headers, parameters and variables, and "something went wrong while adding the
  // new folder" (logged with the database's error) when the insert fails.
  virtual common::Result<db::Folder> Add(const types::ID& workspace_id, const types::ID& user_id,
                                         const types::FolderInput* input) const = 0;
  // The folders of `inputs`, each checked and stored as `Add` stores it, one level of their tree
  // at a time in one multi-row statement per level (a folder whose parent is an earlier input's
  // identifier is a level below it); the rows come back in the order of the inputs. With `ids`
  // (one per input) each row is stored under its own (see `ReserveIDs`), else under the one the
  // database gives. The parents that are no earlier input are checked as `Add` checks them, in
  // one read. The inputs before the first one `Add` would refuse are stored, and its failure is
  // returned, as adding them one by one would. No inputs give no rows. Each level's statement
  // commits by itself; with a check that asks something, the levels go in one transaction whose
  // commit asks it, so that nothing of them is committed once it fails (one BEGIN and one COMMIT
  // more).
  virtual common::Result<std::vector<db::Folder>> AddMany(const types::ID& workspace_id, const types::ID& user_id,
                                                          const std::vector<types::FolderInput>& inputs,
                                                          const std::vector<types::ID>& ids,
                                                          const platform::pg::CommitCheck& check) const = 0;
  // `AddMany` answering to no check.
  common::Result<std::vector<db::Folder>> AddMany(const types::ID& workspace_id, const types::ID& user_id,
                                                  const std::vector<types::FolderInput>& inputs,
                                                  const std::vector<types::ID>& ids) const;
  // `count` identifiers taken, in ascending order, from those `Add` gives, so that folders stored
  // under them in any order get the identifiers that adding them one by one would have given.
  virtual common::Result<std::vector<types::ID>> ReserveIDs(std::size_t count) const = 0;
  // The live rows meeting every condition of `params`, completed, in the database's order. A
  // failed read gives an `Err` (level UNEXPECTED_ERROR; `ErrXFolderRepo`, `ErrXFolderRepoByParams`,
  // `ErrUnexpectedError`, `ErrPostgres`, the database's failure; metadata WORKSPACE_ID).
  virtual common::Result<std::vector<db::Folder>> ByParams(const FoldersByParamsInput& params) const = 0;
  // Soft-deletes the folder, every live folder below it, the live scenarios of the workspace that
  // name one of them (in `folder_id` or in `folder_ids`) and those scenarios' live steps, in one
  // statement. Another user's private folder is not found; the caller needs no grant on a
  // folder without grants, else a WORKSPACE grant or a USER grant naming the caller. Failures are
  // an `Err` (`ErrXFolderRepo`, `ErrXFolderRepoDelete`, metadata WORKSPACE_ID, level ERROR).
  virtual common::Failure Delete(const types::ID& workspace_id, const types::ID& user_id,
                                 const types::ID& folder_id) const = 0;
  // The descendants of `parent_id` within `rows`, each row followed at once by its own
  // descendants, in list order otherwise; each row at most once, so parent links that form a
  // cycle end the walk. The parent itself is not included; "" or "0" gives nothing.
  virtual std::vector<db::Folder> FilterByParentID(const types::ID& parent_id,
                                                   const std::vector<db::Folder>& rows) const = 0;
  // The first node in list order whose `Match(path)` holds; null when none does. Null elements
  // are skipped. Never fails.
  virtual types::XFolder::Ref FindMatch(const std::vector<types::XFolder::Ref>& nodes,
                                        std::string_view path) const = 0;
  // One new tree node per distinct row identifier (the first row of an identifier counts), with
  // the row's name and identifier, linked to the node of its parent row when that is among the
  // rows, in tree order (`XFolderByParent`). A link that would close a cycle is not made. The
  // caller's list is not reordered.
  virtual std::vector<types::XFolder::Ref> ToFolder(const std::vector<db::Folder>& rows) const = 0;
  // A new `Folder` record of `node`: its identifier (`ID`, or `UniqueID` when that is empty or
  // "0"), name, type WORKSPACE_REQUEST, creation time now, no parent ID, empty grant and user
  // header lists, its headers, parameters and variables converted (variables all of scope
  // WORKSPACE), its authentication completed and its proxy converted, its settings as the node
  // reads them, execution mode NOT_SET, granted; and, when the node has a parent, a parent record
  // holding only the parent's identifier (same rule), name and type. Fails with the first failure
  // of the proxy, header, parameter and variable conversions, and then gives no record.
  virtual common::Result<std::shared_ptr<types::Folder>> ToFolder2(const types::XFolder& node) const = 0;
  // The model folder `user_id` sees of `row`: storage CORVANTIS_CLOUD, the row's values, that
  // user's own headers as `UserHeaders`, the shared variables and parameters followed by the
  // user's own (empty lists, never null, when there are none), the parent ID unless it is "" or
  // "0", an execution mode outside its values as NOT_SET and a sort number of exactly 0 as the
  // creation time in Unix milliseconds times 1000. Never fails.
  virtual std::shared_ptr<types::Folder> ToModel(const types::ID& user_id, const db::Folder& row) const = 0;
  // `ToModel` of each row in order; never fails.
  virtual common::Result<std::vector<std::shared_ptr<types::Folder>>> ToModels(
      const types::ID& user_id, const std::vector<db::Folder>& rows) const = 0;
  // The slug of each name, joined by "→" (U+2192): the `Path` of a node with these names from the
  // top folder down. No names give the empty text. Never fails.
  virtual std::string ToPath(const std::vector<std::string>& names) const = 0;
  // Changes the given fields of a live folder of the workspace and gives the completed row. A
  // new parent other than "" or "0" is written first, on its own (a move into the folder's own
  // subtree lifts the former children to the folder's former parent, in one transaction), and
  // stays when the column update fails afterwards. Another user's private folder is not found;
  // a move refuses a parent that is another user's private folder and the folder itself.
  virtual common::Result<db::Folder> Update(const types::ID& workspace_id, const types::ID& user_id,
                                            const types::ID& folder_id,
                                            const types::UpdateFolderInput* input) const = 0;
  // No failure when `parent_id` is "" or "0", or a live folder of the workspace of type
  // `folder_type` that, for a USER_REQUEST folder, belongs to `user_id`. Otherwise an `Err`
  // (`ErrXFolderRepo`, `ErrXFolderRepoValidateParentFolderID`) with the exposed reason.
  virtual common::Failure ValidateParentFolderID(const types::ID& workspace_id, const types::ID& user_id,
                                                 const types::ID& parent_id,
                                                 const types::FolderType& folder_type) const = 0;
};

class PostgresFolderRepo final : public XFolderRepo {
 public:
  // Null `proxy_repo` and `clock` are taken as `ProxyRepo` and `SystemClock`.
  PostgresFolderRepo(db::Handle db, std::shared_ptr<common::XValidator> validator,
                     std::shared_ptr<XBelongsToRepo> belongs_to, std::shared_ptr<XRoleRepo> role_repo,
                     core::logger::Logger logger, AuthenticationRepo authentication_repo,
                     std::shared_ptr<XProxyRepo> proxy_repo, std::shared_ptr<const common::XClock> clock);

  // XFolderRepo
  common::Result<db::Folder> Add(const types::ID& workspace_id, const types::ID& user_id,
                                 const types::FolderInput* input) const override;
  using XFolderRepo::AddMany;
  common::Result<std::vector<db::Folder>> AddMany(const types::ID& workspace_id, const types::ID& user_id,
                                                  const std::vector<types::FolderInput>& inputs,
                                                  const std::vector<types::ID>& ids,
                                                  const platform::pg::CommitCheck& check) const override;
  common::Result<std::vector<types::ID>> ReserveIDs(std::size_t count) const override;
  common::Result<std::vector<db::Folder>> ByParams(const FoldersByParamsInput& params) const override;
  common::Failure Delete(const types::ID& workspace_id, const types::ID& user_id,
                         const types::ID& folder_id) const override;
  std::vector<db::Folder> FilterByParentID(const types::ID& parent_id,
                                           const std::vector<db::Folder>& rows) const override;
  types::XFolder::Ref FindMatch(const std::vector<types::XFolder::Ref>& nodes, std::string_view path) const override;
  std::vector<types::XFolder::Ref> ToFolder(const std::vector<db::Folder>& rows) const override;
  common::Result<std::shared_ptr<types::Folder>> ToFolder2(const types::XFolder& node) const override;
  std::shared_ptr<types::Folder> ToModel(const types::ID& user_id, const db::Folder& row) const override;
  common::Result<std::vector<std::shared_ptr<types::Folder>>> ToModels(
      const types::ID& user_id, const std::vector<db::Folder>& rows) const override;
  std::string ToPath(const std::vector<std::string>& names) const override;
  common::Result<db::Folder> Update(const types::ID& workspace_id, const types::ID& user_id,
                                    const types::ID& folder_id, const types::UpdateFolderInput* input) const override;
  common::Failure ValidateParentFolderID(const types::ID& workspace_id, const types::ID& user_id,
                                         const types::ID& parent_id,
                                         const types::FolderType& folder_type) const override;

 private:
  // Tests reach the private conversions through this class.
  friend class PostgresFolderRepoPeer;

  // The row `Add` stores for `input` (checked and not null), its parent not yet checked; the
  // conversions' failures as `Add` gives them.
  common::Result<db::Folder> toRow(const types::ID& workspace_id, const types::ID& user_id,
                                   const types::FolderInput& input) const;
  // `ValidateParentFolderID` of each distinct parent of `rows` other than "" and "0" that is no
  // earlier row's, read in one statement; the first row whose parent is refused and the rows
  // after it are dropped, and its failure (as `Add` gives it) is returned.
  common::Failure validateParents(const types::ID& workspace_id, const types::ID& user_id,
                                  std::vector<db::Folder>& rows) const;

  // Completes a row as read, in place, and gives it back: its stored authentication
  // (`CompleteStoredAuthentication`), a sort number of 0 or below as the creation time in Unix
  // milliseconds times 1000, an execution mode, SSL verification or follow-redirects setting
  // outside its values as NOT_SET, a missing proxy as the NOT_SET proxy and a maximum of redirects
  // below 0 as 0. The history setting stays as stored.
  db::Folder& completeRow(db::Folder& row) const;
  // `completeRow` of each row in order.
  std::vector<db::Folder>& completeRows(std::vector<db::Folder>& rows) const;
  // One grant with the input's scope, identifier and permissions. Fails (exposed validation
  // error) on a null input ("nil grant input was provided"), an identifier "" or "0" ("missing
  // `id` for the provided grant"), a scope outside `GrantScope` ("provided scope '%s' is
  // invalid") and the first permission that does not begin with "SCENARIO__" ("provided
  // permission '%s' is invalid. only scenario permissions allowed.").
  common::Result<types::Grant> toGrant(const types::GrantInput* input) const;
  // `toGrant` of each input in order (the first failure is returned), then the ownership checks
  // of the distinct role (pre-defined roles left out), team and user identifiers, in that order;
  // the first failing check's failure is returned unchanged. WORKSPACE grants are not checked.
  common::Result<std::vector<types::Grant>> toGrants(const types::ID& workspace_id,
                                                     const types::List<std::shared_ptr<types::GrantInput>>& inputs) const;
  // Appends the column updates of the given fields that are converted first (grants, headers,
  // parameters, variables, the caller's own lists, authentication and proxy), in that order; the
  // first failing conversion ends it. Variables merge into those of `stored`.
  common::Failure addConvertedSets(std::vector<db::Set>& sets, const types::ID& workspace_id,
                                   const types::ID& user_id, const db::Folder& stored,
                                   const types::UpdateFolderInput& input) const;
  // Sets the folder's parent and gives the moved row; see `Update`. A move into the folder's own
  // subtree runs in one transaction.
  common::Result<db::Folder> updateParentFolderId(const types::ID& workspace_id, const types::ID& folder_id,
                                                  const types::ID& parent_id) const;

  // `toHeader` of each input in order; the first failure ends it. No inputs give an empty list.
  common::Result<std::vector<std::shared_ptr<types::Header>>> toHeaders(
      const types::List<std::shared_ptr<types::HeaderInput>>& inputs) const;
  // A header with the input's name, value and status. Fails (validation error) on a null input
  // ("nil header input was provided") and on a status other than EXCLUDED or INCLUDED, the empty
  // one included ("'%s' is not a valid header status").
  common::Result<std::shared_ptr<types::Header>> toHeader(const types::HeaderInput* input) const;
  // `toParam` of each input in order; the first failure ends it. No inputs give an empty list.
  common::Result<std::vector<std::shared_ptr<types::QueryParam>>> toParams(
      const types::List<std::shared_ptr<types::QueryParamInput>>& inputs) const;
  // A parameter of type FOLDER with the input's name, value (empty when absent), state (INCLUDED
  // when absent) and scope (WORKSPACE when absent). Fails (validation error) on a null input ("nil
  // param input was provided"), a state other than INCLUDED or EXCLUDED ("'%s' is not a valid param
  // state") and a scope other than WORKSPACE or USER ("'%s' is not a valid param scope").
  common::Result<std::shared_ptr<types::QueryParam>> toParam(const types::QueryParamInput* input) const;
  // Merges `inputs` into a list. Overwrite is on unless `overwrite_existing` is false; the list
  // starts empty with overwrite on, else with the variables of `existing`. Names compare with
  // blanks trimmed at both ends (exact, case-sensitive, other white space counts). An input with a
  // value sets the value of every variable of that name, changing the variable itself (so also in
  // `existing`), or, when none has the name, appends `toVariable` of it; an input without value
  // removes every variable of its name. No inputs give an empty list with overwrite on, else
  // `existing` as it is. Fails with the plain "provided input at index %d is nil" on a null input.
  common::Result<types::List<std::shared_ptr<types::Variable>>> toVariables(
      const types::List<std::shared_ptr<types::VariableInput>>& inputs,
      const types::List<std::shared_ptr<types::Variable>>& existing, types::VariableScope scope,
      std::optional<bool> overwrite_existing) const;
  // A new variable of type FOLDER: the input's name as written, its value, its state when present
  // (else INCLUDED) and the scope `scope`, whatever the input's own scope.
  std::shared_ptr<types::Variable> toVariable(const types::VariableInput& input, types::VariableScope scope) const;

  db::Handle db_;
  std::shared_ptr<common::XValidator> validator_;
  std::shared_ptr<XBelongsToRepo> belongs_to_;
  std::shared_ptr<XRoleRepo> role_repo_;
  core::logger::Logger logger_;
  AuthenticationRepo authentication_repo_;
  std::shared_ptr<XProxyRepo> proxy_repo_;
  // Where `CreatedAt` comes from; local time.
  std::shared_ptr<const common::XClock> clock_;
};

// The folder store holding its collaborators, its logger named "FolderRepo". Makes no request
// and cannot fail. A null `clock` is the machine's clock.
std::shared_ptr<PostgresFolderRepo> NewFolderRepo(db::Handle db, std::shared_ptr<common::XValidator> validator,
                                                  std::shared_ptr<XBelongsToRepo> belongs_to,
                                                  std::shared_ptr<XRoleRepo> role_repo,
                                                  const core::logger::XLoggerFactory& logger_factory,
                                                  AuthenticationRepo authentication_repo,
                                                  std::shared_ptr<XProxyRepo> proxy_repo,
                                                  std::shared_ptr<const common::XClock> clock = nullptr);

}  // namespace corvantis::db::repos

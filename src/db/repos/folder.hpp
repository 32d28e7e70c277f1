// The folder store: `XFolderRepo`, its PostgreSQL implementation `PostgresFolderRepo`, and
// `NewFolderRepo`.
//
// The converter builds the store without a database and uses only its store-free operations:
// `ToFolder2` turns a folder node into the `Folder` record the output lists, `ToPath` turns folder
// names into the slug path of a node, and `FindMatch` finds the node of such a path. The private
// header, parameter and variable conversions serve `ToFolder2` and, later, the store's add and
// update operations.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "core/logger/logger.hpp"
#include "db/db.hpp"
#include "db/repos/authentication.hpp"
#include "db/repos/proxy.hpp"
#include "types/enums.hpp"
#include "types/folder-input.hpp"
#include "types/folder.hpp"
#include "types/list.hpp"
#include "types/xfolder.hpp"

namespace corvantis::common {
class XClock;
class XValidator;
}  // namespace corvantis::common

namespace corvantis::db::repos {

class XBelongsToRepo;
class XRoleRepo;

class XFolderRepo {
 public:
  virtual ~XFolderRepo() = default;

  // The first node in list order whose `Match(path)` holds; null when none does. Null elements
  // are skipped. Never fails.
  virtual types::XFolder::Ref FindMatch(const std::vector<types::XFolder::Ref>& nodes,
                                        std::string_view path) const = 0;
  // A new `Folder` record of `node`: its identifier (`ID`, or `UniqueID` when that is empty or
  // "0"), name, type WORKSPACE_REQUEST, creation time now, no parent ID, empty grant and user
  // header lists, its headers, parameters and variables converted (variables all of scope
  // WORKSPACE), its authentication completed and its proxy converted, its settings as the node
  // reads them, execution mode NOT_SET, granted; and, when the node has a parent, a parent record
  // holding only the parent's identifier (same rule), name and type. Fails with the first failure
  // of the proxy, header, parameter and variable conversions, and then gives no record.
  virtual common::Result<std::shared_ptr<types::Folder>> ToFolder2(const types::XFolder& node) const = 0;
  // The slug of each name, joined by "→" (U+2192): the `Path` of a node with these names from the
  // top folder down. No names give the empty text. Never fails.
  virtual std::string ToPath(const std::vector<std::string>& names) const = 0;
};

class PostgresFolderRepo final : public XFolderRepo {
 public:
  // Null `proxy_repo` and `clock` are taken as `ProxyRepo` and `SystemClock`.
  PostgresFolderRepo(db::Handle db, std::shared_ptr<common::XValidator> validator,
                     std::shared_ptr<XBelongsToRepo> belongs_to, std::shared_ptr<XRoleRepo> role_repo,
                     core::logger::Logger logger, AuthenticationRepo authentication_repo,
                     std::shared_ptr<XProxyRepo> proxy_repo, std::shared_ptr<const common::XClock> clock);

  // XFolderRepo
  types::XFolder::Ref FindMatch(const std::vector<types::XFolder::Ref>& nodes, std::string_view path) const override;
  common::Result<std::shared_ptr<types::Folder>> ToFolder2(const types::XFolder& node) const override;
  std::string ToPath(const std::vector<std::string>& names) const override;

 private:
  // Tests reach the private conversions through this class.
  friend class PostgresFolderRepoPeer;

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

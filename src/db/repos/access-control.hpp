// The folder access control: decides in memory, without any store, which folders of a list a
// user may see. A folder is ruled by its nearest grants: its own when it has any, else those of
// the nearest ancestor in the list that has any; a folder whose walk up reaches a root without
// grants is open to everyone. The answer keeps the tree usable: every visible folder comes with
// its ancestors, each folder once.
//
// The walks up the parent chain are bounded (`kFolderDepthLimit`). A walk that ends without an
// answer (the limit reached, a parent missing from the list, so also a parent loop) hides the
// folder unless the user sees every folder: a grant further up might have hidden it.
//
// It has no state; the wiring makes one as an empty value.
#pragma once

#include <memory>
#include <vector>

#include "types/folder.hpp"
#include "types/id.hpp"

namespace corvantis::db::repos {

using FolderList = std::vector<std::shared_ptr<types::Folder>>;
using GrantList = std::vector<std::shared_ptr<types::Grant>>;

// How many steps up the parent chain either walk takes at most.
inline constexpr int kFolderDepthLimit = 50;

struct FilterOutFoldersParams {
  // The user sees every folder.
  bool CollectionsViewAll = false;
  types::ID UserID;
  std::vector<types::ID> RoleIDs;
  std::vector<types::ID> TeamIDs;
  FolderList Folders;
};

struct HasAccessParams {
  bool ViewAll = false;
  types::ID UserID;
  std::vector<types::ID> RoleIDs;
  std::vector<types::ID> TeamIDs;
};

class XAccessControlRepo {
 public:
  virtual ~XAccessControlRepo() = default;
  // The folders of `params.Folders` the user may see, each followed by its ancestors (nearest
  // first), each identifier once, in the order first collected. Sets `Granted` on the visible
  // folders; an ancestor that is not visible itself comes unmarked. With `CollectionsViewAll` the
  // list itself, every folder marked. Never fails.
  virtual FolderList FilteroutFolders(const FilterOutFoldersParams& params) const = 0;
  // True when `grants` is empty, `params.ViewAll` is set, or a USER, TEAM or ROLE grant names the
  // user, one of its teams or one of its roles. A WORKSPACE grant grants nothing here.
  virtual bool HasAccess(const HasAccessParams& params, const GrantList& grants) const = 0;
};

// A record without fields.
class AccessControlRepo final : public XAccessControlRepo {
 public:
  // XAccessControlRepo
  FolderList FilteroutFolders(const FilterOutFoldersParams& params) const override;
  bool HasAccess(const HasAccessParams& params, const GrantList& grants) const override;

  // The first folder of `folders` with this identifier (exact text); null when there is none.
  std::shared_ptr<types::Folder> GetFolderByID(const types::ID& folder_id, const FolderList& folders) const;
  // The folder's nearest grants within `folders`; empty when the walk reaches a root without
  // grants or ends without an answer.
  GrantList FolderGrants(const types::Folder& folder, const FolderList& folders) const;
  // The folder followed by at most `kFolderDepthLimit` of its ancestors within `folders`, nearest
  // first, each identifier once.
  FolderList FolderAncestry(const std::shared_ptr<types::Folder>& folder, const FolderList& folders) const;
  // `folders` with each identifier once, at the position of its first folder; a later folder of
  // the same identifier takes that position when it is `Granted`, else it is dropped.
  FolderList DedupeFolders(const FolderList& folders) const;
  // True at the first grant that is WORKSPACE, or names the user, one of its teams or roles.
  bool HasFolderAccess(const FilterOutFoldersParams& params, const GrantList& grants) const;

 private:
  // Where the walk for the nearest grants ended.
  struct NearestGrants {
    GrantList Grants;
    // False when the walk stopped before it met grants or a root: the depth limit or a parent
    // missing from the list.
    bool Resolved = false;
  };
  NearestGrants folderGrants(const types::Folder& folder, const FolderList& folders, int attempt) const;
  FolderList folderAncestry(const std::shared_ptr<types::Folder>& folder, const FolderList& folders,
                            int attempt) const;
};

}  // namespace corvantis::db::repos

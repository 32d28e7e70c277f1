// The folder access control: each folder's nearest grants, and the visible folders with ancestors.

#include "db/repos/access-control.hpp"

#include <string>
#include <unordered_map>

#include "common/model/model.hpp"

namespace corvantis::db::repos {
namespace {

// A parent identifier that is present but zero counts as no parent, so such a folder is a root. A
// true answer also means `ParentID` holds a value, which both walks rely on when they dereference
// it.
bool HasParent(const types::Folder& folder) { return folder.ParentID.has_value() && !folder.ParentID->IsZero(); }

// True at the first grant that names the user, one of its teams or roles, or, when
// `workspace_grants` is set, at a WORKSPACE grant.
bool AnyGrantMatches(const GrantList& grants, bool workspace_grants, const types::ID& user_id,
                     const std::vector<types::ID>& role_ids, const std::vector<types::ID>& team_ids) {
  for (const auto& grant : grants) {
    // A null grant matches nothing, yet it still makes the list non-empty: a folder whose grants
    // are all null is ruled by them and stays hidden.
    if (grant == nullptr) continue;
    if (workspace_grants && grant->Scope == types::GrantScope::WORKSPACE) return true;
    if (grant->Scope == types::GrantScope::USER && grant->ID == user_id) return true;
    if (grant->Scope == types::GrantScope::TEAM && common::model::ContainsID(team_ids, grant->ID)) return true;
    if (grant->Scope == types::GrantScope::ROLE && common::model::ContainsID(role_ids, grant->ID)) return true;
  }
  return false;
}

}  // namespace

FolderList AccessControlRepo::FilteroutFolders(const FilterOutFoldersParams& params) const {
  if (params.CollectionsViewAll) {
    for (const auto& folder : params.Folders) {
      // The mark is set on the shared folder objects, so the caller's list shows it too. This path
      // returns the list as it came, null entries and repeats included.
      if (folder != nullptr) folder->Granted = true;
    }
    return params.Folders;
  }
  FolderList collected;
  for (const auto& folder : params.Folders) {
    if (folder == nullptr) continue;
    const NearestGrants nearest = folderGrants(*folder, params.Folders, 1);
    if (!nearest.Resolved) continue;
    // Resolved with no grants means the walk met a root, which is open, so the match is asked only
    // for a non-empty list; it would answer false for an empty one.
    if (!nearest.Grants.empty() && !HasFolderAccess(params, nearest.Grants)) continue;
    folder->Granted = true;
    FolderList ancestry = FolderAncestry(folder, params.Folders);
    collected.insert(collected.end(), ancestry.begin(), ancestry.end());
  }
  // Siblings A and B under root R are collected as A, R, B, R and come out as A, R, B.
  return DedupeFolders(collected);
}

bool AccessControlRepo::HasAccess(const HasAccessParams& params, const GrantList& grants) const {
  if (grants.empty() || params.ViewAll) return true;
  return AnyGrantMatches(grants, false, params.UserID, params.RoleIDs, params.TeamIDs);
}

bool AccessControlRepo::HasFolderAccess(const FilterOutFoldersParams& params, const GrantList& grants) const {
  return AnyGrantMatches(grants, true, params.UserID, params.RoleIDs, params.TeamIDs);
}

std::shared_ptr<types::Folder> AccessControlRepo::GetFolderByID(const types::ID& folder_id,
                                                                const FolderList& folders) const {
  for (const auto& folder : folders) {
    if (folder != nullptr && folder->ID == folder_id) return folder;
  }
  return nullptr;
}

GrantList AccessControlRepo::FolderGrants(const types::Folder& folder, const FolderList& folders) const {
  // Dropping `Resolved` makes an open root and an unfinished walk look the same, so visibility
  // must be decided from `folderGrants` instead.
  return folderGrants(folder, folders, 1).Grants;
}

AccessControlRepo::NearestGrants AccessControlRepo::folderGrants(const types::Folder& folder,
                                                                 const FolderList& folders, int attempt) const {
  const types::Folder* current = &folder;
  for (;; ++attempt) {
    // Started at 1, the walk looks at the folder itself and at most 48 ancestors; attempt 50 gives
    // up unresolved. This also ends a parent loop.
    if (attempt >= kFolderDepthLimit) return {};
    if (current->Grants && !current->Grants->empty()) return {*current->Grants, true};
    if (!HasParent(*current)) return {{}, true};
    auto parent = GetFolderByID(*current->ParentID, folders);
    if (parent == nullptr) return {};
    // The raw pointer stays valid after `parent` goes out of scope because the list still holds
    // the folder.
    current = parent.get();
  }
}

FolderList AccessControlRepo::FolderAncestry(const std::shared_ptr<types::Folder>& folder,
                                             const FolderList& folders) const {
  // In a parent loop A, B, A the walk below repeats both folders until the limit; removing repeats
  // leaves A, B.
  return DedupeFolders(folderAncestry(folder, folders, 0));
}

FolderList AccessControlRepo::folderAncestry(const std::shared_ptr<types::Folder>& folder, const FolderList& folders,
                                             int attempt) const {
  FolderList out{folder};
  std::shared_ptr<types::Folder> current = folder;
  for (; attempt < kFolderDepthLimit && current != nullptr && HasParent(*current); ++attempt) {
    auto parent = GetFolderByID(*current->ParentID, folders);
    if (parent == nullptr) break;
    out.push_back(parent);
    current = parent;
  }
  return out;
}

FolderList AccessControlRepo::DedupeFolders(const FolderList& folders) const {
  if (folders.empty()) return folders;
  FolderList out;
  std::unordered_map<std::string, std::size_t> position;
  for (const auto& folder : folders) {
    if (folder == nullptr) continue;
    // The index stored is the place the folder is about to take in `out`, so it must be read
    // before the push.
    auto [seen, inserted] = position.try_emplace(folder->ID.Raw(), out.size());
    if (inserted) {
      out.push_back(folder);
    } else if (folder->Granted) {
      out[seen->second] = folder;
    }
  }
  return out;
}

}  // namespace corvantis::db::repos

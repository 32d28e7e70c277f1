// `FolderImporter` links nodes made from flat folder lists (Postman data dumps, SoapUI projects),
// in which each folder names its parent by an identifier of the file, and finds a node by that
// identifier. The nodes themselves are in db/repos/folder-node.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "core/logger/logger.hpp"
#include "db/db.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/folder-node.hpp"
#include "db/repos/folder.hpp"
#include "types/folder-input.hpp"
#include "types/xfolder.hpp"

namespace corvantis::db::repos {

// What `XFolderImporter::Import` writes: the nodes, in an order where every parent comes before
// its children, into the workspace, under `ParentFolderID` unless that is "" or "0". The folders it
// adds are committed only when `Commits` passes (see `XFolderRepo::AddMany`); the empty check asks
// nothing.
struct FolderImportParams {
  types::ID WorkspaceID;
  std::vector<types::XFolder::Ref> Folders;
  types::ID ParentFolderID;
  platform::pg::CommitCheck Commits;
};

// The first node of each external identifier in a list, as `FindByExternalID` finds it, but looked
// up instead of scanned: linking every node of a long import and placing every scenario under it
// costs one probe each. The identifiers are kept end to end in one text and the table holds
// positions, so that it allocates a few blocks however long the list is.
class FirstByExternalID {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  explicit FirstByExternalID(const std::vector<types::XFolder::Ref>& nodes);
  // The position in the list of the first non-null node whose external identifier is
  // `external_id`; kNone when none is.
  std::size_t Find(std::string_view external_id) const;

 private:
  // Positions are kept in 32 bits; a longer list (which would hold terabytes of nodes) has its
  // rest looked through in turn.
  static constexpr std::size_t kIndexed = 0xFFFFFFFEu;
  struct Slot {
    std::uint32_t tag = 0;   // the high half of the identifier's hash
    std::uint32_t at = 0;    // the position plus one; 0: free
  };
  std::string_view IDAt(std::size_t at) const {
    return std::string_view(text_).substr(starts_[at], starts_[at + 1] - starts_[at]);
  }
  static std::size_t HashOf(std::string_view id) { return std::hash<std::string_view>()(id); }

  std::string text_;                 // every identifier, end to end
  std::vector<std::size_t> starts_;  // where each position's identifier starts, and the end
  std::vector<bool> present_;        // false for a null node
  std::vector<Slot> slots_;          // a power of two, at most half of them taken
};

class XFolderImporter {
 public:
  virtual ~XFolderImporter() = default;
  // The first node in list order whose `ExternalID` equals `external_id` exactly; null when none
  // does. The empty text finds the first node without external identifier. Null elements are
  // skipped.
  virtual types::XFolder::Ref FindByExternalID(const std::vector<types::XFolder::Ref>& nodes,
                                               std::string_view external_id) const = 0;
  // One node per input, in input order (`NewCorvantisFolderFromFolderInput`; a null input gives a
  // node of an empty input), each linked to the first node of the whole list whose external
  // identifier is its external parent identifier. A parent that no node has, the node itself, or
  // a descendant of the node (a link that would close a loop) leaves the node a top folder, so a
  // loop is cut at its node that comes last in the list. Not sorted; never fails.
  virtual std::vector<types::XFolder::Ref> FolderInputsToXFolders(
      const std::vector<std::shared_ptr<types::FolderInput>>& inputs) const = 0;
  // The same nodes, taking `inputs` (left empty): each input this list alone holds is let go of
  // once its node is made, so that a large tree's inputs and nodes are not all held at once.
  virtual std::vector<types::XFolder::Ref> TakeFolderInputsToXFolders(
      std::vector<std::shared_ptr<types::FolderInput>>&& inputs) const {
    std::vector<types::XFolder::Ref> nodes = FolderInputsToXFolders(inputs);
    inputs.clear();
    return nodes;
  }
  // The same nodes for the `count` inputs `input_at` makes (given 0 to count - 1 in turn), each
  // made only when its node is and let go of right after, so that they are never all held.
  virtual std::vector<types::XFolder::Ref> DrawnFolderInputsToXFolders(
      std::size_t count, const std::function<std::shared_ptr<types::FolderInput>(std::size_t)>& input_at) const {
    std::vector<std::shared_ptr<types::FolderInput>> inputs;
    inputs.reserve(count);
    for (std::size_t idx = 0; idx < count; ++idx) inputs.push_back(input_at(idx));
    return TakeFolderInputsToXFolders(std::move(inputs));
  }
  // Writes the nodes into the workspace's shared folders and gives them back, each with its
  // stored folder's identifier: a node whose slug path (below the parent folder, when one is
  // given) equals an existing folder's takes that folder's identifier and is marked existing;
  // every other node is added under its parent node's folder, or under the parent folder when it
  // is a top node. A node whose parent has no identifier yet is added at the top, after an error
  // log line. Fails with the ownership check of the parent folder (nothing read or written), the
  // folder store's read failure, or the first failing add (folders added before it stay; under a
  // check in `Commits`, a failing level or check leaves none of them).
  virtual common::Result<std::vector<types::XFolder::Ref>> Import(const FolderImportParams& params) const = 0;
};

class FolderImporter final : public XFolderImporter {
 public:
  // Keeps the collaborators (an empty handle is accepted) and the logger.
  FolderImporter(db::Handle db, std::shared_ptr<XFolderRepo> folder_repo, std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                 core::logger::Logger logger)
      : db_(std::move(db)),
        folder_repo_(std::move(folder_repo)),
        belongs_to_repo_(std::move(belongs_to_repo)),
        logger_(std::move(logger)) {}

  // XFolderImporter
  types::XFolder::Ref FindByExternalID(const std::vector<types::XFolder::Ref>& nodes,
                                       std::string_view external_id) const override;
  std::vector<types::XFolder::Ref> FolderInputsToXFolders(
      const std::vector<std::shared_ptr<types::FolderInput>>& inputs) const override;
  std::vector<types::XFolder::Ref> TakeFolderInputsToXFolders(
      std::vector<std::shared_ptr<types::FolderInput>>&& inputs) const override;
  std::vector<types::XFolder::Ref> DrawnFolderInputsToXFolders(
      std::size_t count, const std::function<std::shared_ptr<types::FolderInput>(std::size_t)>& input_at) const override;
  common::Result<std::vector<types::XFolder::Ref>> Import(const FolderImportParams& params) const override;

 private:
  // Stores the nodes `Import` found no folder for, each level of their tree in one statement.
  common::Failure addFolders(const FolderImportParams& params, const std::vector<types::XFolder::Ref>& fresh) const;

  db::Handle db_;
  std::shared_ptr<XFolderRepo> folder_repo_;
  std::shared_ptr<XBelongsToRepo> belongs_to_repo_;
  core::logger::Logger logger_;
};

// A folder importer with its logger "FolderImporter" from `logger_factory`; no request, cannot
// fail.
std::shared_ptr<FolderImporter> NewFolderImporter(db::Handle db, std::shared_ptr<XFolderRepo> folder_repo,
                                                  std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                                  const core::logger::XLoggerFactory& logger_factory);

}  // namespace corvantis::db::repos

// The folder importer: nodes made from flat folder lists, linked to parents by file identifiers.

#include "db/repos/importers/folder-importer.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/db-content.hpp"

namespace corvantis::db::repos {

types::XFolder::Ref FolderImporter::FindByExternalID(const std::vector<types::XFolder::Ref>& nodes,
                                                     std::string_view external_id) const {
  for (const types::XFolder::Ref& node : nodes) {
    if (node != nullptr && node->ExternalID() == external_id) return node;
  }
  return nullptr;
}

FirstByExternalID::FirstByExternalID(const std::vector<types::XFolder::Ref>& nodes) {
  starts_.reserve(nodes.size() + 1);
  present_.reserve(nodes.size());
  for (const types::XFolder::Ref& node : nodes) {
    starts_.push_back(text_.size());
    present_.push_back(node != nullptr);
    if (node != nullptr) text_ += node->ExternalID();
  }
  starts_.push_back(text_.size());
  const std::size_t indexed = std::min(nodes.size(), kIndexed);
  std::size_t room = 16;
  while (room < 2 * indexed) room *= 2;
  slots_.resize(room);
  const std::size_t mask = room - 1;
  for (std::size_t idx = 0; idx < indexed; ++idx) {
    if (!present_[idx]) continue;
    const std::string_view id = IDAt(idx);
    const std::size_t hash = HashOf(id);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.at == 0) {
        slot = Slot{tag, static_cast<std::uint32_t>(idx + 1)};
        break;
      }
      // A later node of the same identifier is never found.
      if (slot.tag == tag && IDAt(slot.at - 1) == id) break;
    }
  }
}

std::size_t FirstByExternalID::Find(std::string_view external_id) const {
  const std::size_t hash = HashOf(external_id);
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.at == 0) break;
    if (slot.tag == tag && IDAt(slot.at - 1) == external_id) return slot.at - 1;
  }
  for (std::size_t idx = kIndexed; idx < present_.size(); ++idx) {
    if (present_[idx] && IDAt(idx) == external_id) return idx;
  }
  return kNone;
}

namespace {

// Links each of `nodes` to the first node whose external identifier is its external parent
// identifier, as `FolderInputsToXFolders` tells.
void LinkByExternalParentID(const std::vector<types::XFolder::Ref>& nodes) {
  const FirstByExternalID first_by_id(nodes);
  // Each node is linked once, while it is still a top folder, so a link closes a loop exactly when
  // the parent's top folder is the node itself. The trees made so far are kept as disjoint sets
  // (path halving), each knowing its top folder.
  std::vector<std::size_t> set_of(nodes.size());
  std::vector<std::size_t> top_of(nodes.size());
  for (std::size_t idx = 0; idx < nodes.size(); ++idx) set_of[idx] = top_of[idx] = idx;
  const auto find = [&set_of](std::size_t idx) {
    while (set_of[idx] != idx) idx = set_of[idx] = set_of[set_of[idx]];
    return idx;
  };
  for (std::size_t idx = 0; idx < nodes.size(); ++idx) {
    const types::XFolder::Ref& node = nodes[idx];
    if (node->Parent() != nullptr) continue;
    const std::string parent_id = node->ExternalParentID();
    if (parent_id.empty()) continue;
    const std::size_t found = first_by_id.Find(parent_id);
    if (found == FirstByExternalID::kNone || found == idx) continue;
    const std::size_t parent_set = find(found);
    if (top_of[parent_set] == idx) continue;  // the link would close a loop
    node->WithParent(nodes[found]);
    set_of[find(idx)] = parent_set;
  }
}

}  // namespace

std::vector<types::XFolder::Ref> FolderImporter::FolderInputsToXFolders(
    const std::vector<std::shared_ptr<types::FolderInput>>& inputs) const {
  // A copy of the list: the caller's inputs stay as they are.
  return TakeFolderInputsToXFolders(std::vector<std::shared_ptr<types::FolderInput>>(inputs));
}

std::vector<types::XFolder::Ref> FolderImporter::TakeFolderInputsToXFolders(
    std::vector<std::shared_ptr<types::FolderInput>>&& inputs) const {
  std::vector<types::XFolder::Ref> nodes =
      DrawnFolderInputsToXFolders(inputs.size(), [&inputs](std::size_t idx) { return std::move(inputs[idx]); });
  inputs.clear();
  return nodes;
}

std::vector<types::XFolder::Ref> FolderImporter::DrawnFolderInputsToXFolders(
    std::size_t count, const std::function<std::shared_ptr<types::FolderInput>(std::size_t)>& input_at) const {
  std::vector<types::XFolder::Ref> nodes;
  nodes.reserve(count);
  const types::FolderInput empty;
  for (std::size_t idx = 0; idx < count; ++idx) {
    const std::shared_ptr<types::FolderInput> input = input_at(idx);
    nodes.push_back(NewCorvantisFolderFromFolderInput(input != nullptr ? *input : empty));
  }
  LinkByExternalParentID(nodes);
  return nodes;
}

namespace {

// The slug of the node and of every folder above it, each led by its length: two nodes give the
// same text exactly when `Is` holds between them (same slugs level by level, same depth).
std::string SlugChain(const types::XFolder& node) {
  std::string chain;
  std::string slug = node.Slug();
  for (types::XFolder::Ref up = node.Parent();; up = up->Parent()) {
    chain += std::to_string(slug.size());
    chain += ':';
    chain += slug;
    if (up == nullptr) break;
    slug = up->Slug();
  }
  return chain;
}

// The input a new node is stored from: under its parent node, else under the import's parent
// folder when there is one. A parent node still to be stored after this one counts as one
// without identifier, as when each node is stored in turn.
types::FolderInput ToInput(const core::logger::Logger& logger, const FolderImportParams& params,
                           const types::XFolder& node, const std::unordered_set<const types::XFolder*>& later) {
  types::ID parent_id;
  if (const types::XFolder::Ref parent = node.Parent(); parent != nullptr) {
    parent_id = later.contains(parent.get()) ? types::ID() : parent->ID();
    if (parent_id.IsZero()) {
      logger.Error("missing id for folder with parent", {{"workspaceId", params.WorkspaceID.Raw()},
                                                         {"parent", parent->Path()},
                                                         {"folder", node.Path()}});
      parent_id = types::ID();
    }
  } else if (!params.ParentFolderID.IsZero()) {
    parent_id = params.ParentFolderID;
  }
  types::FolderInput input;
  input.Type = types::FolderType::WORKSPACE_REQUEST;
  input.Name = node.Name();
  input.ParentFolderID = parent_id;
  input.ExecutionMode = types::FolderExecutionMode::NOT_SET;
  input.Authentication = node.Auth();
  input.Proxy = node.Proxy();
  input.Variables = node.Variables();
  input.Headers = node.Headers();
  input.Params = node.QueryParams();
  input.BeforeScript = node.BeforeScript();
  input.AfterScript = node.AfterScript();
  input.Timeout = node.Timeout();
  input.Delay = node.Delay();
  input.AllocatedMemory = node.AllocatedMemory();
  input.MaxRedirects = node.MaxRedirects();
  input.SSLVerification = node.SSLVerification();
  input.FollowRedirects = node.FollowRedirects();
  input.History = node.History();
  return input;
}

}  // namespace

common::Result<std::vector<types::XFolder::Ref>> FolderImporter::Import(const FolderImportParams& params) const {
  const types::ID& parent_folder_id = params.ParentFolderID;
  const bool under_parent = !parent_folder_id.IsZero();
  if (under_parent) {
    common::Failure not_owned = belongs_to_repo_->FoldersBelongsToWorkspace(params.WorkspaceID, {parent_folder_id});
    if (not_owned) return not_owned;
  }
  FoldersByParamsInput query;
  query.WorkspaceID = params.WorkspaceID;
  query.Types = {types::FolderType::WORKSPACE_REQUEST};
  // Matching and the parent filter compare names and links only.
  query.Columns = {"id", "name", "parent_id"};
  common::Result<std::vector<db::Folder>> rows = folder_repo_->ByParams(query);
  if (!rows) return rows.error();
  std::vector<db::Folder> stored = std::move(*rows);
  if (under_parent) {
    // The parent folder's children count as top folders, so that slug paths are compared below it.
    stored = folder_repo_->FilterByParentID(parent_folder_id, stored);
    for (db::Folder& row : stored) {
      if (row.ParentID == parent_folder_id) row.ParentID = types::ID("0");
    }
  }
  const std::vector<types::XFolder::Ref> existing = folder_repo_->ToFolder(stored);
  // The first stored folder of each slug path, as `FindIndex` finds it.
  std::unordered_map<std::string, std::size_t> first_by_path;
  for (std::size_t idx = 0; idx < existing.size(); ++idx) first_by_path.emplace(SlugChain(*existing[idx]), idx);

  std::vector<types::XFolder::Ref> fresh;
  for (const types::XFolder::Ref& node : params.Folders) {
    const auto found = first_by_path.find(SlugChain(*node));
    if (found != first_by_path.end()) {
      node->WithID(existing[found->second]->ID());
      node->SetExisting();
    } else {
      fresh.push_back(node);
    }
  }
  if (common::Failure failure = addFolders(params, fresh)) return failure;
  return params.Folders;
}

common::Failure FolderImporter::addFolders(const FolderImportParams& params,
                                           const std::vector<types::XFolder::Ref>& fresh) const {
  if (fresh.empty()) return {};
  // The identifiers are taken first, in the order of the nodes, so that each folder gets the one
  // it would get stored on its own and a child knows its parent's before the parent is stored.
  common::Result<std::vector<types::ID>> ids = folder_repo_->ReserveIDs(fresh.size());
  if (!ids) return ids.error();
  if (ids->size() != fresh.size()) return common::Failure::New("fewer folder identifiers than folders");
  std::unordered_set<const types::XFolder*> later;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    fresh[i]->WithID((*ids)[i]);
    later.insert(fresh[i].get());
  }
  std::vector<types::FolderInput> inputs;
  inputs.reserve(fresh.size());
  for (const types::XFolder::Ref& node : fresh) {
    later.erase(node.get());
    inputs.push_back(ToInput(logger_, params, *node, later));
  }
  // User "0": an import writes shared folders on behalf of no user.
  common::Result<std::vector<db::Folder>> added =
      folder_repo_->AddMany(params.WorkspaceID, types::ID("0"), inputs, *ids, params.Commits);
  if (!added) return added.error();
  return {};
}

std::shared_ptr<FolderImporter> NewFolderImporter(db::Handle db, std::shared_ptr<XFolderRepo> folder_repo,
                                                  std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                                  const core::logger::XLoggerFactory& logger_factory) {
  return std::make_shared<FolderImporter>(std::move(db), std::move(folder_repo), std::move(belongs_to_repo),
                                          logger_factory.Create("FolderImporter"));
}

}  // namespace corvantis::db::repos

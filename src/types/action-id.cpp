// Definitions for action-id.hpp: making an action's key and finding it among others.

#include "types/action-id.hpp"

#include <utility>

namespace corvantis::types {

bool ActionID::IncludedIn(const std::vector<ActionID>& keys) const {
  for (const ActionID& key : keys) {
    if (key.ID == ID && key.WorkspaceID == WorkspaceID) return true;
  }
  return false;
}

ActionID NewActionID(types::ID id, types::ID workspace_id) {
  ActionID key;
  key.ID = std::move(id);
  key.WorkspaceID = std::move(workspace_id);
  return key;
}

}  // namespace corvantis::types

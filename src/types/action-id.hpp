// `ActionID`: the key of an action as the reference checks of the action store compare it.
#pragma once

#include <vector>

#include "types/id.hpp"

namespace corvantis::types {

struct ActionID {
  types::ID ID;
  types::ID WorkspaceID;
  types::ID StepID;
  // The key names the target of a referring action.
  bool Ref = false;

  // True when some element of `keys` has the same `ID` and the same `WorkspaceID` (exact raw
  // texts); `StepID` and `Ref` are not compared.
  bool IncludedIn(const std::vector<ActionID>& keys) const;
};

// The key of the action `id` of the workspace `workspace_id`, with no step and `Ref` false.
ActionID NewActionID(types::ID id, types::ID workspace_id);

}  // namespace corvantis::types

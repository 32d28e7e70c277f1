// `WorkspaceUser`: a user of a workspace as teams and grants show it.
#pragma once

#include <string>

#include "types/id.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

struct WorkspaceUser {
  types::ID ID;
  std::string Name;
  std::string Email;
  bool Invited = false;
};

// {"id", "name", "email", "invited"}.
void WriteJson(common::JsonWriter& writer, const WorkspaceUser& user);

}  // namespace corvantis::types

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/repos/folder-node.hpp"

namespace corvantis::db::repos {

// A node named `name` under `parent` (none for a top folder).
inline types::XFolder::Ref Node(const std::string& name, const types::XFolder::Ref& parent = nullptr,
                                std::int64_t sort_number = 0) {
  return NewCorvantisFolder(name)->WithParent(parent)->WithSortNumber(sort_number);
}

// The nodes' text forms, in order.
inline std::vector<std::string> Strings(const std::vector<types::XFolder::Ref>& nodes) {
  std::vector<std::string> out;
  for (const types::XFolder::Ref& node : nodes) out.push_back(node->String());
  return out;
}

}  // namespace corvantis::db::repos

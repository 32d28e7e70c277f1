// Permissions: the implication table of the folder-grant permissions, its expansion `Grants`, and
// `Permission2`, a permission code of the catalogue that role permission lists hold.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/time.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

// The process-wide map from a permission to the permissions it directly implies, in table order.
// Built once at start and only read afterwards; SCENARIO__READ has no entry.
const std::map<Permission, std::vector<Permission>>& PermissionImplications();

// `permission` followed, for each permission it directly implies in table order, by that
// permission's own `Grants`. A permission without an entry (also a text outside the enumeration)
// gives a list of itself alone. Duplicates stay and nothing is sorted: WORKSPACE__OWNER gives 14
// entries, SCENARIO__READ four times among them.
std::vector<Permission> Grants(const Permission& permission);

// A permission code of the catalogue (table "permissions"; soft-deleted).
struct Permission2 {
  types::ID ID;
  std::string Name;
  // The code that role permission lists hold.
  std::string Code;
  std::string Description;
  Time CreatedAt;
  Time UpdatedAt;
  Time DeletedAt;  // never written
};

// {"id", "name", "code", "description", "createdAt", "updatedAt"}.
void WriteJson(common::JsonWriter& writer, const Permission2& permission);

}  // namespace corvantis::types

// The permission implication table, its expansion `Grants`, and the JSON writer of `Permission2`.

#include "types/permission.hpp"

#include "common/json-writer.hpp"

namespace corvantis::types {
namespace {

// Expands a permission into everything it implies, and writes catalogue permissions as JSON.
// `Grants` starts an empty list and `AppendGrants` fills it depth first, looking up each
// permission in the one shared table behind `PermissionImplications`. That table is built before
// `main` and then only read.
std::map<Permission, std::vector<Permission>> BuildImplications() {
  // Rows list direct implications only; SCENARIO__OWNER reaches SCENARIO__READ through ADMIN and
  // WRITE. A row leading back to an earlier permission would make `AppendGrants` recurse without
  // end.
  return {
      {Permission::SCENARIO__WRITE, {Permission::SCENARIO__READ}},
      {Permission::SCENARIO__ADMIN, {Permission::SCENARIO__WRITE}},
      {Permission::SCENARIO__OWNER, {Permission::SCENARIO__ADMIN}},
      {Permission::WORKSPACE__READ, {Permission::SCENARIO__READ}},
      {Permission::WORKSPACE__WRITE, {Permission::WORKSPACE__READ, Permission::SCENARIO__WRITE}},
      {Permission::WORKSPACE__ADMIN, {Permission::WORKSPACE__WRITE, Permission::SCENARIO__ADMIN}},
      {Permission::WORKSPACE__OWNER, {Permission::WORKSPACE__ADMIN, Permission::SCENARIO__OWNER}},
  };
}

// The table has no cycles and is at most four levels deep, so the recursion is bounded.
void AppendGrants(const Permission& permission, std::vector<Permission>& out) {
  // The permission goes in before what it implies. WORKSPACE__WRITE gives five entries: itself,
  // WORKSPACE__READ, SCENARIO__READ, SCENARIO__WRITE and SCENARIO__READ again.
  out.push_back(permission);
  const auto& table = PermissionImplications();
  const auto entry = table.find(permission);
  if (entry == table.end()) return;
  for (const Permission& implied : entry->second) AppendGrants(implied, out);
}

// Built during static initialisation, before `main`.
[[maybe_unused]] const auto& kImplicationsAtStart = PermissionImplications();

}  // namespace

const std::map<Permission, std::vector<Permission>>& PermissionImplications() {
  // A function-local static is built on the first call, so other static initialisers can call this
  // too, whatever their order.
  static const std::map<Permission, std::vector<Permission>> table = BuildImplications();
  return table;
}

std::vector<Permission> Grants(const Permission& permission) {
  std::vector<Permission> out;
  AppendGrants(permission, out);
  return out;
}

void WriteJson(common::JsonWriter& writer, const Permission2& permission) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "id", permission.ID);
  WriteField(writer, "name", permission.Name);
  WriteField(writer, "code", permission.Code);
  WriteField(writer, "description", permission.Description);
  WriteField(writer, "createdAt", permission.CreatedAt);
  WriteField(writer, "updatedAt", permission.UpdatedAt);
  writer.EndObject();
}

}  // namespace corvantis::types

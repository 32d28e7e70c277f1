// The four predefined roles, stamped once with their creation times, and the role's JSON writer.

#include "types/role.hpp"

#include "common/clock.hpp"
#include "common/json-writer.hpp"
#include "common/record-json.hpp"

namespace corvantis::types {
namespace {

// Holds one process-wide set of the built-in roles and hands out references into it. The set is
// built on first use, which a namespace-level reference forces during static initialisation, and
// the stamping call later fills in the creation times in place. References taken before stamping
// therefore see the new times too. Nothing here locks, so stamping must finish before other
// threads read the roles.
Role PredefinedRole(const char* id, const char* name, const char* description, std::vector<std::string> permissions) {
  Role role;
  role.ID = types::ID(id);
  role.Name = name;
  role.Description = description;
  role.Permissions = std::move(permissions);
  role.PreDefined = true;
  return role;
}

struct PredefinedRoles {
  Role owner = PredefinedRole("01GTE18CJ7AGES69NV2C1VAZ1R", "Owner", "Workspace owner",
                              {"*:*", "collections_extra:view_all"});
  // The braces build an empty vector, and assigning it makes the list present but empty rather
  // than null.
  Role admin = PredefinedRole("01GTE18CJ7AGES69NV2GESE1Z9", "Admin",
                              "Workspace admins receive an admin access to a workspace", {});
  Role user = PredefinedRole("01GTE18CJ7AGES69NV2G3T4P3J", "User",
                             "Workspace users receive read & write access to a workspace", {});
  Role guest = PredefinedRole("01GTE18CJ7AGES69NV2DM61JVQ", "Guest",
                              "Workspace guests receive read-only access to a workspace", {});
  // These pointers aim at this object's own members, so a copy of the struct would still point
  // into the original.
  std::vector<const Role*> all{&owner, &admin, &user, &guest};

  // With successive readings t1 to t4, Owner gets t1, Guest t2, User t3 and Admin t4, which
  // differs from the order of `all`.
  void Stamp(const common::XClock& clock) {
    // The order of the readings is part of the contract.
    owner.CreatedAt = clock.Now();
    guest.CreatedAt = clock.Now();
    user.CreatedAt = clock.Now();
    admin.CreatedAt = clock.Now();
  }
};

PredefinedRoles& Predefined() {
  static PredefinedRoles* roles = new PredefinedRoles();  // never destroyed: readable until the very end
  return *roles;
}

// Built during static initialisation, before `main`.
[[maybe_unused]] const PredefinedRoles& kRolesAtStart = Predefined();

}  // namespace

const Role& RoleOwner() { return Predefined().owner; }
const Role& RoleAdmin() { return Predefined().admin; }
const Role& RoleUser() { return Predefined().user; }
const Role& RoleGuest() { return Predefined().guest; }
const std::vector<const Role*>& AllPredefinedRoles() { return Predefined().all; }

void StampPredefinedRoles(const common::XClock& clock) { Predefined().Stamp(clock); }

// The keys and their order come from the role's `VisitRow`, so a new field is added there.
void WriteJson(common::JsonWriter& writer, const Role& role) { common::WriteRow(writer, role); }

}  // namespace corvantis::types

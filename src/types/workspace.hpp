// `Workspace`: the workspace record that folders, environments and globals point to.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "types/errors.hpp"
#include "types/id.hpp"
#include "types/time.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

struct Environment;

struct Workspace {
  types::ID ID;
  std::string Name;
  std::optional<types::ID> DefaultEnvironmentID;
  // Its record, when loaded.
  std::shared_ptr<Environment> DefaultEnvironment;
  types::ID BillingPlanID;
  // The billing-plan lookup's result; null when empty.
  std::shared_ptr<MaybeBillingPlan> BillingPlan;
  Time CreatedAt;
  std::string StripeCustomerID;
  std::string StripeSubscriptionID;
  types::ID OrganisationID;
};

// {"id", "name", "defaultEnvironmentId", "defaultEnvironment", "billingPlanID", "billingPlan",
// "createdAt", "stripeCustomerId", "stripeSubscriptionId", "organisationId"}.
void WriteJson(common::JsonWriter& writer, const Workspace& workspace);

}  // namespace corvantis::types

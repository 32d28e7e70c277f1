// JSON writer of `Workspace`.

#include "types/workspace.hpp"

#include "common/json-writer.hpp"
#include "types/environment.hpp"

namespace corvantis::types {

// Both the identifiers and the records behind them are written, so an identifier appears even when
// its record was not loaded and the pointer is null.
void WriteJson(common::JsonWriter& writer, const Workspace& workspace) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "id", workspace.ID);
  WriteField(writer, "name", workspace.Name);
  WriteField(writer, "defaultEnvironmentId", workspace.DefaultEnvironmentID);
  WriteField(writer, "defaultEnvironment", workspace.DefaultEnvironment);
  // This key ends in "ID" where the other identifier keys end in "Id". JSON keys are
  // case-sensitive, so evening it out would change the output.
  WriteField(writer, "billingPlanID", workspace.BillingPlanID);
  WriteField(writer, "billingPlan", workspace.BillingPlan);
  WriteField(writer, "createdAt", workspace.CreatedAt);
  WriteField(writer, "stripeCustomerId", workspace.StripeCustomerID);
  WriteField(writer, "stripeSubscriptionId", workspace.StripeSubscriptionID);
  WriteField(writer, "organisationId", workspace.OrganisationID);
  writer.EndObject();
}

}  // namespace corvantis::types

// The error payload that operations of the wider service return in place of their result
// (`Errors`, a list of `Error`), and `MaybeBillingPlan`, the result interface of a billing-plan
// lookup, which in this program only `Errors` implements.
//
// Distinct from the structured failure `common::Error`; `ToGraphQLError` below makes one of these
// from it (here rather than on `common::Error`, which sits below the model).
//
// A record, not a failure: use it only to write an error payload. Operations fail with
// `common::Failure`, `common::Error` or `common::Err` (common/failure.hpp, error.hpp, err.hpp).
#pragma once

#include <memory>
#include <string>

#include "types/enums.hpp"
#include "types/list.hpp"

namespace corvantis::common {
class Error;
class Errors;
class JsonWriter;
}

namespace corvantis::types {

// A billing-plan result. The JSON writer writes the record behind it; an empty pointer as null.
class MaybeBillingPlan {
 public:
  virtual ~MaybeBillingPlan() = default;

  // Marks the record as a billing-plan result; does nothing.
  virtual void IsMaybeBillingPlan() const = 0;
  // Writes the record behind the interface as a JSON object with its own keys.
  virtual void WriteRecord(common::JsonWriter& writer) const = 0;

 protected:
  MaybeBillingPlan() = default;
  MaybeBillingPlan(const MaybeBillingPlan&) = default;
  MaybeBillingPlan& operator=(const MaybeBillingPlan&) = default;
};

// The record behind `plan`, written through `MaybeBillingPlan::WriteRecord`.
inline void WriteJson(common::JsonWriter& writer, const MaybeBillingPlan& plan) { plan.WriteRecord(writer); }

// One entry of an error payload: {"scope", "type", "message"}.
struct Error {
  ErrorScope Scope;
  ErrorType Type;
  std::string Message;
};

void WriteJson(common::JsonWriter& writer, const Error& error);

// The entry of a GraphQL error payload with `error`'s scope, type and message; its code, level and
// internal flag are dropped.
std::shared_ptr<Error> ToGraphQLError(const common::Error& error);
// `ToGraphQLError` of every element of `errors`, in order; an absent list stays absent.
List<std::shared_ptr<Error>> ToGraphQL(const common::Errors& errors);

// An error payload: {"errors"}. It may stand in place of a billing plan, a global or a scenario.
struct Errors final : MaybeBillingPlan {
  List<std::shared_ptr<types::Error>> Errors;

  // Markers of the results it may stand for; they do nothing.
  void IsMaybeBillingPlan() const override {}
  void IsMaybeGlobal() const {}
  void IsScenarioOpResult() const {}

  void WriteRecord(common::JsonWriter& writer) const override;
};

void WriteJson(common::JsonWriter& writer, const types::Errors& errors);

}  // namespace corvantis::types

// A stand-in for the ownership checker, for store tests that run on the real database: every
// check records its call and gives the failure set for it, none unless a test sets one. The two
// conversions are the real checker's: `ToBelongsToError` wraps every failure, never null.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/repos/belongs-to.hpp"
#include "types/id.hpp"

namespace corvantis::testing {

class FakeBelongsToRepo final : public db::repos::XBelongsToRepo {
 public:
  struct Call {
    std::string check;
    types::ID workspace_id;
    std::vector<types::ID> ids;

    friend bool operator==(const Call&, const Call&) = default;
  };

  // The calls so far, in order.
  const std::vector<Call>& Calls() const { return calls_; }
  // The names of the checks called so far, in order.
  std::vector<std::string> Checks() const {
    std::vector<std::string> names;
    for (const Call& call : calls_) names.push_back(call.check);
    return names;
  }
  void ClearCalls() { calls_.clear(); }
  // What the check named `check` ("RoleBelongsToWorkspace", ...) gives from now on.
  void Fail(const std::string& check, common::Failure failure) { failures_[check] = std::move(failure); }

  // XBelongsToRepo
  common::Failure ActionsBelongToSteps(const types::ID& workspace_id,
                                       const std::map<types::ID, std::vector<types::ID>>& actions) const override {
    std::vector<types::ID> steps;
    for (const auto& entry : actions) steps.push_back(entry.first);
    return Record("ActionsBelongToSteps", workspace_id, steps);
  }
  common::Failure AutomationsBelongsToWorkspace(const types::ID& workspace_id,
                                                const std::vector<types::ID>& ids) const override {
    return Record("AutomationsBelongsToWorkspace", workspace_id, ids);
  }
  common::Failure EnvironmentsBelongsToWorkspace(const types::ID& workspace_id,
                                                 const std::vector<types::ID>& ids) const override {
    return Record("EnvironmentsBelongsToWorkspace", workspace_id, ids);
  }
  common::Failure FoldersBelongsToWorkspace(const types::ID& workspace_id,
                                            const std::vector<types::ID>& ids) const override {
    return Record("FoldersBelongsToWorkspace", workspace_id, ids);
  }
  common::Failure GlobalsBelongToWorkspace(const types::ID& workspace_id,
                                           const std::vector<types::ID>& ids) const override {
    return Record("GlobalsBelongToWorkspace", workspace_id, ids);
  }
  common::Failure IntegrationsBelongsToWorkspace(const types::ID& workspace_id,
                                                 const std::vector<types::ID>& ids) const override {
    return Record("IntegrationsBelongsToWorkspace", workspace_id, ids);
  }
  bool IsBelongsToError(const common::Failure& failure) const override { return db::repos::IsBelongsToFailure(failure); }
  common::Failure RoleBelongsToWorkspace(const types::ID& workspace_id,
                                         const std::vector<types::ID>& ids) const override {
    return Record("RoleBelongsToWorkspace", workspace_id, ids);
  }
  common::Failure ScenariosBelongToWorkspace(const types::ID& workspace_id,
                                             const std::vector<types::ID>& ids) const override {
    return Record("ScenariosBelongToWorkspace", workspace_id, ids);
  }
  common::Failure StepsBelongToWorkspace(const types::ID& workspace_id,
                                         const std::vector<types::ID>& ids) const override {
    return Record("StepsBelongToWorkspace", workspace_id, ids);
  }
  common::Failure StepsBelongsToScenario(const types::ID& workspace_id, const types::ID& scenario_id,
                                         const std::vector<types::ID>& ids) const override {
    std::vector<types::ID> all{scenario_id};
    all.insert(all.end(), ids.begin(), ids.end());
    return Record("StepsBelongsToScenario", workspace_id, all);
  }
  common::Failure TeamBelongsToWorkspace(const types::ID& workspace_id,
                                         const std::vector<types::ID>& ids) const override {
    return Record("TeamBelongsToWorkspace", workspace_id, ids);
  }
  std::shared_ptr<db::repos::BelongsToError> ToBelongsToError(const common::Failure& failure) const override {
    return db::repos::BelongsToErrorOf(failure);
  }
  common::Failure UserBelongsToWorkspace(const types::ID& workspace_id,
                                         const std::vector<types::ID>& ids) const override {
    return Record("UserBelongsToWorkspace", workspace_id, ids);
  }

 private:
  common::Failure Record(const std::string& check, const types::ID& workspace_id,
                         const std::vector<types::ID>& ids) const {
    calls_.push_back(Call{check, workspace_id, ids});
    auto failure = failures_.find(check);
    return failure == failures_.end() ? common::Failure() : failure->second;
  }

  mutable std::vector<Call> calls_;
  std::map<std::string, common::Failure> failures_;
};

}  // namespace corvantis::testing

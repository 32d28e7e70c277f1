// A stand-in for the ownership checker, for store and converter tests: every check records its
// call and gives the failure set for it, else the refusal of an identifier marked foreign for it,
// else none. A refusal is a `BelongsToError` naming that identifier, as the real checker's is. The
// two conversions are the real checker's: `ToBelongsToError` wraps every failure, never null.
#pragma once

#include <cstddef>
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
  // How often the check named `check` was called so far.
  std::size_t CallsOf(const std::string& check) const {
    std::size_t count = 0;
    for (const Call& call : calls_) count += call.check == check ? 1 : 0;
    return count;
  }
  void ClearCalls() { calls_.clear(); }
  // What the check named `check` ("RoleBelongsToWorkspace", ...) gives from now on.
  void Fail(const std::string& check, common::Failure failure) { failures_[check] = std::move(failure); }
  // From now on the check named `check` refuses the first of its identifiers that is one of `ids`,
  // with "<kind> <public id> is foreign".
  void Foreign(const std::string& check, std::string kind, std::vector<types::ID> ids) {
    foreign_[check] = ForeignIDs{std::move(kind), std::move(ids)};
  }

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
    if (auto failure = failures_.find(check); failure != failures_.end()) return failure->second;
    auto foreign = foreign_.find(check);
    if (foreign == foreign_.end()) return {};
    for (const types::ID& id : ids) {
      for (const types::ID& marked : foreign->second.ids) {
        if (marked != id) continue;
        return common::Failure(
            std::make_shared<db::repos::BelongsToError>(foreign->second.kind + " " + id.String() + " is foreign",
                                                        std::vector<types::ID>{id}));
      }
    }
    return {};
  }

  struct ForeignIDs {
    std::string kind;
    std::vector<types::ID> ids;
  };

  mutable std::vector<Call> calls_;
  std::map<std::string, common::Failure> failures_;
  std::map<std::string, ForeignIDs> foreign_;
};

}  // namespace corvantis::testing

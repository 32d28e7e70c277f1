// A global store whose every operation fails with "not used here": tests of other stores derive
// their fakes from it and override only the operations those stores call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "db/repos/global.hpp"

namespace corvantis::testing {

class UnusedGlobalRepo : public db::repos::XGlobalRepo {
 public:
  using ID = types::ID;

  common::Result<std::vector<db::Global>> ByParams(const db::repos::GlobalsByParamsInput&) override { return Unused(); }
  common::Failure UpdateMany(const ID&, const std::vector<db::repos::UpdatedGlobal>&,
                             const platform::pg::CommitCheck&) override {
    return Unused();
  }
  common::Result<db::Global> Add(const ID&, const db::repos::AddGlobalInput&) override { return Unused(); }
  common::Result<std::vector<db::Global>> AddBlanks(const ID&, const std::vector<std::string>&,
                                                    platform::pg::Tx*) override {
    return Unused();
  }
  common::Result<std::vector<db::Global>> AddMany(const ID&, const std::vector<db::repos::AddGlobalInput>&,
                                                  const platform::pg::CommitCheck&) override {
    return Unused();
  }
  db::repos::GlobalBatchResult Batch(const ID&, const std::vector<std::shared_ptr<types::GlobalOp>>&) override {
    return {};
  }
  common::Result<std::vector<db::Global>> ByGlobalIDs(const std::vector<ID>&) override { return Unused(); }
  common::Result<std::vector<db::Global>> ByWorkspaceID(const ID&) override { return Unused(); }
  common::Result<ID> Delete(const ID&, const ID&) override { return Unused(); }
  common::Failure UnsetGlobals(const ID&, const db::repos::UnsetGlobalsInput&) override { return Unused(); }
  common::Result<db::Global> Update(const ID&, const ID&, const db::repos::UpdateGlobalInput*) override {
    return Unused();
  }
  common::Result<db::Global> UpdateGlobal(const ID&, const ID&, const db::repos::UpdateGlobalInput&,
                                          platform::pg::Tx*) override {
    return Unused();
  }

 private:
  static common::Failure Unused() { return common::Failure::New("not used here"); }
};

}  // namespace corvantis::testing

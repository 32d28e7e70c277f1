// Stand-ins for the collaborators of the step store: an action store kept in memory, and global
// and template stores that answer from lists (empty unless a test fills them) or fail.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "common/failure.hpp"
#include "db/repos/action.hpp"
#include "db/repos/global.hpp"
#include "db/repos/template.hpp"
#include "support/unused-global-repo.hpp"
#include "types/actions.hpp"
#include "types/id.hpp"

namespace corvantis::db::repos {
namespace step_fixtures {

using types::ID;

// An action store that keeps what it is given in memory and records every call.
class FakeActions final : public XActionRepo {
 public:
  struct Deletion {
    ID workspace_id;
    std::vector<ID> ids;
  };

  common::Result<std::shared_ptr<types::Action>> Add(const std::shared_ptr<types::ActionInput>&) override {
    return common::Failure::New("not used");
  }
  common::Failure DeleteByActionID(const ID&, const ID&) override { return common::Failure::New("not used"); }
  common::Failure DeleteByActionIDs(const ID& workspace_id, const std::vector<ID>& ids) override {
    deletions.push_back({workspace_id, ids});
    return delete_failure;
  }
  common::Result<bool> Exist(const ID&, const ID&) override { return false; }
  common::Result<std::vector<std::shared_ptr<types::Action>>> GetByActionIDs(const ID&,
                                                                             const std::vector<ID>& ids) override {
    std::vector<std::shared_ptr<types::Action>> found;
    for (const ID& id : ids) {
      for (const auto& action : stored) {
        if (action->ActionID() == id) found.push_back(action);
      }
    }
    return found;
  }
  common::Result<std::shared_ptr<types::Action>> GetByID(const ID&, const ID&) override {
    return common::Failure::New("not used");
  }
  common::Result<std::vector<std::shared_ptr<types::Action>>> GetByParam(const ActionByParamsInput&) override {
    return common::Failure::New("not used");
  }
  common::Result<std::shared_ptr<types::Action>> Update(const std::shared_ptr<types::ActionInput>&) override {
    return common::Failure::New("not used");
  }
  common::Failure UpsertMany(const std::vector<std::shared_ptr<types::ActionInput>>& inputs) override {
    std::vector<types::ActionInput> copies;
    for (const auto& input : inputs) copies.push_back(*input);
    upserts.push_back(copies);
    return upsert_failure;
  }

  // A stored action of `step` (zero: reusable).
  void Store(const char* id, const char* step) {
    auto action = std::make_shared<types::ActionRef>();
    action->ID = ID(id);
    action->StepID = ID(step);
    stored.push_back(action);
  }

  std::vector<std::shared_ptr<types::Action>> stored;
  std::vector<Deletion> deletions;
  std::vector<std::vector<types::ActionInput>> upserts;
  common::Failure delete_failure;
  common::Failure upsert_failure;
};

// Answers `ByParams` with `rows`, or fails with `failure` when set; keeps the last query and
// counts the reads.
class FakeGlobals final : public testing::UnusedGlobalRepo {
 public:
  common::Result<std::vector<db::Global>> ByParams(const GlobalsByParamsInput& params) override {
    ++reads;
    asked = params;
    if (failure) return failure;
    return rows;
  }
  common::Failure UpdateMany(const ID&, const std::vector<UpdatedGlobal>&, const platform::pg::CommitCheck&) override {
    return {};
  }

  std::vector<db::Global> rows;
  common::Failure failure;
  GlobalsByParamsInput asked;
  int reads = 0;
};

// The same for templates; `asked` is the workspace of the last query.
class FakeTemplates final : public XTemplateRepo {
 public:
  common::Result<std::vector<db::Template>> ByParams(const TemplatesByParams* input) const override {
    ++reads;
    if (input != nullptr) asked = input->WorkspaceID;
    if (failure) return failure;
    return rows;
  }
  types::RandomNumberType ToRandomNumberType(std::string_view) const override { return {}; }
  types::StringTransformer ToStringTransformer(std::string_view) const override { return {}; }

  std::vector<db::Template> rows;
  common::Failure failure;
  mutable ID asked;
  mutable int reads = 0;
};

}  // namespace step_fixtures

using step_fixtures::FakeActions;
using step_fixtures::FakeGlobals;
using step_fixtures::FakeTemplates;

}  // namespace corvantis::db::repos

// The scenario store: the scenarios of every workspace, kept in PostgreSQL, with their steps in
// the step store and their files in the object store.
//
// The converter builds it without a database handle. Its store-free conversions of scenario
// inputs come with the scenario conversion; the operations that read or add rows come with the
// database rows.
#pragma once

#include <memory>
#include <vector>

#include "db/db.hpp"
#include "db/repos/action.hpp"
#include "db/repos/authentication.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/s3.hpp"
#include "db/repos/step.hpp"
#include "types/id.hpp"
#include "types/list.hpp"

namespace corvantis::common {
class XValidator;
}

namespace corvantis::db::repos {

// The query of the scenario listing. A zero identifier and an empty `ScenarioIDs` set no
// condition; a present `FolderIDs`, even an empty one, narrows the listing to those folders and
// the scenarios in no folder, while an absent one sets no folder condition.
struct ScenariosByParamsInput {
  types::ID WorkspaceID;
  types::ID ScenarioID;
  std::vector<types::ID> ScenarioIDs;
  types::List<types::ID> FolderIDs;
};

class XScenarioRepo {
 public:
  virtual ~XScenarioRepo() = default;
};

class PostgresScenarioRepo final : public XScenarioRepo {
 public:
  // Keeps the handle (an empty one is accepted) and the collaborators; the arguments come in
  // another order than the fields.
  PostgresScenarioRepo(db::Handle db, std::shared_ptr<XStepRepo> step_repo, std::shared_ptr<common::XValidator> validator,
                       std::shared_ptr<XBelongsToRepo> belongs_to_repo, std::shared_ptr<XActionRepo> action_repo,
                       std::shared_ptr<XS3Repo> s3_repo, std::shared_ptr<AuthenticationRepo> authentication_repo)
      : db_(std::move(db)),
        step_repo_(std::move(step_repo)),
        action_repo_(std::move(action_repo)),
        belongs_to_repo_(std::move(belongs_to_repo)),
        validator_(std::move(validator)),
        s3_repo_(std::move(s3_repo)),
        authentication_repo_(std::move(authentication_repo)) {}

 private:
  db::Handle db_;
  std::shared_ptr<XStepRepo> step_repo_;
  std::shared_ptr<XActionRepo> action_repo_;
  std::shared_ptr<XBelongsToRepo> belongs_to_repo_;
  std::shared_ptr<common::XValidator> validator_;
  std::shared_ptr<XS3Repo> s3_repo_;
  std::shared_ptr<AuthenticationRepo> authentication_repo_;
};

// A scenario store on `db`; no request, cannot fail.
std::shared_ptr<PostgresScenarioRepo> NewScenarioRepo(db::Handle db, std::shared_ptr<XStepRepo> step_repo,
                                                      std::shared_ptr<common::XValidator> validator,
                                                      std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                                      std::shared_ptr<XActionRepo> action_repo,
                                                      std::shared_ptr<XS3Repo> s3_repo,
                                                      std::shared_ptr<AuthenticationRepo> authentication_repo);

}  // namespace corvantis::db::repos

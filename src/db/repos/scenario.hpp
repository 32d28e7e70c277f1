// The scenario store: the scenarios of every workspace, kept in PostgreSQL, with their steps in
// the step store and their files in the object store.
//
// The converter builds it without a database handle and uses only its two store-free conversions,
// which make the scenario records of the output from the readers' scenario inputs; the
// operations that read or add rows come with the database rows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/clock.hpp"
#include "common/result.hpp"
#include "db/db.hpp"
#include "db/repos/action.hpp"
#include "db/repos/authentication.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/s3.hpp"
#include "db/repos/step.hpp"
#include "types/id.hpp"
#include "types/list.hpp"
#include "types/scenario-input.hpp"
#include "types/scenario.hpp"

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

  // A new scenario record of `input`: its title, the creation time now (local), one step per input
  // step (`HTTPRequestInputToStep` with positions from 0; an empty list for none), the folder
  // reference {ID = the parent node's unique ID, Name = its name} when the input has a parent
  // node (absent otherwise), scope WORKSPACE, its sort number (0 when absent) and the method
  // summary: NOT_SET for no step, MULTI for two or more, else `ToScenarioMethod` of the one
  // step's method. Identifiers, workspace and the input's reference ID, scope, tags and paths are
  // not carried over. Null fails with `common::ErrNilPointer`; an input carrying a reading error
  // fails with that very failure.
  virtual common::Result<std::shared_ptr<types::Scenario>> ScenarioInputToScenario(
      const types::ScenarioInput* input) const = 0;

  // A new step of `input` at position `index`: title (or "Step <index+1>" when empty), URL,
  // method and type unchanged; headers and parameters copied (empty lists for none); a body
  // always present (all parts null without an input body; with one, the given text parts, the
  // form fields with TEXT and "" for an absent type and content type, and a binary part holding
  // only the input's file name); the validations bound to no environment; the authentication
  // completed with blank defaults; certificate verification and history as given (NOT_SET when
  // absent); redirect following when valid, else NOT_SET; a redirect limit above 0, else 0;
  // scripts, time-out and memory limit as given, else empty or 0. Cookies and actions are not
  // carried over. Never fails.
  virtual common::Result<std::shared_ptr<types::Step>> HTTPRequestInputToStep(const types::HTTPRequestInput& input,
                                                                              std::int64_t index) const = 0;
};

class PostgresScenarioRepo final : public XScenarioRepo {
 public:
  // Keeps the handle (an empty one is accepted) and the collaborators; the arguments come in
  // another order than the fields. A null authentication converter or clock is replaced by a new
  // converter or the machine's clock.
  PostgresScenarioRepo(db::Handle db, std::shared_ptr<XStepRepo> step_repo, std::shared_ptr<common::XValidator> validator,
                       std::shared_ptr<XBelongsToRepo> belongs_to_repo, std::shared_ptr<XActionRepo> action_repo,
                       std::shared_ptr<XS3Repo> s3_repo, std::shared_ptr<AuthenticationRepo> authentication_repo,
                       std::shared_ptr<const common::XClock> clock = nullptr);

  // XScenarioRepo
  common::Result<std::shared_ptr<types::Scenario>> ScenarioInputToScenario(
      const types::ScenarioInput* input) const override;
  common::Result<std::shared_ptr<types::Step>> HTTPRequestInputToStep(const types::HTTPRequestInput& input,
                                                                      std::int64_t index) const override;

 private:
  db::Handle db_;
  std::shared_ptr<XStepRepo> step_repo_;
  std::shared_ptr<XActionRepo> action_repo_;
  std::shared_ptr<XBelongsToRepo> belongs_to_repo_;
  std::shared_ptr<common::XValidator> validator_;
  std::shared_ptr<XS3Repo> s3_repo_;
  std::shared_ptr<AuthenticationRepo> authentication_repo_;
  // Where `CreatedAt` comes from; local time.
  std::shared_ptr<const common::XClock> clock_;
};

// A scenario store on `db`; no request, cannot fail. A null `clock` is the machine's clock.
std::shared_ptr<PostgresScenarioRepo> NewScenarioRepo(db::Handle db, std::shared_ptr<XStepRepo> step_repo,
                                                      std::shared_ptr<common::XValidator> validator,
                                                      std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                                      std::shared_ptr<XActionRepo> action_repo,
                                                      std::shared_ptr<XS3Repo> s3_repo,
                                                      std::shared_ptr<AuthenticationRepo> authentication_repo,
                                                      std::shared_ptr<const common::XClock> clock = nullptr);

}  // namespace corvantis::db::repos

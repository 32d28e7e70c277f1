// Every store of the content, access and action layers built as the converter builds them: with
// the empty database handle, no database and no network.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "db/db.hpp"
#include "db/repos/access-control.hpp"
#include "db/repos/action-transformer.hpp"
#include "db/repos/action.hpp"
#include "db/repos/authentication.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/dynamo.hpp"
#include "db/repos/environment-variable.hpp"
#include "db/repos/environment.hpp"
#include "db/repos/global-value.hpp"
#include "db/repos/global.hpp"
#include "db/repos/permission.hpp"
#include "db/repos/role.hpp"
#include "db/repos/scenario.hpp"
#include "db/repos/step.hpp"
#include "db/repos/template.hpp"
#include "support/recording-logger.hpp"

namespace corvantis::db::repos {
namespace {

using testing::RecordingLoggerFactory;

// Names each table it is asked for, and remembers the logical names in order.
class FakeDynamoRepo final : public XDynamoRepo {
 public:
  // Both failure predicates answer false, as no test here sends a request whose failure would have
  // to be classified.
  bool IsCondCheckFailed(const common::Failure&) const override { return false; }
  bool IsNotFoundError(const common::Failure&) const override { return false; }
  // The logical name is recorded before the prefix goes on, so opening "roles" leaves "roles" in
  // opened and "fake_roles" in the returned handle. The handle's client is null, which leaves only
  // its name to look at.
  DynamoTable Table(const std::string& name) const override {
    opened.push_back(name);
    return DynamoTable{TableName(name), nullptr};
  }
  // The prefix proves that a store's table name came through this class: a store that kept the
  // bare "roles" would not match "fake_roles".
  std::string TableName(const std::string& name) const override { return "fake_" + name; }
  DynamoKey ToKey(const types::ID& hash, const types::ID& range) const override { return {hash, range}; }
  std::vector<DynamoKey> ToKeys(const types::ID&, const std::vector<types::ID>&) const override { return {}; }

  // Mutable because Table is const in the interface yet has to append here. Repeated names are
  // kept, so the list shows how often a table was opened as well as in what order.
  mutable std::vector<std::string> opened;
};

// The logger name a store asked for, seen through one event logged on its logger.
std::string LoggerName(const core::logger::Logger& logger, RecordingLoggerFactory& factory) {
  // Events logged earlier through the same factory are dropped first, so the count below covers
  // the probe alone.
  factory.Clear();
  logger.Info("probe");
  auto events = factory.Events();
  // Any count other than one yields a text such as "<0 events>", which matches no expected logger
  // name and shows the count in the failure message.
  return events.size() == 1 ? events[0].logger : "<" + std::to_string(events.size()) + " events>";
}

// Each case builds one store on fresh fakes and compares three things: the tables it asked for,
// the handles it kept and the name on its logger. Most collaborators are null, so a constructor
// that dereferenced one of them would crash the test.
TEST(Stores, ConstructorsOpenTablesAndNameLoggers) {
  struct Built {
    std::vector<std::string> tables;  // the names of the handles the store keeps, in field order
    std::string logger;               // empty: the store has no logger
  };
  struct Case {
    const char* reason;
    // The store is a local of the lambda and is gone once it returns, so the names are copied into
    // Built as strings instead of being handed out as references.
    std::function<Built(const std::shared_ptr<FakeDynamoRepo>&, const std::shared_ptr<RecordingLoggerFactory>&)> build;
    std::vector<std::string> want_opened;
    // Both lists are needed. A store that opens roles, then teams, but puts the handles in each
    // other's fields still passes want_opened and fails only on want.tables.
    Built want;
  };
  const Case kCases[] = {
      {"the ownership checker opens roles, then teams",
       [](const auto& dynamo, const auto&) {
         auto repo = NewBelongsToRepo(nullptr, dynamo);
         return Built{{repo->RolesTable().Name, repo->TeamsTable().Name}, ""};
       },
       {"roles", "teams"},
       {{"fake_roles", "fake_teams"}, ""}},
      {"the role store opens roles, then teams, and logs as RoleRepo",
       [](const auto& dynamo, const auto& factory) {
         // The nested permission store shares the factory but is given no table source, so it adds
         // nothing to the opened list. The probe is logged on the role store's own logger, so the
         // name read back is that store's.
         auto repo = NewRoleRepo(dynamo, factory, nullptr, NewPermissionRepo(nullptr, factory));
         return Built{{repo->Table().Name, repo->TeamsTable().Name}, LoggerName(repo->Logger(), *factory)};
       },
       {"roles", "teams"},
       {{"fake_roles", "fake_teams"}, "RoleRepo"}},
      {"the action converter opens actions",
       [](const auto& dynamo, const auto&) {
         auto repo = NewActionTransformerRepo(nullptr, dynamo);
         return Built{{repo->Table().Name}, ""};
       },
       {"actions"},
       {{"fake_actions"}, ""}},
      {"the action store opens actions",
       [](const auto& dynamo, const auto&) {
         auto repo = NewActionRepo(dynamo, nullptr);
         return Built{{repo->Table().Name}, ""};
       },
       {"actions"},
       {{"fake_actions"}, ""}},
      {"the permission catalogue logs as PermissionRepo",
       [](const auto&, const auto& factory) {
         auto repo = NewPermissionRepo(nullptr, factory);
         return Built{{}, LoggerName(repo->Logger(), *factory)};
       },
       {},
       {{}, "PermissionRepo"}},
      {"the step store logs as PostgresStepRepo",
       [](const auto&, const auto& factory) {
         // The factory is the only real argument, so the logger name can depend on nothing else.
         auto repo = NewStepRepo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, factory);
         return Built{{}, LoggerName(repo->Logger(), *factory)};
       },
       {},
       {{}, "PostgresStepRepo"}},
  };
  for (const auto& c : kCases) {
    // New fakes for each case, otherwise opened would still hold the tables of the cases before
    // it.
    auto dynamo = std::make_shared<FakeDynamoRepo>();
    auto factory = std::make_shared<RecordingLoggerFactory>();
    Built got = c.build(dynamo, factory);
    EXPECT_EQ(dynamo->opened, c.want_opened) << c.reason;
    EXPECT_EQ(got.tables, c.want.tables) << c.reason;
    EXPECT_EQ(got.logger, c.want.logger) << c.reason;
  }
}

// With no factory, Logger() still has to return a usable reference, so the stores' methods can log
// without testing for null.
TEST(Stores, NullLoggerFactoryGivesDiscardingLoggers) {
  auto dynamo = std::make_shared<FakeDynamoRepo>();
  auto role = NewRoleRepo(dynamo, nullptr, nullptr, nullptr);
  auto step = NewStepRepo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  auto permission = NewPermissionRepo(nullptr, nullptr);
  // The pointers refer to loggers reached through the three stores, which stay alive as locals
  // until the loop is done.
  for (const core::logger::Logger* logger : {&role->Logger(), &step->Logger(), &permission->Logger()}) {
    EXPECT_FALSE(logger->Enabled(core::logger::Level::kError));
    // There is no recorder to ask here; the check is that the call returns normally even though
    // the level is disabled.
    logger->Error("dropped");
  }
}

// The physical table names come from an unbootstrapped base, which holds no client and makes no
// request.
TEST(Stores, TablesOfAnUnbootstrappedBaseCarryPhysicalNamesAndNoClient) {
  // The environment becomes the middle part of each physical name: with "local", the logical name
  // "roles" becomes "corvantis_local_roles".
  DynamoRepoOptions options;
  options.Environment = "local";
  auto dynamo = std::make_shared<DynamoRepo>(options);
  auto belongs_to = NewBelongsToRepo(nullptr, dynamo);
  auto role = NewRoleRepo(dynamo, nullptr, nullptr, nullptr);
  auto transformer = NewActionTransformerRepo(belongs_to, dynamo);
  auto actions = NewActionRepo(dynamo, transformer);
  // The table pointers point into the stores above, which outlive the loop. Roles and teams are
  // listed twice because the ownership checker and the role store each keep their own handles; the
  // same goes for actions.
  const std::vector<std::pair<const DynamoTable*, std::string>> kWant = {
      {&belongs_to->RolesTable(), "corvantis_local_roles"}, {&belongs_to->TeamsTable(), "corvantis_local_teams"},
      {&role->Table(), "corvantis_local_roles"},            {&role->TeamsTable(), "corvantis_local_teams"},
      {&transformer->Table(), "corvantis_local_actions"},   {&actions->Table(), "corvantis_local_actions"},
  };
  for (const auto& [table, name] : kWant) {
    EXPECT_EQ(table->Name, name);
    EXPECT_EQ(table->DB, nullptr) << name;
  }
}

// Built in the wiring's order, each handed the stores before it, with the empty handle.
TEST(Stores, EveryStoreBuildsWithTheEmptyHandle) {
  // The rest of the test relies on DB() being empty, so it stops here if a connection has been set
  // up.
  ASSERT_EQ(DB(), nullptr);
  auto dynamo = std::make_shared<FakeDynamoRepo>();
  auto loggers = std::make_shared<RecordingLoggerFactory>();
  auto authentication = std::make_shared<AuthenticationRepo>();
  // The variables are interface pointers, so the test compiles only while each factory's result
  // converts to the interface that later stores take.
  std::shared_ptr<XBelongsToRepo> belongs_to = NewBelongsToRepo(DB(), dynamo);
  std::shared_ptr<XPermissionRepo> permissions = NewPermissionRepo(DB(), loggers);
  std::shared_ptr<XRoleRepo> roles = NewRoleRepo(dynamo, loggers, DB(), permissions);
  std::shared_ptr<XTemplateRepo> templates = NewTemplateRepo(DB());
  std::shared_ptr<XGlobalValueRepo> global_values = NewGlobalValueRepo(DB(), belongs_to);
  std::shared_ptr<XEnvironmentVariableRepo> variables = NewEnvironmentVariableRepo(belongs_to, DB());
  std::shared_ptr<XGlobalRepo> globals = NewGlobalRepo(DB(), global_values, belongs_to, variables);
  std::shared_ptr<XActionTransformerRepo> transformer = NewActionTransformerRepo(belongs_to, dynamo);
  std::shared_ptr<XActionRepo> actions = NewActionRepo(dynamo, transformer);
  // The null arguments, here and for the scenario store, are collaborators this test does not
  // build; construction has to accept them.
  std::shared_ptr<XStepRepo> steps =
      NewStepRepo(DB(), templates, globals, nullptr, belongs_to, actions, authentication, loggers);
  std::shared_ptr<XScenarioRepo> scenarios =
      NewScenarioRepo(DB(), steps, nullptr, belongs_to, actions, nullptr, authentication);
  std::shared_ptr<XEnvironmentRepo> environments =
      NewEnvironmentRepo(DB(), global_values, variables, belongs_to, authentication);
  std::shared_ptr<XAccessControlRepo> access_control = std::make_shared<AccessControlRepo>();
  // The stores have different types, and a braced list in a range-for needs a single one, hence
  // the casts to const void*.
  for (const void* store : {static_cast<const void*>(roles.get()), static_cast<const void*>(scenarios.get()),
                            static_cast<const void*>(environments.get()),
                            static_cast<const void*>(access_control.get())}) {
    EXPECT_NE(store, nullptr);
  }
  // The first roles and teams come from the ownership checker, the second pair from the role
  // store, and the two actions from the converter and then the action store. Moving one of these
  // constructions changes this list.
  EXPECT_EQ(dynamo->opened, (std::vector<std::string>{"roles", "teams", "roles", "teams", "actions", "actions"}));
  EXPECT_TRUE(loggers->Events().empty()) << "building logs nothing";
}

// Every operation that needs the database, after its own checks, on the empty handle.
TEST(Stores, ShellOperations) {
  // The global store gets null for its value and variable stores, so each UpdateMany case has to
  // be settled before either is used.
  auto dynamo = std::make_shared<FakeDynamoRepo>();
  auto belongs_to = NewBelongsToRepo(nullptr, dynamo);
  auto globals = NewGlobalRepo(nullptr, nullptr, belongs_to, nullptr);
  const std::vector<UpdatedGlobal> kOneGlobal = {
      {types::ID("12"), "token", types::GlobalType::STRING, "abc", true}};
  struct Want {
    std::string text;  // empty: no failure
    // When text is empty, exposed and scope are placeholders that the loop does not compare.
    bool exposed;
    std::string scope;
  };
  struct Case {
    const char* reason;
    std::function<common::Failure()> call;
    Want want;
  };
  const std::string kNoConnection = "INTERNAL_SERVER_ERROR: no database connection";
  const std::string kNoWorkspace = "VALIDATION_INVALID_INPUT: no workspace id was provided";
  // The order of checks differs between the two operations. UpdateMany looks at the workspace
  // first, so workspace 0 with an empty list fails while workspace 7 with an empty list succeeds.
  // FoldersBelongsToWorkspace looks at the IDs first, so no IDs with workspace 0 succeeds. The
  // pair 3, 3 shows that repeated IDs still reach the database step.
  const Case kCases[] = {
      {"UpdateMany: empty workspace", [&] { return globals->UpdateMany(types::ID(""), kOneGlobal); },
       {kNoWorkspace, true, "VALIDATION"}},
      {"UpdateMany: workspace 0", [&] { return globals->UpdateMany(types::ID("0"), kOneGlobal); },
       {kNoWorkspace, true, "VALIDATION"}},
      {"UpdateMany: workspace 0 fails even with an empty list",
       [&] { return globals->UpdateMany(types::ID("0"), {}); },
       {kNoWorkspace, true, "VALIDATION"}},
      {"UpdateMany: an empty list does nothing", [&] { return globals->UpdateMany(types::ID("7"), {}); },
       {"", false, ""}},
      {"UpdateMany: entries need the database", [&] { return globals->UpdateMany(types::ID("7"), kOneGlobal); },
       {kNoConnection, false, "INTERNAL"}},
      {"FoldersBelongsToWorkspace: no IDs, no error",
       [&] { return belongs_to->FoldersBelongsToWorkspace(types::ID("7"), {}); },
       {"", false, ""}},
      {"FoldersBelongsToWorkspace: no IDs and a zero workspace, no error",
       [&] { return belongs_to->FoldersBelongsToWorkspace(types::ID("0"), {}); },
       {"", false, ""}},
      {"FoldersBelongsToWorkspace: IDs need the database",
       [&] { return belongs_to->FoldersBelongsToWorkspace(types::ID("7"), {types::ID("3"), types::ID("3")}); },
       {kNoConnection, false, "INTERNAL"}},
  };
  for (const auto& c : kCases) {
    common::Failure got = c.call();
    EXPECT_EQ(got.Text(), c.want.text) << c.reason;
    // A success carries no common::Error, so the checks below would fail on it.
    if (c.want.text.empty()) continue;
    auto error = got.As<common::Error>();
    // A fatal check, because the lines after it dereference error.
    ASSERT_NE(error, nullptr) << c.reason;
    EXPECT_EQ(error->IsExposed(), c.want.exposed) << c.reason;
    EXPECT_EQ(error->scope(), c.want.scope) << c.reason;
    EXPECT_EQ(error->level(), "ERROR") << c.reason;
  }
}

// Each call makes its own error, so a caller that changes one changes no other.
TEST(Stores, NoConnectionErrorIsNewEachTime) {
  auto first = NoConnectionError();
  auto second = NoConnectionError();
  // One shared error returned by both calls would compare equal and fail here.
  EXPECT_FALSE(first == second);
  EXPECT_TRUE(first.As<common::Error>()->IsInternal());
}

}  // namespace
}  // namespace corvantis::db::repos

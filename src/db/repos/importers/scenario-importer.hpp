// The scenario importer: turns the content of a recognised file into import records.
//
// `ToFileType` is the content test the import facade uses for JSON and XML files. Each `Parse…`
// entry calls the reader of its format, links every scenario input to its folder node and returns
// one `ImportResult` whose records come in a fixed order per format and whose type names the
// format. Nothing is written to any store.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <optional>

#include "common/json-path.hpp"
#include "common/release.hpp"
#include "common/result.hpp"
#include "core/logger/logger.hpp"
#include "db/db-content.hpp"
#include "db/db.hpp"
#include "db/repos/scenario.hpp"
#include "parsers/postman-environment-file.hpp"
#include "parsers/postman-global-file.hpp"
#include "types/enums.hpp"
#include "types/import.hpp"
#include "types/scenario-input.hpp"
#include "types/xfolder.hpp"

namespace corvantis::db::repos {

class XBelongsToRepo;
class XEnvironmentImporterRepo;
class XExportRepo;
class XFolderImporter;
class XFolderRepo;
class XGlobalImporterRepo;
class XPostmanRepo;
class XScenarioRepo;

// A folder-name path: the folder names from the top folder down.
using FolderPath = std::vector<std::string>;

using ImportRecords = std::vector<std::shared_ptr<types::ImportRecord>>;

// One workspace import. The facade reads `WorkspaceID`, `Duplicates`, `File` and `FileName`; the
// scenario importer the rest. A present `Folders`, even empty, means the nodes are given; an
// absent one that they are made from the scenarios' paths. `ParentFolderID` empty or "0" and
// `RootFolderName` empty mean none. A root name puts, on either road, the folders and the
// scenarios without folder in a folder of that name, found or made under the parent folder.
//
// The caller has checked that the user may write into `WorkspaceID`: the stores are given the
// user "0" and check only that the folders belong to the workspace.
struct ScenarioImportParams {
  types::ID WorkspaceID;
  types::ID ParentFolderID;
  std::string RootFolderName;
  types::ImportDuplicateBehaviour Duplicates;
  std::vector<std::shared_ptr<types::ScenarioInput>> Scenarios;
  std::string File;
  std::string FileName;
  std::optional<std::vector<types::XFolder::Ref>> Folders;
  std::vector<std::shared_ptr<parsers::ParsedEnvironment>> Environments;
  std::optional<parsers::ParsedGlobals> Globals;
};

// Keeps other imports out of one workspace for as long as it lives.
class WorkspaceImportLock {
 public:
  virtual ~WorkspaceImportLock() = default;
  // No failure while the workspace is still held; once the hold is gone (its database session
  // ended), the failure that says so, every time. Sends nothing to the database: an import asks
  // before each thing it commits.
  virtual common::Failure Held() { return {}; }
  // What a step that failed under the lock answers: the failure of `Held` once the hold is gone
  // (a commit refused for that fails with whatever text its store gives), else `failure`.
  common::Failure HeldOr(common::Failure failure) {
    if (common::Failure lost = Held()) return lost;
    return failure;
  }
  // The check each commit of the import asks: `Held`, on the database session that holds the
  // workspace (`On`). The import hands it to every store call that commits, so that its
  // transactions run on that session: the server ends a transaction with the session it runs on,
  // so none commits once the hold is gone, however late the client learns of it. It lives no
  // longer than this lock.
  platform::pg::CommitCheck Commits() {
    return platform::pg::CommitCheck([this] { return Held(); }, On());
  }
  // The database session that holds the workspace; none for a lock the database holds nothing of.
  virtual std::shared_ptr<platform::pg::Session> On() { return nullptr; }
};

// The store operations a workspace import writes through. Each commits by itself: there is no
// transaction around an import, so what was stored before a failure stays stored.
class XWorkspaceImportStores {
 public:
  virtual ~XWorkspaceImportStores() = default;
  // Waits until no other import holds the workspace, then holds it until the lock is destroyed;
  // a wait longer than the stores allow fails with `ErrWorkspaceBusy()`. Imports into other
  // workspaces are not held up. An import compares what it stores with what the workspace holds,
  // so two at once into one workspace would each miss what the other stores. The stores of one
  // process's memory need no lock: this one holds nothing.
  virtual common::Result<std::unique_ptr<WorkspaceImportLock>> LockWorkspace(const types::ID& workspace_id) {
    (void)workspace_id;
    return std::make_unique<WorkspaceImportLock>();
  }
  // The live scenarios of the workspace in `folder_ids` or in no folder, as the scenario store
  // lists them, with what duplicate detection compares: identifier, folders and reference.
  virtual common::Result<std::vector<std::shared_ptr<db::Scenario>>> ScenariosByFolderIDs(
      const types::ID& workspace_id, const std::vector<types::ID>& folder_ids) = 0;
  // Adds the scenario of `input` for `user_id`; the stored row.
  virtual common::Result<std::shared_ptr<db::Scenario>> AddScenario(const types::ID& workspace_id,
                                                                    const types::ID& user_id,
                                                                    const types::ScenarioInput& input) = 0;
  // As above for one scenario of `batch`, the scenarios one import adds (see `ScenarioBatch`).
  virtual common::Result<std::shared_ptr<db::Scenario>> AddScenario(const types::ID& workspace_id,
                                                                    const types::ID& user_id,
                                                                    const types::ScenarioInput& input,
                                                                    ScenarioBatch& batch) {
    (void)batch;
    return AddScenario(workspace_id, user_id, input);
  }
  // Stores the folder nodes under `parent_folder_id` (the folder importer): the nodes with their
  // stored identifiers, marked existing where an equal folder was already stored. Nothing is
  // committed unless `check` passes (the lock's `Commits`).
  virtual common::Result<std::vector<types::XFolder::Ref>> ImportFolders(
      const types::ID& workspace_id, const std::vector<types::XFolder::Ref>& nodes,
      const types::ID& parent_folder_id, const platform::pg::CommitCheck& check) = 0;
  // Stores the globals (the globals importer); their records. Nothing is committed unless `check`
  // passes.
  virtual common::Result<ImportRecords> ImportGlobals(const types::ID& workspace_id,
                                                      const types::ImportDuplicateBehaviour& duplicates,
                                                      const parsers::ParsedGlobals& globals,
                                                      const platform::pg::CommitCheck& check) = 0;
};

// The failure of an import that waited its whole bound for the import ahead of it in the
// workspace: OPERATION_NOT_ALLOWED, shown to the caller, "another import holds the workspace; try
// again once it has finished".
common::Failure ErrWorkspaceBusy();
// The failure of an import whose hold on the workspace ended under it (see
// `WorkspaceImportLock::Held`): INTERNAL_SERVER_ERROR, shown to the caller, "the import stopped:
// its hold on the workspace was lost (the database ended the session holding it); what it stored
// before stays stored".
common::Failure ErrWorkspaceLockLost();

// The workspace import on the stores themselves: the scenario store, the folder importer and the
// globals importer, each asked for what it does on its own. The workspace lock is a PostgreSQL
// advisory lock on `db`, so it holds across every process on that database. `lock_timeout` bounds
// the wait for it (the setting PG_IMPORT_LOCK_TIMEOUT); zero waits as long as it takes.
class StoreWorkspaceImport final : public XWorkspaceImportStores {
 public:
  StoreWorkspaceImport(db::Handle db, std::shared_ptr<XScenarioRepo> scenario_repo,
                       std::shared_ptr<XFolderImporter> folder_importer,
                       std::shared_ptr<XGlobalImporterRepo> global_importer, std::chrono::milliseconds lock_timeout)
      : db_(std::move(db)),
        scenario_repo_(std::move(scenario_repo)),
        folder_importer_(std::move(folder_importer)),
        global_importer_(std::move(global_importer)),
        lock_timeout_(lock_timeout) {}

  // XWorkspaceImportStores
  // Holds a transaction of its own, and a connection with it, for the lock's life; its `Commits`
  // check fails once the hold is gone, so each step's transaction that asks it is rolled back
  // rather than committed after it. That transaction is exempt from the server's idle_in_transaction_session_timeout, and its wait is
  // bounded by the server's lock_timeout, taken in pieces shorter than the session's statement
  // timeout. Fails with `ErrWorkspaceBusy()` when the bound runs out, else with the database's
  // failure (`NoConnectionError()` without a handle).
  common::Result<std::unique_ptr<WorkspaceImportLock>> LockWorkspace(const types::ID& workspace_id) override;
  common::Result<std::vector<std::shared_ptr<db::Scenario>>> ScenariosByFolderIDs(
      const types::ID& workspace_id, const std::vector<types::ID>& folder_ids) override;
  common::Result<std::shared_ptr<db::Scenario>> AddScenario(const types::ID& workspace_id, const types::ID& user_id,
                                                            const types::ScenarioInput& input) override;
  common::Result<std::shared_ptr<db::Scenario>> AddScenario(const types::ID& workspace_id, const types::ID& user_id,
                                                            const types::ScenarioInput& input,
                                                            ScenarioBatch& batch) override;
  common::Result<std::vector<types::XFolder::Ref>> ImportFolders(const types::ID& workspace_id,
                                                                 const std::vector<types::XFolder::Ref>& nodes,
                                                                 const types::ID& parent_folder_id,
                                                                 const platform::pg::CommitCheck& check) override;
  common::Result<ImportRecords> ImportGlobals(const types::ID& workspace_id,
                                              const types::ImportDuplicateBehaviour& duplicates,
                                              const parsers::ParsedGlobals& globals,
                                              const platform::pg::CommitCheck& check) override;

 private:
  db::Handle db_;
  std::shared_ptr<XScenarioRepo> scenario_repo_;
  std::shared_ptr<XFolderImporter> folder_importer_;
  std::shared_ptr<XGlobalImporterRepo> global_importer_;
  std::chrono::milliseconds lock_timeout_;
};

class XScenarioImporter {
 public:
  virtual ~XScenarioImporter() = default;
  // The parse entries below that take a `sink`: with a non-empty one, every record goes to it as
  // soon as it is made, in the order given, and the result comes back with an empty list; the
  // records and the failures are the same as without. A failure can come after records were
  // handed over (a Postman collection's requests become records as they are read): whoever kept
  // them drops them then.
  //
  // Insomnia export: SCENARIO records, then FOLDER records. A reader failure is logged and
  // `ERR_INTERNAL` returned.
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParseInsomnia(std::string_view bytes,
                                                                             const types::RecordSink& sink) = 0;
  common::Result<std::shared_ptr<types::ImportResult>> ParseInsomnia(std::string_view bytes) {
    return ParseInsomnia(bytes, {});
  }
  // As `ParseInsomnia` for a document already read.
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParseInsomniaDocument(
      const common::JsonValue& document, const types::RecordSink& sink) = 0;
  // OpenAPI 3 description: SCENARIO records, then FOLDER records built from the operations' paths.
  // `text` is dropped once the description's tree is read.
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParseOpenAPISpec(common::DroppableText& text,
                                                                                const types::RecordSink& sink) = 0;
  common::Result<std::shared_ptr<types::ImportResult>> ParseOpenAPISpec(std::string_view bytes) {
    common::DroppableText kept = common::DroppableText::Kept(bytes);
    return ParseOpenAPISpec(kept, {});
  }
  // Postman collection: SCENARIO records, then FOLDER records.
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParsePostman(std::string_view bytes) = 0;
  // As `ParsePostman` for a document already read.
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParsePostmanDocument(
      const common::JsonValue& document, const types::RecordSink& sink) = 0;
  common::Result<std::shared_ptr<types::ImportResult>> ParsePostmanDocument(const common::JsonValue& document) {
    return ParsePostmanDocument(document, {});
  }
  // Postman data dump: FOLDER records of all collections, SCENARIO records of all collections, then
  // the records of the dump's environments. The reader's failure comes back unchanged; problems
  // it only logged are reported in one error-level log line and do not fail the entry.
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParsePostmanBackup(std::string_view file_name,
                                                                                  std::string_view bytes,
                                                                                  const types::RecordSink& sink) = 0;
  common::Result<std::shared_ptr<types::ImportResult>> ParsePostmanBackup(std::string_view file_name,
                                                                          std::string_view bytes) {
    return ParsePostmanBackup(file_name, bytes, {});
  }
  // SoapUI project: SCENARIO records, then FOLDER records (in project order, unsorted).
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParseSoapUI(std::string_view file_name,
                                                                           std::string_view bytes,
                                                                           const types::RecordSink& sink) = 0;
  common::Result<std::shared_ptr<types::ImportResult>> ParseSoapUI(std::string_view file_name,
                                                                   std::string_view bytes) {
    return ParseSoapUI(file_name, bytes, {});
  }
  // Swagger 2 description: SCENARIO records, then FOLDER records built from the operations' paths.
  // `text` is dropped once the description's tree is read.
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParseSwagger(common::DroppableText& text,
                                                                            const types::RecordSink& sink) = 0;
  common::Result<std::shared_ptr<types::ImportResult>> ParseSwagger(std::string_view bytes) {
    common::DroppableText kept = common::DroppableText::Kept(bytes);
    return ParseSwagger(kept, {});
  }
  // Own export document: SCENARIO, FOLDER, the environments' GLOBAL and ENVIRONMENT records, then
  // one GLOBAL record per global variable of the document.
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParseCorvantis(std::string_view bytes,
                                                                              const types::RecordSink& sink) = 0;
  common::Result<std::shared_ptr<types::ImportResult>> ParseCorvantis(std::string_view bytes) {
    return ParseCorvantis(bytes, {});
  }
  // The format of a JSON document: the first of the data dump, Postman collection, Insomnia
  // export, OpenAPI 3 ("openapi" key), Swagger 2 and own export document tests that holds; else
  // the plain failure "could not identify type of the uploaded file.".
  virtual common::Result<types::ImportFileType> ToFileType(const common::JsonValue& document) const = 0;

  // The workspace import of one format: reads `File` as the parse entry of that format does and
  // stores its content through `Import`. A reading failure is logged and `ERR_INTERNAL` returned
  // (SoapUI: as `ParseSoapUI` fails; data dump: the reader's failure unchanged).
  virtual common::Result<ImportRecords> ImportPostman(ScenarioImportParams& params) = 0;
  virtual common::Result<ImportRecords> ImportCorvantis(ScenarioImportParams& params) = 0;
  virtual common::Result<ImportRecords> ImportInsomnia(ScenarioImportParams& params) = 0;
  virtual common::Result<ImportRecords> ImportSwagger(ScenarioImportParams& params) = 0;
  virtual common::Result<ImportRecords> ImportOpenAPISpec(ScenarioImportParams& params) = 0;
  // Environments first, then the rest, both under the workspace's lock; the environment records
  // come last.
  virtual common::Result<ImportRecords> ImportPostmanBackup(ScenarioImportParams& params) = 0;
  virtual common::Result<ImportRecords> ImportSoapUI(ScenarioImportParams& params) = 0;
};

// The stored scenarios a workspace import compares its scenarios with, by folder and import
// reference: `Find` gives, in the store's order, those lying in the folder (as their first folder
// or among their folders) whose reference is the given one or a numbered copy of it
// ("<reference>_<n>", n from 2).
class ExistingScenarios {
 public:
  explicit ExistingScenarios(const std::vector<std::shared_ptr<db::Scenario>>& scenarios);
  const std::vector<std::shared_ptr<db::Scenario>>& Find(const types::ID& folder_id,
                                                          const std::string& reference) const;

 private:
  struct Key {
    std::string folder;
    std::string reference;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  std::unordered_map<Key, std::vector<std::shared_ptr<db::Scenario>>, KeyHash> by_key_;
};

// The folder nodes of an import by slug path (`Path()`), the first node of each path: what
// `FindMatch` over the nodes gives for that path.
class FolderPaths {
 public:
  explicit FolderPaths(const std::vector<types::XFolder::Ref>& nodes);
  // Null when no node has the path.
  types::XFolder::Ref Find(const std::string& path) const;
  // `Find` of the slug path `to_path` gives for the names; many scenarios share their folder, so
  // each distinct list of names is made a path once.
  template <class ToPath>
  types::XFolder::Ref FindNames(const FolderPath& names, const ToPath& to_path) const {
    std::string key;
    for (const std::string& name : names) key += std::to_string(name.size()) + ':' + name;
    auto found = by_names_.find(key);
    if (found == by_names_.end()) found = by_names_.emplace(std::move(key), Find(to_path(names))).first;
    return found->second;
  }

 private:
  std::unordered_map<std::string, types::XFolder::Ref> by_path_;
  // What `FindNames` found, by names.
  mutable std::unordered_map<std::string, types::XFolder::Ref> by_names_;
};

class ScenarioImporter final : public XScenarioImporter {
 public:
  ScenarioImporter(std::shared_ptr<XFolderRepo> folder_repo, std::shared_ptr<XFolderImporter> folder_importer,
                   std::shared_ptr<XBelongsToRepo> belongs_to_repo, std::shared_ptr<XScenarioRepo> scenario_repo,
                   std::shared_ptr<XPostmanRepo> postman_repo, std::shared_ptr<XExportRepo> export_repo,
                   std::shared_ptr<XEnvironmentImporterRepo> environment_importer,
                   std::shared_ptr<XGlobalImporterRepo> global_importer, core::logger::Logger logger,
                   std::string base_url);

  // XScenarioImporter
  using XScenarioImporter::ParseCorvantis;
  using XScenarioImporter::ParseInsomnia;
  using XScenarioImporter::ParseOpenAPISpec;
  using XScenarioImporter::ParsePostmanBackup;
  using XScenarioImporter::ParsePostmanDocument;
  using XScenarioImporter::ParseSoapUI;
  using XScenarioImporter::ParseSwagger;
  common::Result<std::shared_ptr<types::ImportResult>> ParseInsomnia(std::string_view bytes,
                                                                     const types::RecordSink& sink) override;
  common::Result<std::shared_ptr<types::ImportResult>> ParseInsomniaDocument(const common::JsonValue& document,
                                                                             const types::RecordSink& sink) override;
  common::Result<std::shared_ptr<types::ImportResult>> ParseOpenAPISpec(common::DroppableText& text,
                                                                        const types::RecordSink& sink) override;
  common::Result<std::shared_ptr<types::ImportResult>> ParsePostman(std::string_view bytes) override;
  common::Result<std::shared_ptr<types::ImportResult>> ParsePostmanDocument(const common::JsonValue& document,
                                                                            const types::RecordSink& sink) override;
  common::Result<std::shared_ptr<types::ImportResult>> ParsePostmanBackup(std::string_view file_name,
                                                                          std::string_view bytes,
                                                                          const types::RecordSink& sink) override;
  common::Result<std::shared_ptr<types::ImportResult>> ParseSoapUI(std::string_view file_name, std::string_view bytes,
                                                                   const types::RecordSink& sink) override;
  common::Result<std::shared_ptr<types::ImportResult>> ParseSwagger(common::DroppableText& text,
                                                                    const types::RecordSink& sink) override;
  common::Result<std::shared_ptr<types::ImportResult>> ParseCorvantis(std::string_view bytes,
                                                                      const types::RecordSink& sink) override;
  common::Result<types::ImportFileType> ToFileType(const common::JsonValue& document) const override;
  common::Result<ImportRecords> ImportPostman(ScenarioImportParams& params) override;
  common::Result<ImportRecords> ImportCorvantis(ScenarioImportParams& params) override;
  common::Result<ImportRecords> ImportInsomnia(ScenarioImportParams& params) override;
  common::Result<ImportRecords> ImportSwagger(ScenarioImportParams& params) override;
  common::Result<ImportRecords> ImportOpenAPISpec(ScenarioImportParams& params) override;
  common::Result<ImportRecords> ImportPostmanBackup(ScenarioImportParams& params) override;
  common::Result<ImportRecords> ImportSoapUI(ScenarioImportParams& params) override;

  // The stores the workspace import writes through; without them every import entry fails with
  // `ERR_INTERNAL` (the converter never sets them).
  void SetWorkspaceStores(std::shared_ptr<XWorkspaceImportStores> stores) { stores_ = std::move(stores); }

  // Stores environments, globals, folders and scenarios, in that order; their records in that
  // order. Runs under the workspace's lock (`XWorkspaceImportStores::LockWorkspace`), so an import
  // into the workspace already running is waited for; a lock that can't be taken is logged and
  // gives `ERR_INTERNAL`, or its own failure when that is shown to the caller (a wait that ran
  // out). Before each step, and by each commit of a step (the lock's `Commits`, handed to every
  // store call that writes), the lock is asked whether it still holds: once it does not, the import
  // stops with its failure and commits nothing more. Environment failures come back unchanged; a failing globals, folders or scenarios
  // step is logged and gives `ERR_INTERNAL`. A step check that names an environment names it by
  // the file's identifier: before the scenarios are stored it is bound to the environment this
  // call stored for it, or to none when the call stored none for it.
  common::Result<ImportRecords> Import(ScenarioImportParams& params);
  // One SCENARIO record for `input` against the `existing` scenarios: ERRORED "0" for a reading
  // failure, an unmatched path or a failing add; SKIPPED with the first duplicate's identifier
  // under SKIP; else stored, under NEW and UPDATE with title and reference numbered past the
  // duplicates.
  // `existing` and `nodes` come indexed (see `ExistingScenarios` and `FolderPaths`); `batch` is
  // shared by the scenario adds of one import.
  std::shared_ptr<types::ImportRecord> importScenario(const ExistingScenarios& existing, const FolderPaths& nodes,
                                                      types::ScenarioInput& input, const ScenarioImportParams& params,
                                                      ScenarioBatch& batch);
  // The identifiers of the nodes in order without repeats, then the parent folder when set; a
  // node without identifier fails.
  common::Result<std::vector<types::ID>> toFolderIDs(const types::ID& parent_folder_id,
                                                     const std::vector<types::XFolder::Ref>& nodes) const;
  // The identifiers of the nodes matching the paths (each prefixed with `root_name`), without
  // repeats; with no paths and a root name, the root folder's alone.
  common::Result<std::vector<types::ID>> pathsToFolderIDs(std::string_view root_name,
                                                          const std::vector<FolderPath>& paths,
                                                          const FolderPaths& nodes) const;

  // One SCENARIO record per input, in order: a fresh identifier from 1 to 1,000,000, IMPORTED with
  // the converted scenario, or ERRORED with the conversion's failure text. Empty for no inputs.
  std::vector<std::shared_ptr<types::ImportRecord>> toScenarioImportRecords(
      const std::vector<std::shared_ptr<types::ScenarioInput>>& scenarios) const;
  // As above, letting go of each input once its record is made, so that the inputs and the
  // scenarios made of them are not all held at once.
  std::vector<std::shared_ptr<types::ImportRecord>> toScenarioImportRecords(
      std::vector<std::shared_ptr<types::ScenarioInput>>&& scenarios) const;
  // One FOLDER record per node, in order, under the node's identifier (its unique identifier
  // when it has none of its own).
  std::vector<std::shared_ptr<types::ImportRecord>> toFolderImportRecords2(
      const std::vector<types::XFolder::Ref>& nodes) const;
  // The distinct folder-name paths of the scenarios, in order of first appearance: a scenario
  // with a parent node gives that node's names, any other all its paths; each prefixed with
  // `root_name` when that is not empty.
  std::vector<FolderPath> toPaths(std::string_view root_name,
                                  const std::vector<std::shared_ptr<types::ScenarioInput>>& scenarios) const;
  // The folder tree of `paths`: one node per distinct slugged sub-path, children linked to their
  // parents; names whose slugs are equal share the node of the name met first.
  std::vector<types::XFolder::Ref> pathsToFolders(const std::vector<FolderPath>& paths) const;
  // The SoapUI project's scenario inputs (each placed in its folder, else the first folder) and
  // folder nodes in project order. With `take`, each scenario input goes to it as soon as it is
  // made, after every folder node, and `Scenarios` stays empty.
  struct SoapUIInputs {
    std::vector<std::shared_ptr<types::ScenarioInput>> Scenarios;
    std::vector<types::XFolder::Ref> Folders;
  };
  using SoapUIInputSink = std::function<void(std::shared_ptr<types::ScenarioInput> input)>;
  common::Result<SoapUIInputs> soapUICollectionToScenarioInputs(std::string_view file_name, std::string text,
                                                                const SoapUIInputSink& take = {}) const;
  // What the Insomnia, Swagger and OpenAPI entries share once their reader has run: the folder
  // tree of the scenarios' paths, each scenario placed in the folder of its first path only, then
  // SCENARIO records followed by FOLDER records (to `sink` as the parse entries above).
  std::shared_ptr<types::ImportResult> pathInputsToResult(std::vector<std::shared_ptr<types::ScenarioInput>> scenarios,
                                                          types::ImportFileType type,
                                                          const types::RecordSink& sink = {}) const;

 private:
  // The workspace's lock from the stores; a missing store or a failed lock is logged and gives
  // `ERR_INTERNAL`, a failure shown to the caller comes back as it is.
  common::Result<std::unique_ptr<WorkspaceImportLock>> lockWorkspace(const types::ID& workspace_id);
  // `Import` with `lock` already held.
  common::Result<ImportRecords> importLocked(ScenarioImportParams& params, WorkspaceImportLock& lock);
  // What the Insomnia, Swagger and OpenAPI imports share once their reader has run: the folders
  // come from the scenarios' paths.
  common::Result<ImportRecords> importPathScenarios(
      common::Result<std::vector<std::shared_ptr<types::ScenarioInput>>> scenarios, std::string_view failure_message,
      ScenarioImportParams& params);

  std::shared_ptr<XFolderRepo> folder_repo_;
  std::shared_ptr<XFolderImporter> folder_importer_;
  std::shared_ptr<XBelongsToRepo> belongs_to_repo_;
  std::shared_ptr<XScenarioRepo> scenario_repo_;
  std::shared_ptr<XPostmanRepo> postman_repo_;
  std::shared_ptr<XExportRepo> export_repo_;
  std::shared_ptr<XEnvironmentImporterRepo> environment_importer_;
  std::shared_ptr<XGlobalImporterRepo> global_importer_;
  core::logger::Logger logger_;
  std::string base_url_;
  std::shared_ptr<XWorkspaceImportStores> stores_;
};

// `base_url` is the setting BASE_URL, as bound (empty when it is set to the empty text): the
// Insomnia entry gives every OAuth 2 setting the callback "<base_url>/oauth2/callback".
std::shared_ptr<ScenarioImporter> NewScenarioImporter(
    std::shared_ptr<XFolderRepo> folder_repo, std::shared_ptr<XFolderImporter> folder_importer,
    const core::logger::XLoggerFactory& logger_factory, std::shared_ptr<XBelongsToRepo> belongs_to_repo,
    std::shared_ptr<XScenarioRepo> scenario_repo, std::shared_ptr<XPostmanRepo> postman_repo,
    std::shared_ptr<XExportRepo> export_repo, std::shared_ptr<XEnvironmentImporterRepo> environment_importer,
    std::shared_ptr<XGlobalImporterRepo> global_importer, std::string base_url);

// The path unchanged when `root_name` is empty, else `root_name` followed by the path's names.
FolderPath PrefixedPath(std::string_view root_name, const FolderPath& path);

}  // namespace corvantis::db::repos

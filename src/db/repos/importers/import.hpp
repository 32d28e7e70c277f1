// The import facade: the one entry through which a file reaches the import pipeline.
//
// `Parse` turns a file into an import result without touching any store. The facade keeps a copy
// of every file in object storage, recognises its format and hands it to the reader of that format.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "common/json-path.hpp"
#include "common/release.hpp"
#include "common/result.hpp"
#include "core/logger/logger.hpp"
#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/import.hpp"
#include "types/time.hpp"

namespace corvantis::db::repos {

class XEnvironmentImporterRepo;
class XGlobalImporterRepo;
class XS3Repo;
class XScenarioImporter;
class XWorkspaceImportStores;
struct ScenarioImportParams;

class XImportRepo {
 public:
  virtual ~XImportRepo() = default;
  // Writes the file's content into `params.WorkspaceID`: the records of what was stored, typed
  // with the format found. The caller has checked that the user may write into that workspace.
  // There is no transaction: what was stored before a failure stays stored.
  virtual common::Result<std::shared_ptr<types::ImportResult>> Import(ScenarioImportParams& params) = 0;
  // The file's records. `file_name` is the name the file came under (the path as typed, or an
  // archive entry's name): only its extension and its text in messages and storage keys count.
  virtual common::Result<std::shared_ptr<types::ImportResult>> Parse(std::string_view file_name,
                                                                     std::string_view bytes) = 0;
  // As `Parse`, handing every record to `sink` (not empty) in order instead of keeping it in the
  // result, whose list comes back empty (null when `Parse` would give null). A failure can come
  // after records were handed over; the caller then drops them. The reader of the format may drop
  // `text` once it has read what it needs (see common::DroppableText). This one hands the records
  // over once `Parse` has made them all, and keeps the text.
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParseInto(std::string_view file_name,
                                                                         common::DroppableText& text,
                                                                         const types::RecordSink& sink);
};

class ImportRepo final : public XImportRepo {
 public:
  ImportRepo(std::shared_ptr<XScenarioImporter> scenario_importer,
             std::shared_ptr<XEnvironmentImporterRepo> environment_importer,
             std::shared_ptr<XGlobalImporterRepo> global_importer, std::shared_ptr<XS3Repo> s3_repo,
             core::logger::Logger logger, std::string environment, std::shared_ptr<const common::XClock> clock);

  // XImportRepo
  // Stores a copy under the workspace's key (a failed upload is only logged), then imports an
  // environment file's environments, a globals file's globals, or hands any other format to its
  // import entry of the scenario importer. The callee's failure comes back unchanged. Every road
  // stores under the workspace's lock (`XWorkspaceImportStores::LockWorkspace`; an environment
  // file without the stores set takes none); here a lock that can't be taken fails unchanged.
  common::Result<std::shared_ptr<types::ImportResult>> Import(ScenarioImportParams& params) override;
  // Stores a copy of the file first (a failed upload is only logged), then hands it to the
  // environment importer when it is a Postman environment file, else to the reader of the format
  // that `toFileType` finds. The callee's result or failure comes back unchanged, except that a
  // result whose identifiers could not all be drawn distinct is rejected.
  common::Result<std::shared_ptr<types::ImportResult>> Parse(std::string_view file_name,
                                                             std::string_view bytes) override;
  // As `Parse`; the records of the scenario formats reach `sink` as they are made, those of an
  // environment or globals file once all are made. The OpenAPI 3 and Swagger 2 readers drop
  // `text` once its tree is read.
  common::Result<std::shared_ptr<types::ImportResult>> ParseInto(std::string_view file_name,
                                                                 common::DroppableText& text,
                                                                 const types::RecordSink& sink) override;

  // The format of a file: the extension must be one of ".yaml", ".yml", ".json", ".xml"; YAML is
  // told Swagger 2 or OpenAPI 3 by its raw text, JSON and XML by the content tests.
  common::Result<types::ImportFileType> toFileType(std::string_view bytes, std::string_view file_name) const;
  // Stores `bytes` unchanged in the import bucket of the environment under the key of the
  // workspace, the clock's time and `file_name`.
  common::Failure persist(const types::ID& workspace_id, std::string_view file_name, std::string_view bytes) const;

  // The stores a globals file is imported through; without them such an import fails with
  // `ERR_INTERNAL`.
  void SetWorkspaceStores(std::shared_ptr<XWorkspaceImportStores> stores) { stores_ = std::move(stores); }

 private:
  common::Result<std::shared_ptr<types::ImportResult>> dispatch(std::string_view file_name, common::DroppableText& text,
                                                                const types::RecordSink& sink);
  // `toFileType` over `document`, `bytes` already read as JSON.
  common::Result<types::ImportFileType> toFileType(std::string_view bytes, const common::JsonValue& document,
                                                   std::string_view file_name) const;
  // `Import`'s two roads: an environment file, with the workspace locked here; any other file, by
  // the type `toFileType` finds (the scenario importer's entries lock the workspace themselves).
  using Records = std::vector<std::shared_ptr<types::ImportRecord>>;
  common::Result<Records> importEnvironments(ScenarioImportParams& params) const;
  common::Result<Records> importOfType(ScenarioImportParams& params, const types::ImportFileType& type) const;

  std::shared_ptr<XScenarioImporter> scenario_importer_;
  std::shared_ptr<XEnvironmentImporterRepo> environment_importer_;
  std::shared_ptr<XGlobalImporterRepo> global_importer_;
  std::shared_ptr<XS3Repo> s3_repo_;
  core::logger::Logger logger_;
  std::string environment_;
  std::shared_ptr<const common::XClock> clock_;
  std::shared_ptr<XWorkspaceImportStores> stores_;
};

// The facade over the three importers and the object store. `environment` is the setting
// ENVIRONMENT, which names the bucket of import copies; `clock` null means the system clock.
std::shared_ptr<ImportRepo> NewImportRepo(std::shared_ptr<XScenarioImporter> scenario_importer,
                                          std::shared_ptr<XEnvironmentImporterRepo> environment_importer,
                                          std::shared_ptr<XGlobalImporterRepo> global_importer,
                                          std::shared_ptr<XS3Repo> s3_repo,
                                          const core::logger::XLoggerFactory& logger_factory,
                                          std::string environment,
                                          std::shared_ptr<const common::XClock> clock = nullptr);

// The bucket of import copies: "corvantis-disk.<environment>".
std::string ImportBucket(std::string_view environment);
// The object key of an import copy: "/workspaces/<workspace, public form>/imports/<time>__<name>",
// the time in UTC as "2026-03-04 05:06:07.25 +0000 UTC" (fraction without trailing zeros). Path
// segments "." and ".." of the name become "_", so a name cannot climb out of its folder.
std::string ImportKey(const types::ID& workspace_id, const types::Time& now, std::string_view file_name);

// The extension of a file name: the text from its last "." to the end, provided no "/" follows
// that "."; empty when there is none. A backslash is an ordinary character.
std::string FileExtension(std::string_view file_name);

}  // namespace corvantis::db::repos

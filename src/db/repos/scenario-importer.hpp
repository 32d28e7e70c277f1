// The scenario importer: turns the content of a recognised file into import records.
//
// `ToFileType` is the content test the import facade uses for JSON and XML files. Each `Parse…`
// entry calls the reader of its format, links every scenario input to its folder node and returns
// one `ImportResult` whose records come in a fixed order per format and whose type names the
// format. Nothing is written to any store.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/json-path.hpp"
#include "common/result.hpp"
#include "core/logger/logger.hpp"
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

class XScenarioImporter {
 public:
  virtual ~XScenarioImporter() = default;
  // Insomnia export: SCENARIO records, then FOLDER records. A reader failure is logged and
  // `ERR_INTERNAL` returned.
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParseInsomnia(std::string_view bytes) = 0;
  // OpenAPI 3 description: SCENARIO records, then FOLDER records built from the operations' paths.
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParseOpenAPISpec(std::string_view bytes) = 0;
  // Postman collection: SCENARIO records, then FOLDER records.
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParsePostman(std::string_view bytes) = 0;
  // As `ParsePostman` for a document already read.
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParsePostmanDocument(
      const common::JsonValue& document) = 0;
  // Postman data dump: FOLDER records of all collections, SCENARIO records of all collections, then
  // the records of the dump's environments. The reader's failure comes back unchanged; problems
  // it only logged are reported in one error-level log line and do not fail the entry.
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParsePostmanBackup(std::string_view file_name,
                                                                                  std::string_view bytes) = 0;
  // SoapUI project: SCENARIO records, then FOLDER records (in project order, unsorted).
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParseSoapUI(std::string_view file_name,
                                                                           std::string_view bytes) = 0;
  // Swagger 2 description: SCENARIO records, then FOLDER records built from the operations' paths.
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParseSwagger(std::string_view bytes) = 0;
  // Own export document: SCENARIO, FOLDER, the environments' GLOBAL and ENVIRONMENT records, then
  // one GLOBAL record per global variable of the document.
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParseCorvantis(std::string_view bytes) = 0;
  // The format of a JSON document: the first of the data dump, Postman collection, Insomnia
  // export, OpenAPI 3 ("openapi" key), Swagger 2 and own export document tests that holds; else
  // the plain failure "could not identify type of the uploaded file.".
  virtual common::Result<types::ImportFileType> ToFileType(const common::JsonValue& document) const = 0;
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
  common::Result<std::shared_ptr<types::ImportResult>> ParseInsomnia(std::string_view bytes) override;
  common::Result<std::shared_ptr<types::ImportResult>> ParseOpenAPISpec(std::string_view bytes) override;
  common::Result<std::shared_ptr<types::ImportResult>> ParsePostman(std::string_view bytes) override;
  common::Result<std::shared_ptr<types::ImportResult>> ParsePostmanDocument(const common::JsonValue& document) override;
  common::Result<std::shared_ptr<types::ImportResult>> ParsePostmanBackup(std::string_view file_name,
                                                                          std::string_view bytes) override;
  common::Result<std::shared_ptr<types::ImportResult>> ParseSoapUI(std::string_view file_name,
                                                                   std::string_view bytes) override;
  common::Result<std::shared_ptr<types::ImportResult>> ParseSwagger(std::string_view bytes) override;
  common::Result<std::shared_ptr<types::ImportResult>> ParseCorvantis(std::string_view bytes) override;
  common::Result<types::ImportFileType> ToFileType(const common::JsonValue& document) const override;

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
  // folder nodes in project order.
  struct SoapUIInputs {
    std::vector<std::shared_ptr<types::ScenarioInput>> Scenarios;
    std::vector<types::XFolder::Ref> Folders;
  };
  common::Result<SoapUIInputs> soapUICollectionToScenarioInputs(std::string_view file_name,
                                                                std::string text) const;
  // What the Insomnia, Swagger and OpenAPI entries share once their reader has run: the folder
  // tree of the scenarios' paths, each scenario placed in the folder of its first path only, then
  // SCENARIO records followed by FOLDER records.
  std::shared_ptr<types::ImportResult> pathInputsToResult(std::vector<std::shared_ptr<types::ScenarioInput>> scenarios,
                                                          types::ImportFileType type) const;

 private:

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

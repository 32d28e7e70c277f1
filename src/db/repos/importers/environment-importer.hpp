// The environment importer: recognises and reads Postman environment files, and turns parsed
// environments into the GLOBAL and ENVIRONMENT import records of the converter's output.
//
// Environments reach it from Postman environment files, Postman data dumps and the system's own
// export document, always as `parsers::ParsedEnvironment` records. On the workspace-import road
// it writes parsed environments into a workspace in one transaction on its own database handle,
// treating names the workspace already has as the caller asks (SKIP, NEW or UPDATE).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/json-path.hpp"
#include "common/result.hpp"
#include "common/uuid.hpp"
#include "db/db.hpp"
#include "db/repos/authentication.hpp"
#include "db/repos/environment.hpp"
#include "db/repos/record-id.hpp"
#include "types/enums.hpp"
#include "types/environment-input.hpp"
#include "types/id.hpp"
#include "types/import.hpp"

// Row records (db/db-content.hpp) and parsed environments (parsers/postman-environment-file.hpp);
// not included here: the JSON reader of the one clashes with the document reader of the other,
// so the parse half and the workspace half of the importer are built apart
// (environment-importer.cpp, environment-importer-workspace.cpp).
namespace corvantis::db {
struct Environment;
struct Global;
}  // namespace corvantis::db

namespace corvantis::parsers {
struct ParsedEnvironment;
}  // namespace corvantis::parsers

namespace corvantis::db::repos {

// The working record of one workspace import. The caller fills the first three; `Import` fills
// the rest itself and sets each input's `ID` to its stored environment's identifier.
struct ImportEnvironmentInput {
  types::ID WorkspaceID;
  std::vector<std::shared_ptr<types::AddEnvironmentInput>> Environments;
  types::ImportDuplicateBehaviour Duplicates;
  // What the import's transaction asks before it commits (see `platform::pg::CommitCheck`); the
  // empty check asks nothing.
  platform::pg::CommitCheck Commits;

  // The workspace's environment rows in load order, and the first of each name.
  std::vector<std::shared_ptr<db::Environment>> existingEnvironments;
  std::unordered_map<std::string, std::shared_ptr<db::Environment>> existingEnvironmentsMap;
  // The workspace's global rows in load order (then the ones the import adds), and the first of
  // each name.
  std::vector<std::shared_ptr<db::Global>> existingGlobals;
  std::unordered_map<std::string, std::shared_ptr<db::Global>> existingGlobalsMap;
  // The import's transaction while it is open.
  std::unique_ptr<platform::pg::Tx> tx;
};

class XEnvironmentImporterRepo {
 public:
  virtual ~XEnvironmentImporterRepo() = default;

  // Writes the inputs into the workspace. The workspace's environments and globals are read
  // first, outside the transaction; then, in one transaction: globals missing from the workspace
  // are added (type "string", empty value, visible) in every mode; an input whose name the
  // workspace has is SKIPPED (SKIP), added as "<name> (<n>)" (NEW; n is one more than the loaded
  // environments whose name begins with the name), or reported UPDATED (UPDATE) while the stored
  // environment keeps what it had; an input of a new name is added with its values, one per
  // name (of a name listed twice, the later value and visibility win). Gives the SKIPPED
  // records, then the IMPORTED ones, then the UPDATED ones, identifiers only. The transaction's
  // commit asks the input's `Commits` first. Every failure is an internal error with the
  // database's text, and leaves nothing of the import.
  virtual common::Result<std::vector<std::shared_ptr<types::ImportRecord>>> Import(
      ImportEnvironmentInput* input) const = 0;

  // `Import` of the environments' `ToAddEnvironmentInput`, its commit asking `check`; errors
  // unchanged.
  virtual common::Result<std::vector<std::shared_ptr<types::ImportRecord>>> ImportParsedEnvironment(
      const types::ID& workspace_id, const types::ImportDuplicateBehaviour& duplicates,
      const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments,
      const platform::pg::CommitCheck& check) const = 0;
  // `ImportParsedEnvironment` answering to no check.
  common::Result<std::vector<std::shared_ptr<types::ImportRecord>>> ImportParsedEnvironment(
      const types::ID& workspace_id, const types::ImportDuplicateBehaviour& duplicates,
      const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments) const {
    return ImportParsedEnvironment(workspace_id, duplicates, environments, {});
  }

  // (POSTMAN_ENVIRONMENT, true) when `bytes`, read as JSON, is a Postman environment file
  // (`parsers::IsPostmanEnvironmentFile`); (empty, false) for anything else: empty or broken
  // text, XML, YAML, binary, any other document. The file name plays no part; never fails.
  virtual std::pair<types::ImportFileType, bool> IsEnvironmentFile(const std::string& bytes) const = 0;
  // As `IsEnvironmentFile` for a document already read, so a caller that reads it anyway does
  // not read it twice.
  virtual bool IsEnvironmentDocument(const common::JsonValue& document) const = 0;

  // The one environment of an environment file. Not an environment file: the plain failure
  // "provided file is not an environment file"; the reader's failure is returned unchanged.
  virtual common::Result<std::vector<std::shared_ptr<parsers::ParsedEnvironment>>> ParseFile(
      const std::string& bytes) const = 0;

  // The import result of an environment file: type POSTMAN_ENVIRONMENT, records
  // `ToImportRecords`. Not an environment file: the exposed validation error
  // "provided file is not an environment file"; a reading failure: the internal error
  // "something went wrong file trying to parse the file. error was: <cause>".
  virtual common::Result<std::shared_ptr<types::ImportResult>> Parse(const std::string& bytes) const = 0;
  // As `Parse` for a document already read.
  virtual common::Result<std::shared_ptr<types::ImportResult>> ParseDocument(
      const common::JsonValue& document) const = 0;

  // One input per environment, in order: name, type, the file's identifier as `ExternalID`, the
  // five settings, one value per variable (by name, no global identifier) and the
  // authentication in input form, with only the settings parts the environment has. Null
  // environments are skipped; no database use.
  virtual common::Result<std::vector<std::shared_ptr<types::AddEnvironmentInput>>> ToAddEnvironmentInput(
      const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments) const = 0;

  // One GLOBAL record per distinct variable name (first appearance, exact names), then one
  // ENVIRONMENT record per environment, in order. Each record and each value gets a new
  // identifier (`NewRecordID`). A global's default value is empty and it is visible; its
  // `Values` are the value records of its name, in environment order, the same objects the
  // environments hold. An environment carries its settings, its authentication with every
  // settings part it lacks taken from the blank, and its values (an empty list for none). Null
  // environments are skipped; never fails.
  virtual std::vector<std::shared_ptr<types::ImportRecord>> ToImportRecords(
      const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments) const = 0;

  // True when the records `ToImportRecords` would make of the environments of the Postman data
  // dump `document` each get an identifier; otherwise the range is counted as used up (see
  // `RecordIDsLeftFor`), so that the caller refuses the dump before any of them is built.
  virtual bool DumpEnvironmentRecordsFit(const common::JsonValue& document) const = 0;
};

class PostgresEnvironmentImporterRepo final : public XEnvironmentImporterRepo {
 public:
  // Keeps the collaborators (an empty handle is accepted). `uuid` issues the identifier of an
  // environment whose file has none; `ids` bounds the record identifiers.
  PostgresEnvironmentImporterRepo(db::Handle db, std::shared_ptr<XEnvironmentRepo> environment_repo,
                                  AuthenticationRepo authentication_repo, common::UUIDSource uuid = common::NewUUIDv4,
                                  RecordIDRange ids = {})
      : db_(std::move(db)),
        environment_repo_(std::move(environment_repo)),
        authentication_repo_(authentication_repo),
        uuid_(std::move(uuid)),
        ids_(ids) {}

  // XEnvironmentImporterRepo
  common::Result<std::vector<std::shared_ptr<types::ImportRecord>>> Import(
      ImportEnvironmentInput* input) const override;
  using XEnvironmentImporterRepo::ImportParsedEnvironment;
  common::Result<std::vector<std::shared_ptr<types::ImportRecord>>> ImportParsedEnvironment(
      const types::ID& workspace_id, const types::ImportDuplicateBehaviour& duplicates,
      const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments,
      const platform::pg::CommitCheck& check) const override;
  std::pair<types::ImportFileType, bool> IsEnvironmentFile(const std::string& bytes) const override;
  common::Result<std::vector<std::shared_ptr<parsers::ParsedEnvironment>>> ParseFile(
      const std::string& bytes) const override;
  common::Result<std::shared_ptr<types::ImportResult>> Parse(const std::string& bytes) const override;
  common::Result<std::vector<std::shared_ptr<types::AddEnvironmentInput>>> ToAddEnvironmentInput(
      const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments) const override;
  bool IsEnvironmentDocument(const common::JsonValue& document) const override;
  common::Result<std::shared_ptr<types::ImportResult>> ParseDocument(const common::JsonValue& document) const override;
  std::vector<std::shared_ptr<types::ImportRecord>> ToImportRecords(
      const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments) const override;
  bool DumpEnvironmentRecordsFit(const common::JsonValue& document) const override;

 private:
  // The GLOBAL records of `ToImportRecords`.
  std::vector<std::shared_ptr<types::ImportRecord>> toGlobalImportRecord(
      const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments) const;
  // The ENVIRONMENT records of `ToImportRecords`, their values referring to `globals`.
  std::vector<std::shared_ptr<types::ImportRecord>> toEnvironmentImportRecord(
      const std::vector<std::shared_ptr<types::ImportRecord>>& globals,
      const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments) const;
  // The input of one environment.
  std::shared_ptr<types::AddEnvironmentInput> toAddEnvironmentInput(
      const parsers::ParsedEnvironment& environment) const;

  // The steps of `Import`, each on `input`; the records of the three that make them.
  common::Failure addGlobals(ImportEnvironmentInput& input) const;
  std::vector<std::shared_ptr<types::ImportRecord>> skip(const ImportEnvironmentInput& input) const;
  common::Result<std::vector<std::shared_ptr<types::ImportRecord>>> add(ImportEnvironmentInput& input) const;
  common::Result<std::vector<std::shared_ptr<types::ImportRecord>>> update(ImportEnvironmentInput& input) const;
  // How many loaded environments have a name beginning with `name`.
  std::int64_t toDupilicateCount(const ImportEnvironmentInput& input, const std::string& name) const;
  common::Result<std::vector<std::shared_ptr<db::Environment>>> getEnvironmentsByWorkspaceID(
      const types::ID& workspace_id) const;
  common::Result<std::vector<std::shared_ptr<db::Global>>> getGlobalsByWorkspaceID(const types::ID& workspace_id) const;
  void toEnvironmentMap(ImportEnvironmentInput& input) const;
  void toGlobalMap(ImportEnvironmentInput& input) const;
  // The stored row's own columns under its identifier, for the update by primary key.
  db::Environment cloneEnvironment(const db::Environment& existing) const;

  db::Handle db_;
  std::shared_ptr<XEnvironmentRepo> environment_repo_;
  AuthenticationRepo authentication_repo_;
  common::UUIDSource uuid_;
  RecordIDRange ids_;
};

// An environment importer; no request, cannot fail.
std::shared_ptr<PostgresEnvironmentImporterRepo> NewEnvironmentImporterRepo(
    db::Handle db, std::shared_ptr<XEnvironmentRepo> environment_repo, AuthenticationRepo authentication_repo,
    common::UUIDSource uuid = common::NewUUIDv4, RecordIDRange ids = {});

}  // namespace corvantis::db::repos

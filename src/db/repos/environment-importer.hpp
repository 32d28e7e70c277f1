// The environment importer: recognises and reads Postman environment files, and turns parsed
// environments into the GLOBAL and ENVIRONMENT import records of the converter's output.
//
// Environments reach it from Postman environment files, Postman data dumps and the system's own
// export document, always as `parsers::ParsedEnvironment` records. The workspace-import
// operations, which write environments into a workspace, come with the database rows.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/json-path.hpp"
#include "common/result.hpp"
#include "common/uuid.hpp"
#include "db/db.hpp"
#include "db/repos/authentication.hpp"
#include "db/repos/environment.hpp"
#include "db/repos/record-id.hpp"
#include "parsers/postman-environment-file.hpp"
#include "types/enums.hpp"
#include "types/import.hpp"

namespace corvantis::db::repos {

class XEnvironmentImporterRepo {
 public:
  virtual ~XEnvironmentImporterRepo() = default;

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

  // One GLOBAL record per distinct variable name (first appearance, exact names), then one
  // ENVIRONMENT record per environment, in order. Each record and each value gets a new
  // identifier (`NewRecordID`). A global's default value is empty and it is visible; its
  // `Values` are the value records of its name, in environment order, the same objects the
  // environments hold. An environment carries its settings, its authentication with every
  // settings part it lacks taken from the blank, and its values (an empty list for none). Null
  // environments are skipped; never fails.
  virtual std::vector<std::shared_ptr<types::ImportRecord>> ToImportRecords(
      const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments) const = 0;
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
  std::pair<types::ImportFileType, bool> IsEnvironmentFile(const std::string& bytes) const override;
  common::Result<std::vector<std::shared_ptr<parsers::ParsedEnvironment>>> ParseFile(
      const std::string& bytes) const override;
  common::Result<std::shared_ptr<types::ImportResult>> Parse(const std::string& bytes) const override;
  bool IsEnvironmentDocument(const common::JsonValue& document) const override;
  common::Result<std::shared_ptr<types::ImportResult>> ParseDocument(const common::JsonValue& document) const override;
  std::vector<std::shared_ptr<types::ImportRecord>> ToImportRecords(
      const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments) const override;

 private:
  // The GLOBAL records of `ToImportRecords`.
  std::vector<std::shared_ptr<types::ImportRecord>> toGlobalImportRecord(
      const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments) const;
  // The ENVIRONMENT records of `ToImportRecords`, their values referring to `globals`.
  std::vector<std::shared_ptr<types::ImportRecord>> toEnvironmentImportRecord(
      const std::vector<std::shared_ptr<types::ImportRecord>>& globals,
      const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments) const;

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

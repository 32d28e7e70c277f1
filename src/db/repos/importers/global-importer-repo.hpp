// The globals importer: turns a Postman globals file into the GLOBAL import records of the
// converter's output, and one parsed global variable into one GLOBAL record (also for the
// system's own export document).
//
// On the workspace-import road it writes parsed globals into a workspace, deciding per variable
// whether to add, update or skip a global.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "db/repos/global.hpp"
#include "db/repos/record-id.hpp"
#include "parsers/postman-global-file.hpp"
#include "types/import.hpp"

namespace corvantis::db::repos {

class XGlobalImporterRepo {
 public:
  virtual ~XGlobalImporterRepo() = default;

  // Writes the variables into the workspace's globals and gives their records: SKIPPED in
  // variable order, then IMPORTED in the order added, then UPDATED in the order updated, then
  // ERRORED with identifier "0" and the validator's text for each global to add that the
  // store's rules refuse (a name shorter than 3 characters, say): it is left out, the others are
  // still written. Records carry identifier, status, type and error only. Per variable, against
  // the first stored global of the same name (case-sensitive): none, added; a stored empty value
  // and a new one, updated whatever `duplicates` says; else SKIP gives SKIPPED with the stored
  // identifier, NEW adds "<name>_<n + 1>" where n stored globals have names beginning with the
  // variable's name, and anything else changes nothing and gives no record. Fails with "nil was
  // provided as globals" for no globals, or with the store's read, add or update failure
  // unchanged (no records; what was added before a failing update stays). No variables: nothing
  // is read. The adds and the updates are each committed only when `check` passes.
  virtual common::Result<std::vector<std::shared_ptr<types::ImportRecord>>> Import(
      const types::ID& workspace_id, const types::ImportDuplicateBehaviour& duplicates,
      const parsers::ParsedGlobals* globals, const platform::pg::CommitCheck& check) const = 0;
  // `Import` answering to no check.
  common::Result<std::vector<std::shared_ptr<types::ImportRecord>>> Import(
      const types::ID& workspace_id, const types::ImportDuplicateBehaviour& duplicates,
      const parsers::ParsedGlobals* globals) const {
    return Import(workspace_id, duplicates, globals, {});
  }

  // The import result of a globals file: type POSTMAN_GLOBAL, one `ToGlobalImportRecord` per
  // variable in file order (an empty list for none). Zero bytes fail with the plain failure
  // "cannot parse the provided Postman global file because file is empty."; neither the scope
  // nor the extension is checked here.
  virtual common::Result<std::shared_ptr<types::ImportResult>> Parse(const std::string& bytes) const = 0;

  // An IMPORTED GLOBAL record whose global has a new identifier (`NewRecordID`, also the
  // record's), the variable's name, its value as default value, its visibility and an empty
  // value list.
  virtual std::shared_ptr<types::ImportRecord> ToGlobalImportRecord(const parsers::ParsedGlobalVariable& variable) const = 0;
};

class GlobalImporterRepo final : public XGlobalImporterRepo {
 public:
  // Keeps the store; `ids` bounds the record identifiers.
  explicit GlobalImporterRepo(std::shared_ptr<XGlobalRepo> global_repo, RecordIDRange ids = {})
      : global_repo_(std::move(global_repo)), ids_(ids) {}

  // XGlobalImporterRepo
  using XGlobalImporterRepo::Import;
  common::Result<std::vector<std::shared_ptr<types::ImportRecord>>> Import(
      const types::ID& workspace_id, const types::ImportDuplicateBehaviour& duplicates,
      const parsers::ParsedGlobals* globals, const platform::pg::CommitCheck& check) const override;
  common::Result<std::shared_ptr<types::ImportResult>> Parse(const std::string& bytes) const override;
  std::shared_ptr<types::ImportRecord> ToGlobalImportRecord(const parsers::ParsedGlobalVariable& variable) const override;

 private:
  std::shared_ptr<XGlobalRepo> global_repo_;
  RecordIDRange ids_;
};

// A globals importer on the global store; no request, cannot fail.
std::shared_ptr<GlobalImporterRepo> NewGlobalImporterRepo(std::shared_ptr<XGlobalRepo> global_repo,
                                                          RecordIDRange ids = {});

}  // namespace corvantis::db::repos

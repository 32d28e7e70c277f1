/*
 * Turns the bytes of a Postman globals file into an import result with one record per variable, in
 * file order. Parse reads the JSON and hands each parsed variable to ToGlobalImportRecord, which
 * builds a new global with a fresh identifier and wraps it in a record. Nothing is written to the
 * database here.
 */
#include "db/repos/global-importer-repo.hpp"

#include <utility>

#include "common/json-path.hpp"
#include "types/global.hpp"

namespace corvantis::db::repos {

common::Result<std::shared_ptr<types::ImportResult>> GlobalImporterRepo::Parse(const std::string& bytes) const {
  // This is the one failure Parse can give.
  if (bytes.empty()) return common::Failure::New("cannot parse the provided Postman global file because file is empty.");
  // The globals reader never fails, so there is no reading failure to wrap.
  const parsers::ParsedGlobals globals = parsers::ParsePostmanGlobalFile(common::ParseJson(bytes));
  auto result = std::make_shared<types::ImportResult>();
  result->Type = types::ImportFileType::POSTMAN_GLOBAL;
  // Engages the list up front, so a file with no variables gives an empty list rather than an
  // absent one.
  result->Records.emplace();
  for (const parsers::ParsedGlobalVariable& variable : globals.Variables) {
    result->Records->push_back(ToGlobalImportRecord(variable));
  }
  return result;
}

std::shared_ptr<types::ImportRecord> GlobalImporterRepo::ToGlobalImportRecord(
    const parsers::ParsedGlobalVariable& variable) const {
  auto global = std::make_shared<types::Global>();
  global->ID = NewRecordID(ids_);
  global->Name = variable.Name;
  global->DefaultValue = variable.Value;
  global->Values.emplace();
  global->Visible = variable.Visible;
  auto record = NewImportedRecord(global->ID, types::ImportType::GLOBAL);
  // The record shares the global's identifier, so the move must come after the identifier was
  // read.
  record->Global = std::move(global);
  return record;
}

std::shared_ptr<GlobalImporterRepo> NewGlobalImporterRepo(std::shared_ptr<XGlobalRepo> global_repo,
                                                          RecordIDRange ids) {
  return std::make_shared<GlobalImporterRepo>(std::move(global_repo), ids);
}

}  // namespace corvantis::db::repos

// The workspace half of the environment importer: `Import` and its steps, on the importer's own
// database handle.
#include "db/repos/importers/environment-importer.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "common/error.hpp"
#include "db/db-content.hpp"
#include "db/id-conds.hpp"
#include "db/query.hpp"

namespace corvantis::db::repos {
namespace {

// A failure of the workspace import: internal, with the cause's text only (environments hold
// credentials; nothing of the rows goes into the message).
common::Failure ImportFailure(std::string_view format, const common::Failure& cause) {
  // `format` needs exactly one "%s", which takes the cause's text.
  return common::NewError(format, cause.Text());
}

std::shared_ptr<types::ImportRecord> NewEnvironmentRecord(const types::ID& id, types::ImportStatus status) {
  auto record = std::make_shared<types::ImportRecord>();
  record->ID = id;
  record->Status = status;
  record->Type = types::ImportType::ENVIRONMENT;
  return record;
}

// The columns of `row` that hold a value; the update by primary key writes only these, so a
// column the row leaves zero keeps what is stored.
template <class Row>
common::Result<std::vector<std::string_view>> NonZeroColumns(const Row& row) {
  auto cells = db::query_internal::Cells(row);
  if (!cells) return cells.error();
  std::vector<std::string_view> columns;
  for (const db::query_internal::Cell& cell : *cells) {
    // The key selects the row to update, so it is not among the columns to write. A row with
    // nothing else set yields an empty list, which `update` treats as nothing to write.
    if (cell.encoded.zero || cell.column->Name == "id") continue;
    columns.push_back(cell.column->Name);
  }
  return columns;
}

// The workspace's live rows of a table, in the order they were stored.
template <class Row>
common::Result<std::vector<std::shared_ptr<Row>>> RowsOfWorkspace(const db::Handle& db,
                                                                   const types::ID& workspace_id) {
  auto rows = db::ToModel(db)
                  .Of<Row>()
                  .Where(db::IDIs("workspace_id", workspace_id))
                  .OrderBy("id")
                  .Select();
  if (!rows) return rows.error();
  // Rows are shared because the importer keeps each one twice, in a list and in a map by name, and
  // both must point at the same row.
  std::vector<std::shared_ptr<Row>> shared;
  shared.reserve(rows->size());
  for (Row& row : *rows) shared.push_back(std::make_shared<Row>(std::move(row)));
  return shared;
}

}  // namespace

// Loads what the workspace already has, then runs the write steps in one transaction: globals, new
// environments, updates. The mode in `Duplicates` decides only about names already stored; others
// are added in each mode. With "Prod" stored and a file listing "Prod" and "Stage", SKIP gives a
// SKIPPED record for "Prod" and an IMPORTED one for "Stage", while UPDATE gives IMPORTED for
// "Stage", then UPDATED for "Prod". The loaded rows, maps and transaction live in `input`, where
// the steps find them.
common::Result<std::vector<std::shared_ptr<types::ImportRecord>>> PostgresEnvironmentImporterRepo::Import(
    ImportEnvironmentInput* input) const {
  if (input == nullptr) {
    return ImportFailure("unable to import environments, error was: %s", common::Failure::New("no input"));
  }
  // Both reads run on the handle before the transaction begins, so the maps show the workspace as
  // it was at that moment; the later steps decide by them and do not read again.
  auto environments = getEnvironmentsByWorkspaceID(input->WorkspaceID);
  if (!environments) return ImportFailure("unable to get existing environments, error was: %s", environments.error());
  auto globals = getGlobalsByWorkspaceID(input->WorkspaceID);
  if (!globals) return ImportFailure("unable to get existing globals, error was: %s", globals.error());
  input->existingEnvironments = std::move(environments).value();
  input->existingGlobals = std::move(globals).value();
  // The maps are built from the two lists, so the lists have to be in place first.
  toEnvironmentMap(*input);
  toGlobalMap(*input);

  if (db_ == nullptr) return ImportFailure("unable to begin a transaction, error was: %s", db::NoConnectionError());
  auto tx = db_->Begin(input->Commits);
  if (!tx) return ImportFailure("unable to begin a transaction, error was: %s", tx.error());
  input->tx = std::move(tx).value();
  // However the import ends, a transaction still open is rolled back.
  struct RollBackOpen {
    // Works through `input.tx`: a null pointer means the transaction is finished and there is
    // nothing to undo. The guard stands before the first write, so each early return below, a
    // failed commit included, passes through it.
    ImportEnvironmentInput& input;
    ~RollBackOpen() {
      if (input.tx == nullptr) return;
      input.tx->Rollback();
      input.tx.reset();
    }
  } roll_back_open{*input};

  // Has to come before `add`, which looks up the identifier of each value's global in the map that
  // this step completes.
  if (common::Failure failure = addGlobals(*input)) {
    return ImportFailure("unable to add globals, error was: %s", failure);
  }
  std::vector<std::shared_ptr<types::ImportRecord>> records = skip(*input);
  auto added = add(*input);
  if (!added) return ImportFailure("unable to add new environments, error was: %s", added.error());
  auto updated = update(*input);
  if (!updated) return ImportFailure("unable to update existing environments, error was: %s", updated.error());
  if (common::Failure failure = input->tx->Commit()) {
    return ImportFailure("unable to commit changes to the db, error was: %s", failure);
  }
  // Tells the guard that the commit went through; without this it would call a rollback on a
  // committed transaction.
  input->tx.reset();

  // The result is grouped by outcome, skipped, then added, then updated, and does not follow the
  // order of the file.
  records.insert(records.end(), added->begin(), added->end());
  records.insert(records.end(), updated->begin(), updated->end());
  return records;
}

// Creates the globals that the file's values name and the workspace lacks, as visible strings with
// an empty default value. It goes through all the environments whatever the duplicate mode, so one
// that is later skipped can still bring in new globals. New rows join both the list and the map.
common::Failure PostgresEnvironmentImporterRepo::addGlobals(ImportEnvironmentInput& input) const {
  std::vector<db::Global> missing;
  std::unordered_set<std::string> named;
  for (const auto& environment : input.Environments) {
    if (environment == nullptr || !environment->GlobalValues) continue;
    for (const auto& value : *environment->GlobalValues) {
      if (value == nullptr || input.existingGlobalsMap.count(value->Name) > 0) continue;
      // The map does not change during this loop, so this set is what keeps a name used by several
      // environments from being inserted more than once.
      if (!named.insert(value->Name).second) continue;
      db::Global global;
      global.WorkspaceID = input.WorkspaceID;
      global.Name = value->Name;
      global.Type = "string";
      global.Value = "";
      global.Visible = true;
      missing.push_back(std::move(global));
    }
  }
  if (missing.empty()) return {};
  // Only the new identifiers are read back: the rest is what was written, and only a global's
  // name and identifier serve the values after.
  auto inserted = db::ToModel(db_, input.tx.get()).Of<db::Global>().InsertMany(missing, {"id"});
  if (!inserted) return inserted.error();
  for (db::Global& row : *inserted) {
    auto global = std::make_shared<db::Global>(std::move(row));
    // The map entry has to come first: the next line moves the pointer away, and `global->Name`
    // could no longer be read.
    input.existingGlobalsMap.emplace(global->Name, global);
    input.existingGlobals.push_back(std::move(global));
  }
  return {};
}

// Only builds records and writes nothing. The entries it reports are the ones `add` passes over in
// this mode, since their names are in the map.
std::vector<std::shared_ptr<types::ImportRecord>> PostgresEnvironmentImporterRepo::skip(
    const ImportEnvironmentInput& input) const {
  std::vector<std::shared_ptr<types::ImportRecord>> records;
  if (input.Duplicates != types::ImportDuplicateBehaviour::SKIP) return records;
  for (const auto& environment : input.Environments) {
    if (environment == nullptr) continue;
    const auto existing = input.existingEnvironmentsMap.find(environment->Name);
    if (existing == input.existingEnvironmentsMap.end()) continue;
    records.push_back(NewEnvironmentRecord(existing->second->ID, types::ImportStatus::SKIPPED));
  }
  return records;
}

// Inserts environments whose name is not stored yet and, in NEW mode, also those whose name is,
// under a numbered name. The environments go in first because their values need the new
// identifiers. `existingEnvironmentsMap` is left as loaded, so `update` does not take a row added
// here for an existing one.
common::Result<std::vector<std::shared_ptr<types::ImportRecord>>> PostgresEnvironmentImporterRepo::add(
    ImportEnvironmentInput& input) const {
  std::vector<std::shared_ptr<types::AddEnvironmentInput>> adding;
  std::vector<db::Environment> rows;
  for (const auto& environment : input.Environments) {
    if (environment == nullptr) continue;
    const bool exists = input.existingEnvironmentsMap.count(environment->Name) > 0;
    if (exists && input.Duplicates != types::ImportDuplicateBehaviour::NEW) continue;
    if (environment_repo_ == nullptr) return common::Failure::New("no environment store");
    const std::shared_ptr<AddEnvironmentInput> store_input =
        environment_repo_->ToAddEnvironmentInput(environment.get());
    db::Environment row = environment_repo_->AddEnvironmentInputToEnvironment(input.WorkspaceID, *store_input);
    // With only "Prod" stored, the count is 1 and the new row becomes "Prod (2)"; with "Prod" and
    // "Prod (2)" stored, it becomes "Prod (3)".
    if (exists) {
      row.Name = common::Sprintf("%s (%d)", environment->Name, toDupilicateCount(input, environment->Name) + 1);
    }
    // The two lists grow together, so that position `i` means the same environment in `adding`,
    // `rows` and, after the insert, `inserted`. Skipping an entry in only one of them would attach
    // values to the wrong environment.
    adding.push_back(environment);
    rows.push_back(std::move(row));
  }
  std::vector<std::shared_ptr<types::ImportRecord>> records;
  if (rows.empty()) return records;

  auto inserted = db::ToModel(db_, input.tx.get()).Of<db::Environment>().InsertMany(rows);
  if (!inserted) return inserted.error();
  std::vector<db::GlobalValue> values;
  for (std::size_t i = 0; i < inserted->size() && i < adding.size(); ++i) {
    if (!adding[i]->GlobalValues) continue;
    // An environment holds one value per global. A file may list a name twice; the later item
    // wins, as when the values are set one after another, and keeps the first one's place.
    std::unordered_map<std::string, std::size_t> value_of;
    for (const auto& value : *adding[i]->GlobalValues) {
      if (value == nullptr) continue;
      const auto global = input.existingGlobalsMap.find(value->Name);
      if (global == input.existingGlobalsMap.end()) continue;
      db::GlobalValue row;
      row.Value = value->Value;
      row.EnvironmentID = (*inserted)[i].ID;
      row.GlobalID = global->second->ID;
      row.Visible = value->Visible.value_or(true);
      // `values` runs across all environments while `value_of` starts anew for each, so the map
      // holds positions in the whole list. If the first environment lists A and B, they take 0 and
      // 1; if the second lists A, B, A, its entries take 2 and 3, and the last A replaces position
      // 2.
      const auto [at, first] = value_of.emplace(value->Name, values.size());
      if (first) {
        values.push_back(std::move(row));
      } else {
        values[at->second] = std::move(row);
      }
    }
  }
  if (!values.empty()) {
    auto stored = db::ToModel(db_, input.tx.get()).Of<db::GlobalValue>().InsertMany(values, {"id"});
    if (!stored) return stored.error();
  }
  for (std::size_t i = 0; i < inserted->size() && i < adding.size(); ++i) {
    records.push_back(NewEnvironmentRecord((*inserted)[i].ID, types::ImportStatus::IMPORTED));
    // Hands the new identifier back to the caller through its own input object. This happens
    // before the commit, so the identifiers count only if `Import` succeeds.
    adding[i]->ID = (*inserted)[i].ID;
  }
  return records;
}

// Acts only in UPDATE mode and matches by exact name. Records are gathered before the writes, but
// a failing write returns its error in their place, and `Import` then rolls everything back.
common::Result<std::vector<std::shared_ptr<types::ImportRecord>>> PostgresEnvironmentImporterRepo::update(
    ImportEnvironmentInput& input) const {
  std::vector<std::shared_ptr<types::ImportRecord>> records;
  if (input.Duplicates != types::ImportDuplicateBehaviour::UPDATE) return records;
  std::vector<db::Environment> rows;
  for (const auto& environment : input.Environments) {
    if (environment == nullptr) continue;
    const auto existing = input.existingEnvironmentsMap.find(environment->Name);
    if (existing == input.existingEnvironmentsMap.end()) continue;
    rows.push_back(cloneEnvironment(*existing->second));
    environment->ID = existing->second->ID;
    records.push_back(NewEnvironmentRecord(existing->second->ID, types::ImportStatus::UPDATED));
  }
  for (const db::Environment& row : rows) {
    auto columns = NonZeroColumns(row);
    if (!columns) return columns.error();
    if (columns->empty()) continue;
    auto updated = db::ToModel(db_, input.tx.get()).Of<db::Environment>().Update(row, *columns);
    if (!updated) return updated.error();
  }
  return records;
}

// Counts stored names that begin with `name`, the name itself included, which is how earlier
// numbered copies are counted. The comparison is case-sensitive, and a stored name shorter than
// `name` does not match.
std::int64_t PostgresEnvironmentImporterRepo::toDupilicateCount(const ImportEnvironmentInput& input,
                                                                const std::string& name) const {
  return std::count_if(input.existingEnvironments.begin(), input.existingEnvironments.end(),
                       [&](const std::shared_ptr<db::Environment>& environment) {
                         return environment->Name.compare(0, name.size(), name) == 0;
                       });
}

common::Result<std::vector<std::shared_ptr<db::Environment>>>
PostgresEnvironmentImporterRepo::getEnvironmentsByWorkspaceID(const types::ID& workspace_id) const {
  return RowsOfWorkspace<db::Environment>(db_, workspace_id);
}

common::Result<std::vector<std::shared_ptr<db::Global>>> PostgresEnvironmentImporterRepo::getGlobalsByWorkspaceID(
    const types::ID& workspace_id) const {
  return RowsOfWorkspace<db::Global>(db_, workspace_id);
}

void PostgresEnvironmentImporterRepo::toEnvironmentMap(ImportEnvironmentInput& input) const {
  input.existingEnvironmentsMap.clear();
  // `emplace` keeps the first entry of a name. The rows come ordered by identifier, so among
  // stored environments of equal name the one with the lowest identifier is the one skipped or
  // updated.
  for (const auto& environment : input.existingEnvironments) {
    input.existingEnvironmentsMap.emplace(environment->Name, environment);
  }
}

void PostgresEnvironmentImporterRepo::toGlobalMap(ImportEnvironmentInput& input) const {
  input.existingGlobalsMap.clear();
  // As with environments, the first global of a name wins, and new values are attached to that
  // one.
  for (const auto& global : input.existingGlobals) input.existingGlobalsMap.emplace(global->Name, global);
}

// Copies field by field, so a field not listed here keeps its default in the row; where that
// default encodes as zero, `NonZeroColumns` leaves the stored column alone.
db::Environment PostgresEnvironmentImporterRepo::cloneEnvironment(const db::Environment& existing) const {
  db::Environment row;
  row.ID = existing.ID;
  row.WorkspaceID = existing.WorkspaceID;
  row.Name = existing.Name;
  row.Type = existing.Type;
  row.Settings = existing.Settings;
  row.SSLVerification = existing.SSLVerification;
  row.FollowRedirects = existing.FollowRedirects;
  row.MaxRedirects = existing.MaxRedirects;
  row.History = existing.History;
  row.Timeout = existing.Timeout;
  return row;
}

}  // namespace corvantis::db::repos

// The globals importer: Postman globals files into GLOBAL records, and globals into a workspace.

#include "db/repos/importers/global-importer-repo.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/json-path.hpp"
#include "common/rule-engine.hpp"
#include "common/unique-number.hpp"
#include "db/db-content.hpp"
#include "parsers/utils.hpp"
#include "types/global.hpp"

namespace corvantis::db::repos {
namespace {

// A record of a stored global: identifier, status and type only.
std::shared_ptr<types::ImportRecord> GlobalRecord(const types::ID& id, types::ImportStatus status) {
  auto record = std::make_shared<types::ImportRecord>();
  record->ID = id;
  record->Status = status;
  record->Type = types::ImportType::GLOBAL;
  return record;
}

AddGlobalInput ToAddInput(std::string name, const parsers::ParsedGlobalVariable& variable) {
  AddGlobalInput input;
  input.Name = std::move(name);
  input.Type = types::GlobalType::STRING;
  input.DefaultValue = variable.Value;
  input.Visible = variable.Visible;
  return input;
}

// How many stored names begin with a given text. The names are sorted once; those that begin with
// a text then follow one another from the first name not below it, so each count is two binary
// searches instead of a pass over every stored global.
class NamePrefixes {
 public:
  explicit NamePrefixes(const std::vector<db::Global>& globals) {
    names_.reserve(globals.size());
    for (const db::Global& global : globals) names_.emplace_back(global.Name);
    std::sort(names_.begin(), names_.end());
  }

  std::size_t Count(std::string_view prefix) const {
    const auto first = std::lower_bound(names_.begin(), names_.end(), prefix);
    const auto last = std::partition_point(
        first, names_.end(), [prefix](std::string_view name) { return name.substr(0, prefix.size()) == prefix; });
    return static_cast<std::size_t>(last - first);
  }

 private:
  std::vector<std::string_view> names_;
};

// A stored global without value takes the imported one in every mode.
UpdatedGlobal ToUpdate(const db::Global& existing, const parsers::ParsedGlobalVariable& variable) {
  UpdatedGlobal update;
  update.GlobalID = existing.ID;
  update.Name = variable.Name;
  update.Type = types::GlobalType::STRING;
  update.Value = variable.Value;
  update.Visible = variable.Visible;
  return update;
}

// What an import does with each variable, decided against the stored globals: the SKIPPED
// records in variable order, the globals to add and those to update.
struct GlobalPlan {
  std::vector<std::shared_ptr<types::ImportRecord>> skipped;
  std::vector<AddGlobalInput> to_add;
  std::vector<UpdatedGlobal> to_update;
};

GlobalPlan PlanGlobals(const std::vector<db::Global>& stored, const types::ImportDuplicateBehaviour& duplicates,
                       const std::vector<parsers::ParsedGlobalVariable>& variables) {
  // The first stored global of each name.
  std::unordered_map<std::string_view, const db::Global*> by_name;
  by_name.reserve(stored.size());
  for (const db::Global& global : stored) by_name.emplace(global.Name, &global);
  std::optional<NamePrefixes> prefixes;
  GlobalPlan plan;
  for (const parsers::ParsedGlobalVariable& variable : variables) {
    const auto found = by_name.find(variable.Name);
    const db::Global* existing = found == by_name.end() ? nullptr : found->second;
    if (existing == nullptr) {
      plan.to_add.push_back(ToAddInput(variable.Name, variable));
    } else if (existing->Value.empty() && variable.Value != existing->Value) {
      plan.to_update.push_back(ToUpdate(*existing, variable));
    } else if (duplicates == types::ImportDuplicateBehaviour::SKIP) {
      plan.skipped.push_back(GlobalRecord(existing->ID, types::ImportStatus::SKIPPED));
    } else if (duplicates == types::ImportDuplicateBehaviour::NEW) {
      // Only the stored globals count, not those this import adds.
      if (!prefixes) prefixes.emplace(stored);
      const std::size_t taken = prefixes->Count(variable.Name);
      plan.to_add.push_back(ToAddInput(fmt::format("{}_{}", variable.Name, taken + 1), variable));
    }
  }
  return plan;
}

// The globals to add that the store's rules accept, and an ERRORED record for each one they
// refuse.
struct RuledInputs {
  std::vector<AddGlobalInput> valid;
  std::vector<std::shared_ptr<types::ImportRecord>> refused;
};

// The store adds a list all or nothing: a global its rules refuse ("id" is too short a name) is
// left out here and reported on its own, so that it keeps none of the others out.
RuledInputs ApplyStoreRules(std::vector<AddGlobalInput> to_add) {
  RuledInputs ruled;
  const common::RuleEngine rules;
  for (AddGlobalInput& input : to_add) {
    if (common::Failure invalid = rules.ValidateStruct(input)) {
      auto record = GlobalRecord(types::ID("0"), types::ImportStatus::ERRORED);
      record->Error = invalid.Text();
      ruled.refused.push_back(std::move(record));
    } else {
      ruled.valid.push_back(std::move(input));
    }
  }
  return ruled;
}

}  // namespace

common::Result<std::vector<std::shared_ptr<types::ImportRecord>>> GlobalImporterRepo::Import(
    const types::ID& workspace_id, const types::ImportDuplicateBehaviour& duplicates,
    const parsers::ParsedGlobals* globals, const platform::pg::CommitCheck& check) const {
  if (globals == nullptr) return common::Failure::New("nil was provided as globals");
  std::vector<std::shared_ptr<types::ImportRecord>> records;
  if (globals->Variables.empty()) return records;
  common::Result<std::vector<db::Global>> loaded = global_repo_->ByWorkspaceID(workspace_id);
  if (!loaded) return loaded.error();
  GlobalPlan plan = PlanGlobals(*loaded, duplicates, globals->Variables);
  records = std::move(plan.skipped);
  RuledInputs ruled = ApplyStoreRules(std::move(plan.to_add));
  if (!ruled.valid.empty()) {
    common::Result<std::vector<db::Global>> added = global_repo_->AddMany(workspace_id, ruled.valid, check);
    if (!added) return added.error();
    for (const db::Global& global : *added) records.push_back(GlobalRecord(global.ID, types::ImportStatus::IMPORTED));
  }
  if (!plan.to_update.empty()) {
    if (common::Failure failed = global_repo_->UpdateMany(workspace_id, plan.to_update, check)) return failed;
    for (const UpdatedGlobal& update : plan.to_update) {
      records.push_back(GlobalRecord(update.GlobalID, types::ImportStatus::UPDATED));
    }
  }
  records.insert(records.end(), ruled.refused.begin(), ruled.refused.end());
  return records;
}

common::Result<std::shared_ptr<types::ImportResult>> GlobalImporterRepo::Parse(const std::string& bytes) const {
  if (bytes.empty()) return common::Failure::New("cannot parse the provided Postman global file because file is empty.");
  // The globals reader never fails, so there is no reading failure to wrap.
  const common::JsonValue document = common::ParseJson(bytes);
  auto result = std::make_shared<types::ImportResult>();
  result->Type = types::ImportFileType::POSTMAN_GLOBAL;
  result->Records.emplace();
  // A record per variable: more than their identifiers' range holds are refused before any is
  // built (the range is counted as used up, see `RecordIDsLeftFor`, and the caller rejects the
  // result).
  const std::uint64_t left = common::UniqueRandomNumbersLeft(ids_.Min, ids_.Max);
  if (parsers::PostmanValuesLength(document) > left) {
    const parsers::PostmanVariableCount count = parsers::CountPostmanVariables(document, left);
    if (!RecordIDsLeftFor(ids_, count.items + (count.more ? 1 : 0))) return result;
  }
  const parsers::ParsedGlobals globals = parsers::ParsePostmanGlobalFile(document);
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
  record->Global = std::move(global);
  return record;
}

std::shared_ptr<GlobalImporterRepo> NewGlobalImporterRepo(std::shared_ptr<XGlobalRepo> global_repo,
                                                          RecordIDRange ids) {
  return std::make_shared<GlobalImporterRepo>(std::move(global_repo), ids);
}

}  // namespace corvantis::db::repos

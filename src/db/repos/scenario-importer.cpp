/*
 * Turns an uploaded collection or API description into one list of import records. `ToFileType`
 * names the format of a JSON document, and each parse method lets the parser of its format produce
 * scenario inputs and folders, which the record builders then convert. Formats that describe
 * folders only as lists of names first have a folder tree built from those names. A scenario's
 * parent folder has to be set before its record is made, because the conversion reads the input at
 * that moment. An input or folder that can't be converted becomes a record with the status ERRORED
 * and the error's text, so the rest of the file is still imported.
 */
#include "db/repos/scenario-importer.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/insomnia/insomnia.hpp"
#include "common/openapispec/openapispec.hpp"
#include "common/slug.hpp"
#include "common/swagger/swagger.hpp"
#include "common/unique-number.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/environment-importer.hpp"
#include "db/repos/export.hpp"
#include "db/repos/folder-importer.hpp"
#include "db/repos/folder.hpp"
#include "db/repos/global-importer-repo.hpp"
#include "db/repos/postman.hpp"
#include "db/repos/record-id.hpp"
#include "db/repos/scenario.hpp"
#include "parsers/parsed-http-request.hpp"
#include "parsers/postman-dump.hpp"
#include "parsers/soapui-collection.hpp"
#include "types/folder-input.hpp"
#include "types/folder.hpp"
#include "types/scenario.hpp"

namespace corvantis::db::repos {
namespace {

using Records = std::vector<std::shared_ptr<types::ImportRecord>>;
using Scenarios = std::vector<std::shared_ptr<types::ScenarioInput>>;

// Scenario record identifiers are drawn from their own range, never repeating within a process.
constexpr std::int64_t kScenarioRecordIDMin = 1;
constexpr std::int64_t kScenarioRecordIDMax = 1000000;

// The record list is optional in the result; creating it here makes a file with nothing in it give
// an empty list instead of none, and lets `ParseCorvantis` push into it directly.
std::shared_ptr<types::ImportResult> NewResult(types::ImportFileType type) {
  auto result = std::make_shared<types::ImportResult>();
  result->Type = std::move(type);
  result->Records.emplace();
  return result;
}

// Records go to the end in their given order, so the order of the `Append` calls in a parse method
// is the order of the record kinds in its result.
void Append(types::ImportResult& result, Records records) {
  if (!result.Records) result.Records.emplace();
  for (auto& record : records) result.Records->push_back(std::move(record));
}

// Copies each environment into a shared object of its own, the form the environment importer
// takes; the parsed file keeps its list unchanged.
std::vector<std::shared_ptr<parsers::ParsedEnvironment>> Shared(const std::vector<parsers::ParsedEnvironment>& list) {
  std::vector<std::shared_ptr<parsers::ParsedEnvironment>> out;
  out.reserve(list.size());
  for (const auto& environment : list) out.push_back(std::make_shared<parsers::ParsedEnvironment>(environment));
  return out;
}

// The nodes of a folder tree by parent node and slug: the node of a slug path is found one level
// at a time, each step one lookup, instead of by comparing the whole path with every node's.
class FolderTree {
 public:
  // Indexes `nodes`, whose slug paths are all different.
  explicit FolderTree(const std::vector<types::XFolder::Ref>& nodes) {
    // A null node has no parent or slug to build a key from and is left out.
    for (const auto& node : nodes) {
      if (node != nullptr) children_.emplace(Step{node->Parent().get(), node->Slug()}, node);
    }
  }
  FolderTree() = default;

  // The child of `parent` (null: a top folder) whose slug is `slug`; null when there is none.
  types::XFolder::Ref Child(const types::XFolder::Ref& parent, std::string slug) const {
    // A parent is matched by its address, not by its content. The lookup therefore needs null or
    // the very node object under which the children were indexed; an equal copy of that node finds
    // nothing.
    const auto found = children_.find(Step{parent.get(), std::move(slug)});
    return found == children_.end() ? nullptr : found->second;
  }
  // The key is read from the node at this moment, so its parent must be set before the call.
  // `emplace` doesn't overwrite: a node already known under the same parent and slug stays.
  void Add(const types::XFolder::Ref& node) { children_.emplace(Step{node->Parent().get(), node->Slug()}, node); }

  // The node whose slug path is that of `names`, as `FindMatch` with `ToPath(names)` finds it.
  types::XFolder::Ref Find(const FolderPath& names) const {
    // Starts at the top with a null parent. For the names "Pets" and "Dogs" it looks up the slug
    // of "Pets" under null, then the slug of "Dogs" under the node just found. The first missing
    // level ends the walk with null, and an empty list of names gives null too.
    types::XFolder::Ref node;
    for (const auto& name : names) {
      node = Child(node, common::Slug(name));
      if (node == nullptr) return nullptr;
    }
    return node;
  }

 private:
  // Parent and slug together form the key, so folders with the same slug under different parents
  // stay apart.
  struct Step {
    const types::XFolder* parent;
    std::string slug;
    bool operator==(const Step&) const = default;
  };
  struct StepHash {
    std::size_t operator()(const Step& step) const {
      // The multiplication mixes the bits of the address before they meet the slug's hash. Two
      // keys with the same hash cost only time, since the comparison of `Step` decides.
      return std::hash<std::string>()(step.slug) ^ (std::hash<const void*>()(step.parent) * 0x9e3779b97f4a7c15ULL);
    }
  };
  std::unordered_map<Step, types::XFolder::Ref, StepHash> children_;
};

// Hashes and compares paths by their position in one list, so that a set of positions finds a
// path met before without keeping a second copy of it.
struct PathAt {
  // Points to the list instead of copying it, so paths added later are seen too, and positions
  // stay valid when the list moves its storage as it grows. A position must be below the list's
  // size whenever it is hashed or compared.
  const std::vector<FolderPath>* paths;
  std::size_t operator()(std::size_t at) const {
    // Begins with the number of names and folds them in one after the other, so their order
    // counts: "a", "b" is hashed differently from "b", "a".
    std::size_t hash = (*paths)[at].size();
    for (const auto& name : (*paths)[at]) hash = hash * 0x100000001b3ULL ^ std::hash<std::string>()(name);
    return hash;
  }
  // The two-argument form is the equality of the set, which lets one type serve as both its hash
  // and its comparison.
  bool operator()(std::size_t a, std::size_t b) const { return (*paths)[a] == (*paths)[b]; }
};

// The internal failure of a SoapUI project that could not be read, around `cause`'s text.
common::Failure SoapUIFailure(std::string_view file_name, const common::Failure& cause) {
  return common::NewError("unable to parse SoapUI collection file '%s': %s", file_name, cause.Text())
      ->Scope(common::ErrorScopeInternal)
      ->Type(common::ErrorTypeInternalServerError)
      ->Level(common::ErrorLevelError)
      ->Internal()
      ->E();
}

}  // namespace

// An empty root name means no extra level, and the path comes back unchanged. Otherwise the root
// becomes the top folder: the root "Api" with the path "Pets", "Dogs" gives "Api", "Pets", "Dogs",
// and with an empty path just "Api".
FolderPath PrefixedPath(std::string_view root_name, const FolderPath& path) {
  if (root_name.empty()) return path;
  FolderPath prefixed;
  prefixed.reserve(path.size() + 1);
  prefixed.emplace_back(root_name);
  prefixed.insert(prefixed.end(), path.begin(), path.end());
  return prefixed;
}

ScenarioImporter::ScenarioImporter(std::shared_ptr<XFolderRepo> folder_repo,
                                   std::shared_ptr<XFolderImporter> folder_importer,
                                   std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                   std::shared_ptr<XScenarioRepo> scenario_repo,
                                   std::shared_ptr<XPostmanRepo> postman_repo, std::shared_ptr<XExportRepo> export_repo,
                                   std::shared_ptr<XEnvironmentImporterRepo> environment_importer,
                                   std::shared_ptr<XGlobalImporterRepo> global_importer, core::logger::Logger logger,
                                   std::string base_url)
    : folder_repo_(std::move(folder_repo)),
      folder_importer_(std::move(folder_importer)),
      belongs_to_repo_(std::move(belongs_to_repo)),
      scenario_repo_(std::move(scenario_repo)),
      postman_repo_(std::move(postman_repo)),
      export_repo_(std::move(export_repo)),
      environment_importer_(std::move(environment_importer)),
      global_importer_(std::move(global_importer)),
      logger_(std::move(logger)),
      base_url_(std::move(base_url)) {}

std::shared_ptr<ScenarioImporter> NewScenarioImporter(
    std::shared_ptr<XFolderRepo> folder_repo, std::shared_ptr<XFolderImporter> folder_importer,
    const core::logger::XLoggerFactory& logger_factory, std::shared_ptr<XBelongsToRepo> belongs_to_repo,
    std::shared_ptr<XScenarioRepo> scenario_repo, std::shared_ptr<XPostmanRepo> postman_repo,
    std::shared_ptr<XExportRepo> export_repo, std::shared_ptr<XEnvironmentImporterRepo> environment_importer,
    std::shared_ptr<XGlobalImporterRepo> global_importer, std::string base_url) {
  return std::make_shared<ScenarioImporter>(std::move(folder_repo), std::move(folder_importer),
                                            std::move(belongs_to_repo), std::move(scenario_repo),
                                            std::move(postman_repo), std::move(export_repo),
                                            std::move(environment_importer), std::move(global_importer),
                                            logger_factory.Create("ScenarioImporter"), std::move(base_url));
}

// The checks run in a fixed order and the first one that accepts the document decides, so a
// document that two of them would accept gets the earlier type. Moving a check can change how such
// files are imported. SOAPUI_COLLECTION is not among the answers, so a caller has to choose
// `ParseSoapUI` by other means.
common::Result<types::ImportFileType> ScenarioImporter::ToFileType(const common::JsonValue& document) const {
  if (parsers::IsPostmanDump(document)) return types::ImportFileType(types::ImportFileType::POSTMAN_BACKUP);
  if (postman_repo_->IsPostmanCollectionFile(document)) {
    return types::ImportFileType(types::ImportFileType::POSTMAN_COLLECTION);
  }
  if (common::insomnia::IsInsomniaCollectionFile(document)) {
    return types::ImportFileType(types::ImportFileType::INSOMNIA_COLLECTION);
  }
  if (common::openapispec::IsOpenAPISpecFile(document)) return types::ImportFileType(types::ImportFileType::OPEN_API);
  if (common::swagger::IsSwaggerFile(document)) return types::ImportFileType(types::ImportFileType::SWAGGER);
  if (export_repo_->IsCorvantisRequestFile(document)) return types::ImportFileType(types::ImportFileType::CORVANTIS);
  return common::Failure::New("could not identify type of the uploaded file.");
}

common::Result<std::shared_ptr<types::ImportResult>> ScenarioImporter::ParsePostman(std::string_view bytes) {
  // The records copy what they keep out of the document: a view of the caller's text is enough.
  return ParsePostmanDocument(common::ParseJsonView(bytes));
}

common::Result<std::shared_ptr<types::ImportResult>> ScenarioImporter::ParsePostmanDocument(
    const common::JsonValue& document) {
  common::Result<PostmanWalk> walk = postman_repo_->ToScenarioInputs(document);
  if (!walk) {
    logger_.Error("unable to parse Postman collection file", {core::logger::Err(walk.error())});
    // The cause goes to the log only; the caller gets the general internal error and no partial
    // result. The other parse methods that return this error do the same.
    return common::ERR_INTERNAL->E();
  }
  auto result = NewResult(types::ImportFileType::POSTMAN_COLLECTION);
  // Moving the inputs picks the overload that lets go of each one as soon as its record exists, so
  // a large collection is not held twice in full. The folders are a separate member of the walk
  // and still intact on the next line.
  Append(*result, toScenarioImportRecords(std::move(walk->Inputs)));
  Append(*result, toFolderImportRecords2(walk->Folders));
  return result;
}

common::Result<std::shared_ptr<types::ImportResult>> ScenarioImporter::ParseCorvantis(std::string_view bytes) {
  common::Result<ExportedInputs> inputs = export_repo_->ToScenarioInputs(bytes);
  if (!inputs) {
    logger_.Error("unable to parse Corvantis file", {core::logger::Err(inputs.error())});
    return common::ERR_INTERNAL->E();
  }
  auto result = NewResult(types::ImportFileType::CORVANTIS);
  Append(*result, toScenarioImportRecords(inputs->Scenarios));
  Append(*result, toFolderImportRecords2(inputs->Folders));
  if (!inputs->Environments.empty()) {
    Append(*result, environment_importer_->ToImportRecords(Shared(inputs->Environments)));
  }
  // Globals are optional in the file; when present, each variable becomes a record of its own,
  // after the scenarios, folders and environments.
  if (inputs->Globals) {
    for (const auto& variable : inputs->Globals->Variables) {
      result->Records->push_back(global_importer_->ToGlobalImportRecord(variable));
    }
  }
  return result;
}

common::Result<std::shared_ptr<types::ImportResult>> ScenarioImporter::ParseInsomnia(std::string_view bytes) {
  // The parser is given its own copy of the text, so the document can't refer to the caller's
  // buffer, unlike the view used in `ParsePostman`.
  const common::JsonValue document = common::ParseJson(std::string(bytes));
  auto scenarios = common::insomnia::ToScenarioInputs(document, base_url_);
  if (!scenarios) {
    logger_.Error("unable to parse Insomnia collection file", {core::logger::Err(scenarios.error())});
    return common::ERR_INTERNAL->E();
  }
  return pathInputsToResult(std::move(*scenarios), types::ImportFileType::INSOMNIA_COLLECTION);
}

common::Result<std::shared_ptr<types::ImportResult>> ScenarioImporter::ParseSwagger(std::string_view bytes) {
  // Reading takes two steps, first building the document and then drawing scenarios from it. Both
  // failures look the same to the caller; only the log text tells which step failed.
  auto document = common::swagger::NewDocument(bytes);
  if (!document) {
    logger_.Error("unable to create openapi document", {core::logger::Err(document.error())});
    return common::ERR_INTERNAL->E();
  }
  auto scenarios = common::swagger::ParseSwagger(*document);
  if (!scenarios) {
    logger_.Error("unable to parse the swagger file", {core::logger::Err(scenarios.error())});
    return common::ERR_INTERNAL->E();
  }
  return pathInputsToResult(std::move(*scenarios), types::ImportFileType::SWAGGER);
}

common::Result<std::shared_ptr<types::ImportResult>> ScenarioImporter::ParseOpenAPISpec(std::string_view bytes) {
  auto scenarios = common::openapispec::ParseOpenApi(bytes);
  if (!scenarios) {
    logger_.Error("unable to parse the OpenAPISpec file", {core::logger::Err(scenarios.error())});
    return common::ERR_INTERNAL->E();
  }
  return pathInputsToResult(std::move(*scenarios), types::ImportFileType::OPEN_API);
}

// Serves the formats whose scenarios name their folders by path. The nodes for all paths are built
// first, then the scenarios are tied to them, and the records come last, so that the parents are
// in place when the scenarios are converted.
std::shared_ptr<types::ImportResult> ScenarioImporter::pathInputsToResult(Scenarios scenarios,
                                                                          types::ImportFileType type) const {
  // The empty root name adds no folder above those in the file.
  const std::vector<types::XFolder::Ref> nodes = pathsToFolders(toPaths("", scenarios));
  const FolderTree tree(nodes);
  for (const auto& scenario : scenarios) {
    // The order of the tests matters, since the first path may be looked at only once the list is
    // known to have one. A scenario skipped here keeps the parent it came with.
    if (scenario == nullptr || !scenario->Paths || scenario->Paths->empty() || scenario->Paths->front().empty()) {
      continue;
    }
    // Only the first path decides the parent, although `toPaths` makes folders for the further
    // paths too. The lookup goes by slug, as the building of the nodes did, so a different
    // spelling with the same slug finds the same folder.
    scenario->Parent = tree.Find(scenario->Paths->front());
  }
  auto result = NewResult(std::move(type));
  Append(*result, toScenarioImportRecords(scenarios));
  Append(*result, toFolderImportRecords2(nodes));
  return result;
}

common::Result<std::shared_ptr<types::ImportResult>> ScenarioImporter::ParsePostmanBackup(std::string_view file_name,
                                                                                          std::string_view bytes) {
  const common::JsonValue document = common::ParseJson(std::string(bytes));
  common::Result<parsers::ParsedPostmanDump> dump = parsers::ParsePostmanDump(document);
  // The parser's own failure goes to the caller unchanged here, without a log entry.
  if (!dump) return dump.error();

  Records environment_records;
  if (!dump->Environments.empty()) environment_records = environment_importer_->ToImportRecords(Shared(dump->Environments));

  std::vector<types::XFolder::Ref> nodes;
  Scenarios scenarios;
  for (const auto& collection : dump->Collections) {
    // Every collection gets its own node list, and external folder identifiers are looked up in
    // that list alone. The same identifier in two collections therefore can't tie a scenario to a
    // folder of the wrong one.
    std::vector<types::XFolder::Ref> collection_nodes = folder_importer_->FolderInputsToXFolders(collection.Folders);
    for (const auto& scenario : collection.Scenarios) {
      if (scenario == nullptr || !scenario->ExternalFolderID) continue;
      // When no folder has the identifier, the scenario keeps the parent it had and is imported
      // all the same.
      if (auto parent = folder_importer_->FindByExternalID(collection_nodes, *scenario->ExternalFolderID)) {
        scenario->Parent = parent;
      }
    }
    // Sorting happens per collection, before its nodes join the common list, so the collections
    // themselves stay in the order of the dump.
    XFolderByParent(collection_nodes).Sort();
    nodes.insert(nodes.end(), collection_nodes.begin(), collection_nodes.end());
    scenarios.insert(scenarios.end(), collection.Scenarios.begin(), collection.Scenarios.end());
  }

  auto result = NewResult(types::ImportFileType::POSTMAN_BACKUP);
  // Folders come before scenarios in this result, the reverse of the other parse methods; the
  // environments, converted at the start, come last.
  Append(*result, toFolderImportRecords2(nodes));
  Append(*result, toScenarioImportRecords(scenarios));
  Append(*result, std::move(environment_records));

  // Problems met inside the dump don't fail the import. They are logged together with their count,
  // and the caller still gets the records of everything that could be read.
  if (!dump->Logs.empty()) {
    const common::Failure summary = common::Errorf("parsing postman backup file named '%s' resulted in %d errors",
                                                   file_name, static_cast<long long>(dump->Logs.size()));
    logger_.Error("unable to parse postman backup file",
                  {core::logger::Err(summary), {"logs", parsers::LogsToJson(dump->Logs)}});
  }
  return result;
}

common::Result<std::shared_ptr<types::ImportResult>> ScenarioImporter::ParseSoapUI(std::string_view file_name,
                                                                                   std::string_view bytes) {
  common::Result<SoapUIInputs> inputs = soapUICollectionToScenarioInputs(file_name, std::string(bytes));
  if (!inputs) {
    // An exposed failure goes up as it is, because wrapping it would turn it into an internal one
    // and hide its text from the user.
    if (common::IsExposedError(inputs.error())) return inputs.error();
    return SoapUIFailure(file_name, inputs.error());
  }
  auto result = NewResult(types::ImportFileType::SOAPUI_COLLECTION);
  Append(*result, toScenarioImportRecords(inputs->Scenarios));
  Append(*result, toFolderImportRecords2(inputs->Folders));
  return result;
}

common::Result<ScenarioImporter::SoapUIInputs> ScenarioImporter::soapUICollectionToScenarioInputs(
    std::string_view file_name, std::string text) const {
  common::Result<parsers::ParsedSoapUICollection> collection = parsers::NewParsedSoapUICollection(std::move(text));
  if (!collection) {
    if (common::IsExposedError(collection.error())) return collection.error();
    return SoapUIFailure(file_name, collection.error());
  }
  std::vector<std::shared_ptr<types::FolderInput>> folder_inputs;
  folder_inputs.reserve(collection->Folders.size());
  for (const auto& folder : collection->Folders) {
    // Null entries are dropped before the conversion, which dereferences the folder.
    if (folder == nullptr) continue;
    folder_inputs.push_back(std::make_shared<types::FolderInput>(parsers::ToFolderInput(*folder)));
  }
  SoapUIInputs out;
  out.Folders = folder_importer_->FolderInputsToXFolders(folder_inputs);
  out.Scenarios.reserve(collection->Requests.size());
  for (const auto& request : collection->Requests) {
    auto scenario = std::make_shared<types::ScenarioInput>(parsers::ToScenarioInput(request));
    // A scenario without an external folder identifier gets no folder from this step and raises no
    // warning.
    if (scenario->ExternalFolderID) {
      types::XFolder::Ref parent = folder_importer_->FindByExternalID(out.Folders, *scenario->ExternalFolderID);
      // An identifier that matches no folder is logged and the scenario goes into the first folder
      // node instead. With the nodes A and B and an unknown identifier, the parent becomes A; with
      // no folders at all it stays null and the scenario is still kept.
      if (parent == nullptr) {
        logger_.Warn(common::Sprintf("identified a potential issue with soapui file '%s': scenario '%s' has an external "
                                     "folder ID '%s' that does not match any existing folders",
                                     file_name, scenario->Title, *scenario->ExternalFolderID));
        if (!out.Folders.empty()) parent = out.Folders.front();
      }
      scenario->Parent = parent;
    }
    out.Scenarios.push_back(std::move(scenario));
  }
  return out;
}

namespace {

// One SCENARIO record of `input` (see `toScenarioImportRecords`).
std::shared_ptr<types::ImportRecord> ScenarioRecord(XScenarioRepo& scenario_repo, const types::ScenarioInput* input) {
  // The identifier belongs to the record and is drawn anew for each one; it is not taken from the
  // input.
  const types::ID id(std::to_string(common::UniqueRandomNumberOrCount(kScenarioRecordIDMin, kScenarioRecordIDMax)));
  auto record = NewImportedRecord(id, types::ImportType::SCENARIO);
  common::Result<std::shared_ptr<types::Scenario>> scenario = scenario_repo.ScenarioInputToScenario(input);
  if (scenario) {
    record->Scenario = std::move(*scenario);
  } else {
    // The failure is kept in the record instead of being returned, so one bad scenario doesn't end
    // the import of the others.
    record->Status = types::ImportStatus::ERRORED;
    record->Error = scenario.error().Text();
  }
  return record;
}

}  // namespace

// Leaves the inputs as they are and gives one record per entry, null entries included, so records
// and inputs match position by position.
Records ScenarioImporter::toScenarioImportRecords(const Scenarios& scenarios) const {
  Records records;
  records.reserve(scenarios.size());
  for (const auto& input : scenarios) records.push_back(ScenarioRecord(*scenario_repo_, input.get()));
  return records;
}

// The same records as the other overload, but it uses up the list: each input is let go right
// after its conversion, and the list ends up empty. Callers must not need the inputs afterwards.
Records ScenarioImporter::toScenarioImportRecords(Scenarios&& scenarios) const {
  Records records;
  records.reserve(scenarios.size());
  for (auto& input : scenarios) {
    records.push_back(ScenarioRecord(*scenario_repo_, input.get()));
    input.reset();
  }
  scenarios.clear();
  return records;
}

Records ScenarioImporter::toFolderImportRecords2(const std::vector<types::XFolder::Ref>& nodes) const {
  Records records;
  records.reserve(nodes.size());
  for (const auto& node : nodes) {
    if (node == nullptr) continue;
    // A node without an identifier of its own is recorded under its `UniqueID`; a node that has
    // one keeps it.
    const types::ID id = node->ID().IsZero() ? node->UniqueID() : node->ID();
    auto record = NewImportedRecord(id, types::ImportType::FOLDER);
    common::Result<std::shared_ptr<types::Folder>> folder = folder_repo_->ToFolder2(*node);
    if (folder) {
      record->Folder = std::move(*folder);
    } else {
      // As with scenarios, a folder that can't be converted still gets a record, which carries the
      // error. Null nodes get none, so this list can be shorter than its input.
      record->Status = types::ImportStatus::ERRORED;
      record->Error = folder.error().Text();
    }
    records.push_back(std::move(record));
  }
  return records;
}

// Collects the different folder paths of the scenarios in the order they are first met. Paths are
// compared by their exact names here; spellings that differ but share a slug are merged only in
// `pathsToFolders`.
std::vector<FolderPath> ScenarioImporter::toPaths(std::string_view root_name, const Scenarios& scenarios) const {
  std::vector<FolderPath> paths;
  const PathAt path_at{&paths};
  std::unordered_set<std::size_t, PathAt, PathAt> seen(0, path_at, path_at);
  const auto add = [&](const FolderPath& candidate) {
    // The path has to be in the list before it can be looked up, because the set knows paths only
    // by position. If an equal one is already there, the insertion fails and the new entry is
    // taken off again. With the paths "a", "b", "a", the third lands at position 2, equals
    // position 0 and is removed, leaving "a", "b".
    paths.push_back(PrefixedPath(root_name, candidate));
    if (!seen.insert(paths.size() - 1).second) paths.pop_back();
  };
  for (const auto& scenario : scenarios) {
    if (scenario == nullptr) continue;
    // A parent node already set wins over the paths: its names are the only path taken from that
    // scenario. Without one, all of the scenario's paths count.
    if (scenario->Parent != nullptr) {
      add(scenario->Parent->Names());
    } else if (scenario->Paths) {
      for (const auto& path : *scenario->Paths) add(path);
    }
  }
  return paths;
}

// Walks each path from the top, reusing the nodes that exist and creating the missing ones. The
// paths "A", "B" and "A", "C" give the three nodes A, B and C, the second path finding A in the
// tree. A parent is always listed before its children, and no two nodes share both parent and
// slug.
std::vector<types::XFolder::Ref> ScenarioImporter::pathsToFolders(const std::vector<FolderPath>& paths) const {
  std::vector<types::XFolder::Ref> nodes;
  FolderTree tree;
  for (const auto& path : paths) {
    types::XFolder::Ref parent;
    for (const auto& name : path) {
      // Levels are matched by slug, so when two names have the same slug under one parent, the
      // name met first is the one the folder keeps.
      types::XFolder::Ref match = tree.Child(parent, common::Slug(name));
      if (match == nullptr) {
        match = NewCorvantisFolder(name);
        // The node to use from here on is the one `WithParent` returns. This has to happen before
        // the node is listed and indexed, since the tree takes its key from the node's parent.
        if (parent != nullptr) match = match->WithParent(parent);
        nodes.push_back(match);
        tree.Add(match);
      }
      // Found or new, this node is the parent for the next name; the next path starts again at the
      // top with null.
      parent = match;
    }
  }
  return nodes;
}

}  // namespace corvantis::db::repos

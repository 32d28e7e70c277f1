// The scenario importer: each format's reader, folder links and import records, parse and import.

#include "db/repos/importers/scenario-importer.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fmt/format.h>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/bound.hpp"
#include "common/error.hpp"
#include "common/insomnia/insomnia.hpp"
#include "common/openapispec/openapispec.hpp"
#include "common/release.hpp"
#include "common/slug.hpp"
#include "common/swagger/swagger.hpp"
#include "common/unique-number.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/folder.hpp"
#include "db/repos/importers/environment-importer.hpp"
#include "db/repos/importers/export.hpp"
#include "db/repos/importers/folder-importer.hpp"
#include "db/repos/importers/global-importer-repo.hpp"
#include "db/repos/importers/postman.hpp"
#include "db/repos/record-id.hpp"
#include "db/repos/scenario.hpp"
#include "parsers/parsed-http-request.hpp"
#include "parsers/postman-dump.hpp"
#include "parsers/soapui-collection.hpp"
#include "types/environment-input.hpp"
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

std::shared_ptr<types::ImportResult> NewResult(types::ImportFileType type) {
  auto result = std::make_shared<types::ImportResult>();
  result->Type = std::move(type);
  result->Records.emplace();
  return result;
}

// A sink that appends to `records`.
types::RecordSink Collect(Records& records) {
  return [list = &records](std::shared_ptr<types::ImportRecord> record) { list->push_back(std::move(record)); };
}

// One SCENARIO record of `input` (see `toScenarioImportRecords`).
std::shared_ptr<types::ImportRecord> ScenarioRecord(XScenarioRepo& scenario_repo, const types::ScenarioInput* input) {
  const types::ID id(std::to_string(common::UniqueRandomNumberOrCount(kScenarioRecordIDMin, kScenarioRecordIDMax)));
  auto record = NewImportedRecord(id, types::ImportType::SCENARIO);
  common::Result<std::shared_ptr<types::Scenario>> scenario = scenario_repo.ScenarioInputToScenario(input);
  if (scenario) {
    record->Scenario = std::move(*scenario);
  } else {
    record->Status = types::ImportStatus::ERRORED;
    record->Error = scenario.error().Text();
  }
  return record;
}

// The SCENARIO records of `scenarios`, each handed to `put` as soon as it is made.
void PutScenarioRecords(XScenarioRepo& scenario_repo, const Scenarios& scenarios, const types::RecordSink& put) {
  for (const auto& input : scenarios) put(ScenarioRecord(scenario_repo, input.get()));
}

// A sink of scenario inputs that makes each one's SCENARIO record as it comes and hands it to
// `put`, letting go of the input, so that the inputs are never all held at once.
std::function<void(std::shared_ptr<types::ScenarioInput>)> RecordEach(XScenarioRepo& scenario_repo,
                                                                      const types::RecordSink& put) {
  return [&scenario_repo, &put](std::shared_ptr<types::ScenarioInput> input) {
    std::shared_ptr<types::ImportRecord> record = ScenarioRecord(scenario_repo, input.get());
    input.reset();
    put(std::move(record));
  };
}

// As above, letting go of each input once its record is made, so that the inputs and the scenarios
// made of them are not all held at once.
void PutScenarioRecords(XScenarioRepo& scenario_repo, Scenarios&& scenarios, const types::RecordSink& put) {
  for (auto& input : scenarios) {
    std::shared_ptr<types::ImportRecord> record = ScenarioRecord(scenario_repo, input.get());
    input.reset();
    put(std::move(record));
  }
  scenarios.clear();
}

// One FOLDER record per node (see `toFolderImportRecords2`), each handed to `put` as it is made.
void PutFolderRecords(XFolderRepo& folder_repo, const std::vector<types::XFolder::Ref>& nodes,
                      const types::RecordSink& put) {
  for (const auto& node : nodes) {
    if (node == nullptr) continue;
    const types::ID id = node->ID().IsZero() ? node->UniqueID() : node->ID();
    auto record = NewImportedRecord(id, types::ImportType::FOLDER);
    common::Result<std::shared_ptr<types::Folder>> folder = folder_repo.ToFolder2(*node);
    if (folder) {
      record->Folder = std::move(*folder);
    } else {
      record->Status = types::ImportStatus::ERRORED;
      record->Error = folder.error().Text();
    }
    put(std::move(record));
  }
}

// Where the records of one parse go: into its result, or to the caller's sink when there is one.
class RecordOut {
 public:
  RecordOut(types::ImportFileType type, const types::RecordSink& sink) : result_(NewResult(std::move(type))) {
    put_ = sink ? sink : Collect(*result_->Records);
  }
  const types::RecordSink& Put() const { return put_; }
  void Put(Records records) const {
    for (auto& record : records) put_(std::move(record));
  }
  std::shared_ptr<types::ImportResult> Result() { return std::move(result_); }

 private:
  std::shared_ptr<types::ImportResult> result_;
  types::RecordSink put_;
};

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
  // The child of `parent` (null: a top folder) whose slug is `slug`; null when there is none.
  types::XFolder::Ref Child(const types::XFolder::Ref& parent, std::string slug) const {
    const auto found = children_.find(Step{parent.get(), std::move(slug)});
    return found == children_.end() ? nullptr : found->second;
  }
  void Add(const types::XFolder::Ref& node) { children_.emplace(Step{node->Parent().get(), node->Slug()}, node); }

 private:
  struct Step {
    const types::XFolder* parent;
    std::string slug;
    bool operator==(const Step&) const = default;
  };
  struct StepHash {
    std::size_t operator()(const Step& step) const {
      return std::hash<std::string>()(step.slug) ^ (std::hash<const void*>()(step.parent) * 0x9e3779b97f4a7c15ULL);
    }
  };
  std::unordered_map<Step, types::XFolder::Ref, StepHash> children_;
};

// The folder nodes of scenario paths, as `pathsToFolders` of `toPaths` makes them, but found by
// the paths' shared links: a link met before gives its node at once, so the scenarios under one
// folder cost a lookup each whatever the depth, and each link is slugged once.
class PathNodes {
 public:
  // The node of `path`, made with the nodes above it that are still missing; null for no names.
  types::XFolder::Ref Of(const types::FolderNames& path) {
    std::vector<types::FolderNames> missing;
    types::XFolder::Ref parent;
    for (types::FolderNames at = path; !at.empty(); at = at.Parent()) {
      if (const auto found = by_link_.find(at.Identity()); found != by_link_.end()) {
        parent = found->second.second;
        break;
      }
      missing.push_back(at);
    }
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
      types::XFolder::Ref match = tree_.Child(parent, common::Slug(at->Last()));
      if (match == nullptr) {
        match = NewCorvantisFolder(at->Last());
        if (parent != nullptr) match = match->WithParent(parent);
        nodes_.push_back(match);
        tree_.Add(match);
      }
      // The path is kept with its node so that its link, and so its identity, stays its own.
      by_link_.emplace(at->Identity(), std::make_pair(*at, match));
      parent = match;
    }
    return parent;
  }

  // The nodes made, parents before their children, in the order their paths were first met.
  const std::vector<types::XFolder::Ref>& Nodes() const { return nodes_; }

 private:
  FolderTree tree_;
  std::vector<types::XFolder::Ref> nodes_;
  std::unordered_map<const void*, std::pair<types::FolderNames, types::XFolder::Ref>> by_link_;
};

// Hashes and compares paths by their position in one list, so that a set of positions finds a
// path met before without keeping a second copy of it.
struct PathAt {
  const std::vector<FolderPath>* paths;
  std::size_t operator()(std::size_t at) const {
    std::size_t hash = (*paths)[at].size();
    for (const auto& name : (*paths)[at]) hash = hash * 0x100000001b3ULL ^ std::hash<std::string>()(name);
    return hash;
  }
  bool operator()(std::size_t a, std::size_t b) const { return (*paths)[a] == (*paths)[b]; }
};

// The first node of each external identifier, as `FindByExternalID` finds it, but looked up
// instead of scanned: placing every scenario of a file costs one lookup each.
class ByExternalID {
 public:
  explicit ByExternalID(const std::vector<types::XFolder::Ref>& nodes) : nodes_(nodes), first_(nodes) {}
  types::XFolder::Ref Find(const std::string& external_id) const {
    const std::size_t at = first_.Find(external_id);
    return at == FirstByExternalID::kNone ? nullptr : nodes_[at];
  }

 private:
  std::vector<types::XFolder::Ref> nodes_;
  FirstByExternalID first_;
};

// The internal failure of a SoapUI project that could not be read, around `cause`'s text.
common::Failure SoapUIFailure(std::string_view file_name, const common::Failure& cause) {
  common::Error::Ref error = common::NewError("unable to parse SoapUI collection file '%s': %s", file_name, cause.Text());
  // A bound that stopped the file is kept, so that the entry point can name it.
  if (!common::BoundOf(cause).empty()) error = error->Cause(cause);
  return error->E();
}

// The folder nodes and scenario inputs of all collections of a dump: each collection's nodes
// linked and sorted into tree order on their own, its scenarios placed by external folder ID
// within that collection only. The dump lets go of its folder inputs once their nodes are made
// and hands its scenario inputs over, so that each is let go of once its record is made.
std::pair<std::vector<types::XFolder::Ref>, Scenarios> DumpInputs(const XFolderImporter& folder_importer,
                                                                  parsers::ParsedPostmanDump& dump) {
  std::vector<types::XFolder::Ref> nodes;
  Scenarios scenarios;
  for (auto& collection : dump.Collections) {
    std::vector<types::XFolder::Ref> collection_nodes =
        folder_importer.TakeFolderInputsToXFolders(std::move(collection.Folders));
    const ByExternalID by_external_id(collection_nodes);
    for (const auto& scenario : collection.Scenarios) {
      if (scenario == nullptr || !scenario->ExternalFolderID) continue;
      if (auto parent = by_external_id.Find(*scenario->ExternalFolderID)) scenario->Parent = parent;
    }
    XFolderByParent(collection_nodes).Sort();
    nodes.insert(nodes.end(), collection_nodes.begin(), collection_nodes.end());
    scenarios.insert(scenarios.end(), std::make_move_iterator(collection.Scenarios.begin()),
                     std::make_move_iterator(collection.Scenarios.end()));
    std::vector<std::shared_ptr<types::ScenarioInput>>().swap(collection.Scenarios);
  }
  return {std::move(nodes), std::move(scenarios)};
}

// What the dump reader only logged, in one error-level line; the import goes on.
void LogDumpProblems(const core::logger::Logger& logger, std::string_view file_name,
                     const std::vector<parsers::ParsedPostmanDumpLog>& logs) {
  if (logs.empty()) return;
  const common::Failure summary = common::Errorf("parsing postman backup file named '%s' resulted in %d errors",
                                                 file_name, static_cast<long long>(logs.size()));
  logger.Error("unable to parse postman backup file", {core::logger::Err(summary), {"logs", parsers::LogsToJson(logs)}});
}

}  // namespace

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
    const common::JsonValue& document, const types::RecordSink& sink) {
  // Each request becomes its record as soon as it is read, so that neither all inputs nor all
  // records are held at once; a walk that fails later drops the records made before.
  RecordOut out(types::ImportFileType::POSTMAN_COLLECTION, sink);
  const PostmanInputSink take = RecordEach(*scenario_repo_, out.Put());
  common::Result<PostmanWalk> walk = postman_repo_->ToScenarioInputs(document, take);
  if (!walk) {
    logger_.Error("unable to parse Postman collection file", {core::logger::Err(walk.error())});
    return common::InternalErrorKeepingBound(walk.error());
  }
  PutFolderRecords(*folder_repo_, walk->Folders, out.Put());
  return out.Result();
}

common::Result<std::shared_ptr<types::ImportResult>> ScenarioImporter::ParseCorvantis(std::string_view bytes,
                                                                                      const types::RecordSink& sink) {
  common::Result<ExportedInputs> inputs = export_repo_->ToScenarioInputs(bytes);
  if (!inputs) {
    logger_.Error("unable to parse Corvantis file", {core::logger::Err(inputs.error())});
    return common::InternalErrorKeepingBound(inputs.error());
  }
  RecordOut out(types::ImportFileType::CORVANTIS, sink);
  PutScenarioRecords(*scenario_repo_, std::move(inputs->Scenarios), out.Put());
  PutFolderRecords(*folder_repo_, inputs->Folders, out.Put());
  if (!inputs->Environments.empty()) {
    out.Put(environment_importer_->ToImportRecords(Shared(inputs->Environments)));
  }
  if (inputs->Globals) {
    for (const auto& variable : inputs->Globals->Variables) out.Put()(global_importer_->ToGlobalImportRecord(variable));
  }
  return out.Result();
}

common::Result<std::shared_ptr<types::ImportResult>> ScenarioImporter::ParseInsomnia(std::string_view bytes,
                                                                                     const types::RecordSink& sink) {
  // The reader keeps nothing of the document past this call: a view of the caller's text is enough.
  return ParseInsomniaDocument(common::ParseJsonView(bytes), sink);
}

common::Result<std::shared_ptr<types::ImportResult>> ScenarioImporter::ParseInsomniaDocument(
    const common::JsonValue& document, const types::RecordSink& sink) {
  auto scenarios = common::insomnia::ToScenarioInputs(document, base_url_);
  if (!scenarios) {
    logger_.Error("unable to parse Insomnia collection file", {core::logger::Err(scenarios.error())});
    return common::InternalErrorKeepingBound(scenarios.error());
  }
  return pathInputsToResult(std::move(*scenarios), types::ImportFileType::INSOMNIA_COLLECTION, sink);
}

common::Result<std::shared_ptr<types::ImportResult>> ScenarioImporter::ParseSwagger(common::DroppableText& text,
                                                                                    const types::RecordSink& sink) {
  auto document = common::swagger::NewDocument(text.View());
  if (!document) {
    logger_.Error("unable to create openapi document", {core::logger::Err(document.error())});
    return common::InternalErrorKeepingBound(document.error());
  }
  // Nothing past the tree reads the text: its owner may have it freed before the model is built.
  text.Drop();
  // The tree, the model and the examples are freed on a thread of their own while the records are made.
  std::shared_ptr<const void> leftover;
  auto scenarios = common::swagger::ParseSwagger(*document, leftover);
  document->reset();
  const common::ReleaseAside aside(std::move(leftover));
  if (!scenarios) {
    logger_.Error("unable to parse the swagger file", {core::logger::Err(scenarios.error())});
    return common::InternalErrorKeepingBound(scenarios.error());
  }
  return pathInputsToResult(std::move(*scenarios), types::ImportFileType::SWAGGER, sink);
}

common::Result<std::shared_ptr<types::ImportResult>> ScenarioImporter::ParseOpenAPISpec(common::DroppableText& text,
                                                                                        const types::RecordSink& sink) {
  std::shared_ptr<const void> leftover;
  auto scenarios = common::openapispec::ParseOpenApi(text, leftover);
  const common::ReleaseAside aside(std::move(leftover));
  if (!scenarios) {
    logger_.Error("unable to parse the OpenAPISpec file", {core::logger::Err(scenarios.error())});
    return common::InternalErrorKeepingBound(scenarios.error());
  }
  return pathInputsToResult(std::move(*scenarios), types::ImportFileType::OPEN_API, sink);
}

std::shared_ptr<types::ImportResult> ScenarioImporter::pathInputsToResult(Scenarios scenarios,
                                                                          types::ImportFileType type,
                                                                          const types::RecordSink& sink) const {
  // Every path is placed before any scenario takes its folder, as `toPaths` reads them.
  PathNodes paths;
  for (const auto& scenario : scenarios) {
    if (scenario == nullptr) continue;
    if (scenario->Parent != nullptr) {
      (void)paths.Of(types::FolderNames(scenario->Parent->Names()));
    } else if (scenario->Paths) {
      for (const auto& path : *scenario->Paths) (void)paths.Of(path);
    }
  }
  for (const auto& scenario : scenarios) {
    if (scenario == nullptr || !scenario->Paths || scenario->Paths->empty() || scenario->Paths->front().empty()) {
      continue;
    }
    scenario->Parent = paths.Of(scenario->Paths->front());
  }
  const std::vector<types::XFolder::Ref>& nodes = paths.Nodes();
  RecordOut out(std::move(type), sink);
  PutScenarioRecords(*scenario_repo_, std::move(scenarios), out.Put());
  PutFolderRecords(*folder_repo_, nodes, out.Put());
  return out.Result();
}

common::Result<std::shared_ptr<types::ImportResult>> ScenarioImporter::ParsePostmanBackup(std::string_view file_name,
                                                                                          std::string_view bytes,
                                                                                          const types::RecordSink& sink) {
  // The reader keeps nothing of the document past this call: a view of the caller's text is enough.
  const common::JsonValue document = common::ParseJsonView(bytes);
  // Each collection's folders become nodes as soon as they are read, linked and sorted on their
  // own; each request becomes its record as soon as it is read, once every folder record is out,
  // so that neither the inputs nor the records are all held at once.
  RecordOut out(types::ImportFileType::POSTMAN_BACKUP, sink);
  Records environment_records;
  std::vector<types::XFolder::Ref> nodes;
  std::vector<ByExternalID> by_collection;
  bool folders_out = false;
  const auto put_folders = [&] {
    if (std::exchange(folders_out, true)) return;
    PutFolderRecords(*folder_repo_, nodes, out.Put());
  };
  const auto put_scenario = RecordEach(*scenario_repo_, out.Put());
  parsers::PostmanDumpSink take;
  // A dump with more environment records than their identifiers' range holds is refused before
  // any of its parts is read (the range is counted as used up, and the caller rejects the result).
  take.Admit = [&](const common::JsonValue& dump) { return environment_importer_->DumpEnvironmentRecordsFit(dump); };
  take.Environments = [&](std::vector<parsers::ParsedEnvironment> environments) {
    if (!environments.empty()) environment_records = environment_importer_->ToImportRecords(Shared(environments));
  };
  take.Folders = [&](std::size_t, std::vector<std::shared_ptr<types::FolderInput>> folders) {
    std::vector<types::XFolder::Ref> collection_nodes = folder_importer_->TakeFolderInputsToXFolders(std::move(folders));
    by_collection.emplace_back(collection_nodes);
    XFolderByParent(collection_nodes).Sort();
    nodes.insert(nodes.end(), collection_nodes.begin(), collection_nodes.end());
  };
  take.Scenario = [&](std::size_t collection, std::shared_ptr<types::ScenarioInput> scenario) {
    put_folders();
    if (scenario != nullptr && scenario->ExternalFolderID) {
      if (auto parent = by_collection[collection].Find(*scenario->ExternalFolderID)) scenario->Parent = parent;
    }
    put_scenario(std::move(scenario));
  };
  common::Result<std::vector<parsers::ParsedPostmanDumpLog>> logs =
      parsers::StreamPostmanDump(document, take, common::NewUUIDv4, logger_.Enabled(core::logger::Level::kError));
  if (!logs) return logs.error();
  put_folders();
  out.Put(std::move(environment_records));

  LogDumpProblems(logger_, file_name, *logs);
  return out.Result();
}

common::Result<std::shared_ptr<types::ImportResult>> ScenarioImporter::ParseSoapUI(std::string_view file_name,
                                                                                   std::string_view bytes,
                                                                                   const types::RecordSink& sink) {
  // Each request becomes its record as soon as its input is made; only a project that can't be
  // read fails, and it fails before any record is made.
  RecordOut out(types::ImportFileType::SOAPUI_COLLECTION, sink);
  common::Result<SoapUIInputs> inputs =
      soapUICollectionToScenarioInputs(file_name, std::string(bytes), RecordEach(*scenario_repo_, out.Put()));
  if (!inputs) {
    if (common::IsExposedError(inputs.error())) return inputs.error();
    return SoapUIFailure(file_name, inputs.error());
  }
  PutFolderRecords(*folder_repo_, inputs->Folders, out.Put());
  return out.Result();
}

common::Result<ScenarioImporter::SoapUIInputs> ScenarioImporter::soapUICollectionToScenarioInputs(
    std::string_view file_name, std::string text, const SoapUIInputSink& take) const {
  common::Result<parsers::ParsedSoapUICollection> collection = parsers::NewParsedSoapUICollection(std::move(text));
  if (!collection) {
    if (common::IsExposedError(collection.error())) return collection.error();
    return SoapUIFailure(file_name, collection.error());
  }
  SoapUIInputs out;
  // All that is read of the text is in the folders and requests. A swap, since assigning an empty
  // string keeps the room it had.
  std::string().swap(collection->Raw);
  // Each folder's input is made only when its node is, and the folder let go of with it.
  std::vector<std::shared_ptr<parsers::ParsedFolder>>& folders = collection->Folders;
  std::erase(folders, nullptr);
  out.Folders = folder_importer_->DrawnFolderInputsToXFolders(folders.size(), [&folders](std::size_t idx) {
    auto input = std::make_shared<types::FolderInput>(parsers::ToFolderInput(*folders[idx]));
    // The input names the parent; a request under the folder reads no more than the folder's own
    // identifier, so the link up is let go of and a folder without requests under it goes now.
    folders[idx]->Parent.reset();
    folders[idx].reset();
    return input;
  });
  std::vector<std::shared_ptr<parsers::ParsedFolder>>().swap(folders);
  if (!take) out.Scenarios.reserve(collection->Requests.size());
  const ByExternalID by_external_id(out.Folders);
  for (auto& requests = collection->Requests; !requests.empty(); requests.pop_front()) {
    // Its input holds all that is read of it, and the list lets go of its room as it empties.
    auto scenario = std::make_shared<types::ScenarioInput>(parsers::ToScenarioInput(requests.front()));
    if (scenario->ExternalFolderID) {
      types::XFolder::Ref parent = by_external_id.Find(*scenario->ExternalFolderID);
      if (parent == nullptr) {
        logger_.Warn(common::Sprintf("identified a potential issue with soapui file '%s': scenario '%s' has an external "
                                     "folder ID '%s' that does not match any existing folders",
                                     file_name, scenario->Title, *scenario->ExternalFolderID));
        if (!out.Folders.empty()) parent = out.Folders.front();
      }
      scenario->Parent = parent;
    }
    if (take) {
      take(std::move(scenario));
    } else {
      out.Scenarios.push_back(std::move(scenario));
    }
  }
  return out;
}

Records ScenarioImporter::toScenarioImportRecords(const Scenarios& scenarios) const {
  Records records;
  records.reserve(scenarios.size());
  PutScenarioRecords(*scenario_repo_, scenarios, Collect(records));
  return records;
}

Records ScenarioImporter::toScenarioImportRecords(Scenarios&& scenarios) const {
  Records records;
  records.reserve(scenarios.size());
  PutScenarioRecords(*scenario_repo_, std::move(scenarios), Collect(records));
  return records;
}

Records ScenarioImporter::toFolderImportRecords2(const std::vector<types::XFolder::Ref>& nodes) const {
  Records records;
  records.reserve(nodes.size());
  PutFolderRecords(*folder_repo_, nodes, Collect(records));
  return records;
}

std::vector<FolderPath> ScenarioImporter::toPaths(std::string_view root_name, const Scenarios& scenarios) const {
  std::vector<FolderPath> paths;
  const PathAt path_at{&paths};
  std::unordered_set<std::size_t, PathAt, PathAt> seen(0, path_at, path_at);
  const auto add = [&](const FolderPath& candidate) {
    paths.push_back(PrefixedPath(root_name, candidate));
    if (!seen.insert(paths.size() - 1).second) paths.pop_back();
  };
  for (const auto& scenario : scenarios) {
    if (scenario == nullptr) continue;
    if (scenario->Parent != nullptr) {
      add(scenario->Parent->Names());
    } else if (scenario->Paths) {
      for (const auto& path : *scenario->Paths) add(path.Names());
    }
  }
  return paths;
}

std::vector<types::XFolder::Ref> ScenarioImporter::pathsToFolders(const std::vector<FolderPath>& paths) const {
  std::vector<types::XFolder::Ref> nodes;
  FolderTree tree;
  for (const auto& path : paths) {
    types::XFolder::Ref parent;
    for (const auto& name : path) {
      types::XFolder::Ref match = tree.Child(parent, common::Slug(name));
      if (match == nullptr) {
        match = NewCorvantisFolder(name);
        if (parent != nullptr) match = match->WithParent(parent);
        nodes.push_back(match);
        tree.Add(match);
      }
      parent = match;
    }
  }
  return nodes;
}

namespace {

std::shared_ptr<types::ImportRecord> ScenarioRecord(types::ID id, types::ImportStatus status, std::string error = {}) {
  auto record = std::make_shared<types::ImportRecord>();
  record->ID = std::move(id);
  record->Status = std::move(status);
  record->Error = std::move(error);
  record->Type = types::ImportType(types::ImportType::SCENARIO);
  return record;
}

std::shared_ptr<types::ImportRecord> EndpointFailure(const types::ScenarioInput& input) {
  return ScenarioRecord(types::ID("0"), types::ImportStatus(types::ImportStatus::ERRORED),
                        fmt::format("Unable to import the '{}' endpoint", input.Title));
}

// "[a b c]": a folder path as the failure texts print it.
std::string PrintedPath(const FolderPath& path) {
  std::string out = "[";
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) out += ' ';
    out += path[i];
  }
  out += ']';
  return out;
}

// A copy made by an earlier numbered import keeps the reference "<reference>_<n>", n from 2 (no
// leading zero): the reference it copies; none for any other reference.
std::optional<std::string_view> CopiedReference(std::string_view stored) {
  const std::size_t underscore = stored.rfind('_');
  if (underscore == std::string_view::npos) return std::nullopt;
  const std::string_view digits = stored.substr(underscore + 1);
  if (digits.empty() || digits.front() == '0') return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  if (digits.size() == 1 && digits.front() < '2') return std::nullopt;
  return stored.substr(0, underscore);
}

void AppendRecords(ImportRecords& to, ImportRecords from) {
  for (auto& record : from) to.push_back(std::move(record));
}

// The identifier a file gives an environment (its public form, as the file writes it) with the
// identifier the import stored that environment under.
using StoredEnvironmentIDs = std::unordered_map<std::string, types::ID>;

// An environment a step's checks name is one of the file's, by the file's identifier, never one
// of the workspace's: point it at the environment stored for it. A check naming one that was not
// stored (the file lacks it, or an environment of that name was skipped) is bound to none, so
// that the scenario is still imported.
void BindChecksToStoredEnvironments(const Scenarios& scenarios, const StoredEnvironmentIDs& stored) {
  for (const auto& scenario : scenarios) {
    if (scenario == nullptr || !scenario->Steps) continue;
    for (const auto& step : *scenario->Steps) {
      if (step == nullptr || !step->Validations) continue;
      for (const auto& validation : *step->Validations) {
        if (validation == nullptr || !validation->EnvironmentID || validation->EnvironmentID->IsZero()) continue;
        const auto found = stored.find(validation->EnvironmentID->String());
        if (found == stored.end()) {
          validation->EnvironmentID.reset();
        } else {
          validation->EnvironmentID = found->second;
        }
      }
    }
  }
}

// A root folder name over given folders: the given tree is put under a new node of that name,
// first in the list, as the folder-path road puts every path under it; the folder importer then
// finds or makes that folder under the parent folder before its children. A scenario placed by
// its folder node is placed by the node's names instead, which the scenario step puts the root
// name in front of as it does for paths; a scenario without folder lands in the root folder.
void PutUnderRoot(std::string_view root_name, std::vector<types::XFolder::Ref>& nodes, const Scenarios& scenarios) {
  if (nodes.empty() && scenarios.empty()) return;
  for (const auto& scenario : scenarios) {
    if (scenario == nullptr || scenario->Parent == nullptr) continue;
    scenario->Paths = std::vector<types::FolderNames>{types::FolderNames(scenario->Parent->Names())};
    scenario->Parent = nullptr;
  }
  const types::XFolder::Ref root = NewCorvantisFolder(std::string(root_name));
  for (const auto& node : nodes) {
    if (node != nullptr && node->Parent() == nullptr) node->WithParent(root);
  }
  nodes.insert(nodes.begin(), root);
}

// The environments of the file stored as `ImportParsedEnvironment` stores them, keeping the
// inputs: the importer sets each one's `ID` to the environment it stored (or updated) for it,
// which `stored` then gives by the file's identifier.
common::Failure ImportEnvironments(XEnvironmentImporterRepo& importer, const ScenarioImportParams& params,
                                   const platform::pg::CommitCheck& check, ImportRecords& records,
                                   StoredEnvironmentIDs& stored) {
  if (params.Environments.empty()) return {};
  common::Result<std::vector<std::shared_ptr<types::AddEnvironmentInput>>> inputs =
      importer.ToAddEnvironmentInput(params.Environments);
  if (!inputs) return inputs.error();
  ImportEnvironmentInput input;
  input.WorkspaceID = params.WorkspaceID;
  input.Environments = std::move(*inputs);
  input.Duplicates = params.Duplicates;
  input.Commits = check;
  common::Result<ImportRecords> environments = importer.Import(&input);
  if (!environments) return environments.error();
  AppendRecords(records, std::move(*environments));
  for (const auto& environment : input.Environments) {
    if (environment == nullptr || environment->ExternalID.empty() || environment->ID.IsZero()) continue;
    stored.emplace(environment->ExternalID, environment->ID);
  }
  return {};
}

// The globals of the file, when it has them, with their records.
common::Failure ImportGlobals(XWorkspaceImportStores& stores, const core::logger::Logger& logger,
                              const ScenarioImportParams& params, const platform::pg::CommitCheck& check,
                              ImportRecords& records) {
  if (!params.Globals) return {};
  common::Result<ImportRecords> globals =
      stores.ImportGlobals(params.WorkspaceID, params.Duplicates, *params.Globals, check);
  if (!globals) {
    logger.Error("encountered an issue while importing globals.", {core::logger::Err(globals.error())});
    return common::ERR_INTERNAL->E();
  }
  AppendRecords(records, std::move(*globals));
  return {};
}

// The folders of `nodes` found or stored; `nodes` then holds the nodes with their folders.
common::Failure StoreFolders(XWorkspaceImportStores& stores, const core::logger::Logger& logger,
                             const ScenarioImportParams& params, const platform::pg::CommitCheck& check,
                             std::vector<types::XFolder::Ref>& nodes) {
  if (nodes.empty()) return {};
  common::Result<std::vector<types::XFolder::Ref>> stored =
      stores.ImportFolders(params.WorkspaceID, nodes, params.ParentFolderID, check);
  if (!stored) {
    logger.Error("encountered an issue while importing folders.", {core::logger::Err(stored.error())});
    return common::ERR_INTERNAL->E();
  }
  nodes = std::move(*stored);
  return {};
}

// A FOLDER record per node: the full record of each given folder, or of a folder made from a
// path its identifier and whether it was stored now (IMPORTED) or found (SKIPPED).
void AppendFolderRecords(XFolderRepo& folder_repo, bool given_folders, const std::vector<types::XFolder::Ref>& nodes,
                         ImportRecords& records) {
  if (given_folders) {
    PutFolderRecords(folder_repo, nodes, Collect(records));
    return;
  }
  for (const auto& node : nodes) {
    auto record = std::make_shared<types::ImportRecord>();
    record->ID = node->ID();
    record->Type = types::ImportType(types::ImportType::FOLDER);
    record->Status = types::ImportStatus(node->IsNew() ? types::ImportStatus::IMPORTED : types::ImportStatus::SKIPPED);
    records.push_back(std::move(record));
  }
}

}  // namespace

ExistingScenarios::ExistingScenarios(const std::vector<std::shared_ptr<db::Scenario>>& scenarios) {
  for (const auto& scenario : scenarios) {
    if (scenario == nullptr) continue;
    // A scenario is listed once per folder it lies in, under its reference and, when that is a
    // numbered copy, under the reference it copies as well.
    std::vector<std::string> folders{scenario->FolderID.Raw()};
    if (scenario->FolderIDs) {
      for (const auto& id : *scenario->FolderIDs) {
        if (std::find(folders.begin(), folders.end(), id.Raw()) == folders.end()) folders.push_back(id.Raw());
      }
    }
    const std::string& reference = scenario->ImportReferenceID;
    const std::optional<std::string_view> copied = CopiedReference(reference);
    for (const auto& folder : folders) {
      by_key_[Key{folder, reference}].push_back(scenario);
      if (copied) by_key_[Key{folder, std::string(*copied)}].push_back(scenario);
    }
  }
}

const std::vector<std::shared_ptr<db::Scenario>>& ExistingScenarios::Find(const types::ID& folder_id,
                                                                           const std::string& reference) const {
  static const std::vector<std::shared_ptr<db::Scenario>> kNone;
  const auto found = by_key_.find(Key{folder_id.Raw(), reference});
  return found == by_key_.end() ? kNone : found->second;
}

std::size_t ExistingScenarios::KeyHash::operator()(const Key& key) const {
  return std::hash<std::string>()(key.folder) * 0x9e3779b97f4a7c15ULL ^ std::hash<std::string>()(key.reference);
}

FolderPaths::FolderPaths(const std::vector<types::XFolder::Ref>& nodes) {
  for (const auto& node : nodes) {
    if (node != nullptr) by_path_.emplace(node->Path(), node);
  }
}

types::XFolder::Ref FolderPaths::Find(const std::string& path) const {
  const auto found = by_path_.find(path);
  return found == by_path_.end() ? nullptr : found->second;
}

common::Result<ImportRecords> ScenarioImporter::ImportPostman(ScenarioImportParams& params) {
  common::Result<PostmanWalk> walk = postman_repo_->ToScenarioInputs(common::ParseJsonView(params.File));
  if (!walk) {
    logger_.Error("unable to parse Postman collection file", {core::logger::Err(walk.error())});
    return common::InternalErrorKeepingBound(walk.error());
  }
  params.Scenarios = std::move(walk->Inputs);
  params.Folders = std::move(walk->Folders);
  return Import(params);
}

common::Result<ImportRecords> ScenarioImporter::ImportCorvantis(ScenarioImportParams& params) {
  common::Result<ExportedInputs> inputs = export_repo_->ToScenarioInputs(params.File);
  if (!inputs) {
    logger_.Error("unable to parse Corvantis file", {core::logger::Err(inputs.error())});
    return common::InternalErrorKeepingBound(inputs.error());
  }
  params.Scenarios = std::move(inputs->Scenarios);
  params.Folders = std::move(inputs->Folders);
  params.Environments = Shared(inputs->Environments);
  params.Globals = std::move(inputs->Globals);
  return Import(params);
}

common::Result<ImportRecords> ScenarioImporter::importPathScenarios(common::Result<Scenarios> scenarios,
                                                                   std::string_view failure_message,
                                                                   ScenarioImportParams& params) {
  if (!scenarios) {
    logger_.Error(failure_message, {core::logger::Err(scenarios.error())});
    return common::InternalErrorKeepingBound(scenarios.error());
  }
  params.Scenarios = std::move(*scenarios);
  params.Folders.reset();
  return Import(params);
}

common::Result<ImportRecords> ScenarioImporter::ImportInsomnia(ScenarioImportParams& params) {
  return importPathScenarios(common::insomnia::ToScenarioInputs(common::ParseJson(params.File), base_url_),
                             "unable to parse Insomnia collection file", params);
}

common::Result<ImportRecords> ScenarioImporter::ImportSwagger(ScenarioImportParams& params) {
  auto document = common::swagger::NewDocument(params.File);
  if (!document) {
    logger_.Error("unable to create openapi document", {core::logger::Err(document.error())});
    return common::InternalErrorKeepingBound(document.error());
  }
  return importPathScenarios(common::swagger::ParseSwagger(*document), "unable to parse the swagger file", params);
}

common::Result<ImportRecords> ScenarioImporter::ImportOpenAPISpec(ScenarioImportParams& params) {
  return importPathScenarios(common::openapispec::ParseOpenApi(params.File),
                             "unable to parse the provided open api spec file", params);
}

common::Result<ImportRecords> ScenarioImporter::ImportPostmanBackup(ScenarioImportParams& params) {
  common::Result<parsers::ParsedPostmanDump> dump = parsers::ParsePostmanDump(common::ParseJson(params.File));
  if (!dump) return dump.error();

  // The dump's environments are stored before the rest, so the lock is taken for both.
  auto lock = lockWorkspace(params.WorkspaceID);
  if (!lock) return lock.error();
  if (common::Failure lost = (*lock)->Held()) return lost;
  common::Result<ImportRecords> environment_records = environment_importer_->ImportParsedEnvironment(
      params.WorkspaceID, params.Duplicates, Shared(dump->Environments), (*lock)->Commits());
  if (!environment_records) return (*lock)->HeldOr(environment_records.error());

  auto [nodes, scenarios] = DumpInputs(*folder_importer_, *dump);

  LogDumpProblems(logger_, params.FileName, dump->Logs);

  params.Scenarios = std::move(scenarios);
  params.Folders = std::move(nodes);
  params.Environments.clear();
  params.Globals.reset();
  common::Result<ImportRecords> records = importLocked(params, **lock);
  if (!records) return records.error();
  AppendRecords(*records, std::move(*environment_records));
  return records;
}

common::Result<ImportRecords> ScenarioImporter::ImportSoapUI(ScenarioImportParams& params) {
  common::Result<SoapUIInputs> inputs = soapUICollectionToScenarioInputs(params.FileName, params.File);
  if (!inputs) {
    if (common::IsExposedError(inputs.error())) return inputs.error();
    return SoapUIFailure(params.FileName, inputs.error());
  }
  params.Scenarios = std::move(inputs->Scenarios);
  params.Folders = std::move(inputs->Folders);
  common::Result<ImportRecords> records = Import(params);
  if (!records) {
    if (common::IsExposedError(records.error())) return records.error();
    return common::NewError("unable to import SoapUI collection file '%s': %s", params.FileName,
                            records.error().Text());
  }
  return records;
}

common::Result<std::unique_ptr<WorkspaceImportLock>> ScenarioImporter::lockWorkspace(const types::ID& workspace_id) {
  if (stores_ == nullptr) {
    logger_.Error("the workspace import has no stores");
    return common::ERR_INTERNAL->E();
  }
  auto lock = stores_->LockWorkspace(workspace_id);
  if (!lock) {
    logger_.Error("unable to lock the workspace for the import", {core::logger::Err(lock.error())});
    if (common::IsExposedError(lock.error())) return lock.error();
    return common::ERR_INTERNAL->E();
  }
  return lock;
}

common::Result<ImportRecords> ScenarioImporter::Import(ScenarioImportParams& params) {
  // Held until the import returns, whichever way it returns.
  auto lock = lockWorkspace(params.WorkspaceID);
  if (!lock) return lock.error();
  return importLocked(params, **lock);
}

common::Result<ImportRecords> ScenarioImporter::importLocked(ScenarioImportParams& params,
                                                             WorkspaceImportLock& lock) {
  ImportRecords records;
  StoredEnvironmentIDs stored_environments;
  const platform::pg::CommitCheck commits = lock.Commits();
  if (common::Failure lost = lock.Held()) return lost;
  if (common::Failure failure =
          ImportEnvironments(*environment_importer_, params, commits, records, stored_environments)) {
    return lock.HeldOr(failure);
  }
  if (common::Failure lost = lock.Held()) return lost;
  if (common::Failure failure = ImportGlobals(*stores_, logger_, params, commits, records)) {
    return lock.HeldOr(failure);
  }

  const bool given_folders = params.Folders.has_value();
  std::vector<types::XFolder::Ref> nodes =
      given_folders ? *params.Folders : pathsToFolders(toPaths(params.RootFolderName, params.Scenarios));
  if (given_folders && !params.RootFolderName.empty()) PutUnderRoot(params.RootFolderName, nodes, params.Scenarios);
  if (common::Failure lost = lock.Held()) return lost;
  if (common::Failure failure = StoreFolders(*stores_, logger_, params, commits, nodes)) return lock.HeldOr(failure);
  AppendFolderRecords(*folder_repo_, given_folders, nodes, records);

  if (!params.Scenarios.empty()) {
    common::Result<std::vector<types::ID>> folder_ids = toFolderIDs(params.ParentFolderID, nodes);
    common::Result<std::vector<std::shared_ptr<db::Scenario>>> existing =
        folder_ids ? stores_->ScenariosByFolderIDs(params.WorkspaceID, *folder_ids)
                   : common::Result<std::vector<std::shared_ptr<db::Scenario>>>(folder_ids.error());
    if (!existing) {
      logger_.Error("encountered an issue while importing scenarios.", {core::logger::Err(existing.error())});
      return common::ERR_INTERNAL->E();
    }
    BindChecksToStoredEnvironments(params.Scenarios, stored_environments);
    const ExistingScenarios by_reference(*existing);
    const FolderPaths by_path(nodes);
    // Every folder a scenario of this import can name: the nodes and the parent folder.
    ScenarioBatch batch;
    batch.Folders = std::move(*folder_ids);
    // Asked in each scenario's own transaction, so that one begun before the hold was lost is not
    // committed after it.
    common::Failure refused;
    batch.BeforeCommit = commits.Asking([&commits, &refused] {
      refused = commits.Ask();
      return refused;
    });
    for (const auto& input : params.Scenarios) {
      if (input == nullptr) continue;
      if (common::Failure lost = lock.Held()) return lost;
      records.push_back(importScenario(by_reference, by_path, *input, params, batch));
      if (refused) return refused;
      // An add that failed because the hold went (its COMMIT met the session's end) is no
      // scenario's own failure, the last one's included.
      if (records.back()->Status == types::ImportStatus::ERRORED) {
        if (common::Failure lost = lock.Held()) return lost;
      }
    }
  }
  return records;
}

common::Result<std::vector<types::ID>> ScenarioImporter::toFolderIDs(
    const types::ID& parent_folder_id, const std::vector<types::XFolder::Ref>& nodes) const {
  std::vector<types::ID> ids;
  std::unordered_set<std::string> seen;
  for (const auto& node : nodes) {
    if (node == nullptr) continue;
    const types::ID id = node->ID();
    if (id.IsZero()) return common::Errorf("requests cannot be imported. folder '%s' has no id", node->Name());
    if (seen.insert(id.Raw()).second) ids.push_back(id);
  }
  if (!parent_folder_id.IsZero()) ids.push_back(parent_folder_id);
  return ids;
}

common::Result<std::vector<types::ID>> ScenarioImporter::pathsToFolderIDs(std::string_view root_name,
                                                                         const std::vector<FolderPath>& paths,
                                                                         const FolderPaths& nodes) const {
  std::vector<types::ID> ids;
  const auto add = [&ids](const types::ID& id) {
    for (const auto& held : ids) {
      if (held == id) return;
    }
    ids.push_back(id);
  };
  const auto to_path = [this](const FolderPath& names) { return folder_repo_->ToPath(names); };
  for (const auto& path : paths) {
    const types::XFolder::Ref node = nodes.FindNames(PrefixedPath(root_name, path), to_path);
    if (node == nullptr) return common::Errorf("could not find matching folder for %s", PrintedPath(path));
    add(node->ID());
  }
  if (!ids.empty() || root_name.empty()) return ids;
  const types::XFolder::Ref root = nodes.FindNames({std::string(root_name)}, to_path);
  if (root == nullptr) return common::Errorf("could not find matching folder for %s", root_name);
  return std::vector<types::ID>{root->ID()};
}

std::shared_ptr<types::ImportRecord> ScenarioImporter::importScenario(const ExistingScenarios& existing,
                                                                      const FolderPaths& nodes,
                                                                      types::ScenarioInput& input,
                                                                      const ScenarioImportParams& params,
                                                                      ScenarioBatch& batch) {
  if (input.Error) {
    auto record = ScenarioRecord(types::ID("0"), types::ImportStatus(types::ImportStatus::ERRORED), input.Error.Text());
    record->Raw = input.Raw;
    return record;
  }

  std::vector<FolderPath> paths;
  if (input.Parent != nullptr) {
    paths.push_back(input.Parent->Names());
  } else if (input.Paths) {
    for (const auto& path : *input.Paths) paths.push_back(path.Names());
  }
  common::Result<std::vector<types::ID>> folder_ids = pathsToFolderIDs(params.RootFolderName, paths, nodes);
  if (!folder_ids) {
    logger_.Error("unable to convert paths to folderIds", {core::logger::Err(folder_ids.error())});
    return EndpointFailure(input);
  }
  if (folder_ids->empty() && !params.ParentFolderID.IsZero()) folder_ids->push_back(params.ParentFolderID);
  input.FolderIds = *folder_ids;

  // An earlier numbered copy counts too, so that each run numbers past all the copies before it.
  const std::string reference = input.RefID.value_or("");
  std::vector<std::shared_ptr<db::Scenario>> duplicates;
  for (const auto& folder_id : *folder_ids) {
    const auto& found = existing.Find(folder_id, reference);
    duplicates.insert(duplicates.end(), found.begin(), found.end());
  }

  if (!duplicates.empty()) {
    if (params.Duplicates == types::ImportDuplicateBehaviour::SKIP) {
      return ScenarioRecord(duplicates.front()->ID, types::ImportStatus(types::ImportStatus::SKIPPED));
    }
    const auto number = static_cast<long long>(duplicates.size() + 1);
    input.Title = fmt::format("{} ({})", input.Title, number);
    input.RefID = fmt::format("{}_{}", reference, number);
  }

  common::Result<std::shared_ptr<db::Scenario>> stored =
      stores_->AddScenario(params.WorkspaceID, types::ID("0"), input, batch);
  if (!stored) {
    logger_.Error("unable to add scenario", {core::logger::Err(stored.error())});
    return EndpointFailure(input);
  }
  return ScenarioRecord((*stored)->ID, types::ImportStatus(types::ImportStatus::IMPORTED));
}

namespace {

// A database session that holds the workspace's advisory lock, on which every transaction of
// the import runs (`Commits`). The server ends a transaction together with its session, so a
// session it ends (pg_terminate_backend, a restart) can commit nothing after its lock is gone:
// what the client asks before a COMMIT is only what has reached it, and a commit sent on another
// connection once the lock's session had gone, before the news of it came, would still commit.
// The lock is the session's own rather than a transaction's, as the session runs the import's
// transactions one after another; it is let go when the import ends, and a session that could not
// let go is closed rather than kept.
//
// While it holds the lock the session is exempt from the server's idle timeouts, which would end
// the hold between the import's steps; it gets the server's own values back with the lock.
class AdvisoryImportLock final : public WorkspaceImportLock {
 public:
  AdvisoryImportLock(std::shared_ptr<platform::pg::Session> session, types::ID workspace_id)
      : session_(std::move(session)), workspace_id_(std::move(workspace_id)) {}
  ~AdvisoryImportLock() override;

  common::Failure Held() override {
    if (!session_->StillOpen()) return ErrWorkspaceLockLost();
    return {};
  }
  std::shared_ptr<platform::pg::Session> On() override { return session_; }

 private:
  std::shared_ptr<platform::pg::Session> session_;
  types::ID workspace_id_;
};

// The largest lock_timeout the server takes, in milliseconds.
constexpr std::int64_t kMaxLockTimeout = 2147483647;

// The wait of one lock attempt: what is left of the bound (none: zero, no bound), and at most
// three quarters of the session's statement timeout when it has one, so that the lock_timeout
// ends the attempt rather than the statement timeout or the client's own wait bound. The server's
// idle timeouts, which would end the session between the import's statements or inside one of its
// transactions, are off for the session from the attempt's commit on (a failed attempt rolls that
// back); a server that lacks one has no such setting.
constexpr std::string_view kLockWaitSql =
    "SELECT (SELECT count(set_config(name, '0', false)) FROM pg_settings "
    "WHERE name IN ('idle_session_timeout', 'idle_in_transaction_session_timeout')), set_config('lock_timeout', (CASE WHEN t.ms = 0 THEN $1::bigint "
    "WHEN $1::bigint = 0 OR $1::bigint > greatest(t.ms * 3 / 4, 1) THEN greatest(t.ms * 3 / 4, 1) "
    "ELSE $1::bigint END)::text, true) "
    "FROM (SELECT setting::bigint AS ms FROM pg_settings WHERE name = 'statement_timeout') AS t";

// The key is a hash of the workspace's raw identifier (a number or a ULID): two workspaces that
// share it only wait for each other.
constexpr std::string_view kLockSql = "SELECT pg_advisory_lock(hashtextextended('workspace import ' || $1, 0))";

// Lets go of the lock and gives the session the idle timeouts it had before.
constexpr std::string_view kUnlockSql =
    "SELECT pg_advisory_unlock(hashtextextended('workspace import ' || $1, 0)), "
    "(SELECT count(set_config(name, reset_val, false)) FROM pg_settings "
    "WHERE name IN ('idle_session_timeout', 'idle_in_transaction_session_timeout'))";

AdvisoryImportLock::~AdvisoryImportLock() {
  // A session that lost its connection holds nothing; one that let go of nothing, or whose
  // answer did not come, may still hold the lock.
  if (!session_->StillOpen()) return;
  auto unlocked = session_->Query(kUnlockSql, {platform::pg::Value::ID(workspace_id_)});
  if (!unlocked || unlocked->Empty() || unlocked->At(0, 0) != std::optional<std::string>("t")) session_->Discard();
}

// lock_not_available: the lock_timeout ended the wait.
constexpr std::string_view kLockNotAvailable = "55P03";

}  // namespace

common::Failure ErrWorkspaceBusy() {
  return common::NewError(common::ErrorClassNotAllowed,
                          "another import holds the workspace; try again once it has finished");
}

common::Failure ErrWorkspaceLockLost() {
  return common::NewInternalError(
      "the import stopped: its hold on the workspace was lost (the database ended the session holding it); what "
      "it stored before stays stored");
}

common::Result<std::unique_ptr<WorkspaceImportLock>> StoreWorkspaceImport::LockWorkspace(
    const types::ID& workspace_id) {
  if (db_ == nullptr) return db::NoConnectionError();
  using Clock = std::chrono::steady_clock;
  const bool bounded = lock_timeout_.count() > 0;
  const Clock::time_point deadline = bounded ? Clock::now() + lock_timeout_ : Clock::time_point::max();
  auto session = db_->Hold();
  if (!session) return session.error();
  // Each attempt is a transaction of its own: a lock_timeout aborts the transaction it ends.
  while (true) {
    std::int64_t wait = 0;
    if (bounded) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = std::clamp<std::int64_t>(left, 1, kMaxLockTimeout);
    }
    auto tx = db_->Begin(platform::pg::CommitCheck({}, *session));
    if (!tx) return tx.error();
    auto set = (*tx)->Query(kLockWaitSql, {platform::pg::Value::Int(wait)});
    if (!set) return set.error();
    auto locked = (*tx)->Query(kLockSql, {platform::pg::Value::ID(workspace_id)});
    if (locked) {
      // The lock is held from here, whether the commit goes through or not (a session-level lock
      // is no part of the transaction): the lock destroyed on a failure lets go of it. A commit
      // that fails has lost the session, and the hold with it.
      auto lock = std::make_unique<AdvisoryImportLock>(*session, workspace_id);
      if ((*tx)->Commit()) return ErrWorkspaceLockLost();
      return std::unique_ptr<WorkspaceImportLock>(std::move(lock));
    }
    if (platform::pg::SqlState(locked.error()) != kLockNotAvailable) return locked.error();
    (*tx)->Rollback();
    if (bounded && Clock::now() >= deadline) return ErrWorkspaceBusy();
  }
}

common::Result<std::vector<std::shared_ptr<db::Scenario>>> StoreWorkspaceImport::ScenariosByFolderIDs(
    const types::ID& workspace_id, const std::vector<types::ID>& folder_ids) {
  ScenariosByParamsInput query;
  query.WorkspaceID = workspace_id;
  query.FolderIDs = folder_ids;  // present even when empty: the scenarios in no folder
  query.Columns = {"id", "folder_id", "folder_ids", "import_reference_id"};
  common::Result<std::vector<db::Scenario>> rows = scenario_repo_->ByParams(&query);
  if (!rows) return rows.error();
  std::vector<std::shared_ptr<db::Scenario>> scenarios;
  scenarios.reserve(rows->size());
  for (db::Scenario& row : *rows) scenarios.push_back(std::make_shared<db::Scenario>(std::move(row)));
  return scenarios;
}

common::Result<std::shared_ptr<db::Scenario>> StoreWorkspaceImport::AddScenario(const types::ID& workspace_id,
                                                                                const types::ID& user_id,
                                                                                const types::ScenarioInput& input) {
  common::Result<db::Scenario> row = scenario_repo_->Add(workspace_id, user_id, &input);
  if (!row) return row.error();
  return std::make_shared<db::Scenario>(std::move(*row));
}

common::Result<std::shared_ptr<db::Scenario>> StoreWorkspaceImport::AddScenario(const types::ID& workspace_id,
                                                                                const types::ID& user_id,
                                                                                const types::ScenarioInput& input,
                                                                                ScenarioBatch& batch) {
  common::Result<db::Scenario> row = scenario_repo_->AddInBatch(workspace_id, user_id, &input, batch);
  if (!row) return row.error();
  return std::make_shared<db::Scenario>(std::move(*row));
}

common::Result<std::vector<types::XFolder::Ref>> StoreWorkspaceImport::ImportFolders(
    const types::ID& workspace_id, const std::vector<types::XFolder::Ref>& nodes, const types::ID& parent_folder_id,
    const platform::pg::CommitCheck& check) {
  FolderImportParams params;
  params.WorkspaceID = workspace_id;
  params.Folders = nodes;
  params.ParentFolderID = parent_folder_id;
  params.Commits = check;
  return folder_importer_->Import(params);
}

common::Result<ImportRecords> StoreWorkspaceImport::ImportGlobals(const types::ID& workspace_id,
                                                                  const types::ImportDuplicateBehaviour& duplicates,
                                                                  const parsers::ParsedGlobals& globals,
                                                                  const platform::pg::CommitCheck& check) {
  return global_importer_->Import(workspace_id, duplicates, &globals, check);
}

}  // namespace corvantis::db::repos

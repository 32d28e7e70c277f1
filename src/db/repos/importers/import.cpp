// The import facade: the file kept in object storage, its type recognised, the reader called.

#include "db/repos/importers/import.hpp"

#include <fmt/format.h>

#include <istream>
#include <memory>
#include <streambuf>
#include <utility>

#include "common/apidoc/document.hpp"
#include "common/bound.hpp"
#include "common/error.hpp"
#include "common/slug.hpp"
#include "common/unique-number.hpp"
#include "db/repos/importers/environment-importer.hpp"
#include "db/repos/importers/global-importer-repo.hpp"
#include "db/repos/importers/scenario-importer.hpp"
#include "db/repos/s3.hpp"
#include "parsers/postman-global-file.hpp"
#include "parsers/soapui-collection.hpp"

namespace corvantis::db::repos {
namespace {

using common::ErrorClassInvalidInput;

// A read-only stream buffer over bytes held elsewhere, so that handing them to a stream copies
// nothing. Nothing writes through it.
class ViewBuffer : public std::streambuf {
 public:
  explicit ViewBuffer(std::string_view bytes) {
    char* begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }
};

constexpr std::string_view kSupportedExtensions[] = {".yaml", ".yml", ".json", ".xml"};
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

std::string SupportedExtensionList() {
  std::string list = "[";
  for (std::string_view extension : kSupportedExtensions) {
    if (list.size() > 1) list += ' ';
    list += extension;
  }
  return list + "]";
}

// The name with every "." or ".." path segment replaced by "_".
std::string WithoutDotSegments(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    const std::string_view segment =
        name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    out += (segment == "." || segment == "..") ? std::string_view("_") : segment;
    if (slash == std::string_view::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

// The records of `result` handed to `sink` in order and let go of; the list stays, empty.
void HandOver(const common::Result<std::shared_ptr<types::ImportResult>>& result, const types::RecordSink& sink) {
  if (!sink || !result || *result == nullptr || !(*result)->Records) return;
  for (auto& record : *(*result)->Records) sink(std::move(record));
  (*result)->Records->clear();
}

// The formats read through the lenient path reader (see common/json-path.hpp), which reads any
// text: recognising them needs that, reading them does not.
bool IsJsonFormat(const types::ImportFileType& type) {
  return type == types::ImportFileType::POSTMAN_ENVIRONMENT || type == types::ImportFileType::POSTMAN_GLOBAL ||
         type == types::ImportFileType::POSTMAN_COLLECTION || type == types::ImportFileType::POSTMAN_BACKUP ||
         type == types::ImportFileType::CORVANTIS || type == types::ImportFileType::INSOMNIA_COLLECTION;
}

// A file taken as one of those formats is read only when it is one JSON text: a text cut short or
// with more behind its end would convert as if it were whole, losing what is not there. The
// refusal fails as the formats' readers fail, with the shared internal error, and keeps its line
// for the entry point. `document`, when given, is the text already parsed, which knows whether it
// is one JSON text.
common::Failure NotOneJsonText(const types::ImportFileType& type, std::string_view bytes,
                               const common::JsonValue* document = nullptr) {
  if (!IsJsonFormat(type) || (document != nullptr && document->WholeText())) return {};
  common::Failure refusal = common::apidoc::CheckJsonText(bytes);
  if (!refusal) return {};
  return common::InternalErrorKeepingBound(refusal);
}

}  // namespace

std::string ImportBucket(std::string_view environment) { return fmt::format("corvantis-disk.{}", environment); }

std::string ImportKey(const types::ID& workspace_id, const types::Time& now, std::string_view file_name) {
  const types::CivilTime t = now.UTC().Civil();
  std::string fraction;
  if (t.nanosecond != 0) {
    fraction = fmt::format(".{:09d}", t.nanosecond);
    while (fraction.back() == '0') fraction.pop_back();
  }
  const std::string time_text = fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}{} +0000 UTC", t.year, t.month, t.day,
                                            t.hour, t.minute, t.second, fraction);
  return fmt::format("/workspaces/{}/imports/{}__{}", workspace_id.String(), time_text, WithoutDotSegments(file_name));
}

std::string FileExtension(std::string_view file_name) {
  for (std::size_t pos = file_name.size(); pos > 0; --pos) {
    const char c = file_name[pos - 1];
    if (c == '/') return {};
    if (c == '.') return std::string(file_name.substr(pos - 1));
  }
  return {};
}

ImportRepo::ImportRepo(std::shared_ptr<XScenarioImporter> scenario_importer,
                       std::shared_ptr<XEnvironmentImporterRepo> environment_importer,
                       std::shared_ptr<XGlobalImporterRepo> global_importer, std::shared_ptr<XS3Repo> s3_repo,
                       core::logger::Logger logger, std::string environment,
                       std::shared_ptr<const common::XClock> clock)
    : scenario_importer_(std::move(scenario_importer)),
      environment_importer_(std::move(environment_importer)),
      global_importer_(std::move(global_importer)),
      s3_repo_(std::move(s3_repo)),
      logger_(std::move(logger)),
      environment_(std::move(environment)),
      clock_(clock ? std::move(clock) : std::make_shared<common::SystemClock>()) {}

std::shared_ptr<ImportRepo> NewImportRepo(std::shared_ptr<XScenarioImporter> scenario_importer,
                                          std::shared_ptr<XEnvironmentImporterRepo> environment_importer,
                                          std::shared_ptr<XGlobalImporterRepo> global_importer,
                                          std::shared_ptr<XS3Repo> s3_repo,
                                          const core::logger::XLoggerFactory& logger_factory,
                                          std::string environment, std::shared_ptr<const common::XClock> clock) {
  return std::make_shared<ImportRepo>(std::move(scenario_importer), std::move(environment_importer),
                                      std::move(global_importer), std::move(s3_repo),
                                      logger_factory.Create("ImportRepo"), std::move(environment), std::move(clock));
}

common::Failure ImportRepo::persist(const types::ID& workspace_id, std::string_view file_name,
                                    std::string_view bytes) const {
  ViewBuffer buffer(bytes);
  std::istream body(&buffer);
  return s3_repo_->Store(ImportBucket(environment_), ImportKey(workspace_id, clock_->Now(), file_name),
                         body);
}

common::Result<std::shared_ptr<types::ImportResult>> XImportRepo::ParseInto(std::string_view file_name,
                                                                            common::DroppableText& text,
                                                                            const types::RecordSink& sink) {
  common::Result<std::shared_ptr<types::ImportResult>> result = Parse(file_name, text.View());
  HandOver(result, sink);
  return result;
}

common::Result<std::shared_ptr<types::ImportResult>> ImportRepo::Parse(std::string_view file_name,
                                                                       std::string_view bytes) {
  common::DroppableText kept = common::DroppableText::Kept(bytes);
  return ParseInto(file_name, kept, {});
}

common::Result<std::shared_ptr<types::ImportResult>> ImportRepo::ParseInto(std::string_view file_name,
                                                                           common::DroppableText& text,
                                                                           const types::RecordSink& sink) {
  if (common::Failure stored = persist(types::ID("0"), file_name, text.View())) {
    logger_.Error("unable to persist import file", {core::logger::Err(stored)});
  }
  // Real exports often begin with a UTF-8 byte-order mark; the text behind it is the document.
  if (text.View().substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
    text.RemovePrefix(kUtf8ByteOrderMark.size());
  }

  const std::uint64_t overflows_before = common::UniqueRandomOverflows();
  const std::uint64_t untransliterated_before = common::UntransliteratedSlugs();
  common::Result<std::shared_ptr<types::ImportResult>> result = dispatch(file_name, text, sink);
  // A folder slug ICU could not transliterate is wrong, and so are the paths made with it.
  if (result && common::UntransliteratedSlugs() != untransliterated_before) {
    return common::Failure::New(
        common::Sprintf("unable to transliterate the folder names of '%s' to ASCII: ICU cannot make its transliterator",
                        file_name));
  }
  if (result && common::UniqueRandomOverflows() != overflows_before) {
    return common::NewError(ErrorClassInvalidInput, "too many records in '%s' to give each a unique identifier",
                            file_name)
        ->Cause(common::BoundFailure("an identifier range is used up", "more records than their identifier range holds"));
  }
  // What a reader kept in the result (an environment or globals file) goes over now, once the
  // document it was read from is let go of.
  HandOver(result, sink);
  return result;
}

common::Result<std::shared_ptr<types::ImportResult>> ImportRepo::dispatch(std::string_view file_name,
                                                                          common::DroppableText& text,
                                                                          const types::RecordSink& sink) {
  types::ImportFileType t;
  {
    // Read once, as a view of the caller's text (no reader keeps a value of it past its call): the
    // format tests and the reader of the format found share the document. The document ends with
    // this block, before any reader that may drop the text is called.
    const common::JsonValue document = common::ParseJsonView(text.View());
    // The records of an environment file are all made before any is handed over: the global
    // records come first and gather values from every environment.
    if (environment_importer_->IsEnvironmentDocument(document)) {
      const types::ImportFileType environment(types::ImportFileType::POSTMAN_ENVIRONMENT);
      if (common::Failure refused = NotOneJsonText(environment, text.View(), &document)) return refused;
      return environment_importer_->ParseDocument(document);
    }

    common::Result<types::ImportFileType> type = toFileType(text.View(), document, file_name);
    if (!type) return type.error();
    t = *type;
    if (common::Failure refused = NotOneJsonText(t, text.View(), &document)) return refused;
    if (t == types::ImportFileType::POSTMAN_GLOBAL) return global_importer_->Parse(std::string(text.View()));
    // Every other format names folders, whose slugs may need the transliteration.
    text.WarmUpTransliteration();
    if (t == types::ImportFileType::POSTMAN_COLLECTION) return scenario_importer_->ParsePostmanDocument(document, sink);
    if (t == types::ImportFileType::INSOMNIA_COLLECTION) return scenario_importer_->ParseInsomniaDocument(document, sink);
  }
  if (t == types::ImportFileType::POSTMAN_BACKUP) {
    return scenario_importer_->ParsePostmanBackup(file_name, text.View(), sink);
  }
  if (t == types::ImportFileType::CORVANTIS) return scenario_importer_->ParseCorvantis(text.View(), sink);
  if (t == types::ImportFileType::SWAGGER) return scenario_importer_->ParseSwagger(text, sink);
  if (t == types::ImportFileType::OPEN_API) return scenario_importer_->ParseOpenAPISpec(text, sink);
  if (t == types::ImportFileType::SOAPUI_COLLECTION) return scenario_importer_->ParseSoapUI(file_name, text.View(), sink);
  return common::NewError(ErrorClassInvalidInput, "could not identify format of uploaded file");
}

common::Result<types::ImportFileType> ImportRepo::toFileType(std::string_view bytes, std::string_view file_name) const {
  return toFileType(bytes, common::ParseJsonView(bytes), file_name);
}

common::Result<types::ImportFileType> ImportRepo::toFileType(std::string_view bytes, const common::JsonValue& document,
                                                             std::string_view file_name) const {
  const std::string extension = FileExtension(file_name);
  bool supported = false;
  for (std::string_view candidate : kSupportedExtensions) supported = supported || extension == candidate;
  if (!supported) {
    return common::NewError(ErrorClassInvalidInput,
                            "unsupported file type '%s'. please provide a file with one of %s extensions", extension,
                            SupportedExtensionList());
  }

  if (extension == ".yaml" || extension == ".yml") {
    if (Contains(bytes, "swagger") && Contains(bytes, "2.0")) return types::ImportFileType(types::ImportFileType::SWAGGER);
    if (Contains(bytes, "openapi")) return types::ImportFileType(types::ImportFileType::OPEN_API);
    return common::NewError(ErrorClassInvalidInput, "unable to identify type of the provided file called '%s'",
                            file_name);
  }

  if (parsers::IsPostmanGlobalFile(document)) return types::ImportFileType(types::ImportFileType::POSTMAN_GLOBAL);
  if (parsers::IsSoapUICollectionFileBytes(bytes)) return types::ImportFileType(types::ImportFileType::SOAPUI_COLLECTION);
  if (common::Result<types::ImportFileType> type = scenario_importer_->ToFileType(document)) return type;
  if (Contains(bytes, "\"swagger\"") && Contains(bytes, "\"2.0\"")) {
    return types::ImportFileType(types::ImportFileType::SWAGGER);
  }
  common::Error::Ref unknown =
      common::NewError(ErrorClassInvalidInput, "unable to identify type of the provided file called '%s'", file_name);
  // A ".json" file that is no JSON text says so: it is most often a file cut short or edited by hand.
  if (extension == ".json") {
    if (!document.WholeText()) {
      if (common::Failure refusal = common::apidoc::CheckJsonText(bytes)) unknown = unknown->Cause(refusal);
    }
  }
  return unknown->E();
}

common::Result<std::shared_ptr<types::ImportResult>> ImportRepo::Import(ScenarioImportParams& params) {
  if (common::Failure stored = persist(params.WorkspaceID, params.FileName, params.File)) {
    logger_.Error("unable to persist import file", {core::logger::Err(stored)});
  }
  // The copy keeps the bytes as they came; the readers see the text behind a byte-order mark.
  if (std::string_view(params.File).substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
    params.File.erase(0, kUtf8ByteOrderMark.size());
  }

  // The text is read as JSON once, for its format and for whether it is one JSON text. The
  // document views `params.File`, which the importers below may drop, so it ends before they run.
  bool is_environment = false;
  common::Result<types::ImportFileType> type = types::ImportFileType(types::ImportFileType::POSTMAN_ENVIRONMENT);
  {
    const common::JsonValue document = common::ParseJsonView(params.File);
    is_environment = environment_importer_->IsEnvironmentDocument(document);
    if (!is_environment) type = toFileType(params.File, document, params.FileName);
    if (!type) return type.error();
    if (common::Failure refused = NotOneJsonText(*type, params.File, &document)) return refused;
  }

  auto result = std::make_shared<types::ImportResult>();
  if (is_environment) {
    auto records = importEnvironments(params);
    if (!records) return records.error();
    result->Type = *type;
    result->Records = std::move(*records);
    return result;
  }

  common::Result<Records> records = importOfType(params, *type);
  if (!records) return records.error();
  result->Type = *type;
  result->Records = std::move(*records);
  return result;
}

common::Result<ImportRepo::Records> ImportRepo::importEnvironments(ScenarioImportParams& params) const {
  auto environments = environment_importer_->ParseFile(params.File);
  if (!environments) return environments.error();
  std::unique_ptr<WorkspaceImportLock> lock;
  if (stores_ != nullptr) {
    auto locked = stores_->LockWorkspace(params.WorkspaceID);
    if (!locked) return locked.error();
    lock = std::move(*locked);
  }
  auto records = environment_importer_->ImportParsedEnvironment(
      params.WorkspaceID, params.Duplicates, *environments,
      lock != nullptr ? lock->Commits() : platform::pg::CommitCheck());
  if (!records && lock != nullptr) return lock->HeldOr(records.error());
  return records;
}

common::Result<ImportRepo::Records> ImportRepo::importOfType(ScenarioImportParams& params,
                                                             const types::ImportFileType& t) const {
  if (t == types::ImportFileType::SWAGGER) return scenario_importer_->ImportSwagger(params);
  if (t == types::ImportFileType::OPEN_API) return scenario_importer_->ImportOpenAPISpec(params);
  if (t == types::ImportFileType::CORVANTIS) return scenario_importer_->ImportCorvantis(params);
  if (t == types::ImportFileType::POSTMAN_BACKUP) return scenario_importer_->ImportPostmanBackup(params);
  if (t == types::ImportFileType::SOAPUI_COLLECTION) return scenario_importer_->ImportSoapUI(params);
  if (t == types::ImportFileType::POSTMAN_COLLECTION) return scenario_importer_->ImportPostman(params);
  if (t == types::ImportFileType::INSOMNIA_COLLECTION) return scenario_importer_->ImportInsomnia(params);
  if (t == types::ImportFileType::POSTMAN_GLOBAL) {
    const parsers::ParsedGlobals globals = parsers::ParsePostmanGlobalFile(common::ParseJsonView(params.File));
    if (stores_ == nullptr) {
      logger_.Error("the workspace import has no stores");
      return common::ERR_INTERNAL->E();
    }
    auto lock = stores_->LockWorkspace(params.WorkspaceID);
    if (!lock) return lock.error();
    auto records = stores_->ImportGlobals(params.WorkspaceID, params.Duplicates, globals, (*lock)->Commits());
    if (!records) return (*lock)->HeldOr(records.error());
    return records;
  }
  return common::NewError(ErrorClassInvalidInput, "could not identify format of uploaded '%s' file", params.FileName);
}

}  // namespace corvantis::db::repos

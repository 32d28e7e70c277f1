// The Postman data dump reader: one JSON document holding several Postman collections in the flat
// layout (each collection a list of folders and a list of requests that name their folder by
// identifier) and, optionally, environments.
//
// The reader is lenient: it fails only without a document or without collections. Every other
// problem (a collection without a name, a folder or request without an identifier, a reference to
// a folder that does not exist, a malformed variable) is fixed with a default or skipped, written
// as an entry of the dump's `Logs`, and reading goes on. It reads no files and never logs to a
// logger; the caller decides what to do with the entries.
//
//   auto dump = ParsePostmanDump(common::ParseJson(bytes), uuids);
//   if (!dump) return dump.error();
//   for (const auto& collection : dump->Collections) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/failure.hpp"
#include "common/json-path.hpp"
#include "common/json-writer.hpp"
#include "common/result.hpp"
#include "common/uuid.hpp"
#include "parsers/postman-environment-file.hpp"
#include "types/authentication.hpp"
#include "types/folder-input.hpp"
#include "types/scenario-input.hpp"

namespace corvantis::parsers {

// "input is nil": the failure of a reader given no document. A plain failure; made before `main`,
// not to be used by other static initialisers.
extern const common::Failure ErrNilInput;

// The message of the one other failure of `ParsePostmanDump`.
inline constexpr std::string_view kNoCollectionsFound = "no collections found";

// One problem met while reading, with its arguments filled in. `Level` is "error" or "warn".
// Written under the keys `level` and `message` when the caller logs it.
struct ParsedPostmanDumpLog {
  std::string Level;
  std::string Message;

  friend bool operator==(const ParsedPostmanDumpLog&, const ParsedPostmanDumpLog&) = default;
};

// {"level", "message"}.
void WriteJson(common::JsonWriter& writer, const ParsedPostmanDumpLog& log);

// The entries as one compact JSON array of {"level", "message"} objects, for a log field.
std::string LogsToJson(const std::vector<ParsedPostmanDumpLog>& logs);

// One collection that was read.
struct ParsedPostmanDumpCollection {
  // The root folder that stands for the collection first, then its folders in document order
  // (folders that failed are absent). Every folder but the root has an `ExternalParentID`.
  std::vector<std::shared_ptr<types::FolderInput>> Folders;
  // One per element of `requests`, in document order; a request that failed is an input that
  // carries only its `Error`.
  std::vector<std::shared_ptr<types::ScenarioInput>> Scenarios;
};

// What a dump holds. Made fresh by each call of `ParsePostmanDump`.
struct ParsedPostmanDump {
  // One per collection that was read, in document order; collections that failed are absent.
  std::vector<ParsedPostmanDumpCollection> Collections;
  // Every error and warning, in the order in which they arose (environments first).
  std::vector<ParsedPostmanDumpLog> Logs;
  // One per environment that was read, in document order.
  std::vector<ParsedEnvironment> Environments;
};

// Where `StreamPostmanDump` hands over what it reads, each part as soon as it is complete. An
// empty function drops what it would be given.
struct PostmanDumpSink {
  // Asked once `document` is known to hold collections, before anything of it is read: false ends
  // the reading there, with nothing handed over and nothing logged (a dump whose records the
  // caller refuses). An empty function reads on.
  std::function<bool(const common::JsonValue& document)> Admit;
  // Every environment that was read, in document order: once, before anything of a collection.
  std::function<void(std::vector<ParsedEnvironment> environments)> Environments;
  // The folders of one collection that was read, as `ParsedPostmanDumpCollection::Folders` holds
  // them but without their `Orders` (the reader keeps those to place the scenarios); collection by
  // collection, `collection` counting from 0 the collections handed over.
  std::function<void(std::size_t collection, std::vector<std::shared_ptr<types::FolderInput>> folders)> Folders;
  // Each scenario of a collection handed over, as `ParsedPostmanDumpCollection::Scenarios` holds
  // them, in document order: after the folders of every collection.
  std::function<void(std::size_t collection, std::shared_ptr<types::ScenarioInput> scenario)> Scenario;
};

// The records the environments of the dump `document` give (see
// `XEnvironmentImporterRepo::ToImportRecords`), counted without building anything: one per
// environment that is not null, one per variable with a name and one per distinct name over all
// environments. Counting stops past `cap`: the result is then `cap` + 1, and neither the cost nor
// the names held grow past the cap.
std::uint64_t CountPostmanDumpEnvironmentRecords(const common::JsonValue& document, std::uint64_t cap);

// True when `document` has a key `version` (of any kind) and a key `collections` whose value is an
// array, an empty one included; false otherwise and for an absent document. Logs nothing.
bool IsPostmanDump(const common::JsonValue& document);

// Reads a dump. Fails only with `ErrNilInput` for an absent document and with "no collections
// found" when `collections` is absent, not an array or empty; in every other case the dump is
// returned, even when no collection could be read. Missing identifiers of folders and requests
// (and of environments) are drawn from `uuids`.
[[nodiscard]] common::Result<ParsedPostmanDump> ParsePostmanDump(const common::JsonValue& document,
                                                                 const common::UUIDSource& uuids = common::NewUUIDv4);

// Reads a dump as `ParsePostmanDump` does and fails as it does, but hands what it reads to `sink`
// instead of keeping it: of a collection it keeps only the order lists of its folders, until its
// scenarios are placed, so that its inputs are never all held at once. Gives the entries of the
// log in the order in which `ParsePostmanDump` gives them, or none (and makes none of their text)
// when `keep_logs` is false. Identifiers are drawn from `uuids` in another order than
// `ParsePostmanDump` draws them: for the folders of every collection before any request.
[[nodiscard]] common::Result<std::vector<ParsedPostmanDumpLog>> StreamPostmanDump(
    const common::JsonValue& document, const PostmanDumpSink& sink,
    const common::UUIDSource& uuids = common::NewUUIDv4, bool keep_logs = true);

// The reading operations of one dump: its value readers, its log and the conversions of its
// collections, folders and requests. `ParsePostmanDump` and `StreamPostmanDump` are their callers;
// they are public so that each can be tested alone. Every operation appends its problems to the
// log (see `LogTo`).
class PostmanDumpReader {
 public:
  // `dump` and `uuids` must outlive the reader.
  PostmanDumpReader(ParsedPostmanDump& dump, const common::UUIDSource& uuids)
      : uuids_(uuids), logs_(&dump.Logs) {}

  // Where the entries of the log go from now on (null: nowhere, and their text is not made); the
  // dump's `Logs` until this is called.
  void LogTo(std::vector<ParsedPostmanDumpLog>* logs) { logs_ = logs; }

  // Append a log entry of level "error" or "warn" with `format` filled by `common::Sprintf` (a
  // `%s` given a failure prints its text).
  template <class... Args>
  void Error(std::string_view format, const Args&... args) {
    if (logs_ != nullptr) Log("error", common::Sprintf(format, args...));
  }
  template <class... Args>
  void Warn(std::string_view format, const Args&... args) {
    if (logs_ != nullptr) Log("warn", common::Sprintf(format, args...));
  }

  // The text form of `node.key`, literals of numbers as written: `fallback` when the key is absent
  // or null. A `node` that is not an object logs the error "expected an object as type of the
  // provided node to toString() but got %s" with its kind name and gives `fallback`. An empty
  // string gives empty text, not `fallback`. Here and below, a `Node` is a `common::JsonValue` or
  // the `common::JsonKeys` of one, for a node many keys are read of.
  template <class Node>
  std::string ToString(const Node& node, std::string_view key, std::string_view fallback = {});
  // JSON true or false at `node.key`; `fallback` for anything else. Never logs.
  template <class Node>
  static bool ToBoolean(const Node& node, std::string_view key, bool fallback);
  // The text forms of the elements of the array `node.key` that are not null; empty otherwise.
  template <class Node>
  static std::vector<std::string> ToOrderList(const Node& node, std::string_view key);
  // For an array of `{key, value}` objects: each non-empty key with its value's text, in the order
  // of each key's first appearance, a later value replacing an earlier one. Other elements are
  // skipped; any other node gives an empty list.
  std::vector<std::pair<std::string, std::string>> KeyValuesToMap(const common::JsonValue& node);
  // The before and after scripts (always set) from the `events` of a collection, folder or request:
  // the lines of the last "prerequest" and the last "test" event joined by "\n".
  template <class Node>
  std::pair<std::string, std::string> ToBeforeAfterScript(const Node& node);
  // The variables of a `variables` array (null for any other node); elements that fail are logged
  // and left out.
  types::List<std::shared_ptr<types::VariableInput>> ToVariablesInput(const common::JsonValue& node);
  // The authentication of an `auth` node; never null, "NOT_SET" for anything it does not map.
  std::shared_ptr<types::AuthenticationInput> ToAuthenticationInput(const common::JsonValue& node);

  // The root folder of a collection. Fails with "missing or empty collection name was detected."
  // or "could not assign an external id".
  common::Result<std::shared_ptr<types::FolderInput>> CollectionToFolderInput(const common::JsonValue& collection);
  // One folder of a collection. Fails only with "could not assign an external id".
  common::Result<std::shared_ptr<types::FolderInput>> ToFolderInput(const common::JsonValue& folder);
  // The root followed by the folders of `collection` that convert, with their sort numbers.
  std::vector<std::shared_ptr<types::FolderInput>> ToFolderInputs(const common::JsonValue& collection,
                                                                   std::size_t collection_idx,
                                                                   std::shared_ptr<types::FolderInput> root);
  // One request as a scenario input with one step. Fails only when it has no `id` and none can be
  // drawn: "unable to generate id for request with missing ID, error was: %s".
  common::Result<std::shared_ptr<types::ScenarioInput>> ToScenarioInput(const common::JsonValue& request);
  // The scenarios of `collection`, placed in `folders` (whose first element is the root).
  std::vector<std::shared_ptr<types::ScenarioInput>> ToScenarioInputs(
      const common::JsonValue& collection, const std::vector<std::shared_ptr<types::FolderInput>>& folders);
  // One collection: its root, folders and scenarios. Fails as `CollectionToFolderInput` does.
  common::Result<ParsedPostmanDumpCollection> ToCollection(const common::JsonValue& collection,
                                                           std::size_t collection_idx);

 private:
  void Log(std::string_view level, std::string message);
  // The headers or query parameters of an array of `{key, value}` elements (null for any other
  // node): one for each element with a key or a value, `Included` from `included`. An element that
  // is no object logs twice (key and value) and gives nothing.
  template <class Pair>
  types::List<std::shared_ptr<Pair>> ReadPairs(const common::JsonValue& list,
                                               bool (*included)(const common::JsonValue& element));
  // A new identifier from `uuids_`, or its failure.
  common::Result<std::string> NewID() const;

  const common::UUIDSource& uuids_;
  std::vector<ParsedPostmanDumpLog>* logs_;
};

}  // namespace corvantis::parsers

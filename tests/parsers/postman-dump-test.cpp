/*
 * Checks the reading of a Postman data dump into environments, folders and scenarios, together
 * with the exact log entries the reading leaves behind. The first tests parse whole dumps and look
 * at failures, generated identifiers and sort numbers; those named after the reader call its
 * conversions one by one on small nodes. Fixture tests follow with a complete dump and with cut or
 * deeply nested text. The last group covers the streamed read, which hands its results to
 * callbacks in a set order and must agree with the parse that keeps them. Identifiers come from a
 * counting source, so generated ones can be predicted.
 */
#include "parsers/postman-dump.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/paths.hpp"

namespace corvantis::parsers {
namespace {

using common::JsonValue;
using common::ParseJson;
using Log = ParsedPostmanDumpLog;

// Hands out "uuid-1", "uuid-2", ... in order; each copy counts on its own.
common::UUIDSource CountingUuids() {
  // The count is raised before it is used, so the first identifier is "uuid-1". Tests compare
  // these numbers, which makes the order in which the reader draws identifiers part of what they
  // check.
  return [count = 0]() mutable -> common::Result<std::string> { return "uuid-" + std::to_string(++count); };
}

// Never has an identifier to give.
common::Result<std::string> FailingUuids() { return common::Failure::New("entropy exhausted"); }

// A dump of one collection "c" named "C" with the given extra members.
std::string OneCollection(std::string_view members) {
  // The comma is added only when there are extra members, since a trailing comma would not be
  // valid JSON. Callers therefore pass members without a leading comma.
  return R"({"version": 1, "collections": [{"id": "c", "name": "C")" + std::string(members.empty() ? "" : ", ") +
         std::string(members) + "}]}";
}

// A failed parse is recorded and the test goes on with an empty dump, so callers assert sizes
// before they index. The error text is evaluated only when the expectation fails, which matters
// because a successful result has no error to ask for.
ParsedPostmanDump MustParse(const std::string& text, const common::UUIDSource& uuids) {
  auto dump = ParsePostmanDump(ParseJson(text), uuids);
  EXPECT_TRUE(dump) << dump.error().Text();
  return dump ? std::move(*dump) : ParsedPostmanDump{};
}

Log Err(std::string message) { return Log{"error", std::move(message)}; }
Log Warn(std::string message) { return Log{"warn", std::move(message)}; }

// Used as the message of failed comparisons, where the entries are easier to read one on each
// line.
std::string PrintLogs(const std::vector<Log>& logs) {
  std::string out;
  for (const Log& log : logs) out += log.Level + ": " + log.Message + "\n";
  return out;
}

// The common start of the message for a node that is no object. It ends with a blank, and tests
// append the name of the kind that was found.
const char kNotObject[] = "expected an object as type of the provided node to toString() but got ";

// Only the outer shape counts. A list holding {} passes here, although parsing it later logs that
// the collection has no name.
TEST(IsPostmanDump, NeedsVersionAndCollectionsArray) {
  struct Case {
    const char* text;
    bool want;
  };
  const Case kCases[] = {
      {R"({"version": 1, "collections": []})", true},               // an empty list still is a dump
      {R"({"version": null, "collections": [{}]})", true},          // the version only has to be there
      {R"({"collections": []})", false},                            // no version
      {R"({"version": 1, "collections": {}})", false},              // collections not an array
      {R"({"version": 1})", false},                                 // no collections
      {R"([{"version": 1, "collections": []}])", false},            // not an object
      {"not json", false},                                          // absent document
  };
  for (const Case& c : kCases) EXPECT_EQ(IsPostmanDump(ParseJson(c.text)), c.want) << c.text;
}

// Two situations make the whole parse fail: no document, and no usable list of collections. An
// empty list is accepted by IsPostmanDump but is an error here, so the first check passing does
// not mean that the second call succeeds.
TEST(ParsePostmanDump, FailsOnlyWithoutDocumentOrCollections) {
  const common::UUIDSource uuids = CountingUuids();
  auto absent = ParsePostmanDump(JsonValue(), uuids);
  ASSERT_FALSE(absent);
  // The absent document can be recognised by its error value as well as by its text; the cases
  // below are compared by text.
  EXPECT_TRUE(absent.error().Is(ErrNilInput));
  EXPECT_EQ(absent.error().Text(), "input is nil");

  const char* kNoCollections[] = {
      R"({"version": 1, "collections": []})",
      R"({"version": 1, "collections": {"a": 1}})",
      R"({"version": 1})",
  };
  for (const char* text : kNoCollections) {
    auto dump = ParsePostmanDump(ParseJson(text), uuids);
    ASSERT_FALSE(dump) << text;
    EXPECT_EQ(dump.error().Text(), "no collections found") << text;
  }
}

// A collection that cannot be read is logged and left out while the parse itself succeeds. The
// name is checked before the identifier: {"id": "a"} fails on its name, and {"name": "no id"} gets
// past that and fails on the identifier. The element "text" logs twice, once because it is no
// object to read a name from and once for the collection. The index in a message is the position
// in the document's list.
TEST(ParsePostmanDump, EveryCollectionFailingStillGivesTheDump) {
  const common::UUIDSource uuids = CountingUuids();
  ParsedPostmanDump dump = MustParse(
      R"({"version": 1, "environments": [{"id": "e", "name": "E", "values": []}],
          "collections": [{"id": "a"}, "text", {"name": "no id"}, {"id": "", "name": "N"}]})",
      uuids);
  EXPECT_TRUE(dump.Collections.empty());
  ASSERT_EQ(dump.Environments.size(), 1u);
  EXPECT_EQ(dump.Logs, (std::vector<Log>{
                           Err("unable to parse provided collection at index 0. error was: missing or empty "
                               "collection name was detected."),
                           Err(std::string(kNotObject) + "String"),
                           Err("unable to parse provided collection at index 1. error was: missing or empty "
                               "collection name was detected."),
                           Err("unable to parse provided collection at index 2. error was: could not assign an "
                               "external id"),
                           Err("unable to parse provided collection at index 3. error was: could not assign an "
                               "external id"),
                       }))
      << PrintLogs(dump.Logs);
}

// The collection itself becomes the root folder, first in the list and without a parent. Requests
// whose folder is absent or null are placed in it.
TEST(ParsePostmanDump, CollectionWithoutFoldersPutsEveryRequestInTheRoot) {
  const common::UUIDSource uuids = CountingUuids();
  ParsedPostmanDump dump = MustParse(
      R"({"version": 1, "collections": [{"id": 7, "name": "Numbered", "order": ["a", "b"],
          "requests": [{"id": "b"}, {"id": "a", "folder": null}]}]})",
      uuids);
  ASSERT_EQ(dump.Collections.size(), 1u);
  const auto& collection = dump.Collections[0];
  ASSERT_EQ(collection.Folders.size(), 1u);
  const auto& root = *collection.Folders[0];
  EXPECT_EQ(root.ExternalID, "7");  // a number keeps its literal
  EXPECT_EQ(root.Name, "Numbered");
  EXPECT_FALSE(root.ExternalParentID);
  EXPECT_FALSE(root.SortNumber);
  EXPECT_FALSE(root.Variables);
  EXPECT_EQ(root.BeforeScript, "");
  EXPECT_EQ(root.AfterScript, "");
  ASSERT_TRUE(root.Authentication);
  EXPECT_EQ(root.Authentication->Type, types::AuthenticationType::NOT_SET);
  // Scenarios keep the order of the document, and the order list only gives them numbers. The
  // place in ["a", "b"], counted from one, times 1000 gives 2000 for "b", which comes first in the
  // document, and 1000 for "a".
  ASSERT_EQ(collection.Scenarios.size(), 2u);
  EXPECT_EQ(collection.Scenarios[0]->ExternalFolderID, "7");
  EXPECT_EQ(collection.Scenarios[0]->SortNumber, 2000);
  EXPECT_EQ(collection.Scenarios[1]->ExternalFolderID, "7");
  EXPECT_EQ(collection.Scenarios[1]->SortNumber, 1000);
  EXPECT_TRUE(dump.Logs.empty()) << PrintLogs(dump.Logs);
}

// The folder list and the request list of a parent are numbered as one, folders first: f1, f2, r1
// become 1000, 2000, 3000. The folder f1 has no list of its own, so f3 and r2 inside it get no
// number and a log entry each.
TEST(ParsePostmanDump, SortNumbersShareOneNumberingPerParent) {
  const common::UUIDSource uuids = CountingUuids();
  ParsedPostmanDump dump = MustParse(OneCollection(R"("folders_order": ["f1", "f2"], "order": ["r1"],
      "folders": [{"id": "f1", "name": "One"}, {"id": "f2", "name": "Two"}, {"id": "f3", "name": "Three", "folder": "f1"},
                  {"id": "f4", "name": "Lost", "folder": "nope"}],
      "requests": [{"id": "r1"}, {"id": "r2", "folder": "f1"}, {"id": "r3", "folder": "gone"}])"),
                                     uuids);
  ASSERT_EQ(dump.Collections.size(), 1u);
  const auto& folders = dump.Collections[0].Folders;
  // One more than the four folders of the document, because the root made from the collection is
  // counted as well.
  ASSERT_EQ(folders.size(), 5u);
  EXPECT_FALSE(folders[0]->SortNumber);  // the root
  EXPECT_EQ(folders[1]->SortNumber, 1000);
  EXPECT_EQ(folders[1]->ExternalParentID, "c");
  EXPECT_EQ(folders[2]->SortNumber, 2000);
  EXPECT_FALSE(folders[3]->SortNumber);
  EXPECT_EQ(folders[3]->ExternalParentID, "f1");
  EXPECT_FALSE(folders[4]->SortNumber);
  EXPECT_EQ(folders[4]->ExternalParentID, "nope");  // kept although it names nothing
  const auto& scenarios = dump.Collections[0].Scenarios;
  ASSERT_EQ(scenarios.size(), 3u);
  EXPECT_EQ(scenarios[0]->SortNumber, 3000);
  EXPECT_FALSE(scenarios[1]->SortNumber);
  EXPECT_FALSE(scenarios[2]->SortNumber);
  // An unknown folder does not remove the scenario or move it to the root; the reference stays as
  // it was written.
  EXPECT_EQ(scenarios[2]->ExternalFolderID, "gone");
  // Folders are placed before scenarios, hence the order of the entries. A folder without a place
  // is a warning, a scenario without one is an error.
  EXPECT_EQ(dump.Logs, (std::vector<Log>{
                           Warn("could not find index of folder with id 'f3' in parent folder with id 'f1'"),
                           Warn("could not find parent folder with id 'nope' for folder with id 'f4'"),
                           Err("could not find sort index of scenario with id 'r2' in folder with id 'f1'"),
                           Err("could not find folder with id 'gone' for scenario at index '2'. scenario ref id "
                               "was: r3"),
                       }))
      << PrintLogs(dump.Logs);
}

// Both folders are kept, which makes three with the root, but the identifier resolves to the
// second. There "r" stands behind "x" in second place and gets 2000; the first folder's list would
// have given 1000.
TEST(ParsePostmanDump, LaterFolderWithTheSameIdWinsLookups) {
  const common::UUIDSource uuids = CountingUuids();
  ParsedPostmanDump dump = MustParse(OneCollection(R"("folders": [
      {"id": "f", "name": "First", "order": ["r"]}, {"id": "f", "name": "Second", "order": ["x", "r"]}],
      "requests": [{"id": "r", "folder": "f"}])"),
                                     uuids);
  ASSERT_EQ(dump.Collections.size(), 1u);
  EXPECT_EQ(dump.Collections[0].Folders.size(), 3u);
  ASSERT_EQ(dump.Collections[0].Scenarios.size(), 1u);
  EXPECT_EQ(dump.Collections[0].Scenarios[0]->SortNumber, 2000);
}

// A folder without a usable identifier is kept under a generated one. The reader asks for
// `folderId` and `id`, and for the element "text" each of these reads logs, as do the reads of its
// name and parent.
TEST(ParsePostmanDump, FoldersWithoutIdsGetDistinctRandomIds) {
  const common::UUIDSource uuids = CountingUuids();
  ParsedPostmanDump dump = MustParse(OneCollection(R"("folders": [{"name": "A"}, {}, "text"])"), uuids);
  ASSERT_EQ(dump.Collections.size(), 1u);
  const auto& folders = dump.Collections[0].Folders;
  ASSERT_EQ(folders.size(), 4u);
  EXPECT_EQ(folders[1]->ExternalID, "uuid-1");
  EXPECT_EQ(folders[2]->ExternalID, "uuid-2");
  EXPECT_EQ(folders[2]->Name, "Unnamed Folder");  // no name key: no warning
  EXPECT_EQ(folders[3]->ExternalID, "uuid-3");
  EXPECT_EQ(folders[3]->Name, "Unnamed Folder");
  EXPECT_EQ(folders[3]->ExternalParentID, "c");
  const std::string not_object = std::string(kNotObject) + "String";
  // The three entries about missing places come last because the folders are placed after the
  // whole list has been converted, not one by one as they are read.
  EXPECT_EQ(dump.Logs,
            (std::vector<Log>{
                Warn("could not find `folderId` or `id` fields in the provided folder node, using random id 'uuid-1'"),
                Warn("could not find `folderId` or `id` fields in the provided folder node, using random id 'uuid-2'"),
                Err(not_object),  // name
                Err(not_object),  // folderId
                Err(not_object),  // id
                Warn("could not find `folderId` or `id` fields in the provided folder node, using random id 'uuid-3'"),
                Err(not_object),  // folder
                Warn("could not find index of folder with id 'uuid-1' in parent folder with id 'c'"),
                Warn("could not find index of folder with id 'uuid-2' in parent folder with id 'c'"),
                Warn("could not find index of folder with id 'uuid-3' in parent folder with id 'c'"),
            }))
      << PrintLogs(dump.Logs);
}

// Only what lacks an identifier suffers. The environment "e", the folder "f" and the request "r"
// bring their own and survive, while the unnamed folder is dropped.
TEST(ParsePostmanDump, FailingUuidSourceLosesOnlyWhatNeedsAnId) {
  const common::UUIDSource uuids = FailingUuids;
  ParsedPostmanDump dump = MustParse(
      R"({"version": 1, "environments": ["text", null, {"id": "e", "name": "E"}],
          "collections": [{"id": "c", "name": "C", "folders": [{"id": "f"}, {"name": "no id"}],
                           "requests": [{"name": "no id"}, {"id": "r"}]}]})",
      uuids);
  ASSERT_EQ(dump.Environments.size(), 1u);
  EXPECT_EQ(dump.Environments[0].ID, "e");
  ASSERT_EQ(dump.Collections.size(), 1u);
  // The root and "f".
  EXPECT_EQ(dump.Collections[0].Folders.size(), 2u);
  const auto& scenarios = dump.Collections[0].Scenarios;
  // The request without an identifier is not dropped as the folder is. It stays in the list as a
  // scenario that carries an error and no title, steps, identifier or sort number, so the
  // positions of the scenarios still match those of the requests.
  ASSERT_EQ(scenarios.size(), 2u);
  EXPECT_EQ(scenarios[0]->Error.Text(),
            "unable to generate id for request with missing ID, error was: entropy exhausted");
  EXPECT_EQ(scenarios[0]->Title, "");
  EXPECT_FALSE(scenarios[0]->Steps);
  EXPECT_FALSE(scenarios[0]->RefID);
  EXPECT_FALSE(scenarios[0]->SortNumber);
  EXPECT_EQ(scenarios[1]->RefID, "r");
  ASSERT_FALSE(dump.Logs.empty());
  EXPECT_EQ(dump.Logs.front().Level, "error");
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(dump.Logs.front().Message.rfind("could not parse environment node, error was: ", 0), 0u)
      << dump.Logs.front().Message;
  // Skipping the first entry needs a list that is not empty, which the assertion above makes sure
  // of. What remains also shows that the two unusable environments gave a single entry between
  // them.
  std::vector<Log> rest(dump.Logs.begin() + 1, dump.Logs.end());
  EXPECT_EQ(rest, (std::vector<Log>{
                      Err("could not parse folder node at index 1 of the collection at index 0, error was: could "
                          "not assign an external id"),
                      Warn("could not find index of folder with id 'f' in parent folder with id 'c'"),
                      Err("could not parse request node, error was: unable to generate id for request with "
                          "missing ID, error was: entropy exhausted"),
                      Err("could not find sort index of scenario with id 'r' in folder with id 'c'"),
                  }))
      << PrintLogs(dump.Logs);
}

// An environment that is a plain string still counts as one: it gets a generated identifier, a
// name built from that identifier, and no values. The collection {} is there only because a dump
// with an empty list would fail before anything could be checked.
TEST(ParsePostmanDump, StringEnvironmentGetsAGeneratedName) {
  const common::UUIDSource uuids = CountingUuids();
  ParsedPostmanDump dump = MustParse(R"({"version": 1, "environments": ["text"], "collections": [{}]})", uuids);
  ASSERT_EQ(dump.Environments.size(), 1u);
  EXPECT_EQ(dump.Environments[0].ID, "uuid-1");
  EXPECT_EQ(dump.Environments[0].Name, "Unnamed environment uuid-1");
  EXPECT_TRUE(dump.Environments[0].Values.empty());
}

// A value is read as text with a fallback. Null and a missing key give the fallback, an empty
// string does not, and numbers and objects come back as they stand in the document. An entry is
// logged when the node itself is no object, and its kind is named in the message; a list is named
// JSON there.
TEST(PostmanDumpReader, ToStringLogsOnlyForNodesThatAreNoObjects) {
  struct Case {
    const char* node;
    const char* fallback;
    std::string want;
    std::vector<Log> logs;
  };
  const std::vector<Case> kCases = {
      {R"({"k": "v"})", "d", "v", {}},
      {R"({"k": ""})", "d", "", {}},           // an empty string is not replaced by the fallback
      {R"({"k": null})", "d", "d", {}},        // null gives the fallback
      {R"({})", "d", "d", {}},                 // so does an absent key
      {R"({"k": 1.50})", "", "1.50", {}},      // number literals are kept as written
      {R"({"k": true})", "", "true", {}},
      {R"({"k": {"a": [1]}})", "", R"({"a": [1]})", {}},
      {R"(["k"])", "d", "d", {Err(std::string(kNotObject) + "JSON")}},
      {R"(null)", "", "", {Err(std::string(kNotObject) + "Null")}},
      {R"(false)", "", "", {Err(std::string(kNotObject) + "False")}},
      {R"(12)", "", "", {Err(std::string(kNotObject) + "Number")}},
  };
  for (const Case& c : kCases) {
    // The reader adds its entries to the dump it was given, so each case starts with a fresh one
    // to compare its own logs alone.
    ParsedPostmanDump dump;
    const common::UUIDSource uuids = CountingUuids();
    PostmanDumpReader reader(dump, uuids);
    EXPECT_EQ(reader.ToString(ParseJson(c.node), "k", c.fallback), c.want) << c.node;
    EXPECT_EQ(dump.Logs, c.logs) << c.node;
  }
  ParsedPostmanDump dump;
  const common::UUIDSource uuids = CountingUuids();
  PostmanDumpReader reader(dump, uuids);
  EXPECT_EQ(reader.ToString(JsonValue(), "k"), "");  // an absent node is named Null too
  EXPECT_EQ(dump.Logs, (std::vector<Log>{Err(std::string(kNotObject) + "Null")}));
}

// Lenient readers that answer unusable input with a fallback or by leaving it out, without
// logging.
TEST(PostmanDumpReader, SmallValueReaders) {
  const JsonValue node = ParseJson(R"({"t": true, "f": false, "s": "true", "n": null,
      "order": ["a", null, 3, {"x": 1}], "notlist": "a"})");
  EXPECT_TRUE(PostmanDumpReader::ToBoolean(node, "t", false));
  EXPECT_FALSE(PostmanDumpReader::ToBoolean(node, "f", true));
  EXPECT_TRUE(PostmanDumpReader::ToBoolean(node, "s", true));  // a string is no boolean
  EXPECT_FALSE(PostmanDumpReader::ToBoolean(node, "s", false));
  EXPECT_TRUE(PostmanDumpReader::ToBoolean(node, "n", true));
  EXPECT_TRUE(PostmanDumpReader::ToBoolean(node, "missing", true));
  // Null is left out of the list, while a number and an object become their text. Places after a
  // null therefore move up by one, and sort numbers are derived from these places.
  EXPECT_EQ(PostmanDumpReader::ToOrderList(node, "order"), (std::vector<std::string>{"a", "3", R"({"x": 1})"}));
  EXPECT_TRUE(PostmanDumpReader::ToOrderList(node, "notlist").empty());

  ParsedPostmanDump dump;
  const common::UUIDSource uuids = CountingUuids();
  PostmanDumpReader reader(dump, uuids);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // A repeated key keeps its first position and takes its last value, so "a" stays in front with
  // "2". Elements without a usable key and the plain string are left out, a missing value becomes
  // "", and the numbers 5 and 6 are read as text.
  EXPECT_EQ(reader.KeyValuesToMap(ParseJson(R"([{"key": "a", "value": "1"}, "skip", {"key": "", "value": "x"},
      {"value": "y"}, {"key": "b"}, {"key": "a", "value": "2"}, {"key": 5, "value": 6}])")),
            (Pairs{{"a", "2"}, {"b", ""}, {"5", "6"}}));
  // An object in place of the list gives an empty result, even though it looks like a single
  // entry.
  EXPECT_TRUE(reader.KeyValuesToMap(ParseJson(R"({"key": "a", "value": "1"})")).empty());
  EXPECT_TRUE(dump.Logs.empty()) << PrintLogs(dump.Logs);
}

// The lines of `exec` are joined with a line end. A null counts as an empty line, so "a", null,
// "b" become "a\n\nb". A later event for the same script replaces the earlier text and is not
// appended to it.
TEST(PostmanDumpReader, Scripts) {
  struct Case {
    const char* events;
    std::string before;
    std::string after;
  };
  const Case kCases[] = {
      {R"([{"listen": "prerequest", "script": {"exec": ["a", null, "b"]}}])", "a\n\nb", ""},
      {R"([{"listen": "prerequest", "script": {"exec": ["1"]}}, {"listen": "prerequest", "script": {"exec": ["2"]}}])",
       "2", ""},  // the later event wins
      {R"([{"listen": "test", "script": {"exec": ["t", 1]}}])", "", "t\n1"},
      {R"([{"listen": "test", "script": {"exec": "t"}}])", "", ""},  // exec not a list
      {R"([{"listen": ["test"], "script": {"exec": ["t"]}}])", "", ""},  // listen not a string
      {R"([{"listen": "other", "script": {"exec": ["t"]}}, "x", null])", "", ""},
      {R"({"listen": "test"})", "", ""},
  };
  for (const Case& c : kCases) {
    ParsedPostmanDump dump;
    const common::UUIDSource uuids = CountingUuids();
    PostmanDumpReader reader(dump, uuids);
    // The case holds just the value of `events`, which is wrapped in an object here because the
    // reader looks the key up itself.
    auto [before, after] = reader.ToBeforeAfterScript(ParseJson(std::string(R"({"events": )") + c.events + "}"));
    EXPECT_EQ(before, c.before) << c.events;
    EXPECT_EQ(after, c.after) << c.events;
    EXPECT_TRUE(dump.Logs.empty()) << c.events;
  }
}

// A variable is kept when its key or its value has text, so {"value": 2} stays with an empty name,
// while {} and the one with two empty texts are logged as errors. Three of the six elements
// remain.
TEST(PostmanDumpReader, Variables) {
  ParsedPostmanDump dump;
  const common::UUIDSource uuids = CountingUuids();
  PostmanDumpReader reader(dump, uuids);
  // Input that is not a list gives no list at all, not an empty one, and the comparison of logs at
  // the end shows that it leaves no entry.
  EXPECT_FALSE(reader.ToVariablesInput(ParseJson(R"({"key": "a"})")));
  EXPECT_FALSE(reader.ToVariablesInput(JsonValue()));
  auto variables = reader.ToVariablesInput(ParseJson(R"([{"key": "a", "value": "1"}, {"key": "k", "disabled": true},
      {"value": 2, "disabled": "yes"}, {}, "x", {"key": "", "value": ""}])"));
  ASSERT_TRUE(variables);
  ASSERT_EQ(variables->size(), 3u);
  struct Want {
    std::string name;
    std::string value;
    types::VariableState state;
  };
  // Only JSON true in `disabled` excludes a variable. The text "yes" does not count, so the third
  // one is INCLUDED.
  const Want kWant[] = {
      {"a", "1", types::VariableState::INCLUDED},
      {"k", "", types::VariableState::EXCLUDED},
      {"", "2", types::VariableState::INCLUDED},
  };
  // The bound equals the size asserted above, which keeps each index valid.
  for (std::size_t idx = 0; idx < 3; ++idx) {
    const auto& got = *(*variables)[idx];
    EXPECT_EQ(got.Name, kWant[idx].name) << idx;
    EXPECT_EQ(got.Value, kWant[idx].value) << idx;
    EXPECT_EQ(got.Scope, types::VariableScope(types::VariableScope::WORKSPACE)) << idx;
    EXPECT_EQ(got.State, kWant[idx].state) << idx;
  }
  const std::string kEmpty =
      "could not parse variable node, error was: could not parse provided variable node. neither of `key` or "
      "`value` fields come with a value";
  EXPECT_EQ(dump.Logs, (std::vector<Log>{Err(kEmpty),
                                         Err("could not parse variable node, error was: expected an object as type "
                                             "of the provided variable node but got String"),
                                         Err(kEmpty)}))
      << PrintLogs(dump.Logs);
}

// The conversion gives an input in each case here; authentication that cannot be used is expressed
// by the type NOT_SET with no settings and without a log entry.
TEST(PostmanDumpReader, Authentication) {
  using AT = types::AuthenticationType;
  struct Case {
    const char* auth;
    types::AuthenticationType type;
  };
  // The type is compared exactly, so "Bearer" is unknown. OAuth 1 gives NOT_SET even with a proper
  // list of settings. OAuth 2 needs its list: without one, or with an object in its place, the
  // type is not set.
  const Case kTypes[] = {
      {R"(null)", AT::NOT_SET},
      {R"("bearer")", AT::NOT_SET},
      {R"({})", AT::NOT_SET},
      {R"({"type": ""})", AT::NOT_SET},
      {R"({"type": "inherit"})", AT::NOT_SET},
      {R"({"type": "oauth1", "oauth1": [{"key": "consumerKey", "value": "k"}]})", AT::NOT_SET},
      {R"({"type": "Bearer"})", AT::NOT_SET},  // exact comparison
      {R"({"type": "noauth"})", AT::NO_AUTH},
      {R"({"type": "oauth2", "oauth2": {"grant_type": "password"}})", AT::NOT_SET},  // an object, not a list
      {R"({"type": "oauth2"})", AT::NOT_SET},
  };
  for (const Case& c : kTypes) {
    ParsedPostmanDump dump;
    const common::UUIDSource uuids = CountingUuids();
    PostmanDumpReader reader(dump, uuids);
    auto auth = reader.ToAuthenticationInput(ParseJson(c.auth));
    ASSERT_TRUE(auth) << c.auth;
    EXPECT_EQ(auth->Type, c.type) << c.auth;
    EXPECT_FALSE(auth->Basic || auth->BearerToken || auth->APIKey || auth->Oauth2 || auth->Oauth1) << c.auth;
    EXPECT_TRUE(dump.Logs.empty()) << c.auth;
  }

  ParsedPostmanDump dump;
  const common::UUIDSource uuids = CountingUuids();
  PostmanDumpReader reader(dump, uuids);
  // Unlike OAuth 2, a bearer type without any settings is accepted and gives an empty token, with
  // the prefix and header name filled in.
  auto bearer = reader.ToAuthenticationInput(ParseJson(R"({"type": "bearer"})"));
  EXPECT_EQ(bearer->Type, AT::BEARER_TOKEN);
  ASSERT_TRUE(bearer->BearerToken);
  EXPECT_EQ(*bearer->BearerToken, (types::BearerTokenAuthenticationSettingsInput{"", "Bearer", "Authorization"}));

  // Settings arrive as a list of key and value pairs and are looked up by key. The last two texts
  // of the expected block are defaults and not part of the input.
  auto basic = reader.ToAuthenticationInput(ParseJson(
      R"({"type": "basic", "basic": [{"key": "username", "value": "u"}, {"key": "password", "value": "p"}]})"));
  EXPECT_EQ(basic->Type, AT::BASIC_AUTH);
  ASSERT_TRUE(basic->Basic);
  EXPECT_EQ(*basic->Basic, (types::BasicAuthenticationSettingsInput{"u", "p", "Basic", "Authorization"}));

  struct ApiKeyCase {
    const char* in;
    types::AuthenticationTokenSegment want;
  };
  // Only the exact text "header" selects the header. "Header" with a capital falls to the query
  // string, which serves as the default.
  const ApiKeyCase kApiKeys[] = {
      {"header", types::AuthenticationTokenSegment::HEADER},
      {"Header", types::AuthenticationTokenSegment::QUERY_STRING},
      {"query", types::AuthenticationTokenSegment::QUERY_STRING},
  };
  for (const ApiKeyCase& c : kApiKeys) {
    auto apikey = reader.ToAuthenticationInput(ParseJson(std::string(R"({"type": "apikey", "apikey": [
        {"key": "key", "value": "X-Key"}, {"key": "value", "value": "secret"}, {"key": "in", "value": ")") +
                                                         c.in + R"("}]})"));
    EXPECT_EQ(apikey->Type, AT::API_KEY);
    ASSERT_TRUE(apikey->APIKey);
    // The first field of the block is the secret and the second the name it is sent under. The
    // input lists them the other way round, so a mix-up would show.
    EXPECT_EQ(*apikey->APIKey, (types::APIKeyAuthenticationSettingsInput{"secret", "X-Key", c.want})) << c.in;
  }

  using G = types::OAuth2GrantType;
  struct GrantCase {
    const char* grant;
    types::OAuth2GrantType want;
  };
  // Three different spellings lead to the PKCE grant. An empty or unknown grant, including
  // "PASSWORD" in capitals, gives AUTHORIZATION_CODE, so a grant that is not understood never
  // makes the authentication unset.
  const GrantCase kGrants[] = {
      {"authorization_code", G::AUTHORIZATION_CODE},
      {"authorization_code_with_pkce", G::AUTHORIZATION_CODE_WITH_PKCE},
      {"authorization_code_pckce", G::AUTHORIZATION_CODE_WITH_PKCE},
      {"auth_code_pkce", G::AUTHORIZATION_CODE_WITH_PKCE},
      {"implicit", G::IMPLICIT},
      {"password", G::RESOURCE_OWNER_PASSWORD},
      {"client_credentials", G::CLIENT_CREDENTIALS},
      {"", G::AUTHORIZATION_CODE},
      {"PASSWORD", G::AUTHORIZATION_CODE},
  };
  for (const GrantCase& c : kGrants) {
    auto oauth2 = reader.ToAuthenticationInput(ParseJson(std::string(R"({"type": "oauth2", "oauth2": [
        {"key": "grant_type", "value": ")") + c.grant + R"("}]})"));
    EXPECT_EQ(oauth2->Type, AT::OAUTH2) << c.grant;
    ASSERT_TRUE(oauth2->Oauth2) << c.grant;
    EXPECT_EQ(oauth2->Oauth2->GrantType, c.want) << c.grant;
    // No row names a client authentication, so this is the default. The complete example below
    // passes "header" and gets BASIC_AUTH_HEADER.
    EXPECT_EQ(oauth2->Oauth2->ClientAuthenticationType,
              types::OAuth2ClientAuthenticationType(types::OAuth2ClientAuthenticationType::BODY));
  }

  // The pairs cover each setting the reader takes from the list, plus `state`, which it passes
  // over. Comparing the complete struct shows that this extra key reaches no field, and the empty
  // logs show that it is not reported.
  auto full = reader.ToAuthenticationInput(ParseJson(R"({"type": "oauth2", "oauth2": [
      {"key": "authUrl", "value": "https://a"}, {"key": "accessTokenUrl", "value": "https://t"},
      {"key": "clientId", "value": "id"}, {"key": "clientSecret", "value": "cs"}, {"key": "scope", "value": "s"},
      {"key": "client_authentication", "value": "header"}, {"key": "username", "value": "u"},
      {"key": "password", "value": "p"}, {"key": "audience", "value": "aud"}, {"key": "state", "value": "ignored"}]})"));
  ASSERT_TRUE(full->Oauth2);
  types::OAuth2SettingsInput want;
  want.Provider = types::OAuth2Provider::OTHER;
  want.GrantType = G::AUTHORIZATION_CODE;
  want.RefreshPolicy = types::OAuth2TokenRefreshPolicy::PER_REQUEST;
  want.AuthorizationURL = "https://a";
  want.AccessTokenURL = "https://t";
  want.ClientID = "id";
  want.ClientSecret = "cs";
  want.Scope = "s";
  want.ClientAuthenticationType = types::OAuth2ClientAuthenticationType::BASIC_AUTH_HEADER;
  want.CodeChallengeMethod = types::OAuth2CodeChallengeMethod::SHA_256;
  want.Username = "u";
  want.Password = "p";
  want.Audience = "aud";
  EXPECT_EQ(*full->Oauth2, want);
  EXPECT_TRUE(dump.Logs.empty()) << PrintLogs(dump.Logs);
}

// The one step of a request converted alone, with the logs it gave.
struct Converted {
  std::shared_ptr<types::ScenarioInput> scenario;
  std::vector<Log> logs;
  // Needs a scenario with at least one step. Convert returns an empty result when the conversion
  // fails, so callers that loop over several requests check the scenario before calling this.
  const types::HTTPRequestInput& Step() const { return *scenario->Steps->front(); }
};

// Runs the conversion of a single request with a dump and a counter of its own, so generated
// identifiers start at "uuid-1" in each call. No folders are known here, and so no sort number is
// assigned.
Converted Convert(const std::string& request) {
  ParsedPostmanDump dump;
  const common::UUIDSource uuids = CountingUuids();
  PostmanDumpReader reader(dump, uuids);
  auto scenario = reader.ToScenarioInput(ParseJson(request));
  EXPECT_TRUE(scenario) << request;
  // The failure has been recorded by the line above; returning here avoids reading a scenario that
  // does not exist.
  if (!scenario) return {};
  EXPECT_TRUE((*scenario)->Steps && (*scenario)->Steps->size() == 1) << request;
  // The logs are copied out because the dump they were collected in ends with this function.
  return Converted{*scenario, dump.Logs};
}

// Path variables are replaced as plain text, one after the other and at each place they occur.
// With "a" before "ab", ":a" also matches the start of ":ab", which becomes "1b", and the second
// variable finds nothing left. An empty key is passed over, as the bare colon left of it would
// also match the one in "https:". Methods are compared exactly, so "post" becomes GET.
TEST(PostmanDumpReader, RequestValues) {
  struct Case {
    const char* request;
    std::string url;
    types::HTTPRequestMethod method;
  };
  using M = types::HTTPRequestMethod;
  const Case kCases[] = {
      {R"({"id": "r", "url": "https://h/:id/x/:id", "pathVariableData": [{"key": "id", "value": "7"}]})",
       "https://h/7/x/7", M::GET},
      {R"({"id": "r", "url": "", "pathVariableData": [{"key": "id", "value": "7"}]})", "https://", M::GET},
      {R"({"id": "r", "url": "https://h/:id", "pathVariableData": [{"key": "", "value": "7"}]})", "https://h/:id",
       M::GET},
      {R"({"id": "r", "url": "https://h/:a/:ab", "pathVariableData": [{"key": "a", "value": "1"},
          {"key": "ab", "value": "2"}]})",
       "https://h/1/1b", M::GET},  // applied in list order
      {R"({"id": "r", "url": "https://h/:id", "pathVariableData": {"id": "7"}})", "https://h/:id", M::GET},
      {R"({"id": "r", "method": "post"})", "https://", M::GET},
      {R"({"id": "r", "method": "POST"})", "https://", M::POST},
      {R"({"id": "r", "method": "OPTIONS"})", "https://", M::OPTIONS},
      {R"({"id": "r", "method": "TRACE"})", "https://", M::GET},
  };
  for (const Case& c : kCases) {
    Converted got = Convert(c.request);
    // Convert has already recorded the failure, so the remaining rows can still run.
    if (!got.scenario) continue;
    EXPECT_EQ(got.Step().URL, c.url) << c.request;
    EXPECT_EQ(got.Step().Method, c.method) << c.request;
    EXPECT_TRUE(got.logs.empty()) << c.request << "\n" << PrintLogs(got.logs);
  }
}

// The data mode chooses both the request type and the part of the body that is filled. Each block
// below converts one request of its own.
TEST(PostmanDumpReader, RequestBodies) {
  using T = types::HTTPRequestType;
  {
    Converted got = Convert(R"({"id": "r", "dataMode": "raw", "rawModeData": "<a>1</a>"})");
    EXPECT_EQ(got.Step().Type, T::JSON);
    EXPECT_EQ(got.Step().Body->JSON, "<a>1</a>");  // raw data is JSON whatever it holds
  }
  {
    // The mode asks for raw data and there is none, so the part is present and empty, not absent.
    Converted got = Convert(R"({"id": "r", "dataMode": "raw"})");
    EXPECT_EQ(got.Step().Body->JSON, "");
  }
  {
    Converted got = Convert(R"({"id": "r", "dataMode": "graphql",
        "graphqlModeData": {"query": "{ a }", "variables": {"n": 1}}})");
    EXPECT_EQ(got.Step().Type, T::GRAPHQL);
    EXPECT_EQ(got.Step().Body->GraphqlQuery, "{ a }");
    // The variables come as an object and are kept as its text, in the form in which the document
    // writes them.
    EXPECT_EQ(got.Step().Body->GraphqlVariables, R"({"n": 1})");
  }
  {
    // An object without the two keys gives two empty texts. The next block shows that a value
    // which is no object leaves the parts absent.
    Converted got = Convert(R"({"id": "r", "dataMode": "graphql", "graphqlModeData": {}})");
    EXPECT_EQ(got.Step().Body->GraphqlQuery, "");
    EXPECT_EQ(got.Step().Body->GraphqlVariables, "");
  }
  {
    Converted got = Convert(R"({"id": "r", "dataMode": "graphql", "graphqlModeData": "q"})");
    EXPECT_FALSE(got.Step().Body->GraphqlQuery);
  }
  // Both modes read the same list and differ in the resulting type. Of the five elements two
  // remain: a pair whose name and value are both empty is dropped, but one with only a value is
  // kept.
  for (const char* mode : {"params", "urlencoded"}) {
    Converted got = Convert(std::string(R"({"id": "r", "dataMode": ")") + mode + R"(", "data": [
        {"key": "a", "value": "1"}, {"key": "", "value": ""}, "x", {"key": "", "value": "v"}, {}]})");
    EXPECT_EQ(got.Step().Type, std::string(mode) == "params" ? T::FORMDATA : T::XWWWFORMURLENCODED);
    ASSERT_TRUE(got.Step().Body->Form) << mode;
    const auto& form = *got.Step().Body->Form;
    ASSERT_EQ(form.size(), 2u) << mode;
    EXPECT_EQ(form[0]->Name, "a");
    EXPECT_EQ(form[0]->Value, "1");
    EXPECT_TRUE(form[0]->Included);
    EXPECT_EQ(form[0]->Type, types::HTTPRequestFormFieldType(types::HTTPRequestFormFieldType::TEXT));
    EXPECT_EQ(form[1]->Name, "");
    EXPECT_EQ(form[1]->Value, "v");
    EXPECT_TRUE(got.logs.empty()) << PrintLogs(got.logs);  // non-objects are skipped silently
  }
  {
    // An object in place of the list leaves Form absent, while the mode is still recognised.
    Converted got = Convert(R"({"id": "r", "dataMode": "params", "data": {"a": 1}})");
    EXPECT_FALSE(got.Step().Body->Form);
  }
  // The modes are inserted as JSON values, hence the quotes inside the first two. "RAW" in
  // capitals is no mode, so the raw data is ignored, and the request still has a body object whose
  // parts are unset.
  for (const char* mode : {R"("file")", R"("RAW")", "null", "3"}) {
    Converted got = Convert(std::string(R"({"id": "r", "rawModeData": "x", "dataMode": )") + mode + "}");
    EXPECT_EQ(got.Step().Type, T::NONE) << mode;
    ASSERT_TRUE(got.Step().Body) << mode;
    EXPECT_FALSE(got.Step().Body->JSON) << mode;
  }
}

// Headers and parameters share the reading of pairs but not the switch: `enabled` set to false
// excludes a header and has no effect on a parameter.
TEST(PostmanDumpReader, RequestHeadersAndParams) {
  Converted got = Convert(R"({"id": "r",
      "headerData": [{"key": "A", "value": "1"}, {"key": "B", "value": "2", "enabled": false},
                     {"key": "C", "value": "3", "enabled": "no"}, {"key": "", "value": ""}, "x"],
      "queryParams": [{"key": "p", "value": "1", "enabled": false}, {"value": "only"}, 7]})");
  ASSERT_TRUE(got.Step().Headers);
  const auto& headers = *got.Step().Headers;
  // The pair with two empty texts and the plain string are left out, which leaves A, B and C.
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0]->Name, "A");
  EXPECT_TRUE(headers[0]->Included);
  EXPECT_EQ(headers[1]->Name, "B");
  EXPECT_FALSE(headers[1]->Included);
  EXPECT_TRUE(headers[2]->Included);  // only JSON false excludes
  ASSERT_TRUE(got.Step().Params);
  const auto& params = *got.Step().Params;
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0]->Name, "p");
  EXPECT_TRUE(params[0]->Included);  // parameters are always included
  EXPECT_EQ(params[1]->Name, "");
  EXPECT_EQ(params[1]->Value, "only");
  // An element that is no object is read twice (key, value), and each read logs.
  EXPECT_EQ(got.logs, (std::vector<Log>{Err(std::string(kNotObject) + "String"), Err(std::string(kNotObject) + "String"),
                                        Err(std::string(kNotObject) + "Number"),
                                        Err(std::string(kNotObject) + "Number")}));

  // An object in place of the list and a missing key both give an absent list.
  Converted none = Convert(R"({"id": "r", "headerData": {"key": "A"}})");
  EXPECT_FALSE(none.Step().Headers);
  EXPECT_FALSE(none.Step().Params);
}

// Shows where the remaining members of a request end up. The name goes to both the scenario and
// its step, while scripts and authentication belong to the step alone.
TEST(PostmanDumpReader, RequestIdentityScriptsFolderAndAuth) {
  Converted got = Convert(R"({"id": 12, "name": "Get", "folder": "f", "auth": {"type": "noauth"},
      "events": [{"listen": "prerequest", "script": {"exec": ["b"]}}, {"listen": "test", "script": {"exec": ["a"]}}]})");
  const auto& scenario = *got.scenario;
  EXPECT_EQ(scenario.Title, "Get");
  EXPECT_EQ(scenario.RefID, "12");
  EXPECT_EQ(scenario.Scope, types::ScenarioScope(types::ScenarioScope::WORKSPACE));
  EXPECT_EQ(scenario.ExternalFolderID, "f");
  // A sort number depends on the order list of the folder, which a request converted alone does
  // not have.
  EXPECT_FALSE(scenario.SortNumber);
  const auto& step = got.Step();
  EXPECT_EQ(step.Title, "Get");
  EXPECT_EQ(step.Index, 0);
  EXPECT_EQ(step.BeforeScript, "b");
  EXPECT_EQ(step.AfterScript, "a");
  // The request says that it uses no authentication, which is kept apart from NOT_SET, the result
  // for a request that says nothing.
  EXPECT_EQ(step.Authentication->Type, types::AuthenticationType::NO_AUTH);
  EXPECT_FALSE(step.ID);
  EXPECT_TRUE(got.logs.empty()) << PrintLogs(got.logs);

  // An empty name is replaced with a warning, whereas the null name further down is replaced
  // silently. An empty folder counts as no folder.
  Converted unnamed = Convert(R"({"name": "", "folder": ""})");
  EXPECT_EQ(unnamed.scenario->RefID, "uuid-1");
  EXPECT_EQ(unnamed.scenario->Title, "Unnamed Request");
  EXPECT_FALSE(unnamed.scenario->ExternalFolderID);
  EXPECT_EQ(unnamed.logs, (std::vector<Log>{
                              Warn("could not find `id` field for request, using random id 'uuid-1'"),
                              Warn("request name is empty, using default name 'Unnamed Request'"),
                          }));

  Converted silent = Convert(R"({"id": "r", "name": null})");
  EXPECT_EQ(silent.scenario->Title, "Unnamed Request");
  EXPECT_TRUE(silent.logs.empty());
}

// Even a request that is no object becomes a scenario with one step, made of defaults and a
// generated identifier.
TEST(PostmanDumpReader, RequestThatIsNoObjectGetsTheDefaults) {
  for (const char* request : {R"("text")", "null", "[1]"}) {
    Converted got = Convert(request);
    if (!got.scenario) continue;
    // The name each kind has in the messages; a list is reported as JSON.
    const std::string kind = std::string(request) == "null" ? "Null" : request[0] == '[' ? "JSON" : "String";
    const Log not_object = Err(std::string(kNotObject) + kind);
    // The entries follow the order in which the members are read, so reading them in another order
    // in the reader changes this list. Headers, parameters, scripts and authentication add none
    // here.
    EXPECT_EQ(got.logs, (std::vector<Log>{
                            not_object,  // id
                            Warn("could not find `id` field for request, using random id 'uuid-1'"),
                            not_object,  // name
                            not_object,  // url
                            not_object,  // dataMode
                            not_object,  // method
                            not_object,  // folder
                        }))
        << request << "\n"
        << PrintLogs(got.logs);
    EXPECT_EQ(got.scenario->RefID, "uuid-1");
    EXPECT_EQ(got.scenario->Title, "Unnamed Request");
    EXPECT_FALSE(got.scenario->ExternalFolderID);
    const auto& step = got.Step();
    EXPECT_EQ(step.URL, "https://");
    EXPECT_EQ(step.Type, types::HTTPRequestType::NONE);
    EXPECT_EQ(step.Method, types::HTTPRequestMethod::GET);
    EXPECT_FALSE(step.Headers);
    EXPECT_FALSE(step.Params);
    EXPECT_EQ(step.BeforeScript, "");
    EXPECT_EQ(step.AfterScript, "");
    ASSERT_TRUE(step.Body);
    EXPECT_EQ(step.Authentication->Type, types::AuthenticationType::NOT_SET);
  }
}

// Reads the complete sample dump and checks logs, environments, folders and scenarios against it.
// The expected values depend on the content of that file, so a change to either needs the other to
// follow.
TEST(PostmanDumpFixture, LogsAndRecords) {
  const common::UUIDSource uuids = CountingUuids();
  const std::string text = testing::ReadFileBytes(testing::FixturePath("postman-dump/dump.json"));
  ASSERT_FALSE(text.empty());
  // This value serves the shape check alone; the parse below reads the text again.
  const JsonValue document = ParseJson(text);
  ASSERT_TRUE(IsPostmanDump(document));
  ParsedPostmanDump dump = MustParse(text, uuids);

  // The order shows the course of the read: the root's variables, the folders, their places, the
  // requests, their places, and then the next collection. The generated identifiers follow the
  // same course, so the folder draws "uuid-1" and the request "uuid-2".
  EXPECT_EQ(dump.Logs,
            (std::vector<Log>{
                Err("could not parse variable node, error was: could not parse provided variable node. neither of "
                    "`key` or `value` fields come with a value"),
                Warn("folder name is empty, using default name 'Unnamed Folder'"),
                Warn("could not find `folderId` or `id` fields in the provided folder node, using random id 'uuid-1'"),
                Warn("could not find index of folder with id 'uuid-1' in parent folder with id 'f1'"),
                Warn("could not find parent folder with id 'nope' for folder with id 'f4'"),
                Warn("could not find index of folder with id 'f5' in parent folder with id 'f5'"),
                Warn("could not find `id` field for request, using random id 'uuid-2'"),
                Warn("request name is empty, using default name 'Unnamed Request'"),
                Err("could not find folder with id 'missing' for scenario at index '2'. scenario ref id was: uuid-2"),
                Err("could not find sort index of scenario with id 'r4' in folder with id 'c1'"),
                Err("unable to parse provided collection at index 1. error was: missing or empty collection name was "
                    "detected."),
            }))
      << PrintLogs(dump.Logs);

  ASSERT_EQ(dump.Environments.size(), 1u);
  const ParsedEnvironment& env = dump.Environments[0];
  EXPECT_EQ(env.ID, "env-1");
  EXPECT_EQ(env.Name, "Staging");
  ASSERT_EQ(env.Values.size(), 2u);
  EXPECT_TRUE(env.Values[0].Visible);
  EXPECT_EQ(env.Values[1].Name, "token");
  EXPECT_FALSE(env.Values[1].Visible);

  ASSERT_EQ(dump.Collections.size(), 1u);  // the second has no name
  const auto& folders = dump.Collections[0].Folders;
  struct WantFolder {
    std::string id;
    std::string name;
    std::optional<std::string> parent;
    std::optional<std::int64_t> sort;
    types::AuthenticationType auth;
  };
  using AT = types::AuthenticationType;
  // Parents are kept as written, even if they name nothing or the folder itself. No such folder
  // has a sort number, and neither has one that its parent does not list.
  const std::vector<WantFolder> kFolders = {
      {"c1", "Shop", std::nullopt, std::nullopt, AT::BEARER_TOKEN},
      {"f1", "Orders", "c1", 1000, AT::API_KEY},
      {"f2", "Unnamed Folder", "c1", 2000, AT::NOT_SET},
      {"uuid-1", "Archive", "f1", std::nullopt, AT::NOT_SET},
      {"f4", "Lost", "nope", std::nullopt, AT::NOT_SET},
      {"f5", "Loop", "f5", std::nullopt, AT::NOT_SET},  // its own parent passes through
  };
  // Both lists are indexed together below, so their lengths have to agree first.
  ASSERT_EQ(folders.size(), kFolders.size());
  for (std::size_t idx = 0; idx < kFolders.size(); ++idx) {
    const auto& got = *folders[idx];
    const auto& want = kFolders[idx];
    EXPECT_EQ(got.ExternalID, want.id) << idx;
    EXPECT_EQ(got.Name, want.name) << idx;
    EXPECT_EQ(got.ExternalParentID, want.parent) << idx;
    EXPECT_EQ(got.SortNumber, want.sort) << idx;
    EXPECT_EQ(got.Authentication->Type, want.auth) << idx;
  }
  const auto& root = *folders[0];
  // The folder list comes first and the request list is appended. That puts r1 in third place and
  // explains its sort number 3000 further down.
  EXPECT_EQ(root.Orders, (std::vector<std::string>{"f1", "f2", "r1"}));
  EXPECT_EQ(root.BeforeScript, "console.log('a');\n\nconsole.log('b');");
  EXPECT_EQ(root.AfterScript, "pm.test('ok');");
  EXPECT_EQ(root.Authentication->BearerToken->Token, "t0k");
  ASSERT_TRUE(root.Variables);
  ASSERT_EQ(root.Variables->size(), 2u);
  EXPECT_EQ((*root.Variables)[1]->Name, "k");
  EXPECT_EQ((*root.Variables)[1]->Value, "");
  EXPECT_EQ((*root.Variables)[1]->State, types::VariableState::EXCLUDED);
  EXPECT_EQ(*folders[1]->Authentication->APIKey,
            (types::APIKeyAuthenticationSettingsInput{"k3y", "X-Key", types::AuthenticationTokenSegment::HEADER}));
  // No folder with the identifier f3 exists, yet the entry keeps its place, so r2 stands second
  // and gets 2000. Leaving out unknown entries would shift the numbers of those behind them.
  EXPECT_EQ(folders[1]->Orders, (std::vector<std::string>{"f3", "r2"}));

  const auto& scenarios = dump.Collections[0].Scenarios;
  ASSERT_EQ(scenarios.size(), 4u);
  struct WantScenario {
    std::string ref;
    std::string title;
    std::string folder;
    std::optional<std::int64_t> sort;
    std::string url;
    types::HTTPRequestMethod method;
    types::HTTPRequestType type;
  };
  using M = types::HTTPRequestMethod;
  using T = types::HTTPRequestType;
  // The address of r1 shows a path variable filled in at two places. The unnamed request keeps a
  // reference to a folder that does not exist and so has no sort number.
  const std::vector<WantScenario> kScenarios = {
      {"r1", "Get order", "c1", 3000, "https://shop.example.com/orders/42/items/42", M::GET, T::JSON},
      {"r2", "Create order", "f1", 2000, "https://shop.example.com/orders", M::POST, T::FORMDATA},
      {"uuid-2", "Unnamed Request", "missing", std::nullopt, "https://shop.example.com/health", M::GET, T::NONE},
      {"r4", "Search", "c1", std::nullopt, "https://shop.example.com/graphql", M::POST, T::GRAPHQL},
  };
  for (std::size_t idx = 0; idx < kScenarios.size(); ++idx) {
    const auto& got = *scenarios[idx];
    const auto& want = kScenarios[idx];
    // A scenario that failed would carry an error here and lack the fields compared below.
    EXPECT_FALSE(got.Error) << idx;
    EXPECT_EQ(got.RefID, want.ref) << idx;
    EXPECT_EQ(got.Title, want.title) << idx;
    EXPECT_EQ(got.ExternalFolderID, want.folder) << idx;
    EXPECT_EQ(got.SortNumber, want.sort) << idx;
    // Protects the access to the first step, both here and in the checks after the loop.
    ASSERT_TRUE(got.Steps && got.Steps->size() == 1) << idx;
    const auto& step = *got.Steps->front();
    EXPECT_EQ(step.Title, want.title) << idx;
    EXPECT_EQ(step.URL, want.url) << idx;
    EXPECT_EQ(step.Method, want.method) << idx;
    EXPECT_EQ(step.Type, want.type) << idx;
  }
  EXPECT_EQ(scenarios[0]->Steps->front()->Body->JSON, R"({"a": 1})");
  const auto& r2 = *scenarios[1]->Steps->front();
  ASSERT_EQ(r2.Body->Form->size(), 1u);
  EXPECT_EQ(r2.Body->Form->front()->Name, "item");
  ASSERT_EQ(r2.Headers->size(), 2u);
  // The header that is switched off is still in the list, so the size above counts it.
  EXPECT_FALSE((*r2.Headers)[1]->Included);
  ASSERT_EQ(r2.Params->size(), 1u);
  EXPECT_EQ(r2.Params->front()->Value, "2");
  EXPECT_EQ(r2.Authentication->Type, types::AuthenticationType::OAUTH2);
  EXPECT_EQ(r2.Authentication->Oauth2->GrantType, types::OAuth2GrantType::AUTHORIZATION_CODE_WITH_PKCE);
  EXPECT_EQ(r2.Authentication->Oauth2->ClientID, "cid");
  EXPECT_EQ(scenarios[3]->Steps->front()->Body->GraphqlVariables, R"({"first": 10})");
}

}  // namespace
}  // namespace corvantis::parsers

namespace corvantis::parsers {
namespace {

// Text cut short anywhere, and nesting far deeper than any stack, read without a crash: the
// reader never recurses and every value ends at the end of the text.
TEST(PostmanDumpFixture, CutAndDeepInputsReadSafely) {
  // The same sample serves as input here, cut at many places, so the cuts fall into names, numbers
  // and nested values alike.
  const std::string text = testing::ReadFileBytes(testing::FixturePath("postman-dump/dump.json"));
  ASSERT_FALSE(text.empty());
  // Steps of seven keep the number of parses down and still spread the cuts over the whole text.
  for (std::size_t cut = 0; cut < text.size(); cut += 7) {
    auto dump = ParsePostmanDump(ParseJson(text.substr(0, cut)), CountingUuids());
    // A cut text may give an error or a dump, and both are accepted. If there is a dump, it has at
    // most the one collection that the full text yields.
    if (dump) {
      EXPECT_LE(dump->Collections.size(), 1u) << cut;
    }
  }
  // The nested lists stand in two places: as the authentication, where a list is no object and
  // gives NOT_SET, and as the header data, where the outer list is read and its single element
  // yields no header. The header list is therefore present and empty.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  auto dump = ParsePostmanDump(
      ParseJson(R"({"version": 1, "collections": [{"id": "c", "name": "C", "auth": )" + deep +
                R"(, "requests": [{"id": "r", "headerData": )" + deep + "}]}]}"),
      CountingUuids());
  ASSERT_TRUE(dump) << dump.error().Text();
  ASSERT_EQ(dump->Collections.size(), 1u);
  EXPECT_EQ(dump->Collections[0].Folders[0]->Authentication->Type, types::AuthenticationType::NOT_SET);
  ASSERT_EQ(dump->Collections[0].Scenarios.size(), 1u);
  // The one element of the outer list is a list, no object: its key and value each log.
  EXPECT_TRUE(dump->Collections[0].Scenarios[0]->Steps->front()->Headers->empty());
}

}  // namespace
}  // namespace corvantis::parsers

namespace corvantis::parsers {
namespace {

// What a streamed read handed over, kept as a whole for comparing with `ParsePostmanDump`.
struct Handed {
  std::vector<ParsedEnvironment> environments;
  std::vector<ParsedPostmanDumpCollection> collections;
  std::vector<std::string> calls;  // "E", "F<collection>", "S<collection>" in the order made
};

PostmanDumpSink Keep(Handed& handed) {
  // The callbacks keep a reference to `handed`, so it has to outlive the sink and the read that
  // uses it.
  PostmanDumpSink sink;
  sink.Environments = [&handed](std::vector<ParsedEnvironment> environments) {
    handed.calls.push_back("E");
    handed.environments = std::move(environments);
  };
  sink.Folders = [&handed](std::size_t collection, std::vector<std::shared_ptr<types::FolderInput>> folders) {
    handed.calls.push_back("F" + std::to_string(collection));
    // The index counts the collections handed over and not those in the document. In the
    // three-collection dump below the second cannot be read, so the third arrives with index 1.
    EXPECT_EQ(collection, handed.collections.size());
    handed.collections.emplace_back().Folders = std::move(folders);
  };
  sink.Scenario = [&handed](std::size_t collection, std::shared_ptr<types::ScenarioInput> scenario) {
    handed.calls.push_back("S" + std::to_string(collection));
    // Access with a range check: a scenario that arrives before the folders of its collection
    // throws instead of writing outside the list.
    handed.collections.at(collection).Scenarios.push_back(std::move(scenario));
  };
  return sink;
}

// The parts of the inputs that their records are made of, one line each.
std::vector<std::string> Lines(const std::vector<ParsedPostmanDumpCollection>& collections) {
  // Absent identifiers print as "-" and absent sort numbers as -1, which cannot be mistaken for a
  // real one, since those are multiples of 1000 starting at 1000.
  std::vector<std::string> lines;
  for (const auto& collection : collections) {
    for (const auto& folder : collection.Folders) {
      lines.push_back("folder " + folder->Name + " " + folder->ExternalID.value_or("-") + " < " +
                      folder->ExternalParentID.value_or("-") + " #" +
                      std::to_string(folder->SortNumber.value_or(-1)));
    }
    for (const auto& scenario : collection.Scenarios) {
      lines.push_back("scenario " + scenario->Title + " " + scenario->RefID.value_or("-") + " in " +
                      scenario->ExternalFolderID.value_or("-") + " #" +
                      std::to_string(scenario->SortNumber.value_or(-1)) + (scenario->Error ? " failed" : ""));
    }
  }
  return lines;
}

// Runs both reads on the same text and compares results, logs and the order of calls. The streamed
// read converts scenarios after the folders of the later collections, so equal logs mean that
// their order still follows the document and not the handover.
TEST(StreamPostmanDump, HandsOverWhatParsePostmanDumpKeeps) {
  const std::string text = testing::ReadFileBytes(testing::FixturePath("postman-dump/dump.json"));
  ASSERT_FALSE(text.empty());
  // The fixture, and a dump of three collections (the second unreadable) whose scenarios of the
  // first come after the folders of the last when streamed. Identifiers are drawn in one
  // collection at most, so that both reads draw them alike.
  const std::string doubled = R"({"version": 1, "environments": [null, "text"], "collections": [
    {"id": "a", "name": "A", "order": ["ra2", "ra1"], "folders": [{"id": "fa", "name": "FA", "folder": "fb"}],
     "requests": [{"id": "ra1", "name": "R1"}, {"id": "ra2", "name": "R2", "folder": "nope"}]},
    {"name": ""},
    {"id": "b", "name": "B", "folders_order": ["fb"], "folders": [{"id": "fb", "name": "FB", "order": ["rb"]}],
     "requests": [{"id": "rb", "name": "RB", "folder": "fb"}, {"id": "rc", "name": "RC", "folder": "fb"}]}]})";
  for (const std::string* input : {&text, &doubled}) {
    const ParsedPostmanDump parsed = MustParse(*input, CountingUuids());
    Handed handed;
    // Both reads get a fresh counter; sharing one would make the second read continue the
    // numbering and give different identifiers.
    auto logs = StreamPostmanDump(ParseJson(*input), Keep(handed), CountingUuids());
    ASSERT_TRUE(logs) << logs.error().Text();
    EXPECT_EQ(*logs, parsed.Logs) << PrintLogs(*logs);
    EXPECT_EQ(Lines(handed.collections), Lines(parsed.Collections));
    // The loop below indexes both lists, so a difference in size has to end the test first.
    ASSERT_EQ(handed.environments.size(), parsed.Environments.size());
    for (std::size_t idx = 0; idx < parsed.Environments.size(); ++idx) {
      EXPECT_EQ(handed.environments[idx].Name, parsed.Environments[idx].Name);
    }
    // Environments first, then the folders of every collection, then the scenarios.
    ASSERT_FALSE(handed.calls.empty());
    EXPECT_EQ(handed.calls.front(), "E");
    // From the first scenario call onwards nothing but scenario calls may follow, which proves
    // that no folders arrive late.
    const auto first_scenario = std::find_if(handed.calls.begin(), handed.calls.end(),
                                             [](const std::string& call) { return call[0] == 'S'; });
    EXPECT_TRUE(std::none_of(first_scenario, handed.calls.end(), [](const std::string& call) { return call[0] != 'S'; }));
    // The inputs handed over carry no order list: the reader kept those.
    for (const auto& collection : handed.collections) {
      for (const auto& folder : collection.Folders) EXPECT_FALSE(folder->Orders.has_value());
    }

    // Without logs the same is handed over, and no entry is made.
    Handed quiet;
    // The last argument switches logging off. The results are compared again, because skipping the
    // entries must not change what is converted or how it is placed.
    auto none = StreamPostmanDump(ParseJson(*input), Keep(quiet), CountingUuids(), false);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(Lines(quiet.collections), Lines(parsed.Collections));
  }
  // The sink has no callbacks here, so both errors have to be found before anything is handed
  // over.
  EXPECT_EQ(StreamPostmanDump(JsonValue(), {}).error().Text(), "input is nil");
  EXPECT_EQ(StreamPostmanDump(ParseJson(R"({"version": 1, "collections": []})"), {}).error().Text(),
            "no collections found");
}

// A dump of `count` folders in one parent cycle with one request in each, as a data dump whose
// folders loop might be.
std::string CycleDump(std::size_t count) {
  std::string folders, requests;
  for (std::size_t idx = 0; idx < count; ++idx) {
    const std::string id = std::to_string(idx);
    // A comma goes in front of each element but the first, which keeps the lists valid JSON for
    // any count above zero.
    if (idx > 0) {
      folders += ',';
      requests += ',';
    }
    // Each folder names the next one as its parent and the last names the first. For a count of 4
    // that is f0, f1, f2, f3 and back to f0, so following parents upwards never reaches the root.
    folders += R"({"id": "f)" + id + R"(", "name": "n", "folder": "f)" + std::to_string((idx + 1) % count) + R"("})";
    requests += R"({"id": "r)" + id + R"(", "name": "r", "folder": "f)" + id + R"(", "url": "http://a"})";
  }
  return R"({"version": 1, "collections": [{"id": "c", "name": "C", "folders": [)" + folders + R"(], "requests": [)" +
         requests + "]}]}";
}

// The reader keeps no input it handed over: when each scenario is handed over, no input handed
// over before it is still alive, for a small dump and a large one alike.
TEST(StreamPostmanDump, HoldsNoInputItHandedOver) {
  for (const std::size_t count : {std::size_t{4}, std::size_t{3000}}) {
    // Weak pointers watch the inputs without owning them. Each expires when its last owner is
    // gone, so one that has not expired shows that somebody still holds the input.
    std::vector<std::weak_ptr<void>> handed;
    std::size_t most_alive = 0;
    std::size_t scenarios = 0;
    const auto alive = [&handed] {
      return static_cast<std::size_t>(
          std::count_if(handed.begin(), handed.end(), [](const auto& input) { return !input.expired(); }));
    };
    PostmanDumpSink sink;
    sink.Folders = [&](std::size_t, std::vector<std::shared_ptr<types::FolderInput>> folders) {
      // The count is taken before the new inputs are recorded. They are alive during the call
      // through the parameter, and recording them first would always count them.
      most_alive = std::max(most_alive, alive());
      for (const auto& folder : folders) handed.push_back(folder);
    };
    sink.Scenario = [&](std::size_t, std::shared_ptr<types::ScenarioInput> scenario) {
      // Here the folders count as well: if the reader kept its folder inputs to place scenarios,
      // they would show up as alive at the first scenario. The check walks through everything
      // recorded so far, so the test's work grows with the square of `count`.
      most_alive = std::max(most_alive, alive());
      handed.push_back(scenario);
      ++scenarios;
    };
    auto logs = StreamPostmanDump(ParseJson(CycleDump(count)), sink, CountingUuids(), false);
    ASSERT_TRUE(logs) << logs.error().Text();
    // Without this a read that handed over nothing would pass, since there would be nothing alive
    // to find.
    EXPECT_EQ(scenarios, count);
    EXPECT_EQ(most_alive, 0u) << count;
    // After the read has returned, nothing else may hold an input either.
    EXPECT_EQ(alive(), 0u) << count;
  }
}

// A folder whose order list is long places every child by the first place of its identifier in
// the list, as a short one does.
TEST(ParsePostmanDump, LongOrderListsPlaceEveryChild) {
  // Requests and folders alternate in the order list, so child idx has its request at place 2 *
  // idx and its folder right behind it. For idx 3 that gives 7000 for the request and 8000 for the
  // folder.
  constexpr std::size_t kChildren = 40;
  std::string order, folders, requests;
  for (std::size_t idx = 0; idx < kChildren; ++idx) {
    const std::string id = std::to_string(idx);
    // The trailing comma is intended; the two entries added after the loop complete the list.
    order += R"("r)" + id + R"(", "f)" + id + R"(", )";
    folders += std::string(idx > 0 ? "," : "") + R"({"id": "f)" + id + R"(", "name": "F"})";
    requests += std::string(idx > 0 ? "," : "") + R"({"id": "r)" + id + R"(", "name": "R"})";
  }
  // "r0" appears a second time at place 80. The first place must win and keep it at 1000, while
  // taking the last would give 81000. "missing" names no child, which is not reported.
  order += R"("r0", "missing")";
  // This request is not in the order list, so it gets no sort number and causes the one expected
  // log entry.
  requests += R"(, {"id": "absent", "name": "R"})";
  ParsedPostmanDump dump = MustParse(OneCollection(R"("order": [)" + order + R"(], "folders": [)" + folders +
                                                   R"(], "requests": [)" + requests + "]"),
                                     CountingUuids());
  ASSERT_EQ(dump.Collections.size(), 1u);
  const auto& collection = dump.Collections[0];
  // The extra folder is the root, and the extra scenario is the unlisted request at the end.
  ASSERT_EQ(collection.Folders.size(), kChildren + 1);
  ASSERT_EQ(collection.Scenarios.size(), kChildren + 1);
  for (std::size_t idx = 0; idx < kChildren; ++idx) {
    EXPECT_EQ(collection.Scenarios[idx]->SortNumber, static_cast<std::int64_t>(2 * idx + 1) * 1000) << idx;
    // The index is shifted by one because the root stands first in the folder list.
    EXPECT_EQ(collection.Folders[idx + 1]->SortNumber, static_cast<std::int64_t>(2 * idx + 2) * 1000) << idx;
  }
  EXPECT_FALSE(collection.Scenarios.back()->SortNumber.has_value());
  EXPECT_EQ(dump.Logs, (std::vector<Log>{Err("could not find sort index of scenario with id 'absent' in folder with id 'c'")}))
      << PrintLogs(dump.Logs);
}

}  // namespace
}  // namespace corvantis::parsers

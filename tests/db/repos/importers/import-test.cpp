/*
 * Checks the import facade, which takes a file name and bytes, stores a copy of the upload, works
 * out the format and passes the text to the matching importer. The copy comes first, so rejected
 * files leave one too, and a failed upload is logged without stopping the conversion. Environment
 * files are recognised by content before the extension counts; other files need a known extension
 * and then a content match. Parse returns the records in its result, while ParseInto hands them to
 * a callback one at a time. The remaining tests cover the key and extension helpers and a corpus
 * of sample files.
 */
#include "db/repos/importers/import.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/json-writer.hpp"
#include "db/repos/importers/environment-importer.hpp"
#include "db/repos/importers/folder-importer.hpp"
#include "db/repos/importers/global-importer-repo.hpp"
#include "db/repos/importers/scenario-importer.hpp"
#include "support/e2e.hpp"
#include "support/importer.hpp"
#include "support/paths.hpp"
#include "support/scrambler.hpp"
#include "support/unique-id-range.hpp"
#include "types/environment.hpp"
#include "types/global.hpp"
#include "types/scenario.hpp"

namespace corvantis::db::repos {
namespace {

class ImportKeyTest : public testing::WithTestScrambler {};

TEST_F(ImportKeyTest, CopiesAreKeyedByWorkspaceTimeAndName) {
  EXPECT_EQ(ImportBucket("local"), "corvantis-disk.local");
  // The key shows the workspace as String() gives it, so the expected keys take it from the same
  // call instead of spelling it out.
  const std::string zero = types::ID("0").String();
  struct Case {
    types::Time now;
    std::string name;
    std::string want;
  };
  // FromUnix takes seconds, nanoseconds and an offset in seconds. The first case has an offset of
  // two hours and still reads 05:06:07; its 250000000 nanoseconds shrink to .25, one nanosecond
  // keeps nine digits, and zero leaves no fraction. A segment that is exactly "." or ".." becomes
  // "_", so "./..x/.y" turns into "_/..x/.y", which after the "__" separator shows as three
  // underscores.
  const Case kCases[] = {
      // The time is shown in UTC whatever its own offset; the fraction loses its trailing zeros.
      {types::Time::FromUnix(1772600767, 250000000, 7200), "in.json",
       "/workspaces/" + zero + "/imports/2026-03-04 05:06:07.25 +0000 UTC__in.json"},
      {types::Time::FromUnix(1772600767, 0, 0), "sub/x.yaml",
       "/workspaces/" + zero + "/imports/2026-03-04 05:06:07 +0000 UTC__sub/x.yaml"},
      {types::Time::FromUnix(1772600767, 1, 0), "a",
       "/workspaces/" + zero + "/imports/2026-03-04 05:06:07.000000001 +0000 UTC__a"},
      // Dot segments cannot climb out of the imports folder; dots inside a segment stay.
      {types::Time::FromUnix(1772600767, 0, 0), "a/../../x.json",
       "/workspaces/" + zero + "/imports/2026-03-04 05:06:07 +0000 UTC__a/_/_/x.json"},
      {types::Time::FromUnix(1772600767, 0, 0), "./..x/.y",
       "/workspaces/" + zero + "/imports/2026-03-04 05:06:07 +0000 UTC___/..x/.y"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ImportKey(types::ID("0"), c.now, c.name), c.want) << c.name;
}

TEST(FileExtension, TakesTheTextFromTheLastDotUnlessASlashFollows) {
  // A backslash does not count as a slash, so "dir.d\input" has the extension ".d\input". Letter
  // case is kept, and a trailing dot is an extension of its own, different from having none.
  const std::map<std::string, std::string> kCases = {
      {"in.json", ".json"},  {"a.b/c", ""},   {"dir.d\\input", ".d\\input"}, {"noext", ""},
      {"x.tar.gz", ".gz"},   {"a/b.YAML", ".YAML"}, {"trailing.", "."},     {"", ""},
  };
  for (const auto& [name, want] : kCases) EXPECT_EQ(FileExtension(name), want) << name;
}

class ImportRepoTest : public testing::WithTestScrambler {
 protected:
  testing::TestGraph graph_ = testing::NewTestGraph();
  ImportRepo& facade() { return *graph_.components.Facade; }

  // Folds both outcomes into one string, the type's name or the error's text, so a table of cases
  // can hold either as its want.
  std::string TypeOf(const std::string& bytes, const std::string& name) {
    auto type = facade().toFileType(bytes, name);
    return type ? std::string(type->String()) : type.error().Text();
  }
};

constexpr const char* kPostmanSchema = "https://schema.getpostman.com/json/collection/v2.1.0/collection.json";

TEST_F(ImportRepoTest, ToFileTypeByExtensionThenContent) {
  const std::string postman = std::string(R"({"info": {"name": "c", "schema": ")") + kPostmanSchema + R"("}, "item": []})";
  const std::string soapui =
      R"(<?xml version="1.0"?><con:soapui-project xmlns:con="http://eviware.com/soapui/config" name="p"/>)";
  struct Case {
    std::string name;
    std::string bytes;
    std::string want;
  };
  // The order of the tests decides the mixed cases. The extension comes first and is matched by
  // case, so .JSON is refused before its content matters. OpenAPI is tried before Swagger, so a
  // file that mentions both is OPEN_API. The presence of the openapi key is enough, even when its
  // value is null. In the quoted fallback "2.0" matches as a string but not as the number 2.0.
  const std::vector<Case> kCases = {
      {"a.JSON", "{}",
       "VALIDATION_INVALID_INPUT: unsupported file type '.JSON'. please provide a file with one of "
       "[.yaml .yml .json .xml] extensions"},
      {"noext", "{}",
       "VALIDATION_INVALID_INPUT: unsupported file type ''. please provide a file with one of "
       "[.yaml .yml .json .xml] extensions"},
      // YAML is told apart by its raw text only.
      {"a.yaml", "info:\n  description: swagger\nversion: 2.0\n", "SWAGGER"},
      {"a.yml", "openapi: 3.0.0\n", "OPEN_API"},
      {"a.yaml", "openapi: 3.0.0\ninfo: {description: swagger 3}\n", "OPEN_API"},
      {"a.yaml", "Swagger: \"2.0\"\n",
       "VALIDATION_INVALID_INPUT: unable to identify type of the provided file called 'a.yaml'"},
      // JSON and XML go through the same content tests.
      {"a.json", R"({"openapi": "3.0.0", "swagger": "2.0"})", "OPEN_API"},
      {"a.json", R"({"openapi": null})", "OPEN_API"},
      {"project.json", soapui, "SOAPUI_COLLECTION"},
      {"collection.xml", postman, "POSTMAN_COLLECTION"},
      {"a.json", R"({"name": "g", "values": [], "_postman_variable_scope": "globals"})", "POSTMAN_GLOBAL"},
      // Nothing recognised, but "swagger" and "2.0" stand in quotes somewhere.
      {"a.json", R"({"kind": "swagger", "v": "2.0"})", "SWAGGER"},
      {"a.json", R"({"kind": "swagger", "v": 2.0})",
       "VALIDATION_INVALID_INPUT: unable to identify type of the provided file called 'a.json'"},
      {"e.json", "", "VALIDATION_INVALID_INPUT: unable to identify type of the provided file called 'e.json'"},
      // The file name is an argument of the message, never its format.
      {"%s%d.json", "[]", "VALIDATION_INVALID_INPUT: unable to identify type of the provided file called '%s%d.json'"},
  };
  for (const auto& c : kCases) EXPECT_EQ(TypeOf(c.bytes, c.name), c.want) << c.name << ": " << c.bytes;
}

TEST_F(ImportRepoTest, EveryParseStoresOneCopyBeforeRecognition) {
  const std::string zero = types::ID("0").String();
  // Text of no known format still has to leave a copy, which shows that storing does not wait for
  // recognition.
  auto rejected = facade().Parse("in.json", "not json");
  ASSERT_FALSE(rejected);
  auto converted = facade().Parse("a/../../x.json", testing::ReadFileBytes(testing::FixturePath("postman/globals.json")));
  ASSERT_TRUE(converted) << converted.error().Text();

  const auto objects = graph_.store->Objects();
  // Two calls give exactly two objects, in call order. Parse is given no workspace, so both lie
  // under workspace 0. The expected keys contain a literal time, so the facade's clock has to
  // stand still here.
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].bucket, "corvantis-disk.local");
  EXPECT_EQ(objects[0].key, "/workspaces/" + zero + "/imports/2026-03-04 05:06:07.25 +0000 UTC__in.json");
  EXPECT_EQ(objects[0].bytes, "not json");
  EXPECT_EQ(objects[1].key, "/workspaces/" + zero + "/imports/2026-03-04 05:06:07.25 +0000 UTC__a/_/_/x.json");
}

// The bucket comes from the environment the facade was given, whatever the process settings say.
TEST_F(ImportRepoTest, CopiesGoToTheBucketOfTheGivenEnvironment) {
  const lumatrove::Components& c = graph_.components;
  for (const std::string environment : {"qa", ""}) {
    // Every round has a store and a facade of its own, so the single object found must come from
    // this environment. The importers are shared with the graph, since the bucket does not depend
    // on them.
    auto store = std::make_shared<testing::MemoryObjectStore>();
    auto facade = NewImportRepo(c.ScenarioImporter, c.EnvironmentImporter, c.GlobalImporter, store, *graph_.logs,
                                environment);
    // A rejected file is enough, because its copy is stored anyway.
    ASSERT_FALSE(facade->Parse("in.json", "not json"));
    const auto objects = store->Objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].bucket, "corvantis-disk." + environment);
  }
}

TEST_F(ImportRepoTest, AFailedUploadIsLoggedAndTheFileStillConverts) {
  graph_.store->FailWith("no credentials");
  const std::string bytes = testing::ReadFileBytes(testing::FixturePath("postman/globals.json"));
  auto result = facade().Parse("globals.json", bytes);
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ((*result)->Type, types::ImportFileType::POSTMAN_GLOBAL);
  EXPECT_FALSE((*result)->Records->empty());

  // The loop passes over unrelated events, so without this flag the test would succeed even if
  // nothing had been logged about the upload.
  bool logged = false;
  for (const auto& event : graph_.logs->Events()) {
    if (event.message != "unable to persist import file") continue;
    logged = true;
    EXPECT_EQ(event.level, core::logger::Level::kError);
    // An ASSERT guards the access to the first field, which must carry the store's own error text.
    ASSERT_FALSE(event.fields.empty());
    EXPECT_EQ(event.fields[0].value, "no credentials");
  }
  EXPECT_TRUE(logged);
}

TEST_F(ImportRepoTest, AnEnvironmentFileIsReadWhateverItsNameAndBehindAByteOrderMark) {
  const std::string bytes = testing::ReadFileBytes(testing::FixturePath("postman/environment.json"));
  ASSERT_FALSE(bytes.empty());
  // By extension alone "env.txt" and "env" would be refused; they get through because the content
  // is tested for an environment first.
  for (const std::string name : {"env.json", "env.txt", "env"}) {
    auto result = facade().Parse(name, bytes);
    ASSERT_TRUE(result) << name << ": " << result.error().Text();
    EXPECT_EQ((*result)->Type, types::ImportFileType::POSTMAN_ENVIRONMENT) << name;
  }
  // The three mark bytes are passed over for reading.
  auto with_mark = facade().Parse("env.txt", "\xEF\xBB\xBF" + bytes);
  ASSERT_TRUE(with_mark) << with_mark.error().Text();
  EXPECT_EQ((*with_mark)->Type, types::ImportFileType::POSTMAN_ENVIRONMENT);
  // The stored copy keeps the bytes as they came.
  EXPECT_EQ(graph_.store->Objects().back().bytes, "\xEF\xBB\xBF" + bytes);
}

// The record types and names of a result, in order, for comparing results whose identifiers differ.
std::vector<std::string> Shape(const types::ImportResult& result) {
  std::vector<std::string> shape{std::string(result.Type.String())};
  // Records is read without a check, so Shape is for results that have a list; a result without
  // one must not be passed in.
  for (const auto& record : *result.Records) {
    std::string line = std::string(record->Type.String()) + " " + std::string(record->Status.String());
    if (record->Environment) line += " " + record->Environment->Name;
    if (record->Global) line += " " + record->Global->Name;
    shape.push_back(line);
  }
  return shape;
}

TEST_F(ImportRepoTest, EnvironmentAndGlobalsFilesGiveTheirImportersDocuments) {
  const std::string environment = testing::ReadFileBytes(testing::FixturePath("postman/environment.json"));
  const std::string globals = testing::ReadFileBytes(testing::FixturePath("postman/globals.json"));
  auto via_facade = facade().Parse("environment.json", environment);
  // Identifiers are drawn anew for each parse, so the two results are compared by shape and not
  // field by field.
  auto direct = graph_.components.EnvironmentImporter->Parse(environment);
  ASSERT_TRUE(via_facade && direct);
  EXPECT_EQ(Shape(**via_facade), Shape(**direct));

  auto globals_via_facade = facade().Parse("globals.json", globals);
  auto globals_direct = graph_.components.GlobalImporter->Parse(globals);
  ASSERT_TRUE(globals_via_facade && globals_direct);
  EXPECT_EQ(Shape(**globals_via_facade), Shape(**globals_direct));
  EXPECT_EQ((*globals_via_facade)->Type, types::ImportFileType::POSTMAN_GLOBAL);
}

TEST_F(ImportRepoTest, ReaderFailuresComeBackUnchanged) {
  const std::string broken_collection =
      std::string(R"({"info": {"name": "c", "schema": ")") + kPostmanSchema + R"("}, "item": [{}]})";
  // Both files are recognised and then fail in their reader: the first has an item that is neither
  // a request nor a folder, the second lists no collections. The reader's text must arrive as it
  // is, without the file name or a validation prefix added by the facade.
  const std::map<std::string, std::string> kCases = {
      {broken_collection, "INTERNAL_SERVER_ERROR: an internal error occured"},
      {R"({"version": 1, "collections": []})", "no collections found"},
  };
  for (const auto& [bytes, want] : kCases) {
    auto result = facade().Parse("in.json", bytes);
    ASSERT_FALSE(result) << bytes;
    EXPECT_EQ(result.error().Text(), want);
  }
}

TEST_F(ImportRepoTest, AFileWhoseIdentifiersCannotAllBeDistinctIsRejected) {
  const std::string collection = std::string(R"({"info": {"name": "c", "schema": ")") + kPostmanSchema +
                                 R"("}, "item": [{"name": "a", "item": []}, {"name": "b", "item": []},
                                                 {"name": "c", "item": []}]})";
  // Leaves the numbers 1 and 2 for three folders until the end of the test. One folder cannot get
  // a number of its own, so the whole file is refused instead of two folders sharing one.
  testing::ScopedUniqueIDRange two_folder_identifiers(1, 2);
  auto result = facade().Parse("many%s.json", collection);
  ASSERT_FALSE(result);
  // The %s in the file name must come out as typed, which shows that the name is not used as a
  // format.
  EXPECT_EQ(result.error().Text(),
            "VALIDATION_INVALID_INPUT: too many records in 'many%s.json' to give each a unique identifier");
  EXPECT_TRUE(common::IsExposedError(result.error()));
}

// The document a result is written as, its identifiers and times masked.
std::string Masked(const types::ImportResult& result) {
  auto text = common::ToJson(result, {2, true});
  // A failed write is returned as text, so it appears in the comparison instead of passing for a
  // document.
  return text ? testing::MaskOutput(*text) : "write failed: " + text.error().Text();
}

TEST_F(ImportRepoTest, RecordsHandedOverAsTheyAreMadeAreThoseParseKeeps) {
  const char* kFixtures[] = {
      "postman/collection-v2.1.json", "postman/collection-v2.0.json", "postman-dump/dump.json",
      "corvantis/workspace.json",     "insomnia/export.json",         "openapi3/petstore.yaml",
      "swagger2/users.json",          "soapui/project.xml",           "postman-environment/environment.json",
      "postman-globals/globals.json", "postman-globals/globals-empty.json",
  };
  for (const char* fixture : kFixtures) {
    SCOPED_TRACE(fixture);
    const std::string bytes = testing::ReadFileBytes(testing::FixturePath(fixture));
    auto kept = facade().Parse(fixture, bytes);
    ASSERT_TRUE(kept && *kept);
    std::vector<std::shared_ptr<types::ImportRecord>> handed;
    // The reader may empty the string it is given, so it gets a copy; bytes stays whole for the
    // parse above and the next checks.
    std::string owned = bytes;
    common::DroppableText text(owned);
    // Records reach the callback in the order they are made, and the callback takes ownership of
    // each one.
    auto streamed = facade().ParseInto(fixture, text, [&](std::shared_ptr<types::ImportRecord> record) {
      handed.push_back(std::move(record));
    });
    ASSERT_TRUE(streamed && *streamed);
    // The API description readers let go of the text once its tree is read; the others keep it.
    const bool description = (*kept)->Type == types::ImportFileType::OPEN_API || (*kept)->Type == types::ImportFileType::SWAGGER;
    // When the text is dropped, both the string behind it and the view go empty; for the other
    // formats both keep their content.
    EXPECT_EQ(owned.empty(), description);
    EXPECT_EQ(text.View().empty(), description);
    EXPECT_EQ((*streamed)->Type, (*kept)->Type);
    // Whether a record list exists at all must agree between the two calls, even though streaming
    // leaves the list empty.
    ASSERT_EQ((*streamed)->Records.has_value(), (*kept)->Records.has_value());
    if ((*streamed)->Records) {
      EXPECT_TRUE((*streamed)->Records->empty());
    }
    // Puts the handed records back into the streamed result, in their order, so that it can be
    // compared with the one from Parse as a whole document. A missing list stays missing and is
    // not replaced by an empty one.
    types::ImportResult joined;
    joined.Type = (*streamed)->Type;
    joined.Records = (*streamed)->Records;
    if (joined.Records) *joined.Records = handed;
    EXPECT_EQ(Masked(joined), Masked(**kept));
  }
}

TEST_F(ImportRepoTest, ACollectionThatBreaksAfterItsFirstRequestFailsAfterHandingItsRecordOver) {
  // The first item is a complete request and the second is empty, so the failure comes after one
  // record has already been made.
  const std::string collection = std::string(R"({"info": {"name": "c", "schema": ")") + kPostmanSchema +
                                 R"("}, "item": [{"name": "first", "request": {"method": "GET", "url": "a.test"}},
                                                 {}]})";
  std::vector<std::string> handed;
  common::DroppableText text = common::DroppableText::Kept(collection);
  // Records already handed over are not taken back when a later item fails. A caller of ParseInto
  // therefore has to look at the result before relying on what its callback collected.
  auto result = facade().ParseInto("in.json", text, [&](std::shared_ptr<types::ImportRecord> record) {
    handed.push_back(record->Scenario ? record->Scenario->Title : "not a scenario");
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(), "INTERNAL_SERVER_ERROR: an internal error occured");
  EXPECT_EQ(handed, std::vector<std::string>{"first"});
}

// Every real file of the corpus is recognised as its folder's format, except empty files and
// those listed with the reason they are not.
TEST_F(ImportRepoTest, CorpusFilesAreRecognisedAsTheirFoldersFormat) {
  const std::map<std::string, std::string> kFolders = {
      {"insomnia-v4", "INSOMNIA_COLLECTION"}, {"openapi3", "OPEN_API"},
      {"postman-environment", "POSTMAN_ENVIRONMENT"}, {"postman-globals", "POSTMAN_GLOBAL"},
      {"postman-v2.0", "POSTMAN_COLLECTION"}, {"postman-v2.1", "POSTMAN_COLLECTION"},
      {"soapui", "SOAPUI_COLLECTION"}, {"swagger2", "SWAGGER"},
  };
  // The texts are reasons for the reader; the code looks up the keys alone, which are the folder
  // and file name joined by a slash.
  const std::map<std::string, std::string> kNotRecognised = {
      {"insomnia-v4/bruno-malformed.insomnia.json", "not JSON"},
      {"insomnia-v4/kong-smoke-oauth.insomnia_v4.yaml", "YAML reaches only the Swagger and OpenAPI readers"},
      {"postman-environment/newman.utf16-le-encoding-in-env.postman_environment.json", "UTF-16 is not transcoded"},
      {"postman-globals/newman.bare-array.postman_globals.json", "a bare array is no globals document"},
      {"postman-v2.1/bruno.postman-v21-wrapped.json", "the collection stands under a \"collection\" envelope"},
  };
  if (!std::filesystem::is_directory(testing::CorpusPath(""))) GTEST_SKIP() << "no corpus";
  for (const auto& [folder, want] : kFolders) {
    for (const auto& entry : std::filesystem::directory_iterator(testing::CorpusPath(folder))) {
      if (!testing::IsCorpusInput(entry) || entry.path().extension() == ".md") continue;
      const std::string name = folder + "/" + entry.path().filename().string();
      std::string bytes = testing::ReadFileBytes(entry.path().string());
      // Parse copes with a byte order mark itself, but the two recognisers are called directly
      // here, so the mark is taken off first.
      if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
      std::string got;
      // Same order as in Parse: the environment test runs before the type is worked out from name
      // and content.
      if (graph_.components.EnvironmentImporter->IsEnvironmentFile(bytes).second) {
        got = "POSTMAN_ENVIRONMENT";
      } else {
        got = TypeOf(bytes, name);
      }
      if (kNotRecognised.count(name) != 0 || bytes.empty()) {
        // Listed and empty files must not match their folder's format. An entry that has become
        // outdated therefore fails here and has to be removed, so the list cannot hide files that
        // are read well.
        EXPECT_NE(got, want) << name << " is now recognised: drop it from the list";
      } else {
        EXPECT_EQ(got, want) << name;
      }
    }
  }
}

}  // namespace
}  // namespace corvantis::db::repos

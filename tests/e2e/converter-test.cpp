// The converter as a user runs it: the built binary, started as a child process in a fresh folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cfg/cfg.hpp"
#include "support/e2e.hpp"
#include "support/golden.hpp"
#include "support/listener.hpp"
#include "support/paths.hpp"
#include "support/zip.hpp"
#include "types/id.hpp"

namespace corvantis {
namespace {

using testing::ConverterSandbox;
using testing::OutputName;
using testing::RunOptions;
using testing::RunResult;

// The fixtures most tests here convert, and the goldens of their outputs.
constexpr const char* kEnvironment = "postman-environment/environment.json";
constexpr const char* kEnvironmentGolden = "postman-environment/environment.golden.json";
constexpr const char* kGlobals = "postman-globals/globals.json";
constexpr const char* kGlobalsGolden = "postman-globals/globals.golden.json";
// A globals export that yields no records: zipped alone it gives the null-records document below,
// not an empty list.
constexpr const char* kGlobalsEmpty = "postman-globals/globals-empty.json";

// Compared byte for byte with the output, so the two-space indentation, the null in place of an
// empty list and the lack of a final line break all count.
constexpr std::string_view kNullRecords = "{\n  \"records\": null,\n  \"type\": \"\"\n}";
// Ends in a line break, not in '}', so it cannot pass for a finished document when the concurrent
// test looks at the last character.
constexpr std::string_view kOlderOutput = "an older output, longer than nothing\n";

std::string Fixture(const std::string& relative) { return testing::ReadFileBytes(testing::FixturePath(relative)); }

// umask() can only report the old mask by setting a new one, so the mask is cleared and put back
// at once. The mask belongs to the whole process: a file another thread creates between the two
// calls would get wider permissions, so call this only while no other thread creates files.
mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Every non-empty identifier value of `value`, in document order.
void CollectIdentifiers(const nlohmann::json& value, std::vector<std::string>& ids) {
  // Only string values under these keys are collected. A value of another kind under one of them
  // is searched like any other member.
  static const std::set<std::string> kKeys{"id", "workspaceId", "globalId", "environmentId", "parentId"};
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (kKeys.count(key) != 0 && member.is_string()) {
        // An empty string marks a reference that is not set; counting it would add one to the
        // number of distinct identifiers and then fail to decode as a number.
        if (!member.get<std::string>().empty()) ids.push_back(member.get<std::string>());
      } else {
        CollectIdentifiers(member, ids);
      }
    }
  } else if (value.is_array()) {
    for (const auto& element : value) CollectIdentifiers(element, ids);
  }
}

// Each record of an output document, written alone and masked: records compare across runs
// whatever identifiers they drew.
std::vector<std::string> MaskedRecords(const std::string& document) {
  // ordered_json keeps the members in the order of the text, so a record dumped again still shows
  // a changed member order. With exceptions off, text that is no JSON gives a discarded value
  // instead of a throw.
  const auto parsed = nlohmann::ordered_json::parse(document, nullptr, false);
  std::vector<std::string> records;
  // A document that is broken or has null records gives an empty list, not a failure. Two empty
  // lists compare equal, so callers check the size or emptiness of what they expect first.
  if (parsed.is_discarded() || !parsed.contains("records") || !parsed["records"].is_array()) return records;
  for (const auto& record : parsed["records"]) records.push_back(testing::MaskOutput(record.dump(2)));
  return records;
}

// Tests that run the binary as a child process. The identifier settings made in SetUp reach only
// the test process, where DecodeID needs them; the child configures itself from its own
// environment.
class ConverterE2e : public ::testing::Test {
 protected:
  // The scrambler of the binary: the settings' built-in values.
  void SetUp() override {
    // Must agree with the settings the child runs under: with another prime, modulus or random
    // value, DecodeID would not give back the numbers the child encoded.
    const cfg::Config& defaults = cfg::Current();
    types::Configure(defaults.OptimusPrime, defaults.OptimusMod, defaults.OptimusRandom);
  }

  // The output of `fixture` converted alone, under the name `name`.
  static std::string ConvertedAlone(const std::string& fixture, const std::string& name) {
    ConverterSandbox sandbox;
    sandbox.CopyFixture(fixture, name);
    // The sandbox is local, so its output is read before the function returns. A missing output
    // becomes "", which MaskedRecords turns into an empty list.
    testing::ExpectSuccess(sandbox.Convert(name));
    return sandbox.Output(name).value_or("");
  }
};

// Each case converts the same input twice in one sandbox: the first run is checked for form,
// golden, file mode and identifiers, the second for replacing the file with the same content under
// new identifiers.
TEST_F(ConverterE2e, SingleFilesConvert) {
  struct Case {
    std::string fixture;
    std::string name;  // as typed on the command line
    std::string type;
    // For the environment fixture this is 3 GLOBAL records + 3 values + 1 ENVIRONMENT record = 7;
    // the globals fixture has 2 records and no values, hence 2.
    std::size_t identifiers;  // distinct identifiers in the document
    std::string golden;
  };
  const Case kCases[] = {
      // Three variables: a GLOBAL record and a value each, and the ENVIRONMENT record.
      {kEnvironment, "environment.json", "POSTMAN_ENVIRONMENT", 7, kEnvironmentGolden},
      {kEnvironment, "env.txt", "POSTMAN_ENVIRONMENT", 7, kEnvironmentGolden},  // any extension
      {kEnvironment, "my dir/my env.json", "POSTMAN_ENVIRONMENT", 7, kEnvironmentGolden},
      // Two variables: a GLOBAL record each, without values.
      {kGlobals, "globals.json", "POSTMAN_GLOBAL", 2, kGlobalsGolden},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ConverterSandbox sandbox;
    sandbox.CopyFixture(c.fixture, c.name);
    // If old bytes stayed behind a shorter new document, the last character would be 'x' and the
    // check for '}' below would fail.
    sandbox.Write(OutputName(c.name), std::string(5000, 'x'));  // replaced, not overwritten in place

    testing::ExpectSuccess(sandbox.Convert(c.name));
    const std::optional<std::string> first = sandbox.Output(c.name);
    // Stops the test here, as the next line dereferences the optional.
    ASSERT_TRUE(first);
    const std::string& out = *first;

    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // search the rest of the text.
    EXPECT_EQ(out.rfind("{\n  \"records\": [\n    {\n      \"id\": \"", 0), 0u) << out.substr(0, 80);
    EXPECT_EQ(out.back(), '}');  // no final line break
    // The match runs through the closing brace, which makes "type" the last member of the
    // outermost object; two spaces of indentation rule out a "type" inside a record.
    EXPECT_NE(out.find("\n  \"type\": \"" + c.type + "\"\n}"), std::string::npos);
    EXPECT_NE(out.find("\\u003ca\\u0026b\\u003e"), std::string::npos);
    EXPECT_EQ(out.find_first_of("<>&"), std::string::npos);
    // These are the UTF-8 bytes of U+2028, and below of U+2029, the line and paragraph separators;
    // neither may stand unescaped in the output.
    EXPECT_EQ(out.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(out.find("\xE2\x80\xA9"), std::string::npos);
    testing::ExpectGolden(testing::MaskOutput(out), c.golden);

    struct stat info {};
    ASSERT_EQ(::stat(sandbox.Path(OutputName(c.name)).c_str(), &info), 0);
    // The child inherits this process's umask, so the expected mode is worked out, not fixed: a
    // umask of 022 gives 0644, one of 077 gives 0600. An output made through a private temporary
    // file must still end up with these bits.
    EXPECT_EQ(info.st_mode & 0777, 0644u & ~CurrentUmask());

    std::vector<std::string> ids;
    CollectIdentifiers(nlohmann::json::parse(out), ids);
    // One identifier can stand in several fields, once as a record's own and again where another
    // record refers to it, so the set counts each once.
    const std::set<std::string> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), c.identifiers);
    for (const std::string& id : distinct) {
      const common::Result<std::string> raw = types::DecodeID(id);
      ASSERT_TRUE(raw) << id;
      // A decoded identifier is decimal text. The bounds below are the range the raw numbers are
      // drawn from, 1 to 99999, which also limits how many records one file can have.
      const long long number = std::stoll(*raw);
      EXPECT_GE(number, 1) << id;
      EXPECT_LE(number, 99999) << id;
    }

    // A second run replaces the file; its identifiers are drawn anew.
    testing::ExpectSuccess(sandbox.Convert(c.name));
    const std::optional<std::string> second = sandbox.Output(c.name);
    ASSERT_TRUE(second);
    // Without masking the runs must differ, which shows the identifiers are not fixed; masked,
    // they must be the same text.
    EXPECT_NE(*second, out);
    EXPECT_EQ(testing::MaskOutput(*second), testing::MaskOutput(out));
    // The input and its output make 2 entries; "my dir/my env.json" adds its folder for 3. A
    // temporary file left by either run would raise the count.
    EXPECT_EQ(sandbox.List().size(), c.name.find('/') == std::string::npos ? 2u : 3u);
  }
}

// The expected list is built from separate runs: 4 records of the environment followed by 2 of the
// globals. The folder entry and the Markdown file between and after them must add nothing and must
// not stop the run.
TEST_F(ConverterE2e, ArchiveJoinsTheRecordsOfItsEntriesInArchiveOrder) {
  const std::string environment = ConvertedAlone(kEnvironment, "environment.json");
  const std::string globals = ConvertedAlone(kGlobals, "globals.json");
  std::vector<std::string> want = MaskedRecords(environment);
  const std::vector<std::string> globals_records = MaskedRecords(globals);
  // Guards the comparison below: had both single conversions produced nothing, an archive without
  // records would match.
  ASSERT_EQ(want.size(), 4u);
  ASSERT_EQ(globals_records.size(), 2u);
  want.insert(want.end(), globals_records.begin(), globals_records.end());

  ConverterSandbox sandbox;
  testing::WriteZip(sandbox.Path("bundle.zip"), {{"environment.json", Fixture(kEnvironment)},
                                                 {"docs/", ""},
                                                 {"globals.json", Fixture(kGlobals)},
                                                 {"notes.md", "# Notes\n\nnot an input <a&b>\n"}});
  testing::ExpectSuccess(sandbox.Convert("bundle.zip"));
  const std::optional<std::string> out = sandbox.Output("bundle.zip");
  ASSERT_TRUE(out);
  EXPECT_EQ(MaskedRecords(*out), want);
  // A single file names its format in "type"; an archive joins several formats and leaves it
  // empty.
  EXPECT_NE(out->find("\n  ],\n  \"type\": \"\"\n}"), std::string::npos) << *out;
  EXPECT_EQ(out->back(), '}');
}

// Real exports zipped the way users zip them (deflated): a Postman collection of 1.3 MB, whose
// entry is read in many pieces, and an environment.
TEST_F(ConverterE2e, ArchiveOfCorpusFilesGivesTheRecordsOfEachConvertedAlone) {
  const std::string collection_path = testing::CorpusPath("postman-v2.1/docusign.rooms-collection.json");
  const std::string environment_path = testing::CorpusPath("postman-environment/datafordeler.postman_environment.json");
  // The corpus lies outside the checkout and may be absent, so its absence skips the test and does
  // not fail it.
  if (!std::filesystem::is_regular_file(collection_path) || !std::filesystem::is_regular_file(environment_path)) {
    GTEST_SKIP() << "no corpus beside the checkout";
  }
  const std::string collection = testing::ReadFileBytes(collection_path);
  const std::string environment = testing::ReadFileBytes(environment_path);
  std::vector<std::string> want;
  // The list order here must match the entry order of the archive below, since the records are
  // compared as one sequence.
  for (const auto& [name, bytes] : {std::pair{"collection.json", collection}, std::pair{"env.json", environment}}) {
    ConverterSandbox alone;
    alone.Write(name, bytes);
    testing::ExpectSuccess(alone.Convert(name));
    const std::vector<std::string> records = MaskedRecords(alone.Output(name).value_or(""));
    ASSERT_FALSE(records.empty()) << name;
    want.insert(want.end(), records.begin(), records.end());
  }

  ConverterSandbox sandbox;
  // The last argument turns on deflate; the other archives in these tests leave it out.
  testing::WriteZip(sandbox.Path("corpus.zip"), {{"collection.json", collection}, {"env.json", environment}}, true);
  testing::ExpectSuccess(sandbox.Convert("corpus.zip"));
  EXPECT_EQ(MaskedRecords(sandbox.Output("corpus.zip").value_or("")), want);
}

TEST_F(ConverterE2e, ArchiveEntryInAFolderConverts) {
  const std::vector<std::string> want = MaskedRecords(ConvertedAlone(kEnvironment, "env.json"));
  // Keeps the test from passing on two empty lists.
  ASSERT_EQ(want.size(), 4u);
  ConverterSandbox sandbox;
  testing::WriteZip(sandbox.Path("nested.zip"), {{"sub/", ""}, {"sub/env.json", Fixture(kEnvironment)}});
  testing::ExpectSuccess(sandbox.Convert("nested.zip"));
  EXPECT_EQ(MaskedRecords(sandbox.Output("nested.zip").value_or("")), want);
}

TEST_F(ConverterE2e, ArchiveWithoutRecordsWritesNullRecords) {
  struct Case {
    std::string why;
    // Entry name and content; a name ending in '/' with no content is a folder.
    std::vector<std::pair<std::string, std::string>> entries;
  };
  const Case kCases[] = {
      {"no entry", {}},
      {"only an empty globals file", {{"globals.json", Fixture(kGlobalsEmpty)}}},
      {"only entries the facade rejects", {{"docs/", ""}, {"notes.md", "# notes"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    ConverterSandbox sandbox;
    testing::WriteZip(sandbox.Path("bundle.zip"), c.entries);
    testing::ExpectSuccess(sandbox.Convert("bundle.zip"));
    EXPECT_EQ(sandbox.Output("bundle.zip").value_or("<none>"), kNullRecords);
  }
}

// A zip with one stored entry whose content no longer matches its checksum.
void WriteZipWithBadChecksum(const ConverterSandbox& sandbox, const std::string& name) {
  const std::string content = Fixture(kEnvironment);
  // The entry is stored uncompressed, which the search for its plain text in the archive's bytes
  // below relies on.
  testing::WriteZip(sandbox.Path(name), {{"environment.json", content}});
  std::string bytes = sandbox.Read(name);
  const auto at = bytes.find("Escapes <a&b>");
  // Leaves only this helper, not the calling test, and needs the void return type. The test would
  // then see an archive that converts and fail on the exit status.
  ASSERT_NE(at, std::string::npos);
  // One byte is exchanged for another, so all sizes and offsets in the archive stay right and only
  // the CRC-32 disagrees.
  bytes[at] = 'e';
  sandbox.Write(name, bytes);
}

// Every case expects exit status 2, a panic on the first line of stderr, nothing on stdout, and a
// folder that looks just as it did before the run.
TEST_F(ConverterE2e, FailuresStopWithExitTwoAndLeaveAnOlderOutputAlone) {
  struct Case {
    std::string input;
    std::function<void(const ConverterSandbox&)> setup;
    std::string message;  // the text after "panic: "
    // Set where the text after the prefix is not pinned down. Cases that leave out this member and
    // the next get false and no extra variables.
    bool message_is_prefix = false;
    std::map<std::string, std::string> env = {};
  };
  const Case kCases[] = {
      {"missing.json", [](const ConverterSandbox&) {}, "open missing.json: no such file or directory"},
      // Not the permission bits: the tests may run as root.
      {"a-folder.json",
       [](const ConverterSandbox& s) { s.Write("a-folder.json/inner.json", "{}"); },
       "unable to read file 'a-folder.json': read a-folder.json: is a directory"},
      {"bundle.ZIP",
       [](const ConverterSandbox& s) {
         testing::WriteZip(s.Path("bundle.ZIP"), {{"environment.json", Fixture(kEnvironment)}});
       },
       "unable to parse file 'bundle.ZIP': VALIDATION_INVALID_INPUT: unsupported file type '.ZIP'. please provide a "
       "file with one of [.yaml .yml .json .xml] extensions"},
      {"x.zip", [](const ConverterSandbox& s) { s.Write("x.zip", "this is no zip archive"); }, "Not a zip archive"},
      {"crc.zip", [](const ConverterSandbox& s) { WriteZipWithBadChecksum(s, "crc.zip"); }, "CRC error"},
      {"big.zip",
       [](const ConverterSandbox& s) {
         testing::WriteZip(s.Path("big.zip"), {{"environment.json", Fixture(kEnvironment)}});
       },
       "zip: entry 'environment.json' is larger than 500 bytes, the limit set by ZIP_MAX_ENTRY_BYTES",
       false,
       {{"ZIP_MAX_ENTRY_BYTES", "500"}}},
      {"deep.json",
       [](const ConverterSandbox& s) { s.Write("deep.json", std::string(1000000, '[')); },
       "unable to parse file 'deep.json': ",
       true},
      {"environment.json",
       [](const ConverterSandbox& s) { s.CopyFixture(kEnvironment, "environment.json"); },
       "corvantis -> cfg: failed to parse config.",
       false,
       {{"OPTIMUS_MOD", "1907567137"}}},  // no inverse of the prime
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    ConverterSandbox sandbox;
    c.setup(sandbox);
    sandbox.Write(OutputName(c.input), kOlderOutput);
    // Taken after the setup and the older output are in place, so the comparison after the run
    // shows both a file that vanished and a temporary one left behind.
    const std::vector<std::string> before = sandbox.List();

    const RunResult run = sandbox.Convert(c.input, {c.env});
    EXPECT_EQ(run.exit_status, 2) << run.Describe();
    if (c.message_is_prefix) {
      EXPECT_EQ(run.ErrFirstLine().rfind("panic: " + c.message, 0), 0u) << run.Describe();
    } else {
      EXPECT_EQ(run.ErrFirstLine(), "panic: " + c.message) << run.Describe();
    }
    EXPECT_EQ(run.out, "");
    // In a build with sanitizers a report would show up on stderr, where the panic checks on the
    // first line alone could miss it.
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error:"), std::string::npos) << run.err;
    EXPECT_EQ(sandbox.List(), before);
    EXPECT_EQ(sandbox.Read(OutputName(c.input)), kOlderOutput);
  }
}

// Four threads run the converter ten times each on one input while this thread keeps opening the
// output. Every open must find a file, and every read a whole one, which holds only if a finished
// document takes the old one's place in a single step.
TEST_F(ConverterE2e, ReadersNeverFindTheOutputMissingWhileConvertersReplaceIt) {
  ConverterSandbox shared;
  shared.CopyFixture(kEnvironment, "environment.json");
  shared.Write(OutputName("environment.json"), kOlderOutput);
  const std::string input = shared.Path("environment.json");
  const std::string output = shared.Path(OutputName("environment.json"));

  // Must equal the number of threads started below: each takes off one when done, and the polling
  // loop ends at zero.
  std::atomic<int> running{4};
  std::vector<std::thread> converters;
  for (int idx = 0; idx < 4; ++idx) {
    converters.emplace_back([&] {
      ConverterSandbox own;  // a run's own streams; the input and output are the shared ones
      for (int round = 0; round < 10; ++round) testing::ExpectSuccess(own.Convert(input));
      // Reached whether or not the runs succeeded, as ExpectSuccess reports failures without
      // throwing past this lambda's loop in the normal course; the polling loop would otherwise
      // never end.
      --running;
    });
  }
  int polls = 0;
  int missing = 0;
  int partial = 0;
  while (running > 0) {
    ++polls;
    // A failed open means the name did not exist at that moment, as it would between deleting the
    // old file and creating the new one.
    std::ifstream in(output, std::ios::binary);
    if (!in) {
      ++missing;
      continue;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Either file whole: the older one, or a finished document.
    if (text != kOlderOutput && (text.empty() || text.back() != '}')) ++partial;
  }
  // Joined before the checks: a std::thread destroyed while still joinable ends the process, and
  // the listing below must not catch a run at work.
  for (auto& converter : converters) converter.join();
  EXPECT_GT(polls, 0);
  EXPECT_EQ(missing, 0) << "of " << polls << " reads";
  EXPECT_EQ(partial, 0) << "of " << polls << " reads";
  EXPECT_EQ(shared.List(), (std::vector<std::string>{"environment.json", OutputName("environment.json")}));
}

// The text `open` repeated `levels` times, then `middle`, then `close` as often.
std::string Nested(int levels, const std::string& open, const std::string& middle, const std::string& close) {
  // Nested(2, "[", "", "]") gives "[[]]"; zero levels give just the middle text.
  std::string text;
  for (int idx = 0; idx < levels; ++idx) text += open;
  text += middle;
  for (int idx = 0; idx < levels; ++idx) text += close;
  return text;
}

TEST_F(ConverterE2e, ABoundThatStopsAFileIsNamedOnTheLineAfterThePanic) {
  // Leaves eight objects open, which the deep.json case closes with eight braces after the nested
  // lists. The 600 lists alone already pass the limit of 512.
  const std::string openapi_head =
      R"({"openapi":"3.0.0","info":{"title":"t","version":"1"},"paths":{"/a":{"get":{"responses":{"200":{)"
      R"("description":"x","content":{"application/json":{"example":)";
  // An anchor holding `anchored` under `levels` levels of ten aliases each.
  const auto alias_levels = [](const std::string& anchored, int levels) {
    // Level 0 is the anchored value itself, and each later level is a list of ten aliases to the
    // one before, so what the text stands for grows tenfold a level while the text grows by one
    // line.
    std::string text = "openapi: 3.0.0\ninfo: {title: t, version: '1'}\nx-a: &b0 " + anchored + "\n";
    for (int level = 1; level <= levels; ++level) {
      const std::string prev = "*b" + std::to_string(level - 1);
      text += "x-b" + std::to_string(level) + ": &b" + std::to_string(level) + " [" + prev;
      for (int copy = 1; copy < 10; ++copy) text += ", " + prev;
      text += "]\n";
    }
    return text;
  };
  // Expanded, the 100,000-character string comes to 1 MB at level 1, 10 MB at level 2 and 100 MB
  // at level 3, past 16 MiB. Four levels make only some ten thousand nodes, so the byte budget is
  // reached and not the one for nodes.
  const std::string aliases = alias_levels("\"" + std::string(100000, 'x') + "\"", 4);
  // Short lists instead: a billion nodes once expanded, past the budget of aliases (2,000,000
  // nodes and one per byte of the text) long before their text passes its own.
  const std::string laughs = alias_levels("[a, a, a, a, a, a, a, a, a, a]", 8);
  // An Insomnia export whose folders form one chain past the reader's depth bound.
  std::string insomnia =
      R"({"_type":"export","__export_format":4,"__export_date":"2020-01-01T00:00:00.000Z",)"
      R"("__export_source":"insomnia.desktop.app:v2020.1.0","resources":[{"_id":"w","_type":"workspace","name":"W"})";
  // Runs from 0 to 1000 inclusive, so the chain has 1001 folders, one more than the bound allows.
  for (int idx = 0; idx <= 1000; ++idx) {
    // Folder f0 hangs from the workspace "w" and each later one from its predecessor: for idx 2
    // the entry has "_id" f2 and "parentId" f1.
    insomnia += R"(,{"_id":"f)" + std::to_string(idx) + R"(","_type":"request_group","name":"f","parentId":")" +
                (idx == 0 ? std::string("w") : "f" + std::to_string(idx - 1)) + R"("})";
  }
  insomnia += "]}";
  std::string environment = R"({"_postman_variable_scope":"environment","values":[)";
  // 100,000 variables need a GLOBAL record each, one more than the 99,999 numbers from 1 to 99999.
  // The std::string around the key text is needed because two character pointers cannot be added.
  for (int idx = 0; idx < 100000; ++idx) environment += (idx > 0 ? "," : "") + std::string(R"({"key":"k)") + std::to_string(idx) + R"("})";
  environment += "]}";
  struct Case {
    std::string input;
    std::function<void(const ConverterSandbox&)> setup;
    std::string bound;  // the line after the panic line, "" for none
    std::map<std::string, std::string> env = {};
  };
  // The setups that capture by reference read the large texts built above, so those strings must
  // live as long as this table.
  const Case kCases[] = {
      {"deep.json",
       [&](const ConverterSandbox& s) { s.Write("deep.json", openapi_head + Nested(600, "[", "", "]") + "}}}}}}}}"); },
       "cause: JSON nesting deeper than 512 levels"},
      {"deep.yaml",
       [](const ConverterSandbox& s) {
         s.Write("deep.yaml", "openapi: 3.0.0\ninfo: {title: t, version: '1'}\nx-deep: " + Nested(600, "[", "", "]") + "\n");
       },
       "cause: YAML nesting deeper than 512 levels"},
      {"aliases.yaml", [&](const ConverterSandbox& s) { s.Write("aliases.yaml", aliases); },
       "cause: YAML aliases would add more than 16 MiB"},
      {"laughs.yaml", [&](const ConverterSandbox& s) { s.Write("laughs.yaml", laughs); },
       "cause: YAML aliases would add more than " + std::to_string(2'000'000 + laughs.size()) +
           " nodes (2000000 and one per byte of the text)"},
      {"folders.json",
       [](const ConverterSandbox& s) {
         // 150 folders around one request, against a limit of 100.
         s.Write("folders.json",
                 R"({"info":{"name":"c","schema":"https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},"item":[)" +
                     Nested(150, R"({"name":"f","item":[)", R"({"name":"r","request":{"method":"GET","url":"http://h"}})", "]}") +
                     "]}");
       },
       "cause: Postman folders nested deeper than 100 levels"},
      {"insomnia.json", [&](const ConverterSandbox& s) { s.Write("insomnia.json", insomnia); },
       "cause: Insomnia folders nested deeper than 1000 levels"},
      {"deep.xml",
       [](const ConverterSandbox& s) {
         // The 1100 elements stand inside a SoapUI root element, so the file is taken for a
         // project and the depth limit is what stops it.
         s.Write("deep.xml", R"(<?xml version="1.0"?>)"
                             "\n"
                             R"(<con:soapui-project name="P" xmlns:con="http://eviware.com/soapui/config">)" +
                                 Nested(1100, "<a>", "", "</a>") + "</con:soapui-project>\n");
       },
       "cause: XML nesting deeper than 1000 levels"},
      {"many.json", [&](const ConverterSandbox& s) { s.Write("many.json", environment); },
       "cause: more records than their identifier range holds"},
      {"environment.json", [](const ConverterSandbox& s) { s.CopyFixture(kEnvironment, "environment.json"); },
       "cause: an input file larger than 100 bytes (INPUT_MAX_BYTES)", {{"INPUT_MAX_BYTES", "100"}}},
      {"entry.zip",
       [](const ConverterSandbox& s) { testing::WriteZip(s.Path("entry.zip"), {{"e.json", Fixture(kEnvironment)}}); },
       "cause: an archive entry larger than 500 bytes (ZIP_MAX_ENTRY_BYTES)", {{"ZIP_MAX_ENTRY_BYTES", "500"}}},
      {"all.zip",
       [](const ConverterSandbox& s) {
         // The fixture alone exceeds the 500 bytes of the case before, so two of them exceed 1000.
         // Only the archive's limit is lowered here, so the message must name that one.
         testing::WriteZip(s.Path("all.zip"), {{"e1.json", Fixture(kEnvironment)}, {"e2.json", Fixture(kEnvironment)}});
       },
       "cause: the entries of an archive larger than 1000 bytes (ZIP_MAX_ARCHIVE_BYTES)",
       {{"ZIP_MAX_ARCHIVE_BYTES", "1000"}}},
      // A file of a JSON format cut short, a SoapUI project cut short, a ".json" file of no format
      // that is not JSON: the panic line as ever, then where the text stops being what it must be.
      {"cut.json",
       [](const ConverterSandbox& s) {
         // The second line is 76 characters long and ends inside the URL string; column 77 in the
         // message is the place just after its last character, where the closing quote was due.
         s.Write("cut.json", R"({"info":{"name":"c","schema":"https://schema.getpostman.com/json/collection/v2.0.0/collection.json"},)"
                             "\n"
                             R"("item":[{"name":"r","request":{"method":"GET","url":"https://jsonplaceholder)");
       },
       "cause: invalid json at line 2, column 77: syntax error while parsing value - invalid string: missing closing quote; "
       "last read: '\"https://jsonplaceholder'"},
      {"cut.xml",
       [](const ConverterSandbox& s) { s.Write("cut.xml", Fixture("soapui/project.xml").substr(0, 700)); },
       "cause: invalid xml at line 12, column 6: Start-end tags mismatch"},
      {"notes.json", [](const ConverterSandbox& s) { s.Write("notes.json", "{\"a\": 1,}\n"); },
       "cause: invalid json at line 1, column 9: syntax error while parsing object key - unexpected '}'; expected string "
       "literal"},
      // No bound: the panic line and the trace as ever.
      {"bad.json", [](const ConverterSandbox& s) { s.Write("bad.json", "{}"); }, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    ConverterSandbox sandbox;
    c.setup(sandbox);
    const RunResult run = sandbox.Convert(c.input, {c.env});
    EXPECT_EQ(run.exit_status, 2) << run.Describe();
    ASSERT_EQ(run.err.rfind("panic: ", 0), 0u) << run.Describe();
    const std::size_t first_end = run.err.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    // All of stderr after the panic line: either a cause line, a blank line and the trace, or the
    // blank line and the trace alone.
    const std::string rest = run.err.substr(first_end + 1);
    if (c.bound.empty()) {
      EXPECT_EQ(rest.rfind("\n", 0), 0u) << run.err;  // the blank line before the trace
    } else {
      EXPECT_EQ(rest.substr(0, rest.find('\n')), c.bound) << run.err;
      // The first empty line must start right where the cause ends, so a cause that ran on to a
      // second line would fail here.
      EXPECT_EQ(rest.find("\n\n"), c.bound.size()) << run.err;  // then the blank line before the trace
    }
    EXPECT_FALSE(sandbox.Exists(OutputName(c.input)));
  }
}

// With credentials and an endpoint set, the binary lists the tables before it looks at its
// arguments, so the request arrives even though the run then panics.
TEST_F(ConverterE2e, NoArgumentStopsAfterTheTableListing) {
  // Answers with an empty table list, enough for the start-up to go on to the missing argument.
  testing::LoopbackHttpServer dynamo({200, {{"Content-Type", "application/x-amz-json-1.0"}}, "{\"TableNames\":[]}"});
  ConverterSandbox sandbox;
  const RunResult run = sandbox.Run({}, {{{"DYNAMO_DB_ENDPOINT", dynamo.Endpoint()},
                                          {"AWS_ACCESS_KEY_ID", "AKIDEXAMPLEDUMMY"},
                                          {"AWS_SECRET_ACCESS_KEY", "dummy-secret-for-a-loopback-server"}}});
  testing::ExpectPanic(run, "no file was provided.");
  EXPECT_EQ(run.out, "");
  const std::vector<testing::RecordedRequest> requests = dynamo.Requests();
  // front() on an empty vector is undefined, so the test stops here if no request came.
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().Header("X-Amz-Target"), "DynamoDB_20120810.ListTables");
  EXPECT_EQ(requests.front().RequestLine(), "POST / HTTP/1.1");
  EXPECT_TRUE(sandbox.List().empty());
}

// The counterpart of the test above: the endpoint is set but no credentials are passed, and the
// conversion must succeed without the service.
TEST_F(ConverterE2e, WithoutCredentialsNoCloudConnectionIsMade) {
  testing::LoopbackHttpServer dynamo;
  ConverterSandbox sandbox;
  sandbox.CopyFixture(kEnvironment, "environment.json");
  testing::ExpectSuccess(sandbox.Convert("environment.json", {{{"DYNAMO_DB_ENDPOINT", dynamo.Endpoint()}}}));
  EXPECT_TRUE(sandbox.Output("environment.json"));
  // Counts connections and not requests, so one opened and closed without sending anything would
  // fail too. The endpoint points at this server, so an attempt would be seen here.
  EXPECT_EQ(dynamo.Connections(), 0);
}

}  // namespace
}  // namespace corvantis

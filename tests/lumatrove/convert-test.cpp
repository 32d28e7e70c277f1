/*
 * Runs ConvertFile on real files in a temporary folder and checks three things: the bytes of the
 * output, the text of a failure and what is left in the folder. Two fake facades take the readers'
 * place, steered by the content of the input: FakeFacade answers through Parse with its records in
 * the result, StreamingFacade through ParseInto with records passed to a sink one by one. The
 * limits are given per call, so a test can set a bound just below or at the size of its input. An
 * empty Failure means success throughout, hence the ASSERT_FALSE around calls that should work.
 */
#include "lumatrove/convert.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/error.hpp"
#include "common/json-writer.hpp"
#include "support/paths.hpp"
#include "support/scrambler.hpp"
#include "support/zip.hpp"

namespace corvantis::lumatrove {
namespace {

namespace fs = std::filesystem;

// A facade that gives one record per file whose content is "ok:<n>", and fails for anything else.
class FakeFacade : public db::repos::XImportRepo {
 public:
  common::Result<std::shared_ptr<types::ImportResult>> Import(db::repos::ScenarioImportParams&) override {
    return common::ERR_INTERNAL->E();
  }
  common::Result<std::shared_ptr<types::ImportResult>> Parse(std::string_view file_name, std::string_view bytes) override {
    // Noted before the content is judged, so refused files are listed too; the tests read from
    // this what was handed over and in which order.
    names.emplace_back(file_name);
    if (bytes == "none") {  // converts, to no records
      auto result = std::make_shared<types::ImportResult>();
      result->Type = types::ImportFileType::POSTMAN_GLOBAL;
      // The list is present but empty, which is not the same as no list.
      result->Records.emplace();
      return result;
    }
    // On content shorter than three bytes substr gives what there is, so an empty file is refused
    // here as well.
    if (bytes.substr(0, 3) != "ok:") {
      // The error type set here appears in the failure's text as "VALIDATION_INVALID_INPUT: ",
      // which the expected texts below include.
      return common::NewError("unable to identify type of the provided file called '%s'", std::string(file_name))
          ->Scope(common::ErrorScopeValidation)
          ->Type(common::ErrorTypeValidationInvalidInput)
          ->Exposed()
          ->E();
    }
    auto result = std::make_shared<types::ImportResult>();
    result->Type = types::ImportFileType::POSTMAN_ENVIRONMENT;
    auto record = std::make_shared<types::ImportRecord>();
    // What follows "ok:" becomes the identifier: "ok:7" gives types::ID("7").
    record->ID = types::ID(std::string(bytes.substr(3)));
    record->Status = types::ImportStatus::IMPORTED;
    record->Type = types::ImportType::ENVIRONMENT;
    result->Records.emplace({record});
    return result;
  }
  std::vector<std::string> names;
};

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Bounds that no archive of these tests comes near.
constexpr ArchiveLimits kRoomy{1 << 20, 1 << 22, 1 << 22};

class ConvertFileTest : public testing::WithTestScrambler {
 protected:
  void SetUp() override {
    // The base class goes first, so the scrambler is set before a test makes an identifier.
    testing::WithTestScrambler::SetUp();
    // The process id and the test's name keep tests that run in parallel out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("corvantis-convert-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left a folder of the same name; its files would upset the
    // listings.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
  FakeFacade facade_;
};

TEST_F(ConvertFileTest, SingleFileIsWrittenBesideTheInputAndReplacesAnOlderOutput) {
  WriteFile(Path("in.json"), "ok:7");
  // Longer than the new output, so overwriting it in place without cutting it off would leave a
  // visible tail.
  WriteFile(Path("in.json_converted.json"), "old output that is longer than the new one ...........................");
  ASSERT_FALSE(ConvertFile(facade_, Path("in.json"), kRoomy));
  // A single file goes to the facade under its full path; entries of an archive go under their
  // names in the archive.
  EXPECT_EQ(facade_.names, std::vector<std::string>{Path("in.json")});
  const std::string out = testing::ReadFileBytes(Path("in.json_converted.json"));
  const std::string id = types::ID("7").String();
  // The whole text is compared: two-space indent, null for the parts a record does not have, and
  // no newline at the end.
  EXPECT_EQ(out, "{\n  \"records\": [\n    {\n      \"id\": \"" + id +
                     "\",\n      \"status\": \"IMPORTED\",\n      \"error\": \"\",\n      \"type\": \"ENVIRONMENT\",\n"
                     "      \"scenario\": null,\n      \"folder\": null,\n      \"environment\": null,\n"
                     "      \"global\": null\n    }\n  ],\n  \"type\": \"POSTMAN_ENVIRONMENT\"\n}");
  struct stat info {};
  ASSERT_EQ(::stat(Path("in.json_converted.json").c_str(), &info), 0);
  // umask can only be read by setting it, so the lambda sets 0 and at once puts the old mask back.
  // With a mask of 027 the expected mode is 0640.
  EXPECT_EQ(info.st_mode & 0777, 0644u & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
}

TEST_F(ConvertFileTest, Failures) {
  fs::create_directories(Path("a-folder.json"));
  WriteFile(Path("bad.json"), "not ok");
  WriteFile(Path("bad.json_converted.json"), "older");
  WriteFile(Path("x.zip"), "this is not a zip");
  struct Case {
    std::string path;
    std::string want;
  };
  // A missing file fails on opening and keeps the bare "open" text. A folder can be opened but not
  // read, so its text gains the "unable to read file" prefix. The last row has the .zip ending
  // without the content.
  const Case kCases[] = {
      {Path("missing.json"), "open " + Path("missing.json") + ": no such file or directory"},
      {Path("a-folder.json"), "unable to read file '" + Path("a-folder.json") + "': read " + Path("a-folder.json") + ": is a directory"},
      {Path("bad.json"), "unable to parse file '" + Path("bad.json") +
                             "': VALIDATION_INVALID_INPUT: unable to identify type of the provided file called '" +
                             Path("bad.json") + "'"},
      {Path("x.zip"), "Not a zip archive"},
  };
  for (const auto& c : kCases) {
    common::Failure failure = ConvertFile(facade_, c.path, kRoomy);
    ASSERT_TRUE(failure) << c.path;
    EXPECT_EQ(failure.Text(), c.want);
    // bad.json is left out because an older output was put there on purpose; its content is
    // checked after the loop.
    EXPECT_FALSE(fs::exists(c.path + "_converted.json") && c.path != Path("bad.json")) << c.path;
  }
  EXPECT_EQ(testing::ReadFileBytes(Path("bad.json_converted.json")), "older");  // no new output on failure
}

// The folder entry and the notes are handed to the facade like the others; it refuses them, and
// the run goes on without them.
TEST_F(ConvertFileTest, ArchiveJoinsTheEntriesThatConvertInOrder) {
  testing::WriteZip(Path("bundle.zip"), {{"env.json", "ok:1"}, {"docs/", ""}, {"notes.md", "# no"}, {"sub/env.json", "ok:2"}});
  ASSERT_FALSE(ConvertFile(facade_, Path("bundle.zip"), kRoomy));
  EXPECT_EQ(facade_.names, (std::vector<std::string>{"env.json", "docs/", "notes.md", "sub/env.json"}));
  const std::string out = testing::ReadFileBytes(Path("bundle.zip_converted.json"));
  const auto first = out.find("\"id\": \"" + types::ID("1").String() + "\"");
  const auto second = out.find("\"id\": \"" + types::ID("2").String() + "\"");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  // Positions in the text stand for the order of the records, which must be the order of the
  // entries.
  EXPECT_LT(first, second);
  // The joined document has an empty type, although both converted entries gave
  // POSTMAN_ENVIRONMENT.
  EXPECT_NE(out.find("\n  \"type\": \"\"\n}"), std::string::npos);
}

// Three ways to end with no records: no entries, only a refused entry, and an entry that converts
// to an empty list. In each case the output is still written, with null instead of an empty list.
TEST_F(ConvertFileTest, ArchiveWithoutConvertedEntriesHasNullRecords) {
  testing::WriteZip(Path("empty.zip"), {});
  testing::WriteZip(Path("bad.zip"), {{"notes.md", "no"}});
  testing::WriteZip(Path("none.zip"), {{"globals.json", "none"}});
  for (const char* name : {"empty.zip", "bad.zip", "none.zip"}) {
    ASSERT_FALSE(ConvertFile(facade_, Path(name), kRoomy)) << name;
    EXPECT_EQ(testing::ReadFileBytes(Path(std::string(name) + "_converted.json")), "{\n  \"records\": null,\n  \"type\": \"\"\n}");
  }
}

// The .zip ending is matched by case, so this valid archive is read as one file. The facade
// refuses its bytes, and the full path in names shows that it was not unpacked.
TEST_F(ConvertFileTest, UpperCaseZipIsASingleFile) {
  testing::WriteZip(Path("bundle.ZIP"), {{"env.json", "ok:1"}});
  common::Failure failure = ConvertFile(facade_, Path("bundle.ZIP"), kRoomy);
  ASSERT_TRUE(failure);
  EXPECT_EQ(facade_.names, std::vector<std::string>{Path("bundle.ZIP")});
}

TEST_F(ConvertFileTest, ArchiveEntryWithABadChecksumStopsTheRun) {
  testing::WriteZip(Path("crc.zip"), {{"env.json", "ok:12345"}});
  std::string bytes = testing::ReadFileBytes(Path("crc.zip"));
  // The content can be found as plain text only because WriteZip stores it uncompressed here.
  const auto at = bytes.find("ok:12345");
  ASSERT_NE(at, std::string::npos);
  // Index 7 is the last of the eight characters, so "ok:12345" becomes "ok:12349".
  bytes[at + 7] = '9';  // same length, other content: the stored CRC no longer matches
  WriteFile(Path("crc.zip"), bytes);
  common::Failure failure = ConvertFile(facade_, Path("crc.zip"), kRoomy);
  // Unlike an entry the facade refuses, a damaged entry ends the whole run.
  ASSERT_TRUE(failure);
  EXPECT_NE(failure.Text().find("CRC"), std::string::npos) << failure.Text();
  EXPECT_FALSE(fs::exists(Path("crc.zip_converted.json")));
}

TEST_F(ConvertFileTest, ArchiveEntriesAreBoundEachAndInAll) {
  struct Case {
    std::string_view why;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string want;  // the failure's text; empty for success
    std::vector<std::string> handed_over;
  };
  // Three of these are each below the 4096 of one entry, but add up to 3000, 6000 and then 9000,
  // past the 8192 for the archive.
  const std::string k3000(3000, ' ');
  // Both bounds are inclusive: 4096 bytes in one entry pass, and so do two such entries with 8192
  // in all. The entries of spaces are refused by the facade, which does not make the run fail.
  // Entries before the one that breaks a bound have already been handed over.
  const Case kCases[] = {
      {"an entry of the limit's size", {{"a.json", std::string(4096, ' ')}}, "", {"a.json"}},
      {"one byte more",
       {{"a.json", "ok:1"}, {"big.json", std::string(4097, ' ')}},
       "zip: entry 'big.json' is larger than 4096 bytes, the limit set by ZIP_MAX_ENTRY_BYTES",
       {"a.json"}},
      {"entries of the archive's limit in all", {{"e0.json", std::string(4096, ' ')}, {"e1.json", std::string(4096, ' ')}}, "",
       {"e0.json", "e1.json"}},
      {"the entry that takes them past it",
       {{"e0.json", k3000}, {"e1.json", k3000}, {"e2.json", k3000}},
       "zip: the entries up to 'e2.json' are larger than 8192 bytes in all, the limit set by ZIP_MAX_ARCHIVE_BYTES",
       {"e0.json", "e1.json"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // The rows share one facade and one folder. Names or an output left from the row before would
    // make the checks below answer for the wrong run.
    facade_.names.clear();
    fs::remove(Path("bundle.zip_converted.json"));
    testing::WriteZip(Path("bundle.zip"), c.entries);
    // The bounds are, in order, the bytes of one entry, of all entries together and of the input
    // file itself.
    const common::Failure failure = ConvertFile(facade_, Path("bundle.zip"), ArchiveLimits{4096, 8192, 1 << 22});
    EXPECT_EQ(failure ? failure.Text() : "", c.want);
    EXPECT_EQ(facade_.names, c.handed_over);
    EXPECT_EQ(fs::exists(Path("bundle.zip_converted.json")), c.want.empty());
  }
}

TEST_F(ConvertFileTest, AnEntryLargerThanItDeclaresStopsWhileItIsRead) {
  // A deflated entry of 64 KiB whose headers declare 10 bytes: the bytes themselves are counted.
  testing::WriteZip(Path("lie.zip"), {{"a.json", std::string(65536, ' ')}}, true);
  std::string bytes = testing::ReadFileBytes(Path("lie.zip"));
  // The uncompressed size is kept twice in a zip: 22 bytes into an entry's local header and 24
  // bytes into its record in the central directory. Both are changed so that the two agree on the
  // false size.
  for (const auto& [signature, offset] : {std::pair<std::string, std::size_t>{"PK\x03\x04", 22}, {"PK\x01\x02", 24}}) {
    const auto at = bytes.find(signature);
    ASSERT_NE(at, std::string::npos);
    // The length is given because the bytes contain zeros, at which a string built from the
    // literal alone would end.
    ASSERT_EQ(bytes.substr(at + offset, 4), std::string("\x00\x00\x01\x00", 4));  // 65536, little-endian
    bytes.replace(at + offset, 4, std::string("\x0a\x00\x00\x00", 4));
  }
  WriteFile(Path("lie.zip"), bytes);
  // The bound of 1000 lies between the declared 10 bytes and the real 65536, so a check of the
  // declared size alone would let the entry through.
  const common::Failure failure = ConvertFile(facade_, Path("lie.zip"), ArchiveLimits{1000, 1 << 20, 1 << 22});
  EXPECT_EQ(failure ? failure.Text() : "", "zip: entry 'a.json' is larger than 1000 bytes, the limit set by ZIP_MAX_ENTRY_BYTES");
  EXPECT_TRUE(facade_.names.empty());
  // Within bounds the same archive converts: the declaration is no reason to refuse it.
  EXPECT_FALSE(ConvertFile(facade_, Path("lie.zip"), kRoomy));
  // The first run handed nothing over, so this one name comes from the second.
  EXPECT_EQ(facade_.names, std::vector<std::string>{"a.json"});
}

// A facade that hands each record over as soon as it is made, as the real one does for the
// scenario formats, and then fails when the content is "fail:<n>". It checks that the converter
// lets go of every record it was handed before the next one is made.
class StreamingFacade : public db::repos::XImportRepo {
 public:
  common::Result<std::shared_ptr<types::ImportResult>> Import(db::repos::ScenarioImportParams&) override {
    return common::ERR_INTERNAL->E();
  }
  // Parse fails so that a converter calling it instead of ParseInto could not pass these tests.
  common::Result<std::shared_ptr<types::ImportResult>> Parse(std::string_view, std::string_view) override {
    return common::ERR_INTERNAL->E();
  }
  common::Result<std::shared_ptr<types::ImportResult>> ParseInto(std::string_view, common::DroppableText& text,
                                                                 const types::RecordSink& sink) override {
    const std::string_view bytes = text.View();
    const bool fail = bytes.substr(0, 5) == "fail:";
    // The number after the colon is how many records to make, for "ok:3" and "fail:3" alike.
    const int count = std::stoi(std::string(bytes.substr(bytes.find(':') + 1)));
    // A weak pointer watches the record without keeping it alive: lock() gives null once the last
    // owner has let go.
    std::weak_ptr<types::ImportRecord> previous;
    for (int idx = 1; idx <= count; ++idx) {
      if (previous.lock() != nullptr) held_after_written = true;
      auto record = Record(idx);
      // Must come before the move below, which leaves record empty.
      previous = record;
      sink(std::move(record));
    }
    // The check in the loop runs before a new record is made, so the last record needs one of its
    // own.
    if (previous.lock() != nullptr) held_after_written = true;
    // By now the sink has taken all the records, so the converter has to drop output it may
    // already have written.
    if (fail) return common::Failure::New("the collection broke after its records");
    auto result = std::make_shared<types::ImportResult>();
    result->Type = types::ImportFileType::POSTMAN_COLLECTION;
    // The records went through the sink; the result adds only the type and an empty list.
    result->Records.emplace();
    return result;
  }
  // Static and dependent on idx alone, so a test can build the same records again for the document
  // it expects.
  static std::shared_ptr<types::ImportRecord> Record(int idx) {
    auto record = std::make_shared<types::ImportRecord>();
    record->ID = types::ID(std::to_string(idx));
    record->Status = types::ImportStatus::IMPORTED;
    record->Type = types::ImportType::SCENARIO;
    // Neighbours get different letters (1 gives 'b', 25 gives 'z', 26 gives 'a'), so a lost or
    // swapped piece shows in the comparison. The 800 letters are what makes the output large.
    record->Error = "<" + std::string(800, static_cast<char>('a' + idx % 26)) + ">";
    return record;
  }
  bool held_after_written = false;
};

// The names in the test's folder, sorted.
std::vector<std::string> Listing(const fs::path& dir) {
  // Temporary files are listed too, which lets a test prove that none was left behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ConvertFileTest, RecordsHandedOverAsTheyAreMadeGiveTheWholeDocument) {
  StreamingFacade facade;
  // 1500 records pass the writer's buffer several times; 45000 (some 37 MB) are long enough for
  // the later pieces to be written from a thread of their own.
  for (const int count : {0, 1, 3, 1500, 45000}) {
    // 0 covers the empty list, 1 a record without a separator and 3 the separators; each later
    // round also replaces the output of the round before.
    SCOPED_TRACE(count);
    WriteFile(Path("in.json"), "ok:" + std::to_string(count));
    ASSERT_FALSE(ConvertFile(facade, Path("in.json"), kRoomy));
    EXPECT_FALSE(facade.held_after_written);
    types::ImportResult whole;
    whole.Type = types::ImportFileType::POSTMAN_COLLECTION;
    whole.Records.emplace();
    for (int idx = 1; idx <= count; ++idx) whole.Records->push_back(StreamingFacade::Record(idx));
    // The expected text is made in one go from the full list, so output written in pieces must
    // match it byte for byte.
    EXPECT_EQ(testing::ReadFileBytes(Path("in.json_converted.json")), *common::ToJson(whole, {2, true}));
    EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"in.json", "in.json_converted.json"}));
  }
}

TEST_F(ConvertFileTest, AWriterThreadThatCannotStartLeavesTheWritesToTheConvertersThread) {
  StreamingFacade facade;
  WriteFile(Path("in.json"), "ok:45000");  // some 37 MB: past the pieces written before a thread starts
  WriteFile(Path("in.json_converted.json"), "older");
  int starts = 0;
  // A default-constructed std::thread is not joinable, which tells the converter that no thread
  // was started. The function passed in is dropped without being run.
  const ThreadStart no_thread = [&starts](std::function<void()>) -> std::thread {
    ++starts;
    return {};
  };
  ASSERT_FALSE(ConvertFile(facade, Path("in.json"), kRoomy, no_thread));
  EXPECT_EQ(starts, 1);  // asked once; the later pieces do not ask again
  types::ImportResult whole;
  whole.Type = types::ImportFileType::POSTMAN_COLLECTION;
  whole.Records.emplace();
  for (int idx = 1; idx <= 45000; ++idx) whole.Records->push_back(StreamingFacade::Record(idx));
  // The document must be complete although no second thread ever wrote a piece of it.
  EXPECT_EQ(testing::ReadFileBytes(Path("in.json_converted.json")), *common::ToJson(whole, {2, true}));
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"in.json", "in.json_converted.json"}));
}

TEST_F(ConvertFileTest, AFailureAfterRecordsWereWrittenLeavesNoNewOutput) {
  StreamingFacade facade;
  // 1500 records carry about 1.2 MB of error text, two only about 1.6 KB, so the failure comes
  // after much output in one case and hardly any in the other.
  WriteFile(Path("first.json"), "fail:1500");
  WriteFile(Path("second.json"), "fail:2");
  WriteFile(Path("second.json_converted.json"), "older");
  for (const char* name : {"first.json", "second.json"}) {
    const common::Failure failure = ConvertFile(facade, Path(name), kRoomy);
    ASSERT_TRUE(failure) << name;
    EXPECT_EQ(failure.Text(),
              "unable to parse file '" + Path(name) + "': the collection broke after its records");
  }
  EXPECT_EQ(testing::ReadFileBytes(Path("second.json_converted.json")), "older");
  // first.json had no output before and has none now; a partly written file would appear in this
  // list.
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"first.json", "second.json", "second.json_converted.json"}));
}

// The later pieces of a long output are written from a thread of their own: a write that fails
// there still stops the run with its own text, and nothing of the new file is left.
TEST_F(ConvertFileTest, AWriteThatFailsPartWayStopsTheRunAndLeavesTheOlderOutput) {
  StreamingFacade facade;
  WriteFile(Path("in.json"), "ok:60000");  // some 50 MB of output
  WriteFile(Path("in.json_converted.json"), "older");
  // Past the process's file size bound a write fails with EFBIG, once SIGXFSZ is ignored.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // 40 MiB lies below the size of the output, so the writing fails part way. The hard limit stays
  // as it was, since an ordinary process could not raise it again.
  const struct rlimit low {rlim_t{40} << 20, old.rlim_max};
  // The default action of SIGXFSZ ends the process, and the test program with it.
  void (*const previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
  const common::Failure failure = ConvertFile(facade, Path("in.json"), kRoomy);
  ::setrlimit(RLIMIT_FSIZE, &old);
  // Limit and handler are put back before the first check on the outcome: a failed ASSERT leaves
  // the test at once, and the tests after it would run under the low limit.
  std::signal(SIGXFSZ, previous);
  ASSERT_TRUE(failure);
  // The text names the final output path, not the temporary file being written.
  EXPECT_EQ(failure.Text(), "write " + Path("in.json_converted.json") + ": file too large");
  EXPECT_EQ(testing::ReadFileBytes(Path("in.json_converted.json")), "older");
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"in.json", "in.json_converted.json"}));
}

TEST_F(ConvertFileTest, AnOutputThatCannotBeMadeIsReportedAfterTheConversion) {
  // A folder with content where the new file would be made: it cannot be created there.
  const std::string blocked = "_converted.json.partial-" + std::to_string(::getpid());
  for (const char* name : {"in.json", "bad.json", "bundle.zip"}) {
    // The inner folder matters: an empty folder could be removed to make way, one with content
    // cannot be removed so simply.
    fs::create_directories(Path(name + blocked) + "/inside");
  }
  WriteFile(Path("in.json"), "ok:7");
  WriteFile(Path("bad.json"), "not ok");
  testing::WriteZip(Path("bundle.zip"), {{"env.json", "ok:1"}, {"big.json", std::string(5000, ' ')}});

  // The conversion itself works here, so the output's failure is the one reported. In the two
  // calls below the input fails as well, and its failure wins.
  EXPECT_EQ(ConvertFile(facade_, Path("in.json"), kRoomy).Text(),
            "open " + Path("in.json_converted.json") + ": file exists");
  EXPECT_EQ(ConvertFile(facade_, Path("bad.json"), kRoomy).Text(),
            "unable to parse file '" + Path("bad.json") +
                "': VALIDATION_INVALID_INPUT: unable to identify type of the provided file called '" + Path("bad.json") +
                "'");
  EXPECT_EQ(ConvertFile(facade_, Path("bundle.zip"), ArchiveLimits{4096, 1 << 20, 1 << 22}).Text(),
            "zip: entry 'big.json' is larger than 4096 bytes, the limit set by ZIP_MAX_ENTRY_BYTES");
  EXPECT_FALSE(fs::exists(Path("in.json_converted.json")));
}

TEST_F(ConvertFileTest, AnInputLargerThanItsBoundStopsBeforeItIsReadWhole) {
  // "ok:" and 5000 digits make 5003 bytes, the number used below as a bound that just fits.
  WriteFile(Path("big.json"), "ok:" + std::string(5000, '7'));
  testing::WriteZip(Path("big.zip"), {{"env.json", "ok:" + std::string(5000, '7')}});
  WriteFile(Path("big.json_converted.json"), "older");
  // Only the last bound is small, so neither the entry bound nor the archive bound can cause the
  // failure.
  const ArchiveLimits limits{1 << 20, 1 << 22, 4096};
  EXPECT_EQ(ConvertFile(facade_, Path("big.json"), limits).Text(),
            "unable to read file '" + Path("big.json") + "': read " + Path("big.json") +
                ": the file is larger than 4096 bytes, the limit set by INPUT_MAX_BYTES");
  // An archive over the bound gets the bare "read" text, without the "unable to read file" prefix
  // of a single file.
  EXPECT_EQ(ConvertFile(facade_, Path("big.zip"), limits).Text(),
            "read " + Path("big.zip") + ": the file is larger than 4096 bytes, the limit set by INPUT_MAX_BYTES");
  // Exactly at the bound is within it: the file reaches the facade (its record identifier is too
  // long to write, which fails later and for another reason).
  EXPECT_EQ(ConvertFile(facade_, Path("big.json"), ArchiveLimits{1 << 20, 1 << 22, 5003}).Text().find("INPUT_MAX_BYTES"),
            std::string::npos);
  // A file without an end: reading stops at the bound.
  EXPECT_EQ(ConvertFile(facade_, "/dev/zero", limits).Text(),
            "unable to read file '/dev/zero': read /dev/zero: the file is larger than 4096 bytes, the limit set by "
            "INPUT_MAX_BYTES");
  // Four runs, one name: only the run whose bound was 5003 got as far as the facade.
  EXPECT_EQ(facade_.names, std::vector<std::string>{Path("big.json")});
}

TEST_F(ConvertFileTest, AFolderWhereTheOutputGoesIsReportedAsBeforeAndLeavesNothing) {
  WriteFile(Path("in.json"), "ok:7");
  fs::create_directories(Path("in.json_converted.json"));
  EXPECT_EQ(ConvertFile(facade_, Path("in.json"), kRoomy).Text(),
            "remove " + Path("in.json_converted.json") + ": is a directory");
  // The failure comes when the finished file should take the folder's place, so the temporary file
  // must be gone as well.
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"in.json", "in.json_converted.json"}));
  EXPECT_TRUE(fs::is_directory(Path("in.json_converted.json")));
}

// The extension runs from the last dot to the end with its case kept, and is empty when a slash
// follows that dot or there is no dot.
TEST(FileExtension, Table) {
  struct Case {
    const char* path;
    const char* want;
  };
  const Case kCases[] = {
      {"in.json", ".json"},
      {"D:\\work\\in.json", ".json"},
      {"D:\\data.d\\input", ".d\\input"},  // a backslash is no separator
      {"dir.d/input", ""},                 // a slash after the last dot
      {"noext", ""},
      {"bundle.ZIP", ".ZIP"},
      {"a.tar.zip", ".zip"},
  };
  for (const auto& c : kCases) EXPECT_EQ(db::repos::FileExtension(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace corvantis::lumatrove

#include "lumatrove/convert.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/error.hpp"
#include "support/scrambler.hpp"
#include "support/zip.hpp"

namespace corvantis::lumatrove {
namespace {

namespace fs = std::filesystem;

// A facade that gives one record per file whose content is "ok:<n>", and fails for anything else.
class FakeFacade : public db::repos::XImportRepo {
 public:
  common::Result<std::shared_ptr<types::ImportResult>> Parse(std::string_view file_name, std::string_view bytes) override {
    names.emplace_back(file_name);
    if (bytes == "none") {  // converts, to no records
      auto result = std::make_shared<types::ImportResult>();
      result->Type = types::ImportFileType::POSTMAN_GLOBAL;
      result->Records.emplace();
      return result;
    }
    if (bytes.substr(0, 3) != "ok:") {
      return common::NewError("unable to identify type of the provided file called '%s'", std::string(file_name))
          ->Scope(common::ErrorScopeValidation)
          ->Type(common::ErrorTypeValidationInvalidInput)
          ->Exposed()
          ->E();
    }
    auto result = std::make_shared<types::ImportResult>();
    result->Type = types::ImportFileType::POSTMAN_ENVIRONMENT;
    auto record = std::make_shared<types::ImportRecord>();
    record->ID = types::ID(std::string(bytes.substr(3)));
    record->Status = types::ImportStatus::IMPORTED;
    record->Type = types::ImportType::ENVIRONMENT;
    result->Records.emplace({record});
    return result;
  }
  std::vector<std::string> names;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

class ConvertFileTest : public testing::WithTestScrambler {
 protected:
  void SetUp() override {
    testing::WithTestScrambler::SetUp();
    dir_ = fs::temp_directory_path() / ("corvantis-convert-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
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
  WriteFile(Path("in.json_converted.json"), "old output that is longer than the new one ...........................");
  ASSERT_FALSE(ConvertFile(facade_, Path("in.json")));
  EXPECT_EQ(facade_.names, std::vector<std::string>{Path("in.json")});
  const std::string out = ReadFile(Path("in.json_converted.json"));
  const std::string id = types::ID("7").String();
  EXPECT_EQ(out, "{\n  \"records\": [\n    {\n      \"id\": \"" + id +
                     "\",\n      \"status\": \"IMPORTED\",\n      \"error\": \"\",\n      \"type\": \"ENVIRONMENT\",\n"
                     "      \"scenario\": null,\n      \"folder\": null,\n      \"environment\": null,\n"
                     "      \"global\": null\n    }\n  ],\n  \"type\": \"POSTMAN_ENVIRONMENT\"\n}");
  struct stat info {};
  ASSERT_EQ(::stat(Path("in.json_converted.json").c_str(), &info), 0);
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
  const Case kCases[] = {
      {Path("missing.json"), "open " + Path("missing.json") + ": no such file or directory"},
      {Path("a-folder.json"), "unable to read file '" + Path("a-folder.json") + "': read " + Path("a-folder.json") + ": is a directory"},
      {Path("bad.json"), "unable to parse file '" + Path("bad.json") +
                             "': VALIDATION_INVALID_INPUT: unable to identify type of the provided file called '" +
                             Path("bad.json") + "'"},
      {Path("x.zip"), "Not a zip archive"},
  };
  for (const auto& c : kCases) {
    common::Failure failure = ConvertFile(facade_, c.path);
    ASSERT_TRUE(failure) << c.path;
    EXPECT_EQ(failure.Text(), c.want);
    EXPECT_FALSE(fs::exists(c.path + "_converted.json") && c.path != Path("bad.json")) << c.path;
  }
  EXPECT_EQ(ReadFile(Path("bad.json_converted.json")), "older");  // no new output on failure
}

TEST_F(ConvertFileTest, ArchiveJoinsTheEntriesThatConvertInOrder) {
  testing::WriteZip(Path("bundle.zip"), {{"env.json", "ok:1"}, {"docs/", ""}, {"notes.md", "# no"}, {"sub/env.json", "ok:2"}});
  ASSERT_FALSE(ConvertFile(facade_, Path("bundle.zip")));
  EXPECT_EQ(facade_.names, (std::vector<std::string>{"env.json", "docs/", "notes.md", "sub/env.json"}));
  const std::string out = ReadFile(Path("bundle.zip_converted.json"));
  const auto first = out.find("\"id\": \"" + types::ID("1").String() + "\"");
  const auto second = out.find("\"id\": \"" + types::ID("2").String() + "\"");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_NE(out.find("\n  \"type\": \"\"\n}"), std::string::npos);
}

TEST_F(ConvertFileTest, ArchiveWithoutConvertedEntriesHasNullRecords) {
  testing::WriteZip(Path("empty.zip"), {});
  testing::WriteZip(Path("bad.zip"), {{"notes.md", "no"}});
  testing::WriteZip(Path("none.zip"), {{"globals.json", "none"}});
  for (const char* name : {"empty.zip", "bad.zip", "none.zip"}) {
    ASSERT_FALSE(ConvertFile(facade_, Path(name))) << name;
    EXPECT_EQ(ReadFile(Path(std::string(name) + "_converted.json")), "{\n  \"records\": null,\n  \"type\": \"\"\n}");
  }
}

TEST_F(ConvertFileTest, UpperCaseZipIsASingleFile) {
  testing::WriteZip(Path("bundle.ZIP"), {{"env.json", "ok:1"}});
  common::Failure failure = ConvertFile(facade_, Path("bundle.ZIP"));
  ASSERT_TRUE(failure);
  EXPECT_EQ(facade_.names, std::vector<std::string>{Path("bundle.ZIP")});
}

TEST_F(ConvertFileTest, ArchiveEntryWithABadChecksumStopsTheRun) {
  testing::WriteZip(Path("crc.zip"), {{"env.json", "ok:12345"}});
  std::string bytes = ReadFile(Path("crc.zip"));
  const auto at = bytes.find("ok:12345");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 7] = '9';  // same length, other content: the stored CRC no longer matches
  WriteFile(Path("crc.zip"), bytes);
  common::Failure failure = ConvertFile(facade_, Path("crc.zip"));
  ASSERT_TRUE(failure);
  EXPECT_NE(failure.Text().find("CRC"), std::string::npos) << failure.Text();
  EXPECT_FALSE(fs::exists(Path("crc.zip_converted.json")));
}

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

/*
 * Runs the Postman globals importer over a fixture file and small inline JSON texts, with a null
 * handle because parsing needs no database. Each variable must come out as an imported global
 * record, in file order, with its text unescaped and unchanged. The import record and the global
 * inside it share one random number as ID, so the tests also cover distinct IDs and an ID range
 * too small for the file.
 */
#include "db/repos/global-importer-repo.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/error.hpp"
#include "common/unique-number.hpp"
#include "support/paths.hpp"
#include "types/global.hpp"

namespace corvantis::db::repos {
namespace {

TEST(GlobalImporter, VariablesBecomeGlobalRecordsInFileOrder) {
  auto got = NewGlobalImporterRepo(nullptr)->Parse(testing::ReadFileBytes(testing::FixturePath("postman/globals.json")));
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ((*got)->Type, types::ImportFileType::POSTMAN_GLOBAL);
  ASSERT_TRUE((*got)->Records.has_value());
  const auto& records = *(*got)->Records;
  struct Want {
    std::string name, value;
    bool visible;
  };
  // The literal is split after \xC3\x87 because a hex escape takes as many hex digits as follow,
  // and the next letter, a, is one.
  const Want kWant[] = {{"token", "abc&<def>", true},
                        {"base", "https://api.example.test/v1?x=<1>&y=\xC3\xBC", false},
                        {"motto", "\xC3\x87""a va \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE2\x98\x95", true}};
  ASSERT_EQ(records.size(), std::size(kWant));
  std::set<std::string> ids;
  for (std::size_t idx = 0; idx < records.size(); ++idx) {
    const auto& record = records[idx];
    EXPECT_EQ(record->Status, types::ImportStatus::IMPORTED);
    EXPECT_EQ(record->Type, types::ImportType::GLOBAL);
    EXPECT_EQ(record->Error, "");
    ASSERT_NE(record->Global, nullptr);
    EXPECT_EQ(record->ID, record->Global->ID);
    EXPECT_EQ(record->Global->Name, kWant[idx].name);
    EXPECT_EQ(record->Global->DefaultValue, kWant[idx].value);
    EXPECT_EQ(record->Global->Visible, kWant[idx].visible);
    ASSERT_TRUE(record->Global->Values.has_value());
    EXPECT_TRUE(record->Global->Values->empty());
    EXPECT_EQ(record->Global->WorkspaceID.Raw(), "");
    EXPECT_EQ(record->Global->Workspace, nullptr);
    // The ID must read as a decimal number within 1 to 99999; stoll throws on anything else, which
    // also fails the test.
    const long long number = std::stoll(record->ID.Raw());
    EXPECT_GE(number, 1);
    EXPECT_LE(number, 99999);
    ids.insert(record->ID.Raw());
  }
  EXPECT_EQ(ids.size(), records.size());
}

TEST(GlobalImporter, EmptyValuesAndEmptyFiles) {
  const auto importer = NewGlobalImporterRepo(nullptr);
  auto got = importer->Parse(R"({"_postman_variable_scope":"globals","values":[]})");
  ASSERT_TRUE(got);
  ASSERT_TRUE((*got)->Records.has_value());
  EXPECT_TRUE((*got)->Records->empty());

  got = importer->Parse("");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "cannot parse the provided Postman global file because file is empty.");
  // The empty-file failure is plain text, with no common::Error inside it.
  EXPECT_EQ(got.error().As<common::Error>(), nullptr);
}

TEST(GlobalImporter, AUsedUpRangeIsCountedNotLoopedOn) {
  // The counter is shared by the whole process, so the test compares it with its earlier value.
  const std::uint64_t before = common::UniqueRandomOverflows();
  // Two IDs for three variables: the third finds none free, so the counter rises by one and all
  // three records still come back.
  const auto importer = NewGlobalImporterRepo(nullptr, RecordIDRange{80001, 80002});
  auto got = importer->Parse(R"({"values":[{"key":"a","value":"1"},{"key":"b","value":"2"},{"key":"c","value":"3"}]})");
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)->Records->size(), 3u);
  EXPECT_EQ(common::UniqueRandomOverflows(), before + 1);
}

}  // namespace
}  // namespace corvantis::db::repos

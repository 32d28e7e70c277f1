/*
 * Checks the JSON text written for an ImportResult and the records and scenarios nested in it. A
 * result with one imported and one errored record is compared with a golden file, an empty one
 * with literal text. The last test shows that an error deep inside the tree fails the whole write.
 */
#include "types/import.hpp"

#include <gtest/gtest.h>

#include "common/json-writer.hpp"
#include "support/golden.hpp"
#include "support/scrambler.hpp"
#include "types/scenario.hpp"

namespace corvantis::types {
namespace {

class ImportJson : public testing::WithTestScrambler {};

TEST_F(ImportJson, WritesAnImportedScenarioBesideAnErroredRecord) {
  auto scenario = std::make_shared<Scenario>();
  scenario->Title = "Orders";
  scenario->Steps.emplace();
  scenario->Scope = ScenarioScope::WORKSPACE;
  scenario->Method = ScenarioMethod::NOT_SET;

  ImportResult result;
  result.Type = ImportFileType::POSTMAN_COLLECTION;
  // ImportRecord is filled by position, so a reordered field would shift every value after it.
  result.Records = {{
      std::make_shared<ImportRecord>(ImportRecord{types::ID("61"), ImportStatus::IMPORTED, "", ImportType::SCENARIO,
                                                  scenario, nullptr, nullptr, nullptr, "{\"raw\": true}"}),
      std::make_shared<ImportRecord>(ImportRecord{types::ID("62"), ImportStatus::ERRORED,
                                                  "unable to read request 'Pay': missing url", ImportType::SCENARIO,
                                                  nullptr, nullptr, nullptr, nullptr, "{\"raw\": true}"}),
  }};
  auto text = common::ToJson(result);
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "types/import-imported-and-errored.want.json");
  // The raw source text held in each record's last field must stay out of the output; nothing else
  // in this input contains "raw".
  EXPECT_EQ(text->find("raw"), std::string::npos);
}

TEST_F(ImportJson, AnEmptyResultHasNullRecordsAndAnEmptyType) {
  auto text = common::ToJson(ImportResult{});
  ASSERT_TRUE(text) << text.error().Text();
  EXPECT_EQ(*text, "{\n  \"records\": null,\n  \"type\": \"\"\n}");
}

TEST_F(ImportJson, AFailingRecordLeavesNoText) {
  auto scenario = std::make_shared<Scenario>();
  // This text is neither decimal nor 26 bytes long, so it cannot be encoded. The record's own "61"
  // can, which leaves the nested scenario as the only cause of the failure.
  scenario->ID = types::ID("not a number");
  ImportResult result;
  result.Records = {{std::make_shared<ImportRecord>(ImportRecord{types::ID("61"), ImportStatus::IMPORTED, "",
                                                                 ImportType::SCENARIO, scenario, nullptr, nullptr,
                                                                 nullptr, ""})}};
  EXPECT_FALSE(common::ToJson(result));
}

}  // namespace
}  // namespace corvantis::types

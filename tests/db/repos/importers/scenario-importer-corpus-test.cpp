// The real Insomnia exports and SoapUI projects of the shared corpus through the import facade, as
// the converter reads them: each converts with every record imported, or fails with a clear text.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "db/repos/importers/import.hpp"
#include "support/corpus.hpp"
#include "support/importer.hpp"
#include "support/paths.hpp"
#include "support/scrambler.hpp"
#include "types/import.hpp"

namespace corvantis::db::repos {
namespace {

struct Outcome {
  std::string type;      // of the result; empty when the file fails
  std::size_t records;   // when it converts
  std::string error;     // when it fails
};

// What the facade made of a file.
struct Parsed {
  common::Result<std::shared_ptr<types::ImportResult>> result;

  friend std::ostream& operator<<(std::ostream& out, const Parsed& parsed) {
    return out << (parsed.result ? std::string((*parsed.result)->Type.String()) : parsed.result.error().Text());
  }
};

void Check(const std::string& name, const Parsed& parsed, const Outcome& want) {
  const auto& result = parsed.result;
  if (want.type.empty()) {
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error().Text(), want.error) << name;
    return;
  }
  ASSERT_TRUE(result) << name << ": " << result.error().Text();
  EXPECT_EQ((*result)->Type.String(), want.type) << name;
  ASSERT_TRUE((*result)->Records) << name;
  EXPECT_EQ((*result)->Records->size(), want.records) << name;
  for (const auto& record : *(*result)->Records) {
    EXPECT_EQ(record->Status, types::ImportStatus::IMPORTED) << name << ": " << record->Error;
  }
}

class ScenarioImporterCorpusTest : public testing::WithTestScrambler {
 protected:
  void CheckDirectory(const std::string& directory, const std::map<std::string, Outcome>& want) {
    auto read = [this](const std::string& name, const std::filesystem::path& path) {
      return std::optional<Parsed>(Parsed{graph_.components.Facade->Parse(name, testing::ReadFileBytes(path.string()))});
    };
    testing::CheckCorpusFolder(directory, want, read, Check);
  }

  testing::TestGraph graph_ = testing::NewTestGraph();
};

std::string Unidentified(const std::string& name) {
  return "VALIDATION_INVALID_INPUT: unable to identify type of the provided file called '" + name + "'";
}

TEST_F(ScenarioImporterCorpusTest, InsomniaExports) {
  CheckDirectory("insomnia-v4",
                 {
                     // Broken JSON (a comment, no closing brace): no format recognises it.
                     {"bruno-malformed.insomnia.json", {"", 0, Unidentified("bruno-malformed.insomnia.json")}},
                     {"bruno-with-envs.insomnia.json", {"INSOMNIA_COLLECTION", 2, ""}},
                     {"kong-inso.insomnia_v4.json", {"INSOMNIA_COLLECTION", 15, ""}},
                     // An export written as YAML: the Insomnia reader reads JSON exports only.
                     {"kong-smoke-oauth.insomnia_v4.yaml", {"", 0, Unidentified("kong-smoke-oauth.insomnia_v4.yaml")}},
                     {"mywhatsapp-api-baileys.insomnia.json", {"INSOMNIA_COLLECTION", 79, ""}},
                     {"yaak-basic.insomnia.json", {"INSOMNIA_COLLECTION", 3, ""}},
                 });
}

TEST_F(ScenarioImporterCorpusTest, SoapUIProjects) {
  // SOAP projects give their project and interface folders only; test suites and mock services are
  // not read.
  CheckDirectory("soapui", {
                               {"ojp2_testcases_soapui.xml", {"SOAPUI_COLLECTION", 5, ""}},
                               {"smartbear.Amazon-soapui-project.xml", {"SOAPUI_COLLECTION", 2, ""}},
                               {"smartbear.BasicMock-soapui-4.6.3-Project.xml", {"SOAPUI_COLLECTION", 8, ""}},
                               {"smartbear.Google-Maps-soapui-project.xml", {"SOAPUI_COLLECTION", 50, ""}},
                               {"smartbear.HelloWS-soapui-project.xml", {"SOAPUI_COLLECTION", 2, ""}},
                               {"smartbear.REST-multiple-service-soapui-project.xml", {"SOAPUI_COLLECTION", 20, ""}},
                               {"smartbear.Sample-Authentication-Project-soapui-project.xml",
                                {"SOAPUI_COLLECTION", 13, ""}},
                               {"smartbear.Sample-REST-Project-soapui-project.xml", {"SOAPUI_COLLECTION", 7, ""}},
                               {"smartbear.Sample-SOAP-Project-soapui-project.xml", {"SOAPUI_COLLECTION", 2, ""}},
                               {"smartbear.WSTF_SC003_Scenario-soapui-project.xml", {"SOAPUI_COLLECTION", 3, ""}},
                               {"smartbear.test-soapui-project.xml", {"SOAPUI_COLLECTION", 2, ""}},
                           });
}

}  // namespace
}  // namespace corvantis::db::repos

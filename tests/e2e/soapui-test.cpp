// SoapUI projects through the converter binary (the golden of the hand-written project is in
// goldens-test.cpp): the project under either file name, a real project with nested resources, and a
// malformed project stopping the converter with the reader's text.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e.hpp"
#include "support/paths.hpp"

namespace corvantis {
namespace {

TEST(SoapUIE2e, TheSameBytesNamedJsonGiveTheSameRecords) {
  testing::ConverterSandbox sandbox;
  sandbox.CopyFixture("soapui/project.xml", "project.xml");
  sandbox.CopyFixture("soapui/project.xml", "project.json");
  testing::ExpectSuccess(sandbox.Convert("project.xml"));
  testing::ExpectSuccess(sandbox.Convert("project.json"));
  const std::string xml = testing::MaskOutput(sandbox.Output("project.xml").value_or(""));
  ASSERT_NE(xml.find("\"SOAPUI_COLLECTION\""), std::string::npos) << xml;
  EXPECT_EQ(testing::MaskOutput(sandbox.Output("project.json").value_or("")), xml);
}

// Requests under resources nested in resources come out as scenarios, each in its method folder,
// with the folders forming the tree of the project's resources.
TEST(SoapUIE2e, NestedResourcesOfARealProjectGiveEveryRequest) {
  const std::string name = "smartbear.REST-multiple-service-soapui-project.xml";
  testing::ConverterSandbox sandbox;
  // The corpus file is read in place; its output is written beside the link.
  std::filesystem::create_symlink(testing::CorpusPath("soapui/" + name), sandbox.Path(name));
  testing::ExpectSuccess(sandbox.Convert(name));
  const auto document = nlohmann::json::parse(sandbox.Output(name).value_or(""), nullptr, false);
  ASSERT_TRUE(document.is_object() && document["records"].is_array()) << document;

  // Each folder by its identifier: its name and its parent's identifier ("" for the project).
  std::map<std::string, std::pair<std::string, std::string>> folders;
  std::vector<nlohmann::json> scenarios;
  for (const auto& record : document["records"]) {
    ASSERT_EQ(record["status"], "IMPORTED") << record["error"];
    if (record["type"] == "SCENARIO") scenarios.push_back(record["scenario"]);
    if (record["type"] != "FOLDER") continue;
    const auto& folder = record["folder"];
    folders[folder["id"].get<std::string>()] = {
        folder["name"].get<std::string>(),
        folder["parent"].is_object() ? folder["parent"]["id"].get<std::string>() : std::string()};
  }
  const auto path_of = [&folders](std::string id) {
    std::string path;
    for (int level = 0; !id.empty() && level < 10; ++level) {
      const auto found = folders.find(id);
      if (found == folders.end()) return path + " < unknown folder " + id;
      path += (path.empty() ? "" : " < ") + found->second.first;
      id = found->second.second;
    }
    return path;
  };

  const std::string interface = "http://localhost:8080 < MultipleMockService";
  const std::vector<std::vector<std::string>> want = {
      {"GET", "http://coldplay:8080/rootpath/a/b", "Method 1 < b < a < Rootpath < " + interface},
      {"GET", "http://coldplay:8080/rootpath/a", "Method 1 < a < Rootpath < " + interface},
      {"GET", "http://coldplay:8080/rootpath/c", "Method 1 < c < Rootpath < " + interface},
      {"POST", "http://coldplay:8081/rootpath/c", "Method 2 < c < Rootpath < " + interface},
      {"GET", "http://localhost:8080/rootpath", "Rootpath < Rootpath < " + interface},
      {"GET", "http://localhost:8081/numeric/numericpath", "Numericpath < Numericpath < NumericPath < MultipleMockService"},
  };
  ASSERT_EQ(scenarios.size(), want.size());
  for (std::size_t idx = 0; idx < want.size(); ++idx) {
    const auto& scenario = scenarios[idx];
    ASSERT_EQ(scenario["steps"].size(), 1u) << idx;
    EXPECT_EQ(scenario["steps"][0]["method"], want[idx][0]) << idx;
    EXPECT_EQ(scenario["steps"][0]["url"], want[idx][1]) << idx;
    ASSERT_EQ(scenario["folders"].size(), 1u) << idx;
    EXPECT_EQ(path_of(scenario["folders"][0]["id"].get<std::string>()), want[idx][2]) << idx;
  }
  // Project, two interfaces, six resources and five method folders.
  EXPECT_EQ(folders.size(), 14u);
}

TEST(SoapUIE2e, AMalformedProjectStopsWithTheReadersText) {
  testing::ConverterSandbox sandbox;
  sandbox.Write("broken.xml",
                "<?xml version=\"1.0\"?>\n<con:soapui-project name=\"P\" "
                "xmlns:con=\"http://eviware.com/soapui/config\"><con:interface></con:soapui-project>\n");
  const std::string wrap = "INTERNAL_SERVER_ERROR: unable to parse SoapUI collection file 'broken.xml': ";
  testing::ExpectPanic(sandbox.Convert("broken.xml"), "unable to parse file 'broken.xml': " + wrap + wrap +
                                                          "unable to parse XML: Start-end tags mismatch at offset 113");
  EXPECT_FALSE(sandbox.Output("broken.xml").has_value());
}

}  // namespace
}  // namespace corvantis

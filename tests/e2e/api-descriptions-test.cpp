// OpenAPI 3 and Swagger 2 descriptions through the converter binary (the goldens, one per
// description for its YAML and its JSON copy, are in goldens-test.cpp): input that cannot be read
// stops at once with a clear message.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/e2e.hpp"

namespace corvantis {
namespace {

// An alias bomb: ten levels of ten aliases each would expand to ten billion nodes.
std::string AliasBomb() {
  std::string bomb = "openapi: 3.0.0\na: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char level = 'b'; level <= 'j'; ++level) {
    const std::string prev = std::string("*") + static_cast<char>(level - 1);
    bomb += std::string(1, level) + ": &" + std::string(1, level) + " [" + prev;
    for (int idx = 1; idx < 10; ++idx) bomb += ", " + prev;
    bomb += "]\n";
  }
  return bomb;
}

TEST(ApiDescriptionsE2e, UnreadableDescriptionsStopWithExitTwo) {
  const std::string kInternal = "INTERNAL_SERVER_ERROR: an internal error occured";
  struct Case {
    const char* why;
    const char* name;
    std::string text;
    std::string message;
  };
  const Case kCases[] = {
      {"a YAML alias bomb", "bomb.yaml", AliasBomb(), "unable to parse file 'bomb.yaml': " + kInternal},
      {"broken YAML", "broken.yml", "openapi: 3.0.0\npaths: [\n", "unable to parse file 'broken.yml': " + kInternal},
      {"an OpenAPI model error", "model.json", R"({"openapi": "3.0.0", "paths": 5})",
       "unable to parse file 'model.json': " + kInternal},
      {"a Swagger model error", "model.yaml", "swagger: '2.0'\ninfo: 1\n",
       "unable to parse file 'model.yaml': " + kInternal},
      {"YAML naming neither format", "other.yaml", "title: x\n",
       "unable to parse file 'other.yaml': VALIDATION_INVALID_INPUT: unable to identify type of the provided file "
       "called 'other.yaml'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    testing::ConverterSandbox sandbox;
    sandbox.Write(c.name, c.text);
    const auto start = std::chrono::steady_clock::now();
    const testing::RunResult run = sandbox.Convert(c.name);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    testing::ExpectPanic(run, c.message);
    EXPECT_FALSE(sandbox.Output(c.name)) << "no output is written";
  }
}

// A description its reader refuses says why: the panic line as ever, then the reader's own text
// with its line and column, then the blank line before the trace.
TEST(ApiDescriptionsE2e, RefusedDescriptionsSayWhyBelowThePanicLine) {
  struct Case {
    const char* why;
    const char* name;
    std::string text;
    std::string cause;
  };
  const Case kCases[] = {
      {"a YAML syntax error", "broken.yml", "openapi: 3.0.0\npaths: [\n",
       "invalid yaml at line 3, column 1: flow sequence without a closing bracket"},
      {"invalid YAML that was once read as a value", "escape.yaml", "openapi: 3.0.0\nx: \"it\\'s\"\n",
       "invalid yaml at line 2, column 7: invalid escape '\\'' in double-quoted string"},
      {"a key that is a list", "key.yaml", "openapi: 3.0.0\n? [a]\n: b\n",
       "invalid yaml at line 2, column 3: a mapping key must be a scalar"},
      {"a JSON syntax error", "broken.json", R"({"swagger": "2.0", "info": })",
       "invalid json at line 1, column 28: syntax error while parsing value - unexpected '}'; expected '[', '{', or a "
       "literal"},
      {"a top level that is no description", "list.yaml", "- openapi\n", "the top level is a list, not a mapping"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    testing::ConverterSandbox sandbox;
    sandbox.Write(c.name, c.text);
    const testing::RunResult run = sandbox.Convert(c.name);
    testing::ExpectPanic(run,
                         std::string("unable to parse file '") + c.name + "': INTERNAL_SERVER_ERROR: an internal error occured");
    const std::size_t first_end = run.err.find('\n');
    ASSERT_NE(first_end, std::string::npos) << run.Describe();
    EXPECT_EQ(run.err.substr(first_end + 1, c.cause.size() + 9), "cause: " + c.cause + "\n\n") << run.Describe();
    EXPECT_FALSE(sandbox.Output(c.name)) << "no output is written";
  }
}

// An operation's summary is its scenario's title: the line breaks and escapes of a YAML scalar
// reach the output as YAML reads them.
TEST(ApiDescriptionsE2e, TitlesKeepTheTextOfTheirYamlSummary) {
  struct Case {
    const char* why;
    std::string summary;  // the YAML after "summary:"
    std::string title;
  };
  const Case kCases[] = {
      {"single quotes, empty lines before the closing quote", " 'A.\n\n\n          '", "A.\n\n"},
      {"double quotes, empty lines before the closing quote", " \"A.\n\n\n          \"", "A.\n\n"},
      {"a folded scalar keeping its breaks, an empty line after it", " >+\n        one\n        two\n",
       "one two\n\n"},
      {"escapes of the double-quoted style", " \"a\\Nb\\_c\\Ld\\Pe\\x41\"",
       "a\u0085b\u00a0c\u2028d\u2029eA"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    testing::ConverterSandbox sandbox;
    sandbox.Write("api.yaml", "openapi: 3.0.0\ninfo:\n  title: T\n  version: '1'\npaths:\n  /a:\n    get:\n"
                              "      summary:" + c.summary + "\n      responses:\n        '200':\n"
                              "          description: ok\n");
    const testing::RunResult run = sandbox.Convert("api.yaml");
    ASSERT_EQ(run.exit_status, 0);
    const auto output = nlohmann::json::parse(sandbox.Output("api.yaml").value_or(""), nullptr, false);
    std::vector<std::string> titles;
    for (const auto& record : output.value("records", nlohmann::json::array())) {
      const auto scenario = record.find("scenario");
      if (scenario != record.end() && scenario->is_object()) titles.push_back(scenario->value("title", ""));
    }
    EXPECT_EQ(titles, std::vector<std::string>{c.title});
  }
}

// A description converts however many nodes its text holds, in JSON and in YAML: here some
// millions in an extension list beside three operations.
TEST(ApiDescriptionsE2e, DescriptionsOfMillionsOfNodesConvert) {
  constexpr std::size_t kValues = 2'100'000;
  const std::string paths = R"("paths": {"/a": {"get": {"responses": {"200": {"description": "ok"}}},)"
                            R"( "post": {"responses": {"200": {"description": "ok"}}}},)"
                            R"( "/b": {"get": {"responses": {"200": {"description": "ok"}}}}})";
  std::string json = R"({"openapi": "3.0.0", "info": {"title": "T", "version": "1"}, )" + paths + R"(, "x-values": [1)";
  // In YAML the paths stand on one line as a flow mapping.
  std::string yaml = "openapi: 3.0.0\ninfo: {title: T, version: '1'}\n" + paths + "\nx-values:\n- 1\n";
  json.reserve(json.size() + 2 * kValues);
  yaml.reserve(yaml.size() + 4 * kValues);
  for (std::size_t idx = 1; idx < kValues; ++idx) {
    json += ",1";
    yaml += "- 1\n";
  }
  json += "]}";
  for (const auto& [name, text] : {std::pair{"many.json", &json}, std::pair{"many.yaml", &yaml}}) {
    SCOPED_TRACE(name);
    testing::ConverterSandbox sandbox;
    sandbox.Write(name, *text);
    const testing::RunResult run = sandbox.Convert(name);
    ASSERT_EQ(run.exit_status, 0) << run.Describe();
    const auto output = nlohmann::json::parse(sandbox.Output(name).value_or(""), nullptr, false);
    std::vector<std::string> scenarios;
    for (const auto& record : output.value("records", nlohmann::json::array())) {
      if (record.value("type", "") == "SCENARIO" && record.value("status", "") == "IMPORTED") {
        scenarios.push_back(record["scenario"].value("title", ""));
      }
    }
    EXPECT_EQ(scenarios, (std::vector<std::string>{"[GET] /a", "[POST] /a", "[GET] /b"}));
  }
}

}  // namespace
}  // namespace corvantis

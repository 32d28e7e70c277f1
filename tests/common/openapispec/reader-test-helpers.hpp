// A plain-text view of the scenario inputs the OpenAPI 3 and Swagger 2 readers give, one line per
// part, so tests can pin a whole reading and compare two readings (a YAML and a JSON copy).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/paths.hpp"
#include "types/authentication.hpp"
#include "types/scenario-input.hpp"

namespace corvantis::common::reader_test {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::string Optional(const std::optional<std::string>& text) { return text ? *text : "<none>"; }

template <class T>
std::string Enum(const std::optional<T>& value) {
  return value ? value->String() : "<none>";
}

inline std::string DescribeAuthentication(const types::AuthenticationInput* auth) {
  if (!auth) return "auth: <none>";
  std::string out = "auth: " + auth->Type.String();
  if (auth->Basic) {
    out += " basic(" + auth->Basic->Username + ", " + auth->Basic->Password + ", " + auth->Basic->Prefix + ", " +
           auth->Basic->Bearer + ")";
  }
  if (auth->APIKey) {
    out += " apikey(" + auth->APIKey->APIKey + ", " + auth->APIKey->Bearer + ", " + auth->APIKey->Destination.String() +
           ")";
  }
  if (auth->BearerToken || auth->Oauth1 || auth->Oauth2 || auth->Ntlm || auth->AwsSignature || auth->AkamaiEdgeGrid) {
    out += " other settings";
  }
  return out;
}

// One line per part of `input`; an errored input is the one line "error: <text>".
inline std::string Describe(const types::ScenarioInput& input) {
  if (input.Error) {
    std::string out = "error: " + input.Error.Text();
    if (!input.Title.empty() || input.RefID || input.Steps || input.Paths) out += "\n(and more parts)";
    return out;
  }
  std::string out = "title: " + input.Title + "\nref: " + Optional(input.RefID) + "\n";
  for (const auto& path : input.Paths.value_or(std::vector<types::FolderNames>{})) {
    out += "path:";
    for (const auto& name : path.Names()) out += " [" + name + "]";
    out += "\n";
  }
  for (const auto& step : input.Steps.value_or(std::vector<std::shared_ptr<types::HTTPRequestInput>>{})) {
    out += "step: " + step->Title + " | " + step->Method.String() + " " + step->URL + " | " + step->Type.String() +
           " | ssl " + Enum(step->SslVerification) + " | redirects " + Enum(step->FollowRedirects) + " max " +
           (step->MaxRedirects ? std::to_string(*step->MaxRedirects) : "<none>") + " | history " +
           Enum(step->History) + "\n";
    for (const auto& header : step->Headers.value_or(std::vector<std::shared_ptr<types::HTTPRequestHeaderInput>>{})) {
      out += "header: " + header->Name + "=" + header->Value + (header->Included ? "" : " (excluded)") + "\n";
    }
    for (const auto& param : step->Params.value_or(std::vector<std::shared_ptr<types::HTTPQueryParamInput>>{})) {
      out += "param: " + param->Name + "=" + param->Value + (param->Included ? "" : " (excluded)") + "\n";
    }
    if (!step->Body) {
      out += "body: <none>\n";
    } else {
      if (step->Body->JSON) out += "json: " + *step->Body->JSON + "\n";
      if (step->Body->Form) {
        for (const auto& field : *step->Body->Form) {
          out += "form: " + field->Name + "=" + field->Value + (field->Included ? "" : " (excluded)") +
                 (field->Type || field->ContentType ? " (typed)" : "") + "\n";
        }
      }
      if (step->Body->XML || step->Body->Text || step->Body->Raw || step->Body->Binary) out += "body: other parts\n";
    }
    if (!step->Validations) {
      out += "validations: <none>\n";
    } else {
      for (const auto& validation : *step->Validations) {
        out += "validation:";
        for (auto code : validation->ResponseCodes.value_or(std::vector<std::int64_t>{})) out += " " + std::to_string(code);
        out += " body " + Optional(validation->ResponseBody) + "\n";
      }
    }
    out += DescribeAuthentication(step->Authentication.get()) + "\n";
  }
  return out;
}

// Every input, separated by a line "--".
template <class Inputs>
std::string DescribeAll(const Inputs& inputs) {
  std::string out;
  for (const auto& input : inputs) {
    if (!out.empty()) out += "--\n";
    out += Describe(*input);
    if (out.back() != '\n') out += "\n";
  }
  return out;
}

// The reference and title of every input, or its error, one input per line.
template <class Inputs>
std::string RefsAndTitles(const Inputs& inputs) {
  std::string out;
  for (const auto& input : inputs) {
    out += input->Error ? "error: " + input->Error.Text() : input->RefID.value_or("<none>") + " " + input->Title;
    out += "\n";
  }
  return out;
}

// Reads `base` (a JSON description) with `read(text)`, then once for each object that may hold
// extensions and each kind of value, with an extension "x-internal" of that value added to the
// object: every reading must give the inputs `base` gives. The objects are the document, `info`,
// `paths`, the path item of the operation at `operation` (a JSON pointer into `base`), the
// operation, its `responses`, and `objects` (pointers to the objects only one format has).
template <class Read>
void ExpectExtensionsSkipped(const std::string& base, const std::string& operation, std::vector<std::string> objects,
                             Read read) {
  const std::string path_item = operation.substr(0, operation.rfind('/'));
  objects.insert(objects.begin(), {"", "/info", "/paths", path_item, operation, operation + "/responses"});
  const char* const kValues[] = {
      R"("/apis/registry/v2")", "7", "true", "null", R"(["a"])",
      R"({"get": {"responses": {"200": {"description": "ok"}}}, "description": "a mapping", "content": {}, "schema": {}})",
      R"({"$ref": "#/paths/~1groups~1{id}"})",
  };
  auto plain = read(base);
  ASSERT_TRUE(plain) << plain.error().Text();
  const std::string want = DescribeAll(*plain);
  for (const std::string& object : objects) {
    for (const char* value : kValues) {
      auto doc = nlohmann::ordered_json::parse(base);
      doc[nlohmann::ordered_json::json_pointer(object)]["x-internal"] = nlohmann::ordered_json::parse(value);
      auto inputs = read(doc.dump());
      if (!inputs) {
        ADD_FAILURE() << object << " " << value << ": " << inputs.error().Text();
        continue;
      }
      EXPECT_EQ(DescribeAll(*inputs), want) << object << " " << value;
    }
  }
}

// Reads every file of `dir` with `read(text)` (a result of scenario inputs): each must read or fail
// with a message, within two minutes; prints one line per file with what it gave.
template <class Read>
void ReadEveryFile(const std::filesystem::path& dir, Read read) {
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!testing::IsCorpusInput(entry)) continue;
    const std::string name = entry.path().filename().string();
    auto start = std::chrono::steady_clock::now();
    auto inputs = read(ReadFile(entry.path().string()));
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!inputs) {
      EXPECT_FALSE(inputs.error().Text().empty()) << name;
      std::printf("%s: fails: %s (%.1fs)\n", name.c_str(), inputs.error().Text().substr(0, 200).c_str(), seconds);
    } else {
      std::size_t errored = 0;
      std::string first_error;
      for (const auto& input : *inputs) {
        if (!input->Error) continue;
        if (errored++ == 0) first_error = input->Error.Text();
      }
      std::printf("%s: %zu inputs, %zu errored%s%s (%.1fs)\n", name.c_str(), inputs->size(), errored,
                  errored ? ", first: " : "", first_error.substr(0, 160).c_str(), seconds);
    }
    EXPECT_LT(seconds, 120) << name;
  }
}

}  // namespace corvantis::common::reader_test

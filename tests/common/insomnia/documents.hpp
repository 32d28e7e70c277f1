// Small Insomnia documents for the reader's tests.
#pragma once

#include <string>
#include <string_view>

#include "common/json-path.hpp"

namespace corvantis::common::insomnia::testdocs {

// The base URL the reader is given: the built-in BASE_URL, so callbacks read as in a converted file.
inline constexpr std::string_view kBaseURL = "http://localhost:2020";

// An export document (all five top-level keys, format 4) whose `resources` array holds
// `resources`, the comma-separated JSON text of its elements.
inline JsonValue Export(std::string_view resources) {
  return ParseJson(std::string(R"({"_type":"export","__export_format":4,"__export_date":"2024-01-01T00:00:00.000Z",)"
                               R"("__export_source":"insomnia.desktop.app:v8.0.0","resources":[)") +
                   std::string(resources) + "]}");
}

// The workspace "W" (`wrk_1`) followed by `more`.
inline JsonValue ExportInWorkspace(std::string_view more) {
  return Export(std::string(R"({"_id":"wrk_1","_type":"workspace","parentId":null,"name":"W"},)") + std::string(more));
}

// A GET request `req_1` named "R" in the workspace, as the JSON text of one resource. `members`
// come first, so they win over the defaults of the same key (the first of duplicate keys counts).
inline std::string Request(std::string_view members) {
  std::string text = "{" + std::string(members);
  if (!members.empty()) text += ",";
  return text + R"("_id":"req_1","_type":"request","parentId":"wrk_1","name":"R","method":"GET"})";
}

}  // namespace corvantis::common::insomnia::testdocs

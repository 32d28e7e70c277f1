// A plain-text view of the import records the OpenAPI 3 and Swagger 2 parse entries give: one
// line per record with its type, status and name, the folder a scenario is linked to and the
// parent of a folder (named through the folder records' identifiers), so a test can pin the record
// order and the folder links of a whole result.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "common/error.hpp"
#include "common/result.hpp"
#include "support/recording-logger.hpp"
#include "types/folder.hpp"
#include "types/import.hpp"
#include "types/scenario.hpp"

namespace corvantis::db::repos::api_description_test {

// "SCENARIO IMPORTED <title> in <folder name>", "SCENARIO ERRORED <error>",
// "FOLDER IMPORTED <name> under <parent name>" (or "at the top"), one line each; a link to an
// identifier that no folder record carries names "<unknown id>".
inline std::string DescribeRecords(const types::ImportResult& result) {
  std::map<std::string, std::string> folder_names;
  for (const auto& record : result.Records.value_or(std::vector<std::shared_ptr<types::ImportRecord>>{})) {
    if (record->Folder) folder_names[record->ID.Raw()] = record->Folder->Name;
  }
  auto name_of = [&folder_names](const types::ID& id) {
    auto found = folder_names.find(id.Raw());
    return found == folder_names.end() ? std::string("<unknown id>") : found->second;
  };
  std::string out;
  for (const auto& record : result.Records.value_or(std::vector<std::shared_ptr<types::ImportRecord>>{})) {
    out += record->Type.String() + " " + record->Status.String();
    if (!record->Error.empty()) out += " " + record->Error;
    if (record->Scenario) {
      out += " " + record->Scenario->Title;
      const auto& folders = record->Scenario->Folders;
      if (folders && !folders->empty()) {
        out += " in " + name_of(folders->front()->ID);
        if (folders->size() > 1) out += " (and more)";
      } else {
        out += " without folder";
      }
    }
    if (record->Folder) {
      out += " " + record->Folder->Name;
      // A new folder names its parent through the parent's record; a stored one through its ID.
      if (record->Folder->Parent) {
        out += " under " + name_of(record->Folder->Parent->ID);
      } else if (record->Folder->ParentID) {
        out += " under " + name_of(*record->Folder->ParentID);
      } else {
        out += " at the top";
      }
    }
    out += "\n";
  }
  return out;
}

// The error-level events as "<message>: <error field>", one per line.
inline std::string ErrorEvents(const testing::RecordingLoggerFactory& logs) {
  std::string out;
  for (const auto& event : logs.Events()) {
    if (event.level != core::logger::Level::kError) continue;
    out += event.message;
    for (const auto& field : event.fields) {
      if (field.key == "error") out += ": " + field.value;
    }
    out += "\n";
  }
  return out;
}

// Expects `result` to be the shared internal failure and the error-level events to read `logged`.
inline void ExpectInternalFailure(const common::Result<std::shared_ptr<types::ImportResult>>& result,
                                  const testing::RecordingLoggerFactory& logs, const std::string& logged) {
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().Is(common::ERR_INTERNAL->E()));
  EXPECT_EQ(result.error().Text(), "INTERNAL_SERVER_ERROR: an internal error occured");
  EXPECT_EQ(ErrorEvents(logs), logged);
}

}  // namespace corvantis::db::repos::api_description_test

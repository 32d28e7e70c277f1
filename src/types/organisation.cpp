#include "types/organisation.hpp"

#include <nlohmann/json.hpp>

#include "common/json-writer.hpp"

namespace corvantis::types {
namespace {

using Json = nlohmann::json;

// Column documents are small; anything deeper is not one of ours.
constexpr int kMaxColumnDepth = 64;

// The kind of a JSON value as messages name it.
const char* KindName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return "Null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "True" : "False";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "Number";
    case Json::value_t::string:
      return "String";
    default:
      return "JSON";
  }
}

// Parses `text` into `out`, refusing text that is not JSON or nests deeper than the bound.
common::Failure ParseColumn(std::string_view text, Json& out) {
  bool too_deep = false;
  const Json::parser_callback_t bound = [&too_deep](int depth, Json::parse_event_t, Json&) {
    if (depth > kMaxColumnDepth) too_deep = true;
    return !too_deep;
  };
  try {
    out = Json::parse(text.begin(), text.end(), bound, /*allow_exceptions=*/true);
  } catch (const Json::exception&) {
    return common::Failure::New("not a JSON document");
  }
  if (too_deep) return common::Errorf("nested deeper than %d levels", kMaxColumnDepth);
  return {};
}

common::Failure WantKind(const std::string& where, const char* want, const Json& got) {
  return common::Errorf("%s: want %s, got %s", where, want, KindName(got));
}

// A text member: null leaves it empty.
common::Failure ReadText(const Json& value, const std::string& where, std::string& out) {
  if (value.is_null()) return {};
  if (!value.is_string()) return WantKind(where, "a string", value);
  out = value.get<std::string>();
  return {};
}

// Reads the member `key` of `object`, when present, as text.
common::Failure ReadTextMember(const Json& object, const char* key, const std::string& prefix, std::string& out) {
  const auto member = object.find(key);
  if (member == object.end()) return {};
  return ReadText(*member, prefix + key, out);
}

// Typed values of the enumeration are read as text, unchecked, as every enumeration is.
common::Failure ReadLink(const Json& value, const std::string& where, std::shared_ptr<WorkspaceSupportLink>& out) {
  if (value.is_null()) return {};
  if (!value.is_object()) return WantKind(where, "an object", value);
  auto link = std::make_shared<WorkspaceSupportLink>();
  const std::string prefix = where + ".";
  std::string type;
  if (auto failure = ReadTextMember(value, "type", prefix, type)) return failure;
  link->Type = WorkspaceSupportLinkType(type);
  if (auto failure = ReadTextMember(value, "title", prefix, link->Title)) return failure;
  if (auto failure = ReadTextMember(value, "description", prefix, link->Description)) return failure;
  if (auto failure = ReadTextMember(value, "icon", prefix, link->Icon)) return failure;
  if (auto failure = ReadTextMember(value, "url", prefix, link->URL)) return failure;
  out = std::move(link);
  return {};
}

common::Failure ReadSettings(const Json& value, std::shared_ptr<WorkspaceSettings>& out) {
  if (value.is_null()) return {};
  if (!value.is_object()) return common::Errorf("want an object, got %s", KindName(value));
  auto settings = std::make_shared<WorkspaceSettings>();
  if (auto failure = ReadTextMember(value, "supportTitle", "", settings->SupportTitle)) return failure;
  if (auto failure = ReadTextMember(value, "supportSubtitle", "", settings->SupportSubtitle)) return failure;
  if (auto failure = ReadTextMember(value, "supportDescription", "", settings->SupportDescription)) return failure;
  const auto links = value.find("supportLinks");
  if (links != value.end() && !links->is_null()) {
    if (!links->is_array()) return WantKind("supportLinks", "an array", *links);
    settings->SupportLinks.emplace();
    for (std::size_t link_idx = 0; link_idx < links->size(); ++link_idx) {
      std::shared_ptr<WorkspaceSupportLink> link;
      const std::string where = "supportLinks[" + std::to_string(link_idx) + "]";
      if (auto failure = ReadLink((*links)[link_idx], where, link)) return failure;
      settings->SupportLinks->push_back(std::move(link));
    }
  }
  out = std::move(settings);
  return {};
}

common::Failure ReadTextList(const Json& value, List<std::string>& out) {
  if (value.is_null()) return {};
  if (!value.is_array()) return common::Errorf("want an array, got %s", KindName(value));
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (std::size_t text_idx = 0; text_idx < value.size(); ++text_idx) {
    std::string text;
    if (auto failure = ReadText(value[text_idx], "[" + std::to_string(text_idx) + "]", text)) return failure;
    texts.push_back(std::move(text));
  }
  out = std::move(texts);
  return {};
}

// Parses a column and reads it with `read`; every failure is prefixed with `column`.
template <class T, class Read>
common::Result<T> ReadColumn(std::string_view text, const char* column, Read read) {
  Json document;
  if (auto failure = ParseColumn(text, document)) return common::Errorf("%s: %s", column, failure.Text());
  T out{};
  if (auto failure = read(document, out)) return common::Errorf("%s: %s", column, failure.Text());
  return out;
}

}  // namespace

void WriteJson(common::JsonWriter& writer, const Organisation& organisation) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "id", organisation.ID);
  WriteField(writer, "name", organisation.Name);
  WriteField(writer, "parent_id", organisation.ParentID);
  WriteField(writer, "accept_external_users", organisation.AcceptExternalUsers);
  WriteField(writer, "accept_internal_users", organisation.AcceptInternalUsers);
  WriteField(writer, "accept_internal_users_from", organisation.AcceptInternalUsersFrom);
  WriteField(writer, "accept_external_users_from", organisation.AcceptExternalUsersFrom);
  WriteField(writer, "workspaceSettings", organisation.WorkspaceSettings);
  WriteField(writer, "defaultWorkspaceCreatorRoleId", organisation.DefaultWorkspaceCreatorRoleID);
  WriteField(writer, "defaultUserRoleId", organisation.DefaultUserRoleID);
  WriteField(writer, "storage", organisation.Storage);
  writer.EndObject();
}

common::Result<std::shared_ptr<WorkspaceSettings>> ReadWorkspaceSettingsJson(std::string_view json) {
  return ReadColumn<std::shared_ptr<WorkspaceSettings>>(json, "workspace settings", ReadSettings);
}

common::Result<List<std::string>> ReadAcceptExternalUsersFromJson(std::string_view json) {
  return ReadColumn<List<std::string>>(json, "accept_external_users_from", ReadTextList);
}

}  // namespace corvantis::types

// The lenient Postman data dump reader: flat collections, their folders, requests and environments.

#include "parsers/postman-dump.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "common/string.hpp"
#include "parsers/utils.hpp"

namespace corvantis::parsers {

using common::Failure;
using common::JsonValue;
using common::Result;
using types::AuthenticationInput;
using types::FolderInput;
using types::ScenarioInput;

// Returned as is by both ParsePostmanDump and StreamPostmanDump when the document does not exist,
// before a key of it is read.
const Failure ErrNilInput = Failure::New("input is nil");

namespace {

constexpr std::string_view kUnnamedFolder = "Unnamed Folder";
constexpr std::string_view kUnnamedRequest = "Unnamed Request";
constexpr std::string_view kNoExternalID = "could not assign an external id";
constexpr std::int64_t kSortStep = 1000;

// The order list of one folder, which must outlive it: the first position of an identifier in it
// as a sort number. A long list is indexed at its first look-up, so that placing every child of a
// folder costs in proportion to the list, not to the list times the children.
class OrderIndex {
 public:
  explicit OrderIndex(std::span<const std::string> ids) : ids_(ids) {}
  // An absent list becomes an empty span, so a look-up in it ends with no sort number and a folder
  // without orders needs no special case.
  explicit OrderIndex(const types::List<std::string>& ids)
      : ids_(ids ? std::span<const std::string>(*ids) : std::span<const std::string>()) {}

  // The position of `id` as a sort number (1000 for the first), none when it is not in the list.
  std::optional<std::int64_t> SortNumberOf(const std::string& id) const {
    std::optional<std::size_t> position;
    // Up to 16 identifiers are scanned in place, with no map to allocate; from 17 on the hash
    // index answers.
    if (ids_.size() <= kShortList) {
      // The scan stops at the first match, so a repeated identifier gets its earliest position, as
      // it does in the indexed branch.
      for (std::size_t idx = 0; idx < ids_.size() && !position; ++idx) {
        if (ids_[idx] == id) position = idx;
      }
    } else {
      // An empty map means that the index has not been built yet. That holds because this branch
      // has more than 16 identifiers, so a built index has at least one entry.
      if (first_.empty()) {
        first_.reserve(ids_.size());
        // emplace leaves an existing key alone, so for the list a, b, a the identifier a keeps
        // position 0.
        for (std::size_t idx = 0; idx < ids_.size(); ++idx) first_.emplace(ids_[idx], idx);
      }
      const auto found = first_.find(id);
      if (found != first_.end()) position = found->second;
    }
    if (!position) return std::nullopt;
    // Positions count from zero and sort numbers from one step: index 0 gives 1000 and index 2
    // gives 3000. The gaps leave room for numbers in between.
    return static_cast<std::int64_t>(*position + 1) * kSortStep;
  }

 private:
  static constexpr std::size_t kShortList = 16;
  std::span<const std::string> ids_;
  // The keys are views of the strings behind ids_, so those strings must neither move nor change
  // while the index is in use. It is mutable because a const look-up fills it, so two threads may
  // not look up in one OrderIndex at the same time without a lock.
  mutable std::unordered_map<std::string_view, std::size_t> first_;
};

// The order lists of a collection's folders (the root's among them) by external identifier, a
// later folder replacing an earlier one of the same identifier.
using FolderOrders = std::unordered_map<std::string, OrderIndex>;

// Each folder must have its ExternalID set, as the folders from CollectionToFolderInput and
// ToFolderInput do. The result views the folders' Orders without copying them, so the folders have
// to stay alive with their Orders untouched for as long as it is used.
FolderOrders OrdersOf(const std::vector<std::shared_ptr<FolderInput>>& folders) {
  FolderOrders orders;
  orders.reserve(folders.size());
  for (const auto& folder : folders) orders.insert_or_assign(*folder->ExternalID, OrderIndex(folder->Orders));
  return orders;
}

// The text must match exactly. An unknown or empty mode gives NONE, for which RequestBody then
// leaves the body empty, and "raw" gives JSON without a look at the text itself.
types::HTTPRequestType RequestType(const std::string& data_mode) {
  if (data_mode == "raw") return types::HTTPRequestType::JSON;
  if (data_mode == "params") return types::HTTPRequestType::FORMDATA;
  if (data_mode == "graphql") return types::HTTPRequestType::GRAPHQL;
  if (data_mode == "urlencoded") return types::HTTPRequestType::XWWWFORMURLENCODED;
  return types::HTTPRequestType::NONE;
}

// The comparison is exact, so a text that is empty, unknown or in another letter case than the
// table's falls back to GET.
types::HTTPRequestMethod Method(const std::string& text) {
  for (const auto& method : types::HTTPRequestMethod::kValues) {
    if (method.text == text) return method;
  }
  return types::HTTPRequestMethod::GET;
}

// Three spellings all select the PKCE grant. Any other unknown text, and the empty text Settings
// gives for a missing key, ends as the plain authorization code grant.
types::OAuth2GrantType GrantType(const std::string& text) {
  using G = types::OAuth2GrantType;
  if (text == "authorization_code_with_pkce" || text == "authorization_code_pckce" || text == "auth_code_pkce") {
    return G::AUTHORIZATION_CODE_WITH_PKCE;
  }
  if (text == "implicit") return G::IMPLICIT;
  if (text == "password") return G::RESOURCE_OWNER_PASSWORD;
  if (text == "client_credentials") return G::CLIENT_CREDENTIALS;
  return G::AUTHORIZATION_CODE;
}

// The value of `key` in a settings list, empty text when it is not there.
class Settings {
 public:
  explicit Settings(std::vector<std::pair<std::string, std::string>> pairs) : pairs_(std::move(pairs)) {}
  // The caller gets a copy and cannot tell a missing key from one whose value is empty. The scan
  // is linear and returns the first match; pairs from KeyValuesToMap have unique keys, so the
  // order does not matter for them.
  std::string operator[](std::string_view key) const {
    for (const auto& [name, value] : pairs_) {
      if (name == key) return value;
    }
    return {};
  }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace

void WriteJson(common::JsonWriter& writer, const ParsedPostmanDumpLog& log) {
  writer.BeginObject();
  common::WriteField(writer, "level", log.Level);
  common::WriteField(writer, "message", log.Message);
  writer.EndObject();
}

std::string LogsToJson(const std::vector<ParsedPostmanDumpLog>& logs) {
  // Two levels deep at most, so writing cannot fail.
  common::Result<std::string> text = common::ToJson(logs, {0, false});
  // Should the conversion fail all the same, the caller still gets valid JSON, an empty array.
  return text ? std::move(*text) : std::string("[]");
}

// An empty collections array passes here, while ParsePostmanDump and StreamPostmanDump refuse it
// with kNoCollectionsFound. A document can therefore be recognised as a dump and still fail to
// parse.
bool IsPostmanDump(const JsonValue& document) {
  return document.GetKey("version").Exists() && document.GetKey("collections").IsArray();
}

// Entries are dropped when logs_ is null, so the reading methods can log without asking whether
// anyone collects the entries.
void PostmanDumpReader::Log(std::string_view level, std::string message) {
  if (logs_ != nullptr) logs_->push_back(ParsedPostmanDumpLog{std::string(level), std::move(message)});
}

// An unset source is a failure here, not a call. Folders and requests ask for an identifier only
// when they bring none, so reading those that all have one works without a source.
Result<std::string> PostmanDumpReader::NewID() const {
  if (!uuids_) return Failure::New("no identifier source was given");
  return uuids_();
}

// A node that is not an object logs an error and gives the fallback; a missing or null key gives
// the fallback silently. A key that holds an empty string gives that empty string, not the
// fallback, which is why ToFolderInput and RequestTitle test for empty text once more.
template <class Node>
std::string PostmanDumpReader::ToString(const Node& node, std::string_view key, std::string_view fallback) {
  if (!node.IsObject()) {
    Error("expected an object as type of the provided node to toString() but got %s", node.KindName());
    return std::string(fallback);
  }
  JsonValue value = node.GetKey(key);
  if (!value.Exists() || value.Kind() == common::JsonKind::kNull) return std::string(fallback);
  return value.Text();
}

// Just the JSON literals true and false count. A string "true" or a number 1 gives the fallback,
// as a missing key does.
template <class Node>
bool PostmanDumpReader::ToBoolean(const Node& node, std::string_view key, bool fallback) {
  JsonValue value = node.GetKey(key);
  if (value.Kind() == common::JsonKind::kTrue) return true;
  if (value.Kind() == common::JsonKind::kFalse) return false;
  return fallback;
}

// Null elements are left out and those behind them move up, which shows in the sort numbers: in
// "a", null, "b" the identifier b stands at index 1 and so gets 2000, not 3000.
template <class Node>
std::vector<std::string> PostmanDumpReader::ToOrderList(const Node& node, std::string_view key) {
  std::vector<std::string> list;
  node.GetKey(key).ForEachElement([&list](const JsonValue& element) {
    if (element.Kind() != common::JsonKind::kNull) list.push_back(element.Text());
    return true;
  });
  return list;
}

// Keys keep the order of their first appearance, while a repeated key takes its last value: a=1,
// b=2, a=3 gives a=3, b=2. Elements that are not objects are skipped without a log entry, and so
// are those with an empty key.
std::vector<std::pair<std::string, std::string>> PostmanDumpReader::KeyValuesToMap(const JsonValue& node) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::unordered_map<std::string, std::size_t> positions;
  node.ForEachElement([&](const JsonValue& element) {
    if (!element.IsObject()) return true;
    std::string key = ToString(element, "key");
    if (key.empty()) return true;
    std::string value = ToString(element, "value");
    // pairs.size() is the index the new pair will get, so it has to be taken before the pair is
    // appended. The key is copied into the map here, which leaves it free to be moved into the
    // pair below.
    auto [it, inserted] = positions.emplace(key, pairs.size());
    if (inserted) {
      pairs.emplace_back(std::move(key), std::move(value));
    } else {
      pairs[it->second].second = std::move(value);
    }
    return true;
  });
  return pairs;
}

// The first text is the "prerequest" script and the second the "test" script, each empty when
// there is none. Of several usable events of the same kind the last one wins; an event whose exec
// is not an array is passed over and leaves an earlier script in place.
template <class Node>
std::pair<std::string, std::string> PostmanDumpReader::ToBeforeAfterScript(const Node& node) {
  std::pair<std::string, std::string> scripts;
  node.GetKey("events").ForEachElement([&scripts](const JsonValue& event) {
    if (!event.IsObject()) return true;
    JsonValue listen = event.GetKey("listen");
    if (!listen.IsString()) return true;
    std::string kind = listen.Text();
    if (kind != "prerequest" && kind != "test") return true;
    JsonValue exec = event.GetKey("script").GetKey("exec");
    if (!exec.IsArray()) return true;
    std::string lines;
    // A flag is needed because testing the text for emptiness would lose leading blank lines: "",
    // "x" has to give a newline followed by x. The separator goes before each line but the first,
    // so the script gets no trailing newline.
    bool first = true;
    exec.ForEachElement([&](const JsonValue& line) {
      if (!first) lines += '\n';
      first = false;
      lines += line.Text();
      return true;
    });
    (kind == "prerequest" ? scripts.first : scripts.second) = std::move(lines);
    return true;
  });
  return scripts;
}

types::List<std::shared_ptr<types::VariableInput>> PostmanDumpReader::ToVariablesInput(const JsonValue& node) {
  // No list at all is kept apart from a list without usable variables, which comes back present
  // but empty.
  if (!node.IsArray()) return std::nullopt;
  std::vector<std::shared_ptr<types::VariableInput>> variables;
  node.ForEachElement([&](const JsonValue& element) {
    // An element that cannot be used sets the cause, which is logged once at the end of the step,
    // and the walk goes on with the next element. One bad variable thus costs neither the others
    // nor the collection.
    Failure cause;
    if (!element.IsObject()) {
      cause = common::Errorf("expected an object as type of the provided variable node but got %s", element.KindName());
    } else {
      auto variable = std::make_shared<types::VariableInput>();
      variable->Name = ToString(element, "key");
      variable->Value = ToString(element, "value");
      // Either half is enough: a name without a value and a value without a name are both kept.
      // Value can be dereferenced because the line before has just set it.
      if (variable->Name.empty() && variable->Value->empty()) {
        cause = Failure::New(
            "could not parse provided variable node. neither of `key` or `value` fields come with a value");
      } else {
        variable->Scope = types::VariableScope::WORKSPACE;
        // A disabled variable is not dropped but kept as EXCLUDED; without a real boolean under
        // `disabled` it counts as included.
        variable->State = ToBoolean(element, "disabled", false) ? types::VariableState::EXCLUDED
                                                                : types::VariableState::INCLUDED;
        variables.push_back(std::move(variable));
      }
    }
    if (cause) Error("could not parse variable node, error was: %s", cause);
    return true;
  });
  return variables;
}

// This does not fail and does not return null: a node that is not an object, or a type not listed
// here, gives NOT_SET. That differs from NO_AUTH, which stands for an explicit "noauth" in the
// dump.
std::shared_ptr<AuthenticationInput> PostmanDumpReader::ToAuthenticationInput(const JsonValue& node) {
  auto auth = std::make_shared<AuthenticationInput>();
  auth->Type = types::AuthenticationType::NOT_SET;
  if (!node.IsObject()) return auth;
  const std::string type = ToString(node, "type");
  if (type == "noauth") {
    auth->Type = types::AuthenticationType::NO_AUTH;
  } else if (type == "bearer") {
    Settings settings(KeyValuesToMap(node.GetKey("bearer")));
    auth->Type = types::AuthenticationType::BEARER_TOKEN;
    auth->BearerToken = std::make_shared<types::BearerTokenAuthenticationSettingsInput>(
        types::BearerTokenAuthenticationSettingsInput{settings["token"], "Bearer", "Authorization"});
  } else if (type == "basic") {
    Settings settings(KeyValuesToMap(node.GetKey("basic")));
    auth->Type = types::AuthenticationType::BASIC_AUTH;
    auth->Basic = std::make_shared<types::BasicAuthenticationSettingsInput>(types::BasicAuthenticationSettingsInput{
        settings["username"], settings["password"], "Basic", "Authorization"});
  } else if (type == "apikey") {
    Settings settings(KeyValuesToMap(node.GetKey("apikey")));
    auth->Type = types::AuthenticationType::API_KEY;
    // Just the exact text "header" puts the key in a header; any other value, or none, puts it in
    // the query string.
    auth->APIKey = std::make_shared<types::APIKeyAuthenticationSettingsInput>(types::APIKeyAuthenticationSettingsInput{
        settings["value"], settings["key"],
        settings["in"] == "header" ? types::AuthenticationTokenSegment::HEADER
                                   : types::AuthenticationTokenSegment::QUERY_STRING});
  } else if (type == "oauth2" && node.GetKey("oauth2").IsArray()) {
    Settings settings(KeyValuesToMap(node.GetKey("oauth2")));
    auto oauth2 = std::make_shared<types::OAuth2SettingsInput>();
    // The provider, the refresh policy and the challenge method are fixed here; they are not read
    // from the dump.
    oauth2->Provider = types::OAuth2Provider::OTHER;
    oauth2->GrantType = GrantType(settings["grant_type"]);
    oauth2->RefreshPolicy = types::OAuth2TokenRefreshPolicy::PER_REQUEST;
    oauth2->AuthorizationURL = settings["authUrl"];
    oauth2->AccessTokenURL = settings["accessTokenUrl"];
    oauth2->ClientID = settings["clientId"];
    oauth2->ClientSecret = settings["clientSecret"];
    oauth2->Scope = settings["scope"];
    // A missing client_authentication reads as empty text and so sends the client's credentials in
    // the body.
    oauth2->ClientAuthenticationType = settings["client_authentication"] == "header"
                                           ? types::OAuth2ClientAuthenticationType::BASIC_AUTH_HEADER
                                           : types::OAuth2ClientAuthenticationType::BODY;
    oauth2->CodeChallengeMethod = types::OAuth2CodeChallengeMethod::SHA_256;
    oauth2->Username = settings["username"];
    oauth2->Password = settings["password"];
    oauth2->Audience = settings["audience"];
    auth->Type = types::AuthenticationType::OAUTH2;
    auth->Oauth2 = std::move(oauth2);
  }
  return auth;
}

namespace {

// Variables, authentication, orders and scripts: what a collection root and a folder read alike.
template <class Node>
void ReadFolderSettings(PostmanDumpReader& reader, const Node& node, FolderInput& folder) {
  folder.Variables = reader.ToVariablesInput(node.GetKey("variables"));
  folder.Authentication = reader.ToAuthenticationInput(node.GetKey("auth"));
  // Subfolders and requests share one list, subfolders first, so their sort numbers cannot collide
  // as long as identifiers differ. With folders_order f1, f2 and order r1, the folders get 1000
  // and 2000 and the request gets 3000.
  std::vector<std::string> orders = PostmanDumpReader::ToOrderList(node, "folders_order");
  for (std::string& id : PostmanDumpReader::ToOrderList(node, "order")) orders.push_back(std::move(id));
  folder.Orders = std::move(orders);
  auto [before, after] = reader.ToBeforeAfterScript(node);
  folder.BeforeScript = std::move(before);
  folder.AfterScript = std::move(after);
}

}  // namespace

// Unlike a folder, a collection gets no default name and no drawn identifier: lacking either fails
// it as a whole. The root returned has no ExternalParentID, and ToFolderInputs relies on that to
// leave it unplaced.
Result<std::shared_ptr<FolderInput>> PostmanDumpReader::CollectionToFolderInput(const JsonValue& collection) {
  auto root = std::make_shared<FolderInput>();
  root->Name = ToString(collection, "name");
  if (root->Name.empty()) return Failure::New("missing or empty collection name was detected.");
  std::string id = ToString(collection, "id");
  if (id.empty()) return Failure::New(std::string(kNoExternalID));
  root->ExternalID = std::move(id);
  ReadFolderSettings(*this, collection, *root);
  return root;
}

Result<std::shared_ptr<FolderInput>> PostmanDumpReader::ToFolderInput(const JsonValue& folder_node) {
  // A dozen keys are read of the node.
  const common::JsonKeys node(folder_node);
  auto folder = std::make_shared<FolderInput>();
  folder->Name = ToString(node, "name", kUnnamedFolder);
  // A missing name has already become the default through the fallback, without a warning; what is
  // caught here is a name that is present but empty.
  if (folder->Name.empty()) {
    Warn("folder name is empty, using default name '%s'", kUnnamedFolder);
    folder->Name = std::string(kUnnamedFolder);
  }
  // `folderId` wins over `id` when both are there. The one chosen is what the parent's order list,
  // child folders and requests must use to refer to this folder.
  std::string id = ToString(node, "folderId");
  if (id.empty()) id = ToString(node, "id");
  if (id.empty()) {
    // Running out of identifiers is the one way in which reading a folder fails.
    auto drawn = NewID();
    if (!drawn) return Failure::New(std::string(kNoExternalID));
    id = std::move(*drawn);
    Warn("could not find `folderId` or `id` fields in the provided folder node, using random id '%s'", id);
  }
  folder->ExternalID = std::move(id);
  std::string parent = ToString(node, "folder");
  // Left unset when there is no parent, not set to empty text, since ToFolderInputs attaches
  // folders without a parent to the root.
  if (!parent.empty()) folder->ExternalParentID = std::move(parent);
  ReadFolderSettings(*this, node, *folder);
  return folder;
}

// Folders are first read and then placed in a second pass, because a child may stand before its
// parent in the array. The root always comes first in the result, on which ToScenarioInputs and
// StreamPostmanDump depend when they take the front folder's identifier.
std::vector<std::shared_ptr<FolderInput>> PostmanDumpReader::ToFolderInputs(const JsonValue& collection,
                                                                            std::size_t collection_idx,
                                                                            std::shared_ptr<FolderInput> root) {
  std::vector<std::shared_ptr<FolderInput>> folders{root};
  JsonValue nodes = collection.GetKey("folders");
  if (!nodes.IsArray()) return folders;

  std::size_t folder_idx = 0;
  nodes.ForEachElement([&](const JsonValue& node) {
    auto folder = ToFolderInput(node);
    if (!folder) {
      Error("could not parse folder node at index %d of the collection at index %d, error was: %s", folder_idx,
            collection_idx, folder.error());
    } else {
      if (!(*folder)->ExternalParentID) (*folder)->ExternalParentID = root->ExternalID;
      folders.push_back(std::move(*folder));
    }
    // Failed folders are counted too, so the index in a message is the one in the dump's own
    // array, not the one in the result.
    ++folder_idx;
    return true;
  });

  // Built once all folders are in, so that each parent can be found. It views their Orders, which
  // must stay as they are until the loop below is done.
  const FolderOrders by_id = OrdersOf(folders);
  for (const auto& folder : folders) {
    if (!folder->ExternalParentID) continue;
    const std::string& id = *folder->ExternalID;
    const std::string& parent_id = *folder->ExternalParentID;
    auto parent = by_id.find(parent_id);
    // An unknown parent is worth a warning, not a failure: the folder stays in the result with its
    // parent identifier as given and without a sort number.
    if (parent == by_id.end()) {
      Warn("could not find parent folder with id '%s' for folder with id '%s'", parent_id, id);
      continue;
    }
    // The number comes from the parent's list, not from the folder's place in the array: second in
    // the parent's folders_order means 2000 wherever the folder node itself stands.
    folder->SortNumber = parent->second.SortNumberOf(id);
    if (!folder->SortNumber) Warn("could not find index of folder with id '%s' in parent folder with id '%s'", id, parent_id);
  }
  return folders;
}

// The predicate is a plain function pointer, so a lambda passed here cannot capture anything.
// Repeated keys stay separate pairs, unlike in KeyValuesToMap, and a list that is not an array
// gives none instead of an empty list.
template <class Pair>
types::List<std::shared_ptr<Pair>> PostmanDumpReader::ReadPairs(const JsonValue& list,
                                                                 bool (*included)(const JsonValue& element)) {
  if (!list.IsArray()) return std::nullopt;
  std::vector<std::shared_ptr<Pair>> pairs;
  list.ForEachElement([&](const JsonValue& element) {
    std::string name = ToString(element, "key");
    std::string value = ToString(element, "value");
    if (!name.empty() || !value.empty()) {
      pairs.push_back(std::make_shared<Pair>(Pair{std::move(name), std::move(value), included(element)}));
    }
    return true;
  });
  return pairs;
}

namespace {

// The request's name; "Unnamed Request" when it has none or an empty one.
template <class Node>
std::string RequestTitle(PostmanDumpReader& reader, const Node& request) {
  // A missing name takes the default silently, while one that is present but empty is also
  // reported.
  std::string title = reader.ToString(request, "name", kUnnamedRequest);
  if (title.empty()) {
    reader.Warn("request name is empty, using default name '%s'", kUnnamedRequest);
    title = std::string(kUnnamedRequest);
  }
  return title;
}

// The request's URL with its path variables filled in; "https://" when it has none.
template <class Node>
std::string RequestURL(PostmanDumpReader& reader, const Node& request) {
  std::string url = reader.ToString(request, "url");
  if (url.empty()) return "https://";
  JsonValue path_variables = request.GetKey("pathVariableData");
  if (path_variables.IsArray()) {
    for (const auto& [name, value] : reader.KeyValuesToMap(path_variables)) {
      url = common::ReplaceAll(url, ":" + name, value);
    }
  }
  return url;
}

// The text fields of a form body: one for each object element with a key or a value.
std::vector<std::shared_ptr<types::HTTPRequestFormFieldInput>> FormFields(PostmanDumpReader& reader,
                                                                         const JsonValue& data) {
  std::vector<std::shared_ptr<types::HTTPRequestFormFieldInput>> form;
  data.ForEachElement([&](const JsonValue& element) {
    // Checked before ToString is called, which would log an error for an element that is not an
    // object; such elements are passed over quietly.
    if (!element.IsObject()) return true;
    std::string name = reader.ToString(element, "key");
    std::string value = reader.ToString(element, "value");
    if (name.empty() && value.empty()) return true;
    auto field = std::make_shared<types::HTTPRequestFormFieldInput>();
    field->Name = std::move(name);
    field->Value = std::move(value);
    field->Included = true;
    field->Type = types::HTTPRequestFormFieldType::TEXT;
    form.push_back(std::move(field));
    return true;
  });
  return form;
}

// The body of a request of `type`: its raw text, its GraphQL query and variables or its form.
template <class Node>
std::shared_ptr<types::HTTPRequestBodyInput> RequestBody(PostmanDumpReader& reader, const Node& request,
                                                         types::HTTPRequestType type) {
  // The caller always gets a body object. For NONE, or when the data of the mode is not there in
  // the expected kind, its fields are simply left unset.
  auto body = std::make_shared<types::HTTPRequestBodyInput>();
  if (type == types::HTTPRequestType::JSON) {
    body->JSON = reader.ToString(request, "rawModeData");
  } else if (type == types::HTTPRequestType::GRAPHQL) {
    JsonValue graphql = request.GetKey("graphqlModeData");
    if (graphql.IsObject()) {
      body->GraphqlQuery = reader.ToString(graphql, "query");
      body->GraphqlVariables = reader.ToString(graphql, "variables");
    }
  } else if (type == types::HTTPRequestType::FORMDATA || type == types::HTTPRequestType::XWWWFORMURLENCODED) {
    // Both form types read the same `data` array; how the fields are to be encoded is told by the
    // step's type alone.
    JsonValue data = request.GetKey("data");
    if (data.IsArray()) body->Form = FormFields(reader, data);
  }
  return body;
}

}  // namespace

Result<std::shared_ptr<ScenarioInput>> PostmanDumpReader::ToScenarioInput(const JsonValue& request_node) {
  // A dozen keys and more are read of the request.
  const common::JsonKeys request(request_node);
  // The identifier is settled first because it is the sole cause of failure: a request without one
  // fails when none can be drawn. Everything else that is missing gets a default or stays unset.
  std::string id = ToString(request, "id");
  if (id.empty()) {
    auto drawn = NewID();
    if (!drawn) return common::Errorf("unable to generate id for request with missing ID, error was: %s", drawn.error());
    id = std::move(*drawn);
    Warn("could not find `id` field for request, using random id '%s'", id);
  }
  std::string title = RequestTitle(*this, request);
  std::string url = RequestURL(*this, request);
  // The type is worked out once and used for both the body and the step, so the two cannot
  // disagree.
  const types::HTTPRequestType type = RequestType(ToString(request, "dataMode"));
  auto body = RequestBody(*this, request, type);

  auto step = std::make_shared<types::HTTPRequestInput>();
  // A header with `enabled` set to false is kept and marked as not included; without the flag it
  // counts as included. Query parameters, below, are all marked as included.
  step->Headers = ReadPairs<types::HTTPRequestHeaderInput>(
      request.GetKey("headerData"), [](const JsonValue& element) { return ToBoolean(element, "enabled", true); });
  step->Params = ReadPairs<types::HTTPQueryParamInput>(request.GetKey("queryParams"),
                                                       [](const JsonValue&) { return true; });

  const types::HTTPRequestMethod method = Method(ToString(request, "method"));
  auto [before, after] = ToBeforeAfterScript(request);
  std::string folder = ToString(request, "folder");
  auto auth = ToAuthenticationInput(request.GetKey("auth"));

  // Copied here, since the scenario takes the same title by move further down; the step has to
  // come first.
  step->Title = title;
  step->Index = 0;
  step->URL = std::move(url);
  step->Type = type;
  step->Body = std::move(body);
  step->Method = method;
  step->Authentication = std::move(auth);
  step->BeforeScript = std::move(before);
  step->AfterScript = std::move(after);

  auto scenario = std::make_shared<ScenarioInput>();
  scenario->Title = std::move(title);
  // Set on every scenario that is read successfully. PlaceScenario dereferences it without a check
  // for any scenario that carries no Error.
  scenario->RefID = std::move(id);
  scenario->Scope = types::ScenarioScope::WORKSPACE;
  scenario->Steps = std::vector<std::shared_ptr<types::HTTPRequestInput>>{std::move(step)};
  // Left unset for a request outside any folder, which PlaceScenario takes as a sign to use the
  // root.
  if (!folder.empty()) scenario->ExternalFolderID = std::move(folder);
  return scenario;
}

namespace {

// One request as a scenario input; one that fails is logged and gives an input that carries only
// its `Error`.
std::shared_ptr<ScenarioInput> ReadScenario(PostmanDumpReader& reader, const JsonValue& request) {
  // A failed request still yields an entry, so the scenarios line up one to one with the elements
  // of the requests array and positions in messages stay true to the dump.
  auto scenario = reader.ToScenarioInput(request);
  if (scenario) return std::move(*scenario);
  reader.Error("could not parse request node, error was: %s", scenario.error());
  auto failed = std::make_shared<ScenarioInput>();
  failed->Error = scenario.error();
  return failed;
}

// Puts the scenario read at `position` of its collection into its folder (the root's, `root_id`,
// when it names none) and gives it its sort number there.
void PlaceScenario(PostmanDumpReader& reader, ScenarioInput& scenario, std::size_t position, const std::string& root_id,
                   const FolderOrders& by_id) {
  // This has to come first: a failed scenario has no RefID, which the code below dereferences.
  if (scenario.Error) return;
  // The root is filled in before the look-up, so requests without a folder are placed by the
  // collection's own order list like all others.
  if (!scenario.ExternalFolderID) scenario.ExternalFolderID = root_id;
  const std::string& folder_id = *scenario.ExternalFolderID;
  auto folder = by_id.find(folder_id);
  // The scenario keeps the folder identifier it named and goes without a sort number; the error
  // entry is the only sign of it.
  if (folder == by_id.end()) {
    reader.Error("could not find folder with id '%s' for scenario at index '%d'. scenario ref id was: %s", folder_id,
                 position, *scenario.RefID);
    return;
  }
  // This is the same list that numbers the subfolders, so a scenario's number also fixes its place
  // among them.
  scenario.SortNumber = folder->second.SortNumberOf(*scenario.RefID);
  if (!scenario.SortNumber) {
    reader.Error("could not find sort index of scenario with id '%s' in folder with id '%s'", *scenario.RefID,
                 folder_id);
  }
}

}  // namespace

// The folders must come from ToFolderInputs for the same collection: not empty and with the root
// in front. All requests are read before the first is placed, so reading errors come ahead of
// placing errors in the log, an order StreamPostmanDump rebuilds.
std::vector<std::shared_ptr<ScenarioInput>> PostmanDumpReader::ToScenarioInputs(
    const JsonValue& collection, const std::vector<std::shared_ptr<FolderInput>>& folders) {
  std::vector<std::shared_ptr<ScenarioInput>> scenarios;
  JsonValue requests = collection.GetKey("requests");
  if (!requests.IsArray()) return scenarios;

  requests.ForEachElement([&](const JsonValue& request) {
    scenarios.push_back(ReadScenario(*this, request));
    return true;
  });

  const FolderOrders by_id = OrdersOf(folders);
  const std::string& root_id = *folders.front()->ExternalID;
  for (std::size_t position = 0; position < scenarios.size(); ++position) {
    PlaceScenario(*this, *scenarios[position], position, root_id, by_id);
  }
  return scenarios;
}

// Just a root without a name or an identifier fails the collection. Bad folders and requests end
// up in the log, and the rest of the collection is still returned.
Result<ParsedPostmanDumpCollection> PostmanDumpReader::ToCollection(const JsonValue& collection,
                                                                   std::size_t collection_idx) {
  auto root = CollectionToFolderInput(collection);
  if (!root) return root.error();
  ParsedPostmanDumpCollection parsed;
  parsed.Folders = ToFolderInputs(collection, collection_idx, std::move(*root));
  // The folders are needed here with their Orders intact, since the scenarios are numbered from
  // them.
  parsed.Scenarios = ToScenarioInputs(collection, parsed.Folders);
  return parsed;
}

namespace {

std::vector<ParsedEnvironment> ReadEnvironments(PostmanDumpReader& reader, const JsonValue& document,
                                                const common::UUIDSource& uuids) {
  std::vector<ParsedEnvironment> environments;
  document.GetKey("environments").ForEachElement([&](const JsonValue& node) {
    // A null entry is skipped without a log entry, while an environment that fails to parse is
    // logged and left out.
    if (node.Kind() == common::JsonKind::kNull) return true;
    auto environment = ParsePostmanEnvironmentFile(node, uuids);
    if (environment) {
      environments.push_back(std::move(*environment));
    } else {
      reader.Error("could not parse environment node, error was: %s", environment.error());
    }
    return true;
  });
  return environments;
}

void CollectionFailed(PostmanDumpReader& reader, std::size_t collection_idx, const Failure& failure) {
  reader.Error("unable to parse provided collection at index %d. error was: %s", collection_idx, failure);
}

}  // namespace

// Each environment that is not null counts one, each named item one, and each name one more at its
// first appearance in the whole document. Two environments that both define just "host" give 1 + 2
// + 1 + 1 = 5. Counting stops as soon as the cap is passed, so a huge document is not walked to
// its end.
std::uint64_t CountPostmanDumpEnvironmentRecords(const JsonValue& document, std::uint64_t cap) {
  std::uint64_t records = 0;
  std::unordered_set<std::string> names;
  const auto add = [&](std::uint64_t count) {
    records += count;
    return records <= cap;
  };
  document.GetKey("environments").ForEachElement([&](const JsonValue& environment) {
    if (environment.Kind() == common::JsonKind::kNull) return true;
    if (!add(1)) return false;
    // The variables `ParsePostmanEnvironmentFile` reads: the named items of a `values` array.
    const JsonValue values = environment.GetKey("values");
    if (!values.IsArray()) return true;
    // Ending the inner walk does not end the outer one, so the result is carried out to it through
    // this flag.
    bool within = true;
    values.ForEachElement([&](const JsonValue& item) {
      std::string name = ToString(item, "key");
      if (name.empty()) return true;
      within = add(names.insert(std::move(name)).second ? 2 : 1);
      return within;
    });
    return within;
  });
  // A step can add two and overshoot the cap by two, so the result is trimmed: any count above the
  // cap comes back as exactly cap + 1.
  return std::min(records, cap + 1);
}

// Failure is kept for a document that does not exist or has no collections. Whatever goes wrong
// inside a collection or an environment is logged and skipped, so a successful result may hold
// fewer collections than the document, or none.
Result<ParsedPostmanDump> ParsePostmanDump(const JsonValue& document, const common::UUIDSource& uuids) {
  if (!document.Exists()) return ErrNilInput;
  JsonValue collections = document.GetKey("collections");
  if (!collections.IsArray() || collections.Size() == 0) return Failure::New(std::string(kNoCollectionsFound));

  ParsedPostmanDump dump;
  PostmanDumpReader reader(dump, uuids);
  // Environments first, so that their entries come before those of any collection.
  dump.Environments = ReadEnvironments(reader, document, uuids);

  std::size_t collection_idx = 0;
  collections.ForEachElement([&](const JsonValue& node) {
    auto collection = reader.ToCollection(node, collection_idx);
    if (collection) {
      dump.Collections.push_back(std::move(*collection));
    } else {
      CollectionFailed(reader, collection_idx, collection.error());
    }
    // This counts failed collections too, so an index in the log can be higher than the
    // collection's index in dump.Collections.
    ++collection_idx;
    return true;
  });
  return dump;
}

namespace {

// What placing the scenarios of one collection that was read needs once its folders are handed
// over: the root's identifier and the order lists taken out of its folders.
struct ReadCollection {
  // The number of this collection among those read successfully: if the second of three fails, the
  // third gets 1. It equals the index the collection would have in the result of ParsePostmanDump.
  std::size_t handed = 0;
  std::string root_id;
  // Each list's elements stay where they are when this list grows: the index points at them.
  std::vector<std::vector<std::string>> lists;
  // Its entries view the strings in `lists`, so the two have to be kept and dropped together.
  FolderOrders by_id;
};

// The entries of one collection's log, in the order in which `ParsePostmanDump` makes them: its
// folders' (with their placing), then its requests', then the placing of its scenarios.
struct CollectionLogs {
  std::vector<ParsedPostmanDumpLog> folders;
  std::vector<ParsedPostmanDumpLog> requests;
  std::vector<ParsedPostmanDumpLog> placing;
};

void Append(std::vector<ParsedPostmanDumpLog>& to, std::vector<ParsedPostmanDumpLog>&& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  std::vector<ParsedPostmanDumpLog>().swap(from);  // assigning {} would keep the room
}

}  // namespace

// This reads what ParsePostmanDump reads but hands it to the sink piece by piece: Admit, then the
// environments, then the folders of all collections, then the scenarios one at a time. It walks
// the collections twice for that. Sink callbacks that are not set are skipped, and without
// keep_logs the returned log is empty.
Result<std::vector<ParsedPostmanDumpLog>> StreamPostmanDump(const JsonValue& document, const PostmanDumpSink& sink,
                                                            const common::UUIDSource& uuids, bool keep_logs) {
  if (!document.Exists()) return ErrNilInput;
  JsonValue collections = document.GetKey("collections");
  if (!collections.IsArray() || collections.Size() == 0) return Failure::New(std::string(kNoCollectionsFound));

  // The reader's constructor asks for a dump, but the results go to the sink; it has to outlive
  // the reader.
  ParsedPostmanDump unused;
  PostmanDumpReader reader(unused, uuids);
  std::vector<ParsedPostmanDumpLog> logs;
  // A refusal is not a failure: the caller gets an empty log, and nothing has been read into
  // inputs or handed over.
  if (sink.Admit && !sink.Admit(document)) return logs;
  reader.LogTo(keep_logs ? &logs : nullptr);
  std::vector<ParsedEnvironment> environments = ReadEnvironments(reader, document, uuids);
  if (sink.Environments) sink.Environments(std::move(environments));

  // The folders of every collection first, since their records come before any scenario's.
  std::vector<std::optional<ReadCollection>> read;
  // Sized in full up front because the reader is given pointers into its elements, which growth
  // would leave dangling. Without keep_logs it stays empty, and log_to then does not index it.
  std::vector<CollectionLogs> collection_logs(keep_logs ? collections.Size() : 0);
  const auto log_to = [&](std::size_t collection_idx, std::vector<ParsedPostmanDumpLog> CollectionLogs::*part) {
    reader.LogTo(keep_logs ? &(collection_logs[collection_idx].*part) : nullptr);
  };
  std::size_t handed = 0;
  collections.ForEachElement([&](const JsonValue& node) {
    // Taken before the slot is added, so the size is the index of the slot to come.
    const std::size_t collection_idx = read.size();
    read.emplace_back();
    log_to(collection_idx, &CollectionLogs::folders);
    auto root = reader.CollectionToFolderInput(node);
    if (!root) {
      CollectionFailed(reader, collection_idx, root.error());
      return true;
    }
    std::vector<std::shared_ptr<FolderInput>> folders = reader.ToFolderInputs(node, collection_idx, std::move(*root));
    ReadCollection& collection = read.back().emplace();
    collection.handed = handed++;
    // Copied, since the folders are about to be moved into the sink.
    collection.root_id = *folders.front()->ExternalID;
    collection.lists.reserve(folders.size());
    collection.by_id.reserve(folders.size());
    for (const auto& folder : folders) {
      // The lists are taken out of the folders because the scenarios still need them after the
      // sink has received the folders. ToFolderInputs is done with them by now, as it has already
      // numbered the folders.
      collection.lists.push_back(folder->Orders ? std::move(*folder->Orders) : std::vector<std::string>());
      // An optional whose value was moved from still counts as set, so it is reset to hand over
      // folders that plainly have no orders.
      folder->Orders.reset();
      // A repeated identifier makes the later folder's list the valid one, as in OrdersOf; the
      // earlier list merely stays in `lists` unused.
      collection.by_id.insert_or_assign(*folder->ExternalID,
                                        OrderIndex(std::span<const std::string>(collection.lists.back())));
    }
    if (sink.Folders) sink.Folders(collection.handed, std::move(folders));
    return true;
  });

  // Then each request, placed and handed over as soon as it is read.
  std::size_t collection_idx = 0;
  collections.ForEachElement([&](const JsonValue& node) {
    std::optional<ReadCollection>& collection = read[collection_idx];
    if (collection) {
      std::size_t position = 0;
      node.GetKey("requests").ForEachElement([&](const JsonValue& request) {
        // The target changes twice per request, because reading and placing alternate here while
        // ParsePostmanDump does all the reading first. Sorting the entries into two parts as they
        // come restores its order at the end.
        log_to(collection_idx, &CollectionLogs::requests);
        std::shared_ptr<ScenarioInput> scenario = ReadScenario(reader, request);
        log_to(collection_idx, &CollectionLogs::placing);
        PlaceScenario(reader, *scenario, position++, collection->root_id, collection->by_id);
        // Failed requests are handed over as well, as inputs that carry just their Error.
        if (sink.Scenario) sink.Scenario(collection->handed, std::move(scenario));
        return true;
      });
      // The order lists have served their purpose once the collection's last request is placed, so
      // their memory is released before the next collection starts.
      collection.reset();
    }
    ++collection_idx;
    return true;
  });

  // The environments' entries are already in logs, so adding the collections in document order,
  // each in three parts, completes the order. Each part gives up its memory once it is appended.
  for (CollectionLogs& entries : collection_logs) {
    Append(logs, std::move(entries.folders));
    Append(logs, std::move(entries.requests));
    Append(logs, std::move(entries.placing));
  }
  return logs;
}

// What the header names for either kind of node.
template std::string PostmanDumpReader::ToString(const JsonValue&, std::string_view, std::string_view);
// The template bodies live in this source file, so other translation units can link only to the
// instantiations named here. Calling one of these methods with another node type from elsewhere
// needs a line of its own.
template std::string PostmanDumpReader::ToString(const common::JsonKeys&, std::string_view, std::string_view);
template bool PostmanDumpReader::ToBoolean(const JsonValue&, std::string_view, bool);
template bool PostmanDumpReader::ToBoolean(const common::JsonKeys&, std::string_view, bool);
template std::vector<std::string> PostmanDumpReader::ToOrderList(const JsonValue&, std::string_view);
template std::vector<std::string> PostmanDumpReader::ToOrderList(const common::JsonKeys&, std::string_view);
template std::pair<std::string, std::string> PostmanDumpReader::ToBeforeAfterScript(const JsonValue&);
template std::pair<std::string, std::string> PostmanDumpReader::ToBeforeAfterScript(const common::JsonKeys&);

}  // namespace corvantis::parsers

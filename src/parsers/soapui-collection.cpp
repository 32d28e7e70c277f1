// The SoapUI project reader: REST interfaces, resources, methods and requests into parsed requests.

#include "parsers/soapui-collection.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <utility>

#include "common/json-path.hpp"
#include "common/string.hpp"
#include "common/unicode.hpp"
#include "parsers/xml-to-json.hpp"

namespace corvantis::parsers {

const common::Failure ErrInvalidSoapUIFile = common::Failure::New("invalid SoapUI collection file");

namespace {

using common::JsonValue;

constexpr std::string_view kXMLDeclaration = "<?xml";
constexpr std::string_view kProjectElement = "<con:soapui-project";
constexpr std::string_view kNamespaceBinding = "xmlns:con=\"http://eviware.com/soapui/config\"";
static_assert(kNamespaceBinding.size() == 44);

constexpr std::int64_t kSortStep = 10000;
constexpr std::string_view kNoAuthorization = "No Authorization";

// A REST parameter defined at a resource or a method; only the style and the description take
// part in the conversion.
struct SoapUIParameterInfo {
  std::string Name;
  std::string Style;
  bool Required = false;
  std::string Description;
  std::string DefaultValue;
};

struct SoapUIOAuth1Profile {
  std::string Name;
  std::string ConsumerKey;
  std::string ConsumerSecret;
  std::string Token;
  std::string TokenSecret;
  std::string AuthorizationURI;
  std::string AccessTokenURI;
  std::string TemporaryTokenURI;
  std::string RedirectURI;
  std::string AccessTokenPosition;
};

struct SoapUIOAuth2Profile {
  std::string Name;
  std::string ClientID;
  std::string ClientSecret;
  std::string Token;
  std::string RefreshToken;
  std::string AccessTokenPosition;
  std::string Flow;
  std::string RefreshAccessTokenMethod;
  std::string AccessTokenExpirationTime;
  std::string AccessTokenExpirationTimeUnit;
  std::string AuthorizationURI;
  std::string AccessTokenURI;
  std::string RedirectURI;
  std::string Scope;
};

using ParameterContext = std::map<std::string, SoapUIParameterInfo, std::less<>>;

// The parameter definitions in force at a method: its own, then those of its resource and of each
// enclosing resource, nearest first, so the nearest definition of a name wins. Each level's
// definitions are kept once and shared by everything below it, never copied, so deep nesting
// costs no more memory than the definitions themselves.
struct ParameterScope {
  const ParameterContext& own;
  const ParameterScope* enclosing = nullptr;

  const SoapUIParameterInfo* Find(std::string_view name) const {
    for (const ParameterScope* scope = this; scope != nullptr; scope = scope->enclosing) {
      const auto found = scope->own.find(name);
      if (found != scope->own.end()) return &found->second;
    }
    return nullptr;
  }
};

// The text form of a key of a node: a string's content, the JSON text of an object or a list, the
// empty text when missing.
// Here and below, a `Node` is a `JsonValue` or the `common::JsonKeys` of one, for a node many keys
// are read of.
template <class Node>
std::string Value(const Node& node, std::string_view key) {
  return node.GetKey(key).Text();
}

template <class Node>
std::string Trimmed(const Node& node, std::string_view key) {
  return std::string(common::TrimSpace(Value(node, key)));
}

// A missing value gives no items, a list its items, any other value itself alone.
std::vector<JsonValue> NormalizeToArray(const JsonValue& value) {
  if (!value.Exists()) return {};
  if (value.IsArray()) return value.Elements();
  return {value};
}

// "true", "True", "TRUE", "t", "T" and "1" are true, as XML schema booleans and usual spellings go.
bool ReadBool(std::string_view text) {
  return text == "true" || text == "True" || text == "TRUE" || text == "t" || text == "T" || text == "1";
}

template <class Node>
std::string MethodOf(const Node& node) {
  return common::ToUpper(common::TrimSpace(Value(node, "-method")));
}

// Replaces every "{name}" of `address` (leftmost first, no overlap; the name is any non-empty text
// without "}") by the template value of that name, inserted as it is, or by "{{name}}" when there
// is none. "{}" is no placeholder.
std::string ProcessURLTemplating(std::string_view address, const std::map<std::string, std::string, std::less<>>& values) {
  std::string out;
  out.reserve(address.size());
  std::size_t pos = 0;
  while (pos < address.size()) {
    const std::size_t open = address.find('{', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = address.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.append(address.substr(pos, open - pos));
    if (close == open + 1) {
      // "{}": no match starts here; the next "{" may start one.
      out += '{';
      pos = open + 1;
      continue;
    }
    const std::string_view name = address.substr(open + 1, close - open - 1);
    const auto found = values.find(name);
    if (found != values.end()) {
      out += found->second;
    } else {
      out.append("{{").append(name).append("}}");
    }
    pos = close + 1;
  }
  out.append(address.substr(pos));
  return out;
}

// The body kind of a trimmed, lower-cased media type; empty for one not listed.
std::string_view BodyKindOf(std::string_view media_type) {
  struct Kind {
    std::string_view media_type;
    std::string_view body_type;
  };
  static constexpr Kind kKinds[] = {
      {"text/xml", kBodyTypeXML},
      {"application/xml", kBodyTypeXML},
      {"text/html", kBodyTypeHTML},
      {"text/yaml", kBodyTypeYAML},
      {"application/yaml", kBodyTypeYAML},
      {"text/plain", kBodyTypeText},
      {"application/json", kBodyTypeJSON},
      {"application/javascript", kBodyTypeJavascript},
      {"multipart/form-data", kBodyTypeFormData},
      {"application/x-www-form-urlencoded", kBodyTypeURLEncoded},
  };
  for (const Kind& kind : kKinds) {
    if (kind.media_type == media_type) return kind.body_type;
  }
  return {};
}

// A resource's path: its own `-path`, trimmed of white space, after the path of the resource it is
// nested in. Each level keeps only its own part, joined for a method's requests, so deep nesting
// keeps every part once.
struct ResourcePath {
  std::string own;
  const ResourcePath* enclosing = nullptr;

  // The parts from the outermost resource on, each joined to the path before it by one "/",
  // neither doubled nor dropped at the join; an empty part adds nothing.
  std::string Joined() const {
    std::vector<std::string_view> parts;
    for (const ResourcePath* level = this; level != nullptr; level = level->enclosing) parts.push_back(level->own);
    std::string path;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
      std::string_view next = *part;
      if (next.empty()) continue;
      if (!path.empty()) {
        const bool path_slash = path.back() == '/';
        const bool next_slash = next.front() == '/';
        if (path_slash && next_slash) next.remove_prefix(1);
        if (!path_slash && !next_slash) path += '/';
      }
      path.append(next);
    }
    return path;
  }
};

class Reader {
 public:
  Reader(ParsedSoapUICollection& collection, const common::UlidGenerator& ids) : collection_(collection), ids_(ids) {}

  common::Failure Parse() {
    if (!IsSoapUICollectionFile(collection_.Raw)) return ErrInvalidSoapUIFile;
    common::Result<std::string> json = ConvertXMLToJSON(collection_.Raw);
    if (!json) return json.error();
    const JsonValue project = common::ParseJson(std::move(*json)).GetKey("soapui-project");
    if (!project.Exists()) return {};

    ExtractOAuth1Profiles(project);
    ExtractOAuth2Profiles(project);
    std::shared_ptr<ParsedFolder> project_folder = NewFolder(project, "project-", nullptr, 0);
    const std::vector<JsonValue> interfaces = NormalizeToArray(project.GetKey("interface"));
    for (std::size_t idx = 0; idx < interfaces.size(); ++idx) {
      std::shared_ptr<ParsedFolder> folder = NewFolder(interfaces[idx], "interface-", project_folder, SortNumber(idx));
      ParseInterface(interfaces[idx], folder);
    }
    return {};
  }

 private:
  static std::int64_t SortNumber(std::size_t place) { return static_cast<std::int64_t>(place) * kSortStep + kSortStep; }

  // `prefix` followed by the node's `-id`, or by a new ULID when it has none.
  template <class Node>
  std::string IDOf(const Node& node, std::string_view prefix) const {
    return PrefixedID(Value(node, "-id"), prefix);
  }

  std::string PrefixedID(std::string id, std::string_view prefix) const {
    if (id.empty()) id = ids_.New();
    return std::string(prefix) + id;
  }

  template <class Node>
  static std::string NameOf(const Node& node, const std::string& id) {
    return NameOr(Value(node, "-name"), id);
  }

  static std::string NameOr(std::string name, const std::string& id) { return name.empty() ? id : name; }

  // A folder of `node`, appended to the collection's folders.
  std::shared_ptr<ParsedFolder> NewFolder(const JsonValue& node, std::string_view prefix,
                                          std::shared_ptr<ParsedFolder> parent, std::int64_t sort_number) {
    std::string id = IDOf(node, prefix);
    std::string name = NameOf(node, id);
    return AppendFolder(std::move(id), std::move(name), std::move(parent), sort_number);
  }

  std::shared_ptr<ParsedFolder> AppendFolder(std::string id, std::string name, std::shared_ptr<ParsedFolder> parent,
                                             std::int64_t sort_number) {
    auto folder = std::make_shared<ParsedFolder>();
    folder->ID = std::move(id);
    folder->Name = std::move(name);
    folder->Parent = std::move(parent);
    folder->SortNumber = sort_number;
    collection_.Folders.push_back(folder);
    return folder;
  }

  // Reads the profiles of `items` into `table` by their `name` element: a profile without a name is
  // skipped, a later one of the same name replaces an earlier one. Values are kept untrimmed.
  template <class Profile>
  static void ExtractProfiles(const JsonValue& items,
                              std::initializer_list<std::pair<std::string_view, std::string Profile::*>> fields,
                              std::map<std::string, Profile, std::less<>>& table) {
    for (const JsonValue& item : NormalizeToArray(items)) {
      Profile profile;
      profile.Name = Value(item, "name");
      if (profile.Name.empty()) continue;
      for (const auto& [element, member] : fields) profile.*member = Value(item, element);
      table.insert_or_assign(profile.Name, std::move(profile));
    }
  }

  void ExtractOAuth1Profiles(const JsonValue& project) {
    using P = SoapUIOAuth1Profile;
    ExtractProfiles<P>(project.Get("oAuth1ProfileContainer.oAuth1Profile"),
                       {{"consumerKey", &P::ConsumerKey},
                        {"consumerSecret", &P::ConsumerSecret},
                        {"accessToken", &P::Token},
                        {"accessTokenSecret", &P::TokenSecret},
                        {"authorizationURI", &P::AuthorizationURI},
                        {"accessTokenURI", &P::AccessTokenURI},
                        {"temporaryTokenURI", &P::TemporaryTokenURI},
                        {"redirectURI", &P::RedirectURI},
                        {"accessTokenPosition", &P::AccessTokenPosition}},
                       oauth1_profiles_);
  }

  void ExtractOAuth2Profiles(const JsonValue& project) {
    using P = SoapUIOAuth2Profile;
    ExtractProfiles<P>(project.Get("oAuth2ProfileContainer.oAuth2Profile"),
                       {{"clientId", &P::ClientID},
                        {"clientSecret", &P::ClientSecret},
                        {"accessToken", &P::Token},
                        {"refreshToken", &P::RefreshToken},
                        {"accessTokenPosition", &P::AccessTokenPosition},
                        {"oAuth2Flow", &P::Flow},
                        {"refreshAccessTokenMethod", &P::RefreshAccessTokenMethod},
                        {"manualAccessTokenExpirationTime", &P::AccessTokenExpirationTime},
                        {"manualAccessTokenExpirationTimeUnit", &P::AccessTokenExpirationTimeUnit},
                        {"authorizationURI", &P::AuthorizationURI},
                        {"accessTokenURI", &P::AccessTokenURI},
                        {"redirectURI", &P::RedirectURI},
                        {"scope", &P::Scope}},
                       oauth2_profiles_);
  }

  void ParseInterface(const JsonValue& interface, const std::shared_ptr<ParsedFolder>& folder) {
    const std::vector<JsonValue> resources = NormalizeToArray(interface.GetKey("resource"));
    for (std::size_t idx = 0; idx < resources.size(); ++idx) {
      ParseResource(resources[idx], folder, SortNumber(idx), nullptr, nullptr);
    }
  }

  // The members of a resource that the walk reads, taken in one pass over its text, the first of
  // duplicate keys as a lookup takes it. Looking each up on its own would scan the text of the
  // nested resources once per lookup and per level of nesting.
  struct ResourceMembers {
    JsonValue id;
    JsonValue name;
    JsonValue path;
    JsonValue parameters;
    JsonValue methods;
    JsonValue resources;
  };

  static ResourceMembers MembersOf(const JsonValue& resource) {
    using M = ResourceMembers;
    static constexpr std::pair<std::string_view, JsonValue M::*> kKeys[] = {
        {"-id", &M::id},
        {"-name", &M::name},
        {"-path", &M::path},
        {"parameters", &M::parameters},
        {"method", &M::methods},
        {"resource", &M::resources},
    };
    ResourceMembers members;
    resource.ForEachMember([&members](std::string_view key, const JsonValue& value) {
      for (const auto& [name, member] : kKeys) {
        if (key == name && !(members.*member).Exists()) members.*member = value;
      }
      return true;
    });
    return members;
  }

  // Reads a resource of the interface (with no enclosing path and definitions) or one nested in a
  // resource: its folder, its method folders, then each nested resource with
  // everything below it. Requests keep document order: those of nested resources come before the
  // resource's own when the nested resources stand first, as SoapUI writes them. The converter's
  // nesting bound limits the depth of this recursion.
  void ParseResource(const JsonValue& resource, const std::shared_ptr<ParsedFolder>& parent, std::int64_t sort_number,
                     const ResourcePath* enclosing_path, const ParameterScope* enclosing) {
    const ResourceMembers members = MembersOf(resource);
    std::string id = PrefixedID(members.id.Text(), "resource-");
    std::string name = NameOr(members.name.Text(), id);
    const std::shared_ptr<ParsedFolder> folder = AppendFolder(std::move(id), std::move(name), parent, sort_number);
    ParameterContext own;
    ExtractParameters(members.parameters.GetKey("parameter"), own);
    const ParameterScope scope{own, enclosing};
    const ParameterScope* const in_force = own.empty() ? enclosing : &scope;
    const ResourcePath path{std::string(common::TrimSpace(members.path.Text())), enclosing_path};

    const std::vector<JsonValue> methods = NormalizeToArray(members.methods);
    std::vector<std::shared_ptr<ParsedFolder>> method_folders;
    method_folders.reserve(methods.size());
    for (std::size_t idx = 0; idx < methods.size(); ++idx) {
      method_folders.push_back(NewFolder(methods[idx], "method-", folder, SortNumber(idx)));
    }
    // Both are slices of one converted document, whose members keep the order of their first
    // element.
    const bool nested_first = members.methods.Exists() && members.resources.Exists() &&
                              members.resources.Raw().data() < members.methods.Raw().data();
    const auto parse_methods = [&] {
      for (std::size_t idx = 0; idx < methods.size(); ++idx) {
        ParseMethod(methods[idx], method_folders[idx], path, in_force);
      }
    };
    if (!nested_first) parse_methods();
    const std::vector<JsonValue> nested = NormalizeToArray(members.resources);
    for (std::size_t idx = 0; idx < nested.size(); ++idx) {
      ParseResource(nested[idx], folder, SortNumber(idx), &path, in_force);
    }
    if (nested_first) parse_methods();
  }

  void ParseMethod(const JsonValue& method, const std::shared_ptr<ParsedFolder>& folder, const ResourcePath& resource_path,
                   const ParameterScope* resource) {
    ParameterContext own;
    ExtractParameters(method.Get("parameters.parameter"), own);
    const ParameterScope parameters{own, resource};
    const std::vector<JsonValue> requests = NormalizeToArray(method.GetKey("request"));
    const std::string path = requests.empty() ? std::string() : resource_path.Joined();
    for (std::size_t idx = 0; idx < requests.size(); ++idx) {
      ParsedHTTPRequest request = ParseRequest(requests[idx], method, path, parameters);
      request.Parent = folder;
      request.SortNumber = SortNumber(idx);
      collection_.Requests.push_back(std::move(request));
    }
  }

  // Adds the definitions `items` to `parameters`, replacing those of the same name.
  static void ExtractParameters(const JsonValue& items, ParameterContext& parameters) {
    for (const JsonValue& item : NormalizeToArray(items)) {
      SoapUIParameterInfo info;
      info.Name = Value(item, "name");
      if (info.Name.empty()) continue;
      info.Style = Value(item, "style");
      info.Required = ReadBool(Value(item, "-required"));
      info.Description = Value(item, "description");
      info.DefaultValue = Value(item, "default");
      parameters.insert_or_assign(info.Name, std::move(info));
    }
  }

  ParsedHTTPRequest ParseRequest(const JsonValue& request_node, const JsonValue& method, const std::string& path,
                                 const ParameterScope& parameters) const {
    // Ten keys are read of the request.
    const common::JsonKeys node(request_node);
    ParsedHTTPRequest request;
    request.ID = IDOf(node, "request-");
    request.Name = NameOf(node, request.ID);
    // Projects carry the verb on the method element; a request's own verb, where one is given,
    // comes first.
    request.Method = MethodOf(node);
    if (request.Method.empty()) request.Method = MethodOf(method);

    const std::string endpoint = Trimmed(node, "endpoint");
    if (!endpoint.empty()) {
      if (path.empty()) {
        request.URL = endpoint;
      } else {
        std::string_view base = endpoint;
        while (!base.empty() && base.back() == '/') base.remove_suffix(1);
        request.URL = std::string(base) + (path.front() == '/' ? "" : "/") + path;
      }
    }

    std::map<std::string, std::string, std::less<>> template_values;
    ParseRequestParameters(node, parameters, request, template_values);
    if (!request.URL.empty()) request.URL = ProcessURLTemplating(request.URL, template_values);

    request.Body = ParseBody(node);
    if (std::optional<ParsedAuthorization> authorization = ParseAuthorization(node)) {
      request.Authorization = std::make_shared<const ParsedAuthorization>(std::move(*authorization));
    }
    return request;
  }

  static void ParseRequestParameters(const common::JsonKeys& node, const ParameterScope& parameters,
                                     ParsedHTTPRequest& request,
                                     std::map<std::string, std::string, std::less<>>& template_values) {
    for (const JsonValue& entry : NormalizeToArray(node.GetKey("parameters").Get("entry"))) {
      ParsedKeyValue pair;
      pair.Key = Value(entry, "-key");
      if (pair.Key.empty()) continue;
      pair.Value = Value(entry, "-value");
      pair.Enabled = true;
      const SoapUIParameterInfo* definition = parameters.Find(pair.Key);
      const std::string_view style = definition == nullptr ? std::string_view() : definition->Style;
      if (definition != nullptr) pair.Description = definition->Description;
      if (style == "QUERY") {
        request.Params.push_back(std::move(pair));
      } else if (style == "TEMPLATE") {
        template_values.insert_or_assign(pair.Key, pair.Value);
      } else {
        request.Headers.push_back(std::move(pair));
      }
    }
  }

  static ParsedHTTPRequestBody ParseBody(const common::JsonKeys& node) {
    ParsedHTTPRequestBody body;
    std::string text = Value(node, "request");
    const std::string media_type = Value(node, "-mediaType");
    if (text.empty() && media_type.empty()) {
      body.Type = kBodyTypeNone;
      return body;
    }
    const std::string_view kind = BodyKindOf(common::ToLower(common::TrimSpace(media_type)));
    if (!kind.empty()) {
      body.Type = kind;
    } else {
      body.Type = text.empty() ? kBodyTypeNone : kBodyTypeRaw;
    }
    body.Text = std::move(text);
    return body;
  }

  std::optional<ParsedAuthorization> ParseAuthorization(const common::JsonKeys& node) const {
    const JsonValue credentials = node.GetKey("credentials");
    if (!credentials.Exists()) return std::nullopt;
    const std::string auth_type = Trimmed(credentials, "authType");
    const std::string profile = Trimmed(credentials, "selectedAuthProfile");
    if (auth_type == kNoAuthorization || profile == kNoAuthorization) return std::nullopt;
    ParsedAuthorization authorization;
    if (auth_type == "Preemptive" && profile == "Basic") {
      authorization.Type = kAuthTypeBasic;
      authorization.Basic = ParseBasicAuth(credentials);
    } else if (auth_type == "NTLM") {
      authorization.Type = kAuthTypeNTLM;
      authorization.NTLM = ParseNTLMAuth(credentials);
    } else if (auth_type == "OAuth 1.0") {
      authorization.Type = kAuthTypeOAuth1;
      authorization.OAuth1 = ParseOAuth1Auth(credentials, profile);
    } else if (auth_type == "OAuth 2.0") {
      authorization.Type = kAuthTypeOAuth2;
      authorization.OAuth2 = ParseOAuth2Auth(profile);
    } else {
      return std::nullopt;
    }
    return authorization;
  }

  static ParsedBasicAuth ParseBasicAuth(const JsonValue& credentials) {
    return ParsedBasicAuth{Trimmed(credentials, "username"), Trimmed(credentials, "password")};
  }

  static ParsedNTLMAuth ParseNTLMAuth(const JsonValue& credentials) {
    return ParsedNTLMAuth{Trimmed(credentials, "username"), Trimmed(credentials, "password"),
                          Trimmed(credentials, "domain")};
  }

  ParsedOAuth1Auth ParseOAuth1Auth(const JsonValue& credentials, const std::string& profile_name) const {
    ParsedOAuth1Auth auth;
    auth.ProfileName = profile_name;
    auth.Username = Trimmed(credentials, "username");
    auth.Password = Trimmed(credentials, "password");
    auth.Domain = Trimmed(credentials, "domain");
    if (profile_name.empty()) return auth;
    const auto found = oauth1_profiles_.find(profile_name);
    if (found == oauth1_profiles_.end()) return auth;
    const SoapUIOAuth1Profile& profile = found->second;
    auth.ConsumerKey = profile.ConsumerKey;
    auth.ConsumerSecret = profile.ConsumerSecret;
    auth.AccessToken = profile.Token;
    auth.AccessTokenSecret = profile.TokenSecret;
    auth.AuthorizationURI = profile.AuthorizationURI;
    auth.AccessTokenURI = profile.AccessTokenURI;
    auth.TemporaryTokenURI = profile.TemporaryTokenURI;
    auth.RedirectURI = profile.RedirectURI;
    auth.AccessTokenPosition = profile.AccessTokenPosition;
    return auth;
  }

  ParsedOAuth2Auth ParseOAuth2Auth(const std::string& profile_name) const {
    ParsedOAuth2Auth auth;
    auth.ProfileName = profile_name;
    if (profile_name.empty()) return auth;
    const auto found = oauth2_profiles_.find(profile_name);
    if (found == oauth2_profiles_.end()) return auth;
    const SoapUIOAuth2Profile& profile = found->second;
    auth.ClientID = profile.ClientID;
    auth.ClientSecret = profile.ClientSecret;
    auth.AccessToken = profile.Token;
    auth.RefreshToken = profile.RefreshToken;
    auth.AccessTokenPosition = profile.AccessTokenPosition;
    auth.Flow = profile.Flow;
    auth.RefreshAccessTokenMethod = profile.RefreshAccessTokenMethod;
    auth.AccessTokenExpirationTime = profile.AccessTokenExpirationTime;
    auth.AccessTokenExpirationTimeUnit = profile.AccessTokenExpirationTimeUnit;
    auth.AuthorizationURI = profile.AuthorizationURI;
    auth.AccessTokenURI = profile.AccessTokenURI;
    auth.RedirectURI = profile.RedirectURI;
    auth.Scope = profile.Scope;
    return auth;
  }

  ParsedSoapUICollection& collection_;
  const common::UlidGenerator& ids_;
  std::map<std::string, SoapUIOAuth1Profile, std::less<>> oauth1_profiles_;
  std::map<std::string, SoapUIOAuth2Profile, std::less<>> oauth2_profiles_;
};

}  // namespace

bool IsSoapUICollectionFileBytes(std::string_view bytes) {
  if (bytes.empty()) return false;
  const std::string_view trimmed = common::TrimSpace(bytes);
  if (trimmed.size() < kXMLDeclaration.size() || trimmed.substr(0, kXMLDeclaration.size()) != kXMLDeclaration) {
    return false;
  }
  return bytes.find(kProjectElement) != std::string_view::npos &&
         bytes.find(kNamespaceBinding) != std::string_view::npos;
}

bool IsSoapUICollectionFile(std::string_view text) { return IsSoapUICollectionFileBytes(text); }

common::Result<ParsedSoapUICollection> NewParsedSoapUICollection(std::string xml, const common::UlidGenerator& ids) {
  ParsedSoapUICollection collection;
  collection.Raw = std::move(xml);
  Reader reader(collection, ids);
  if (common::Failure failure = reader.Parse()) return failure;
  return collection;
}

common::Result<ParsedSoapUICollection> NewParsedSoapUICollection(std::string xml) {
  return NewParsedSoapUICollection(std::move(xml), common::SystemUlidGenerator());
}

}  // namespace corvantis::parsers

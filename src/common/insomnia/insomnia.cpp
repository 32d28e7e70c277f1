// The Insomnia export reader: template references, request settings, bodies and folder paths.

#include "common/insomnia/insomnia.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

#include "common/bound.hpp"
#include "common/json-nesting.hpp"
#include "common/string.hpp"
#include "common/unicode.hpp"
#include "types/authentication.hpp"
#include "types/enums.hpp"

namespace corvantis::common::insomnia {

namespace {

using types::AuthenticationInput;
using types::AuthenticationType;
using types::HTTPRequestBodyInput;
using types::HTTPRequestInput;
using types::HTTPRequestMethod;
using types::HTTPRequestType;
using types::ScenarioInput;

// ---- Template references ----

constexpr std::string_view kRefOpen = "{{ _";
constexpr std::string_view kRefClose = " }}";
// "{{ _" + at least one character + " }}".
constexpr std::size_t kMinRefSize = 8;
// "{{ _['" + name + "'] }}": a bracket reference holds 11 characters besides its name.
constexpr std::size_t kMinBracketRefSize = 11;
// The sequential rewriting of texts whose references nest inside one another scans the whole text
// once per reference; past this many scanned bytes the text is refused rather than worked on for
// minutes.
constexpr std::size_t kNestedRewriteBudget = std::size_t{1} << 26;

struct Span {
  std::size_t begin;
  std::size_t size;
};

// The leftmost non-overlapping matches of "{{ _.+? }}", where "." is any byte but a line feed.
// Linear: the nearest " }}" and line feed are searched forwards only and reused while they lie
// ahead of the candidate.
std::vector<Span> FindReferences(std::string_view text) {
  std::vector<Span> found;
  std::size_t pos = 0;
  std::size_t close_at = 0;
  std::size_t lf_at = 0;
  bool close_known = false;
  bool lf_known = false;
  for (;;) {
    const std::size_t start = text.find(kRefOpen, pos);
    if (start == std::string_view::npos) break;
    const std::size_t body = start + kRefOpen.size();
    if (!close_known || close_at < body + 1) {
      close_at = text.find(kRefClose, body + 1);
      close_known = true;
    }
    if (close_at == std::string_view::npos) break;  // no reference can end any more
    if (!lf_known || lf_at < body) {
      lf_at = text.find('\n', body);
      lf_known = true;
    }
    if (lf_at < close_at) {
      // Every candidate that starts before the line feed ends after it.
      pos = lf_at + 1;
      continue;
    }
    const std::size_t end = close_at + kRefClose.size();
    found.push_back({start, end - start});
    pos = end;
  }
  return found;
}

// The placeholder form of one matched reference: the name between "{{ _." and " }}", or between
// "{{ _['" and "'] }}", put between "{{" and "}}".
Result<std::string> ToGlobalPlaceholder(std::string_view match) {
  const char form = match[kRefOpen.size()];
  if (form == '.') {
    return "{{" + std::string(match.substr(5, match.size() - kMinRefSize)) + "}}";
  }
  if (form == '[') {
    if (match.size() < kMinBracketRefSize) {
      return Errorf("bracket reference '%s' is too short to hold a name", match);
    }
    return "{{" + std::string(match.substr(6, match.size() - kMinBracketRefSize)) + "}}";
  }
  return Errorf("valid input shall start with '{{ _.' or '{{ _[', the input starts with '%s'", match.substr(0, 6));
}

// ---- Reading values ----

Failure WrongKind(std::string_view format, const JsonValue& value) { return Errorf(format, value.KindName()); }

// `ResourceFieldToString`, with a rewriting failure read as empty text (the method and the AWS
// signature, NTLM and OAuth 1 settings are read this way).
std::string FieldOrEmpty(const JsonValue& node, std::string_view key) {
  auto text = ResourceFieldToString(node, key);
  return text ? std::move(*text) : std::string();
}

// Reads keys of one node with `ResourceFieldToString`. The first failure is kept and every later
// read gives empty text, so a block of settings reads as a list of assignments and one check.
class FieldReader {
 public:
  explicit FieldReader(const JsonValue& node) : node_(node) {}

  std::string operator()(std::string_view key) {
    if (failure_) return {};
    auto text = ResourceFieldToString(node_, key);
    if (!text) {
      failure_ = text.error();
      return {};
    }
    return std::move(*text);
  }

  const Failure& failure() const { return failure_; }

 private:
  const JsonValue& node_;
  Failure failure_;
};

// ---- One complete JSON document ----

// A GraphQL body nested deeper than this is taken for text that is not JSON, so its query and
// variables stay empty. Nothing here recurses, so the bound is not the stack's: it is this
// reader's own rule for what counts as a GraphQL body, below the general `kMaxJsonNesting`.
constexpr int kMaxGraphqlNesting = 512;

// Accepts every SAX event while the nesting stays within the bound.
class DepthBoundedSax final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return nesting_.Open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return nesting_.Open(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool Close() {
    nesting_.Close();
    return true;
  }
  JsonNestingGuard nesting_{kMaxGraphqlNesting};
};

// True when `text` is exactly one JSON document (blanks around it allowed) nested no deeper than
// `kMaxGraphqlNesting`.
bool IsCompleteJson(const std::string& text) {
  DepthBoundedSax sax;
  try {
    return nlohmann::json::sax_parse(text, &sax);
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is no fault of the text: the run ends as out of memory
  } catch (const std::exception&) {
    return false;
  }
}

// ---- Request conversion ----

// `parameters` or `headers`: absent gives none; every element gives an included pair, read as
// `name` and `value` (elements that are not objects give empty ones; `disabled` is not read).
template <class Pair>
Result<types::List<std::shared_ptr<Pair>>> ToPairs(const JsonValue& resource, std::string_view key,
                                                   std::string_view wrong_kind) {
  const JsonValue list = resource.GetKey(key);
  if (!list.Exists()) return types::List<std::shared_ptr<Pair>>();
  if (!list.IsArray()) return WrongKind(wrong_kind, list);
  std::vector<std::shared_ptr<Pair>> pairs;
  for (const JsonValue& element : list.Elements()) {
    FieldReader read(element);
    auto pair = std::make_shared<Pair>();
    pair->Name = read("name");
    pair->Value = read("value");
    pair->Included = true;
    if (read.failure()) return read.failure();
    pairs.push_back(std::move(pair));
  }
  return types::List<std::shared_ptr<Pair>>(std::move(pairs));
}

Result<HTTPRequestMethod> ToMethod(const JsonValue& resource, const std::string& id) {
  const HTTPRequestMethod method(FieldOrEmpty(resource, "method"));
  if (method.String().empty()) return Errorf("missing 'method' field for resource '%s'", id);
  if (!method.IsValid()) return Errorf("resolved value for 'method' field is not value. got: %s", method.String());
  return method;
}

types::AuthenticationType ToAuthenticationType(const JsonValue& type) {
  const std::string kind = ToLower(TrimBlanks(type.Text()));
  if (kind == "iam") return AuthenticationType::AWS_SIGNATURE;
  if (kind == "ntlm") return AuthenticationType::NTLM;
  if (kind == "basic") return AuthenticationType::BASIC_AUTH;
  if (kind == "oauth1") return AuthenticationType::OAUTH1;
  if (kind == "oauth2") return AuthenticationType::OAUTH2;
  if (kind == "apikey") return AuthenticationType::API_KEY;
  if (kind == "bearer") return AuthenticationType::BEARER_TOKEN;
  return AuthenticationType::NOT_SET;
}

Failure ToAPIKey(const JsonValue& auth, AuthenticationInput& out) {
  FieldReader read(auth);
  auto settings = std::make_shared<types::APIKeyAuthenticationSettingsInput>();
  settings->Bearer = read("key");
  settings->APIKey = read("value");
  settings->Destination =
      read("addTo") == "header" ? types::AuthenticationTokenSegment::HEADER : types::AuthenticationTokenSegment::QUERY_STRING;
  if (read.failure()) return read.failure();
  out.APIKey = std::move(settings);
  return {};
}

Failure ToBasic(const JsonValue& auth, AuthenticationInput& out) {
  FieldReader read(auth);
  auto settings = std::make_shared<types::BasicAuthenticationSettingsInput>();
  settings->Username = read("username");
  settings->Password = read("password");
  settings->Prefix = "Basic";
  settings->Bearer = "Authorization";
  if (read.failure()) return read.failure();
  out.Basic = std::move(settings);
  return {};
}

Failure ToBearer(const JsonValue& auth, AuthenticationInput& out) {
  FieldReader read(auth);
  auto settings = std::make_shared<types::BearerTokenAuthenticationSettingsInput>();
  settings->Token = read("token");
  settings->Prefix = read("prefix");
  settings->Bearer = "Authorization";
  if (read.failure()) return read.failure();
  out.BearerToken = std::move(settings);
  return {};
}

void ToAWSSignature(const JsonValue& auth, AuthenticationInput& out) {
  auto settings = std::make_shared<types::AWSSignatureAuthenticationSettingsInput>();
  settings->AccessKeyID = FieldOrEmpty(auth, "accessKeyId");
  settings->SecretAccessKey = FieldOrEmpty(auth, "secretAccessKey");
  settings->Region = FieldOrEmpty(auth, "region");
  settings->Service = FieldOrEmpty(auth, "service");
  settings->SessionToken = FieldOrEmpty(auth, "sessionToken");
  settings->Destination = types::AuthenticationTokenSegment::HEADER;
  out.AwsSignature = std::move(settings);
}

void ToNTLM(const JsonValue& auth, AuthenticationInput& out) {
  auto settings = std::make_shared<types::NTLMSettingsInput>();
  settings->Username = FieldOrEmpty(auth, "username");
  settings->Password = FieldOrEmpty(auth, "password");
  settings->NtlmProtocolVersion = 1;
  out.Ntlm = std::move(settings);
}

types::OAuth1SignatureMethod ToOAuth1SignatureMethod(const std::string& method) {
  using types::OAuth1SignatureMethod;
  const std::string upper = ToUpper(method);
  if (upper == "RSA-SHA1") return OAuth1SignatureMethod::RSA_SHA1;
  if (upper == "HMAC-SHA1") return OAuth1SignatureMethod::HMAC_SHA1;
  if (upper == "RSA-SHA256") return OAuth1SignatureMethod::RSA_SHA256;
  if (upper == "RSA-SHA512") return OAuth1SignatureMethod::RSA_SHA512;
  if (upper == "HMAC-SHA256") return OAuth1SignatureMethod::HMAC_SHA256;
  if (upper == "HMAC-SHA512") return OAuth1SignatureMethod::HMAC_SHA512;
  return OAuth1SignatureMethod::PLAINTEXT;
}

void ToOAuth1(const JsonValue& auth, AuthenticationInput& out) {
  auto settings = std::make_shared<types::OAuth1SettingsInput>();
  settings->Flow = types::OAuth1Flow::TWO_LEGGED;
  settings->SignatureMethod = ToOAuth1SignatureMethod(FieldOrEmpty(auth, "signatureMethod"));
  settings->ConsumerKey = FieldOrEmpty(auth, "consumerKey");
  settings->ConsumerSecret = FieldOrEmpty(auth, "consumerSecret");
  settings->AccessToken = FieldOrEmpty(auth, "token");
  settings->TokenSecret = FieldOrEmpty(auth, "tokenSecret");
  settings->PrivateKey = FieldOrEmpty(auth, "privateKey");
  settings->CallbackURL = FieldOrEmpty(auth, "callback");
  settings->Verifier = FieldOrEmpty(auth, "verifier");
  settings->Timestamp = FieldOrEmpty(auth, "timestamp");
  settings->Nonce = FieldOrEmpty(auth, "nonce");
  settings->Version = FieldOrEmpty(auth, "version");
  settings->Realm = FieldOrEmpty(auth, "realm");
  // The export's own key name.
  settings->IncludeBodyHash = FieldOrEmpty(auth, "includeBodyHasRaw") == "true";
  settings->PrivateKeyFilename = "";
  settings->RequestTokenURL = "";
  settings->AuthoriseURL = "";
  settings->AccessTokenURL = "";
  settings->ParameterSeparator = "";
  settings->RequestTokenMethod = HTTPRequestMethod(HTTPRequestMethod::POST);
  settings->AccessTokenMethod = HTTPRequestMethod(HTTPRequestMethod::POST);
  settings->NonceLength = 0;
  settings->EmptyParams = false;
  settings->EncodeParams = false;
  settings->LastAmpersand = true;
  settings->Bearer = types::OAuth1Bearer(types::OAuth1Bearer::HEADER);
  out.Oauth1 = std::move(settings);
}

types::OAuth2GrantType ToOAuth2GrantType(const JsonValue& auth) {
  using types::OAuth2GrantType;
  const std::string grant = auth.GetKey("grantType").Text();
  if (grant == "implicit") return OAuth2GrantType::IMPLICIT;
  if (grant == "password") return OAuth2GrantType::RESOURCE_OWNER_PASSWORD;
  if (grant == "authorization_code") {
    return auth.GetKey("usePkce").Bool() ? OAuth2GrantType::AUTHORIZATION_CODE_WITH_PKCE
                                         : OAuth2GrantType::AUTHORIZATION_CODE;
  }
  if (grant == "client_credentials") return OAuth2GrantType::CLIENT_CREDENTIALS;
  return OAuth2GrantType::AUTHORIZATION_CODE;
}

Failure ToOAuth2(const JsonValue& auth, std::string_view base_url, AuthenticationInput& out) {
  auto settings = std::make_shared<types::OAuth2SettingsInput>();
  settings->GrantType = ToOAuth2GrantType(auth);
  settings->RefreshPolicy = types::OAuth2TokenRefreshPolicy::PER_REQUEST;
  FieldReader read(auth);
  settings->AuthorizationURL = read("authorizationUrl");
  settings->AccessTokenURL = read("accessTokenUrl");
  settings->ClientID = read("clientId");
  settings->ClientSecret = read("clientSecret");
  settings->CodeChallengeMethod = read("pkceMethod") == "plain" ? types::OAuth2CodeChallengeMethod::PLAIN
                                                                : types::OAuth2CodeChallengeMethod::SHA_256;
  settings->Scope = read("scope");
  settings->State = read("state");
  settings->Audience = read("audience");
  settings->Username = read("username");
  settings->Password = read("password");
  if (read.failure()) return read.failure();
  settings->ClientAuthenticationType = auth.GetKey("credentialsInBody").Bool()
                                           ? types::OAuth2ClientAuthenticationType::BODY
                                           : types::OAuth2ClientAuthenticationType::BASIC_AUTH_HEADER;
  settings->CallbackURL = std::string(base_url) + "/oauth2/callback";
  settings->CodeVerifier = "";
  out.Oauth2 = std::move(settings);
  return {};
}

Result<std::shared_ptr<AuthenticationInput>> ToAuthorization(const JsonValue& resource, std::string_view base_url) {
  const JsonValue auth = resource.GetKey("authentication");
  if (!auth.Exists()) return std::shared_ptr<AuthenticationInput>();
  if (!auth.IsObject()) return WrongKind("expected an object for the 'authentication' field, but got '%s' instead", auth);
  auto out = std::make_shared<AuthenticationInput>();
  const JsonValue type = auth.GetKey("type");
  out->Type = type.Exists() ? ToAuthenticationType(type) : AuthenticationType(AuthenticationType::NOT_SET);
  Failure failure;
  if (out->Type == AuthenticationType::API_KEY) {
    failure = ToAPIKey(auth, *out);
  } else if (out->Type == AuthenticationType::BASIC_AUTH) {
    failure = ToBasic(auth, *out);
  } else if (out->Type == AuthenticationType::BEARER_TOKEN) {
    failure = ToBearer(auth, *out);
  } else if (out->Type == AuthenticationType::OAUTH2) {
    failure = ToOAuth2(auth, base_url, *out);
  } else if (out->Type == AuthenticationType::AWS_SIGNATURE) {
    ToAWSSignature(auth, *out);
  } else if (out->Type == AuthenticationType::NTLM) {
    ToNTLM(auth, *out);
  } else if (out->Type == AuthenticationType::OAUTH1) {
    ToOAuth1(auth, *out);
  }
  if (failure) return failure;
  return out;
}

HTTPRequestType ToRequestType(const JsonValue& resource) {
  const JsonValue body = resource.GetKey("body");
  const JsonValue mime = body.IsObject() ? body.GetKey("mimeType") : JsonValue();
  if (!mime.Exists()) return HTTPRequestType::NONE;
  const std::string kind = ToLower(mime.Text());
  if (kind == "text/yaml") return HTTPRequestType::YAML;
  if (kind == "text/plain") return HTTPRequestType::TEXT;
  if (kind == "application/xml") return HTTPRequestType::XML;
  if (kind == "application/json") return HTTPRequestType::JSON;
  if (kind == "application/graphql") return HTTPRequestType::GRAPHQL;
  if (kind == "multipart/form-data") return HTTPRequestType::FORMDATA;
  if (kind == "application/x-www-form-urlencoded") return HTTPRequestType::XWWWFORMURLENCODED;
  return HTTPRequestType::RAW;
}

Failure ToFormRequestBody(const JsonValue& body, HTTPRequestBodyInput& out) {
  const JsonValue params = body.GetKey("params");
  if (!params.Exists()) return {};
  if (!params.IsArray()) return WrongKind("expected 'array' as type of the 'params' field but received '%s'", params);
  std::vector<std::shared_ptr<types::HTTPRequestFormFieldInput>> form;
  for (const JsonValue& element : params.Elements()) {
    if (!element.IsObject()) return WrongKind("expected 'object' as type of form fields but got '%s'", element);
    FieldReader read(element);
    auto field = std::make_shared<types::HTTPRequestFormFieldInput>();
    field->Name = read("name");
    field->Value = read("value");
    field->Included = true;
    if (read.failure()) return read.failure();
    form.push_back(std::move(field));
  }
  out.Form = std::move(form);
  return {};
}

Failure ToGraphqlBody(const JsonValue& body, HTTPRequestBodyInput& out) {
  auto text = ResourceFieldToString(body, "text");
  if (!text) return text.error();
  out.GraphqlQuery = "";
  out.GraphqlVariables = "";
  if (!IsCompleteJson(*text)) return {};
  const JsonValue document = ParseJson(std::move(*text));
  auto query = ResourceFieldToString(document, "query");
  if (!query) return query.error();
  auto variables = ResourceFieldToString(document, "variables");
  if (!variables) return variables.error();
  out.GraphqlQuery = std::move(*query);
  out.GraphqlVariables = std::move(*variables);
  return {};
}

Result<std::shared_ptr<HTTPRequestBodyInput>> ToBody(const JsonValue& resource, const HTTPRequestType& kind) {
  auto out = std::make_shared<HTTPRequestBodyInput>();
  const JsonValue body = resource.GetKey("body");
  if (!body.Exists()) return out;
  if (!body.IsObject()) return WrongKind("expected 'object' as the type of 'body' field but received '%s'", body);
  std::optional<std::string>* text_part = nullptr;
  if (kind == HTTPRequestType::RAW) text_part = &out->Raw;
  if (kind == HTTPRequestType::XML) text_part = &out->XML;
  if (kind == HTTPRequestType::TEXT) text_part = &out->Text;
  if (kind == HTTPRequestType::YAML) text_part = &out->Yaml;
  if (kind == HTTPRequestType::JSON) text_part = &out->JSON;
  Failure failure;
  if (text_part != nullptr) {
    auto text = ResourceFieldToString(body, "text");
    if (!text) return text.error();
    *text_part = std::move(*text);
  } else if (kind == HTTPRequestType::GRAPHQL) {
    failure = ToGraphqlBody(body, *out);
  } else if (kind == HTTPRequestType::FORMDATA || kind == HTTPRequestType::XWWWFORMURLENCODED) {
    failure = ToFormRequestBody(body, *out);
  }
  if (failure) return failure;
  return out;
}

// `name` when it is not empty, else "METHOD URL" when the URL is not empty, else "Request <id>".
std::string ToTitle(const std::string& name, const HTTPRequestMethod& method, const std::string& url,
                    const std::string& id) {
  if (!name.empty()) return name;
  if (!url.empty()) return Sprintf("%s %s", ToUpper(method.String()), url);
  return Sprintf("Request %s", id);
}

// ---- Folder paths ----

// A folder or workspace resource, picked out in document order.
struct Container {
  JsonValue resource;
  std::string id;
  std::string name;
  // The first picked container whose `_id` is this one's `parentId`, once resolved; -1 for the top.
  std::ptrdiff_t parent = -1;
  // Its path, once resolved: a link to its parent's path, which every request under it shares.
  types::FolderNames path{};
};

// Every scenario input carries its whole path, so a path's length is bounded: no real export
// comes near it, and a hostile one can't multiply a long chain by many requests.
constexpr std::size_t kMaxFolderDepth = 1000;

// The folder paths of one document: every picked container's path is kept as a link to its parent
// container's path, so a deep tree costs memory in proportion to its size, and the requests share
// the path of their container.
class FolderPaths {
 public:
  // Builds the path of every container in order; the first that can't be built fails.
  Failure Build(std::vector<Container> containers) {
    containers_ = std::move(containers);
    std::unordered_map<std::string, std::size_t> first_by_id;
    for (std::size_t idx = 0; idx < containers_.size(); ++idx) first_by_id.emplace(containers_[idx].id, idx);

    enum class State : std::uint8_t { kNew, kOnChain, kDone };
    std::vector<State> state(containers_.size(), State::kNew);
    std::vector<std::size_t> chain;
    for (std::size_t idx = 0; idx < containers_.size(); ++idx) {
      // Walk up from `idx` until the top or a container already done; every container met is
      // linked to its parent on the way.
      chain.clear();
      std::size_t current = idx;
      while (state[current] == State::kNew) {
        state[current] = State::kOnChain;
        chain.push_back(current);
        Container& container = containers_[current];
        const JsonValue parent_id = container.resource.GetKey("parentId");
        if (!parent_id.Exists() || parent_id.Kind() == JsonKind::kNull ||
            container.resource.GetKey("_type").Text() == ResourceTypeCollection) {
          break;
        }
        const std::string parent_text = parent_id.Text();
        auto found = first_by_id.find(parent_text);
        if (found == first_by_id.end()) {
          return Errorf("could not find folder with id '%s' as parent for folder with id '%s'", parent_text,
                        container.id);
        }
        if (state[found->second] == State::kOnChain) {
          return Errorf("circular parent reference detected for folder with id '%s'", containers_[found->second].id);
        }
        container.parent = static_cast<std::ptrdiff_t>(found->second);
        current = found->second;
      }
      for (auto on_chain = chain.rbegin(); on_chain != chain.rend(); ++on_chain) {
        Container& container = containers_[*on_chain];
        container.path = container.parent < 0 ? types::FolderNames().Child(container.name)
                                              : containers_[container.parent].path.Child(container.name);
        state[*on_chain] = State::kDone;
      }
      if (containers_[idx].path.size() > kMaxFolderDepth) {
        return BoundFailure(
            Sprintf("folder with id '%s' is nested more than %d levels deep", containers_[idx].id, kMaxFolderDepth),
            Sprintf("Insomnia folders nested deeper than %d levels", kMaxFolderDepth));
      }
      // A later container with the same `_id` replaces the earlier entry.
      by_id_[containers_[idx].id] = idx;
    }
    return {};
  }

  // The path of the container with `_id` `id`, outermost name first; empty when there is none.
  std::optional<types::FolderNames> PathOf(const std::string& id) const {
    auto found = by_id_.find(id);
    if (found == by_id_.end()) return std::nullopt;
    return containers_[found->second].path;
  }

 private:
  std::vector<Container> containers_;
  std::unordered_map<std::string, std::size_t> by_id_;
};

Result<std::shared_ptr<ScenarioInput>> ToScenarioInput(const JsonValue& resource, const FolderPaths& paths,
                                                       std::string_view base_url) {
  const std::string id = resource.GetKey("_id").Text();
  if (id.empty()) return Failure::New("provided 'resource' does not have the '_id' field or it is empty");
  auto name = ResourceFieldToString(resource, "name");
  if (!name) return name.error();
  auto container = ResourceFieldToString(resource, "parentId");
  if (!container) return container.error();
  types::FolderNames path{};
  if (!container->empty()) {
    auto found = paths.PathOf(*container);
    if (!found) return Errorf("could not find matching path for folder with id '%s'", *container);
    path = std::move(*found);
  }
  auto step = ToHTTPRequestInput(resource, base_url);
  if (!step) return step.error();

  auto input = std::make_shared<ScenarioInput>();
  input->Title = (*step)->Title;
  input->RefID = id;
  input->Paths = std::vector<types::FolderNames>{std::move(path)};
  input->Steps = std::vector<std::shared_ptr<HTTPRequestInput>>{std::move(*step)};
  input->Scope = types::ScenarioScope::WORKSPACE;
  return input;
}

}  // namespace

bool IsInsomniaCollectionFile(const JsonValue& document, Failure* why) {
  auto refuse = [why](Failure reason) {
    if (why != nullptr) *why = std::move(reason);
    return false;
  };
  if (!document.Exists()) return refuse(Failure::New("nil file was provided"));
  for (std::string_view key : {"_type", "__export_format", "__export_date", "__export_source", "resources"}) {
    if (!document.GetKey(key).Exists()) return refuse(Errorf("missing required '%s' field", key));
  }
  const std::string type = document.GetKey("_type").Text();
  if (type != "export") return refuse(Errorf("field '%s' has '%s', expected 'export'", "_type", type));
  const std::string format = document.GetKey("__export_format").Text();
  if (format != "4") return refuse(Errorf("field '%s' has '%s', expected '4'", "__export_format", format));
  const JsonValue resources = document.GetKey("resources");
  if (!resources.IsArray()) {
    return refuse(Errorf("field '%s' must be an array, but got '%s'", "resources", resources.KindName()));
  }
  if (why != nullptr) *why = Failure();
  return true;
}

Result<std::vector<std::shared_ptr<ScenarioInput>>> ToScenarioInputs(const JsonValue& document,
                                                                     std::string_view base_url) {
  if (!document.Exists()) return Failure::New("provided 'file' input is nil");
  Failure why;
  if (!IsInsomniaCollectionFile(document, &why)) return why;

  std::vector<Container> containers;
  std::vector<JsonValue> requests;
  const std::vector<JsonValue> resources = document.GetKey("resources").Elements();
  for (std::size_t idx = 0; idx < resources.size(); ++idx) {
    const JsonValue type = resources[idx].GetKey("_type");
    if (!type.Exists()) return Errorf("missing expected '_type' field at index '%d'", idx);
    const std::string kind = type.Text();
    if (kind == ResourceTypeFolder || kind == ResourceTypeCollection) {
      containers.push_back({resources[idx], resources[idx].GetKey("_id").Text(), resources[idx].GetKey("name").Text()});
    } else if (kind == ResourceTypeRequest) {
      requests.push_back(resources[idx]);
    }
  }
  FolderPaths paths;
  if (Failure failure = paths.Build(std::move(containers))) return failure;

  std::vector<std::shared_ptr<ScenarioInput>> inputs;
  inputs.reserve(requests.size());
  for (const JsonValue& request : requests) {
    auto input = ToScenarioInput(request, paths, base_url);
    if (!input) return input.error();
    inputs.push_back(std::move(*input));
  }
  return inputs;
}

Result<std::shared_ptr<HTTPRequestInput>> ToHTTPRequestInput(const JsonValue& resource, std::string_view base_url) {
  const std::string id = resource.GetKey("_id").Text();
  auto step = std::make_shared<HTTPRequestInput>();
  step->Index = 0;

  auto params = ToPairs<types::HTTPQueryParamInput>(
      resource, "parameters", "expected array as type for the 'parameters' field, but got '%s'");
  if (!params) return params.error();
  step->Params = std::move(*params);

  auto url = ResourceFieldToString(resource, "url");
  if (!url) return url.error();
  step->URL = std::move(*url);

  auto method = ToMethod(resource, id);
  if (!method) return method.error();
  step->Method = std::move(*method);

  auto headers = ToPairs<types::HTTPRequestHeaderInput>(resource, "headers",
                                                        "expected array as type for the 'headers' field, but got '%s'");
  if (!headers) return headers.error();
  step->Headers = std::move(*headers);

  auto authentication = ToAuthorization(resource, base_url);
  if (!authentication) return authentication.error();
  step->Authentication = std::move(*authentication);

  step->Type = ToRequestType(resource);
  auto body = ToBody(resource, step->Type);
  if (!body) return body.error();
  step->Body = std::move(*body);

  auto name = ResourceFieldToString(resource, "name");
  if (!name) return name.error();
  step->Title = ToTitle(*name, step->Method, step->URL, id);
  return step;
}

Result<std::string> ResourceFieldToString(const JsonValue& node, std::string_view key) {
  const JsonValue value = node.GetKey(key);
  if (!value.Exists()) return std::string();
  std::string text = value.Text();
  if (text.empty()) return text;
  return InterpolateString(text);
}

Result<std::string> InterpolateString(std::string_view text) {
  const std::vector<Span> references = FindReferences(text);
  if (references.empty()) return std::string(text);

  std::vector<std::string> rewritten;
  rewritten.reserve(references.size());
  bool nested = false;
  for (const Span& ref : references) {
    const std::string_view match = text.substr(ref.begin, ref.size);
    auto placeholder = ToGlobalPlaceholder(match);
    if (!placeholder) return placeholder.error();
    // A reference that holds the start of another, or a rewritten form that does, can make the
    // replacements of one reference reach into another's; only then does their order matter.
    nested = nested || match.find(kRefOpen, 1) != std::string_view::npos ||
             placeholder->find(kRefOpen) != std::string::npos;
    rewritten.push_back(std::move(*placeholder));
  }

  if (!nested) {
    // Every occurrence of a matched text is one of the matches, so one pass replaces them all.
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t ref_idx = 0; ref_idx < references.size(); ++ref_idx) {
      out.append(text.substr(pos, references[ref_idx].begin - pos));
      out.append(rewritten[ref_idx]);
      pos = references[ref_idx].begin + references[ref_idx].size;
    }
    out.append(text.substr(pos));
    return out;
  }

  std::string out(text);
  std::size_t scanned = 0;
  for (std::size_t ref_idx = 0; ref_idx < references.size(); ++ref_idx) {
    scanned += out.size();
    if (scanned > kNestedRewriteBudget) {
      return Errorf("template references nested in a text of %d bytes are too many to rewrite", text.size());
    }
    out = ReplaceAll(out, text.substr(references[ref_idx].begin, references[ref_idx].size), rewritten[ref_idx]);
  }
  return out;
}

}  // namespace corvantis::common::insomnia

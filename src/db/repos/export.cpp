#include "db/repos/export.hpp"

#include <cstddef>
#include <exception>
#include <limits>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/failure.hpp"
#include "db/repos/folder-importer.hpp"
#include "types/folder-input.hpp"

namespace corvantis::db::repos {
namespace {

using common::Failure;
using common::Sprintf;
using Json = nlohmann::ordered_json;
// The object's members as the vector they are kept in: the builder below appends to it directly,
// so that repeated keys all stay, in document order.
using JsonMembers = Json::object_t::Container;

// ---- The keys of every record, in the order the writer writes them ----
//
// `Fields(visitor, record)` calls `visitor(key, member, omit)` once per key. The decoder matches
// document keys against these; the writer walks them to write a record. `omit` is the writer's
// rule for the key (the decoder ignores it).

enum class Omit { kNever, kWhenEmpty };

template <class R, class T>
concept RecordOf = std::is_same_v<std::remove_const_t<R>, T>;

template <class V, RecordOf<types::BasicAuthenticationSettings> R>
void Fields(V& v, R& r) {
  v("username", r.Username);
  v("password", r.Password);
  v("prefix", r.Prefix);
  v("bearer", r.Bearer);
}

template <class V, RecordOf<types::BearerTokenAuthenticationSettings> R>
void Fields(V& v, R& r) {
  v("token", r.Token);
  v("prefix", r.Prefix);
  v("bearer", r.Bearer);
}

template <class V, RecordOf<types::APIKeyAuthenticationSettings> R>
void Fields(V& v, R& r) {
  v("apiKey", r.APIKey);
  v("bearer", r.Bearer);
  v("destination", r.Destination);
}

template <class V, RecordOf<types::OAuth2Settings> R>
void Fields(V& v, R& r) {
  v("provider", r.Provider);
  v("grantType", r.GrantType);
  v("refreshPolicy", r.RefreshPolicy);
  v("authorizationUrl", r.AuthorizationURL);
  v("callbackUrl", r.CallbackURL);
  v("accessTokenUrl", r.AccessTokenURL);
  v("clientId", r.ClientID);
  v("clientSecret", r.ClientSecret);
  v("scope", r.Scope);
  v("state", r.State);
  v("clientAuthenticationType", r.ClientAuthenticationType);
  v("codeChallengeMethod", r.CodeChallengeMethod);
  v("codeVerifier", r.CodeVerifier);
  v("username", r.Username);
  v("password", r.Password);
  v("audience", r.Audience);
}

template <class V, RecordOf<types::OAuth1Settings> R>
void Fields(V& v, R& r) {
  v("flow", r.Flow);
  v("signatureMethod", r.SignatureMethod);
  v("consumerKey", r.ConsumerKey);
  v("consumerSecret", r.ConsumerSecret);
  v("privateKey", r.PrivateKey);
  v("privateKeyFilename", r.PrivateKeyFilename);
  v("accessToken", r.AccessToken);
  v("tokenSecret", r.TokenSecret);
  v("requestTokenUrl", r.RequestTokenURL);
  v("requestTokenMethod", r.RequestTokenMethod);
  v("authoriseUrl", r.AuthoriseURL);
  v("accessTokenUrl", r.AccessTokenURL);
  v("accessTokenMethod", r.AccessTokenMethod);
  v("callbackUrl", r.CallbackURL);
  v("verifier", r.Verifier);
  v("timestamp", r.Timestamp);
  v("nonce", r.Nonce);
  v("nonceLength", r.NonceLength);
  v("version", r.Version);
  v("realm", r.Realm);
  v("includeBodyHash", r.IncludeBodyHash);
  v("emptyParams", r.EmptyParams);
  v("encodeParams", r.EncodeParams);
  v("lastAmpersand", r.LastAmpersand);
  v("parameterSeparator", r.ParameterSeparator);
  v("bearer", r.Bearer);
}

template <class V, RecordOf<types::NTLMSettings> R>
void Fields(V& v, R& r) {
  v("ntlmProtocolVersion", r.NtlmProtocolVersion);
  v("username", r.Username);
  v("password", r.Password);
  v("domain", r.Domain);
  v("workstation", r.Workstation);
  v("retryRequest", r.RetryRequest);
}

template <class V, RecordOf<types::AWSSignatureAuthenticationSettings> R>
void Fields(V& v, R& r) {
  v("region", r.Region);
  v("service", r.Service);
  v("accessKeyId", r.AccessKeyID);
  v("secretAccessKey", r.SecretAccessKey);
  v("sessionToken", r.SessionToken);
  v("destination", r.Destination);
}

template <class V, RecordOf<types::AkamaiEdgeGridAuthenticationSettings> R>
void Fields(V& v, R& r) {
  v("accessToken", r.AccessToken);
  v("clientToken", r.ClientToken);
  v("clientSecret", r.ClientSecret);
  v("nonce", r.Nonce);
  v("timestamp", r.Timestamp);
  v("baseUrl", r.BaseURL);
  v("headersToSign", r.HeadersToSign);
  v("maxBodySize", r.MaxBodySize);
}

template <class V, RecordOf<types::ProxyServer> R>
void Fields(V& v, R& r) {
  v("protocol", r.Protocol);
  v("intercepts", r.Intercepts);
  v("port", r.Port);
  v("host", r.Host);
  v("username", r.Username);
  v("password", r.Password);
  v("bypass", r.Bypass);
}

template <class V, RecordOf<types::HTTPRequestFormField> R>
void Fields(V& v, R& r) {
  v("name", r.Name);
  v("value", r.Value);
  v("included", r.Included);
  v("type", r.Type);
  v("downloadUrl", r.DownloadURL);
  v("contentType", r.ContentType);
}

template <class V, RecordOf<types::HTTPRequestBinaryBody> R>
void Fields(V& v, R& r) {
  v("filename", r.Filename);
  v("downloadUrl", r.DownloadURL);
}

template <class V, RecordOf<types::HTTPRequestBody> R>
void Fields(V& v, R& r) {
  v("json", r.JSON);
  v("xml", r.XML);
  v("html", r.HTML);
  v("yaml", r.Yaml);
  v("javascript", r.Javascript);
  v("text", r.Text);
  v("raw", r.Raw);
  v("graphqlQuery", r.GraphqlQuery);
  v("graphqlVariables", r.GraphqlVariables);
  v("form", r.Form);
  v("binary", r.Binary);
}

template <class V, RecordOf<ExportedKeyValue> R>
void Fields(V& v, R& r) {
  v("key", r.Key);
  v("value", r.Value);
  v("included", r.Included);
}

template <class V, RecordOf<ExportedProxy> R>
void Fields(V& v, R& r) {
  v("type", r.Type);
  v("server", r.Server);
}

template <class V, RecordOf<ExportedAuthentication> R>
void Fields(V& v, R& r) {
  v("type", r.Type);
  v("basic", r.Basic, Omit::kWhenEmpty);
  v("bearerToken", r.BearerToken, Omit::kWhenEmpty);
  v("apiKey", r.APIKey, Omit::kWhenEmpty);
  v("oauth2", r.Oauth2, Omit::kWhenEmpty);
  v("oauth1", r.Oauth1, Omit::kWhenEmpty);
  v("ntlm", r.Ntlm, Omit::kWhenEmpty);
  v("akamaiEdgeGrid", r.AkamaiEdgeGrid, Omit::kWhenEmpty);
  v("awsSignature", r.AwsSignature, Omit::kWhenEmpty);
}

template <class V, RecordOf<ExportedStepValidationHeader> R>
void Fields(V& v, R& r) {
  v("name", r.Name);
  v("value", r.Value);
}

template <class V, RecordOf<ExportedStepValidation> R>
void Fields(V& v, R& r) {
  v("environmentName", r.EnvironmentName);
  v("environmentId", r.EnvironmentID);
  v("statusCode", r.StatusCode);
  v("responseTime", r.ResponseTime);
  v("responseBody", r.ResponseBody);
  v("responseHeaders", r.ResponseHeaders);
}

template <class V, RecordOf<ExportedStep> R>
void Fields(V& v, R& r) {
  v("id", r.ID);
  v("title", r.Title);
  v("url", r.URL);
  v("method", r.Method);
  v("type", r.Type);
  v("headers", r.Headers);
  v("params", r.Params);
  v("authentication", r.Authentication);
  v("sslVerification", r.SSLVerification);
  v("followRedirects", r.FollowRedirects);
  v("maxRedirects", r.MaxRedirects);
  v("history", r.History);
  v("body", r.Body);
  v("beforeScript", r.BeforeScript);
  v("afterScript", r.AfterScript);
  v("timeout", r.Timeout);
  v("allocatedMemory", r.AllocatedMemory);
  v("validations", r.Validations);
}

template <class V, RecordOf<ExportedScenario> R>
void Fields(V& v, R& r) {
  v("id", r.ID);
  v("parentFolderId", r.ParentFolderID);
  v("title", r.Title);
  v("sortNumber", r.SortNumber);
  v("steps", r.Steps);
}

template <class V, RecordOf<ExportedFolder> R>
void Fields(V& v, R& r) {
  v("id", r.ID);
  v("parentId", r.ParentID);
  v("name", r.Name);
  v("sortNumber", r.SortNumber);
  v("executionMode", r.ExecutionMode);
  v("variables", r.Variables);
  v("headers", r.Headers);
  v("params", r.Params);
  v("authentication", r.Authentication);
  v("proxy", r.Proxy);
  v("beforeScript", r.BeforeScript);
  v("afterScript", r.AfterScript);
  v("timeout", r.Timeout);
  v("delay", r.Delay);
  v("allocatedMemory", r.AllocatedMemory);
  v("sslVerification", r.SSLVerification);
  v("followRedirects", r.FollowRedirects);
  v("maxRedirects", r.MaxRedirects);
  v("history", r.History);
}

template <class V, RecordOf<ExportedGlobals> R>
void Fields(V& v, R& r) {
  v("variables", r.Variables);
}

template <class V, RecordOf<ExportedEnvironment> R>
void Fields(V& v, R& r) {
  v("id", r.ID);
  v("name", r.Name);
  v("type", r.Type);
  v("sslVerification", r.SSLVerification);
  v("followRedirects", r.FollowRedirects);
  v("maxRedirects", r.MaxRedirects);
  v("history", r.History);
  v("variables", r.Variables);
  v("authentication", r.Authentication);
  v("timeout", r.Timeout);
}

template <class V, RecordOf<Exported> R>
void Fields(V& v, R& r) {
  v("corvantis", r.Corvantis);
  v("createdAt", r.CreatedAt);
  v("folders", r.Folders, Omit::kWhenEmpty);
  v("scenarios", r.Scenarios, Omit::kWhenEmpty);
  v("environments", r.Environments, Omit::kWhenEmpty);
  v("globals", r.Globals, Omit::kWhenEmpty);
}

// ---- Parsing: a DOM that keeps repeated keys, nested no deeper than the bound ----

class DomBuilder final : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return Put(Json(nullptr)) != nullptr; }
  bool boolean(bool val) override { return Put(Json(val)) != nullptr; }
  bool number_integer(number_integer_t val) override { return Put(Json(val)) != nullptr; }
  bool number_unsigned(number_unsigned_t val) override { return Put(Json(val)) != nullptr; }
  bool number_float(number_float_t val, const string_t&) override { return Put(Json(val)) != nullptr; }
  bool string(string_t& val) override { return Put(Json(std::move(val))) != nullptr; }
  bool binary(binary_t&) override { return Refuse("binary values are not JSON"); }
  bool start_object(std::size_t) override { return Open(Json::object()); }
  bool key(string_t& val) override {
    key_ = std::move(val);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    return Refuse(ex.what());
  }

  // The refusal or the parser's message; empty when the document was read.
  const std::string& failure() const { return failure_; }
  Json TakeRoot() { return std::move(root_); }

 private:
  // Adds a value where the document stands; null when it cannot.
  Json* Put(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      auto& elements = parent.get_ref<Json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    auto& members = static_cast<JsonMembers&>(parent.get_ref<Json::object_t&>());
    members.emplace_back(std::move(key_), std::move(value));
    return &members.back().second;
  }
  bool Open(Json container) {
    if (stack_.size() >= static_cast<std::size_t>(kMaxExportDepth)) {
      return Refuse(Sprintf("the document is nested deeper than %d levels", kMaxExportDepth));
    }
    Json* opened = Put(std::move(container));
    stack_.push_back(opened);
    return true;
  }
  bool Close() {
    stack_.pop_back();
    return true;
  }
  bool Refuse(std::string failure) {
    if (failure_.empty()) failure_ = std::move(failure);
    return false;
  }

  std::vector<Json*> stack_;
  std::string key_;
  Json root_;
  std::string failure_;
};

common::Result<Json> ParseDocument(std::string_view bytes) {
  DomBuilder builder;
  try {
    const bool read = Json::sax_parse(bytes.begin(), bytes.end(), &builder);
    if (!read && builder.failure().empty()) return Failure::New("invalid JSON");
  } catch (const std::exception& ex) {
    return Failure::New(std::string("invalid JSON: ") + ex.what());
  }
  if (!builder.failure().empty()) return Failure::New("invalid JSON: " + builder.failure());
  return builder.TakeRoot();
}

// ---- Decoding into the records ----

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t idx = 0; idx < a.size(); ++idx) {
    char x = a[idx];
    char y = b[idx];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
constexpr bool kIsEnum = std::is_base_of_v<types::TextType<T>, T>;

// Walks a parsed document into a record. The first failure is kept with the path of the value
// that caused it, and everything after it is skipped.
class Decoder {
 public:
  template <class T>
  void Decode(const Json& value, T& out) {
    if (failed()) return;
    if constexpr (std::is_same_v<T, std::string>) {
      if (value.is_null()) {
        out.clear();
      } else if (value.is_string()) {
        out = value.get_ref<const std::string&>();
      } else {
        WrongKind(value, "text");
      }
    } else if constexpr (kIsEnum<T>) {
      if (value.is_null()) {
        out = T();
      } else if (value.is_string()) {
        out = T(value.get_ref<const std::string&>());
      } else {
        WrongKind(value, "text");
      }
    } else if constexpr (std::is_same_v<T, bool>) {
      if (value.is_null()) {
        out = false;
      } else if (value.is_boolean()) {
        out = value.get<bool>();
      } else {
        WrongKind(value, "a flag");
      }
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      DecodeWholeNumber(value, out);
    } else if constexpr (std::is_same_v<T, double>) {
      if (value.is_null()) {
        out = 0;
      } else if (value.is_number()) {
        out = value.get<double>();
      } else {
        WrongKind(value, "a number");
      }
    } else if constexpr (std::is_same_v<T, types::ID>) {
      DecodeID(value, out);
    } else if constexpr (std::is_same_v<T, types::Time>) {
      DecodeTime(value, out);
    } else if constexpr (IsOptional<T>::value) {
      if (value.is_null()) {
        out.reset();
        return;
      }
      typename T::value_type inner{};
      Decode(value, inner);
      if (!failed()) out = std::move(inner);
    } else if constexpr (IsSharedPtr<T>::value) {
      if (value.is_null()) {
        out.reset();
        return;
      }
      auto inner = std::make_shared<typename T::element_type>();
      Decode(value, *inner);
      if (!failed()) out = std::move(inner);
    } else if constexpr (IsVector<T>::value) {
      out.clear();
      if (value.is_null()) return;
      if (!value.is_array()) {
        WrongKind(value, "a list");
        return;
      }
      std::size_t idx = 0;
      for (const Json& element : value) {
        // The writer never writes a null element; one is skipped rather than read as a blank record.
        if (!element.is_null()) {
          path_.push_back(Sprintf("[%d]", idx));
          typename T::value_type item{};
          Decode(element, item);
          path_.pop_back();
          if (failed()) return;
          out.push_back(std::move(item));
        }
        ++idx;
      }
    } else {
      DecodeRecord(value, out);
    }
  }

  bool failed() const { return !failure_.IsNone(); }
  const Failure& failure() const { return failure_; }

 private:
  // One document member offered to every key of a record; the first key it matches takes it.
  class Member {
   public:
    Member(Decoder& decoder, std::string_view key, const Json& value) : decoder_(decoder), key_(key), value_(value) {}

    template <class T>
    void operator()(std::string_view name, T& field, Omit = Omit::kNever) {
      if (matched_ || !EqualFoldAscii(name, key_)) return;
      matched_ = true;
      decoder_.path_.push_back(std::string(".") + std::string(name));
      decoder_.Decode(value_, field);
      decoder_.path_.pop_back();
    }

   private:
    Decoder& decoder_;
    std::string_view key_;
    const Json& value_;
    bool matched_ = false;
  };

  template <class R>
  void DecodeRecord(const Json& value, R& record) {
    if (value.is_null()) {
      record = R{};
      return;
    }
    if (!value.is_object()) {
      WrongKind(value, "a record");
      return;
    }
    // Every member in document order, so that of several keys matching one field the last wins.
    for (const auto& [key, member_value] : static_cast<const JsonMembers&>(value.get_ref<const Json::object_t&>())) {
      Member member(*this, key, member_value);
      Fields(member, record);
      if (failed()) return;
    }
  }

  void DecodeWholeNumber(const Json& value, std::int64_t& out) {
    if (value.is_null()) {
      out = 0;
    } else if (value.is_number_unsigned()) {
      const auto number = value.get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        Fail(Sprintf("%d is out of range of a whole number", number));
        return;
      }
      out = static_cast<std::int64_t>(number);
    } else if (value.is_number_integer()) {
      out = value.get<std::int64_t>();
    } else if (value.is_number_float()) {
      // The parser keeps integer literals as integers, so this one had a fraction or an exponent.
      Fail("cannot read a number with a fraction or an exponent as a whole number");
    } else {
      WrongKind(value, "a whole number");
    }
  }

  void DecodeID(const Json& value, types::ID& out) {
    if (value.is_null()) {
      out = types::ID();
      return;
    }
    if (!value.is_string()) {
      WrongKind(value, "an identifier");
      return;
    }
    auto raw = types::DecodeID(value.get_ref<const std::string&>());
    if (!raw) {
      Fail(Sprintf("invalid identifier: %s", raw.error().Text()));
      return;
    }
    out = types::ID(std::move(*raw));
  }

  void DecodeTime(const Json& value, types::Time& out) {
    if (value.is_null()) {
      out = types::Time();
      return;
    }
    if (!value.is_string()) {
      WrongKind(value, "a time");
      return;
    }
    const std::string& text = value.get_ref<const std::string&>();
    // The reader of times drops fraction digits past the ninth; the format allows nine at most.
    constexpr std::size_t kFractionAt = 20;  // after "YYYY-MM-DDTHH:MM:SS."
    if (text.size() > kFractionAt && text[kFractionAt - 1] == '.') {
      std::size_t digits = 0;
      while (kFractionAt + digits < text.size() && text[kFractionAt + digits] >= '0' &&
             text[kFractionAt + digits] <= '9') {
        ++digits;
      }
      if (digits > 9) {
        Fail(Sprintf("the time \"%s\" has more than nine fraction digits", text));
        return;
      }
    }
    auto time = types::ParseTime(text);
    if (!time) {
      Fail(time.error().Text());
      return;
    }
    out = *time;
  }

  void WrongKind(const Json& value, std::string_view wanted) {
    Fail(Sprintf("cannot read %s as %s", KindName(value), wanted));
  }

  static std::string_view KindName(const Json& value) {
    if (value.is_string()) return "a string";
    if (value.is_boolean()) return "a boolean";
    if (value.is_number()) return "a number";
    if (value.is_array()) return "an array";
    if (value.is_object()) return "an object";
    return "null";
  }

  void Fail(const std::string& reason) {
    if (failed()) return;
    std::string at;
    for (const std::string& part : path_) at += part;
    if (!at.empty() && at.front() == '.') at.erase(0, 1);
    failure_ = Failure::New(at.empty() ? reason : at + ": " + reason);
  }

  std::vector<std::string> path_;
  Failure failure_;
};

// ---- Conversions that need nothing of the class ----

template <class T>
types::List<T> ListOrNone(std::vector<T> items) {
  if (items.empty()) return std::nullopt;
  return items;
}

types::List<std::shared_ptr<types::VariableInput>> toVariableInputs(const std::vector<ExportedKeyValue>& variables) {
  std::vector<std::shared_ptr<types::VariableInput>> inputs;
  for (const ExportedKeyValue& variable : variables) {
    auto input = std::make_shared<types::VariableInput>();
    input->Name = variable.Key;
    input->Value = variable.Value;
    input->Scope = types::VariableScope::WORKSPACE;
    input->State = variable.Included ? types::VariableState::INCLUDED : types::VariableState::EXCLUDED;
    inputs.push_back(std::move(input));
  }
  return ListOrNone(std::move(inputs));
}

types::List<std::shared_ptr<types::HeaderInput>> toHeaderInputs(const std::vector<ExportedKeyValue>& headers) {
  std::vector<std::shared_ptr<types::HeaderInput>> inputs;
  for (const ExportedKeyValue& header : headers) {
    auto input = std::make_shared<types::HeaderInput>();
    input->Name = header.Key;
    input->Value = header.Value;
    input->Status = header.Included ? types::HeaderStatus::INCLUDED : types::HeaderStatus::EXCLUDED;
    inputs.push_back(std::move(input));
  }
  return ListOrNone(std::move(inputs));
}

types::List<std::shared_ptr<types::QueryParamInput>> toQueryParamInputs(const std::vector<ExportedKeyValue>& params) {
  std::vector<std::shared_ptr<types::QueryParamInput>> inputs;
  for (const ExportedKeyValue& param : params) {
    auto input = std::make_shared<types::QueryParamInput>();
    input->Name = param.Key;
    input->Value = param.Value;
    input->Scope = types::QueryParamScope::WORKSPACE;
    input->State = param.Included ? types::QueryParamState::INCLUDED : types::QueryParamState::EXCLUDED;
    inputs.push_back(std::move(input));
  }
  return ListOrNone(std::move(inputs));
}

std::shared_ptr<types::ProxyInput> toProxyInput(const std::optional<ExportedProxy>& proxy) {
  auto input = std::make_shared<types::ProxyInput>();
  if (!proxy) {
    input->Type = types::ProxyType::NOT_SET;
    return input;
  }
  input->Type = proxy->Type;
  if (proxy->Type == types::ProxyType::CUSTOM && proxy->Server != nullptr) {
    const types::ProxyServer& server = *proxy->Server;
    input->Server = std::make_shared<types::ProxyServerInput>(types::ProxyServerInput{
        server.Protocol, server.Intercepts, server.Port, server.Host, server.Username, server.Password, server.Bypass});
  }
  return input;
}

// Steps share one shape for headers and parameters.
template <class Input>
types::List<std::shared_ptr<Input>> toStepPairInputs(const std::vector<ExportedKeyValue>& pairs) {
  std::vector<std::shared_ptr<Input>> inputs;
  for (const ExportedKeyValue& pair : pairs) {
    inputs.push_back(std::make_shared<Input>(Input{pair.Key, pair.Value, pair.Included}));
  }
  return ListOrNone(std::move(inputs));
}

std::shared_ptr<types::HTTPRequestBodyInput> toHTTPRequestBodyInput(const types::HTTPRequestBody* body) {
  if (body == nullptr) return nullptr;
  auto input = std::make_shared<types::HTTPRequestBodyInput>();
  input->JSON = body->JSON;
  input->XML = body->XML;
  input->HTML = body->HTML;
  input->Text = body->Text;
  input->Yaml = body->Yaml;
  input->Javascript = body->Javascript;
  input->GraphqlQuery = body->GraphqlQuery;
  input->GraphqlVariables = body->GraphqlVariables;
  input->Raw = body->Raw;
  if (body->Form) {
    std::vector<std::shared_ptr<types::HTTPRequestFormFieldInput>> fields;
    for (const auto& field : *body->Form) {
      if (field == nullptr) continue;
      auto field_input = std::make_shared<types::HTTPRequestFormFieldInput>();
      field_input->Name = field->Name;
      field_input->Value = field->Value;
      field_input->Included = field->Included.value_or(true);
      field_input->Type = field->Type;
      fields.push_back(std::move(field_input));
    }
    input->Form = std::move(fields);
  }
  input->Binary = std::make_shared<types::HTTPRequestBinaryBodyInput>();
  if (body->Binary != nullptr) input->Binary->Filename = body->Binary->Filename;
  return input;
}

types::List<std::shared_ptr<types::HTTPResponseValidationInput>> toValidationInput(
    const std::vector<ExportedStepValidation>& validations) {
  std::vector<std::shared_ptr<types::HTTPResponseValidationInput>> inputs;
  for (const ExportedStepValidation& validation : validations) {
    auto input = std::make_shared<types::HTTPResponseValidationInput>();
    if (!validation.EnvironmentID.Raw().empty()) input->EnvironmentID = validation.EnvironmentID;
    if (validation.ResponseTime > 0) input->ResponseTime = validation.ResponseTime;
    if (validation.StatusCode > 0) input->ResponseCodes = std::vector<std::int64_t>{validation.StatusCode};
    if (!validation.ResponseBody.empty()) input->ResponseBody = validation.ResponseBody;
    std::vector<std::shared_ptr<types::HTTPResponseHeaderValidation>> headers;
    for (const ExportedStepValidationHeader& header : validation.ResponseHeaders) {
      headers.push_back(std::make_shared<types::HTTPResponseHeaderValidation>(
          types::HTTPResponseHeaderValidation{header.Name, header.Value}));
    }
    input->ResponseHeaders = ListOrNone(std::move(headers));
    inputs.push_back(std::move(input));
  }
  return ListOrNone(std::move(inputs));
}

template <class E>
E KeptOrNotSet(const std::optional<E>& value) {
  return value && value->IsValid() ? *value : E(E::NOT_SET);
}

Failure WriterNotBuilt(std::string_view operation) {
  return Failure::New(Sprintf("%s: writing the export document is not supported yet", operation));
}

}  // namespace

common::Result<Exported> DecodeExported(std::string_view bytes) {
  auto document = ParseDocument(bytes);
  if (!document) return document.error();
  Exported exported;
  Decoder decoder;
  decoder.Decode(*document, exported);
  if (decoder.failed()) return decoder.failure();
  return exported;
}

ExportRepo::ExportRepo(std::shared_ptr<XS3Repo> s3_repo, std::shared_ptr<XFolderRepo> folder_repo,
                       std::shared_ptr<XAccessControlRepo> access_control_repo,
                       std::shared_ptr<XScenarioRepo> scenario_repo, std::shared_ptr<XStepRepo> step_repo,
                       std::shared_ptr<XEnvironmentRepo> environment_repo, std::shared_ptr<XGlobalRepo> global_repo,
                       core::logger::Logger logger)
    : s3_repo_(std::move(s3_repo)),
      folder_repo_(std::move(folder_repo)),
      access_control_repo_(std::move(access_control_repo)),
      scenario_repo_(std::move(scenario_repo)),
      step_repo_(std::move(step_repo)),
      environment_repo_(std::move(environment_repo)),
      global_repo_(std::move(global_repo)),
      logger_(std::move(logger)) {}

std::shared_ptr<ExportRepo> NewExportRepo(std::shared_ptr<XS3Repo> s3_repo, std::shared_ptr<XFolderRepo> folder_repo,
                                          std::shared_ptr<XAccessControlRepo> access_control_repo,
                                          std::shared_ptr<XScenarioRepo> scenario_repo,
                                          std::shared_ptr<XStepRepo> step_repo,
                                          std::shared_ptr<XEnvironmentRepo> environment_repo,
                                          std::shared_ptr<XGlobalRepo> global_repo,
                                          const core::logger::XLoggerFactory& logger_factory) {
  return std::make_shared<ExportRepo>(std::move(s3_repo), std::move(folder_repo), std::move(access_control_repo),
                                      std::move(scenario_repo), std::move(step_repo), std::move(environment_repo),
                                      std::move(global_repo), logger_factory.Create("ExportRepo"));
}

common::Result<ExportedEnvironment> ExportRepo::ConvertParsedEnvironment(const parsers::ParsedEnvironment&) {
  return toInternalError(WriterNotBuilt("ConvertParsedEnvironment"));
}

common::Result<std::string> ExportRepo::Export(const ExportParams&) { return toInternalError(WriterNotBuilt("Export")); }

bool ExportRepo::IsCorvantisRequestFile(const common::JsonValue& document) const {
  return document.IsObject() && document.GetKey("corvantis").Exists();
}

common::Result<ExportedFolder> ExportRepo::ToExportedFolder(const types::Folder&, const ExportParams&) {
  return toInternalError(WriterNotBuilt("ToExportedFolder"));
}

common::Result<ExportedScenario> ExportRepo::ToExportedScenario(const types::Scenario&) {
  return toInternalError(WriterNotBuilt("ToExportedScenario"));
}

common::Result<ExportedStep> ExportRepo::ToExportedStep(const types::Step&, const ExportParams&) {
  return toInternalError(WriterNotBuilt("ToExportedStep"));
}

common::Result<ExportedInputs> ExportRepo::ToScenarioInputs(std::string_view bytes) const {
  auto exported = DecodeExported(bytes);
  if (!exported) return toInternalError(exported.error());
  ExportedInputs inputs;
  inputs.Folders = toXFolders(exported->Folders);
  inputs.Scenarios = toScenarioInputs(exported->Scenarios, inputs.Folders);
  inputs.Environments = toParsedEnvironments(exported->Environments);
  inputs.Globals = toParsedGlobals(exported->Globals.get());
  return inputs;
}

std::vector<types::XFolder::Ref> ExportRepo::toXFolders(const std::vector<ExportedFolder>& folders) const {
  std::vector<types::XFolder::Ref> nodes;
  std::unordered_map<std::string, types::XFolder::Ref> by_id;
  for (const ExportedFolder& folder : folders) {
    nodes.push_back(toXFolder(folder));
    by_id[folder.ID.Raw()] = nodes.back();
  }
  for (std::size_t folder_idx = 0; folder_idx < folders.size(); ++folder_idx) {
    const ExportedFolder& folder = folders[folder_idx];
    if (!folder.ParentID) continue;
    const types::XFolder::Ref& node = nodes[folder_idx];
    const auto found = by_id.find(folder.ParentID->Raw());
    if (found == by_id.end()) {
      logger_.Warn(Sprintf("toXFolders: could not find parent (%s) for folder with id '%s'", folder.ParentID->String(),
                           folder.ID.String()));
      continue;
    }
    const types::XFolder::Ref& parent = found->second;
    if (parent == node) {
      logger_.Warn(Sprintf("toXFolders: folder (%s) as parent of itself which is not allowed.", node->RefID().String()));
    } else if (parent->RefID() == node->RefID()) {
      logger_.Warn(
          Sprintf("toXFolders: folder (%s) points to itself as parent which is not allowed.", node->RefID().String()));
    } else if (isDescendantOf(parent, node)) {
      logger_.Warn(Sprintf("toXFolders: circular reference detected. folder (%s) cannot have descendant (%s) as parent.",
                           node->RefID().String(), parent->RefID().String()));
    } else {
      node->WithParent(parent);
    }
  }
  // Siblings by sort number, otherwise lower levels first.
  XFolderByParent(nodes, [](const types::XFolder::Ref& a, const types::XFolder::Ref& b) {
    return a->SortNumber() < b->SortNumber();
  }).Sort();
  return nodes;
}

types::XFolder::Ref ExportRepo::toXFolder(const ExportedFolder& folder) const {
  auto node = NewCorvantisFolder(folder.Name);
  node->WithVariables(toVariableInputs(folder.Variables));
  node->WithHeaders(toHeaderInputs(folder.Headers));
  node->WithQueryParams(toQueryParamInputs(folder.Params));
  node->WithAuth(toAuthenticationInput(folder.Authentication.get()));
  node->WithProxy(toProxyInput(folder.Proxy));
  node->WithRefID(folder.ID);
  node->WithBeforeScript(folder.BeforeScript);
  node->WithAfterScript(folder.AfterScript);
  node->WithSortNumber(folder.SortNumber);
  node->WithTimeout(folder.Timeout);
  node->WithDelay(folder.Delay);
  if (folder.AllocatedMemory) node->WithAllocatedMemory(*folder.AllocatedMemory);
  node->WithSSLVerification(KeptOrNotSet(folder.SSLVerification));
  node->WithFollowRedirects(KeptOrNotSet(folder.FollowRedirects));
  node->WithMaxRedirects(folder.MaxRedirects && *folder.MaxRedirects >= 1 ? *folder.MaxRedirects : 0);
  node->WithHistory(KeptOrNotSet(folder.History));
  return node;
}

bool ExportRepo::isDescendantOf(const types::XFolder::Ref& node, const types::XFolder::Ref& ancestor) const {
  if (node == nullptr || ancestor == nullptr) return false;
  for (types::XFolder::Ref up = node->Parent(); up != nullptr; up = up->Parent()) {
    if (up == ancestor) return true;
    if (!up->RefID().Raw().empty() && up->RefID() == ancestor->RefID()) return true;
    if (up->Is(ancestor)) return true;
  }
  return false;
}

std::vector<std::shared_ptr<types::ScenarioInput>> ExportRepo::toScenarioInputs(
    const std::vector<ExportedScenario>& scenarios, const std::vector<types::XFolder::Ref>& folders) const {
  std::vector<std::shared_ptr<types::ScenarioInput>> inputs;
  for (const ExportedScenario& scenario : scenarios) {
    auto input = toScenarioInput(scenario, folders);
    if (input) {
      inputs.push_back(std::move(*input));
      continue;
    }
    auto errored = std::make_shared<types::ScenarioInput>();
    errored->Title = scenario.Title;
    errored->Error = input.error();
    inputs.push_back(std::move(errored));
  }
  return inputs;
}

common::Result<std::shared_ptr<types::ScenarioInput>> ExportRepo::toScenarioInput(
    const ExportedScenario& scenario, const std::vector<types::XFolder::Ref>& folders) const {
  types::XFolder::Ref parent;
  if (scenario.ParentFolderID) {
    for (const types::XFolder::Ref& folder : folders) {
      if (folder->RefID() == *scenario.ParentFolderID) {
        parent = folder;
        break;
      }
    }
    if (parent == nullptr) {
      return Failure::New(Sprintf("could not find parent folder with id '%s' for request with title '%s'",
                                  scenario.ParentFolderID->String(), scenario.Title));
    }
  }
  std::vector<std::shared_ptr<types::HTTPRequestInput>> steps;
  for (std::size_t step_idx = 0; step_idx < scenario.Steps.size(); ++step_idx) {
    steps.push_back(toHTTPRequestInput(scenario.Steps[step_idx], static_cast<std::int64_t>(step_idx)));
  }
  auto input = std::make_shared<types::ScenarioInput>();
  input->RefID = scenario.ID.String();
  input->Title = scenario.Title;
  input->Scope = types::ScenarioScope::WORKSPACE;
  input->Parent = std::move(parent);
  input->Steps = ListOrNone(std::move(steps));
  input->SortNumber = scenario.SortNumber;
  return input;
}

std::shared_ptr<types::HTTPRequestInput> ExportRepo::toHTTPRequestInput(const ExportedStep& step,
                                                                        std::int64_t index) const {
  auto input = std::make_shared<types::HTTPRequestInput>();
  input->Index = index;
  input->Title = step.Title.empty() ? Sprintf("Step %d", index + 1) : step.Title;
  input->Type = step.Type;
  input->URL = step.URL;
  input->Method = step.Method;
  input->Authentication = toAuthenticationInput(step.Authentication.get());
  input->Headers = toStepPairInputs<types::HTTPRequestHeaderInput>(step.Headers);
  input->Params = toStepPairInputs<types::HTTPQueryParamInput>(step.Params);
  input->Body = toHTTPRequestBodyInput(step.Body.get());
  input->SslVerification = step.SSLVerification;
  input->BeforeScript = step.BeforeScript;
  input->AfterScript = step.AfterScript;
  input->Timeout = step.Timeout;
  input->AllocatedMemory = step.AllocatedMemory;
  input->FollowRedirects = step.FollowRedirects;
  input->MaxRedirects = step.MaxRedirects;
  input->History = step.History;
  input->Validations = toValidationInput(step.Validations);
  return input;
}

std::shared_ptr<types::AuthenticationInput> ExportRepo::toAuthenticationInput(
    const ExportedAuthentication* authentication) const {
  if (authentication == nullptr) return nullptr;
  auto input = std::make_shared<types::AuthenticationInput>();
  input->Type = authentication->Type;
  input->Basic = authentication_repo_.ToBasicAuthenticationSettingsInput(authentication->Basic.get());
  input->BearerToken = authentication_repo_.ToBearerTokenAuthenticationSettingsInput(authentication->BearerToken.get());
  input->APIKey = authentication_repo_.ToAPIKeyAuthenticationSettingsInput(authentication->APIKey.get());
  input->Oauth2 = authentication_repo_.ToOAuth2SettingsInput(authentication->Oauth2.get());
  input->Oauth1 = authentication_repo_.ToOAuth1SettingsInput(authentication->Oauth1.get());
  input->Ntlm = authentication_repo_.ToNTLMSettingsInput(authentication->Ntlm.get());
  input->AkamaiEdgeGrid =
      authentication_repo_.ToAkamaiEdgeGridAuthenticationSettingsInput(authentication->AkamaiEdgeGrid.get());
  input->AwsSignature = authentication_repo_.ToAWSSignatureAuthenticationSettingsInput(authentication->AwsSignature.get());
  return input;
}

std::vector<parsers::ParsedEnvironment> ExportRepo::toParsedEnvironments(
    const std::vector<ExportedEnvironment>& environments) const {
  std::vector<parsers::ParsedEnvironment> parsed;
  for (const ExportedEnvironment& environment : environments) parsed.push_back(toParsedEnvironment(environment));
  return parsed;
}

parsers::ParsedEnvironment ExportRepo::toParsedEnvironment(const ExportedEnvironment& environment) const {
  parsers::ParsedEnvironment parsed;
  parsed.ID = environment.ID.String();
  parsed.Name = environment.Name;
  for (const ExportedKeyValue& variable : environment.Variables) {
    parsed.Values.push_back(parsers::ParsedEnvironmentVariable{variable.Key, variable.Value, variable.Included});
  }
  parsed.Type = environment.Type;
  parsed.SSLVerification = environment.SSLVerification;
  parsed.Timeout = environment.Timeout;
  const ExportedAuthentication& authentication = environment.Authentication;
  parsed.Authentication.Type = authentication.Type;
  parsed.Authentication.Basic = authentication.Basic;
  parsed.Authentication.BearerToken = authentication.BearerToken;
  parsed.Authentication.APIKey = authentication.APIKey;
  parsed.Authentication.Oauth2 = authentication.Oauth2;
  parsed.Authentication.Oauth1 = authentication.Oauth1;
  parsed.Authentication.Ntlm = authentication.Ntlm;
  parsed.Authentication.AwsSignature = authentication.AwsSignature;
  parsed.Authentication.AkamaiEdgeGrid = authentication.AkamaiEdgeGrid;
  parsed.FollowRedirects = KeptOrNotSet(environment.FollowRedirects);
  parsed.MaxRedirects = environment.MaxRedirects && *environment.MaxRedirects > 0 ? *environment.MaxRedirects : 0;
  parsed.History = KeptOrNotSet(environment.History);
  return parsed;
}

std::optional<parsers::ParsedGlobals> ExportRepo::toParsedGlobals(const ExportedGlobals* globals) const {
  if (globals == nullptr) return std::nullopt;
  parsers::ParsedGlobals parsed;
  for (const ExportedKeyValue& variable : globals->Variables) {
    parsed.Variables.push_back(parsers::ParsedGlobalVariable{variable.Key, variable.Value, variable.Included});
  }
  return parsed;
}

common::Error::Ref ExportRepo::toInternalError(const Failure& cause) const {
  return common::Error::Make(cause.Text(), true);
}

}  // namespace corvantis::db::repos

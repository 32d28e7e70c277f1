// The model's string enumerations: closed sets of upper-case words stored, sent and written as
// their text.
//
// Every enumeration is a distinct text type built on `Enum<E>`; its zero value is the empty text,
// which is valid for none. The named values are constants of the type: `ImportStatus::IMPORTED`,
// `HTTPRequestMethod::GET`. They convert to the enumeration implicitly and compare with it, so
// `record.Status = ImportStatus::ERRORED` and `if (method == HTTPRequestMethod::GET)` read as they
// should. Any text may be held (JSON reads any string unchecked, and a rejected GraphQL input stays
// stored); only `IsValid` and `UnmarshalGQL` look at the set.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/failure.hpp"
#include "common/result.hpp"
#include "common/unicode.hpp"
#include "types/gql.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

// A named value of the enumeration `E`; usable in constant expressions.
template <class E>
struct EnumConst {
  std::string_view text;

  std::string String() const { return std::string(text); }
  friend constexpr bool operator==(const EnumConst&, const EnumConst&) = default;
  friend std::ostream& operator<<(std::ostream& os, const EnumConst& v) { return os << v.text; }
};

// A text type of its own: holds any text, compares and hashes by it, is written to JSON as it.
template <class E>
class TextType {
 public:
  TextType() = default;
  explicit TextType(std::string value) : value_(std::move(value)) {}
  explicit TextType(std::string_view value) : value_(value) {}
  explicit TextType(const char* value) : value_(value ? value : "") {}

  // The value unchanged.
  const std::string& String() const { return value_; }

  friend bool operator==(const TextType& a, const TextType& b) { return a.value_ == b.value_; }
  friend bool operator<(const TextType& a, const TextType& b) { return a.value_ < b.value_; }
  friend std::ostream& operator<<(std::ostream& os, const TextType& v) { return os << v.value_; }

 protected:
  // True for the empty value.
  bool IsZero() const { return value_.empty(); }
  // The value in lower case (Unicode rules).
  std::string ToLower() const { return common::ToLower(value_); }

  std::string value_;
};

// Writes the bare text, unchecked.
void WriteEnumText(common::JsonWriter& writer, const std::string& text);

template <class E>
void WriteJson(common::JsonWriter& writer, const TextType<E>& value) {
  WriteEnumText(writer, value.String());
}
// A member holding the bare text, written with its key in one piece.
void WriteEnumMember(common::JsonWriter& writer, std::string_view key, const std::string& text);
template <class T>
  requires std::is_base_of_v<TextType<T>, T>
void WritePlainMember(common::JsonWriter& writer, std::string_view key, const T& value) {
  WriteEnumMember(writer, key, value.String());
}

// The failure of `UnmarshalGQL` for input that is not text: "enums must be strings".
common::Failure EnumsMustBeStrings();
// Appends `text` to `sink` as a double-quoted literal: " and \ get a backslash; controls,
// other non-printable characters and invalid UTF-8 bytes become escapes (\a \b \f \n \r \t \v,
// \xhh for single bytes, \uhhhh or \Uhhhhhhhh for characters); printable characters, non-ASCII
// ones included, stay as they are. Non-printable beyond ASCII: C1 controls, spaces other than
// U+0020, line and paragraph separators, format characters, private-use characters and
// noncharacters.
void AppendGqlQuoted(std::string& sink, std::string_view text);

// The common pattern. `E` derives from `Enum<E>` and declares `kName` (its type name, used in
// messages) and `kValues` (every valid value, as constants of `E`).
template <class E>
class Enum : public TextType<E> {
 public:
  using Const = EnumConst<E>;
  using TextType<E>::TextType;
  Enum() = default;
  Enum(Const value) : TextType<E>(value.text) {}  // NOLINT: constants convert implicitly

  // True when the value is one of the enumeration's values (exact, case-sensitive).
  bool IsValid() const {
    for (const Const& valid : E::kValues) {
      if (valid.text == this->value_) return true;
    }
    return false;
  }

  // Reads a GraphQL input: not text fails with "enums must be strings" and leaves the value;
  // otherwise the text is stored and, when it is not valid, "%s is not a valid <type>" is returned
  // with the text kept.
  common::Failure UnmarshalGQL(const GqlValue& input) {
    const std::string* text = std::get_if<std::string>(&input);
    if (text == nullptr) return EnumsMustBeStrings();
    this->value_ = *text;
    if (!IsValid()) return common::Errorf("%s is not a valid %s", this->value_, E::kName);
    return {};
  }

  // Appends the value as a double-quoted literal (see `AppendGqlQuoted`).
  void MarshalGQL(std::string& sink) const { AppendGqlQuoted(sink, this->value_); }

  friend bool operator==(const Enum& a, Const b) { return a.value_ == b.text; }
};

// The constructors and the type name of an enumeration, first thing in its body; the values are
// spelled out after it.
#define CORVANTIS_ENUM(Name) \
  using Enum::Enum;          \
  static constexpr std::string_view kName = #Name

// clang-format off

struct ActionExecutionType : Enum<ActionExecutionType> {
  CORVANTIS_ENUM(ActionExecutionType);
  static constexpr Const BEFORE{"BEFORE"}, AFTER{"AFTER"};
  static constexpr std::array kValues{BEFORE, AFTER};
};

struct ActionFailureBehaviour : Enum<ActionFailureBehaviour> {
  CORVANTIS_ENUM(ActionFailureBehaviour);
  static constexpr Const CONTINUE{"CONTINUE"}, STOP{"STOP"};
  static constexpr std::array kValues{CONTINUE, STOP};
};

struct ActionType : Enum<ActionType> {
  CORVANTIS_ENUM(ActionType);
  static constexpr Const SET_BASIC_AUTHENTICATION{"SET_BASIC_AUTHENTICATION"}, SET_BEARER_TOKEN{"SET_BEARER_TOKEN"},
      SET_API_KEY{"SET_API_KEY"}, SET_GLOBAL_VALUE{"SET_GLOBAL_VALUE"}, EXECUTE_SCENARIO{"EXECUTE_SCENARIO"},
      REF{"REF"}, NTLM{"NTLM"}, OAUTH1{"OAUTH1"}, OAUTH2{"OAUTH2"}, AWS_SIGNATURE{"AWS_SIGNATURE"},
      AKAMAI_EDGEGRID{"AKAMAI_EDGEGRID"}, NOT_FOUND{"NOT_FOUND"};
  static constexpr std::array kValues{SET_BASIC_AUTHENTICATION, SET_BEARER_TOKEN, SET_API_KEY, SET_GLOBAL_VALUE,
      EXECUTE_SCENARIO, REF, NTLM, OAUTH1, OAUTH2, AWS_SIGNATURE, AKAMAI_EDGEGRID, NOT_FOUND};
};

struct AuthenticationTokenSegment : Enum<AuthenticationTokenSegment> {
  CORVANTIS_ENUM(AuthenticationTokenSegment);
  static constexpr Const HEADER{"HEADER"}, QUERY_STRING{"QUERY_STRING"};
  static constexpr std::array kValues{HEADER, QUERY_STRING};
};

struct AuthenticationType : Enum<AuthenticationType> {
  CORVANTIS_ENUM(AuthenticationType);
  static constexpr Const NOT_SET{"NOT_SET"}, NO_AUTH{"NO_AUTH"}, BASIC_AUTH{"BASIC_AUTH"},
      BEARER_TOKEN{"BEARER_TOKEN"}, API_KEY{"API_KEY"}, OAUTH1{"OAUTH1"}, OAUTH2{"OAUTH2"}, NTLM{"NTLM"},
      AWS_SIGNATURE{"AWS_SIGNATURE"}, AKAMAI_EDGEGRID{"AKAMAI_EDGEGRID"};
  static constexpr std::array kValues{NOT_SET, NO_AUTH, BASIC_AUTH, BEARER_TOKEN, API_KEY, OAUTH1, OAUTH2, NTLM,
      AWS_SIGNATURE, AKAMAI_EDGEGRID};
};

struct BillingPlanCategory : Enum<BillingPlanCategory> {
  CORVANTIS_ENUM(BillingPlanCategory);
  using Enum::IsZero;
  using Enum::ToLower;
  static constexpr Const API_CLIENT{"API_CLIENT"}, API_MONITORING{"API_MONITORING"};
  static constexpr std::array kValues{API_CLIENT, API_MONITORING};
};

struct EnvironmentType : Enum<EnvironmentType> {
  CORVANTIS_ENUM(EnvironmentType);
  using Enum::ToLower;
  static constexpr Const LOCAL{"LOCAL"}, PRIVATE{"PRIVATE"}, INTERNET{"INTERNET"};
  static constexpr std::array kValues{LOCAL, PRIVATE, INTERNET};
};

struct ErrorScope : Enum<ErrorScope> {
  CORVANTIS_ENUM(ErrorScope);
  static constexpr Const ACCESS{"ACCESS"}, VALIDATION{"VALIDATION"}, INTERNAL{"INTERNAL"};
  static constexpr std::array kValues{ACCESS, VALIDATION, INTERNAL};
};

struct ErrorType : Enum<ErrorType> {
  CORVANTIS_ENUM(ErrorType);
  static constexpr Const ACCESS_EXPIRED_TOKEN{"ACCESS_EXPIRED_TOKEN"}, ACCESS_INVALID_TOKEN{"ACCESS_INVALID_TOKEN"},
      ACCESS_PERMISSION_DENIED{"ACCESS_PERMISSION_DENIED"}, INTERNAL_SERVER_ERROR{"INTERNAL_SERVER_ERROR"},
      OPERATION_NOT_ALLOWED{"OPERATION_NOT_ALLOWED"}, VALIDATION_INVALID_INPUT{"VALIDATION_INVALID_INPUT"};
  static constexpr std::array kValues{ACCESS_EXPIRED_TOKEN, ACCESS_INVALID_TOKEN, ACCESS_PERMISSION_DENIED,
      INTERNAL_SERVER_ERROR, OPERATION_NOT_ALLOWED, VALIDATION_INVALID_INPUT};
};

struct FolderExecutionMode : Enum<FolderExecutionMode> {
  CORVANTIS_ENUM(FolderExecutionMode);
  static constexpr Const SERIAL{"SERIAL"}, PARALLEL{"PARALLEL"}, RANDOM{"RANDOM"}, NOT_SET{"NOT_SET"};
  static constexpr std::array kValues{SERIAL, PARALLEL, RANDOM, NOT_SET};
};

struct FolderType : Enum<FolderType> {
  CORVANTIS_ENUM(FolderType);
  static constexpr Const WORKSPACE_REQUEST{"WORKSPACE_REQUEST"}, USER_REQUEST{"USER_REQUEST"};
  static constexpr std::array kValues{WORKSPACE_REQUEST, USER_REQUEST};
};

struct FollowRedirects : Enum<FollowRedirects> {
  CORVANTIS_ENUM(FollowRedirects);
  static constexpr Const FOLLOW{"FOLLOW"}, DO_NOT_FOLLOW{"DO_NOT_FOLLOW"}, NOT_SET{"NOT_SET"};
  static constexpr std::array kValues{FOLLOW, DO_NOT_FOLLOW, NOT_SET};
};

struct GlobalType : Enum<GlobalType> {
  CORVANTIS_ENUM(GlobalType);
  using Enum::IsZero;
  using Enum::ToLower;
  static constexpr Const STRING{"STRING"}, NUMBER{"NUMBER"};
  static constexpr std::array kValues{STRING, NUMBER};
};

struct GrantScope : Enum<GrantScope> {
  CORVANTIS_ENUM(GrantScope);
  static constexpr Const WORKSPACE{"WORKSPACE"}, ROLE{"ROLE"}, TEAM{"TEAM"}, USER{"USER"};
  static constexpr std::array kValues{WORKSPACE, ROLE, TEAM, USER};
};

struct HTTPCookieSameSitePolicy : Enum<HTTPCookieSameSitePolicy> {
  CORVANTIS_ENUM(HTTPCookieSameSitePolicy);
  static constexpr Const LAX{"LAX"}, STRICT{"STRICT"}, NONE{"NONE"};
  static constexpr std::array kValues{LAX, STRICT, NONE};
};

struct HTTPCookieScope : Enum<HTTPCookieScope> {
  CORVANTIS_ENUM(HTTPCookieScope);
  static constexpr Const WORKSPACE{"WORKSPACE"}, USER{"USER"};
  static constexpr std::array kValues{WORKSPACE, USER};
};

struct HTTPRequestFormFieldType : Enum<HTTPRequestFormFieldType> {
  CORVANTIS_ENUM(HTTPRequestFormFieldType);
  static constexpr Const TEXT{"TEXT"}, FILE{"FILE"};
  static constexpr std::array kValues{TEXT, FILE};
};

struct HTTPRequestMethod : Enum<HTTPRequestMethod> {
  CORVANTIS_ENUM(HTTPRequestMethod);
  static constexpr Const GET{"GET"}, PUT{"PUT"}, HEAD{"HEAD"}, POST{"POST"}, PATCH{"PATCH"}, DELETE{"DELETE"},
      OPTIONS{"OPTIONS"};
  static constexpr std::array kValues{GET, PUT, HEAD, POST, PATCH, DELETE, OPTIONS};
};

struct HTTPRequestType : Enum<HTTPRequestType> {
  CORVANTIS_ENUM(HTTPRequestType);
  static constexpr Const NONE{"NONE"}, JSON{"JSON"}, XML{"XML"}, HTML{"HTML"}, YAML{"YAML"}, TEXT{"TEXT"},
      RAW{"RAW"}, JAVASCRIPT{"JAVASCRIPT"}, GRAPHQL{"GRAPHQL"}, FORMDATA{"FORMDATA"},
      XWWWFORMURLENCODED{"XWWWFORMURLENCODED"}, BINARY{"BINARY"};
  static constexpr std::array kValues{NONE, JSON, XML, HTML, YAML, TEXT, RAW, JAVASCRIPT, GRAPHQL, FORMDATA,
      XWWWFORMURLENCODED, BINARY};
};

struct HeaderStatus : Enum<HeaderStatus> {
  CORVANTIS_ENUM(HeaderStatus);
  static constexpr Const INCLUDED{"INCLUDED"}, EXCLUDED{"EXCLUDED"};
  static constexpr std::array kValues{INCLUDED, EXCLUDED};
};

struct HistoryBehaviour : Enum<HistoryBehaviour> {
  CORVANTIS_ENUM(HistoryBehaviour);
  static constexpr Const STORE{"STORE"}, DO_NOT_STORE{"DO_NOT_STORE"}, STORE_SESSION{"STORE_SESSION"},
      NOT_SET{"NOT_SET"};
  static constexpr std::array kValues{STORE, DO_NOT_STORE, STORE_SESSION, NOT_SET};
};

struct ImportDuplicateBehaviour : Enum<ImportDuplicateBehaviour> {
  CORVANTIS_ENUM(ImportDuplicateBehaviour);
  static constexpr Const NEW{"NEW"}, UPDATE{"UPDATE"}, SKIP{"SKIP"};
  static constexpr std::array kValues{NEW, UPDATE, SKIP};
};

struct ImportFileType : Enum<ImportFileType> {
  CORVANTIS_ENUM(ImportFileType);
  static constexpr Const POSTMAN_COLLECTION{"POSTMAN_COLLECTION"}, POSTMAN_BACKUP{"POSTMAN_BACKUP"},
      POSTMAN_GLOBAL{"POSTMAN_GLOBAL"}, POSTMAN_ENVIRONMENT{"POSTMAN_ENVIRONMENT"},
      INSOMNIA_COLLECTION{"INSOMNIA_COLLECTION"}, OPEN_API{"OPEN_API"}, SWAGGER{"SWAGGER"},
      SOAPUI_COLLECTION{"SOAPUI_COLLECTION"}, CORVANTIS{"CORVANTIS"};
  static constexpr std::array kValues{POSTMAN_COLLECTION, POSTMAN_BACKUP, POSTMAN_GLOBAL, POSTMAN_ENVIRONMENT,
      INSOMNIA_COLLECTION, OPEN_API, SWAGGER, SOAPUI_COLLECTION, CORVANTIS};
};

struct ImportStatus : Enum<ImportStatus> {
  CORVANTIS_ENUM(ImportStatus);
  static constexpr Const IMPORTED{"IMPORTED"}, ERRORED{"ERRORED"}, SKIPPED{"SKIPPED"}, UPDATED{"UPDATED"};
  static constexpr std::array kValues{IMPORTED, ERRORED, SKIPPED, UPDATED};
};

struct ImportType : Enum<ImportType> {
  CORVANTIS_ENUM(ImportType);
  static constexpr Const SCENARIO{"SCENARIO"}, FOLDER{"FOLDER"}, ENVIRONMENT{"ENVIRONMENT"}, GLOBAL{"GLOBAL"};
  static constexpr std::array kValues{SCENARIO, FOLDER, ENVIRONMENT, GLOBAL};
};

struct OAuth1Bearer : Enum<OAuth1Bearer> {
  CORVANTIS_ENUM(OAuth1Bearer);
  static constexpr Const HEADER{"HEADER"}, BODY{"BODY"}, DERIVED{"DERIVED"};
  static constexpr std::array kValues{HEADER, BODY, DERIVED};
};

struct OAuth1Flow : Enum<OAuth1Flow> {
  CORVANTIS_ENUM(OAuth1Flow);
  static constexpr Const TWO_LEGGED{"TWO_LEGGED"}, THREE_LEGGED{"THREE_LEGGED"};
  static constexpr std::array kValues{TWO_LEGGED, THREE_LEGGED};
};

struct OAuth1SignatureMethod : Enum<OAuth1SignatureMethod> {
  CORVANTIS_ENUM(OAuth1SignatureMethod);
  static constexpr Const HMAC_SHA1{"HMAC_SHA1"}, HMAC_SHA256{"HMAC_SHA256"}, HMAC_SHA512{"HMAC_SHA512"},
      RSA_SHA1{"RSA_SHA1"}, RSA_SHA256{"RSA_SHA256"}, RSA_SHA512{"RSA_SHA512"}, PLAINTEXT{"PLAINTEXT"};
  static constexpr std::array kValues{HMAC_SHA1, HMAC_SHA256, HMAC_SHA512, RSA_SHA1, RSA_SHA256, RSA_SHA512,
      PLAINTEXT};
};

struct OAuth2ClientAuthenticationType : Enum<OAuth2ClientAuthenticationType> {
  CORVANTIS_ENUM(OAuth2ClientAuthenticationType);
  static constexpr Const BASIC_AUTH_HEADER{"BASIC_AUTH_HEADER"}, BODY{"BODY"};
  static constexpr std::array kValues{BASIC_AUTH_HEADER, BODY};
};

struct OAuth2CodeChallengeMethod : Enum<OAuth2CodeChallengeMethod> {
  CORVANTIS_ENUM(OAuth2CodeChallengeMethod);
  static constexpr Const SHA_256{"SHA_256"}, PLAIN{"PLAIN"};
  static constexpr std::array kValues{SHA_256, PLAIN};
};

struct OAuth2GrantType : Enum<OAuth2GrantType> {
  CORVANTIS_ENUM(OAuth2GrantType);
  static constexpr Const AUTHORIZATION_CODE{"AUTHORIZATION_CODE"},
      AUTHORIZATION_CODE_WITH_PKCE{"AUTHORIZATION_CODE_WITH_PKCE"}, IMPLICIT{"IMPLICIT"},
      CLIENT_CREDENTIALS{"CLIENT_CREDENTIALS"}, RESOURCE_OWNER_PASSWORD{"RESOURCE_OWNER_PASSWORD"};
  static constexpr std::array kValues{AUTHORIZATION_CODE, AUTHORIZATION_CODE_WITH_PKCE, IMPLICIT, CLIENT_CREDENTIALS,
      RESOURCE_OWNER_PASSWORD};
};

struct OAuth2Provider : Enum<OAuth2Provider> {
  CORVANTIS_ENUM(OAuth2Provider);
  static constexpr Const OKTA{"OKTA"}, MICROSOFT_AZURE_AD{"MICROSOFT_AZURE_AD"}, AUTH0{"AUTH0"}, OTHER{"OTHER"};
  static constexpr std::array kValues{OKTA, MICROSOFT_AZURE_AD, AUTH0, OTHER};
};

struct OAuth2TokenRefreshPolicy : Enum<OAuth2TokenRefreshPolicy> {
  CORVANTIS_ENUM(OAuth2TokenRefreshPolicy);
  static constexpr Const REUSE_TILL_EXPIRES{"REUSE_TILL_EXPIRES"}, PER_REQUEST{"PER_REQUEST"};
  static constexpr std::array kValues{REUSE_TILL_EXPIRES, PER_REQUEST};
};

// `Grants` (which permissions a permission implies) lives with the roles and grants.
struct Permission : Enum<Permission> {
  CORVANTIS_ENUM(Permission);
  static constexpr Const SCENARIO__READ{"SCENARIO__READ"}, SCENARIO__WRITE{"SCENARIO__WRITE"},
      SCENARIO__ADMIN{"SCENARIO__ADMIN"}, SCENARIO__OWNER{"SCENARIO__OWNER"}, WORKSPACE__READ{"WORKSPACE__READ"},
      WORKSPACE__WRITE{"WORKSPACE__WRITE"}, WORKSPACE__ADMIN{"WORKSPACE__ADMIN"},
      WORKSPACE__OWNER{"WORKSPACE__OWNER"};
  static constexpr std::array kValues{SCENARIO__READ, SCENARIO__WRITE, SCENARIO__ADMIN, SCENARIO__OWNER,
      WORKSPACE__READ, WORKSPACE__WRITE, WORKSPACE__ADMIN, WORKSPACE__OWNER};
};

struct ProxyInterceptProtocol : Enum<ProxyInterceptProtocol> {
  CORVANTIS_ENUM(ProxyInterceptProtocol);
  static constexpr Const HTTP{"HTTP"}, HTTPS{"HTTPS"}, HTTP_HTTPS{"HTTP_HTTPS"};
  static constexpr std::array kValues{HTTP, HTTPS, HTTP_HTTPS};
};

struct ProxyProtocol : Enum<ProxyProtocol> {
  CORVANTIS_ENUM(ProxyProtocol);
  static constexpr Const HTTP{"HTTP"}, HTTPS{"HTTPS"};
  static constexpr std::array kValues{HTTP, HTTPS};
};

struct ProxyType : Enum<ProxyType> {
  CORVANTIS_ENUM(ProxyType);
  static constexpr Const ENV{"ENV"}, CUSTOM{"CUSTOM"}, NO_PROXY{"NO_PROXY"}, NOT_SET{"NOT_SET"};
  static constexpr std::array kValues{ENV, CUSTOM, NO_PROXY, NOT_SET};
};

struct QueryParamScope : Enum<QueryParamScope> {
  CORVANTIS_ENUM(QueryParamScope);
  static constexpr Const WORKSPACE{"WORKSPACE"}, USER{"USER"};
  static constexpr std::array kValues{WORKSPACE, USER};
};

struct QueryParamState : Enum<QueryParamState> {
  CORVANTIS_ENUM(QueryParamState);
  static constexpr Const INCLUDED{"INCLUDED"}, EXCLUDED{"EXCLUDED"};
  static constexpr std::array kValues{INCLUDED, EXCLUDED};
};

struct QueryParamType : Enum<QueryParamType> {
  CORVANTIS_ENUM(QueryParamType);
  static constexpr Const FOLDER{"FOLDER"}, ENVIRONMENT{"ENVIRONMENT"};
  static constexpr std::array kValues{FOLDER, ENVIRONMENT};
};

struct RandomNumberType : Enum<RandomNumberType> {
  CORVANTIS_ENUM(RandomNumberType);
  static constexpr Const INT{"INT"}, FLOAT{"FLOAT"};
  static constexpr std::array kValues{INT, FLOAT};
};

struct RequestSegment : Enum<RequestSegment> {
  CORVANTIS_ENUM(RequestSegment);
  static constexpr Const REQUEST_BODY{"REQUEST_BODY"}, REQUEST_HEADERS{"REQUEST_HEADERS"},
      RESPONSE_BODY{"RESPONSE_BODY"}, RESPONSE_HEADERS{"RESPONSE_HEADERS"};
  static constexpr std::array kValues{REQUEST_BODY, REQUEST_HEADERS, RESPONSE_BODY, RESPONSE_HEADERS};
};

struct RoleType : Enum<RoleType> {
  CORVANTIS_ENUM(RoleType);
  static constexpr Const PRE_DEFINED{"PRE_DEFINED"}, DIRECT{"DIRECT"}, INHERITED{"INHERITED"},
      DESCENDANT{"DESCENDANT"}, UNKNOWN{"UNKNOWN"};
  static constexpr std::array kValues{PRE_DEFINED, DIRECT, INHERITED, DESCENDANT, UNKNOWN};
};

struct SSLVerification : Enum<SSLVerification> {
  CORVANTIS_ENUM(SSLVerification);
  static constexpr Const VERIFY{"VERIFY"}, DO_NOT_VERIFY{"DO_NOT_VERIFY"}, NOT_SET{"NOT_SET"};
  static constexpr std::array kValues{VERIFY, DO_NOT_VERIFY, NOT_SET};
};

struct ScenarioMethod : Enum<ScenarioMethod> {
  CORVANTIS_ENUM(ScenarioMethod);
  static constexpr Const GET{"GET"}, PUT{"PUT"}, HEAD{"HEAD"}, POST{"POST"}, PATCH{"PATCH"}, DELETE{"DELETE"},
      OPTIONS{"OPTIONS"}, MULTI{"MULTI"}, INVALID{"INVALID"}, NOT_SET{"NOT_SET"};
  static constexpr std::array kValues{GET, PUT, HEAD, POST, PATCH, DELETE, OPTIONS, MULTI, INVALID, NOT_SET};
};

struct ScenarioScope : Enum<ScenarioScope> {
  CORVANTIS_ENUM(ScenarioScope);
  static constexpr Const WORKSPACE{"WORKSPACE"}, USER{"USER"};
  static constexpr std::array kValues{WORKSPACE, USER};
};

struct Storage : Enum<Storage> {
  CORVANTIS_ENUM(Storage);
  static constexpr Const CORVANTIS_CLOUD{"CORVANTIS_CLOUD"}, FILE{"FILE"}, LOCAL{"LOCAL"};
  static constexpr std::array kValues{CORVANTIS_CLOUD, FILE, LOCAL};
};

struct StringTransformer : Enum<StringTransformer> {
  CORVANTIS_ENUM(StringTransformer);
  static constexpr Const TRIM{"TRIM"}, LOWERCASE{"LOWERCASE"}, UPPERCASE{"UPPERCASE"};
  static constexpr std::array kValues{TRIM, LOWERCASE, UPPERCASE};
};

struct VariableScope : Enum<VariableScope> {
  CORVANTIS_ENUM(VariableScope);
  static constexpr Const WORKSPACE{"WORKSPACE"}, USER{"USER"};
  static constexpr std::array kValues{WORKSPACE, USER};
};

struct VariableState : Enum<VariableState> {
  CORVANTIS_ENUM(VariableState);
  static constexpr Const INCLUDED{"INCLUDED"}, EXCLUDED{"EXCLUDED"};
  static constexpr std::array kValues{INCLUDED, EXCLUDED};
};

struct VariableType : Enum<VariableType> {
  CORVANTIS_ENUM(VariableType);
  static constexpr Const FOLDER{"FOLDER"}, ENVIRONMENT{"ENVIRONMENT"}, GLOBAL{"GLOBAL"};
  static constexpr std::array kValues{FOLDER, ENVIRONMENT, GLOBAL};
};

struct WorkspaceSupportLinkType : Enum<WorkspaceSupportLinkType> {
  CORVANTIS_ENUM(WorkspaceSupportLinkType);
  static constexpr Const BUG{"BUG"}, CHAT{"CHAT"}, DOCS{"DOCS"}, VIDEO{"VIDEO"}, HEALTH{"HEALTH"},
      CONTACT{"CONTACT"}, FEATURE{"FEATURE"}, GENERIC{"GENERIC"}, CHANGELIST{"CHANGELIST"};
  static constexpr std::array kValues{BUG, CHAT, DOCS, VIDEO, HEALTH, CONTACT, FEATURE, GENERIC, CHANGELIST};
};

// clang-format on

// The acceptance state of an organisation member: a text of its own kind with no fixed values and
// no operations beyond holding and writing its text.
struct OrganisationUserAcceptance : TextType<OrganisationUserAcceptance> {
  using TextType::TextType;
};

// `text` without blanks (the space character only) at both ends, upper-cased, when that is a valid
// method; otherwise "provided `%s` is not a valid HTTPRequestMethod" with `text` as given.
common::Result<HTTPRequestMethod> NewHTTPRequestMethod(std::string_view text);

// `text` upper-cased (not trimmed) when that is a valid type; otherwise
// "EnvironmentType: %s is not a valid type" with `text` as given.
common::Result<EnvironmentType> NewEnvironmentType(std::string_view text);

}  // namespace corvantis::types

// Enumerations hash by their text, so they can key unordered containers.
template <class E>
  requires std::is_base_of_v<corvantis::types::TextType<E>, E>
struct std::hash<E> {
  std::size_t operator()(const E& value) const noexcept { return std::hash<std::string>()(value.String()); }
};

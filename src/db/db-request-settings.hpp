// `RequestSettings`: the JSON document a stored step (request row) keeps in its settings column,
// with the records inside it: header settings, compiled headers, form fields, the binary body,
// raw and compiled response assertions.
//
// Every record writes its listed keys in order and reads them back; identifiers inside are written
// in public form and read back to raw form.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/json-reader.hpp"
#include "common/json-writer.hpp"
#include "types/authentication.hpp"
#include "types/cookie.hpp"
#include "types/draft.hpp"
#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/list.hpp"
#include "types/scenario.hpp"

namespace corvantis::db {

// A validation rule a field declares, as the record validator spells it.
struct FieldRule {
  std::string_view Field;
  std::string_view Rule;
};

// Which part of a response an assertion looks at; any text.
struct AssertionSegment : types::TextType<AssertionSegment> {
  using TextType::TextType;
  static constexpr std::string_view kName = "AssertionSegment";
};

// The outcome of an assertion; any text.
struct AssertionResult : types::TextType<AssertionResult> {
  using TextType::TextType;
  static constexpr std::string_view kName = "AssertionResult";
};

// A header as a step sends it; missing "included" reads as included.
struct HTTPHeaderSetting {
  std::string Name;
  types::DraftState Value;
  bool Included = false;
};

struct HTTPHeader {
  std::string Name;
  std::string Value;
};

struct RequestFormField {
  std::string Name;
  std::shared_ptr<types::DraftState> Value;
  std::optional<std::string> File;
  std::optional<std::string> ContentType;
  std::optional<bool> Included;

  static constexpr FieldRule kRules[] = {{"Name", "required"}};
};

struct RequestBinaryBody {
  std::string Filename;
};

// An assertion as the user wrote it, per environment.
struct RawRequestAssertion {
  types::ID EnvironmentID;
  std::shared_ptr<types::DraftState> ResponseBody;
  std::shared_ptr<types::DraftState> ResponseHeaders;
  types::List<std::int64_t> ResponseCode;
  std::optional<std::int64_t> ResponseTime;
};

// The expected values of a compiled assertion; every member is left out of JSON when empty.
struct AssertionValues {
  std::optional<bool> Any;
  std::optional<bool> Missing;
  std::optional<bool> StringType;
  std::optional<bool> NumberType;
  std::optional<bool> BooleanType;
  std::optional<bool> ArrayType;
  std::optional<bool> ObjectType;
  std::optional<bool> NullType;
  std::optional<bool> Bool;
  std::optional<std::int64_t> Int64;
  std::optional<double> Float64;
  std::optional<std::string> String;
  std::optional<bool> Nil;
  std::optional<bool> Object;
  std::optional<bool> Array;
  std::optional<std::int64_t> ResponseTime;
  types::List<std::int64_t> ResponseStatusCode;
};

// One compiled assertion.
struct Assertion {
  types::ID EnvironmentID;
  std::string Path;
  AssertionSegment Segment;
  std::shared_ptr<AssertionValues> Values;
  AssertionResult Result;
  std::string Error;
};

struct RequestSettings {
  std::string Method;
  types::DraftState URL;
  std::string URLCompiled;
  types::List<HTTPHeaderSetting> Headers;
  types::List<types::HTTPQueryParam> Params;
  types::List<types::HTTPCookie> Cookies;
  types::List<HTTPHeader> HeadersCompiled;
  std::string ContentType;
  types::DraftState Content;
  std::string ContentCompiled;
  types::DraftState GraphQLQuery;
  std::string GraphQLQueryCompiled;
  types::DraftState GraphQLVariables;
  std::string GraphQLVariablesCompiled;
  types::List<RequestFormField> FormContent;
  std::string XML;
  std::string HTML;
  std::string JavaScript;
  std::string Text;
  std::string Raw;
  std::string Yaml;
  std::shared_ptr<RequestBinaryBody> Binary;
  std::shared_ptr<types::Authentication> Authentication;
  types::DraftState ResponseAssertions;
  std::string ResponseAssertionsCompiled;
  types::DraftState ResponseHeadersAssertions;
  std::string ResponseHeadersAssertionsCompiled;
  types::List<std::int64_t> ResponseStatusCode;
  std::int64_t ResponseTime = 0;
  std::string BeforeScript;
  std::string AfterScript;
  types::SSLVerification SSLVerification;
  std::optional<types::FollowRedirects> FollowRedirects;
  std::optional<std::int64_t> MaxRedirects;
  std::optional<types::HistoryBehaviour> History;
  types::List<RawRequestAssertion> Assertions;
  types::List<Assertion> AssertionsCompiled;
  double Timeout = 0;

  // The rules the record validator checks, as texts until it reads them from here.
  static constexpr FieldRule kRules[] = {
      {"Method", "required,oneof=get post put delete options head patch"},
      {"URL", "required"},
      {"Headers", "required"},
      {"ContentType", "required,oneof=json html xml javascript text yaml form graphql raw formdata xwwwformurlencoded"},
  };
};

void WriteJson(common::JsonWriter& w, const HTTPHeaderSetting& v);
// Without the key included the header is included; with it, as given.
common::Failure ReadJson(const common::JsonTree& value, HTTPHeaderSetting& out);
void WriteJson(common::JsonWriter& w, const HTTPHeader& v);
common::Failure ReadJson(const common::JsonTree& value, HTTPHeader& out);
// A member that is absent is written as null.
void WriteJson(common::JsonWriter& w, const RequestFormField& v);
common::Failure ReadJson(const common::JsonTree& value, RequestFormField& out);
void WriteJson(common::JsonWriter& w, const RequestBinaryBody& v);
common::Failure ReadJson(const common::JsonTree& value, RequestBinaryBody& out);
void WriteJson(common::JsonWriter& w, const RawRequestAssertion& v);
common::Failure ReadJson(const common::JsonTree& value, RawRequestAssertion& out);
// Only the members that are set.
void WriteJson(common::JsonWriter& w, const AssertionValues& v);
common::Failure ReadJson(const common::JsonTree& value, AssertionValues& out);
void WriteJson(common::JsonWriter& w, const Assertion& v);
common::Failure ReadJson(const common::JsonTree& value, Assertion& out);
// Every member under its key, in the record's order.
void WriteJson(common::JsonWriter& w, const RequestSettings& v);
common::Failure ReadJson(const common::JsonTree& value, RequestSettings& out);

}  // namespace corvantis::db

// The field lists and JSON forms of a stored step's settings document and the records inside it.

#include "db/db-request-settings.hpp"

#include "db/json-fields.hpp"

namespace corvantis::db {

using common::Failure;
using common::JsonTree;
using common::JsonWriter;

namespace {

// Each record's keys, in order; `r` is the record (const when writing), `v` the visitor.
constexpr auto kHeaderSetting = [](auto& r, auto& v) {
  // `Field` returns the visitor, so calls can be chained. Keys are visited from left to right,
  // which fixes their order in the written document.
  v.Field("name", r.Name).Field("value", r.Value).Field("included", r.Included);
};
// Has no `included` key, unlike the list above, so this form cannot carry a header that is kept
// but switched off.
constexpr auto kHeader = [](auto& r, auto& v) { v.Field("name", r.Name).Field("value", r.Value); };
constexpr auto kFormField = [](auto& r, auto& v) {
  // The split into two statements is only for line length; the visitor sees one unbroken sequence
  // of keys.
  v.Field("name", r.Name).Field("value", r.Value).Field("file", r.File).Field("contentType", r.ContentType);
  v.Field("included", r.Included);
};
constexpr auto kBinaryBody = [](auto& r, auto& v) { v.Field("filename", r.Filename); };
constexpr auto kRawAssertion = [](auto& r, auto& v) {
  // Takes the raw response parts as one field each, where `kAssertion` below describes a single
  // check with a path and its values.
  v.Field("environmentId", r.EnvironmentID).Field("responseBody", r.ResponseBody);
  v.Field("responseHeaders", r.ResponseHeaders).Field("responseCode", r.ResponseCode);
  v.Field("responseTime", r.ResponseTime);
};
constexpr auto kAssertionValues = [](auto& r, auto& v) {
  // Every key here goes through `OmitEmpty`, so only what an assertion uses is written: with just
  // `Int64` set to 5, the object is {"int64":5}.
  v.OmitEmpty("any", r.Any).OmitEmpty("missing", r.Missing).OmitEmpty("stringType", r.StringType);
  // Some keys differ from their members: `boolType` is `BooleanType`, and further down
  // `emptyobject` is `Object` and `emptyarray` is `Array`. Stored documents use the keys, so
  // renaming a member must leave them alone.
  v.OmitEmpty("numberType", r.NumberType).OmitEmpty("boolType", r.BooleanType);
  v.OmitEmpty("arrayType", r.ArrayType).OmitEmpty("objectType", r.ObjectType);
  v.OmitEmpty("nullType", r.NullType).OmitEmpty("bool", r.Bool).OmitEmpty("int64", r.Int64);
  v.OmitEmpty("float64", r.Float64).OmitEmpty("string", r.String).OmitEmpty("nil", r.Nil);
  v.OmitEmpty("emptyobject", r.Object).OmitEmpty("emptyarray", r.Array);
  v.OmitEmpty("responseTime", r.ResponseTime).OmitEmpty("responseStatusCode", r.ResponseStatusCode);
};
constexpr auto kAssertion = [](auto& r, auto& v) {
  // `Field` is used here, not `OmitEmpty`, so `result` and `error` keep their keys even when there
  // is nothing in them.
  v.Field("environmentId", r.EnvironmentID).Field("path", r.Path).Field("segment", r.Segment);
  v.Field("values", r.Values).Field("result", r.Result).Field("error", r.Error);
};
constexpr auto kSettings = [](auto& r, auto& v) {
  // Several settings come in pairs, such as `url` and `urlCompiled`. Both halves are stored as
  // independent keys, and nothing here derives one from the other, so code that changes one must
  // take care of its partner.
  v.Field("method", r.Method).Field("url", r.URL).Field("urlCompiled", r.URLCompiled);
  v.Field("headers", r.Headers).Field("params", r.Params).Field("cookies", r.Cookies);
  v.Field("headersCompiled", r.HeadersCompiled).Field("contentType", r.ContentType);
  v.Field("content", r.Content).Field("contentCompiled", r.ContentCompiled);
  v.Field("graphqlQuery", r.GraphQLQuery).Field("graphqlQueryCompiled", r.GraphQLQueryCompiled);
  v.Field("graphqlVariables", r.GraphQLVariables).Field("graphqlVariablesCompiled", r.GraphQLVariablesCompiled);
  // The body forms each have their own key, and this list does not make them exclusive: a document
  // may hold several at once, with `contentType` stored separately.
  v.Field("formContent", r.FormContent).Field("xml", r.XML).Field("html", r.HTML);
  v.Field("javascript", r.JavaScript).Field("text", r.Text).Field("raw", r.Raw).Field("yaml", r.Yaml);
  v.Field("binary", r.Binary).Field("authentication", r.Authentication);
  v.Field("responseAssertions", r.ResponseAssertions);
  v.Field("responseAssertionsCompiled", r.ResponseAssertionsCompiled);
  v.Field("responseHeadersAssertions", r.ResponseHeadersAssertions);
  v.Field("responseHeadersAssertionsCompiled", r.ResponseHeadersAssertionsCompiled);
  v.Field("responseStatusCode", r.ResponseStatusCode).Field("responseTime", r.ResponseTime);
  v.Field("beforeScript", r.BeforeScript).Field("afterScript", r.AfterScript);
  v.Field("sslVerification", r.SSLVerification).Field("followRedirects", r.FollowRedirects);
  v.Field("maxRedirects", r.MaxRedirects).Field("history", r.History).Field("assertions", r.Assertions);
  v.Field("assertionsCompiled", r.AssertionsCompiled).Field("timeout", r.Timeout);
};

}  // namespace

// The writers and readers below are thin: each pair passes the same key list to `WriteObject` and
// `ReadObject`, so a field added to the list is both written and read.
void WriteJson(JsonWriter& w, const HTTPHeaderSetting& v) { WriteObject(w, v, kHeaderSetting); }
Failure ReadJson(const JsonTree& value, HTTPHeaderSetting& out) {
  // Headers stored before the flag existed were all sent.
  if (value.is_object() && !value.contains("included")) out.Included = true;
  return ReadObject(value, "HTTPHeaderSetting", out, kHeaderSetting);
}

void WriteJson(JsonWriter& w, const HTTPHeader& v) { WriteObject(w, v, kHeader); }
Failure ReadJson(const JsonTree& value, HTTPHeader& out) { return ReadObject(value, "HTTPHeader", out, kHeader); }

void WriteJson(JsonWriter& w, const RequestFormField& v) { WriteObject(w, v, kFormField); }
Failure ReadJson(const JsonTree& value, RequestFormField& out) {
  return ReadObject(value, "RequestFormField", out, kFormField);
}

void WriteJson(JsonWriter& w, const RequestBinaryBody& v) { WriteObject(w, v, kBinaryBody); }
Failure ReadJson(const JsonTree& value, RequestBinaryBody& out) {
  return ReadObject(value, "RequestBinaryBody", out, kBinaryBody);
}

void WriteJson(JsonWriter& w, const RawRequestAssertion& v) { WriteObject(w, v, kRawAssertion); }
Failure ReadJson(const JsonTree& value, RawRequestAssertion& out) {
  return ReadObject(value, "RawRequestAssertion", out, kRawAssertion);
}

// Empty members leave no key behind, so a reader has to treat a missing key as an empty member.
void WriteJson(JsonWriter& w, const AssertionValues& v) { WriteObject(w, v, kAssertionValues); }
Failure ReadJson(const JsonTree& value, AssertionValues& out) {
  return ReadObject(value, "AssertionValues", out, kAssertionValues);
}

void WriteJson(JsonWriter& w, const Assertion& v) { WriteObject(w, v, kAssertion); }
Failure ReadJson(const JsonTree& value, Assertion& out) { return ReadObject(value, "Assertion", out, kAssertion); }

void WriteJson(JsonWriter& w, const RequestSettings& v) { WriteObject(w, v, kSettings); }
// Reads the complete settings document; the records nested in it have readers of their own above,
// which is how the default for `included` also applies to headers inside stored settings.
Failure ReadJson(const JsonTree& value, RequestSettings& out) {
  return ReadObject(value, "RequestSettings", out, kSettings);
}

}  // namespace corvantis::db

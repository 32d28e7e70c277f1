// The OpenAPI 3 reader: turns a description (JSON or YAML) into one scenario input per operation,
// each with one request step on "{{base_url}}", its headers and query parameters, a request body
// and one response validation generated from the schemas, and authentication from the security
// schemes. Each input names its folder path (the description's title, then the path); the parse
// entry builds the folders.
//
// The Swagger 2 reader (common/swagger) follows the same plan; the steps both share are declared
// here under "Shared with the Swagger 2 reader". Everything runs in document order: paths,
// operations, media types, responses and scheme names are taken as the description writes them.
//
//   auto inputs = openapispec::ParseOpenApi(bytes);
//   if (!inputs) return inputs.error();         // unreadable text or model errors
//   for (const auto& input : *inputs) {
//     if (input->Error) ...;                    // this operation could not be read
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/apidoc/document.hpp"
#include "common/apidoc/model-parts.hpp"
#include "common/apidoc/schema.hpp"
#include "common/failure.hpp"
#include "common/json-path.hpp"
#include "common/release.hpp"
#include "common/result.hpp"
#include "common/string.hpp"
#include "common/unicode.hpp"
#include "types/authentication.hpp"
#include "types/enums.hpp"
#include "types/scenario-input.hpp"

namespace corvantis::common::openapispec {

using ScenarioInputs = std::vector<std::shared_ptr<types::ScenarioInput>>;

// True when `document` is an object with the top-level key "openapi", whatever its value (a JSON
// null counts as present).
bool IsOpenAPISpecFile(const JsonValue& document);

// One scenario input per operation of every path, in document order. Fails only when the text
// cannot be read (the document reader's error, unchanged) or the model has errors: then the text
// is "Multiple errors occurred:" and a line break, followed by every model error's text, one per
// line. An operation that cannot be read gives an input that carries only its error:
//   "provided op is nil or has missing method"   a method key holding null
//   "provided method 'trace' is not valid"        a method other than GET, PUT, HEAD, POST,
//                                                 PATCH, DELETE, OPTIONS
//   "failed to parse body: <cause>"               example generation of a request body failed
//   "failed to parse validations: <cause>"        example generation of the 2xx response failed
// Every other input has `Title`, `RefID` ("[GET] /pets/{id}"), one step and one folder path
// ([title, path], or [path] without a title). Steps keep their history (STORE).
Result<ScenarioInputs> ParseOpenApi(std::string_view bytes);
// The same, with what the inputs were made from (the document's tree, its model and examples) left
// in `leftover` instead of freed, so that the caller can let go of it where it costs least. The
// inputs share nothing with it. `text` is dropped once its tree is read, before the model is built.
Result<ScenarioInputs> ParseOpenApi(DroppableText& text, std::shared_ptr<const void>& leftover);

// ---- Shared with the Swagger 2 reader ----

// Every step either reader makes is sent without certificate checks.
inline constexpr types::SSLVerification::Const kImportedSslVerification = types::SSLVerification::DO_NOT_VERIFY;

// Example generation stops past this many calls for one example.
inline constexpr std::size_t kMaxExampleCalls = 2000;
// An example may hold at most this many values (a reference expanded once can still be copied
// into many places, and so can a large written example).
inline constexpr std::size_t kMaxExampleValues = 200'000;
// An example may hold at most this many bytes (one per value, plus the length of every text and
// key): 4 MiB, some 300 times the largest example of a real description (12 kB, in Stripe's API).
inline constexpr std::size_t kMaxExampleBytes = std::size_t{4} << 20;
// The examples of one document may hold at most this many bytes in all: 32 MiB, some 45 times
// those of the largest real description (0.7 MB, Stripe's API).
inline constexpr std::size_t kMaxDocumentExampleBytes = std::size_t{32} << 20;

// Where the two readers generate examples differently.
enum class ExampleDialect {
  // Each "$ref" text is expanded once per example (a schema that refers to itself meets an empty
  // value there); a scalar takes `example`, `default`, the first `enum` entry, then "<type>".
  kOpenApi3,
  // Every reference is expanded again, until the call limit; schemas that do not build are
  // errors; a scalar takes `example`, the first `enum` entry, then `default`.
  kSwagger2,
};

// A generated example of `schema` (null: none, also for no schema), built from the schema's
// parts: an object (`type` object or any `allOf`) is a mapping of its `allOf` members' entries
// and then its properties; an array its `example`, its `examples`, or a list of one example of its
// items; anything else a scalar by the dialect's order. Fails with "max recursion depth reached"
// past `kMaxExampleCalls` calls, "the example holds more than 200000 values", "the example holds
// more than 4194304 bytes", "returned example for allOf member was not an object" and, around a
// member's failure, "could not generate example for child allOf member, error was: <cause>";
// Swagger 2 also with "could not build schema, error was: <cause>" (an `allOf` member), "could not
// build schema for property '<name>'" and the build failure of array items. Works with its own
// stack, so deep schemas cost no call stack, and shares the example of a reference met again
// instead of copying it, so only the result is ever spelled out in full.
Result<apidoc::Value> GenerateExample(std::shared_ptr<const apidoc::Schema> schema, ExampleDialect dialect);

// The examples of one document, generated as `GenerateExample` does: the example of each schema
// is generated once (by its node; for Swagger 2, whose failures quote pointers, also by the
// pointer text it was reached by) and every later use takes a copy of it, at a cost that does not
// grow with the length of that text. The bytes of all examples handed out are counted, and an
// example that would take them past `kMaxDocumentExampleBytes` fails with "the examples of the
// document hold more than 33554432 bytes" (it is not counted, so a smaller one later may still fit).
class DocumentExamples {
 public:
  explicit DocumentExamples(ExampleDialect dialect);
  ~DocumentExamples();
  DocumentExamples(const DocumentExamples&) = delete;
  DocumentExamples& operator=(const DocumentExamples&) = delete;

  // `GenerateExample(schema, dialect)`, within the document's budget.
  Result<apidoc::Value> Generate(const std::shared_ptr<const apidoc::Schema>& schema);
  // The example of `schema` as `ExampleToJson(example, escape_html)` writes it, the failure to
  // write it in `Text`; `Null` when the example is null. Fails as `Generate` does, within the same
  // budget. Each example is written once in each form; later uses take a copy of the text.
  struct Json {
    bool Null;
    Result<std::string> Text;
  };
  Result<Json> GenerateJson(const std::shared_ptr<const apidoc::Schema>& schema, bool escape_html);
  // The examples generated so far; a use answered from the cache adds none.
  std::size_t Generated() const;

 private:
  class Cache;
  struct Entry;
  // The cached example of `schema`, counted against the document's budget.
  Result<Entry*> Take(const std::shared_ptr<const apidoc::Schema>& schema);
  ExampleDialect dialect_;
  std::unique_ptr<Cache> cache_;
};

// "{{base_url}}" followed by `path` with every match of the regular expression "{.+?}" (RE2
// rules: "." is any byte but a line feed, leftmost matches, no overlaps) wrapped in one more pair
// of braces: "/pets/{id}" gives "{{base_url}}/pets/{{id}}", "/a/{}/b/{c}" gives
// "{{base_url}}/a/{{}/b/{c}}".
std::string ToPath(std::string_view path);

// The method trimmed of blanks and upper-cased when that is a valid request method; otherwise the
// failure "provided method '%s' is not valid" quoting `method` as written.
Result<types::HTTPRequestMethod> ToHTTPRequestMethod(std::string_view method);

// Authentication from the security schemes: the operation's own requirements when it states a
// list (an empty list: none), else the document's. Every scheme named, in order, that exists and
// whose type is "basic" or "apikey" (any case) fills its settings; the last one found sets the
// type. NOT_SET without settings when `schemes` is empty or nothing is found. Never null.
std::shared_ptr<types::AuthenticationInput> ToAuthenticationInput(
    const apidoc::OrderedMap<apidoc::SecurityScheme>& schemes,
    const std::vector<apidoc::SecurityRequirement>& document_security,
    const std::optional<std::vector<apidoc::SecurityRequirement>>& operation_security);

// The text form of a value in parameters and form fields: a text unchanged, a number as the JSON
// writer prints it (1.50 gives "1.5"; a float as `JsonWriter::ShortestDouble` does), true or false, null the empty text, a list or a mapping as
// one line of JSON with keys in byte order. A value the writer cannot write (an infinite number)
// gives the empty text.
std::string ToString(const apidoc::Value& value);
// The text form of the first entry; empty for no entries.
std::string EnumToString(const std::vector<apidoc::Value>& values);
// The text form of `default_value` when that is not empty, else `EnumToString(enum_values)`.
std::string DefaultOrEnumToString(const std::optional<apidoc::Value>& default_value,
                                  const std::vector<apidoc::Value>& enum_values);

// `example` as JSON: two-space indentation, keys in byte order, no final line break; <, > and &
// escaped as Unicode escapes when `escape_html`; floats as `JsonWriter::ShortestDouble` writes them. Fails with the writer's failure (a number that is
// not finite, nesting past the writer's depth).
Result<std::string> ExampleToJson(const apidoc::Value& example, bool escape_html);

// Reads a status-code text as a whole number (an optional sign, then digits); none unless it lies
// from 200 to 299 ("2XX" gives none).
std::optional<std::int64_t> SuccessCode(std::string_view code);

// The one validation of an operation's responses (`Responses` has `Codes` and `Default`): the
// first response whose code reads as a success code, else the default response as code 200; null
// when there is none or no responses at all. `body(response)` gives the response body (none for
// no body) or a failure, which is returned at once.
template <class Responses, class Body>
Result<std::shared_ptr<types::HTTPResponseValidationInput>> ToValidation(const std::optional<Responses>& responses,
                                                                         Body body) {
  using Validation = std::shared_ptr<types::HTTPResponseValidationInput>;
  if (!responses) return Validation();
  auto one = [&body](std::int64_t code, const auto& response) -> Result<Validation> {
    auto response_body = body(response);
    if (!response_body) return response_body.error();
    auto validation = std::make_shared<types::HTTPResponseValidationInput>();
    validation->ResponseCodes = std::vector<std::int64_t>{code};
    validation->ResponseBody = std::move(*response_body);
    return validation;
  };
  for (const auto& [code_text, response] : responses->Codes) {
    if (auto code = SuccessCode(code_text)) return one(*code, response);
  }
  if (responses->Default) return one(200, *responses->Default);
  return Validation();
}

// Header (`in` "header") or query (`in` "query") records of `T` from `parameters`, in order,
// compared without regard to case; each with the parameter's name, `value_of(parameter)` and
// `Included` true. Empty, not absent, when none matches.
template <class T, class Parameter, class ValueOf>
types::List<std::shared_ptr<T>> ParametersIn(const std::vector<Parameter>& parameters, std::string_view in,
                                             ValueOf value_of) {
  std::vector<std::shared_ptr<T>> out;
  for (const auto& parameter : parameters) {
    if (ToLower(parameter.In) != in) continue;
    auto record = std::make_shared<T>();
    record->Name = parameter.Name;
    record->Value = value_of(parameter);
    record->Included = true;
    out.push_back(std::move(record));
  }
  return out;
}

// One form field: the name, the value and `Included` true.
std::shared_ptr<types::HTTPRequestFormFieldInput> FormField(std::string name, std::string value);

// The summary, or "[%s] %s" of the upper-cased method and the path when it is empty.
std::string OperationTitle(std::string_view summary, std::string_view method, std::string_view path);

// A step with the settings both readers give every step: `kImportedSslVerification`, redirects
// NOT_SET, `MaxRedirects` 0 and `history`.
std::shared_ptr<types::HTTPRequestInput> NewRequestStep(types::HistoryBehaviour history);

// The folder paths of one document's inputs: [title, path], or [path] when the title is empty.
// The title's folder is made once and each path's once (the inputs of a path come one after the
// other), so the inputs share them and the importer meets each folder once, not once per input.
class FolderPaths {
 public:
  explicit FolderPaths(std::string_view document_title);
  types::FolderNames Of(const std::string& path);

 private:
  types::FolderNames title_;
  std::optional<std::string> last_path_;
  types::FolderNames last_;
};

// The input of one step: its title, `RefID` "[%s] %s" of the step's method and `path`, the step,
// and the folder path `folder` (see `FolderPaths`).
std::shared_ptr<types::ScenarioInput> ToScenarioInput(types::FolderNames folder, const std::string& path,
                                                      std::shared_ptr<types::HTTPRequestInput> step);

// An input that carries only `error`.
std::shared_ptr<types::ScenarioInput> InvalidScenarioInput(Failure error);

// One input per operation of every path of `model`, in document order: a method key holding null
// gives the input "provided op is nil or has missing method"; every other operation the input
// `read(path, method, operation)` makes.
template <class Model, class Read>
ScenarioInputs ForEachOperation(const Model& model, Read read) {
  ScenarioInputs out;
  for (const auto& [path, item] : model.Paths) {
    for (const auto& [method, operation] : item.Operations) {
      if (method.empty() || !operation) {
        out.push_back(InvalidScenarioInput(Failure::New("provided op is nil or has missing method")));
        continue;
      }
      out.push_back(read(path, method, *operation));
    }
  }
  return out;
}

}  // namespace corvantis::common::openapispec

#include "common/openapispec/openapispec.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "common/apidoc/openapi3-model.hpp"
#include "common/common.hpp"
#include "common/json-writer.hpp"

namespace corvantis::common::openapispec {
namespace {

using apidoc::SchemaItems;
using apidoc::SchemaRef;
using apidoc::V3MediaType;
using apidoc::V3Operation;
using apidoc::Value;
using types::AuthenticationType;
using types::HTTPRequestType;

// ---- JSON text of example values ----

// A value written with the keys of every mapping in byte order.
struct SortedValue {
  const Value* value;
};

void WriteJson(JsonWriter& w, const SortedValue& sorted) {
  if (w.failed()) return;
  const Value& value = *sorted.value;
  if (value.is_array()) {
    w.BeginArray();
    for (const auto& element : value) WriteJson(w, SortedValue{&element});
    w.EndArray();
    return;
  }
  if (!value.is_object()) {
    common::WriteJson(w, value);
    return;
  }
  std::vector<std::pair<std::string_view, const Value*>> members;
  members.reserve(value.size());
  for (const auto& [key, member] : value.items()) members.emplace_back(key, &member);
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  w.BeginObject();
  for (const auto& [key, member] : members) {
    w.Key(key);
    WriteJson(w, SortedValue{member});
  }
  w.EndObject();
}

// ---- Example generation ----

// Counts the values of `value`, stopping once `limit` is passed; no recursion.
std::size_t CountValues(const Value& value, std::size_t limit) {
  std::size_t count = 0;
  std::vector<const Value*> pending{&value};
  while (!pending.empty() && count <= limit) {
    const Value* node = pending.back();
    pending.pop_back();
    ++count;
    if (node->is_structured()) {
      for (const auto& child : *node) pending.push_back(&child);
    }
  }
  return count;
}

// The call counter and size budget of one example.
class ExampleBudget {
 public:
  // Counts one call: past `kMaxExampleCalls` the failure "max recursion depth reached".
  Failure Call() {
    if (++calls_ > kMaxExampleCalls) return Failure::New("max recursion depth reached");
    return {};
  }
  // Counts the values of `value`, about to be copied into the example: past `kMaxExampleValues`
  // in all the failure "the example holds more than 200000 values".
  Failure Take(const Value& value) {
    values_ += CountValues(value, kMaxExampleValues);
    if (values_ > kMaxExampleValues) return Errorf("the example holds more than %d values", kMaxExampleValues);
    return {};
  }

 private:
  std::size_t calls_ = 0;
  std::size_t values_ = 0;
};

using SchemaPtr = std::shared_ptr<const apidoc::Schema>;

// The state of one example: the call counter, the size budget and, for OpenAPI 3, the examples
// of the references met so far by "$ref" text.
//
// The walk keeps its own stack of frames, one per object or array whose parts are still being
// generated, so that a chain of 2000 references costs heap, not call stack.
class ExampleGenerator {
 public:
  explicit ExampleGenerator(ExampleDialect dialect) : dialect_(dialect) {}

  Result<Value> Run(SchemaPtr schema) {
    std::optional<Result<Value>> ready = Begin(std::move(schema), "");
    while (true) {
      if (ready) {
        if (!ready->ok()) return Unwind(ready->error(), false);
        if (stack_.empty()) return std::move(*ready);
        if (auto failure = Deliver(std::move(**ready))) return Unwind(failure, true);
        ready.reset();
      }
      Frame& top = stack_.back();
      if (top.next < Children(top)) {
        const std::size_t child = top.next++;
        Failure own;
        ready = StartChild(top, child, own);
        if (own) return Unwind(own, true);
        continue;
      }
      Value value = std::move(top.value);
      std::string key = std::move(top.cache_key);
      stack_.pop_back();
      ready = Finish(std::move(value), key);
    }
  }

 private:
  struct Frame {
    SchemaPtr schema;
    bool array = false;     // generating the one example of `Items`
    Value value;            // the mapping (or list) being built
    std::size_t next = 0;   // children started: `AllOf` members, then `Properties` (objects)
    std::string cache_key;  // the finished value is cached under this "$ref" text when set
  };

  static std::size_t Children(const Frame& frame) {
    return frame.array ? 1 : frame.schema->AllOf.size() + frame.schema->Properties.size();
  }
  static bool WaitsOnAllOf(const Frame& frame) {
    return !frame.array && frame.next > 0 && frame.next - 1 < frame.schema->AllOf.size();
  }

  // A copy of a value written in the document, counted against the budget; cached under `key`
  // when set.
  Result<Value> Written(const Value& value, const std::string& key = {}) {
    if (auto failure = budget_.Take(value)) return failure;
    return Finish(value, key);
  }

  // A finished example: cached under `key` when set.
  Result<Value> Finish(Value value, const std::string& key) {
    if (!key.empty()) cache_[key] = value;
    return value;
  }

  // One call of the generator on `schema`: the value at once, or none when a frame was pushed to
  // generate its parts.
  std::optional<Result<Value>> Begin(SchemaPtr schema, std::string key) {
    if (auto failure = budget_.Call()) return Result<Value>(failure);
    if (!schema) return Finish(Value(), key);
    const apidoc::Schema& s = *schema;
    if (apidoc::HasType(s, "object") || !s.AllOf.empty()) {
      stack_.push_back(Frame{std::move(schema), false, Value::object(), 0, std::move(key)});
      return std::nullopt;
    }
    if (apidoc::HasType(s, "array")) {
      if (s.Example) return Written(*s.Example, key);
      if (s.Examples) return Written(Value(*s.Examples), key);
      if (s.Items.Kind != SchemaItems::Form::kSchema) return Finish(Value::array(), key);
      stack_.push_back(Frame{std::move(schema), true, Value::array(), 0, std::move(key)});
      return std::nullopt;
    }
    if (s.Example) return Written(*s.Example, key);
    if (dialect_ == ExampleDialect::kSwagger2) {
      if (!s.Enum.empty()) return Written(s.Enum.front(), key);
      if (s.Default) return Written(*s.Default, key);
      return Finish(Value(), key);
    }
    if (s.Default) return Written(*s.Default, key);
    if (!s.Enum.empty()) return Written(s.Enum.front(), key);
    if (s.Type.empty()) return Finish(Value(), key);
    std::string type_name = ToLower(s.Type.front());
    if (type_name.empty() || type_name == "null") return Finish(Value(), key);
    return Finish(Value("<" + type_name + ">"), key);
  }

  // Starts child `child` of `frame`; a failure of the frame itself (a Swagger 2 schema that does
  // not build), not of the child's example, goes to `own`.
  std::optional<Result<Value>> StartChild(const Frame& frame, std::size_t child, Failure& own) {
    const apidoc::Schema& s = *frame.schema;
    const bool all_of = !frame.array && child < s.AllOf.size();
    const SchemaRef& ref = frame.array ? s.Items.Schema : all_of ? s.AllOf[child] : s.Properties[child - s.AllOf.size()].second;
    if (dialect_ == ExampleDialect::kSwagger2) {
      auto built = ref.Build();
      if (!built) {
        own = all_of        ? Errorf("could not build schema, error was: %w", built.error())
              : frame.array ? built.error()
                            : Failure::Wrapping(Sprintf("could not build schema for property '%s'",
                                                        s.Properties[child - s.AllOf.size()].first),
                                                {built.error()});
        return std::nullopt;
      }
      return Begin(*built, "");
    }
    // A property or the items: a reference met before gives its cached example; a new one is
    // cached as empty while it is generated, so a schema that refers to itself meets that.
    std::string key = all_of ? std::string() : ref.Ref();
    if (!key.empty()) {
      if (auto found = cache_.find(key); found != cache_.end()) return Written(found->second);
      cache_[key] = Value();
    }
    return Begin(ref.Resolve(), std::move(key));
  }

  // Hands a child's example to the frame on top; fails when an `allOf` member gave no mapping.
  Failure Deliver(Value value) {
    Frame& top = stack_.back();
    if (top.array) {
      top.value.push_back(std::move(value));
    } else if (WaitsOnAllOf(top)) {
      if (!value.is_object()) return Failure::New("returned example for allOf member was not an object");
      for (auto entry = value.begin(); entry != value.end(); ++entry) top.value[entry.key()] = std::move(entry.value());
    } else {
      top.value[top.schema->Properties[top.next - 1 - top.schema->AllOf.size()].first] = std::move(value);
    }
    return {};
  }

  // The failure of the whole example: `failure` is the top frame's own when `own`, else that of
  // the child it waits on; every frame that waits on an `allOf` member wraps what reaches it.
  Failure Unwind(Failure failure, bool own) {
    if (own && !stack_.empty()) stack_.pop_back();
    while (!stack_.empty()) {
      if (WaitsOnAllOf(stack_.back())) {
        failure = Errorf("could not generate example for child allOf member, error was: %w", failure);
      }
      stack_.pop_back();
    }
    return failure;
  }

  ExampleDialect dialect_;
  ExampleBudget budget_;
  std::unordered_map<std::string, Value> cache_;
  std::vector<Frame> stack_;
};

// A fresh OpenAPI 3 example of `ref`; null for none.
Result<Value> NewExample(const SchemaRef& ref) { return GenerateExample(ref.Resolve(), ExampleDialect::kOpenApi3); }

// ---- One operation ----

HTTPRequestType toHTTPRequestType(const V3Operation& operation) {
  if (!operation.RequestBody || operation.RequestBody->Content.empty()) return HTTPRequestType::NONE;
  std::vector<std::string> names;
  for (const auto& [name, media] : operation.RequestBody->Content) names.push_back(ToLower(TrimBlanks(name)));
  if (ContainsString(names, "application/json")) return HTTPRequestType::JSON;
  if (ContainsString(names, "application/x-www-form-urlencoded")) return HTTPRequestType::XWWWFORMURLENCODED;
  if (ContainsString(names, "multipart/form-data")) return HTTPRequestType::FORMDATA;
  return HTTPRequestType::NONE;
}

// One form field per entry of a mapping example, in its order.
std::vector<std::shared_ptr<types::HTTPRequestFormFieldInput>> toHTTPRequestFormFieldInputs(const Value& map) {
  std::vector<std::shared_ptr<types::HTTPRequestFormFieldInput>> fields;
  for (const auto& [key, value] : map.items()) fields.push_back(FormField(key, ToString(value)));
  return fields;
}

Result<std::shared_ptr<types::HTTPRequestBodyInput>> toHTTPRequestBodyInput(const V3Operation& operation) {
  auto body = std::make_shared<types::HTTPRequestBodyInput>();
  if (!operation.RequestBody) return body;
  for (const auto& [written_name, media] : operation.RequestBody->Content) {
    if (media.Schema.IsNone()) continue;
    auto example = NewExample(media.Schema);
    if (!example) return example.error();
    if (example->is_null()) continue;
    const std::string name = ToLower(TrimBlanks(written_name));
    if (name == "application/json") {
      // A failure to write it only leaves the JSON part out.
      if (auto text = ExampleToJson(*example, false); text && !text->empty()) body->JSON = std::move(*text);
    } else if (name == "application/x-www-form-urlencoded" || name == "multipart/form-data") {
      if (example->is_object()) body->Form = toHTTPRequestFormFieldInputs(*example);
    }
  }
  return body;
}

std::string v3SchemaToValue(const SchemaRef& ref) {
  auto schema = ref.Resolve();
  if (!schema) return "";
  return DefaultOrEnumToString(schema->Default, schema->Enum);
}

// The response body of one response: the JSON of the last media type's example.
Result<std::optional<std::string>> ResponseBody(const apidoc::V3Response& response) {
  std::optional<std::string> out;
  for (const auto& [name, media] : response.Content) {
    if (media.Schema.IsNone()) continue;
    auto example = NewExample(media.Schema);
    if (!example) return Errorf("failed to parse response schema: %w", example.error());
    if (example->is_null()) continue;
    auto text = ExampleToJson(*example, false);
    if (!text) return Errorf("failed to marshal response schema: %w", text.error());
    if (!text->empty()) out = std::move(*text);
  }
  return out;
}

std::shared_ptr<types::ScenarioInput> toScenarioInput(const apidoc::V3Model& model, const std::string& path,
                                                      const std::string& method_name, const V3Operation& operation) {
  const std::string title = OperationTitle(operation.Summary, method_name, path);
  auto authentication =
      ToAuthenticationInput(model.Components.SecuritySchemes, model.Security, operation.Security);
  const HTTPRequestType type = toHTTPRequestType(operation);
  auto method = ToHTTPRequestMethod(method_name);
  if (!method) return InvalidScenarioInput(method.error());
  auto body = toHTTPRequestBodyInput(operation);
  if (!body) return InvalidScenarioInput(Errorf("failed to parse body: %w", body.error()));
  auto parameter_value = [](const apidoc::V3Parameter& parameter) { return v3SchemaToValue(parameter.Schema); };
  auto validation = ToValidation(operation.Responses, ResponseBody);
  if (!validation) return InvalidScenarioInput(Errorf("failed to parse validations: %w", validation.error()));

  auto step = NewRequestStep(types::HistoryBehaviour::STORE);
  step->Title = title;
  step->URL = ToPath(path);
  step->Method = *method;
  step->Type = type;
  step->Body = std::move(*body);
  step->Headers = ParametersIn<types::HTTPRequestHeaderInput>(operation.Parameters, "header", parameter_value);
  step->Params = ParametersIn<types::HTTPQueryParamInput>(operation.Parameters, "query", parameter_value);
  step->Validations.emplace();
  if (*validation) step->Validations->push_back(std::move(*validation));
  step->Authentication = std::move(authentication);
  return ToScenarioInput(model.Info.Title, path, std::move(step));
}

Failure combineErrors(const std::vector<Failure>& errors) {
  std::string text = "Multiple errors occurred:\n";
  bool first = true;
  for (const auto& error : errors) {
    if (error.IsNone()) continue;
    if (!first) text += "\n";
    text += error.Text();
    first = false;
  }
  return Failure::Wrapping(std::move(text), errors);
}

}  // namespace

bool IsOpenAPISpecFile(const JsonValue& document) { return document.GetKey("openapi").Exists(); }

Result<ScenarioInputs> ParseOpenApi(std::string_view bytes) {
  auto document = apidoc::LoadDocument(bytes);
  if (!document) return document.error();
  apidoc::V3Build build = apidoc::BuildV3Model(*document);
  if (!build.Errors.empty()) return combineErrors(build.Errors);
  const apidoc::V3Model& model = build.Model;
  return ForEachOperation(model, [&model](const std::string& path, const std::string& method, const V3Operation& op) {
    return toScenarioInput(model, path, method, op);
  });
}

Result<Value> GenerateExample(std::shared_ptr<const apidoc::Schema> schema, ExampleDialect dialect) {
  return ExampleGenerator(dialect).Run(std::move(schema));
}

std::string ToPath(std::string_view path) {
  static const re2::RE2 kParameter("\\{.+?\\}", re2::RE2::Latin1);
  std::string out(path);
  re2::RE2::GlobalReplace(&out, kParameter, "{\\0}");
  return "{{base_url}}" + out;
}

Result<types::HTTPRequestMethod> ToHTTPRequestMethod(std::string_view method) {
  types::HTTPRequestMethod value(ToUpper(TrimBlanks(method)));
  if (!value.IsValid()) return Errorf("provided method '%s' is not valid", method);
  return value;
}

std::shared_ptr<types::AuthenticationInput> ToAuthenticationInput(
    const apidoc::OrderedMap<apidoc::SecurityScheme>& schemes,
    const std::vector<apidoc::SecurityRequirement>& document_security,
    const std::optional<std::vector<apidoc::SecurityRequirement>>& operation_security) {
  auto out = std::make_shared<types::AuthenticationInput>();
  out->Type = AuthenticationType::NOT_SET;
  if (schemes.empty()) return out;
  const auto& requirements = operation_security ? *operation_security : document_security;
  for (const auto& requirement : requirements) {
    for (const auto& [name, scopes] : requirement) {
      const apidoc::SecurityScheme* scheme = apidoc::FindByName(schemes, name);
      if (!scheme) continue;
      const std::string type = ToLower(scheme->Type);
      if (type == "basic") {
        out->Basic = std::make_shared<types::BasicAuthenticationSettingsInput>(
            types::BasicAuthenticationSettingsInput{"{{auth_username}}", "{{auth_password}}", "Basic", "Authorization"});
        out->Type = AuthenticationType::BASIC_AUTH;
      } else if (type == "apikey") {
        auto key = std::make_shared<types::APIKeyAuthenticationSettingsInput>();
        key->APIKey = "{{api_key}}";
        key->Bearer = scheme->Name;
        key->Destination = ToLower(scheme->In) == "query" ? types::AuthenticationTokenSegment::QUERY_STRING
                                                          : types::AuthenticationTokenSegment::HEADER;
        out->APIKey = std::move(key);
        out->Type = AuthenticationType::API_KEY;
      }
    }
  }
  return out;
}

std::string ToString(const Value& value) {
  switch (value.type()) {
    case Value::value_t::string: return value.get<std::string>();
    case Value::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case Value::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case Value::value_t::number_float: {
      const double number = value.get<double>();
      return std::isfinite(number) ? FormatJsonNumber(number) : "";
    }
    case Value::value_t::boolean: return value.get<bool>() ? "true" : "false";
    case Value::value_t::array:
    case Value::value_t::object: {
      auto text = ToJson(SortedValue{&value}, JsonWriterOptions{0, false});
      return text ? std::move(*text) : "";
    }
    default: return "";
  }
}

std::string EnumToString(const std::vector<Value>& values) { return values.empty() ? "" : ToString(values.front()); }

std::string DefaultOrEnumToString(const std::optional<Value>& default_value, const std::vector<Value>& enum_values) {
  if (default_value) {
    if (std::string text = ToString(*default_value); !text.empty()) return text;
  }
  return EnumToString(enum_values);
}

Result<std::string> ExampleToJson(const Value& example, bool escape_html) {
  if (!escape_html) return MarshalIndent(SortedValue{&example});
  return ToJson(SortedValue{&example}, JsonWriterOptions{2, true});
}

std::optional<std::int64_t> SuccessCode(std::string_view code) {
  // A minus sign can only give a number below 200, so only a plus sign needs reading.
  if (!code.empty() && code.front() == '+') code.remove_prefix(1);
  if (code.empty() || code.front() == '-' || code.front() == '+') return std::nullopt;
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), number);
  if (error != std::errc() || end != code.data() + code.size()) return std::nullopt;
  if (number < 200 || number > 299) return std::nullopt;
  return number;
}

std::shared_ptr<types::HTTPRequestFormFieldInput> FormField(std::string name, std::string value) {
  auto field = std::make_shared<types::HTTPRequestFormFieldInput>();
  field->Name = std::move(name);
  field->Value = std::move(value);
  field->Included = true;
  return field;
}

std::string OperationTitle(std::string_view summary, std::string_view method, std::string_view path) {
  if (!summary.empty()) return std::string(summary);
  return Sprintf("[%s] %s", ToUpper(method), path);
}

std::shared_ptr<types::HTTPRequestInput> NewRequestStep(types::HistoryBehaviour history) {
  auto step = std::make_shared<types::HTTPRequestInput>();
  step->SslVerification = types::SSLVerification(kImportedSslVerification);
  step->FollowRedirects = types::FollowRedirects(types::FollowRedirects::NOT_SET);
  step->MaxRedirects = 0;
  step->History = std::move(history);
  return step;
}

std::shared_ptr<types::ScenarioInput> ToScenarioInput(std::string_view document_title, const std::string& path,
                                                      std::shared_ptr<types::HTTPRequestInput> step) {
  auto input = std::make_shared<types::ScenarioInput>();
  input->Title = step->Title;
  input->RefID = Sprintf("[%s] %s", step->Method, path);
  std::vector<std::string> folders;
  if (!document_title.empty()) folders.emplace_back(document_title);
  folders.push_back(path);
  input->Paths = std::vector<std::vector<std::string>>{std::move(folders)};
  input->Steps = std::vector<std::shared_ptr<types::HTTPRequestInput>>{std::move(step)};
  return input;
}

std::shared_ptr<types::ScenarioInput> InvalidScenarioInput(Failure error) {
  auto input = std::make_shared<types::ScenarioInput>();
  input->Error = std::move(error);
  return input;
}

}  // namespace corvantis::common::openapispec

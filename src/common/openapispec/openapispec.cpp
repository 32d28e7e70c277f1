// The OpenAPI 3 reader: example generation from schemas, and the scenario input of each operation.

#include "common/openapispec/openapispec.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "common/apidoc/openapi3-model.hpp"
#include "common/bound.hpp"
#include "common/common.hpp"
#include "common/json-writer.hpp"
#include "common/release.hpp"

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

// The members of a mapping (distinct keys) as one, in byte order of their keys; each value is
// written as `Sorted{value}` writes it.
template <class Sorted, class Node>
void WriteSortedMembers(JsonWriter& w, std::vector<std::pair<std::string_view, const Node*>>& members) {
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  w.BeginObject();
  for (const auto& [key, member] : members) {
    w.Key(key);
    WriteJson(w, Sorted{member});
  }
  w.EndObject();
}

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
  if (value.is_number_float()) {
    // A number of the document: the digits it was written with come back (see `ShortestDouble`).
    w.ShortestDouble(value.get<double>());
    return;
  }
  if (!value.is_object()) {
    common::WriteJson(w, value);
    return;
  }
  std::vector<std::pair<std::string_view, const Value*>> members;
  members.reserve(value.size());
  for (const auto& [key, member] : value.items()) members.emplace_back(key, &member);
  WriteSortedMembers<SortedValue>(w, members);
}

// ---- Example generation ----

// A part of an example: a value (written in the document or made up), or a mapping or list of
// parts. A part met again (a reference whose example is known) is shared, not copied, so that an
// example costs memory for what it holds once; its size is known without walking it.
struct Part;
using PartPtr = std::shared_ptr<const Part>;

struct Part {
  std::shared_ptr<const Value> leaf;                     // a value; null for a mapping or list
  bool list = false;                                     // a list of `items`, else a mapping
  std::vector<std::pair<std::string, PartPtr>> members;  // a mapping, in insertion order
  std::vector<PartPtr> items;                            // a list
  std::size_t values = 1;                                // values in all, as `CountValues` counts them
  std::size_t bytes = 0;                                 // see `ExampleBytes`
};

// Counts the values of `value`, stopping once `limit` is passed; no recursion.
std::size_t CountValues(const Value& value, std::size_t limit) {
  if (!value.is_structured()) return 1;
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

// The bytes of a value as the budget counts them: one per value, and the length of every text and
// key. Stops once `limit` is passed; no recursion.
std::size_t ExampleBytes(const Value& value, std::size_t limit) {
  if (value.is_string()) return 1 + value.get_ref<const std::string&>().size();
  if (!value.is_structured()) return 1;
  std::size_t bytes = 0;
  std::vector<const Value*> pending{&value};
  while (!pending.empty() && bytes <= limit) {
    const Value* node = pending.back();
    pending.pop_back();
    ++bytes;
    if (node->is_string()) bytes += node->get_ref<const std::string&>().size();
    if (node->is_object()) {
      for (const auto& [key, child] : node->items()) {
        bytes += key.size();
        pending.push_back(&child);
      }
    } else if (node->is_array()) {
      for (const auto& child : *node) pending.push_back(&child);
    }
  }
  return bytes;
}

PartPtr LeafPart(std::shared_ptr<const Value> value) {
  auto part = std::make_shared<Part>();
  part->values = CountValues(*value, kMaxExampleValues);
  part->bytes = ExampleBytes(*value, kMaxExampleBytes);
  part->leaf = std::move(value);
  return part;
}

// The JSON of the value `Materialize` copies out of `part`, written from the parts themselves
// as `SortedValue` writes that copy: each mapping's keys (distinct) in byte order.
struct SortedPart {
  const Part* part;
};

void WriteJson(JsonWriter& w, const SortedPart& sorted) {
  if (w.failed()) return;
  const Part& part = *sorted.part;
  if (part.leaf) {
    WriteJson(w, SortedValue{part.leaf.get()});
    return;
  }
  if (part.list) {
    w.BeginArray();
    for (const auto& item : part.items) WriteJson(w, SortedPart{item.get()});
    w.EndArray();
    return;
  }
  std::vector<std::pair<std::string_view, const Part*>> members;
  members.reserve(part.members.size());
  for (const auto& [key, member] : part.members) members.emplace_back(key, member.get());
  WriteSortedMembers<SortedPart>(w, members);
}

// A value made up by the generator (a "<type>" text, an empty list, null).
PartPtr MadeUp(Value value) { return LeafPart(std::make_shared<const Value>(std::move(value))); }

// The value `part` stands for, copied out of its parts; no recursion.
Value Materialize(const Part& root) {
  Value out;
  std::vector<std::pair<const Part*, Value*>> pending{{&root, &out}};
  while (!pending.empty()) {
    const auto [part, target] = pending.back();
    pending.pop_back();
    if (part->leaf) {
      *target = *part->leaf;
    } else if (part->list) {
      *target = Value::array();
      auto& list = target->get_ref<Value::array_t&>();
      list.resize(part->items.size());
      for (std::size_t idx = 0; idx < part->items.size(); ++idx) pending.emplace_back(part->items[idx].get(), &list[idx]);
    } else {
      // The keys are distinct: the mapping's entries go in as they are, in their order.
      *target = Value::object();
      auto& map = target->get_ref<Value::object_t&>();
      map.reserve(part->members.size());
      for (const auto& [key, member] : part->members) map.emplace_back(key, Value());
      auto entry = map.begin();
      for (const auto& [key, member] : part->members) pending.emplace_back(member.get(), &(entry++)->second);
    }
  }
  return out;
}

// The call counter and size budget of one example.
class ExampleBudget {
 public:
  // Counts one call: past `kMaxExampleCalls` the failure "max recursion depth reached".
  Failure Call() {
    if (++calls_ > kMaxExampleCalls) {
      return BoundFailure("max recursion depth reached",
                          Sprintf("an example built in more than %d steps", kMaxExampleCalls));
    }
    return {};
  }
  // Counts `part`, about to go into the example: past `kMaxExampleValues` values in all the
  // failure "the example holds more than 200000 values", past `kMaxExampleBytes` bytes "the
  // example holds more than 4194304 bytes".
  Failure Take(const Part& part) {
    values_ += part.values;
    if (values_ > kMaxExampleValues) {
      return BoundFailure(Sprintf("the example holds more than %d values", kMaxExampleValues),
                          Sprintf("an example of more than %d values", kMaxExampleValues));
    }
    bytes_ += part.bytes;
    if (bytes_ > kMaxExampleBytes) return TooManyBytes();
    return {};
  }
  static Failure TooManyBytes() {
    return BoundFailure(Sprintf("the example holds more than %d bytes", kMaxExampleBytes),
                        Sprintf("an example larger than %d bytes", kMaxExampleBytes));
  }

 private:
  std::size_t calls_ = 0;
  std::size_t values_ = 0;
  std::size_t bytes_ = 0;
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

  Result<PartPtr> Run(SchemaPtr schema) {
    std::optional<Result<PartPtr>> ready = Begin(std::move(schema), "");
    while (true) {
      if (ready) {
        if (!ready->ok()) return Unwind(ready->error(), false);
        if (stack_.empty()) {
          if ((**ready)->bytes > kMaxExampleBytes) return ExampleBudget::TooManyBytes();
          return std::move(*ready);
        }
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
      PartPtr value = Close(top);
      const std::string_view key = top.cache_key;
      stack_.pop_back();
      ready = Finish(std::move(value), key);
    }
  }

 private:
  struct Frame {
    SchemaPtr schema;
    bool array = false;     // generating the one example of `Items`
    std::shared_ptr<Part> value = std::make_shared<Part>();  // the mapping (or list) being built
    std::unordered_map<std::string, std::size_t> at;         // the position of each key of the mapping
    std::size_t next = 0;   // children started: `AllOf` members, then `Properties` (objects)
    std::string_view cache_key;  // the finished value is cached under this "$ref" text when set
  };

  static std::size_t Children(const Frame& frame) {
    return frame.array ? 1 : frame.schema->AllOf.size() + frame.schema->Properties.size();
  }
  static bool WaitsOnAllOf(const Frame& frame) {
    return !frame.array && frame.next > 0 && frame.next - 1 < frame.schema->AllOf.size();
  }

  Frame NewFrame(SchemaPtr schema, bool array, std::string_view key) {
    Frame frame;
    frame.schema = std::move(schema);
    frame.array = array;
    frame.value->list = array;
    frame.cache_key = key;
    return frame;
  }

  // The finished mapping or list of `frame`, its size summed up.
  static PartPtr Close(Frame& frame) {
    Part& part = *frame.value;
    part.values = 1;
    part.bytes = 1;
    for (const auto& item : part.items) {
      part.values += item->values;
      part.bytes += item->bytes;
    }
    for (const auto& [key, member] : part.members) {
      part.values += member->values;
      part.bytes += key.size() + member->bytes;
    }
    return std::move(frame.value);
  }

  // A value written in the document (kept by the schema that holds it), counted against the
  // budget; cached under `key` when set.
  Result<PartPtr> Written(const SchemaPtr& owner, const Value& value, std::string_view key) {
    return Taken(LeafPart(std::shared_ptr<const Value>(owner, &value)), key);
  }
  // A part about to go into the example, counted against the budget; cached under `key` when set.
  Result<PartPtr> Taken(PartPtr part, std::string_view key = {}) {
    if (auto failure = budget_.Take(*part)) return failure;
    return Finish(std::move(part), key);
  }

  // A finished example: cached under `key` when set.
  Result<PartPtr> Finish(PartPtr part, std::string_view key) {
    if (!key.empty()) cache_[key] = part;
    return part;
  }

  // One call of the generator on `schema`: the value at once, or none when a frame was pushed to
  // generate its parts.
  std::optional<Result<PartPtr>> Begin(SchemaPtr schema, std::string_view key) {
    if (auto failure = budget_.Call()) return Result<PartPtr>(failure);
    if (!schema) return Finish(Null(), key);
    const apidoc::Schema& s = *schema;
    if (apidoc::HasType(s, "object") || !s.AllOf.empty()) {
      stack_.push_back(NewFrame(std::move(schema), false, key));
      return std::nullopt;
    }
    if (apidoc::HasType(s, "array")) {
      if (s.Example) return Written(schema, *s.Example, key);
      if (s.Examples) return Taken(MadeUp(Value(*s.Examples)), key);
      if (s.Items.Kind != SchemaItems::Form::kSchema) return Finish(MadeUp(Value::array()), key);
      stack_.push_back(NewFrame(std::move(schema), true, key));
      return std::nullopt;
    }
    if (s.Example) return Written(schema, *s.Example, key);
    if (dialect_ == ExampleDialect::kSwagger2) {
      if (!s.Enum.empty()) return Written(schema, s.Enum.front(), key);
      if (s.Default) return Written(schema, *s.Default, key);
      return Finish(Null(), key);
    }
    if (s.Default) return Written(schema, *s.Default, key);
    if (!s.Enum.empty()) return Written(schema, s.Enum.front(), key);
    if (s.Type.empty()) return Finish(Null(), key);
    std::string type_name = ToLower(s.Type.front());
    if (type_name.empty() || type_name == "null") return Finish(Null(), key);
    return Finish(TypeName(type_name), key);
  }

  // Starts child `child` of `frame`; a failure of the frame itself (a Swagger 2 schema that does
  // not build), not of the child's example, goes to `own`.
  std::optional<Result<PartPtr>> StartChild(const Frame& frame, std::size_t child, Failure& own) {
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
    const std::string_view key = all_of ? std::string_view() : std::string_view(ref.Ref());
    if (!key.empty()) {
      if (auto found = cache_.find(key); found != cache_.end()) return Taken(found->second);
      cache_[key] = Null();
    }
    return Begin(ref.Resolve(), key);
  }

  // The made-up "<type>" text, one part per type name.
  PartPtr TypeName(const std::string& type_name) {
    auto [at, added] = type_names_.try_emplace(type_name);
    if (added) at->second = MadeUp(Value("<" + type_name + ">"));
    return at->second;
  }

  // Sets `key` of the mapping on top to `part`; a key set before keeps its place. Most mappings
  // are small: their keys are compared in turn, and only a larger one is indexed.
  void Set(Frame& top, const std::string& key, PartPtr part) {
    constexpr std::size_t kIndexFrom = 16;
    auto& members = top.value->members;
    if (top.at.empty()) {
      for (auto& member : members) {
        if (member.first == key) {
          member.second = std::move(part);
          return;
        }
      }
      members.emplace_back(key, std::move(part));
      if (members.size() > kIndexFrom) {
        for (std::size_t idx = 0; idx < members.size(); ++idx) top.at.emplace(members[idx].first, idx);
      }
      return;
    }
    const auto [at, added] = top.at.try_emplace(key, members.size());
    if (added) {
      members.emplace_back(key, std::move(part));
    } else {
      members[at->second].second = std::move(part);
    }
  }

  // Hands a child's example to the frame on top; fails when an `allOf` member gave no mapping.
  Failure Deliver(PartPtr part) {
    Frame& top = stack_.back();
    if (top.array) {
      top.value->items.push_back(std::move(part));
    } else if (WaitsOnAllOf(top)) {
      if (part->leaf && !part->leaf->is_object()) return Failure::New("returned example for allOf member was not an object");
      if (part->leaf) {
        for (const auto& [key, entry] : part->leaf->items()) Set(top, key, LeafPart(std::shared_ptr<const Value>(part->leaf, &entry)));
      } else if (part->list) {
        return Failure::New("returned example for allOf member was not an object");
      } else {
        for (const auto& [key, member] : part->members) Set(top, key, member);
      }
    } else {
      Set(top, top.schema->Properties[top.next - 1 - top.schema->AllOf.size()].first, std::move(part));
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

  // The one null value every empty example shares.
  static PartPtr Null() {
    static const PartPtr null = MadeUp(Value());
    return null;
  }

  ExampleDialect dialect_;
  std::unordered_map<std::string, PartPtr> type_names_;
  ExampleBudget budget_;
  // By "$ref" text, the document's own (the schemas being walked keep it alive).
  std::unordered_map<std::string_view, PartPtr> cache_;
  std::vector<Frame> stack_;
};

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

Result<std::shared_ptr<types::HTTPRequestBodyInput>> toHTTPRequestBodyInput(const V3Operation& operation,
                                                                           DocumentExamples& examples) {
  auto body = std::make_shared<types::HTTPRequestBodyInput>();
  if (!operation.RequestBody) return body;
  for (const auto& [written_name, media] : operation.RequestBody->Content) {
    if (media.Schema.IsNone()) continue;
    const std::string name = ToLower(TrimBlanks(written_name));
    if (name == "application/json") {
      auto example = examples.GenerateJson(media.Schema.Resolve(), false);
      if (!example) return example.error();
      // A failure to write it only leaves the JSON part out.
      if (!example->Null && example->Text && !example->Text->empty()) body->JSON = std::move(*example->Text);
      continue;
    }
    auto example = examples.Generate(media.Schema.Resolve());
    if (!example) return example.error();
    if (example->is_null()) continue;
    if (name == "application/x-www-form-urlencoded" || name == "multipart/form-data") {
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
Result<std::optional<std::string>> ResponseBody(const apidoc::V3Response& response, DocumentExamples& examples) {
  std::optional<std::string> out;
  for (const auto& [name, media] : response.Content) {
    if (media.Schema.IsNone()) continue;
    auto example = examples.GenerateJson(media.Schema.Resolve(), false);
    if (!example) return Errorf("failed to parse response schema: %w", example.error());
    if (example->Null) continue;
    if (!example->Text) return Errorf("failed to marshal response schema: %w", example->Text.error());
    if (!example->Text->empty()) out = std::move(*example->Text);
  }
  return out;
}

std::shared_ptr<types::ScenarioInput> toScenarioInput(const apidoc::V3Model& model, const std::string& path,
                                                      const std::string& method_name, const V3Operation& operation,
                                                      DocumentExamples& examples, FolderPaths& folders) {
  const std::string title = OperationTitle(operation.Summary, method_name, path);
  auto authentication =
      ToAuthenticationInput(model.Components.SecuritySchemes, model.Security, operation.Security);
  const HTTPRequestType type = toHTTPRequestType(operation);
  auto method = ToHTTPRequestMethod(method_name);
  if (!method) return InvalidScenarioInput(method.error());
  auto body = toHTTPRequestBodyInput(operation, examples);
  if (!body) return InvalidScenarioInput(Errorf("failed to parse body: %w", body.error()));
  auto parameter_value = [](const apidoc::V3Parameter& parameter) { return v3SchemaToValue(parameter.Schema); };
  auto validation = ToValidation(operation.Responses, [&examples](const apidoc::V3Response& response) {
    return ResponseBody(response, examples);
  });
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
  return ToScenarioInput(folders.Of(path), path, std::move(step));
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
  DroppableText kept = DroppableText::Kept(bytes);
  std::shared_ptr<const void> leftover;
  return ParseOpenApi(kept, leftover);
}

Result<ScenarioInputs> ParseOpenApi(DroppableText& text, std::shared_ptr<const void>& leftover) {
  auto document = apidoc::LoadDocument(text.View());
  if (!document) return document.error();
  // Nothing past the tree reads the text: its owner may have it freed before the model is built.
  text.Drop();
  // The model holds the document; the examples hold parts of its tree.
  struct Made {
    apidoc::V3Build build;
    DocumentExamples examples{ExampleDialect::kOpenApi3};
  };
  auto made = std::make_shared<Made>();
  made->build = apidoc::BuildV3Model(*document);
  document->reset();
  if (!made->build.Errors.empty()) {
    Failure failure = combineErrors(made->build.Errors);
    leftover = std::move(made);
    return failure;
  }
  const apidoc::V3Model& model = made->build.Model;
  DocumentExamples& examples = made->examples;
  FolderPaths folders(model.Info.Title);
  ScenarioInputs inputs =
      ForEachOperation(model, [&](const std::string& path, const std::string& method, const V3Operation& op) {
        return toScenarioInput(model, path, method, op, examples, folders);
      });
  leftover = std::move(made);
  return inputs;
}

Result<Value> GenerateExample(std::shared_ptr<const apidoc::Schema> schema, ExampleDialect dialect) {
  auto part = ExampleGenerator(dialect).Run(std::move(schema));
  if (!part) return part.error();
  return Materialize(**part);
}

// One generated example, and its JSON texts once written (plain, and with <, > and & escaped).
struct DocumentExamples::Entry {
  Result<PartPtr> part;
  std::optional<Result<std::string>> json[2];
};

// The generated examples by the schema node they were made from and the pointer text it was
// reached by, and the bytes handed out so far.
class DocumentExamples::Cache {
 public:
  // Swagger 2 failures quote the pointers below the schema, so its examples are told apart by the
  // text too. An OpenAPI 3 example depends on the node alone (no failure of it quotes a pointer):
  // the text is left empty there.
  struct Key {
    const Value* node;
    std::string pointer;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<std::string>()(key.pointer) ^ (std::hash<const void*>()(key.node) * 0x9e3779b97f4a7c15ULL);
    }
  };
  // The entry of each pointer met, by the pointer's identity, so that its text is spelled out and
  // hashed once, however many uses follow; the key keeps the text alive, so that no other text
  // takes its identity.
  struct Met {
    const Value* node;
    const void* identity;
    apidoc::PointerText keep;
    bool operator==(const Met& other) const { return node == other.node && identity == other.identity; }
  };
  struct MetHash {
    std::size_t operator()(const Met& met) const {
      return std::hash<const void*>()(met.identity) ^ (std::hash<const void*>()(met.node) * 0x9e3779b97f4a7c15ULL);
    }
  };

  // The example of `schema` under `key`, generated at the first use.
  DocumentExamples::Entry& Find(Key key, const SchemaPtr& schema, ExampleDialect dialect) {
    auto found = examples.find(key);
    if (found == examples.end()) {
      found = examples.emplace(std::move(key), DocumentExamples::Entry{ExampleGenerator(dialect).Run(schema), {}}).first;
      ++generated;
    }
    return found->second;
  }

  std::unordered_map<Key, DocumentExamples::Entry, KeyHash> examples;  // entries never move
  std::unordered_map<Met, DocumentExamples::Entry*, MetHash> met;
  std::size_t bytes = 0;
  std::size_t generated = 0;
};

DocumentExamples::DocumentExamples(ExampleDialect dialect) : dialect_(dialect), cache_(std::make_unique<Cache>()) {}

DocumentExamples::~DocumentExamples() = default;

Result<DocumentExamples::Entry*> DocumentExamples::Take(const std::shared_ptr<const apidoc::Schema>& schema) {
  const Value* node = schema ? schema->Node : nullptr;
  Entry* entry = nullptr;
  if (!schema || dialect_ == ExampleDialect::kOpenApi3) {
    entry = &cache_->Find(Cache::Key{node, {}}, schema, dialect_);
  } else {
    Cache::Met met{node, schema->Pointer.Identity(), schema->Pointer};
    auto found = cache_->met.find(met);
    if (found == cache_->met.end()) {
      Entry& made = cache_->Find(Cache::Key{node, schema->Pointer.Text()}, schema, dialect_);
      found = cache_->met.emplace(std::move(met), &made).first;
    }
    entry = found->second;
  }
  const Result<PartPtr>& part = entry->part;
  if (!part) return part.error();
  // Checked before the example is copied out: past the budget nothing more is spent on it.
  if ((*part)->bytes > kMaxDocumentExampleBytes - std::min(cache_->bytes, kMaxDocumentExampleBytes)) {
    return BoundFailure(Sprintf("the examples of the document hold more than %d bytes", kMaxDocumentExampleBytes),
                        Sprintf("the examples of a document larger than %d bytes", kMaxDocumentExampleBytes));
  }
  cache_->bytes += (*part)->bytes;
  return entry;
}

Result<Value> DocumentExamples::Generate(const std::shared_ptr<const apidoc::Schema>& schema) {
  auto entry = Take(schema);
  if (!entry) return entry.error();
  return Materialize(*(*entry)->part.value());
}

Result<DocumentExamples::Json> DocumentExamples::GenerateJson(const std::shared_ptr<const apidoc::Schema>& schema,
                                                              bool escape_html) {
  auto entry = Take(schema);
  if (!entry) return entry.error();
  const Part& part = *(*entry)->part.value();
  std::optional<Result<std::string>>& json = (*entry)->json[escape_html ? 1 : 0];
  // Written from the parts: the same text as `ExampleToJson(Materialize(part), escape_html)`,
  // without the copy.
  if (!json) json.emplace(escape_html ? ToJson(SortedPart{&part}, JsonWriterOptions{2, true})
                                      : MarshalIndent(SortedPart{&part}));
  return Json{part.leaf != nullptr && part.leaf->is_null(), *json};
}

std::size_t DocumentExamples::Generated() const { return cache_->generated; }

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
      return std::isfinite(number) ? FormatShortestJsonNumber(number) : "";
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

FolderPaths::FolderPaths(std::string_view document_title) {
  if (!document_title.empty()) title_ = title_.Child(std::string(document_title));
}

types::FolderNames FolderPaths::Of(const std::string& path) {
  if (last_path_ != path) {
    last_ = title_.Child(path);
    last_path_ = path;
  }
  return last_;
}

std::shared_ptr<types::ScenarioInput> ToScenarioInput(types::FolderNames folder, const std::string& path,
                                                      std::shared_ptr<types::HTTPRequestInput> step) {
  auto input = std::make_shared<types::ScenarioInput>();
  input->Title = step->Title;
  input->RefID = Sprintf("[%s] %s", step->Method, path);
  input->Paths = std::vector<types::FolderNames>{std::move(folder)};
  input->Steps = std::vector<std::shared_ptr<types::HTTPRequestInput>>{std::move(step)};
  return input;
}

std::shared_ptr<types::ScenarioInput> InvalidScenarioInput(Failure error) {
  auto input = std::make_shared<types::ScenarioInput>();
  input->Error = std::move(error);
  return input;
}

}  // namespace corvantis::common::openapispec

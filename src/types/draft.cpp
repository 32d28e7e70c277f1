#include "types/draft.hpp"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvantis::types {

common::JsonAny ToJsonAny(const DraftEntityReferenceMetadata& meta) {
  common::JsonAny any = common::JsonAny::object();
  any["stepIndex"] = meta.StepIndex;
  any["segment"] = meta.Segment;
  any["path"] = meta.Path;
  any["missingValue"] = meta.MissingValue;
  any["defaultValue"] = meta.DefaultValue;
  return any;
}

void WriteJson(common::JsonWriter& w, const DraftEntityRange& v) {
  w.BeginObject();
  common::WriteField(w, "key", v.Key);
  common::WriteField(w, "length", v.Length);
  common::WriteField(w, "offset", v.Offset);
  w.EndObject();
}

void WriteJson(common::JsonWriter& w, const DraftBlock& v) {
  w.BeginObject();
  common::WriteField(w, "data", v.Data);
  common::WriteField(w, "depth", v.Depth);
  common::WriteField(w, "entityRanges", v.EntityRanges);
  common::WriteField(w, "inlineStyleRanges", v.InlineStyleRanges);
  common::WriteField(w, "key", v.Key);
  common::WriteField(w, "text", v.Text);
  common::WriteField(w, "type", v.Type);
  w.EndObject();
}

void WriteJson(common::JsonWriter& w, const DraftEntityReferenceMetadata& v) {
  w.BeginObject();
  common::WriteField(w, "stepIndex", v.StepIndex);
  common::WriteField(w, "segment", v.Segment);
  common::WriteField(w, "path", v.Path);
  common::WriteField(w, "missingValue", v.MissingValue);
  common::WriteField(w, "defaultValue", v.DefaultValue);
  w.EndObject();
}

bool DraftEntityMeta::IsAbsent() const {
  const common::JsonAny* json = Json();
  return json != nullptr && json->is_null();
}

void WriteJson(common::JsonWriter& w, const DraftEntityMeta& v) {
  std::visit([&w](const auto& value) { WriteJson(w, value); }, v.Value);
}

void WriteJson(common::JsonWriter& w, const DraftEntityData& v) {
  w.BeginObject();
  common::WriteField(w, "type", v.Type);
  common::WriteField(w, "id", v.ID);
  common::WriteField(w, "meta", v.Meta);
  w.EndObject();
}

void WriteJson(common::JsonWriter& w, const DraftEntity& v) {
  w.BeginObject();
  common::WriteField(w, "type", v.Type);
  common::WriteField(w, "mutability", v.Mutability);
  common::WriteField(w, "data", v.Data);
  w.EndObject();
}

void WriteJson(common::JsonWriter& w, const DraftState& v) {
  w.BeginObject();
  common::WriteField(w, "blocks", v.Blocks);
  w.Key("entityMap");
  if (!v.EntityMap) {
    w.Null();
  } else {
    // Integer keys are written as texts, so they order as texts do.
    std::vector<std::pair<std::string, const std::shared_ptr<DraftEntity>*>> entries;
    entries.reserve(v.EntityMap->size());
    for (const auto& [key, entity] : *v.EntityMap) entries.emplace_back(std::to_string(key), &entity);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    w.BeginObject();
    for (const auto& [key, entity] : entries) common::WriteField(w, key, *entity);
    w.EndObject();
  }
  w.EndObject();
}

}  // namespace corvantis::types

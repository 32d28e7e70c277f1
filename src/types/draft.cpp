// JSON writers of the rich-text draft records; the entity map is written in text order of keys.

#include "types/draft.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/record-json.hpp"

namespace corvantis::types {

namespace {

// Builds a generic object from a record's field list, member by member.
class AnyBuilder {
 public:
  explicit AnyBuilder(common::JsonAny& any) : any_(any) {}

  template <class T>
  AnyBuilder& Field(std::string_view key, const T& value) {
    any_[std::string(key)] = value;
    return *this;
  }

 private:
  common::JsonAny& any_;
};

}  // namespace

common::JsonAny ToJsonAny(const DraftEntityReferenceMetadata& meta) {
  common::JsonAny any = common::JsonAny::object();
  AnyBuilder builder(any);
  VisitFields(meta, builder);
  return any;
}

void WriteJson(common::JsonWriter& w, const DraftEntityRange& v) { common::WriteRecord(w, v); }

void WriteJson(common::JsonWriter& w, const DraftBlock& v) { common::WriteRecord(w, v); }

void WriteJson(common::JsonWriter& w, const DraftEntityReferenceMetadata& v) { common::WriteRecord(w, v); }

bool DraftEntityMeta::IsAbsent() const {
  const common::JsonAny* json = Json();
  return json != nullptr && json->is_null();
}

void WriteJson(common::JsonWriter& w, const DraftEntityMeta& v) {
  std::visit([&w](const auto& value) { WriteJson(w, value); }, v.Value);
}

void WriteJson(common::JsonWriter& w, const DraftEntityData& v) { common::WriteRecord(w, v); }

void WriteJson(common::JsonWriter& w, const DraftEntity& v) { common::WriteRecord(w, v); }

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

// The rich-text draft of a text with placeholders, as the step store keeps it: one block of plain
// text per line, in which each placeholder is shown by its key and marked by an entity range that
// points into the entity map.
//
// The converter never makes or reads a draft; the records are stored and loaded whole.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "common/json-writer.hpp"
#include "common/type-traits.hpp"
#include "types/list.hpp"

namespace corvantis::types {

struct DraftEntityRange {
  std::int64_t Key = 0;
  std::int64_t Length = 0;
  std::int64_t Offset = 0;
};

struct DraftBlock {
  common::JsonAny Data;  // any value; null when absent
  std::int64_t Depth = 0;
  List<std::shared_ptr<DraftEntityRange>> EntityRanges;
  List<common::JsonAny> InlineStyleRanges;
  std::string Key;
  std::string Text;
  std::string Type;
};

// The options of a reference placeholder, kept as an entity's meta.
struct DraftEntityReferenceMetadata {
  std::int64_t StepIndex = 0;
  std::string Segment;
  std::string Path;
  std::string MissingValue;
  std::string DefaultValue;
};

// The meta of an entity: the reference metadata as a reference entity is made from its
// placeholder, or any JSON value as read back from storage (null when there is none). Both are
// written with the record's keys; a read always gives the JSON value.
struct DraftEntityMeta {
  DraftEntityMeta() = default;
  DraftEntityMeta(common::JsonAny json) : Value(std::move(json)) {}  // NOLINT: implicit on purpose
  DraftEntityMeta(DraftEntityReferenceMetadata reference) : Value(std::move(reference)) {}  // NOLINT

  // True for the JSON null: no meta.
  bool IsAbsent() const;
  // The record, or null when the meta is a JSON value.
  const DraftEntityReferenceMetadata* Reference() const { return std::get_if<DraftEntityReferenceMetadata>(&Value); }
  // The JSON value, or null when the meta is the record.
  const common::JsonAny* Json() const { return std::get_if<common::JsonAny>(&Value); }

  std::variant<common::JsonAny, DraftEntityReferenceMetadata> Value;
};

struct DraftEntityData {
  std::string Type;
  std::string ID;
  DraftEntityMeta Meta;
};

struct DraftEntity {
  std::string Type;
  std::string Mutability;
  DraftEntityData Data;
};

struct DraftState {
  List<std::shared_ptr<DraftBlock>> Blocks;
  // Entity number to entity; absent is written as null, empty as {}. Keys are written as decimal
  // texts in ascending byte order ("10" before "2").
  std::optional<std::map<std::int64_t, std::shared_ptr<DraftEntity>>> EntityMap;
};

// The keys, in the order they are written (common/record-json.hpp). A draft state's entity map
// has number keys, so its writer and reader are written out instead.
template <common::MaybeConst<DraftEntityRange> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("key", r.Key).Field("length", r.Length).Field("offset", r.Offset);
}

template <common::MaybeConst<DraftBlock> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("data", r.Data).Field("depth", r.Depth).Field("entityRanges", r.EntityRanges);
  v.Field("inlineStyleRanges", r.InlineStyleRanges).Field("key", r.Key).Field("text", r.Text);
  v.Field("type", r.Type);
}

template <common::MaybeConst<DraftEntityReferenceMetadata> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("stepIndex", r.StepIndex).Field("segment", r.Segment).Field("path", r.Path);
  v.Field("missingValue", r.MissingValue).Field("defaultValue", r.DefaultValue);
}

template <common::MaybeConst<DraftEntityData> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("type", r.Type).Field("id", r.ID).Field("meta", r.Meta);
}

template <common::MaybeConst<DraftEntity> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("type", r.Type).Field("mutability", r.Mutability).Field("data", r.Data);
}

// The meta value of a reference entity, keys in the record's order.
common::JsonAny ToJsonAny(const DraftEntityReferenceMetadata& meta);

void WriteJson(common::JsonWriter& w, const DraftEntityRange& v);
void WriteJson(common::JsonWriter& w, const DraftBlock& v);
void WriteJson(common::JsonWriter& w, const DraftEntityReferenceMetadata& v);
void WriteJson(common::JsonWriter& w, const DraftEntityMeta& v);
void WriteJson(common::JsonWriter& w, const DraftEntityData& v);
void WriteJson(common::JsonWriter& w, const DraftEntity& v);
void WriteJson(common::JsonWriter& w, const DraftState& v);

}  // namespace corvantis::types

// Kinds of sample values in API data (an e-mail address, a UUID, a version text, a placeholder, a
// null) for comparing schemas, the comparer's default thresholds, and the five custom rules by
// which the record validator recognises the kinds no built-in rule covers.
//
// The predefined kinds are namespace-scope objects made during static initialisation of this
// file; do not read them from another file's static initialisation.
#pragma once

#include "common/rule-engine.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json-writer.hpp"
#include "common/result.hpp"

namespace corvantis::common::schema {

// A text type with a few named values that stays open to others; `Tag` keeps the types apart. It
// holds a view: give it a literal or a text that outlives it.
template <class Tag>
class OpenText {
 public:
  constexpr explicit OpenText(std::string_view text) : text_(text) {}
  constexpr std::string_view String() const { return text_; }
  friend constexpr bool operator==(OpenText a, OpenText b) { return a.text_ == b.text_; }

 private:
  std::string_view text_;
};

// A kind's group.
using ValueKindCategory = OpenText<struct ValueKindCategoryTag>;
// The JSON type of a kind's values.
using ValueKindPrimitiveType = OpenText<struct ValueKindPrimitiveTypeTag>;

inline constexpr ValueKindCategory ValueKindCategoryID{"id"};
inline constexpr ValueKindCategory ValueKindCategoryCRYPTOGRAPHY{"cryptography"};
inline constexpr ValueKindCategory ValueKindCategoryUnknown{"unknown"};

inline constexpr ValueKindPrimitiveType ValueKindPrimitiveTypeString{"string"};
inline constexpr ValueKindPrimitiveType ValueKindPrimitiveTypeNumber{"number"};
inline constexpr ValueKindPrimitiveType ValueKindPrimitiveTypeBoolean{"boolean"};
inline constexpr ValueKindPrimitiveType ValueKindPrimitiveTypeUknown{"unknown"};

// One kind of value: its name, group, the validator rule that recognises it and its JSON type.
class ValueKind {
 public:
  // The `With…` setters change this kind and return it, so a kind is built in one expression.
  ValueKind& WithCategory(ValueKindCategory category);
  ValueKind& WithValidationTag(std::string tag);
  ValueKind& WithPrimitiveType(ValueKindPrimitiveType type);

  const std::string& Kind() const { return kind_; }
  ValueKindCategory Category() const { return category_; }
  const std::string& ValidationTag() const { return validationTag_; }
  ValueKindPrimitiveType PrimitiveType() const { return primitiveType_; }

  // The kind's name.
  const std::string& String() const { return kind_; }
  // Kinds are the same when their names are equal.
  bool Is(const ValueKind& other) const { return kind_ == other.kind_; }
  // The name as a JSON string.
  Result<std::string> MarshalJSON() const;

 private:
  friend ValueKind NewValueKind(std::string name);
  explicit ValueKind(std::string name) : kind_(std::move(name)) {}

  std::string kind_;
  ValueKindCategory category_ = ValueKindCategoryUnknown;
  std::string validationTag_;
  ValueKindPrimitiveType primitiveType_ = ValueKindPrimitiveTypeUknown;
};

// A kind named `name` with category and primitive type unknown and no validation tag.
ValueKind NewValueKind(std::string name);

// Writes the kind's name as a JSON string.
void WriteJson(JsonWriter& w, const ValueKind& kind);

extern const ValueKind ValueKindEmail;
extern const ValueKind ValueKindUUID3;
extern const ValueKind ValueKindUUID4;
extern const ValueKind ValueKindUUID5;
extern const ValueKind ValueKindULID;
extern const ValueKind ValueKindNumber;
extern const ValueKind ValueKindBoolean;
extern const ValueKind ValueKindLowecase;
extern const ValueKind ValueKindMD5;
extern const ValueKind ValueKindUnknown;
extern const ValueKind ValueKindPlaceholder;
extern const ValueKind ValueKindAPIResource;
extern const ValueKind ValueKindVersion;
extern const ValueKind ValueKindAPI;
extern const ValueKind ValueKindString;
extern const ValueKind ValueKindNull;

// The kinds a sample value is tested against, in this order: null, placeholder, uuid5, uuid4,
// uuid3, email, ulid, number, boolean, version, api.
extern const std::vector<ValueKind> ValueKinds;

// Thresholds and switches of the schema comparer.
struct SchemaConfig {
  float ObjectSimilarityThreshhold = 0;
  float ObjectSimilartyFieldThreshold = 0;
  std::int64_t ObjectSimilartyCommonFieldThreshold = 0;
  bool ObjectSimilarityTypeField = false;
  std::optional<std::vector<std::string>> ObjectSimilarityTypeFieldNames;  // none: JSON null
  bool ObjectSimilartySkipUncommon = false;
  bool ObjectSimilaritySkipSubObject = false;
  bool ValueSimilarityCategory = false;
  bool ValueSimilarityPrimitive = false;
  bool ValueSimilarityNull = false;

  // Sets the number of common fields and returns this configuration.
  SchemaConfig& WithObjectSimilartyCommonFieldThreshold(std::int64_t threshold);
};

// Every member under its field name with a lower-case first letter, spelling kept.
void WriteJson(JsonWriter& w, const SchemaConfig& config);

// A fresh copy of the defaults: thresholds 75 and 75, 3 common fields, the type field on with no
// names, nothing skipped, the three value similarities on.
SchemaConfig DefaultSchemaConfig();

// Words that name an API resource.
inline constexpr std::array<std::string_view, 12> apiResourceTokens = {
    "user", "users", "segment", "segments", "product", "products", "catalog", "event", "payment", "subscription",
    "subscriptions", "newsletters"};

// A template placeholder: ":name", "{{name}}", "{name}" without double quotes, or "(name)".
bool IsPlaceholder(std::string_view text);
// A version text: v or V (or |), up to two "digits." groups, then digits or "*": v1, V2.0, v1.2.*.
bool IsVersion(std::string_view text);
// One of `apiResourceTokens`, compared without regard to ASCII case.
bool IsAPIResource(std::string_view text);
// The word api in any ASCII case.
bool IsAPI(std::string_view text);
// The word null in any ASCII case.
bool IsNull(std::string_view text);

// A custom rule of the record validator: a field's text passes or not.
using RuleFunction = bool (*)(std::string_view text);

struct Rule {
  std::string_view tag;
  RuleFunction passes;
};

// The five custom rules by tag: placeholder, api-resource, version, api, null.
inline constexpr std::array<Rule, 5> kRules = {
    Rule{"placeholder", IsPlaceholder}, Rule{"api-resource", IsAPIResource}, Rule{"version", IsVersion},
    Rule{"api", IsAPI}, Rule{"null", IsNull}};

// The validator of sample values, holding its own rules by tag.
class Validator {
 public:
  // Registers the five custom rules.
  Validator();

  // Whether `value` passes the rule registered as `tag`; a value that is not text is checked as
  // the empty text. An unknown tag fails with "schema: unknown validation rule %s".
  Result<bool> Check(const JsonAny& value, std::string_view tag) const;

 private:
  // The schema's own rule engine, with the five rules registered by tag.
  RuleEngine validate_;
};

}  // namespace corvantis::common::schema

// The kinds of sample values, the schema comparer's defaults and the five custom validation rules.

#include "common/schema/validator.hpp"

#include "common/record-fields.hpp"

#include <re2/re2.h>

#include <nlohmann/json.hpp>

namespace corvantis::common::schema {
namespace {

// A text shorter than the prefix needs no length test: `substr` clamps, so "{" against "{{"
// compares "{" with "{{" and gives false.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The size test must come first: for a shorter text the unsigned subtraction would wrap to a huge
// offset and `substr` would throw.
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Changes only the bytes A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

ValueKind MakeKind(std::string name, ValueKindCategory category, std::string tag, ValueKindPrimitiveType type) {
  auto kind = NewValueKind(std::move(name));
  kind.WithCategory(category).WithValidationTag(std::move(tag)).WithPrimitiveType(type);
  return kind;
}

// The e-mail kind's category and the null kind's type have no constant of their own.
constexpr ValueKindCategory kCategoryEmail{"email"};
constexpr ValueKindPrimitiveType kPrimitiveNull{"null"};

}  // namespace

ValueKind& ValueKind::WithCategory(ValueKindCategory category) {
  category_ = category;
  return *this;
}

ValueKind& ValueKind::WithValidationTag(std::string tag) {
  validationTag_ = std::move(tag);
  return *this;
}

ValueKind& ValueKind::WithPrimitiveType(ValueKindPrimitiveType type) {
  primitiveType_ = type;
  return *this;
}

Result<std::string> ValueKind::MarshalJSON() const { return ToJson(*this, {0, true}); }

ValueKind NewValueKind(std::string name) { return ValueKind(std::move(name)); }

void WriteJson(JsonWriter& w, const ValueKind& kind) { w.String(kind.Kind()); }

// These definitions must stay above `ValueKinds`, which copies some of them: within one file,
// dynamic initialisation runs in order of definition. A tag here need not be one
// `Validator::Check` accepts; "email" and "uuid4", for example, are not in `kRules` and make it
// fail as unknown.
const ValueKind ValueKindEmail = MakeKind("email", kCategoryEmail, "email", ValueKindPrimitiveTypeString);
const ValueKind ValueKindUUID3 = MakeKind("uuid3", ValueKindCategoryID, "uuid3", ValueKindPrimitiveTypeString);
const ValueKind ValueKindUUID4 = MakeKind("uuid4", ValueKindCategoryID, "uuid4", ValueKindPrimitiveTypeString);
const ValueKind ValueKindUUID5 = MakeKind("uuid5", ValueKindCategoryID, "uuid5", ValueKindPrimitiveTypeString);
const ValueKind ValueKindULID = MakeKind("ulid", ValueKindCategoryID, "ulid", ValueKindPrimitiveTypeString);
const ValueKind ValueKindNumber = MakeKind("number", ValueKindCategoryID, "number", ValueKindPrimitiveTypeNumber);
const ValueKind ValueKindBoolean =
    MakeKind("boolean", ValueKindCategoryUnknown, "boolean", ValueKindPrimitiveTypeBoolean);
const ValueKind ValueKindLowecase =
    MakeKind("lowercase", ValueKindCategoryUnknown, "lowercase", ValueKindPrimitiveTypeString);
const ValueKind ValueKindMD5 = MakeKind("md5", ValueKindCategoryCRYPTOGRAPHY, "md5", ValueKindPrimitiveTypeString);
const ValueKind ValueKindUnknown = MakeKind("unknown", ValueKindCategoryUnknown, "none", ValueKindPrimitiveTypeUknown);
const ValueKind ValueKindPlaceholder =
    MakeKind("placeholder", ValueKindCategoryUnknown, "placeholder", ValueKindPrimitiveTypeUknown);
const ValueKind ValueKindAPIResource =
    MakeKind("api-resource", ValueKindCategoryUnknown, "api-resource", ValueKindPrimitiveTypeString);
const ValueKind ValueKindVersion = MakeKind("version", ValueKindCategoryUnknown, "version", ValueKindPrimitiveTypeString);
const ValueKind ValueKindAPI = MakeKind("api", ValueKindCategoryUnknown, "api", ValueKindPrimitiveTypeString);
const ValueKind ValueKindString = MakeKind("string", ValueKindCategoryUnknown, "string", ValueKindPrimitiveTypeString);
const ValueKind ValueKindNull = MakeKind("null", ValueKindCategoryUnknown, "null", kPrimitiveNull);

// The list holds copies, so match an entry with `ValueKind::Is`, not by address. Lowercase, md5,
// unknown, api-resource and string are defined above but left out.
const std::vector<ValueKind> ValueKinds = {ValueKindNull,  ValueKindPlaceholder, ValueKindUUID5, ValueKindUUID4,
                                           ValueKindUUID3, ValueKindEmail,       ValueKindULID,  ValueKindNumber,
                                           ValueKindBoolean, ValueKindVersion,   ValueKindAPI};

// Returns a reference to this object, so a chain that starts at the temporary from
// `DefaultSchemaConfig()` must be copied into a value, not bound to a reference.
SchemaConfig& SchemaConfig::WithObjectSimilartyCommonFieldThreshold(std::int64_t threshold) {
  ObjectSimilartyCommonFieldThreshold = threshold;
  return *this;
}

void WriteJson(JsonWriter& w, const SchemaConfig& config) {
  w.BeginObject();
  WriteField(w, "objectSimilarityThreshhold", config.ObjectSimilarityThreshhold);
  WriteField(w, "objectSimilartyFieldThreshold", config.ObjectSimilartyFieldThreshold);
  WriteField(w, "objectSimilartyCommonFieldThreshold", config.ObjectSimilartyCommonFieldThreshold);
  WriteField(w, "objectSimilarityTypeField", config.ObjectSimilarityTypeField);
  WriteField(w, "objectSimilarityTypeFieldNames", config.ObjectSimilarityTypeFieldNames);
  WriteField(w, "objectSimilartySkipUncommon", config.ObjectSimilartySkipUncommon);
  WriteField(w, "objectSimilaritySkipSubObject", config.ObjectSimilaritySkipSubObject);
  WriteField(w, "valueSimilarityCategory", config.ValueSimilarityCategory);
  WriteField(w, "valueSimilarityPrimitive", config.ValueSimilarityPrimitive);
  WriteField(w, "valueSimilarityNull", config.ValueSimilarityNull);
  w.EndObject();
}

// Members not assigned here keep their in-class initialisers, so a newly added switch stays off
// until it is set here too.
SchemaConfig DefaultSchemaConfig() {
  SchemaConfig config;
  config.ObjectSimilarityThreshhold = 75;
  config.ObjectSimilartyFieldThreshold = 75;
  config.ObjectSimilartyCommonFieldThreshold = 3;
  config.ObjectSimilarityTypeField = true;
  config.ValueSimilarityCategory = true;
  config.ValueSimilarityPrimitive = true;
  config.ValueSimilarityNull = true;
  return config;
}

// Looks only at the ends, the length and, for single braces, double quotes; the name between the
// delimiters is not checked. A lone ":" passes, the empty text does not.
bool IsPlaceholder(std::string_view text) {
  if (StartsWith(text, ":")) return true;
  // Five characters are two pairs of braces and at least one character between them, so "{{}}"
  // falls through to the next test.
  if (text.size() >= 5 && StartsWith(text, "{{") && EndsWith(text, "}}")) return true;
  // "{{}}" also begins and ends with a single brace, hence its explicit exclusion. Refusing double
  // quotes keeps a JSON object such as {"a":1} from counting as a placeholder.
  if (text.size() >= 3 && StartsWith(text, "{") && EndsWith(text, "}") && text != "{{}}" &&
      text.find('"') == std::string_view::npos) {
    return true;
  }
  return text.size() >= 3 && StartsWith(text, "(") && EndsWith(text, ")");
}

bool IsVersion(std::string_view text) {
  // The bracket holds "|" too, so "|1" counts as a version; callers rely on the pattern as it is.
  static const re2::RE2 kPattern(R"(^[v|V](\d+\.)?(\d+\.)?(\*|\d+)$)");
  return text.size() >= 2 && re2::RE2::FullMatch(re2::StringPiece(text.data(), text.size()), kPattern);
}

bool IsAPIResource(std::string_view text) {
  if (text.empty()) return false;
  const auto lower = AsciiLower(text);
  for (auto word : apiResourceTokens) {
    // The whole text must equal a word: "Users" passes, "user-id" does not. Only the text is
    // lowered, so words in `apiResourceTokens` must be written in lower case.
    if (lower == word) return true;
  }
  return false;
}

bool IsAPI(std::string_view text) { return AsciiLower(text) == "api"; }

bool IsNull(std::string_view text) { return AsciiLower(text) == "null"; }

Validator::Validator() {
  for (const auto& rule : kRules) {
    // The lambda captures this function pointer by value, because the engine keeps the check after
    // the loop has ended.
    const RuleFunction passes = rule.passes;
    // The five tags are plain words, so registering them cannot fail.
    (void)validate_.RegisterRule(rule.tag, [passes](const ValueRef& value, std::string_view) { return passes(value.Text()); });
  }
}

Result<bool> Validator::Check(const JsonAny& value, std::string_view tag) const {
  // `Var` takes a whole rule text, so this lookup comes first to admit only a single registered
  // tag. Without it "required" or "version,api" would be evaluated as rules, and an empty tag
  // would pass every value.
  if (validate_.CustomRule(tag) == nullptr) return Failure::New(Sprintf("schema: unknown validation rule %s", tag));
  const std::string* text = value.get_ptr<const std::string*>();
  // None of the five rules accepts the empty text, so a number or a JSON null gives false, even
  // under the tag "null"; the text "NULL" passes there.
  const std::string checked = text != nullptr ? *text : std::string();
  auto failures = validate_.Var(ValueRef(checked), tag);
  // Misuse of the engine stays a failure, while a broken rule is an ordinary false: under
  // "version", "v1.2" leaves the list empty and gives true, "1.2" adds one entry and gives false.
  if (!failures) return failures.error();
  return failures->empty();
}

}  // namespace corvantis::common::schema

// The JSON reader of stored records: the parse, canonical trees and `ReadJson` for the plain types.

#include "common/json-reader.hpp"

#include <limits>
#include <utility>

#include "common/json-nesting.hpp"

namespace corvantis::common {
namespace {

// Gives the lower-case word that `JsonKindMismatch` puts in its message. The three numeric types
// share one word, since the readers tell them apart only for integers.
std::string_view KindName(const JsonTree& value) {
  switch (value.type()) {
    case JsonTree::value_t::string: return "string";
    case JsonTree::value_t::boolean: return "bool";
    case JsonTree::value_t::number_integer:
    case JsonTree::value_t::number_unsigned:
    case JsonTree::value_t::number_float: return "number";
    case JsonTree::value_t::array: return "array";
    case JsonTree::value_t::object: return "object";
    default: return "null";
  }
}

Failure TooDeep() { return Failure::New("json: exceeded max depth"); }

// `depth` counts the containers around the value: in [[1]] the outer array is at 0 and the number
// at 2. On failure `out` may hold a half-built container, so callers convert into a scratch value.
Failure ToCanonical(const JsonTree& value, JsonAny& out, int depth) {
  if (depth > kMaxJsonReadDepth) return TooDeep();
  switch (value.type()) {
    case JsonTree::value_t::number_integer:
    case JsonTree::value_t::number_unsigned:
    // Integers lose exactness beyond 2^53: 9007199254740993 becomes 9007199254740992.
    case JsonTree::value_t::number_float: out = value.get<double>(); return {};
    case JsonTree::value_t::array:
      // Set before the loop so that an empty array stays an array instead of the null a fresh
      // `JsonAny` holds.
      out = JsonAny::array();
      for (const auto& element : value) {
        JsonAny converted;
        if (Failure failure = ToCanonical(element, converted, depth + 1)) return failure;
        out.push_back(std::move(converted));
      }
      return {};
    case JsonTree::value_t::object:
      // Keys of a `JsonTree` are already in ascending byte order.
      out = JsonAny::object();
      for (const auto& [key, element] : value.items()) {
        JsonAny converted;
        if (Failure failure = ToCanonical(element, converted, depth + 1)) return failure;
        out[key] = std::move(converted);
      }
      return {};
    case JsonTree::value_t::string: out = value.get<std::string>(); return {};
    case JsonTree::value_t::boolean: out = value.get<bool>(); return {};
    default: out = nullptr; return {};
  }
}

}  // namespace

Result<JsonTree> ParseJsonText(std::string_view text) {
  // The parser and the tree conversions recurse, so the depth is checked before parsing.
  if (!JsonTextWithin(text, kMaxJsonReadDepth)) return TooDeep();
  // The library reports bad syntax, empty text and trailing content by throwing; its exceptions
  // become failures here, while others such as `std::bad_alloc` pass through.
  try {
    return JsonTree::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return Failure::New(std::string("json: ") + e.what());
  }
}

// The readers deal with null before they test the kind, so a null does not end up here.
Failure JsonKindMismatch(const JsonTree& value, std::string_view target) {
  return Errorf("json: cannot unmarshal %s into %s", KindName(value), target);
}

Failure ReadJson(const JsonTree& value, std::string& out) {
  if (value.is_null()) return {};
  if (!value.is_string()) return JsonKindMismatch(value, "text");
  out = value.get<std::string>();
  return {};
}

Failure ReadJson(const JsonTree& value, bool& out) {
  if (value.is_null()) return {};
  if (!value.is_boolean()) return JsonKindMismatch(value, "flag");
  out = value.get<bool>();
  return {};
}

Failure ReadJson(const JsonTree& value, std::int64_t& out) {
  if (value.is_null()) return {};
  // `is_number_integer` is also true for unsigned values, hence the second test. The parser stores
  // -5 as signed and 5 as unsigned, so non-negative numbers take the next branch.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    out = value.get<std::int64_t>();
    return {};
  }
  // Compared as unsigned, so the cast cannot overflow: 9223372036854775807 passes and
  // 9223372036854775808 falls through to the failure.
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    out = static_cast<std::int64_t>(value.get<std::uint64_t>());
    return {};
  }
  // Fractions and exponents are stored as floats, so even 1.0 fails here.
  if (value.is_number()) return Failure::New("json: cannot unmarshal number " + value.dump() + " into integer");
  return JsonKindMismatch(value, "integer");
}

Failure ReadJson(const JsonTree& value, double& out) {
  if (value.is_null()) return {};
  if (!value.is_number()) return JsonKindMismatch(value, "number");
  out = value.get<double>();
  return {};
}

// Unlike the plain readers, a null overwrites `out`. A failed conversion leaves it untouched.
Failure ReadJson(const JsonTree& value, JsonAny& out) {
  JsonAny converted;
  if (Failure failure = ToCanonical(value, converted, 0)) return failure;
  out = std::move(converted);
  return {};
}

// Once the writer has failed, the walk stops at every level and open containers are left unclosed.
void WriteCanonicalJson(JsonWriter& w, const JsonAny& value) {
  if (w.failed()) return;
  switch (value.type()) {
    case JsonAny::value_t::number_integer:
    case JsonAny::value_t::number_unsigned:
    case JsonAny::value_t::number_float: w.Double(value.get<double>()); return;
    case JsonAny::value_t::array:
      w.BeginArray();
      for (const auto& element : value) {
        if (w.failed()) return;
        WriteCanonicalJson(w, element);
      }
      w.EndArray();
      return;
    case JsonAny::value_t::object: {
      // Borrows keys and elements from `value`, avoiding copies of whole subtrees.
      std::vector<std::pair<std::string_view, const JsonAny*>> members;
      for (const auto& [key, element] : value.items()) members.emplace_back(key, &element);
      // `std::string_view` compares bytes as unsigned, so "Z" sorts before "a" and non-ASCII keys
      // come last.
      std::sort(members.begin(), members.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      w.BeginObject();
      for (const auto& [key, element] : members) {
        if (w.failed()) return;
        w.Key(key);
        WriteCanonicalJson(w, *element);
      }
      w.EndObject();
      return;
    }
    default: WriteJson(w, value); return;
  }
}

// Keeps a pointer to `value`, which must outlive the reader. For null both `object_` and
// `failure_` stay empty, so `Field` does nothing and `Done` reports success.
ObjectReader::ObjectReader(const JsonTree& value, std::string_view record) : record_(record) {
  if (value.is_null()) return;
  if (!value.is_object()) {
    failure_ = JsonKindMismatch(value, record);
    return;
  }
  object_ = &value;
}

// Ignores `failure_`, so it still answers after a field has failed.
bool ObjectReader::Has(std::string_view key) const { return object_ != nullptr && object_->contains(key); }

}  // namespace corvantis::common

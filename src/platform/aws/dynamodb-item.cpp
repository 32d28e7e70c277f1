// The DynamoDB item codec: store values as protocol attributes and back, and `ItemReader`.

#include "platform/aws/dynamodb-item.hpp"

#include <charconv>
#include <utility>

namespace corvantis::platform::aws {
namespace {

// Nesting deeper than this is not an item this program wrote.
constexpr int kMaxDepth = 32;

common::Failure KindFailure(std::string_view name, std::string_view expected) {
  return common::Failure::New("dynamo: attribute \"" + std::string(name) + "\" is not " + std::string(expected));
}

// The one kind of an attribute value ({"S": ...}), or empty when it is no such object.
std::string KindOf(const nlohmann::json& value) {
  // Exactly one member is required, so callers may use `begin()` on the value once they have seen
  // a non-empty kind.
  if (!value.is_object() || value.size() != 1) return {};
  return value.begin().key();
}

// Decodes one value and, for L and M, calls itself on what they hold. The first failure inside
// ends the whole decoding; no partial value is returned.
common::Result<types::StoreValue> DecodeValue(std::string_view name, const nlohmann::json& value, int depth) {
  // `DecodeItem` starts at depth 0 and each L or M adds one, so a value inside 32 lists or records
  // is still read and one inside 33 fails. This also bounds the recursion.
  if (depth > kMaxDepth) return KindFailure(name, "nested within 32 levels");
  const std::string kind = KindOf(value);
  if (kind.empty()) return KindFailure(name, "an attribute value");
  const nlohmann::json& held = value.begin().value();
  if (kind == "S" && held.is_string()) return types::StoreValue::Text(held.get<std::string>());
  // The protocol carries numbers as strings, and the digits are passed on as text, so "12.50"
  // isn't rounded or reformatted here.
  if (kind == "N" && held.is_string()) return types::StoreValue::Number(held.get<std::string>());
  if (kind == "BOOL" && held.is_boolean()) return types::StoreValue::Flag(held.get<bool>());
  if (kind == "NULL" && held.is_boolean()) return types::StoreValue::Null();
  if (kind == "L" && held.is_array()) {
    types::StoreList elements;
    elements.reserve(held.size());
    for (const auto& element : held) {
      // List elements have no name of their own, so a failure in one names the attribute that
      // holds the list; members of an M below are named by their own key.
      auto decoded = DecodeValue(name, element, depth + 1);
      if (!decoded) return decoded.error();
      elements.push_back(std::move(*decoded));
    }
    return types::StoreValue::List(std::move(elements));
  }
  if (kind == "M" && held.is_object()) {
    types::StoreItem attributes;
    attributes.reserve(held.size());
    for (auto it = held.begin(); it != held.end(); ++it) {
      auto decoded = DecodeValue(it.key(), it.value(), depth + 1);
      if (!decoded) return decoded.error();
      attributes.push_back(types::StoreAttribute{it.key(), std::move(*decoded)});
    }
    return types::StoreValue::Record(std::move(attributes));
  }
  // Reached for kinds not handled above and also for a known kind holding the wrong JSON type,
  // such as {"N": 5} instead of {"N": "5"}.
  return KindFailure(name, "an S, N, BOOL, NULL, L or M value");
}

// True when the held part of a value of `kind` has the JSON type the protocol gives it.
bool HeldFits(std::string_view kind, const nlohmann::json& held) {
  if (kind == "S" || kind == "N") return held.is_string();
  if (kind == "BOOL" || kind == "NULL") return held.is_boolean();
  if (kind == "L") return held.is_array();
  if (kind == "M") return held.is_object();
  return false;
}

}  // namespace

nlohmann::json EncodeValue(const types::StoreValue& value) {
  using Kind = types::StoreValue::Kind;
  switch (value.kind()) {
    case Kind::kText:
      return {{"S", value.text()}};
    case Kind::kFlag:
      return {{"BOOL", value.flag()}};
    case Kind::kTime:
      // A time shares the S kind with text, so `DecodeItem` gives it back as text;
      // `ItemReader::Time` is what parses it again.
      return {{"S", value.time().String()}};
    case Kind::kNumber:
      return {{"N", value.text()}};
    case Kind::kNull:
      return {{"NULL", true}};
    case Kind::kList: {
      nlohmann::json elements = nlohmann::json::array();
      for (const auto& element : value.list()) elements.push_back(EncodeValue(element));
      return {{"L", std::move(elements)}};
    }
    case Kind::kRecord:
      return {{"M", EncodeItem(value.record())}};
  }
  return {{"NULL", true}};
}

Item EncodeItem(const types::StoreItem& item) {
  // Starts as an object rather than null, so an item without attributes becomes {} and
  // `DecodeItem` accepts it.
  Item out = Item::object();
  for (const auto& attribute : item) out[attribute.Name] = EncodeValue(attribute.Value);
  return out;
}

common::Result<types::StoreItem> DecodeItem(const Item& item) {
  if (!item.is_object()) return common::Failure::New("dynamo: an item is not a JSON object");
  types::StoreItem out;
  out.reserve(item.size());
  for (auto it = item.begin(); it != item.end(); ++it) {
    auto decoded = DecodeValue(it.key(), it.value(), 0);
    if (!decoded) return decoded.error();
    out.push_back(types::StoreAttribute{it.key(), std::move(*decoded)});
  }
  return out;
}

void ItemReader::Fail(std::string_view name, std::string_view expected) {
  // Later failures are dropped, so the one reported is the first in reading order.
  if (!failure_) failure_ = KindFailure(name, expected);
}

bool ItemReader::Has(std::string_view name) const {
  // A recorded failure makes every attribute look absent, which is how the chained reads after it
  // leave their fields untouched.
  if (failure_ || !item_.is_object()) return false;
  auto found = item_.find(name);
  return found != item_.end() && KindOf(*found) != "NULL";
}

// Null means either absent or failed; the readers treat both alike and leave `out` as it was. A
// non-null result points into `item_`, without a copy.
const nlohmann::json* ItemReader::Value(std::string_view name, std::string_view kind, std::string_view expected) {
  if (!Has(name)) return nullptr;
  const nlohmann::json& value = *item_.find(name);
  if (KindOf(value) != kind) {
    Fail(name, expected);
    return nullptr;
  }
  const nlohmann::json& held = value.begin().value();
  // The kind alone isn't enough: {"S": 5} has kind S, but reading it as a string would throw.
  if (!HeldFits(kind, held)) {
    Fail(name, expected);
    return nullptr;
  }
  return &held;
}

ItemReader& ItemReader::Text(std::string_view name, std::string& out) {
  if (const auto* held = Value(name, "S", "an S")) out = held->get<std::string>();
  return *this;
}

ItemReader& ItemReader::ID(std::string_view name, types::ID& out) {
  if (const auto* held = Value(name, "S", "an S")) out = types::ID(held->get<std::string>());
  return *this;
}

ItemReader& ItemReader::Flag(std::string_view name, bool& out) {
  if (const auto* held = Value(name, "BOOL", "a BOOL")) out = held->get<bool>();
  return *this;
}

ItemReader& ItemReader::Int(std::string_view name, std::int64_t& out) {
  const auto* held = Value(name, "N", "an N holding a whole number");
  if (held == nullptr) return *this;
  const auto& text = held->get_ref<const std::string&>();
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be consumed: "12.5" stops at the point and fails, as do an empty text, a
  // leading "+" and a number beyond 64 bits.
  if (error != std::errc() || end != text.data() + text.size()) {
    Fail(name, "an N holding a whole number");
    return *this;
  }
  out = number;
  return *this;
}

ItemReader& ItemReader::Time(std::string_view name, types::Time& out) {
  const auto* held = Value(name, "S", "an S holding an RFC 3339 time");
  if (held == nullptr) return *this;
  auto parsed = types::ParseTime(held->get_ref<const std::string&>());
  if (!parsed) {
    // The parser's text quotes the value; only the kind is reported.
    Fail(name, "an S holding an RFC 3339 time");
    return *this;
  }
  out = *parsed;
  return *this;
}

ItemReader& ItemReader::IDList(std::string_view name, types::List<types::ID>& out) {
  const auto* held = Value(name, "L", "an L of S");
  if (held == nullptr) return *this;
  // Gathered apart from `out`, so a bad element halfway leaves the field unchanged. An L without
  // elements still assigns an empty list.
  std::vector<types::ID> ids;
  ids.reserve(held->size());
  for (const auto& element : *held) {
    // The kind is tested first because `begin()` may only be read once the element is known to be
    // an object with one member.
    if (KindOf(element) != "S" || !element.begin().value().is_string()) {
      Fail(name, "an L of S");
      return *this;
    }
    ids.emplace_back(element.begin().value().get<std::string>());
  }
  out = std::move(ids);
  return *this;
}

}  // namespace corvantis::platform::aws

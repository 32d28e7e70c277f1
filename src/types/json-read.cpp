// Readers of the model records kept in JSON columns, each walking its record's field list.

#include "types/json-read.hpp"

#include <charconv>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "common/record-json.hpp"

namespace corvantis::types {

using common::Failure;
using common::JsonTree;
using common::ObjectReader;

// Turns the JSON values of stored columns back into model records. Plain records go to
// `common::ReadRecord`, which walks the `VisitFields` list that writing also uses, so a key added
// there is both read and written. Identifiers, entity metadata and `DraftState` need steps of
// their own and are read by hand. Failures are handed up as the returned `Failure`; an empty one
// means success.
Failure ReadJson(const JsonTree& value, ID& out) {
  // Null leaves `out` as it was, while the document decoder's hook resets it to an empty ID, so a
  // caller that reuses a filled record keeps the old identifier.
  if (value.is_null()) return {};
  if (!value.is_string()) return common::JsonKindMismatch(value, "ID");
  auto raw = DecodeID(value.get_ref<const std::string&>());
  if (!raw) return raw.error();
  // Assigned only once decoding has worked, so a failure leaves the old identifier in place.
  out = ID(std::move(*raw));
  return {};
}

Failure ReadJson(const JsonTree& value, Grant& out) { return common::ReadRecord(value, "Grant", out); }

Failure ReadJson(const JsonTree& value, Header& out) { return common::ReadRecord(value, "Header", out); }

Failure ReadJson(const JsonTree& value, QueryParam& out) { return common::ReadRecord(value, "QueryParam", out); }

Failure ReadJson(const JsonTree& value, Variable& out) { return common::ReadRecord(value, "Variable", out); }

Failure ReadJson(const JsonTree& value, HTTPQueryParam& out) {
  return common::ReadRecord(value, "HTTPQueryParam", out);
}

Failure ReadJson(const JsonTree& value, HTTPCookie& out) { return common::ReadRecord(value, "HTTPCookie", out); }

Failure ReadJson(const JsonTree& value, BasicAuthenticationSettings& out) {
  return common::ReadRecord(value, "BasicAuthenticationSettings", out);
}

Failure ReadJson(const JsonTree& value, BearerTokenAuthenticationSettings& out) {
  return common::ReadRecord(value, "BearerTokenAuthenticationSettings", out);
}

Failure ReadJson(const JsonTree& value, APIKeyAuthenticationSettings& out) {
  return common::ReadRecord(value, "APIKeyAuthenticationSettings", out);
}

Failure ReadJson(const JsonTree& value, OAuth2Settings& out) {
  return common::ReadRecord(value, "OAuth2Settings", out);
}

Failure ReadJson(const JsonTree& value, OAuth1Settings& out) {
  return common::ReadRecord(value, "OAuth1Settings", out);
}

Failure ReadJson(const JsonTree& value, NTLMSettings& out) { return common::ReadRecord(value, "NTLMSettings", out); }

Failure ReadJson(const JsonTree& value, AWSSignatureAuthenticationSettings& out) {
  return common::ReadRecord(value, "AWSSignatureAuthenticationSettings", out);
}

Failure ReadJson(const JsonTree& value, AkamaiEdgeGridAuthenticationSettings& out) {
  return common::ReadRecord(value, "AkamaiEdgeGridAuthenticationSettings", out);
}

Failure ReadJson(const JsonTree& value, Authentication& out) {
  return common::ReadRecord(value, "Authentication", out);
}

Failure ReadJson(const JsonTree& value, ProxyServer& out) { return common::ReadRecord(value, "ProxyServer", out); }

Failure ReadJson(const JsonTree& value, Proxy& out) { return common::ReadRecord(value, "Proxy", out); }

Failure ReadJson(const JsonTree& value, DraftEntityRange& out) {
  return common::ReadRecord(value, "DraftEntityRange", out);
}

Failure ReadJson(const JsonTree& value, DraftBlock& out) { return common::ReadRecord(value, "DraftBlock", out); }

Failure ReadJson(const JsonTree& value, DraftEntityMeta& out) {
  // There is no null check because null is itself a value to keep here. Reading into a local first
  // leaves `out` alone on failure.
  common::JsonAny json;
  if (Failure failure = common::ReadJson(value, json)) return failure;
  out = DraftEntityMeta(std::move(json));
  return {};
}

Failure ReadJson(const JsonTree& value, DraftEntityData& out) {
  return common::ReadRecord(value, "DraftEntityData", out);
}

Failure ReadJson(const JsonTree& value, DraftEntity& out) { return common::ReadRecord(value, "DraftEntity", out); }

Failure ReadJson(const JsonTree& value, DraftState& out) {
  ObjectReader r(value, "DraftState");
  r.Field("blocks", out.Blocks);
  // JSON object keys are texts, so the map is read by text key and converted to numbers below.
  std::optional<std::map<std::string, std::shared_ptr<DraftEntity>>> entities;
  r.Field("entityMap", entities);
  if (Failure failure = r.Done()) return failure;
  // `entities` is empty both for a missing key and for null, so `Has` tells them apart: a missing
  // key keeps the current map, null clears it.
  if (!r.Has("entityMap")) return {};
  if (!entities) {
    out.EntityMap.reset();
    return {};
  }
  std::map<std::int64_t, std::shared_ptr<DraftEntity>> by_number;
  for (auto& [key, entity] : *entities) {
    std::int64_t number = 0;
    // `from_chars` accepts a leading minus but no plus sign or spaces, and stops at the first
    // character that doesn't fit. "12a" parses as 12 with `end` before the "a", so the comparison
    // below rejects it; a number too large for 64 bits sets `error`.
    auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
    if (error != std::errc() || end != key.data() + key.size() || key.empty()) {
      return common::Errorf("DraftState.entityMap: json: cannot unmarshal key \"%s\" into integer", key);
    }
    // Two texts can give one number: "007" and "7" both give 7. The text map is walked in sorted
    // order, "007" first, so the entity of "7" stays.
    by_number[number] = std::move(entity);
  }
  // Replaced only after every key has parsed, so a bad key leaves the old map in place.
  out.EntityMap = std::move(by_number);
  return {};
}

}  // namespace corvantis::types

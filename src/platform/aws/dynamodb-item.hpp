// The DynamoDB item codec: a record's store view (types/store-item.hpp) as an item of the JSON
// protocol ({"name": {"S": "text"}, ...}), and the way back, attribute by attribute.
//
// Items of some tables hold credentials, so no text made here ever quotes a value: a decoding
// failure names the attribute and the kind that was expected.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "common/failure.hpp"
#include "common/result.hpp"
#include "types/id.hpp"
#include "types/list.hpp"
#include "types/store-item.hpp"
#include "types/time.hpp"

namespace corvantis::platform::aws {

// An item or a key of the JSON protocol: attribute names to attribute values.
using Item = nlohmann::json;

// Every attribute of `item`, in order: text and time as S (a time in RFC 3339 with its fraction),
// flag as BOOL, number as N, null as NULL, list as L, record as M. Nothing is added or dropped.
Item EncodeItem(const types::StoreItem& item);
nlohmann::json EncodeValue(const types::StoreValue& value);

// The store view of an item: S as text, N as number, BOOL as flag, NULL as null, L as list, M as
// record; attributes in the item's order. An attribute value of another kind (string, number or
// binary sets, binary) or a malformed one fails, naming the attribute.
common::Result<types::StoreItem> DecodeItem(const Item& item);

// Reads the attributes of one item into a record's fields by name. An attribute the item lacks,
// or holds as NULL, leaves its field empty; attributes nobody asks for are ignored. The first
// attribute of the wrong kind is kept as the failure (later reads do nothing), e.g.
// `dynamo: attribute "createdAt" is not an S holding an RFC 3339 time`.
class ItemReader {
 public:
  // `item` must outlive the reader.
  explicit ItemReader(const Item& item) : item_(item) {}

  // S.
  ItemReader& Text(std::string_view name, std::string& out);
  // S, the raw form.
  ItemReader& ID(std::string_view name, types::ID& out);
  // BOOL.
  ItemReader& Flag(std::string_view name, bool& out);
  // N holding a whole number.
  ItemReader& Int(std::string_view name, std::int64_t& out);
  // S in RFC 3339.
  ItemReader& Time(std::string_view name, types::Time& out);
  // L of S, raw forms; a missing list stays null.
  ItemReader& IDList(std::string_view name, types::List<types::ID>& out);
  // S into a text enumeration (any type constructible from its text).
  template <class Enum>
  ItemReader& TextAs(std::string_view name, Enum& out) {
    std::string text;
    if (Text(name, text).Has(name)) out = Enum(std::move(text));
    return *this;
  }

  // The first failure; none when every read attribute had its kind.
  const common::Failure& Failure() const { return failure_; }

 private:
  // True when the attribute is present, not NULL, and nothing failed before.
  bool Has(std::string_view name) const;
  // The attribute's value of `kind`, or null (recording a failure when it has another kind).
  const nlohmann::json* Value(std::string_view name, std::string_view kind, std::string_view expected);
  void Fail(std::string_view name, std::string_view expected);

  const Item& item_;
  common::Failure failure_;
};

// Reads a record's fields through its `VisitStore` list (types/store-item.hpp) with `reader`:
// `Field`, `OmitEmpty` and `StoreOnly` entries alike, each by its member's kind (text, identifier, flag, whole
// number, time, identifier list, enumeration by its text); `NotStored` entries are skipped.
class StoreFieldReader {
 public:
  explicit StoreFieldReader(ItemReader& reader) : reader_(reader) {}

  template <class T, class... More>
  StoreFieldReader& Field(std::string_view name, T& out, const More&...) {
    Read(name, out);
    return *this;
  }
  template <class T, class... More>
  StoreFieldReader& OmitEmpty(std::string_view name, T& out, const More&...) {
    Read(name, out);
    return *this;
  }
  template <class T, class... More>
  StoreFieldReader& StoreOnly(std::string_view name, T& out, const More&...) {
    Read(name, out);
    return *this;
  }
  template <class T, class... More>
  StoreFieldReader& NotStored(std::string_view, T&, const More&...) {
    return *this;
  }

 private:
  template <class T>
  void Read(std::string_view name, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
      reader_.Text(name, out);
    } else if constexpr (std::is_same_v<T, types::ID>) {
      reader_.ID(name, out);
    } else if constexpr (std::is_same_v<T, bool>) {
      reader_.Flag(name, out);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      reader_.Int(name, out);
    } else if constexpr (std::is_same_v<T, types::Time>) {
      reader_.Time(name, out);
    } else if constexpr (std::is_same_v<T, types::List<types::ID>>) {
      reader_.IDList(name, out);
    } else {
      reader_.TextAs(name, out);
    }
  }

  ItemReader& reader_;
};

}  // namespace corvantis::platform::aws

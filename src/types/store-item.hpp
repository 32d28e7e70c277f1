// `StoreItem`: how a record looks in the document store, before any store codec sees it.
//
// A record that the document store keeps (teams, workspace settings, step actions) gives its
// attributes as an ordered list of names and values. The list already applies the record's own
// storage rules: members that are never stored are absent, members left out when empty are absent,
// identifiers hold their raw form, enumerations their text. A store codec writes every attribute
// it is given, in list order, and adds or drops nothing:
//   - text  -> a string attribute (possibly empty, when the record keeps empty texts);
//   - flag  -> a boolean attribute;
//   - time  -> a string attribute holding `Time::String()` (RFC 3339 with fractional seconds);
//   - list  -> a list attribute of its elements, in order;
//   - record -> a map attribute of its attributes;
//   - number -> a number attribute (its decimal text);
//   - null   -> a null attribute.
// The records' own views never give two attributes of one name; builders do not check it.
//
// A stored record names its attributes once, in a `VisitStore` list beside the record (found by
// argument-dependent lookup), which its store view (`StoreWriter`, below) and the store's item
// reader (platform/aws/dynamodb-item.hpp) both walk:
//
//   template <common::MaybeConst<Team> R, class V>
//   void VisitStore(R& r, V& v) {
//     v.Field("id", r.ID);
//     v.OmitEmpty("name", r.Name);
//     v.NotStored("roles", r.Roles);
//   }
//
// The words of a list:
//   Field(name, member)      stored always: a text or identifier also when empty, a time also when
//                            zero; an identifier list is left out only when null (an empty one is
//                            kept).
//   OmitEmpty(name, member)  left out when empty: the empty text, raw form or enumeration text,
//                            the zero time.
//   StoreOnly(name, member)  stored as `OmitEmpty`, but never written to JSON.
//   NotStored(name, member)  never stored and never read from the store; for the record's other
//                            walkers (its JSON writer) only.
// A record whose JSON keys are its attribute names writes its JSON through the same list
// (`StoreJsonWriter`): every entry but `StoreOnly`, each always, in list order.
// An entry may carry more arguments after the member, for other walkers of the same list (the
// validator's rules, common/record-fields.hpp); the store walkers ignore them. Members are texts,
// identifiers (raw form), times, flags, identifier lists and enumerations (by their text).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "types/id.hpp"
#include "types/list.hpp"
#include "types/time.hpp"

namespace corvantis::types {

class StoreValue;
struct StoreAttribute;

using StoreList = std::vector<StoreValue>;
using StoreItem = std::vector<StoreAttribute>;

// One value of an item: text, flag, time, list, nested record, number or null.
class StoreValue {
 public:
  enum class Kind { kText, kFlag, kTime, kList, kRecord, kNumber, kNull };

  static StoreValue Text(std::string text);
  static StoreValue Flag(bool flag);
  static StoreValue TimeValue(Time time);
  static StoreValue List(StoreList elements);
  static StoreValue Record(StoreItem attributes);
  // A number in decimal text ("42", "-1.5"); `text()` holds it.
  static StoreValue Number(std::string decimal);
  static StoreValue Null();

  Kind kind() const { return kind_; }
  // The held value; the others are empty (the empty text, false, the zero time, no elements).
  const std::string& text() const { return text_; }
  bool flag() const { return flag_; }
  const Time& time() const { return time_; }
  const StoreList& list() const { return list_; }
  const StoreItem& record() const { return record_; }

  friend bool operator==(const StoreValue& a, const StoreValue& b);

 private:
  // Defined out of line: `StoreAttribute` is still incomplete here.
  explicit StoreValue(Kind kind);

  // Plain members rather than a variant: the value is small, and this keeps g++'s
  // maybe-uninitialized analysis quiet on the recursive alternatives.
  Kind kind_;
  std::string text_;
  bool flag_ = false;
  Time time_;
  StoreList list_;
  StoreItem record_;
};

struct StoreAttribute {
  std::string Name;
  StoreValue Value;

  friend bool operator==(const StoreAttribute& a, const StoreAttribute& b) {
    return a.Name == b.Name && a.Value == b.Value;
  }
};

// Builders of an item, each appending one attribute at the end of `item`.

// `name` = `text`, also when it is empty.
void AddText(StoreItem& item, std::string_view name, std::string text);
// `name` = `text`, left out when `text` is empty.
void AddTextIfSet(StoreItem& item, std::string_view name, std::string text);
// `name` = the raw form of `id`, left out when the raw form is empty.
void AddIDIfSet(StoreItem& item, std::string_view name, const ID& id);
void AddFlag(StoreItem& item, std::string_view name, bool flag);
// `name` = `time`, also when it is the zero time.
void AddTime(StoreItem& item, std::string_view name, const Time& time);
// `name` = `time`, left out when it is the zero time.
void AddTimeIfSet(StoreItem& item, std::string_view name, const Time& time);
// `name` = a list of the raw forms of `ids`, left out when the list was never created (null); an
// empty list is kept.
void AddIDList(StoreItem& item, std::string_view name, const std::optional<std::vector<ID>>& ids);
// `name` = `elements` as a list, left out when there are none.
void AddListIfSet(StoreItem& item, std::string_view name, StoreList elements);
// `name` = `attributes` as a nested record, left out when it has none.
void AddRecordIfSet(StoreItem& item, std::string_view name, StoreItem attributes);

// Builds a record's store view from its `VisitStore` list, attribute by attribute in list order.
class StoreWriter {
 public:
  template <class T, class... More>
  StoreWriter& Field(std::string_view name, const T& member, const More&...) {
    if constexpr (std::is_same_v<T, std::string>) {
      AddText(item_, name, member);
    } else if constexpr (std::is_same_v<T, ID>) {
      AddText(item_, name, member.Raw());
    } else if constexpr (std::is_same_v<T, Time>) {
      AddTime(item_, name, member);
    } else if constexpr (std::is_same_v<T, bool>) {
      AddFlag(item_, name, member);
    } else if constexpr (std::is_same_v<T, List<ID>>) {
      AddIDList(item_, name, member);
    } else {
      AddText(item_, name, std::string(member.String()));
    }
    return *this;
  }
  template <class T, class... More>
  StoreWriter& OmitEmpty(std::string_view name, const T& member, const More&...) {
    if constexpr (std::is_same_v<T, std::string>) {
      AddTextIfSet(item_, name, member);
    } else if constexpr (std::is_same_v<T, ID>) {
      AddIDIfSet(item_, name, member);
    } else if constexpr (std::is_same_v<T, Time>) {
      AddTimeIfSet(item_, name, member);
    } else {
      static_assert(!std::is_same_v<T, bool> && !std::is_same_v<T, List<ID>>, "a flag or list has no empty form");
      AddTextIfSet(item_, name, std::string(member.String()));
    }
    return *this;
  }
  template <class T, class... More>
  StoreWriter& StoreOnly(std::string_view name, const T& member, const More&... more) {
    return OmitEmpty(name, member, more...);
  }
  template <class T, class... More>
  StoreWriter& NotStored(std::string_view, const T&, const More&...) {
    return *this;
  }

  StoreItem Take() && { return std::move(item_); }

 private:
  StoreItem item_;
};

// Writes a stored record's list as the members of the JSON object being written: each entry but
// `StoreOnly` through `WriteField` (common/json-writer.hpp), whatever its store rule. `Writer` is
// `common::JsonWriter`; it is a parameter so that this header needs no JSON.
template <class Writer>
class StoreJsonWriter {
 public:
  explicit StoreJsonWriter(Writer& writer) : writer_(writer) {}

  template <class T, class... More>
  StoreJsonWriter& Field(std::string_view key, const T& value, const More&...) {
    WriteField(writer_, key, value);
    return *this;
  }
  template <class T, class... More>
  StoreJsonWriter& OmitEmpty(std::string_view key, const T& value, const More&... more) {
    return Field(key, value, more...);
  }
  template <class T, class... More>
  StoreJsonWriter& StoreOnly(std::string_view, const T&, const More&...) {
    return *this;
  }
  template <class T, class... More>
  StoreJsonWriter& NotStored(std::string_view key, const T& value, const More&... more) {
    return Field(key, value, more...);
  }

 private:
  Writer& writer_;
};

// Writes `record` as one JSON object from its `VisitStore` list.
template <class Writer, class R>
void WriteStoredRecord(Writer& writer, const R& record) {
  writer.BeginObject();
  StoreJsonWriter<Writer> fields(writer);
  VisitStore(record, fields);
  writer.EndObject();
}

// The store view of `record` from its `VisitStore` list.
template <class R>
StoreItem StoreItemOf(const R& record) {
  StoreWriter writer;
  VisitStore(record, writer);
  return std::move(writer).Take();
}

// The value of the attribute `name`, or null when `item` has none.
const StoreValue* FindAttribute(const StoreItem& item, std::string_view name);

// A readable one-line form for test messages: {name: "text", flag: true, list: [...], rec: {...}}.
std::string DebugString(const StoreItem& item);

}  // namespace corvantis::types

// `StoreItem` values: their constructors and equality, the attribute builders, and a debug text.

#include "types/store-item.hpp"

#include <utility>

namespace corvantis::types {
namespace {

// Builds tagged values and ordered attribute lists, looks attributes up by name and renders an
// item as debug text. The adding helpers append to the item they are given, and some of them leave
// out empty input so that the attribute is absent altogether. Rendering recurses through two
// functions, one for items and one for values, which call each other for nested records; this
// declaration lets the first call the second.
void AppendDebug(std::string& out, const StoreValue& value);

void AppendDebug(std::string& out, const StoreItem& item) {
  out += '{';
  for (std::size_t attribute_idx = 0; attribute_idx < item.size(); ++attribute_idx) {
    if (attribute_idx > 0) out += ", ";
    out += item[attribute_idx].Name;
    out += ": ";
    AppendDebug(out, item[attribute_idx].Value);
  }
  out += '}';
}

// Text is quoted but not escaped, so the result is for reading, not for parsing back. An item with
// a text, a list and a flag gives {id: "a1", tags: ["x", "y"], done: true}.
void AppendDebug(std::string& out, const StoreValue& value) {
  switch (value.kind()) {
    case StoreValue::Kind::kText:
      out += '"';
      out += value.text();
      out += '"';
      return;
    case StoreValue::Kind::kFlag:
      out += value.flag() ? "true" : "false";
      return;
    case StoreValue::Kind::kTime:
      out += "time(";
      out += value.time().String();
      out += ')';
      return;
    case StoreValue::Kind::kList:
      out += '[';
      for (std::size_t element_idx = 0; element_idx < value.list().size(); ++element_idx) {
        if (element_idx > 0) out += ", ";
        AppendDebug(out, value.list()[element_idx]);
      }
      out += ']';
      return;
    case StoreValue::Kind::kRecord:
      AppendDebug(out, value.record());
      return;
    // Shares the text member with `kText`; the missing quotes tell the number 5 from the text "5".
    case StoreValue::Kind::kNumber:
      out += value.text();
      return;
    case StoreValue::Kind::kNull:
      out += "null";
      return;
  }
}

// Appends without looking for the name, so adding the same name twice keeps both entries, in call
// order.
void Add(StoreItem& item, std::string_view name, StoreValue value) {
  item.push_back(StoreAttribute{std::string(name), std::move(value)});
}

}  // namespace

StoreValue::StoreValue(Kind kind) : kind_(kind) {}

StoreValue StoreValue::Text(std::string text) {
  StoreValue value(Kind::kText);
  value.text_ = std::move(text);
  return value;
}

StoreValue StoreValue::Flag(bool flag) {
  StoreValue value(Kind::kFlag);
  value.flag_ = flag;
  return value;
}

StoreValue StoreValue::TimeValue(Time time) {
  StoreValue value(Kind::kTime);
  value.time_ = time;
  return value;
}

StoreValue StoreValue::List(StoreList elements) {
  StoreValue value(Kind::kList);
  value.list_ = std::move(elements);
  return value;
}

StoreValue StoreValue::Record(StoreItem attributes) {
  StoreValue value(Kind::kRecord);
  value.record_ = std::move(attributes);
  return value;
}

// The digits are kept as given, neither parsed nor checked, so no precision is lost.
StoreValue StoreValue::Number(std::string decimal) {
  StoreValue value(Kind::kNumber);
  value.text_ = std::move(decimal);
  return value;
}

StoreValue StoreValue::Null() { return StoreValue(Kind::kNull); }

// Each factory sets only the member of its own kind, so comparing them all is enough. Numbers
// compare as text: "1" and "1.0" are unequal, and the text "1" differs from the number "1" by
// kind.
bool operator==(const StoreValue& a, const StoreValue& b) {
  return a.kind_ == b.kind_ && a.text_ == b.text_ && a.flag_ == b.flag_ && a.time_ == b.time_ &&
         a.list_ == b.list_ && a.record_ == b.record_;
}

void AddText(StoreItem& item, std::string_view name, std::string text) {
  Add(item, name, StoreValue::Text(std::move(text)));
}

void AddTextIfSet(StoreItem& item, std::string_view name, std::string text) {
  if (!text.empty()) AddText(item, name, std::move(text));
}

// An identifier whose raw text is empty adds no attribute.
void AddIDIfSet(StoreItem& item, std::string_view name, const ID& id) { AddTextIfSet(item, name, id.Raw()); }

void AddFlag(StoreItem& item, std::string_view name, bool flag) { Add(item, name, StoreValue::Flag(flag)); }

void AddTime(StoreItem& item, std::string_view name, const Time& time) {
  Add(item, name, StoreValue::TimeValue(time));
}

void AddTimeIfSet(StoreItem& item, std::string_view name, const Time& time) {
  if (!time.IsZero()) AddTime(item, name, time);
}

// A null list adds nothing, while a present but empty one adds an empty list, so the two stay
// distinguishable in the item.
void AddIDList(StoreItem& item, std::string_view name, const std::optional<std::vector<ID>>& ids) {
  if (!ids) return;
  StoreList elements;
  elements.reserve(ids->size());
  for (const ID& id : *ids) elements.push_back(StoreValue::Text(id.Raw()));
  Add(item, name, StoreValue::List(std::move(elements)));
}

// Unlike `AddIDList`, an empty list is dropped here.
void AddListIfSet(StoreItem& item, std::string_view name, StoreList elements) {
  if (!elements.empty()) Add(item, name, StoreValue::List(std::move(elements)));
}

void AddRecordIfSet(StoreItem& item, std::string_view name, StoreItem attributes) {
  if (!attributes.empty()) Add(item, name, StoreValue::Record(std::move(attributes)));
}

// Scans from the front, so the first of several equal names wins; null means there is none. The
// pointer leads into the item itself and may dangle once an attribute is added or the item is
// destroyed.
const StoreValue* FindAttribute(const StoreItem& item, std::string_view name) {
  for (const StoreAttribute& attribute : item) {
    if (attribute.Name == name) return &attribute.Value;
  }
  return nullptr;
}

// An empty item gives "{}".
std::string DebugString(const StoreItem& item) {
  std::string out;
  AppendDebug(out, item);
  return out;
}

}  // namespace corvantis::types

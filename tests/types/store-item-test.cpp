/*
 * Checks the builders that fill a StoreItem, the values it holds and the lookup by name. Builders
 * append in the order of the calls, so a single DebugString text shows the order, what was kept
 * and what was left out. The plain builders keep empty and zero values, while those ending in
 * IfSet drop them.
 */
#include "types/store-item.hpp"

#include <gtest/gtest.h>

namespace corvantis::types {
namespace {

TEST(StoreItemBuilders, AppendInOrderAndLeaveOutOnlyWhatTheyPromise) {
  // The offset of 3600 seconds is kept with the time, so midnight UTC is shown as 01:00:00+01:00.
  const Time at = Time::FromUnix(1767225600, 0, 3600);
  StoreItem nested;
  AddText(nested, "inner", "x");

  StoreItem item;
  AddText(item, "kept", "");
  AddTextIfSet(item, "emptyText", "");
  // DebugString does not escape the quote, so the expected text has "a"b".
  AddTextIfSet(item, "text", "a\"b");
  AddIDIfSet(item, "emptyId", types::ID(""));
  AddIDIfSet(item, "zeroId", types::ID("0"));  // "0" is a raw text like any other here
  AddFlag(item, "off", false);
  AddTime(item, "zeroTime", Time());
  AddTimeIfSet(item, "unsetTime", Time());
  AddTimeIfSet(item, "time", at);
  // A list that was never created is left out, while the empty one on the next line is kept as [].
  // AddListIfSet differs: it drops an empty list too.
  AddIDList(item, "nullIds", std::nullopt);
  AddIDList(item, "noIds", std::vector<ID>{});
  AddListIfSet(item, "emptyList", {});
  AddListIfSet(item, "list", {StoreValue::Flag(true), StoreValue::Record(nested)});
  AddRecordIfSet(item, "emptyRecord", {});
  AddRecordIfSet(item, "record", nested);

  EXPECT_EQ(DebugString(item),
            R"({kept: "", text: "a"b", zeroId: "0", off: false, zeroTime: time(0001-01-01T00:00:00Z), )"
            R"(time: time(2026-01-01T01:00:00+01:00), noIds: [], list: [true, {inner: "x"}], record: {inner: "x"}})");
}

TEST(StoreItemValues, KeepTheirKindAndCompareByKindAndValue) {
  EXPECT_EQ(StoreValue::Text("true").kind(), StoreValue::Kind::kText);
  EXPECT_EQ(StoreValue::Flag(true).kind(), StoreValue::Kind::kFlag);
  EXPECT_EQ(StoreValue::TimeValue(Time()).kind(), StoreValue::Kind::kTime);
  EXPECT_EQ(StoreValue::List({}).kind(), StoreValue::Kind::kList);
  EXPECT_EQ(StoreValue::Record({}).kind(), StoreValue::Kind::kRecord);

  EXPECT_EQ(StoreValue::Text("a"), StoreValue::Text("a"));
  EXPECT_FALSE(StoreValue::Text("") == StoreValue::Flag(false));  // the kind counts
  EXPECT_FALSE(StoreValue::List({}) == StoreValue::Record({}));
  // Times compare by instant and offset, as records keep them.
  EXPECT_FALSE(StoreValue::TimeValue(Time::FromUnix(0, 0, 0)) == StoreValue::TimeValue(Time::FromUnix(0, 0, 3600)));
}

TEST(StoreItemLookup, FindsAnAttributeByItsExactName) {
  StoreItem item;
  AddText(item, "id", "1");
  AddFlag(item, "setDefaultValue", true);
  const StoreValue* found = FindAttribute(item, "setDefaultValue");
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->flag());
  // Upper and lower case count, so "ID" does not find "id". A failed lookup gives a null pointer,
  // also for an empty name or an empty item.
  EXPECT_EQ(FindAttribute(item, "ID"), nullptr);
  EXPECT_EQ(FindAttribute(item, ""), nullptr);
  EXPECT_EQ(FindAttribute(StoreItem{}, "id"), nullptr);
}

}  // namespace
}  // namespace corvantis::types

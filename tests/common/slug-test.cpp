#include "common/slug.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace corvantis::common {
namespace {

TEST(Slug, Table) {
  struct Case {
    std::string_view name;
    std::string_view slug;
  };
  const Case kCases[] = {
      {"Users & Admins", "users-and-admins"},
      {"users-and-admins", "users-and-admins"},
      {"O'Brien", "obrien"},
      {"O\u2019Brien \"Jr\"", "obrien-jr"},  // the right single quotation mark and double quotes drop
      {"Caf\u00e9 Cr\u00e8me", "cafe-creme"},
      {"mail@home", "mailathome"},
      {"A\u2013B\u2014C", "a-b-c"},  // dashes U+2012 to U+2015 read as "-"
      {"--a__", "a"},
      {"  Top  ", "top"},
      {"a_-_b", "a_-_b"},  // "_" inside stays, only runs of "-" join
      {"a   b", "a-b"},
      {"Sub Folder", "sub-folder"},
      {"A B", "a-b"},
      {"a-b", "a-b"},
      {"v2.1/API", "v2-1-api"},
      {"!?*()[]", ""},  // symbols only
      {"\u2192", ""},   // the path separator never survives
      {"\U0001F680 launch", "launch"},  // symbols ICU cannot spell are symbols
      {"", ""},
      {"\xff\xfe", ""},  // invalid UTF-8 bytes count as symbols
      {"Stra\u00dfe", "strasse"},
      {"\u0417\u0430\u043a\u0430\u0437\u044b", "zakazy"},  // Заказы
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Slug(c.name), c.slug) << c.name;
  }
}

// Folders of non-Latin names must keep distinct slugs: an empty slug would make all of them the
// same folder, and their scenarios would land in one another's folders.
TEST(Slug, NonLatinNamesKeepDistinctNonEmptySlugs) {
  const std::string_view kNames[] = {
      "\u041f\u043e\u043b\u044c\u0437\u043e\u0432\u0430\u0442\u0435\u043b\u0438",  // Пользователи
      "\u0417\u0430\u043a\u0430\u0437\u044b",                                      // Заказы
      "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac",                          // Ελληνικά
      "\u4e2d\u6587\u76ee\u5f55",                                                  // 中文目录
      "\u65e5\u672c\u8a9e",                                                        // 日本語
  };
  std::vector<std::string> slugs;
  for (const std::string_view name : kNames) {
    const std::string slug = Slug(name);
    EXPECT_FALSE(slug.empty()) << name;
    for (const char c : slug) {
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') << name << " " << slug;
    }
    for (const std::string& other : slugs) EXPECT_NE(slug, other) << name;
    slugs.push_back(slug);
  }
}

TEST(Slug, LongNamesAreNotCut) {
  const std::string name(5000, 'x');
  EXPECT_EQ(Slug(name), name);
}

}  // namespace
}  // namespace corvantis::common

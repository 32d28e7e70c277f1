// URL slugs of names: the one function that turns a folder name into the text folder paths are
// compared by, so that a path built from a node and a path built from names always agree.
#pragma once

#include <string>
#include <string_view>

namespace corvantis::common {

// The slug of `text` (language "en", lower case, no length limit): white space at both ends
// removed; "&" read as "and" and "@" as "at"; the double quote, the apostrophe and U+2019 dropped;
// U+2012 to U+2015 read as "-"; transliterated to ASCII ("Any-Latin; Latin-ASCII", so Cyrillic,
// Greek and CJK names keep letters of their own) and lower-cased; every character other than an
// ASCII letter, digit, "-" or "_" turned into "-"; runs of "-" joined; "-" and "_" trimmed at both
// ends. Symbols only give the empty text. Never fails; invalid UTF-8 bytes count as symbols.
std::string Slug(std::string_view text);

}  // namespace corvantis::common

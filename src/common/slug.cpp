#include "common/slug.hpp"

#include <memory>
#include <mutex>

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include "common/unicode.hpp"

namespace corvantis::common {
namespace {

// Building the transliterator compiles its rules, which takes milliseconds: made once, on first
// use. ICU does not promise that one compound transliterator may run on several threads at once,
// so calls are serialised.
class Transliteration {
 public:
  Transliteration() {
    UErrorCode status = U_ZERO_ERROR;
    transliterator_.reset(
        icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) transliterator_.reset();
  }

  // `text` in ASCII letters as far as ICU knows a transliteration; unchanged when ICU's data is
  // missing (its characters then become "-" like other symbols).
  std::string ToASCII(const std::string& text) {
    if (transliterator_ == nullptr) return text;
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      transliterator_->transliterate(unicode);
    }
    std::string out;
    unicode.toUTF8String(out);
    return out;
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<icu::Transliterator> transliterator_;
};

Transliteration& TheTransliteration() {
  static Transliteration transliteration;
  return transliteration;
}

bool IsASCII(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The substitutions that come before transliteration.
std::string Substitute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedRune r = DecodeRune(text, pos);
    switch (r.rune) {
      case '&':
        out += "and";
        break;
      case '@':
        out += "at";
        break;
      case '"':
      case '\'':
      case 0x2019:  // right single quotation mark
        break;
      case 0x2012:  // figure dash, en dash, em dash, horizontal bar
      case 0x2013:
      case 0x2014:
      case 0x2015:
        out += '-';
        break;
      default:
        out.append(text.substr(pos, r.size));
    }
    pos += r.size;
  }
  return out;
}

}  // namespace

std::string Slug(std::string_view text) {
  std::string substituted = Substitute(text);
  if (!IsASCII(substituted)) substituted = TheTransliteration().ToASCII(substituted);

  // White space at the ends, like every other symbol there, becomes "-" and goes with the trim.
  std::string slug;
  slug.reserve(substituted.size());
  for (const char c : substituted) {
    if (c >= 'A' && c <= 'Z') {
      slug += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
      slug += c;
    } else if (slug.empty() || slug.back() != '-') {
      // Each byte of a character left outside ASCII lands here too; the run joins into one "-".
      slug += '-';
    }
  }
  const std::size_t first = slug.find_first_not_of("-_");
  if (first == std::string::npos) return {};
  const std::size_t last = slug.find_last_not_of("-_");
  return slug.substr(first, last - first + 1);
}

}  // namespace corvantis::common

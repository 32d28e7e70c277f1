// A text with the placeholders found in it, and the scan that finds them.
//
// The scan takes the outermost "{{" … "}}" spans, inner pairs included, in one pass over the
// bytes. On request an interpolated string gives its placeholders identifiers: random
// placeholders a fresh one of ten digits, the others the one their prefixed key maps to.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/is/placeholder.hpp"
#include "randoms/randoms.hpp"

namespace corvantis::common::is {

// One span found by `ExttractPlaceholders`.
struct ExtractedPlaceholder {
  // The bytes from the span's "{{" to its "}}", both included.
  std::string Placeholder;
  // Byte offset of the span's first "{".
  std::int64_t Start = 0;
  // Byte offset of the span's last "}": the span is End - Start + 1 bytes long.
  std::int64_t End = 0;

  friend bool operator==(const ExtractedPlaceholder&, const ExtractedPlaceholder&) = default;
};

// The outermost spans of `source`, in text order, never overlapping. A "{{" opens a span and a
// "}}" closes the innermost open one; only the spans that close the outermost opening count, and
// "{{}}" alone gives nothing. An opening that is never closed keeps every later pair inner, so
// none of them is found.
std::vector<ExtractedPlaceholder> ExttractPlaceholders(std::string_view source);

// How an interpolated string gives identifiers.
struct InterpolatedStringOptions {
  // Random placeholders without an identifier get ten characters of "123456789" as "_id".
  bool SetRandomIDs = false;
  // Identifiers by prefixed key (type character and key, exactly as written) for placeholders
  // that are not random and have no identifier; null when there are none. Shared, never changed.
  std::shared_ptr<const std::map<std::string, std::string>> PlaceholderIDs;
};

// A text and its placeholders.
class XInterpolatedString {
 public:
  using Ref = std::shared_ptr<XInterpolatedString>;

  virtual ~XInterpolatedString() = default;

  // Every span's placeholder in text order, invalid ones and "%" ones included.
  virtual const std::vector<XPlaceholder::Ref>& Placeholders() const = 0;
  // The text, unchanged.
  virtual const std::string& Source() const = 0;
};

class InterpolatedString final : public XInterpolatedString {
 public:
  // Finds and parses the placeholders of `source` at once. Random identifiers come from the
  // process-wide generator. Use `NewInterpolatedString`.
  InterpolatedString(std::string_view source, InterpolatedStringOptions options);

  // XInterpolatedString
  const std::vector<XPlaceholder::Ref>& Placeholders() const override { return placeholders_; }
  const std::string& Source() const override { return source_; }

 private:
  void Parse();
  // A random identifier: ten characters of "123456789".
  std::string RandomID();

  InterpolatedStringOptions options_;
  randoms::Random rnd_;
  std::string source_;
  std::vector<XPlaceholder::Ref> placeholders_;
};

// The interpolated string of `source`; never fails: a placeholder that does not parse keeps its
// failure. The default options give no identifiers.
std::shared_ptr<InterpolatedString> NewInterpolatedString(std::string_view source,
                                                          InterpolatedStringOptions options = {});

}  // namespace corvantis::common::is

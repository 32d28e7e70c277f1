// Random values for template placeholders: flags, integers, decimals, texts and e-mail addresses,
// each shaped by a small settings record that users store with their templates.
//
// `Random` draws from the process-wide generator (generator.hpp) unless it is handed one. Every
// operation gives its value together with a failure, since some failures come with a stand-in value
// ("THIS_SHOULD_NOT_BE_USED" for texts) that callers of the template language may still see.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.hpp"
#include "randoms/generator.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::randoms {

// Bounds of a random number. `Type` is stored with the template but not read by the generators.
struct TemplateNumberSettings {
  std::int64_t Min = 0;
  std::int64_t Max = 0;
  std::string Type;

  // Reads a JSON object: keys present overwrite their field, null and absent keys leave it,
  // unknown keys are ignored. Fails on a non-object, a member of the wrong type or an integer
  // outside the 64-bit range.
  common::Failure UnmarshalJSON(std::string_view json);
};

// Shape of a random text: an exact `Length`, or one drawn from `MinLength` to `MaxLength`; the
// characters come from `Pool` (the default pool when empty); `Transform` "uppercase" or
// "lowercase" changes their case.
struct TemplateStringSettings {
  std::int64_t MinLength = 0;
  std::int64_t MaxLength = 0;
  std::int64_t Length = 0;
  std::string Pool;
  std::string Transform;

  // As `TemplateNumberSettings::UnmarshalJSON`.
  common::Failure UnmarshalJSON(std::string_view json);
};

// Domains of a random e-mail address; an empty list makes one from a company name and a top-level
// domain.
struct TemplateEmailSettings {
  std::vector<std::string> Domains;

  // As `TemplateNumberSettings::UnmarshalJSON`; a null list member is skipped.
  common::Failure UnmarshalJSON(std::string_view json);
};

// JSON objects with the keys min, max, type / minLength, maxLength, length, pool, transform /
// domains; a key is left out when its value is empty or zero.
void WriteJson(common::JsonWriter& w, const TemplateNumberSettings& settings);
void WriteJson(common::JsonWriter& w, const TemplateStringSettings& settings);
void WriteJson(common::JsonWriter& w, const TemplateEmailSettings& settings);

// A drawn value and the failure that came with it (empty when none).
template <class T>
struct Drawn {
  T value{};
  common::Failure failure;

  bool ok() const { return failure.IsNone(); }
};

// What a template asks of a random source.
class IRandom {
 public:
  virtual ~IRandom() = default;

  // True or false, each with probability one half.
  virtual bool Bool() = 0;
  // "<given name>@<domain>", lower-case, blanks of the name as "-"; the domain is one of
  // `Domains` or a company name joined to a top-level domain. On failure the text is empty.
  virtual Drawn<std::string> Email(const TemplateEmailSettings& settings) = 0;
  // A decimal from the integer part `Int(Min, Max - 1)` plus a fraction in [0, 1): so [Min, Max)
  // for 0 <= Min < Max, and exactly Min for Min == Max > 0. Bounds `Int` rejects give 0 without a
  // failure.
  virtual Drawn<double> Float(const TemplateNumberSettings& settings) = 0;
  // An integer from Min to Max, both included; Max 0 means "no upper bound" and both 0 any
  // non-negative 64-bit integer. Equal bounds give that value at once (a negative one too);
  // otherwise negative bounds and Min above a set Max fail (value 0).
  virtual Drawn<std::int64_t> Int(const TemplateNumberSettings& settings) = 0;
  // A text of `Length` characters, or of a length drawn from the bounds (5 to 10 for the minimum
  // and up to 100 for the maximum when unset), each picked uniformly from the pool's bytes. On
  // failure the text is "THIS_SHOULD_NOT_BE_USED".
  virtual Drawn<std::string> String(const TemplateStringSettings& settings) = 0;
};

// The system's random source. Made wherever it is needed; copies share the same generator.
class Random final : public IRandom {
 public:
  // Longest text `String` makes; a longer request fails rather than exhausting memory.
  static constexpr std::int64_t kMaxStringLength = 1 << 20;

  // Draws from the process-wide generator.
  Random() = default;
  // Draws from `generator`, which must outlive this object and is not locked (tests use this).
  explicit Random(Generator& generator) : generator_(&generator) {}

  // IRandom
  bool Bool() override;
  Drawn<std::string> Email(const TemplateEmailSettings& settings) override;
  Drawn<double> Float(const TemplateNumberSettings& settings) override;
  Drawn<std::int64_t> Int(const TemplateNumberSettings& settings) override;
  Drawn<std::string> String(const TemplateStringSettings& settings) override;

 private:
  std::uint64_t Word();
  // Uniform in [0, bound], both included.
  std::uint64_t Below(std::uint64_t bound);
  // Uniform in [0, 1).
  double Fraction();
  Drawn<std::int64_t> Int(std::int64_t min, std::int64_t max);

  Generator* generator_ = nullptr;
};

// The text pool used when a template gives none: a to z, then 1 to 9, then 0.
inline constexpr std::string_view kDefaultPool = "abcdefghijklmnopqrstuvwxyz1234567890";

// The text given in place of a value by a failed `String`.
inline constexpr std::string_view kNotToBeUsed = "THIS_SHOULD_NOT_BE_USED";

// English given names in byte order; five hold a blank between two words.
extern const std::array<std::string_view, 4946> FirstNames;
// Invented company names, each a valid domain label; some with hyphens, some lower-case.
extern const std::array<std::string_view, 75> CompanyNames;
// Top-level domains with their leading dot: two-letter country codes .ac to .zw in byte order,
// historic ones included, then 21 generic domains ending .edu, .gov, .mil.
extern const std::array<std::string_view, 273> TLDs;

}  // namespace corvantis::randoms

// Template random values: the settings records' JSON forms, and the draws of each kind.

#include "randoms/randoms.hpp"

#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "common/json-writer.hpp"

namespace corvantis::randoms {
namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
// Clears the top bit of a random word, so that the cast to a signed 64-bit integer can never be
// negative.
constexpr std::uint64_t kInt63Mask = static_cast<std::uint64_t>(kInt64Max);

// The members of each record, in order, as JSON reads and writes them.
template <class S>
  requires std::same_as<std::remove_const_t<S>, TemplateNumberSettings>
void VisitMembers(S& s, auto&& visit) {
  // This one list drives both `ReadRecord` and `WriteRecord`, so a member added here is read and
  // written alike, and its place sets the order of the output.
  visit("min", s.Min);
  visit("max", s.Max);
  visit("type", s.Type);
}
// The constraint strips const, so the same overload serves the writer's const record and the
// reader's mutable one.
template <class S>
  requires std::same_as<std::remove_const_t<S>, TemplateStringSettings>
void VisitMembers(S& s, auto&& visit) {
  visit("minLength", s.MinLength);
  visit("maxLength", s.MaxLength);
  visit("length", s.Length);
  visit("pool", s.Pool);
  visit("transform", s.Transform);
}
template <class S>
  requires std::same_as<std::remove_const_t<S>, TemplateEmailSettings>
void VisitMembers(S& s, auto&& visit) {
  visit("domains", s.Domains);
}

std::string JsonKindName(const nlohmann::json& value) {
  if (value.is_number()) return "number";
  return value.type_name();
}

// Where a member is read: "<record>.<key>" in messages.
struct Place {
  std::string_view record;
  std::string_view key;
};

// A text under "min" gives "json: cannot unmarshal string into field TemplateNumberSettings.min of
// type int64".
common::Failure WrongKind(const Place& place, const nlohmann::json& value, std::string_view want) {
  return common::Failure::New(common::Sprintf("json: cannot unmarshal %s into field %s.%s of type %s",
                                              JsonKindName(value), place.record, place.key, want));
}

// The unsigned test has to come first: the parser stores integers without a minus sign as
// unsigned, and `is_number_integer` accepts those too, so 9223372036854775808 would otherwise wrap
// to a negative number. Numbers the parser holds as floating point, such as 5.0, are refused.
common::Failure ReadValue(const Place& place, const nlohmann::json& value, std::int64_t& out) {
  if (value.is_number_unsigned()) {
    const auto unsigned_value = value.get<std::uint64_t>();
    if (unsigned_value > static_cast<std::uint64_t>(kInt64Max)) return WrongKind(place, value, "int64");
    out = static_cast<std::int64_t>(unsigned_value);
    return {};
  }
  if (!value.is_number_integer()) return WrongKind(place, value, "int64");
  out = value.get<std::int64_t>();
  return {};
}

common::Failure ReadValue(const Place& place, const nlohmann::json& value, std::string& out) {
  if (!value.is_string()) return WrongKind(place, value, "string");
  out = value.get<std::string>();
  return {};
}

common::Failure ReadValue(const Place& place, const nlohmann::json& value, std::vector<std::string>& out) {
  if (!value.is_array()) return WrongKind(place, value, "[]string");
  // Collected aside, so a bad element leaves the old list untouched. On success the whole list is
  // replaced: ["a",null,"b"] gives two entries and [] empties it.
  std::vector<std::string> texts;
  for (const auto& element : value) {
    if (element.is_null()) continue;
    if (!element.is_string()) return WrongKind(place, element, "string");
    texts.push_back(element.get<std::string>());
  }
  out = std::move(texts);
  return {};
}

template <class S>
common::Failure ReadRecord(std::string_view record, std::string_view json, S& settings) {
  // The last argument turns exceptions off; malformed text comes back as a discarded value
  // instead.
  auto document = nlohmann::json::parse(json, nullptr, false);
  if (document.is_discarded()) return common::Failure::New(common::Sprintf("json: invalid %s document", record));
  if (document.is_null()) return {};
  if (!document.is_object()) {
    return common::Failure::New(
        common::Sprintf("json: cannot unmarshal %s into a value of type %s", JsonKindName(document), record));
  }
  common::Failure failure;
  VisitMembers(settings, [&](std::string_view key, auto& field) {
    // The visit cannot be stopped midway, so after the first failure the remaining members are
    // passed over. Members read before it keep their new values: a failed read can leave the
    // record partly changed.
    if (failure) return;
    auto found = document.find(std::string(key));
    if (found == document.end() || found->is_null()) return;
    failure = ReadValue(Place{record, key}, *found, field);
  });
  return failure;
}

// The overload is picked by the member's type, so a member of a new type needs one here and a
// `ReadValue` as well.
bool IsZero(std::int64_t value) { return value == 0; }
bool IsZero(const std::string& value) { return value.empty(); }
bool IsZero(const std::vector<std::string>& value) { return value.empty(); }

// Writes the members that are not empty or zero, in the record's order.
template <class S>
void WriteRecord(common::JsonWriter& w, const S& settings) {
  w.BeginObject();
  VisitMembers(settings, [&](std::string_view key, const auto& field) {
    if (!IsZero(field)) common::WriteField(w, key, field);
  });
  w.EndObject();
}

// Changes ASCII letters only, whatever the locale; other bytes, those of multi-byte characters
// included, stay as they are.
void ChangeCase(std::string& text, bool upper) {
  for (auto& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

std::string Lower(std::string_view text) {
  std::string out(text);
  ChangeCase(out, false);
  return out;
}

Drawn<std::string> StringFailure(common::Failure failure) { return {std::string(kNotToBeUsed), std::move(failure)}; }

}  // namespace

common::Failure TemplateNumberSettings::UnmarshalJSON(std::string_view json) {
  return ReadRecord("TemplateNumberSettings", json, *this);
}
common::Failure TemplateStringSettings::UnmarshalJSON(std::string_view json) {
  return ReadRecord("TemplateStringSettings", json, *this);
}
common::Failure TemplateEmailSettings::UnmarshalJSON(std::string_view json) {
  return ReadRecord("TemplateEmailSettings", json, *this);
}

void WriteJson(common::JsonWriter& w, const TemplateNumberSettings& settings) { WriteRecord(w, settings); }
void WriteJson(common::JsonWriter& w, const TemplateStringSettings& settings) { WriteRecord(w, settings); }
void WriteJson(common::JsonWriter& w, const TemplateEmailSettings& settings) { WriteRecord(w, settings); }

std::uint64_t Random::Word() { return generator_ != nullptr ? (*generator_)() : ProcessWideWord(); }

std::uint64_t Random::Below(std::uint64_t bound) {
  // With this bound, `bound + 1` would wrap to 0 and the remainder below would divide by zero.
  if (bound == std::numeric_limits<std::uint64_t>::max()) return Word();
  const std::uint64_t span = bound + 1;
  // Words at or above the last whole multiple of span would favour the low results.
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % span;
  // For bound 9 the span is 10 and the limit 18446744073709551610, so the six words from there up
  // are drawn again. At least about half of all words pass for any bound, which keeps the loop
  // short.
  std::uint64_t word = Word();
  while (word >= limit) word = Word();
  return word % span;
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53; the largest
// result is 1 - 2^-53, never 1.
double Random::Fraction() { return static_cast<double>(Word() >> 11) * 0x1.0p-53; }

Drawn<std::int64_t> Random::Int(std::int64_t min, std::int64_t max) {
  if (min != 0) {
    // Tested before the sign checks, so Int(-5, -5) gives -5 while Int(-5, 10) fails.
    if (min == max) return {min, {}};
    if (max != 0 && max < min) {
      return {0, common::Failure::New(common::Sprintf(
                     "randoms.Int(): provided min: %d is greater than provided max: %d", min, max))};
    }
    if (min < 0) {
      return {0, common::Failure::New(
                     common::Sprintf("randoms.Int(): negative min is not supported. provided with %d", min))};
    }
  }
  // Only a zero min gets here with a negative max; a positive min has already failed as greater
  // than max.
  if (max < 0) {
    return {0, common::Failure::New(
                   common::Sprintf("randoms.Int(): negative max is not supported. provided with %d", max))};
  }
  if (min == 0 && max == 0) return {static_cast<std::int64_t>(Word() & kInt63Mask), {}};
  if (min == 0) {
    // The minimum is itself drawn, then the result is drawn from there to max, so results lean
    // towards max: Int(0, 1) gives 1 three times in four.
    min = static_cast<std::int64_t>(Below(static_cast<std::uint64_t>(max)));
  } else if (max == 0) {
    // min plus a non-negative draw, kept within the 64-bit range.
    max = min + static_cast<std::int64_t>(Below(static_cast<std::uint64_t>(kInt64Max - min)));
  }
  // 0 <= min <= max here, so the span fits unsigned arithmetic.
  const auto span = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
  return {static_cast<std::int64_t>(static_cast<std::uint64_t>(min) + Below(span)), {}};
}

Drawn<std::int64_t> Random::Int(const TemplateNumberSettings& settings) { return Int(settings.Min, settings.Max); }

Drawn<double> Random::Float(const TemplateNumberSettings& settings) {
  const std::int64_t min = settings.Min;
  const std::int64_t max = settings.Max;
  // Needed because the general path would ask for Int(5, 4) when both bounds are 5, and fail.
  if (min > 0 && min == max) return {static_cast<double>(min), {}};
  // From 0 to 1 the integer part is 0: Int(0, 0) would mean "any integer".
  if (min == 0 && max == 1) return {Fraction(), {}};
  // max - 1 would overflow; it lies below every bound Int accepts anyway.
  if (max == std::numeric_limits<std::int64_t>::min()) return {0, {}};
  // Min 2 and Max 5 draw an integer part from 2 to 4. Max 0 does not mean "no upper bound" here:
  // it becomes -1, which `Int` rejects for a Min of 0 or more, so the result is 0.
  auto whole = Int(min, max - 1);
  if (!whole.ok()) return {0, {}};
  return {static_cast<double>(whole.value) + Fraction(), {}};
}

Drawn<std::string> Random::String(const TemplateStringSettings& settings) {
  std::int64_t min_length = settings.MinLength;
  std::int64_t max_length = settings.MaxLength;
  std::int64_t length = settings.Length;
  if (length > 0 && (min_length != 0 || max_length != 0)) {
    return StringFailure(common::Failure::New(
        common::Sprintf("randoms.String(): provided with both length: %d and min: %d and/or max: %d length", length,
                        min_length, max_length)));
  }
  // With nothing set, the minimum may come out as 7, the maximum is then drawn from 7 to 100, say
  // 40, and the length from 7 to 40. A MinLength above 100 without a MaxLength fails, since 100 is
  // the ceiling of that draw.
  if (length == 0) {
    if (min_length == 0) {
      auto drawn = max_length != 0 ? Int(0, max_length) : Int(5, 10);
      if (!drawn.ok()) return StringFailure(drawn.failure);
      min_length = drawn.value;
    }
    if (max_length == 0) {
      auto drawn = Int(min_length, 100);
      if (!drawn.ok()) return StringFailure(drawn.failure);
      max_length = drawn.value;
    }
    auto drawn = Int(min_length, max_length);
    if (!drawn.ok()) return StringFailure(drawn.failure);
    length = drawn.value;
  }
  // Checked after the draws and before memory is reserved, so it covers given and drawn lengths
  // alike; a large MaxLength may pass or fail depending on the draw.
  if (length > kMaxStringLength) {
    return StringFailure(common::Failure::New(common::Sprintf(
        "randoms.String(): length %d is above the limit of %d", length, kMaxStringLength)));
  }
  const std::string_view pool = settings.Pool.empty() ? kDefaultPool : std::string_view(settings.Pool);
  std::string text;
  // A negative length yields an empty text; cast to an unsigned size, it would ask for an enormous
  // reservation.
  if (length > 0) text.reserve(static_cast<std::size_t>(length));
  for (std::int64_t char_idx = 0; char_idx < length; ++char_idx) {
    // Positions count from 1 because a minimum of 0 would start the two-step draw of `Int` and
    // favour the end of the pool. A byte that occurs twice in the pool is twice as likely.
    auto position = Int(1, static_cast<std::int64_t>(pool.size()));
    if (!position.ok()) return StringFailure(position.failure);
    text.push_back(pool[static_cast<std::size_t>(position.value - 1)]);
  }
  if (settings.Transform == "uppercase") ChangeCase(text, true);
  if (settings.Transform == "lowercase") ChangeCase(text, false);
  return {std::move(text), {}};
}

Drawn<std::string> Random::Email(const TemplateEmailSettings& settings) {
  std::string domain;
  if (!settings.Domains.empty()) {
    // The list must not be empty here, as its size less one would wrap. The chosen domain keeps
    // its stored case.
    domain = settings.Domains[Below(settings.Domains.size() - 1)];
  } else {
    // The top-level domain brings its own dot: "Blue-Harrow" and ".com" give "blue-harrow.com".
    domain = Lower(CompanyNames[Below(CompanyNames.size() - 1)]) + Lower(TLDs[Below(TLDs.size() - 1)]);
  }
  std::string local = Lower(FirstNames[Below(FirstNames.size() - 1)]);
  for (auto& c : local) {
    if (c == ' ') c = '-';
  }
  return {local + "@" + domain, {}};
}

// The fraction is below one half exactly when the word's top bit is clear, so both answers are
// equally likely.
bool Random::Bool() { return Fraction() < 0.5; }

}  // namespace corvantis::randoms

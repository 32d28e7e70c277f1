// Placeholder options: the parse of the comma-separated items, typed reads of values, and `Set`.

#include "common/is/placeholder-options.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

#include "common/string.hpp"
#include "common/unicode.hpp"
#include "types/id.hpp"

namespace corvantis::common::is {
namespace {

// Every value, made together on first use; a base comes before the values over it.
struct OptionErrors {
  Failure PlaceholderOptionError = Failure::New("ERR_PLACEHOLDER_OPTION_ERROR");
  // Members are built in the order they are declared. This line wraps the value above it through
  // "%w", so moving it higher would wrap a Failure that does not exist yet.
  Failure PlaceholderOptionEmptyRaw = Errorf("%w: empty raw option was provided", PlaceholderOptionError);
  Failure XPlaceholderOptions = Failure::New("XPlaceholderOptions");
  Failure XPlaceholderOptionsSet = Failure::New("XPlaceholderOptionsSet");
  Failure XPlaceholderOptionsSetID = Failure::New("XPlaceholderOptionsSetID");
  Failure XPlaceholderOptionsDuplicateOption = Failure::New("ErrXPlaceholderOptionsDuplicateOption");
  Failure XPlaceholderOptionsDuplicateID = Failure::New("ErrXPlaceholderOptionsDuplicateID");
};

const OptionErrors& Values() {
  // Being local to the function, the table is built by the first caller, even one that runs during
  // static initialization elsewhere, and the language makes that first build happen once across
  // threads.
  static const OptionErrors values;
  return values;
}

// Only `text` is folded, so `lower` must already be in lower case: a capital in it would never
// match. The folding is plain ASCII arithmetic and does not depend on the locale.
bool EqualsIgnoreAsciiCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t idx = 0; idx < text.size(); ++idx) {
    char c = text[idx];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[idx]) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal integer with an optional sign; std::from_chars alone takes no "+".
std::optional<std::int64_t> ParseInt(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // A digit must follow the "+". Without this check "+-5" would lose its "+" and std::from_chars
    // would read the rest as -5.
    if (text.empty() || !IsDigit(text.front())) return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The error code covers a text with no number and one outside 64 bits; the end position covers
  // leftovers, so "12a" and "1.5" are refused instead of read as 12 and 1.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// True when a decimal text that std::from_chars found out of range is below the smallest double
// (so it reads as zero) rather than above the largest. `digits` is the unsigned text.
bool IsBelowRange(std::string_view digits) {
  const std::size_t exp_at = digits.find_first_of("eE");
  const std::string_view mantissa = digits.substr(0, exp_at);
  std::int64_t exponent = 0;
  if (exp_at != std::string_view::npos) {
    std::string_view exp_text = digits.substr(exp_at + 1);
    const bool negative = !exp_text.empty() && exp_text.front() == '-';
    if (!exp_text.empty() && (exp_text.front() == '-' || exp_text.front() == '+')) exp_text.remove_prefix(1);
    // A huge exponent only has to keep its sign.
    for (char c : exp_text) {
      // Digits stop being added once the value reaches 1'000'000'000, so it stays under ten
      // billion and cannot overflow 64 bits however long the exponent is.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (c - '0');
    }
    if (negative) exponent = -exponent;
  }
  // Without a "." the point counts as standing after the last digit, at the end of the mantissa.
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_not_of("0.");
  if (first == std::string_view::npos) return true;
  // Gives the power of ten of the first non-zero digit, roughly; only the sign of the sum matters,
  // as the caller knows the number is out of range. "123e-400" gives 3 - 400 = -397, below the
  // range. "0.001e400" has its point at 1 and its first digit at 4, so it gives -3 + 400 = 397,
  // above it.
  const auto magnitude = first < point ? static_cast<std::int64_t>(point - first)
                                       : -static_cast<std::int64_t>(first - point);
  return magnitude + exponent < 0;
}

// A floating-point text: an optional sign, then a decimal number, a hexadecimal one with a "p"
// exponent, "inf" or "infinity", or (unsigned) "nan", letters in any case. Too large fails; too
// small reads as zero.
std::optional<double> ParseFloat(std::string_view text) {
  // Tested before the sign is removed, so a signed "nan" goes on to the first-character check
  // below and is refused there.
  if (EqualsIgnoreAsciiCase(text, "nan")) return std::numeric_limits<double>::quiet_NaN();
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (EqualsIgnoreAsciiCase(text, "inf") || EqualsIgnoreAsciiCase(text, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  auto format = std::chars_format::general;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // std::from_chars takes hexadecimal digits without their "0x"; left in place, it would read
    // the "0" and stop at the "x". A bare "0x" is too short for this branch and fails as a decimal
    // with a leftover.
    text.remove_prefix(2);
    if (text.find_first_of("pP") == std::string_view::npos) return std::nullopt;
    format = std::chars_format::hex;
  }
  // Anything std::from_chars reads specially (a sign, "inf", "nan") is no number here.
  if (text.empty() || !(IsDigit(text.front()) || text.front() == '.' ||
                        (format == std::chars_format::hex && std::isxdigit(static_cast<unsigned char>(text.front()))))) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, format);
  // Checked before the error code because an out-of-range number still reports where it ends. It
  // also ensures that IsBelowRange gets a complete number, whose exponent holds nothing but digits
  // after its sign.
  if (end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // "1e-400" becomes zero here while "1e400" gives no number. A hexadecimal number out of range
    // gives none in either direction.
    if (format != std::chars_format::general || !IsBelowRange(text)) return std::nullopt;
    value = 0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

bool IsTrue(std::string_view value) { return common::ToLower(value) == "true"; }

Err::Ref SetErr() { return E(ErrXPlaceholderOptions(), ErrXPlaceholderOptionsSet()); }

}  // namespace

const Failure& ErrPlaceholderOptionError() { return Values().PlaceholderOptionError; }
const Failure& ErrPlaceholderOptionEmptyRaw() { return Values().PlaceholderOptionEmptyRaw; }
const Failure& ErrXPlaceholderOptions() { return Values().XPlaceholderOptions; }
const Failure& ErrXPlaceholderOptionsSet() { return Values().XPlaceholderOptionsSet; }
const Failure& ErrXPlaceholderOptionsSetID() { return Values().XPlaceholderOptionsSetID; }
const Failure& ErrXPlaceholderOptionsDuplicateOption() { return Values().XPlaceholderOptionsDuplicateOption; }
const Failure& ErrXPlaceholderOptionsDuplicateID() { return Values().XPlaceholderOptionsDuplicateID; }

// The "%" itself is not escaped: "a:b,c" becomes "a%3Ab%2Cc", and a text already in that form
// passes through unchanged.
std::string Encode(std::string_view text) { return ReplaceAll(ReplaceAll(text, ":", "%3A"), ",", "%2C"); }

std::string Decode(std::string_view text) { return ReplaceAll(ReplaceAll(text, "%3A", ":"), "%2C", ","); }

// PlaceholderOption

Result<std::shared_ptr<PlaceholderOption>> NewPlaceholderOption(std::string_view raw) {
  auto option = std::make_shared<PlaceholderOption>();
  if (Failure failure = option->Init(raw)) return failure;
  return option;
}

Failure PlaceholderOption::Init(std::string_view raw) {
  // Only `Raw()` gets the trimmed text. Parse sees the item as given, so a text of blanks alone is
  // not empty: it succeeds, with a name that reads as empty.
  raw_ = std::string(TrimBlanks(raw));
  return Parse(raw);
}

Failure PlaceholderOption::Parse(std::string_view raw) {
  if (raw.empty()) return ErrPlaceholderOptionEmptyRaw();
  // The last ":" separates, so "a:b:c" has the name "a:b" and the value "c".
  const std::size_t colon = raw.rfind(':');
  if (colon == std::string_view::npos) {
    name_ = std::string(raw);
    value_.clear();
  } else {
    name_ = std::string(raw.substr(0, colon));
    value_ = std::string(raw.substr(colon + 1));
  }
  return Failure();
}

// Resolved again on each call, so lookups compare the decoded form: an item written "a%3Ab" is
// found under "a:b".
std::string PlaceholderOption::Name() const { return std::string(TrimBlanks(Decode(name_))); }

std::string PlaceholderOption::Value() const { return std::string(TrimBlanks(Decode(value_))); }

bool PlaceholderOption::HasValue() const { return !Value().empty(); }

bool PlaceholderOption::Boolean() const {
  const std::string value = Value();
  // A bare name acts as a switch that is on: "flag" and "flag:" are both true, though Int and
  // Float read them as 0.
  if (value.empty() || value == "1") return true;
  if (value == "0") return false;
  return IsTrue(value);
}

std::int64_t PlaceholderOption::Int() const {
  const std::string value = Value();
  if (const auto number = ParseInt(value)) return *number;
  return IsTrue(value) ? 1 : 0;
}

double PlaceholderOption::Float() const {
  const std::string value = Value();
  if (const auto number = ParseFloat(value)) return *number;
  return IsTrue(value) ? 1 : 0;
}

std::string PlaceholderOption::ID() const {
  const std::string value = Value();
  if (value.empty()) return "0";
  auto raw = types::DecodeID(value);
  if (!raw) return "0";
  return std::move(raw).value();
}

// PlaceholderOptions

Result<std::shared_ptr<PlaceholderOptions>> NewPlaceholderOptions(std::string_view raw) {
  auto options = std::make_shared<PlaceholderOptions>();
  if (Failure failure = options->Init(raw)) return failure;
  return options;
}

Failure PlaceholderOptions::Init(std::string_view raw) {
  raw_ = std::string(TrimBlanks(raw));
  // Unlike a single option, the list is parsed from the trimmed text, so a text of blanks alone
  // gives an empty list.
  return Parse(raw_);
}

Failure PlaceholderOptions::Parse(std::string_view raw) {
  options_.clear();
  if (raw.empty()) return Failure();
  std::size_t start = 0;
  // The "<=" allows one last piece that starts at the very end, as after a trailing comma, where
  // substr is still valid and gives an empty view. For "a,b" the pieces start at 0 and 2, then
  // start becomes 4, past the size of 3, and the loop ends.
  while (start <= raw.size()) {
    std::size_t comma = raw.find(',', start);
    if (comma == std::string_view::npos) comma = raw.size();
    const std::string_view piece = TrimBlanks(raw.substr(start, comma - start));
    start = comma + 1;
    // "a,,b" and a trailing comma leave empty pieces; NewPlaceholderOption would refuse them and
    // fail the whole list.
    if (piece.empty()) continue;
    auto option = NewPlaceholderOption(piece);
    if (!option) return option.error();
    options_.push_back(std::move(option).value());
  }
  return Failure();
}

XPlaceholderOption::Ref PlaceholderOptions::Last(std::string_view name) const {
  // Searched from the back so that the latest of several equal names wins, including one that Set
  // has appended.
  for (auto it = options_.rbegin(); it != options_.rend(); ++it) {
    if ((*it)->Name() == name) return *it;
  }
  return nullptr;
}

XPlaceholderOption::Ref PlaceholderOptions::Get(std::string_view name) const {
  // Has must be asked whether an option is present: for a missing "flag" the option made below has
  // no value, and its Boolean() is true.
  if (auto found = Last(name)) return found;
  auto made = NewPlaceholderOption(name);
  if (!made) return nullptr;
  return std::move(made).value();
}

std::vector<XPlaceholderOption::Ref> PlaceholderOptions::GetMany(std::string_view name) const {
  std::vector<XPlaceholderOption::Ref> found;
  for (const auto& option : options_) {
    // The pointers are shared with the list. If Set later replaces an option, a caller's vector
    // still holds the old one.
    if (option->Name() == name) found.push_back(option);
  }
  return found;
}

bool PlaceholderOptions::Has(std::string_view name) const { return Last(name) != nullptr; }

bool PlaceholderOptions::HasID() const {
  const auto id = Last(kIDOption);
  return id != nullptr && id->HasValue();
}

std::string PlaceholderOptions::ID() const { return HasID() ? Last(kIDOption)->Value() : std::string(); }

Err::Ref PlaceholderOptions::Set(std::string_view name, std::string_view value, bool overwrite) {
  Err::Ref err = SetErr();
  const std::size_t count = GetMany(name).size();
  const bool found = count > 0;
  const bool many = count > 1;
  // With several options of the name, `overwrite` plays no part: the new one is appended and wins
  // because lookups take the last. "_id:a,_id:b" set to "c" then has the ID "c".
  if (found && !overwrite && !many) {
    return err->SetMetadata("id", name)->SetMetadata("value", value)->Wrap(ErrXPlaceholderOptionsDuplicateOption());
  }
  std::string text(name);
  text += ':';
  text += value;
  auto made = NewPlaceholderOption(text);
  if (!made) return err->Wrap(made.error());
  XPlaceholderOption::Ref option = std::move(made).value();
  if (!found || many) {
    options_.push_back(std::move(option));
    return nullptr;
  }
  // The name is read back from the parsed option because the joined text is split at its last ":".
  // Name "a" with value "x:y" gives "a:x:y", hence the name "a:x". A value passed through Encode
  // holds no ":" and keeps its name.
  const std::string new_name = option->Name();
  bool replaced = false;
  for (auto& existing : options_) {
    if (existing->Name() == new_name) {
      // Copied, not moved: the loop goes on, and a second match would otherwise receive a null
      // pointer.
      existing = option;
      replaced = true;
    }
  }
  if (!replaced) {
    return err->UnexpectedError(
        Failure::New(Sprintf("could not find existing version of `%s` option", new_name)));
  }
  return nullptr;
}

Err::Ref PlaceholderOptions::SetID(std::string_view id, bool overwrite) {
  Err::Ref err = E(ErrXPlaceholderOptions(), ErrXPlaceholderOptionsSetID());
  // An "_id" without a value still counts as an existing option here, although HasID() is false
  // for it. Giving such a placeholder an identifier therefore needs `overwrite`, which
  // InterpolatedString passes.
  Err::Ref set = Set(kIDOption, id, overwrite);
  if (set == nullptr) return nullptr;
  return err->Wrap(ErrXPlaceholderOptionsDuplicateID(), set);
}

}  // namespace corvantis::common::is

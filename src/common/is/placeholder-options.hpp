// The options of a placeholder: the text after the first "=" inside its braces, a comma-separated
// list of items, each a name or a name and a value joined by ":" ("{{key=_id:abc,flag}}").
//
// Values hold ":" and "," only escaped as "%3A" and "%2C" (`Encode`, `Decode`). "Blank" here is
// the space character alone: tabs and line breaks are never trimmed. An options record is parsed
// once; `Set` and `SetID` change its list afterwards, never its raw text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/err.hpp"
#include "common/failure.hpp"
#include "common/result.hpp"

namespace corvantis::common::is {

// The name of the identifier option. Its value is an identifier in public text form, or ten
// digits for a random placeholder.
inline constexpr std::string_view kIDOption = "_id";

// One item of an options text.
class XPlaceholderOption {
 public:
  using Ref = std::shared_ptr<XPlaceholderOption>;

  virtual ~XPlaceholderOption() = default;

  // An empty `Value()` and "1" are true, "0" is false; any other value is true only when its
  // lower-cased form is "true".
  virtual bool Boolean() const = 0;
  // `Value()` as a decimal or hexadecimal floating-point number (optional sign, "inf", "nan");
  // when it is none, 1 for a lower-cased "true", else 0. Independent of the locale.
  virtual double Float() const = 0;
  // True when `Value()` is not empty.
  virtual bool HasValue() const = 0;
  // The raw identifier `types::DecodeID` makes of `Value()`; "0" when the value is empty or does
  // not decode.
  virtual std::string ID() const = 0;
  // `Value()` as a decimal 64-bit integer with an optional "+" or "-"; when it is none (or out of
  // range), 1 for a lower-cased "true", else 0. Independent of the locale.
  virtual std::int64_t Int() const = 0;
  // The part before the item's last ":" (the whole item without one), escapes resolved, then
  // trimmed of blanks.
  virtual std::string Name() const = 0;
  // The item trimmed of blanks.
  virtual const std::string& Raw() const = 0;
  // The part after the item's last ":" (empty without one), escapes resolved, then trimmed.
  virtual std::string Value() const = 0;
};

// The parsed options of one placeholder, in text order; later additions come last.
class XPlaceholderOptions {
 public:
  using Ref = std::shared_ptr<XPlaceholderOptions>;

  virtual ~XPlaceholderOptions() = default;

  // The last option whose `Name()` is `name` (exact); without one, a new option of that name and
  // no value, not added to the list. Null only for the empty name when no option has it.
  virtual XPlaceholderOption::Ref Get(std::string_view name) const = 0;
  // Every option whose `Name()` is `name`, in list order.
  virtual std::vector<XPlaceholderOption::Ref> GetMany(std::string_view name) const = 0;
  virtual bool Has(std::string_view name) const = 0;
  // True when the last "_id" option has a value (an earlier one with a value does not count).
  virtual bool HasID() const = 0;
  // `Value()` of the last "_id" option when `HasID()`, else empty: the identifier as written,
  // not decoded.
  virtual std::string ID() const = 0;
  // The options text trimmed of blanks, as parsed.
  virtual const std::string& Raw() const = 0;
  // Adds the option "<name>:<value>" (the value is not escaped): appended when no option has that
  // name or when several have it; with exactly one, it fails (level ERROR, metadata "id" and
  // "value") unless `overwrite` is set, in which case it replaces the options of the new option's
  // name. A value holding ":" makes that name differ from `name`; nothing is replaced and it
  // fails with level UNEXPECTED_ERROR. On failure the list is unchanged. Null on success.
  virtual Err::Ref Set(std::string_view name, std::string_view value, bool overwrite) = 0;
  // `Set` of "_id"; its failure comes back wrapped with the SetID markers. Null on success.
  virtual Err::Ref SetID(std::string_view id, bool overwrite) = 0;
};

class PlaceholderOption final : public XPlaceholderOption {
 public:
  // Use `NewPlaceholderOption`.
  PlaceholderOption() = default;

  // XPlaceholderOption
  bool Boolean() const override;
  double Float() const override;
  bool HasValue() const override;
  std::string ID() const override;
  std::int64_t Int() const override;
  std::string Name() const override;
  const std::string& Raw() const override { return raw_; }
  std::string Value() const override;

 private:
  friend Result<std::shared_ptr<PlaceholderOption>> NewPlaceholderOption(std::string_view raw);
  Failure Init(std::string_view raw);
  Failure Parse(std::string_view raw);

  std::string raw_;
  // As written: escapes and blanks are resolved when read.
  std::string name_;
  std::string value_;
};

class PlaceholderOptions final : public XPlaceholderOptions {
 public:
  // Use `NewPlaceholderOptions`.
  PlaceholderOptions() = default;

  // XPlaceholderOptions
  XPlaceholderOption::Ref Get(std::string_view name) const override;
  std::vector<XPlaceholderOption::Ref> GetMany(std::string_view name) const override;
  bool Has(std::string_view name) const override;
  bool HasID() const override;
  std::string ID() const override;
  const std::string& Raw() const override { return raw_; }
  Err::Ref Set(std::string_view name, std::string_view value, bool overwrite) override;
  Err::Ref SetID(std::string_view id, bool overwrite) override;

 private:
  friend Result<std::shared_ptr<PlaceholderOptions>> NewPlaceholderOptions(std::string_view raw);
  Failure Init(std::string_view raw);
  Failure Parse(std::string_view raw);
  // The last option named `name`, or null.
  XPlaceholderOption::Ref Last(std::string_view name) const;

  std::string raw_;
  std::vector<XPlaceholderOption::Ref> options_;
};

// One option of the item `raw`; fails with `ErrPlaceholderOptionEmptyRaw` for the empty text.
Result<std::shared_ptr<PlaceholderOption>> NewPlaceholderOption(std::string_view raw);
// The options of an options text: split at every ",", pieces trimmed of blanks, empty pieces
// skipped. Never fails in practice (no piece that reaches an option is empty).
Result<std::shared_ptr<PlaceholderOptions>> NewPlaceholderOptions(std::string_view raw);

// Every ":" as "%3A", then every "," as "%2C".
std::string Encode(std::string_view text);
// Every "%3A" as ":", then every "%2C" as ","; lower-case escapes stay as written.
std::string Decode(std::string_view text);

// Error values, made once on first use. Each value over a base wraps it: `Is` finds both.
// "ERR_PLACEHOLDER_OPTION_ERROR".
const Failure& ErrPlaceholderOptionError();
// "ERR_PLACEHOLDER_OPTION_ERROR: empty raw option was provided".
const Failure& ErrPlaceholderOptionEmptyRaw();
// Markers whose texts are their names, except that the first three drop the "Err".
const Failure& ErrXPlaceholderOptions();
const Failure& ErrXPlaceholderOptionsSet();
const Failure& ErrXPlaceholderOptionsSetID();
const Failure& ErrXPlaceholderOptionsDuplicateOption();
const Failure& ErrXPlaceholderOptionsDuplicateID();

}  // namespace corvantis::common::is

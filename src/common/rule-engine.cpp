// The rule engine: the parse of rule texts, the checks of values, and the walk of records.

#include "common/rule-engine.hpp"

#include <charconv>
#include <exception>
#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>

#include "common/string.hpp"
#include "common/unicode.hpp"

namespace corvantis::common {
namespace {

// Parses comma-separated rule texts, checks values against them and walks a record with the
// records and lists inside it. Walking and describing call each other: a record hands its fields
// to the walker, which parses each field's rules anew, applies them from left to right and then
// enters the records it finds. Two outcomes are kept apart throughout: a value that breaks a rule
// becomes a field failure and the walk goes on, while a wrong rule text or a rule that does not
// fit its value is a misuse, which ends the walk and replaces the failures collected so far.
enum class RuleKind { kOmitEmpty, kRequired, kDive, kMax, kMin, kOneOf, kCustom };

// One parsed rule: "max=5" gives tag "max" and param "5". The texts are copies, so the rule does
// not depend on the text it was parsed from.
struct Rule {
  RuleKind kind;
  std::string tag;
  std::string param;
  // Set for `kCustom` rules only. It points into the engine's own table, so parsed rules must not
  // outlive the engine.
  const RuleCheck* custom = nullptr;
};

struct Rules {
  bool skip = false;  // "-": the field is not checked
  std::vector<Rule> items;
};

// The whole of `text` as a number of type `T` (decimal, an optional sign); none otherwise.
template <class T>
std::optional<T> ParseNumber(std::string_view text) {
  // `from_chars` takes a leading minus for signed types but never a plus, so the plus is removed
  // first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number followed by anything else is refused, as are empty and out-of-range texts: for "12a"
  // the parse stops before the "a", short of the end.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if constexpr (std::is_floating_point_v<T>) {
    // `from_chars` reads "inf" and "nan" as floating-point numbers; neither can serve as a bound.
    if (!std::isfinite(value)) return std::nullopt;
  }
  return value;
}

std::optional<std::int64_t> ParseInt(std::string_view text) { return ParseNumber<std::int64_t>(text); }
std::optional<std::uint64_t> ParseUint(std::string_view text) { return ParseNumber<std::uint64_t>(text); }
std::optional<double> ParseFloat(std::string_view text) { return ParseNumber<double>(text); }

// The values of a oneof parameter: blank-separated words, or texts in single quotes.
std::vector<std::string> OneOfValues(std::string_view param) {
  // "red 'dark blue'" gives the two values "red" and "dark blue", and '' gives one empty value.
  std::vector<std::string> values;
  std::size_t pos = 0;
  while (pos < param.size()) {
    if (param[pos] == ' ') {
      ++pos;
      continue;
    }
    if (param[pos] == '\'') {
      const std::size_t close = param.find('\'', pos + 1);
      // A quote that is never closed is treated as an ordinary character: "'a b" falls through to
      // the word branch and gives "'a" and "b".
      if (close != std::string_view::npos) {
        values.emplace_back(param.substr(pos + 1, close - pos - 1));
        pos = close + 1;
        continue;
      }
    }
    std::size_t end = param.find(' ', pos);
    if (end == std::string_view::npos) end = param.size();
    values.emplace_back(param.substr(pos, end - pos));
    pos = end;
  }
  return values;
}

// Counts decoded characters rather than bytes, so that "é", two bytes in UTF-8, uses up one of the
// characters `max` allows.
std::size_t CountCharacters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += DecodeRune(text, pos).size) ++count;
  return count;
}

// Builds the failure for a mistake in the rules or their use; a value that merely breaks a rule is
// reported through `FieldFailure` instead.
Failure Misuse(std::string_view format, const std::vector<FormatArg>& args) {
  return Failure::New("validator: " + FormatText(format, args));
}

// `cause` with the place it happened added to its text; `Is` still finds the cause.
Failure Located(const Failure& cause, std::string_view preposition, std::string_view where) {
  return Failure::Wrapping(Sprintf("%s %s '%s'", cause.Text(), preposition, where), {cause});
}

Result<Rules> ParseRules(const RuleEngine& engine, std::string_view text) {
  Rules rules;
  // No rules is not the same as "-": a field with an empty text is still descended into when it
  // holds a record, while "-" keeps the walker out altogether.
  if (text.empty()) return rules;
  if (text == "-") {
    rules.skip = true;
    return rules;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view part =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // Only the first equals sign splits, so a parameter may itself hold one. Without any, `substr`
    // up to `npos` makes the whole part the tag.
    const std::size_t equals = part.find('=');
    const std::string_view tag = part.substr(0, equals);
    const bool has_param = equals != std::string_view::npos;
    // Also catches a trailing or doubled comma: "required," leaves an empty last part.
    if (tag.empty()) return Misuse("empty rule in '%s'", {text});
    if (part.find('|') != std::string_view::npos) {
      return Misuse("alternatives are not supported: '%s' in '%s'", {part, text});
    }
    Rule rule{RuleKind::kCustom, std::string(tag), std::string()};
    // The escapes are replaced only after the split at commas and the test for "|", so
    // "oneof=a0x2Cb" stays one rule with the single value "a,b".
    if (has_param) rule.param = ReplaceAll(ReplaceAll(std::string(part.substr(equals + 1)), "0x2C", ","), "0x7C", "|");
    // These words steer the walk itself, so they are matched before custom rules; `RegisterRule`
    // refuses them as tags.
    if (tag == "omitempty" || tag == "dive" || tag == "required" || tag == "-") {
      if (has_param) return Misuse("rule '%s' takes no parameter in '%s'", {tag, text});
      if (tag == "-") return Misuse("'-' must stand alone in '%s'", {text});
      rule.kind = tag == "omitempty" ? RuleKind::kOmitEmpty : tag == "dive" ? RuleKind::kDive : RuleKind::kRequired;
    } else if ((rule.custom = engine.CustomRule(tag)) != nullptr) {
      rule.kind = RuleKind::kCustom;
    } else if (tag == "max" || tag == "min") {
      // The kind of the value is not known yet, so any finite number passes here. `CheckBound`
      // parses the parameter again for the actual kind: "max=1.5" is accepted now, but is a misuse
      // on a text.
      if (!has_param || !ParseFloat(rule.param)) return Misuse("rule '%s' needs a number in '%s'", {tag, text});
      rule.kind = tag == "max" ? RuleKind::kMax : RuleKind::kMin;
    } else if (tag == "oneof") {
      if (OneOfValues(rule.param).empty()) return Misuse("rule 'oneof' needs values in '%s'", {text});
      rule.kind = RuleKind::kOneOf;
    } else {
      return Misuse("unknown rule '%s' in '%s'", {tag, text});
    }
    rules.items.push_back(std::move(rule));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return rules;
}

// True when the value is there as `required` and `omitempty` mean it: a present reference always
// is, whatever it refers to.
bool HasValue(const ValueRef& value, const ValueRef& resolved) {
  // A pointer to an empty text therefore satisfies `required`, while an empty text held directly
  // does not. A pointer to a null pointer counts as missing, since `resolved` follows the whole
  // chain.
  if (value.kind() == ValueRef::Kind::kReference) return !resolved.IsAbsent();
  switch (resolved.kind()) {
    case ValueRef::Kind::kAbsent:
    case ValueRef::Kind::kReference:
      return false;
    case ValueRef::Kind::kText:
      return !resolved.Text().empty();
    case ValueRef::Kind::kInt:
      return resolved.Int() != 0;
    case ValueRef::Kind::kUint:
      return resolved.Uint() != 0;
    case ValueRef::Kind::kFloat:
      return resolved.Float() != 0;
    case ValueRef::Kind::kBool:
      return resolved.Bool();
    case ValueRef::Kind::kTime:
      return !resolved.IsZeroTime();
    case ValueRef::Kind::kList:
      return resolved.Size() > 0;
    case ValueRef::Kind::kRecord:
      return true;
  }
  return false;
}

// max / min: true when the value is within the bound; the failure for a value or parameter the
// rule cannot compare.
Result<bool> CheckBound(const Rule& rule, const ValueRef& value) {
  const bool is_max = rule.kind == RuleKind::kMax;
  // Both bounds are inclusive: a text of 3 characters passes "max=3" and "min=3". A NaN value
  // fails either one, because its comparisons are false.
  const auto within = [is_max](auto have, auto bound) { return is_max ? have <= bound : have >= bound; };
  const auto kind = value.kind();
  if (kind == ValueRef::Kind::kText || kind == ValueRef::Kind::kList || kind == ValueRef::Kind::kInt) {
    const auto bound = ParseInt(rule.param);
    if (!bound) return Misuse("rule '%s' needs an integer, not '%s', for %s", {rule.tag, rule.param, value.KindName()});
    if (kind == ValueRef::Kind::kInt) return within(value.Int(), *bound);
    const std::size_t have = kind == ValueRef::Kind::kText ? CountCharacters(value.Text()) : value.Size();
    // A length is never below zero, so "max=-1" fails and "min=-1" passes for every text or list.
    // This must be settled before the cast below, which would turn -1 into the largest unsigned
    // number.
    if (*bound < 0) return !is_max;
    return within(static_cast<std::uint64_t>(have), static_cast<std::uint64_t>(*bound));
  }
  if (kind == ValueRef::Kind::kUint) {
    const auto bound = ParseUint(rule.param);
    if (!bound) return Misuse("rule '%s' needs an unsigned integer, not '%s'", {rule.tag, rule.param});
    return within(value.Uint(), *bound);
  }
  if (kind == ValueRef::Kind::kFloat) {
    const auto bound = ParseFloat(rule.param);
    if (!bound) return Misuse("rule '%s' needs a number, not '%s'", {rule.tag, rule.param});
    return within(value.Float(), *bound);
  }
  return Misuse("rule '%s' cannot check %s", {rule.tag, value.KindName()});
}

Result<bool> CheckOneOf(const Rule& rule, const ValueRef& value) {
  // Texts must equal a candidate exactly, including case. Numbers are compared as numbers, so the
  // candidate "007" matches the integer 7.
  const auto values = OneOfValues(rule.param);
  switch (value.kind()) {
    case ValueRef::Kind::kText: {
      const std::string text = value.Text();
      for (const auto& candidate : values) {
        if (candidate == text) return true;
      }
      return false;
    }
    case ValueRef::Kind::kInt:
    case ValueRef::Kind::kUint: {
      const bool is_signed = value.kind() == ValueRef::Kind::kInt;
      for (const auto& candidate : values) {
        if (is_signed) {
          const auto number = ParseInt(candidate);
          // Candidates are parsed only until one matches: with "oneof=1 x", the value 1 passes and
          // the value 2 reaches "x" and gives a misuse.
          if (!number) return Misuse("rule 'oneof' needs integers, not '%s'", {candidate});
          if (*number == value.Int()) return true;
        } else {
          const auto number = ParseUint(candidate);
          if (!number) return Misuse("rule 'oneof' needs unsigned integers, not '%s'", {candidate});
          if (*number == value.Uint()) return true;
        }
      }
      return false;
    }
    default:
      return Misuse("rule 'oneof' cannot check %s", {value.KindName()});
  }
}

// Walks one value: applies rule texts to fields, descends records and dives into lists, and
// collects the broken rules. The first misuse stops the walk.
class Walker final : public RecordFields {
 public:
  Walker(const RuleEngine& engine, FieldFailures& out) : engine_(engine), out_(out) {}

  const Failure& misuse() const { return misuse_; }

  // The fields of `record`, under the namespace `ns` (empty at the top: the record's type name
  // starts it).
  void Descend(const ValueRef& record, const std::string& ns, int depth) {
    if (!misuse_.IsNone()) return;
    if (depth > RuleEngine::kMaxDepth) {
      misuse_ = Misuse("nesting deeper than %d levels at '%s'", {RuleEngine::kMaxDepth, ns});
      return;
    }
    Frame frame{ns, std::string(), depth};
    // `Describe` calls `OnRecord` and `OnField` before it returns, and those may descend again
    // through `Apply`. The outer frame is put back afterwards so that the remaining fields of the
    // outer record get their own namespace and depth.
    Frame* const outer = frame_;
    frame_ = &frame;
    record.Describe(*this);
    frame_ = outer;
  }

  // `rules` from the rule at `from` on, applied to `value`.
  void Apply(const Rules& rules, std::size_t from, const ValueRef& value, const std::string& ns,
             const std::string& field, int depth) {
    if (!misuse_.IsNone() || rules.skip) return;
    const ValueRef resolved = value.Resolved();
    const bool present = !resolved.IsAbsent();
    for (std::size_t idx = from; idx < rules.items.size(); ++idx) {
      const Rule& rule = rules.items[idx];
      switch (rule.kind) {
        case RuleKind::kOmitEmpty:
          // Ends everything for this field, including a later `dive` and the descent into a
          // record.
          if (!HasValue(value, resolved)) return;
          continue;
        case RuleKind::kRequired:
          // The first broken rule ends the field, so it adds at most one failure of its own;
          // "required,min=3" on an empty text reports only `required`.
          if (!HasValue(value, resolved)) return Fail(rule, ns, field);
          continue;
        case RuleKind::kDive:
          // The rules after `dive` belong to the elements: "min=1,dive,required" checks the list's
          // length first and then requires each element to have a value.
          return Dive(rules, idx + 1, resolved, ns, field, depth);
        default:
          break;
      }
      // A null reference passes every check other than `required`, and custom checks are not
      // called for it.
      if (!present) continue;
      Result<bool> passed = Check(rule, resolved);
      if (!passed) {
        misuse_ = Located(passed.error(), "at", ns);
        return;
      }
      if (!*passed) return Fail(rule, ns, field);
    }
    // Reached only when no rule failed, so the fields of a record that broke its own rule are not
    // checked. A list is entered through `dive` alone, never from here.
    if (present && resolved.kind() == ValueRef::Kind::kRecord) Descend(resolved, ns, depth + 1);
  }

 protected:
  void OnRecord(std::string_view type_name) override {
    // The name matters only when the frame has no namespace yet. It must arrive before the first
    // field, because `OnField` reads it at once.
    if (frame_ != nullptr) frame_->name = std::string(type_name);
  }

  void OnField(const FieldSpec& declared, const ValueRef& value) override {
    // `Describe` cannot be interrupted, so after a misuse the fields still to come are ignored
    // here.
    if (frame_ == nullptr || !misuse_.IsNone()) return;
    const std::string name = FieldName(declared);
    std::string ns;
    // The path grows from the outside in: "ScenarioInput" with "steps" gives
    // "ScenarioInput.steps", whose first element adds "[0]", and a field of that element gives
    // "ScenarioInput.steps[0].title".
    if (!frame_->ns.empty()) {
      ns = frame_->ns + "." + name;
    } else if (!frame_->name.empty()) {
      ns = frame_->name + "." + name;
    } else {
      ns = name;
    }
    auto rules = ParseRules(engine_, declared.rules);
    if (!rules) {
      misuse_ = Located(rules.error(), "on", ns);
      return;
    }
    Apply(*rules, 0, value, ns, name, frame_->depth);
  }

 private:
  struct Frame {
    std::string ns;
    std::string name;
    int depth;
  };

  std::string FieldName(const FieldSpec& declared) const {
    if (engine_.naming() == FieldNaming::kJsonName) {
      const std::string_view json = declared.json_tag.substr(0, declared.json_tag.find(','));
      // A tag such as ",omitempty" has an empty first part, so it falls back to the member's own
      // name.
      if (!json.empty() && json != "-") return std::string(json);
    }
    return std::string(declared.name);
  }

  void Fail(const Rule& rule, const std::string& ns, const std::string& field) {
    out_.push_back(FieldFailure{ns, field, rule.tag, rule.param});
  }

  void Dive(const Rules& rules, std::size_t from, const ValueRef& list, const std::string& ns,
            const std::string& field, int depth) {
    if (list.IsAbsent()) return;
    if (list.kind() != ValueRef::Kind::kList) {
      misuse_ = Misuse("'dive' over %s at '%s'", {list.KindName(), ns});
      return;
    }
    // `Apply` checks no depth itself, so each level of a list is counted here against the same
    // limit as nested records.
    if (depth + 1 > RuleEngine::kMaxDepth) {
      misuse_ = Misuse("nesting deeper than %d levels at '%s'", {RuleEngine::kMaxDepth, ns});
      return;
    }
    const std::size_t size = list.Size();
    // Broken rules do not stop the loop, so every failing element is reported; only a misuse ends
    // it early.
    for (std::size_t idx = 0; idx < size && misuse_.IsNone(); ++idx) {
      const std::string suffix = "[" + std::to_string(idx) + "]";
      // The parsed rules are shared by all elements, and `from` marks where theirs begin. A second
      // `dive` in the rest opens a list of lists, giving names such as "tags[0][1]".
      Apply(rules, from, list.At(idx), ns + suffix, field + suffix, depth + 1);
    }
  }

  Result<bool> Check(const Rule& rule, const ValueRef& value) const {
    // Takes a present value with its references already followed. The words that steer the walk
    // are handled in `Apply`, so the default branch has nothing to check.
    switch (rule.kind) {
      case RuleKind::kMax:
      case RuleKind::kMin:
        return CheckBound(rule, value);
      case RuleKind::kOneOf:
        return CheckOneOf(rule, value);
      case RuleKind::kCustom:
        // A check is outside code; whatever it throws must not leave the validator.
        try {
          return (*rule.custom)(value, rule.param);
        } catch (const std::exception& ex) {
          return Misuse("rule '%s' failed: %s", {rule.tag, ex.what()});
        } catch (...) {
          return Misuse("rule '%s' failed", {rule.tag});
        }
      default:
        return true;
    }
  }

  const RuleEngine& engine_;
  FieldFailures& out_;
  Failure misuse_;
  // The record being described, or null when there is none. Each frame lives on the stack of its
  // `Descend` call, so this pointer must not be kept beyond it.
  Frame* frame_ = nullptr;
};

// Collects the record's type name and parses each rule text, without checking any value.
class RuleLister final : public RecordFields {
 public:
  explicit RuleLister(const RuleEngine& engine) : engine_(engine) {}

  Failure result() const {
    if (!misuse_.IsNone()) return misuse_;
    // A missing type name is reported only if no field gave a misuse first.
    if (name_.empty()) return Misuse("the record gives no type name", {});
    return {};
  }

 protected:
  void OnRecord(std::string_view type_name) override { name_ = std::string(type_name); }
  // The value is ignored, so records held by the fields are not examined; each needs a
  // `CheckRecord` of its own.
  void OnField(const FieldSpec& declared, const ValueRef&) override {
    if (!misuse_.IsNone()) return;
    if (declared.name.empty()) {
      misuse_ = Misuse("a field of '%s' has no name", {name_});
      return;
    }
    const auto rules = ParseRules(engine_, declared.rules);
    if (!rules) misuse_ = Located(rules.error(), "on", name_ + "." + std::string(declared.name));
  }

 private:
  const RuleEngine& engine_;
  std::string name_;
  Failure misuse_;
};

// Follows references, so a pointer to a record is accepted as well as the record. The view
// returned still refers to the caller's object.
Result<ValueRef> RecordOf(const ValueRef& value) {
  if (value.IsAbsent()) return Misuse("no value given as a record", {});
  const ValueRef record = value.Resolved();
  if (record.IsAbsent()) return Misuse("a null reference given as a record", {});
  if (record.kind() != ValueRef::Kind::kRecord) return Misuse("%s is not a record", {record.KindName()});
  return record;
}

// Folds the outcomes into one `Failure`: a misuse is passed on unchanged, no broken rules gives
// the empty failure, and broken rules are wrapped in `ValidationErrors`.
Failure AsFailure(Result<FieldFailures> result) {
  if (!result) return result.error();
  if (result->empty()) return {};
  return Failure(std::make_shared<ValidationErrors>(std::move(*result)));
}

}  // namespace

std::string FieldFailure::Error() const {
  return Sprintf("Key: '%s' Error:Field validation for '%s' failed on the '%s' tag", Namespace, Field, Tag);
}

std::string ValidationErrors::Text() const {
  std::string text;
  for (std::size_t idx = 0; idx < failures_.size(); ++idx) {
    if (idx > 0) text += '\n';
    text += failures_[idx].Error();
  }
  return text;
}

RuleEngine::RuleEngine(FieldNaming naming) : naming_(naming) {}

Failure RuleEngine::RegisterRule(std::string_view tag, RuleCheck check) {
  if (!check) return Misuse("rule '%s' has no check", {tag});
  if (tag.empty()) return Misuse("a rule needs a tag", {});
  // The refused characters include those `ParseRules` splits on or rejects; a tag holding one
  // could never be matched in a rule text.
  if (tag.find_first_of(",=| ") != std::string_view::npos || tag == "required" || tag == "omitempty" ||
      tag == "dive" || tag == "-") {
    return Misuse("tag '%s' is reserved or holds a reserved character", {tag});
  }
  // Registering the same tag again replaces the earlier check.
  custom_.insert_or_assign(std::string(tag), std::move(check));
  return {};
}

const RuleCheck* RuleEngine::CustomRule(std::string_view tag) const {
  const auto found = custom_.find(tag);
  return found == custom_.end() ? nullptr : &found->second;
}

// A `Result` holding rules gives an empty failure, which means the text is valid.
Failure RuleEngine::CheckRules(std::string_view rules) const { return ParseRules(*this, rules).error(); }

Failure RuleEngine::CheckRecord(const ValueRef& value) const {
  const auto record = RecordOf(value);
  if (!record) return record.error();
  RuleLister lister(*this);
  record->Describe(lister);
  return lister.result();
}

Result<FieldFailures> RuleEngine::Struct(const ValueRef& value) const {
  const auto record = RecordOf(value);
  if (!record) return record.error();
  FieldFailures failures;
  Walker walker(*this, failures);
  // The empty namespace lets the record's own type name start every path.
  walker.Descend(*record, std::string(), 0);
  if (!walker.misuse().IsNone()) return walker.misuse();
  return failures;
}

Result<FieldFailures> RuleEngine::Var(const ValueRef& value, std::string_view rules) const {
  const auto parsed = ParseRules(*this, rules);
  if (!parsed) return parsed.error();
  FieldFailures failures;
  // Nothing is walked without rules, so a record given here with an empty text is not descended
  // into, unlike a record held in a field with an empty text.
  if (rules.empty()) return failures;
  Walker walker(*this, failures);
  // There is no field to name, so a failure carries an empty namespace and field; after a `dive`
  // they are just the index, such as "[0]".
  walker.Apply(*parsed, 0, value, std::string(), std::string(), 0);
  if (!walker.misuse().IsNone()) return walker.misuse();
  return failures;
}

Failure RuleEngine::ValidateStruct(const ValueRef& value) const { return AsFailure(Struct(value)); }

Failure RuleEngine::ValidateVar(const ValueRef& value, std::string_view rules) const {
  return AsFailure(Var(value, rules));
}

}  // namespace corvantis::common

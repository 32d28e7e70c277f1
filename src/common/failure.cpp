// `Failure`: plain text failures, `Is` over a chain of causes, and the printf-like `Errorf`.

#include "common/failure.hpp"

#include <fmt/format.h>

#include <unordered_set>

namespace corvantis::common {
namespace {

// Holds a text and its causes in one object, fixed once built, and fills printf-style formats into
// such texts. `ErrorfArgs` walks the format to collect causes, has `FormatText` walk it again for
// the text, and joins both through `Failure::Wrapping`. The two walks must consume arguments in
// step, so a change to how one reads verbs belongs in the other too. `Is` later searches the
// stored causes by identity and never looks at the text.
class TextFailure final : public Failure::Impl {
 public:
  TextFailure(std::string text, std::vector<Failure> causes) : text_(std::move(text)), causes_(std::move(causes)) {}
  std::string Text() const override { return text_; }
  std::vector<Failure> Causes() const override { return causes_; }

 private:
  std::string text_;
  std::vector<Failure> causes_;
};

// Depth-first search. `seen` holds the address of each object already expanded, so a cause shared
// by several branches is searched once and a cycle ends.
bool IsIn(const Failure& current, const Failure& target, std::unordered_set<const Failure::Impl*>& seen) {
  // Empty handles may stand in a cause list; they match nothing.
  if (current.IsNone()) return false;
  if (current == target) return true;
  if (!seen.insert(current.impl().get()).second) return false;
  for (const auto& cause : current.Causes()) {
    if (IsIn(cause, target, seen)) return true;
  }
  return false;
}

std::string_view KindName(FormatArg::Kind kind) {
  switch (kind) {
    case FormatArg::Kind::kText: return "string";
    case FormatArg::Kind::kInt: return "int";
    case FormatArg::Kind::kUint: return "uint";
    case FormatArg::Kind::kFloat: return "float64";
    case FormatArg::Kind::kBool: return "bool";
    case FormatArg::Kind::kFailure: return "error";
  }
  return "unknown";
}

std::string PlainText(const FormatArg& arg) {
  switch (arg.kind()) {
    case FormatArg::Kind::kText: return arg.text();
    case FormatArg::Kind::kInt: return fmt::format("{}", arg.int_value());
    case FormatArg::Kind::kUint: return fmt::format("{}", arg.uint_value());
    case FormatArg::Kind::kFloat: return fmt::format("{}", arg.float_value());
    // A bool argument is kept in the integer slot as 0 or 1.
    case FormatArg::Kind::kBool: return arg.int_value() != 0 ? "true" : "false";
    // An empty failure prints "<nil>" here, although its own `Text()` is empty.
    case FormatArg::Kind::kFailure: return arg.failure().IsNone() ? "<nil>" : arg.failure().Text();
  }
  return {};
}

// Shows the mismatch in the output instead of failing: 'd' with the text "abc" gives
// "%!d(string=abc)".
std::string BadVerb(char verb, const FormatArg& arg) {
  return fmt::format("%!{}({}={})", verb, KindName(arg.kind()), PlainText(arg));
}

std::string Apply(char verb, const FormatArg& arg) {
  switch (verb) {
    case 'v':
      return PlainText(arg);
    case 's':
      if (arg.kind() == FormatArg::Kind::kText || arg.kind() == FormatArg::Kind::kFailure) return PlainText(arg);
      return BadVerb(verb, arg);
    case 'd':
      if (arg.kind() == FormatArg::Kind::kInt || arg.kind() == FormatArg::Kind::kUint) return PlainText(arg);
      return BadVerb(verb, arg);
    case 'w':
      if (arg.kind() == FormatArg::Kind::kFailure) return PlainText(arg);
      return BadVerb(verb, arg);
    default:
      return BadVerb(verb, arg);
  }
}

}  // namespace

Failure Failure::New(std::string text) { return Failure(std::make_shared<TextFailure>(std::move(text), std::vector<Failure>{})); }

Failure Failure::Wrapping(std::string text, std::vector<Failure> causes) {
  return Failure(std::make_shared<TextFailure>(std::move(text), std::move(causes)));
}

bool Failure::Is(const Failure& target) const {
  if (target.IsNone()) return false;
  std::unordered_set<const Impl*> seen;
  return IsIn(*this, target, seen);
}

std::string FormatText(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  out.reserve(format.size() + 16);
  std::size_t next = 0;
  for (std::size_t pos = 0; pos < format.size(); ++pos) {
    char c = format[pos];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    if (pos + 1 >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    // A verb is exactly one byte, with no flags or width: "%5d" with 7 takes '5' as the verb and
    // gives "%!5(int=7)d".
    char verb = format[++pos];
    if (verb == '%') {
      out.push_back('%');
      continue;
    }
    if (next >= args.size()) {
      out += fmt::format("%!{}(MISSING)", verb);
      continue;
    }
    out += Apply(verb, args[next++]);
  }
  if (next < args.size()) {
    // Leftover arguments are listed with their kinds: "a" with 3 and "x" gives "a%!(EXTRA int=3,
    // string=x)".
    out += "%!(EXTRA ";
    for (std::size_t idx = next; idx < args.size(); ++idx) {
      if (idx > next) out += ", ";
      out += fmt::format("{}={}", KindName(args[idx].kind()), PlainText(args[idx]));
    }
    out += ")";
  }
  return out;
}

Failure ErrorfArgs(std::string_view format, const std::vector<FormatArg>& args) {
  std::vector<Failure> causes;
  // Only failures that stand at a %w verb are wrapped; walk the verbs the same way FormatText does.
  std::size_t next = 0;
  // Adding 1 to `pos` rather than subtracting from the size keeps an empty format from wrapping
  // around; a lone final '%' has no verb and takes no argument.
  for (std::size_t pos = 0; pos + 1 < format.size(); ++pos) {
    if (format[pos] != '%') continue;
    char verb = format[++pos];
    if (verb == '%') continue;
    if (next >= args.size()) break;
    const FormatArg& arg = args[next++];
    // A failure printed by %v or %s adds its text but no cause, so `Is` can't find it.
    if (verb == 'w' && arg.kind() == FormatArg::Kind::kFailure && !arg.failure().IsNone()) causes.push_back(arg.failure());
  }
  return Failure::Wrapping(FormatText(format, args), std::move(causes));
}

}  // namespace corvantis::common

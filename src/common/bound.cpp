// Failures of the reading bounds: the bound's line kept beside the failure's text, and its wording.

#include "common/bound.hpp"

#include <utility>
#include <vector>

#include "common/error.hpp"

namespace corvantis::common {
namespace {

// Carries a bound's line inside a failure, apart from its text, so that it survives wrapping.
// BoundFailure and RefusalFailure put it in; BoundOf searches the causes for it by type.
// InternalErrorKeepingBound uses that search to choose between the plain shared error and one that
// also holds the cause.
class Bound final : public Failure::Impl {
 public:
  Bound(std::string text, std::string bound) : text_(std::move(text)), bound_(std::move(bound)) {}
  std::string Text() const override { return text_; }
  const std::string& bound() const { return bound_; }

 private:
  std::string text_;
  std::string bound_;
};

}  // namespace

Failure BoundFailure(std::string text, std::string bound) {
  return Failure(std::make_shared<Bound>(std::move(text), std::move(bound)));
}

Failure RefusalFailure(std::string text) {
  // Copied before the move below, which would leave nothing to copy.
  std::string line = text;
  return BoundFailure(std::move(text), std::move(line));
}

std::string BoundOf(const Failure& failure) {
  std::vector<Failure> pending{failure};
  // Chains are short; the guard keeps a cycle of causes from looping.
  for (int steps = 0; !pending.empty() && steps < 1000; ++steps) {
    const Failure next = pending.back();
    pending.pop_back();
    if (!next) continue;
    // The first match ends the search, even if its line is empty, which callers cannot tell from
    // no bound.
    if (const auto bound = next.As<Bound>()) return bound->bound();
    const std::vector<Failure> causes = next.Causes();
    // Reversed because the back is popped first: causes A, B go in as B, A, so A and its own
    // causes are searched before B.
    pending.insert(pending.end(), causes.rbegin(), causes.rend());
  }
  return {};
}

Failure InternalErrorKeepingBound(const Failure& cause) {
  if (BoundOf(cause).empty()) return ERR_INTERNAL->E();
  const Error& shared = *ERR_INTERNAL;
  return Error::Make(shared.message(), shared.internal())
      ->Scope(shared.scope())
      ->Type(shared.type())
      ->Level(shared.level())
      ->Cause(ERR_INTERNAL->E())
      ->Cause(cause)
      ->E();
}

std::string ByteBound(std::string_view what, std::uint64_t limit, std::string_view setting) {
  return Sprintf("%s larger than %d bytes (%s)", what, limit, setting);
}

}  // namespace corvantis::common

// The failures of the bounds on what reading one input may cost (nesting, depth, alias copies,
// nodes, records, bytes): each keeps, beside its own text, one line that names the bound and its
// value, which the command-line entry point prints below its "panic: " line. The failure's text
// is what it always was; readers that replace a failure by the shared internal error keep a
// bound's line through `InternalErrorKeepingBound`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/failure.hpp"

namespace corvantis::common {

// A failure whose text is `text` and whose bound line is `bound`, for example "JSON nesting
// deeper than 1000 levels".
Failure BoundFailure(std::string text, std::string bound);

// A reader's refusal of the text itself (a syntax error at its line and column, say): a failure
// whose text is `text` and whose line for the entry point is that text too, so that a file
// refused for what it holds says why below the "panic: " line, as one stopped by a bound does.
Failure RefusalFailure(std::string text);

// The bound line of the first bound failure in `failure` or its chain of causes (depth first, in
// order); empty when there is none.
std::string BoundOf(const Failure& failure);

// `ERR_INTERNAL` when `cause` holds no bound failure; otherwise an error just like it (same text
// and classification, and `Is(ERR_INTERNAL)` holds) that keeps `cause`, so that its bound line
// reaches the entry point.
Failure InternalErrorKeepingBound(const Failure& cause);

// The bound line of a byte bound set by a setting: "<what> larger than <limit> bytes (<SETTING>)".
std::string ByteBound(std::string_view what, std::uint64_t limit, std::string_view setting);

}  // namespace corvantis::common

// How deep arrays and objects may nest in the JSON this program reads and writes, and the one
// guard that holds a reader to a bound.
//
// Use it in every reader that builds or walks nested JSON (or the same tree read from YAML): count
// each array or object as it opens with `JsonNestingGuard`, or, before a parser that recurses per
// level, scan the text with `JsonTextWithin`. A format that needs a bound of its own passes it as
// a named constant, with its reason beside it.
#pragma once

#include <string_view>

namespace corvantis::common {

// Deep enough for any real document, shallow enough that the steps recursing once per level (the
// parser and tree conversions of stored JSON, the writer) stay well within the stack.
inline constexpr int kMaxJsonNesting = 1000;

// The open levels of a document read event by event, against a bound.
//
//   JsonNestingGuard nesting;                     // or JsonNestingGuard nesting(kMaxOwnBound);
//   on an array or object:  if (!nesting.Open()) return TooDeep();
//   at its end:             nesting.Close();
class JsonNestingGuard {
 public:
  explicit constexpr JsonNestingGuard(int limit = kMaxJsonNesting) : limit_(limit) {}

  // Enters one level: false when it lies deeper than the bound. The level counts either way, so
  // that each `Open` has its `Close`.
  bool Open() { return ++depth_ <= limit_; }
  // Leaves the innermost level.
  void Close() { --depth_; }
  // True when `levels` more levels below the open ones stay within the bound.
  bool Fits(int levels) const { return depth_ + levels <= limit_; }

  int Depth() const { return depth_; }
  int Limit() const { return limit_; }

 private:
  int limit_;
  int depth_ = 0;
};

// True when no array or object of the JSON text opens deeper than `limit`. The contents of strings
// are skipped and nothing else is checked: brackets that do not pair are the parser's to reject.
bool JsonTextWithin(std::string_view text, int limit = kMaxJsonNesting);

}  // namespace corvantis::common

// Lets go of a large value on a thread of its own while the caller goes on: freeing the tree of
// an API description takes about a tenth of its conversion, time the records can be made in.
//
//   common::ReleaseAside aside(std::move(leftover));  // freed meanwhile
//   return MakeRecords(inputs);                        // the value is gone once `aside` is
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace corvantis::common {

class TransliterationWarmUp;

class ReleaseAside {
 public:
  // Takes `value` (its last owner, or it is only one reference less) and drops it on a thread;
  // drops it at once when no thread can be started.
  explicit ReleaseAside(std::shared_ptr<const void> value);
  // Waits for the thread: the value is gone after it.
  ~ReleaseAside();
  ReleaseAside(const ReleaseAside&) = delete;
  ReleaseAside& operator=(const ReleaseAside&) = delete;

 private:
  std::thread thread_;
};

// A text handed down to the reader that may free it once it has read what it needs of it, so
// that the text is not held beside what was read from it. Every call on the way takes it by
// reference, so its signature says that the text may be gone when it returns: a caller that reads
// the text after such a call reads it through `View`, which is empty once the text is dropped.
// A reader views the text only through `View`, and keeps no view of it past a `Drop`.
//
//   common::DroppableText text(bytes);  // bytes: the caller's std::string
//   Convert(text);                      // its reader may call text.Drop() once done
class DroppableText {
 public:
  // The text `owner` holds, which `Drop` frees; `owner` must outlive this object.
  explicit DroppableText(std::string& owner);
  // A text nobody frees here (`Drop` keeps it), for readers called with a view of their own.
  static DroppableText Kept(std::string_view text);
  // Waits for the warm-up, if one is still reading the text.
  ~DroppableText();
  DroppableText(const DroppableText&) = delete;
  DroppableText& operator=(const DroppableText&) = delete;

  // The text, behind the prefixes removed; empty once dropped.
  std::string_view View() const { return view_; }
  // Leaves out the first `count` bytes (at most the size) of what `View` gives.
  void RemovePrefix(std::size_t count);
  // Starts the transliteration warm-up over the text (see TransliterationWarmUp), which reads it
  // on a thread of its own until `Drop` or the end of this object; once per text, a second call
  // does nothing.
  void WarmUpTransliteration();
  // Frees the text, once the warm-up has finished reading it, unless it is kept; gives whether it
  // freed it. Once it is freed `View` is empty, and no view taken before may be read.
  bool Drop();

 private:
  DroppableText(std::string* owner, std::string_view view);

  std::string* owner_;  // null: kept
  std::string_view view_;
  std::unique_ptr<TransliterationWarmUp> warm_up_;
};

}  // namespace corvantis::common

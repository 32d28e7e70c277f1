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

// Lets a reader hand back the memory of the whole text it was given once it has read what it needs
// of it, so that the text is not held beside what was read from it. The owner of the text offers
// it for the life of a `DroppableText`, on its own thread; a reader on that thread calls
// `DropText` with the view it was handed. Nothing may read the text (or a view into it) after.
//
//   common::DroppableText offered(bytes);  // bytes: the caller's std::string
//   Convert(bytes);                        // its reader may call DropText(view) once done
class DroppableText {
 public:
  explicit DroppableText(std::string& text);
  ~DroppableText();
  DroppableText(const DroppableText&) = delete;
  DroppableText& operator=(const DroppableText&) = delete;

 private:
  std::string* text_;
  DroppableText* outer_;
};

// Frees the text offered on this thread when `view` lies within it, once a transliteration
// warm-up still reading it has finished; does nothing otherwise. Gives whether it freed it.
bool DropText(std::string_view view);

}  // namespace corvantis::common

// `ReleaseAside`: a large value freed on a thread of its own, joined when the holder goes.

#include "common/release.hpp"

#include <utility>

#include "common/helper-thread.hpp"
#include "common/slug.hpp"

namespace corvantis::common {

ReleaseAside::ReleaseAside(std::shared_ptr<const void> value) {
  if (!value) return;
  // With no thread to spare, the value goes with the body that was to hold it, here and now.
  thread_ = StartHelperThread([held = std::move(value)]() mutable { held.reset(); });
}

ReleaseAside::~ReleaseAside() {
  if (thread_.joinable()) thread_.join();
}

namespace {

thread_local DroppableText* t_offered = nullptr;
thread_local std::string* t_offered_text = nullptr;

}  // namespace

DroppableText::DroppableText(std::string& text) : text_(&text), outer_(t_offered) {
  t_offered = this;
  t_offered_text = text_;
}

DroppableText::~DroppableText() {
  t_offered = outer_;
  t_offered_text = outer_ != nullptr ? outer_->text_ : nullptr;
}

bool DropText(std::string_view view) {
  std::string* text = t_offered_text;
  if (text == nullptr || text->empty() || view.empty()) return false;
  const char* begin = text->data();
  const char* end = begin + text->size();
  if (view.data() < begin || view.data() + view.size() > end) return false;
  FinishTransliterationWarmUp();
  std::string().swap(*text);
  return true;
}

}  // namespace corvantis::common

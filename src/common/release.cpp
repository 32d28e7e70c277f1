// `ReleaseAside`: a large value freed on a thread of its own, joined when the holder goes;
// `DroppableText`: a text its reader may free, once the warm-up reading it beside has finished.

#include "common/release.hpp"

#include <algorithm>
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

DroppableText::DroppableText(std::string& owner) : DroppableText(&owner, owner) {}

DroppableText::DroppableText(std::string* owner, std::string_view view) : owner_(owner), view_(view) {}

DroppableText DroppableText::Kept(std::string_view text) { return DroppableText(nullptr, text); }

DroppableText::~DroppableText() = default;

void DroppableText::RemovePrefix(std::size_t count) { view_.remove_prefix(std::min(count, view_.size())); }

void DroppableText::WarmUpTransliteration() {
  if (warm_up_ == nullptr) warm_up_ = std::make_unique<TransliterationWarmUp>(view_);
}

bool DroppableText::Drop() {
  if (owner_ == nullptr) return false;
  // The warm-up's thread may still be reading the text: it is joined first.
  warm_up_.reset();
  view_ = {};
  std::string().swap(*owner_);
  owner_ = nullptr;
  return true;
}

}  // namespace corvantis::common

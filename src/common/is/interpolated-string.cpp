// The scan for "{{" … "}}" spans, and the placeholders of an interpolated string with their IDs.

#include "common/is/interpolated-string.hpp"

#include <utility>

namespace corvantis::common::is {
namespace {

// Ten characters, never a 0: the identifier reads the same whatever the leading digit.
constexpr std::int64_t kRandomIDLength = 10;
constexpr std::string_view kRandomIDPool = "123456789";

}  // namespace

std::vector<ExtractedPlaceholder> ExttractPlaceholders(std::string_view source) {
  std::vector<ExtractedPlaceholder> found;
  // Only the bottom of the stack of open "{{" ever makes a result, so its offset and the depth
  // stand for the whole stack.
  std::size_t depth = 0;
  std::size_t outer_start = 0;
  std::size_t pos = 0;
  while (pos < source.size()) {
    const bool pair_left = source.size() - pos >= 2;
    if (pair_left && source[pos] == '{' && source[pos + 1] == '{') {
      if (depth == 0) outer_start = pos;
      ++depth;
      pos += 2;
    } else if (pair_left && source[pos] == '}' && source[pos + 1] == '}' && depth > 0) {
      if (depth == 1 && pos - outer_start != 2) {
        found.push_back({std::string(source.substr(outer_start, pos + 2 - outer_start)),
                         static_cast<std::int64_t>(outer_start), static_cast<std::int64_t>(pos + 1)});
      }
      --depth;
      pos += 2;
    } else {
      ++pos;
    }
  }
  return found;
}

std::shared_ptr<InterpolatedString> NewInterpolatedString(std::string_view source, InterpolatedStringOptions options) {
  return std::make_shared<InterpolatedString>(source, std::move(options));
}

InterpolatedString::InterpolatedString(std::string_view source, InterpolatedStringOptions options)
    : options_(std::move(options)), source_(source) {
  Parse();
}

std::string InterpolatedString::RandomID() {
  randoms::TemplateStringSettings settings;
  settings.Length = kRandomIDLength;
  settings.Pool = std::string(kRandomIDPool);
  return rnd_.String(settings).value;
}

void InterpolatedString::Parse() {
  placeholders_.clear();
  for (const auto& span : ExttractPlaceholders(source_)) {
    auto placeholder = NewPlaceholder(span.Placeholder, span.Start);
    const auto options = placeholder->Options();
    // Refusals of SetID are ignored: a placeholder that keeps its own identifier is fine.
    if (options != nullptr && !options->HasID()) {
      if (options_.SetRandomIDs && placeholder->IsRandom()) {
        (void)options->SetID(RandomID(), true);
      } else if (options_.PlaceholderIDs != nullptr && !placeholder->IsRandom()) {
        const auto found = options_.PlaceholderIDs->find(placeholder->PrefixedKey());
        if (found != options_.PlaceholderIDs->end()) (void)options->SetID(found->second, true);
      }
    }
    placeholders_.push_back(std::move(placeholder));
  }
}

}  // namespace corvantis::common::is

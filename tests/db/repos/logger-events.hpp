// The events one component's logger recorded, for tests that check what an entry logged.
#pragma once

#include <string_view>
#include <vector>

#include "support/recording-logger.hpp"

namespace corvantis::db::repos {

// The events of `logs` logged under the logger name `logger`, in order.
inline std::vector<testing::RecordedEvent> EventsOf(const testing::RecordingLoggerFactory& logs,
                                                         std::string_view logger) {
  std::vector<testing::RecordedEvent> out;
  for (auto& event : logs.Events()) {
    if (event.logger == logger) out.push_back(std::move(event));
  }
  return out;
}

}  // namespace corvantis::db::repos

// The events one component's logger recorded, for tests that check what an entry logged.
#pragma once

#include <string_view>
#include <vector>

#include "core/logger/recording-logger.hpp"

namespace corvantis::db::repos {

// The events of `logs` logged under the logger name `logger`, in order.
inline std::vector<core::logger::RecordedEvent> EventsOf(const core::logger::RecordingLoggerFactory& logs,
                                                         std::string_view logger) {
  std::vector<core::logger::RecordedEvent> out;
  for (auto& event : logs.Events()) {
    if (event.logger == logger) out.push_back(std::move(event));
  }
  return out;
}

}  // namespace corvantis::db::repos

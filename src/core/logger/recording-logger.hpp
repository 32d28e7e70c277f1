// A logger factory for tests: every logger it makes keeps each event's level, logger name,
// message and fields in one store shared by the factory and its copies.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/logger/logger.hpp"

namespace corvantis::core::logger {

struct RecordedEvent {
  Level level = Level::kInfo;
  std::string logger;
  std::string message;
  Fields fields;
};

class RecordingLoggerFactory final : public XLoggerFactory {
 public:
  // Records events of `min_level` and above (all of them by default).
  explicit RecordingLoggerFactory(Level min_level = Level::kTrace);

  // XLoggerFactory
  Logger Create(std::string_view name) const override;

  // Every event so far, in the order they were logged.
  std::vector<RecordedEvent> Events() const;
  // The messages of the events so far, in order.
  std::vector<std::string> Messages() const;
  void Clear();

 private:
  class Store;
  std::shared_ptr<Store> store_;
};

}  // namespace corvantis::core::logger

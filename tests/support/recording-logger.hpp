// A logger factory for tests (the converter never links it): every logger it makes keeps each
// event's level, logger name, message and fields in one store shared by the factory and its copies.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/logger/logger.hpp"

namespace corvantis::testing {

struct RecordedEvent {
  core::logger::Level level = core::logger::Level::kInfo;
  std::string logger;
  std::string message;
  core::logger::Fields fields;
};

class RecordingLoggerFactory final : public core::logger::XLoggerFactory {
 public:
  // Records events of `min_level` and above (all of them by default).
  explicit RecordingLoggerFactory(core::logger::Level min_level = core::logger::Level::kTrace);

  // XLoggerFactory
  core::logger::Logger Create(std::string_view name) const override;

  // Every event so far, in the order they were logged.
  std::vector<RecordedEvent> Events() const;
  // The messages of the events so far, in order.
  std::vector<std::string> Messages() const;
  void Clear();

 private:
  class Store;
  std::shared_ptr<Store> store_;
};

}  // namespace corvantis::testing

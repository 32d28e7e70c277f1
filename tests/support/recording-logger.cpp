#include "support/recording-logger.hpp"

namespace corvantis::testing {

class RecordingLoggerFactory::Store final : public core::logger::Sink {
 public:
  explicit Store(core::logger::Level min_level) : min_level_(min_level) {}

  bool Enabled(core::logger::Level level) const override { return level >= min_level_; }
  void Write(core::logger::Level level, std::string_view logger_name, std::string_view message,
             const core::logger::Fields& fields) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(RecordedEvent{level, std::string(logger_name), std::string(message), fields});
  }

  std::vector<RecordedEvent> Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }

 private:
  core::logger::Level min_level_;
  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

RecordingLoggerFactory::RecordingLoggerFactory(core::logger::Level min_level)
    : store_(std::make_shared<Store>(min_level)) {}

core::logger::Logger RecordingLoggerFactory::Create(std::string_view name) const {
  return core::logger::Logger(std::string(name), store_);
}

std::vector<RecordedEvent> RecordingLoggerFactory::Events() const { return store_->Events(); }

std::vector<std::string> RecordingLoggerFactory::Messages() const {
  std::vector<std::string> messages;
  for (const RecordedEvent& event : store_->Events()) messages.push_back(event.message);
  return messages;
}

void RecordingLoggerFactory::Clear() { store_->Clear(); }

}  // namespace corvantis::testing

// Structured, levelled loggers and the factory that hands every component its own.
//
// A `Logger` is a cheap copyable handle: a name and the sink its events go to. The wiring makes one
// `XLoggerFactory` and passes it to the components that log; in this program that factory is
// `NoOpLoggerFactory`, whose loggers discard everything, so the program prints nothing while it
// works. Tests use `RecordingLoggerFactory` (tests/support/recording-logger.hpp) to see what was logged.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.hpp"

namespace corvantis::core::logger {

enum class Level { kTrace, kDebug, kInfo, kWarn, kError };

// "trace", "debug", "info", "warn" or "error".
std::string_view LevelName(Level level);

// One structured member of a log event.
struct Field {
  std::string key;
  std::string value;

  friend bool operator==(const Field&, const Field&) = default;
};
using Fields = std::vector<Field>;

// The field "error" holding the failure's text.
Field Err(const common::Failure& failure);

// Where the events of loggers go. Implementations decide what they keep.
class Sink {
 public:
  virtual ~Sink() = default;
  // False when events of `level` would be dropped (callers may skip building them).
  virtual bool Enabled(Level level) const = 0;
  virtual void Write(Level level, std::string_view logger_name, std::string_view message, const Fields& fields) = 0;
};

class Logger {
 public:
  // A logger that discards everything.
  Logger() = default;
  Logger(std::string name, std::shared_ptr<Sink> sink) : name_(std::move(name)), sink_(std::move(sink)) {}

  const std::string& Name() const { return name_; }
  bool Enabled(Level level) const { return sink_ != nullptr && sink_->Enabled(level); }

  // Sends one event to the sink, when the sink takes events of `level`.
  void Log(Level level, std::string_view message, const Fields& fields = {}) const;
  void Trace(std::string_view message, const Fields& fields = {}) const { Log(Level::kTrace, message, fields); }
  void Debug(std::string_view message, const Fields& fields = {}) const { Log(Level::kDebug, message, fields); }
  void Info(std::string_view message, const Fields& fields = {}) const { Log(Level::kInfo, message, fields); }
  void Warn(std::string_view message, const Fields& fields = {}) const { Log(Level::kWarn, message, fields); }
  void Error(std::string_view message, const Fields& fields = {}) const { Log(Level::kError, message, fields); }

 private:
  std::string name_;
  std::shared_ptr<Sink> sink_;
};

// Gives each component a new logger under the name it asks for.
class XLoggerFactory {
 public:
  virtual ~XLoggerFactory() = default;
  virtual Logger Create(std::string_view name) const = 0;
};

// Loggers that render and write nothing: a discarding writer at the disabled level. Each call
// makes a new logger outside any registry, so names may repeat.
class NoOpLoggerFactory final : public XLoggerFactory {
 public:
  // XLoggerFactory
  Logger Create(std::string_view name) const override;
};

}  // namespace corvantis::core::logger

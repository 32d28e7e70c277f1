// Loggers: the spdlog sink, level names, the error field, and the factory whose loggers discard all.

#include "core/logger/logger.hpp"

#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>

namespace corvantis::core::logger {
namespace {

spdlog::level::level_enum ToSpdlog(Level level) {
  switch (level) {
    case Level::kTrace: return spdlog::level::trace;
    case Level::kDebug: return spdlog::level::debug;
    case Level::kInfo: return spdlog::level::info;
    case Level::kWarn: return spdlog::level::warn;
    case Level::kError: return spdlog::level::err;
  }
  // Reached only by a value cast from outside the enumeration; it is treated as an error, matching
  // `LevelName`. Leaving out a `default` lets the compiler warn when a new level is not handled
  // above.
  return spdlog::level::err;
}

// A logger of the logging library, never registered, so any number may share a name.
class SpdlogSink final : public Sink {
 public:
  // `logger` must not be null: the methods below use it unchecked.
  explicit SpdlogSink(std::shared_ptr<spdlog::logger> logger) : logger_(std::move(logger)) {}

  bool Enabled(Level level) const override { return logger_->should_log(ToSpdlog(level)); }
  void Write(Level level, std::string_view, std::string_view message, const Fields& fields) override {
    // Checked again although `Logger::Log` has asked already, so a direct call is filtered too and
    // no text is built for a dropped event. The sink's name argument is ignored because the spdlog
    // logger carries its own.
    if (!Enabled(level)) return;
    std::string text(message);
    // Fields follow the message in order, unquoted: "saved" with id 7 becomes "saved id=7".
    for (const Field& field : fields) text += " " + field.key + "=" + field.value;
    // The text is passed as an argument, not as the format, so braces in a message are not read as
    // placeholders.
    logger_->log(ToSpdlog(level), "{}", text);
  }

 private:
  std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::kTrace: return "trace";
    case Level::kDebug: return "debug";
    case Level::kInfo: return "info";
    case Level::kWarn: return "warn";
    case Level::kError: return "error";
  }
  return "error";
}

Field Err(const common::Failure& failure) { return Field{"error", failure.Text()}; }

void Logger::Log(Level level, std::string_view message, const Fields& fields) const {
  // A default-constructed `Logger` has no sink, and this test is what makes it discard.
  if (sink_ == nullptr || !sink_->Enabled(level)) return;
  sink_->Write(level, name_, message, fields);
}

Logger NoOpLoggerFactory::Create(std::string_view name) const {
  auto logger = std::make_shared<spdlog::logger>(std::string(name), std::make_shared<spdlog::sinks::null_sink_mt>());
  // At `off`, `should_log` is false for every level `ToSpdlog` gives, so events stop at the
  // `Enabled` test and the null sink is never reached.
  logger->set_level(spdlog::level::off);
  return Logger(std::string(name), std::make_shared<SpdlogSink>(std::move(logger)));
}

}  // namespace corvantis::core::logger

/*
 * Exercises two logger factories: one whose loggers discard their input, and one that keeps events
 * in memory. The first is judged by capturing the process's output streams, the second by asking
 * the factory what its loggers reported. Loggers only carry a name and forward to their factory's
 * store, so events from several of them form one ordered list.
 */
#include "core/logger/logger.hpp"

#include <gtest/gtest.h>

#include "support/recording-logger.hpp"

namespace corvantis::core::logger {
namespace {

using testing::RecordingLoggerFactory;

TEST(Logger, NoOpLoggersWriteNothing) {
  NoOpLoggerFactory factory;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  for (const char* name : {"PostmanImporter", "PostmanImporter", ""}) {  // names may repeat
    Logger logger = factory.Create(name);
    EXPECT_FALSE(logger.Enabled(Level::kError));
    logger.Trace("t");
    logger.Debug("d", {{"k", "v"}});
    logger.Info("i");
    logger.Warn("w");
    logger.Error("e", {Err(common::Failure::New("cause"))});
  }
  Logger().Error("a default logger discards too");
  // Flushes the C output streams first, so buffered text cannot escape the comparison.
  std::fflush(nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Logger, RecordingKeepsLevelNameMessageAndFields) {
  RecordingLoggerFactory factory;
  const Logger a = factory.Create("A");
  const Logger b = factory.Create("B");
  a.Info("first");
  b.Error("second", {Err(common::Failure::New("boom")), {"file", "x.json"}});
  // The copy reports to the same factory, so its event lands third in the shared list.
  const Logger copy = a;
  copy.Debug("third");
  const auto events = factory.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].level, Level::kInfo);
  EXPECT_EQ(events[0].logger, "A");
  EXPECT_EQ(events[0].message, "first");
  EXPECT_EQ(events[1].level, Level::kError);
  EXPECT_EQ(events[1].logger, "B");
  EXPECT_EQ(events[1].fields, (Fields{{"error", "boom"}, {"file", "x.json"}}));
  EXPECT_EQ(LevelName(events[2].level), "debug");
  EXPECT_EQ(factory.Messages(), (std::vector<std::string>{"first", "second", "third"}));
  factory.Clear();
  EXPECT_TRUE(factory.Events().empty());

  // The threshold is inclusive: Info lies below kWarn and is dropped, while Warn equals it and
  // stays.
  RecordingLoggerFactory errors_only(Level::kWarn);
  errors_only.Create("C").Info("dropped");
  errors_only.Create("C").Warn("kept");
  EXPECT_EQ(errors_only.Messages(), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace corvantis::core::logger

// The component graph of the program: every repository built once, at start, exactly as the wider
// service builds it, but with no database handle and loggers that discard everything. Only the
// import facade is handed out; the other components are reached through it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/repos/import.hpp"
#include "platform/aws/session.hpp"

namespace corvantis::lumatrove {

// What tests may change of the graph; the program uses the defaults.
struct WiringSeams {
  std::string S3Endpoint;                      // empty: the standard regional endpoint
  platform::aws::EnvLookup CloudEnvironment;   // empty: the process environment
  std::shared_ptr<const common::XClock> Clock;  // empty: the system clock
};

// Builds every component and returns the import facade. The DynamoDB base lists its tables once
// (the outcome is ignored); a cloud connection that cannot be opened is the returned failure.
// `connection` is not used.
common::Result<std::shared_ptr<db::repos::XImportRepo>> InitDependencies(std::string_view connection,
                                                                        const WiringSeams& seams = {});

}  // namespace corvantis::lumatrove

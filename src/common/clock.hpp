// `XClock`: where components read the current time, so that tests can fix it.
#pragma once

#include "common/time.hpp"

namespace corvantis::common {

class XClock {
 public:
  virtual ~XClock() = default;
  // The current instant, shown at the clock's zone offset.
  virtual Time Now() const = 0;
};

// The machine's clock, shown at the machine's local zone offset of that instant (TZ and the
// zone database as the C library reads them).
class SystemClock final : public XClock {
 public:
  SystemClock();
  // XClock
  Time Now() const override;
};

// Always the same time, until `Set` changes it.
class FixedClock final : public XClock {
 public:
  explicit FixedClock(Time now) : now_(now) {}
  void Set(Time now) { now_ = now; }
  // XClock
  Time Now() const override { return now_; }

 private:
  Time now_;
};

}  // namespace corvantis::common

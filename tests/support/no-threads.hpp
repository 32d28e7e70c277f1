// A process that cannot start another thread, for the roads taken when the system has none to
// spare: while a `NoThreadToSpare` lives, every thread started with the default attributes (as
// std::thread starts them) asks for a stack larger than the address space, and its start fails as
// it does at a thread limit.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>

namespace corvantis::testing {

class NoThreadToSpare {
 public:
  NoThreadToSpare() {
    EXPECT_EQ(::pthread_getattr_default_np(&before_), 0);
    pthread_attr_t huge;
    ::pthread_attr_init(&huge);
    EXPECT_EQ(::pthread_attr_setstacksize(&huge, std::size_t{1} << 50), 0);
    EXPECT_EQ(::pthread_setattr_default_np(&huge), 0);
    ::pthread_attr_destroy(&huge);
  }
  ~NoThreadToSpare() {
    ::pthread_setattr_default_np(&before_);
    ::pthread_attr_destroy(&before_);
  }
  NoThreadToSpare(const NoThreadToSpare&) = delete;
  NoThreadToSpare& operator=(const NoThreadToSpare&) = delete;

 private:
  pthread_attr_t before_;
};

}  // namespace corvantis::testing

#include "platform/sys/thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

// What the process's exit waits on: a worker still busy keeps settle_detached waiting until its
// limit; once every worker has ended it returns at once.
TEST(Threads, SettleWaitsForDetachedWorkersToEnd) {
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  vexa::sys::spawn_detached("test-worker", [&] {
    while (!release) std::this_thread::sleep_for(1ms);
    finished = true;
  });
  EXPECT_FALSE(vexa::sys::settle_detached(50ms));
  EXPECT_FALSE(finished);
  release = true;
  EXPECT_TRUE(vexa::sys::settle_detached(5s));
  EXPECT_TRUE(finished);
  EXPECT_TRUE(vexa::sys::settle_detached(0ms));
}

// The main of every test binary: GoogleTest's, then a moment for detached workers that tests
// dropped to finish saying goodbye, so none of them runs into the libraries' exit-time cleanup.
#include <chrono>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sys/thread.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  int code = RUN_ALL_TESTS();
  vexa::sys::settle_detached(std::chrono::seconds(2));
  return code;
}

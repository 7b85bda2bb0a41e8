// Servers that try to hold the worker: silent ones during the handshake, costly or stalled
// updates, and sessions dropped while the worker is busy with them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "rfb/guarded_transport.hpp"
#include "rfb/session.hpp"
#include "rfb/update.hpp"
#include "support/rfb_fake_server.hpp"

namespace rfb {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::FakeConn;
using test::FakeServer;
using vexa::sys::SessionStatus;
using Clock = std::chrono::steady_clock;

SessionStatus wait_status_change(const VncSession& s, SessionStatus::Kind from,
                                 std::chrono::milliseconds patience = 10s) {
  auto deadline = Clock::now() + patience;
  while (s.status->get().kind == from && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
  return s.status->get();
}

// Plays the handshake up to `stop` phases (0: says nothing at all), then stays silent until
// the client hangs up; reports whether it did.
std::function<void(FakeConn&)> silent_after(int stop, std::atomic<bool>& hung_up) {
  return [stop, &hung_up](FakeConn& c) {
    if (stop >= 1) {
      c.send("RFB 003.008\n");
      c.recv(12);
    }
    if (stop >= 2) {
      c.send(Bytes().u8(1).u8(1));
      c.recv(1);
    }
    if (stop >= 3) {
      c.send(Bytes().u32(0));
      c.recv(1);
      c.send(Bytes().u16(64).u16(48).fill(6, 0));  // ServerInit cut short
    }
    hung_up = c.wait_closed(20s);
  };
}

TEST(RfbHostileServer, SilentServerFailsTheHandshakeInTime) {
  const struct {
    const char* name;
    int phases;
  } cases[] = {{"never speaks", 0},
               {"silent after the version", 1},
               {"silent after the security types", 2},
               {"silent in the middle of ServerInit", 3}};
  for (const auto& c : cases) {
    std::atomic<bool> hung_up{false};
    FakeServer server(silent_after(c.phases, hung_up));
    auto s = start_vnc_session("127.0.0.1", server.port(), std::nullopt, 300ms);
    ASSERT_TRUE(s);
    EXPECT_EQ(wait_status_change(*s, SessionStatus::Kind::Connecting),
              SessionStatus::failed(kHandshakeTimedOut))
        << c.name;
    server.join();
    EXPECT_TRUE(hung_up) << c.name;
    EXPECT_FALSE(s->frames->current()) << c.name;
  }
}

// A server that streams a huge update: it learns how far it got before the client left.
struct Flood {
  std::atomic<std::uint64_t> sent{0};
  std::uint64_t total = 0;
};

TEST(RfbHostileServer, DroppingTheHandleStopsTheWorkerWhereverItWaits) {
  struct Case {
    const char* name;
    bool connects;  // the session is Connected before it is dropped
    std::function<void(FakeConn&, Flood&)> script;
  };
  const Case cases[] = {
      // The default 30 s limit is far away: only the dropped handle can end this one.
      {"silent during the handshake", false,
       [](FakeConn& c, Flood&) {
         c.send("RFB 003.008\n");
         c.recv(12);
       }},
      {"update stalled in a rectangle", true,
       [](FakeConn& c, Flood&) {
         test::serve_handshake(c, {.width = 64, .height = 48});
         c.send(Bytes().u8(0).u8(0).u16(2).rect(0, 0, 64, 48, 0).fill(64 * 48 * 4, 9));
         c.send(Bytes().rect(0, 0, 64, 48, 0).fill(100, 9));
       }},
      // 4096 rectangles of 1 MiB each: without a look between rectangles the worker would
      // take all 4 GiB in.
      {"endless update", true,
       [](FakeConn& c, Flood& flood) {
         test::serve_handshake(c, {.width = 1024, .height = 256});
         flood.total = 4096ull * (12 + 1024 * 256 * 4);
         if (!c.send(Bytes().u8(0).u8(0).u16(4096))) return;
         Bytes one;
         one.rect(0, 0, 1024, 256, 0).fill(1024 * 256 * 4, 0x55);
         for (int i = 0; i < 4096 && c.send(one); ++i) flood.sent += one.bytes().size();
       }},
  };
  for (const Case& c : cases) {
    Flood flood;
    std::atomic<bool> hung_up{false};
    FakeServer server([&](FakeConn& conn) {
      c.script(conn, flood);
      hung_up = conn.wait_closed(20s);
    });
    auto s = start_vnc_session("127.0.0.1", server.port(), std::nullopt);
    ASSERT_TRUE(s);
    if (c.connects) {
      ASSERT_EQ(wait_status_change(*s, SessionStatus::Kind::Connecting).kind,
                SessionStatus::Kind::Connected)
          << c.name;
    }
    std::this_thread::sleep_for(300ms);  // let the worker settle where it waits or works
    auto status = s->status;
    const auto dropped_at = Clock::now();
    { VncSession dropped = std::move(*s); }
    server.join();
    EXPECT_TRUE(hung_up) << c.name;
    EXPECT_LT(Clock::now() - dropped_at, 10s) << c.name;
    if (flood.total > 0) {
      EXPECT_LT(flood.sent, flood.total) << c.name;
    }
    // Nobody reads the status of a dropped session, and the worker leaves it alone.
    EXPECT_EQ(status->get().kind,
              c.connects ? SessionStatus::Kind::Connected : SessionStatus::Kind::Connecting)
        << c.name;
  }
}

TEST(RfbHostileServer, CostlyUpdateEndsTheSessionWithItsReason) {
  FakeServer server([](FakeConn& c) {
    test::serve_handshake(c, {.width = 4096, .height = 4096});
    Bytes b;
    b.u8(0).u8(0).u16(4096);
    for (int i = 0; i < 4096; ++i) b.rect(0, 0, 4096, 4096, 1).u16(1).u16(1);
    c.send(b);
    c.wait_closed(20s);
  });
  auto s = start_vnc_session("127.0.0.1", server.port(), std::nullopt);
  ASSERT_TRUE(s);
  ASSERT_EQ(wait_status_change(*s, SessionStatus::Kind::Connecting).kind,
            SessionStatus::Kind::Connected);
  EXPECT_EQ(wait_status_change(*s, SessionStatus::Kind::Connected, 60s),
            SessionStatus::failed(kWorkBudgetExceeded));
  // The views keep the last good image: the handshake's blank one.
  auto snap = s->frames->current();
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->generation, 0u);
}

}  // namespace
}  // namespace rfb

/*
 * Drives the device host against a test sink that owns the app's stream registry and at most one
 * stream session. Each pump passes the requests taken from the sink to the backend and returns
 * events through on_device_event, which applies them to the session. tick then takes any newly
 * decoded picture. The host comes either from VEXA_DEVICE_HOST or from an explicit demo backend,
 * and the tests check session status, pictures, input echo and when the host stops being active.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "device/input.hpp"
#include "device/stream_session.hpp"
#include "device/support.hpp"
#include "platform/devicehost/demo_device.hpp"
#include "platform/devicehost/device_host.hpp"

namespace {

using namespace device;
using device_test::eventually;

// The application's side, as the session manager and the view will wire it.
struct TestApp final : vexa_ui::DeviceSink {
  DeviceStreams streams;
  std::optional<DeviceStreamSession> session;
  std::optional<vexa_ui::ImagePixels> image;

  std::vector<ds::DeviceRequest> take_device_requests() override { return streams.take_requests(); }
  // With no session held, events are still passed on, with a null session.
  void on_device_event(ds::DeviceEvent event) override {
    device::on_device_event(session ? &*session : nullptr, std::move(event));
  }
  // connect must come before the first pump, so that the start request is waiting for the host to
  // take.
  void connect() {
    auto s = streams.start(device_test::kEndpoint);
    ASSERT_TRUE(s);
    session = std::move(*s);
  }
  // One loop iteration: pump the host, then take a new picture as the view would.
  void tick(vexa_ui::DeviceHost& host) {
    host.pump(*this);
    if (session) {
      if (auto next = take_picture(*session)) image = std::move(next);
    }
  }
};

// For an unset, empty or fabric value, the first pump handles exactly one event, which fails the
// session with the fabric reason, and the host never becomes active. A second pump finds nothing
// left.
TEST(DeviceHost, WithoutAFabricEveryStreamClosesAtOnceWithItsReason) {
  for (const char* choice : {static_cast<const char*>(nullptr), "", "fabric"}) {
    if (choice) ::setenv("VEXA_DEVICE_HOST", choice, 1); else ::unsetenv("VEXA_DEVICE_HOST");
    auto host = vexa_ui::DeviceHost::from_environment();
    TestApp app;
    app.connect();
    EXPECT_FALSE(host.active());
    EXPECT_EQ(host.pump(app), 1u);
    EXPECT_EQ(app.session->status,
              SessionStatus::failed("no peer-to-peer device fabric is reachable from this build"));
    EXPECT_FALSE(host.active());
    EXPECT_EQ(host.pump(app), 0u);
  }
}

TEST(DeviceHost, EnvironmentSelectsTheDemonstrationDevice) {
  ::setenv("VEXA_DEVICE_HOST", "demo", 1);
  // The host keeps the demo choice after the variable is cleared, which also keeps the variable
  // out of later tests.
  auto host = vexa_ui::DeviceHost::from_environment();
  ::unsetenv("VEXA_DEVICE_HOST");
  TestApp app;
  app.connect();
  ASSERT_TRUE(eventually([&] { return host.pump(app) > 0; }));  // Waiting comes first
  EXPECT_EQ(app.session->status, SessionStatus::connecting());
  EXPECT_TRUE(host.active());
  // Ending the stream and pumping once is enough to make the host inactive.
  app.streams.end(*app.session);
  host.pump(app);
  EXPECT_FALSE(host.active());
}

TEST(DeviceHost, DemoDeviceStreamsPicturesThatShowTheInputItReceived) {
  vexa_ui::DeviceHost host(vexa_ui::demo_backend({320, 192, 60, std::chrono::milliseconds(30), 0}));
  TestApp app;
  app.connect();
  host.pump(app);
  EXPECT_TRUE(host.active());
  EXPECT_EQ(app.session->status, SessionStatus::connecting());

  ASSERT_TRUE(eventually([&] {
    app.tick(host);
    return app.image.has_value();
  }));
  EXPECT_EQ(app.session->status, SessionStatus::connected());
  EXPECT_EQ(app.image->width, 320);
  EXPECT_EQ(app.image->height, 192);
  EXPECT_EQ(app.session->frame_size, (FrameSize{320, 192}));

  // Press the primary button at device point (200, 120) and hold KeyA (code 30).
  const std::optional<vexa_ui::Rect> drawn = vexa_ui::Rect{0, 0, 160, 96};
  ASSERT_TRUE(send_pointer_move(app.streams, *app.session, drawn, 100, 60));
  ASSERT_TRUE(send_pointer_button(app.streams, *app.session, drawn, 0, true, 100, 60));
  ASSERT_TRUE(send_key(app.streams, *app.session, "KeyA", true));
  // Reads the RGBA pixel at row y × 320 + x, four bytes per pixel, and accepts each channel within
  // 40 of the target value.
  auto near = [&](std::uint32_t x, std::uint32_t y, int r, int g, int b) {
    const std::uint8_t* p = app.image->rgba.get() + (std::size_t{y} * 320 + x) * 4;
    return std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40;
  };
  EXPECT_TRUE(eventually([&] {
    app.tick(host);
    return near(200, 120, 0xFF, 0x30, 0x30) && near(30, 30, 0x30, 0xFF, 0x60);
  })) << "the pressed pointer and the held key never showed";

  app.streams.end(*app.session);
  // Once the session is reset, later events reach on_device_event with a null session.
  app.session.reset();
  host.pump(app);
  EXPECT_FALSE(host.active());
}

TEST(DeviceHost, DemoDeviceThatStopsClosesTheStream) {
  vexa_ui::DeviceHost host(vexa_ui::demo_backend({64, 64, 200, std::chrono::milliseconds(1), 3}));
  TestApp app;
  app.connect();
  // This demo backend stops by itself, so the session ends as failed with Target disconnected.
  ASSERT_TRUE(eventually([&] {
    app.tick(host);
    return app.session->status.kind == SessionStatus::Kind::Failed;
  }));
  EXPECT_EQ(app.session->status, SessionStatus::failed("Target disconnected"));
  // The frames sent before the close are decoded on the decode thread, which may finish after
  // the close has been applied (it does under ThreadSanitizer).
  EXPECT_TRUE(eventually([&] {
    app.tick(host);
    return app.image.has_value();
  }));
  // Closing can take more than one pump, so the host is pumped until it is no longer active.
  EXPECT_TRUE(eventually([&] {
    host.pump(app);
    return !host.active();
  }));
}

}  // namespace

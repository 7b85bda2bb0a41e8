#pragma once
// The connection form while it is open: the edited copy, what the user has touched, and where
// its fields were drawn (for bringing the focused one into view).
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/form.hpp"
#include "platform/ui/geometry.hpp"

namespace app {

struct NearbyDevice {
  std::string name;
  std::string endpoint_id;
  bool online = false;
};

struct FormState {
  FormFields fields;
  FormFlags flags;
  profiles::Uuid editing_id;
  // Devices seen on the network, offered as the host of a device connection.
  std::vector<NearbyDevice> nearby_devices;
  // Field rectangles are in unscrolled form coordinates.
  vexa_ui::Rect viewport;
  std::array<vexa_ui::Rect, 6> field_rects{};
  std::optional<std::size_t> revealed_field;
};

}  // namespace app

#pragma once
// The saved connections as the list shows them: the profiles, the search and the selection.
#include <optional>
#include <string>
#include <vector>

#include "profiles/connection_profile.hpp"

namespace app {

using profiles::Uuid;

struct ProfileList {
  std::vector<profiles::ConnectionProfile> profiles;
  std::string search_query;
  std::optional<Uuid> selected;
  double scroll = 0;
  double scroll_max = 0;
  // The last frame's row pitch and list height: the list is laid out from the same state
  // every frame, so keyboard moves can scroll before the next one.
  double pitch = 0;
  double viewport_height = 0;

  const profiles::ConnectionProfile* find(const Uuid& id) const;
  profiles::ConnectionProfile* find(const Uuid& id);
  // The profiles the search lets through, in list order.
  std::vector<const profiles::ConnectionProfile*> visible() const;
  std::optional<Uuid> first_visible() const;
  // Keeps the selection on an existing profile, else the first visible one.
  void repair_selection();
  // Scrolls just enough to show the selected row whole.
  void scroll_to_selected();
};

}  // namespace app

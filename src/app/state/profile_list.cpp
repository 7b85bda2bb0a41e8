/*
 * Looks up, filters and selects the saved profiles the list shows. visible hands the search query
 * to profiles::visible_profiles, and first_visible, repair_selection and scroll_to_selected all
 * build on it. scroll_to_selected relies on pitch, viewport_height and scroll_max from an earlier
 * layout and does nothing while pitch is zero.
 */
#include "app/state/profile_list.hpp"

#include <algorithm>
#include <utility>

namespace app {

using profiles::ConnectionProfile;

const ConnectionProfile* ProfileList::find(const Uuid& id) const {
  auto it = std::find_if(profiles.begin(), profiles.end(), [&](const auto& p) { return p.id == id; });
  return it == profiles.end() ? nullptr : &*it;
}

ConnectionProfile* ProfileList::find(const Uuid& id) {
  return const_cast<ConnectionProfile*>(std::as_const(*this).find(id));
}

std::vector<const ConnectionProfile*> ProfileList::visible() const {
  return profiles::visible_profiles(profiles, search_query);
}

std::optional<Uuid> ProfileList::first_visible() const {
  auto list = visible();
  if (list.empty()) return std::nullopt;
  return list.front()->id;
}

void ProfileList::repair_selection() {
  if (!selected || !find(*selected)) selected = first_visible();
}

void ProfileList::scroll_to_selected() {
  if (!selected || pitch <= 0) return;
  auto shown = visible();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i]->id != *selected) continue;
    double top = static_cast<double>(i) * pitch;
    // The last 8 of each pitch is left out of the row, so with pitch 60 the third row spans 120 to
    // 172.
    double bottom = top + pitch - 8;
    if (top < scroll) scroll = top;
    if (bottom > scroll + viewport_height) scroll = bottom - viewport_height;
    scroll = std::clamp(scroll, 0.0, std::max(0.0, scroll_max));
  }
}

}  // namespace app

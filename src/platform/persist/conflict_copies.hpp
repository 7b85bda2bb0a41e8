#pragma once
// Copies of the document that file-sync tools leave beside it when two machines changed it at
// once: the tool keeps one version under the document's name and writes the other beside it.
// The document is mergeable, so every such copy can be merged back in and then removed.
#include <filesystem>
#include <string_view>
#include <vector>

namespace vexa_ui::persist {

// True when the file name `name` is a conflict copy of the file named `document` (both bare
// names, NAME.EXT):
//   NAME.sync-conflict-YYYYMMDD-HHMMSS-DEVICE.EXT     Syncthing
//   NAME (conflicted copy YYYY-MM-DD HHMMSS).EXT       Nextcloud and ownCloud (a user may follow "copy")
//   NAME (WHO's conflicted copy YYYY-MM-DD).EXT        Dropbox
bool is_conflict_copy(std::string_view document, std::string_view name);

// The conflict copies beside `file` that are regular files, in name order.
std::vector<std::filesystem::path> conflict_copies(const std::filesystem::path& file);

}  // namespace vexa_ui::persist

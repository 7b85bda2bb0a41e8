#pragma once
// The launcher's view of the document file.
#include <expected>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>

#include "platform/ui/document_store.hpp"

namespace vexa_ui::persist {

// Opens the document `named` (from the command line) when given, else the one at its usual
// place (or the file the override variable names).
std::expected<std::unique_ptr<DocumentStore>, std::string> open_store(
    const std::optional<std::filesystem::path>& named = std::nullopt);

}  // namespace vexa_ui::persist

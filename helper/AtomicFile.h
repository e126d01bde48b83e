#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rqbit {

// Writes a temporary file beside the target and renames it over, so a kill leaves the old or the new file.
bool writeFileAtomically(const std::string& path, std::string_view data, std::string* error = nullptr);
std::optional<std::string> readWholeFile(const std::string& path, size_t maxBytes = size_t(1) << 30);

} // namespace rqbit

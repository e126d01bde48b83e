#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rqbit {

// Writes a temporary file beside the target and renames it over, so a kill leaves the old or the new file.
// The file is flushed before the rename and the folder after it, so a power cut does too. With flushFirst
// false nothing waits for the disk (the kernel writes back in its own time), for writes that must be in
// place within milliseconds.
bool writeFileAtomically(
    const std::string& path, std::string_view data, std::string* error = nullptr, bool flushFirst = true);
// Waits for the disk to hold each file (those gone are skipped) and then their folder's entries.
void flushFiles(const std::vector<std::string>& paths, const std::string& folder);
std::optional<std::string> readWholeFile(const std::string& path, size_t maxBytes = size_t(1) << 30);

} // namespace rqbit

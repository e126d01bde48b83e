#pragma once

#include <dirent.h>

#include <optional>
#include <string>
#include <vector>

namespace fernwake {

// The names in a folder, without "." and "..", read in one pass and closed before the caller walks
// them (so a walk that removes or adds entries never disturbs the listing). Nothing when the folder
// cannot be opened; errno then tells why.
inline std::optional<std::vector<std::string>> folderEntries(const std::string& path)
{
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace fernwake

#include "ResidentMemory.h"

#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace rqbit {

namespace {

bool isMappingHeader(std::string_view line)
{
    // "start-end perms offset dev inode [path]": field lines ("Rss:   12 kB") have a colon in the first word.
    const size_t space = line.find(' ');
    const size_t dash = line.find('-');
    return space != std::string_view::npos && dash != std::string_view::npos && dash < space
        && line.substr(0, space).find(':') == std::string_view::npos;
}

} // namespace

std::vector<MappedRange> cleanFileMappings(std::string_view smaps)
{
    std::vector<MappedRange> out;
    MappedRange current;
    bool candidate = false;
    auto finish = [&] {
        if (candidate)
            out.push_back(current);
        candidate = false;
    };
    size_t pos = 0;
    while (pos < smaps.size()) {
        size_t nl = smaps.find('\n', pos);
        if (nl == std::string_view::npos)
            nl = smaps.size();
        const std::string_view line = smaps.substr(pos, nl - pos);
        pos = nl + 1;
        if (isMappingHeader(line)) {
            finish();
            unsigned long long start = 0, end = 0, inode = 0;
            char perms[5] = {};
            int pathAt = 0;
            const std::string text(line);
            if (std::sscanf(text.c_str(), "%llx-%llx %4s %*s %*s %llu %n", &start, &end, perms, &inode, &pathAt) < 4
                || end <= start)
                continue;
            // Only a private mapping nobody may write: a shared one is someone's data (a torrent's file).
            const bool readOnlyPrivate = perms[1] == '-' && perms[3] == 'p';
            const bool file = inode != 0 && pathAt > 0 && size_t(pathAt) < text.size() && text[size_t(pathAt)] == '/'
                && text.find(" (deleted)") == std::string::npos;
            candidate = readOnlyPrivate && file;
            current.start = reinterpret_cast<std::byte*>(uintptr_t(start));
            current.length = size_t(end - start);
            current.path = candidate ? text.substr(size_t(pathAt)) : std::string();
            while (!current.path.empty() && (current.path.back() == ' ' || current.path.back() == '\r'))
                current.path.pop_back();
            continue;
        }
        if (!candidate)
            continue;
        // A page the process wrote (the loader's relocations before it made them read-only) exists only in
        // memory: dropping it would bring back the file's bytes.
        unsigned long long kb = 0;
        if (line.rfind("Anonymous:", 0) == 0 || line.rfind("Swap:", 0) == 0) {
            const std::string text(line.substr(line.find(':') + 1));
            if (std::sscanf(text.c_str(), "%llu", &kb) != 1 || kb != 0)
                candidate = false;
        }
    }
    finish();
    return out;
}

void ResidentMemory::noteFileMappings()
{
    // The program and the objects the loader holds, under the names the kernel gives their mappings.
    std::set<std::string> loaded;
    char exe[PATH_MAX];
    if (const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1); n > 0)
        loaded.insert(std::string(exe, size_t(n)));
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            char resolved[PATH_MAX];
            if (info->dlpi_name && info->dlpi_name[0] == '/' && ::realpath(info->dlpi_name, resolved))
                static_cast<std::set<std::string>*>(out)->insert(resolved);
            return 0;
        },
        &loaded);
    std::ifstream in("/proc/self/smaps");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<MappedRange> ranges;
    for (MappedRange& r : cleanFileMappings(text.str()))
        if (loaded.count(r.path))
            ranges.push_back(std::move(r));
    std::lock_guard lock(m_mutex);
    m_ranges = std::move(ranges);
}

void ResidentMemory::release()
{
    ::malloc_trim(0);
    std::lock_guard lock(m_mutex);
    for (const MappedRange& r : m_ranges)
        ::madvise(r.start, r.length, MADV_DONTNEED);
}

} // namespace rqbit

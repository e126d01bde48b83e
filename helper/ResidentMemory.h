#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace rqbit {

struct MappedRange {
    std::byte* start = nullptr;
    size_t length = 0;
    std::string path;
};

// The mappings in a /proc/<pid>/smaps text whose pages can be given back without losing anything: private,
// read-only mappings of files holding no page of their own (code and read-only data, not the relocated
// tables the loader wrote to).
std::vector<MappedRange> cleanFileMappings(std::string_view smaps);

// Gives back what a burst of work left resident and nothing uses: the allocator's free pages, and the pages
// of the program's and libraries' files mapped so far (start-up code, code of a burst of adds); the ones
// still in use come back from the page cache on their next touch.
class ResidentMemory {
public:
    // Notes the clean mappings of the program and of the libraries the loader holds, which stay mapped
    // for the process's lifetime; never other files' mappings, which may go and leave their addresses to
    // memory that exists nowhere else.
    void noteFileMappings();
    void release();

private:
    std::mutex m_mutex;
    std::vector<MappedRange> m_ranges;
};

} // namespace rqbit

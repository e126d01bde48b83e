// Which mappings the engine may give back after a burst of work: a wrong pick would drop pages that exist
// only in memory (the loader's relocations, a torrent's shared file, the heap) and corrupt the process.
// The engine's own source is compiled in: this program links nothing else of it.
#include "../../helper/ResidentMemory.cpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

using rqbit::cleanFileMappings;
using rqbit::MappedRange;

namespace {

std::string mapping(const std::string& header, int anonymousKb, int swapKb = 0)
{
    return header + "\nSize:                 16 kB\nRss:                  16 kB\nAnonymous:          "
        + std::to_string(anonymousKb) + " kB\nSwap:                  " + std::to_string(swapKb)
        + " kB\nVmFlags: rd mr mw me sd\n";
}

} // namespace

TEST(ResidentMemory, OnlyCleanReadOnlyPrivateFileMappingsAreGivenBack)
{
    const std::string lib = "/usr/lib/x86_64-linux-gnu/libexample.so.1";
    const std::string smaps = mapping("7f0000000000-7f0000004000 r--p 00000000 fe:00 1234   " + lib, 0)
        + mapping("7f0000004000-7f0000010000 r-xp 00004000 fe:00 1234   " + lib, 0)
        // Relocated, then made read-only: its pages are the process's own.
        + mapping("7f0000010000-7f0000014000 r--p 00010000 fe:00 1234   " + lib, 16)
        + mapping("7f0000014000-7f0000015000 rw-p 00014000 fe:00 1234   " + lib, 0)
        + mapping("7f0000015000-7f0000016000 r--p 00015000 fe:00 1234   " + lib, 0, 4) // swapped out
        + mapping("7f0000020000-7f0000030000 r--s 00000000 fe:00 77     /data/Show/E01.mkv", 0)
        + mapping("7f0000030000-7f0000040000 rw-s 00000000 fe:00 77     /data/Show/E01.mkv", 0)
        + mapping("7f0000040000-7f0000050000 r--p 00000000 00:00 0      ", 0)
        + mapping("7f0000050000-7f0000051000 r-xp 00000000 00:00 0      [vdso]", 0)
        + mapping("7f0000060000-7f0000061000 r-xp 00000000 fe:00 99     /tmp/gone.so (deleted)", 0)
        + mapping("55d000000000-55d000001000 r-xp 00000000 fe:00 42     /opt/app/rqbit", 0);
    const auto ranges = cleanFileMappings(smaps);
    std::vector<std::pair<uintptr_t, size_t>> got;
    for (const MappedRange& r : ranges)
        got.emplace_back(reinterpret_cast<uintptr_t>(r.start), r.length);
    const std::vector<std::pair<uintptr_t, size_t>> want = {
        {0x7f0000000000, 0x4000}, {0x7f0000004000, 0xc000}, {0x55d000000000, 0x1000}};
    EXPECT_EQ(got, want);
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0].path, lib);
    EXPECT_EQ(ranges[2].path, "/opt/app/rqbit");
    EXPECT_TRUE(cleanFileMappings("").empty());
    EXPECT_TRUE(cleanFileMappings("garbage\nmore garbage").empty());
}

// On the live process: giving back leaves every byte as it was, in the loader's own tables (a wrong pick
// there crashes the program), in other files' private mappings, read-only or written, and in the heap.
TEST(ResidentMemory, ReleaseKeepsEveryByte)
{
    char path[] = "/tmp/resident-memory-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    std::string content(4 * page, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char('a' + i % 26);
    ASSERT_EQ(::write(fd, content.data(), content.size()), ssize_t(content.size()));
    void* readOnly = ::mmap(nullptr, content.size(), PROT_READ, MAP_PRIVATE, fd, 0);
    void* written = ::mmap(nullptr, content.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    ASSERT_NE(readOnly, MAP_FAILED);
    ASSERT_NE(written, MAP_FAILED);
    static_cast<char*>(written)[page] = '!';
    // Written, then made read-only, as the loader does with its relocations.
    ASSERT_EQ(::mprotect(written, content.size(), PROT_READ), 0);
    std::string heap(1 << 20, 'h');

    rqbit::ResidentMemory memory;
    memory.noteFileMappings();
    memory.release();

    EXPECT_EQ(std::memcmp(readOnly, content.data(), content.size()), 0);
    std::string expectWritten = content;
    expectWritten[page] = '!';
    EXPECT_EQ(std::memcmp(written, expectWritten.data(), content.size()), 0);
    EXPECT_EQ(heap, std::string(1 << 20, 'h'));
    ::munmap(readOnly, content.size());
    ::munmap(written, content.size());
    ::close(fd);
    ::unlink(path);
}

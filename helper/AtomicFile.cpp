/*
 * Replaces whole files through a temporary sibling and a rename, flushes files to disk, and reads
 * files up to a size limit. The write path cleans up its temporary file on a failed write, flush
 * or rename, and reports errors as text. Nothing here throws on an I/O error: failures come back
 * as false or an empty optional, or are passed over in the flush helper.
 */
#include "AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rqbit {

bool writeFileAtomically(const std::string& path, std::string_view data, std::string* error, bool flushFirst)
{
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep concurrent writers of one target apart, as in
    // "session.json.tmp.812.0" and "session.json.tmp.812.1".
    std::string tmp = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = tmp + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = tmp + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        // A write may take fewer bytes than offered; the loop goes on from the first byte not yet
        // written.
        done += size_t(n);
    }
    // Without the flush before the rename, a power cut can leave the new name on an empty file; without
    // the folder's, the rename itself may not survive.
    if (flushFirst && ::fsync(fd) != 0) {
        if (error)
            *error = tmp + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    ::close(fd);
    if (!flushFirst)
        return true;
    const size_t slash = path.rfind('/');
    // The folder to flush: "a.json" gives ".", "/a.json" gives "/", and "/x/a.json" gives "/x".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // The new file is already in place, so a folder that can't be opened or flushed does not turn
    // the result into a failure.
    return true;
}

void flushFiles(const std::vector<std::string>& paths, const std::string& folder)
{
    for (const auto& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::fsync(fd);
        ::close(fd);
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::optional<std::string> readWholeFile(const std::string& path, size_t maxBytes)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        out.append(buf, size_t(n));
        // Checked after each chunk, so a file of exactly maxBytes passes and memory use goes past
        // the limit by at most one 64 KiB buffer.
        if (out.size() > maxBytes) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return out;
}

} // namespace rqbit

/*
 * Unpacks a compressed tar into a folder as a read-only tree, and takes such a tree down again.
 * unpack() makes one pass over the archive: each entry's name is split into components, its size
 * is counted, its parent folders are prepared, and only then is the entry itself created. Modes
 * and symbolic links wait until the pass is over, because folders must stay writable while they
 * fill and a link can be judged only against the finished tree. A failed check throws Refusal,
 * which attach() turns into a message after emptying the mount point.
 */
#include "platform/DiskImage.h"
#include "platform/FolderEntries.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fernwake {

namespace {

// Symbolic links followed while resolving one link target; more means a loop.
constexpr int kMaxLinkHops = 40;

using Components = std::vector<std::string>;

// Thrown by the unpacking helpers and caught only in attach(), so it never reaches that function's
// caller.
struct Refusal {
    QString message;
};

QString quoted(const std::string& path)
{
    return QStringLiteral("\"") + QString::fromUtf8(path.data(), qsizetype(path.size())) + QStringLiteral("\"");
}

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Builds the path of the first count components below root: with root "/m", parts a, b, c and
// count 2 the result is "/m/a/b".
std::string join(const std::string& root, const Components& parts, size_t count)
{
    std::string path = root;
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        path += '/';
        path += parts[i];
    }
    return path;
}

// Splits an entry name into its components, dropping empty and "." ones. Refuses absolute names and
// any ".." component, however it is spelled in the middle of the name.
Components entryComponents(const std::string& name)
{
    if (name.empty())
        throw Refusal{QStringLiteral("an entry has no name")};
    if (name.front() == '/')
        throw Refusal{QStringLiteral("entry %1 has an absolute path").arg(quoted(name))};
    Components parts;
    size_t start = 0;
    // Whole components are compared, so "a..b" is an ordinary name while "a/../b" is refused.
    // "./x//y/" yields x and y; the trailing slash only adds an empty piece, which is dropped.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..")
            throw Refusal{QStringLiteral("entry %1 leaves the image").arg(quoted(name))};
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

// What was created and the mode it gets at the end. Items are appended as they are created, so a
// folder always comes before its contents; the final pass in unpack() relies on that order.
struct Unpacked {
    std::string path;
    mode_t mode;
    bool directory;
};

// Creates the folders above an entry (noting them in unpacked), refusing to pass through anything that is not a real folder.
void prepareParents(
    const std::string& root, const Components& parts, const std::string& name, std::vector<Unpacked>& unpacked)
{
    // Visits the proper prefixes only: for a/b/c it checks a and a/b and leaves the last component
    // to the caller.
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string path = join(root, parts, i);
        struct stat st { };
        if (::lstat(path.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode))
                throw Refusal{QStringLiteral("entry %1 lies behind a symbolic link").arg(quoted(name))};
            if (!S_ISDIR(st.st_mode))
                throw Refusal{QStringLiteral("entry %1 lies below a file").arg(quoted(name))};
            continue;
        }
        // Owner-writable for now, so that later entries can still be created inside; the recorded
        // mode is applied once everything is unpacked.
        if (::mkdir(path.c_str(), 0700) != 0)
            throw Refusal{QStringLiteral("cannot create %1: %2").arg(quoted(name), systemMessage(errno))};
        // A folder the archive does not list gets the usual folder mode.
        unpacked.push_back({path, 0555, true});
    }
}

// Whether following the link at linkParts (relative to root) stays inside root, resolving every link on
// the way as the system would, without opening anything.
bool linkStaysInside(const std::string& root, const Components& linkParts, const std::string& target)
{
    // A relative target starts from the folder holding the link, so the link's own name is left
    // out. For a/b/l, the target "../../x" ends at x in the root, while "../../../x" finds
    // resolved empty at the third ".." and is refused. linkParts must not be empty.
    Components resolved(linkParts.begin(), linkParts.end() - 1);
    std::deque<std::string> pending;
    auto queue = [&pending](const std::string& text) {
        std::vector<std::string> pieces;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('/', start);
            if (end == std::string::npos)
                end = text.size();
            pieces.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        // New pieces go ahead of what is still waiting. If "l/c" is being resolved and l points to
        // "d/e", the queue becomes d, e, c.
        pending.insert(pending.begin(), pieces.begin(), pieces.end());
    };
    if (target.empty() || target.front() == '/')
        return false;
    queue(target);
    int hops = 0;
    while (!pending.empty()) {
        const std::string part = pending.front();
        pending.pop_front();
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (resolved.empty())
                return false;
            resolved.pop_back();
            continue;
        }
        resolved.push_back(part);
        const std::string path = join(root, resolved, resolved.size());
        struct stat st { };
        // A plain file, a folder or a name that does not exist is kept as it is, so a dangling
        // link passes as long as its path stays below root.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            continue;
        if (++hops > kMaxLinkHops)
            return false;
        // One byte more than lstat reported: if readlink fills the whole buffer, the text may have
        // been cut off, and the link is refused rather than judged by a part of its target.
        std::string next(size_t(st.st_size) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), next.data(), next.size());
        if (length < 0 || size_t(length) >= next.size())
            return false;
        next.resize(size_t(length));
        if (next.empty() || next.front() == '/')
            return false;
        // The link's name is replaced by its target, which is relative to the folder that holds
        // the link.
        resolved.pop_back();
        queue(next);
    }
    return true;
}

// Deletes depth first. A symbolic link is unlinked itself, never entered, because lstat does not
// follow it. Folders are made writable before their entries go, since unpacked ones have no write
// bits and removing a name needs write permission on its folder. Failures are ignored.
void removeTree(const std::string& path)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    ::chmod(path.c_str(), 0700);
    if (const auto names = folderEntries(path)) {
        for (const auto& name : *names)
            removeTree(path + '/' + name);
    }
    ::rmdir(path.c_str());
}

// Keeps the folder itself, so that a refused image leaves the mount point in place.
void emptyFolder(const std::string& path)
{
    if (const auto names = folderEntries(path)) {
        for (const auto& name : *names)
            removeTree(path + '/' + name);
    }
}

// Frees the reader on every way out of unpack(), including a thrown Refusal.
struct ArchiveCloser {
    archive* handle;
    ~ArchiveCloser() { archive_read_free(handle); }
};

struct FileCloser {
    int fd;
    ~FileCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Throws Refusal at the first entry that fails and leaves what was already created for attach() to
// remove.
void unpack(const std::string& imagePath, const std::string& root, const DiskImage::Limits& limits)
{
    archive* reader = archive_read_new();
    if (!reader)
        throw Refusal{QStringLiteral("out of memory")};
    ArchiveCloser closer{reader};
    archive_read_support_filter_all(reader);
    archive_read_support_format_tar(reader);
    if (archive_read_open_filename(reader, imagePath.c_str(), 65536) != ARCHIVE_OK)
        throw Refusal{QString::fromUtf8(archive_error_string(reader))};

    std::vector<Unpacked> unpacked;
    std::vector<std::pair<Components, std::string>> links;
    archive_entry* entry = nullptr;
    int entries = 0;
    qint64 totalBytes = 0;
    for (;;) {
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF)
            break;
        // libarchive's codes fall as severity rises, so a warning is tolerated while a failed or
        // fatal status ends the unpacking.
        if (status < ARCHIVE_WARN)
            throw Refusal{QString::fromUtf8(archive_error_string(reader))};
        if (++entries > limits.maxEntries)
            throw Refusal{QStringLiteral("the image holds more than %1 entries").arg(limits.maxEntries)};

        const char* rawName = archive_entry_pathname(entry);
        const std::string name = rawName ? rawName : "";
        const Components parts = entryComponents(name);
        if (parts.empty())
            continue; // the archive's own "./"
        if (qsizetype(parts.size()) > limits.maxDepth)
            throw Refusal{
                QStringLiteral("entry %1 lies more than %2 folders deep").arg(quoted(name)).arg(limits.maxDepth)};
        if (archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry)) {
            const la_int64_t declared = archive_entry_size(entry);
            // Comparing with the remaining allowance avoids an overflow in the sum. With a limit
            // of 1000 and 900 already counted, an entry of 200 exceeds the 100 left and is
            // refused. Hard links are not counted, as they write no data.
            if (declared < 0 || declared > limits.maxTotalBytes - totalBytes)
                throw Refusal{QStringLiteral("the image unpacks to more than %1 bytes").arg(limits.maxTotalBytes)};
            totalBytes += declared;
        }
        const std::string path = join(root, parts, parts.size());
        // Drops write, set-id and sticky bits: 0755 becomes 0555, 0644 becomes 0444 and 04755
        // becomes 0555.
        const mode_t mode = archive_entry_perm(entry) & 0555;
        prepareParents(root, parts, name, unpacked);

        struct stat existing { };
        // lstat also reports a symbolic link that points nowhere, so a name taken by any kind of
        // entry counts as existing.
        const bool exists = ::lstat(path.c_str(), &existing) == 0;

        if (const char* hardlink = archive_entry_hardlink(entry)) {
            // A hard link names its target from the archive's root, not from its own folder, so
            // the target is split and checked like an entry name.
            const Components targetParts = entryComponents(hardlink);
            if (targetParts.empty())
                throw Refusal{QStringLiteral("link %1 has no target").arg(quoted(name))};
            // The target must be a file unpacked before, reached through real folders only.
            bool reachable = true;
            for (size_t i = 1; i < targetParts.size() && reachable; ++i) {
                struct stat folder { };
                reachable = ::lstat(join(root, targetParts, i).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
            }
            const std::string target = join(root, targetParts, targetParts.size());
            struct stat st { };
            if (!reachable || ::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                throw Refusal{QStringLiteral("link %1 does not point to a file of the image").arg(quoted(name))};
            if (exists || ::link(target.c_str(), path.c_str()) != 0)
                throw Refusal{
                    QStringLiteral("cannot create %1: %2").arg(quoted(name), systemMessage(exists ? EEXIST : errno))};
            // Not added to unpacked: the new name shares its inode with the target and gets its
            // mode from the target's item.
            continue;
        }

        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
            if (exists && !S_ISDIR(existing.st_mode))
                throw Refusal{QStringLiteral("entry %1 appears twice").arg(quoted(name))};
            if (!exists && ::mkdir(path.c_str(), 0700) != 0)
                throw Refusal{QStringLiteral("cannot create %1: %2").arg(quoted(name), systemMessage(errno))};
            if (exists) {
                // Made earlier for an entry inside it, or listed twice: the listed mode is the one that counts.
                const auto earlier = std::find_if(
                    unpacked.begin(), unpacked.end(), [&path](const Unpacked& item) { return item.path == path; });
                // Updating the item in place keeps it ahead of its contents in unpacked and avoids
                // a second item with another mode.
                if (earlier != unpacked.end()) {
                    earlier->mode = mode;
                    break;
                }
            }
            unpacked.push_back({path, mode, true});
            break;
        case AE_IFREG: {
            if (exists)
                throw Refusal{QStringLiteral("entry %1 appears twice").arg(quoted(name))};
            // O_EXCL makes the open fail if the name exists, even as a link. The file stays
            // owner-writable until the final pass.
            FileCloser file{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
            if (file.fd < 0)
                throw Refusal{QStringLiteral("cannot create %1: %2").arg(quoted(name), systemMessage(errno))};
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int read = archive_read_data_block(reader, &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read < ARCHIVE_WARN)
                    throw Refusal{QString::fromUtf8(archive_error_string(reader))};
                // Never past the size counted against the limit above.
                if (offset < 0 || la_int64_t(size) > archive_entry_size(entry) - offset)
                    throw Refusal{QStringLiteral("entry %1 holds more than it declares").arg(quoted(name))};
                // Blocks of a sparse file may leave gaps between them; seeking to the block's
                // offset turns a gap into a hole that reads as zeros.
                if (::lseek(file.fd, offset, SEEK_SET) < 0)
                    throw Refusal{QStringLiteral("cannot write %1: %2").arg(quoted(name), systemMessage(errno))};
                const char* bytes = static_cast<const char*>(block);
                // write() may take only part of the block, so the loop goes on with the rest and
                // repeats a call interrupted by a signal.
                while (size > 0) {
                    const ssize_t written = ::write(file.fd, bytes, size);
                    if (written < 0 && errno == EINTR)
                        continue;
                    if (written <= 0)
                        throw Refusal{QStringLiteral("cannot write %1: %2").arg(quoted(name), systemMessage(errno))};
                    bytes += written;
                    size -= size_t(written);
                }
            }
            // Sparse entries end in a hole; the file must still have the entry's full size.
            if (::ftruncate(file.fd, archive_entry_size(entry)) != 0)
                throw Refusal{QStringLiteral("cannot write %1: %2").arg(quoted(name), systemMessage(errno))};
            unpacked.push_back({path, mode, false});
            break;
        }
        case AE_IFLNK: {
            const char* rawTarget = archive_entry_symlink(entry);
            const std::string target = rawTarget ? rawTarget : "";
            if (target.empty() || target.front() == '/')
                throw Refusal{QStringLiteral("link %1 leaves the image").arg(quoted(name))};
            // The link may point anywhere at this stage, but later entries are not written through
            // it: prepareParents() and the hard link check both refuse a link on the way.
            if (exists || ::symlink(target.c_str(), path.c_str()) != 0)
                throw Refusal{
                    QStringLiteral("cannot create %1: %2").arg(quoted(name), systemMessage(exists ? EEXIST : errno))};
            links.emplace_back(parts, target);
            break;
        }
        default:
            throw Refusal{QStringLiteral("entry %1 is not a file, folder or link").arg(quoted(name))};
        }
    }

    // Links are judged once the whole tree exists, since a target may pass through links that come later.
    for (const auto& [parts, target] : links) {
        // Joining to an empty root gives "/a/b", so substr(1) removes the leading slash for the
        // message.
        if (!linkStaysInside(root, parts, target))
            throw Refusal{QStringLiteral("link %1 leaves the image")
                              .arg(quoted(join(std::string(), parts, parts.size()).substr(1)))};
    }

    // Read-only from here on: files first, then folders from the deepest up.
    for (const auto& item : unpacked) {
        if (!item.directory)
            ::chmod(item.path.c_str(), item.mode);
    }
    // Reverse creation order reaches contents before their folder. A folder whose mode lacks the
    // search bit would otherwise block the chmod of what lies below it. Symbolic links are not in
    // the list, so chmod, which follows links, is never called on one.
    for (auto it = unpacked.rbegin(); it != unpacked.rend(); ++it) {
        if (it->directory)
            ::chmod(it->path.c_str(), it->mode);
    }
}

} // namespace

DiskImage::AttachResult DiskImage::attach(const QString& imagePath, const QString& mountPoint, Limits limits)
{
    const std::string root = QFile::encodeName(mountPoint).toStdString();
    struct stat st { };
    // lstat makes a symbolic link to a folder fail here, so nothing is unpacked through it.
    if (::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {false, QStringLiteral("the mount point is not a folder")};
    try {
        unpack(QFile::encodeName(imagePath).toStdString(), root, limits);
    } catch (const Refusal& refusal) {
        emptyFolder(root);
        return {false, refusal.message};
    }
    return {true, {}};
}

void DiskImage::detach(const QString& mountPoint)
{
    removeTree(QFile::encodeName(mountPoint).toStdString());
}

} // namespace fernwake

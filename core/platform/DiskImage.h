#pragma once

// The updater's disk image: a compressed tar archive holding a Fernwake.app folder. "Attaching" unpacks
// it read-only into an empty mount point; "detaching" removes what was unpacked and the mount point.
//
// The archive comes from the network, so every entry is checked before anything is written and the
// whole image is refused when one entry is unsafe: an absolute path, a ".." component, a link (symbolic
// or hard) whose target leaves the mount point, a device file, a pipe or socket, or an entry reached
// through a symbolic link. Nothing outside the mount point is ever created or changed.

#include <QString>
#include <QtGlobal>

namespace fernwake {

// What one image may unpack to. An archive of a few megabytes can announce gigabytes of zeros or
// files with huge holes, so sizes are counted as the entries declare them, before anything is
// written.
struct DiskImageLimits {
    qint64 maxTotalBytes = 1024LL * 1024 * 1024;
    int maxEntries = 10000;
    // Components of one entry's path.
    int maxDepth = 32;
};

class DiskImage {
public:
    using Limits = DiskImageLimits;

    struct AttachResult {
        bool ok = false;
        // Why the image could not be attached; empty on success.
        QString message;
    };

    // Unpacks the image at imagePath into mountPoint, which must exist and be empty. On failure the
    // mount point is left empty. Files and folders are made read-only (write bits cleared; set-id and
    // sticky bits dropped). Blocks while it works: run it off the main thread.
    static AttachResult attach(const QString& imagePath, const QString& mountPoint, Limits limits = {});

    // Removes everything below mountPoint and mountPoint itself, making read-only folders writable as it
    // goes. Best effort; never follows a symbolic link out of the mount point.
    static void detach(const QString& mountPoint);
};

} // namespace fernwake

#pragma once

// Resident memory of this process and of other processes, from /proc.

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace fernwake::MemoryFootprint {

// VmRSS of /proc/self/status, else the resident pages of /proc/self/statm; nullopt when neither reads.
std::optional<qint64> residentBytesOfSelf();

// VmRSS of /proc/<pid>/status; nullopt for a pid below 1, a missing process or a status without it
// (a zombie has none).
std::optional<qint64> residentBytesOfProcess(qint64 pid);

// The "VmRSS:" line of a status text, in bytes.
std::optional<qint64> residentBytesFromStatus(const QByteArray& statusText);

} // namespace fernwake::MemoryFootprint

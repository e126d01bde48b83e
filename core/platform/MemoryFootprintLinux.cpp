/*
 * Reads resident memory as text from /proc and converts it to bytes. Both process queries share
 * one file reader and one VmRSS parser, and only the query for the own process has a second
 * source, a page count.
 */
#include "platform/MemoryFootprint.h"

#include "platform/PlatformLogging.h"

#include <QFile>
#include <QList>

#include <unistd.h>

namespace fernwake::MemoryFootprint {

namespace {

// /proc files report a size of 0, so they are read to the end rather than by their size.
std::optional<QByteArray> readProcFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcPlatform) << "memory probe could not read" << path << ":" << file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

std::optional<qint64> residentBytesFromStatus(const QByteArray& statusText)
{
    for (const QByteArray& line : statusText.split('\n')) {
        if (!line.startsWith("VmRSS:"))
            continue;
        // "VmRSS:	   12345 kB"
        const QList<QByteArray> parts = line.mid(6).simplified().split(' ');
        bool ok = false;
        const qint64 value = parts.value(0).toLongLong(&ok);
        if (!ok || value < 0)
            return std::nullopt;
        const QByteArray unit = parts.value(1).toLower();
        if (unit == "kb")
            return value * 1024;
        if (unit == "mb")
            return value * 1024 * 1024;
        if (unit.isEmpty() || unit == "b")
            return value;
        // An unknown unit gives no result rather than a figure of the wrong scale.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<qint64> residentBytesOfSelf()
{
    if (const auto status = readProcFile(QStringLiteral("/proc/self/status"))) {
        // A figure of zero counts as unusable and leads on to statm.
        if (const auto bytes = residentBytesFromStatus(*status); bytes && *bytes > 0)
            return bytes;
    }
    // statm: size resident shared text lib data dt, in pages.
    if (const auto statm = readProcFile(QStringLiteral("/proc/self/statm"))) {
        bool ok = false;
        // The second field is the resident count: 2500 pages of 4096 bytes make 10240000 bytes.
        const qint64 pages = statm->simplified().split(' ').value(1).toLongLong(&ok);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        if (ok && pages >= 0 && pageSize > 0)
            return pages * pageSize;
    }
    return std::nullopt;
}

std::optional<qint64> residentBytesOfProcess(qint64 pid)
{
    if (pid < 1)
        return std::nullopt;
    const auto status = readProcFile(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status)
        return std::nullopt;
    return residentBytesFromStatus(*status);
}

} // namespace fernwake::MemoryFootprint

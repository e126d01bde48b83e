// TorrentDescriptor::parse on arbitrary bytes. It walks the buffer without building a tree, so it is
// checked against a plain reading of the BencodeValue tree, and what it returns must be safe to use:
// relative paths without "." or ".." components or NUL bytes, lengths that add up.
#include "model/BencodeDecoder.h"
#include "model/TolerantURL.h"
#include "model/TorrentDescriptor.h"

#include <QCryptographicHash>
#include <QSet>

#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace fernwake;
using File = TorrentDescriptor::FileEntry;

namespace {

// The expected result, filled from the decoded tree by reference() and compared field by field
// with the TorrentDescriptor.
struct Reading {
    QString infoHash;
    QString name;
    qint64 pieceLength = 0;
    qint64 totalLength = 0;
    QList<File> files;
    QStringList trackers;
    QList<QUrl> webSeeds;
};

std::optional<QString> text(const BencodeValue& value)
{
    return value.stringValue();
}

// Gives nothing for a value that is not text, does not read as a URL or has a scheme other than
// http or https; callers then skip that seed instead of failing the torrent.
std::optional<QUrl> webSeed(const BencodeValue& value)
{
    const std::optional<QString> s = text(value);
    if (!s)
        return std::nullopt;
    const std::optional<QUrl> url = readTolerantURL(*s);
    const QString scheme = url ? url->scheme().toLower() : QString();
    if (!url || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

// Reads the tree the plain way and throws the BencodeError that the parser is expected to throw.
// The fuzzer compares error descriptions, so both the wording and which failure is reported first
// matter here.
Reading reference(QByteArrayView bytes)
{
    const BencodeDecoder::Decoded decoded = BencodeDecoder::decodeWithInfoRange(bytes);
    const auto missing = [] {
        return BencodeError::invalidSyntax(QStringLiteral("Missing top-level 'info' dictionary"));
    };
    const auto neither = [] {
        return BencodeError::invalidSyntax(QStringLiteral("Torrent 'info' has neither 'length' nor 'files'"));
    };
    const std::optional<BencodeValue::Dictionary> root = decoded.value.dictValue();
    if (!root || !root->contains("info"))
        throw missing();
    const std::optional<BencodeValue::Dictionary> info = root->value("info").dictValue();
    if (!info)
        throw missing();
    if (info->isEmpty())
        throw neither();

    Reading r;
    // "name.utf-8" wins, but one that is not text falls back to "name". An empty name counts as
    // present and stays empty; only when neither gives text is the default title used.
    std::optional<QString> name = info->contains("name.utf-8") ? text(info->value("name.utf-8")) : std::nullopt;
    if (!name && info->contains("name"))
        name = text(info->value("name"));
    r.name = name.value_or(QStringLiteral("Untitled Torrent"));
    r.pieceLength = info->contains("piece length") ? info->value("piece length").intValue().value_or(0) : 0;
    // The hash covers the raw bytes of the info value as they stand in the input, not a
    // re-encoding of the tree, which could differ from them.
    const QByteArrayView infoBytes =
        bytes.sliced(decoded.infoRange->start, decoded.infoRange->end - decoded.infoRange->start);
    r.infoHash =
        QString::fromLatin1(QCryptographicHash::hash(infoBytes.toByteArray(), QCryptographicHash::Sha1).toHex());

    // A "files" value that is not a list counts as absent and leads to the single-file branch. An
    // empty list still selects this branch and gives a torrent with no files and a total of 0.
    const std::optional<BencodeValue::List> files =
        info->contains("files") ? info->value("files").listValue() : std::nullopt;
    if (files) {
        for (const BencodeValue& element : *files) {
            const std::optional<BencodeValue::Dictionary> entry = element.dictValue();
            if (!entry || entry->isEmpty())
                continue;
            const std::optional<qint64> length =
                entry->contains("length") ? entry->value("length").intValue() : std::nullopt;
            // A bad entry is skipped rather than failing the torrent, and adds nothing to the
            // total.
            if (!length || *length < 0)
                continue;
            std::optional<BencodeValue::List> path =
                entry->contains("path.utf-8") ? entry->value("path.utf-8").listValue() : std::nullopt;
            // The fallback applies only when "path.utf-8" is missing or not a list; an empty list
            // there blocks it, so the entry ends up without pieces and is dropped.
            if (!path && entry->contains("path"))
                path = entry->value("path").listValue();
            QStringList pieces;
            for (const BencodeValue& component : path.value_or(BencodeValue::List{})) {
                const std::optional<QString> s = text(component);
                if (!s || s->contains(QChar(0)))
                    continue;
                // A component may itself hold slashes. Dot pieces are dropped, not resolved:
                // "a/../b" gives "a/b", not "b".
                for (const QString& piece : s->split(QLatin1Char('/'))) {
                    if (!piece.isEmpty() && piece != QLatin1String(".") && piece != QLatin1String(".."))
                        pieces.append(piece);
                }
            }
            if (pieces.isEmpty())
                continue;
            // Comes after the path check, so the length of an entry without a usable path cannot
            // cause the overflow. With a running total of 9223372036854775807, a further length of
            // 1 throws while 0 passes.
            if (__builtin_add_overflow(r.totalLength, *length, &r.totalLength))
                throw BencodeError::invalidSyntax(
                    QStringLiteral("Torrent file lengths add up beyond 9223372036854775807 bytes"));
            r.files.append(File{pieces.join(QLatin1Char('/')), *length});
        }
    } else {
        const std::optional<qint64> length = info->contains("length") ? info->value("length").intValue() : std::nullopt;
        if (!length || *length < 0)
            throw neither();
        // Only the last piece of the name becomes the file's path: "dir/movie.mkv" gives
        // "movie.mkv", while "a/.." ends in ".." and gives "payload.bin". The torrent's own name
        // stays as read.
        const QStringList parts = r.name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString last = parts.isEmpty() ? QString() : parts.last();
        if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..") || last.contains(QChar(0)))
            last = QStringLiteral("payload.bin");
        r.files.append(File{last, *length});
        r.totalLength = *length;
    }

    // Trackers are deduplicated by exact text and keep the order of first appearance, with
    // "announce" ahead of the tiers, which are flattened into one list.
    QSet<QString> seen;
    const auto add = [&](const BencodeValue& value) {
        const std::optional<QString> s = text(value);
        if (s && !s->isEmpty() && !seen.contains(*s)) {
            seen.insert(*s);
            r.trackers.append(*s);
        }
    };
    if (root->contains("announce"))
        add(root->value("announce"));
    if (const std::optional<BencodeValue::List> tiers = root->value("announce-list").listValue()) {
        for (const BencodeValue& tier : *tiers) {
            for (const BencodeValue& tracker : tier.listValue().value_or(BencodeValue::List{}))
                add(tracker);
        }
    }
    // "url-list" may be a single string or a list of them. Unlike trackers, repeated web seeds are
    // kept.
    if (root->contains("url-list")) {
        const BencodeValue urlList = root->value("url-list");
        if (urlList.type() == BencodeValue::Type::Bytes) {
            if (const std::optional<QUrl> url = webSeed(urlList))
                r.webSeeds.append(*url);
        } else {
            for (const BencodeValue& element : urlList.listValue().value_or(BencodeValue::List{})) {
                if (const std::optional<QUrl> url = webSeed(element))
                    r.webSeeds.append(*url);
            }
        }
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    std::optional<TorrentDescriptor> torrent;
    std::optional<QString> error;
    // Only BencodeError counts as a refusal; another exception type would leave the function
    // uncaught and end the run.
    try {
        torrent = TorrentDescriptor::parse(bytes);
    } catch (const BencodeError& e) {
        error = e.description();
    }
    std::optional<Reading> expected;
    std::optional<QString> expectedError;
    try {
        expected = reference(bytes);
    } catch (const BencodeError& e) {
        expectedError = e.description();
    }
    // Equal errors also mean that both readings succeeded or both failed, so expected holds a
    // value whenever torrent does.
    if (error != expectedError)
        std::abort();
    if (!torrent)
        return 0;

    if (torrent->infoHash() != expected->infoHash || torrent->name() != expected->name
        || torrent->pieceLength() != expected->pieceLength || torrent->totalLength() != expected->totalLength
        || torrent->files() != expected->files || torrent->trackers() != expected->trackers
        || torrent->webSeeds() != expected->webSeeds)
        std::abort();

    // These checks do not rely on the reference's rules, so a mistake made in both readings still
    // shows. The sum cannot overflow: the lengths were just found equal to the reference's, whose
    // total was added with an overflow check.
    qint64 sum = 0;
    for (const File& file : torrent->files()) {
        if (file.length < 0 || file.relativePath.isEmpty() || file.relativePath.startsWith(QLatin1Char('/'))
            || file.relativePath.contains(QChar(0)))
            std::abort();
        // Splitting keeps empty pieces, so a doubled or trailing slash such as "a//b" or "a/" is
        // caught as well.
        for (const QString& piece : file.relativePath.split(QLatin1Char('/'))) {
            if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
                std::abort();
        }
        sum += file.length;
    }
    if (sum != torrent->totalLength())
        std::abort();
    return 0;
}

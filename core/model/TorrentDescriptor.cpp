/*
 * Turns the raw bytes of a torrent file into a descriptor by walking two dictionaries. The first
 * walk picks views of the wanted top-level keys and the second does the same inside "info"; then
 * the collected views are checked and converted. The info-hash is taken from the input bytes
 * themselves, not from the decoded fields. File paths pass through the component helpers, which
 * keep them relative, and web seeds through a URL filter. An unusable file layout throws, while a
 * bad name, tracker or seed is passed over.
 */
#include "model/TorrentDescriptor.h"

#include "model/BencodeView.h"
#include "model/TolerantURL.h"

#include <QCryptographicHash>
#include <QSet>

#include <cstring>
#include <string>

namespace fernwake {

namespace {

BencodeError missingInfo()
{
    return BencodeError::invalidSyntax(QStringLiteral("Missing top-level 'info' dictionary"));
}
BencodeError noLengthNorFiles()
{
    return BencodeError::invalidSyntax(QStringLiteral("Torrent 'info' has neither 'length' nor 'files'"));
}

// Keys are compared often enough on large files that the literal's length is worth knowing up front.
template <qsizetype N>
bool is(QByteArrayView key, const char (&literal)[N])
{
    // N counts the literal's closing NUL, so "info" has N = 5 and 4 bytes are compared. Checking
    // the size first keeps memcmp inside the key.
    return key.size() == N - 1 && std::memcmp(key.data(), literal, N - 1) == 0;
}

// Most path components are plain ASCII; only the others need the full UTF-8 check.
bool isValidUtf8(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return bytes.isValidUtf8();
    }
    return true;
}

// An empty piece counts as well, so "a//b" or a leading slash adds no empty folder name.
bool isDotComponent(QByteArrayView piece)
{
    return piece.isEmpty() || piece == "." || piece == "..";
}

// A path component may not carry a NUL byte: no file system can hold it and it would cut the name short
// wherever it is handed on. Such components are treated like components that are not UTF-8.
std::optional<QByteArrayView> usableComponent(const BencodeView& value)
{
    std::optional<QByteArrayView> bytes = value.bytesValue();
    if (!bytes || !isValidUtf8(*bytes) || std::memchr(bytes->data(), 0, bytes->size()))
        return std::nullopt;
    return bytes;
}

// Appends the pieces of one path component to `joined`. A "/" inside a component is a separator too:
// otherwise "../x" or "/etc" as one component would climb out of the download folder or make the path
// absolute once the components are joined.
void appendComponent(std::string& joined, QByteArrayView component)
{
    while (!component.isEmpty()) {
        const auto* slash = static_cast<const char*>(std::memchr(component.data(), '/', component.size()));
        const qsizetype pieceLength = slash ? slash - component.data() : component.size();
        const QByteArrayView piece = component.first(pieceLength);
        component = slash ? component.sliced(pieceLength + 1) : QByteArrayView();
        // Dropped, not resolved: "a/../b" becomes "a/b", not "b".
        if (isDotComponent(piece))
            continue;
        // The separator goes in only between pieces, also across calls, so the joined path never
        // starts with a slash.
        if (!joined.empty())
            joined.push_back('/');
        joined.append(piece.data(), piece.size());
    }
}

std::optional<QUrl> webSeedURL(const BencodeView& value)
{
    const std::optional<QByteArrayView> text = value.utf8Value();
    if (!text)
        return std::nullopt;
    std::optional<QUrl> url = readTolerantURL(QString::fromUtf8(*text));
    if (!url)
        return std::nullopt;
    const QString scheme = url->scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

// The single file of a single-file torrent is named by the last component of the torrent's name.
QString singleFilePath(const QString& name)
{
    // A name of "dir/movie.mkv" gives "movie.mkv"; one with no usable last piece, such as "a/..",
    // gets the fixed name.
    const QStringList pieces = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString last = pieces.isEmpty() ? QString() : pieces.last();
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..") || last.contains(QChar(0)))
        return QStringLiteral("payload.bin");
    return last;
}

} // namespace

TorrentDescriptor TorrentDescriptor::parse(QByteArrayView bytes)
{
    const BencodeView::Document document = BencodeView::read(bytes);
    const BencodeView& root = document.root;

    std::optional<BencodeView> info, announce, announceList, urlList;
    // The callback's result is the offset where the value ends, if known, or nothing to let the
    // reader find it. A repeated key overwrites the earlier view, so the last one counts.
    root.forEachEntry([&](QByteArrayView key, const BencodeView& value) -> std::optional<qsizetype> {
        if (is(key, "info")) {
            info = value;
            // The reader already knows where the last "info" value ends; no need to walk it again.
            if (document.infoRange && document.infoRange->start == value.offset())
                return document.infoRange->end;
        } else if (is(key, "announce")) {
            announce = value;
        } else if (is(key, "announce-list")) {
            announceList = value;
        } else if (is(key, "url-list")) {
            urlList = value;
        }
        return std::nullopt;
    });
    if (!info || info->type() != BencodeValue::Type::Dictionary || !document.infoRange)
        throw missingInfo();

    bool infoHasKeys = false;
    std::optional<BencodeView> nameUtf8, name, pieceLength, files, length;
    qsizetype fileCount = 0;
    info->forEachEntry([&](QByteArrayView key, const BencodeView& value) -> std::optional<qsizetype> {
        infoHasKeys = true;
        if (is(key, "files")) {
            files = value;
            // Count the elements while walking past the list once, so the file list is sized exactly.
            fileCount = 0;
            // The count restarts for each "files" key, so with duplicates it matches the list that
            // is kept. Handing back the walk's result spares a second walk over the list.
            return value.forEachElement([&](const BencodeView&) { ++fileCount; });
        } else if (is(key, "name.utf-8")) {
            nameUtf8 = value;
        } else if (is(key, "name")) {
            name = value;
        } else if (is(key, "piece length")) {
            pieceLength = value;
        } else if (is(key, "length")) {
            length = value;
        }
        return std::nullopt;
    });
    if (!infoHasKeys)
        throw noLengthNorFiles();

    TorrentDescriptor descriptor;

    // The UTF-8 variant wins, but one that is not valid UTF-8 falls back to the plain name before
    // the placeholder is used.
    std::optional<QByteArrayView> nameBytes = nameUtf8 ? nameUtf8->utf8Value() : std::nullopt;
    if (!nameBytes && name)
        nameBytes = name->utf8Value();
    descriptor.m_name = nameBytes ? QString::fromUtf8(*nameBytes) : QStringLiteral("Untitled Torrent");

    descriptor.m_pieceLength = pieceLength ? pieceLength->intValue().value_or(0) : 0;

    // Hash the input slice as it stands: re-encoding the parsed fields would lose keys this parser
    // ignores and give a different hash.
    const QByteArrayView infoBytes =
        bytes.sliced(document.infoRange->start, document.infoRange->end - document.infoRange->start);
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(infoBytes);
    descriptor.m_infoHash = QString::fromLatin1(sha1.result().toHex());

    // A "files" list takes precedence over "length"; a "files" value of another type is ignored
    // and the torrent is read as a single file.
    if (files && files->type() == BencodeValue::Type::List) {
        descriptor.m_files.reserve(fileCount);
        std::string joined;
        files->forEachElement([&](const BencodeView& element) {
            std::optional<BencodeView> fileLength, path, pathUtf8;
            element.forEachEntry([&](QByteArrayView key, const BencodeView& value) -> std::optional<qsizetype> {
                if (is(key, "length"))
                    fileLength = value;
                else if (is(key, "path"))
                    path = value;
                else if (is(key, "path.utf-8"))
                    pathUtf8 = value;
                return std::nullopt;
            });
            // Returning here leaves only this element's callback, so a file with a bad size is
            // skipped and parsing goes on.
            const std::optional<qint64> size = fileLength ? fileLength->intValue() : std::nullopt;
            if (!size || *size < 0)
                return;
            // The choice goes by type alone: a "path.utf-8" list with no usable component does not
            // fall back to "path", and the file is then skipped.
            std::optional<BencodeView> components;
            if (pathUtf8 && pathUtf8->type() == BencodeValue::Type::List)
                components = pathUtf8;
            else if (path && path->type() == BencodeValue::Type::List)
                components = path;
            joined.clear();
            if (components) {
                components->forEachElement([&](const BencodeView& component) {
                    if (const std::optional<QByteArrayView> piece = usableComponent(component))
                        appendComponent(joined, *piece);
                });
            }
            // This must come before the addition, so that the total covers exactly the files
            // listed.
            if (joined.empty())
                return;
            // Sizes are non-negative here, so only the upper limit can be passed. The builtin
            // stores the wrapped sum even then, but the throw discards the descriptor.
            if (__builtin_add_overflow(descriptor.m_totalLength, *size, &descriptor.m_totalLength))
                throw BencodeError::invalidSyntax(
                    QStringLiteral("Torrent file lengths add up beyond 9223372036854775807 bytes"));
            descriptor.m_files.append(FileEntry{QString::fromUtf8(joined.data(), qsizetype(joined.size())), *size});
        });
    } else {
        const std::optional<qint64> size = length ? length->intValue() : std::nullopt;
        if (!size || *size < 0)
            throw noLengthNorFiles();
        descriptor.m_files.append(FileEntry{singleFilePath(descriptor.m_name), *size});
        descriptor.m_totalLength = *size;
    }

    // The set answers the duplicate check quickly; the list keeps the order. An announce of A with
    // tiers [A, B] and [C] gives A, B, C.
    QSet<QString> seenTrackers;
    const auto addTracker = [&](const BencodeView& value) {
        const std::optional<QByteArrayView> text = value.utf8Value();
        if (!text || text->isEmpty())
            return;
        QString tracker = QString::fromUtf8(*text);
        if (seenTrackers.contains(tracker))
            return;
        // Insert first, because the next line moves the text away.
        seenTrackers.insert(tracker);
        descriptor.m_trackers.append(std::move(tracker));
    };
    if (announce)
        addTracker(*announce);
    if (announceList)
        announceList->forEachElement([&](const BencodeView& tier) { tier.forEachElement(addTracker); });

    // The key may hold one address or a list of them. Unlike trackers, repeated seeds are kept.
    if (urlList) {
        if (urlList->type() == BencodeValue::Type::Bytes) {
            if (std::optional<QUrl> url = webSeedURL(*urlList))
                descriptor.m_webSeeds.append(std::move(*url));
        } else {
            urlList->forEachElement([&](const BencodeView& element) {
                if (std::optional<QUrl> url = webSeedURL(element))
                    descriptor.m_webSeeds.append(std::move(*url));
            });
        }
    }

    return descriptor;
}

} // namespace fernwake

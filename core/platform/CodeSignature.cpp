/*
 * Checks an application folder against an Ed25519 signature stored inside it. The signed text is a
 * manifest: collect walks the tree and makes one line per folder, file and link, and manifest
 * sorts the lines and joins them under a fixed heading. verify rebuilds that text from the disk
 * and compares it with the signature under the key its caller passes in, while publisherKey reads
 * the key that a folder carries. An entry that cannot be read or described makes the whole
 * manifest fail rather than being left out.
 */
#include "platform/CodeSignature.h"
#include "platform/FolderEntries.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fernwake {

namespace {

constexpr size_t kSignatureSize = 64;
// A public key in PEM is about 113 bytes; anything far larger is not one.
constexpr qint64 kMaxKeyFileSize = qint64{16} * 1024;

// One entry of the manifest; path is held separately because it is the sort key, while text begins
// with the entry's kind.
struct ManifestLine {
    std::string path;
    std::string text;
};

// A manifest entry ends at a newline, so a name holding one could make a single entry read as two.
bool isSafeName(const std::string& name)
{
    // The bytes must be unsigned: those of multi-byte UTF-8 start at 0x80 and would be negative as
    // signed char, falling below 0x20.
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    // The decoder call returns a lazy object; turning it into a QString does the decoding, and
    // only then can hasError() report anything.
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)QString(decoder(QByteArrayView(name.data(), qsizetype(name.size()))));
    return !decoder.hasError();
}

std::string hexDigest(const QByteArray& digest)
{
    return digest.toHex().toStdString();
}

// Reads in blocks, so a large file is never held in memory whole. O_NOFOLLOW makes the open fail
// if a link has taken the file's place since collect looked at it. digest is set only on success.
bool hashFile(const std::string& path, std::string& digest, QString& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("cannot read %1: %2")
                    .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = QStringLiteral("cannot read %1: %2")
                        .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(errno)));
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        hash.addData(QByteArrayView(buffer.data(), got));
    }
    ::close(fd);
    digest = hexDigest(hash.result());
    return true;
}

// Appends the entries below root/relative, going down into folders as it meets them; paths in
// lines are relative to root, so moving the application does not change its manifest. On false,
// lines may be partly filled and must not be used.
bool collect(const std::string& root, const std::string& relative, const std::string& excluded,
    std::vector<ManifestLine>& lines, QString& error)
{
    const std::string folder = relative.empty() ? root : root + '/' + relative;
    const auto entries = folderEntries(folder);
    if (!entries) {
        error = QStringLiteral("cannot list %1: %2")
                    .arg(QString::fromStdString(folder), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    std::vector<std::string> names = *entries;

    for (const auto& name : names) {
        if (!isSafeName(name)) {
            error = QStringLiteral("a name below %1 holds a control character or invalid UTF-8")
                        .arg(QString::fromStdString(folder));
            return false;
        }
        const std::string rel = relative.empty() ? name : relative + '/' + name;
        // The signature file cannot be part of the text it signs, because writing it would change
        // that text.
        if (rel == excluded)
            continue;
        const std::string path = root + '/' + rel;
        // lstat describes a link itself, so a link to a folder is recorded as a link and not
        // entered, which also keeps link cycles out of the recursion.
        struct stat st { };
        if (::lstat(path.c_str(), &st) != 0) {
            error = QStringLiteral("cannot read %1: %2")
                        .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        char mode[8];
        // Read and execute bits count, write bits do not: 0755 and 0555 both give "0555", and 0644
        // gives "0444".
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 0555));
        if (S_ISDIR(st.st_mode)) {
            // A folder has a line of its own with "-" in place of a digest, so even an empty
            // folder that is added or removed changes the manifest.
            lines.push_back({rel, std::string("d ") + mode + " - " + rel});
            if (!collect(root, rel, excluded, lines, error))
                return false;
        } else if (S_ISREG(st.st_mode)) {
            std::string digest;
            if (!hashFile(path, digest, error))
                return false;
            lines.push_back({rel, std::string("f ") + mode + ' ' + digest + ' ' + rel});
        } else if (S_ISLNK(st.st_mode)) {
            // readlink cuts a long target short without an error. With one byte more than the
            // reported size, a completely filled buffer shows that the target has grown, and the
            // entry is refused.
            std::string target(size_t(st.st_size) + 1, '\0');
            const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
            if (length < 0 || size_t(length) >= target.size()) {
                error = QStringLiteral("cannot read the link %1").arg(QString::fromStdString(path));
                return false;
            }
            target.resize(size_t(length));
            const QByteArray digest = QCryptographicHash::hash(
                QByteArrayView(target.data(), qsizetype(target.size())), QCryptographicHash::Sha256);
            // The digest covers the link's target text, not the content of the file it leads to.
            lines.push_back({rel, std::string("l ") + mode + ' ' + hexDigest(digest) + ' ' + rel});
        } else {
            error = QStringLiteral("%1 is not a file, folder or link").arg(QString::fromStdString(path));
            return false;
        }
    }
    return true;
}

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct DigestDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Empty when the PEM does not parse or holds another kind of key, such as RSA. The BIO reads
// straight from pem's memory, so pem has to stay alive until parsing is done.
std::unique_ptr<EVP_PKEY, KeyDeleter> readEd25519PublicKey(const QByteArray& pem)
{
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return {};
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return {};
    return key;
}

// The content of a regular file (never through a link) of at most maxSize bytes.
std::optional<QByteArray> readSmallFile(const QString& path, qint64 maxSize)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st { };
    if (::lstat(encoded.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxSize)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte beyond the limit is asked for, so a file that has grown since lstat is noticed
    // instead of being cut off.
    QByteArray bytes = file.read(maxSize + 1);
    if (bytes.size() > maxSize)
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<QByteArray> CodeSignature::manifest(const QString& appFolder, QString* error)
{
    QString reason;
    const std::string root = QFile::encodeName(appFolder).toStdString();
    std::vector<ManifestLine> lines;
    if (!collect(root, std::string(), signatureRelativePath().toStdString(), lines, reason)) {
        if (error)
            *error = reason;
        return std::nullopt;
    }
    // Sorting by the bytes of the whole relative path makes the text independent of the order in
    // which folders are listed. "bin-x" comes before "bin/x", since "-" is the smaller byte.
    std::sort(lines.begin(), lines.end(), [](const ManifestLine& a, const ManifestLine& b) { return a.path < b.path; });
    // This heading belongs to the signed bytes. Changing it, or the form of the lines, stops
    // signatures made over the former text from matching.
    QByteArray text("fernwake-signature-manifest 1\n");
    for (const auto& line : lines) {
        text.append(line.text.data(), qsizetype(line.text.size()));
        text.append('\n');
    }
    return text;
}

// The key is parsed only as a check; the PEM bytes themselves are returned, in the form that
// verify takes.
std::optional<QByteArray> CodeSignature::publisherKey(const QString& appFolder)
{
    auto pem = readSmallFile(appFolder + QLatin1Char('/') + publisherKeyRelativePath(), kMaxKeyFileSize);
    if (!pem || !readEd25519PublicKey(*pem))
        return std::nullopt;
    return pem;
}

// The cheap checks come first, as manifest has to hash the whole tree. error is written only on
// refusal, and may be null.
bool CodeSignature::verify(const QString& appFolder, const QByteArray& publicKeyPem, QString* error)
{
    auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    struct stat st { };
    if (::lstat(QFile::encodeName(appFolder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return refuse(QStringLiteral("the application is not a folder"));
    const auto key = readEd25519PublicKey(publicKeyPem);
    if (!key)
        return refuse(QStringLiteral("the publisher key is not an Ed25519 public key"));
    const auto signature = readSmallFile(appFolder + QLatin1Char('/') + signatureRelativePath(), kSignatureSize);
    if (!signature)
        return refuse(QStringLiteral("the application is not signed"));
    // Catches files shorter than 64 bytes; longer ones already gave nullopt in readSmallFile.
    if (size_t(signature->size()) != kSignatureSize)
        return refuse(QStringLiteral("the signature is malformed"));
    QString reason;
    const auto text = manifest(appFolder, &reason);
    if (!text)
        return refuse(reason);

    std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing. OpenSSL offers it only as a single
    // call over the full message, which is why the manifest is built in memory.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return refuse(QStringLiteral("the signature cannot be checked"));
    const int verdict = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->constData()),
        size_t(signature->size()), reinterpret_cast<const unsigned char*>(text->constData()), size_t(text->size()));
    // Compared with 1 because failures can be 0 or negative, and a negative value would count as
    // true in a plain test.
    if (verdict != 1)
        return refuse(QStringLiteral("the signature does not match the application or its publisher"));
    return true;
}

QString CodeSignature::runningApplicationFolder()
{
    const QString executableFolder = QCoreApplication::applicationDirPath();
    // "/opt/Name.app/bin" gives "/opt/Name.app"; cleanPath removes the ".." from the text alone.
    // An executable outside a bin folder gives its own folder.
    if (QFileInfo(executableFolder).fileName() == QLatin1String("bin"))
        return QDir::cleanPath(executableFolder + QStringLiteral("/.."));
    return executableFolder;
}

} // namespace fernwake

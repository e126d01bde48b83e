#pragma once

// Shared pieces of the updater tests: a loopback HTTPS server with a certificate made at test time,
// throwaway publisher keys, stand-in application folders and the publisher's release script.

#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QString>
#include <QTemporaryDir>

#include "fakes/LocalHttpServer.h"
#include "harness/RunTask.h"

#include <QCoroTask>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/sysmacros.h>

namespace fernwake::testing {

inline QString makeReleaseScript()
{
    return QStringLiteral(FERNWAKE_PROJECT_SOURCE_DIR "/scripts/make-release");
}

struct ToolResult {
    int exitCode = -1;
    QByteArray output;
};

inline ToolResult runTool(const QString& program, const QStringList& arguments, const QString& workingDirectory = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

inline void writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    if (permissions)
        QFile::setPermissions(path, permissions);
}

constexpr QFileDevice::Permissions kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::ExeOther;

// An Ed25519 key pair in dir: returns the private key's path; the public key is <name>.pub.pem.
inline QString makeKeyPair(const QString& dir, const QString& name)
{
    const QString key = dir + QLatin1Char('/') + name + QStringLiteral(".pem");
    EXPECT_EQ(runTool(QStringLiteral("openssl"), {"genpkey", "-algorithm", "ed25519", "-out", key}).exitCode, 0);
    EXPECT_EQ(runTool(QStringLiteral("openssl"),
                  {"pkey", "-in", key, "-pubout", "-out", dir + QLatin1Char('/') + name + QStringLiteral(".pub.pem")})
                  .exitCode,
        0);
    return key;
}

inline QByteArray publicKeyOf(const QString& privateKeyPath)
{
    QString pub = privateKeyPath;
    pub.replace(QStringLiteral(".pem"), QStringLiteral(".pub.pem"));
    return readFile(pub);
}

// A stand-in Fernwake.app: bin/fernwake is a script that records, next to the application folder, the
// version it belongs to; share/version holds that version; a larger data file makes downloads span
// several buffers.
inline void makeStandInApp(const QString& appFolder, const QString& version, qsizetype payloadSize = 0)
{
    writeFile(appFolder + QStringLiteral("/bin/fernwake"),
        "#!/bin/sh\n"
        "here=\"$(cd \"$(dirname \"$0\")/..\" && pwd)\"\n"
        "cat \"$here/share/version\" > \"$here/../relaunched.txt\"\n",
        kExecutable);
    writeFile(appFolder + QStringLiteral("/share/version"), version.toUtf8());
    if (payloadSize > 0) {
        QByteArray payload(payloadSize, '\0');
        quint32 state = 2463534242u;
        for (char& byte : payload) { // incompressible, so the image is as large as the payload
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = char(state);
        }
        writeFile(appFolder + QStringLiteral("/share/payload.bin"), payload);
    }
}

// The application that is "running": a folder carrying the publisher key that accepts updates.
inline QString makeRunningApp(const QString& parent, const QByteArray& publisherKey)
{
    const QString folder = parent + QStringLiteral("/Fernwake.app");
    makeStandInApp(folder, QStringLiteral("old"));
    writeFile(folder + QStringLiteral("/share/fernwake/publisher-key.pem"), publisherKey);
    return folder;
}

struct Release {
    QString image;
    QByteArray manifest;
    QByteArray sums;
    QString digest;
};

inline Release makeRelease(const QString& appFolder, const QString& version, const QString& key, const QString& out,
    const QString& baseUrl = {})
{
    QStringList args{makeReleaseScript(), "--app", appFolder, "--version", version, "--key", key, "--out", out};
    if (!baseUrl.isEmpty())
        args << "--base-url" << baseUrl;
    const ToolResult result = runTool(QStringLiteral("python3"), args);
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    Release release;
    release.image = out + QStringLiteral("/Fernwake-") + version + QStringLiteral(".dmg");
    release.manifest = readFile(out + QStringLiteral("/manifest.json"));
    release.sums = readFile(out + QStringLiteral("/SHA256SUMS.txt"));
    release.digest = QString::fromLatin1(release.sums.left(64));
    return release;
}

// A signed release of a stand-in application of the version, made in workFolder (the application in
// src-<version>, the release in out-<version>) to be served from baseUrl.
inline Release makeStandInRelease(const QString& workFolder, const QString& version, const QString& key,
    const QString& baseUrl, qsizetype payloadSize = 0)
{
    const QString source = workFolder + QStringLiteral("/src-%1/Fernwake.app").arg(version);
    makeStandInApp(source, version, payloadSize);
    return makeRelease(source, version, key, workFolder + QStringLiteral("/out-%1").arg(version), baseUrl);
}

// One entry of an archive written by writeArchive.
struct Entry {
    std::string name;
    unsigned type = AE_IFREG;
    std::string data;
    std::string link; // symlink target, or hard-link target when hard
    bool hard = false;
    unsigned mode = 0644;
};

inline void writeArchive(const QString& path, const std::vector<Entry>& entries)
{
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    ASSERT_EQ(archive_write_open_filename(writer, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, e.mode);
        if (e.hard) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.link.c_str());
            archive_entry_set_size(entry, 0);
        } else {
            archive_entry_set_filetype(entry, e.type);
            if (e.type == AE_IFLNK)
                archive_entry_set_symlink(entry, e.link.c_str());
            if (e.type == AE_IFCHR)
                archive_entry_set_rdev(entry, makedev(1, 3));
            archive_entry_set_size(entry, e.type == AE_IFREG ? la_int64_t(e.data.size()) : 0);
        }
        archive_write_header(writer, entry);
        if (!e.hard && e.type == AE_IFREG && !e.data.empty())
            archive_write_data(writer, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

// A process identifier that belonged to a process which has ended, so a swap does not wait for it.
inline std::int32_t endedPID()
{
    QProcess process;
    process.start(QStringLiteral("true"));
    process.waitForStarted();
    const auto pid = std::int32_t(process.processId());
    process.waitForFinished();
    return pid;
}

// A self-signed certificate for 127.0.0.1, made for this test run, and its key.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

inline TestCertificate makeCertificate(const QString& dir)
{
    const QString keyPath = dir + QStringLiteral("/tls-key.pem");
    const QString certPath = dir + QStringLiteral("/tls-cert.pem");
    const ToolResult made = runTool(QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", keyPath,
            "-out", certPath, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    EXPECT_EQ(made.exitCode, 0) << made.output.toStdString();
    return {QSslCertificate(readFile(certPath), QSsl::Pem), QSslKey(readFile(keyPath), QSsl::Ec, QSsl::Pem)};
}

// Makes this test program's TLS trust exactly the test certificate.
inline void trustOnly(const QSslCertificate& certificate)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({certificate});
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// The shared loopback server over TLS, as the updater's tests use it: each path answers with a fixed
// response, and every request is recorded with its path and its headers (names lower-cased).
class HttpsTestServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        // Bytes of the body actually sent before the connection closes; -1 for all of it.
        qsizetype sendOnly = -1;
        // Leave out the Content-Length header (the body ends when the connection closes).
        bool noLength = false;
        // Announce this length instead of the body's.
        qsizetype announcedLength = -1;
        // Accept the request and never answer.
        bool silent = false;
        // Send the headers, then one byte this often without end.
        int dribbleMs = 0;
    };
    struct Request {
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;
    };

    explicit HttpsTestServer(const TestCertificate& tls)
    {
        m_server.otherwise([](const LocalHttpServer::Request&) { return LocalHttpServer::Response{404, "not found"}; });
        m_server.startTls(tls.certificate, tls.key);
    }

    quint16 port() const { return static_cast<quint16>(m_server.port()); }
    QString url(const QString& path) const { return m_server.url(path); }

    void route(const QByteArray& path, Response response)
    {
        if (response.silent) {
            m_server.stall(path.toStdString());
            return;
        }
        if (response.dribbleMs > 0) {
            m_server.dribble(path.toStdString(), response.dribbleMs);
            return;
        }
        m_server.on(path.toStdString(), [response](const LocalHttpServer::Request&) {
            return LocalHttpServer::Response{.status = response.status,
                .body = response.body,
                .sendOnly = response.sendOnly,
                .noLength = response.noLength,
                .announcedLength = response.announcedLength};
        });
    }
    const QList<Request>& requests() const
    {
        m_requests.clear();
        for (const LocalHttpServer::Request& seen : m_server.requests()) {
            Request request{QByteArray::fromStdString(seen.path), {}};
            for (const auto& [name, value] : seen.headers)
                request.headers.insert(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
            m_requests.append(request);
        }
        return m_requests;
    }
    // Closes every connection and stops listening.
    void stop() { m_server.stop(); }
    int hits(const QByteArray& path) const { return static_cast<int>(m_server.requestsTo(path.toStdString()).size()); }

private:
    LocalHttpServer m_server;
    mutable QList<Request> m_requests;
};

// A signed release of a stand-in application made in workFolder and served where its manifest points:
// the manifest at /api/health, the image and its sums under /r/v<version>/.
inline Release publishRelease(HttpsTestServer& server, const QString& workFolder, const QString& version,
    const QString& key, qsizetype payloadSize = 0)
{
    const Release release = makeStandInRelease(workFolder, version, key, server.url(QStringLiteral("/r")), payloadSize);
    const QString folder = QStringLiteral("/r/v%1/").arg(version);
    server.route((folder + QStringLiteral("Fernwake-%1.dmg").arg(version)).toUtf8(), {200, readFile(release.image)});
    server.route((folder + QStringLiteral("SHA256SUMS.txt")).toUtf8(), {200, release.sums});
    server.route("/api/health", {200, release.manifest});
    return release;
}

} // namespace fernwake::testing

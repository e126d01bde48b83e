/*
 * Runs update checks against two local HTTPS servers and looks at the release or error that comes
 * out and at which server was asked. A test sets the routes first, then check() runs the coroutine
 * to its end; checkFails() turns the thrown AppUpdateError into a value to compare. Endpoints are
 * tried in the order given. One that is unreachable, too slow or answers with an error status
 * hands over to the next, while a successful reply that is no manifest ends the check.
 */
#include "update/AppUpdateService.h"

#include "UpdatePublisherTest.h"
#include "UpdateTestSupport.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

// A is a hex digit, so 64 of them make a valid digest.
const QByteArray kDigest = QByteArray(64, 'a');

class UpdateCheckTest : public UpdateTlsTest {
protected:
    // Without a cookie jar the manager neither stores nor sends cookies, so no request depends on
    // an earlier reply.
    void SetUp() override { session.setCookieJar(nullptr); }

    // The defaults are the running application in these tests, 1.1.2 build 5, so 1.2.0 is an
    // update and 1.0.9 is not.
    std::optional<AppReleaseInfo> check(const QList<QUrl>& endpoints, const QString& version = QStringLiteral("1.1.2"),
        std::optional<std::int64_t> build = 5)
    {
        return run(service.checkForUpdates(version, build, endpoints));
    }

    // Catches only AppUpdateError; another exception leaves the function and fails the test by
    // itself. The value returned after ADD_FAILURE may equal what the caller expects, but the test
    // has failed by then.
    AppUpdateError checkFails(const QList<QUrl>& endpoints)
    {
        try {
            check(endpoints);
        } catch (const AppUpdateError& error) {
            return error;
        }
        ADD_FAILURE() << "the check did not fail";
        return AppUpdateError::invalidManifest();
    }

    // Nothing listens on a free port, so the connection is refused at once and no time-out has to
    // pass.
    QUrl downEndpoint() const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1/api/health").arg(freeLoopbackPort()));
    }

    // Declared before the service, which is built with its address and so has to be destroyed
    // first.
    QNetworkAccessManager session;
    AppUpdateService service{&session, QStringLiteral("/nonexistent")};
    // tls is dereferenced while the fixture is constructed, before SetUp runs, so the base class
    // must have it ready by then.
    HttpsTestServer primary{*tls};
    HttpsTestServer fallback{*tls};
};

} // namespace

TEST_F(UpdateCheckTest, NewerReleaseFromThePrimaryWithItsRequestHeaders)
{
    // The manifest brings its own digest, so no checksum file is fetched and the primary sees a
    // single request.
    primary.route(
        "/api/health", {200, R"({"version": "1.2.0", "sha256": ")" + kDigest + R"(", "releaseNotes": "New"})"});
    const auto release =
        check({QUrl(primary.url(QStringLiteral("/api/health"))), QUrl(fallback.url(QStringLiteral("/api/health")))});
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, QStringLiteral("1.2.0"));
    EXPECT_EQ(release->sha256, QString::fromLatin1(kDigest));
    EXPECT_EQ(release->releaseNotes, QStringLiteral("New"));
    ASSERT_EQ(primary.requests().size(), 1);
    // The agent names the running version 1.1.2, not the offered 1.2.0. Header names are looked up
    // in lower case.
    EXPECT_EQ(primary.requests()[0].headers.value("user-agent"), QByteArray("Fernwake/1.1.2 (Linux)"));
    EXPECT_EQ(primary.requests()[0].headers.value("cache-control"), QByteArray("no-cache"));
    EXPECT_TRUE(fallback.requests().isEmpty());
}

TEST_F(UpdateCheckTest, PrimaryDownOrFailingFallsBackInOrder)
{
    fallback.route("/api/health", {200, R"({"version": "1.3"})"});
    // The first line has the digest in the tagged form, which the parser skips; the second line
    // supplies it.
    fallback.route("/v1.3/SHA256SUMS.txt",
        {200, "SHA256 (Fernwake-1.3.dmg) = " + kDigest + "\n" + kDigest + "  Fernwake-1.3.dmg\n"});
    // The default checksum address is built from the release store's base; point it at the fallback.
    const QByteArray manifest = R"({"version": "1.3", "sha256Url": ")"
        + fallback.url(QStringLiteral("/v1.3/SHA256SUMS.txt")).toUtf8() + R"("})";
    fallback.route("/api/health", {200, manifest});

    const auto release = check({downEndpoint(), QUrl(fallback.url(QStringLiteral("/api/health")))});
    ASSERT_TRUE(release);
    EXPECT_EQ(release->sha256, QString::fromLatin1(kDigest)); // from the checksum file, first valid digest
    ASSERT_EQ(fallback.hits("/v1.3/SHA256SUMS.txt"), 1);
    // The checksum file is asked for after the manifest, so it is the last request, and it carries
    // the same agent.
    const auto& sumsRequest = fallback.requests().last();
    EXPECT_EQ(sumsRequest.headers.value("user-agent"), QByteArray("Fernwake/1.1.2 (Linux)"));

    // 503 from the primary, an older release from the fallback: up to date.
    primary.route("/api/health", {503, "busy"});
    // Build 99 is above the running 5, but 1.0.9 is below 1.1.2 and the version decides first. The
    // result is an empty optional, not an error.
    fallback.route("/api/health", {200, R"({"version": "1.0.9", "build": 99})"});
    EXPECT_FALSE(
        check({QUrl(primary.url(QStringLiteral("/api/health"))), QUrl(fallback.url(QStringLiteral("/api/health")))}));
}

TEST_F(UpdateCheckTest, ChecksumFileProblemsNeverFailTheCheck)
{
    const QByteArray sumsUrl = primary.url(QStringLiteral("/sums")).toUtf8();
    primary.route("/api/health", {200, R"({"version": "2.0", "sha256Url": ")" + sumsUrl + R"("})"});
    // The 404 carries a valid digest in its body, so the status has to be looked at before the
    // text. The second reply has a digest behind two bytes that are not valid UTF-8. In each case
    // the release is still offered, only without a digest.
    for (const HttpsTestServer::Response& sums : {HttpsTestServer::Response{404, kDigest},
             HttpsTestServer::Response{200, "\xff\xfe" + kDigest}, HttpsTestServer::Response{200, "no digest here"}}) {
        primary.route("/sums", sums);
        const auto release = check({QUrl(primary.url(QStringLiteral("/api/health")))});
        ASSERT_TRUE(release);
        EXPECT_FALSE(release->sha256);
    }
}

TEST_F(UpdateCheckTest, FailuresGiveTheLastEndpointsError)
{
    // An HTML page from the primary ends the check at once; the fallback is not asked.
    primary.route("/api/health", {200, "<html><body>Service</body></html>"});
    fallback.route("/api/health", {200, R"({"version": "9.0"})"});
    EXPECT_EQ(checkFails({QUrl(primary.url(QStringLiteral("/api/health"))),
                  QUrl(fallback.url(QStringLiteral("/api/health")))}),
        AppUpdateError::invalidManifest());
    EXPECT_TRUE(fallback.requests().isEmpty());

    // With no endpoints there is nothing to ask, and the check still ends with an error instead of
    // reporting up to date.
    EXPECT_EQ(checkFails({}), AppUpdateError::invalidManifest());

    fallback.route("/api/health", {502, "bad gateway"});
    // The refused connection of the first endpoint is forgotten; the 502 of the last one is
    // reported.
    EXPECT_EQ(checkFails({downEndpoint(), QUrl(fallback.url(QStringLiteral("/api/health")))}),
        AppUpdateError::networkFailure(QStringLiteral("HTTP 502")));

    // The same two failures in reverse order, so now the refused connection is reported. Its text
    // comes from the network layer, hence the loose match.
    const AppUpdateError refused = checkFails({QUrl(fallback.url(QStringLiteral("/api/health"))), downEndpoint()});
    EXPECT_EQ(refused.kind(), AppUpdateError::Kind::networkFailure);
    EXPECT_TRUE(refused.message().contains(QStringLiteral("refused"), Qt::CaseInsensitive)) << refused.what();

    // Not an HTTP reply at all.
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("health.json")), R"({"version": "9.0"})");
    // A file address gives a reply without an HTTP status, which reads as 0. The check fails
    // although the file holds a valid manifest.
    EXPECT_EQ(checkFails({QUrl::fromLocalFile(dir.filePath(QStringLiteral("health.json")))}),
        AppUpdateError::networkFailure(QStringLiteral("HTTP 0")));
}

TEST_F(UpdateCheckTest, BothEndpointsTimingOut)
{
    // Both servers take the request and never answer, so only the time-out can end it.
    primary.route("/api/health", {.silent = true});
    fallback.route("/api/health", {.silent = true});
    // A short check time-out, so the test does not wait out the shipped one for each endpoint.
    const AppUpdateService impatient{&session, QStringLiteral("/nonexistent"), {.checkTimeoutMs = 300}};
    // Starts with an error of another kind than the expected one, so a check that throws nothing
    // cannot pass the comparison below.
    AppUpdateError error = AppUpdateError::invalidManifest();
    try {
        run(impatient.checkForUpdates(QStringLiteral("1.1.2"), 5,
            {QUrl(primary.url(QStringLiteral("/api/health"))), QUrl(fallback.url(QStringLiteral("/api/health")))}));
        ADD_FAILURE() << "the check did not fail";
    } catch (const AppUpdateError& caught) {
        error = caught;
    }
    EXPECT_EQ(error.kind(), AppUpdateError::Kind::networkFailure);
    EXPECT_EQ(error, AppUpdateError::networkFailure(QStringLiteral("The request timed out.")));
    // One request on each side: a time-out moves on to the next endpoint and is not retried.
    EXPECT_EQ(primary.requests().size(), 1);
    EXPECT_EQ(fallback.requests().size(), 1);
}

// Every request of the check ends by its deadline, however slowly the server sends; the manifest and the
// checksum file are refused past their cap without being read on.
TEST_F(UpdateCheckTest, DrippingAndOversizedRepliesEndTheCheck)
{
    // The transfer time-out is never reached by a server that sends a byte every 50 ms.
    const AppUpdateService impatient{
        &session, QStringLiteral("/nonexistent"), {.checkTimeoutMs = 5000, .checkDeadlineMs = 400}};
    // Like check(), but with the service as an argument, since the fixture's own has the default
    // time-outs.
    const auto checkWith = [&](const AppUpdateService& checker, const QList<QUrl>& endpoints) {
        return run(checker.checkForUpdates(QStringLiteral("1.1.2"), 5, endpoints));
    };
    // Without a deadline the dripping would go on for ever; stopping the servers later ends the test
    // with another error instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        primary.stop();
        fallback.stop();
    });
    // Far above the 400 ms deadline, so the guard fires only when the deadline does not work.
    guard.start(15000);

    // A byte every 50 ms stays well within the transfer time-out of 5000 ms, which leaves the 400
    // ms deadline to end the request.
    primary.route("/api/health", {.dribbleMs = 50});
    fallback.route("/api/health", {200, R"({"version": "1.3", "sha256": ")" + kDigest + R"("})"});
    const QList<QUrl> both{
        QUrl(primary.url(QStringLiteral("/api/health"))), QUrl(fallback.url(QStringLiteral("/api/health")))};
    // The deadline holds for each request and not for the whole check: the primary uses up its
    // own, and the fallback still has time to answer.
    const auto release = checkWith(impatient, both);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, QStringLiteral("1.3"));
    try {
        // With no fallback the missed deadline is the result, worded like a transfer time-out.
        checkWith(impatient, {QUrl(primary.url(QStringLiteral("/api/health")))});
        ADD_FAILURE() << "the check did not fail";
    } catch (const AppUpdateError& error) {
        EXPECT_EQ(error, AppUpdateError::networkFailure(QStringLiteral("The request timed out.")));
    }

    // A manifest announced at a gigabyte, and one that sends more than the cap without a length.
    const QByteArray padded =
        R"({"version": "1.3", "sha256": ")" + kDigest + R"(")" + QByteArray(qsizetype(300) * 1024, ' ') + "}";
    // The first body is small and valid, so only the announced 1073741824 bytes can get it
    // refused. The second announces nothing, so its size shows only while reading. Its 307200
    // spaces stand before the closing brace, which keeps it valid JSON and leaves size as the
    // reason.
    const HttpsTestServer::Response oversized[] = {
        {.status = 200, .body = R"({"version": "1.3"})", .announcedLength = qsizetype(1) << 30},
        {.status = 200, .body = padded, .noLength = true},
    };
    for (const auto& response : oversized) {
        primary.route("/api/health", response);
        EXPECT_EQ(checkFails({QUrl(primary.url(QStringLiteral("/api/health")))}), AppUpdateError::invalidManifest());
    }

    // An oversized checksum file is no digest.
    const QByteArray manifest =
        R"({"version": "1.3", "sha256Url": ")" + primary.url(QStringLiteral("/sums")).toUtf8() + R"("})";
    primary.route("/api/health", {200, manifest});
    QByteArray sums;
    // A line has 83 bytes, so the loop stops after 3702 lines with 307266 bytes. The very first
    // line holds a valid digest, so its absence below comes from the size and not from the
    // contents.
    while (sums.size() <= qsizetype(300) * 1024)
        sums += kDigest + "  Fernwake-1.3.dmg\n";
    primary.route("/sums", {.status = 200, .body = sums, .noLength = true});
    const auto withoutDigest = check({QUrl(primary.url(QStringLiteral("/api/health")))});
    ASSERT_TRUE(withoutDigest);
    EXPECT_FALSE(withoutDigest->sha256);
    // A single-shot timer is inactive once it has fired, so this proves that no check above ended
    // only because the servers were stopped.
    EXPECT_TRUE(guard.isActive());
}

/*
 * Tests signing and verification of an app folder against real packed releases made with freshly
 * generated keys. The fixture builds one signed release; tests then mount it or unpack their own
 * copies, change those and ask whether verification still accepts them. The caller passes in the
 * key that decides, while the folder carries a publisher key of its own, and the tests keep these
 * two roles apart.
 */
#include "platform/CodeSignature.h"
#include "platform/DiskImage.h"

#include "UpdateTestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

// Holds two unrelated key pairs and one release signed with the first. Everything lives below one
// temporary folder, which is removed with the fixture.
class CodeSignatureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // missing folder.
        ASSERT_TRUE(dir.isValid());
        key = makeKeyPair(dir.path(), QStringLiteral("publisher"));
        otherKey = makeKeyPair(dir.path(), QStringLiteral("other"));
        source = dir.filePath(QStringLiteral("src/Fernwake.app"));
        makeStandInApp(source, QStringLiteral("2.0"));
        // Spaces, quotes and a non-ASCII letter in a file name have to survive packing, signing
        // and verification.
        writeFile(source + QStringLiteral("/share/name with 'quote' and ü.txt"), "odd name");
        // The link target is relative, so it points inside whichever copy the app is unpacked to.
        // It has to be made before makeRelease to be part of the release.
        ASSERT_TRUE(QFile::link(QStringLiteral("bin/fernwake"), source + QStringLiteral("/run")));
        release = makeRelease(source, QStringLiteral("2.0"), key, dir.filePath(QStringLiteral("out")));
    }

    // A writable unpacked copy of the signed release.
    QString unpacked(const QString& name)
    {
        const QString target = dir.filePath(name);
        QDir().mkpath(target);
        // Despite its .dmg name the image unpacks as a gzip-compressed tar. The check is an EXPECT
        // because the ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(runTool(QStringLiteral("tar"), {"-xzf", release.image, "-C", target}).exitCode, 0);
        return target + QStringLiteral("/Fernwake.app");
    }

    QTemporaryDir dir;
    QString key;
    QString otherKey;
    QString source;
    Release release;
};

} // namespace

TEST_F(CodeSignatureTest, ReleaseVerifiesWithItsPublisherKeyOnly)
{
    const QString mnt = dir.filePath(QStringLiteral("mnt"));
    QDir().mkpath(mnt);
    const auto attached = DiskImage::attach(release.image, mnt);
    ASSERT_TRUE(attached.ok) << attached.message.toStdString();
    const QString app = mnt + QStringLiteral("/Fernwake.app");
    QString error;
    // From here on the checks are EXPECTs, which do not leave the test, so the detach at the end
    // is reached even if one fails.
    EXPECT_TRUE(CodeSignature::verify(app, publicKeyOf(key), &error)) << error.toStdString();
    EXPECT_FALSE(CodeSignature::verify(app, publicKeyOf(otherKey), &error));
    // The release carries the key that accepts its successor.
    EXPECT_EQ(CodeSignature::publisherKey(app), publicKeyOf(key));
    // The manifest covers links and folders but never the signature itself.
    const QByteArray manifest = CodeSignature::manifest(app).value_or(QByteArray());
    // A missing manifest becomes an empty array, which fails the checks below instead of reading
    // an empty optional.
    EXPECT_TRUE(manifest.startsWith("fernwake-signature-manifest 1\n"));
    EXPECT_TRUE(manifest.contains(" run\n"));
    EXPECT_TRUE(manifest.contains("\nd 0555 - share\n"));
    EXPECT_TRUE(manifest.contains("\nf 0555 "));
    EXPECT_FALSE(manifest.contains("code-signature"));
    DiskImage::detach(mnt);
}

TEST_F(CodeSignatureTest, AnyChangeAfterSigningIsRefused)
{
    const QByteArray publicKey = publicKeyOf(key);
    // The untouched copy must pass first; otherwise the refusals below could come from unpacking
    // alone.
    ASSERT_TRUE(CodeSignature::verify(unpacked(QStringLiteral("pristine")), publicKey));
    const struct {
        const char* change;
        std::function<void(const QString&)> apply;
    } cases[] = {
        {"file content", [](const QString& app) { writeFile(app + QStringLiteral("/share/version"), "evil"); }},
        {"file added", [](const QString& app) { writeFile(app + QStringLiteral("/bin/extra"), "x"); }},
        {"folder added", [](const QString& app) { QDir().mkpath(app + QStringLiteral("/empty")); }},
        {"file removed", [](const QString& app) { QFile::remove(app + QStringLiteral("/share/version")); }},
        {"made executable",
            [](const QString& app) { QFile::setPermissions(app + QStringLiteral("/share/version"), kExecutable); }},
        {"link retargeted",
            [](const QString& app) {
                // QFile::link does not replace an existing entry, so the old link has to go first.
                QFile::remove(app + QStringLiteral("/run"));
                QFile::link(QStringLiteral("share/version"), app + QStringLiteral("/run"));
            }},
        {"unsigned",
            [](const QString& app) { QFile::remove(app + QStringLiteral("/share/fernwake/code-signature.ed25519")); }},
        {"signature cut",
            [](const QString& app) {
                const QString path = app + QStringLiteral("/share/fernwake/code-signature.ed25519");
                // An Ed25519 signature has 64 bytes; at most 63 are kept.
                writeFile(path, readFile(path).left(63));
            }},
        {"key swapped for the attacker's",
            [this](const QString& app) {
                // Signing the changed folder with another key does not help: the running key decides.
                writeFile(app + QStringLiteral("/share/version"), "evil");
                // The release written here to evil-out is unpacked again after the loop, so this
                // case must have run by then.
                makeRelease(app, QStringLiteral("6.6"), otherKey, dir.filePath(QStringLiteral("evil-out")));
            }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Each case gets its own copy, copy0 to copy8, so one change cannot cause the refusal of
        // another.
        const QString app = unpacked(QStringLiteral("copy%1").arg(n++));
        c.apply(app);
        // A new string per case, so a non-empty text must come from this call.
        QString error;
        EXPECT_FALSE(CodeSignature::verify(app, publicKey, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // The attacker's own release verifies with the attacker's key, and with nothing else.
    const QString evil = dir.filePath(QStringLiteral("evil"));
    QDir().mkpath(evil);
    ASSERT_EQ(
        runTool(QStringLiteral("tar"), {"-xzf", dir.filePath(QStringLiteral("evil-out/Fernwake-6.6.dmg")), "-C", evil})
            .exitCode,
        0);
    // Accepted with its own key, this release is well formed; the refusal on the next line
    // therefore depends on the key alone.
    EXPECT_TRUE(CodeSignature::verify(evil + QStringLiteral("/Fernwake.app"), publicKeyOf(otherKey)));
    EXPECT_FALSE(CodeSignature::verify(evil + QStringLiteral("/Fernwake.app"), publicKey));
}

TEST_F(CodeSignatureTest, PublisherKeyMustBeAnEd25519PublicKey)
{
    const QString app = unpacked(QStringLiteral("keys"));
    const QString keyPath = app + QStringLiteral("/share/fernwake/publisher-key.pem");
    EXPECT_TRUE(CodeSignature::publisherKey(app));
    const QString ecKey = dir.filePath(QStringLiteral("ec.pem"));
    // A P-256 key is a valid key in the same PEM form, so it tests the check of the algorithm and
    // not just the parsing.
    ASSERT_EQ(runTool(QStringLiteral("openssl"),
                  {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", ecKey})
                  .exitCode,
        0);
    const ToolResult ecPublic = runTool(QStringLiteral("openssl"), {"pkey", "-in", ecKey, "-pubout"});
    writeFile(keyPath, ecPublic.output);
    EXPECT_FALSE(CodeSignature::publisherKey(app));
    // The key in the folder and the key passed in are now the same P-256 key, and that agreement
    // must not be enough.
    EXPECT_FALSE(CodeSignature::verify(app, ecPublic.output));
    QFile::remove(keyPath);
    // A missing key file and a missing folder both give no key.
    EXPECT_FALSE(CodeSignature::publisherKey(app));
    EXPECT_FALSE(CodeSignature::publisherKey(dir.filePath(QStringLiteral("nowhere"))));
}

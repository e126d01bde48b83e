/*
 * Parses torrent payloads, some from fixture files and some spelled out as bencoded literals, and
 * compares the descriptor's fields or the text of the error thrown. parseFixture turns an absent
 * or empty fixture into an exception, and errorOf turns a BencodeError into a text that can be
 * compared. Info hashes are checked against fixed SHA-1 texts, so a change in which bytes are
 * hashed shows even when the decoded fields stay right.
 */
#include "model/TorrentDescriptor.h"

#include "model/BencodeError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fernwake;
using fernwake::testing::readFixture;
using File = TorrentDescriptor::FileEntry;

namespace {

// The fixtures come from fixtures/make_torrent_fixtures.py, which also prints the SHA-1 of each
// file's info value computed over the bytes it wrote.
TorrentDescriptor parseFixture(const char* name)
{
    const QByteArray bytes = readFixture(QStringLiteral("fixtures/") + QLatin1String(name));
    // An empty read counts as missing, so a lost fixture is reported by name and not as the
    // parser's complaint about an empty payload. errorOf does not catch this exception.
    if (bytes.isEmpty())
        throw std::runtime_error(std::string("missing fixture ") + name);
    return TorrentDescriptor::parse(bytes);
}

// Gives back the description of the BencodeError that run throws, or nullopt when it returns
// normally. nullopt equals no expected text, so a parse that wrongly succeeds fails the
// comparison. Other exceptions pass through to the test framework.
std::optional<QString> errorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const BencodeError& error) {
        return error.description();
    }
    return std::nullopt;
}

} // namespace

TEST(TorrentDescriptor, SingleFileTorrent)
{
    const TorrentDescriptor torrent = parseFixture("single-file.torrent");
    EXPECT_EQ(torrent.infoHash(), "41df0132d202bd54ed78e4de0f69290574a6af64");
    // name() keeps the folder part, while the file's path below holds the last component only.
    EXPECT_EQ(torrent.name(), "dir/movie.mkv");
    EXPECT_EQ(torrent.pieceLength(), 262144);
    EXPECT_EQ(torrent.files(), QList<File>({{"movie.mkv", 1234567}}));
    EXPECT_EQ(torrent.totalLength(), 1234567);
    // "announce" repeats the first tier's first entry; later duplicates and empty texts are dropped.
    EXPECT_EQ(torrent.trackers(),
        QStringList({"http://tracker.example/announce", "udp://backup.example:6969", "http://third.example/a"}));
    EXPECT_EQ(torrent.webSeeds(), QList<QUrl>({QUrl("https://seed.example/movie.mkv")}));
}

TEST(TorrentDescriptor, MultiFileTorrentSkipsUnusableEntries)
{
    const TorrentDescriptor torrent = parseFixture("multi-file.torrent");
    EXPECT_EQ(torrent.infoHash(), "f973a8d3ab18be512459f879d19b63ee89c1d43e");
    EXPECT_EQ(torrent.name(), "Show S01");
    // A negative piece length comes back unchanged, neither refused nor clamped, so a user of
    // pieceLength() cannot assume that it is positive.
    EXPECT_EQ(torrent.pieceLength(), -16);
    // "length" next to "files" is ignored; elements without a usable length or path are dropped.
    EXPECT_EQ(torrent.files(), QList<File>({{"a/b.txt", 10}, {"sub-utf8/c.bin", 20}, {"d.txt", 30}}));
    EXPECT_EQ(torrent.totalLength(), 60);
    EXPECT_EQ(torrent.trackers(), QStringList({"udp://a.example:1337"}));
    EXPECT_EQ(torrent.webSeeds(), QList<QUrl>({QUrl("http://seed.example/"), QUrl("https://seed2.example/x")}));
}

// Hostile paths are read safely: nothing climbs out of the torrent's folder, nothing is absolute and
// no NUL byte reaches a path.
TEST(TorrentDescriptor, HostilePathsAreReadSafely)
{
    const TorrentDescriptor torrent = parseFixture("traversal-path.torrent");
    EXPECT_EQ(torrent.files(), QList<File>({{"etc/passwd", 1}, {"etc/shadow", 2}, {"a/b/c", 3}, {"tail.txt", 4}}));
    EXPECT_EQ(torrent.totalLength(), 10);

    const TorrentDescriptor dotName = parseFixture("single-file-dot-name.torrent");
    // name() still ends in "..", but that component cannot serve as a file name, so the path falls
    // back to "payload.bin".
    EXPECT_EQ(dotName.name(), "movies/..");
    EXPECT_EQ(dotName.files(), QList<File>({{"payload.bin", 7}}));

    const TorrentDescriptor badUtf8 = parseFixture("bad-utf8-path.torrent");
    EXPECT_EQ(badUtf8.name(), "Fallback Name");
    EXPECT_EQ(badUtf8.files(), QList<File>({{"ok/file.txt", 1}}));
}

TEST(TorrentDescriptor, DuplicatesAndTrailingBytes)
{
    // Entries with the same path both stay, in their order, and both count: 1 + 2 = 3. Code that
    // looks files up by path has to expect repeats.
    const TorrentDescriptor dupFiles = parseFixture("dup-files.torrent");
    EXPECT_EQ(dupFiles.files(), QList<File>({{"same.txt", 1}, {"same.txt", 2}}));
    EXPECT_EQ(dupFiles.totalLength(), 3);

    const TorrentDescriptor dupInfo = parseFixture("dup-info-keys.torrent");
    EXPECT_EQ(dupInfo.infoHash(), "d22483eaac758c56ffac854d13f8dcb3f3560cd6");
    EXPECT_EQ(dupInfo.name(), "second");
    EXPECT_EQ(dupInfo.totalLength(), 2);

    // This is also the hash of the info literal below, so bytes after the top-level dictionary
    // neither fail the parse nor alter the hash.
    EXPECT_EQ(parseFixture("trailing-garbage.torrent").infoHash(), "7a3e55385836987a21aaaecec56f197d33171e20");

    // The hash covers the info bytes only, whatever surrounds them.
    const QByteArray info = "d6:lengthi3e4:name4:taile";
    const TorrentDescriptor bare = TorrentDescriptor::parse("d4:info" + info + "e");
    const TorrentDescriptor dressed =
        TorrentDescriptor::parse("d8:announce9:http://x/4:info" + info + "7:comment2:hie");
    EXPECT_EQ(bare.infoHash(), dressed.infoHash());
    EXPECT_EQ(bare.infoHash(), "7a3e55385836987a21aaaecec56f197d33171e20");
    // Equality looks at more than the hash: the same info with other keys around it can give
    // unequal descriptors. Compare infoHash() to ask whether two torrents hold the same content.
    EXPECT_NE(bare, dressed);
}

// A hybrid v1+v2 torrent reads as its v1 form; its "piece layers" keys are raw hashes, not text.
TEST(TorrentDescriptor, HybridTorrentReadsAsItsV1Form)
{
    const TorrentDescriptor torrent = parseFixture("hybrid-v1v2.torrent");
    EXPECT_EQ(torrent.infoHash(), "2632c95367ee4d1513c7ca6f5eaf7e60cadc584d");
    EXPECT_EQ(torrent.name(), "hybrid.bin");
    // The file spans several pieces (49252 = 3 × 16384 + 100); one that fits in a single piece
    // would have no entry under "piece layers".
    EXPECT_EQ(torrent.pieceLength(), 16384);
    EXPECT_EQ(torrent.files(), QList<File>({{"hybrid.bin", 49252}}));
    EXPECT_EQ(torrent.trackers(), QStringList({"http://tracker.example/announce"}));
    // A raw space in a web seed is escaped, as a browser would.
    ASSERT_EQ(torrent.webSeeds().size(), 1);
    EXPECT_EQ(torrent.webSeeds().first().toString(QUrl::FullyEncoded), "http://seed.example/test%20file/hybrid%20bin");

    // Without the v1 keys there is nothing this client can download.
    EXPECT_EQ(errorOf([] { parseFixture("v2-only.torrent"); }),
        "Malformed bencode syntax: Torrent 'info' has neither 'length' nor 'files'");
}

// A missing or undecodable name gives "Untitled Torrent" for both name and path, whereas an empty
// name stays empty and only the path falls back to "payload.bin". The path ignores a trailing
// slash, so "movie/" gives "movie", but "/" and ".." leave no usable component. Blanks are not
// trimmed. A readable "name.utf-8" stands in for an undecodable "name", and an integer under that
// key leaves a good "name" in use.
TEST(TorrentDescriptor, NamesAndSingleFilePaths)
{
    const struct {
        // Some literals are split after a hex escape because the escape takes in every hex digit
        // that follows: "\xff10" or "\xa9e" would be read as one longer escape.
        QByteArray info;
        QString name;
        QString path;
    } cases[] = {
        {"d6:lengthi1ee", "Untitled Torrent", "Untitled Torrent"},
        {"d6:lengthi1e4:name0:e", "", "payload.bin"},
        {"d6:lengthi1e4:name6:movie/e", "movie/", "movie"},
        {"d6:lengthi1e4:name1:/e", "/", "payload.bin"},
        {"d6:lengthi1e4:name2:..e", "..", "payload.bin"},
        {"d6:lengthi1e4:name5:a b  e", "a b  ", "a b  "},
        {"d6:lengthi1e4:name1:\xff"
         "10:name.utf-82:\xc3\xa9"
         "e",
            QString::fromUtf8("\xc3\xa9"), QString::fromUtf8("\xc3\xa9")},
        {"d6:lengthi1e4:name1:n10:name.utf-8i5ee", "n", "n"},
        {"d6:lengthi1e4:name1:\xff"
         "e",
            "Untitled Torrent", "Untitled Torrent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info.toStdString());
        const TorrentDescriptor torrent = TorrentDescriptor::parse("d4:info" + c.info + "e");
        EXPECT_EQ(torrent.name(), c.name);
        EXPECT_EQ(torrent.files(), QList<File>({{c.path, 1}}));
    }
}

TEST(TorrentDescriptor, StructuralFailures)
{
    // One text covers several causes: a top level that is no dictionary, no "info" directly under
    // it, or an "info" that is no dictionary. With two "info" keys the later value, here a string,
    // replaces the earlier dictionary.
    const QString missing = QStringLiteral("Malformed bencode syntax: Missing top-level 'info' dictionary");
    // A value of the wrong kind or range counts as absent, so a length of -1, a length given as a
    // string and a "files" that is a number all end in this error.
    const QString neither = QStringLiteral("Malformed bencode syntax: Torrent 'info' has neither 'length' nor 'files'");
    const struct {
        QByteArray input;
        QString description;
    } cases[] = {
        {"le", missing},
        {"ld4:infod6:lengthi1eeee", missing},
        {"de", missing},
        {"i1e", missing},
        {"d4:infoi1ee", missing},
        {"d1:xd4:infod6:lengthi1eeee", missing},
        {"d4:infod6:lengthi1ee4:info3:abce", missing},
        {readFixture("fixtures/info-not-dict.torrent"), missing},
        {readFixture("fixtures/empty-info.torrent"), neither},
        {"d4:infod4:name1:xee", neither},
        {"d4:infod6:lengthi-1eee", neither},
        {"d4:infod6:length1:1ee", neither},
        {"d4:infod5:filesi1eee", neither},
        {readFixture("fixtures/overflow-lengths.torrent"),
            "Malformed bencode syntax: Torrent file lengths add up beyond 9223372036854775807 bytes"},
        {readFixture("fixtures/huge-string-length.torrent"), "Malformed bencode syntax: Invalid byte string length"},
        {readFixture("fixtures/truncated-string.torrent"), "Unexpected end of bencoded torrent payload."},
        {readFixture("fixtures/deep-nesting.torrent"), "Torrent metadata exceeded maximum nesting depth (32)."},
        {"", "Torrent payload is empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.left(40).toStdString());
        EXPECT_EQ(errorOf([&] { TorrentDescriptor::parse(c.input); }), c.description);
    }
}

TEST(TorrentDescriptor, FilesListOverridesLengthAndMayBeEmpty)
{
    // An empty "files" list still counts as present: the length of 9 is ignored and the result is
    // a torrent without files, not the error for having neither key.
    const TorrentDescriptor empty = TorrentDescriptor::parse("d4:infod5:filesle6:lengthi9eee");
    EXPECT_TRUE(empty.files().isEmpty());
    EXPECT_EQ(empty.totalLength(), 0);

    // A later "files" key replaces an earlier one, and lengths that reach the 64-bit limit exactly are fine.
    const TorrentDescriptor replaced =
        TorrentDescriptor::parse("d4:infod5:filesld6:lengthi1e4:pathl1:aeee"
                                 "5:filesld6:lengthi9223372036854775806e4:pathl1:beed6:lengthi1e4:pathl1:ceeeee");
    EXPECT_EQ(replaced.files(), QList<File>({{"b", 9223372036854775806}, {"c", 1}}));
    // 9223372036854775806 + 1 is exactly the largest qint64; a sum one byte higher belongs to the
    // "add up beyond" error in StructuralFailures.
    EXPECT_EQ(replaced.totalLength(), std::numeric_limits<qint64>::max());
}

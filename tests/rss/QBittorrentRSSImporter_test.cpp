/*
 * Hands qBittorrent rule files, feed lists and OPML exports to parseRules and checks either the
 * subscription rules that come back or the text of the parse error. Helpers in the unnamed
 * namespace serve both outcomes: one turns a thrown error into its text, the others look into a
 * rule list or check the defaults of a rule made from a bare feed. Filter translation and the
 * folder lookup are called directly, with a table of cases and a temporary home. Some inputs are
 * built byte by byte in the test, because the entity checks depend on encodings and on exact
 * offsets.
 */
#include "rss/QBittorrentRSSImporter.h"

#include "rss/RSSAutomationError.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace fernwake;
using fernwake::testing::readFixture;

namespace {

// The fallback destination given to each parse. A rule that shows it in the results had no save
// path of its own to use.
const QString kDefaultFolder = QStringLiteral("/home/user/Downloads");

// Gives the description of the parse error, or a marker text when nothing is thrown, so that a
// missing error shows up as a readable mismatch in the caller's EXPECT_EQ. An exception of another
// type is not caught here and fails the test by itself.
QString failureOf(const QByteArray& data, const std::optional<QByteArray>& companion = std::nullopt)
{
    try {
        // The parsed rules are dropped; only the throw matters here.
        QBittorrentRSSImporter::parseRules(data, kDefaultFolder, companion);
    } catch (const RSSAutomationError& error) {
        // A non-fatal check, so the description is still returned when the kind is wrong. The
        // ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(error.kind(), RSSAutomationError::Kind::parseFailure);
        return error.description();
    }
    return QStringLiteral("<no error>");
}

// Finds the first rule with exactly this name, letter case included, or gives null. The pointer
// leads into the caller's list, so it holds only while that list lives unchanged.
const RSSSubscriptionRule* byName(const QList<RSSSubscriptionRule>& rules, const QString& name)
{
    for (const auto& rule : rules) {
        if (rule.name == name)
            return &rule;
    }
    return nullptr;
}

// Keeps the list's order, so comparing the result with a literal list checks the sorting as well
// as the names.
QStringList names(const QList<RSSSubscriptionRule>& rules)
{
    QStringList list;
    for (const auto& rule : rules)
        list << rule.name;
    return list;
}

// Checks what a rule looks like when its source gave only a name and an address, as feeds.json and
// OPML do. Name, address and id are left to the caller.
void expectPlainFeedRule(const RSSSubscriptionRule& rule)
{
    EXPECT_TRUE(rule.isEnabled);
    EXPECT_EQ(rule.resolutionFilter, RSSResolutionFilter::any);
    EXPECT_FALSE(rule.requireHEVC);
    EXPECT_FALSE(rule.requireMultiOrDualSub);
    // Qt compares a null and an empty QString as equal, so either one passes.
    EXPECT_EQ(rule.includeKeywords, QString());
    EXPECT_EQ(rule.excludeKeywords, QString());
    EXPECT_EQ(rule.destinationFolder, kDefaultFolder);
    EXPECT_TRUE(rule.streamReadyPriority);
    // Here and below: a fresh import carries no history, neither seen items nor an earlier check,
    // match count or error.
    EXPECT_TRUE(rule.seenKeys.isEmpty());
    EXPECT_FALSE(rule.lastCheckedAt.has_value());
    EXPECT_EQ(rule.lastMatchedCount, 0);
    EXPECT_FALSE(rule.lastError.has_value());
}

} // namespace

// Without a companion there are no feed names to use, so a rule with two accepted feeds is split
// and numbered: "beta" becomes "beta (Feed 1)" and "beta (Feed 2)".
TEST(QBittorrentRSSImporter, DownloadRulesWithoutCompanion)
{
    const auto rules =
        QBittorrentRSSImporter::parseRules(readFixture("fixtures/qbittorrent-download_rules.json"), kDefaultFolder);
    // Sorted by rule name without regard to case; one rule per accepted feed; "no feeds" and the
    // non-object member give nothing; the blank-named rule is named after its feed's host.
    QStringList got = names(rules);
    // The host-named rule is taken out so that the next line compares the order of the other four
    // alone. The size check of 5 then proves that exactly one such rule was there.
    got.removeAll(QStringLiteral("www.example.org"));
    EXPECT_EQ(got, (QStringList{"Alpha", "beta (Feed 1)", "beta (Feed 2)", "gamma"}));
    ASSERT_EQ(rules.size(), 5);

    const auto* alpha = byName(rules, QStringLiteral("Alpha"));
    ASSERT_TRUE(alpha);
    // With one accepted feed left, the rule keeps its plain name and gets no "(Feed 1)" suffix.
    EXPECT_EQ(alpha->feedURL, QStringLiteral("https://linuxtracker.org/rss.php")) << "the ftp feed is left out";
    EXPECT_TRUE(alpha->isEnabled);
    EXPECT_EQ(alpha->includeKeywords, QStringLiteral("debian"));
    EXPECT_EQ(alpha->excludeKeywords, QStringLiteral("-480p -CAM -TS"));
    EXPECT_EQ(alpha->destinationFolder, kDefaultFolder) << "a blank save path gives the default folder";
    EXPECT_TRUE(alpha->streamReadyPriority);
    EXPECT_TRUE(alpha->seenKeys.isEmpty());

    const auto* beta1 = byName(rules, QStringLiteral("beta (Feed 1)"));
    const auto* beta2 = byName(rules, QStringLiteral("beta (Feed 2)"));
    // Guards the dereferences below: a missing rule ends the test here instead of crashing it.
    ASSERT_TRUE(beta1 && beta2);
    EXPECT_EQ(beta1->feedURL, QStringLiteral("https://nyaa.si/?page=rss&q=frieren"));
    EXPECT_EQ(beta2->feedURL, QStringLiteral("https://subsplease.org/rss/?r=1080"));
    EXPECT_FALSE(beta1->isEnabled);
    EXPECT_EQ(beta1->resolutionFilter, RSSResolutionFilter::p1080);
    EXPECT_TRUE(beta1->requireHEVC);
    EXPECT_EQ(beta1->includeKeywords, QStringLiteral("Frieren"));
    EXPECT_EQ(beta1->excludeKeywords, QStringLiteral("-480p -CAM"));
    // The expected path is built from the home folder of the user running the test, so it holds on
    // different machines.
    EXPECT_EQ(beta1->destinationFolder, QDir::homePath() + QStringLiteral("/Anime/Frieren"));
    // Rules split from one entry share their filters but still need separate identities.
    EXPECT_NE(beta1->id, beta2->id);

    const auto* gamma = byName(rules, QStringLiteral("gamma"));
    ASSERT_TRUE(gamma);
    EXPECT_EQ(gamma->resolutionFilter, RSSResolutionFilter::p1080);
    EXPECT_TRUE(gamma->requireMultiOrDualSub);
    EXPECT_FALSE(gamma->requireHEVC);
    EXPECT_EQ(gamma->includeKeywords, QStringLiteral("DAN DA DAN"));
    EXPECT_EQ(gamma->excludeKeywords, QStringLiteral("-x265"));
    EXPECT_EQ(gamma->destinationFolder, QStringLiteral("/srv/media/anime"));
    EXPECT_TRUE(gamma->isEnabled) << "a rule without \"enabled\" is enabled";

    const auto* blank = byName(rules, QStringLiteral("www.example.org"));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->excludeKeywords, QStringLiteral("-480p -CAM"));
    EXPECT_EQ(blank->includeKeywords, QString());

    // Importing twice gives fresh identities.
    const auto again =
        QBittorrentRSSImporter::parseRules(readFixture("fixtures/qbittorrent-download_rules.json"), kDefaultFolder);
    // The same input sorts the same way, so both first() calls give the same rule of the file and
    // only the id can differ.
    EXPECT_NE(again.first().id, rules.first().id);
}

// The companion does two jobs: it supplies feed names for split rules, and it supplies a feed for
// a rule that has none, provided there is just one to choose.
TEST(QBittorrentRSSImporter, CompanionFeedsNameAndFillRules)
{
    const QByteArray rulesFile = readFixture("fixtures/qbittorrent-download_rules.json");
    const auto named =
        QBittorrentRSSImporter::parseRules(rulesFile, kDefaultFolder, readFixture("fixtures/qbittorrent-feeds.json"));
    EXPECT_TRUE(byName(named, QStringLiteral("beta (Nyaa Frieren)")));
    EXPECT_TRUE(byName(named, QStringLiteral("beta (SubsPlease 1080p)"))) << "named from a nested folder";
    EXPECT_FALSE(byName(named, QStringLiteral("no feeds"))) << "the companion holds more than one feed";

    // With exactly one feed in the companion, a rule without an acceptable feed takes that one.
    const auto filled = QBittorrentRSSImporter::parseRules(
        rulesFile, kDefaultFolder, readFixture("fixtures/qbittorrent-feeds-single.json"));
    // The same rule gave nothing in the test without a companion, so its presence here comes from
    // the companion's single feed.
    const auto* noFeeds = byName(filled, QStringLiteral("no feeds"));
    ASSERT_TRUE(noFeeds);
    EXPECT_EQ(noFeeds->feedURL, QStringLiteral("https://feeds.example.org/only.xml"));
    // The companion's one address belongs to neither of beta's feeds, so these fall back to
    // numbers.
    EXPECT_TRUE(byName(filled, QStringLiteral("beta (Feed 1)")));

    // Companion bytes that are not a JSON object are ignored.
    for (const QByteArray& junk : {QByteArray("not json"), QByteArray("[1,2]"), QByteArray()}) {
        // A useless companion must not spoil a good rules file. The empty QByteArray is still a
        // companion that was passed, unlike std::nullopt.
        const auto rules = QBittorrentRSSImporter::parseRules(rulesFile, kDefaultFolder, junk);
        EXPECT_TRUE(byName(rules, QStringLiteral("beta (Feed 2)")));
    }
}

TEST(QBittorrentRSSImporter, FeedsJsonAloneGivesSortedFeedRules)
{
    const auto rules =
        QBittorrentRSSImporter::parseRules(readFixture("fixtures/qbittorrent-feeds.json"), kDefaultFolder);
    // The order ignores letter case: by character code, "Nyaa Frieren" and "SubsPlease 1080p"
    // would come before "archive.org".
    EXPECT_EQ(names(rules), (QStringList{"archive.org", "linuxtracker", "Nyaa Frieren", "SubsPlease 1080p"}));
    ASSERT_EQ(rules.size(), 4);
    EXPECT_EQ(rules[0].feedURL, QStringLiteral("https://archive.org/services/collection-rss.php?collection=nasa"));
    EXPECT_EQ(rules[1].feedURL, QStringLiteral("https://linuxtracker.org/rss.php"));
    for (const auto& rule : rules)
        expectPlainFeedRule(rule);

    // An object with neither rules nor feeds is an empty result, not an error.
    EXPECT_TRUE(QBittorrentRSSImporter::parseRules("{}", kDefaultFolder).isEmpty());
    // Neither a nested object without an address nor an ftp address counts as a feed, and neither
    // makes the parse throw.
    EXPECT_TRUE(
        QBittorrentRSSImporter::parseRules(R"({"a": {"b": 1}, "c": "ftp://x.org/"})", kDefaultFolder).isEmpty());
}

// OPML rules are not sorted by name, unlike those from feeds.json: "LinuxTracker" is expected
// after "SubsPlease". The truncated file must still give its two feeds instead of an error.
TEST(QBittorrentRSSImporter, OpmlFromSeveralReaders)
{
    struct Case {
        const char* fixture;
        QStringList names;
        QStringList urls;
    };
    const QList<Case> cases{
        {"fixtures/feedly-export.opml", {"Nyaa - Frieren", "SubsPlease", "LinuxTracker"},
            {"https://nyaa.si/?page=rss&q=frieren", "https://subsplease.org/rss/?r=1080",
                "https://linuxtracker.org/rss.php"}},
        {"fixtures/thunderbird-export.opml", {"Academic Torrents", "video.blender.org"},
            {"https://academictorrents.com/rss.xml", "https://video.blender.org/feeds/videos.xml"}},
        {"fixtures/mixed-attributes.opml", {QStringLiteral("Café Radio"), "Link only", QStringLiteral("Français")},
            {"https://cafe.example.org/feed", "https://links.example.org/rss?q=", "https://fr.example.org/rss"}},
        {"fixtures/truncated.opml", {"First", "Second"},
            {"https://one.example.org/rss", "https://two.example.org/rss"}},
    };
    for (const Case& c : cases) {
        const auto rules =
            QBittorrentRSSImporter::parseRules(readFixture(QString::fromLatin1(c.fixture)), kDefaultFolder);
        // Names and addresses are compared as two lists in the same order, so a name paired with
        // the wrong address fails one of them.
        EXPECT_EQ(names(rules), c.names) << c.fixture;
        QStringList urls;
        for (const auto& rule : rules) {
            urls << rule.feedURL;
            expectPlainFeedRule(rule);
        }
        EXPECT_EQ(urls, c.urls) << c.fixture;
    }
}

// Pins the exact message for each way a file can be refused: empty, of the wrong kind, or
// declaring entities.
TEST(QBittorrentRSSImporter, UnreadableFilesGiveTheMessages)
{
    const QString wrongKind =
        QStringLiteral("Invalid feed XML: Choose qBittorrent download_rules.json, feeds.json, or an .opml file.");
    const QString entities = QStringLiteral("Invalid feed XML: XML entity declarations are blocked.");
    EXPECT_EQ(failureOf(QByteArray()), QStringLiteral("Invalid feed XML: Selected file is empty."));
    EXPECT_EQ(failureOf(readFixture("fixtures/json-array.json")), wrongKind);
    EXPECT_EQ(failureOf(readFixture("fixtures/plain-text.txt")), wrongKind);
    // An OPML file without feeds is an error, whereas a JSON object without feeds gives an empty
    // list.
    EXPECT_EQ(failureOf(readFixture("fixtures/no-feeds.opml")), wrongKind);
    EXPECT_EQ(failureOf("\"just a string\""), wrongKind);
    EXPECT_EQ(failureOf(readFixture("fixtures/entity-block.opml")), entities);
    // XML itself knows the keyword only in capitals; the mixed case checks that the refusal does
    // not depend on letter case.
    EXPECT_EQ(failureOf("<?xml version=\"1.0\"?><!DOCTYPE x [<!eNtItY a \"b\">]><opml/>"), entities);

    // A character cut in two by the end of the scanned prefix does not switch the scan off.
    QByteArray cut = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><!--";
    // Padding to 4095 bytes puts the first byte of the two-byte "é" last in the 4096-byte prefix
    // and its second byte just outside. The prefix alone is therefore not valid UTF-8, though the
    // document is.
    cut += QByteArray(4095 - cut.size(), 'x')
        + "\xc3\xa9--><opml><outline text=\"&a;\" xmlUrl=\"https://x.org/\"/></opml>";
    EXPECT_EQ(failureOf(cut), entities);
    // A prefix that is not UTF-8 is not scanned and the document is read as it declares itself; the
    // reader still refuses a declaration in it.
    EXPECT_EQ(failureOf("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!DOCTYPE x [<!ENTITY a \"\xe9\">]>"
                        "<opml><outline text=\"&a;\" xmlUrl=\"https://x.org/\"/></opml>"),
        entities);
    // The same declared encoding without an entity must parse: byte E9 has to come out as U+00E9,
    // which shows that the declaration is followed.
    QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                        "<opml><outline text=\"\xe9\" xmlUrl=\"https://x.org/\"/></opml>";
    const auto rules = QBittorrentRSSImporter::parseRules(latin1, kDefaultFolder);
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0].name, QStringLiteral("\u00e9"));
}

TEST(QBittorrentRSSImporter, EntityDeclarationsPastTheGuardAreRefused)
{
    // The first scan reads only 4096 bytes; a declaration block after them is refused by the reader
    // before any reference to it expands (nested references would grow to gigabytes) or is fetched.
    QByteArray data = "<?xml version=\"1.0\"?>\n<!--" + QByteArray(5000, 'x')
        + "-->\n<!DOCTYPE opml [\n"
          "<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n";
    // Declares entities b to m, each made of ten references to the one before it. Expanding "&m;"
    // would give 10^12 copies of the value of "a".
    for (int level = 1; level <= 12; ++level) {
        data += "<!ENTITY " + QByteArray(1, char('a' + level)) + " \"";
        for (int i = 0; i < 10; ++i)
            data += "&" + QByteArray(1, char('a' + level - 1)) + ";";
        data += "\">\n";
    }
    data += "<!ENTITY ext SYSTEM \"http://127.0.0.1:9/never\">\n]>\n<opml><body>"
            "<outline text=\"plain\" xmlUrl=\"https://ok.example.org/rss\"/>"
            "<outline text=\"&m;\" xmlUrl=\"https://bomb.example.org/rss\"/>"
            "<outline text=\"&ext;\" xmlUrl=\"https://ext.example.org/rss\"/></body></opml>";
    const QString blocked = QStringLiteral("Invalid feed XML: XML entity declarations are blocked.");
    // The first outline is harmless, yet the whole file is refused; no rule is salvaged from it.
    EXPECT_EQ(failureOf(data), blocked);

    // One declaration used many times, after the first 4096 bytes.
    QByteArray repeated = "<?xml version=\"1.0\"?>\n<!--" + QByteArray(5000, 'x') + "-->\n<!DOCTYPE opml [<!ENTITY a \""
        + QByteArray(4000, 'a') + "\">]>\n<opml><body><outline text=\"";
    // 200 references to a 4000-letter value make 800,000 characters without any nesting, so a
    // limit on depth alone would not catch this.
    for (int i = 0; i < 200; ++i)
        repeated += "&a;";
    repeated += "\" xmlUrl=\"https://ok.example.org/rss\"/></body></opml>";
    EXPECT_EQ(failureOf(repeated), blocked);

    // A declaration within the first 4096 bytes of a UTF-16 document, which the first scan cannot read.
    const QString utf16 =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE opml [<!ENTITY a \"x\">]>"
                       "<opml><body><outline text=\"&a;\" xmlUrl=\"https://ok.example.org/rss\"/>"
                       "</body></opml>");
    // FF FE is the byte order mark of little-endian UTF-16.
    QByteArray utf16Bytes("\xff\xfe", 2);
    // utf16() gives the units in the host's byte order, which fits the mark on a little-endian
    // machine. size() counts units of two bytes, hence the doubling.
    utf16Bytes.append(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2);
    EXPECT_EQ(failureOf(utf16Bytes), blocked);
}

TEST(QBittorrentRSSImporter, TranslatesQBittorrentFilters)
{
    using F = RSSResolutionFilter;
    // One row per filter pair. The expected values stand in the order resolution, HEVC, multi or
    // dual subtitles, include words, exclude words.
    struct Case {
        const char* mustContain;
        const char* mustNotContain;
        QBittorrentRSSImporter::TranslatedFilter expected;
    };
    // Known tags turn into fields and leave the words: "Frieren (1080p|720p) Multi-Sub" becomes
    // 1080p, the subtitle flag and "Frieren". The highest resolution wins. Among include words
    // only the first alternative stays, so "frieren x265|sousou" keeps "frieren", while each
    // excluded alternative gets its own minus sign. Words of one character are dropped.
    const QList<Case> cases{
        {"1080p HEVC", "", {F::p1080, true, false, "", ""}},
        {"Show 4K", "", {F::p2160, false, false, "Show", ""}},
        {"Show 2160p 1080p", "", {F::p2160, false, false, "Show", ""}},
        {"show 720p h265 dual audio", "", {F::p720, true, true, "show", ""}},
        {"frieren x265|sousou", "", {F::any, true, false, "frieren", ""}},
        {"Frieren (1080p|720p) Multi-Sub", "", {F::p1080, false, true, "Frieren", ""}},
        {"^Frieren.*S\\d+E\\d+.+mkv$", "", {F::any, false, false, "Frieren", ""}},
        {"[^a-z]One_Piece \\w+ a b", "", {F::any, false, false, "One Piece", ""}},
        {"Solo\\s*Leveling", "", {F::any, false, false, "Solo Leveling", ""}},
        {"", "480p|CAM|TS", {F::any, false, false, "", "-480p -CAM -TS"}},
        {"", "-x265", {F::any, false, false, "", "-x265"}},
        // Lengths count characters, not UTF-16 units: an emoji or an accented letter written with a
        // combining mark is one character and is dropped.
        {"Show \U0001F525 e\u0301", "\U0001F525 cam", {F::any, false, false, "Show", "-cam"}},
        {"", "(raw) [batch] a", {F::any, false, false, "", "-raw -batch"}},
    };
    for (const Case& c : cases) {
        // The first argument is the same in each row and must leave no trace in the result.
        // fromUtf8 is needed for the rows with an emoji or a combining mark.
        const auto got = QBittorrentRSSImporter::translateQBittorrentFilter(
            QStringLiteral("ignored"), QString::fromUtf8(c.mustContain), QString::fromUtf8(c.mustNotContain));
        EXPECT_EQ(got.resolution, c.expected.resolution) << c.mustContain;
        EXPECT_EQ(got.requireHEVC, c.expected.requireHEVC) << c.mustContain;
        EXPECT_EQ(got.requireMultiSub, c.expected.requireMultiSub) << c.mustContain;
        EXPECT_EQ(got.includeKeywords, c.expected.includeKeywords) << c.mustContain;
        EXPECT_EQ(got.excludeKeywords, c.expected.excludeKeywords) << c.mustNotContain;
    }
}

// Checks the lookup with neither folder, with one, and then with both present.
TEST(QBittorrentRSSImporter, LocatesTheDefaultFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    EXPECT_FALSE(QBittorrentRSSImporter::locateDefaultQBittorrentRSSDirectory(home.path()).has_value());

    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".config/qBittorrent/rss")));
    auto found = QBittorrentRSSImporter::locateDefaultQBittorrentRSSDirectory(home.path());
    ASSERT_TRUE(found);
    // Compares directories instead of strings, so a trailing slash in the answer would not matter.
    EXPECT_TRUE(QDir(*found) == QDir(home.filePath(QStringLiteral(".config/qBittorrent/rss"))));

    // The .config folder is still there, so this also checks which of the two is preferred.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Library/Preferences/qBittorrent/rss")));
    found = QBittorrentRSSImporter::locateDefaultQBittorrentRSSDirectory(home.path());
    ASSERT_TRUE(found);
    EXPECT_TRUE(QDir(*found) == QDir(home.filePath(QStringLiteral("Library/Preferences/qBittorrent/rss"))));
}

/*
 * Feeds RSS, Atom and indexer documents to the feed parser and checks the candidates or the
 * failure reason that come out. Most tests go through the service's parse call, from raw bytes to
 * a list in document order; the later ones call the parser's static helpers for addresses, media
 * types and sizes directly. A broken or oversized document yields the items finished before the
 * break, or a parse failure if there are none. Entity declarations are the exception, as they
 * refuse the document outright. No state is shared between the tests.
 */
#include "model/MagnetURI.h"
#include "rss/RSSAutomationError.h"
#include "rss/RSSAutomationService.h"
#include "rss/SafeTorrentRSSXMLDelegate.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QList>

#include <cmath>
#include <optional>

using namespace fernwake;
using fernwake::testing::readFixture;

namespace {

using Parser = SafeTorrentRSSXMLDelegate;

// Names the feed "Feed", which the tests read back from the candidates.
QList<RSSFeedCandidate> parseFixture(const QString& name)
{
    return RSSAutomationService::parseXMLData(readFixture(QStringLiteral("fixtures/") + name), QStringLiteral("Feed"));
}

// The result points into the list passed in, so that list has to outlive it and stay unchanged.
// With equal titles the first one is returned, and null means no such title.
const RSSFeedCandidate* findByTitle(const QList<RSSFeedCandidate>& candidates, const QString& title)
{
    for (const RSSFeedCandidate& candidate : candidates) {
        if (candidate.title() == title)
            return &candidate;
    }
    return nullptr;
}

// The reason a parse fails with, or an empty text when it does not fail.
QString failureOf(const QByteArray& data)
{
    // Just the service's own error type is caught. Another exception type would leave the helper
    // and be reported by GoogleTest as a failure of the running test.
    try {
        RSSAutomationService::parseXMLData(data, QStringLiteral("Feed"));
    } catch (const RSSAutomationError& error) {
        EXPECT_EQ(error.kind(), RSSAutomationError::Kind::parseFailure);
        return error.text();
    }
    return {};
}

// Numbers start at 1, so the item at index 499 is "Item 500". Each item has a .torrent enclosure,
// because an item without a usable address would be left out and spoil the count.
QByteArray itemsFeed(int count)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel>";
    for (int i = 1; i <= count; ++i)
        xml += "<item><title>Item " + QByteArray::number(i) + "</title><enclosure url=\"https://x.example/"
            + QByteArray::number(i) + ".torrent\"/></item>";
    return xml + "</channel></rss>";
}

} // namespace

// Goes through the ways an RSS 2.0 item can get its address, including an enclosure, a magnet link
// inside other text and an Internet Archive page, and checks the fields kept beside it.
TEST(SafeTorrentRSSXMLDelegate, readsRss2ItemsWithTheirChosenAddresses)
{
    const QList<RSSFeedCandidate> items = parseFixture(QStringLiteral("rss2-feed.xml"));

    QStringList titles;
    for (const RSSFeedCandidate& item : items)
        titles << item.title();
    // The page-only item and the image-only item are left out; order is document order.
    EXPECT_EQ(titles,
        (QStringList{QStringLiteral("[SubsPlease] Frieren - S01E05 (1080p) [ABCD1234].mkv"),
            QStringLiteral("Open Movie 2160p"), QStringLiteral("Embedded magnet release"),
            QStringLiteral("Big.Buck.Bunny.2008.torrent"), QStringLiteral("Science Hour episode 12"),
            QStringLiteral("Archive item"), QStringLiteral("CDATA <Title> & Friends")}));

    // The plain case: a guid that differs from the address, a size, and a date kept as the feed's
    // own text. No hash is known, since a .torrent address does not reveal one.
    const RSSFeedCandidate& first = items[0];
    EXPECT_EQ(first.guid(), QStringLiteral("release-5"));
    EXPECT_EQ(first.downloadURL(), QStringLiteral("https://releases.example/download/5.torrent"));
    EXPECT_EQ(first.sizeBytes(), 1234567);
    EXPECT_EQ(first.pubDateText(), QStringLiteral("Fri, 06 Oct 2023 15:00:00 +0000"));
    EXPECT_EQ(first.infoHash(), std::nullopt);
    EXPECT_EQ(first.feedName(), QStringLiteral("Feed"));
    EXPECT_FALSE(first.isDirectMedia());
    EXPECT_EQ(first.parsedRelease().seasonEpisode, QStringLiteral("S01E05"));

    const RSSFeedCandidate& magnet = items[1];
    EXPECT_EQ(magnet.downloadURL(),
        QStringLiteral("magnet:?xt=urn:btih:C12FE1C06BBA254A9DC9F519B335AA7C1367A88A&dn=Open+Movie"));
    // The hash is lower-cased for comparison while the address keeps the letter case of the feed.
    EXPECT_EQ(magnet.infoHash(), QStringLiteral("c12fe1c06bba254a9dc9f519b335aa7c1367a88a"));
    EXPECT_EQ(magnet.guid(), magnet.downloadURL()) << "without a guid the address stands in";
    EXPECT_EQ(magnet.pubDateText(), std::nullopt);

    EXPECT_EQ(items[2].downloadURL(),
        QStringLiteral("magnet:?xt=urn:btih:dd8255ecdc7ca55fb0bbf81323d87062db1f6d1c"
                       "&dn=Embedded&tr=udp%3A%2F%2Ftracker.example%3A80"));

    // The expected title of this item equals the last segment of its address, and its guid equals
    // the whole address.
    EXPECT_EQ(items[3].downloadURL(), QStringLiteral("https://files.example/pub/Big.Buck.Bunny.2008.torrent"));
    EXPECT_EQ(items[3].guid(), items[3].downloadURL());

    // This address has no media extension, so the direct-media flag cannot come from the address.
    const RSSFeedCandidate& podcast = items[4];
    EXPECT_TRUE(podcast.isDirectMedia());
    EXPECT_EQ(podcast.downloadURL(), QStringLiteral("https://audio.example/episodes/12"));
    EXPECT_EQ(podcast.sizeBytes(), std::nullopt) << "a length of 0 is ignored";

    // An archive page turns into a torrent address that uses the item's identifier twice, as the
    // folder and as the start of the file name.
    EXPECT_EQ(items[5].downloadURL(),
        QStringLiteral(
            "https://archive.org/download/night_of_the_living_dead/night_of_the_living_dead_archive.torrent"));
}

TEST(SafeTorrentRSSXMLDelegate, readsAtomEntries)
{
    const QList<RSSFeedCandidate> items = parseFixture(QStringLiteral("atom-feed.xml"));
    // Stops the test here on a wrong count, because the lines below index the list.
    ASSERT_EQ(items.size(), 4);

    EXPECT_EQ(items[0].downloadURL(), QStringLiteral("https://atom.example/files/1.torrent"));
    EXPECT_EQ(items[0].guid(), QStringLiteral("urn:uuid:1225c695-cfb8-4ebb-aaaa-80da344efa6a"));
    // Dates stay text in the form the feed used, here an ISO time, whereas RSS items give a
    // mail-style date.
    EXPECT_EQ(items[0].pubDateText(), QStringLiteral("2024-01-02T03:04:05Z"));

    EXPECT_EQ(items[1].downloadURL(), QStringLiteral("https://atom.example/dl/download/2"));
    EXPECT_EQ(items[1].pubDateText(), QStringLiteral("2024-01-01T00:00:00Z"));

    // "&#38;" inside escaped HTML content is undone before the link is read.
    EXPECT_EQ(
        items[2].downloadURL(), QStringLiteral("magnet:?xt=urn:btih:YEX6DQDLXISUVHOJ6UM3GNNKPQJWPKEK&dn=Escaped"));
    // The link holds the hash in Base32 and the candidate reports it in hexadecimal. Both describe
    // 160 bits: 32 characters of 5 bits, or 40 digits of 4 bits. Using one form lets the same
    // torrent be recognised across feeds.
    EXPECT_EQ(items[2].infoHash(), QStringLiteral("c12fe1c06bba254a9dc9f519b335aa7c1367a88a"));

    EXPECT_TRUE(items[3].isDirectMedia());
    EXPECT_EQ(items[3].downloadURL(), QStringLiteral("https://cdn.example/videos/clip.mp4"));
}

// Covers sources beyond plain RSS: attributes with a magnet link or size, peer links, separate
// hash elements and sizes written for people. Together the items fix which source wins when
// several are present.
TEST(SafeTorrentRSSXMLDelegate, readsTorrentIndexerExtensions)
{
    const QList<RSSFeedCandidate> items = parseFixture(QStringLiteral("indexer-feed.xml"));
    ASSERT_EQ(items.size(), 7);

    // A parsing magnet attribute wins over the enclosure; the size attribute sets the size.
    EXPECT_EQ(
        items[0].downloadURL(), QStringLiteral("magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a&dn=Show"));
    // 700 * 1024 * 1024 bytes.
    EXPECT_EQ(items[0].sizeBytes(), 734003200);
    EXPECT_EQ(items[0].infoHash(), QStringLiteral("c12fe1c06bba254a9dc9f519b335aa7c1367a88a"));

    // A magnet attribute that does not parse is ignored; a torrent-typed enclosure is taken.
    EXPECT_EQ(items[1].downloadURL(), QStringLiteral("https://indexer.example/get?id=2"));

    // These two items take their address from peer links, and the expected file names carry
    // different resolutions. How the preferred link is chosen is checked separately in the order
    // test below.
    EXPECT_EQ(items[2].downloadURL(), QStringLiteral("https://peer.example/film-2160.torrent"));
    EXPECT_EQ(items[3].downloadURL(), QStringLiteral("https://peer.example/film-1080.torrent"));

    // A 40-character info-hash is kept (lower-cased) although the address is a .torrent file.
    EXPECT_EQ(items[4].downloadURL(), QStringLiteral("https://nyaa.example/download/7.torrent"));
    EXPECT_EQ(items[4].infoHash(), QStringLiteral("dd8255ecdc7ca55fb0bbf81323d87062db1f6d1c"));
    // A written size is multiplied as a floating-point number and then cut to whole bytes: 1.4 *
    // 1073741824 = 1503238553.6, so 1503238553 is expected.
    EXPECT_EQ(items[4].sizeBytes(), qint64(1.4 * 1073741824.0));

    EXPECT_EQ(
        items[5].downloadURL(), QStringLiteral("magnet:?xt=urn:btih:dd8255ecdc7ca55fb0bbf81323d87062db1f6d1c&dn=ns"));
    EXPECT_EQ(items[5].sizeBytes(), 4096);

    // Only a Base32 hash: a magnet link is built, and the hash read back from it is hexadecimal.
    EXPECT_EQ(items[6].downloadURL(),
        QStringLiteral("magnet:?xt=urn:btih:YEX6DQDLXISUVHOJ6UM3GNNKPQJWPKEK&dn=Base32%20hash%20only"));
    // The built link keeps the Base32 spelling, so this value shows that the hash is read back by
    // parsing the link and not copied from the feed.
    EXPECT_EQ(items[6].infoHash(), QStringLiteral("c12fe1c06bba254a9dc9f519b335aa7c1367a88a"));

    // "&" and "+" of the title stay inside the built link's display name.
    const auto built =
        RSSAutomationService::parseXMLData("<rss><item><title>Tom &amp; Jerry C++</title>"
                                           "<infohash>c12fe1c06bba254a9dc9f519b335aa7c1367a88a</infohash></item></rss>",
            QStringLiteral("Feed"));
    ASSERT_EQ(built.size(), 1);
    // The title has to be percent-encoded in full: a blank becomes "%20", "&" becomes "%26" and
    // "+" becomes "%2B". A raw "&" would end the display name after "Tom " and begin a new
    // parameter.
    EXPECT_EQ(built[0].downloadURL(),
        QStringLiteral("magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a&dn=Tom%20%26%20Jerry%20C%2B%2B"));
    // Reading the link back confirms that the "&" survives. The comparison ends before the plus
    // signs, so it does not fix how those are decoded.
    EXPECT_TRUE(MagnetURI::parse(built[0].downloadURL())->displayName()->startsWith(QStringLiteral("Tom & Jerry C")));
}

TEST(SafeTorrentRSSXMLDelegate, peerLinkPreferenceDoesNotDependOnOrder)
{
    // 2160 stands last, first and in the middle, so neither "first link wins" nor "last link wins"
    // passes all three rows.
    const QStringList orders[] = {
        {QStringLiteral("720"), QStringLiteral("1080"), QStringLiteral("2160")},
        {QStringLiteral("2160"), QStringLiteral("720"), QStringLiteral("1080")},
        {QStringLiteral("1080"), QStringLiteral("2160"), QStringLiteral("720")},
    };
    for (const QStringList& order : orders) {
        QByteArray xml = "<rss><item><title>t</title>";
        for (const QString& quality : order)
            xml += "<media:peerLink href=\"https://p.example/f-" + quality.toLatin1() + ".torrent\"/>";
        xml += "</item></rss>";
        const auto items = RSSAutomationService::parseXMLData(xml, QStringLiteral("Feed"));
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].downloadURL(), QStringLiteral("https://p.example/f-2160.torrent"))
            << order.join(',').toStdString();
    }
}

// A document that breaks off counts as a failure just when no item was finished before the break.
TEST(SafeTorrentRSSXMLDelegate, truncatedDocumentKeepsFinishedItems)
{
    const QList<RSSFeedCandidate> items = parseFixture(QStringLiteral("truncated-mid-item.xml"));
    // The item that was open at the cut is dropped, not returned half filled.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].title(), QStringLiteral("Second 1080p"));

    // Broken before any item is finished: the reader's own reason.
    EXPECT_EQ(failureOf("<rss><channel><item><title>Only"), QStringLiteral("Premature end of document."));
    // Here a closing tag does not match the open element. The test asks for some reason without
    // fixing its wording.
    EXPECT_FALSE(failureOf("<rss><item><title>a</title></rss>").isEmpty());
}

// Entity declarations are refused wherever they stand and whatever the encoding. There are two
// barriers: a scan over the first 4096 bytes, and the reader's own refusal for what the scan
// cannot see. The inputs below are placed so that the second barrier gets exercised as well, and
// both must report the same text.
TEST(SafeTorrentRSSXMLDelegate, entityGuard)
{
    const QString blocked = QStringLiteral("XML entity declarations are blocked.");
    EXPECT_EQ(failureOf(readFixture(QStringLiteral("fixtures/billion-laughs.xml"))), blocked);
    // XML itself accepts just the upper-case keyword, but the scan takes it in any letter case.
    // The entity is not even used, so the declaration alone is enough.
    EXPECT_EQ(failureOf("<?xml version=\"1.0\"?><!DOCTYPE x [<!eNtItY e \"v\">]><rss/>"), blocked);
    EXPECT_EQ(failureOf(""), QStringLiteral("Empty response."));

    // Past the first 4096 bytes, or behind an encoding other than UTF-8, the scan does not see the
    // declarations; the reader refuses them itself before any reference is expanded. A few kilobytes of
    // references to one 4000-character entity would otherwise become gigabytes of title text (here
    // 160 MB, enough to show it).
    const QByteArray padding = "<!--" + QByteArray(5000, 'x') + "-->";
    QByteArray late = readFixture(QStringLiteral("fixtures/billion-laughs.xml"));
    // The padding is 5007 bytes long, so whatever stood at the DOCTYPE now begins past byte 4096.
    late.insert(late.indexOf("<!DOCTYPE"), padding);
    EXPECT_EQ(failureOf(late), blocked);

    // 20000 references of three bytes are 60 kB of input, yet they would expand to 20000 * 4000 =
    // 80 million characters, which is 160 MB at two bytes per QChar.
    QByteArray amplified = "<?xml version=\"1.0\"?>" + padding + "<!DOCTYPE r [<!ENTITY a \"" + QByteArray(4000, 'x')
        + "\">]><rss><item><title>";
    for (int i = 0; i < 20000; ++i)
        amplified += "&a;";
    amplified += "</title><enclosure url=\"https://e.example/1.torrent\"/></item></rss>";
    EXPECT_EQ(failureOf(amplified), blocked);

    // An external entity is refused in the same way, instead of being dropped from the title
    // without notice.
    EXPECT_EQ(failureOf("<?xml version=\"1.0\"?>" + padding
                  + "<!DOCTYPE rss [<!ENTITY ext SYSTEM \"file:///etc/hostname\">]><rss><item>"
                    "<title>x&ext;y</title><enclosure url=\"https://e.example/1.torrent\"/></item></rss>"),
        blocked);

    // References in an attribute default are expanded while the document type is still being read, so the
    // declaration is caught on its way into the reader, not only once the document type is complete: a
    // document type that never ends, and one whose defaults would grow to 160 MB, are both refused.
    EXPECT_EQ(failureOf("<?xml version=\"1.0\"?>" + padding + "<!DOCTYPE r [<!ENTITY a \"b\">" + padding), blocked);
    QByteArray references;
    for (int i = 0; i < 20000; ++i)
        references += "&a;";
    // The references now sit in a default value of the attribute list. No item uses that
    // attribute, so waiting for the first element would be too late to stop the growth.
    EXPECT_EQ(failureOf("<?xml version=\"1.0\"?>" + padding + "<!DOCTYPE rss [<!ENTITY a \"" + QByteArray(4000, 'x')
                  + "\"><!ATTLIST item x CDATA \"" + references
                  + "\">]><rss><item><title>t</title>"
                    "<enclosure url=\"https://e.example/1.torrent\"/></item></rss>"),
        blocked);
    // The same in UTF-16, in both byte orders.
    const QString unfinished =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE r [<!entity a \"b\">");
    // The byte order marks are given with an explicit length of 2, and the loop below adds the
    // text after them.
    QByteArray littleEndian("\xff\xfe", 2);
    QByteArray bigEndian("\xfe\xff", 2);
    // Shifting and masking picks the low and high byte by value, so both documents come out the
    // same on a machine of either byte order. In UTF-16 each ASCII letter has a zero byte beside
    // it, which hides the keyword from a plain byte search.
    for (const QChar c : unfinished) {
        littleEndian += char(c.unicode() & 0xff);
        littleEndian += char(c.unicode() >> 8);
        bigEndian += char(c.unicode() >> 8);
        bigEndian += char(c.unicode() & 0xff);
    }
    EXPECT_EQ(failureOf(littleEndian), blocked);
    EXPECT_EQ(failureOf(bigEndian), blocked);
    // The keyword as text in the items, past the first 4096 bytes, is read like any other text.
    const auto prose =
        RSSAutomationService::parseXMLData("<rss><item><title>Long</title><description>" + QByteArray(5000, 'x')
                + "</description><enclosure url=\"https://e.example/1.torrent\"/></item><item><title>About XML</title>"
                  "<description><![CDATA[<!ENTITY x \"y\">]]></description>"
                  "<enclosure url=\"https://e.example/2.torrent\"/></item></rss>",
            QStringLiteral("Feed"));
    // Both items survive: the 5000 characters of the first description push the keyword past the
    // scanned bytes, and inside CDATA it is text, not a declaration.
    EXPECT_EQ(prose.size(), 2);

    // The byte 0xE9 is "é" in Latin-1 but is not valid UTF-8 where it stands. The declaration has
    // to be found even though the start of the document does not decode as UTF-8.
    const QByteArray latin1 =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!DOCTYPE r [<!ENTITY a \"caf\xe9\">]>"
        "<rss><item><title>&a;</title><enclosure url=\"https://e.example/1.torrent\"/></item></rss>";
    EXPECT_EQ(failureOf(latin1), blocked);

    QByteArray cut = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE r [<!ENTITY a \"b\">]><!--";
    // Fills the comment up to byte 4095, so that the two bytes of "é" lie on both sides of the
    // 4096-byte border: 0xC3 is the last byte scanned and 0xA9 the first one after it. A scan that
    // gave up on the split character would miss the declaration.
    cut += QByteArray(4095 - cut.size(), 'x');
    cut += "\xc3\xa9--><rss><item><title>&a;</title><enclosure url=\"https://e.example/1.torrent\"/></item></rss>";
    // Guards the layout: if the prolog above is edited so that the border case is no longer hit,
    // the test stops here instead of passing for the wrong reason.
    ASSERT_EQ(cut.indexOf("\xc3"), 4095);
    EXPECT_EQ(failureOf(cut), blocked);

    // A document type without entities (old RSS 0.91 feeds name an external DTD) is read as usual; the
    // DTD is never fetched.
    const QByteArray doctype = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE rss PUBLIC "
                               "\"-//Netscape Communications//DTD RSS 0.91//EN\" \"http://127.0.0.1:9/rss-0.91.dtd\">\n"
                               "<rss version=\"0.91\"><channel><item><title>Caf\xe9</title>"
                               "<link>https://e.example/1.torrent</link></item></channel></rss>";
    const auto items = RSSAutomationService::parseXMLData(doctype, QStringLiteral("Feed"));
    ASSERT_EQ(items.size(), 1);
    // The title is decoded with the declared Latin-1 encoding, and the item's address comes from
    // its link element, as there is no enclosure.
    EXPECT_EQ(items[0].title(), QString::fromUtf8("Caf\u00e9"));
}

TEST(SafeTorrentRSSXMLDelegate, misEncodedDocument)
{
    // Latin-1 bytes in a document declared UTF-8: the items before the bad byte are kept.
    const QList<RSSFeedCandidate> items = parseFixture(QStringLiteral("latin1-declared-utf8.xml"));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].title(), QStringLiteral("Plain ASCII release 1080p"));

    // In UTF-8 the byte 0xE9 opens a three-byte sequence, and the "<" after it cannot continue
    // one. No item is finished before it, so the reader's reason comes through.
    EXPECT_EQ(failureOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><item><title>Caf\xe9</title></item></rss>"),
        QStringLiteral("Encountered incorrectly encoded content."));
}

TEST(SafeTorrentRSSXMLDelegate, descriptionStopsGrowingNearItsLimit)
{
    // Comments split the text into many pieces; the embedded magnet sits after the limit, so it would
    // only be found if the kept description grew past it.
    QByteArray xml = "<rss><item><title>Long</title><description>";
    // 5000 pieces of 8 letters make 40000 characters of description. The empty comments force the
    // reader to deliver them separately, so the limit has to hold over the sum and not just for
    // one piece.
    for (int i = 0; i < 5000; ++i)
        xml += "abcdefgh<!---->";
    xml += "magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a</description></item>"
           "<item><title>Short</title><description>magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a"
           "</description></item></rss>";
    const auto items = RSSAutomationService::parseXMLData(xml, QStringLiteral("Feed"));
    // The first item is left without an address and dropped. The second holds the same magnet in a
    // short description, which shows that the link itself is usable and that the length made the
    // difference.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].title(), QStringLiteral("Short"));
}

TEST(SafeTorrentRSSXMLDelegate, textRoutingFollowsTheLatestElement)
{
    // Text after a nested child is dropped; text inside a nested child goes by the child's name; fields
    // of a nested item start over.
    const QByteArray xml = "<rss><item><title>Kept <b>bold</b> dropped</title><guid>g1</guid>"
                           "<enclosure url=\"https://n.example/1.torrent\"/></item>"
                           "<item><guid>outer</guid><item><title>Inner</title>"
                           "<enclosure url=\"https://n.example/2.torrent\"/></item></item></rss>";
    // The first item ends once; the nested pair produces two ends and therefore two candidates.
    const auto items = RSSAutomationService::parseXMLData(xml, QStringLiteral("Feed"));
    // The outer item's end finalizes what the inner one left behind, so the inner item shows twice.
    ASSERT_EQ(items.size(), 3);
    // "bold" belongs to the child element and " dropped" follows it, so neither reaches the title.
    // The blank after "Kept" is trimmed.
    EXPECT_EQ(items[0].title(), QStringLiteral("Kept"));
    EXPECT_EQ(items[1].title(), QStringLiteral("Inner"));
    // The inner start wiped the guid "outer", so the outer end has nothing but the inner item's
    // fields to work with.
    EXPECT_EQ(items[2].guid(), items[1].guid());
}

// A long feed must come back complete, in order, and with the feed name given by the caller on its
// last item.
TEST(SafeTorrentRSSXMLDelegate, manyItemsInOrder)
{
    const auto items = RSSAutomationService::parseXMLData(itemsFeed(500), QStringLiteral("Big"));
    ASSERT_EQ(items.size(), 500);
    EXPECT_EQ(items[499].title(), QStringLiteral("Item 500"));
    EXPECT_EQ(items[499].feedName(), QStringLiteral("Big"));
}

// What one feed may cost is bounded: a feed past a limit reads as one that broke off where it passed it,
// keeping the items finished before, and refused when there are none.
TEST(SafeTorrentRSSXMLDelegate, costOfOneFeedIsBounded)
{
    // A complete item stands before the costly part and another one after it. "First" alone in the
    // result means reading stopped at the limit; "Later" as well means the limit was not reached.
    const QByteArray head = "<?xml version=\"1.0\"?><rss><channel>"
                            "<item><title>First</title><enclosure url=\"https://x.example/1.torrent\"/></item>";
    const QByteArray tail = "<item><title>Later</title><enclosure url=\"https://x.example/2.torrent\"/></item>"
                            "</channel></rss>";
    // The url counts as an attribute too, so 255 additional ones make exactly 256, the highest
    // number accepted. The names differ because XML forbids a repeated attribute in one element.
    auto attributes = [](int count) {
        QByteArray out = "<item><title>Wide</title><enclosure url=\"https://x.example/w.torrent\"";
        for (int i = 0; i < count; ++i)
            out += " a" + QByteArray::number(i) + "='x'";
        return out + "/></item>";
    };
    // Twice the token limit of 1048576 bytes.
    const QByteArray hugeText(qsizetype(2) * 1024 * 1024, 'x');
    // The refusal rows have no finished item before the costly part, which is why they give a
    // reason instead of titles. In the last row a quoted value holds ">" and quotes of the other
    // kind, and a comment and a CDATA section hold text that looks like tags. None of that may end
    // a tag early, and the title has to come out as "T < U".
    const struct {
        const char* name;
        QByteArray body;
        QStringList titles; // empty: refused with `reason`
        QString reason;
    } cases[] = {
        {"attributes at the limit", head + attributes(255) + tail, {"First", "Wide", "Later"}, {}},
        {"attributes past the limit", head + attributes(50000) + tail, {"First"}, {}},
        {"attributes past the limit, first item", "<rss>" + attributes(50000) + "</rss>", {},
            "An element has more than 256 attributes."},
        {"text token past the limit", head + "<item><title>" + hugeText + "</title></item>" + tail, {"First"}, {}},
        {"CDATA past the limit", "<rss><item><description><![CDATA[" + hugeText + "]]></description></item></rss>", {},
            "A token is longer than 1048576 bytes."},
        {"attribute value past the limit",
            "<rss><item><enclosure url=\"https://x.example/" + hugeText + ".torrent\"/></item></rss>", {},
            "A token is longer than 1048576 bytes."},
        {"markup inside values and comments is not counted",
            "<rss><!-- <a b='1' c='2'> --><item><title a='x=\"1\" > b=\"2\"'>T &lt; U</title><![CDATA[ <z q='1'> ]]>"
            "<enclosure url=\"https://x.example/t.torrent\"/></item></rss>",
            {"T < U"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty title list selects the refusal check, so a row cannot express a feed that
        // parses to no items.
        if (c.titles.isEmpty()) {
            EXPECT_EQ(failureOf(c.body), c.reason);
            continue;
        }
        QStringList titles;
        for (const RSSFeedCandidate& item : RSSAutomationService::parseXMLData(c.body, QStringLiteral("Feed")))
            titles.append(item.title());
        EXPECT_EQ(titles, c.titles);
    }

    // Items past the cap are left out; the texts kept per item stop at their limit.
    const auto items =
        RSSAutomationService::parseXMLData(itemsFeed(Parser::kMaxItemsPerFeed + 5), QStringLiteral("Big"));
    // Five items too many are supplied. The last title kept is numbered like the cap, so the
    // earliest items stay and the surplus at the end is dropped without an error.
    ASSERT_EQ(items.size(), Parser::kMaxItemsPerFeed);
    EXPECT_EQ(items.last().title(), QStringLiteral("Item %1").arg(Parser::kMaxItemsPerFeed));
    const QByteArray longTitle(Parser::kFieldLimit + 100, 'y');
    const auto wide = RSSAutomationService::parseXMLData(
        "<rss><item><title>" + longTitle + "</title><enclosure url=\"https://x.example/l.torrent\"/></item></rss>",
        QStringLiteral("Feed"));
    ASSERT_EQ(wide.size(), 1);
    // An overlong title is cut to the limit and the item stays. The title is plain ASCII, so its
    // size in QChar units equals its number of characters.
    EXPECT_EQ(wide[0].title().size(), Parser::kFieldLimit);
}

TEST(SafeTorrentRSSXMLDelegate, allowedDownloadAddresses)
{
    // Accepted are http and https with a host, and magnet links whose hash parses. Blanks around
    // the address and the letter case of the scheme do not matter. Inside the address a space is
    // tolerated in the path but not in the host, and a line break is refused.
    const struct {
        const char* text;
        bool allowed;
    } cases[] = {
        {"https://a.example/x.torrent", true},
        {"  HTTP://a.example/x  ", true},
        {"magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a", true},
        {"MAGNET:?xt=urn:btih:YEX6DQDLXISUVHOJ6UM3GNNKPQJWPKEK", true},
        {"magnet:?xt=urn:btih:short", false},
        {"ftp://a.example/x.torrent", false},
        {"https:///nohost", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"not a url", false},
        {"", false},
        // Read as a browser reads an address: a raw space is escaped, not refused.
        {"https://a.example/test file/foo bar.torrent", true},
        {"http://bad host/x.torrent", false},
        {"https://a.example/a\nb.torrent", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parser::isAllowedDownloadURL(QString::fromUtf8(c.text)), c.allowed) << c.text;
}

TEST(SafeTorrentRSSXMLDelegate, archiveItemPages)
{
    const QString host = QStringLiteral("archive.org");
    // The two lookalike hosts rule out simple comparisons: "notarchive.org" ends with the wanted
    // name and "archive.org.evil.example" begins with it. Only the segment after "details" is the
    // identifier, so the trailing "/files" is dropped, and a page without an identifier gives no
    // address.
    const struct {
        const char* link;
        std::optional<QString> torrent;
    } cases[] = {
        {"https://archive.org/details/item1",
            QStringLiteral("https://archive.org/download/item1/item1_archive.torrent")},
        {"http://www.ARCHIVE.org/DETAILS/item2/files",
            QStringLiteral("https://archive.org/download/item2/item2_archive.torrent")},
        {"https://notarchive.org/details/item3", std::nullopt},
        {"https://archive.org.evil.example/details/item4", std::nullopt},
        {"https://archive.org/details", std::nullopt},
        {"https://archive.org/download/item5", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parser::internetArchiveTorrentURL(QString::fromUtf8(c.link), host), c.torrent) << c.link;
}

// Checks the guesses made from an address alone or with its declared type, and the search for a
// magnet link in running text. The first magnet in the two-link example has a hash of the digit 1
// repeated, which Base32 does not contain, so it fails to parse. The good link after it is not
// tried, and the result is empty.
TEST(SafeTorrentRSSXMLDelegate, linkAndMediaClassification)
{
    // The blanks around the address are ignored, and a download marker in the query is enough even
    // though the path ends in "index.php".
    EXPECT_TRUE(Parser::isLikelyTorrentLink(QStringLiteral(" https://x.example/index.php?action=download&id=1 ")));
    EXPECT_TRUE(Parser::isLikelyTorrentLink(QStringLiteral("https://x.example/torrent/12")));
    EXPECT_FALSE(Parser::isLikelyTorrentLink(QStringLiteral("https://x.example/view/12")));
    EXPECT_FALSE(Parser::isLikelyTorrentLink(QString()));

    // Either sign is sufficient: a media type in any letter case, or a media extension at the end
    // of the path. The query is not part of the path, so "a.MKV?x=1" still ends in the extension.
    EXPECT_TRUE(
        Parser::isDirectPlayableMediaEnclosure(QStringLiteral("https://x.example/a"), QStringLiteral("Audio/MPEG")));
    EXPECT_TRUE(Parser::isDirectPlayableMediaEnclosure(QStringLiteral("https://x.example/a.MKV?x=1"), QString()));
    // A closing slash is skipped before the extension is read, but the next line shows that a
    // folder merely called "mp4", with no dot, is not an extension.
    EXPECT_TRUE(Parser::isDirectPlayableMediaEnclosure(QStringLiteral("https://x.example/ep/a.mp3/"), QString()));
    EXPECT_FALSE(Parser::isDirectPlayableMediaEnclosure(QStringLiteral("https://x.example/mp4/"), QString()));
    EXPECT_FALSE(Parser::isDirectPlayableMediaEnclosure(
        QStringLiteral("https://x.example/a.jpg"), QStringLiteral("image/jpeg")));

    // Only the first embedded magnet is tried.
    EXPECT_EQ(
        Parser::extractEmbeddedMagnet(QStringLiteral("x magnet:?xt=urn:btih:11111111111111111111111111111111 then "
                                                     "magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a")),
        std::nullopt);
    // The link is recognised in any letter case and copied as written, apart from "&amp;" turning
    // into "&". It ends at the first blank, so "dn=a b" is cut to "dn=a".
    EXPECT_EQ(Parser::extractEmbeddedMagnet(
                  QStringLiteral("<a href='MAGNET:?XT=URN:BTIH:c12fe1c06bba254a9dc9f519b335aa7c1367a88a&amp;dn=a b'>")),
        QStringLiteral("MAGNET:?XT=URN:BTIH:c12fe1c06bba254a9dc9f519b335aa7c1367a88a&dn=a"));
}

TEST(SafeTorrentRSSXMLDelegate, humanReadableSizes)
{
    // Units count in powers of 1024 whether written "MB" or "MiB", and a number without a unit
    // means bytes. A comma groups digits, so "1,234.5 MB" is 1234.5 * 1048576 = 1294467072 bytes.
    // Zero, negative numbers and unknown units give no size. 8388608 TiB is 2^23 * 2^40 = 2^63,
    // one more than qint64 can hold, so it has to be refused before the conversion.
    const struct {
        const char* text;
        std::optional<qint64> bytes;
    } cases[] = {
        {"1.4 GiB", qint64(1.4 * std::ldexp(1.0, 30))},
        {"1,234.5 MB", qint64(1234.5 * std::ldexp(1.0, 20))},
        {" 700 ", 700},
        {"700 bytes", 700},
        {"2 KiB extra words", 2048},
        {"1 TB", qint64(1) << 40},
        {"0", std::nullopt},
        {"0 GiB", std::nullopt},
        {"-5 MB", std::nullopt},
        {"3 parsecs", std::nullopt},
        {"GiB", std::nullopt},
        {"8388608 TiB", std::nullopt}, // exactly 2^63 bytes
        {"8388607.99 TiB", qint64(8388607.99 * std::ldexp(1.0, 40))},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parser::parseHumanReadableSize(QString::fromUtf8(c.text)), c.bytes) << c.text;
}

TEST(SafeTorrentRSSXMLDelegate, damagedDocumentsNeverBreakTheReader)
{
    // Every cut of every fixture, and bytes overwritten at random (fixed seed), end in candidates or a
    // parse failure: nothing else escapes and nothing crashes.
    const QStringList fixtures{QStringLiteral("rss2-feed.xml"), QStringLiteral("atom-feed.xml"),
        QStringLiteral("indexer-feed.xml"), QStringLiteral("billion-laughs.xml")};
    // The numbers depend on this seed and on each earlier draw, so a failure can be repeated.
    // Adding a fixture or changing the number of rounds shifts the damage done to the fixtures
    // that follow.
    quint32 seed = 12345;
    // Unsigned arithmetic wraps at 2^32, which is well defined and serves as the modulus of the
    // generator.
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // Mostly characters that have a meaning in XML, plus a zero byte, 0xFF, which does not occur
    // in UTF-8, and 0xC3, which opens a two-byte sequence there.
    const char replacements[] = {'<', '>', '&', '"', '\'', '/', '\0', '\xff', '\xc3', ';', '!', '?', ' '};
    for (const QString& name : fixtures) {
        const QByteArray original = readFixture(QStringLiteral("fixtures/") + name);
        // Cuts fall on each third byte starting at 0, so the first document tried is empty.
        for (qsizetype cut = 0; cut < original.size(); cut += 3) {
            try {
                RSSAutomationService::parseXMLData(original.left(cut), QStringLiteral("Feed"));
            } catch (const RSSAutomationError& error) {
                EXPECT_EQ(error.kind(), RSSAutomationError::Kind::parseFailure);
            }
        }
        for (int round = 0; round < 300; ++round) {
            // Each round starts again from the undamaged bytes, so the changes of different rounds
            // do not add up.
            QByteArray damaged = original;
            // One to four bytes are replaced per round: 1 plus a remainder of 0 to 3. The same
            // position may be drawn twice.
            for (int flips = 1 + int(next() % 4); flips > 0; --flips)
                damaged[qsizetype(next() % quint32(damaged.size()))] = replacements[next() % sizeof(replacements)];
            try {
                RSSAutomationService::parseXMLData(damaged, QStringLiteral("Feed"));
            } catch (const RSSAutomationError& error) {
                EXPECT_EQ(error.kind(), RSSAutomationError::Kind::parseFailure);
            }
        }
    }
}

// Feed items whose addresses hold characters a browser would escape (a raw space) are kept.
TEST(SafeTorrentRSSXMLDelegate, linksWithRawSpacesAreKept)
{
    // The second item has no title, so its name has to come from the address. The fourth is an
    // archive page with a blank in its identifier.
    const QByteArray feed = "<rss><channel>"
                            "<item><title>Show 01</title><link>https://t.example/files/Show 01.torrent</link></item>"
                            "<item><link>https://t.example/files/Show 02 [1080p].torrent</link></item>"
                            "<item><title>Clip</title><enclosure url=\"https://t.example/media/clip one.mp4\" "
                            "type=\"video/mp4\"/></item>"
                            "<item><title>Archive</title><link>https://archive.org/details/my item</link></item>"
                            "</channel></rss>";
    const QList<RSSFeedCandidate> candidates = RSSAutomationService::parseXMLData(feed, QStringLiteral("Feed"));
    ASSERT_EQ(candidates.size(), 4);
    // The address is kept with its raw space instead of being rewritten with "%20".
    EXPECT_EQ(candidates[0].downloadURL(), QStringLiteral("https://t.example/files/Show 01.torrent"));
    // The last segment of the address stands in for the missing title, with its blanks and
    // brackets intact.
    EXPECT_EQ(candidates[1].title(), QStringLiteral("Show 02 [1080p].torrent"));
    const RSSFeedCandidate* clip = findByTitle(candidates, QStringLiteral("Clip"));
    // Ends the test before the pointer is used if the item was not found.
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->isDirectMedia());
    EXPECT_EQ(clip->downloadURL(), QStringLiteral("https://t.example/media/clip one.mp4"));
    // This address is newly built from the page link, so here the blank in the identifier appears
    // escaped in both places, unlike in the addresses taken over from the feed.
    EXPECT_EQ(candidates[3].downloadURL(),
        QStringLiteral("https://archive.org/download/my%20item/my%20item_archive.torrent"));
}

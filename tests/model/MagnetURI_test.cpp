/*
 * Feeds magnet links to MagnetURI::parse() and checks the info hash, display name, trackers and
 * web seeds it takes from them. A link is refused as a whole when it is malformed or names no
 * usable hash; an empty tracker, an unsuitable web seed or a blank name merely drops out. Repeated
 * keys follow different rules: for xt the last valid hash counts, for dn the first name that is
 * not blank, and trackers are collected in order.
 */
#include "model/MagnetURI.h"

#include <gtest/gtest.h>

using namespace fernwake;

namespace {

// The first two are the same 160 bits, as 40 hex digits of 4 bits or 32 base32 characters of 5:
// c12 starts with the bits 11000 00100, which read Y and E.
const QString hash = QStringLiteral("c12fe1c06bba254a9dc9f519b335aa7c1367a88a");
const QString base32 = QStringLiteral("YEX6DQDLXISUVHOJ6UM3GNNKPQJWPKEK");
const QString otherHash = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

} // namespace

// Many spellings of one link name the same torrent.
TEST(MagnetURI, SpellingsOfOneLinkGiveOneHash)
{
    const QString upperHex = hash.toUpper();
    // Case, a numbered xt.1, blanks round the hash and escapes in key or value make no difference.
    // A later xt that is too short, too long or of another kind does not displace the valid hash
    // before it, and text after # is not read.
    const QString spellings[] = {
        "magnet:?xt=urn:btih:" + hash,
        "MAGNET:?XT=URN:BTIH:" + upperHex,
        "Magnet:?xt=urn:BtIh:" + hash,
        "magnet:?xt=urn:btih:" + base32,
        "magnet:?xt=urn:btih:" + base32.toLower(),
        "magnet:?xt.1=urn:btih:" + hash,
        "magnet:?xt=urn:btih:%20" + hash + "%20",
        "magnet:?x%74=urn%3Abtih%3A" + hash,
        "magnet:?dn=x&xt=urn:btih:" + hash + "&tr=http://t/",
        "magnet:?xt=urn:btih:" + otherHash + "&xt=urn:btih:" + hash,
        "magnet:?xt=urn:btih:" + hash + "&xt=urn:btih:" + otherHash.left(39),
        "magnet:?xt=urn:btih:" + hash + "&xt=urn:btih:" + otherHash + "g",
        "magnet:?xt=urn:btih:" + hash + "&xt=urn:btih:" + base32.left(31) + "=",
        "magnet:?xt=urn:btih:" + hash + "&xt=urn:sha1:" + otherHash,
        "magnet:?xt=urn:btih:" + hash + "&xt=&xt",
        "magnet:?xt=urn:btih:" + hash + "#fragment&xt=urn:btih:" + otherHash,
        " \t\r\n magnet:?xt=urn:btih:" + hash + "\n\u00a0",
    };
    for (const QString& link : spellings) {
        SCOPED_TRACE(link.toStdString());
        const std::optional<MagnetURI> magnet = MagnetURI::parse(link);
        ASSERT_TRUE(magnet);
        EXPECT_EQ(magnet->infoHash(), hash);
        EXPECT_EQ(magnet->rawURI(), link.trimmed());
    }
}

TEST(MagnetURI, LinksWithoutABitTorrentHashAreRefused)
{
    // Length and alphabet both count: 39 or 41 hex digits fail, so do 40 characters with a z among
    // them, and base32 has no 1. A btmh topic does not stand in for btih.
    const QString refused[] = {
        "",
        "   ",
        "magnet:xt=urn:btih:" + hash,
        "http://example/?xt=urn:btih:" + hash,
        "magnet:?",
        "magnet:?xt=urn:btih:" + hash.left(39),
        "magnet:?xt=urn:btih:" + hash + "0",
        "magnet:?xt=urn:btih:" + hash.left(39) + "z",
        "magnet:?xt=urn:btih:" + base32.left(31) + "=",
        "magnet:?xt=urn:btih:" + base32.left(31) + "1",
        "magnet:?xt=urn:sha1:" + hash,
        "magnet:?xt=urn:btmh:1220" + hash + hash.left(24),
        "magnet:?xt=urn:btih:",
        "magnet:?xt",
        "magnet:?xt.=urn:btih" + hash,
        "magnet:?xx=urn:btih:" + hash,
        // Not a well-formed URL: an unescaped blank, a broken escape.
        "magnet:?xt=urn:btih:" + hash + "&dn=two words",
        "magnet:?xt=urn:btih:" + hash + "&dn=%zz",
        // Full-width digits are not hexadecimal digits.
        "magnet:?xt=urn:btih:" + hash.left(39) + QChar(0xff11),
    };
    for (const QString& link : refused) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_EQ(MagnetURI::parse(link), std::nullopt);
    }
}

TEST(MagnetURI, DisplayName)
{
    // A plus is a blank and %2B a plus. Text that still holds an escape is decoded again: a%252Bb
    // becomes a%2Bb, then a+b. In 50%25off the decoded % opens no valid escape, so 50%off stays;
    // in 100%25+sure the plus then stays too.
    const struct {
        QString query;
        std::optional<QString> name;
    } cases[] = {
        {"dn=My+Show%20S01", "My Show S01"},
        {"dn=50%25off", "50%off"},
        {"dn=100%25+sure", "100%+sure"},
        {"dn=a%252Bb", "a+b"},
        {"dn=C%2B%2B+Primer", "C++ Primer"},
        {"dn=first&dn=second", "first"},
        {"dn=&dn=%20&dn=later", "later"},
        {"dn", std::nullopt},
        {"DN=Caps", "Caps"},
        {"dn=%E2%9C%93+done", QString::fromUtf8("\xe2\x9c\x93 done")},
        {"dn=%20%20padded%20", "padded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const std::optional<MagnetURI> magnet = MagnetURI::parse("magnet:?xt=urn:btih:" + hash + "&" + c.query);
        ASSERT_TRUE(magnet);
        EXPECT_EQ(magnet->displayName(), c.name);
    }
}

TEST(MagnetURI, TrackersAndWebSeedsKeepTheirOrder)
{
    // Trackers keep their duplicates and need not be URLs; just the empty one goes. ws and as feed
    // one list, which takes http and https alone, so the ftp and relative entries are dropped.
    const std::optional<MagnetURI> magnet =
        MagnetURI::parse("magnet:?tr=udp%3A%2F%2Fa.example%3A1337&xt=urn:btih:" + hash
            + "&tr=http://b.example/announce&tr=udp://a.example:1337&tr=&TR=not-a-url"
              "&ws=ftp://host/file&ws=HTTPS://host/file&as=http://mirror/x&ws=relative/path&AS=http://late/");
    ASSERT_TRUE(magnet);
    EXPECT_EQ(magnet->trackers(),
        QStringList({"udp://a.example:1337", "http://b.example/announce", "udp://a.example:1337", "not-a-url"}));
    EXPECT_EQ(
        magnet->webSeeds(), QList<QUrl>({QUrl("https://host/file"), QUrl("http://mirror/x"), QUrl("http://late/")}));
    EXPECT_EQ(magnet->displayName(), std::nullopt);
}

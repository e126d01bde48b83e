/*
 * Pins down the rules of the engine settings record: its defaults, how normalized() repairs
 * values, and how fromJson() and toJson() carry them. Normalizing is a separate step for a record
 * built by hand, while decoding applies it by itself, so a value assigned later stays out of range
 * until it is decoded again. Two kinds of bad input are kept apart: a number out of range is
 * repaired quietly, a value of the wrong JSON type throws.
 */
#include "model/EngineConfiguration.h"
#include "model/JsonCoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace fernwake;

namespace {

// Normalizes a record that carries the two numbers under test; the fixed folder keeps the
// machine's own download path out of it.
EngineConfiguration withPortAndMinutes(qint64 port, qint64 minutes)
{
    return EngineConfiguration{
        .defaultDownloadFolder = QStringLiteral("/d"), .listenPort = port, .rssRefreshMinutes = minutes}
        .normalized();
}

} // namespace

TEST(EngineConfiguration, DefaultRecord)
{
    const EngineConfiguration c;
    // The default folder depends on the machine, so it is compared with the function that works it
    // out, and just its last part is fixed.
    EXPECT_EQ(c.defaultDownloadFolder, EngineConfiguration::defaultDownloadsPath());
    EXPECT_TRUE(c.defaultDownloadFolder.endsWith(QStringLiteral("/Fernwake")));
    EXPECT_EQ(c.watchFolder, QString());
    EXPECT_EQ(c.downloadLimitKBps, 0);
    EXPECT_EQ(c.uploadLimitKBps, 0);
    EXPECT_EQ(c.targetSeedRatio, 2.0);
    EXPECT_FALSE(c.autoPauseAtRatio);
    EXPECT_TRUE(c.enableDHT && c.enableUPnP && c.enableUTP);
    EXPECT_EQ(c.listenPort, 4248);
    EXPECT_EQ(c.rssRefreshMinutes, 15);
    EXPECT_TRUE(c.streamReadySequentialFocus && c.sleepEngineWhenIdle);
}

TEST(EngineConfiguration, DownloadsPathFallsBackToHomeDownloads)
{
    // An empty system folder makes the path start from home plus Downloads; a known one is used as
    // it is, and the home argument plays no part.
    EXPECT_EQ(EngineConfiguration::downloadsPathFrom(QString(), QStringLiteral("/home/ann")),
        QStringLiteral("/home/ann/Downloads/Fernwake"));
    EXPECT_EQ(EngineConfiguration::downloadsPathFrom(QStringLiteral("/data/Dl"), QStringLiteral("/home/ann")),
        QStringLiteral("/data/Dl/Fernwake"));
}

TEST(EngineConfiguration, PortAndRefreshClamps)
{
    // A port outside 1024 to 65535 is replaced by the default and not moved to the nearest bound:
    // 1023 gives 4248, not 1024, and 65536 gives 4248, not 65535.
    struct Case {
        qint64 in;
        qint64 port;
    } ports[] = {
        {1023, 4248}, {1024, 1024}, {65535, 65535}, {65536, 4248}, {0, 4248}, {-1, 4248}, {80, 4248}, {70000, 4248}};
    for (const auto& p : ports)
        EXPECT_EQ(withPortAndMinutes(p.in, 15).listenPort, p.port) << p.in;

    // Minutes, unlike ports, go to the nearest bound of 5 to 360, so 4 gives 5 and 1440 gives 360.
    struct MCase {
        qint64 in;
        qint64 out;
    } minutes[] = {{0, 5}, {4, 5}, {5, 5}, {360, 360}, {361, 360}, {1440, 360}, {-10, 5}};
    for (const auto& m : minutes)
        EXPECT_EQ(withPortAndMinutes(4248, m.in).rssRefreshMinutes, m.out) << m.in;
}

TEST(EngineConfiguration, LimitsRatioAndTrimming)
{
    // NaN compares false with any number, so a plain test for less than zero would let it through;
    // normalizing has to turn it into 0 as well.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double in;
        double out;
    } ratios[] = {{-0.5, 0.0}, {nan, 0.0}, {0.0, 0.0}, {2.5, 2.5}};
    for (const auto& r : ratios) {
        const auto c = EngineConfiguration{.defaultDownloadFolder = QStringLiteral("/d"),
            .downloadLimitKBps = -1,
            .uploadLimitKBps = 500,
            .targetSeedRatio = r.in}
                           .normalized();
        EXPECT_EQ(c.targetSeedRatio, r.out);
        EXPECT_EQ(c.downloadLimitKBps, 0);
        EXPECT_EQ(c.uploadLimitKBps, 500);
    }

    // Interface, proxy and blocklist texts lose white space at both ends, Unicode blanks such as
    // U+2003 and U+2028 included. The two folders keep theirs, since a blank is a legal part of a
    // file name.
    const auto c =
        EngineConfiguration{
            .defaultDownloadFolder = QStringLiteral(" /d "),
            .watchFolder = QStringLiteral("/watch "),
            .bindNetworkInterface = QStringLiteral(" wg0\n"),
            .socks5ProxyURL = QStringLiteral("\tsocks5://h:1 "),
            .blocklistURL = QStringLiteral("\u2003https://b/list\u2028"),
        }
            .normalized();
    EXPECT_EQ(c.bindNetworkInterface, QStringLiteral("wg0"));
    EXPECT_EQ(c.socks5ProxyURL, QStringLiteral("socks5://h:1"));
    EXPECT_EQ(c.blocklistURL, QStringLiteral("https://b/list"));
    EXPECT_EQ(c.defaultDownloadFolder, QStringLiteral(" /d "));
    EXPECT_EQ(c.watchFolder, QStringLiteral("/watch "));
}

TEST(EngineConfiguration, DecodingDefaultsNullsAndClamps)
{
    EXPECT_EQ(EngineConfiguration::fromJson(QJsonObject{}), EngineConfiguration());

    // Null counts as a missing key, an unknown key is skipped, and the decoded values are
    // normalized: 720 minutes become 360 and the interface name is trimmed. A whole number is
    // accepted for the ratio, which is a double.
    const auto decoded = EngineConfiguration::fromJson(json::parseObject(
        R"({"listenPort": null, "rssRefreshMinutes": 720, "autoPauseAtRatio": true, "futureKey": [1],
            "bindNetworkInterface": " utun3 ", "targetSeedRatio": 3})"));
    EXPECT_EQ(decoded.listenPort, 4248);
    EXPECT_EQ(decoded.rssRefreshMinutes, 360);
    EXPECT_TRUE(decoded.autoPauseAtRatio);
    EXPECT_TRUE(decoded.sleepEngineWhenIdle);
    EXPECT_TRUE(decoded.streamReadySequentialFocus);
    EXPECT_EQ(decoded.bindNetworkInterface, QStringLiteral("utun3"));
    EXPECT_EQ(decoded.targetSeedRatio, 3.0);

    // Assignment is taken as it stands; the next decode normalizes.
    EngineConfiguration assigned;
    assigned.rssRefreshMinutes = 720;
    EXPECT_EQ(assigned.rssRefreshMinutes, 720);
    EXPECT_EQ(assigned.toJson().value(QStringLiteral("rssRefreshMinutes")).toInteger(), 720);
    EXPECT_EQ(EngineConfiguration::fromJson(assigned.toJson()).rssRefreshMinutes, 360);
}

TEST(EngineConfiguration, DecodingRejectsWrongTypes)
{
    // No conversion is tried between JSON types: a number in quotes, 1 for true or a fraction for
    // a whole number throws instead of falling back to the default.
    for (const char* text : {R"({"listenPort": "4248"})", R"({"enableDHT": 1})", R"({"watchFolder": 3})",
             R"({"downloadLimitKBps": 1.5})", R"({"targetSeedRatio": "2"})"})
        EXPECT_THROW(EngineConfiguration::fromJson(json::parseObject(text)), JsonDecodingError) << text;
}

TEST(EngineConfiguration, RoundTripAndEqualityOverEveryField)
{
    // The values differ from those in DefaultRecord, so a key lost in either direction would come
    // back as its default and fail the comparison.
    const auto custom =
        EngineConfiguration{
            .defaultDownloadFolder = QStringLiteral("/srv/dl"),
            .watchFolder = QStringLiteral("/srv/watch"),
            .downloadLimitKBps = 100,
            .uploadLimitKBps = 50,
            .targetSeedRatio = 1.25,
            .autoPauseAtRatio = true,
            .enableDHT = false,
            .enableUPnP = false,
            .enableUTP = false,
            .listenPort = 51413,
            .bindNetworkInterface = QStringLiteral("wg0"),
            .socks5ProxyURL = QStringLiteral("socks5://127.0.0.1:9050"),
            .blocklistURL = QStringLiteral("https://x/bl"),
            .rssRefreshMinutes = 30,
            .streamReadySequentialFocus = false,
            .sleepEngineWhenIdle = false,
        }
            .normalized();
    const QJsonObject encoded = custom.toJson();
    // Sixteen fields give sixteen keys; a new field needs this count, the record above and the
    // list of changes below extended together.
    EXPECT_EQ(encoded.size(), 16);
    EXPECT_EQ(EngineConfiguration::fromJson(json::parseObject(json::serialize(encoded))), custom);
    EXPECT_EQ(EngineConfiguration::fromJson(EngineConfiguration().toJson()), EngineConfiguration());

    // A change to any single field makes the records differ (the engine relaunches on any difference).
    const std::function<void(EngineConfiguration&)> changes[] = {
        [](auto& c) { c.defaultDownloadFolder += 'x'; },
        [](auto& c) { c.watchFolder += ' '; },
        [](auto& c) { c.downloadLimitKBps++; },
        [](auto& c) { c.uploadLimitKBps++; },
        [](auto& c) { c.targetSeedRatio += 0.5; },
        [](auto& c) { c.autoPauseAtRatio ^= true; },
        [](auto& c) { c.enableDHT ^= true; },
        [](auto& c) { c.enableUPnP ^= true; },
        [](auto& c) { c.enableUTP ^= true; },
        [](auto& c) { c.listenPort++; },
        [](auto& c) { c.bindNetworkInterface += 'x'; },
        [](auto& c) { c.socks5ProxyURL += 'x'; },
        [](auto& c) { c.blocklistURL += 'x'; },
        [](auto& c) { c.rssRefreshMinutes++; },
        [](auto& c) { c.streamReadySequentialFocus ^= true; },
        [](auto& c) { c.sleepEngineWhenIdle ^= true; },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        // A fresh copy in each round keeps the changes from adding up, so exactly one field
        // differs. The number in the message is the place in the list, counted from 1.
        EngineConfiguration changed = custom;
        changes[i](changed);
        EXPECT_NE(changed, custom) << "field " << i + 1;
    }
}

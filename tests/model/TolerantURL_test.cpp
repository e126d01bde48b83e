#include "model/TolerantURL.h"

#include <gtest/gtest.h>

using namespace fernwake;

// Addresses from outside are read as a browser's address bar reads them: what a URL may not hold as it
// stands is escaped, and only text that forms no URL at all is refused.
TEST(TolerantURL, EscapesWhatABrowserWouldAndRefusesWhatIsNoURL)
{
    const struct {
        const char* text;
        const char* encoded; // nullptr: refused
    } cases[] = {
        {"http://host/test file/foo bar", "http://host/test%20file/foo%20bar"},
        {"https://host/a.torrent", "https://host/a.torrent"},
        {"http://host/%20already%20escaped", "http://host/%20already%20escaped"},
        {"http://host/100%", "http://host/100%25"},
        {"http://host/\"quoted\"<tag>{x}|^`", "http://host/%22quoted%22%3Ctag%3E%7Bx%7D%7C%5E%60"},
        {"http://host/caf\xc3\xa9?q=a b&c=d", "http://host/caf%C3%A9?q=a%20b&c=d"},
        {"https://host/x#part two", "https://host/x#part%20two"},
        {"plain words", "plain%20words"}, // no scheme: the caller refuses it
        {"", nullptr},
        {"http://exa mple.com/", nullptr},
        {"http://[::1/", nullptr},
        {"http://host:99999/", nullptr},
        {"http://host/a\nb", nullptr},
        {"http://host/a\tb", nullptr},
        {"http://host/a\x7f", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QUrl> url = readTolerantURL(QString::fromUtf8(c.text));
        if (!c.encoded) {
            EXPECT_FALSE(url.has_value());
            continue;
        }
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->toString(QUrl::FullyEncoded).toStdString(), c.encoded);
    }
}

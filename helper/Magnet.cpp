/*
 * Reads magnet links and bare info hashes into a Magnet, with the small text helpers this takes.
 * parseMagnet tries the text as a hex hash first, then cuts the link at its separators before
 * decoding each piece, so that an encoded separator stays part of its value. Unknown or malformed
 * items are passed over; once the prefix matches, only the lack of a valid hash makes the link
 * fail.
 */
#include "Magnet.h"

namespace rqbit {

// Changes A to Z whatever the locale; other bytes, such as those of UTF-8 text, stay as they are.
std::string toLowerAscii(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

static int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A percent sign without two hex digits after it is kept as text: "%41" gives "A", while "%4" and
// "%zz" come out unchanged. The result is raw bytes and may hold a null or invalid UTF-8.
std::string percentDecode(std::string_view s, bool plusIsSpace)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string hexOf(const unsigned char* data, size_t len)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (size_t i = 0; i < len; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

std::optional<std::array<unsigned char, 20>> parseHexHash(const std::string& s)
{
    if (s.size() != 40)
        return std::nullopt;
    std::array<unsigned char, 20> out{};
    for (size_t i = 0; i < 20; ++i) {
        int hi = hexValue(s[2 * i]), lo = hexValue(s[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return out;
}

// 32 characters of 5 bits make exactly the 160 bits of the hash, so no bits are left over and pos
// ends at 20.
std::optional<std::array<unsigned char, 20>> parseBase32Hash(const std::string& s)
{
    if (s.size() != 32)
        return std::nullopt;
    std::array<unsigned char, 20> out{};
    uint64_t buffer = 0;
    int bits = 0;
    size_t pos = 0;
    for (char c : s) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a';
        else if (c >= '2' && c <= '7')
            v = c - '2' + 26;
        else
            return std::nullopt;
        buffer = (buffer << 5) | uint64_t(v);
        bits += 5;
        // Two characters give 10 bits: the upper 8 become a byte and 2 wait for the next
        // character. Bits already written stay in buffer above the pending ones, where the mask
        // and later shifts discard them.
        if (bits >= 8) {
            bits -= 8;
            out[pos++] = static_cast<unsigned char>((buffer >> bits) & 0xff);
        }
    }
    return out;
}

std::optional<Magnet> parseMagnet(const std::string& text)
{
    if (auto h = parseHexHash(text)) {
        Magnet m;
        m.infoHash = *h;
        return m;
    }
    if (text.size() < 7 || toLowerAscii(text.substr(0, 7)) != "magnet:")
        return std::nullopt;
    std::string rest = text.substr(7);
    if (!rest.empty() && rest[0] == '?')
        rest.erase(0, 1);
    Magnet m;
    bool haveHash = false;
    size_t start = 0;
    // start may equal the size, which yields an empty last item; one past the size ends the loop.
    while (start <= rest.size()) {
        size_t amp = rest.find('&', start);
        std::string item = rest.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        start = amp == std::string::npos ? rest.size() + 1 : amp + 1;
        if (item.empty())
            continue;
        size_t eq = item.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = toLowerAscii(percentDecode(item.substr(0, eq), false));
        std::string rawValue = item.substr(eq + 1);
        // Numbered keys such as "xt.1" count too. A later valid hash replaces an earlier one,
        // while an invalid one leaves it in place.
        if (key == "xt" || (key.size() > 3 && key.rfind("xt.", 0) == 0)) {
            std::string value = percentDecode(rawValue, false);
            if (value.size() > 9 && toLowerAscii(value.substr(0, 9)) == "urn:btih:") {
                std::string h = value.substr(9);
                // Any length but 40 goes to the base32 reader, which refuses all but 32.
                auto parsed = h.size() == 40 ? parseHexHash(h) : parseBase32Hash(h);
                if (parsed) {
                    m.infoHash = *parsed;
                    haveHash = true;
                }
            }
        } else if (key == "dn") {
            // The first non-empty name wins. Here a plus means a space; in tracker and seed
            // addresses it is kept.
            if (m.name.empty())
                m.name = percentDecode(rawValue, true);
        } else if (key == "tr" || key.rfind("tr.", 0) == 0) {
            std::string value = percentDecode(rawValue, false);
            auto scheme = value.find("://");
            if (scheme != std::string::npos && scheme > 0 && scheme + 3 < value.size())
                m.trackers.push_back(value);
        } else if (key == "ws") {
            std::string value = percentDecode(rawValue, false);
            if (value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0)
                m.webSeeds.push_back(value);
        }
    }
    if (!haveHash)
        return std::nullopt;
    return m;
}

std::string trimAscii(const std::string& s)
{
    size_t b = 0, e = s.size();
    // The cast matters: isspace is undefined for the negative values a plain char can hold.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

} // namespace rqbit

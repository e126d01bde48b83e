/*
 * Builds a libtorrent IP filter from a blocklist found at a file or web URL. The loader fetches
 * the bytes, inflates them if they are gzip, and hands the text to the parser, which adds one
 * blocking rule for each line it understands. Trouble with fetching or inflating throws, while a
 * bad line is passed over, so a list without a usable line gives an empty filter and a count of
 * zero.
 */
#include "Blocklist.h"

#include "AtomicFile.h"
#include "Magnet.h"

#include <httplib.h>
#include <zlib.h>

#include <libtorrent/address.hpp>
#include <libtorrent/error_code.hpp>

#include <stdexcept>

namespace rqbit {

namespace {

// 512 MiB, applied both to a list read from disk and to the inflated text, so that a small gzip
// can't grow without bound.
constexpr size_t kMaxBlocklistBytes = size_t(512) << 20;

bool parseRange(const std::string& range, bool v6, lt::address& first, lt::address& last)
{
    auto dash = range.find('-');
    if (dash == std::string::npos)
        return false;
    lt::error_code ec1, ec2;
    first = lt::make_address(trimAscii(range.substr(0, dash)), ec1);
    last = lt::make_address(trimAscii(range.substr(dash + 1)), ec2);
    if (ec1 || ec2 || first.is_v6() != v6 || last.is_v6() != v6)
        return false;
    return !(last < first);
}

} // namespace

BlocklistResult parseBlocklist(const std::string& text)
{
    BlocklistResult r;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        std::string line = trimAscii(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        // A last line without a newline is still parsed; start then moves to the end and the loop
        // finishes.
        start = nl == std::string::npos ? text.size() : nl + 1;
        if (line.empty() || line[0] == '#')
            continue;
        lt::address first, last;
        bool ok = false;
        if (auto colon = line.rfind(':'); colon != std::string::npos)
            ok = parseRange(line.substr(colon + 1), false, first, last);
        // IPv6 addresses hold colons themselves, so the range starts after the first one:
        // "lab:2001:db8::1-2001:db8::9". From its last colon the IPv4 attempt saw just "9" and
        // failed for want of a dash.
        if (!ok)
            if (auto colon = line.find(':'); colon != std::string::npos)
                ok = parseRange(line.substr(colon + 1), true, first, last);
        if (!ok)
            continue;
        r.filter.add_rule(first, last, lt::ip_filter::blocked);
        // Counts accepted lines, so duplicate and overlapping ranges count again.
        ++r.ranges;
    }
    return r;
}

std::string maybeGunzip(const std::string& data)
{
    if (data.size() < 2 || static_cast<unsigned char>(data[0]) != 0x1f || static_cast<unsigned char>(data[1]) != 0x8b)
        return data;
    z_stream zs{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer rather than its own
    // format.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        throw std::runtime_error("cannot start gzip decoder");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    std::string out;
    char buf[65536];
    int rc;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        // Data that ends too early lands here too: with no input left, inflate reports a buffer
        // error instead of the stream's end.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw std::runtime_error("corrupt gzip data");
        }
        out.append(buf, sizeof buf - zs.avail_out);
        if (out.size() > kMaxBlocklistBytes) {
            inflateEnd(&zs);
            throw std::runtime_error("blocklist too large");
        }
    } while (rc != Z_STREAM_END);
    inflateEnd(&zs);
    return out;
}

BlocklistResult loadBlocklist(const std::string& url, const std::string& bindDevice)
{
    std::string body;
    const std::string lower = toLowerAscii(url);
    if (lower.rfind("file://", 0) == 0) {
        std::string path = percentDecode(url.substr(7), false);
        if (path.empty() || path[0] != '/')
            throw std::runtime_error("file URL must be absolute: " + url);
        auto data = readWholeFile(path, kMaxBlocklistBytes);
        if (!data)
            throw std::runtime_error("cannot read " + path);
        body = std::move(*data);
    } else if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) {
        auto schemeEnd = url.find("://") + 3;
        auto pathStart = url.find('/', schemeEnd);
        std::string base = url.substr(0, pathStart);
        std::string path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
        httplib::Client client(base);
        client.set_connection_timeout(4, 0);
        client.set_read_timeout(4, 0);
        client.set_write_timeout(4, 0);
        client.set_follow_location(true);
        if (!bindDevice.empty())
            client.set_interface(bindDevice);
        auto res = client.Get(path);
        if (!res)
            throw std::runtime_error("fetching " + url + " failed: " + httplib::to_string(res.error()));
        if (res->status < 200 || res->status > 299)
            throw std::runtime_error("fetching " + url + " failed: HTTP status " + std::to_string(res->status));
        body = std::move(res->body);
    } else {
        throw std::runtime_error("unsupported blocklist URL " + url + " (expected http://, https:// or file:///)");
    }
    if (body.size() < 2)
        throw std::runtime_error("blocklist " + url + " is empty");
    return parseBlocklist(maybeGunzip(body));
}

} // namespace rqbit

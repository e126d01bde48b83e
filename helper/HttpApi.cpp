/*
 * Serves a JSON and streaming interface over torrents: it splits a request path into segments,
 * picks a route, calls the Engine and wraps the result as an HttpReply. HttpApi::handle knows the
 * full set of routes, while quick answers three of the GET routes when the engine has a result at
 * hand. Errors travel as ApiError exceptions, which guarded turns into JSON replies. For file
 * data, stream works out the byte range and headers and attaches a FileStream, whose next then
 * yields the bytes chunk by chunk, waiting for pieces and checking hashes on the way.
 */
#include "HttpApi.h"

#include "ApiError.h"
#include "Engine.h"
#include "Log.h"
#include "Magnet.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <thread>

namespace rqbit {

namespace {

// 32 MiB; FileStream converts it to a number of pieces.
constexpr int64_t kReadAheadBytes = int64_t(32) << 20;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// True for an empty string as well, so callers test for emptiness themselves.
bool allDigits(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), isDigit);
}

HttpReply jsonReply(const Json& j, int status = 200)
{
    HttpReply r;
    r.status = status;
    r.headers.emplace_back("Content-Type", "application/json");
    r.body = dumpJson(j);
    return r;
}

HttpReply errorReply(const ApiError& e)
{
    return jsonReply(e.body(), e.status);
}

// Runs a route's work and turns a thrown error into a reply: an ApiError keeps its own status,
// another std::exception becomes a 500 carrying its message. Route code can therefore throw from
// any depth instead of passing errors back.
template <typename F>
HttpReply guarded(F&& f)
{
    try {
        return f();
    } catch (const ApiError& e) {
        return errorReply(e);
    } catch (const std::exception& e) {
        return errorReply(ApiError(500, e.what()));
    }
}

bool parseBool(const std::string& name, const std::string& v)
{
    if (v == "true")
        return true;
    if (v == "false")
        return false;
    throw ApiError(400, "invalid query: " + name + " must be true or false, got '" + v + "'");
}

// Reads a list such as "0, 2,5" into {0, 2, 5}, trimming spaces around each item. An empty value
// gives an empty list, but an empty item is an error, so "1,,2" and "1," are refused with 400.
// Order and duplicates are kept as sent.
std::vector<int> parseIndexList(const std::string& name, const std::string& v)
{
    std::vector<int> out;
    if (v.empty())
        return out;
    size_t start = 0;
    // The comparison includes the end of the string so that a trailing comma yields one last empty
    // item, which is then rejected.
    while (start <= v.size()) {
        size_t comma = v.find(',', start);
        std::string item = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!item.empty() && item.front() == ' ')
            item.erase(0, 1);
        while (!item.empty() && item.back() == ' ')
            item.pop_back();
        // Nine digits at most keeps the value below 1000000000, so stoi cannot overflow an int.
        if (item.empty() || item.size() > 9 || !allDigits(item))
            throw ApiError(400, "invalid query: " + name + " must be comma-separated file indices, got '" + v + "'");
        out.push_back(std::stoi(item));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

struct ByteRange {
    int64_t start = 0;
    int64_t end = 0; // inclusive
};

// Whole means the header is ignored and the full file is sent; Partial means the output range is
// filled in; Unsatisfiable leads to a 416.
enum class RangeResult { Whole, Partial, Unsatisfiable };

// Parses a single byte range against a file of the given length and writes out only when it
// returns Partial. Other units, several ranges and malformed numbers count as Whole. With length
// 1000, "bytes=500-" gives 500 to 999, "bytes=900-5000" is cut to 900 to 999, and "bytes=1000-" is
// unsatisfiable.
RangeResult parseRange(const std::string& header, int64_t length, ByteRange& out)
{
    std::string h = header;
    while (!h.empty() && h.back() == ' ')
        h.pop_back();
    if (h.rfind("bytes=", 0) != 0)
        return RangeResult::Whole;
    std::string rangeText = h.substr(6);
    if (rangeText.find(',') != std::string::npos)
        return RangeResult::Whole;
    auto dash = rangeText.find('-');
    if (dash == std::string::npos)
        return RangeResult::Whole;
    std::string a = rangeText.substr(0, dash), b = rangeText.substr(dash + 1);
    // Eighteen digits always fit in int64_t, so the stoll calls below cannot throw for range.
    auto digits = [](const std::string& s) { return !s.empty() && s.size() <= 18 && allDigits(s); };
    // No start means a suffix: the last n bytes. With length 1000, "bytes=-200" gives 800 to 999,
    // and "bytes=-5000" is clamped to the whole file, though still reported as Partial.
    if (a.empty()) {
        if (!digits(b))
            return RangeResult::Whole;
        int64_t n = std::stoll(b);
        if (n == 0 || length == 0)
            return RangeResult::Unsatisfiable;
        n = std::min(n, length);
        out = {length - n, length - 1};
        return RangeResult::Partial;
    }
    if (!digits(a) || (!b.empty() && !digits(b)))
        return RangeResult::Whole;
    int64_t s = std::stoll(a);
    int64_t e = b.empty() ? length - 1 : std::stoll(b);
    // For an empty file every start is at or past the length, so a range with a start ends here.
    if (s >= length || e < s)
        return RangeResult::Unsatisfiable;
    out = {s, std::min(e, length - 1)};
    return RangeResult::Partial;
}

// One stream's bytes: waits for each piece to be verified, then serves the piece's bytes from the file, or
// through libtorrent while the file does not hold them yet (libtorrent can verify a piece from its buffers
// before the write reaches the file). Holding one keeps the transfer's stream pieces urgent.
class FileStream : public HttpBodySource {
public:
    // Registers the stream with the engine; the destructor makes the matching streamClosed call.
    // The read-ahead is at least one piece: 4 MiB pieces give 8, 64 MiB pieces give 1. It is
    // computed from m_target, not from the moved-from parameter, which relies on m_target being
    // declared before m_readAhead.
    FileStream(Engine& engine, StreamTarget target, int64_t start)
        : m_engine(engine)
        , m_target(std::move(target))
        , m_pos(start)
        , m_readAhead(int(std::max<int64_t>(1, kReadAheadBytes / std::max(1, m_target.pieceLength))))
    {
        m_engine.streamOpened(m_target.infoHash);
    }
    ~FileStream() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_engine.streamClosed(m_target.infoHash);
    }
    // A copy would close the same descriptor twice and report one opened stream as closed twice.
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Appends at most maxBytes from the current position and moves on; false ends the stream. A
    // call never crosses a piece boundary, so it may deliver less than asked for. The end of the
    // requested range is not known here: it is only in the reply's streamLength.
    bool next(std::string& out, size_t maxBytes, const std::function<bool()>& connected) override
    {
        // Pieces are numbered over the whole torrent, not per file. A file at offset 1000 read at
        // position 500 is at torrent byte 1500, which with 1024-byte pieces lies in piece 1.
        const int64_t torrentPos = m_target.torrentOffset + m_pos;
        const int piece = int(torrentPos / m_target.pieceLength);
        // Waiting and loading happen once per piece; later chunks of the same piece come from
        // m_slice.
        if (piece != m_piece) {
            if (!m_engine.waitForPiece(m_target.infoHash, piece, m_readAhead, connected))
                return false;
            if (!loadPiece(piece, connected))
                return false;
        }
        const size_t at = size_t(torrentPos - m_sliceStart);
        if (at >= m_slice.size())
            return false;
        const size_t chunk = std::min(maxBytes, m_slice.size() - at);
        out.append(m_slice, at, chunk);
        m_pos += int64_t(chunk);
        return true;
    }

private:
    // The piece's bytes that belong to this file, into m_slice: only bytes that match the piece's hash
    // where the torrent has v1 hashes, else libtorrent's own read. A write still on its way to the file
    // lands within moments; bytes that stay wrong end the stream rather than reach the reader.
    bool loadPiece(int piece, const std::function<bool()>& connected)
    {
        const lt::torrent_info& ti = *m_target.ti;
        const int64_t pieceStart = int64_t(piece) * m_target.pieceLength;
        // Asked per piece because the torrent's last piece may be shorter than pieceLength.
        const int pieceSize = ti.piece_size(lt::piece_index_t(piece));
        const int64_t pieceEnd = pieceStart + pieceSize;
        const int64_t fileEnd = m_target.torrentOffset + m_target.length;
        // Cuts the piece to this file. With 1000-byte pieces and a file at torrent offset 2500 of
        // length 1000, piece 2 spans 2000 to 3000 and the slice is 2500 to 3000, that is 500 bytes
        // starting 500 into the piece.
        const int64_t sliceStart = std::max(pieceStart, m_target.torrentOffset);
        const int64_t sliceEnd = std::min(pieceEnd, fileEnd);
        const bool hashed = ti.info_hashes().has_v1();
        // Without v1 hashes this stays a zero hash that is not compared with anything; the hashed
        // flag guards both checks.
        const lt::sha1_hash expected = hashed ? ti.hash_for_piece(lt::piece_index_t(piece)) : lt::sha1_hash();
        // The v1 hash covers the entire piece, so a piece shared with a neighbouring file cannot
        // be checked from this file alone and goes through the engine instead.
        const bool wholePieceInFile = pieceStart >= m_target.torrentOffset && pieceEnd <= fileEnd;
        for (int attempt = 0; attempt < kPieceReadAttempts; ++attempt) {
            // No pause before the first attempt; later ones give the data time to settle.
            if (attempt > 0 && !pause(connected))
                return false;
            std::string bytes;
            if (hashed && wholePieceInFile && readFile(pieceStart - m_target.torrentOffset, size_t(pieceSize), bytes)
                && pieceMatches(bytes.data(), bytes.size(), expected)) {
                // The piece lies wholly in the file here, so sliceStart equals pieceStart and the
                // bytes need no trimming.
                return take(piece, sliceStart, std::move(bytes));
            }
            auto read = m_engine.readPiece(m_target.infoHash, piece, connected);
            // A failed read is retried while the reader is still connected.
            if (!read) {
                if (!connected())
                    return false;
                continue;
            }
            if (read->size != pieceSize || (hashed && !pieceMatches(read->data.get(), size_t(read->size), expected)))
                continue;
            // The hash was checked over the full piece; only now is it cut down to this file's
            // part. The assign also discards whatever a failed file read left in bytes.
            bytes.assign(read->data.get() + (sliceStart - pieceStart), size_t(sliceEnd - sliceStart));
            return take(piece, sliceStart, std::move(bytes));
        }
        RQ_LOG(LogLevel::Warn,
            "stream of " + m_target.path + ": piece " + std::to_string(piece) + " does not match its hash on disk");
        return false;
    }

    // Sets the piece number, its start and its bytes together, since next trusts m_piece to
    // describe m_slice. A failed load leaves the three untouched.
    bool take(int piece, int64_t sliceStart, std::string bytes)
    {
        m_piece = piece;
        m_sliceStart = sliceStart;
        m_slice = std::move(bytes);
        return true;
    }

    // Fills out with exactly length bytes from a file offset, or returns false with out in an
    // unspecified state. The descriptor is opened on first use and kept until destruction; if
    // opening fails, for instance because the file does not exist yet, the next call tries again.
    bool readFile(int64_t offset, size_t length, std::string& out)
    {
        if (m_fd < 0)
            m_fd = ::open(m_target.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        out.resize(length);
        size_t got = 0;
        while (got < length) {
            // pread may return fewer bytes than asked, so the loop continues from what it has.
            // Zero means the file ends before the piece does, which counts as a failure.
            const ssize_t n = ::pread(m_fd, out.data() + got, length - got, off_t(offset + int64_t(got)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    }

    // Gives a write on its way a moment to land; false when the reader left meanwhile.
    static bool pause(const std::function<bool()>& connected)
    {
        // Five sleeps of 40 ms make about 200 ms, split up so that a lost connection is noticed
        // within one step.
        for (int i = 0; i < 5; ++i) {
            if (!connected())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        return connected();
    }

    // Nine pauses fall between ten attempts, so a piece that stays wrong holds the stream for
    // about 1.8 seconds plus the time spent reading.
    static constexpr int kPieceReadAttempts = 10;

    Engine& m_engine;
    const StreamTarget m_target;
    int64_t m_pos;
    const int m_readAhead;
    int m_fd = -1;
    // -1 matches no real piece, so the first next call always loads.
    int m_piece = -1; // the piece m_slice holds
    int64_t m_sliceStart = 0; // where m_slice starts in the torrent's byte space
    std::string m_slice;
};

// Splits a path at slashes and keeps empty segments: "/torrents/5/" gives "torrents", "5" and "",
// and "/" gives a single "". An empty path or one without a leading slash gives no segments, which
// handle answers with 404.
std::vector<std::string> routeSegments(const std::string& path)
{
    std::vector<std::string> parts;
    size_t pos = path.empty() || path.front() != '/' ? std::string::npos : 1;
    while (pos != std::string::npos && pos <= path.size()) {
        const size_t slash = path.find('/', pos);
        parts.push_back(path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos));
        pos = slash == std::string::npos ? std::string::npos : slash + 1;
    }
    return parts;
}

// Builds the reply for a bare status code and is given to HttpServer as a callback, so these
// errors have the same JSON form as those of the routes.
HttpReply refusal(int status)
{
    switch (status) {
    case 403:
        return errorReply(ApiError(403, "forbidden"));
    case 413:
        return errorReply(ApiError(413, "body too large"));
    case 431:
        return errorReply(ApiError(431, "headers too large"));
    default:
        return errorReply(ApiError(status, reasonPhrase(status)));
    }
}

} // namespace

// Looks up the text after the last dot without regard to case, so "Movie.MKV" gives
// video/x-matroska. No dot, a dot at the end or an unknown extension gives an empty string, and
// stream then sends no Content-Type.
std::string contentTypeFor(const std::string& fileName)
{
    static const std::map<std::string, std::string> types = {
        {"mkv", "video/x-matroska"},
        {"mp4", "video/mp4"},
        {"m4v", "video/x-m4v"},
        {"webm", "video/webm"},
        {"avi", "video/x-msvideo"},
        {"mov", "video/quicktime"},
        {"mpg", "video/mpeg"},
        {"mpeg", "video/mpeg"},
        {"ts", "video/mp2t"},
        {"wmv", "video/x-ms-wmv"},
        {"flv", "video/x-flv"},
        {"ogv", "video/ogg"},
        {"3gp", "video/3gpp"},
        {"mp3", "audio/mpeg"},
        {"m4a", "audio/mp4"},
        {"aac", "audio/aac"},
        {"flac", "audio/flac"},
        {"ogg", "audio/ogg"},
        {"opus", "audio/opus"},
        {"wav", "audio/wav"},
        {"srt", "application/x-subrip"},
        {"vtt", "text/vtt"},
        {"ass", "text/x-ssa"},
        {"ssa", "text/x-ssa"},
        {"txt", "text/plain"},
        {"nfo", "text/plain"},
        {"html", "text/html"},
        {"htm", "text/html"},
        {"json", "application/json"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"gz", "application/gzip"},
        {"tar", "application/x-tar"},
        {"7z", "application/x-7z-compressed"},
        {"rar", "application/vnd.rar"},
        {"iso", "application/x-iso9660-image"},
        {"epub", "application/epub+zip"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"torrent", "application/x-bittorrent"},
    };
    auto dot = fileName.rfind('.');
    if (dot == std::string::npos || dot + 1 >= fileName.size())
        return {};
    auto it = types.find(toLowerAscii(fileName.substr(dot + 1)));
    return it == types.end() ? std::string() : it->second;
}

// Both callbacks capture this, so the object must stay at its address and outlive the server's use
// of them.
HttpApi::HttpApi(Engine& engine, HttpLimits limits)
    : m_engine(engine)
    , m_server(std::make_unique<HttpServer>([this](const HttpRequest& req) { return handle(req); }, refusal, limits))
{
    m_server->setQuickHandler([this](const HttpRequest& req) { return quick(req); });
}

// Tries to answer from the engine's quick calls; an empty result means there is no quick answer.
// The paths and reply forms mirror those in handle, so a change to one of these routes has to be
// made in both places. HEAD is not covered here.
std::optional<HttpReply> HttpApi::quick(const HttpRequest& req)
{
    if (req.method != "GET")
        return std::nullopt;
    const std::vector<std::string> p = routeSegments(req.path);
    const auto nonEmpty = [&] {
        return std::none_of(p.begin(), p.end(), [](const std::string& s) { return s.empty(); });
    };
    std::optional<HttpReply> reply;
    try {
        if (p.size() == 1 && p[0] == "stats") {
            if (auto j = m_engine.quickSessionStats())
                reply = jsonReply(*j);
        } else if (p.size() == 2 && p[0] == "torrents" && nonEmpty()) {
            if (auto j = m_engine.quickTorrentDetails(p[1]))
                reply = jsonReply(*j);
        } else if (p.size() == 4 && p[0] == "torrents" && p[2] == "stats" && p[3] == "v1" && nonEmpty()) {
            // The body is already serialized text, so it is moved in as is rather than passed
            // through jsonReply.
            if (auto body = m_engine.quickTorrentStatsBody(p[1])) {
                reply.emplace();
                reply->headers.emplace_back("Content-Type", "application/json");
                reply->body = std::move(*body);
            }
        }
    } catch (const ApiError& e) {
        reply = errorReply(e);
    }
    return reply;
}

// Stops the server before the members its callbacks use are destroyed.
HttpApi::~HttpApi()
{
    stop();
}

bool HttpApi::bind(const std::string& host, uint16_t port)
{
    return m_server->bind(host, port);
}

void HttpApi::run()
{
    m_server->run();
}

void HttpApi::stopServing()
{
    m_server->stopServing();
}

void HttpApi::stop()
{
    m_server->stop();
}

// Matches on segment count and fixed words. A known route with the wrong method gives 405,
// anything unmatched gives 404. The order of the checks matters: the stream route has to come
// before the test for empty segments.
HttpReply HttpApi::handle(const HttpRequest& req)
{
    Engine& engine = m_engine;
    const std::vector<std::string> p = routeSegments(req.path);
    const bool get = req.method == "GET" || req.method == "HEAD";
    const bool post = req.method == "POST";
    const bool noEmpty = std::none_of(p.begin(), p.end(), [](const std::string& s) { return s.empty(); });
    const auto notAllowed = [] { return errorReply(ApiError(405, "method not allowed")); };

    if (p.size() == 1 && p[0] == "stats") {
        if (!get)
            return notAllowed();
        return guarded([&] { return jsonReply(engine.sessionStats()); });
    }
    if (p.empty() || p[0] != "torrents")
        return errorReply(ApiError(404, "not found"));

    // GET, HEAD /torrents/{id}/stream/{file_idx}[/{name...}]: the trailing name may hold anything.
    if (p.size() >= 4 && p[2] == "stream" && !p[1].empty() && !p[3].empty()) {
        if (!get)
            return notAllowed();
        return guarded([&] { return stream(req, p[1], p[3]); });
    }
    if (!noEmpty)
        return errorReply(ApiError(404, "not found"));
    if (p.size() == 1) {
        if (get)
            return guarded([&] {
                // Without the parameter the value is false, and parseBool is not called on a
                // missing one.
                const bool withStats = req.hasParam("with_stats") && parseBool("with_stats", req.param("with_stats"));
                return jsonReply(engine.listTorrents(withStats));
            });
        if (!post)
            return notAllowed();
        return guarded([&] {
            // Parameters that are absent leave the AddQuery defaults in place.
            AddQuery q;
            if (req.hasParam("overwrite"))
                q.overwrite = parseBool("overwrite", req.param("overwrite"));
            if (req.hasParam("output_folder")) {
                std::string f = req.param("output_folder");
                if (f.empty())
                    throw ApiError(400, "invalid query: output_folder is empty");
                q.outputFolder = f;
            }
            if (req.hasParam("only_files"))
                q.onlyFiles = parseIndexList("only_files", req.param("only_files"));
            // Content-Type is ignored: the body is the magnet text or the torrent's bytes as sent.
            return jsonReply(engine.addTorrent(req.body, q));
        });
    }
    const std::string& id = p[1];
    if (p.size() == 2) {
        if (!get)
            return notAllowed();
        return guarded([&] { return jsonReply(engine.torrentDetails(id)); });
    }
    if (p.size() == 4 && p[2] == "stats" && p[3] == "v1") {
        if (!get)
            return notAllowed();
        return guarded([&] {
            HttpReply r;
            r.headers.emplace_back("Content-Type", "application/json");
            r.body = engine.torrentStatsBody(id);
            return r;
        });
    }
    if (p.size() == 3 && (p[2] == "pause" || p[2] == "start" || p[2] == "forget" || p[2] == "delete")) {
        if (!post)
            return notAllowed();
        return guarded([&] {
            if (p[2] == "pause")
                engine.pause(id);
            else if (p[2] == "start")
                engine.resume(id);
            else
                engine.forget(id, p[2] == "delete");
            return jsonReply(Json::object());
        });
    }
    if (p.size() == 3 && p[2] == "update_only_files") {
        if (!post)
            return notAllowed();
        return guarded([&] {
            std::vector<int> files;
            // Parse and type errors from the JSON library are caught here and become 400; left to
            // guarded they would be reported as 500.
            try {
                Json body = Json::parse(req.body);
                if (!body.is_object() || !body.contains("only_files") || !body["only_files"].is_array())
                    throw ApiError(400, "invalid body: expected {\"only_files\":[index,...]}");
                for (const auto& v : body["only_files"]) {
                    // Negative numbers, fractions and strings are not unsigned numbers and are
                    // refused; the upper bound makes the cast to int below lossless.
                    if (!v.is_number_unsigned() || v.get<uint64_t>() > uint64_t(INT32_MAX))
                        throw ApiError(400, "invalid body: only_files must hold integers >= 0");
                    files.push_back(int(v.get<uint64_t>()));
                }
            } catch (const Json::exception& e) {
                throw ApiError(400, std::string("invalid body: ") + e.what());
            }
            engine.updateOnlyFiles(id, files);
            return jsonReply(Json::object());
        });
    }
    return errorReply(ApiError(404, "not found"));
}

// Builds the reply for one file: 416, 206 or 200 with matching headers, and a body source if there
// are bytes to send. It catches nothing itself and depends on the guarded call in handle to turn
// exceptions into replies.
HttpReply HttpApi::stream(const HttpRequest& req, const std::string& id, const std::string& fileIndex)
{
    StreamTarget target = m_engine.streamTarget(id, fileIndex);
    ByteRange range{0, target.length - 1};
    RangeResult kind = RangeResult::Whole;
    if (req.hasHeader("range"))
        kind = parseRange(req.header("range"), target.length, range);
    if (kind == RangeResult::Unsatisfiable) {
        HttpReply r = errorReply(ApiError(416, "bad range"));
        r.headers.emplace_back("Accept-Ranges", "bytes");
        r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(target.length));
        return r;
    }
    if (kind == RangeResult::Whole)
        range = {0, target.length - 1};
    // Both ends are inclusive, hence the plus one: 100 to 199 is 100 bytes. An empty file counts
    // as 0.
    const int64_t count = target.length == 0 ? 0 : range.end - range.start + 1;
    HttpReply r;
    r.status = kind == RangeResult::Partial ? 206 : 200;
    r.headers.emplace_back("Accept-Ranges", "bytes");
    if (kind == RangeResult::Partial)
        r.headers.emplace_back("Content-Range",
            "bytes " + std::to_string(range.start) + "-" + std::to_string(range.end) + "/"
                + std::to_string(target.length));
    if (const std::string type = contentTypeFor(target.displayName); !type.empty())
        r.headers.emplace_back("Content-Type", type);
    // Set for HEAD too, although no source is attached then.
    r.streamLength = uint64_t(count);
    // HEAD answers at once: no waiting, and no hold on the transfer's pieces.
    if (count > 0 && req.method != "HEAD")
        r.source = std::make_unique<FileStream>(m_engine, std::move(target), range.start);
    return r;
}

} // namespace rqbit

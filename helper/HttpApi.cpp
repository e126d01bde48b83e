#include "HttpApi.h"

#include "ApiError.h"
#include "Engine.h"
#include "Log.h"
#include "Magnet.h"

#include <httplib.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <regex>

namespace rqbit {

namespace {

constexpr size_t kMaxBody = size_t(10) << 20;
constexpr int64_t kReadAheadBytes = int64_t(32) << 20;
constexpr size_t kStreamChunk = size_t(1) << 20;

void sendJson(httplib::Response& res, const Json& j, int status = 200)
{
    res.status = status;
    res.set_content(dumpJson(j), "application/json");
}

void sendError(httplib::Response& res, const ApiError& e)
{
    sendJson(res, e.body(), e.status);
}

template <typename F>
void guarded(httplib::Response& res, F&& f)
{
    try {
        f();
    } catch (const ApiError& e) {
        sendError(res, e);
    } catch (const std::exception& e) {
        sendError(res, ApiError(500, e.what()));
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

std::vector<int> parseIndexList(const std::string& name, const std::string& v)
{
    std::vector<int> out;
    if (v.empty())
        return out;
    size_t start = 0;
    while (start <= v.size()) {
        size_t comma = v.find(',', start);
        std::string item = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!item.empty() && item.front() == ' ')
            item.erase(0, 1);
        while (!item.empty() && item.back() == ' ')
            item.pop_back();
        if (item.empty() || item.size() > 9 || !std::all_of(item.begin(), item.end(), ::isdigit))
            throw ApiError(400, "invalid query: " + name + " must be comma-separated file indices, got '" + v + "'");
        out.push_back(std::stoi(item));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

struct Route {
    std::regex pattern;
};

const std::vector<std::regex>& knownPaths()
{
    static const std::vector<std::regex> paths = {
        std::regex(R"(/stats)"),
        std::regex(R"(/torrents)"),
        std::regex(R"(/torrents/[^/]+)"),
        std::regex(R"(/torrents/[^/]+/stats/v1)"),
        std::regex(R"(/torrents/[^/]+/(pause|start|forget|delete|update_only_files))"),
        std::regex(R"(/torrents/[^/]+/stream/[^/]+(/.*)?)"),
    };
    return paths;
}

// A parsed Range header: nullopt for "serve the whole file".
struct ByteRange {
    int64_t start = 0;
    int64_t end = 0; // inclusive
};

enum class RangeResult { Whole, Partial, Unsatisfiable };

RangeResult parseRange(const std::string& header, int64_t length, ByteRange& out)
{
    std::string h = header;
    while (!h.empty() && h.back() == ' ')
        h.pop_back();
    if (h.rfind("bytes=", 0) != 0)
        return RangeResult::Whole;
    std::string spec = h.substr(6);
    if (spec.find(',') != std::string::npos)
        return RangeResult::Whole;
    auto dash = spec.find('-');
    if (dash == std::string::npos)
        return RangeResult::Whole;
    std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    auto digits = [](const std::string& s) {
        return !s.empty() && s.size() <= 18 && std::all_of(s.begin(), s.end(), ::isdigit);
    };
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
    if (s >= length || e < s)
        return RangeResult::Unsatisfiable;
    out = {s, std::min(e, length - 1)};
    return RangeResult::Partial;
}

// One stream's file and its hold on the transfer's urgent pieces; both go with the last copy.
struct OpenFile {
    int fd = -1;
    Engine* engine = nullptr;
    std::string infoHash;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (engine)
            engine->streamClosed(infoHash);
    }
};

} // namespace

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

HttpApi::HttpApi(Engine& engine)
    : m_engine(engine)
    , m_server(std::make_unique<httplib::Server>())
{
    // Streams hold a worker each while they wait for pieces; leave plenty for the JSON routes.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    m_server->set_payload_max_length(kMaxBody);
    m_server->set_keep_alive_max_count(1000);
    m_server->set_write_timeout(60, 0);
    // No SO_REUSEPORT: a second engine on the same address must fail to start, not share the port.
    m_server->set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Inherited by accepted sockets: small replies must not wait on delayed acknowledgements.
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    routes();
}

HttpApi::~HttpApi()
{
    stop();
}

bool HttpApi::bind(const std::string& host, uint16_t port)
{
    return m_server->bind_to_port(host, port);
}

void HttpApi::run()
{
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

void HttpApi::stop()
{
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void HttpApi::routes()
{
    auto& s = *m_server;
    Engine& engine = m_engine;

    s.Get("/stats", [&engine](const httplib::Request&, httplib::Response& res) {
        guarded(res, [&] { sendJson(res, engine.sessionStats()); });
    });
    s.Get("/torrents", [&engine](const httplib::Request& req, httplib::Response& res) {
        guarded(res, [&] {
            bool withStats = req.has_param("with_stats") && parseBool("with_stats", req.get_param_value("with_stats"));
            sendJson(res, engine.listTorrents(withStats));
        });
    });
    s.Get(R"(/torrents/([^/]+))", [&engine](const httplib::Request& req, httplib::Response& res) {
        guarded(res, [&] { sendJson(res, engine.torrentDetails(req.matches[1])); });
    });
    s.Get(R"(/torrents/([^/]+)/stats/v1)", [&engine](const httplib::Request& req, httplib::Response& res) {
        guarded(res, [&] { sendJson(res, engine.torrentStats(req.matches[1])); });
    });
    // The body is read here rather than by the server library, which refuses a body over 8 KiB labelled
    // as a form (curl's default for --data-binary) and would merge such a body into the query.
    s.Post("/torrents",
        [&engine](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
            std::string body;
            bool tooLarge = false;
            auto append = [&](const char* data, size_t n) {
                if (body.size() + n > kMaxBody) {
                    tooLarge = true;
                    return false;
                }
                body.append(data, n);
                return true;
            };
            const bool read = req.is_multipart_form_data()
                ? reader([](const httplib::MultipartFormData&) { return true; }, append)
                : reader(append);
            if (!read || tooLarge) {
                if (tooLarge)
                    res.status = 413;
                else if (res.status < 400)
                    res.status = 400;
                return;
            }
            guarded(res, [&] {
                AddQuery q;
                if (req.has_param("overwrite"))
                    q.overwrite = parseBool("overwrite", req.get_param_value("overwrite"));
                if (req.has_param("output_folder")) {
                    std::string f = req.get_param_value("output_folder");
                    if (f.empty())
                        throw ApiError(400, "invalid query: output_folder is empty");
                    q.outputFolder = f;
                }
                if (req.has_param("only_files"))
                    q.onlyFiles = parseIndexList("only_files", req.get_param_value("only_files"));
                sendJson(res, engine.addTorrent(body, q));
            });
        });
    s.Post(R"(/torrents/([^/]+)/(pause|start|forget|delete))",
        [&engine](const httplib::Request& req, httplib::Response& res) {
            guarded(res, [&] {
                const std::string id = req.matches[1];
                const std::string action = req.matches[2];
                if (action == "pause")
                    engine.pause(id);
                else if (action == "start")
                    engine.resume(id);
                else
                    engine.forget(id, action == "delete");
                sendJson(res, Json::object());
            });
        });
    s.Post(R"(/torrents/([^/]+)/update_only_files)", [&engine](const httplib::Request& req, httplib::Response& res) {
        guarded(res, [&] {
            std::vector<int> files;
            try {
                Json body = Json::parse(req.body);
                if (!body.is_object() || !body.contains("only_files") || !body["only_files"].is_array())
                    throw ApiError(400, "invalid body: expected {\"only_files\":[index,...]}");
                for (const auto& v : body["only_files"]) {
                    if (!v.is_number_unsigned() || v.get<uint64_t>() > uint64_t(INT32_MAX))
                        throw ApiError(400, "invalid body: only_files must hold integers >= 0");
                    files.push_back(int(v.get<uint64_t>()));
                }
            } catch (const Json::exception& e) {
                throw ApiError(400, std::string("invalid body: ") + e.what());
            }
            engine.updateOnlyFiles(req.matches[1], files);
            sendJson(res, Json::object());
        });
    });

    static const std::regex streamPath(R"(/torrents/([^/]+)/stream/([^/]+)(/.*)?)");
    auto stream = [&engine](const httplib::Request& req, httplib::Response& res, bool ignoreRange) {
        std::smatch m;
        if (!std::regex_match(req.path, m, streamPath)) {
            sendError(res, ApiError(404, "not found"));
            return;
        }
        // The range reading is ours, not the server library's.
        const_cast<httplib::Request&>(req).ranges.clear();
        guarded(res, [&] {
            StreamTarget target = engine.streamTarget(m[1], m[2]);
            ByteRange range{0, target.length - 1};
            RangeResult kind = RangeResult::Whole;
            if (!ignoreRange && req.has_header("Range"))
                kind = parseRange(req.get_header_value("Range"), target.length, range);
            res.set_header("Accept-Ranges", "bytes");
            if (kind == RangeResult::Unsatisfiable) {
                res.set_header("Content-Range", "bytes */" + std::to_string(target.length));
                sendError(res, ApiError(416, "bad range"));
                return;
            }
            if (kind == RangeResult::Whole)
                range = {0, target.length - 1};
            const int64_t count = target.length == 0 ? 0 : range.end - range.start + 1;
            res.status = kind == RangeResult::Partial ? 206 : 200;
            if (kind == RangeResult::Partial)
                res.set_header("Content-Range",
                    "bytes " + std::to_string(range.start) + "-" + std::to_string(range.end) + "/"
                        + std::to_string(target.length));
            const std::string type = contentTypeFor(target.displayName);
            if (count == 0) {
                res.set_content("", type.empty() ? "application/octet-stream" : type.c_str());
                if (type.empty())
                    res.headers.erase("Content-Type");
                return;
            }
            auto file = std::make_shared<OpenFile>();
            file->engine = &engine;
            file->infoHash = target.infoHash;
            engine.streamOpened(target.infoHash);
            const int readAhead = int(std::max<int64_t>(1, kReadAheadBytes / std::max(1, target.pieceLength)));
            res.set_content_provider(size_t(count), type,
                [&engine, target, file, start = range.start, readAhead](
                    size_t offset, size_t length, httplib::DataSink& sink) {
                    const int64_t pos = start + int64_t(offset);
                    const int64_t torrentPos = target.torrentOffset + pos;
                    const int piece = int(torrentPos / target.pieceLength);
                    if (!engine.waitForPiece(target.infoHash, piece, readAhead, [&sink] { return sink.is_writable(); }))
                        return false;
                    const int64_t pieceEnd = int64_t(piece + 1) * target.pieceLength;
                    size_t chunk =
                        size_t(std::min<int64_t>({int64_t(length), pieceEnd - torrentPos, int64_t(kStreamChunk)}));
                    if (file->fd < 0)
                        file->fd = ::open(target.path.c_str(), O_RDONLY | O_CLOEXEC);
                    if (file->fd < 0)
                        return false;
                    std::string buf(chunk, '\0');
                    size_t got = 0;
                    while (got < chunk) {
                        ssize_t n = ::pread(file->fd, buf.data() + got, chunk - got, off_t(pos + int64_t(got)));
                        if (n < 0 && errno == EINTR)
                            continue;
                        if (n <= 0)
                            return false;
                        got += size_t(n);
                    }
                    return sink.write(buf.data(), got);
                });
            if (type.empty())
                res.headers.erase("Content-Type");
        });
    };
    s.Get(R"(/torrents/([^/]+)/stream/([^/]+)(/.*)?)",
        [stream](const httplib::Request& req, httplib::Response& res) { stream(req, res, false); });

    s.set_error_handler(httplib::Server::HandlerWithResponse(
        [stream](const httplib::Request& req, httplib::Response& res) -> httplib::Server::HandlerResponse {
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            if (res.status == 416 && (req.method == "GET" || req.method == "HEAD")
                && std::regex_match(req.path, streamPath)) {
                // The server library refused a Range header it could not read; ours decides.
                res.status = -1;
                stream(req, res, false);
                if (res.status == -1)
                    res.status = 200;
                return httplib::Server::HandlerResponse::Handled;
            }
            if (res.status == 413) {
                sendError(res, ApiError(413, "body too large"));
            } else if (res.status == 404) {
                bool known = false;
                for (const auto& p : knownPaths())
                    known = known || std::regex_match(req.path, p);
                if (known)
                    sendError(res, ApiError(405, "method not allowed"));
                else
                    sendError(res, ApiError(404, "not found"));
            } else {
                sendError(res, ApiError(res.status, reasonPhrase(res.status)));
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
}

} // namespace rqbit

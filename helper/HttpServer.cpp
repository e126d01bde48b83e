/*
 * Serves HTTP/1.1 connections on Asio I/O threads and passes each accepted request to the handlers
 * given to HttpServer. A connection is a session that loops on its own strand: wait for bytes,
 * read and check the header, read the body, dispatch, write the reply, then read again or close.
 * Handlers run on two thread pools, one for GET and HEAD and one for everything else, and post
 * their replies back to the strand. A reply with a stream length gets a thread of its own that
 * pulls pieces from the source and has the strand write them one at a time. The calls go in the
 * order bind(), run(), stop(); stopping first ends the requests, then the streams, and only then
 * the I/O threads that both still need.
 */
#include "HttpServer.h"

#include "Log.h"
#include "Magnet.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

#define ZLIB_CONST
#include <zlib.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace rqbit {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

constexpr size_t kStreamChunk = size_t(1) << 20;
// Bytes a streaming connection may buffer ahead (a pipelined request) while it watches for the client
// leaving.
constexpr size_t kWatchLimit = size_t(64) << 10;
// The session buffer is sized for the header limit plus kWatchLimit plus one read of this size, so
// the prepare() in watch() stays within the buffer's maximum.
constexpr size_t kWatchRead = 4096;
// A refused or finished connection reads what the client still sends for this long before closing, so that
// the client sees the reply rather than a reset.
constexpr auto kLingerTime = std::chrono::seconds(5);
// A lingering connection closes once it has dropped more than this, even with time left.
constexpr size_t kLingerBytes = size_t(64) << 20;
// Memory freed by a burst of requests goes back to the system once the server has been quiet this long.
constexpr auto kTrimDelay = std::chrono::seconds(1);

// Copies nothing: the result points into the message it came from and is valid only as long as
// that is.
std::string_view view(beast::string_view v)
{
    return {v.data(), v.size()};
}

std::string trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

// The first value of a repeated key wins, since emplace leaves an existing entry alone. For
// example "a=1&&b&a=2" gives a = "1" and b = "": the empty item is skipped and a key without '='
// gets an empty value.
void parseQuery(std::string_view q, std::map<std::string, std::string>& out)
{
    while (!q.empty()) {
        const size_t amp = q.find('&');
        const std::string_view item = q.substr(0, amp);
        q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
        if (item.empty())
            continue;
        const size_t eq = item.find('=');
        std::string key = percentDecode(item.substr(0, eq), true);
        std::string value = eq == std::string_view::npos ? std::string() : percentDecode(item.substr(eq + 1), true);
        out.emplace(std::move(key), std::move(value));
    }
}

const char* reasonText(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    default:
        return "Unknown";
    }
}

enum class Coding { Identity, Gzip, Deflate, Unsupported };

// A missing header arrives as an empty value and counts as identity. A list such as "gzip,
// deflate" matches no single name and so is Unsupported.
Coding codingOf(std::string_view value)
{
    const std::string v = toLowerAscii(trimmed(value));
    if (v.empty() || v == "identity")
        return Coding::Identity;
    if (v == "gzip" || v == "x-gzip")
        return Coding::Gzip;
    if (v == "deflate")
        return Coding::Deflate;
    return Coding::Unsupported;
}

// statusFor() compares against this value to answer 415; kBadCoding has no case there and ends as
// a 400.
const error_code kUnsupportedCoding = make_error_code(boost::system::errc::not_supported);
const error_code kBadCoding = make_error_code(boost::system::errc::illegal_byte_sequence);

// A request body decoded (gzip, deflate) as it arrives and refused with body_limit as soon as the decoded
// bytes pass the limit, so that neither a long body nor a small one that inflates hugely is ever held.
struct DecodedBody {
    // readHeader() sets the limit before any byte is parsed; left at 0 it would refuse every body
    // that is not empty.
    struct value_type {
        std::string data;
        size_t limit = 0;
    };

    // Beast calls init() once before the first body bytes, put() for each piece as it arrives, and
    // finish() when the message is complete.
    class reader {
    public:
        // Made with the parser, before the header is read: the coding is looked up in init().
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>& h, value_type& body)
            : m_codingOfHeader([&h] { return codingOf(view(h[http::field::content_encoding])); })
            , m_body(body)
        { }
        ~reader()
        {
            // A request dropped halfway also ends here, so the zlib state is released whether or
            // not finish() was reached.
            if (m_zlibOpen)
                inflateEnd(&m_z);
        }
        reader(const reader&) = delete;
        reader& operator=(const reader&) = delete;

        void init(const boost::optional<std::uint64_t>& length, error_code& ec)
        {
            ec = {};
            m_coding = m_codingOfHeader();
            if (m_coding == Coding::Unsupported) {
                ec = kUnsupportedCoding;
                return;
            }
            // Only for an identity body does Content-Length tell the final size, so only then can
            // it be refused before reading. A chunked body has no length and is checked in take().
            if (m_coding == Coding::Identity) {
                if (length && *length > m_body.limit)
                    ec = http::error::body_limit;
                return;
            }
            m_z = z_stream{};
            // Adding 16 to the window bits makes zlib expect a gzip wrapper; without it a zlib
            // wrapper is expected, which is what "deflate" means in HTTP.
            if (inflateInit2(&m_z, m_coding == Coding::Gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK) {
                ec = make_error_code(boost::system::errc::not_enough_memory);
                return;
            }
            m_zlibOpen = true;
        }

        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, error_code& ec)
        {
            ec = {};
            size_t used = 0;
            for (auto b : beast::buffers_range_ref(buffers)) {
                if (!append(static_cast<const char*>(b.data()), b.size(), ec))
                    return used;
                used += b.size();
            }
            return used;
        }

        // A compressed body cut short inflates without error up to the cut, so the missing end of
        // stream has to be caught here.
        void finish(error_code& ec)
        {
            ec = {};
            if (m_coding != Coding::Identity && !m_zlibDone)
                ec = kBadCoding;
        }

    private:
        bool take(const char* data, size_t n, error_code& ec)
        {
            // The data held never exceeds the limit, so the subtraction cannot wrap. With a limit
            // of 100 and 90 bytes held, 10 more are taken and 11 are refused with nothing
            // appended.
            if (n > m_body.limit - m_body.data.size()) {
                ec = http::error::body_limit;
                return false;
            }
            m_body.data.append(data, n);
            return true;
        }

        bool append(const char* data, size_t n, error_code& ec)
        {
            if (m_coding == Coding::Identity)
                return take(data, n, ec);
            if (m_zlibDone) {
                if (n == 0)
                    return true;
                ec = kBadCoding; // bytes after the end of the compressed stream
                return false;
            }
            // Output passes through this fixed block and is checked against the limit after each
            // round, so at most 16 KiB beyond the limit is ever inflated.
            std::array<char, 16384> out;
            m_z.next_in = reinterpret_cast<const Bytef*>(data);
            m_z.avail_in = uInt(n);
            for (;;) {
                m_z.next_out = reinterpret_cast<Bytef*>(out.data());
                m_z.avail_out = uInt(out.size());
                const int r = inflate(&m_z, Z_NO_FLUSH);
                // Z_BUF_ERROR only means that no progress was possible this round and is handled
                // below. Anything else, including a request for a preset dictionary, makes the
                // body invalid.
                if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
                    ec = kBadCoding;
                    return false;
                }
                if (!take(out.data(), out.size() - m_z.avail_out, ec))
                    return false;
                if (r == Z_STREAM_END) {
                    m_zlibDone = true;
                    // Input left after the end of the stream is refused, so a gzip body made of
                    // several members is not accepted.
                    if (m_z.avail_in != 0) {
                        ec = kBadCoding;
                        return false;
                    }
                    return true;
                }
                // Room left in the block means zlib holds no more output for this input. A block
                // filled exactly may hide more, so the loop goes round again; if nothing was
                // pending, that round writes nothing and ends here.
                if (m_z.avail_in == 0 && m_z.avail_out != 0)
                    return true;
                if (r == Z_BUF_ERROR && m_z.avail_out != 0)
                    return true;
            }
        }

        std::function<Coding()> m_codingOfHeader;
        value_type& m_body;
        Coding m_coding = Coding::Identity;
        z_stream m_z{};
        bool m_zlibOpen = false;
        bool m_zlibDone = false;
    };
};

// "host[:port]" as in a Host header, matched against the server's own names and port. A port may be left
// out only where it is the default one.
bool authorityMatches(const std::string& value, const std::vector<std::string>& names, uint16_t port)
{
    const std::string v = toLowerAscii(trimmed(value));
    std::string host, rest;
    // An IPv6 address has colons of its own, so the port is looked for after the bracket:
    // "[::1]:8080" splits into "[::1]" and ":8080".
    if (!v.empty() && v.front() == '[') {
        const size_t close = v.find(']');
        if (close == std::string::npos)
            return false;
        host = v.substr(0, close + 1);
        rest = v.substr(close + 1);
    } else {
        const size_t colon = v.find(':');
        host = v.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : v.substr(colon);
    }
    if (rest.empty()) {
        if (port != 80)
            return false;
    } else {
        // Allows a colon and one to five digits, so the number is at most 99999 and cannot
        // overflow.
        if (rest.size() < 2 || rest.size() > 6 || rest.front() != ':')
            return false;
        unsigned given = 0;
        for (size_t i = 1; i < rest.size(); ++i) {
            if (rest[i] < '0' || rest[i] > '9')
                return false;
            given = given * 10 + unsigned(rest[i] - '0');
        }
        // Compared as a full unsigned value, not cut to 16 bits: 65616 does not pass for port 80.
        if (given != port)
            return false;
    }
    // The host was lower-cased above, so the names have to be stored in lower case to match.
    return std::find(names.begin(), names.end(), host) != names.end();
}

} // namespace

// Names are stored in lower case by dispatch(), so any other spelling finds nothing. A missing
// header and an empty one both give an empty string.
std::string HttpRequest::header(const std::string& lowerName) const
{
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

std::string HttpRequest::param(const std::string& name) const
{
    auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
}

class HttpSession;

// The streams running, counted apart from the server: a stream thread signals its end last of all.
struct StreamCount {
    std::mutex mutex;
    std::condition_variable cv;
    // Guarded by the mutex; raised by launchStream() before the thread starts and lowered when it
    // ends.
    int active = 0;
};

// Handlers queued on the I/O context point at the Impl without owning it: it owns the context, and
// stop() ends the threads that run them before it goes.
struct HttpServer::Impl {
    Impl(Handler h, ErrorReply e, HttpLimits l)
        : handler(std::move(h))
        , errorReply(std::move(e))
        , limits(l)
        , ioc(std::max(1, l.ioThreads))
        , acceptor(asio::make_strand(ioc))
        , acceptRetry(acceptor.get_executor())
        , trimStrand(asio::make_strand(ioc))
        , trimTimer(trimStrand)
    { }

    void accept();
    bool launchStream(const std::shared_ptr<HttpSession>& session);
    // Called once for each dispatched request. The exchange lets one caller start the timer; while
    // a wait is pending, later requests only lower the count.
    void requestFinished()
    {
        --inFlight;
        if (trimArmed.exchange(true))
            return;
        asio::post(trimStrand, [self = this] { self->armTrim(); });
    }
    void armTrim()
    {
        trimTimer.expires_after(kTrimDelay);
        trimTimer.async_wait([self = this](error_code ec) {
            if (ec || self->stopping)
                return;
            // Requests are still being handled, so wait another full delay and look again.
            if (self->inFlight > 0) {
                self->armTrim();
                return;
            }
            // Cleared before trimming, so that a request finishing meanwhile arms a new round
            // instead of being missed.
            self->trimArmed = false;
            // Request threads leave freed memory in their malloc arenas; hand it back after a burst.
            malloc_trim(0);
        });
    }
    bool hostAllowed(const std::string& value) const { return authorityMatches(value, names, boundPort); }
    bool originAllowed(const std::string& value) const
    {
        const std::string v = toLowerAscii(trimmed(value));
        return v.rfind("http://", 0) == 0 && authorityMatches(v.substr(7), names, boundPort);
    }

    // Called from the pool threads, so calls may overlap.
    Handler handler;
    // Called on the connection's strand, where a slow call would hold up an I/O thread.
    QuickHandler quick;
    // Called both on strands, for refused requests, and on pool threads, for handlers that threw.
    ErrorReply errorReply;
    HttpLimits limits;

    // Sessions unregister in their destructors, which may run while the I/O context goes: declared first.
    std::mutex sessionsMutex;
    // Weak, so that the registry keeps no connection alive; the raw pointer as key lets the
    // destructor remove its own entry.
    std::map<HttpSession*, std::weak_ptr<HttpSession>> sessions;

    // Each stream thread holds a reference of its own, so it can still unlock and leave after
    // stop() has returned and the Impl is gone.
    const std::shared_ptr<StreamCount> streams = std::make_shared<StreamCount>();

    std::atomic<bool> stopping{false};
    // Requests dispatched whose reply has not yet come back to the strand; a stream being sent is
    // not counted.
    std::atomic<int> inFlight{0};
    std::atomic<bool> trimArmed{false};
    // Filled by bind() and read by the sessions without a lock, so it must not change once run()
    // has been called; the same goes for boundPort.
    std::vector<std::string> names;
    uint16_t boundPort = 0;

    asio::io_context ioc;
    tcp::acceptor acceptor;
    asio::steady_timer acceptRetry;
    asio::strand<asio::io_context::executor_type> trimStrand;
    asio::steady_timer trimTimer;
    // Kept apart so that slow changes cannot use up the threads that answer reads.
    std::unique_ptr<asio::thread_pool> reads, changes;
    // Keeps the I/O threads inside run() even when no handler is pending.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::vector<std::thread> ioThreads;
    bool running = false;
};

// One connection: requests are read, handled and answered one after another, which keeps pipelined
// requests in order. Everything but the handlers and the stream pump runs on the connection's strand.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(HttpServer::Impl& server, tcp::socket socket)
        : m_srv(server)
        , m_socket(std::move(socket))
        , m_ex(m_socket.get_executor())
        , m_timer(m_ex)
        , m_buffer(server.limits.maxHeaderBytes + kWatchLimit + kWatchRead)
    { }
    ~HttpSession()
    {
        // The lock is not recursive, so the last reference to a session must not be dropped while
        // sessionsMutex is held.
        std::lock_guard lock(m_srv.sessionsMutex);
        m_srv.sessions.erase(this);
    }

    const asio::any_io_executor& executor() const { return m_ex; }

    void start()
    {
        error_code ec;
        m_socket.set_option(tcp::no_delay(true), ec);
        readRequest();
    }

    // Runs on the strand. Closing the socket completes the pending reads and writes with an error,
    // and markGone() wakes a stream thread; repeated calls do nothing.
    void close()
    {
        if (m_closed)
            return;
        m_closed = true;
        disarm();
        error_code ec;
        m_socket.shutdown(tcp::socket::shutdown_both, ec);
        m_socket.close(ec);
        markGone();
    }

    // On the stream thread: pulls the body from its source and hands each piece to the strand to write.
    void pump()
    {
        // Also handed to the source, so that a wait for data can end when the client leaves or the
        // server stops.
        const auto connected = [this] { return !m_gone.load() && !m_srv.stopping.load(); };
        // Set and above zero here: afterWrite() starts no stream otherwise.
        const uint64_t total = *m_reply.streamLength;
        uint64_t sent = 0;
        bool ok = true;
        std::string chunk;
        while (sent < total) {
            chunk.clear();
            // A body of 2.5 MiB is asked for as 1 MiB, 1 MiB and 0.5 MiB.
            const size_t want = size_t(std::min<uint64_t>(kStreamChunk, total - sent));
            // An empty piece counts as a failure, since going on without progress could loop
            // forever.
            if (!connected() || !m_reply.source->next(chunk, want, connected) || chunk.empty()) {
                ok = false;
                break;
            }
            // Bytes beyond the announced Content-Length would be read by the client as the start
            // of the next reply.
            if (chunk.size() > want)
                chunk.resize(want);
            {
                std::lock_guard lock(m_streamMutex);
                if (m_gone) {
                    ok = false;
                    break;
                }
                m_writing = true;
            }
            // The strand writes straight from this thread's chunk, so it must stay untouched until
            // m_writing is false again.
            asio::post(m_ex, [self = shared_from_this(), &chunk] { self->writeChunk(chunk); });
            std::unique_lock lock(m_streamMutex);
            // Waits for the write itself to end and not merely for m_gone: even with the client
            // gone, a pending write may still be using the chunk.
            m_streamCv.wait(lock, [this] { return !m_writing; });
            if (m_gone) {
                ok = false;
                break;
            }
            sent += chunk.size();
        }
        m_reply.source.reset();
        asio::post(m_ex, [self = shared_from_this(), ok] { self->streamFinished(ok); });
    }

    void streamFinished(bool ok)
    {
        m_streaming = false;
        m_reply = HttpReply();
        // The header has already promised the full length, so after a short body the connection
        // cannot carry another reply.
        if (!ok || !m_keepAlive || m_closed) {
            close();
            return;
        }
        if (m_watching) {
            // The watch read shares the buffer with the next request: take it back first.
            m_resumeAfterWatch = true;
            error_code ec;
            // The watch handler then sees m_resumeAfterWatch and starts the next request. If bytes
            // arrived just before the cancel, they are kept in the buffer and read first.
            m_socket.cancel(ec);
            return;
        }
        readRequest();
    }

private:
    std::shared_ptr<HttpSession> self() { return shared_from_this(); }

    // One timer serves all phases, so arming it replaces the previous deadline.
    void arm(std::chrono::steady_clock::duration d)
    {
        ++m_timerGeneration;
        m_timer.expires_after(d);
        m_timer.async_wait([self = self(), generation = m_timerGeneration](error_code ec) {
            // A wait that has already expired can no longer be cancelled, only recognised: its
            // generation is then older than the current one and it must not close the connection.
            if (!ec && generation == self->m_timerGeneration)
                self->close();
        });
    }
    void disarm()
    {
        ++m_timerGeneration;
        m_timer.cancel();
    }

    void readRequest()
    {
        if (m_closed)
            return;
        if (m_srv.stopping) {
            close();
            return;
        }
        // Bytes of a pipelined request are already here, and waiting for the socket might wait for
        // data that never comes.
        if (m_buffer.size() > 0) {
            readHeader();
            return;
        }
        if (m_buffer.capacity() > 4096)
            m_buffer.shrink_to_fit();
        arm(m_srv.limits.idleTimeout);
        // Waits for readability without reading, so an idle connection needs no read buffer. A
        // client that closes also makes the socket readable; readHeader() then meets the end of
        // stream and closes.
        m_socket.async_wait(tcp::socket::wait_read, [self = self()](error_code ec) {
            if (ec) {
                self->close();
                return;
            }
            self->readHeader();
        });
    }

    void readHeader()
    {
        if (m_closed)
            return;
        // A Beast parser handles a single message, so each request gets a new one.
        m_parser.emplace();
        m_parser->header_limit(std::uint32_t(m_srv.limits.maxHeaderBytes));
        // The decoded size is checked by the body itself; this bounds the encoded bytes.
        m_parser->body_limit(std::uint64_t(m_srv.limits.maxBody) + m_srv.limits.maxBody / 8 + 65536);
        m_parser->get().body().limit = m_srv.limits.maxBody;
        arm(m_srv.limits.headerTimeout);
        http::async_read_header(m_socket, m_buffer, *m_parser, [self = self()](error_code ec, size_t) {
            self->disarm();
            self->onHeader(ec);
        });
    }

    // 0: close without a reply (the client left, or a deadline passed).
    int statusFor(const error_code& ec) const
    {
        // close() makes pending operations end with operation_aborted, so a deadline that passed
        // also comes through here.
        if (m_closed || ec == http::error::end_of_stream || ec == http::error::partial_message || ec == asio::error::eof
            || ec == asio::error::operation_aborted || ec == asio::error::connection_reset)
            return 0;
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return 431;
        if (ec == http::error::body_limit)
            return 413;
        if (ec == kUnsupportedCoding)
            return 415;
        RQ_LOG(LogLevel::Debug, "HTTP request refused: " + ec.message());
        return 400;
    }

    void onHeader(const error_code& ec)
    {
        if (ec) {
            refuse(statusFor(ec));
            return;
        }
        const auto& req = m_parser->get();
        // The parser limits the header's bytes, not its lines; many short lines could still pass
        // that limit.
        size_t lines = 0;
        for (auto it = req.begin(); it != req.end(); ++it)
            ++lines;
        if (lines > m_srv.limits.maxHeaderLines) {
            refuse(431);
            return;
        }
        // Only the engine's own client and media players on this machine: a browser page naming another host
        // (DNS rebinding) or sending from another origin is refused before anything is read or done.
        if (req.count(http::field::host) != 1 || !m_srv.hostAllowed(std::string(req[http::field::host]))) {
            refuse(403);
            return;
        }
        // No Origin at all is accepted, as sent by clients that are not browsers; more than one is
        // refused.
        if (const size_t origins = req.count(http::field::origin);
            origins > 1 || (origins == 1 && !m_srv.originAllowed(std::string(req[http::field::origin])))) {
            refuse(403);
            return;
        }
        // The body reader checks this and the length again, but checking here refuses the request
        // before a waiting client is told to send its body.
        const Coding coding = codingOf(view(req[http::field::content_encoding]));
        if (coding == Coding::Unsupported) {
            refuse(415);
            return;
        }
        if (const auto length = m_parser->content_length();
            coding == Coding::Identity && length && *length > m_srv.limits.maxBody) {
            refuse(413);
            return;
        }
        if (m_parser->is_done()) {
            dispatch();
            return;
        }
        if (toLowerAscii(trimmed(view(req[http::field::expect]))) == "100-continue") {
            // Static because the write only refers to the text and finishes after this function
            // has returned.
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            arm(m_srv.limits.writeTimeout);
            asio::async_write(m_socket, asio::buffer(kContinue), [self = self()](error_code e, size_t) {
                self->disarm();
                if (e) {
                    self->close();
                    return;
                }
                self->readBody();
            });
            return;
        }
        readBody();
    }

    void readBody()
    {
        if (m_closed)
            return;
        // One deadline for the whole body; it is not extended as pieces arrive.
        arm(m_srv.limits.bodyTimeout);
        http::async_read(m_socket, m_buffer, *m_parser, [self = self()](error_code ec, size_t) {
            self->disarm();
            if (ec) {
                self->refuse(self->statusFor(ec));
                return;
            }
            self->dispatch();
        });
    }

    void dispatch()
    {
        auto msg = m_parser->release();
        m_parser.reset();
        auto req = std::make_shared<HttpRequest>();
        req->method = std::string(msg.method_string());
        const std::string_view target = view(msg.target());
        // Split before decoding, so that an encoded question mark stays in the path: "/a%3Fb?c=1"
        // has the path "/a?b" and the query "c=1".
        const size_t q = target.find('?');
        req->path = percentDecode(target.substr(0, q), false);
        if (q != std::string_view::npos)
            parseQuery(target.substr(q + 1), req->query);
        // Of a header sent more than once, only the first value is kept.
        for (const auto& f : msg)
            req->headers.emplace(toLowerAscii(std::string(f.name_string())), std::string(f.value()));
        req->body = std::move(msg.body().data);
        m_keepAlive = msg.keep_alive();
        m_headOnly = msg.method() == http::verb::head;
        // Pairs the count below with a single requestFinished() in writeReply(); replies from
        // refuse() before dispatch are not counted.
        m_dispatched = true;
        ++m_srv.inFlight;
        const bool reads = msg.method() == http::verb::get || msg.method() == http::verb::head;
        // An empty answer or an exception here is not final: the same request then goes to the
        // pool.
        if (reads && m_srv.quick) {
            std::optional<HttpReply> reply;
            try {
                reply = m_srv.quick(*req);
            } catch (const std::exception& e) {
                RQ_LOG(LogLevel::Error, std::string("HTTP handler failed: ") + e.what());
            }
            if (reply) {
                writeReply(std::move(*reply));
                return;
            }
        }
        // No read is pending and no timer runs while the handler works, so it may take as long as
        // it needs. The captured pointer keeps the session alive until the reply is back on the
        // strand.
        asio::post(reads ? *m_srv.reads : *m_srv.changes, [self = self(), req] {
            auto reply = std::make_shared<HttpReply>();
            try {
                *reply = self->m_srv.handler(*req);
            } catch (const std::exception& e) {
                RQ_LOG(LogLevel::Error, std::string("HTTP handler failed: ") + e.what());
                *reply = self->m_srv.errorReply(500);
            } catch (...) {
                *reply = self->m_srv.errorReply(500);
            }
            asio::post(self->m_ex, [self, reply] { self->writeReply(std::move(*reply)); });
        });
    }

    // status 0 closes at once; others answer, then close.
    void refuse(int status)
    {
        m_parser.reset();
        if (status == 0) {
            close();
            return;
        }
        // Part of the refused request may still be unread, so the start of a next one could not be
        // found.
        m_keepAlive = false;
        m_headOnly = false;
        writeReply(m_srv.errorReply(status));
    }

    void writeReply(HttpReply reply)
    {
        // Done before the check for a closed connection; otherwise a client that left early would
        // keep inFlight above zero and the trim would never come.
        if (m_dispatched) {
            m_dispatched = false;
            m_srv.requestFinished();
        }
        if (m_closed)
            return;
        if (m_srv.stopping)
            m_keepAlive = false;
        m_reply = std::move(reply);
        m_out = "HTTP/1.1 " + std::to_string(m_reply.status) + " " + reasonText(m_reply.status) + "\r\n";
        for (const auto& [name, value] : m_reply.headers) {
            m_out += name;
            m_out += ": ";
            m_out += value;
            m_out += "\r\n";
        }
        m_out += "Content-Length: "
            + std::to_string(m_reply.streamLength ? *m_reply.streamLength : uint64_t(m_reply.body.size())) + "\r\n";
        if (!m_keepAlive)
            m_out += "Connection: close\r\n";
        m_out += "\r\n";
        // A HEAD reply announces the length of the body it leaves out. A stream's body follows
        // later from pump().
        if (!m_headOnly && !m_reply.streamLength)
            m_out += m_reply.body;
        m_reply.body.clear();
        m_reply.body.shrink_to_fit();
        arm(m_srv.limits.writeTimeout);
        // The text sits in a member because it must live until the write completes.
        asio::async_write(m_socket, asio::buffer(m_out), [self = self()](error_code ec, size_t) {
            self->disarm();
            self->afterWrite(ec);
        });
    }

    void afterWrite(const error_code& ec)
    {
        m_out.clear();
        if (m_out.capacity() > 65536)
            m_out.shrink_to_fit();
        if (ec) {
            close();
            return;
        }
        if (m_reply.streamLength && *m_reply.streamLength > 0 && m_reply.source && !m_headOnly) {
            if (!m_srv.launchStream(self())) {
                // The header is already sent with a length that can no longer be met, so closing
                // is the only way to tell the client.
                close();
                return;
            }
            // Setting this after the launch is soon enough: streamFinished() is posted to this
            // same strand and cannot run before this handler returns.
            m_streaming = true;
            watch();
            return;
        }
        m_reply = HttpReply();
        if (m_keepAlive)
            readRequest();
        else
            linger();
    }

    // While a stream waits for data, a read notices the client leaving (a media player seeking closes
    // its connection). Bytes read are kept: they are the next request.
    void watch()
    {
        // One read at a time, and none once the buffer holds 64 KiB; from then on a departed
        // client shows only through a failing write.
        if (m_watching || !m_streaming || m_closed || m_buffer.size() >= kWatchLimit)
            return;
        m_watching = true;
        m_socket.async_read_some(m_buffer.prepare(kWatchRead), [self = self()](error_code ec, size_t n) {
            self->m_watching = false;
            self->m_buffer.commit(n);
            if (self->m_resumeAfterWatch) {
                self->m_resumeAfterWatch = false;
                // An abort is the expected result of the cancel in streamFinished(); any other
                // error means the connection is lost.
                if (ec && ec != asio::error::operation_aborted)
                    self->close();
                else
                    self->readRequest();
                return;
            }
            if (ec) {
                // Only marks the client as gone: the stream thread then stops and streamFinished()
                // closes the socket.
                if (ec != asio::error::operation_aborted)
                    self->markGone();
                return;
            }
            self->watch();
        });
    }

    void writeChunk(const std::string& chunk)
    {
        if (m_closed) {
            // The stream thread waits for m_writing to fall, so a chunk that is not written must
            // be reported too.
            chunkWritten(false);
            return;
        }
        arm(m_srv.limits.writeTimeout);
        asio::async_write(m_socket, asio::buffer(chunk), [self = self()](error_code ec, size_t) {
            self->disarm();
            self->chunkWritten(!ec);
        });
    }

    void chunkWritten(bool ok)
    {
        std::lock_guard lock(m_streamMutex);
        if (!ok)
            m_gone = true;
        m_writing = false;
        m_streamCv.notify_all();
    }

    // Leaves m_writing alone, since a write in progress still uses the stream thread's chunk.
    void markGone()
    {
        std::lock_guard lock(m_streamMutex);
        m_gone = true;
        m_streamCv.notify_all();
    }

    // Half-closes, then reads and drops what the client still sends, so that a client still sending a
    // refused body reads the reply instead of a connection reset.
    void linger()
    {
        if (m_closed)
            return;
        error_code ec;
        m_socket.shutdown(tcp::socket::shutdown_send, ec);
        if (ec) {
            close();
            return;
        }
        m_buffer.clear();
        m_buffer.shrink_to_fit();
        m_drain = std::make_unique<std::array<char, 16384>>();
        // Not armed again by drain(), so this bounds the whole linger however steadily the client
        // sends.
        arm(kLingerTime);
        drain();
    }

    void drain()
    {
        m_socket.async_read_some(asio::buffer(*m_drain), [self = self()](error_code ec, size_t n) {
            self->m_drained += n;
            if (ec || self->m_drained > kLingerBytes) {
                self->close();
                return;
            }
            self->drain();
        });
    }

    HttpServer::Impl& m_srv;
    tcp::socket m_socket;
    // The strand accept() made for this connection; the timer uses it as well, so its handlers
    // never overlap those of the socket.
    const asio::any_io_executor m_ex;
    asio::steady_timer m_timer;
    uint64_t m_timerGeneration = 0;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<DecodedBody>> m_parser;
    std::string m_out;
    HttpReply m_reply;
    bool m_keepAlive = true;
    bool m_headOnly = false;
    bool m_dispatched = false;
    bool m_closed = false;
    bool m_streaming = false;
    bool m_watching = false;
    bool m_resumeAfterWatch = false;
    std::unique_ptr<std::array<char, 16384>> m_drain;
    size_t m_drained = 0;

    std::mutex m_streamMutex;
    std::condition_variable m_streamCv;
    bool m_writing = false;
    // Written under m_streamMutex, but atomic because the connected() check in pump() reads it
    // without the lock.
    std::atomic<bool> m_gone{false};
};

void HttpServer::Impl::accept()
{
    acceptor.async_accept(asio::make_strand(ioc), [self = this](error_code ec, tcp::socket socket) {
        // Returning without a new accept() ends the accept loop.
        if (self->stopping || ec == asio::error::operation_aborted)
            return;
        if (ec) {
            // Out of descriptors, most likely: try again shortly rather than spin.
            RQ_LOG(LogLevel::Warn, "HTTP accept failed: " + ec.message());
            self->acceptRetry.expires_after(std::chrono::milliseconds(100));
            self->acceptRetry.async_wait([self](error_code e) {
                if (!e && !self->stopping)
                    self->accept();
            });
            return;
        }
        auto session = std::make_shared<HttpSession>(*self, std::move(socket));
        {
            std::lock_guard lock(self->sessionsMutex);
            // Registered before start(). A session that comes too late for the list in
            // stopServing() finds stopping set in readRequest() and closes itself.
            self->sessions.emplace(session.get(), session);
        }
        session->start();
        self->accept();
    });
}

bool HttpServer::Impl::launchStream(const std::shared_ptr<HttpSession>& session)
{
    const auto ended = [](StreamCount& count) {
        std::lock_guard lock(count.mutex);
        --count.active;
        count.cv.notify_all();
    };
    {
        // Checked under the lock stop() waits with, so that no stream starts once stop() has seen none left.
        std::lock_guard lock(streams->mutex);
        if (stopping)
            return false;
        ++streams->active;
    }
    try {
        // A thread per stream: a stream mostly waits for pieces, and waiting this way costs no request thread.
        std::thread([count = streams, s = session, ended]() mutable {
            s->pump();
            // The session must be released before the count falls: its destructor uses the Impl,
            // which may be destroyed as soon as stop() sees no streams.
            s.reset();
            ended(*count);
        }).detach();
    } catch (const std::system_error& e) {
        RQ_LOG(LogLevel::Error, std::string("cannot start a stream thread: ") + e.what());
        // No thread will lower the count, so it is taken back here; otherwise stop() would wait
        // forever.
        ended(*streams);
        return false;
    }
    return true;
}

HttpServer::HttpServer(Handler handler, ErrorReply errorReply, HttpLimits limits)
    : m(std::make_unique<Impl>(std::move(handler), std::move(errorReply), limits))
{ }

HttpServer::~HttpServer()
{
    // An exception leaving a destructor would end the program.
    try {
        stop();
    } catch (const std::exception& e) {
        RQ_LOG(LogLevel::Error, std::string("HTTP server did not stop cleanly: ") + e.what());
    }
}

bool HttpServer::bind(const std::string& host, uint16_t port)
{
    error_code ec;
    // Takes a numeric address only; a name such as "localhost" makes bind() return false.
    const auto address = asio::ip::make_address(host, ec);
    if (ec)
        return false;
    const tcp::endpoint endpoint(address, port);
    m->acceptor.open(endpoint.protocol(), ec);
    if (ec)
        return false;
    // No SO_REUSEPORT: a second engine on the same address must fail to start, not share the port.
    m->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    m->acceptor.bind(endpoint, ec);
    if (!ec)
        m->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error_code ignored;
        // Closed again so that a later bind() can open it anew.
        m->acceptor.close(ignored);
        return false;
    }
    // Asked from the socket because port 0 lets the system choose one.
    m->boundPort = m->acceptor.local_endpoint(ec).port();
    m->names = {"127.0.0.1", "localhost", "[::1]"};
    const std::string own = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    if (std::find(m->names.begin(), m->names.end(), own) == m->names.end())
        m->names.push_back(own);
    return true;
}

void HttpServer::setQuickHandler(QuickHandler quick)
{
    // Read without a lock by the sessions, so it has to be set before run().
    m->quick = std::move(quick);
}

uint16_t HttpServer::port() const
{
    return m->boundPort;
}

void HttpServer::run()
{
    if (m->running)
        return;
    m->running = true;
    m->reads = std::make_unique<asio::thread_pool>(size_t(std::max(1, m->limits.readThreads)));
    m->changes = std::make_unique<asio::thread_pool>(size_t(std::max(1, m->limits.changeThreads)));
    m->work.emplace(m->ioc.get_executor());
    asio::post(m->acceptor.get_executor(), [impl = m.get()] { impl->accept(); });
    for (int i = 0; i < std::max(1, m->limits.ioThreads); ++i)
        m->ioThreads.emplace_back([impl = m.get()] { impl->ioc.run(); });
}

void HttpServer::stopServing()
{
    // The exchange lets the first call do the work; stop() may therefore call this again after the
    // owner has.
    if (!m->running || m->stopping.exchange(true))
        return;
    asio::post(m->acceptor.get_executor(), [impl = m.get()] {
        error_code ec;
        impl->acceptor.close(ec);
        impl->acceptRetry.cancel();
    });
    // Holds the sessions beyond the lock, because dropping a last reference under it would
    // deadlock in ~HttpSession.
    std::vector<std::shared_ptr<HttpSession>> open;
    {
        std::lock_guard lock(m->sessionsMutex);
        for (auto& [raw, weak] : m->sessions)
            if (auto s = weak.lock())
                open.push_back(std::move(s));
    }
    // Closed on its own strand, since a session's state is not locked; the posted handler keeps
    // the session alive until then.
    for (auto& s : open)
        asio::post(s->executor(), [s] { s->close(); });
    open.clear();
    // Requests being handled finish before the engine behind them is stopped.
    m->reads->join();
    m->changes->join();
}

// Joins the pools and the I/O threads, so it must not be called from a handler or any of those
// threads.
void HttpServer::stop()
{
    if (!m->running)
        return;
    stopServing();
    {
        std::unique_lock lock(m->streams->mutex);
        // The I/O threads still run here and have to: a stream thread waiting for its chunk is
        // released by a handler on the strand.
        m->streams->cv.wait(lock, [this] { return m->streams->active == 0; });
    }
    asio::post(m->trimStrand, [impl = m.get()] { impl->trimTimer.cancel(); });
    m->work.reset();
    // Handlers not yet run stay queued and are destroyed with the context, along with the sessions
    // they hold.
    m->ioc.stop();
    for (auto& t : m->ioThreads)
        t.join();
    m->ioThreads.clear();
    m->running = false;
}

} // namespace rqbit

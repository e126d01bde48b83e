#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rqbit {

struct HttpRequest {
    std::string method;
    std::string path; // percent-decoded, without the query
    std::map<std::string, std::string> query; // decoded, "+" read as a space; the first of repeated items
    std::map<std::string, std::string> headers; // lower-case names
    std::string body; // after content decoding

    bool hasHeader(const std::string& lowerName) const { return headers.count(lowerName) != 0; }
    std::string header(const std::string& lowerName) const;
    bool hasParam(const std::string& name) const { return query.count(name) != 0; }
    std::string param(const std::string& name) const;
};

// The body of a streamed reply. It is pulled on a thread of its own, so next() may block while it waits
// for data; connected() turns false once the client has gone or the server stops.
class HttpBodySource {
public:
    virtual ~HttpBodySource() = default;
    // Appends up to maxBytes of the body to out. False ends the reply early and closes the connection.
    virtual bool next(std::string& out, size_t maxBytes, const std::function<bool()>& connected) = 0;
};

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Set for a streamed reply: its Content-Length, the bytes coming from source (none for HEAD).
    std::optional<uint64_t> streamLength;
    std::unique_ptr<HttpBodySource> source;
};

struct HttpLimits {
    size_t maxBody = size_t(10) << 20; // after content decoding
    size_t maxHeaderBytes = size_t(64) << 10;
    size_t maxHeaderLines = 100;
    // A keep-alive connection may wait this long for its next request to begin...
    std::chrono::milliseconds idleTimeout{30000};
    // ...and the request's header must then be complete within this.
    std::chrono::milliseconds headerTimeout{10000};
    std::chrono::milliseconds bodyTimeout{60000};
    std::chrono::milliseconds writeTimeout{60000};
    // One is enough: the I/O thread only moves bytes and answers quick reads, and a second one costs a
    // thread wake-up per completion it is handed.
    int ioThreads = 1;
    // Requests run off the I/O threads: reads (GET, HEAD) and changes on pools of their own, so slow
    // changes never hold up the readiness ping.
    int readThreads = 4;
    int changeThreads = 4;
};

// An HTTP/1.1 server on one address: event-driven connections (idle, slow and streaming ones cost no
// thread), requests answered in order per connection, bounded header and body sizes, and only requests
// addressed to the server's own loopback name (Host, Origin).
class HttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;
    // The reply for a request refused before it reached the handler (400, 403, 413, 415, 431).
    using ErrorReply = std::function<HttpReply(int status)>;

    // Answers a read at once on the connection's own thread, or gives nothing and leaves the request to
    // the read pool. It must never wait (no disk, no libtorrent round trip, no contended lock): handing
    // each small read to another thread and back costs more than the answer itself.
    using QuickHandler = std::function<std::optional<HttpReply>(const HttpRequest&)>;

    HttpServer(Handler handler, ErrorReply errorReply, HttpLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // False when the address cannot be bound.
    bool bind(const std::string& host, uint16_t port);
    // Before run().
    void setQuickHandler(QuickHandler quick);
    uint16_t port() const;
    void run();
    // Stops accepting, closes every connection and waits for the requests being handled; streams are told
    // to end but not waited for.
    void stopServing();
    // stopServing, then waits for the streams and the I/O threads.
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> m;
};

} // namespace rqbit

/*
 * Accepts TCP connections on loopback, parses each request into an HttpRequest, passes it to one
 * handler and writes out the HttpResponse the handler filled in. bind() opens the listener and
 * starts the accept thread, which starts a further thread per connection; stop() or the destructor
 * joins them. The handler runs on the connection threads, so calls for different connections can
 * overlap and state it shares needs its own lock. Waiting threads wake every 20 ms to look at
 * m_stopping. That flag is never reset, so a server serves for one bind() and one stop().
 */
#pragma once

// A small HTTP/1.1 server for scripted replies on 127.0.0.1: keep-alive, Content-Length bodies, one
// thread per connection. It can also misbehave on purpose: drop a connection mid-body, or stream a body
// far larger than any client should read.

#include <QByteArray>
#include <QUrl>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fernwake::testing {

// Header names are lowered on storing and on lookup, so "Content-Type" and "content-type" find the
// same entry, while parameter names stay case-sensitive. A header or parameter sent twice keeps
// its last value, because the maps are filled by assignment.
struct HttpRequest {
    std::string method;
    std::string path;
    std::string query;
    std::string body;
    std::map<std::string, std::string> headers; // names lower-cased
    std::map<std::string, std::string> params; // query items, decoded as a form ("+" is a blank)
    int local_port = 0;

    bool has_header(const std::string& name) const { return headers.count(lower(name)) > 0; }
    // An absent header and one sent without a value both give an empty string; has_header() tells
    // them apart.
    std::string get_header_value(const std::string& name) const
    {
        const auto it = headers.find(lower(name));
        return it == headers.end() ? std::string() : it->second;
    }
    std::string get_param_value(const std::string& name) const
    {
        const auto it = params.find(name);
        return it == params.end() ? std::string() : it->second;
    }

    static std::string lower(std::string text)
    {
        // The cast to unsigned char matters: tolower is undefined for negative values, which a
        // plain char above 0x7F can be.
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
};

// If several kinds of body are set, dropMidBody wins over streamLength, and streamLength over
// body. serve() adds Content-Length itself, so a handler that sets one too would send the header
// twice.
struct HttpResponse {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Promise this many bytes, send one, close.
    bool dropMidBody = false;
    // Stream this many bytes of filler instead of `body`.
    size_t streamLength = 0;

    void set_content(const std::string& content, const std::string& type)
    {
        body = content;
        if (!type.empty())
            headers.emplace_back("Content-Type", type);
    }
    // Appends without looking for an earlier entry, so setting a name twice sends two header
    // lines.
    void set_header(const std::string& name, const std::string& value) { headers.emplace_back(name, value); }
    void set_redirect(const std::string& location)
    {
        status = 302;
        headers.emplace_back("Location", location);
    }
};

class MiniHttpServer {
public:
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

    explicit MiniHttpServer(Handler handler)
        : m_handler(std::move(handler))
    { }
    ~MiniHttpServer() { stop(); }

    // Binds 127.0.0.1:port (0: any free port); returns the port or 0.
    int bind(int port)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Lets a port be bound again while connections of an earlier listener on it are still in
        // TIME_WAIT.
        const int one = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 64) != 0) {
            ::close(m_listener);
            // Back to -1 so that stop() doesn't close the same descriptor a second time.
            m_listener = -1;
            return 0;
        }
        // For port 0 the kernel chooses the number, so the bound address is read back from the
        // socket.
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, because the new threads read m_listener and m_port without a lock.
        m_acceptor = std::thread([this] { acceptLoop(); });
        return m_port;
    }

    int port() const { return m_port; }

    // Must not be called from a handler, whose thread would then have to join itself. The first
    // call does the work; a later one, such as the destructor's, returns at once.
    void stop()
    {
        if (m_stopping.exchange(true))
            return;
        // The acceptor ends first. After that nothing adds to m_connections, so the swap below
        // catches every connection thread.
        if (m_acceptor.joinable())
            m_acceptor.join();
        std::vector<std::thread> connections;
        {
            std::lock_guard guard(m_lock);
            connections.swap(m_connections);
        }
        // Waits for handlers still running, so one that blocks needs its own way to notice the
        // shutdown.
        for (auto& thread : connections)
            thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            pollfd fd{m_listener, POLLIN, 0};
            // The timeout brings the loop back to m_stopping; a blocking accept would hold up
            // stop() until another client connected.
            if (::poll(&fd, 1, 20) <= 0)
                continue;
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            std::lock_guard guard(m_lock);
            // Finished threads stay in the vector until stop() joins them.
            m_connections.emplace_back([this, client] { serve(client); });
        }
    }

    // Reads into buffer until it holds `wanted` bytes; false on close, error or stop.
    bool readMore(int fd, std::string& buffer)
    {
        // Appends whatever a single recv delivers, at most 64 KiB, and returns; the callers loop
        // until they have enough.
        while (!m_stopping) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 20);
            if (ready == 0)
                continue;
            if (ready < 0)
                return false;
            char chunk[65536];
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                return false;
            buffer.append(chunk, static_cast<size_t>(got));
            return true;
        }
        return false;
    }

    // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a connection closed
    // by the client an error return instead of a SIGPIPE that would end the test process.
    static bool sendAll(int fd, const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= static_cast<size_t>(sent);
        }
        return true;
    }

    // Owns fd and closes it when the connection ends. The buffer outlives a single request because
    // one recv can bring the end of this request and the start of the next; parsed bytes are
    // erased and the rest waits for the next round.
    void serve(int fd)
    {
        std::string buffer;
        while (!m_stopping) {
            size_t headerEnd;
            while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
                if (!readMore(fd, buffer)) {
                    ::close(fd);
                    return;
                }
            }
            HttpRequest request;
            request.local_port = m_port;
            const std::string head = buffer.substr(0, headerEnd);
            buffer.erase(0, headerEnd + 4);
            size_t lineEnd = head.find("\r\n");
            const std::string requestLine = head.substr(0, lineEnd);
            const size_t firstSpace = requestLine.find(' ');
            const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
            request.method = requestLine.substr(0, firstSpace);
            // For "GET /torrents?x=1 HTTP/1.1" the spaces are at 3 and 17, so 13 characters are
            // taken from position 4: "/torrents?x=1".
            std::string target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
            const size_t question = target.find('?');
            if (question != std::string::npos) {
                request.query = target.substr(question + 1);
                target.resize(question);
            }
            // Decoded only after the query is split off, so an encoded "%3F" stays part of the
            // path.
            request.path = QUrl::fromPercentEncoding(QByteArray::fromStdString(target)).toStdString();
            // lineEnd stands on the line break before the next header. It is npos from the start
            // when the request has no headers, and becomes npos after the last one.
            while (lineEnd != std::string::npos && lineEnd < head.size()) {
                const size_t next = head.find("\r\n", lineEnd + 2);
                const std::string line =
                    head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
                const size_t colon = line.find(':');
                if (colon != std::string::npos) {
                    std::string value = line.substr(colon + 1);
                    while (!value.empty() && value.front() == ' ')
                        value.erase(0, 1);
                    request.headers[HttpRequest::lower(line.substr(0, colon))] = value;
                }
                lineEnd = next;
            }
            for (const QByteArray& item : QByteArray::fromStdString(request.query).split('&')) {
                if (item.isEmpty())
                    continue;
                const qsizetype equals = item.indexOf('=');
                QByteArray name = equals < 0 ? item : item.left(equals);
                QByteArray value = equals < 0 ? QByteArray() : item.mid(equals + 1);
                // Plus signs are replaced before percent decoding, so "a+b%2Bc" becomes "a b+c";
                // the other order would turn the encoded plus into a blank as well.
                name.replace('+', ' ');
                value.replace('+', ' ');
                request.params[QByteArray::fromPercentEncoding(name).toStdString()] =
                    QByteArray::fromPercentEncoding(value).toStdString();
            }
            // A missing or empty Content-Length counts as 0, which leaves the body empty.
            const size_t contentLength = std::stoul(
                request.get_header_value("content-length").empty() ? "0" : request.get_header_value("content-length"));
            while (buffer.size() < contentLength) {
                if (!readMore(fd, buffer)) {
                    ::close(fd);
                    return;
                }
            }
            request.body = buffer.substr(0, contentLength);
            buffer.erase(0, contentLength);

            HttpResponse response;
            m_handler(request, response);
            // A response that is ready only after stop() has begun is dropped, and the connection
            // closes without a reply.
            if (m_stopping)
                break;
            // The dropped reply promises 100 bytes and sends one, so the client is left 99 short
            // when the connection closes.
            const size_t length =
                response.dropMidBody ? 100 : (response.streamLength ? response.streamLength : response.body.size());
            std::string out = "HTTP/1.1 " + std::to_string(response.status)
                + " Scripted\r\nContent-Length: " + std::to_string(length) + "\r\n";
            for (const auto& [name, value] : response.headers)
                out += name + ": " + value + "\r\n";
            out += "\r\n";
            if (response.dropMidBody) {
                out += "{";
                sendAll(fd, out.data(), out.size());
                break;
            }
            if (response.streamLength) {
                if (!sendAll(fd, out.data(), out.size()))
                    break;
                // One 64 KiB block is sent repeatedly, so memory use doesn't grow with the stream:
                // 150000 bytes go out as 65536, 65536 and 18928.
                const std::string filler(64 * 1024, '9');
                size_t left = response.streamLength;
                while (left > 0 && !m_stopping) {
                    const size_t n = std::min(left, filler.size());
                    if (!sendAll(fd, filler.data(), n))
                        break;
                    left -= n;
                }
                // Something is left only after a failed send or a stop. The client still expects
                // those bytes, so the connection can't carry another reply.
                if (left > 0)
                    break;
                continue;
            }
            out += response.body;
            if (!sendAll(fd, out.data(), out.size()))
                break;
        }
        ::close(fd);
    }

    Handler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    // Guards m_connections, which the acceptor fills and stop() empties.
    std::mutex m_lock;
    std::thread m_acceptor;
    std::vector<std::thread> m_connections;
};

} // namespace fernwake::testing

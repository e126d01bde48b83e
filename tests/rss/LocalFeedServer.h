#pragma once

// A loopback HTTP server for the feed service's tests: it runs cpp-httplib on its own thread, bound to
// 127.0.0.1 on a port the system picks, and remembers every request it was sent.

#include <httplib.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fernwake::testing {

class LocalFeedServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string query; // the raw query text, as sent
        std::map<std::string, std::string> headers;
        std::string body;
    };

    LocalFeedServer()
    {
        m_server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
            Request record;
            record.method = request.method;
            record.path = request.path;
            const auto target = request.target.find('?');
            if (target != std::string::npos)
                record.query = request.target.substr(target + 1);
            for (const auto& [name, value] : request.headers)
                record.headers[toLower(name)] = value;
            record.body = request.body;
            std::lock_guard lock(m_mutex);
            m_requests.push_back(std::move(record));
        });
    }

    ~LocalFeedServer() { stop(); }

    LocalFeedServer(const LocalFeedServer&) = delete;
    LocalFeedServer& operator=(const LocalFeedServer&) = delete;

    httplib::Server& server() { return m_server; }

    // Serves a fixed body with a status for GET requests to the path.
    void serve(const std::string& path, std::string body, int status = 200,
               std::string contentType = "application/rss+xml")
    {
        m_server.Get(path, [body = std::move(body), status, contentType](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, contentType);
        });
    }

    // Answers after a pause that ends early when the server stops, so that stalling handlers never hold
    // up the end of a test.
    void stallThenServe(const std::string& path, std::chrono::milliseconds pause, std::string body)
    {
        m_server.Get(path, [this, pause, body = std::move(body)](const httplib::Request&, httplib::Response& response) {
            const auto until = std::chrono::steady_clock::now() + pause;
            while (!m_stopping && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            response.set_content(body, "application/rss+xml");
        });
    }

    void start()
    {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            throw std::runtime_error("cannot bind a loopback port");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // The socket listens from bind_to_any_port on, so early connections wait in its backlog.
    }

    void stop()
    {
        m_stopping = true;
        if (m_thread.joinable()) {
            m_server.stop();
            m_thread.join();
        }
    }

    int port() const { return m_port; }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString url(const QString& path) const { return origin() + path; }

    std::vector<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    std::vector<Request> requestsTo(const std::string& path) const
    {
        std::vector<Request> matching;
        for (const Request& request : requests()) {
            if (request.path == path)
                matching.push_back(request);
        }
        return matching;
    }

private:
    static std::string toLower(std::string text)
    {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
};

} // namespace fernwake::testing

#pragma once

#include "HttpServer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace rqbit {

class Engine;

// The engine's HTTP JSON interface and its file streams.
class HttpApi {
public:
    explicit HttpApi(Engine& engine, HttpLimits limits = {});
    ~HttpApi();
    // False when the address cannot be bound.
    bool bind(const std::string& host, uint16_t port);
    void run(); // serves on threads of its own
    // No request is served or handled after this returns; streams end on their own.
    void stopServing();
    void stop();

    HttpReply handle(const HttpRequest& req);
    // The reads that need not wait, answered on the connection's own thread.
    std::optional<HttpReply> quick(const HttpRequest& req);

private:
    HttpReply stream(const HttpRequest& req, const std::string& id, const std::string& fileIndex);
    Engine& m_engine;
    std::unique_ptr<HttpServer> m_server;
};

// Content type for a file name, empty when the extension is unknown.
std::string contentTypeFor(const std::string& fileName);

} // namespace rqbit

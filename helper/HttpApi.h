#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace rqbit {

class Engine;

// The engine's HTTP JSON interface and its file streams.
class HttpApi {
public:
    explicit HttpApi(Engine& engine);
    ~HttpApi();
    // False when the address cannot be bound.
    bool bind(const std::string& host, uint16_t port);
    void run(); // serves on a thread of its own
    void stop();

private:
    void routes();
    Engine& m_engine;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
};

// Content type for a file name, empty when the extension is unknown.
std::string contentTypeFor(const std::string& fileName);

} // namespace rqbit

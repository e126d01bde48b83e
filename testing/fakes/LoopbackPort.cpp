#include "fakes/LoopbackPort.h"

#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace fernwake::testing {

namespace {

bool portIsFree(int type, std::uint16_t port)
{
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

} // namespace

std::uint16_t freeLoopbackPort()
{
    // Ports are drawn below the kernel's ephemeral range: a port the kernel handed out for bind(0) is
    // also what it hands to the next outgoing connection of another test running in parallel. The port
    // must be free for both TCP and UDP, since the engine listens on both.
    static std::mt19937 random(static_cast<unsigned>(std::random_device{}()) ^ static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> pick(12000, 32000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = static_cast<std::uint16_t>(pick(random));
        if (portIsFree(SOCK_STREAM, port) && portIsFree(SOCK_DGRAM, port))
            return port;
    }
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

} // namespace fernwake::testing

#pragma once

// Shared pieces of the engine's integration tests: starting our engine and other programs as child
// processes, a small blocking HTTP client, and generated torrents.

#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace enginetest {

using Json = nlohmann::json;
using namespace std::chrono_literals;

struct HttpReply {
    int status = 0; // 0: no connection
    std::map<std::string, std::string> headers; // lower-case names
    std::string body;
    Json json() const { return Json::parse(body, nullptr, false); }
};

inline std::string lower(std::string s)
{
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A TCP connection to host:port whose sends and receives give up after the timeout; -1 when it fails.
inline int connectTo(const std::string& host, uint16_t port, std::chrono::milliseconds timeout)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    timeval tv{long(timeout.count() / 1000), long((timeout.count() % 1000) * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The header fields of a reply's head (the text before the blank line, its status line first), names
// lower-cased.
inline void readHeaderFields(const std::string& head, std::map<std::string, std::string>& headers)
{
    size_t pos = head.find("\r\n");
    while (pos != std::string::npos && pos < head.size()) {
        pos += 2;
        size_t e = head.find("\r\n", pos);
        std::string line = head.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
        pos = e;
        auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string v = line.substr(colon + 1);
        while (!v.empty() && v.front() == ' ')
            v.erase(0, 1);
        headers[lower(line.substr(0, colon))] = v;
    }
}

// One request on its own connection ("Connection: close"), so a reply ends at EOF or Content-Length.
inline HttpReply http(const std::string& host, uint16_t port, const std::string& method, const std::string& path,
    const std::string& body = {}, const std::vector<std::string>& headers = {}, std::chrono::milliseconds timeout = 30s,
    size_t maxBody = size_t(1) << 31)
{
    HttpReply r;
    const int fd = connectTo(host, port, timeout);
    if (fd < 0)
        return r;
    std::string req =
        method + " " + path + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) + "\r\nConnection: close\r\n";
    for (const auto& h : headers)
        req += h + "\r\n";
    if (method == "POST" || !body.empty())
        req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n";
    req += body;
    size_t sent = 0;
    while (sent < req.size()) {
        ssize_t n = ::send(fd, req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break; // the server may answer (413) before reading everything
        sent += size_t(n);
    }
    std::string data;
    char buf[65536];
    size_t headerEnd = std::string::npos;
    size_t want = std::string::npos;
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        data.append(buf, size_t(n));
        if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
            std::string head = data.substr(0, headerEnd);
            std::string statusLine = head.substr(0, head.find("\r\n"));
            if (statusLine.size() > 12)
                r.status = std::atoi(statusLine.c_str() + 9);
            readHeaderFields(head, r.headers);
            if (method == "HEAD")
                break;
            if (auto it = r.headers.find("content-length"); it != r.headers.end())
                want = headerEnd + 4 + std::stoull(it->second);
        }
        if (want != std::string::npos && data.size() >= want)
            break;
        if (headerEnd != std::string::npos && data.size() - headerEnd - 4 >= maxBody)
            break;
    }
    ::close(fd);
    if (headerEnd != std::string::npos)
        r.body = data.substr(headerEnd + 4);
    return r;
}

// One connection driven by hand: requests written as raw bytes (pipelined, partial, malformed) and the
// replies read back one by one.
class RawConnection {
public:
    explicit RawConnection(uint16_t port, std::chrono::milliseconds safetyLimit = 30s)
        : m_fd(connectTo("127.0.0.1", port, safetyLimit))
    { }
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    int fd() const { return m_fd; }
    bool connected() const { return m_fd >= 0; }
    // False once the peer has closed or reset the connection.
    bool send(const std::string& bytes)
    {
        size_t sent = 0;
        while (m_fd >= 0 && sent < bytes.size()) {
            ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return m_fd >= 0;
    }
    // The next reply; status 0 when the connection ended (or the safety limit passed) first.
    HttpReply read(bool head = false)
    {
        HttpReply r;
        size_t end;
        while ((end = m_buf.find("\r\n\r\n")) == std::string::npos)
            if (!fill())
                return r;
        const std::string headText = m_buf.substr(0, end);
        m_buf.erase(0, end + 4);
        if (headText.size() > 12)
            r.status = std::atoi(headText.c_str() + 9);
        readHeaderFields(headText, r.headers);
        size_t length = 0;
        if (auto it = r.headers.find("content-length"); it != r.headers.end() && !head)
            length = std::stoull(it->second);
        while (m_buf.size() < length)
            if (!fill()) {
                r.status = 0;
                return r;
            }
        r.body = m_buf.substr(0, length);
        m_buf.erase(0, length);
        return r;
    }
    // Waits for the peer to close: true on an orderly close or a reset, false when data came instead or
    // the safety limit passed.
    bool waitClosed()
    {
        char c;
        const ssize_t n = ::recv(m_fd, &c, 1, 0);
        if (n == 0)
            return true;
        if (n < 0)
            return errno == ECONNRESET;
        m_buf += c;
        return false;
    }

private:
    bool fill()
    {
        char buf[65536];
        ssize_t n = m_fd < 0 ? -1 : ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        m_buf.append(buf, size_t(n));
        return true;
    }
    int m_fd = -1;
    std::string m_buf;
};

// "GET path HTTP/1.1" with the Host a local client sends, and any further header lines.
inline std::string request(const std::string& method, const std::string& path, uint16_t port,
    const std::vector<std::string>& headers = {}, const std::string& body = {})
{
    std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (const auto& h : headers)
        r += h + "\r\n";
    if (!body.empty() || method == "POST")
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

inline std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const std::string& path, const std::string& data)
{
    QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/'))));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
}

inline std::string randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i += 4) {
        uint32_t v = gen();
        std::memcpy(&s[i], &v, std::min<size_t>(4, n - i));
    }
    return s;
}

inline bool waitUntil(
    const std::function<bool()>& cond, std::chrono::milliseconds limit, std::chrono::milliseconds step = 100ms)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(step);
    }
    return cond();
}

// Whether the process (in whatever network namespace it runs) has a TCP socket listening on the port.
inline bool listensOn(pid_t pid, uint16_t port)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/net/tcp");
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        unsigned localPort = 0, state = 0;
        if (std::sscanf(line.c_str(), "%*d: %*8X:%4X %*8X:%*4X %2X", &localPort, &state) == 2 && state == 0x0A
            && localPort == port)
            return true;
    }
    return false;
}

// A child process, stopped by its pid when the object goes.
class Process {
public:
    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() { kill(SIGKILL); }

    // argv[0] is the program. Output goes to logPath (or /dev/null).
    bool start(const std::vector<std::string>& argv, const std::string& logPath = "/dev/null",
        const std::vector<std::string>& prefix = {}, const std::string& workDir = {})
    {
        std::vector<std::string> all = prefix;
        all.insert(all.end(), argv.begin(), argv.end());
        m_pid = ::fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            if (!workDir.empty() && ::chdir(workDir.c_str()) != 0)
                ::_exit(126);
            int null = ::open("/dev/null", O_RDONLY);
            if (null >= 0)
                ::dup2(null, 0);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            std::vector<char*> args;
            args.reserve(all.size() + 1);
            for (auto& a : all)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        return true;
    }
    pid_t pid() const { return m_pid; }
    bool running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_pid = -1;
            m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return false;
        }
        return true;
    }
    // Waits for the exit; returns the status (128+signal for a signal), or -1 on time-out.
    int wait(std::chrono::milliseconds limit = 10s)
    {
        waitUntil([this] { return !running(); }, limit, 10ms);
        return m_pid > 0 ? -1 : m_exit;
    }
    int kill(int sig)
    {
        if (m_pid <= 0)
            return m_exit;
        ::kill(m_pid, sig);
        int rc = wait(sig == SIGKILL ? 5s : 10s);
        if (rc == -1) {
            ::kill(m_pid, SIGKILL);
            rc = wait(5s);
        }
        return rc;
    }

private:
    pid_t m_pid = -1;
    int m_exit = -1;
};

// One of our engines on its own peer address, with its folders in a unique temporary directory.
struct Engine {
    std::string root;
    std::string downloads, persistence;
    std::string peerIp = "127.0.0.1";
    uint16_t apiPort = 0;
    Process process;
    std::vector<std::string> extraGlobal;
    std::vector<std::string> extraStart;
    std::vector<std::string> prefix; // e.g. nsenter
    std::string apiHost = "127.0.0.1";

    explicit Engine(const std::string& rootDir, std::string ip = "127.0.0.1")
        : root(rootDir)
        , downloads(rootDir + "/downloads")
        , persistence(rootDir + "/session")
        , peerIp(std::move(ip))
    { }

    std::vector<std::string> argv() const
    {
        std::vector<std::string> a = {FERNWAKE_RQBIT_PATH, "-v", "info", "--disable-dht", "--disable-lsd",
            "--disable-upnp-port-forward", "--disable-dht-persistence", "--http-api-listen-addr",
            apiHost + ":" + std::to_string(apiPort), "--listen-port", "0", "--listen-ip", peerIp, "--ipv4-only"};
        a.insert(a.end(), extraGlobal.begin(), extraGlobal.end());
        a.insert(a.end(), {"server", "start", "--persistence-location", persistence, "--fastresume"});
        a.insert(a.end(), extraStart.begin(), extraStart.end());
        a.push_back(downloads);
        return a;
    }

    bool start()
    {
        if (apiPort == 0)
            apiPort = fernwake::testing::freeLoopbackPort();
        QDir().mkpath(QString::fromStdString(root));
        if (!process.start(argv(), root + "/engine.log", prefix))
            return false;
        return waitUntil([&] { return get("/stats").status == 200 || !process.running(); }, 10s, 50ms)
            && process.running();
    }
    int stop(int sig = SIGTERM) { return process.kill(sig); }

    HttpReply get(const std::string& path) const { return http(apiHost, apiPort, "GET", path); }
    HttpReply post(const std::string& path, const std::string& body = {}) const
    {
        return http(apiHost, apiPort, "POST", path, body);
    }
    Json stats(int id) const { return get("/torrents/" + std::to_string(id) + "/stats/v1").json(); }
    std::string log() const { return readAll(root + "/engine.log"); }
};

// --- torrents ------------------------------------------------------------------------------------------

inline std::string bstr(const std::string& s)
{
    return std::to_string(s.size()) + ":" + s;
}
inline std::string bint(int64_t v)
{
    return "i" + std::to_string(v) + "e";
}

struct TorrentFile {
    std::vector<std::string> path; // inside the torrent's root folder
    std::string data;
};

// Where a file lies under the folder that holds the torrent's root.
inline std::string pathUnder(const std::string& folder, const TorrentFile& file)
{
    std::string p = folder;
    for (const auto& c : file.path)
        p += "/" + c;
    return p;
}

// Every file, with its bytes, under folder.
inline void expectFilesUnder(const std::string& folder, const std::vector<TorrentFile>& files)
{
    for (const auto& f : files) {
        const std::string p = pathUnder(folder, f);
        EXPECT_TRUE(readAll(p) == f.data) << p;
    }
}

struct MadeTorrent {
    std::string bytes;
    std::string infoHash; // lower-case hex
    std::string name;
};

// A v1 torrent of the files (multi-file when more than one, or when forceMulti), written into dir.
inline MadeTorrent makeTorrent(const std::string& name, const std::vector<TorrentFile>& files, int pieceLength,
    const std::string& announce = {}, const std::string& dataDir = {}, bool privateFlag = false)
{
    std::string all;
    for (const auto& f : files)
        all += f.data;
    std::string pieces;
    for (size_t off = 0; off < all.size(); off += size_t(pieceLength))
        pieces += QCryptographicHash::hash(
            QByteArray::fromRawData(all.data() + off, int(std::min(all.size() - off, size_t(pieceLength)))),
            QCryptographicHash::Sha1)
                      .toStdString();
    std::string info = "d";
    if (files.size() == 1 && files[0].path.empty()) {
        info += bstr("length") + bint(int64_t(files[0].data.size()));
    } else {
        info += bstr("files") + "l";
        for (const auto& f : files) {
            info += "d" + bstr("length") + bint(int64_t(f.data.size())) + bstr("path") + "l";
            for (const auto& p : f.path)
                info += bstr(p);
            info += "ee";
        }
        info += "e";
    }
    info += bstr("name") + bstr(name) + bstr("piece length") + bint(pieceLength) + bstr("pieces") + bstr(pieces);
    if (privateFlag)
        info += bstr("private") + bint(1);
    info += "e";
    MadeTorrent t;
    t.bytes = "d";
    if (!announce.empty())
        t.bytes += bstr("announce") + bstr(announce);
    t.bytes += bstr("info") + info + "e";
    t.infoHash =
        QCryptographicHash::hash(QByteArray::fromStdString(info), QCryptographicHash::Sha1).toHex().toStdString();
    t.name = name;
    if (!dataDir.empty()) {
        for (const auto& f : files) {
            std::string p = dataDir;
            if (!(files.size() == 1 && f.path.empty()))
                for (const auto& c : f.path)
                    p += "/" + c;
            else
                p += "/" + name;
            writeAll(p, f.data);
        }
    }
    return t;
}

// opentracker on 127.0.0.1, for our peers to find each other. Debian builds it with a whitelist, so
// the info-hashes it serves are named up front.
struct Tracker {
    Process process;
    uint16_t port = fernwake::testing::freeLoopbackPort();
    std::string ip = "127.0.0.1";
    std::string announce() const { return "http://" + ip + ":" + std::to_string(port) + "/announce"; }
    bool start(
        const std::string& dir, const std::vector<std::string>& infoHashes, const std::vector<std::string>& prefix = {})
    {
        std::string list;
        for (const auto& h : infoHashes)
            list += h + "\n";
        // opentracker chroots here and drops to "nobody", who must still read the list.
        writeAll(dir + "/whitelist.txt", list);
        ::chmod(dir.c_str(), 0755);
        ::chmod((dir + "/whitelist.txt").c_str(), 0644);
        std::string p = std::to_string(port);
        if (!process.start({"opentracker", "-i", ip, "-p", p, "-P", p, "-d", dir, "-w", "whitelist.txt"},
                dir + "/tracker.log", prefix, dir))
            return false;
        const pid_t pid = process.pid();
        return waitUntil([&] { return listensOn(pid, port) || !process.running(); }, 10s, 20ms) && process.running();
    }
};

// A folder of the test's own, a local tracker and a torrent whose peers meet through it.
struct TrackedTorrentTest : ::testing::Test {
    QTemporaryDir tmp;
    std::string root = tmp.path().toStdString();
    Tracker tracker;
    std::vector<TorrentFile> files;
    MadeTorrent torrent;

    void startTracker(const std::vector<std::string>& hashes)
    {
        ASSERT_TRUE(tracker.start(root + "/tracker", hashes)) << readAll(root + "/tracker/tracker.log");
    }
};

} // namespace enginetest

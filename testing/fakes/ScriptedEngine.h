#pragma once

// A stand-in engine for the replies the real one never gives. The "binary" is a shell script that writes
// its arguments to a file and then sleeps; a watcher thread reads the API port from those arguments and
// serves scripted HTTP replies on 127.0.0.1 at that port, one server per launch.

#include "fakes/MiniHttpServer.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fernwake::testing {

class ScriptedEngine {
public:
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

    // answers: when false no server is started, so the engine never answers its ping.
    // exitStatus: when set, the script exits at once with it instead of running.
    // killSignal: when set (and exitStatus is not), the script kills itself with that signal at once.
    explicit ScriptedEngine(const QString& folder, bool answers = true, std::optional<int> exitStatus = std::nullopt,
        std::optional<int> killSignal = std::nullopt)
        : m_folder(folder)
        , m_answers(answers)
    {
        QDir().mkpath(folder + QStringLiteral("/launches"));
        m_binary = folder + QStringLiteral("/fake-rqbit");
        QFile script(m_binary);
        script.open(QIODevice::WriteOnly);
        QByteArray text = "#!/bin/sh\n";
        if (exitStatus) {
            text += "exit " + QByteArray::number(*exitStatus) + "\n";
        } else if (killSignal) {
            text += "kill -" + QByteArray::number(*killSignal) + " $$\n";
        } else {
            const QByteArray launches = QFile::encodeName(folder + QStringLiteral("/launches"));
            text += "printf '%s\\n' \"$@\" > '" + launches + "/'$$.tmp && mv '" + launches + "/'$$.tmp '" + launches
                + "/'$$.args\n";
            text += "exec sleep 120\n";
        }
        script.write(text);
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        on("GET", "/stats", [](const HttpRequest&, HttpResponse& res) {
            res.set_content(
                R"({"counters":{"fetched_bytes":0,"uploaded_bytes":0},"download_speed":{"mbps":0,"human_readable":"0.00 B/s"},"upload_speed":{"mbps":0,"human_readable":"0.00 B/s"},"peers":{"live":0,"seen":0}})",
                "application/json");
        });
        on("GET", "/torrents",
            [](const HttpRequest&, HttpResponse& res) { res.set_content(R"({"torrents":[]})", "application/json"); });
        m_watcher = std::thread([this] { watch(); });
    }

    ~ScriptedEngine() { stop(); }

    // Stops watching for launches and stops every server, waiting for the requests being served. An owner
    // whose handlers read its own members calls this first in its destructor, before those members go.
    void stop()
    {
        m_stopping = true;
        if (m_watcher.joinable())
            m_watcher.join();
        std::vector<std::shared_ptr<MiniHttpServer>> servers;
        {
            std::lock_guard guard(m_lock);
            servers = m_servers;
        }
        for (auto& server : servers)
            server->stop();
    }

    const QString& binaryPath() const { return m_binary; }

    // The newest handler whose method and path pattern match serves a request.
    void on(const std::string& method, const std::string& pathPattern, Handler handler)
    {
        std::lock_guard guard(m_lock);
        m_routes.insert(m_routes.begin(), Route{method, std::regex(pathPattern), std::move(handler)});
    }

    // "GET /stats", "POST /torrents/3/pause", ... in arrival order.
    std::vector<std::string> requests()
    {
        std::lock_guard guard(m_lock);
        return m_requests;
    }
    std::vector<HttpRequest> fullRequests()
    {
        std::lock_guard guard(m_lock);
        return m_fullRequests;
    }
    void clearRequests()
    {
        std::lock_guard guard(m_lock);
        m_requests.clear();
        m_fullRequests.clear();
    }
    size_t countRequests(const std::string& line)
    {
        std::lock_guard guard(m_lock);
        return std::count(m_requests.begin(), m_requests.end(), line);
    }

    // The argument lists of every launch seen so far, oldest first.
    std::vector<QStringList> launches()
    {
        std::lock_guard guard(m_lock);
        return m_launches;
    }

    // Handlers that must never answer wait on this; it turns true when the fixture ends.
    const std::atomic<bool>& stopping() const { return m_stopping; }

private:
    struct Route {
        std::string method;
        std::regex path;
        Handler handler;
    };

    void watch()
    {
        const QString launchesFolder = m_folder + QStringLiteral("/launches");
        std::set<QString> seen;
        while (!m_stopping) {
            const QStringList files =
                QDir(launchesFolder).entryList({QStringLiteral("*.args")}, QDir::Files, QDir::Time | QDir::Reversed);
            for (const QString& name : files) {
                if (seen.count(name))
                    continue;
                seen.insert(name);
                QFile file(launchesFolder + QLatin1Char('/') + name);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                QStringList arguments = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
                if (!arguments.isEmpty() && arguments.last().isEmpty())
                    arguments.removeLast();
                int port = 0;
                const qsizetype at = arguments.indexOf(QStringLiteral("--http-api-listen-addr"));
                if (at >= 0 && at + 1 < arguments.size())
                    port = arguments.at(at + 1).section(QLatin1Char(':'), -1).toInt();
                {
                    std::lock_guard guard(m_lock);
                    m_launches.push_back(arguments);
                }
                if (m_answers && port > 0)
                    startServer(port);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void startServer(int port)
    {
        auto dispatch = [this](const HttpRequest& req, HttpResponse& res) {
            Handler handler;
            {
                std::lock_guard guard(m_lock);
                m_requests.push_back(req.method + " " + req.path);
                m_fullRequests.push_back(req);
                for (const Route& route : m_routes) {
                    if (route.method == req.method && std::regex_match(req.path, route.path)) {
                        handler = route.handler;
                        break;
                    }
                }
            }
            if (handler) {
                handler(req, res);
            } else {
                res.status = 404;
                res.set_content(R"({"error_kind":"internal_error","human_readable":"not found"})", "application/json");
            }
        };
        auto server = std::make_shared<MiniHttpServer>(dispatch);
        if (server->bind(port) == 0)
            return;
        std::lock_guard guard(m_lock);
        m_servers.push_back(server);
    }

    QString m_folder;
    QString m_binary;
    bool m_answers = true;
    std::atomic<bool> m_stopping{false};
    std::mutex m_lock;
    std::vector<Route> m_routes;
    std::vector<std::string> m_requests;
    std::vector<HttpRequest> m_fullRequests;
    std::vector<QStringList> m_launches;
    std::vector<std::shared_ptr<MiniHttpServer>> m_servers;
    std::thread m_watcher;
};

} // namespace fernwake::testing

#pragma once

// The one seeded session of the tests, benchmarks and scene programs: a stand-in engine (ScriptedEngine)
// serving a fixed list of torrents in chosen phases (SeededEngine), and a real controller over it built
// by the shared harness with every other part on this machine only (SeededSession). The controller's
// own poll loop fetches the list, so screens show real snapshots.

#include "fakes/ScriptedEngine.h"
#include "harness/ControllerHarness.h"
#include "harness/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace fernwake::testing {

struct SeedFile {
    QString path;
    qint64 length = 0;
    qint64 progress = 0;
    bool included = true;
};

struct SeedTorrent {
    QString name;
    QString state = QStringLiteral("live"); // "live", "paused", "initializing", "error"
    bool finished = false;
    qint64 total = 0;
    qint64 progress = 0;
    qint64 uploaded = 0;
    qint64 downloadBps = 0;
    qint64 uploadBps = 0;
    int peers = 0;
    int seeders = 0;
    // Peers seen; as many as connected unless set.
    std::optional<int> seen;
    QString eta;
    QString error;
    bool hasHash = true;
    // The info hash; seedHash(position) unless set.
    QString hash;
    // The piece count the list reports; none unless set.
    std::optional<qint64> pieces;
    QList<SeedFile> files;
};

// What the engine's session totals report; each left unset is summed from the torrents (speeds of the
// live ones), or 12 connected peers and no seeders.
struct SeedTotals {
    std::optional<qint64> fetched;
    std::optional<qint64> uploaded;
    std::optional<qint64> downloadBps;
    std::optional<qint64> uploadBps;
    std::optional<int> livePeers;
    std::optional<int> liveSeeders;
};

inline QString seedHash(int index)
{
    return QStringLiteral("%1").arg(index + 1, 40, 16, QLatin1Char('0')).replace(0, 4, QStringLiteral("fe11"));
}

// The download folder the seeded torrents report.
inline QString seededOutputFolder()
{
    return QStringLiteral("/home/user/Downloads/Fernwake");
}

// A scripted engine serving `torrents` as engine ids 1…n; actions (pause, start, forget, delete, file
// choices) answer at once and change nothing unless a test changes the list with update().
class SeededEngine {
public:
    explicit SeededEngine(
        QList<SeedTorrent> torrents, SeedTotals totals = {}, QString outputFolder = seededOutputFolder())
        : m_engine(m_folder.path() + QStringLiteral("/engine"))
        , m_torrents(std::move(torrents))
        , m_totals(totals)
        , m_outputFolder(std::move(outputFolder))
    {
        m_engine.on("GET", "/torrents", [this](const HttpRequest&, HttpResponse& res) {
            std::lock_guard guard(m_lock);
            QJsonArray list;
            for (int i = 0; i < m_torrents.size(); ++i) {
                const SeedTorrent& t = m_torrents[i];
                QJsonObject entry{{"id", i + 1}, {"name", t.name}, {"output_folder", m_outputFolder}};
                if (t.hasHash)
                    entry.insert("info_hash", hashOf(i));
                if (t.pieces)
                    entry.insert("total_pieces", *t.pieces);
                list.append(entry);
            }
            reply(res, QJsonObject{{"torrents", list}});
        });
        m_engine.on("GET", "/torrents/[0-9]+", [this](const HttpRequest& req, HttpResponse& res) {
            std::lock_guard guard(m_lock);
            const int index = indexOf(req.path);
            if (index < 0)
                return;
            const SeedTorrent& t = m_torrents[index];
            QJsonArray files;
            for (const SeedFile& f : t.files)
                files.append(
                    QJsonObject{{"name", f.path}, {"components", QJsonArray::fromStringList(f.path.split('/'))},
                        {"length", f.length}, {"included", f.included}});
            QJsonObject detail{{"name", t.name}, {"output_folder", m_outputFolder}, {"files", files}};
            if (t.hasHash)
                detail.insert("info_hash", hashOf(index));
            reply(res, detail);
        });
        m_engine.on("GET", "/torrents/[0-9]+/stats/v1", [this](const HttpRequest& req, HttpResponse& res) {
            std::lock_guard guard(m_lock);
            const int index = indexOf(req.path);
            if (index < 0)
                return;
            const SeedTorrent& t = m_torrents[index];
            QJsonArray fileProgress;
            for (const SeedFile& f : t.files)
                fileProgress.append(f.progress);
            QJsonObject stats{{"state", t.state}, {"finished", t.finished}, {"total_bytes", t.total},
                {"progress_bytes", t.progress}, {"uploaded_bytes", t.uploaded}, {"file_progress", fileProgress}};
            if (!t.error.isEmpty())
                stats.insert("error", t.error);
            if (t.state == QStringLiteral("live")) {
                QJsonObject live{{"download_speed", speed(t.downloadBps)}, {"upload_speed", speed(t.uploadBps)},
                    {"snapshot",
                        QJsonObject{{"peer_stats",
                            QJsonObject{
                                {"live", t.peers}, {"live_seeders", t.seeders}, {"seen", t.seen.value_or(t.peers)}}}}}};
                if (!t.eta.isEmpty())
                    live.insert("time_remaining", QJsonObject{{"human_readable", t.eta}});
                stats.insert("live", live);
            }
            reply(res, stats);
        });
        m_engine.on("GET", "/stats", [this](const HttpRequest&, HttpResponse& res) {
            std::lock_guard guard(m_lock);
            qint64 down = 0, up = 0, fetched = 0, uploaded = 0;
            for (const SeedTorrent& t : m_torrents) {
                down += t.state == QStringLiteral("live") ? t.downloadBps : 0;
                up += t.state == QStringLiteral("live") ? t.uploadBps : 0;
                fetched += t.progress;
                uploaded += t.uploaded;
            }
            QJsonObject peers{{"live", m_totals.livePeers.value_or(12)}, {"seen", 40}};
            if (m_totals.liveSeeders)
                peers.insert("live_seeders", *m_totals.liveSeeders);
            reply(res,
                QJsonObject{{"counters",
                                QJsonObject{{"fetched_bytes", m_totals.fetched.value_or(fetched)},
                                    {"uploaded_bytes", m_totals.uploaded.value_or(uploaded)}}},
                    {"download_speed", speed(m_totals.downloadBps.value_or(down))},
                    {"upload_speed", speed(m_totals.uploadBps.value_or(up))}, {"peers", peers}});
        });
        for (const char* action : {"pause", "start", "forget", "delete", "update_only_files"}) {
            m_engine.on("POST", std::string("/torrents/[0-9]+/") + action,
                [](const HttpRequest&, HttpResponse& res) { res.set_content("{}", "application/json"); });
        }
    }

    // The handlers read the list below: no request may still be served once it is gone.
    ~SeededEngine() { m_engine.stop(); }
    SeededEngine(const SeededEngine&) = delete;
    SeededEngine& operator=(const SeededEngine&) = delete;

    // The folder holding the engine's files.
    QString folder() const { return m_folder.path(); }
    QString binaryPath() const { return m_engine.binaryPath(); }
    QString outputFolder() const { return m_outputFolder; }
    ScriptedEngine& scripted() { return m_engine; }
    void update(const std::function<void(QList<SeedTorrent>&)>& change)
    {
        std::lock_guard guard(m_lock);
        change(m_torrents);
    }

private:
    static QJsonObject speed(qint64 bytesPerSecond)
    {
        return QJsonObject{{"mbps", static_cast<double>(bytesPerSecond) * 8.0 / 1000000.0}};
    }
    static void reply(HttpResponse& res, const QJsonObject& body)
    {
        res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    }
    QString hashOf(int index) const
    {
        return m_torrents[index].hash.isEmpty() ? seedHash(index) : m_torrents[index].hash;
    }
    int indexOf(const std::string& path) const
    {
        const int id = std::atoi(path.c_str() + std::string("/torrents/").size());
        return id >= 1 && id <= m_torrents.size() ? id - 1 : -1;
    }

    QTemporaryDir m_folder;
    ScriptedEngine m_engine;
    std::mutex m_lock;
    QList<SeedTorrent> m_torrents;
    SeedTotals m_totals;
    QString m_outputFolder;
};

// A controller over a seeded engine, made by the shared harness: the system clock (the poll loop runs),
// a wired interface and a WireGuard tunnel, fixed telemetry, and no update server (the launch check
// fails at once on a closed loopback port and stays silent).
class SeededSession {
public:
    explicit SeededSession(QList<SeedTorrent> torrents, SeedTotals totals = {})
        : engine(std::move(torrents), totals)
    {
        harness.clock.reset();
        harness.interfaces = interfaces();
        harness.engineBinary = engine.binaryPath();
        harness.manifestEndpoints = {QUrl(QStringLiteral("http://127.0.0.1:9/api/health"))};
        EngineConfiguration config;
        config.defaultDownloadFolder = engine.outputFolder();
        config.enableDHT = false;
        config.enableUPnP = false;
        harness.storeConfig(config);
    }

    // Starts the controller; `adjust` may change its parts last.
    AppState& start(std::function<void(AppStateServices&)> adjust = {})
    {
        harness.customize = [adjust = std::move(adjust)](AppStateServices& services) {
            services.residentMemoryMB = [] { return 46.0; };
            services.processMemoryMB = [](std::optional<qint32>) { return 21.0; };
            if (adjust)
                adjust(services);
        };
        return harness.start(ControllerHarness::Engine::real);
    }
    AppState& state() { return *harness.state; }

    // Whether the engine answers and the controller lists `count` transfers, the condition to wait for
    // (with waitUntil) before a picture or a measurement. Waiting for the engine also lets its launch
    // finish before anything is torn down: the engine manager must not be destroyed while a launch of
    // its is still under way.
    static bool listsTransfers(const AppState& state, int count)
    {
        return state.globalStats().isDaemonOnline && state.transfers().size() == count;
    }
    bool listsTransfers(int count) const { return harness.state && listsTransfers(*harness.state, count); }

    // The machine as the pictures show it: a wired interface and a WireGuard tunnel.
    static QList<NetworkInterfaceOption> interfaces()
    {
        return {{QStringLiteral("eth0"), QStringLiteral("192.168.1.24"), QStringLiteral("192.168.1.24"), false},
            {QStringLiteral("wg0"), QStringLiteral("10.64.0.2"), QStringLiteral("10.64.0.2"), true}};
    }

    // The engine goes after the controller that asks it.
    SeededEngine engine;
    ControllerHarness harness;
};

// Names and figures that read like a real list: episodes, films, archives and distributions in every phase.
inline QList<SeedTorrent> sampleTorrents(int count)
{
    static const char* names[] = {
        "Orbital.Drift.S02E05.1080p.WEB-DL.DDP5.1.H.264-NTb",
        "The.Quiet.Harbour.2021.2160p.BluRay.x265.10bit.HDR-GRP",
        "debian-12.5.0-amd64-DVD-1.iso",
        "[SubsPlease] Starlight Courier - 07 (1080p) [A1B2C3D4].mkv",
        "Big.Buck.Bunny.2008.720p.BluRay.x264",
        "Field.Recordings.Vol.3.FLAC",
        "Night.Market.Chronicles.S01E11.720p.HDTV.x264-SVA",
        "archlinux-2024.06.01-x86_64.iso",
        "Sintel.2010.1080p.WEBRip.AAC",
        "Lecture.Series.Quantum.Computing.Complete",
    };
    QList<SeedTorrent> list;
    constexpr qint64 MiB = qint64(1024) * 1024;
    for (int i = 0; i < count; ++i) {
        SeedTorrent t;
        t.name = QString::fromLatin1(names[i % 10]);
        if (i >= 10)
            t.name = t.name.replace(QStringLiteral("S0"), QStringLiteral("S%1").arg(i / 10 % 9 + 1))
                + QStringLiteral(".") + QString::number(i);
        t.total = (700 + (i * 37) % 3400) * MiB;
        const QString path = t.name.contains(QStringLiteral(".iso")) ? t.name : t.name + QStringLiteral(".mkv");
        switch (i % 6) {
        case 0:
            t.progress = t.total * ((i * 13) % 97) / 100;
            t.downloadBps = (300 + (i * 71) % 4000) * 1024;
            t.uploadBps = (20 + (i * 7) % 300) * 1024;
            t.peers = 3 + i % 20;
            t.seeders = 1 + i % 7;
            t.eta = QStringLiteral("%1m %2s").arg(2 + i % 40).arg(i % 60);
            break;
        case 1:
            t.finished = true;
            t.progress = t.total;
            t.uploaded = t.total * (i % 3 + 1) / 2;
            t.uploadBps = (40 + (i * 11) % 900) * 1024;
            t.peers = 1 + i % 9;
            break;
        case 2:
            t.state = QStringLiteral("paused");
            t.progress = t.total * ((i * 7) % 90) / 100;
            break;
        case 3:
            t.state = QStringLiteral("paused");
            t.finished = true;
            t.progress = t.total;
            t.uploaded = t.total / 4;
            break;
        case 4:
            t.state = QStringLiteral("initializing");
            t.total = 0;
            break;
        case 5:
            t.state = QStringLiteral("error");
            t.error = QStringLiteral("Disk full: could not write piece 412");
            t.progress = t.total / 3;
            break;
        }
        if (t.total > 0)
            t.files = {SeedFile{path, t.total, t.progress, true}};
        list.append(t);
    }
    return list;
}

// A lifelike session for the window's and the settings' pictures and the window's benchmark: six
// transfers in every phase (downloading, seeding, paused, completed, connecting) with speeds and a
// ratio, one file each.
inline QList<SeedTorrent> lifelikeTorrents()
{
    constexpr qint64 MB = qint64(1024) * 1024;
    // A rate in MiB/s as the engine's texts state it (to the hundredth), in bytes per second.
    const auto rate = [](double mibps) { return static_cast<qint64>(mibps * 1048576.0); };
    // Not the seedHash() series: these are the hashes the pictures were first taken with.
    const auto hash = [](int index) {
        static const char* digits = "0123456789abcdef";
        QString text;
        for (int i = 0; i < 40; ++i)
            text += QLatin1Char(digits[(index * 7 + i * 3) % 16]);
        return text;
    };
    struct Row {
        const char* name;
        const char* state;
        qint64 total, progress, uploaded;
        double down, up;
        int peers, seeders;
    };
    const Row rows[] = {
        {"The.Expanse.S06E03.1080p.WEB.H264-GLHF.mkv", "live", 2300 * MB, 966 * MB, 120 * MB, 3.4, 0.4, 18, 6},
        {"Severance.S02E01.2160p.ATVP.WEB-DL.DDP5.1.HEVC-FLUX.mkv", "live", 7800 * MB, 6786 * MB, 900 * MB, 1.2, 0.2, 9,
            4},
        {"ubuntu-24.04.1-desktop-amd64.iso", "live", 5900 * MB, 5900 * MB, 11800 * MB, 0, 2.1, 23, 0},
        {"[SubsPlease] Frieren - 12 (1080p) [Dual-Audio].mkv", "paused", 1400 * MB, 882 * MB, 40 * MB, 0, 0, 0, 0},
        {"Big.Buck.Bunny.2008.1080p.BluRay.x264.mkv", "paused", 690 * MB, 690 * MB, 520 * MB, 0, 0, 0, 0},
        {"Night of the Living Dead (1968)", "initializing", 0, 0, 0, 0, 0, 0, 0},
    };
    QList<SeedTorrent> list;
    int index = 0;
    for (const Row& row : rows) {
        SeedTorrent t;
        t.name = QString::fromUtf8(row.name);
        t.state = QString::fromLatin1(row.state);
        t.total = row.total;
        t.progress = row.progress;
        t.uploaded = row.uploaded;
        t.finished = row.total > 0 && row.progress == row.total;
        t.downloadBps = rate(row.down);
        t.uploadBps = rate(row.up);
        t.peers = row.peers;
        t.seeders = row.seeders;
        t.seen = row.peers * 4;
        t.eta = row.down > 0 ? QStringLiteral("5m 0s") : QString();
        t.hash = hash(index++);
        t.pieces = row.total / 262144;
        if (row.total > 0)
            t.files = {SeedFile{t.name, row.total, row.progress, true}};
        list.append(t);
    }
    return list;
}

// The session totals the lifelike session's pictures show.
inline SeedTotals lifelikeTotals()
{
    return {.fetched = qint64(9) << 30,
        .uploaded = qint64(13) << 30,
        .uploadBps = 2831155,
        .livePeers = 50,
        .liveSeeders = 10};
}

} // namespace fernwake::testing

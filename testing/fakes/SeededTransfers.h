/*
 * Answers the engine's HTTP routes from one in-memory list of torrents and assembles an AppState
 * that is pointed at that engine. A caller writes the list by hand or takes it from
 * sampleTorrents(), hands it to SeededTransfers, calls makeAppState() and waits until
 * listsTransfers() holds. Each GET builds its JSON afresh from the list under one mutex, so a
 * change made through update() shows in the next reply. A torrent's position in the list decides
 * both its id and its info hash. The SeededTransfers object must outlive the controllers it makes,
 * because their store and session paths lie in its temporary folder.
 */
#pragma once

// A controller in a chosen state for the transfers screen's pictures and benchmarks: a real AppState
// whose engine is a scripted stand-in (ScriptedEngine) serving a fixed list of torrents, every other part
// on this machine only (a store in a temporary folder, recording platform calls, fixed telemetry, no
// update server). The controller's own poll loop fetches the list, so the screen shows real snapshots.

#include "fakes/ScriptedEngine.h"
#include "harness/Wait.h"

#include "state/AppState.h"
#include "state/RecordingPlatformCalls.h"
#include "state/UserDefaultsStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <memory>
#include <mutex>

namespace fernwake::testing {

struct SeedFile {
    QString path;
    qint64 length = 0;
    qint64 progress = 0;
    bool included = true;
};

// The figures are served as given and not checked against each other: finished, progress and the
// files' own progress must be set to agree by whoever fills this in. Speeds, peers, seeders and
// eta reach a torrent's stats only while state is "live".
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
    QString eta;
    QString error;
    // When false, info_hash is left out of both the list and the detail reply, rather than sent
    // empty.
    bool hasHash = true;
    QList<SeedFile> files;
};

inline QString seedHash(int index)
{
    // Writes index + 1 as 40 hex digits padded with zeros, then overwrites the first four with
    // fe11. Index 0 gives fe11, 35 zeros and 1; index 9 ends in a. The length stays 40 and each
    // position gets its own hash.
    return QStringLiteral("%1").arg(index + 1, 40, 16, QLatin1Char('0')).replace(0, 4, QStringLiteral("fe11"));
}

class SeededTransfers {
public:
    // The folder holding the engine's, the store's and the downloads' files.
    QString folder() const { return m_folder.path(); }

    explicit SeededTransfers(QList<SeedTorrent> torrents)
        : m_engine(m_folder.path() + QStringLiteral("/engine"))
        , m_torrents(std::move(torrents))
    {
        m_engine.on("GET", "/torrents", [this](const HttpRequest&, HttpResponse& res) {
            // Every handler that reads the list holds this lock for its whole reply, so update()
            // cannot change the torrents halfway through one.
            std::lock_guard guard(m_lock);
            QJsonArray list;
            for (int i = 0; i < m_torrents.size(); ++i) {
                // Ids start at 1, and indexOf() undoes this offset for the routes that name a
                // torrent.
                QJsonObject entry{{"id", i + 1}, {"name", m_torrents[i].name}, {"output_folder", outputFolder()}};
                if (m_torrents[i].hasHash)
                    entry.insert("info_hash", seedHash(i));
                list.append(entry);
            }
            res.set_content(QJsonDocument(QJsonObject{{"torrents", list}}).toJson(QJsonDocument::Compact).toStdString(),
                "application/json");
        });
        m_engine.on("GET", "/torrents/[0-9]+", [this](const HttpRequest& req, HttpResponse& res) {
            std::lock_guard guard(m_lock);
            const int index = indexOf(req.path);
            // An id outside the list leaves the response without a body from here.
            if (index < 0)
                return;
            const SeedTorrent& t = m_torrents[index];
            QJsonArray files;
            // A path is also sent split at its slashes: "Season 1/E01.mkv" becomes the components
            // "Season 1" and "E01.mkv".
            for (const SeedFile& f : t.files)
                files.append(
                    QJsonObject{{"name", f.path}, {"components", QJsonArray::fromStringList(f.path.split('/'))},
                        {"length", f.length}, {"included", f.included}});
            QJsonObject detail{{"name", t.name}, {"output_folder", outputFolder()}, {"files", files}};
            if (t.hasHash)
                detail.insert("info_hash", seedHash(index));
            res.set_content(QJsonDocument(detail).toJson(QJsonDocument::Compact).toStdString(), "application/json");
        });
        m_engine.on("GET", "/torrents/[0-9]+/stats/v1", [this](const HttpRequest& req, HttpResponse& res) {
            std::lock_guard guard(m_lock);
            const int index = indexOf(req.path);
            if (index < 0)
                return;
            const SeedTorrent& t = m_torrents[index];
            QJsonArray fileProgress;
            // One number per file, in the same order as the files of the detail reply; the entries
            // carry no name, so position is all that links the two.
            for (const SeedFile& f : t.files)
                fileProgress.append(f.progress);
            QJsonObject stats{{"state", t.state}, {"finished", t.finished}, {"total_bytes", t.total},
                {"progress_bytes", t.progress}, {"uploaded_bytes", t.uploaded}, {"file_progress", fileProgress}};
            if (!t.error.isEmpty())
                stats.insert("error", t.error);
            // Other states get no live object at all, so a paused torrent with a downloadBps set
            // still reports no speed.
            if (t.state == QStringLiteral("live")) {
                QJsonObject live{{"download_speed", speed(t.downloadBps)}, {"upload_speed", speed(t.uploadBps)},
                    {"snapshot",
                        QJsonObject{{"peer_stats",
                            QJsonObject{{"live", t.peers}, {"live_seeders", t.seeders}, {"seen", t.peers}}}}}};
                if (!t.eta.isEmpty())
                    live.insert("time_remaining", QJsonObject{{"human_readable", t.eta}});
                stats.insert("live", live);
            }
            res.set_content(QJsonDocument(stats).toJson(QJsonDocument::Compact).toStdString(), "application/json");
        });
        m_engine.on("GET", "/stats", [this](const HttpRequest&, HttpResponse& res) {
            std::lock_guard guard(m_lock);
            qint64 down = 0, up = 0, fetched = 0, uploaded = 0;
            // Speeds are summed over live torrents only, to agree with the per-torrent stats,
            // while the byte counters take in every torrent. The peer numbers below are fixed and
            // do not follow the torrents' own peers.
            for (const SeedTorrent& t : m_torrents) {
                down += t.state == QStringLiteral("live") ? t.downloadBps : 0;
                up += t.state == QStringLiteral("live") ? t.uploadBps : 0;
                fetched += t.progress;
                uploaded += t.uploaded;
            }
            const QJsonObject stats{{"counters", QJsonObject{{"fetched_bytes", fetched}, {"uploaded_bytes", uploaded}}},
                {"download_speed", speed(down)}, {"upload_speed", speed(up)},
                {"peers", QJsonObject{{"live", 12}, {"seen", 40}}}};
            res.set_content(QJsonDocument(stats).toJson(QJsonDocument::Compact).toStdString(), "application/json");
        });
        // These actions reply with an empty object without looking at the id or the list. A
        // torrent stays "live" after a pause request until update() changes it.
        for (const char* action : {"pause", "start", "forget", "delete", "update_only_files"}) {
            m_engine.on("POST", std::string("/torrents/[0-9]+/") + action,
                [](const HttpRequest&, HttpResponse& res) { res.set_content("{}", "application/json"); });
        }
    }

    // A controller over the scripted engine. `sleeping`/interfaces are left as the controller finds them.
    std::unique_ptr<AppState> makeAppState(std::function<void(AppStateServices&)> adjust = {})
    {
        // Controllers made from the same object share the session folder and defaults.json, so a
        // later one can meet what an earlier one stored.
        AppStateServices services;
        const QString binary = m_engine.binaryPath();
        RqbitDaemonManager::Options options;
        options.persistenceDirectory = m_folder.path() + QStringLiteral("/session");
        // The same interface list goes to the engine manager here and to the controller below, so
        // both see one machine.
        options.interfaceProvider = [] { return interfaces(); };
        options.binaryLocator = [binary] { return std::optional<QString>(binary); };
        services.daemon = std::make_unique<RqbitDaemonManager>(options);
        services.defaults = std::make_shared<UserDefaultsStore>(m_folder.path() + QStringLiteral("/defaults.json"));
        // The configuration is put in the store before AppState is constructed. Its download
        // folder is the one the torrents report.
        EngineConfiguration config;
        config.defaultDownloadFolder = outputFolder();
        config.enableDHT = false;
        config.enableUPnP = false;
        services.defaults->setData(
            QString::fromLatin1(AppStateKeys::engineConfig), QJsonDocument(config.toJson()).toJson());
        services.platform = std::make_shared<RecordingPlatformCalls>();
        services.interfaceProvider = [] { return interfaces(); };
        services.powerStateReader = [] { return PowerState{}; };
        services.residentMemoryMB = [] { return 46.0; };
        services.processMemoryMB = [](std::optional<qint32>) { return 21.0; };
        // No update server: the launch check fails at once on a closed loopback port and stays silent.
        services.manifestEndpoints = {QUrl(QStringLiteral("http://127.0.0.1:9/api/health"))};
        // Runs after all the defaults, so the caller's replacements win, and before services is
        // moved away. The test is needed because calling an empty std::function throws.
        if (adjust)
            adjust(services);
        return std::make_unique<AppState>(std::move(services));
    }

    // Whether the engine answers and the controller lists `count` transfers, the condition to wait for
    // (with waitUntil) before a picture or a measurement. Waiting for the engine also lets its launch
    // finish before anything is torn down: the engine manager must not be destroyed while a launch of
    // its is still under way.
    static bool listsTransfers(const AppState& state, int count)
    {
        // The size must match exactly. The online check matters most for a count of 0, which an
        // empty list could meet before the engine has answered.
        return state.globalStats().isDaemonOnline && state.transfers().size() == count;
    }

    // The machine as the pictures show it: a wired interface and a WireGuard tunnel.
    static QList<NetworkInterfaceOption> interfaces()
    {
        return {{QStringLiteral("eth0"), QStringLiteral("192.168.1.24"), QStringLiteral("192.168.1.24"), false},
            {QStringLiteral("wg0"), QStringLiteral("10.64.0.2"), QStringLiteral("10.64.0.2"), true}};
    }

    // A fixed path, so pictures do not show the random name of the temporary folder; nothing here
    // creates it.
    QString outputFolder() const { return QStringLiteral("/home/user/Downloads/Fernwake"); }
    ScriptedEngine& engine() { return m_engine; }
    // Runs the change with the lock held. The callback must not call update() again or wait for a
    // reply that reads the list, or it will block forever. Ids and hashes follow position:
    // appending keeps the existing ones, while removing the first of three torrents turns ids 2
    // and 3 into 1 and 2.
    void update(const std::function<void(QList<SeedTorrent>&)>& change)
    {
        std::lock_guard guard(m_lock);
        change(m_torrents);
    }

private:
    static QJsonObject speed(qint64 bytesPerSecond)
    {
        // Converts bytes to millions of bits per second: 1250000 gives 10.0.
        return QJsonObject{{"mbps", static_cast<double>(bytesPerSecond) * 8.0 / 1000000.0}};
    }
    int indexOf(const std::string& path) const
    {
        // atoi stops at the first character that is not a digit, so "/torrents/3/stats/v1" gives
        // id 3 and index 2. The path must begin with "/torrents/", since that many characters are
        // skipped unchecked.
        const int id = std::atoi(path.c_str() + std::string("/torrents/").size());
        return id >= 1 && id <= m_torrents.size() ? id - 1 : -1;
    }

    // Declared before the engine because the engine's constructor argument is a path inside this
    // folder, and members are built in declaration order.
    QTemporaryDir m_folder;
    ScriptedEngine m_engine;
    std::mutex m_lock;
    QList<SeedTorrent> m_torrents;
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
    // Being 64-bit, it widens the products below; the largest total, 4099 MiB, would not fit in 32
    // bits.
    constexpr qint64 MiB = 1024 * 1024;
    for (int i = 0; i < count; ++i) {
        SeedTorrent t;
        t.name = QString::fromLatin1(names[i % 10]);
        // From the eleventh entry on the names repeat, so the index is appended to keep them
        // distinct. Where a name contains "S0" the season changes too: entry 10 turns S02E05 into
        // S22E05 and ends in ".10".
        if (i >= 10)
            t.name = t.name.replace(QStringLiteral("S0"), QStringLiteral("S%1").arg(i / 10 % 9 + 1))
                + QStringLiteral(".") + QString::number(i);
        t.total = (700 + (i * 37) % 3400) * MiB;
        // Looks for ".iso" anywhere, since an appended index can follow it, as in
        // "debian-12.5.0-amd64-DVD-1.iso.12".
        const QString path = t.name.contains(QStringLiteral(".iso")) ? t.name : t.name + QStringLiteral(".mkv");
        // The phase repeats every six entries and the name every ten, so a name returns in another
        // phase until entry 30. A count below six leaves some phases out.
        switch (i % 6) {
        case 0:
            // The percentage runs from 0 to 96, so a downloading entry is never complete. Entry 6
            // has 922 MiB and 6 * 13 = 78 percent of it.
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
            // Clears the size computed above, which also keeps the entry without files through the
            // check after the switch.
            t.total = 0;
            break;
        case 5:
            t.state = QStringLiteral("error");
            t.error = QStringLiteral("Disk full: could not write piece 412");
            t.progress = t.total / 3;
            break;
        }
        // The single file carries the torrent's own size and progress, so the two levels agree.
        if (t.total > 0)
            t.files = {SeedFile{path, t.total, t.progress, true}};
        list.append(t);
    }
    return list;
}

} // namespace fernwake::testing

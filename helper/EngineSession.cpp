#include "Engine.h"

#include "AtomicFile.h"
#include "Log.h"
#include "Magnet.h"
#include "Network.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/bdecode.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <algorithm>
#include <climits>

// The engine's session: libtorrent's settings, the start-up with its listeners, the restore of the saved
// transfers and the stop.
namespace rqbit {

lt::settings_pack Engine::buildSettings()
{
    lt::settings_pack s;
    const auto& o = m_options;
    // Tracker alerts (errors included) are only ever logged. Thousands of magnets retrying their trackers
    // post tens of thousands of them a minute, and the alert queues keep the room the busiest burst took.
    // The alerts the engine acts on are all of the status or storage kind too.
    auto alerts = lt::alert_category::status | lt::alert_category::storage | lt::alert_category::ip_block
        | lt::alert_category::piece_progress | lt::alert_category::connect;
    if (logEnabled(LogLevel::Warn))
        alerts |= lt::alert_category::error | lt::alert_category::tracker;
    s.set_int(lt::settings_pack::alert_mask, int(alerts));
    s.set_int(lt::settings_pack::alert_queue_size, 100000);
    s.set_bool(lt::settings_pack::listen_system_port_fallback, false);
    s.set_int(lt::settings_pack::max_retry_port_bind, 0);
    const std::string port = std::to_string(o.listenPort);
    std::string listen;
    std::string outgoing;
    auto bracket = [](const std::string& ip) { return ip.find(':') != std::string::npos ? "[" + ip + "]" : ip; };
    // A wildcard listen address would open a listener on every interface's addresses, around the device.
    lt::error_code ipError;
    const bool wildcardIp = !o.listenIp.empty() && lt::make_address(o.listenIp, ipError).is_unspecified() && !ipError;
    if (!o.listenIp.empty() && !(wildcardIp && !o.bindDevice.empty())) {
        listen = bracket(o.listenIp) + ":" + port;
        // libtorrent leaves the socket to a SOCKS proxy unbound, yet drops every peer connection whose
        // local address is not an outgoing interface, so behind a proxy the listen address would refuse
        // every peer (and peers see the proxy's address anyway). A bind device stays the outgoing interface.
        outgoing = !o.bindDevice.empty() ? o.bindDevice : o.socksUrl.empty() ? o.listenIp : std::string();
    } else if (!o.bindDevice.empty()) {
        listen = o.bindDevice + ":" + port;
        outgoing = o.bindDevice;
    } else if (o.ipv4Only) {
        listen = "0.0.0.0:" + port;
    } else {
        listen = "0.0.0.0:" + port + ",[::]:" + port;
    }
    s.set_str(lt::settings_pack::listen_interfaces, listen);
    s.set_str(lt::settings_pack::outgoing_interfaces, outgoing);
    s.set_bool(lt::settings_pack::enable_dht, !o.disableDht);
    s.set_bool(lt::settings_pack::enable_lsd, !o.disableLsd);
    s.set_bool(lt::settings_pack::enable_upnp, !o.disableUpnp);
    s.set_bool(lt::settings_pack::enable_natpmp, !o.disableUpnp);
    s.set_bool(lt::settings_pack::enable_outgoing_utp, o.enableUtp);
    s.set_bool(lt::settings_pack::enable_incoming_utp, o.enableUtp);
    auto clampRate = [](std::optional<uint32_t> r) { return !r || *r > uint32_t(INT_MAX) ? 0 : int(*r); };
    s.set_int(lt::settings_pack::download_rate_limit, clampRate(o.rateDownload));
    s.set_int(lt::settings_pack::upload_rate_limit, clampRate(o.rateUpload));
    // Every live transfer is active; auto-management only queues the initial checks.
    s.set_int(lt::settings_pack::active_downloads, -1);
    s.set_int(lt::settings_pack::active_seeds, -1);
    s.set_int(lt::settings_pack::active_limit, -1);
    s.set_int(lt::settings_pack::active_checking, o.concurrentInitLimit);
    s.set_bool(lt::settings_pack::dont_count_slow_torrents, false);
    s.set_int(lt::settings_pack::aio_threads, std::max(2, o.maxBlockingThreads));
    s.set_int(lt::settings_pack::hashing_threads, std::max(1, std::min(o.workerThreads > 0 ? o.workerThreads : 2, 8)));
    // A resumed transfer should find the peers it dropped at pause without a minute's wait.
    s.set_int(lt::settings_pack::min_reconnect_time, 5);
    s.set_str(lt::settings_pack::user_agent, "rqbit/9.0");
    s.set_str(lt::settings_pack::peer_fingerprint, "-RQ9000-");
    if (!o.socksUrl.empty()) {
        auto proxy = parseSocksUrl(o.socksUrl);
        if (!proxy)
            throw StartupError("invalid --socks-url: expected socks5://[user:pass@]host:port");
        s.set_int(lt::settings_pack::proxy_type,
            proxy->user.empty() ? lt::settings_pack::socks5 : lt::settings_pack::socks5_pw);
        s.set_str(lt::settings_pack::proxy_hostname, proxy->host);
        s.set_int(lt::settings_pack::proxy_port, proxy->port);
        s.set_str(lt::settings_pack::proxy_username, proxy->user);
        s.set_str(lt::settings_pack::proxy_password, proxy->password);
        s.set_bool(lt::settings_pack::proxy_peer_connections, true);
        s.set_bool(lt::settings_pack::proxy_tracker_connections, true);
        s.set_bool(lt::settings_pack::proxy_hostnames, true);
    }
    return s;
}

void Engine::setIpFilter(const lt::ip_filter& filter)
{
    if (m_session)
        m_session->set_ip_filter(filter);
}

void Engine::loadDefaultTrackers()
{
    if (m_options.trackersFilename.empty())
        return;
    auto text = readWholeFile(m_options.trackersFilename, 16 << 20);
    if (!text) {
        RQ_LOG(LogLevel::Warn, "could not read trackers file " + m_options.trackersFilename);
        return;
    }
    size_t start = 0;
    while (start < text->size()) {
        size_t nl = text->find('\n', start);
        std::string line = trimAscii(text->substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        start = nl == std::string::npos ? text->size() : nl + 1;
        auto scheme = line.find("://");
        if (line.empty() || scheme == std::string::npos || scheme == 0 || scheme + 3 >= line.size())
            continue;
        bool ok = true;
        for (size_t i = 0; i < scheme; ++i)
            if (!std::isalnum(static_cast<unsigned char>(line[i])) && line[i] != '+' && line[i] != '-'
                && line[i] != '.')
                ok = false;
        if (ok && std::find(m_defaultTrackers.begin(), m_defaultTrackers.end(), line) == m_defaultTrackers.end())
            m_defaultTrackers.push_back(line);
    }
}

void Engine::start(const lt::ip_filter* blocklist)
{
    lt::settings_pack settings = buildSettings();
    loadDefaultTrackers();
    m_allDefaultTrackers = std::make_shared<const std::vector<std::string>>(m_defaultTrackers);

    lt::session_params params(std::move(settings));
    if (!m_options.disableDhtPersistence && !m_options.disableDht) {
        if (auto dht = readWholeFile(m_options.persistenceLocation + "/dht.dat", 16 << 20)) {
            lt::error_code ec;
            auto node = lt::bdecode(*dht, ec);
            if (!ec) {
                auto restored = lt::read_session_params(node, lt::session::save_dht_state);
                params.dht_state = std::move(restored.dht_state);
            }
        }
    }
    m_session = std::make_unique<lt::session>(std::move(params));
    m_alerts = std::make_unique<AlertPump>(*m_session, *this);
    if (blocklist)
        m_session->set_ip_filter(*blocklist);

    // Local peers count against the limits like everyone else.
    lt::ip_filter classes;
    const auto global = 1u << static_cast<std::uint32_t>(lt::session::global_peer_class_id);
    classes.add_rule(lt::make_address("0.0.0.0"), lt::make_address("255.255.255.255"), global);
    classes.add_rule(lt::make_address("::"), lt::make_address("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"), global);
    m_session->set_peer_class_filter(classes);

    // Wait for the TCP peer listener(s). Behind a SOCKS proxy libtorrent opens no TCP listener at all, only
    // the UDP socket it relays through the proxy; that socket is the one to wait for then.
    const bool proxied = !m_options.socksUrl.empty();
    size_t expected = 1;
    const std::string listenInterfaces = m_session->get_settings().get_str(lt::settings_pack::listen_interfaces);
    for (char c : listenInterfaces)
        if (c == ',' && !proxied)
            ++expected;
    size_t tcpResults = 0, tcpOk = 0;
    std::string fatal;
    auto deadline = Clock::now() + std::chrono::seconds(3);
    std::vector<lt::alert*> alerts;
    while (tcpResults < expected && Clock::now() < deadline) {
        m_session->wait_for_alert(std::chrono::milliseconds(50));
        m_session->pop_alerts(&alerts);
        for (lt::alert* a : alerts) {
            if (auto* ok = lt::alert_cast<lt::listen_succeeded_alert>(a)) {
                RQ_LOG(LogLevel::Info, ok->message());
                if (ok->socket_type == lt::socket_type_t::tcp || proxied) {
                    ++tcpResults;
                    ++tcpOk;
                }
            } else if (auto* bad = lt::alert_cast<lt::listen_failed_alert>(a)) {
                if (bad->socket_type == lt::socket_type_t::tcp) {
                    ++tcpResults;
                    const bool v6Wildcard =
                        bad->address.is_v6() && m_options.listenIp.empty() && m_options.bindDevice.empty();
                    if (v6Wildcard)
                        RQ_LOG(LogLevel::Warn, bad->message());
                    else
                        fatal = bad->message();
                } else {
                    RQ_LOG(LogLevel::Warn, bad->message());
                }
            } else {
                m_alerts->dispatch(a);
            }
        }
    }
    if (!fatal.empty())
        throw StartupError("cannot listen for peers: " + fatal);
    if (tcpOk == 0)
        throw StartupError("cannot listen for peers: no TCP listener came up");

    std::vector<SavedTransfer> saved = m_store.load();
    restoreSession(saved);
    {
        // Entries that could not be restored leave the saved state too.
        std::lock_guard lock(m_mutex);
        for (const auto& entry : saved)
            if (!m_registry.hasId(entry.id))
                m_unsaved.insert(entry.id);
    }
    m_saver.start(std::move(saved));
    // What the start-up allocated and freed is given back once it settles.
    {
        std::lock_guard lock(m_mutex);
        m_lastChange = Clock::now();
        m_releaseDue = true;
    }
    m_alerts->start();
}

void Engine::shutdown(std::chrono::milliseconds budget)
{
    if (!m_session || m_stopping.exchange(true))
        return;
    const auto deadline = Clock::now() + budget;
    m_saver.hurry();
    m_alerts->stop();
    m_streams.stop();
    // Only transfers with unsaved progress are asked: the periodic saves keep the others current, and the
    // client's SIGKILL follows within about 120 ms.
    int asked = 0;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, t] : m_registry.all()) {
            if (!t->handle.is_valid() || !t->ti)
                continue;
            t->handle.save_resume_data(lt::torrent_handle::only_if_modified);
            ++asked;
        }
    }
    std::vector<lt::alert*> alerts;
    while (asked > 0 && Clock::now() < deadline) {
        m_session->wait_for_alert(std::chrono::milliseconds(5));
        m_session->pop_alerts(&alerts);
        for (lt::alert* a : alerts) {
            if (lt::alert_cast<lt::save_resume_data_alert>(a) || lt::alert_cast<lt::save_resume_data_failed_alert>(a))
                --asked;
            m_alerts->dispatch(a);
        }
    }
    m_saver.flushResume(deadline);
    persist();
    m_saver.stop();
    if (!m_options.disableDhtPersistence && !m_options.disableDht) {
        auto state = m_session->session_state(lt::session::save_dht_state);
        auto buf = lt::write_session_params_buf(state, lt::session::save_dht_state);
        writeFileAtomically(m_options.persistenceLocation + "/dht.dat", std::string_view(buf.data(), buf.size()));
    }
}

// --- restore ---------------------------------------------------------------------------------------------

void Engine::restoreSession(const std::vector<SavedTransfer>& all)
{
    // Magnets start fetching their metadata once all are restored. Started while the others are still being
    // added, thousands of them asking their trackers held up every add behind them (2.2 s instead of
    // 0.8 s for 10,000 with the seven default trackers).
    std::vector<lt::torrent_handle> fetchAfterRestore;
    for (const SavedTransfer& saved : all) {
        try {
            auto t = std::make_shared<Transfer>();
            t->id = saved.id;
            t->hash = saved.hash;
            t->hex = hexOfHash(saved.hash);
            t->savePath = saved.savePath;
            t->stripRoot = saved.stripRoot;
            t->onlyFiles = saved.onlyFiles;
            t->paused = saved.paused;
            t->magnet = saved.magnet;
            t->magnetName = saved.name;
            t->overwrite = saved.overwrite;
            t->error = saved.error;

            lt::add_torrent_params atp;
            bool haveResume = false;
            if (auto bytes = readWholeFile(m_store.resumePath(t->hex), size_t(64) << 20)) {
                lt::error_code ec;
                lt::add_torrent_params resume =
                    lt::read_resume_data(lt::span<const char>(bytes->data(), long(bytes->size())), ec);
                if (!ec && keyOf(resume.info_hashes) != t->hash) {
                    RQ_LOG(LogLevel::Warn, "resume data of " + t->hex + " belongs to another torrent; rechecking");
                } else if (!ec) {
                    if (m_options.fastresume) {
                        atp = std::move(resume);
                        haveResume = true;
                    } else {
                        atp.total_uploaded = resume.total_uploaded;
                        atp.total_downloaded = resume.total_downloaded;
                    }
                }
            }
            if (auto bytes = readWholeFile(m_store.torrentPath(t->hex), size_t(64) << 20)) {
                lt::error_code ec;
                auto ti = std::make_shared<lt::torrent_info>(
                    lt::span<const char>(bytes->data(), long(bytes->size())), ec, lt::from_span);
                if (!ec && keyOf(ti->info_hashes()) == t->hash)
                    setMetadata(*t, std::move(ti));
            }
            if (!t->ti) {
                haveResume = false;
                atp.have_pieces.clear();
                atp.verified_pieces.clear();
                auto m = parseMagnet(t->magnet);
                if (!m)
                    throw std::runtime_error("neither metadata nor magnet link");
                atp.info_hashes = lt::info_hash_t(t->hash);
                atp.name = m->name;
                for (const auto& tr : m->trackers)
                    if (std::find(atp.trackers.begin(), atp.trackers.end(), tr) == atp.trackers.end())
                        atp.trackers.push_back(tr);
                atp.url_seeds = m->webSeeds;
            } else {
                atp.ti = std::make_shared<lt::torrent_info>(*t->ti);
                const auto& files = t->ti->orig_files();
                if (t->onlyFiles) {
                    std::vector<int> valid;
                    for (int i : *t->onlyFiles)
                        if (i >= 0 && i < files.num_files())
                            valid.push_back(i);
                    t->onlyFiles = valid;
                    atp.file_priorities.assign(size_t(files.num_files()), lt::dont_download);
                    for (int i : valid)
                        atp.file_priorities[size_t(i)] = lt::default_priority;
                } else {
                    atp.file_priorities.clear();
                }
                atp.renamed_files.clear();
                for (auto& [i, path] : layoutRenames(*t))
                    atp.renamed_files[lt::file_index_t(i)] = path;
            }
            atp.save_path = t->savePath;
            if (t->paused && haveResume) {
                atp.flags = lt::torrent_flags::paused | lt::torrent_flags::apply_ip_filter
                    | lt::torrent_flags::update_subscribe;
            } else {
                atp.flags = lt::torrent_flags::auto_managed | lt::torrent_flags::paused
                    | lt::torrent_flags::apply_ip_filter | lt::torrent_flags::update_subscribe;
                t->pendingPause = t->paused;
            }
            if (!t->error.empty()) {
                // A transfer refused for existing files stays refused until the user starts it again.
                atp.flags = lt::torrent_flags::paused | lt::torrent_flags::apply_ip_filter
                    | lt::torrent_flags::update_subscribe;
                t->pendingPause = false;
            }
            if (t->ti && !(atp.flags & lt::torrent_flags::auto_managed)) {
                // Stays paused until the user starts it: the defaults (also those its resume data kept
                // from an earlier run) wait for that start.
                std::vector<std::string> own;
                std::vector<int> ownTiers;
                for (size_t i = 0; i < atp.trackers.size(); ++i) {
                    const std::string& url = atp.trackers[i];
                    bool isDefault =
                        std::find(m_defaultTrackers.begin(), m_defaultTrackers.end(), url) != m_defaultTrackers.end();
                    for (const auto& ae : t->ti->trackers())
                        isDefault = isDefault && ae.url != url;
                    if (isDefault)
                        continue;
                    own.push_back(url);
                    if (i < atp.tracker_tiers.size())
                        ownTiers.push_back(atp.tracker_tiers[i]);
                }
                atp.trackers = std::move(own);
                atp.tracker_tiers = std::move(ownTiers);
                t->defaultTrackersHeld = !t->ti->priv();
            } else {
                addDefaultTrackers(*t, atp);
            }
            const bool fetchesMetadata = !t->ti && (atp.flags & lt::torrent_flags::auto_managed);
            if (fetchesMetadata) {
                atp.flags &= ~lt::torrent_flags::auto_managed;
                // Its figures are known without asking: nothing of it is there yet but its upload
                // total. The first poll then needs no round trip into libtorrent per magnet.
                t->status.all_time_upload = atp.total_uploaded;
                t->statusStale = false;
            }
            lt::error_code ec;
            t->handle = m_session->add_torrent(std::move(atp), ec);
            if (ec)
                throw std::runtime_error(ec.message());
            if (fetchesMetadata)
                fetchAfterRestore.push_back(t->handle);
            std::lock_guard lock(m_mutex);
            m_registry.insert(t);
        } catch (const std::exception& ex) {
            RQ_LOG(LogLevel::Error, std::string("skipping a saved transfer: ") + ex.what());
        }
    }
    // Asynchronous: the auto-manager starts them as before, after the HTTP API is up.
    for (const auto& h : fetchAfterRestore)
        h.set_flags(lt::torrent_flags::auto_managed);
}

} // namespace rqbit

#include "Engine.h"

#include "ApiError.h"
#include "AtomicFile.h"
#include "Log.h"
#include "Magnet.h"
#include "Network.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/bdecode.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/session_stats.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace rqbit {

namespace {

constexpr auto kTickInterval = std::chrono::milliseconds(250);
constexpr auto kTransferSpeedWindow = std::chrono::milliseconds(1000);
constexpr auto kSessionSpeedWindow = std::chrono::milliseconds(4000);
constexpr auto kResumeSaveInterval = std::chrono::seconds(30);

lt::sha1_hash keyOf(const lt::info_hash_t& ih)
{
    return ih.has_v1() ? ih.v1 : ih.get_best();
}

std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace((unsigned char)s[b]))
        ++b;
    while (e > b && std::isspace((unsigned char)s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::vector<std::string> splitPath(const std::string& p)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= p.size()) {
        size_t slash = p.find('/', start);
        std::string part = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty())
            out.push_back(part);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return out;
}

std::string joinPath(const std::vector<std::string>& parts, size_t from = 0)
{
    std::string out;
    for (size_t i = from; i < parts.size(); ++i) {
        if (!out.empty())
            out += "/";
        out += parts[i];
    }
    return out;
}

bool isMultiFile(const lt::file_storage& fs)
{
    for (int i = 0; i < fs.num_files(); ++i)
        if (fs.file_path(lt::file_index_t(i)).find('/') != std::string::npos)
            return true;
    return false;
}

// A torrent whose raw paths name ".." would write outside its folder if any reader took them literally;
// refuse it outright rather than rely on silent cleaning.
bool hasEscapingPath(const std::string& bytes)
{
    lt::error_code ec;
    lt::bdecode_node root = lt::bdecode(bytes, ec);
    if (ec || root.type() != lt::bdecode_node::dict_t)
        return false;
    lt::bdecode_node info = root.dict_find_dict("info");
    if (!info)
        return false;
    auto escapes = [](const lt::bdecode_node& el) {
        return el.type() == lt::bdecode_node::string_t && (el.string_value() == ".." || el.string_value() == ".");
    };
    if (auto name = info.dict_find_string_value("name"); name == ".." || name == ".")
        return true;
    lt::bdecode_node files = info.dict_find_list("files");
    for (int i = 0; files && i < files.list_size(); ++i) {
        lt::bdecode_node f = files.list_at(i);
        if (f.type() != lt::bdecode_node::dict_t)
            continue;
        lt::bdecode_node path = f.dict_find_list("path");
        for (int k = 0; path && k < path.list_size(); ++k)
            if (escapes(path.list_at(k)))
                return true;
    }
    // v2 file trees: keys are path elements.
    std::function<bool(const lt::bdecode_node&)> walk = [&](const lt::bdecode_node& n) -> bool {
        if (n.type() != lt::bdecode_node::dict_t)
            return false;
        for (int i = 0; i < n.dict_size(); ++i) {
            auto [key, value] = n.dict_at(i);
            if (key == ".." || key == ".")
                return true;
            if (!key.empty() && walk(value))
                return true;
        }
        return false;
    };
    if (lt::bdecode_node tree = info.dict_find_dict("file tree"); tree && walk(tree))
        return true;
    return false;
}

std::string torrentFileBytes(const lt::torrent_info& ti)
{
    auto info = ti.info_section();
    std::string out = "d4:info";
    out.append(info.data(), size_t(info.size()));
    out += "e";
    return out;
}

} // namespace

Engine::Engine(const Options& options)
    : m_options(options)
{ }

Engine::~Engine()
{
    m_stopping = true;
    if (m_alertThread.joinable())
        m_alertThread.join();
}

lt::settings_pack Engine::buildSettings(bool& needDeviceCheck)
{
    lt::settings_pack s;
    const auto& o = m_options;
    s.set_int(lt::settings_pack::alert_mask,
        int(lt::alert_category::status | lt::alert_category::error | lt::alert_category::storage
            | lt::alert_category::ip_block | lt::alert_category::piece_progress | lt::alert_category::tracker));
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
    needDeviceCheck = !o.bindDevice.empty();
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
        std::string line = trim(text->substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        start = nl == std::string::npos ? text->size() : nl + 1;
        auto scheme = line.find("://");
        if (line.empty() || scheme == std::string::npos || scheme == 0 || scheme + 3 >= line.size())
            continue;
        bool ok = true;
        for (size_t i = 0; i < scheme; ++i)
            if (!std::isalnum((unsigned char)line[i]) && line[i] != '+' && line[i] != '-' && line[i] != '.')
                ok = false;
        if (ok && std::find(m_defaultTrackers.begin(), m_defaultTrackers.end(), line) == m_defaultTrackers.end())
            m_defaultTrackers.push_back(line);
    }
}

void Engine::start(const lt::ip_filter* blocklist)
{
    bool needDeviceCheck = false;
    lt::settings_pack settings = buildSettings(needDeviceCheck);
    if (needDeviceCheck) {
        if (auto why = checkBindDevice(m_options.bindDevice); !why.empty())
            throw StartupError(why);
    }
    loadDefaultTrackers();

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
    if (blocklist)
        m_session->set_ip_filter(*blocklist);

    // Local peers count against the limits like everyone else.
    lt::ip_filter classes;
    const auto global = 1u << static_cast<std::uint32_t>(lt::session::global_peer_class_id);
    classes.add_rule(lt::make_address("0.0.0.0"), lt::make_address("255.255.255.255"), global);
    classes.add_rule(lt::make_address("::"), lt::make_address("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"), global);
    m_session->set_peer_class_filter(classes);

    std::vector<lt::stats_metric> metrics = lt::session_stats_metrics();
    m_idxRecvPayload = lt::find_metric_idx("net.recv_payload_bytes");
    m_idxSentPayload = lt::find_metric_idx("net.sent_payload_bytes");
    m_idxConnAttempts = lt::find_metric_idx("peer.connection_attempts");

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
                handleAlert(a);
            }
        }
    }
    if (!fatal.empty())
        throw StartupError("cannot listen for peers: " + fatal);
    if (tcpOk == 0)
        throw StartupError("cannot listen for peers: no TCP listener came up");

    restoreSession();
    m_alertThread = std::thread([this] { alertLoop(); });
}

void Engine::shutdown(std::chrono::milliseconds budget)
{
    if (!m_session || m_stopping.exchange(true))
        return;
    auto deadline = Clock::now() + budget;
    if (m_alertThread.joinable())
        m_alertThread.join();
    int asked = 0;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [id, t] : m_byId) {
            if (!t->handle.is_valid() || !t->ti)
                continue;
            t->handle.save_resume_data(lt::torrent_handle::flush_disk_cache);
            ++asked;
        }
    }
    std::vector<lt::alert*> alerts;
    while (asked > 0 && Clock::now() < deadline) {
        m_session->wait_for_alert(std::chrono::milliseconds(10));
        m_session->pop_alerts(&alerts);
        for (lt::alert* a : alerts) {
            if (lt::alert_cast<lt::save_resume_data_alert>(a) || lt::alert_cast<lt::save_resume_data_failed_alert>(a))
                --asked;
            handleAlert(a);
        }
    }
    saveSession();
    if (!m_options.disableDhtPersistence && !m_options.disableDht) {
        auto state = m_session->session_state(lt::session::save_dht_state);
        auto buf = lt::write_session_params_buf(state, lt::session::save_dht_state);
        writeFileAtomically(m_options.persistenceLocation + "/dht.dat", std::string_view(buf.data(), buf.size()));
    }
    m_pieceCv.notify_all();
}

// --- lookups ---------------------------------------------------------------------------------------------

Engine::TransferPtr Engine::find(const std::string& id, bool)
{
    if (!id.empty() && id.size() <= 10 && std::all_of(id.begin(), id.end(), ::isdigit)) {
        long long n = std::stoll(id);
        auto it = m_byId.find(int(n));
        if (n <= INT_MAX && it != m_byId.end())
            return it->second;
        throw ApiError(404, "torrent not found " + id, true, Json(n));
    }
    if (auto h = parseHexHash(id)) {
        lt::sha1_hash key(reinterpret_cast<const char*>(h->data()));
        if (auto t = findByHash(key))
            return t;
        throw ApiError(404, "torrent not found " + id, true, Json(id));
    }
    throw ApiError(400, "invalid id: expected a number or a 40-character info-hash, got '" + id + "'");
}

Engine::TransferPtr Engine::findByHash(const lt::sha1_hash& h)
{
    auto it = m_byHash.find(h);
    return it == m_byHash.end() ? nullptr : it->second;
}

int Engine::nextId() const
{
    return m_byId.empty() ? 0 : m_byId.rbegin()->first + 1;
}

std::string Engine::outputFolderOf(const Transfer& t) const
{
    if (t.stripRoot || !t.ti)
        return t.savePath;
    const auto& fs = t.ti->orig_files();
    if (!isMultiFile(fs))
        return t.savePath;
    auto parts = splitPath(fs.file_path(lt::file_index_t(0)));
    return parts.empty() ? t.savePath : t.savePath + "/" + parts.front();
}

std::vector<std::string> Engine::componentsOf(const lt::file_storage& fs, int i) const
{
    auto parts = splitPath(fs.file_path(lt::file_index_t(i)));
    if (isMultiFile(fs) && parts.size() > 1)
        parts.erase(parts.begin());
    return parts;
}

std::string Engine::diskPathOf(const Transfer& t, int i) const
{
    return outputFolderOf(t) + "/" + joinPath(componentsOf(t.ti->orig_files(), i));
}

// --- JSON ------------------------------------------------------------------------------------------------

Json Engine::listEntry(const Transfer& t) const
{
    Json j;
    j["id"] = t.id;
    j["info_hash"] = t.hex;
    std::string name = t.ti ? t.ti->name() : (!t.magnetName.empty() ? t.magnetName : t.hex);
    j["name"] = name;
    j["output_folder"] = outputFolderOf(t);
    j["total_pieces"] = t.ti ? t.ti->num_pieces() : 0;
    return j;
}

Json Engine::details(const Transfer& t) const
{
    Json j = listEntry(t);
    Json files = Json::array();
    if (t.ti) {
        const auto& fs = t.ti->orig_files();
        const bool multi = isMultiFile(fs);
        for (int i = 0; i < fs.num_files(); ++i) {
            lt::file_index_t fi(i);
            auto parts = splitPath(fs.file_path(fi));
            if (multi && parts.size() > 1)
                parts.erase(parts.begin());
            Json f;
            f["name"] = joinPath(parts);
            f["components"] = parts;
            f["length"] = fs.file_size(fi);
            bool included = true;
            if (t.onlyFiles)
                included = std::find(t.onlyFiles->begin(), t.onlyFiles->end(), i) != t.onlyFiles->end();
            f["included"] = included;
            auto flags = fs.file_flags(fi);
            Json attrs;
            attrs["symlink"] = bool(flags & lt::file_storage::flag_symlink);
            attrs["hidden"] = bool(flags & lt::file_storage::flag_hidden);
            attrs["padding"] = bool(flags & lt::file_storage::flag_pad_file);
            attrs["executable"] = bool(flags & lt::file_storage::flag_executable);
            f["attributes"] = attrs;
            files.push_back(std::move(f));
        }
    }
    j["files"] = std::move(files);
    return j;
}

std::string Engine::stateOf(const Transfer& t, const lt::torrent_status& st) const
{
    if (!t.error.empty() || st.errc)
        return "error";
    if (!t.ti)
        return "initializing";
    if (st.state == lt::torrent_status::checking_files || st.state == lt::torrent_status::checking_resume_data
        || st.state == lt::torrent_status::downloading_metadata)
        return "initializing";
    if (t.pendingPause)
        return "initializing";
    if (t.paused)
        return "paused";
    return "live";
}

static Json peerStats(const lt::torrent_status& st, bool proxied)
{
    Json p;
    const uint32_t live = uint32_t(std::max(0, st.num_peers));
    p["queued"] = uint32_t(std::max(0, st.connect_candidates));
    p["connecting"] = uint32_t(std::max(0, st.num_connections - st.num_peers));
    p["live"] = live;
    p["live_tcp"] = proxied ? 0u : live;
    p["live_utp"] = 0u;
    p["live_socks"] = proxied ? live : 0u;
    p["seen"] = uint32_t(std::max(0, st.list_peers));
    p["dead"] = 0u;
    p["not_needed"] = 0u;
    p["steals"] = 0u;
    p["live_seeders"] = uint32_t(std::max(0, st.num_seeds));
    return p;
}

// What libtorrent's file_progress gives with piece granularity (each verified piece's bytes counted in
// every file it overlaps), from the cached piece bitfield: a synchronous call into the network thread per
// read would cost a thread round trip each.
const std::vector<int64_t>& Engine::fileProgressOf(Transfer& t)
{
    if (t.fileProgressValid)
        return t.fileProgress;
    const auto& files = t.ti->orig_files();
    const int nf = files.num_files();
    const int np = t.ti->num_pieces();
    t.fileProgress.assign(size_t(nf), 0);
    if (t.status.pieces.size() != np) {
        // No piece bitfield in hand (a status taken without pieces): ask libtorrent, and keep nothing.
        t.handle.file_progress(t.fileProgress, lt::torrent_handle::piece_granularity);
        return t.fileProgress;
    }
    const int64_t pl = t.ti->piece_length();
    int fi = 0;
    for (int p = 0; p < np && fi < nf; ++p) {
        if (!t.status.pieces.get_bit(lt::piece_index_t(p)))
            continue;
        const int64_t start = int64_t(p) * pl;
        const int64_t end = start + t.ti->piece_size(lt::piece_index_t(p));
        while (fi < nf && files.file_offset(lt::file_index_t(fi)) + files.file_size(lt::file_index_t(fi)) <= start)
            ++fi;
        for (int f = fi; f < nf; ++f) {
            const int64_t fs = files.file_offset(lt::file_index_t(f));
            if (fs >= end)
                break;
            const int64_t fe = fs + files.file_size(lt::file_index_t(f));
            t.fileProgress[size_t(f)] += std::min(end, fe) - std::max(start, fs);
        }
    }
    t.fileProgressValid = true;
    return t.fileProgress;
}

Json Engine::statsOf(Transfer& t)
{
    // Reads are served from the status the alert loop refreshes every tick; libtorrent is asked directly
    // only for a transfer never read yet or one an action has just changed.
    if (t.statusStale && t.handle.is_valid()) {
        t.status = t.handle.status(lt::torrent_handle::query_pieces);
        t.haveStatus = true;
        t.statusStale = false;
        t.fileProgressValid = false;
    }
    const lt::torrent_status& st = t.status;
    const std::string state = stateOf(t, st);
    Json j;
    j["state"] = state;
    if (state == "initializing")
        j["initializing_paused"] = t.pendingPause;
    const bool running = state == "live" || state == "paused";
    Json progress = Json::array();
    if (running && t.ti && t.handle.is_valid()) {
        const auto& fp = fileProgressOf(t);
        progress.get_ref<Json::array_t&>().reserve(fp.size());
        for (auto v : fp)
            progress.push_back(v);
    }
    j["file_progress"] = std::move(progress);
    if (state == "error") {
        std::string message = !t.error.empty() ? t.error : st.errc.message();
        if (t.error.empty() && st.error_file >= lt::file_index_t(0) && t.ti
            && static_cast<int>(st.error_file) < t.ti->num_files())
            message += ": " + t.ti->orig_files().file_path(st.error_file);
        j["error"] = message;
    } else {
        j["error"] = nullptr;
    }
    int64_t progressBytes = 0, totalBytes = 0;
    if (running && t.ti && st.pieces.size() == t.ti->num_pieces()) {
        // Piece-granular: every piece that overlaps a selected file. A seed keeps no piece picker, so
        // libtorrent's own wanted counts ignore a later selection.
        const auto& files = t.ti->orig_files();
        const int64_t pl = t.ti->piece_length();
        const int np = t.ti->num_pieces();
        std::vector<char> wanted(size_t(np), t.onlyFiles ? 0 : 1);
        if (t.onlyFiles) {
            for (int i : *t.onlyFiles) {
                lt::file_index_t fi(i);
                if (i >= files.num_files() || files.file_size(fi) == 0)
                    continue;
                const int64_t first = files.file_offset(fi) / pl;
                const int64_t last = (files.file_offset(fi) + files.file_size(fi) - 1) / pl;
                for (int64_t p = first; p <= last && p < np; ++p)
                    wanted[size_t(p)] = 1;
            }
        }
        for (int p = 0; p < np; ++p) {
            if (!wanted[size_t(p)])
                continue;
            const int64_t size = t.ti->piece_size(lt::piece_index_t(p));
            totalBytes += size;
            if (st.pieces.get_bit(lt::piece_index_t(p)))
                progressBytes += size;
        }
    } else if (running) {
        progressBytes = st.total_wanted_done;
        totalBytes = st.total_wanted;
    } else if (state == "initializing" && t.ti) {
        progressBytes =
            st.state == lt::torrent_status::checking_files ? int64_t(double(t.ti->total_size()) * st.progress) : 0;
        totalBytes = t.ti->total_size();
    } else if (state == "error" && t.ti) {
        totalBytes = t.ti->total_size();
    }
    j["progress_bytes"] = progressBytes;
    j["uploaded_bytes"] = st.all_time_upload;
    j["total_bytes"] = totalBytes;
    j["finished"] = running && progressBytes == totalBytes;
    if (state == "live") {
        double down = 0, up = 0;
        if (t.samples.size() >= 2) {
            const auto& a = t.samples.front();
            const auto& b = t.samples.back();
            double dt = std::chrono::duration<double>(b.at - a.at).count();
            if (dt > 0) {
                down = std::max<int64_t>(0, b.down - a.down) / dt;
                up = std::max<int64_t>(0, b.up - a.up) / dt;
            }
        }
        Json live;
        Json snap;
        const int64_t pieceLen = t.ti ? t.ti->piece_length() : 0;
        snap["downloaded_and_checked_bytes"] = t.piecesThisRun * pieceLen;
        snap["fetched_bytes"] = st.total_payload_download;
        snap["uploaded_bytes"] = st.total_payload_upload;
        snap["downloaded_and_checked_pieces"] = t.piecesThisRun;
        const auto runMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.runStarted).count();
        snap["total_piece_download_ms"] = t.piecesThisRun > 0 ? uint64_t(runMs) : 0;
        snap["peer_stats"] = peerStats(st, !m_options.socksUrl.empty());
        live["snapshot"] = std::move(snap);
        if (t.piecesThisRun > 0)
            live["average_piece_download_time"] = durationJson(runMs / 1000.0 / double(t.piecesThisRun));
        else
            live["average_piece_download_time"] = nullptr;
        live["download_speed"] = speedJson(down);
        live["upload_speed"] = speedJson(up);
        live["time_remaining"] = timeRemainingJson(uint64_t(std::max<int64_t>(0, totalBytes - progressBytes)), down);
        j["live"] = std::move(live);
    } else {
        j["live"] = nullptr;
    }
    return j;
}

Json Engine::sessionStats()
{
    std::lock_guard lock(m_mutex);
    Json j;
    Json counters;
    counters["fetched_bytes"] = m_fetched;
    counters["uploaded_bytes"] = m_uploaded;
    counters["blocked_incoming"] = m_blockedIncoming.load();
    counters["blocked_outgoing"] = m_blockedOutgoing.load();
    j["counters"] = counters;
    double down = 0, up = 0;
    if (m_sessionSamples.size() >= 2) {
        const auto& a = m_sessionSamples.front();
        const auto& b = m_sessionSamples.back();
        double dt = std::chrono::duration<double>(b.at - a.at).count();
        if (dt > 0) {
            down = std::max<int64_t>(0, b.down - a.down) / dt;
            up = std::max<int64_t>(0, b.up - a.up) / dt;
        }
    }
    j["download_speed"] = speedJson(down);
    j["upload_speed"] = speedJson(up);
    lt::torrent_status sum;
    sum.num_peers = sum.connect_candidates = sum.num_connections = sum.list_peers = sum.num_seeds = 0;
    for (auto& [id, t] : m_byId) {
        if (stateOf(*t, t->status) != "live" || !t->haveStatus)
            continue;
        sum.num_peers += t->status.num_peers;
        sum.connect_candidates += t->status.connect_candidates;
        sum.num_connections += t->status.num_connections;
        sum.list_peers += t->status.list_peers;
        sum.num_seeds += t->status.num_seeds;
    }
    j["peers"] = peerStats(sum, !m_options.socksUrl.empty());
    j["uptime_seconds"] =
        uint64_t(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - m_startedAt).count());
    Json conn;
    for (const char* kind : {"tcp", "utp", "socks"}) {
        Json fam;
        for (const char* v : {"v4", "v6"}) {
            Json c;
            const bool main =
                (std::string(kind) == (m_options.socksUrl.empty() ? "tcp" : "socks")) && std::string(v) == "v4";
            c["attempts"] = main ? uint64_t(m_attempts) : 0;
            c["successes"] = main ? uint64_t(std::max(0, sum.num_peers)) : 0;
            c["errors"] = 0;
            fam[v] = c;
        }
        conn[kind] = fam;
    }
    j["connections"] = conn;
    return j;
}

Json Engine::listTorrents(bool withStats)
{
    std::lock_guard lock(m_mutex);
    Json list = Json::array();
    for (auto& [id, t] : m_byId) {
        Json e = listEntry(*t);
        if (withStats)
            e["stats"] = statsOf(*t);
        list.push_back(std::move(e));
    }
    Json j;
    j["torrents"] = std::move(list);
    return j;
}

Json Engine::torrentDetails(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    return details(*find(id));
}

Json Engine::torrentStats(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    return statsOf(*find(id));
}

// --- adds ------------------------------------------------------------------------------------------------

Engine::TransferPtr Engine::addParsed(lt::add_torrent_params atp, const AddQuery& query, const std::string& magnetText,
    const std::string& magnetName, const std::string& torrentBytes, bool& existed)
{
    const lt::sha1_hash key = atp.ti ? keyOf(atp.ti->info_hashes()) : keyOf(atp.info_hashes);
    if (auto t = findByHash(key)) {
        existed = true;
        return t;
    }
    existed = false;
    std::string folder = query.outputFolder ? *query.outputFolder : m_options.downloadFolder;
    if (folder.empty())
        throw ApiError(400, "error adding torrent: empty output folder");
    {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder))
            throw ApiError(400,
                "error adding torrent: cannot create output folder " + folder + ": "
                    + (ec ? ec.message() : std::string("not a folder")));
    }
    auto t = std::make_shared<Transfer>();
    t->hash = key;
    t->hex = hexOf(reinterpret_cast<const unsigned char*>(key.data()), 20);
    t->savePath = folder;
    t->stripRoot = !query.fromWatchFolder;
    t->overwrite = query.overwrite;
    t->fromWatch = query.fromWatchFolder;
    t->magnet = magnetText;
    t->magnetName = magnetName;
    t->ti = atp.ti;
    if (query.onlyFiles) {
        std::vector<int> sel = *query.onlyFiles;
        std::sort(sel.begin(), sel.end());
        sel.erase(std::unique(sel.begin(), sel.end()), sel.end());
        if (t->ti)
            for (int i : sel)
                if (i >= t->ti->num_files())
                    throw ApiError(400, "error adding torrent: only_files contains invalid value " + std::to_string(i));
        t->onlyFiles = sel;
    }
    if (t->ti) {
        const auto& files = t->ti->orig_files();
        if (!query.overwrite) {
            for (int i = 0; i < files.num_files(); ++i) {
                if (files.pad_file_at(lt::file_index_t(i)))
                    continue;
                std::string p = diskPathOf(*t, i);
                std::error_code ec;
                if (fs::exists(p, ec))
                    throw ApiError(400,
                        "error adding torrent: file " + p + " already exists; add with overwrite=true to reuse it");
            }
        }
        if (t->stripRoot && isMultiFile(files)) {
            for (int i = 0; i < files.num_files(); ++i) {
                lt::file_index_t fi(i);
                atp.renamed_files[fi] = joinPath(componentsOf(files, i));
            }
        }
        if (t->onlyFiles) {
            atp.file_priorities.assign(size_t(files.num_files()), lt::dont_download);
            for (int i : *t->onlyFiles)
                atp.file_priorities[size_t(i)] = lt::default_priority;
        }
    }
    const bool isPrivate = t->ti && t->ti->priv();
    if (!isPrivate) {
        for (const auto& url : m_defaultTrackers) {
            if (std::find(atp.trackers.begin(), atp.trackers.end(), url) != atp.trackers.end())
                continue;
            if (t->ti) {
                bool own = false;
                for (const auto& ae : t->ti->trackers())
                    own = own || ae.url == url;
                if (own)
                    continue;
            }
            atp.trackers.push_back(url);
            t->addedDefaultTrackers.push_back(url);
        }
    }
    atp.save_path = folder;
    atp.flags = lt::torrent_flags::auto_managed | lt::torrent_flags::paused | lt::torrent_flags::apply_ip_filter
        | lt::torrent_flags::update_subscribe;
    lt::error_code ec;
    t->handle = m_session->add_torrent(std::move(atp), ec);
    if (ec)
        throw ApiError(400, "error adding torrent: " + ec.message());
    t->id = nextId();
    m_byId[t->id] = t;
    m_byHash[t->hash] = t;
    if (t->ti)
        saveTorrentFile(*t, torrentBytes.empty() ? torrentFileBytes(*t->ti) : torrentBytes);
    saveSession();
    return t;
}

Json Engine::addTorrent(const std::string& body, const AddQuery& query)
{
    const std::string text = trim(body.size() > 65536 ? body.substr(0, 65536) : body);
    const std::string lower = toLowerAscii(text.substr(0, 8));
    lt::add_torrent_params atp;
    std::string magnetText, magnetName, torrentBytes;
    if (lower.rfind("magnet:", 0) == 0 || (text.size() == 40 && parseHexHash(text))) {
        auto m = parseMagnet(text);
        if (!m)
            throw ApiError(400, "error adding torrent: invalid magnet link: no valid urn:btih info-hash");
        atp.info_hashes = lt::info_hash_t(lt::sha1_hash(reinterpret_cast<const char*>(m->infoHash.data())));
        atp.name = m->name;
        atp.trackers = m->trackers;
        atp.url_seeds = m->webSeeds;
        magnetText = text;
        magnetName = m->name;
    } else if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) {
        throw ApiError(400, "error adding torrent: adding by URL is not supported; send the .torrent file's bytes");
    } else {
        if (hasEscapingPath(body))
            throw ApiError(400, "error adding torrent: a file path in the torrent leaves the output folder");
        lt::error_code ec;
        auto ti = std::make_shared<lt::torrent_info>(
            lt::span<const char>(body.data(), lt::span<const char>::difference_type(body.size())), ec, lt::from_span);
        if (ec)
            throw ApiError(400, "error adding torrent: invalid torrent file: " + ec.message());
        atp.ti = std::move(ti);
        torrentBytes = body;
    }
    std::lock_guard lock(m_mutex);
    bool existed = false;
    TransferPtr t = addParsed(std::move(atp), query, magnetText, magnetName, torrentBytes, existed);
    Json j;
    j["id"] = t->id;
    Json d = details(*t);
    j["output_folder"] = d["output_folder"];
    j["details"] = std::move(d);
    j["seen_peers"] = nullptr;
    // The client reads the keys, not their order; keep rqbit's.
    Json reply;
    reply["id"] = j["id"];
    reply["details"] = j["details"];
    reply["output_folder"] = j["output_folder"];
    reply["seen_peers"] = nullptr;
    return reply;
}

bool Engine::addFromWatchFolder(const std::string& bytes, bool isMagnet, std::string& error)
{
    AddQuery q;
    q.overwrite = true;
    q.fromWatchFolder = true;
    try {
        (void)isMagnet;
        addTorrent(bytes, q);
        return true;
    } catch (const ApiError& e) {
        error = e.what();
        return false;
    }
}

void Engine::saveTorrentFile(const Transfer& t, const std::string& bytes)
{
    std::string err;
    if (!writeFileAtomically(m_options.persistenceLocation + "/" + t.hex + ".torrent", bytes, &err))
        RQ_LOG(LogLevel::Error, "cannot save torrent file: " + err);
}

Json Engine::sessionJson() const
{
    Json list = Json::array();
    for (const auto& [id, t] : m_byId) {
        Json e;
        e["id"] = t->id;
        e["info_hash"] = t->hex;
        e["output_folder"] = t->savePath;
        e["strip_root"] = t->stripRoot;
        e["only_files"] = t->onlyFiles ? Json(*t->onlyFiles) : Json(nullptr);
        e["paused"] = t->paused;
        e["magnet"] = t->magnet.empty() ? Json(nullptr) : Json(t->magnet);
        e["name"] = t->magnetName;
        e["overwrite"] = t->overwrite;
        e["error"] = t->error.empty() ? Json(nullptr) : Json(t->error);
        list.push_back(std::move(e));
    }
    Json j;
    j["version"] = 1;
    j["torrents"] = std::move(list);
    return j;
}

void Engine::saveSession()
{
    std::string err;
    if (!writeFileAtomically(m_options.persistenceLocation + "/session.json", dumpJson(sessionJson()), &err))
        RQ_LOG(LogLevel::Error, "cannot save session: " + err);
}

// --- restore ---------------------------------------------------------------------------------------------

void Engine::restoreSession()
{
    const std::string dir = m_options.persistenceLocation;
    auto text = readWholeFile(dir + "/session.json", size_t(256) << 20);
    if (!text)
        return;
    Json root;
    try {
        root = Json::parse(*text);
        if (!root.is_object() || !root.contains("torrents") || !root["torrents"].is_array())
            throw std::runtime_error("no torrents list");
    } catch (const std::exception& e) {
        std::string aside = dir + "/session.json.unreadable-" + std::to_string(::time(nullptr));
        std::rename((dir + "/session.json").c_str(), aside.c_str());
        RQ_LOG(LogLevel::Error,
            std::string("session.json is unreadable (") + e.what() + "); moved to " + aside + " and starting empty");
        return;
    }
    std::lock_guard lock(m_mutex);
    for (const auto& e : root["torrents"]) {
        try {
            auto t = std::make_shared<Transfer>();
            t->id = e.at("id").get<int>();
            if (t->id < 0 || m_byId.count(t->id))
                throw std::runtime_error("bad or duplicate id");
            auto h = parseHexHash(e.at("info_hash").get<std::string>());
            if (!h)
                throw std::runtime_error("bad info_hash");
            t->hash = lt::sha1_hash(reinterpret_cast<const char*>(h->data()));
            t->hex = hexOf(reinterpret_cast<const unsigned char*>(t->hash.data()), 20);
            if (m_byHash.count(t->hash))
                throw std::runtime_error("duplicate info_hash");
            t->savePath = e.at("output_folder").get<std::string>();
            t->stripRoot = e.value("strip_root", true);
            if (e.contains("only_files") && e["only_files"].is_array())
                t->onlyFiles = e["only_files"].get<std::vector<int>>();
            t->paused = e.value("paused", false);
            if (e.contains("magnet") && e["magnet"].is_string())
                t->magnet = e["magnet"].get<std::string>();
            if (e.contains("name") && e["name"].is_string())
                t->magnetName = e["name"].get<std::string>();
            t->overwrite = e.value("overwrite", true);
            if (e.contains("error") && e["error"].is_string())
                t->error = e["error"].get<std::string>();

            lt::add_torrent_params atp;
            bool haveResume = false;
            if (auto bytes = readWholeFile(dir + "/" + t->hex + ".fastresume", size_t(64) << 20)) {
                lt::error_code ec;
                lt::add_torrent_params resume =
                    lt::read_resume_data(lt::span<const char>(bytes->data(), long(bytes->size())), ec);
                if (!ec) {
                    if (m_options.fastresume) {
                        atp = std::move(resume);
                        haveResume = true;
                    } else {
                        atp.total_uploaded = resume.total_uploaded;
                        atp.total_downloaded = resume.total_downloaded;
                    }
                }
            }
            if (auto bytes = readWholeFile(dir + "/" + t->hex + ".torrent", size_t(64) << 20)) {
                lt::error_code ec;
                auto ti = std::make_shared<lt::torrent_info>(
                    lt::span<const char>(bytes->data(), long(bytes->size())), ec, lt::from_span);
                if (!ec && keyOf(ti->info_hashes()) == t->hash)
                    t->ti = std::move(ti);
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
                atp.ti = std::const_pointer_cast<lt::torrent_info>(t->ti);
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
                if (t->stripRoot && isMultiFile(files))
                    for (int i = 0; i < files.num_files(); ++i)
                        atp.renamed_files[lt::file_index_t(i)] = joinPath(componentsOf(files, i));
            }
            if (!(t->ti && t->ti->priv())) {
                for (const auto& url : m_defaultTrackers) {
                    if (std::find(atp.trackers.begin(), atp.trackers.end(), url) != atp.trackers.end())
                        continue;
                    atp.trackers.push_back(url);
                    t->addedDefaultTrackers.push_back(url);
                }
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
            lt::error_code ec;
            t->handle = m_session->add_torrent(std::move(atp), ec);
            if (ec)
                throw std::runtime_error(ec.message());
            m_byId[t->id] = t;
            m_byHash[t->hash] = t;
        } catch (const std::exception& ex) {
            RQ_LOG(LogLevel::Error, std::string("skipping a saved transfer: ") + ex.what());
        }
    }
}

// --- actions ---------------------------------------------------------------------------------------------

void Engine::doPause(Transfer& t)
{
    t.handle.unset_flags(lt::torrent_flags::auto_managed);
    t.handle.pause();
    t.paused = true;
    t.pendingPause = false;
    t.handle.save_resume_data(lt::torrent_handle::flush_disk_cache);
    saveSession();
}

// An action reads the live status once and marks the cached one stale, so the next read after the
// action shows its effect instead of the last periodic refresh.
lt::torrent_status Engine::statusForAction(Transfer& t)
{
    auto st = t.handle.status();
    t.status = st;
    t.statusStale = true;
    t.fileProgressValid = false;
    return st;
}

void Engine::pause(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    auto t = find(id);
    const auto st = statusForAction(*t);
    const std::string state = stateOf(*t, st);
    if (state == "error")
        throw ApiError(400, "can't pause torrent in error state");
    if (state == "paused")
        throw ApiError(400, "torrent is already paused");
    if (state == "initializing") {
        if (t->pendingPause)
            throw ApiError(400, "torrent is already paused");
        t->pendingPause = true;
        t->paused = true;
        saveSession();
        return;
    }
    doPause(*t);
}

void Engine::resume(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    auto t = find(id);
    const auto st = statusForAction(*t);
    const std::string state = stateOf(*t, st);
    if (state == "live")
        throw ApiError(400, "torrent is already live");
    if (state == "initializing") {
        t->pendingPause = false;
        t->paused = false;
        saveSession();
        return;
    }
    if (state == "error") {
        t->error.clear();
        t->handle.clear_error();
        t->handle.force_recheck();
    }
    t->paused = false;
    t->pendingPause = false;
    t->piecesThisRun = 0;
    t->runStarted = Clock::now();
    t->handle.set_flags(lt::torrent_flags::auto_managed);
    t->handle.resume();
    saveSession();
}

void Engine::forget(const std::string& id, bool deleteFiles)
{
    std::lock_guard lock(m_mutex);
    TransferPtr t;
    try {
        t = find(id);
    } catch (const ApiError& e) {
        if (!e.notFound)
            throw;
        throw ApiError(500,
            std::string(deleteFiles ? "error deleting torrent with files" : "error forgetting torrent")
                + ": torrent with id " + id + " did not exist");
    }
    if (deleteFiles) {
        std::vector<std::string> dirs;
        const std::string out = outputFolderOf(*t);
        if (t->ti) {
            const auto& files = t->ti->orig_files();
            std::set<std::string> seen;
            for (int i = 0; i < files.num_files(); ++i) {
                auto parts = componentsOf(files, i);
                for (size_t k = 1; k < parts.size(); ++k) {
                    std::vector<std::string> prefix(parts.begin(), parts.begin() + long(k));
                    seen.insert(out + "/" + joinPath(prefix));
                }
            }
            dirs.assign(seen.begin(), seen.end());
        }
        m_pendingDeletes[t->hash] = {out, dirs};
        m_session->remove_torrent(t->handle, lt::session::delete_files);
    } else {
        m_session->remove_torrent(t->handle);
    }
    std::error_code ec;
    fs::remove(m_options.persistenceLocation + "/" + t->hex + ".torrent", ec);
    fs::remove(m_options.persistenceLocation + "/" + t->hex + ".fastresume", ec);
    m_byId.erase(t->id);
    m_byHash.erase(t->hash);
    saveSession();
    m_pieceCv.notify_all();
}

void Engine::updateOnlyFiles(const std::string& id, const std::vector<int>& files)
{
    std::lock_guard lock(m_mutex);
    auto t = find(id);
    const auto st = statusForAction(*t);
    if (stateOf(*t, st) == "initializing" || !t->ti)
        throw ApiError(500, "error updating only_files: can't update initializing torrent");
    for (int i : files)
        if (i < 0 || i >= t->ti->num_files())
            throw ApiError(500, "error updating only_files: only_files contains invalid value " + std::to_string(i));
    std::vector<int> sel = files;
    std::sort(sel.begin(), sel.end());
    sel.erase(std::unique(sel.begin(), sel.end()), sel.end());
    t->onlyFiles = sel;
    applyPriorities(*t);
    saveSession();
}

void Engine::applyPriorities(Transfer& t)
{
    if (!t.ti || !t.handle.is_valid())
        return;
    const int n = t.ti->num_files();
    std::vector<lt::download_priority_t> prio(size_t(n), t.onlyFiles ? lt::dont_download : lt::default_priority);
    if (t.onlyFiles)
        for (int i : *t.onlyFiles)
            if (i >= 0 && i < n)
                prio[size_t(i)] = lt::default_priority;
    t.handle.prioritize_files(prio);
}

void Engine::applyStripRenames(Transfer& t)
{
    if (!t.stripRoot || !t.ti)
        return;
    const auto& files = t.ti->orig_files();
    if (!isMultiFile(files))
        return;
    for (int i = 0; i < files.num_files(); ++i)
        t.handle.rename_file(lt::file_index_t(i), joinPath(componentsOf(files, i)));
}

void Engine::handleMetadata(Transfer& t)
{
    auto ti = t.handle.torrent_file();
    if (!ti)
        return;
    t.ti = ti;
    t.statusStale = true;
    t.fileProgressValid = false;
    saveTorrentFile(t, torrentFileBytes(*ti));
    if (ti->priv() && !t.addedDefaultTrackers.empty()) {
        std::vector<lt::announce_entry> keep;
        for (const auto& ae : t.handle.trackers())
            if (std::find(t.addedDefaultTrackers.begin(), t.addedDefaultTrackers.end(), ae.url)
                == t.addedDefaultTrackers.end())
                keep.push_back(ae);
        t.handle.replace_trackers(keep);
        t.addedDefaultTrackers.clear();
    }
    applyStripRenames(t);
    if (t.onlyFiles) {
        std::vector<int> valid;
        for (int i : *t.onlyFiles)
            if (i < ti->num_files())
                valid.push_back(i);
        t.onlyFiles = valid;
        applyPriorities(t);
    }
    if (!t.overwrite) {
        const auto& files = ti->orig_files();
        for (int i = 0; i < files.num_files(); ++i) {
            if (files.pad_file_at(lt::file_index_t(i)))
                continue;
            std::string p = diskPathOf(t, i);
            std::error_code ec;
            if (fs::exists(p, ec)) {
                t.error = "error adding torrent: file " + p + " already exists; add with overwrite=true to reuse it";
                t.handle.unset_flags(lt::torrent_flags::auto_managed);
                t.handle.pause();
                break;
            }
        }
    }
    saveSession();
}

// --- alerts ----------------------------------------------------------------------------------------------

void Engine::alertLoop()
{
    std::vector<lt::alert*> alerts;
    auto lastStats = Clock::now() - std::chrono::seconds(10);
    while (!m_stopping) {
        m_session->wait_for_alert(kTickInterval / 2);
        m_session->pop_alerts(&alerts);
        for (lt::alert* a : alerts)
            handleAlert(a);
        auto now = Clock::now();
        if (now - m_lastUpdate >= kTickInterval) {
            m_lastUpdate = now;
            m_session->post_torrent_updates();
            tick();
        }
        if (now - lastStats >= std::chrono::milliseconds(500)) {
            lastStats = now;
            m_session->post_session_stats();
        }
    }
}

void Engine::handleAlert(lt::alert* a)
{
    if (auto* su = lt::alert_cast<lt::state_update_alert>(a)) {
        std::lock_guard lock(m_mutex);
        for (const auto& st : su->status) {
            if (auto t = findByHash(keyOf(st.info_hashes))) {
                t->status = st;
                t->haveStatus = true;
                t->fileProgressValid = false;
            }
        }
        return;
    }
    if (auto* ss = lt::alert_cast<lt::session_stats_alert>(a)) {
        auto c = ss->counters();
        std::lock_guard lock(m_mutex);
        if (m_idxConnAttempts >= 0)
            m_attempts = c[m_idxConnAttempts];
        return;
    }
    if (auto* pf = lt::alert_cast<lt::piece_finished_alert>(a)) {
        {
            std::lock_guard lock(m_mutex);
            if (auto t = findByHash(keyOf(pf->handle.info_hashes())))
                ++t->piecesThisRun;
        }
        m_pieceCv.notify_all();
        return;
    }
    if (auto* md = lt::alert_cast<lt::metadata_received_alert>(a)) {
        std::lock_guard lock(m_mutex);
        if (auto t = findByHash(keyOf(md->handle.info_hashes())))
            handleMetadata(*t);
        return;
    }
    if (auto* sr = lt::alert_cast<lt::save_resume_data_alert>(a)) {
        const lt::sha1_hash key = keyOf(sr->params.info_hashes);
        std::lock_guard lock(m_mutex);
        auto t = findByHash(key);
        if (!t)
            return;
        auto buf = lt::write_resume_data_buf(sr->params);
        std::string err;
        if (!writeFileAtomically(m_options.persistenceLocation + "/" + t->hex + ".fastresume",
                std::string_view(buf.data(), buf.size()), &err))
            RQ_LOG(LogLevel::Error, "cannot save resume data: " + err);
        return;
    }
    if (lt::alert_cast<lt::torrent_finished_alert>(a) || lt::alert_cast<lt::torrent_checked_alert>(a)) {
        auto* ta = static_cast<lt::torrent_alert*>(a);
        if (ta->handle.is_valid())
            ta->handle.save_resume_data(lt::torrent_handle::flush_disk_cache);
        m_pieceCv.notify_all();
        return;
    }
    if (auto* pb = lt::alert_cast<lt::peer_blocked_alert>(a)) {
        if (pb->reason == lt::peer_blocked_alert::ip_filter) {
            if (pb->handle.is_valid())
                ++m_blockedOutgoing;
            else
                ++m_blockedIncoming;
        }
        RQ_LOG(LogLevel::Debug, pb->message());
        return;
    }
    if (auto* td = lt::alert_cast<lt::torrent_deleted_alert>(a)) {
        std::pair<std::string, std::vector<std::string>> pending;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_pendingDeletes.find(keyOf(td->info_hashes));
            if (it == m_pendingDeletes.end())
                return;
            pending = std::move(it->second);
            m_pendingDeletes.erase(it);
        }
        auto& dirs = pending.second;
        std::sort(
            dirs.begin(), dirs.end(), [](const std::string& x, const std::string& y) { return x.size() > y.size(); });
        std::error_code ec;
        for (const auto& d : dirs)
            if (fs::is_directory(d, ec) && fs::is_empty(d, ec))
                fs::remove(d, ec);
        const std::string& out = pending.first;
        bool sameAsDownload = fs::weakly_canonical(out, ec) == fs::weakly_canonical(m_options.downloadFolder, ec);
        if (!sameAsDownload && fs::is_directory(out, ec) && fs::is_empty(out, ec))
            fs::remove(out, ec);
        return;
    }
    if (auto* tdf = lt::alert_cast<lt::torrent_delete_failed_alert>(a)) {
        RQ_LOG(LogLevel::Warn, tdf->message());
        std::lock_guard lock(m_mutex);
        m_pendingDeletes.erase(keyOf(tdf->info_hashes));
        return;
    }
    if (lt::alert_cast<lt::torrent_error_alert>(a) || lt::alert_cast<lt::file_error_alert>(a)
        || lt::alert_cast<lt::listen_failed_alert>(a) || lt::alert_cast<lt::save_resume_data_failed_alert>(a)) {
        RQ_LOG(LogLevel::Warn, a->message());
        return;
    }
    if (lt::alert_cast<lt::tracker_error_alert>(a) || lt::alert_cast<lt::tracker_warning_alert>(a)
        || lt::alert_cast<lt::scrape_failed_alert>(a)) {
        RQ_LOG(LogLevel::Warn, a->message());
        return;
    }
    if (a->category() & lt::alert_category::error)
        RQ_LOG(LogLevel::Debug, a->message());
    else
        RQ_LOG(LogLevel::Trace, a->message());
}

void Engine::tick()
{
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    const bool sweep = now - m_lastResumeSweep >= kResumeSaveInterval;
    if (sweep)
        m_lastResumeSweep = now;
    m_sessionSamples.push_back({now, m_fetched, m_uploaded});
    while (m_sessionSamples.size() > 2 && m_sessionSamples[1].at <= now - kSessionSpeedWindow)
        m_sessionSamples.pop_front();
    for (auto& [id, t] : m_byId) {
        // libtorrent's per-transfer counters restart with each run; the session totals only grow.
        const int64_t down = t->status.total_payload_download, up = t->status.total_payload_upload;
        m_fetched += down >= t->lastDown ? down - t->lastDown : down;
        m_uploaded += up >= t->lastUp ? up - t->lastUp : up;
        t->lastDown = down;
        t->lastUp = up;
        t->samples.push_back({now, t->status.total_payload_download, t->status.total_payload_upload});
        while (t->samples.size() > 2 && t->samples[1].at <= now - kTransferSpeedWindow)
            t->samples.pop_front();
        if (t->pendingPause && t->ti && t->haveStatus && t->error.empty()) {
            const auto s = t->status.state;
            const bool ready = s != lt::torrent_status::checking_files && s != lt::torrent_status::checking_resume_data
                && s != lt::torrent_status::downloading_metadata && !(t->status.flags & lt::torrent_flags::paused);
            if (ready)
                doPause(*t);
        }
        if (sweep && t->ti && t->status.need_save_resume)
            t->handle.save_resume_data(lt::torrent_handle::only_if_modified);
    }
}

// --- streams ---------------------------------------------------------------------------------------------

StreamTarget Engine::streamTarget(const std::string& id, const std::string& fileIndex)
{
    std::lock_guard lock(m_mutex);
    auto t = find(id);
    const std::string state = stateOf(*t, t->handle.status());
    if (state == "initializing" || state == "error" || !t->ti)
        throw ApiError(500, "invalid state: " + state);
    if (fileIndex.empty() || fileIndex.size() > 9 || !std::all_of(fileIndex.begin(), fileIndex.end(), ::isdigit))
        throw ApiError(500, "invalid file");
    const int i = std::stoi(fileIndex);
    const auto& files = t->ti->orig_files();
    if (i >= files.num_files())
        throw ApiError(500, "invalid file");
    StreamTarget s;
    s.infoHash = t->hex;
    s.path = diskPathOf(*t, i);
    s.displayName = files.file_name(lt::file_index_t(i)).to_string();
    s.length = files.file_size(lt::file_index_t(i));
    s.torrentOffset = files.file_offset(lt::file_index_t(i));
    s.pieceLength = t->ti->piece_length();
    s.numPieces = t->ti->num_pieces();
    return s;
}

void Engine::streamOpened(const std::string& infoHash)
{
    auto h = parseHexHash(infoHash);
    std::lock_guard lock(m_mutex);
    if (auto t = h ? findByHash(lt::sha1_hash(reinterpret_cast<const char*>(h->data()))) : nullptr)
        ++t->openStreams;
}

void Engine::streamClosed(const std::string& infoHash)
{
    auto h = parseHexHash(infoHash);
    std::lock_guard lock(m_mutex);
    auto t = h ? findByHash(lt::sha1_hash(reinterpret_cast<const char*>(h->data()))) : nullptr;
    if (!t || --t->openStreams > 0)
        return;
    t->openStreams = 0;
    // Deadlines left behind would keep libtorrent in its slow time-critical picking.
    t->handle.clear_piece_deadlines();
    if (t->raisedPiecePriority) {
        t->raisedPiecePriority = false;
        applyPriorities(*t);
    }
}

bool Engine::waitForPiece(
    const std::string& infoHash, int piece, int readAheadPieces, const std::function<bool()>& keepWaiting)
{
    auto h = parseHexHash(infoHash);
    if (!h)
        return false;
    const lt::sha1_hash key(reinterpret_cast<const char*>(h->data()));
    std::unique_lock lock(m_mutex);
    auto t = findByHash(key);
    if (!t || !t->ti)
        return false;
    const int last = std::min(t->ti->num_pieces() - 1, piece + readAheadPieces);
    bool deadlinesSet = false;
    while (!m_stopping) {
        t = findByHash(key);
        if (!t)
            return false;
        if (t->handle.have_piece(lt::piece_index_t(piece)))
            return true;
        if (!deadlinesSet) {
            // Nearest pieces first; a piece in an unselected file still has to come for the reader.
            for (int p = piece, k = 0; p <= last; ++p, ++k) {
                lt::piece_index_t pi(p);
                if (t->handle.have_piece(pi))
                    continue;
                if (t->handle.piece_priority(pi) == lt::dont_download) {
                    t->handle.piece_priority(pi, lt::top_priority);
                    t->raisedPiecePriority = true;
                }
                t->handle.set_piece_deadline(pi, 20 * k);
            }
            deadlinesSet = true;
        }
        if (!keepWaiting())
            return false;
        m_pieceCv.wait_for(lock, std::chrono::milliseconds(200));
    }
    return false;
}

} // namespace rqbit

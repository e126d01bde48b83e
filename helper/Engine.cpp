/*
 * Carries out the operations asked for on torrents and keeps the stored view of each transfer in
 * step with libtorrent. One mutex guards the registry and its transfers; work that waits on
 * libtorrent's network thread or the disk is mostly done with it released, after which the code
 * locks again and checks what may have changed. Requests alter a transfer under the lock and then
 * save, with the saver collecting the altered transfers through a callback. The alert thread feeds
 * in statuses, pieces, resume data and errors, and its ticks finish what a request had to put off.
 */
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

#include <malloc.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace rqbit {

namespace {

// A torrent whose raw paths name ".." would write outside its folder if any reader took them literally;
// refuse it outright rather than rely on silent cleaning.
bool hasEscapingPath(const std::string& bytes)
{
    lt::error_code ec;
    lt::bdecode_node root = lt::bdecode(bytes, ec);
    // Bytes that don't decode are not judged here: the torrent parser that addTorrent() runs next
    // refuses them with a precise message.
    if (ec || root.type() != lt::bdecode_node::dict_t)
        return false;
    lt::bdecode_node info = root.dict_find_dict("info");
    if (!info)
        return false;
    // Compares whole path elements, so a file called "a..b" or "..." is allowed.
    auto escapes = [](const lt::bdecode_node& el) {
        return el.type() == lt::bdecode_node::string_t && (el.string_value() == ".." || el.string_value() == ".");
    };
    if (auto name = info.dict_find_string_value("name"); name == ".." || name == ".")
        return true;
    lt::bdecode_node files = info.dict_find_list("files");
    // A single-file torrent has no "files" list; the node is then empty and the loop does not run.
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
            // The tree {"a": {"b.txt": {"": {...}}}} has "a" and "b.txt" checked. The empty key
            // holds the file's attributes rather than a path element, so the walk stops there.
            if (!key.empty() && walk(value))
                return true;
        }
        return false;
    };
    if (lt::bdecode_node tree = info.dict_find_dict("file tree"); tree && walk(tree))
        return true;
    return false;
}

} // namespace

namespace {

// Changed transfers save their resume data this often while they make progress, so a kill loses at
// most about this much download.
constexpr auto kResumeSaveInterval = std::chrono::seconds(2);
// Long enough that a burst of adds or removals is over, short enough that an idle engine is small soon.
constexpr auto kSettleBeforeRelease = std::chrono::seconds(1);

} // namespace

// The saver pulls changes through the callback when it saves, and the streams work on the engine's
// own mutex and registry, so both depend on this object staying in place.
Engine::Engine(const Options& options)
    : m_options(options)
    , m_statistics(!options.socksUrl.empty())
    , m_store(options.persistenceLocation)
    , m_saver(m_store, [this] { return takeChanges(); })
    , m_streams(m_mutex, m_registry)
{ }

Engine::~Engine()
{
    // The order matters: the flag makes new adds and changes fail with 503, then the alert thread
    // ends, and the saver stops last because alert handlers still queue resume data and saves with
    // it.
    m_stopping = true;
    if (m_alerts)
        m_alerts->stop();
    m_saver.stop();
}

void Engine::throwIfStopping() const
{
    if (m_stopping)
        throw ApiError(503, "the engine is stopping");
}

bool Engine::persist(std::string* error)
{
    std::string err;
    // Saving leads back to takeChanges(), which locks the engine mutex, so call this with the
    // mutex released, as the callers here do.
    if (m_saver.save(&err))
        return true;
    if (error)
        *error = err;
    return false;
}

SessionSaver::Changes Engine::takeChanges()
{
    std::lock_guard lock(m_mutex);
    SessionSaver::Changes out;
    for (int64_t id : m_unsaved) {
        auto it = m_registry.all().find(id);
        if (it != m_registry.all().end())
            out.emplace(id, SessionStore::savedOf(*it->second));
        else
            out.emplace(id, std::nullopt);
    }
    // Emptied under the same lock as the copy, so a change made right afterwards goes into the
    // next batch instead of being lost.
    m_unsaved.clear();
    return out;
}

// --- JSON ------------------------------------------------------------------------------------------------

Json Engine::listEntry(const Transfer& t) const
{
    Json j;
    j["id"] = t.id;
    j["info_hash"] = t.hex;
    // The torrent's own name wins; a magnet without metadata shows the name from its link, or its
    // hash if the link gave none.
    j["name"] = t.ti ? t.ti->name() : (!t.magnetName.empty() ? t.magnetName : t.hex);
    j["output_folder"] = outputFolderOf(t);
    j["total_pieces"] = t.ti ? t.ti->num_pieces() : 0;
    return j;
}

Json Engine::details(const Transfer& t) const
{
    Json j = listEntry(t);
    Json files = Json::array();
    if (t.ti) {
        // The original layout, untouched by renames, so indexes and lengths are those of the
        // torrent itself.
        const auto& fs = t.ti->orig_files();
        for (int i = 0; i < fs.num_files(); ++i) {
            lt::file_index_t fi(i);
            auto parts = componentsOf(t, i);
            Json f;
            f["name"] = joinPath(parts);
            f["components"] = parts;
            f["length"] = fs.file_size(fi);
            // No selection at all means that all files are wanted, whereas an empty selection
            // means none are.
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

void Engine::refreshStatus(const TransferPtr& t)
{
    lt::torrent_handle h;
    {
        std::lock_guard lock(m_mutex);
        // A status that is still fresh costs no round trip, and a transfer without a valid handle
        // keeps what it has.
        if (!t->statusStale || !t->handle.is_valid())
            return;
        h = t->handle;
    }
    // A round trip into libtorrent's network thread: never under the engine mutex. A transfer removed
    // meanwhile throws; the cached status then stands.
    lt::torrent_status st;
    try {
        st = h.status(lt::torrent_handle::query_pieces);
    } catch (const std::exception&) {
        return;
    }
    // The shared pointer keeps the transfer alive even if it left the registry while the mutex was
    // free, so storing the status stays valid.
    std::lock_guard lock(m_mutex);
    t->status = st;
    t->haveStatus = true;
    t->statusStale = false;
    t->statusChanged();
    m_registry.wake(*t);
}

void Engine::markStale(Transfer& t)
{
    // Call with the engine mutex held. The old status stays readable; the flag makes the next
    // refreshStatus() fetch a new one, and waking puts the transfer into the next tick.
    t.statusStale = true;
    t.statusChanged();
    m_registry.wake(t);
}

Json Engine::sessionStats()
{
    std::lock_guard lock(m_mutex);
    return sessionStatsLocked();
}

// Expects the engine mutex to be held, which lets the waiting and the non-waiting variant share
// it.
Json Engine::sessionStatsLocked()
{
    Json j = m_statistics.sessionJson(m_registry);
    // The client tells the user that the list starts empty, and where the old one went.
    if (!m_store.setAside().empty())
        j["session_set_aside"] = m_store.setAside();
    return j;
}

Json Engine::listTorrents(bool withStats)
{
    if (withStats) {
        // Copies of the pointers keep the transfers alive during the refreshes, which run without
        // the mutex. The list is then built from the registry as it stands afterwards, so a
        // transfer forgotten meanwhile is left out.
        std::vector<TransferPtr> stale;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [id, t] : m_registry.all())
                if (t->statusStale)
                    stale.push_back(t);
        }
        for (const auto& t : stale)
            refreshStatus(t);
    }
    std::lock_guard lock(m_mutex);
    Json list = Json::array();
    for (const auto& [id, t] : m_registry.all()) {
        Json e = listEntry(*t);
        if (withStats)
            e["stats"] = m_statistics.transferJson(*t);
        list.push_back(std::move(e));
    }
    Json j;
    j["torrents"] = std::move(list);
    return j;
}

Json Engine::torrentDetails(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    return details(*m_registry.find(id));
}

std::string Engine::torrentStatsBody(const std::string& id)
{
    TransferPtr t;
    {
        std::lock_guard lock(m_mutex);
        t = m_registry.find(id);
    }
    refreshStatus(t);
    std::lock_guard lock(m_mutex);
    return m_statistics.transferBody(*t);
}

std::optional<std::string> Engine::quickTorrentStatsBody(const std::string& id)
{
    // Does not wait for the mutex or for libtorrent. An empty result means the answer would need
    // one of them and the caller has to take torrentStatsBody(); an unknown id is still reported
    // by the lookup.
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    const TransferPtr t = m_registry.find(id);
    // Here the full variant would make a round trip to libtorrent.
    if (t->statusStale && t->handle.is_valid())
        return std::nullopt;
    return m_statistics.transferBody(*t);
}

std::optional<Json> Engine::quickTorrentDetails(const std::string& id)
{
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    return details(*m_registry.find(id));
}

std::optional<Json> Engine::quickSessionStats()
{
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    return sessionStatsLocked();
}

// --- adds ------------------------------------------------------------------------------------------------

std::shared_ptr<const std::vector<std::string>> Engine::missingDefaultTrackers(
    const Transfer& t, const std::vector<std::string>& present) const
{
    // Private torrents get no trackers but their own. A magnet's private flag is unknown until its
    // metadata comes, so onMetadata() takes the added ones back if need be.
    if ((t.ti && t.ti->priv()) || m_defaultTrackers.empty())
        return nullptr;
    std::vector<std::string> missing;
    for (const auto& url : m_defaultTrackers) {
        if (std::find(present.begin(), present.end(), url) != present.end())
            continue;
        // The torrent's own trackers count as present even when the caller's list lacks them, as
        // when resume() passes an empty one.
        if (t.ti) {
            bool own = false;
            for (const auto& ae : t.ti->trackers())
                own = own || ae.url == url;
            if (own)
                continue;
        }
        missing.push_back(url);
    }
    // When nothing was filtered out, the transfers share one list instead of each holding a copy.
    // With four defaults and one already present, a new list of three is made.
    if (missing.size() == m_defaultTrackers.size() && m_allDefaultTrackers)
        return m_allDefaultTrackers;
    return std::make_shared<const std::vector<std::string>>(std::move(missing));
}

void Engine::addDefaultTrackers(Transfer& t, lt::add_torrent_params& atp)
{
    // Worked out before the insertion below, so it records just what was added; onMetadata() later
    // removes exactly these from a torrent that turns out private.
    t.addedDefaultTrackers = missingDefaultTrackers(t, atp.trackers);
    if (t.addedDefaultTrackers)
        atp.trackers.insert(atp.trackers.end(), t.addedDefaultTrackers->begin(), t.addedDefaultTrackers->end());
}

TransferPtr Engine::addParsed(lt::add_torrent_params atp, const AddQuery& query, const std::string& magnetText,
    const std::string& magnetName, bool& existed)
{
    const lt::sha1_hash key = atp.ti ? keyOf(atp.ti->info_hashes()) : keyOf(atp.info_hashes);
    {
        std::lock_guard lock(m_mutex);
        throwIfStopping();
        // A torrent already here is returned as it is, and the query's folder and file selection
        // are not applied to it.
        if (auto t = m_registry.findByHash(key)) {
            existed = true;
            return t;
        }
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
    t->hex = hexOfHash(key);
    t->savePath = folder;
    // A torrent of several files gets a folder of its own, so that same-named files of two torrents never
    // meet. Transfers saved with the loose layout keep it (strip_root in session.json).
    t->stripRoot = false;
    t->overwrite = query.overwrite;
    t->magnet = magnetText;
    t->magnetName = magnetName;
    // libtorrent renames files inside the torrent_info it is given while other threads read ours: each
    // keeps its own.
    setMetadata(*t, atp.ti);
    if (atp.ti)
        atp.ti = std::make_shared<lt::torrent_info>(*atp.ti);
    if (query.onlyFiles) {
        std::vector<int> sel = *query.onlyFiles;
        // Sorted and without duplicates: 3, 1, 3 becomes 1, 3. The range check below needs the
        // file list, so for a magnet onMetadata() filters the selection later, dropping bad
        // indexes instead of refusing them.
        std::sort(sel.begin(), sel.end());
        sel.erase(std::unique(sel.begin(), sel.end()), sel.end());
        if (t->ti)
            for (int i : sel)
                if (i < 0 || i >= t->ti->num_files())
                    throw ApiError(400, "error adding torrent: only_files contains invalid value " + std::to_string(i));
        t->onlyFiles = sel;
    }
    if (t->ti) {
        const auto& files = t->ti->orig_files();
        if (!query.overwrite) {
            for (int i = 0; i < files.num_files(); ++i) {
                // Padding files are not real files on disk, so they can't clash with one.
                if (files.pad_file_at(lt::file_index_t(i)))
                    continue;
                std::string p = diskPathOf(*t, i);
                std::error_code ec;
                if (fs::exists(p, ec))
                    throw ApiError(400,
                        "error adding torrent: file " + p + " already exists; add with overwrite=true to reuse it");
            }
        }
        for (auto& [i, path] : layoutRenames(*t))
            atp.renamed_files[lt::file_index_t(i)] = path;
        if (t->onlyFiles) {
            // All files start switched off and the selected ones are raised: for four files and
            // the selection 1, 3 that gives off, default, off, default.
            atp.file_priorities.assign(size_t(files.num_files()), lt::dont_download);
            for (int i : *t->onlyFiles)
                atp.file_priorities[size_t(i)] = lt::default_priority;
        }
    }
    addDefaultTrackers(*t, atp);
    atp.save_path = folder;
    // Assigned rather than added to libtorrent's defaults, so just these apply. Paused together
    // with auto_managed lets libtorrent's queue start the torrent, and without update_subscribe
    // post_torrent_updates() would not report it.
    atp.flags = lt::torrent_flags::auto_managed | lt::torrent_flags::paused | lt::torrent_flags::apply_ip_filter
        | lt::torrent_flags::update_subscribe;
    // Adding waits on libtorrent's network thread, so it runs outside the engine mutex; the registry then
    // decides, should the same torrent have been added meanwhile.
    lt::error_code ec;
    lt::torrent_handle handle = m_session->add_torrent(std::move(atp), ec);
    {
        std::lock_guard lock(m_mutex);
        // Looked up before the error is examined: if another request added the same torrent first,
        // this one returns that transfer rather than a failure.
        if (auto other = m_registry.findByHash(key)) {
            existed = true;
            return other;
        }
        if (ec)
            throw ApiError(400, "error adding torrent: " + ec.message());
        t->handle = handle;
        // Taken after the checks that can refuse the add, so a refused torrent uses up no id.
        t->id = m_registry.nextId();
        m_registry.insert(t);
        changed(*t);
    }
    return t;
}

Json Engine::addTorrent(const std::string& body, const AddQuery& query)
{
    // Just enough to tell a link from a file: at most 64 KiB is trimmed and copied, while a
    // torrent is parsed from the full body further down.
    const std::string text = trimAscii(body.size() > 65536 ? body.substr(0, 65536) : body);
    const std::string lower = toLowerAscii(text.substr(0, 8));
    lt::add_torrent_params atp;
    std::string magnetText, magnetName, torrentBytes;
    // A bare info hash of 40 hex digits is accepted in place of a magnet link.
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
    bool existed = false;
    TransferPtr t = addParsed(std::move(atp), query, magnetText, magnetName, existed);
    if (!existed) {
        // Saved before the reply; a save that fails takes the transfer out again.
        std::string err;
        bool saved = true;
        // Not waiting for the disk here: the journal line that names the transfer does not either, and
        // the saver flushes the file before session.json next names it.
        if (!torrentBytes.empty() && (saved = m_store.writeTorrentFile(t->hex, torrentBytes, &err, false)))
            m_saver.flushLater(m_store.torrentPath(t->hex));
        // A magnet has no torrent file to write yet, so it comes here with saved still true and
        // goes straight to the session save.
        if (saved)
            saved = persist(&err);
        if (!saved) {
            {
                std::lock_guard lock(m_mutex);
                // Undone in this order: out of the registry first, so that late alerts find no
                // transfer, then out of libtorrent, then its files. The save asked for last
                // records the removal, in case part of the add had been written.
                m_registry.erase(*t);
                changed(*t);
            }
            m_session->remove_torrent(t->handle);
            m_store.removeFilesOf(t->hex);
            m_saver.saveSoon();
            throw ApiError(500, "error adding torrent: cannot save the session: " + err);
        }
    }
    std::lock_guard lock(m_mutex);
    Json d = details(*t);
    // The client reads the keys, not their order; keep rqbit's.
    Json reply;
    reply["id"] = t->id;
    reply["output_folder"] = d["output_folder"];
    reply["details"] = std::move(d);
    reply["seen_peers"] = nullptr;
    Json ordered;
    ordered["id"] = reply["id"];
    ordered["details"] = reply["details"];
    ordered["output_folder"] = reply["output_folder"];
    ordered["seen_peers"] = nullptr;
    return ordered;
}

bool Engine::addFromWatchFolder(const std::string& bytes, std::string& error)
{
    AddQuery q;
    // Data already on disk is taken up instead of refusing the torrent.
    q.overwrite = true;
    q.fromWatchFolder = true;
    try {
        addTorrent(bytes, q);
        // A torrent that was already in the list counts as a success as well.
        return true;
    } catch (const ApiError& e) {
        error = e.what();
        return false;
    }
}

// --- actions ---------------------------------------------------------------------------------------------

void Engine::requestResume(Transfer& t, lt::resume_data_flags_t flags)
{
    // Set before the request so that onTick() does not ask again while an answer is due; the two
    // resume data handlers clear it. Call with the engine mutex held.
    t.resumeRequested = true;
    t.handle.save_resume_data(flags);
}

TransferPtr Engine::freshForChange(const std::string& id)
{
    TransferPtr t;
    {
        std::lock_guard lock(m_mutex);
        throwIfStopping();
        t = m_registry.find(id);
        // Marked stale on purpose: a change is decided on the transfer's state, so refreshStatus()
        // must fetch the current one rather than keep a cached status.
        markStale(*t);
    }
    refreshStatus(t);
    return t;
}

void Engine::doPause(Transfer& t)
{
    // Cleared before pausing, because libtorrent's queue may start an auto-managed torrent again
    // by itself.
    t.handle.unset_flags(lt::torrent_flags::auto_managed);
    t.handle.pause();
    t.paused = true;
    t.pendingPause = false;
    requestResume(t, lt::torrent_handle::flush_disk_cache);
}

void Engine::pause(const std::string& id)
{
    const TransferPtr t = freshForChange(id);
    {
        std::lock_guard lock(m_mutex);
        const std::string state = stateOf(*t, t->status);
        // The state has been read by now; marking it stale again makes the next stats request
        // fetch what this change leads to.
        markStale(*t);
        if (state == "error")
            throw ApiError(400, "can't pause torrent in error state");
        if (state == "paused")
            throw ApiError(400, "torrent is already paused");
        if (state == "initializing") {
            if (t->pendingPause)
                throw ApiError(400, "torrent is already paused");
            // A transfer still being checked or waiting for metadata is not stopped now. The wish
            // is noted, and onTick() calls doPause() once the transfer is ready.
            t->pendingPause = true;
            t->paused = true;
        } else {
            doPause(*t);
        }
        changed(*t);
    }
    persist();
}

void Engine::resume(const std::string& id)
{
    const TransferPtr t = freshForChange(id);
    {
        std::lock_guard lock(m_mutex);
        const std::string state = stateOf(*t, t->status);
        markStale(*t);
        if (state == "live")
            throw ApiError(400, "torrent is already live");
        // Default trackers held back until now join when the transfer is started. The flag is
        // cleared first, so a later resume does not add them again.
        if (t->defaultTrackersHeld) {
            t->defaultTrackersHeld = false;
            if ((t->addedDefaultTrackers = missingDefaultTrackers(*t, {})))
                for (const auto& url : *t->addedDefaultTrackers)
                    t->handle.add_tracker(lt::announce_entry(url));
        }
        if (state == "initializing") {
            // pause() only noted its wish in this state and did not stop libtorrent, so taking the
            // note back is enough.
            t->pendingPause = false;
            t->paused = false;
        } else {
            if (state == "error") {
                t->error.clear();
                t->storageError.clear();
                t->handle.unset_flags(lt::torrent_flags::upload_mode);
                t->handle.clear_error();
                // Files may have gone or changed while the transfer stood in error, so what is on
                // disk is hashed again. This is also how a magnet stopped by onMetadata() over an
                // existing file comes to use that file.
                t->handle.force_recheck();
            }
            t->paused = false;
            t->pendingPause = false;
            // The count of pieces and the start time belong to one run, so both begin anew here.
            t->piecesThisRun = 0;
            t->runStarted = Clock::now();
            t->handle.set_flags(lt::torrent_flags::auto_managed);
            t->handle.resume();
        }
        changed(*t);
    }
    persist();
}

void Engine::forget(const std::string& id, bool deleteFiles)
{
    TransferPtr t;
    {
        std::lock_guard lock(m_mutex);
        throwIfStopping();
        try {
            t = m_registry.find(id);
        } catch (const ApiError& e) {
            // A missing id is reported as a 500 with its own wording instead of the usual
            // not-found error; other failures pass through unchanged.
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
                std::set<std::string> seen;
                for (int i = 0; i < t->ti->num_files(); ++i) {
                    auto parts = componentsOf(*t, i);
                    for (size_t k = 1; k < parts.size(); ++k) {
                        // Collects each folder above a file: "a/b/c.txt" adds "a" and "a/b" below
                        // the output folder. The set drops repeats from files that share folders.
                        std::vector<std::string> prefix(parts.begin(), parts.begin() + long(k));
                        seen.insert(out + "/" + joinPath(prefix));
                    }
                }
                dirs.assign(seen.begin(), seen.end());
            }
            // Noted before libtorrent is asked to delete, under the lock that onFilesDeleted()
            // takes too, so the entry is there however soon the alert comes.
            m_pendingDeletes[t->hash] = {out, dirs};
            m_session->remove_torrent(t->handle, lt::session::delete_files);
        } else {
            m_session->remove_torrent(t->handle);
        }
        m_registry.erase(*t);
        changed(*t);
        // Readers waiting for a piece of this transfer must look again, since no piece will arrive
        // for it any more.
        m_streams.wakeAll();
    }
    // Dropped before the files are removed, or resume data still in the queue could be written
    // after them.
    m_saver.dropResume(t->hex);
    m_store.removeFilesOf(t->hex);
    persist();
}

void Engine::updateOnlyFiles(const std::string& id, const std::vector<int>& files)
{
    const TransferPtr t = freshForChange(id);
    {
        std::lock_guard lock(m_mutex);
        markStale(*t);
        // Without metadata there is no file list to check the indexes against.
        if (stateOf(*t, t->status) == "initializing" || !t->ti)
            throw ApiError(500, "error updating only_files: can't update initializing torrent");
        for (int i : files)
            if (i < 0 || i >= t->ti->num_files())
                throw ApiError(
                    500, "error updating only_files: only_files contains invalid value " + std::to_string(i));
        std::vector<int> sel = files;
        std::sort(sel.begin(), sel.end());
        // Same form as in addParsed(): 2, 0, 2 becomes 0, 2.
        sel.erase(std::unique(sel.begin(), sel.end()), sel.end());
        t->onlyFiles = sel;
        applyPriorities(*t);
        changed(*t);
    }
    persist();
}

// --- events from the alert thread ------------------------------------------------------------------------

void Engine::onMetadata(const lt::sha1_hash& key)
{
    TransferPtr t;
    {
        std::lock_guard lock(m_mutex);
        t = m_registry.findByHash(key);
        if (!t)
            return;
    }
    // Synchronous calls into libtorrent and disk work: outside the engine mutex. The copy is ours alone,
    // before libtorrent renames anything in its own.
    std::shared_ptr<const lt::torrent_info> shared;
    try {
        shared = t->handle.torrent_file();
    } catch (const std::exception&) {
        return; // removed meanwhile
    }
    if (!shared)
        return;
    std::shared_ptr<const lt::torrent_info> ti = std::make_shared<lt::torrent_info>(*shared);
    std::vector<std::string> added;
    {
        std::lock_guard lock(m_mutex);
        setMetadata(*t, ti);
        markStale(*t);
        changed(*t);
        // A selection given with a magnet could not be checked at the time. With three files, the
        // selection 0, 5 becomes 0.
        if (t->onlyFiles) {
            std::vector<int> valid;
            for (int i : *t->onlyFiles)
                if (i >= 0 && i < ti->num_files())
                    valid.push_back(i);
            t->onlyFiles = valid;
            applyPriorities(*t);
        }
        // For a torrent added as a file the same renames go in with the add; a magnet's files are
        // known only now.
        for (auto& [i, path] : layoutRenames(*t))
            t->handle.rename_file(lt::file_index_t(i), path);
        // The list is moved out under the lock, and the trackers are taken off further down, where
        // the calls into libtorrent hold no mutex.
        if (ti->priv() && t->addedDefaultTrackers) {
            added = *t->addedDefaultTrackers;
            t->addedDefaultTrackers.reset();
        }
        // Otherwise a later resume() would still go through the held default trackers for a
        // private torrent.
        if (ti->priv())
            t->defaultTrackersHeld = false;
    }
    std::string err;
    // A failed write is logged and the transfer carries on, unlike in addTorrent(), where it
    // undoes the add.
    if (!m_store.writeTorrentFile(t->hex, torrentFileBytes(*ti), &err))
        RQ_LOG(LogLevel::Error, "cannot save torrent file: " + err);
    if (!added.empty()) {
        std::vector<lt::announce_entry> keep;
        try {
            // Keeps every tracker that is not one of the added defaults, so the torrent's own stay
            // in place.
            for (const auto& ae : t->handle.trackers())
                if (std::find(added.begin(), added.end(), ae.url) == added.end())
                    keep.push_back(ae);
            t->handle.replace_trackers(keep);
        } catch (const std::exception&) {
            // removed meanwhile
        }
    }
    // The check for existing files that addParsed() makes at once for a torrent file. The paths
    // are gathered under the lock and looked up on disk without it.
    if (!t->overwrite) {
        std::vector<std::string> paths;
        {
            std::lock_guard lock(m_mutex);
            for (int i = 0; i < ti->num_files(); ++i)
                if (!ti->orig_files().pad_file_at(lt::file_index_t(i)))
                    paths.push_back(diskPathOf(*t, i));
        }
        for (const auto& p : paths) {
            std::error_code ec;
            if (!fs::exists(p, ec))
                continue;
            std::lock_guard lock(m_mutex);
            // The first clash is enough: the transfer stops with this error until the user resumes
            // it.
            t->error = "error adding torrent: file " + p + " already exists; add with overwrite=true to reuse it";
            t->handle.unset_flags(lt::torrent_flags::auto_managed);
            t->handle.pause();
            changed(*t);
            break;
        }
    }
    m_saver.saveSoon();
}

void Engine::onTick(Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    // Takes just the transfers woken since the last tick, so idle ones cost nothing. One that
    // needs another look has to be woken again at the end of the loop body.
    for (const TransferPtr& t : m_registry.takeAwake()) {
        m_statistics.sample(*t, now, m_lastTick);
        if (t->pendingPause && t->ti && t->haveStatus && t->error.empty()) {
            const auto s = t->status.state;
            // Not ready while checking or fetching metadata, nor while libtorrent itself still
            // holds the torrent paused, for instance in its queue.
            const bool ready = s != lt::torrent_status::checking_files && s != lt::torrent_status::checking_resume_data
                && s != lt::torrent_status::downloading_metadata && !(t->status.flags & lt::torrent_flags::paused);
            if (ready) {
                doPause(*t);
                changed(*t);
                m_saver.saveSoon();
            }
        }
        // Resume data of changed transfers stays a few seconds fresh; only_if_modified keeps idle ones quiet.
        if (t->ti && t->status.need_save_resume && !t->resumeRequested
            && now - t->lastResumeSave >= kResumeSaveInterval)
            requestResume(*t, lt::torrent_handle::only_if_modified);
        // What may still move without a new status: speeds falling to zero, a pause waiting for the
        // transfer to be ready, resume data waiting for its interval.
        if (!Statistics::still(*t) || (t->ti && (t->pendingPause || t->status.need_save_resume)))
            m_registry.wake(*t);
    }
    m_statistics.sampleSession(now);
    m_lastTick = now;
}

void Engine::releaseSettledMemory(Clock::time_point now)
{
    {
        std::lock_guard lock(m_mutex);
        // Waits for a quiet second, so a run of changes leads to one release after the last of
        // them. The trim itself runs after the lock is gone, as it can take a while.
        if (!m_releaseDue || now - m_lastChange < kSettleBeforeRelease)
            return;
        m_releaseDue = false;
    }
    // The allocator's free pages that a burst of adds or list calls left behind.
    ::malloc_trim(0);
}

void Engine::onStatuses(const std::vector<lt::torrent_status>& statuses)
{
    std::lock_guard lock(m_mutex);
    for (const auto& st : statuses) {
        if (auto t = m_registry.findByHash(keyOf(st.info_hashes))) {
            t->status = st;
            t->haveStatus = true;
            // statusStale is left alone: this status may have been taken before the change that
            // set the flag, so a refresh remains due.
            t->statusChanged();
            m_registry.wake(*t);
        }
    }
    m_streams.wakeAll();
}

void Engine::onOutgoingAttempt()
{
    m_statistics.countOutgoingAttempt();
}

void Engine::onPieceFinished(const lt::sha1_hash& key, int piece)
{
    std::lock_guard lock(m_mutex);
    if (auto t = m_registry.findByHash(key)) {
        ++t->piecesThisRun;
        m_streams.pieceVerified(*t, piece);
    }
}

void Engine::onPieceRead(const lt::sha1_hash& key, int piece, const boost::shared_array<char>& data, int size, bool ok)
{
    m_streams.pieceRead(key, piece, data, size, ok);
}

void Engine::onResumeData(const lt::sha1_hash& key, std::vector<char> bytes)
{
    std::string hex;
    {
        std::lock_guard lock(m_mutex);
        auto t = m_registry.findByHash(key);
        if (!t)
            return;
        // Lets onTick() ask again. The two-second interval counts from this answer, not from the
        // request.
        t->resumeRequested = false;
        t->lastResumeSave = Clock::now();
        hex = t->hex;
    }
    // Queued with the mutex released; the hash text was copied while the transfer was known to be
    // present.
    m_saver.queueResume(hex, std::move(bytes));
}

void Engine::onResumeDataFailed(const lt::sha1_hash& key)
{
    std::lock_guard lock(m_mutex);
    if (auto t = m_registry.findByHash(key)) {
        t->resumeRequested = false;
        // The time moves on after a failure too, otherwise a torrent that keeps failing would be
        // asked again on every tick.
        t->lastResumeSave = Clock::now();
    }
}

void Engine::onFinishedOrChecked(const lt::sha1_hash& key)
{
    std::lock_guard lock(m_mutex);
    if (auto t = m_registry.findByHash(key)) {
        // Finishing or checking changes the state at one stroke, so the cached status is not
        // trusted until the next refresh.
        markStale(*t);
        requestResume(*t, lt::torrent_handle::flush_disk_cache);
    }
    m_streams.wakeAll();
}

void Engine::onPeerBlocked(bool outgoing)
{
    m_statistics.countBlocked(outgoing);
}

void Engine::onFilesDeleted(const lt::sha1_hash& key, bool deleted)
{
    std::pair<std::string, std::vector<std::string>> pending;
    {
        std::lock_guard lock(m_mutex);
        // Just the deletions that forget() noted are followed up. The entry goes whether the
        // deletion worked or not, but after a failure the folders stay.
        auto it = m_pendingDeletes.find(key);
        if (it == m_pendingDeletes.end())
            return;
        pending = std::move(it->second);
        m_pendingDeletes.erase(it);
    }
    if (!deleted)
        return;
    auto& dirs = pending.second;
    // A folder's path is longer than its parent's, so "out/a/b" is removed before "out/a", which
    // may be empty only then.
    std::sort(dirs.begin(), dirs.end(), [](const std::string& x, const std::string& y) { return x.size() > y.size(); });
    std::error_code ec;
    // A folder that still holds something, such as a file the user put there, is kept.
    for (const auto& d : dirs)
        if (fs::is_directory(d, ec) && fs::is_empty(d, ec))
            fs::remove(d, ec);
    const std::string& out = pending.first;
    // The shared download folder stays even when empty. Both paths are resolved first, so a
    // symbolic link to it is recognised too.
    bool sameAsDownload = fs::weakly_canonical(out, ec) == fs::weakly_canonical(m_options.downloadFolder, ec);
    if (!sameAsDownload && fs::is_directory(out, ec) && fs::is_empty(out, ec))
        fs::remove(out, ec);
}

void Engine::failStorage(Transfer& t, const std::string& message)
{
    // The first error stands: later ones are often its consequences and would hide the cause. Call
    // with the engine mutex held.
    if (!t.storageError.empty() || !t.error.empty())
        return;
    // libtorrent alone would leave a full disk in upload mode, still "live", and retry only minutes later;
    // the transfer stops and says why until the user starts it again.
    t.storageError = message;
    // As in doPause(), the queue must not start it again. The paused flag is not touched, so the
    // stop shows as an error and not as the user's pause.
    t.handle.unset_flags(lt::torrent_flags::auto_managed);
    t.handle.pause();
    markStale(t);
    m_streams.wakeAll();
}

void Engine::onStorageError(const lt::sha1_hash& key, const lt::error_code& ec, const std::string& file)
{
    // Cancelled disk work says nothing about the storage, so it must not stop the transfer.
    if (ec == boost::asio::error::operation_aborted)
        return;
    std::lock_guard lock(m_mutex);
    if (auto t = m_registry.findByHash(key))
        failStorage(*t, file.empty() ? ec.message() : ec.message() + ": " + file);
}

namespace {

// A file whose data libtorrent writes to the file itself: a deselected file's share of a piece it shares
// with a selected one goes to libtorrent's part file instead.
bool selected(const Transfer& t, int i)
{
    // Padding has no file of its own to look for.
    if (t.ti->orig_files().pad_file_at(lt::file_index_t(i)))
        return false;
    return !t.onlyFiles || std::find(t.onlyFiles->begin(), t.onlyFiles->end(), i) != t.onlyFiles->end();
}

} // namespace

void Engine::checkFiles(Clock::time_point now)
{
    // Called on every tick, but going to the disk for each file is kept to once in two seconds.
    if (now - m_lastFileCheck < std::chrono::seconds(2))
        return;
    m_lastFileCheck = now;
    struct Check {
        TransferPtr t;
        std::vector<std::string> paths;
    };
    std::vector<Check> checks;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, t] : m_registry.all()) {
            if (!t->ti || !t->haveStatus)
                continue;
            const std::string state = stateOf(*t, t->status);
            // While a transfer is being checked its progress is still in flux, and one in error
            // has stopped already.
            if (state != "live" && state != "paused")
                continue;
            const auto& progress = Statistics::fileProgressOf(*t);
            Check c{t, {}};
            // A file without progress may not have been created yet, so its absence means nothing.
            for (size_t i = 0; i < progress.size(); ++i)
                if (progress[i] > 0 && selected(*t, int(i)))
                    c.paths.push_back(diskPathOf(*t, int(i)));
            if (!c.paths.empty())
                checks.push_back(std::move(c));
        }
    }
    for (auto& c : checks) {
        for (const auto& p : c.paths) {
            struct stat st { };
            // Just a missing file counts; other failures, such as a denied permission, do not
            // prove that the data is gone.
            if (::stat(p.c_str(), &st) != 0 && errno == ENOENT) {
                std::lock_guard lock(m_mutex);
                // The disk was read without the mutex, so the transfer may have been forgotten or
                // added anew since; the error goes to the very object that was checked or to none.
                if (m_registry.findByHash(c.t->hash) == c.t)
                    failStorage(*c.t, std::string(std::strerror(ENOENT)) + ": " + p);
                break;
            }
        }
    }
}

// --- streams ---------------------------------------------------------------------------------------------

StreamTarget Engine::streamTarget(const std::string& id, const std::string& fileIndex)
{
    TransferPtr t;
    {
        std::lock_guard lock(m_mutex);
        t = m_registry.find(id);
    }
    refreshStatus(t);
    StreamTarget target;
    bool hasData = false;
    {
        std::lock_guard lock(m_mutex);
        target = m_streams.target(*t, fileIndex);
        const auto& progress = Statistics::fileProgressOf(*t);
        const size_t i = size_t(std::stoi(fileIndex));
        // The same condition as in checkFiles(): a selected file with some data is expected on
        // disk, while an unstarted one may be streamed as its pieces arrive.
        hasData = i < progress.size() && progress[i] > 0 && selected(*t, int(i));
    }
    // A file whose verified data is gone would answer 200 and then nothing: report it instead.
    struct stat st { };
    if (hasData && ::stat(target.path.c_str(), &st) != 0 && errno == ENOENT) {
        std::lock_guard lock(m_mutex);
        // Records the fault on the transfer at once instead of leaving it to the next file check,
        // so its stats show the reason as well.
        failStorage(*t, std::string(std::strerror(ENOENT)) + ": " + target.path);
        throw ApiError(500, "invalid state: error");
    }
    return target;
}

bool Engine::waitForPiece(
    const std::string& infoHash, int piece, int readAheadPieces, const std::function<bool()>& keepWaiting)
{
    // Called without the engine mutex: the alert handlers that report finished pieces need it, and
    // the wait depends on them.
    return m_streams.waitForPiece(infoHash, piece, readAheadPieces, keepWaiting);
}

std::optional<PieceBytes> Engine::readPiece(
    const std::string& infoHash, int piece, const std::function<bool()>& keepWaiting)
{
    return m_streams.readPiece(infoHash, piece, keepWaiting);
}

void Engine::streamOpened(const std::string& infoHash)
{
    m_streams.opened(infoHash);
}

void Engine::streamClosed(const std::string& infoHash)
{
    m_streams.closed(infoHash);
}

} // namespace rqbit

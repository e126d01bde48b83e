/*
 * Turns transfers into JSON and back, and keeps them in one folder as session.json, a full
 * snapshot, plus a journal of the changes since. appendJournal adds put and del lines, compact
 * writes a new snapshot and then empties the journal, and load reads the snapshot and replays the
 * journal over it, so the journal has the last word. Nothing here takes a lock, and appendJournal
 * and compact share the journal descriptor, so their calls must not overlap.
 */
#include "SessionStore.h"

#include "AtomicFile.h"
#include "Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace rqbit {

namespace {

// The keys must match those entryFrom reads. An empty magnet or error is written as null, which
// entryFrom passes over, leaving the field at its default. For only_files, null means no selection
// was made, while an empty array is a selection of nothing.
Json entryJson(const SavedTransfer& t)
{
    Json e;
    e["id"] = t.id;
    e["info_hash"] = hexOfHash(t.hash);
    e["output_folder"] = t.savePath;
    e["strip_root"] = t.stripRoot;
    e["only_files"] = t.onlyFiles ? Json(*t.onlyFiles) : Json(nullptr);
    e["paused"] = t.paused;
    e["magnet"] = t.magnet.empty() ? Json(nullptr) : Json(t.magnet);
    e["name"] = t.name;
    e["overwrite"] = t.overwrite;
    e["error"] = t.error.empty() ? Json(nullptr) : Json(t.error);
    return e;
}

// Throws std::exception for an entry that cannot be used.
SavedTransfer entryFrom(const Json& e)
{
    SavedTransfer t;
    if (!e.is_object() || !e.contains("id") || !e["id"].is_number_integer())
        throw std::runtime_error("no id");
    // Ids far beyond any real session would leave no room for the next one.
    const auto id = e["id"].get<int64_t>();
    // An unsigned number of 2^63 or more turns negative in the conversion to int64_t, so the first
    // test rejects it as well.
    if (id < 0 || id > (int64_t(1) << 53))
        throw std::runtime_error("bad id");
    t.id = id;
    if (!e.contains("info_hash") || !e["info_hash"].is_string())
        throw std::runtime_error("no info_hash");
    auto h = hashFromHex(e["info_hash"].get<std::string>());
    if (!h)
        throw std::runtime_error("bad info_hash");
    t.hash = *h;
    if (!e.contains("output_folder") || !e["output_folder"].is_string())
        throw std::runtime_error("no output_folder");
    t.savePath = e["output_folder"].get<std::string>();
    // From here on a field that is missing or of the wrong type keeps its default instead of
    // costing the whole entry.
    if (e.contains("strip_root") && e["strip_root"].is_boolean())
        t.stripRoot = e["strip_root"].get<bool>();
    if (e.contains("only_files") && e["only_files"].is_array()) {
        // Indices that cannot name a file are dropped here; the rest are checked against the metadata
        // once it is known.
        std::vector<int> sel;
        for (const auto& v : e["only_files"])
            if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() < (int64_t(1) << 30))
                sel.push_back(int(v.get<int64_t>()));
        // Set even when every index was dropped: [3, -1] gives {3}, and [-1] gives an empty
        // selection, not an absent one.
        t.onlyFiles = sel;
    }
    if (e.contains("paused") && e["paused"].is_boolean())
        t.paused = e["paused"].get<bool>();
    if (e.contains("magnet") && e["magnet"].is_string())
        t.magnet = e["magnet"].get<std::string>();
    if (e.contains("name") && e["name"].is_string())
        t.name = e["name"].get<std::string>();
    if (e.contains("overwrite") && e["overwrite"].is_boolean())
        t.overwrite = e["overwrite"].get<bool>();
    if (e.contains("error") && e["error"].is_string())
        t.error = e["error"].get<std::string>();
    return t;
}

// write may take only part of the data: if 60 of 100 bytes go out, the next round sends the other
// 40 from offset 60. On failure the part already written stays in the file, and the caller has to
// deal with it.
bool writeAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

SessionStore::SessionStore(std::string folder)
    : m_folder(std::move(folder))
{ }

SessionStore::~SessionStore()
{
    if (m_journal >= 0)
        ::close(m_journal);
}

// A new saved field has to be added here, in entryJson and in entryFrom, and must count in the ==
// by which SessionSaver decides whether a transfer changed.
SavedTransfer SessionStore::savedOf(const Transfer& t)
{
    SavedTransfer s;
    s.id = t.id;
    s.hash = t.hash;
    s.savePath = t.savePath;
    s.stripRoot = t.stripRoot;
    s.onlyFiles = t.onlyFiles;
    s.paused = t.paused;
    s.magnet = t.magnet;
    s.name = t.magnetName;
    s.overwrite = t.overwrite;
    s.error = t.error;
    return s;
}

std::string SessionStore::sessionText(const std::vector<SavedTransfer>& transfers)
{
    Json list = Json::array();
    for (const auto& t : transfers)
        list.push_back(entryJson(t));
    Json j;
    j["version"] = 1;
    j["torrents"] = std::move(list);
    return dumpJson(j);
}

// The newline marks the line as complete: load splits the journal at newlines and ignores a last
// line without one. A put holds the whole entry, so replaying it twice gives the same state.
std::string SessionStore::putLine(const SavedTransfer& t)
{
    Json j;
    j["put"] = entryJson(t);
    return dumpJson(j) + "\n";
}

std::string SessionStore::deleteLine(int64_t id)
{
    Json j;
    j["del"] = id;
    return dumpJson(j) + "\n";
}

bool SessionStore::appendJournal(const std::string& lines, std::string* error)
{
    // Opened on first use and then kept. With O_APPEND each write goes to the current end, so
    // after compact cuts the file to zero the next line starts at offset 0 and leaves no gap.
    if (m_journal < 0)
        m_journal = ::open(journalPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (m_journal < 0) {
        if (error)
            *error = journalPath() + ": " + std::strerror(errno);
        return false;
    }
    // The length to return to if the append fails. With 500 bytes before and 120 of 300 new ones
    // written, the file is cut from 620 back to 500, so the batch is gone as a whole and can be
    // sent again.
    const off_t before = ::lseek(m_journal, 0, SEEK_END);
    if (writeAll(m_journal, lines))
        return true;
    // The reason is read before ftruncate, which may change errno.
    if (error)
        *error = journalPath() + ": " + std::strerror(errno);
    // A torn line would end the replay early and hide every line after it.
    if (before >= 0 && ::ftruncate(m_journal, before) != 0)
        RQ_LOG(LogLevel::Error, "cannot cut back " + journalPath() + ": " + std::strerror(errno));
    return false;
}

// The snapshot must be in place before the journal is emptied. A crash between the two steps loses
// nothing, as the old lines then replay over a snapshot that already includes them; for the same
// reason a journal that cannot be emptied is only logged.
bool SessionStore::compact(const std::vector<SavedTransfer>& transfers, std::string* error)
{
    if (!writeFileAtomically(m_folder + "/session.json", sessionText(transfers), error))
        return false;
    // If nothing was appended in this run, the journal an earlier run left is cut by its path;
    // truncate does not create a missing file.
    if (m_journal >= 0 && ::ftruncate(m_journal, 0) != 0)
        RQ_LOG(LogLevel::Warn, "cannot empty " + journalPath() + ": " + std::strerror(errno));
    else if (m_journal < 0)
        ::truncate(journalPath().c_str(), 0);
    return true;
}

bool SessionStore::writeTorrentFile(const std::string& hex, const std::string& bytes, std::string* error, bool flush)
{
    return writeFileAtomically(torrentPath(hex), bytes, error, flush);
}

bool SessionStore::writeResume(const std::string& hex, const std::vector<char>& bytes, bool flush, std::string* error)
{
    return writeFileAtomically(resumePath(hex), std::string_view(bytes.data(), bytes.size()), error, flush);
}

// A file that does not exist is no error here, and other failures are ignored.
void SessionStore::removeFilesOf(const std::string& hex)
{
    std::error_code ec;
    fs::remove(torrentPath(hex), ec);
    fs::remove(resumePath(hex), ec);
}

std::vector<SavedTransfer> SessionStore::load()
{
    std::map<int64_t, SavedTransfer> byId;
    const std::string path = m_folder + "/session.json";
    std::error_code ec;
    if (fs::exists(path, ec)) {
        try {
            auto text = readWholeFile(path, size_t(256) << 20);
            if (!text)
                throw std::runtime_error("cannot read it");
            Json root = Json::parse(*text);
            if (!root.is_object() || !root.contains("torrents") || !root["torrents"].is_array())
                throw std::runtime_error("no torrents list");
            for (const auto& e : root["torrents"]) {
                // A bad entry is skipped alone; only a fault in the file as a whole reaches the
                // outer handler, which sets session.json aside.
                try {
                    SavedTransfer t = entryFrom(e);
                    // Within session.json the first entry with an id wins, whereas in the journal
                    // a later put replaces the earlier one.
                    if (byId.count(t.id))
                        throw std::runtime_error("duplicate id");
                    byId[t.id] = std::move(t);
                } catch (const std::exception& ex) {
                    RQ_LOG(LogLevel::Error, std::string("skipping a saved transfer: ") + ex.what());
                }
            }
        } catch (const std::exception& e) {
            std::string aside = path + ".unreadable-" + std::to_string(::time(nullptr));
            if (std::rename(path.c_str(), aside.c_str()) == 0)
                m_setAside = aside;
            RQ_LOG(LogLevel::Error,
                std::string("session.json is unreadable (") + e.what() + "); moved to " + aside
                    + " and starting empty");
            byId.clear();
        }
    }
    // Replayed even when session.json is missing or was set aside, so transfers with a put line
    // still come back.
    if (auto journal = readWholeFile(journalPath(), size_t(256) << 20)) {
        size_t start = 0;
        while (start < journal->size()) {
            const size_t nl = journal->find('\n', start);
            if (nl == std::string::npos)
                break; // a line cut short by a crash
            // With exceptions off, malformed text gives a value that is not an object, which ends
            // in the throw below and skips just this line.
            Json line = Json::parse(journal->begin() + long(start), journal->begin() + long(nl), nullptr, false);
            start = nl + 1;
            try {
                if (line.is_object() && line.contains("del") && line["del"].is_number_integer()) {
                    byId.erase(line["del"].get<int64_t>());
                } else if (line.is_object() && line.contains("put")) {
                    SavedTransfer t = entryFrom(line["put"]);
                    byId[t.id] = std::move(t);
                } else {
                    throw std::runtime_error("unreadable journal line");
                }
            } catch (const std::exception& ex) {
                RQ_LOG(LogLevel::Error, std::string("skipping a journal line: ") + ex.what());
            }
        }
    }
    std::vector<SavedTransfer> out;
    // Checked after the replay, so a hash deleted under one id and put again under another is
    // kept. If ids 3 and 8 still share a hash, 3 stays, because the map runs in ascending id
    // order.
    std::set<lt::sha1_hash> hashes;
    for (auto& [id, t] : byId) {
        if (!hashes.insert(t.hash).second) {
            RQ_LOG(LogLevel::Error, "skipping a saved transfer: duplicate info_hash " + hexOfHash(t.hash));
            continue;
        }
        out.push_back(std::move(t));
    }
    return out;
}

} // namespace rqbit

#pragma once

#include "Format.h"
#include "TransferRegistry.h"

#include <string>
#include <vector>

namespace rqbit {

// What session.json keeps of one transfer.
struct SavedTransfer {
    int64_t id = 0;
    lt::sha1_hash hash;
    std::string savePath;
    bool stripRoot = true;
    std::optional<std::vector<int>> onlyFiles;
    bool paused = false;
    std::string magnet;
    std::string name;
    bool overwrite = true;
    std::string error;
    bool operator==(const SavedTransfer&) const = default;
};

// The persistence folder: session.json, <infohash>.torrent and <infohash>.fastresume. Holds no transfer
// state of its own, so its writes can run outside the engine mutex.
class SessionStore {
public:
    explicit SessionStore(std::string folder);
    ~SessionStore();
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    const std::string& folder() const { return m_folder; }
    std::string torrentPath(const std::string& hex) const { return m_folder + "/" + hex + ".torrent"; }
    std::string resumePath(const std::string& hex) const { return m_folder + "/" + hex + ".fastresume"; }

    static SavedTransfer savedOf(const Transfer& t);
    static std::string sessionText(const std::vector<SavedTransfer>& transfers);

    // session.json is rewritten whole only now and then (compact); between those, each change is one
    // line appended to session.journal, which load() replays. A kill keeps both in the page cache; a
    // power cut can cost the journal's last lines, never session.json itself (flushed before its rename).
    // Lines are {"put":<entry>} or {"del":<id>}. False with the reason when the line could not be written;
    // the journal is then cut back to where it was.
    bool appendJournal(const std::string& lines, std::string* error);
    // Writes session.json from the transfers and empties the journal.
    bool compact(const std::vector<SavedTransfer>& transfers, std::string* error);
    static std::string putLine(const SavedTransfer& t);
    static std::string deleteLine(int64_t id);

    // flush false: in place for a kill at once, as the journal's lines are; the caller has the disk
    // catch up later (SessionSaver::flushLater).
    bool writeTorrentFile(const std::string& hex, const std::string& bytes, std::string* error, bool flush = true);
    // flush false: not waiting for the disk, for the stop's short budget. Resume data lost to a power cut
    // then means a recheck, never a wrong state.
    bool writeResume(const std::string& hex, const std::vector<char>& bytes, bool flush, std::string* error);
    void removeFilesOf(const std::string& hex);

    // The saved transfers, session.json with the journal replayed; an unreadable session.json is moved
    // aside (and logged). Entries that cannot be used are logged and left out.
    std::vector<SavedTransfer> load();
    // Where load() moved an unreadable session.json; empty when it did not. Set before the routes serve.
    const std::string& setAside() const { return m_setAside; }

private:
    std::string journalPath() const { return m_folder + "/session.journal"; }
    std::string m_folder;
    int m_journal = -1;
    std::string m_setAside;
};

} // namespace rqbit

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
};

// The persistence folder: session.json, <infohash>.torrent and <infohash>.fastresume. Holds no transfer
// state of its own, so its writes can run outside the engine mutex.
class SessionStore {
public:
    explicit SessionStore(std::string folder);

    const std::string& folder() const { return m_folder; }
    std::string torrentPath(const std::string& hex) const { return m_folder + "/" + hex + ".torrent"; }
    std::string resumePath(const std::string& hex) const { return m_folder + "/" + hex + ".fastresume"; }

    static SavedTransfer savedOf(const Transfer& t);
    static std::string sessionText(const std::vector<SavedTransfer>& transfers);
    // False with the reason when the file could not be written.
    bool writeSession(const std::string& text, std::string* error);
    bool writeTorrentFile(const std::string& hex, const std::string& bytes, std::string* error);
    bool writeResume(const std::string& hex, const std::vector<char>& bytes, std::string* error);
    void removeFilesOf(const std::string& hex);

    // The saved transfers; an unreadable session.json is moved aside (and logged), and gives none.
    // Entries that cannot be used are logged and left out.
    std::vector<SavedTransfer> load();

private:
    std::string m_folder;
};

} // namespace rqbit

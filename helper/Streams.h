#pragma once

#include "TransferRegistry.h"

#include <boost/shared_array.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <optional>

namespace rqbit {

// What a stream needs to serve one file of a transfer.
struct StreamTarget {
    std::string infoHash;
    std::string path; // on disk
    std::string displayName; // the torrent's own file name, for the content type
    int64_t length = 0;
    int64_t torrentOffset = 0; // where the file starts in the torrent's byte space
    int pieceLength = 0;
    int numPieces = 0;
    std::shared_ptr<const lt::torrent_info> ti; // for the piece sizes and hashes
};

// A whole piece as libtorrent reads it: from its own buffers while a write of the piece is still on its way
// to the file, else from the file.
struct PieceBytes {
    boost::shared_array<char> data;
    int size = 0;
};

// Whether the bytes are the piece with this v1 hash.
bool pieceMatches(const char* data, size_t size, const lt::sha1_hash& expected);

// File streams: the piece waits of their readers and the urgency they give to the pieces ahead. Works on
// the engine's registry under the engine mutex, and learns of verified pieces from the alerts.
class Streams {
public:
    Streams(std::mutex& mutex, TransferRegistry& registry);

    // Needs the engine mutex held. Throws ApiError.
    StreamTarget target(Transfer& t, const std::string& fileIndex);
    bool waitForPiece(
        const std::string& infoHash, int piece, int readAheadPieces, const std::function<bool()>& keepWaiting);
    // Reads the piece through libtorrent, off the engine mutex. Nothing when the read failed, the reader
    // left (keepWaiting returned false) or the engine stops.
    std::optional<PieceBytes> readPiece(
        const std::string& infoHash, int piece, const std::function<bool()>& keepWaiting);
    // From the alert thread, without the engine mutex: a read asked for by readPiece came back.
    void pieceRead(const lt::sha1_hash& key, int piece, const boost::shared_array<char>& data, int size, bool ok);
    void opened(const std::string& infoHash);
    void closed(const std::string& infoHash);

    // Needs the engine mutex held: a piece passed its check.
    void pieceVerified(Transfer& t, int piece);
    // Wakes every waiting reader (a transfer left, the status changed, or the engine stops).
    void wakeAll();
    void stop();

private:
    std::mutex& m_mutex;
    TransferRegistry& m_registry;
    std::condition_variable m_pieceCv;
    bool m_stopping = false; // guarded by m_mutex

    struct PendingRead {
        lt::sha1_hash key;
        int piece = 0;
        bool done = false;
        bool ok = false;
        PieceBytes bytes;
    };
    std::mutex m_readMutex;
    std::condition_variable m_readCv;
    std::list<PendingRead> m_reads; // guarded by m_readMutex, like m_readsStopping
    bool m_readsStopping = false;
};

} // namespace rqbit

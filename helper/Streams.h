#pragma once

#include "TransferRegistry.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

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
};

// File streams: the piece waits of their readers and the urgency they give to the pieces ahead. Works on
// the engine's registry under the engine mutex, and learns of verified pieces from the alerts.
class Streams {
public:
    Streams(std::mutex& mutex, TransferRegistry& registry);

    // Needs the engine mutex held. Throws ApiError.
    StreamTarget target(Transfer& t, const std::string& fileIndex);
    bool waitForPiece(
        const std::string& infoHash, int piece, int readAheadPieces, const std::function<bool()>& keepWaiting);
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
};

} // namespace rqbit

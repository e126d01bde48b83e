/*
 * Lets file readers wait for pieces and fetch their bytes. waitForPiece() sleeps on the engine
 * mutex until pieceVerified() marks the piece in the cached status, raising the urgency of the
 * pieces ahead meanwhile. readPiece() queues a request under a separate read mutex, which
 * pieceRead() fills in. A reader is bracketed by opened() and closed(), and the last close takes
 * the urgency back. The two mutexes are never held together here.
 */
#include "Streams.h"

#include "ApiError.h"

#include <libtorrent/hasher.hpp>

#include <sys/stat.h>

#include <algorithm>

namespace rqbit {

bool pieceMatches(const char* data, size_t size, const lt::sha1_hash& expected)
{
    return lt::hasher(data, int(size)).final() == expected;
}

Streams::Streams(std::mutex& mutex, TransferRegistry& registry)
    : m_mutex(mutex)
    , m_registry(registry)
{ }

StreamTarget Streams::target(Transfer& t, const std::string& fileIndex)
{
    const std::string state = stateOf(t, t.status);
    if (state == "initializing" || state == "error" || !t.ti)
        throw ApiError(500, "invalid state: " + state);
    // Nine digits at most keep std::stoi within int, and the digit check rules out signs and
    // spaces, so it cannot throw or give a negative index.
    if (fileIndex.empty() || fileIndex.size() > 9
        || !std::all_of(fileIndex.begin(), fileIndex.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw ApiError(500, "invalid file");
    const int i = std::stoi(fileIndex);
    const auto& files = t.ti->orig_files();
    if (i >= files.num_files())
        throw ApiError(500, "invalid file");
    StreamTarget s;
    s.infoHash = t.hex;
    s.path = diskPathOf(t, i);
    s.displayName = files.file_name(lt::file_index_t(i)).to_string();
    s.length = files.file_size(lt::file_index_t(i));
    s.torrentOffset = files.file_offset(lt::file_index_t(i));
    s.pieceLength = t.ti->piece_length();
    s.numPieces = t.ti->num_pieces();
    s.ti = t.ti;
    return s;
}

// Has to be paired with closed(): pieceVerified() notifies waiting readers only while this count
// is above zero.
void Streams::opened(const std::string& infoHash)
{
    std::lock_guard lock(m_mutex);
    if (auto t = m_registry.findByHex(infoHash))
        ++t->openStreams;
}

void Streams::closed(const std::string& infoHash)
{
    std::lock_guard lock(m_mutex);
    auto t = m_registry.findByHex(infoHash);
    if (!t || --t->openStreams > 0)
        return;
    // Resets a count that an unmatched close took below zero, so the next opened() starts from one
    // again.
    t->openStreams = 0;
    // Deadlines left behind would keep libtorrent in its slow time-critical picking.
    t->handle.clear_piece_deadlines();
    // Setting the file priorities makes libtorrent derive the piece priorities from them anew,
    // which drops the raises made in waitForPiece().
    if (t->raisedPiecePriority) {
        t->raisedPiecePriority = false;
        applyPriorities(*t);
    }
}

void Streams::pieceVerified(Transfer& t, int piece)
{
    // The cached bitfield can be empty before a full status has arrived; setting a bit is valid
    // only when its size matches the metadata.
    if (t.ti && t.status.pieces.size() == t.ti->num_pieces() && piece >= 0 && piece < t.ti->num_pieces()) {
        t.status.pieces.set_bit(lt::piece_index_t(piece));
        t.statusChanged();
    }
    if (t.openStreams > 0)
        m_pieceCv.notify_all();
}

void Streams::wakeAll()
{
    m_pieceCv.notify_all();
}

// Each flag is set under the mutex its waiters check it with, so none can miss the wake between
// its check and its sleep.
void Streams::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_pieceCv.notify_all();
    {
        std::lock_guard lock(m_readMutex);
        m_readsStopping = true;
    }
    m_readCv.notify_all();
}

std::optional<PieceBytes> Streams::readPiece(
    const std::string& infoHash, int piece, const std::function<bool()>& keepWaiting)
{
    auto key = hashFromHex(infoHash);
    if (!key)
        return std::nullopt;
    lt::torrent_handle handle;
    {
        std::lock_guard lock(m_mutex);
        auto t = m_registry.findByHash(*key);
        if (!t || !t->handle.is_valid())
            return std::nullopt;
        handle = t->handle;
    }
    std::unique_lock lock(m_readMutex);
    if (m_readsStopping)
        return std::nullopt;
    // Each read asks libtorrent once; an answer to any read of the piece serves every reader still waiting.
    auto read = m_reads.insert(m_reads.end(), PendingRead{*key, piece, false, false, {}});
    try {
        // The call only queues the request. The entry is already in the list and m_readMutex is
        // held until the wait, so a quick answer cannot slip by unseen.
        handle.read_piece(lt::piece_index_t(piece));
    } catch (const std::exception&) {
        m_reads.erase(read);
        return std::nullopt;
    }
    // The list keeps this iterator valid while other readers add and erase entries during the
    // unlocked spells. Each reader erases its own entry.
    while (!read->done && !m_readsStopping) {
        m_readCv.wait_for(lock, std::chrono::milliseconds(200));
        if (read->done)
            break;
        // Released before the callback and the engine mutex, so a slow callback does not hold up
        // pieceRead() and the locks cannot be taken in opposite orders.
        lock.unlock();
        const bool stay = keepWaiting();
        bool exists = false;
        {
            std::lock_guard engineLock(m_mutex);
            exists = m_registry.findByHash(*key) != nullptr;
        }
        lock.lock();
        if (!stay || !exists)
            break;
    }
    // An answer that came in while the reader was giving up is still returned.
    const bool ok = read->done && read->ok;
    PieceBytes bytes = std::move(read->bytes);
    m_reads.erase(read);
    if (!ok)
        return std::nullopt;
    return bytes;
}

void Streams::pieceRead(const lt::sha1_hash& key, int piece, const boost::shared_array<char>& data, int size, bool ok)
{
    {
        std::lock_guard lock(m_readMutex);
        for (auto& r : m_reads) {
            if (r.done || r.key != key || r.piece != piece)
                continue;
            r.done = true;
            // A success without data counts as a failed read.
            r.ok = ok && data;
            if (r.ok)
                r.bytes = PieceBytes{data, size};
        }
    }
    m_readCv.notify_all();
}

bool Streams::waitForPiece(
    const std::string& infoHash, int piece, int readAheadPieces, const std::function<bool()>& keepWaiting)
{
    auto key = hashFromHex(infoHash);
    if (!key)
        return false;
    std::unique_lock lock(m_mutex);
    auto t = m_registry.findByHash(*key);
    if (!t || !t->ti || piece < 0 || piece >= t->ti->num_pieces())
        return false;
    // Read-ahead stops at the last piece: from piece 98 of 100 with 5 ahead, it ends at 99.
    const int last = std::min(t->ti->num_pieces() - 1, piece + readAheadPieces);
    bool deadlinesSet = false;
    // The verified pieces come from the cached status, kept current by the alerts: asking libtorrent here
    // would be a round trip into its network thread per read, under the engine mutex.
    auto have = [&](const Transfer& x, int p) {
        return x.status.pieces.size() == x.ti->num_pieces() && x.status.pieces.get_bit(lt::piece_index_t(p));
    };
    while (!m_stopping) {
        // Looked up anew each round, because the transfer may have been removed or have failed
        // while the mutex was released.
        t = m_registry.findByHash(*key);
        if (!t || !t->error.empty() || !t->storageError.empty())
            return false;
        if (have(*t, piece))
            return true;
        if (!deadlinesSet) {
            // Nearest pieces first; a piece in an unselected file still has to come for the reader.
            for (int p = piece, k = 0; p <= last; ++p, ++k) {
                if (have(*t, p))
                    continue;
                lt::piece_index_t pi(p);
                if (!pieceWanted(*t, p)) {
                    t->handle.piece_priority(pi, lt::top_priority);
                    t->raisedPiecePriority = true;
                }
                // Deadlines are 20 ms apart, so the piece being read gets 0, the next 20, then 40.
                // They are set once per call.
                t->handle.set_piece_deadline(pi, 20 * k);
            }
            deadlinesSet = true;
        }
        lock.unlock();
        const bool stay = keepWaiting();
        lock.lock();
        if (!stay)
            return false;
        // A notification sent while the mutex was released for keepWaiting() is missed, so the
        // time limit bounds that delay and also sets how often the callback is asked.
        m_pieceCv.wait_for(lock, std::chrono::milliseconds(200));
    }
    return false;
}

} // namespace rqbit

#pragma once

#include "Transfer.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace rqbit {

// The session's transfers by id and by info-hash. Guarded by the engine mutex.
class TransferRegistry {
public:
    // An id as the routes give it: decimal, or 40 hex digits. Throws ApiError (404 unknown, 400 malformed).
    TransferPtr find(const std::string& id) const;
    TransferPtr findByHash(const lt::sha1_hash& h) const;
    TransferPtr findByHex(const std::string& hex) const;
    bool hasId(int64_t id) const { return m_byId.count(id) != 0; }
    // The highest id held + 1, ids surviving restarts.
    int64_t nextId() const;
    void insert(const TransferPtr& t);
    void erase(const Transfer& t);
    const std::map<int64_t, TransferPtr>& all() const { return m_byId; }
    size_t size() const { return m_byId.size(); }

    // The transfers whose figures may move, for the tick. With thousands held, nearly all of them idle,
    // walking every transfer four times a second cost more than everything else the idle engine does; a
    // transfer stands still until its status changes, and each change wakes it.
    void wake(Transfer& t)
    {
        if (!t.awake) {
            t.awake = true;
            m_awake.push_back(t.id);
        }
    }
    // Takes the awake transfers still held, each no longer awake until woken again.
    std::vector<TransferPtr> takeAwake();

private:
    std::map<int64_t, TransferPtr> m_byId;
    std::vector<int64_t> m_awake;
    std::unordered_map<lt::sha1_hash, TransferPtr> m_byHash;
};

} // namespace rqbit

/*
 * Files each shared transfer in two maps, by id and by info-hash, which insert and erase change
 * together. Insert also wakes the newcomer, so the next takeAwake returns it.
 */
#include "TransferRegistry.h"

#include "ApiError.h"

#include <algorithm>

namespace rqbit {

namespace {

bool isDecimal(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

TransferPtr TransferRegistry::find(const std::string& id) const
{
    // Eighteen digits always fit 64 bits, so stoll cannot overflow; a 40-character hash made only
    // of digits goes on to the hash lookup.
    if (isDecimal(id) && id.size() <= 18) {
        const long long n = std::stoll(id);
        auto it = m_byId.find(n);
        if (it != m_byId.end())
            return it->second;
        throw ApiError(404, "torrent not found " + id, true, Json(n));
    }
    if (auto key = hashFromHex(id)) {
        if (auto t = findByHash(*key))
            return t;
        throw ApiError(404, "torrent not found " + id, true, Json(id));
    }
    throw ApiError(400, "invalid id: expected a number or a 40-character info-hash, got '" + id + "'");
}

TransferPtr TransferRegistry::findByHash(const lt::sha1_hash& h) const
{
    auto it = m_byHash.find(h);
    return it == m_byHash.end() ? nullptr : it->second;
}

TransferPtr TransferRegistry::findByHex(const std::string& hex) const
{
    auto key = hashFromHex(hex);
    return key ? findByHash(*key) : nullptr;
}

int64_t TransferRegistry::nextId() const
{
    // The map is ordered by id: holding 0 and 4 gives 5, and once 4 is erased, 1.
    return m_byId.empty() ? 0 : m_byId.rbegin()->first + 1;
}

void TransferRegistry::insert(const TransferPtr& t)
{
    m_byId[t->id] = t;
    m_byHash[t->hash] = t;
    wake(*t);
}

std::vector<TransferPtr> TransferRegistry::takeAwake()
{
    std::vector<TransferPtr> awake;
    awake.reserve(m_awake.size());
    for (int64_t id : m_awake) {
        auto it = m_byId.find(id);
        // Erase leaves its id in m_awake, so the lookup may miss. An id erased and inserted again
        // can be listed twice; the flag cleared at the first makes the second skip.
        if (it != m_byId.end() && it->second->awake) {
            it->second->awake = false;
            awake.push_back(it->second);
        }
    }
    m_awake.clear();
    return awake;
}

void TransferRegistry::erase(const Transfer& t)
{
    m_byId.erase(t.id);
    m_byHash.erase(t.hash);
}

} // namespace rqbit

#include "SessionStore.h"

#include "AtomicFile.h"
#include "Log.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace rqbit {

SessionStore::SessionStore(std::string folder)
    : m_folder(std::move(folder))
{ }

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
    for (const auto& t : transfers) {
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
        list.push_back(std::move(e));
    }
    Json j;
    j["version"] = 1;
    j["torrents"] = std::move(list);
    return dumpJson(j);
}

bool SessionStore::writeSession(const std::string& text, std::string* error)
{
    return writeFileAtomically(m_folder + "/session.json", text, error);
}

bool SessionStore::writeTorrentFile(const std::string& hex, const std::string& bytes, std::string* error)
{
    return writeFileAtomically(torrentPath(hex), bytes, error);
}

bool SessionStore::writeResume(const std::string& hex, const std::vector<char>& bytes, std::string* error)
{
    return writeFileAtomically(resumePath(hex), std::string_view(bytes.data(), bytes.size()), error);
}

void SessionStore::removeFilesOf(const std::string& hex)
{
    std::error_code ec;
    fs::remove(torrentPath(hex), ec);
    fs::remove(resumePath(hex), ec);
}

std::vector<SavedTransfer> SessionStore::load()
{
    std::vector<SavedTransfer> out;
    const std::string path = m_folder + "/session.json";
    std::error_code ec;
    if (!fs::exists(path, ec))
        return out;
    Json root;
    try {
        auto text = readWholeFile(path, size_t(256) << 20);
        if (!text)
            throw std::runtime_error("cannot read it");
        root = Json::parse(*text);
        if (!root.is_object() || !root.contains("torrents") || !root["torrents"].is_array())
            throw std::runtime_error("no torrents list");
    } catch (const std::exception& e) {
        std::string aside = path + ".unreadable-" + std::to_string(::time(nullptr));
        std::rename(path.c_str(), aside.c_str());
        RQ_LOG(LogLevel::Error,
            std::string("session.json is unreadable (") + e.what() + "); moved to " + aside + " and starting empty");
        return out;
    }
    std::set<int64_t> ids;
    std::set<lt::sha1_hash> hashes;
    for (const auto& e : root["torrents"]) {
        try {
            SavedTransfer t;
            if (!e.is_object() || !e.contains("id") || !e["id"].is_number_integer())
                throw std::runtime_error("no id");
            // Ids far beyond any real session would run out of room for the next one.
            const auto id = e["id"].get<int64_t>();
            if (id < 0 || id > (int64_t(1) << 53) || !ids.insert(id).second)
                throw std::runtime_error("bad or duplicate id");
            t.id = id;
            auto h = hashFromHex(e.at("info_hash").get<std::string>());
            if (!h)
                throw std::runtime_error("bad info_hash");
            if (!hashes.insert(*h).second)
                throw std::runtime_error("duplicate info_hash");
            t.hash = *h;
            t.savePath = e.at("output_folder").get<std::string>();
            if (e.contains("strip_root") && e["strip_root"].is_boolean())
                t.stripRoot = e["strip_root"].get<bool>();
            if (e.contains("only_files") && e["only_files"].is_array()) {
                // Indices that cannot name a file are dropped here; the rest are checked against the
                // metadata once it is known.
                std::vector<int> sel;
                for (const auto& v : e["only_files"])
                    if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() < (int64_t(1) << 30))
                        sel.push_back(int(v.get<int64_t>()));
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
            out.push_back(std::move(t));
        } catch (const std::exception& ex) {
            RQ_LOG(LogLevel::Error, std::string("skipping a saved transfer: ") + ex.what());
        }
    }
    return out;
}

} // namespace rqbit

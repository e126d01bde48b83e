/*
 * Holds the rules that map a torrent's files to names on disk, and derives a transfer's state and
 * download priorities. setMetadata() computes the layout once, and the path functions then index
 * it by file number, so metadata and layout have to change together. layoutRenames() and
 * diskPathOf() build on the same layout and root folder, which keeps the names given to libtorrent
 * and the paths read from disk in agreement.
 */
#include "Transfer.h"

#include "Magnet.h"

#include <unordered_set>

namespace rqbit {

// Copies only the fields kept here. A field added to the struct stays at its old value unless it
// is also copied in this list.
TransferStatus& TransferStatus::operator=(const lt::torrent_status& st)
{
    pieces = st.pieces;
    errc = st.errc;
    error_file = st.error_file;
    state = st.state;
    flags = st.flags;
    need_save_resume = st.need_save_resume;
    progress = st.progress;
    num_peers = st.num_peers;
    num_seeds = st.num_seeds;
    num_connections = st.num_connections;
    connect_candidates = st.connect_candidates;
    list_peers = st.list_peers;
    total_wanted = st.total_wanted;
    total_wanted_done = st.total_wanted_done;
    all_time_upload = st.all_time_upload;
    total_payload_download = st.total_payload_download;
    total_payload_upload = st.total_payload_upload;
    return *this;
}

// For a hybrid torrent get_best() would give the shortened v2 hash, so v1 is asked for first; a
// torrent with only v2 falls back to that shortened hash.
lt::sha1_hash keyOf(const lt::info_hash_t& ih)
{
    return ih.has_v1() ? ih.v1 : ih.get_best();
}

std::string hexOfHash(const lt::sha1_hash& h)
{
    return hexOf(reinterpret_cast<const unsigned char*>(h.data()), 20);
}

std::optional<lt::sha1_hash> hashFromHex(const std::string& hex)
{
    auto h = parseHexHash(hex);
    if (!h)
        return std::nullopt;
    return lt::sha1_hash(reinterpret_cast<const char*>(h->data()));
}

// Empty parts are dropped, so "/a//b/" gives "a" and "b", and an empty path gives no parts.
std::vector<std::string> splitPath(const std::string& p)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= p.size()) {
        size_t slash = p.find('/', start);
        std::string part = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty())
            out.push_back(part);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return out;
}

std::string joinPath(const std::vector<std::string>& parts, size_t from)
{
    std::string out;
    for (size_t i = from; i < parts.size(); ++i) {
        if (!out.empty())
            out += "/";
        out += parts[i];
    }
    return out;
}

// Judged by the paths, not the count: a folder with a single file in it is multi-file too.
bool isMultiFile(const lt::file_storage& fs)
{
    for (int i = 0; i < fs.num_files(); ++i)
        if (fs.file_path(lt::file_index_t(i)).find('/') != std::string::npos)
            return true;
    return false;
}

// Gives each file its path below the torrent's root folder, with clashes resolved by a number. The
// result depends only on the file order, so the same metadata yields the same names each time.
std::vector<std::string> fileLayout(const lt::file_storage& fs)
{
    const int n = fs.num_files();
    const bool multi = isMultiFile(fs);
    std::vector<std::string> out(static_cast<size_t>(n));
    std::unordered_set<std::string> taken; // files and the folders above them
    // For "a/b/c" this records "a" and "a/b", so a later file named "a" is renamed instead of
    // colliding with the folder.
    auto takeFolders = [&](const std::string& p) {
        for (size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1))
            taken.insert(p.substr(0, slash));
    };
    for (int i = 0; i < n; ++i) {
        auto parts = splitPath(fs.file_path(lt::file_index_t(i)));
        if (multi && parts.size() > 1)
            parts.erase(parts.begin());
        std::string p = joinPath(parts);
        // Padding is never written, and many pad files share one name.
        if (fs.pad_file_at(lt::file_index_t(i))) {
            out[size_t(i)] = p;
            continue;
        }
        if (taken.count(p)) {
            const size_t slash = p.rfind('/');
            const size_t dot = p.rfind('.');
            // The dot has to come after the first character of the last component. A second
            // "x.txt" becomes "x.1.txt", while ".profile" becomes ".profile.1" and "v1.2/readme"
            // becomes "v1.2/readme.1".
            const bool hasExt = dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
            const std::string stem = hasExt ? p.substr(0, dot) : p;
            const std::string ext = hasExt ? p.substr(dot) : std::string();
            for (int k = 1;; ++k) {
                std::string candidate = stem + "." + std::to_string(k) + ext;
                if (!taken.count(candidate)) {
                    p = std::move(candidate);
                    break;
                }
            }
        }
        // The chosen name is recorded, not the original, so later files avoid the numbered names
        // as well.
        taken.insert(p);
        takeFolders(p);
        out[size_t(i)] = std::move(p);
    }
    return out;
}

void setMetadata(Transfer& t, std::shared_ptr<const lt::torrent_info> ti)
{
    t.ti = std::move(ti);
    t.layout = t.ti ? fileLayout(t.ti->orig_files()) : std::vector<std::string>();
}

// Lists only files whose wanted path differs from the torrent's own. "Show/a.mkv" is renamed to
// "a.mkv" when the root is stripped; with the root kept it needs no entry unless a clash changed
// its name.
std::vector<std::pair<int, std::string>> layoutRenames(const Transfer& t)
{
    std::vector<std::pair<int, std::string>> out;
    if (!t.ti)
        return out;
    const auto& fs = t.ti->orig_files();
    const bool multi = isMultiFile(fs);
    std::string root;
    if (multi && !t.stripRoot) {
        auto parts = splitPath(fs.file_path(lt::file_index_t(0)));
        root = parts.empty() ? std::string() : parts.front() + "/";
    }
    for (int i = 0; i < fs.num_files(); ++i) {
        if (fs.pad_file_at(lt::file_index_t(i)))
            continue;
        std::string want = root + t.layout[size_t(i)];
        if (want != fs.file_path(lt::file_index_t(i)))
            out.emplace_back(i, std::move(want));
    }
    return out;
}

std::vector<std::string> componentsOf(const Transfer& t, int i)
{
    return splitPath(t.layout[size_t(i)]);
}

// The root folder is added only for a multi-file torrent that keeps it. Before the metadata
// arrives there is no root to add, so the answer can change once it does.
std::string outputFolderOf(const Transfer& t)
{
    if (t.stripRoot || !t.ti)
        return t.savePath;
    const auto& fs = t.ti->orig_files();
    if (!isMultiFile(fs))
        return t.savePath;
    auto parts = splitPath(fs.file_path(lt::file_index_t(0)));
    return parts.empty() ? t.savePath : t.savePath + "/" + parts.front();
}

// Needs metadata and an index within the layout, neither of which is checked.
std::string diskPathOf(const Transfer& t, int i)
{
    return outputFolderOf(t) + "/" + t.layout[size_t(i)];
}

// Wraps the info section in a bencoded dictionary with the single key "info". The section is
// copied byte for byte, since encoding it anew could change the info hash. Trackers and other
// outer fields are not included.
std::string torrentFileBytes(const lt::torrent_info& ti)
{
    auto info = ti.info_section();
    std::string out = "d4:info";
    out.append(info.data(), size_t(info.size()));
    out += "e";
    return out;
}

} // namespace rqbit

namespace rqbit {

// The order decides. An error wins over everything, and missing metadata or a check in progress
// hides a pause. A pending pause still reads as initializing, and only after that does the paused
// flag count.
std::string stateOf(const Transfer& t, const TransferStatus& st)
{
    if (!t.error.empty() || !t.storageError.empty() || st.errc)
        return "error";
    if (!t.ti)
        return "initializing";
    if (st.state == lt::torrent_status::checking_files || st.state == lt::torrent_status::checking_resume_data
        || st.state == lt::torrent_status::downloading_metadata)
        return "initializing";
    if (t.pendingPause)
        return "initializing";
    if (t.paused)
        return "paused";
    return "live";
}

} // namespace rqbit

namespace rqbit {

void applyPriorities(const Transfer& t)
{
    if (!t.ti || !t.handle.is_valid())
        return;
    const int n = t.ti->num_files();
    // No selection means all files at default priority, while an empty selection means none. With
    // three files and only index 2 selected, the first two are not downloaded.
    std::vector<lt::download_priority_t> prio(size_t(n), t.onlyFiles ? lt::dont_download : lt::default_priority);
    if (t.onlyFiles)
        for (int i : *t.onlyFiles)
            if (i >= 0 && i < n)
                prio[size_t(i)] = lt::default_priority;
    t.handle.prioritize_files(prio);
}

bool pieceWanted(const Transfer& t, int piece)
{
    if (!t.onlyFiles || !t.ti)
        return true;
    const auto& files = t.ti->orig_files();
    const int64_t start = int64_t(piece) * t.ti->piece_length();
    const int64_t end = start + t.ti->piece_size(lt::piece_index_t(piece));
    for (int i : *t.onlyFiles) {
        if (i < 0 || i >= files.num_files())
            continue;
        const int64_t fs = files.file_offset(lt::file_index_t(i));
        const int64_t fe = fs + files.file_size(lt::file_index_t(i));
        // Both ranges exclude their end, so touching is not overlapping: with 16-byte pieces, a
        // file starting at byte 16 does not want piece 0.
        if (fs < end && fe > start)
            return true;
    }
    return false;
}

} // namespace rqbit

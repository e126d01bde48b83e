#pragma once

// One item read from a feed, with the keys that recognise it again in a later fetch. Immutable once
// made: the lower-cased title and its signature are worked out at construction, because every rule's
// matcher reads them for every item. The parsed title, its flags and the de-duplication keys are worked
// out once, on first use: a feed reader makes thousands of candidates of which a caller may look at few.
// That work runs at most once per candidate and its copies, whichever thread asks first, so candidates
// stay safe to copy and read from several threads at once.

#include "model/ParsedReleaseTitle.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace fernwake {

class RSSFeedCandidate {
public:
    // parsedRelease is ReleaseMetadataParser::parse(title); infoHash is lower-cased when given. Nothing
    // else is trimmed or checked, and an empty info-hash stays an empty text.
    RSSFeedCandidate(QString guid, QString title, QString downloadURL, std::optional<QString> infoHash,
        std::optional<QString> pubDateText, std::optional<qint64> sizeBytes, QString feedName, bool isDirectMedia);

    // The same with a parsed title given as it is (a decoded record, or a caller that parsed already).
    RSSFeedCandidate(QString guid, QString title, ParsedReleaseTitle parsedRelease, QString downloadURL,
        std::optional<QString> infoHash, std::optional<QString> pubDateText, std::optional<qint64> sizeBytes,
        QString feedName, bool isDirectMedia);

    const QString& guid() const noexcept { return m_guid; }
    const QString& title() const noexcept { return m_title; }
    const ParsedReleaseTitle& parsedRelease() const { return derived().parsedRelease; }
    const QString& downloadURL() const noexcept { return m_downloadURL; }
    const std::optional<QString>& infoHash() const noexcept { return m_infoHash; }
    const std::optional<QString>& pubDateText() const noexcept { return m_pubDateText; }
    const std::optional<qint64>& sizeBytes() const noexcept { return m_sizeBytes; }
    const QString& feedName() const noexcept { return m_feedName; }
    bool isDirectMedia() const noexcept { return m_isDirectMedia; }

    // feedName + "|" + guid + "|" + downloadURL.
    QString id() const;

    // In order: "hash:<infoHash>" (when present and not empty), "guid:<guid>" (when not empty),
    // "url:<downloadURL>" (always), "ep:<title slug>:<season-episode>" (when the parsed title has a
    // season-episode marker, even an empty one); all lower-cased.
    const QStringList& deduplicationKeys() const { return derived().deduplicationKeys; }

    // The raw title, fully lower-cased: the text every rule's substring tests run on.
    const QString& loweredTitle() const noexcept { return m_loweredTitle; }

    // A summary of which characters and which pairs of adjacent characters occur in a text: one bit per
    // ASCII character, and a 256-bit filter of character pairs. A keyword with a character or a pair
    // the title lacks cannot occur in it, which settles most of a rule's tests without scanning the
    // title. Bits may be set by chance (pairs share bits), never missing.
    struct TextSignature {
        quint64 characters[2] = {0, 0};
        quint64 pairs[4] = {0, 0, 0, 0};
        bool operator==(const TextSignature& other) const = default;
        static TextSignature of(QStringView text) noexcept;
        // False only when needle (by its signature) cannot occur in the text of this signature.
        bool mayContain(const TextSignature& needle) const noexcept
        {
            quint64 missing = (needle.characters[0] & ~characters[0]) | (needle.characters[1] & ~characters[1]);
            for (int i = 0; i < 4; ++i)
                missing |= needle.pairs[i] & ~pairs[i];
            return missing == 0;
        }
    };
    const TextSignature& loweredTitleSignature() const noexcept { return m_loweredTitleSignature; }

    // The parsed-title facts the matcher asks of every item for every rule, kept beside the mask so
    // that most tests read nothing but the candidate itself.
    struct ParsedFlags {
        bool resolution1080p = false; // parsedRelease.resolution is exactly "1080p"
        bool resolution4K = false; // ... exactly "4K"
        bool resolution720p = false; // ... exactly "720p"
        bool codecHEVC = false; // parsedRelease.codec contains "HEVC"
        bool multiSubOrDualAudio = false; // a badge exactly "Multi-Sub" or "Dual-Audio"
        bool operator==(const ParsedFlags& other) const = default;
    };
    // Kept in the candidate itself once known, so that a pass of one rule over many items reads no
    // other memory for them.
    ParsedFlags parsedFlags() const
    {
        quint8 bits = m_flagCache.bits.load(std::memory_order_relaxed);
        if (!(bits & FlagCache::known)) {
            bits = FlagCache::encode(derived().parsedFlags);
            m_flagCache.bits.store(bits, std::memory_order_relaxed);
        }
        return FlagCache::decode(bits);
    }

    // Field names as keys; infoHash, pubDateText and sizeBytes only when present.
    QJsonObject toJson() const;
    // "guid", "title", "downloadURL" and "feedName" are required; a missing or null "parsedRelease" is
    // parsed again from the title; "isDirectMedia" missing or null is false. Throws JsonDecodingError.
    static RSSFeedCandidate fromJson(const QJsonObject& object);

    // Field by field; the derived members follow from the fields.
    bool operator==(const RSSFeedCandidate& other) const;

    // The title slug of the "ep:" key: displayTitle lower-cased, every run of characters other than
    // a-z and 0-9 made one "-".
    static QString titleSlug(const QString& displayTitle);

private:
    // What follows from the parsed title, made once from copies of the fields it reads.
    struct Derived {
        ParsedReleaseTitle parsedRelease;
        ParsedFlags parsedFlags;
        QStringList deduplicationKeys;
    };
    struct LazyDerived {
        // The matcher asks for the derived facts millions of times, so the made case is one acquire load.
        std::atomic<bool> made{false};
        std::mutex making;
        QString title;
        std::optional<ParsedReleaseTitle> givenParse;
        QString guid;
        QString downloadURL;
        std::optional<QString> infoHash;
        Derived value;
    };
    static void derive(LazyDerived& lazy);
    // The flags as bits, each copy with its own; racing readers store the same value.
    struct FlagCache {
        static constexpr quint8 known = 0x80;
        std::atomic<quint8> bits{0};
        FlagCache() = default;
        FlagCache(const FlagCache& other) noexcept
            : bits(other.bits.load(std::memory_order_relaxed))
        { }
        FlagCache& operator=(const FlagCache& other) noexcept
        {
            bits.store(other.bits.load(std::memory_order_relaxed), std::memory_order_relaxed);
            return *this;
        }
        static quint8 encode(const ParsedFlags& flags) noexcept
        {
            return quint8(known | (flags.resolution1080p ? 1 : 0) | (flags.resolution4K ? 2 : 0)
                | (flags.resolution720p ? 4 : 0) | (flags.codecHEVC ? 8 : 0) | (flags.multiSubOrDualAudio ? 16 : 0));
        }
        static ParsedFlags decode(quint8 bits) noexcept
        {
            ParsedFlags flags;
            flags.resolution1080p = bits & 1;
            flags.resolution4K = bits & 2;
            flags.resolution720p = bits & 4;
            flags.codecHEVC = bits & 8;
            flags.multiSubOrDualAudio = bits & 16;
            return flags;
        }
    };
    // A moved-from candidate reads as empty.
    const Derived& derived() const;

    QString m_guid;
    QString m_title;
    QString m_downloadURL;
    std::optional<QString> m_infoHash;
    std::optional<QString> m_pubDateText;
    std::optional<qint64> m_sizeBytes;
    QString m_feedName;
    bool m_isDirectMedia = false;

    QString m_loweredTitle;
    TextSignature m_loweredTitleSignature;
    std::shared_ptr<LazyDerived> m_derived;
    mutable FlagCache m_flagCache;
};

} // namespace fernwake

#pragma once

// Reads a release name (a torrent's name from the engine, a feed item's title, a file name) into a
// ParsedReleaseTitle: a clean display title, alternate title, group, season/episode marker, resolution,
// codec, source, audio/subtitle/HDR badges and whether the name most likely denotes video.

#include "model/ParsedReleaseTitle.h"

#include <QLatin1String>
#include <QSet>
#include <QString>

#include <array>

namespace fernwake::ReleaseMetadataParser {

// Never fails, has no side effects and is safe to call from several threads at once: the same input
// always gives the same record.
ParsedReleaseTitle parse(const QString& name);

// Extensions (lower case, without the dot) looked up by exact text. Built once, thread-safely, on first
// use and read-only afterwards.
const QSet<QString>& videoExtensions();
const QSet<QString>& nonVideoExtensions();

// Substrings that make a text a technical tag rather than a name, scanned in this order.
inline constexpr std::array<QLatin1String, 26> technicalTagTokens{
    QLatin1String("1080p"),
    QLatin1String("720p"),
    QLatin1String("2160p"),
    QLatin1String("480p"),
    QLatin1String("4k"),
    QLatin1String("hevc"),
    QLatin1String("x265"),
    QLatin1String("x264"),
    QLatin1String("av1"),
    QLatin1String("10bit"),
    QLatin1String("10-bit"),
    QLatin1String("8bit"),
    QLatin1String("multi-sub"),
    QLatin1String("multisub"),
    QLatin1String("dual-audio"),
    QLatin1String("dual audio"),
    QLatin1String("eng-sub"),
    QLatin1String("bd"),
    QLatin1String("bluray"),
    QLatin1String("webrip"),
    QLatin1String("web-dl"),
    QLatin1String("aac"),
    QLatin1String("flac"),
    QLatin1String("dd+"),
    QLatin1String("eac3"),
    QLatin1String("batch"),
};

// Trailing "-WORD" suffixes (upper case) that are part of a technical tag, never a release group.
inline constexpr std::array<QLatin1String, 16> nonGroupSuffixes{
    QLatin1String("SUBS"),
    QLatin1String("SUB"),
    QLatin1String("AUDIO"),
    QLatin1String("DL"),
    QLatin1String("RIP"),
    QLatin1String("BIT"),
    QLatin1String("10BIT"),
    QLatin1String("8BIT"),
    QLatin1String("HEVC"),
    QLatin1String("X265"),
    QLatin1String("X264"),
    QLatin1String("AV1"),
    QLatin1String("AAC"),
    QLatin1String("AC3"),
    QLatin1String("ARM64"),
    QLatin1String("AMD64"),
};

} // namespace fernwake::ReleaseMetadataParser

#pragma once

#include "model/BencodeError.h"
#include "model/BencodeValue.h"

#include <QByteArrayView>

#include <optional>

namespace fernwake {

// A strict, bounded reader for bencoding. It only reads. The caps keep a hostile file from exhausting
// memory or the stack: the recursion never goes deeper than maxNestingDepth + 1 calls.
namespace BencodeDecoder {

// A payload of exactly this size is accepted.
inline constexpr qsizetype maxPayloadBytes = 10'485'760;
// The top-level value has depth 0; an empty container at this depth is fine, a non-empty one is not.
inline constexpr int maxNestingDepth = 32;

// A half-open byte range [start, end) into the input.
struct ByteRange {
    qsizetype start = 0;
    qsizetype end = 0;

    bool operator==(const ByteRange& other) const = default;
};

struct Decoded {
    BencodeValue value;
    // The value of the last "info" key of a top-level dictionary; nested "info" keys record nothing.
    std::optional<ByteRange> infoRange;
};

// Both throw BencodeError. Bytes after the end of the top-level value are ignored.
Decoded decodeWithInfoRange(QByteArrayView bytes);
BencodeValue decode(QByteArrayView bytes);

} // namespace BencodeDecoder
} // namespace fernwake

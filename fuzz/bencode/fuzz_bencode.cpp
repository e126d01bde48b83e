// The bencode reader on arbitrary bytes: it either throws BencodeError or returns a value, and the
// allocation-free reader behind TorrentDescriptor agrees with it on every input.
#include "model/BencodeDecoder.h"
#include "model/BencodeView.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace fernwake;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    std::optional<BencodeDecoder::Decoded> decoded;
    std::optional<BencodeError> treeError;
    try {
        decoded = BencodeDecoder::decodeWithInfoRange(bytes);
    } catch (const BencodeError& error) {
        treeError = error;
    }

    std::optional<BencodeView::Document> document;
    std::optional<BencodeError> viewError;
    try {
        document = BencodeView::read(bytes);
    } catch (const BencodeError& error) {
        viewError = error;
    }

    if (treeError.has_value() != viewError.has_value() || (treeError && !(*treeError == *viewError)))
        std::abort();
    if (!decoded)
        return 0;
    if (decoded->infoRange != document->infoRange)
        std::abort();
    if (document->root.offset() != 0 || document->root.endOffset() > bytes.size())
        std::abort();

    if (const std::optional<BencodeDecoder::ByteRange> range = decoded->infoRange) {
        if (range->start < 0 || range->start >= range->end || range->end > bytes.size())
            std::abort();
        // The range holds exactly the value stored under the top-level "info" key.
        const BencodeValue info = BencodeDecoder::decode(bytes.sliced(range->start, range->end - range->start));
        if (!(info == decoded->value.dictValue()->value(QByteArrayLiteral("info"))))
            std::abort();
    }
    return 0;
}

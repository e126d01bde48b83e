#include "rss/GuardedXmlReader.h"

#include "rss/RSSAutomationError.h"

#include <QBuffer>

namespace fernwake {

namespace {

// "<!ENTITY" in any letter case, written in one-, two- or four-byte units (UTF-8 and the other
// ASCII-based encodings, UTF-16 and UTF-32 in either byte order).
bool containsEntityKeyword(QByteArrayView bytes)
{
    static constexpr char keyword[] = "<!ENTITY";
    constexpr qsizetype length = sizeof(keyword) - 1;
    for (qsizetype start = bytes.indexOf('<'); start >= 0; start = bytes.indexOf('<', start + 1)) {
        for (const qsizetype stride : {1, 2, 4}) {
            if (start + (length - 1) * stride >= bytes.size())
                break;
            bool match = true;
            for (qsizetype k = 1; k < length && match; ++k) {
                const qsizetype at = start + k * stride;
                for (qsizetype pad = at - stride + 1; pad < at && match; ++pad)
                    match = bytes[pad] == '\0';
                char c = bytes[at];
                if (c >= 'a' && c <= 'z')
                    c = char(c - 'a' + 'A');
                match = match && c == keyword[k];
            }
            if (match)
                return true;
        }
    }
    return false;
}

RSSAutomationError entitiesBlocked()
{
    return RSSAutomationError::parseFailure(QStringLiteral("XML entity declarations are blocked."));
}

} // namespace

// The document as the reader takes it, block by block. Until the root element starts, every block is
// searched for an entity declaration on its way in: the reader expands references while it is still
// reading the document type (in attribute defaults), before it reports any declaration, so a padded
// document could otherwise grow to hundreds of megabytes first. Past the root's start no document type
// can follow and nothing more is searched.
class GuardedXmlReader::PrologGuardBuffer final : public QBuffer {
public:
    bool entityFound() const noexcept { return m_entityFound; }
    void prologEnded() noexcept { m_inProlog = false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_entityFound)
            return -1;
        // Small blocks while in the prolog, so that little past the root's start is searched.
        const qint64 count =
            QBuffer::readData(data, m_inProlog ? std::min<qint64>(maxSize, kPrologBlockBytes) : maxSize);
        if (!m_inProlog || count <= 0)
            return count;
        // The tail of the previous block catches a keyword split between two blocks.
        const QByteArray window = m_tail + QByteArray::fromRawData(data, count);
        if (containsEntityKeyword(window)) {
            m_entityFound = true;
            return -1;
        }
        m_tail = window.right(kTailBytes);
        return count;
    }

private:
    static constexpr qint64 kPrologBlockBytes = 1024;
    static constexpr qsizetype kTailBytes = 32;
    QByteArray m_tail;
    bool m_inProlog = true;
    bool m_entityFound = false;
};

GuardedXmlReader::GuardedXmlReader(const QByteArray& data)
    : m_buffer(std::make_unique<PrologGuardBuffer>())
{
    // Read through a device so that the reader decodes block by block: a byte that is not valid in the
    // declared encoding then stops the parse where it sits, and what came before it is kept.
    m_buffer->setData(data);
    m_buffer->open(QIODevice::ReadOnly);
    m_reader.setDevice(m_buffer.get());
    m_reader.setNamespaceProcessing(false);
    m_reader.setEntityExpansionLimit(4096);
}

GuardedXmlReader::~GuardedXmlReader() = default;

QXmlStreamReader::TokenType GuardedXmlReader::readNext()
{
    // A refused block leaves the device short of its end, which the reader would wait on for ever: the
    // refusal ends the reading here.
    if (m_buffer->entityFound())
        throw entitiesBlocked();
    const QXmlStreamReader::TokenType token = m_reader.readNext();
    if (m_buffer->entityFound())
        throw entitiesBlocked();
    switch (token) {
    case QXmlStreamReader::DTD:
        // The prolog search misses declarations behind an encoding it does not know. The reader caps each
        // entity's expansion but not how often one is used: refuse any declared entity here, before the
        // first reference can be read.
        if (!m_reader.entityDeclarations().isEmpty())
            throw entitiesBlocked();
        break;
    case QXmlStreamReader::StartElement:
        m_buffer->prologEnded();
        break;
    default:
        break;
    }
    return token;
}

} // namespace fernwake

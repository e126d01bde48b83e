#include "rss/GuardedXmlReader.h"

#include "rss/RSSAutomationError.h"

#include <QBuffer>

#include <cstring>
#include <utility>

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

// Follows the markup byte by byte, as far as telling tags, attribute values, comments, CDATA sections,
// declarations and character data apart goes, and finds where a document first passes a cost limit.
// Works on the bytes of any ASCII-based encoding and of UTF-16 and UTF-32, whose markup characters also
// appear as single bytes (counts are then of bytes, not characters).
class MarkupCostScanner {
public:
    // How many of the bytes come before the first limit passed; all of them when none is.
    qsizetype feed(const char* data, qsizetype size)
    {
        for (qsizetype i = 0; i < size;) {
            // Runs that hold no markup are skipped whole: only the byte that can end them matters.
            if (const char stop = runEnd(); stop != '\0') {
                const void* found = std::memchr(data + i, stop, size_t(size - i));
                const qsizetype end = found ? static_cast<const char*>(found) - data : size;
                const qsizetype room = GuardedXmlReader::kMaxTokenBytes - m_length;
                if (end - i > room) {
                    m_refused = true;
                    refuse(tooLong());
                    return i + room;
                }
                m_length += end - i;
                for (qsizetype k = std::max(i, end - 3); k < end; ++k)
                    m_recent = (m_recent << 8) | static_cast<unsigned char>(data[k]);
                i = end;
                if (i == size)
                    break;
            }
            if (!step(data[i])) {
                m_refused = true;
                return i;
            }
            ++i;
        }
        return size;
    }
    bool refused() const noexcept { return m_refused; }
    const QString& reason() const noexcept { return m_reason; }

private:
    enum class State { text, tagOpen, bang, comment, cdata, declaration, instruction, tag, value, endTag };

    bool refuse(QString reason)
    {
        m_reason = std::move(reason);
        return false;
    }
    static QString tooLong()
    {
        return QStringLiteral("A token is longer than %1 bytes.").arg(GuardedXmlReader::kMaxTokenBytes);
    }
    bool grow()
    {
        if (++m_length <= GuardedXmlReader::kMaxTokenBytes)
            return true;
        return refuse(tooLong());
    }
    // The one byte that can end the current run, for the states whose bytes only count towards its
    // length; none for the others.
    char runEnd() const
    {
        switch (m_state) {
        case State::text:
            return '<';
        case State::value:
            return m_quote;
        case State::comment:
        case State::cdata:
        case State::instruction:
            return '>';
        default:
            return '\0';
        }
    }
    void enter(State state)
    {
        m_state = state;
        m_length = 0;
    }
    // Whether the last bytes seen, this one included, spell the closing text.
    bool closes(char c, const char* closing)
    {
        m_recent = (m_recent << 8) | static_cast<unsigned char>(c);
        const qsizetype length = qsizetype(std::strlen(closing));
        quint32 wanted = 0;
        for (qsizetype k = 0; k < length; ++k)
            wanted = (wanted << 8) | static_cast<unsigned char>(closing[k]);
        const quint32 mask = length >= 4 ? 0xffffffffu : ((1u << (8 * length)) - 1);
        return (m_recent & mask) == wanted;
    }

    bool step(char c)
    {
        switch (m_state) {
        case State::text:
            if (c == '<') {
                enter(State::tagOpen);
                return true;
            }
            return grow();
        case State::tagOpen:
            m_recent = 0;
            if (c == '!') {
                enter(State::bang);
                m_bang.clear();
            } else if (c == '?') {
                enter(State::instruction);
            } else if (c == '/') {
                enter(State::endTag);
            } else {
                enter(State::tag);
                m_attributes = 0;
                return grow();
            }
            return true;
        case State::bang:
            // "<!--", "<![CDATA[" or a declaration such as the document type.
            m_bang += c;
            if (m_bang == "--") {
                enter(State::comment);
            } else if (m_bang == "[CDATA[") {
                enter(State::cdata);
            } else if (!QByteArrayLiteral("--").startsWith(m_bang)
                && !QByteArrayLiteral("[CDATA[").startsWith(m_bang)) {
                enter(State::declaration);
                m_depth = 0;
                return step(c);
            }
            return true;
        case State::comment:
            if (closes(c, "-->")) {
                enter(State::text);
                return true;
            }
            return grow();
        case State::cdata:
            if (closes(c, "]]>")) {
                enter(State::text);
                return true;
            }
            return grow();
        case State::instruction:
            if (closes(c, "?>")) {
                enter(State::text);
                return true;
            }
            return grow();
        case State::declaration:
            // The document type's internal subset holds markup of its own between "[" and "]".
            if (c == '[') {
                ++m_depth;
            } else if (c == ']' && m_depth > 0) {
                --m_depth;
            } else if (c == '>' && m_depth == 0) {
                enter(State::text);
                return true;
            }
            return true; // its size is bounded by the entity guard's refusal of any declaration
        case State::endTag:
            if (c == '>') {
                enter(State::text);
                return true;
            }
            return grow();
        case State::tag:
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_tagLength = m_length;
                enter(State::value);
                return true;
            }
            if (c == '>') {
                enter(State::text);
                return true;
            }
            if (c == '=' && ++m_attributes > GuardedXmlReader::kMaxAttributesPerElement)
                return refuse(QStringLiteral("An element has more than %1 attributes.")
                                  .arg(GuardedXmlReader::kMaxAttributesPerElement));
            return grow();
        case State::value:
            if (c == m_quote) {
                m_state = State::tag;
                m_length = m_tagLength;
                return true;
            }
            return grow();
        }
        return true;
    }

    State m_state = State::text;
    qsizetype m_length = 0;
    qsizetype m_tagLength = 0;
    int m_attributes = 0;
    int m_depth = 0;
    char m_quote = '"';
    quint32 m_recent = 0;
    QByteArray m_bang;
    bool m_refused = false;
    QString m_reason;
};

} // namespace

// The document as the reader takes it, block by block. Until the root element starts, every block is
// searched for an entity declaration on its way in: the reader expands references while it is still
// reading the document type (in attribute defaults), before it reports any declaration, so a padded
// document could otherwise grow to hundreds of megabytes first. Past the root's start no document type
// can follow and nothing more is searched.
//
// Every block is also followed by the cost scanner; the block that passes a limit is cut where it
// passes it, so the reader sees the document as if it broke off there.
class GuardedXmlReader::PrologGuardBuffer final : public QBuffer {
public:
    bool entityFound() const noexcept { return m_entityFound; }
    void prologEnded() noexcept { m_inProlog = false; }
    const MarkupCostScanner& scanner() const noexcept { return m_scanner; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_entityFound || m_scanner.refused())
            return -1;
        // Small blocks while in the prolog, so that little past the root's start is searched.
        const qint64 count =
            QBuffer::readData(data, m_inProlog ? std::min<qint64>(maxSize, kPrologBlockBytes) : maxSize);
        if (count <= 0)
            return count;
        if (m_inProlog) {
            // The tail of the previous block catches a keyword split between two blocks.
            const QByteArray window = m_tail + QByteArray::fromRawData(data, count);
            if (containsEntityKeyword(window)) {
                m_entityFound = true;
                return -1;
            }
            m_tail = window.right(kTailBytes);
        }
        const qsizetype allowed = m_scanner.feed(data, qsizetype(count));
        if (allowed == 0 && m_scanner.refused())
            return -1;
        return allowed;
    }

private:
    static constexpr qint64 kPrologBlockBytes = 1024;
    static constexpr qsizetype kTailBytes = 32;
    QByteArray m_tail;
    MarkupCostScanner m_scanner;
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
    if (m_stopped)
        return QXmlStreamReader::Invalid;
    const QXmlStreamReader::TokenType token = m_reader.readNext();
    if (m_buffer->entityFound())
        throw entitiesBlocked();
    // A cut block leaves the device short of its end too; the reader reports that as an early end.
    if (token == QXmlStreamReader::Invalid && m_buffer->scanner().refused()) {
        m_stopped = true;
        return token;
    }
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

std::optional<QString> GuardedXmlReader::refusal() const
{
    if (!m_stopped)
        return std::nullopt;
    return m_buffer->scanner().reason();
}

} // namespace fernwake

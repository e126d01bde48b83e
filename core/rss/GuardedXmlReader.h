#pragma once

// The streaming XML reader for documents from outside (feeds, OPML lists), with every entity declaration
// refused wherever it stands. A declared entity can be referenced any number of times, so a few
// kilobytes of references would grow into hundreds of megabytes of text; no feed or outline list needs
// one. External entities and DTDs are never loaded, and element names arrive qualified as written.

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <memory>
#include <optional>

namespace fernwake {

class GuardedXmlReader {
public:
    // What one element or token of a document from outside may cost. The streaming reader compares each
    // attribute with every other one of its element, so attributes are counted before it sees them.
    static constexpr int kMaxAttributesPerElement = 256;
    // Character data between two pieces of markup, a CDATA section, a comment, an attribute value or a
    // tag without its values.
    static constexpr qsizetype kMaxTokenBytes = 1024LL * 1024;

    // `data` must outlive the reader.
    explicit GuardedXmlReader(const QByteArray& data);
    ~GuardedXmlReader();

    GuardedXmlReader(const GuardedXmlReader&) = delete;
    GuardedXmlReader& operator=(const GuardedXmlReader&) = delete;

    bool atEnd() const { return m_stopped || m_reader.atEnd(); }
    // The next token, as QXmlStreamReader::readNext. Throws RSSAutomationError::parseFailure with "XML
    // entity declarations are blocked." as soon as a declaration shows, before any reference to it is
    // read. A document that passes a limit above ends where it passed it: the tokens before come, then
    // the reading stops with refusal() set.
    QXmlStreamReader::TokenType readNext();
    const QXmlStreamReader& reader() const { return m_reader; }
    // Why the reading stopped short of the document's end, when a limit stopped it.
    std::optional<QString> refusal() const;

private:
    class PrologGuardBuffer;

    std::unique_ptr<PrologGuardBuffer> m_buffer;
    QXmlStreamReader m_reader;
    bool m_stopped = false;
};

} // namespace fernwake

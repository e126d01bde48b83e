#pragma once

// Encodes a stored list (rules, history) as one JSON array, re-encoding only the records that changed
// since the last call: the list is stored after every change, and most changes touch one record.

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QUuid>

namespace fernwake {

template <typename Record>
class StoredListEncoder {
public:
    QByteArray encode(const QList<Record>& records)
    {
        QHash<QUuid, Entry> next;
        next.reserve(records.size());
        QByteArray out;
        out.reserve(m_lastSize + 16);
        out += '[';
        bool first = true;
        for (const Record& record : records) {
            const auto cached = m_cache.constFind(record.id);
            QByteArray bytes;
            if (cached != m_cache.constEnd() && cached->record == record)
                bytes = cached->bytes;
            else
                bytes = QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact);
            if (!first)
                out += ',';
            first = false;
            out += bytes;
            next.insert(record.id, Entry{record, bytes});
        }
        out += ']';
        m_cache = std::move(next);
        m_lastSize = out.size();
        return out;
    }

private:
    struct Entry {
        Record record;
        QByteArray bytes;
    };
    QHash<QUuid, Entry> m_cache;
    qsizetype m_lastSize = 0;
};

} // namespace fernwake

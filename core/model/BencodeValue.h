#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <variant>

namespace fernwake {

// One bencoded value. Dictionary keys are the key bytes as they stand: a text key is its UTF-8 bytes,
// and a key that is not UTF-8 (hybrid torrents key "piece layers" by raw hashes) is kept rather than
// refused. The map keeps no order of the source, and equality compares key sets and values.
class BencodeValue {
public:
    enum class Type { Integer, Bytes, List, Dictionary };
    using List = QList<BencodeValue>;
    using Dictionary = QMap<QByteArray, BencodeValue>;

    // The integer 0, so that the value can live in Qt containers.
    BencodeValue() = default;

    static BencodeValue integer(qint64 value);
    static BencodeValue bytes(QByteArray value);
    static BencodeValue list(List value);
    static BencodeValue dictionary(Dictionary value);

    Type type() const { return static_cast<Type>(m_value.index()); }

    // Each accessor is absent when the value is of another case; stringValue also when the bytes are
    // not valid UTF-8.
    std::optional<QString> stringValue() const;
    std::optional<QByteArray> bytesValue() const;
    std::optional<qint64> intValue() const;
    std::optional<List> listValue() const;
    std::optional<Dictionary> dictValue() const;

    bool operator==(const BencodeValue& other) const;

private:
    struct Tag { };
    template <typename T>
    BencodeValue(Tag, T&& value)
        : m_value(std::forward<T>(value))
    { }

    // The order matches Type.
    std::variant<qint64, QByteArray, List, Dictionary> m_value;
};

} // namespace fernwake

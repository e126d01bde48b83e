/*
 * Converts between stored JSON and typed values, throwing JsonDecodingError when the data does not
 * fit. A keyed read has two steps: present() or maybe() looks the key up, the first throwing and
 * the second giving nothing when there is no value, and then the value's type is checked, mostly
 * by an as... function that the required and optional readers share. Writing uses fromDate and
 * fromUuid for the stored forms that toDate and asUuid read back. The functions hold no state that
 * changes between calls.
 */
#include "model/JsonCoding.h"

#include "model/HttpJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace fernwake::json {

namespace {

// The problem text must end so that the quoted key can follow it: for the key "port", a missing
// value reads "... because it is missing the value for “port”." Both texts are filled in by one
// arg call, so a "%1" inside a key is not replaced. As it never returns, callers carry on after
// their check without an else.
[[noreturn]] void fail(const QString& key, const char* problem)
{
    throw JsonDecodingError(
        QStringLiteral("The data couldn’t be read because %1 “%2”.").arg(QString::fromLatin1(problem), key));
}

QJsonValue present(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    // Null counts as missing here, so a required key stored as null is reported as missing, not as
    // a type mismatch.
    if (it == object.constEnd() || it->isNull() || it->isUndefined())
        fail(key, "it is missing the value for");
    return *it;
}

std::optional<QJsonValue> maybe(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    // This test must match the one in present(), or a key could be absent for one family of
    // readers and there for the other.
    if (it == object.constEnd() || it->isNull() || it->isUndefined())
        return std::nullopt;
    return *it;
}

QString asString(const QJsonValue& v, const QString& key)
{
    if (!v.isString())
        fail(key, "of a type mismatch for");
    return v.toString();
}

// Two failures are told apart: the text "5" is a type mismatch, while the number 1.5 is a number
// that does not fit.
qint64 asInt64(const QJsonValue& v, const QString& key)
{
    if (!v.isDouble())
        fail(key, "of a type mismatch for");
    // A double is accepted only when it is integral and in range, as the platform decoder does.
    const std::optional<qint64> whole = json::integerValue(v);
    if (!whole)
        fail(key, "a number does not fit in an integer for");
    return *whole;
}

// JSON has one number type, so a stored 2 passes this check and reads as 2.0.
double asDouble(const QJsonValue& v, const QString& key)
{
    if (!v.isDouble())
        fail(key, "of a type mismatch for");
    return v.toDouble();
}

bool asBool(const QJsonValue& v, const QString& key)
{
    if (!v.isBool())
        fail(key, "of a type mismatch for");
    return v.toBool();
}

QUuid asUuid(const QJsonValue& v, const QString& key)
{
    const QString text = asString(v, key);
    const QUuid id = QUuid::fromString(text);
    // The platform decoder takes only the bare 36-character form. QUuid gives the null UUID for text it
    // cannot read, but the all-zero UUID written out is valid text too.
    static const QString nullText = QUuid().toString(QUuid::WithoutBraces);
    // The length check also turns away the 38-character form in braces, which QUuid itself would
    // read. Letters of either case are accepted.
    if (text.size() != 36 || (id.isNull() && text != nullText))
        fail(key, "a UUID is malformed for");
    return id;
}

// One element that is not a string, null included, fails the whole list. An empty array gives an
// empty list.
QStringList asStringList(const QJsonValue& v, const QString& key)
{
    if (!v.isArray())
        fail(key, "of a type mismatch for");
    QStringList out;
    const QJsonArray array = v.toArray();
    out.reserve(array.size());
    for (const QJsonValue& element : array)
        out.append(asString(element, key));
    return out;
}

} // namespace

// 2001-01-01 00:00:01.500 UTC is 978307201500 ms, so 978307201.5 less the offset gives 1.5.
// Earlier dates come out negative, and the date's time zone is not stored.
double fromDate(const QDateTime& date)
{
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

QDateTime toDate(double secondsSinceReferenceDate)
{
    // Rounds to the nearest millisecond, since the sum can land just under the intended one;
    // cutting it off would then move a date back by 1 ms on a round trip.
    const double ms = std::round((secondsSinceReferenceDate + kReferenceDateOffset) * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
}

// QUuid writes lower-case letters, so the upper case of the stored form is added here.
QString fromUuid(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject parseObject(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Well-formed JSON with an array at the top is refused with the same message as broken text.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw JsonDecodingError(QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));
    return doc.object();
}

QJsonArray parseArray(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw JsonDecodingError(QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));
    return doc.array();
}

QByteArray serialize(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
QByteArray serialize(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The look-up runs first, as the argument of the converter, so a missing key is reported before
// any type is checked. The key is passed twice because the converter needs it for its own message.
QString requireString(const QJsonObject& o, const QString& k)
{
    return asString(present(o, k), k);
}
qint64 requireInt64(const QJsonObject& o, const QString& k)
{
    return asInt64(present(o, k), k);
}
double requireDouble(const QJsonObject& o, const QString& k)
{
    return asDouble(present(o, k), k);
}
bool requireBool(const QJsonObject& o, const QString& k)
{
    return asBool(present(o, k), k);
}
QDateTime requireDate(const QJsonObject& o, const QString& k)
{
    return toDate(requireDouble(o, k));
}
QUuid requireUuid(const QJsonObject& o, const QString& k)
{
    return asUuid(present(o, k), k);
}

QJsonObject requireObject(const QJsonObject& o, const QString& k)
{
    const QJsonValue v = present(o, k);
    // Without this check toObject() would quietly give an empty object for a value of another
    // type.
    if (!v.isObject())
        fail(k, "of a type mismatch for");
    return v.toObject();
}

QJsonArray requireArray(const QJsonObject& o, const QString& k)
{
    const QJsonValue v = present(o, k);
    if (!v.isArray())
        fail(k, "of a type mismatch for");
    return v.toArray();
}

std::optional<QString> optionalString(const QJsonObject& o, const QString& k)
{
    if (auto v = maybe(o, k))
        return asString(*v, k);
    return std::nullopt;
}
std::optional<qint64> optionalInt64(const QJsonObject& o, const QString& k)
{
    if (auto v = maybe(o, k))
        return asInt64(*v, k);
    return std::nullopt;
}
std::optional<double> optionalDouble(const QJsonObject& o, const QString& k)
{
    if (auto v = maybe(o, k))
        return asDouble(*v, k);
    return std::nullopt;
}
// A stored false comes back as an optional that holds false; callers must test whether there is a
// value separately from the value itself.
std::optional<bool> optionalBool(const QJsonObject& o, const QString& k)
{
    if (auto v = maybe(o, k))
        return asBool(*v, k);
    return std::nullopt;
}
std::optional<QDateTime> optionalDate(const QJsonObject& o, const QString& k)
{
    if (auto v = maybe(o, k))
        return toDate(asDouble(*v, k));
    return std::nullopt;
}
std::optional<QUuid> optionalUuid(const QJsonObject& o, const QString& k)
{
    if (auto v = maybe(o, k))
        return asUuid(*v, k);
    return std::nullopt;
}
std::optional<QJsonObject> optionalObject(const QJsonObject& o, const QString& k)
{
    if (auto v = maybe(o, k)) {
        if (!v->isObject())
            fail(k, "of a type mismatch for");
        return v->toObject();
    }
    return std::nullopt;
}
std::optional<QJsonArray> optionalArray(const QJsonObject& o, const QString& k)
{
    if (auto v = maybe(o, k)) {
        if (!v->isArray())
            fail(k, "of a type mismatch for");
        return v->toArray();
    }
    return std::nullopt;
}

QStringList requireStringList(const QJsonObject& o, const QString& k)
{
    return asStringList(present(o, k), k);
}
// An empty stored array gives an empty list, which stays distinct from nullopt for a missing key.
std::optional<QStringList> optionalStringList(const QJsonObject& o, const QString& k)
{
    if (auto v = maybe(o, k))
        return asStringList(*v, k);
    return std::nullopt;
}

QJsonArray fromStringList(const QStringList& list)
{
    QJsonArray array;
    for (const QString& s : list)
        array.append(s);
    return array;
}

// An absent value leaves the object untouched, so a key already in it keeps its old value. An
// empty text is a value and is written.
void putOptional(QJsonObject& o, const QString& k, const std::optional<QString>& v)
{
    if (v)
        o.insert(k, *v);
}
void putOptional(QJsonObject& o, const QString& k, const std::optional<qint64>& v)
{
    if (v)
        o.insert(k, *v);
}
void putOptional(QJsonObject& o, const QString& k, const std::optional<double>& v)
{
    if (v)
        o.insert(k, *v);
}
void putOptional(QJsonObject& o, const QString& k, const std::optional<bool>& v)
{
    // Tests for presence, not truth: false is written too.
    if (v)
        o.insert(k, *v);
}
void putOptional(QJsonObject& o, const QString& k, const std::optional<QDateTime>& v)
{
    // Stored as seconds through fromDate, the form optionalDate expects.
    if (v)
        o.insert(k, fromDate(*v));
}
void putOptional(QJsonObject& o, const QString& k, const std::optional<QUuid>& v)
{
    if (v)
        o.insert(k, fromUuid(*v));
}

} // namespace fernwake::json

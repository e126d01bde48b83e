#pragma once

// The one place that knows the stored JSON conventions: keys are field names, dates are seconds since
// 2001-01-01 00:00:00 UTC, UUIDs are upper-case hyphenated text, unknown keys are ignored, and an absent
// optional is left out on writing and may be missing or null on reading. Every stored record's
// toJson/fromJson goes through these helpers.

#include "model/Error.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace fernwake {

// Thrown when a stored record cannot be decoded: a required key is missing or a value has the wrong type.
class JsonDecodingError : public Error {
public:
    using Error::Error;
};

namespace json {

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
inline constexpr double kReferenceDateOffset = 978307200.0;

double fromDate(const QDateTime& date);
QDateTime toDate(double secondsSinceReferenceDate);
QString fromUuid(const QUuid& id);

// Parses a document that must be an object (or an array); throws JsonDecodingError otherwise.
QJsonObject parseObject(const QByteArray& bytes);
QJsonArray parseArray(const QByteArray& bytes);
QByteArray serialize(const QJsonObject& object);
QByteArray serialize(const QJsonArray& array);

// Required values: throw JsonDecodingError when the key is missing, null or of another type.
QString requireString(const QJsonObject& object, const QString& key);
qint64 requireInt64(const QJsonObject& object, const QString& key);
double requireDouble(const QJsonObject& object, const QString& key);
bool requireBool(const QJsonObject& object, const QString& key);
QDateTime requireDate(const QJsonObject& object, const QString& key);
QUuid requireUuid(const QJsonObject& object, const QString& key);
QJsonObject requireObject(const QJsonObject& object, const QString& key);
QJsonArray requireArray(const QJsonObject& object, const QString& key);

// Optional values: nullopt when the key is missing or null; a value of another type still throws.
std::optional<QString> optionalString(const QJsonObject& object, const QString& key);
std::optional<qint64> optionalInt64(const QJsonObject& object, const QString& key);
std::optional<double> optionalDouble(const QJsonObject& object, const QString& key);
std::optional<bool> optionalBool(const QJsonObject& object, const QString& key);
std::optional<QDateTime> optionalDate(const QJsonObject& object, const QString& key);
std::optional<QUuid> optionalUuid(const QJsonObject& object, const QString& key);
std::optional<QJsonObject> optionalObject(const QJsonObject& object, const QString& key);
std::optional<QJsonArray> optionalArray(const QJsonObject& object, const QString& key);

// A list of strings; throws when the key is missing or any element is not a string.
QStringList requireStringList(const QJsonObject& object, const QString& key);
std::optional<QStringList> optionalStringList(const QJsonObject& object, const QString& key);

QJsonArray fromStringList(const QStringList& list);

// Writers for optionals: the key is left out when the value is absent.
void putOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value);
void putOptional(QJsonObject& object, const QString& key, const std::optional<qint64>& value);
void putOptional(QJsonObject& object, const QString& key, const std::optional<double>& value);
void putOptional(QJsonObject& object, const QString& key, const std::optional<bool>& value);
void putOptional(QJsonObject& object, const QString& key, const std::optional<QDateTime>& value);
void putOptional(QJsonObject& object, const QString& key, const std::optional<QUuid>& value);

} // namespace json
} // namespace fernwake

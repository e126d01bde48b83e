#include "state/UserDefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace fernwake {

namespace {

constexpr qint64 kMaximumFileBytes = 64LL * 1024 * 1024;

QString kindName(UserDefaultsStore::Kind kind)
{
    switch (kind) {
    case UserDefaultsStore::Kind::data:
        return QStringLiteral("data");
    case UserDefaultsStore::Kind::string:
        return QStringLiteral("string");
    case UserDefaultsStore::Kind::boolean:
        return QStringLiteral("bool");
    }
    return QString();
}

} // namespace

UserDefaultsStore::UserDefaultsStore(QString filePath)
    : m_filePath(std::move(filePath))
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(kWriteDelayMs);
    QObject::connect(&m_writeTimer, &QTimer::timeout, [this] { save(); });
    load();
}

UserDefaultsStore::~UserDefaultsStore()
{
    flush();
}

void UserDefaultsStore::flush()
{
    if (!m_writeTimer.isActive())
        return;
    m_writeTimer.stop();
    save();
}

void UserDefaultsStore::scheduleSave()
{
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
}

QString UserDefaultsStore::standardFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/Fernwake/defaults.json");
}

std::optional<QByteArray> UserDefaultsStore::data(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->kind != Kind::data)
        return std::nullopt;
    return it->data;
}

std::optional<QString> UserDefaultsStore::string(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->kind != Kind::string)
        return std::nullopt;
    return it->text;
}

std::optional<bool> UserDefaultsStore::boolean(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->kind != Kind::boolean)
        return std::nullopt;
    return it->flag;
}

std::optional<UserDefaultsStore::Kind> UserDefaultsStore::kind(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return it->kind;
}

void UserDefaultsStore::setData(const QString& key, const QByteArray& value)
{
    m_values.insert(key, Value{Kind::data, value, {}, false});
    scheduleSave();
}

void UserDefaultsStore::setString(const QString& key, const QString& value)
{
    m_values.insert(key, Value{Kind::string, {}, value, false});
    scheduleSave();
}

void UserDefaultsStore::setBool(const QString& key, bool value)
{
    m_values.insert(key, Value{Kind::boolean, {}, {}, value});
    scheduleSave();
}

void UserDefaultsStore::remove(const QString& key)
{
    if (m_values.remove(key))
        scheduleSave();
}

void UserDefaultsStore::load()
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumFileBytes)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return;
    const QJsonObject root = document.object();
    // Entry by entry: one entry this reader does not understand never loses the others.
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (!it.value().isObject())
            continue;
        const QJsonObject entry = it.value().toObject();
        const QString kind = entry.value(QStringLiteral("kind")).toString();
        const QJsonValue value = entry.value(QStringLiteral("value"));
        if (kind == QLatin1String("data") && value.isString()) {
            const auto decoded = QByteArray::fromBase64Encoding(
                value.toString().toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                m_values.insert(it.key(), Value{Kind::data, *decoded, {}, false});
        } else if (kind == QLatin1String("string") && value.isString()) {
            m_values.insert(it.key(), Value{Kind::string, {}, value.toString(), false});
        } else if (kind == QLatin1String("bool") && value.isBool()) {
            m_values.insert(it.key(), Value{Kind::boolean, {}, {}, value.toBool()});
        }
    }
}

void UserDefaultsStore::save()
{
    QJsonObject root;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        QJsonObject entry{{QStringLiteral("kind"), kindName(it->kind)}};
        switch (it->kind) {
        case Kind::data:
            entry.insert(QStringLiteral("value"), QString::fromLatin1(it->data.toBase64()));
            break;
        case Kind::string:
            entry.insert(QStringLiteral("value"), it->text);
            break;
        case Kind::boolean:
            entry.insert(QStringLiteral("value"), it->flag);
            break;
        }
        root.insert(it.key(), entry);
    }
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    m_lastWriteSucceeded = file.open(QIODevice::WriteOnly)
        && file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) >= 0 && file.commit();
}

} // namespace fernwake

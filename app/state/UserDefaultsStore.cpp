#include "state/UserDefaultsStore.h"

#include <QDir>
#include <QElapsedTimer>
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
    m_writer.setMaxThreadCount(1);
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
    if (m_writeTimer.isActive()) {
        m_writeTimer.stop();
        save();
    }
    m_writer.waitForDone();
}

bool UserDefaultsStore::lastWriteSucceeded() const
{
    const std::lock_guard<std::mutex> lock(m_resultMutex);
    return m_lastWriteSucceeded;
}

void UserDefaultsStore::resolve(Value& value) const
{
    if (!value.producer)
        return;
    value.data = value.producer();
    value.producer = nullptr;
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
    const auto it = m_values.find(key);
    if (it == m_values.end() || it->kind != Kind::data)
        return std::nullopt;
    resolve(*it);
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
    m_values.insert(key, Value{Kind::data, value, {}, false, {}});
    scheduleSave();
}

void UserDefaultsStore::setDeferredData(const QString& key, std::function<QByteArray()> producer)
{
    m_values.insert(key, Value{Kind::data, {}, {}, false, std::move(producer)});
    scheduleSave();
}

void UserDefaultsStore::setString(const QString& key, const QString& value)
{
    m_values.insert(key, Value{Kind::string, {}, value, false, {}});
    scheduleSave();
}

void UserDefaultsStore::setBool(const QString& key, bool value)
{
    m_values.insert(key, Value{Kind::boolean, {}, {}, value, {}});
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
                m_values.insert(it.key(), Value{Kind::data, *decoded, {}, false, {}});
        } else if (kind == QLatin1String("string") && value.isString()) {
            m_values.insert(it.key(), Value{Kind::string, {}, value.toString(), false, {}});
        } else if (kind == QLatin1String("bool") && value.isBool()) {
            m_values.insert(it.key(), Value{Kind::boolean, {}, {}, value.toBool(), {}});
        }
    }
}

void UserDefaultsStore::save()
{
    QElapsedTimer timer;
    timer.start();
    QJsonObject root;
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        resolve(*it);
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
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    ++m_writeCount;
    m_totalWriteNs += timer.nsecsElapsed();

    // The disk work happens on the writer's one thread, so rewrites land in the order they were made.
    const QString path = m_filePath;
    m_writer.start([this, path, bytes] {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        // Owner only: the settings can hold a proxy address with its password.
        const bool ok = file.open(QIODevice::WriteOnly)
            && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            && file.write(bytes) == bytes.size() && file.commit();
        const std::lock_guard<std::mutex> lock(m_resultMutex);
        m_lastWriteSucceeded = ok;
    });
}

} // namespace fernwake

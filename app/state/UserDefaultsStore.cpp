/*
 * Keeps a table of typed settings in memory and mirrors it to one JSON file. Loading decodes that
 * file entry by entry and fills gaps from the last good copy. Setters change the table at once and
 * start a short timer; when it fires, or when flush or commit gets there first, save encodes the
 * whole table on the calling thread and hands the finished bytes to a single writer thread. That
 * thread shares just the result flag and error text with the getters, under a mutex, and posts
 * each outcome back through a queued call.
 */
#include "state/UserDefaultsStore.h"

#include "platform/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtConcurrent>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace fernwake {

namespace {

// These names are the file format: decodeEntry compares against the same words, so renaming one
// here alone makes entries already stored count as lost.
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

// The outcome of parsing before any entry is decoded. An object with no entries is a sound empty
// store, so isObject, not an empty raw, tells success from failure.
struct ParsedStore {
    // Whether the bytes were a JSON object at all.
    bool isObject = false;
    QString problem;
    QHash<QString, QJsonValue> raw;
    QStringList unreadable;
};

ParsedStore parseStore(const QByteArray& bytes)
{
    ParsedStore parsed;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        // The parser also fails on a blank file, so that case gets a plainer reason than the
        // parser's own text.
        parsed.problem = bytes.trimmed().isEmpty() ? QStringLiteral("the file is empty")
                                                   : QStringLiteral("not valid JSON (%1)").arg(error.errorString());
        return parsed;
    }
    // Valid JSON can still have an array at its root, which holds no keys to read.
    if (!document.isObject()) {
        parsed.problem = QStringLiteral("not a JSON object");
        return parsed;
    }
    parsed.isObject = true;
    const QJsonObject root = document.object();
    for (auto it = root.begin(); it != root.end(); ++it)
        parsed.raw.insert(it.key(), it.value());
    return parsed;
}

} // namespace

UserDefaultsStore::UserDefaultsStore(QString filePath)
    : m_filePath(std::move(filePath))
{
    // One thread makes the pool a queue: a second save cannot overtake the first and leave older
    // values in the file.
    m_writer.setMaxThreadCount(1);
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(kWriteDelayMs);
    QObject::connect(&m_writeTimer, &QTimer::timeout, [this] { save(); });
    load();
}

// The writer's job uses this object, so destruction has to wait for it. A result still queued for
// the main thread is dropped together with m_mainThreadContext.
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
    // Waits even when no timer was running, because an earlier commit may have left a write under
    // way.
    m_writer.waitForDone();
}

// A running timer means there are changes no write has taken yet, so they are saved now. Without
// one, the latest write already carries the whole table and its future answers for it.
QFuture<bool> UserDefaultsStore::commit()
{
    if (m_writeTimer.isActive()) {
        m_writeTimer.stop();
        return save();
    }
    if (m_lastWrite.isValid())
        return m_lastWrite;
    return QtFuture::makeReadyFuture(lastWriteSucceeded());
}

bool UserDefaultsStore::lastWriteSucceeded() const
{
    // The writer sets the flag and the error text together under this mutex.
    const std::lock_guard<std::mutex> lock(m_resultMutex);
    return m_lastWriteSucceeded;
}

QString UserDefaultsStore::lastWriteError() const
{
    const std::lock_guard<std::mutex> lock(m_resultMutex);
    return m_lastWriteError;
}

// Turns deferred data into bytes at most once. Dropping the producer afterwards marks the value as
// made and releases whatever the producer captured.
void UserDefaultsStore::resolve(Value& value) const
{
    if (!value.producer)
        return;
    value.data = value.producer();
    value.producer = nullptr;
}

// A running timer is not restarted, so steady changes cannot put off the write: changes at 0, 100
// and 250 ms all go out in the save due at 300 ms.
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

QString UserDefaultsStore::lastGoodPath(const QString& filePath)
{
    return filePath + QStringLiteral(".last-good");
}

std::optional<QByteArray> UserDefaultsStore::data(const QString& key) const
{
    // A non-const find, since resolve may fill in the entry in place; m_values is mutable for
    // this.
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

std::optional<QByteArray> UserDefaultsStore::lastGoodData(const QString& key) const
{
    loadLastGood();
    const auto it = m_lastGood.constFind(key);
    if (it == m_lastGood.constEnd() || it->kind != Kind::data)
        return std::nullopt;
    // No resolve is needed here: entries of the last good copy come from decodeEntry, which never
    // sets a producer.
    return it->data;
}

// Replaces the whole entry, including its kind and any producer still waiting. The old value is
// not compared, so storing an equal one also leads to a rewrite.
void UserDefaultsStore::setData(const QString& key, const QByteArray& value)
{
    m_values.insert(key, Value{Kind::data, value, {}, false, {}});
    scheduleSave();
}

// The producer runs on the thread that first reads the value or saves. If another value replaces
// it before that, it never runs, so ten changes within one write delay cost one encoding.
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
    // Removing an absent key changes nothing and causes no rewrite.
    if (m_values.remove(key))
        scheduleSave();
}

namespace {

// One entry as the file holds it; nullopt when it is not one this reader understands.
std::optional<QJsonValue> entryValue(const QJsonValue& entry, QString* kind)
{
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject object = entry.toObject();
    *kind = object.value(QStringLiteral("kind")).toString();
    // A missing value comes back as an undefined QJsonValue, which then fails the type checks in
    // decodeEntry.
    return object.value(QStringLiteral("value"));
}

} // namespace

// Kind and JSON type must agree: kind "bool" with the value "true" in quotes is refused, not
// converted. The caller decides what a refusal means: load lists the key as lost, loadLastGood
// skips it.
std::optional<UserDefaultsStore::Value> UserDefaultsStore::decodeEntry(const QJsonValue& entry)
{
    QString kind;
    const auto value = entryValue(entry, &kind);
    if (!value)
        return std::nullopt;
    if (kind == QLatin1String("data") && value->isString()) {
        // Strict decoding: "aGk=" gives "hi", while a stray character fails the entry. By default
        // Qt skips such characters, and damaged text would pass as shorter or altered data.
        const auto decoded = QByteArray::fromBase64Encoding(
            value->toString().toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return Value{Kind::data, *decoded, {}, false, {}};
    } else if (kind == QLatin1String("string") && value->isString()) {
        return Value{Kind::string, {}, value->toString(), false, {}};
    } else if (kind == QLatin1String("bool") && value->isBool()) {
        return Value{Kind::boolean, {}, {}, value->toBool(), {}};
    }
    return std::nullopt;
}

void UserDefaultsStore::loadLastGood() const
{
    // Read once, at the first need: a sound file never needs it, so an ordinary start reads one file.
    if (m_lastGoodLoaded)
        return;
    // Set before reading, so a missing or unreadable copy is not tried again.
    m_lastGoodLoaded = true;
    const AtomicFile::ReadResult good = AtomicFile::read(lastGoodPath(m_filePath), kMaximumFileBytes);
    if (!good.ok())
        return;
    const ParsedStore parsed = parseStore(good.bytes);
    for (auto it = parsed.raw.constBegin(); it != parsed.raw.constEnd(); ++it) {
        if (const auto value = decodeEntry(it.value()))
            m_lastGood.insert(it.key(), *value);
    }
}

void UserDefaultsStore::load()
{
    const AtomicFile::ReadResult file = AtomicFile::read(m_filePath, kMaximumFileBytes);
    struct stat info { };
    // lstat does not follow links, so a link whose target is gone counts as existing. It is then
    // reported and kept aside instead of passing for a first start.
    m_report.fileExisted = file.status != AtomicFile::ReadResult::Status::missing
        || ::lstat(QFile::encodeName(m_filePath).constData(), &info) == 0;
    if (!m_report.fileExisted)
        return;
    std::optional<ParsedStore> parsed;
    switch (file.status) {
    case AtomicFile::ReadResult::Status::ok:
        // Kept for keepOriginalAside, which writes these bytes out where the file cannot be
        // hard-linked.
        m_originalBytes = file.bytes;
        parsed = parseStore(file.bytes);
        if (!parsed->isObject)
            m_report.problem = parsed->problem;
        break;
    case AtomicFile::ReadResult::Status::missing:
        m_report.problem = QStringLiteral("it points to nothing");
        break;
    default:
        m_report.problem = file.error;
        break;
    }

    if (parsed && parsed->isObject) {
        // Entry by entry: one entry this reader does not understand never loses the others.
        for (auto it = parsed->raw.constBegin(); it != parsed->raw.constEnd(); ++it) {
            if (const auto value = decodeEntry(it.value()))
                m_values.insert(it.key(), *value);
            else
                m_report.lostKeys.append(it.key());
        }
        if (!m_report.lostKeys.isEmpty()) {
            // Hash order is arbitrary; sorting keeps the message and the list stable between
            // starts.
            m_report.lostKeys.sort();
            m_report.problem = QStringLiteral("unreadable entries: ") + m_report.lostKeys.join(QStringLiteral(", "));
        }
    } else {
        // Nothing of the file could be read: every entry of the last good copy stands in.
        m_report.unreadableWhole = true;
        loadLastGood();
        m_report.lostKeys = m_lastGood.keys();
        m_report.lostKeys.sort();
    }
    // Damage is judged by the problem text alone, so each failing branch above has to set one.
    m_report.damaged = !m_report.problem.isEmpty();
    if (!m_report.lostKeys.isEmpty())
        loadLastGood();
    // If the file gives "a" but not "b" and the copy holds both, "a" stays as the file has it and
    // "b" comes from the copy. A key the copy lacks stays lost. No save is scheduled here, so
    // restored values reach the file with the next change.
    for (const QString& key : std::as_const(m_report.lostKeys)) {
        const auto it = m_lastGood.constFind(key);
        if (it != m_lastGood.constEnd()) {
            m_values.insert(key, *it);
            m_report.restoredKeys.append(key);
        }
    }
    if (m_report.damaged)
        keepOriginalAside();
}

// Must run before the first save, because the link names whatever is at the path at that moment.
// load calls it for a damaged file.
std::optional<QString> UserDefaultsStore::keepOriginalAside()
{
    if (m_originalKept)
        return m_report.keptAsidePath;
    if (!m_report.fileExisted)
        return std::nullopt;
    m_originalKept = true;
    const QByteArray source = QFile::encodeName(m_filePath);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // link never replaces an existing name, so copies kept earlier survive. A name taken within
    // the same second gets "-1", then "-2", up to "-99".
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString aside = m_filePath + QStringLiteral(".unreadable-") + stamp
            + (attempt == 0 ? QString() : QStringLiteral("-%1").arg(attempt));
        // A second name for the file itself (or the link, or the device node): whatever it is, its
        // bytes stay as they were when the store's next save puts a new file at the path.
        if (::link(source.constData(), QFile::encodeName(aside).constData()) == 0) {
            m_report.keptAsidePath = aside;
            return aside;
        }
        if (errno == EEXIST)
            continue;
        // No hard links here: a copy of the bytes read, when there were any.
        if (!m_originalBytes.isEmpty() && !AtomicFile::write(aside, m_originalBytes)) {
            // AtomicFile::write returns an error text on failure, so an empty optional means the
            // copy was written.
            m_report.keptAsidePath = aside;
            return aside;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Encodes the whole table, not just the changes, and returns before the disk work is done.
QFuture<bool> UserDefaultsStore::save()
{
    // The copy this save replaces is the one read at start: asked for later, it is no longer there.
    m_lastGoodLoaded = true;
    QElapsedTimer timer;
    timer.start();
    QJsonObject root;
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        // Producers run here, so the writer thread receives finished bytes and never touches
        // m_values.
        resolve(*it);
        QJsonObject entry{{QStringLiteral("kind"), kindName(it->kind)}};
        switch (it->kind) {
        case Kind::data:
            // JSON strings cannot hold arbitrary bytes, hence Base64, which makes data about a
            // third larger in the file.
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
    // A file past the cap could not be read back at the next start: the old file stays instead.
    const bool tooLarge = bytes.size() > kMaximumFileBytes;
    m_totalWriteNs += timer.nsecsElapsed();

    // The disk work happens on the writer's one thread, so rewrites land in the order they were made.
    const QString path = m_filePath;
    // Path and bytes are captured by value, so the table can change while the write runs. The
    // first failure skips the later steps: when the main file cannot be written, the last good
    // copy stays untouched.
    m_lastWrite = QtConcurrent::run(&m_writer, [this, path, bytes, tooLarge] {
        std::optional<QString> failure;
        if (tooLarge)
            failure = QStringLiteral("the settings would be larger than %1 MB")
                          .arg(kMaximumFileBytes / (qint64{1024} * 1024));
        else if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            failure = QStringLiteral("Cannot create the folder %1").arg(QFileInfo(path).absolutePath());
        // Owner only: the settings can hold a proxy address with its password.
        if (!failure)
            failure = AtomicFile::write(path, bytes);
        // The copy that a damaged file falls back to; the file itself is already safe when only this fails.
        if (!failure)
            failure = AtomicFile::write(lastGoodPath(path), bytes);
        {
            const std::lock_guard<std::mutex> lock(m_resultMutex);
            m_lastWriteSucceeded = !failure;
            m_lastWriteError = failure.value_or(QString());
        }
        // Queued to an object of the main thread, so the handler runs there and never on the
        // writer's thread.
        QMetaObject::invokeMethod(
            &m_mainThreadContext,
            [this, succeeded = !failure, reason = failure.value_or(QString())] {
                if (m_resultHandler)
                    m_resultHandler(succeeded, reason);
            },
            Qt::QueuedConnection);
        return !failure;
    });
    return m_lastWrite;
}

} // namespace fernwake

#pragma once

// The application's small settings store, standing in for the user defaults: one JSON file in the user's
// config folder (Fernwake/defaults.json) that keeps each value's kind (data, string, Boolean) beside the
// value, so that a reader asking for data never gets a string and "absent or of another type" can be
// told apart. Changes are visible at once and reach the file shortly after, in one atomic rewrite per
// burst of changes, as the user defaults write behind; the bytes are written on a thread of their own, in
// order, and at the latest when the store is flushed or destroyed. Main thread only.
//
// What the user stored is never lost to a fault: every successful write is also kept beside the file as
// its last good copy; the file is read entry by entry, and an entry it cannot give comes from that copy;
// a file that could not be read whole is kept aside (hard-linked, so its bytes stay as they were) before
// anything replaces it; a failed write leaves the old file whole, keeps the values in memory and is
// tried again at the next change.

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <mutex>
#include <optional>

namespace fernwake {

class UserDefaultsStore {
public:
    enum class Kind { data, string, boolean };

    // How long changes gather before the file is rewritten.
    static constexpr int kWriteDelayMs = 300;
    // The largest file the store reads.
    static constexpr qint64 kMaximumFileBytes = 64LL * 1024 * 1024;

    // What reading the file at start found.
    struct LoadReport {
        // Something was at the path (a file, a link, a device).
        bool fileExisted = false;
        // The file could not be read whole: unreadable, not a regular file, too large, not a JSON object,
        // or some entries unreadable.
        bool damaged = false;
        // Nothing of the file could be read (not even which entries it held).
        bool unreadableWhole = false;
        // Why, in a few words.
        QString problem;
        // Entries present but unreadable; those of them taken from the last good copy.
        QStringList lostKeys;
        QStringList restoredKeys;
        // Where the file as it was is kept, once kept aside.
        QString keptAsidePath;
    };

    // The file to keep the values in; it is read now. A missing file is an empty store.
    explicit UserDefaultsStore(QString filePath);
    ~UserDefaultsStore();
    UserDefaultsStore(const UserDefaultsStore&) = delete;
    UserDefaultsStore& operator=(const UserDefaultsStore&) = delete;

    // "<config folder>/Fernwake/defaults.json".
    static QString standardFilePath();
    // The last good copy kept beside a store file.
    static QString lastGoodPath(const QString& filePath);

    const QString& filePath() const noexcept { return m_filePath; }
    const LoadReport& loadReport() const noexcept { return m_report; }

    // Values of the asked kind; nullopt when the key is absent or holds another kind.
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    // The user defaults' Boolean reading: absent or another kind reads as false.
    bool boolValue(const QString& key) const { return boolean(key).value_or(false); }
    bool contains(const QString& key) const { return m_values.contains(key); }
    std::optional<Kind> kind(const QString& key) const;
    // The data under key in the last good copy as it stood at start (asked before the first save): for
    // a value the file gave but its reader could not decode.
    std::optional<QByteArray> lastGoodData(const QString& key) const;

    // Keeps the file as it was at start beside it (once), before any save replaces it: for a reader
    // that dropped part of a value. The path it is kept at, or nullopt when it could not be kept or
    // there was no file.
    std::optional<QString> keepOriginalAside();

    void setData(const QString& key, const QByteArray& value);
    // Data whose bytes are made only when they are read or written: for large values stored after
    // every small change. The producer must not depend on anything that can change or go away later
    // (capture a copy of what it encodes).
    void setDeferredData(const QString& key, std::function<QByteArray()> producer);
    void setString(const QString& key, const QString& value);
    void setBool(const QString& key, bool value);
    void remove(const QString& key);

    // Writes pending changes now and waits until they are on disk.
    void flush();
    // Writes pending changes now without waiting; the future tells whether everything changed so far
    // reached the disk.
    QFuture<bool> commit();
    bool hasPendingWrite() const { return m_writeTimer.isActive(); }

    // How many times the file was rewritten, and the main-thread time spent preparing those rewrites.
    int writeCount() const noexcept { return m_writeCount; }
    qint64 totalWriteNs() const noexcept { return m_totalWriteNs; }

    // Whether the last finished write reached the disk, and why not.
    bool lastWriteSucceeded() const;
    QString lastWriteError() const;

    // Called on the main thread after each write: whether it reached the disk and, when not, why.
    void setWriteResultHandler(std::function<void(bool succeeded, const QString& reason)> handler)
    {
        m_resultHandler = std::move(handler);
    }

private:
    struct Value {
        Kind kind = Kind::string;
        QByteArray data;
        QString text;
        bool flag = false;
        std::function<QByteArray()> producer; // data still to be made
    };

    static std::optional<Value> decodeEntry(const QJsonValue& entry);
    void load();
    void loadLastGood() const;
    void scheduleSave();
    QFuture<bool> save();
    void resolve(Value& value) const;

    QString m_filePath;
    mutable QHash<QString, Value> m_values;
    mutable QHash<QString, Value> m_lastGood;
    mutable bool m_lastGoodLoaded = false;
    LoadReport m_report;
    QByteArray m_originalBytes;
    bool m_originalKept = false;
    QTimer m_writeTimer;
    QThreadPool m_writer;
    QFuture<bool> m_lastWrite;
    int m_writeCount = 0;
    qint64 m_totalWriteNs = 0;
    mutable std::mutex m_resultMutex;
    bool m_lastWriteSucceeded = true;
    QString m_lastWriteError;
    std::function<void(bool, const QString&)> m_resultHandler;
    // Carries write results from the writer's thread to the main thread.
    QObject m_mainThreadContext;
};

} // namespace fernwake

#pragma once

// The application's small settings store, standing in for the user defaults: one JSON file in the user's
// config folder (Fernwake/defaults.json) that keeps each value's kind (data, string, Boolean) beside the
// value, so that a reader asking for data never gets a string and "absent or of another type" can be
// told apart. Changes are visible at once and reach the file shortly after, in one atomic rewrite
// (QSaveFile) per burst of changes, as the user defaults write behind; the bytes are written on a thread
// of their own, in order, and at the latest when the store is flushed or destroyed. Main thread only.

#include <QByteArray>
#include <QHash>
#include <QString>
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

    // The file to keep the values in; it is read now. A missing or damaged file is an empty store.
    explicit UserDefaultsStore(QString filePath);
    ~UserDefaultsStore();
    UserDefaultsStore(const UserDefaultsStore&) = delete;
    UserDefaultsStore& operator=(const UserDefaultsStore&) = delete;

    // "<config folder>/Fernwake/defaults.json".
    static QString standardFilePath();

    const QString& filePath() const noexcept { return m_filePath; }

    // Values of the asked kind; nullopt when the key is absent or holds another kind.
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    // The user defaults' Boolean reading: absent or another kind reads as false.
    bool boolValue(const QString& key) const { return boolean(key).value_or(false); }
    bool contains(const QString& key) const { return m_values.contains(key); }
    std::optional<Kind> kind(const QString& key) const;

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
    bool hasPendingWrite() const { return m_writeTimer.isActive(); }

    // How many times the file was rewritten, and the main-thread time spent preparing those rewrites.
    int writeCount() const noexcept { return m_writeCount; }
    qint64 totalWriteNs() const noexcept { return m_totalWriteNs; }

    // Whether the last finished write reached the disk.
    bool lastWriteSucceeded() const;

private:
    struct Value {
        Kind kind = Kind::string;
        QByteArray data;
        QString text;
        bool flag = false;
        std::function<QByteArray()> producer; // data still to be made
    };

    void load();
    void scheduleSave();
    void save();
    void resolve(Value& value) const;

    QString m_filePath;
    mutable QHash<QString, Value> m_values;
    QTimer m_writeTimer;
    QThreadPool m_writer;
    int m_writeCount = 0;
    qint64 m_totalWriteNs = 0;
    mutable std::mutex m_resultMutex;
    bool m_lastWriteSucceeded = true;
};

} // namespace fernwake

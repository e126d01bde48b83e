#pragma once

// The application's small settings store, standing in for the user defaults: one JSON file in the user's
// config folder (Fernwake/defaults.json) that keeps each value's kind (data, string, Boolean) beside the
// value, so that a reader asking for data never gets a string and "absent or of another type" can be
// told apart. Changes are visible at once and reach the file shortly after, in one atomic rewrite per
// burst of changes (as the user defaults write behind), and at the latest when the store is destroyed or
// flushed. Main thread only.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTimer>

#include <optional>

namespace fernwake {

class UserDefaultsStore {
public:
    enum class Kind { data, string, boolean };

    // The file to keep the values in; it is read now. A missing or damaged file is an empty store.
    explicit UserDefaultsStore(QString filePath);
    ~UserDefaultsStore();
    UserDefaultsStore(const UserDefaultsStore&) = delete;
    UserDefaultsStore& operator=(const UserDefaultsStore&) = delete;

    // How long changes gather before the file is rewritten.
    static constexpr int kWriteDelayMs = 300;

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
    void setString(const QString& key, const QString& value);
    void setBool(const QString& key, bool value);
    void remove(const QString& key);

    // Writes pending changes now.
    void flush();
    bool hasPendingWrite() const { return m_writeTimer.isActive(); }

    // Whether the last write reached the disk.
    bool lastWriteSucceeded() const noexcept { return m_lastWriteSucceeded; }

private:
    struct Value {
        Kind kind = Kind::string;
        QByteArray data;
        QString text;
        bool flag = false;
    };

    void load();
    void scheduleSave();
    void save();

    QString m_filePath;
    QHash<QString, Value> m_values;
    bool m_lastWriteSucceeded = true;
    QTimer m_writeTimer;
};

} // namespace fernwake

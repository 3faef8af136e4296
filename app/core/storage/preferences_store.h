#pragma once

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// The typed key/value preferences store: bool, int, double, string and string list values in one
// JSON file in the application-support folder, written atomically (temporary file and rename) on
// every change. An int 2 and a double 2.0 stay apart: each value is stored with its type.
//
// Reads of a key under another type answer nothing (std::nullopt) rather than a converted value,
// so callers can tell a missing key from a wrong one with typeOf().
class PreferencesStore {
public:
    enum class Type { none, boolean, integer, real, string, stringList };

    explicit PreferencesStore(QString filePath);
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    // The process-wide store in the application-support folder ("preferences.json").
    static std::shared_ptr<PreferencesStore> instance();
    static QString defaultFilePath();
    static void resetInstance();

    const QString& filePath() const { return m_filePath; }
    // Why the last load or write failed; empty when it did not.
    QString lastError() const;

    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    Type typeOf(const QString& key) const;
    // The stored value as a QVariant of its own type (invalid when absent).
    QVariant get(const QString& key) const;

    bool containsKey(const QString& key) const;
    QStringList keys() const;

    // Each write returns whether the value reached the file; a failed write changes nothing in memory.
    bool setBool(const QString& key, bool value);
    bool setInt(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    bool setString(const QString& key, const QString& value);
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);
    bool clear();

    // Several changes written in one file write; all of them land or none.
    bool batch(const std::function<void(PreferencesStore& store)>& changes);

    // Re-reads the file (another window of the same process may have written it).
    bool reload();

private:
    struct Value {
        Type type = Type::none;
        QVariant value;
        bool operator==(const Value&) const = default;
    };
    bool put(const QString& key, std::optional<Value> value);
    // Writes values over the entries it could not read (unread), and the file's other root keys.
    bool writeLocked(const QMap<QString, Value>& values, const QJsonObject& unread);
    // Replaces values (and unread) by next (and unread minus dropped), writing the file when
    // anything changed.
    bool commitLocked(QMap<QString, Value> next, const QSet<QString>& dropped);
    bool loadLocked();

    QString m_filePath;
    mutable QMutex m_mutex;
    QMap<QString, Value> m_values;
    std::optional<QMap<QString, Value>> m_pending; // inside batch()
    QSet<QString> m_pendingDrops;                  // keys set or removed inside batch()
    // What a newer build (or a hand edit) put in the file that this store cannot read: entries of
    // an unknown kind or a value that does not fit its kind, the other root keys and the format
    // version. They are written back as they were until their key is set or removed.
    QJsonObject m_unread;
    QJsonObject m_otherRootKeys;
    int m_fileVersion = 0;
    QString m_lastError;
    bool m_unreadable = false;
};

} // namespace tarvo

#pragma once

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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
    // Writes what a coalesced set left pending.
    ~PreferencesStore();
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

    // Coalesced sets, for values that change often (a player's resume point every few seconds):
    // the value is in memory at once and readable at once; the file is written off the calling
    // thread, at most once per coalescing interval, with every change made meanwhile. A plain set
    // or remove writes them too. Inside batch() they are part of the batch.
    void setStringCoalesced(const QString& key, const QString& value);
    void removeCoalesced(const QString& key);
    // Writes what coalesced sets left pending now, on the calling thread, after a write already
    // under way; true when nothing is pending afterwards. The quit calls it.
    bool flushPendingWrites();
    bool hasPendingWrites() const;
    void setCoalesceInterval(std::chrono::milliseconds interval);
    static constexpr std::chrono::milliseconds kDefaultCoalesceInterval{1000};
    // The longest pause between two tries of a write that failed (the first waits one interval,
    // each next one twice as long), unless the interval itself is longer.
    static constexpr std::chrono::milliseconds kMaxRetryDelay{30000};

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
    void putCoalesced(const QString& key, std::optional<Value> value);
    // Writes values over the entries it could not read (unread), and the file's other root keys.
    bool writeLocked(const QMap<QString, Value>& values, const QJsonObject& unread);
    // The file write itself, under m_fileMutex; empty on success, else why it failed.
    struct Snapshot {
        QMap<QString, Value> values;
        QJsonObject unread;
        QJsonObject otherRootKeys;
        int fileVersion = 0;
        quint64 generation = 0;
    };
    Snapshot snapshotLocked();
    QString writeSnapshot(const Snapshot& snapshot);
    // Writes the pending snapshot, if any (m_mutex not held).
    bool writePending();
    // Marks the write of a snapshot ended (written or not), for a flush waiting on it.
    void endAttempt(quint64 generation);
    void writerLoop();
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

    // Coalesced writes: one writer thread, started by the first coalesced set.
    std::mutex m_fileMutex; // one file write at a time; taken after m_mutex, never before
    quint64 m_generation = 0;        // under m_mutex: of the latest snapshot taken
    quint64 m_writtenGeneration = 0; // under m_fileMutex: of the newest snapshot on disk
    quint64 m_attemptedGeneration = 0; // under m_fileMutex: newest snapshot whose write has ended
    std::condition_variable m_fileDone;
    bool m_dirty = false;            // under m_mutex: coalesced changes not yet in a snapshot
    std::mutex m_writerMutex;
    std::condition_variable m_writerWake;
    std::thread m_writer;
    bool m_writerStop = false;
    bool m_writeRequested = false;
    std::chrono::milliseconds m_interval = kDefaultCoalesceInterval;
    std::chrono::milliseconds m_retryDelay{0}; // under m_writerMutex: pause before the next try
    std::optional<std::chrono::steady_clock::time_point> m_lastCoalescedWrite;
};

} // namespace tarvo

/*
 * Keeps typed settings in memory and mirrors them to one JSON file. Plain setters write the whole
 * file before the new value takes effect in memory; coalesced ones change memory at once and leave
 * the disk to a background thread that spaces its writes. Each write works on a numbered snapshot,
 * so a late one cannot replace a newer state and a flush can wait for one still under way. m_mutex
 * guards the values, m_fileMutex the file and its write counters, m_writerMutex the thread's
 * schedule. Where the first two are held together, m_mutex is taken first; the reverse order could
 * deadlock.
 */
#include "core/storage/preferences_store.h"

#include "core/logging/app_logger.h"
#include "core/storage/app_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

namespace {

constexpr int kFormatVersion = 1;
// A double holds whole numbers exactly up to 2^53, but 2^53 + 1 reads back as 2^53. The bound is
// exclusive for writing and reading alike: 9007199254740991 is stored as a number,
// 9007199254740992 as text.
constexpr qint64 kMaxExactJsonInt = (qint64(1) << 53);

// These names are the "type" texts in the file, and typeOfName finds a type by comparing against
// them. After a change to one, entries stored under the old name would no longer match.
const char* typeName(PreferencesStore::Type type)
{
    switch (type) {
    case PreferencesStore::Type::boolean: return "bool";
    case PreferencesStore::Type::integer: return "int";
    case PreferencesStore::Type::real: return "double";
    case PreferencesStore::Type::string: return "string";
    case PreferencesStore::Type::stringList: return "stringList";
    case PreferencesStore::Type::none: break;
    }
    return "none";
}

std::mutex g_instanceMutex;
std::shared_ptr<PreferencesStore> g_instance;

} // namespace

PreferencesStore::PreferencesStore(QString filePath) : m_filePath(std::move(filePath))
{
    // loadLocked expects the mutex to be held. A failed load does not stop construction: the store
    // starts empty and lastError() tells why.
    QMutexLocker lock(&m_mutex);
    loadLocked();
}

std::shared_ptr<PreferencesStore> PreferencesStore::instance()
{
    // The path is worked out when the instance is made, so an override of the folders must come
    // before the first call, or be followed by resetInstance().
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = std::make_shared<PreferencesStore>(defaultFilePath());
    return g_instance;
}

QString PreferencesStore::defaultFilePath()
{
    return QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("preferences.json"));
}

void PreferencesStore::resetInstance()
{
    std::lock_guard lock(g_instanceMutex);
    // Drops this reference only; whoever still holds the old store keeps it alive, beside the one
    // the next instance() call makes.
    g_instance.reset();
}

QString PreferencesStore::lastError() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

namespace {

// A value of the stored kind, or the reason it is not one.
std::variant<QVariant, QString> readValue(const QString& type, const QJsonValue& v)
{
    if (type == QLatin1String("bool"))
        return v.isBool() ? std::variant<QVariant, QString>(QVariant(v.toBool())) : QStringLiteral("not a boolean");
    if (type == QLatin1String("int")) {
        if (v.isString()) {
            bool ok = false;
            const qint64 n = v.toString().toLongLong(&ok);
            return ok ? std::variant<QVariant, QString>(QVariant(n)) : QStringLiteral("not a whole number");
        }
        const double d = v.toDouble();
        // Numbers are written only below 2^53 (larger ones go as text), so anything else is not
        // a whole number this store can take exactly.
        if (!v.isDouble() || !std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= double(kMaxExactJsonInt))
            return QStringLiteral("not a whole number within range");
        return QVariant(qint64(d));
    }
    if (type == QLatin1String("double")) {
        if (v.isDouble())
            return QVariant(v.toDouble());
        // JSON has no form for these three values, so writeSnapshot stores them as words and they
        // are turned back here.
        const QString s = v.toString();
        if (v.isString() && s == QLatin1String("nan"))
            return QVariant(std::nan(""));
        if (v.isString() && s == QLatin1String("inf"))
            return QVariant(double(INFINITY));
        if (v.isString() && s == QLatin1String("-inf"))
            return QVariant(double(-INFINITY));
        return QStringLiteral("not a number");
    }
    if (type == QLatin1String("string"))
        return v.isString() ? std::variant<QVariant, QString>(QVariant(v.toString())) : QStringLiteral("not a text");
    if (type == QLatin1String("stringList")) {
        if (!v.isArray())
            return QStringLiteral("not a list");
        QStringList list;
        for (const QJsonValue& item : v.toArray()) {
            if (!item.isString())
                return QStringLiteral("not a list of texts");
            list << item.toString();
        }
        return QVariant(list);
    }
    // A missing "type" ends here as well, since it reads as empty text.
    return QStringLiteral("of a kind this version does not know");
}

PreferencesStore::Type typeOfName(const QString& type)
{
    for (auto t : {PreferencesStore::Type::boolean, PreferencesStore::Type::integer, PreferencesStore::Type::real,
                   PreferencesStore::Type::string, PreferencesStore::Type::stringList})
        if (type == QLatin1String(typeName(t)))
            return t;
    return PreferencesStore::Type::none;
}

} // namespace

// Replaces the state in memory with the file's; the caller holds m_mutex. Everything is reset
// first, so a failed load leaves an empty store, not a mix of old and new.
bool PreferencesStore::loadLocked()
{
    m_values.clear();
    m_unread = {};
    m_otherRootKeys = {};
    m_fileVersion = 0;
    m_unreadable = false;
    QFile file(m_filePath);
    // Opened without blocking and checked before reading: a pipe or a device in the file's place
    // would hold start-up for ever, and is not ours to replace.
    const int fd = ::open(QFile::encodeName(m_filePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // No file yet, as on a first run, is a success: the store is empty and may be written.
    if (fd < 0 && errno == ENOENT)
        return true;
    struct stat info {};
    const bool regular = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString reason = fd < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                               : !regular ? QStringLiteral("not a regular file")
                                          : file.errorString();
        // The file object takes over the descriptor once it has opened; before that, closing it is
        // left to this function.
        if (fd >= 0 && !file.isOpen())
            ::close(fd);
        // Writing now would replace settings we could not even read: refuse writes until a reload works.
        m_unreadable = true;
        m_lastError = QStringLiteral("Cannot read preferences file: ") + reason;
        appLogger().warning(QStringLiteral("[Preferences] ") + m_lastError);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    if (!doc.isObject() || !doc.object().value(QStringLiteral("values")).isObject()) {
        // Keep the unreadable file beside the new one rather than losing it on the next write.
        // A name of its own: a second bad file within the same second must not stay in place and
        // be overwritten by the next write.
        const QString stem = m_filePath + QStringLiteral(".corrupt-") +
                             QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
        QString backup = stem;
        // Tries the stem itself, then the stem with -1, -2 and so on, until a name is free.
        for (int n = 1; QFileInfo::exists(backup); ++n)
            backup = stem + QLatin1Char('-') + QString::number(n);
        QFile::rename(m_filePath, backup);
        m_lastError = QStringLiteral("Preferences file could not be read (%1); kept as %2")
                          .arg(parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                            : QStringLiteral("unexpected layout"),
                               QFileInfo(backup).fileName());
        appLogger().warning(QStringLiteral("[Preferences] ") + m_lastError);
        // m_unreadable stays false on this path, so the next change may start a new file.
        return false;
    }
    QJsonObject root = doc.object();
    // take() removes the two keys this store handles; what remains is written back as it was
    // found.
    const QJsonObject values = root.take(QStringLiteral("values")).toObject();
    // A missing version reads as 0. Writing uses the larger of this and its own 1, so 0 becomes 1
    // while a file marked 3 stays at 3.
    m_fileVersion = root.take(QStringLiteral("version")).toInt(0);
    m_otherRootKeys = root;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QString type = entry.value(QStringLiteral("type")).toString();
        const auto value = readValue(type, entry.value(QStringLiteral("value")));
        if (const auto* reason = std::get_if<QString>(&value)) {
            appLogger().warning(QStringLiteral("[Preferences] skipped \"%1\": its value is %2; it stays in the file")
                                    .arg(it.key(), *reason));
            // The raw entry is kept so that writes put it back, until its key is set or removed or
            // the store is cleared.
            m_unread.insert(it.key(), it.value());
            continue;
        }
        m_values.insert(it.key(), Value{typeOfName(type), std::get<QVariant>(value)});
    }
    return true;
}

// Call with m_mutex held, so that the numbers follow the order of the states they stand for.
// Whoever takes a number must pass it to endAttempt, even after a failure, or flushPendingWrites
// would wait for it without end.
PreferencesStore::Snapshot PreferencesStore::snapshotLocked()
{
    return Snapshot{m_values, m_unread, m_otherRootKeys, m_fileVersion, ++m_generation};
}

// Writes the proposed state while m_mutex stays held; the caller puts it into memory only on
// success.
bool PreferencesStore::writeLocked(const QMap<QString, Value>& values, const QJsonObject& unread)
{
    if (m_unreadable) {
        m_lastError = QStringLiteral("Preferences file could not be read; not overwriting it");
        appLogger().warning(QStringLiteral("[Preferences] ") + m_lastError);
        return false;
    }
    // The write carries every coalesced change made so far, since they are in the values.
    const bool wasDirty = std::exchange(m_dirty, false);
    const Snapshot snapshot{values, unread, m_otherRootKeys, m_fileVersion, ++m_generation};
    QString error;
    {
        std::lock_guard fileLock(m_fileMutex);
        error = writeSnapshot(snapshot);
    }
    if (!error.isEmpty()) {
        // Coalesced changes that were pending before the failed write are pending again.
        m_dirty = wasDirty;
        m_lastError = error;
        appLogger().warning(QStringLiteral("[Preferences] ") + m_lastError);
    } else {
        m_lastError.clear();
    }
    endAttempt(snapshot.generation);
    return error.isEmpty();
}

QString PreferencesStore::writeSnapshot(const Snapshot& snapshot)
{
    // A write that waited behind a newer one has nothing left to say.
    if (snapshot.generation <= m_writtenGeneration)
        return {};
    // Entries that could not be read go in first, so a known value under the same key replaces the
    // raw one.
    QJsonObject out = snapshot.unread;
    for (auto it = snapshot.values.cbegin(); it != snapshot.values.cend(); ++it) {
        QJsonObject entry{{QStringLiteral("type"), QLatin1String(typeName(it->type))}};
        const QVariant& v = it->value;
        switch (it->type) {
        case Type::boolean: entry.insert(QStringLiteral("value"), v.toBool()); break;
        case Type::integer: {
            const qint64 n = v.toLongLong();
            // Beyond 2^53 a JSON number loses digits, so the value goes as text (no llabs: it
            // overflows for the smallest qint64).
            const bool exact = n > -kMaxExactJsonInt && n < kMaxExactJsonInt;
            entry.insert(QStringLiteral("value"), exact ? QJsonValue(double(n)) : QJsonValue(QString::number(n)));
            break;
        }
        case Type::real: {
            const double d = v.toDouble();
            if (std::isnan(d))
                entry.insert(QStringLiteral("value"), QStringLiteral("nan"));
            else if (std::isinf(d))
                entry.insert(QStringLiteral("value"), d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
            else
                entry.insert(QStringLiteral("value"), d);
            break;
        }
        case Type::string: entry.insert(QStringLiteral("value"), v.toString()); break;
        case Type::stringList: entry.insert(QStringLiteral("value"), QJsonArray::fromStringList(v.toStringList())); break;
        case Type::none: continue;
        }
        out.insert(it.key(), entry);
    }
    QJsonObject root = snapshot.otherRootKeys;
    root.insert(QStringLiteral("version"), std::max(kFormatVersion, snapshot.fileVersion));
    root.insert(QStringLiteral("values"), out);

    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
    // previous preferences in place.
    QSaveFile file(m_filePath);
    QString error;
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 ||
        !file.commit()) {
        error = QStringLiteral("Cannot write preferences file: ") + file.errorString();
    } else {
        QFile::setPermissions(m_filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Advanced on success only; a number recorded after a failure would make later attempts
        // look outdated.
        m_writtenGeneration = snapshot.generation;
    }
    return error;
}

// Works in three steps: take a snapshot under m_mutex, write it under m_fileMutex alone, then lock
// m_mutex again to record the outcome. Values can thus be read while the disk is busy.
bool PreferencesStore::writePending()
{
    Snapshot snapshot;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_dirty)
            return true;
        // Refused before anything is taken: the values are only in memory and stay pending.
        if (m_unreadable) {
            m_lastError = QStringLiteral("Preferences file could not be read; not overwriting it");
            appLogger().warning(QStringLiteral("[Preferences] ") + m_lastError);
            return false;
        }
        // Cleared under the same lock that takes the snapshot: a change made during the write sets
        // it again and is not lost.
        m_dirty = false;
        snapshot = snapshotLocked();
    }
    QString error;
    {
        std::lock_guard fileLock(m_fileMutex);
        error = writeSnapshot(snapshot);
    }
    QMutexLocker lock(&m_mutex);
    if (!error.isEmpty()) {
        // The values are still only in memory: they stay pending for the next try and the quit.
        m_dirty = true;
        m_lastError = error;
        appLogger().warning(QStringLiteral("[Preferences] ") + m_lastError);
    }
    // The attempt counts as ended only now, with a failure already pending again: a flush that
    // waits for it then sees what the disk holds.
    endAttempt(snapshot.generation);
    return error.isEmpty();
}

// Attempts may end out of order, hence the maximum: when 6 ends before 5, the counter stays at 6.
// The caller must have released m_fileMutex, which cannot be locked twice by one thread.
void PreferencesStore::endAttempt(quint64 generation)
{
    std::lock_guard fileLock(m_fileMutex);
    m_attemptedGeneration = std::max(m_attemptedGeneration, generation);
    m_fileDone.notify_all();
}

// Changes memory at once and leaves the file to the writer thread; no value means removal.
void PreferencesStore::putCoalesced(const QString& key, std::optional<Value> value)
{
    {
        QMutexLocker lock(&m_mutex);
        // During a batch the change joins the batch and is written with it. The lock is released
        // first because put() takes it itself.
        if (m_pending) {
            lock.unlock();
            put(key, std::move(value));
            return;
        }
        if (value)
            m_values.insert(key, *value);
        else
            m_values.remove(key);
        // Without this the raw entry would be written back, and a removed key would still be in
        // the file.
        m_unread.remove(key);
        m_dirty = true;
    }
    std::lock_guard writerLock(m_writerMutex);
    m_writeRequested = true;
    // The thread starts with the first coalesced change, so a store that has none runs without it.
    if (!m_writer.joinable())
        m_writer = std::thread([this] { writerLoop(); });
    m_writerWake.notify_all();
}

// The first request is written without a pause, later ones wait for the interval. m_writerMutex is
// released during the write, so new requests can be noted meanwhile.
void PreferencesStore::writerLoop()
{
    std::unique_lock lock(m_writerMutex);
    while (!m_writerStop) {
        m_writerWake.wait(lock, [this] { return m_writerStop || m_writeRequested; });
        if (m_writerStop)
            break;
        // At most one write per interval: changes arriving meanwhile join the next one. After a
        // failed write the pause grows, so a folder that stays unwritable is not hammered.
        if (m_lastCoalescedWrite) {
            const auto due = *m_lastCoalescedWrite + std::max(m_interval, m_retryDelay);
            // Only a stop ends this pause early; further requests wake the thread, but it goes
            // back to waiting until the time is due.
            m_writerWake.wait_until(lock, due, [this] { return m_writerStop; });
        }
        if (m_writerStop)
            break;
        // Cleared before the write: a request that comes in during it leads to another round.
        m_writeRequested = false;
        lock.unlock();
        const bool written = writePending();
        // A failed write needs no retry when another call has since written the same changes and
        // nothing is pending.
        const bool retry = !written && hasPendingWrites();
        lock.lock();
        m_lastCoalescedWrite = std::chrono::steady_clock::now();
        if (retry) {
            // With an interval of 500 ms, failures in a row give pauses of 500, 1000 and 2000 ms,
            // up to the cap. An interval longer than the cap becomes the cap.
            m_retryDelay = std::min(std::max(m_retryDelay * 2, m_interval), std::max(kMaxRetryDelay, m_interval));
            m_writeRequested = true;
        } else {
            m_retryDelay = std::chrono::milliseconds::zero();
        }
    }
}

void PreferencesStore::setStringCoalesced(const QString& key, const QString& value)
{
    putCoalesced(key, Value{Type::string, value});
}

void PreferencesStore::removeCoalesced(const QString& key) { putCoalesced(key, std::nullopt); }

bool PreferencesStore::flushPendingWrites()
{
    // A snapshot the writer thread holds may still fail and be pending again: its attempt is
    // waited for, then whatever is pending is written here. Success is a disk that holds every
    // value, never this call's own write alone.
    bool wrote = false;
    // An example: the thread holds snapshot 5 and fails. The wait ends with the changes pending
    // again, this call writes them as 6, and the next round finds nothing pending and no newer
    // number, so it returns true.
    for (;;) {
        quint64 taken = 0;
        {
            QMutexLocker lock(&m_mutex);
            taken = m_generation;
        }
        {
            std::unique_lock fileLock(m_fileMutex);
            m_fileDone.wait(fileLock, [this, taken] { return m_attemptedGeneration >= taken; });
        }
        {
            QMutexLocker lock(&m_mutex);
            if (!m_dirty && m_generation == taken)
                return true;
            // Changes pending again after this call's own write end the loop with false; otherwise
            // a steady stream of them could keep it here.
            if (m_dirty && wrote)
                return false;
        }
        if (!writePending())
            return false;
        wrote = true;
    }
}

bool PreferencesStore::hasPendingWrites() const
{
    QMutexLocker lock(&m_mutex);
    return m_dirty;
}

void PreferencesStore::setCoalesceInterval(std::chrono::milliseconds interval)
{
    std::lock_guard writerLock(m_writerMutex);
    // A pause already running keeps the end it was given; the new interval counts from the next
    // one.
    m_interval = interval;
    m_writerWake.notify_all();
}

PreferencesStore::~PreferencesStore()
{
    {
        std::lock_guard writerLock(m_writerMutex);
        // Set under the lock, so the thread cannot miss it between testing the flag and going to
        // sleep.
        m_writerStop = true;
        m_writerWake.notify_all();
    }
    if (m_writer.joinable())
        m_writer.join();
    // Runs after the join, when the thread can no longer take a snapshot, and writes what it left
    // pending.
    writePending();
}

// Writes first and changes memory afterwards, so a failed write leaves the old values readable. A
// state equal to the present one returns true without a write. The dropped keys lose their raw
// unread entries.
bool PreferencesStore::commitLocked(QMap<QString, Value> next, const QSet<QString>& dropped)
{
    QJsonObject unread = m_unread;
    for (const QString& key : dropped)
        unread.remove(key);
    if (next == m_values && unread == m_unread)
        return true;
    if (!writeLocked(next, unread))
        return false;
    m_values = std::move(next);
    m_unread = std::move(unread);
    return true;
}

bool PreferencesStore::put(const QString& key, std::optional<Value> value)
{
    QMutexLocker lock(&m_mutex);
    QMap<QString, Value> next = m_pending ? *m_pending : m_values;
    if (value)
        next.insert(key, *value);
    else
        next.remove(key);
    // Inside a batch, true means that the change was collected; whether it reached the disk is the
    // result of batch().
    if (m_pending) {
        *m_pending = std::move(next);
        m_pendingDrops.insert(key);
        return true;
    }
    // The key is dropped from the unread entries for a new value and for a removal alike.
    return commitLocked(std::move(next), {key});
}

// Collects the changes in a copy of the values and writes them at most once at the end. The lock
// is not held while the callback runs, because the setters it calls take it; a setter called from
// another thread meanwhile joins the batch too. If the write fails, none of the collected changes
// is kept.
bool PreferencesStore::batch(const std::function<void(PreferencesStore&)>& changes)
{
    {
        QMutexLocker lock(&m_mutex);
        m_pending = m_values;
        m_pendingDrops.clear();
    }
    changes(*this);
    QMutexLocker lock(&m_mutex);
    QMap<QString, Value> next = std::move(*m_pending);
    m_pending.reset();
    QSet<QString> dropped;
    dropped.swap(m_pendingDrops);
    return commitLocked(std::move(next), dropped);
}

bool PreferencesStore::reload()
{
    // Coalesced changes not yet written would be lost to the file's older values.
    flushPendingWrites();
    QMutexLocker lock(&m_mutex);
    return loadLocked();
}

// The setters record the type with the value, and the getters below go by it: a key set with
// setInt and later with setString is a text from then on.
bool PreferencesStore::setBool(const QString& key, bool value) { return put(key, Value{Type::boolean, value}); }
bool PreferencesStore::setInt(const QString& key, qint64 value) { return put(key, Value{Type::integer, value}); }
bool PreferencesStore::setDouble(const QString& key, double value) { return put(key, Value{Type::real, value}); }
bool PreferencesStore::setString(const QString& key, const QString& value) { return put(key, Value{Type::string, value}); }
bool PreferencesStore::setStringList(const QString& key, const QStringList& value)
{
    return put(key, Value{Type::stringList, value});
}
bool PreferencesStore::remove(const QString& key) { return put(key, std::nullopt); }

bool PreferencesStore::clear()
{
    QMutexLocker lock(&m_mutex);
    if (m_pending) {
        // The unread entries are marked as dropped too, or the batch's write would put them back.
        m_pending->clear();
        for (const QString& key : m_unread.keys())
            m_pendingDrops.insert(key);
        return true;
    }
    // Empties the values in the file but keeps its version and its other top-level keys.
    if (!writeLocked({}, {}))
        return false;
    m_values.clear();
    m_unread = {};
    return true;
}

PreferencesStore::Type PreferencesStore::typeOf(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    // While a batch runs, reads see its collected changes, so a callback can read back what it has
    // just set.
    const QMap<QString, Value>& source = m_pending ? *m_pending : m_values;
    auto it = source.constFind(key);
    return it == source.cend() ? Type::none : it->type;
}

QVariant PreferencesStore::get(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const QMap<QString, Value>& source = m_pending ? *m_pending : m_values;
    auto it = source.constFind(key);
    return it == source.cend() ? QVariant() : it->value;
}

bool PreferencesStore::containsKey(const QString& key) const { return typeOf(key) != Type::none; }

QStringList PreferencesStore::keys() const
{
    QMutexLocker lock(&m_mutex);
    // Entries that could not be read are not listed, though they are still in the file.
    return (m_pending ? *m_pending : m_values).keys();
}

// The typed getters do not convert: a value stored with setInt gives nothing through getDouble,
// just as a missing key does.
std::optional<bool> PreferencesStore::getBool(const QString& key) const
{
    if (typeOf(key) != Type::boolean) return std::nullopt;
    return get(key).toBool();
}
std::optional<qint64> PreferencesStore::getInt(const QString& key) const
{
    if (typeOf(key) != Type::integer) return std::nullopt;
    return get(key).toLongLong();
}
std::optional<double> PreferencesStore::getDouble(const QString& key) const
{
    if (typeOf(key) != Type::real) return std::nullopt;
    return get(key).toDouble();
}
std::optional<QString> PreferencesStore::getString(const QString& key) const
{
    if (typeOf(key) != Type::string) return std::nullopt;
    return get(key).toString();
}
std::optional<QStringList> PreferencesStore::getStringList(const QString& key) const
{
    if (typeOf(key) != Type::stringList) return std::nullopt;
    return get(key).toStringList();
}

} // namespace tarvo

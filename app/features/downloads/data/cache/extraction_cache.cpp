/*
 * Keeps the extraction entries as one ordered list in memory and rewrites that whole list to the
 * store as a single JSON text on every change. Each mutating call builds a function that edits the
 * list and hands it to commit(), which waits for the load and for the change before it, applies
 * the function, writes, and restores the earlier list on failure. getHistory() and getEntry()
 * answer straight from memory and find nothing until initialize() has finished. The list's order
 * survives encode() and decode(), since it settles which entry is evicted among equal access
 * times.
 */
#include "features/downloads/data/cache/extraction_cache.h"

#include "core/logging/app_logger.h"
#include "core/utils/concurrent_run.h"
#include "features/downloads/domain/services/extraction_cache_keys.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <stdexcept>

namespace tarvo {

namespace {

// One second more than the hour a result stays fresh, so an entry dated back by this much is stale
// from the start.
constexpr qint64 kStaleOffsetSecs = 3601;

using Decoded = QList<std::pair<QString, CacheEntry>>;

// A JSON text as one string value, quoted and escaped.
QByteArray jsonString(const QString& text)
{
    // A JSON document holds an array or an object, not a bare string, so the text is wrapped in an
    // array and the two brackets are cut off again: ["a"] becomes "a".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The member names of a well-formed JSON object text, in the order they are written. QJsonObject
// keeps its members sorted by name, and the cache's order is its eviction order among equal
// access times, so the order is read from the text itself.
QStringList memberNamesInOrder(const QByteArray& json)
{
    QStringList names;
    // Depth 1 is the inside of the outer object; names at greater depth belong to the entries and
    // are passed over.
    int depth = 0;
    bool expectName = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            qsizetype end = i + 1;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string. In "a\"b" the scan goes from index 1 to 2, 4 and 5, and stops at the closing
            // quote.
            while (end < json.size() && json[end] != '"')
                end += json[end] == '\\' ? 2 : 1;
            if (depth == 1 && expectName) {
                const QByteArray token = json.mid(i, end - i + 1);
                // The parser undoes the escapes, so the name equals the key under which
                // QJsonObject holds the member.
                names << QJsonDocument::fromJson("[" + token + "]").array().at(0).toString();
                expectName = false;
            }
            // Continues after the closing quote, so braces and commas inside strings change
            // neither the depth nor the expectation of a name.
            i = end;
        } else if (c == '{' || c == '[') {
            ++depth;
            if (depth == 1)
                expectName = true;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectName = true;
        }
    }
    return names;
}

// Members that are not objects or do not read are dropped alone; a text that is not a JSON object
// loads nothing. The members keep the order of the text.
Decoded decode(const QString& text, const QString& tikwmHost)
{
    Decoded out;
    const QByteArray json = text.toUtf8();
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return out;
    const QJsonObject object = document.object();
    // The object holds one value for a name written twice, so such a name gives one entry, at its
    // first place in the text.
    QSet<QString> seen;
    for (const QString& name : memberNamesInOrder(json)) {
        if (seen.contains(name))
            continue;
        seen.insert(name);
        const QJsonValue value = object.value(name);
        if (!value.isObject())
            continue;
        if (std::optional<CacheEntry> entry = CacheEntry::fromJson(value.toObject(), tikwmHost))
            out.append({name, *entry});
    }
    return out;
}

// Written by hand around each entry's JSON: the members stay in the cache's order.
QString encode(const Decoded& entries)
{
    QByteArray text("{");
    for (const auto& [key, entry] : entries) {
        // More than the opening brace means a member is already written and needs a comma; an
        // empty list gives {}.
        if (text.size() > 1)
            text += ',';
        text += jsonString(key);
        text += ':';
        text += QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact);
    }
    text += '}';
    return QString::fromUtf8(text);
}

// Finishes the write chain's link however the change ends.
struct ChainLink {
    std::shared_ptr<QPromise<void>> promise;
    ~ChainLink() { promise->finish(); }
};

} // namespace

// The write chain starts with a finished future, so the first change has nothing to wait for.
ExtractionCache::ExtractionCache(std::shared_ptr<ExtractionCacheStore> store, TimeSource clock, int capacity,
                                 QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_clock(std::move(clock)), m_capacity(capacity),
      m_writeChain(QtFuture::makeReadyFuture())
{
}

QCoro::Task<void> ExtractionCache::initialize()
{
    if (m_initialized)
        co_return;
    if (!m_pendingLoad) {
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        m_pendingLoad = done->future();
        // The task is dropped on purpose: a QCoro task starts at once and runs on without being
        // awaited, and m_pendingLoad tells the callers when it ends.
        load(done);
    }
    QFuture<void> pending = *m_pendingLoad;
    co_await pending;
}

QCoro::Task<void> ExtractionCache::load(std::shared_ptr<QPromise<void>> done)
{
    QPointer<ExtractionCache> self(this);
    // Declared early so that it is destroyed after the entries and the flag are set, or on any
    // other way out; the callers waiting in initialize() are released then.
    const ChainLink finish{done};
    std::shared_ptr<ExtractionCacheStore> store = m_store;
    std::optional<QString> text;
    try {
        text = co_await store->read();
    } catch (...) {
    }
    Decoded decoded;
    if (text && !text->isEmpty()) {
        // Up to a hundred whole results: parsed off the event loop.
        QFuture<Decoded> decoding = runConcurrently([t = *text, host = m_tikwmHost()] { return decode(t, host); });
        decoded = co_await decoding;
    }
    // The cache may have been destroyed during the decoding; its members are then left alone.
    if (!self)
        co_return;
    m_entries = decoded;
    m_initialized = true;
}

QList<CacheEntry> ExtractionCache::getHistory() const
{
    QList<CacheEntry> history;
    if (!m_initialized)
        return history;
    for (const auto& [key, entry] : std::as_const(m_entries))
        history << entry;
    // Entries saved at the same moment keep their order in the list.
    std::stable_sort(history.begin(), history.end(),
                     [](const CacheEntry& a, const CacheEntry& b) { return a.savedAt > b.savedAt; });
    return history;
}

std::optional<CacheEntry> ExtractionCache::getEntry(const QString& url)
{
    if (!m_initialized)
        return std::nullopt;
    const qsizetype i = indexOf(m_entries, ExtractionCacheKeys::memoryKey(url));
    const QDateTime now = m_clock();
    // An expired entry is not served, but it stays in the list for the history.
    if (i < 0 || m_entries[i].second.isExpired(now))
        return std::nullopt;
    m_entries[i].second = m_entries[i].second.copyWithAccess(now);
    return m_entries[i].second;
}

QCoro::Task<bool> ExtractionCache::set(QString url, VideoInfo info)
{
    const QString key = ExtractionCacheKeys::memoryKey(url);
    const std::function<void(Entries&)> change = [this, key, info](Entries& entries) {
        const QDateTime now = m_clock();
        const qsizetype i = indexOf(entries, key);
        // A new analysis replaces the result but not the mark set by setKeepAfterDownload(). The
        // flag is read when the change gets its turn, so earlier queued changes count.
        const bool keep = i >= 0 && entries[i].second.keepAfterDownload;
        storeWithCapacity(entries, key, CacheEntry{info, now, now, now, keep});
    };
    co_return co_await commit(change);
}

QCoro::Task<bool> ExtractionCache::rememberClipboardUrl(QString url, VideoInfo placeholder)
{
    co_return co_await rememberClipboard(std::move(url), std::move(placeholder), false);
}

QCoro::Task<bool> ExtractionCache::rememberClipboardPreview(QString url, VideoInfo preview)
{
    co_return co_await rememberClipboard(std::move(url), std::move(preview), true);
}

QCoro::Task<bool> ExtractionCache::rememberClipboard(QString url, VideoInfo info, bool replaceStale)
{
    const QString key = ExtractionCacheKeys::memoryKey(url);
    // Taken before any waiting: the entry carries the time the link was seen, not the time its
    // write gets its turn.
    const QDateTime calledAt = m_clock();
    const std::function<void(Entries&)> change = [this, key, info, calledAt, replaceStale](Entries& entries) {
        const qsizetype i = indexOf(entries, key);
        // Seen at 12:00:00, a new link is dated as extracted at 10:59:59 but saved and accessed at
        // 12:00:00, so it is stale yet first in the history.
        CacheEntry entry{info, calledAt.addSecs(-kStaleOffsetSecs), calledAt, calledAt, false};
        if (i >= 0) {
            const CacheEntry& held = entries[i].second;
            entry.keepAfterDownload = held.keepAfterDownload;
            // The held result gives way only to a preview, and only once expired. Its extraction
            // time is kept with it, so seeing a link again does not prolong its freshness:
            // extracted at 11:30 and seen at 12:00, it still counts from 11:30.
            if (!replaceStale || !held.isExpired(calledAt)) {
                entry.videoInfo = held.videoInfo;
                entry.extractedAt = held.extractedAt;
            }
        }
        storeWithCapacity(entries, key, entry);
    };
    co_return co_await commit(change);
}

QCoro::Task<bool> ExtractionCache::removeAll(QStringList urls)
{
    QStringList keys;
    for (const QString& url : urls)
        keys << ExtractionCacheKeys::memoryKey(url);
    // All links go in one change, so they are written, or restored after a failure, together.
    const std::function<void(Entries&)> change = [keys](Entries& entries) {
        entries.removeIf([&](const auto& e) { return keys.contains(e.first); });
    };
    co_return co_await commit(change);
}

QCoro::Task<bool> ExtractionCache::setKeepAfterDownload(QString url)
{
    co_await initialize();
    const QString key = ExtractionCacheKeys::memoryKey(url);
    const qsizetype i = indexOf(m_entries, key);
    // An unknown link or a mark already set needs no write and counts as success.
    if (i < 0 || m_entries[i].second.keepAfterDownload)
        co_return true;
    CacheEntry kept = m_entries[i].second;
    kept.keepAfterDownload = true;
    const std::function<void(Entries&)> change = [key, kept](Entries& entries) {
        const qsizetype at = indexOf(entries, key);
        // The entry may have been removed while this change waited; the copy taken above is then
        // put back at the end.
        if (at >= 0)
            entries[at].second = kept;
        else
            entries.append({key, kept});
    };
    co_return co_await commit(change);
}

QCoro::Task<bool> ExtractionCache::commit(std::function<void(Entries&)> change)
{
    co_await initialize();
    QPointer<ExtractionCache> self(this);
    auto link = std::make_shared<QPromise<void>>();
    link->start();
    // Taking the last link and publishing the new one happen without a suspension between them, so
    // changes run in the order in which they reach this point.
    QFuture<void> previous = m_writeChain;
    m_writeChain = link->future();
    const ChainLink finish{link};
    co_await previous;
    if (!self)
        co_return false;

    // Taken only after the previous change has ended, so it includes that change's result or its
    // undoing. QList shares its data, so the real copy is made only when the list is modified.
    const Entries snapshot = m_entries;
    std::shared_ptr<ExtractionCacheStore> store = m_store;
    QString failure;
    try {
        // Applied before the write, so readers see the change while it is still being stored.
        change(m_entries);
        const bool stored = co_await store->write(encode(m_entries));
        if (!stored)
            failure = QStringLiteral("the store rejected the extraction cache write");
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!self)
        co_return false;
    if (failure.isEmpty())
        co_return true;
    // The next change in line starts from this restored list.
    m_entries = snapshot;
    appLogger().warning(QStringLiteral("Cache persist failed: ") + failure);
    appLogger().debug(QStringLiteral("Cache persist failure stack: "), failure);
    co_return false;
}

void ExtractionCache::storeWithCapacity(Entries& entries, const QString& key, const CacheEntry& entry) const
{
    const qsizetype existing = indexOf(entries, key);
    // Replacing in place leaves the size and the order as they are, so nothing is evicted.
    if (existing >= 0) {
        entries[existing].second = entry;
        return;
    }
    // One entry leaves for one that comes: at a capacity of 100, a full list goes to 99 and back
    // to 100. The strict comparison below keeps the first of equals, so with access times 10:05,
    // 10:02 and 10:02 the second entry goes. The check for an empty list matters at a capacity of
    // zero, where there is nothing to remove yet.
    if (entries.size() >= m_capacity && !entries.isEmpty()) {
        qsizetype oldest = 0;
        for (qsizetype i = 1; i < entries.size(); ++i)
            if (entries[i].second.lastAccessedAt < entries[oldest].second.lastAccessedAt)
                oldest = i;
        entries.removeAt(oldest);
    }
    entries.append({key, entry});
}

qsizetype ExtractionCache::indexOf(const Entries& entries, const QString& key)
{
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].first == key)
            return i;
    return -1;
}

} // namespace tarvo

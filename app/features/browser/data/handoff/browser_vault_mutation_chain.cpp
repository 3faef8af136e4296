/*
 * Provides the turn-taking, the JSON conversions and the id index that a vault's changes are built
 * from. A change first awaits enter and keeps the returned handle while it reads the index, alters
 * it and writes its text back; letting go earlier would let two changes overwrite each other's
 * index. Parsing skips entries it cannot accept but throws on text that is not JSON.
 */
#include "features/browser/data/handoff/browser_vault_mutation_chain.h"

#include "core/errors/general_errors.h"

#include <QCoroFuture>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

#include <cmath>

namespace tarvo {

QCoro::Task<std::shared_ptr<void>> BrowserVaultMutationChain::enter()
{
    // The tail is taken and replaced with no suspension in between, so each caller waits for
    // exactly the one before it and turns follow the order of entry.
    std::shared_ptr<QPromise<void>> previous = m_tail;
    auto mine = std::make_shared<QPromise<void>>();
    mine->start();
    m_tail = mine;
    if (previous) {
        QFuture<void> done = previous->future();
        if (!done.isFinished())
            co_await done;
    }
    // The pointer is null on purpose: a shared_ptr runs its deleter even then, once the last copy
    // is gone. The handle therefore tests as false although the turn is held.
    co_return std::shared_ptr<void>(nullptr, [mine](void*) { mine->finish(); });
}

QJsonObject BrowserVaultJson::headersObject(const BrowserHeaderEntries& headers)
{
    QJsonObject object;
    for (const auto& [name, value] : headers)
        object.insert(name, value);
    return object;
}

std::optional<BrowserHeaderEntries> BrowserVaultJson::headersFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    BrowserHeaderEntries out;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One value that is not a text rejects the whole set, so a caller never gets part of the
        // headers.
        if (!it.value().isString())
            return std::nullopt;
        out.append({it.key(), it.value().toString()});
    }
    return out;
}

std::optional<qint64> BrowserVaultJson::integer(const QJsonValue& value)
{
    // JSON numbers arrive as doubles: 12.0 gives 12, while 1.5 is refused. The bound keeps the
    // cast within the range of qint64.
    if (!value.isDouble() || std::trunc(value.toDouble()) != value.toDouble()
        || std::fabs(value.toDouble()) > 9007199254740992.0)
        return std::nullopt;
    return qint64(value.toDouble());
}

bool BrowserVaultIndex::isIntentKey(const QString& key) { return BrowserSessionCookieVault::isBrowserIntentId(key); }

bool BrowserVaultIndex::isDownloadIdKey(const QString& key)
{
    bool number = false;
    const qint64 id = key.toLongLong(&number);
    // Writing the number back must give the same text, so "7" passes but "007" and "+7" do not.
    // One download thus has just one key.
    return number && id >= 1 && QString::number(id) == key;
}

QCoro::Task<BrowserVaultIndex> BrowserVaultIndex::read(SecureCredentialStore& store, QString key, int maxEntries,
                                                       KeyCheck accepts)
{
    // A store that cannot look is not an empty index: the change would write the index back
    // without the ids it could not see, and their records would never be purged.
    const std::optional<QString> text = co_await store.readVerified(key);
    co_return parse(text, maxEntries, accepts);
}

BrowserVaultIndex BrowserVaultIndex::parse(const std::optional<QString>& text, int maxEntries, KeyCheck accepts)
{
    BrowserVaultIndex index;
    if (!text || text->toUtf8().size() > kMaxTextBytes)
        return index;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatException(QStringLiteral("browser_vault_index_invalid"));
    if (!document.isObject())
        return index;
    const QJsonObject object = document.object();
    // The limit counts accepted entries, so skipped ones take no place.
    for (auto it = object.begin(); it != object.end() && index.size() < maxEntries; ++it) {
        const double value = it.value().toDouble();
        if (!accepts(it.key()) || !it.value().isDouble()
            || std::trunc(value) != value)
            continue;
        index.m_entries.append({it.key(), qint64(value)});
    }
    return index;
}

bool BrowserVaultIndex::contains(const QString& id) const
{
    for (const auto& entry : m_entries)
        if (entry.first == id)
            return true;
    return false;
}

// An empty index answers an empty string, so callers must tell that apart from an id.
QString BrowserVaultIndex::oldest() const
{
    const std::pair<QString, qint64>* best = nullptr;
    for (const auto& entry : m_entries)
        if (!best || entry.second < best->second)
            best = &entry;
    return best ? best->first : QString();
}

// A known id gets the new time in its old position, which keeps ids unique in the list.
void BrowserVaultIndex::set(const QString& id, qint64 timeMs)
{
    for (auto& entry : m_entries)
        if (entry.first == id) {
            entry.second = timeMs;
            return;
        }
    m_entries.append({id, timeMs});
}

void BrowserVaultIndex::remove(const QString& id)
{
    m_entries.removeIf([&](const auto& entry) { return entry.first == id; });
}

QStringList BrowserVaultIndex::takeOlderThan(qint64 cutoffMs)
{
    QStringList taken;
    // With a cutoff of 1000, an entry at 999 is taken and one at 1000 stays. The removal below
    // must use the same test, or the answer and the index would disagree.
    for (const auto& entry : m_entries)
        if (entry.second < cutoffMs)
            taken << entry.first;
    m_entries.removeIf([&](const auto& entry) { return entry.second < cutoffMs; });
    return taken;
}

QString BrowserVaultIndex::toText() const
{
    QJsonObject object;
    for (const auto& [id, time] : m_entries)
        object.insert(id, double(time));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace tarvo

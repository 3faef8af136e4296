#include "features/browser/data/handoff/secure_browser_direct_request_vault.h"

#include "core/logging/app_logger.h"
#include "core/storage/secure_credential_store.h"
#include "features/browser/data/handoff/browser_vault_mutation_chain.h"

#include <QJsonDocument>
#include <QJsonObject>


namespace tarvo {

namespace {

BrowserVaultMutationChain& directRequestVaultChain()
{
    static BrowserVaultMutationChain chain;
    return chain;
}

bool directScopesCover(const BrowserHeaderScopes& scopes, const QString& url)
{
    if (scopes.isEmpty())
        return true;
    const std::optional<QString> origin = BrowserSessionCookieVault::originOf(url);
    for (const auto& [key, headers] : scopes)
        if (key == url || (origin && key == *origin))
            return true;
    return false;
}

const QStringList& directRecordKeys()
{
    static const QStringList keys{QStringLiteral("createdAt"),           QStringLiteral("url"),
                                  QStringLiteral("headers"),             QStringLiteral("requestHeaderScopes"),
                                  QStringLiteral("cookies"),             QStringLiteral("netscapeCookies"),
                                  QStringLiteral("method"),              QStringLiteral("bodyBase64"),
                                  QStringLiteral("originScopedHeaders")};
    return keys;
}

bool directNullish(const QJsonValue& value) { return value.isNull() || value.isUndefined(); }

} // namespace

SecureBrowserDirectRequestVault::SecureBrowserDirectRequestVault(std::shared_ptr<SecureCredentialStore> store,
                                                                 TimeSource now)
    : m_store(std::move(store)), m_now(std::move(now))
{
}

QString SecureBrowserDirectRequestVault::recordKey(qint64 downloadId)
{
    return QStringLiteral("tarvo_browser_direct_") + QString::number(downloadId);
}

QString SecureBrowserDirectRequestVault::indexKey() { return QStringLiteral("tarvo_browser_direct_index_v1"); }

void SecureBrowserDirectRequestVault::keepInMemory(qint64 downloadId, const QString& record)
{
    m_memoryOrder.removeAll(downloadId);
    while (m_memoryOrder.size() >= kMaxEntries)
        m_memory.remove(m_memoryOrder.takeFirst());
    m_memory.insert(downloadId, record);
    m_memoryOrder.append(downloadId);
}

QCoro::Task<bool> SecureBrowserDirectRequestVault::write(BrowserDirectRequestWrite request)
{
    const std::optional<QString> url = safeUrl(request.url);
    if (request.downloadId < 1 || !url)
        co_return false;
    const BrowserHeaderEntries headers = BrowserSessionCookieVault::sanitizeSensitiveHeaders(request.headers);
    const BrowserHeaderScopes scopes = BrowserSessionCookieVault::sanitizeRequestHeaderScopes(request.requestHeaderScopes);
    const std::optional<QString> cookies = sanitizeCookieHeader(request.cookiesString);
    const std::optional<QString> jar = sanitizeNetscapeCookies(request.netscapeCookies);
    const QString method = request.requestMethod.trimmed().toUpper();
    const std::optional<QString> body = sanitizePostBodyBase64(request.bodyBase64);
    const bool post = method == QLatin1String("POST");
    if (headers.size() != request.headers.size() || scopes.size() != request.requestHeaderScopes.size()
        || !directScopesCover(scopes, *url) || (request.cookiesString && !cookies) || (request.netscapeCookies && !jar)
        || (!post && method != QLatin1String("GET"))
        || (request.originScopedHeaders && headers.isEmpty() && scopes.isEmpty()) || (post && !scopes.isEmpty())
        || (post && !body) || (!post && request.bodyBase64))
        co_return false;
    if (headers.isEmpty() && scopes.isEmpty() && !cookies && !jar && !post)
        co_return true;

    QJsonObject scopeObject;
    for (const auto& [key, scoped] : scopes)
        scopeObject.insert(key, BrowserVaultJson::headersObject(scoped));
    const qint64 createdAt = m_now().toMSecsSinceEpoch();
    const QJsonObject object{{QStringLiteral("createdAt"), double(createdAt)},
                             {QStringLiteral("url"), *url},
                             {QStringLiteral("headers"), BrowserVaultJson::headersObject(headers)},
                             {QStringLiteral("requestHeaderScopes"), scopeObject},
                             {QStringLiteral("cookies"), cookies ? QJsonValue(*cookies) : QJsonValue()},
                             {QStringLiteral("netscapeCookies"), jar ? QJsonValue(*jar) : QJsonValue()},
                             {QStringLiteral("method"), method},
                             {QStringLiteral("bodyBase64"), body ? QJsonValue(*body) : QJsonValue()},
                             {QStringLiteral("originScopedHeaders"), request.originScopedHeaders || !scopes.isEmpty()}};
    const QString record = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (record.toUtf8().size() > kMaxRecordBytes)
        co_return false;

    const QString id = QString::number(request.downloadId);
    const auto turn = co_await directRequestVaultChain().enter();
    bool recordAttempted = false;
    try {
        BrowserVaultIndex index = co_await BrowserVaultIndex::read(*m_store, indexKey(), kMaxEntries, BrowserVaultIndex::isDownloadIdKey);
        for (const QString& expired : index.takeOlderThan(m_now().toMSecsSinceEpoch() - kLifetimeMs))
            co_await m_store->removeVerified(recordKey(expired.toLongLong()));
        if (!index.contains(id))
            while (index.size() >= kMaxEntries) {
                const QString oldest = index.oldest();
                co_await m_store->removeVerified(recordKey(oldest.toLongLong()));
                index.remove(oldest);
            }
        // The index entry goes in before the record: a record the index does not list would
        // never be purged.
        index.set(id, createdAt);
        co_await m_store->writeVerified(indexKey(), index.toText());
        recordAttempted = true;
        co_await m_store->writeVerified(recordKey(request.downloadId), record);
        co_return true;
    } catch (...) {
    }
    if (recordAttempted) {
        try {
            co_await m_store->removeVerified(recordKey(request.downloadId));
        } catch (...) {
        }
    }
    if (!request.allowEphemeralFallback) {
        appLogger().warning(QStringLiteral("Browser direct request secure storage unavailable"));
        co_return false;
    }
    keepInMemory(request.downloadId, record);
    appLogger().warning(QStringLiteral("Browser direct request using process-memory fallback"));
    co_return true;
}

std::optional<BrowserDirectRequestContext> SecureBrowserDirectRequestVault::decode(const QString& text,
                                                                                    const QString& url) const
{
    if (text.toUtf8().size() > kMaxRecordBytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject record = document.object();
    for (auto it = record.begin(); it != record.end(); ++it)
        if (!directRecordKeys().contains(it.key()))
            return std::nullopt;
    const std::optional<qint64> createdAt = BrowserVaultJson::integer(record.value(QStringLiteral("createdAt")));
    const QJsonValue storedUrl = record.value(QStringLiteral("url"));
    const std::optional<BrowserHeaderEntries> headers = BrowserVaultJson::headersFrom(record.value(QStringLiteral("headers")));
    const QJsonValue scopesValue = record.value(QStringLiteral("requestHeaderScopes"));
    const QJsonValue cookies = record.value(QStringLiteral("cookies"));
    const QJsonValue jar = record.value(QStringLiteral("netscapeCookies"));
    const QJsonValue methodValue = record.value(QStringLiteral("method"));
    const QJsonValue body = record.value(QStringLiteral("bodyBase64"));
    const QJsonValue originScoped = record.value(QStringLiteral("originScopedHeaders"));
    const auto textOrNull = [](const QJsonValue& v) { return directNullish(v) || v.isString(); };
    if (!createdAt || !storedUrl.isString() || !headers || !(directNullish(scopesValue) || scopesValue.isObject())
        || !textOrNull(cookies) || !textOrNull(jar) || !textOrNull(methodValue) || !textOrNull(body)
        || !(directNullish(originScoped) || originScoped.isBool()))
        return std::nullopt;
    BrowserHeaderScopes scopes;
    const QJsonObject scopeObject = scopesValue.toObject();
    for (auto it = scopeObject.begin(); it != scopeObject.end(); ++it) {
        const std::optional<BrowserHeaderEntries> scoped = BrowserVaultJson::headersFrom(it.value());
        if (!scoped)
            return std::nullopt;
        scopes.append({it.key(), *scoped});
    }
    if (BrowserSessionCookieVault::sanitizeSensitiveHeaders(*headers) != *headers
        || BrowserSessionCookieVault::sanitizeRequestHeaderScopes(scopes) != scopes)
        return std::nullopt;
    const qint64 now = m_now().toMSecsSinceEpoch();
    if (*createdAt > now + 300000 || now - *createdAt > kLifetimeMs)
        return std::nullopt;
    const std::optional<QString> wanted = safeUrl(url);
    if (!wanted || safeUrl(storedUrl.toString()) != wanted || !directScopesCover(scopes, *wanted))
        return std::nullopt;
    BrowserDirectRequestContext context;
    context.headers = *headers;
    context.requestHeaderScopes = scopes;
    if (cookies.isString() && !(context.cookies = sanitizeCookieHeader(cookies.toString())))
        return std::nullopt;
    if (jar.isString() && !(context.netscapeCookies = sanitizeNetscapeCookies(jar.toString())))
        return std::nullopt;
    context.method = methodValue.isString() ? methodValue.toString() : QStringLiteral("GET");
    const bool post = context.method == QLatin1String("POST");
    if (!post && context.method != QLatin1String("GET"))
        return std::nullopt;
    if (body.isString() && !(context.bodyBase64 = sanitizePostBodyBase64(body.toString())))
        return std::nullopt;
    context.originScopedHeaders = originScoped.toBool(false);
    if ((post && !context.bodyBase64) || (!post && context.bodyBase64)
        || (context.originScopedHeaders && headers->isEmpty() && scopes.isEmpty()) || (post && !scopes.isEmpty())
        || (!post && headers->isEmpty() && scopes.isEmpty() && !context.cookies && !context.netscapeCookies))
        return std::nullopt;
    return context;
}

QCoro::Task<std::optional<BrowserDirectRequestContext>> SecureBrowserDirectRequestVault::read(qint64 downloadId, QString url)
{
    if (downloadId < 1 || !safeUrl(url))
        co_return std::nullopt;
    std::optional<QString> text;
    if (m_memory.contains(downloadId)) {
        text = m_memory.value(downloadId);
    } else {
        try {
            text = co_await m_store->readVerified(recordKey(downloadId));
        } catch (...) {
            appLogger().warning(QStringLiteral("Browser direct request secure storage read failed"));
            co_return std::nullopt;
        }
    }
    if (!text)
        co_return std::nullopt;
    std::optional<BrowserDirectRequestContext> context = decode(*text, url);
    if (!context)
        co_await remove(downloadId);
    co_return context;
}

QCoro::Task<std::optional<BrowserDirectRequestContext>>
SecureBrowserDirectRequestVault::consumeOneShotPost(qint64 downloadId, QString url)
{
    if (downloadId < 1 || !safeUrl(url))
        co_return std::nullopt;
    const auto turn = co_await directRequestVaultChain().enter();
    try {
        std::optional<QString> text;
        const bool inMemory = m_memory.contains(downloadId);
        if (inMemory)
            text = m_memory.value(downloadId);
        else
            text = co_await m_store->readVerified(recordKey(downloadId));
        if (!text)
            co_return std::nullopt;
        std::optional<BrowserDirectRequestContext> context = decode(*text, url);
        if (context && !context->isOneShotPost())
            co_return std::nullopt;
        if (inMemory) {
            m_memory.remove(downloadId);
            m_memoryOrder.removeAll(downloadId);
        } else {
            co_await m_store->removeVerified(recordKey(downloadId));
            BrowserVaultIndex index = co_await BrowserVaultIndex::read(*m_store, indexKey(), kMaxEntries, BrowserVaultIndex::isDownloadIdKey);
            index.remove(QString::number(downloadId));
            co_await m_store->writeVerified(indexKey(), index.toText());
        }
        co_return context;
    } catch (...) {
    }
    appLogger().warning(QStringLiteral("Browser one-shot request secure storage consume failed"));
    co_return std::nullopt;
}

QCoro::Task<void> SecureBrowserDirectRequestVault::remove(qint64 downloadId)
{
    if (downloadId < 1)
        co_return;
    const auto turn = co_await directRequestVaultChain().enter();
    m_memory.remove(downloadId);
    m_memoryOrder.removeAll(downloadId);
    try {
        // The record goes first: an index entry without its record is harmless.
        co_await m_store->removeVerified(recordKey(downloadId));
        BrowserVaultIndex index = co_await BrowserVaultIndex::read(*m_store, indexKey(), kMaxEntries, BrowserVaultIndex::isDownloadIdKey);
        index.remove(QString::number(downloadId));
        co_await m_store->writeVerified(indexKey(), index.toText());
    } catch (...) {
        appLogger().debug(QStringLiteral("Browser direct request secure storage delete failed"));
    }
}

QCoro::Task<bool> SecureBrowserDirectRequestVault::deleteForVaultReset(qint64 downloadId)
{
    if (downloadId < 1)
        co_return false;
    const auto turn = co_await directRequestVaultChain().enter();
    m_memory.remove(downloadId);
    m_memoryOrder.removeAll(downloadId);
    try {
        co_await m_store->removeVerified(recordKey(downloadId));
        // A read-back that cannot look proves nothing gone, so it fails the reset.
        if (co_await m_store->readVerified(recordKey(downloadId)))
            co_return false;
        BrowserVaultIndex index = co_await BrowserVaultIndex::read(*m_store, indexKey(), kMaxEntries, BrowserVaultIndex::isDownloadIdKey);
        index.remove(QString::number(downloadId));
        co_await m_store->writeVerified(indexKey(), index.toText());
        const BrowserVaultIndex after = co_await BrowserVaultIndex::read(*m_store, indexKey(), kMaxEntries, BrowserVaultIndex::isDownloadIdKey);
        co_return !after.contains(QString::number(downloadId));
    } catch (...) {
    }
    appLogger().warning(QStringLiteral("Browser direct request reset cleanup failed"));
    co_return false;
}

QCoro::Task<void> SecureBrowserDirectRequestVault::purgeExpired()
{
    const auto turn = co_await directRequestVaultChain().enter();
    const qint64 cutoff = m_now().toMSecsSinceEpoch() - kLifetimeMs;
    for (const qint64 id : QList<qint64>(m_memoryOrder)) {
        const QJsonDocument document = QJsonDocument::fromJson(m_memory.value(id).toUtf8());
        const std::optional<qint64> createdAt = BrowserVaultJson::integer(document.object().value(QStringLiteral("createdAt")));
        if (!document.isObject() || !createdAt || *createdAt < cutoff) {
            m_memory.remove(id);
            m_memoryOrder.removeAll(id);
        }
    }
    try {
        BrowserVaultIndex index = co_await BrowserVaultIndex::read(*m_store, indexKey(), kMaxEntries, BrowserVaultIndex::isDownloadIdKey);
        for (const QString& expired : index.takeOlderThan(cutoff))
            co_await m_store->removeVerified(recordKey(expired.toLongLong()));
        co_await m_store->writeVerified(indexKey(), index.toText());
    } catch (...) {
        appLogger().debug(QStringLiteral("Browser direct request secure storage purge failed"));
    }
}

} // namespace tarvo

#include "features/browser/data/handoff/secure_browser_session_cookie_vault.h"

#include "core/logging/app_logger.h"
#include "core/storage/secure_credential_store.h"
#include "features/browser/data/handoff/browser_vault_mutation_chain.h"

#include <QJsonDocument>
#include <QJsonObject>


namespace tarvo {

namespace {

BrowserVaultMutationChain& cookieVaultChain()
{
    static BrowserVaultMutationChain chain;
    return chain;
}

std::optional<BrowserHeaderEntries> headersFrom(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return BrowserHeaderEntries{};
    return BrowserVaultJson::headersFrom(value);
}

} // namespace

SecureBrowserSessionCookieVault::SecureBrowserSessionCookieVault(std::shared_ptr<SecureCredentialStore> store,
                                                                 TimeSource now)
    : m_store(std::move(store)), m_now(std::move(now))
{
}

QString SecureBrowserSessionCookieVault::recordKey(const QString& intentId)
{
    return QStringLiteral("tarvo_browser_cookie_") + intentId;
}

QString SecureBrowserSessionCookieVault::indexKey() { return QStringLiteral("tarvo_browser_cookie_index_v1"); }

QCoro::Task<bool> SecureBrowserSessionCookieVault::write(QString intentId, std::optional<QString> cookies,
                                                         BrowserHeaderScopes scopes,
                                                         BrowserHeaderEntries sensitiveHeaders)
{
    const BrowserHeaderEntries cleanHeaders = sanitizeSensitiveHeaders(sensitiveHeaders);
    const BrowserHeaderScopes cleanScopes = sanitizeRequestHeaderScopes(scopes);
    if (!isBrowserIntentId(intentId) || (cookies && !isValidCookieJar(*cookies))
        || cleanHeaders.size() != sensitiveHeaders.size() || cleanScopes.size() != scopes.size()
        || (!cookies && cleanHeaders.isEmpty() && cleanScopes.isEmpty()))
        co_return false;
    QJsonObject scopeObject;
    for (const auto& [key, headers] : cleanScopes)
        scopeObject.insert(key, BrowserVaultJson::headersObject(headers));
    const qint64 createdAt = m_now().toMSecsSinceEpoch();
    const QString record = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("createdAt"), double(createdAt)},
                                  {QStringLiteral("cookies"), cookies ? QJsonValue(*cookies) : QJsonValue()},
                                  {QStringLiteral("sensitiveHeaders"), BrowserVaultJson::headersObject(cleanHeaders)},
                                  {QStringLiteral("requestHeaderScopes"), scopeObject}})
            .toJson(QJsonDocument::Compact));
    if (record.toUtf8().size() > kMaxRecordBytes)
        co_return false;

    const auto turn = co_await cookieVaultChain().enter();
    bool recordAttempted = false;
    try {
        const qint64 now = m_now().toMSecsSinceEpoch();
        BrowserVaultIndex index = co_await BrowserVaultIndex::read(*m_store, indexKey(), kMaxEntries);
        for (const QString& expired : index.takeOlderThan(now - kLifetimeMs))
            co_await m_store->removeVerified(recordKey(expired));
        if (!index.contains(intentId) && index.size() >= kMaxEntries) {
            const QString oldest = index.oldest();
            co_await m_store->removeVerified(recordKey(oldest));
            index.remove(oldest);
        }
        // The index entry goes in before the record: a record the index does not list would
        // never be purged.
        index.set(intentId, now);
        co_await m_store->writeVerified(indexKey(), index.toText());
        recordAttempted = true;
        co_await m_store->writeVerified(recordKey(intentId), record);
        co_return true;
    } catch (...) {
    }
    if (recordAttempted) {
        try {
            co_await m_store->removeVerified(recordKey(intentId));
        } catch (...) {
        }
    }
    appLogger().warning(QStringLiteral("Browser cookie secure storage unavailable"));
    co_return false;
}

QCoro::Task<std::optional<BrowserSessionCredentials>> SecureBrowserSessionCookieVault::readCredentials(QString intentId)
{
    if (!isBrowserIntentId(intentId))
        co_return std::nullopt;
    std::optional<QString> text;
    bool unreadable = false;
    try {
        text = co_await m_store->readVerified(recordKey(intentId));
    } catch (...) {
        unreadable = true;
    }
    if (!unreadable && !text)
        co_return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = unreadable ? QJsonDocument() : QJsonDocument::fromJson(text->toUtf8(), &error);
    if (unreadable || error.error != QJsonParseError::NoError) {
        appLogger().warning(QStringLiteral("Browser cookie secure storage read failed"));
        co_return std::nullopt;
    }
    const QJsonObject record = document.object();
    bool valid = text->toUtf8().size() <= kMaxRecordBytes && document.isObject();
    for (auto it = record.begin(); it != record.end(); ++it)
        if (it.key() != QLatin1String("createdAt") && it.key() != QLatin1String("cookies")
            && it.key() != QLatin1String("sensitiveHeaders") && it.key() != QLatin1String("requestHeaderScopes"))
            valid = false;
    const auto createdAt = BrowserVaultJson::integer(record.value(QStringLiteral("createdAt")));
    const QJsonValue cookies = record.value(QStringLiteral("cookies"));
    const auto headers = headersFrom(record.value(QStringLiteral("sensitiveHeaders")));
    const QJsonValue scopesValue = record.value(QStringLiteral("requestHeaderScopes"));
    std::optional<BrowserHeaderScopes> scopes = BrowserHeaderScopes{};
    if (scopesValue.isObject()) {
        const QJsonObject object = scopesValue.toObject();
        for (auto it = object.begin(); it != object.end() && scopes; ++it) {
            const auto scopeHeaders = headersFrom(it.value());
            if (!scopeHeaders || !it.value().isObject())
                scopes.reset();
            else
                scopes->append({it.key(), *scopeHeaders});
        }
    } else if (!scopesValue.isNull() && !scopesValue.isUndefined()) {
        scopes.reset();
    }
    const qint64 now = m_now().toMSecsSinceEpoch();
    if (!valid || !createdAt || !(cookies.isNull() || cookies.isUndefined() || cookies.isString()) || !headers || !scopes
        || sanitizeSensitiveHeaders(*headers).size() != headers->size()
        || sanitizeRequestHeaderScopes(*scopes).size() != scopes->size() || *createdAt > now + 300000
        || now - *createdAt > kLifetimeMs || (cookies.isString() && !isValidCookieJar(cookies.toString()))
        || (!cookies.isString() && headers->isEmpty() && scopes->isEmpty())) {
        co_await remove(intentId);
        co_return std::nullopt;
    }
    co_return BrowserSessionCredentials{.cookies = cookies.isString() ? std::optional(cookies.toString()) : std::nullopt,
                                        .sensitiveHeaders = sanitizeSensitiveHeaders(*headers),
                                        .requestHeaderScopes = sanitizeRequestHeaderScopes(*scopes)};
}

QCoro::Task<void> SecureBrowserSessionCookieVault::remove(QString intentId)
{
    if (!isBrowserIntentId(intentId))
        co_return;
    const auto turn = co_await cookieVaultChain().enter();
    try {
        // The record goes first: an index entry without its record is harmless.
        co_await m_store->removeVerified(recordKey(intentId));
        BrowserVaultIndex index = co_await BrowserVaultIndex::read(*m_store, indexKey(), kMaxEntries);
        index.remove(intentId);
        co_await m_store->writeVerified(indexKey(), index.toText());
    } catch (...) {
        appLogger().debug(QStringLiteral("Browser cookie secure storage delete failed"));
    }
}

QCoro::Task<bool> SecureBrowserSessionCookieVault::deleteForVaultReset(QString intentId)
{
    if (!isBrowserIntentId(intentId))
        co_return false;
    const auto turn = co_await cookieVaultChain().enter();
    try {
        co_await m_store->removeVerified(recordKey(intentId));
        // A read-back that cannot look proves nothing gone, so it fails the reset.
        if (co_await m_store->readVerified(recordKey(intentId)))
            co_return false;
        BrowserVaultIndex index = co_await BrowserVaultIndex::read(*m_store, indexKey(), kMaxEntries);
        index.remove(intentId);
        co_await m_store->writeVerified(indexKey(), index.toText());
        const BrowserVaultIndex after = co_await BrowserVaultIndex::read(*m_store, indexKey(), kMaxEntries);
        co_return !after.contains(intentId);
    } catch (...) {
    }
    appLogger().warning(QStringLiteral("Browser cookie reset cleanup failed"));
    co_return false;
}

QCoro::Task<void> SecureBrowserSessionCookieVault::purgeExpired()
{
    const auto turn = co_await cookieVaultChain().enter();
    try {
        BrowserVaultIndex index = co_await BrowserVaultIndex::read(*m_store, indexKey(), kMaxEntries);
        for (const QString& expired : index.takeOlderThan(m_now().toMSecsSinceEpoch() - kLifetimeMs))
            co_await m_store->removeVerified(recordKey(expired));
        co_await m_store->writeVerified(indexKey(), index.toText());
    } catch (...) {
        appLogger().debug(QStringLiteral("Browser cookie secure storage purge failed"));
    }
}

} // namespace tarvo

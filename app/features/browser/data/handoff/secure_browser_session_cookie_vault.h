#pragma once

// The session cookie vault over the secure credential store: one record per intent and one
// index of the stored ids and their write times, so expired and evicted records can be found
// again. Every change runs in one chain shared by all instances, so two read-modify-writes of
// the index never interleave.

#include "core/utils/clock.h"
#include "features/downloads/domain/repositories/browser_session_cookie_vault.h"

#include <memory>

namespace tarvo {

class SecureCredentialStore;

class SecureBrowserSessionCookieVault : public BrowserSessionCookieVault {
public:
    static constexpr int kMaxEntries = 256;
    static constexpr qint64 kLifetimeMs = 86400000;
    static constexpr qint64 kMaxRecordBytes = 401408;

    explicit SecureBrowserSessionCookieVault(std::shared_ptr<SecureCredentialStore> store,
                                             TimeSource now = systemTimeSource());

    QCoro::Task<bool> write(QString intentId, std::optional<QString> cookies, BrowserHeaderScopes scopes,
                            BrowserHeaderEntries sensitiveHeaders = {}) override;
    QCoro::Task<std::optional<BrowserSessionCredentials>> readCredentials(QString intentId) override;
    QCoro::Task<void> remove(QString intentId) override;
    QCoro::Task<bool> deleteForVaultReset(QString intentId) override;
    QCoro::Task<void> purgeExpired() override;

    static QString recordKey(const QString& intentId);
    static QString indexKey();

private:
    std::shared_ptr<SecureCredentialStore> m_store;
    TimeSource m_now;
};

} // namespace tarvo

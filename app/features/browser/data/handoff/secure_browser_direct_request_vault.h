#pragma once

// The direct request vault over the secure credential store: one record per download id and one
// index of the stored ids and their write times. Every change runs in one chain shared by all
// instances. When the store fails and the writer allows it, a context is kept in this instance's
// memory for the rest of the run instead, and that copy is what reads see from then on.

#include "core/utils/clock.h"
#include "features/downloads/domain/repositories/browser_direct_request_vault.h"

#include <QHash>
#include <QList>

#include <memory>

namespace tarvo {

class SecureCredentialStore;

class SecureBrowserDirectRequestVault : public BrowserDirectRequestVault {
public:
    static constexpr int kMaxEntries = 256;
    static constexpr qint64 kLifetimeMs = 86400000;
    static constexpr qint64 kMaxRecordBytes = 1638400;

    explicit SecureBrowserDirectRequestVault(std::shared_ptr<SecureCredentialStore> store,
                                             TimeSource now = systemTimeSource());

    QCoro::Task<bool> write(BrowserDirectRequestWrite request) override;
    QCoro::Task<std::optional<BrowserDirectRequestContext>> read(qint64 downloadId, QString url) override;
    QCoro::Task<std::optional<BrowserDirectRequestContext>> consumeOneShotPost(qint64 downloadId, QString url) override;
    QCoro::Task<void> remove(qint64 downloadId) override;
    QCoro::Task<bool> deleteForVaultReset(qint64 downloadId) override;
    QCoro::Task<void> purgeExpired() override;

    static QString recordKey(qint64 downloadId);
    static QString indexKey();

private:
    std::optional<BrowserDirectRequestContext> decode(const QString& text, const QString& url) const;
    void keepInMemory(qint64 downloadId, const QString& record);

    std::shared_ptr<SecureCredentialStore> m_store;
    TimeSource m_now;
    QHash<qint64, QString> m_memory;
    QList<qint64> m_memoryOrder;
};

} // namespace tarvo

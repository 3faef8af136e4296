#pragma once

// Acts on one tarvo://download?id=<id> from the companion browser: takes the request out of the
// inbox, checks it, lets the intent journal decide whether this attempt may build the download,
// keeps the request's cookies and headers in the session vault only, starts the download through
// the materializer and answers in <id>.ack.json. Whatever happens, the claim is completed.

#include "core/utils/clock.h"
#include "features/browser/data/handoff/download_inbox_claim_store.h"
#include "features/browser/domain/handoff/browser_download_intent_materializer.h"
#include "features/downloads/domain/services/browser_session_cookie_vault.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QUrl>

#include <memory>

namespace tarvo {

namespace db {
class AppDatabase;
}

struct DownloadInboxHandlerDependencies {
    db::AppDatabase* database = nullptr;
    QString applicationSupportDir;
    std::shared_ptr<BrowserSessionCookieVault> cookieVault;
    std::shared_ptr<BrowserDownloadIntentMaterializer> materializer;
    // The journal's clock and the acceptance deadline's; the system clock when empty.
    TimeSource now;
};

class DownloadInboxHandler {
public:
    explicit DownloadInboxHandler(DownloadInboxHandlerDependencies dependencies);

    QCoro::Task<> handle(QUrl uri);

    // The inbox-only members; each throws FormatException with the code named.
    static BrowserHeaderEntries sensitiveHeadersForPayload(const QJsonValue& value);  // "sensitive_headers_invalid"
    static BrowserHeaderScopes requestHeaderScopesForPayload(const QJsonValue& value); // "request_header_scopes_invalid"
    static QString logPrefix();

    // Forgets the ids seen in this process (for tests that start over).
    static void forgetRememberedIds();

private:
    struct Handling;
    QCoro::Task<> versionedRoad(Handling& handling);
    void answer(const QString& id, const QString& status, const QString& code) const;
    QCoro::Task<bool> answerIfQueued(Handling& handling, const QString& code);

    DownloadInboxHandlerDependencies m_deps;
};

} // namespace tarvo

#pragma once

// Acts on one tarvo://download?id=<id> from the companion browser: takes the request out of the
// inbox, checks it, lets the intent journal decide whether this attempt may build the download,
// keeps the request's cookies and headers in the session vault only, starts the download through
// the materializer and answers in <id>.ack.json. Whatever happens, the claim is completed.

#include "core/network/proxy_configuration.h"
#include "core/utils/clock.h"
#include "features/browser/data/handoff/download_inbox_claim_store.h"
#include "core/utils/video_platform.h"
#include "features/browser/domain/entities/browser_preset_download_defaults.h"
#include "features/browser/domain/handoff/browser_download_intent_materializer.h"
#include "features/downloads/domain/entities/adaptive_one_shot_request.h"
#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/repositories/browser_direct_request_vault.h"
#include "features/downloads/domain/repositories/browser_session_cookie_vault.h"
#include "features/downloads/domain/repositories/download_referer_memory.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QUrl>

#include <memory>

namespace tarvo {

namespace db {
class AppDatabase;
}

// What a direct file needs: the record made at once, its request context beside it.
struct DownloadInboxDirectFiles {
    std::shared_ptr<BrowserDirectRequestVault> vault;
    std::function<QCoro::Task<Result<DownloadEntity>>(CreateDownloadRequest)> create;
    std::function<QCoro::Task<Result<void>>(qint64 downloadId)> remove;
    std::function<QCoro::Task<Result<void>>(qint64 downloadId)> start;
    std::function<QCoro::Task<Result<void>>(qint64 downloadId, QString message)> fail;
    std::function<bool()> autoStart;
    // The folder (made) that a direct file of that platform and media type lands in; "Browser
    // Downloads" under the base for a type of no table.
    std::function<QString(VideoPlatform platform, std::optional<MediaType> mediaType)> folder;
    // The library's folder for a direct file, made when missing; unset: taken as it is.
    std::function<QString(QString folder)> libraryFolder;
};

// One start of a page request's download, as the root builds it with the settings and folders.
struct DownloadInboxPageStart {
    VideoInfo info;
    Quality quality;
    std::optional<QString> cookieText;
    // Started at once whatever the auto-start setting.
    std::optional<AdaptiveOneShotRequest> adaptiveOneShotRequest;
    DownloadCallContext callContext;
    // The media library's folder; none: the root's own choice.
    std::optional<QString> folder;
    // The active preset's and the settings' options, settled for the analysed media; none: the
    // settings alone (the one-shot road).
    std::optional<BrowserPresetDownloadDefaults> defaults;
    // The route the request's analysis took; none: the start takes its own.
    std::optional<ProxyRouteSnapshot> route;
};

// What a page request needs: the link analysis and the start of its first quality.
struct DownloadInboxPageRequests {
    // The page's analysis, by the request's route.
    std::function<QCoro::Task<Result<VideoInfo>>(QString target, std::optional<QString> cookieFile, DownloadCallContext,
                                                 ProxyRouteSnapshot route)>
        analyse;
    std::function<QCoro::Task<Result<DownloadEntity>>(DownloadInboxPageStart)> start;
    std::function<QCoro::Task<std::optional<DownloadEntity>>(qint64 downloadId)> find;
    // The active preset's options with the settings, for the analysed media and the quality's type;
    // unset: the settings alone.
    std::function<BrowserPresetDownloadDefaults(const VideoInfo&, const Quality&)> defaults;
    // Takes the request's route from the shared rotation once, when it begins: its analysis and its
    // start go the same way. Unset: no route (the start takes its own).
    std::function<ProxyRouteSnapshot()> captureRoute;
};

struct DownloadInboxHandlerDependencies {
    db::AppDatabase* database = nullptr;
    QString applicationSupportDir;
    std::shared_ptr<BrowserSessionCookieVault> cookieVault;
    std::shared_ptr<BrowserDownloadIntentMaterializer> materializer;
    // Keeps the page and headers of a page request's media for its analysis and engines.
    std::shared_ptr<DownloadRefererMemory> referers = sharedDownloadRefererMemory();
    // The journal's clock and the acceptance deadline's; the system clock when empty.
    TimeSource now;
    DownloadInboxDirectFiles directFiles;
    DownloadInboxPageRequests pageRequests;
    // The media library's folder and filing for the direct and page roads (the versioned road's
    // is the materializer's own).
    BrowserHandoffLibrary library;
};

class DownloadInboxHandler {
public:
    explicit DownloadInboxHandler(DownloadInboxHandlerDependencies dependencies);

    QCoro::Task<> handle(QUrl uri);

    // The inbox-only members; each throws FormatException with the code named.
    static BrowserHeaderEntries sensitiveHeadersForPayload(const QJsonValue& value);  // "sensitive_headers_invalid"
    static BrowserHeaderScopes requestHeaderScopesForPayload(const QJsonValue& value); // "request_header_scopes_invalid"
    // A page request's scopes: never beside sensitive headers ("request_header_context_conflict"),
    // only for a manifest ("request_header_scope_kind_invalid"), and one of them must be the
    // address's own: a plain web address without user or fragment, named by its origin or in full
    // ("request_header_scope_source_invalid").
    static void validateLegacyRequestHeaderScopes(const QString& url, const QString& kind,
                                                  const BrowserHeaderEntries& sensitiveHeaders, const BrowserHeaderScopes& scopes);
    static QString logPrefix();
    // The address a page request analyses.
    static QString legacyTargetForPayload(const QString& url, const QString& pageUrl, const QString& kind);
    static bool isNativelyAnalysedSite(const QString& url);
    static bool isYouTubeAddress(const QString& url);

    // Forgets the ids seen in this process (for tests that start over).
    static void forgetRememberedIds();

private:
    struct Handling;
    QCoro::Task<> versionedRoad(Handling& handling);
    QCoro::Task<> directFileRoad(Handling& handling);
    QCoro::Task<> pageRequestRoad(Handling& handling);
    // True once a download record was started for the target.
    QCoro::Task<bool> extractAndDownload(QString target, std::optional<QString> cookieFile, std::optional<QString> cookieText,
                                     BrowserHeaderEntries headers, BrowserHeaderScopes scopes, DownloadCallContext context,
                                     std::optional<ProxyRouteSnapshot> route);
    // True once the record exists; throws every failure before that.
    QCoro::Task<bool> materializeDirectFile(QJsonObject request, std::function<void()> queued);
    // The library's destination, none without a library; its failure is thrown.
    QCoro::Task<std::optional<BrowserHandoffDestination>> libraryDestination(DownloadCallContext context);
    void answer(const QString& id, const QString& status, const QString& code) const;
    QCoro::Task<bool> answerIfQueued(Handling& handling, const QString& code);

    DownloadInboxHandlerDependencies m_deps;
};

} // namespace tarvo

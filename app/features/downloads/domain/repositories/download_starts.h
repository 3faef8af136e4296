#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/video_platform.h"
#include "features/downloads/domain/entities/cookie_file_lease.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/download_start_choices.h"
#include "features/downloads/domain/repositories/analysed_download_starts.h"
#include "features/vault/domain/repositories/vault_gate.h"
#include "features/settings/domain/entities/media_type.h"

#include <QCoroTask>
#include <QVariantMap>

#include <optional>

namespace tarvo {

// The one start of an analysed link with the user's choices, whichever road it came by (home, the
// browser, the capture popup, a browser's hand-off): the destination and its folder, the duplicate
// test, the vault's inbox and its return on failure, the request, the proxy route, the cookies and
// the failure's message. Never throws.
class DownloadStarts {
public:
    virtual ~DownloadStarts() = default;

    virtual QCoro::Task<DownloadStartOutcome> start(DownloadStartChoices choices) = 0;
    // The folder a download of this platform and kind saves into under base, made on disk (the
    // platform subfolders as the settings and the brand say; no kind: "Browser Downloads").
    // Throws PermissionException when the file system refuses.
    virtual QString outputFolder(const QString& base, VideoPlatform platform, std::optional<MediaType> mediaType,
                                 bool usePlatformSubfolders) = 0;
};

// The library's filing of the program's starts; the null binding (none) files nothing.
class DownloadStartDestinations {
public:
    virtual ~DownloadStartDestinations() = default;
    virtual QCoro::Task<Result<std::optional<DownloadStartDestination>>> forStart(QString downloadPath,
                                                                                  std::optional<QString> requestedFolder,
                                                                                  DownloadCallContext context) = 0;
};

// What the start is made of; only the use case is required.
struct DownloadStartDependencies {
    std::shared_ptr<AnalysedDownloadStarts> useCase;
    // The queue's downloads now, tested for a running copy of the same output.
    std::function<DownloadList()> downloads;
    // The bandwidth limit now, in bytes per second; none: unlimited.
    std::function<std::optional<qint64>()> speedLimitBytes;
    // Asked only in Wi-Fi-only mode; none: taken as on Wi-Fi.
    std::function<QCoro::Task<bool>()> isWifi;
    // The link's cookies file from the signed-in sessions; none: no lookup.
    std::function<QCoro::Task<std::shared_ptr<const CookieFileLease>>(QString url)> cookiesFileForUrl;
    // The browser whose cookies the engines read (none: none) and the fallback chain.
    std::function<std::optional<QString>()> cookiesFromBrowser;
    std::function<QStringList()> cookiesFromBrowserFallbackChain;
    // The shared rotation; none: the settings' single proxy.
    ProxyResolver proxy;
    // A reservation and its inbox folder for one download into the vault, and the giving back of
    // one no download took. None: downloads into the vault are refused.
    std::function<QCoro::Task<std::optional<VaultInboxReservation>>()> reserveVaultInbox;
    std::function<QCoro::Task<void>(QString reservationId)> releaseVaultInbox;
    // The library's filing; none: nothing files the starts.
    DownloadStartDestinationRoad destination;
    // Whether a volume has room for so many bytes and the reserve; none: not known.
    std::function<QCoro::Task<std::optional<bool>>(QString folder, qint64 bytes)> hasRoom;
    // Sends a usage event; none: nothing is sent.
    std::function<void(QString event, QVariantMap properties)> track;
};

std::shared_ptr<DownloadStarts> makeDownloadStarts(DownloadStartDependencies deps);

// What a failed start tells the user: the database's failure as the database being unavailable,
// any other as its own message, no message as the generic one.
QString downloadStartFailureMessage(const Exception* failure);

extern const Provider<DownloadStarts> downloadStartsProvider;
extern const Provider<DownloadStartDestinations> downloadStartDestinationsProvider;

} // namespace tarvo

#pragma once

// The streams the active YouTube page's player fetched, and the recovery of a failed YouTube
// download from them: begun by the list's recovery entry, ready once the page played a usable
// pair (or one stream with both tracks), submitted through the hand-off by the page's button.

#include "core/errors/result.h"
#include "core/providers/provider_container.h"
#include "core/services/app_web_view_controller.h"
#include "features/browser/domain/entities/browser_download_envelope.h"
#include "features/browser/domain/entities/youtube_web_view_stream.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/repositories/browser_session_cookie_vault.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

using YouTubeStreamClock = std::function<QDateTime()>;

class YouTubeWebViewStreamsNotifier : public QObject {
    Q_OBJECT
public:
    explicit YouTubeWebViewStreamsNotifier(YouTubeStreamClock now = {}, QObject* parent = nullptr);

    // In capture order: a repeated itag replaces its older stream and moves to the end.
    const QList<YouTubeWebViewStream>& state() const { return m_streams; }
    std::optional<QString> pageUrl() const { return m_pageUrl; }
    bool isPairReady() const { return m_pairReady; }

    void process(const WebViewMediaResponse& response, const std::optional<QString>& pageUrl);
    void clear();
    // The token captured last on that page; none for any other page.
    std::optional<QString> newestGvsPoTokenForPage(const std::optional<QString>& pageUrl) const;

Q_SIGNALS:
    void stateChanged();

private:
    YouTubeStreamClock m_now;
    QList<YouTubeWebViewStream> m_streams;
    std::optional<QString> m_pageUrl;
    bool m_pairReady = false;
};

// What the recovery reaches of the rest of the program; the composition root binds them.
struct YouTubeBrowserRecoveryServices {
    // The page's cookies as Netscape text; none when the read gave none in time.
    std::function<QCoro::Task<std::optional<QString>>(QString pageUrl)> cookiesForPage;
    // The hand-off's materialiser: the envelope, the cookies, the headers by origin and the
    // page's proof-of-origin token.
    std::function<QCoro::Task<Result<DownloadEntity>>(BrowserDownloadEnvelope, std::optional<QString> cookies,
                                                      BrowserHeaderScopes headersByOrigin, std::optional<QString> gvsPoToken)>
        materialize;
    YouTubeStreamClock now;
};

class YouTubeBrowserRecoveryNotifier : public QObject {
    Q_OBJECT
public:
    YouTubeBrowserRecoveryNotifier(std::shared_ptr<YouTubeWebViewStreamsNotifier> streams, YouTubeBrowserRecoveryServices services,
                                   QObject* parent = nullptr);

    const YouTubeBrowserRecoveryState& state() const { return m_state; }
    const std::optional<YouTubeBrowserReceipt>& receipt() const { return m_receipt; }

    // Waits for the download's page to play; the caller opens that page.
    void begin(const DownloadEntity& download);
    // True when this response has just made the recovery ready.
    bool process(const WebViewMediaResponse& response, const std::optional<QString>& pageUrl);
    // The button's click: submits the ready receipt once; the status it left.
    QCoro::Task<YouTubeBrowserRecoveryStatus> download();
    void onPageChanged(const std::optional<QString>& url);
    void cancel();

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> submit(YouTubeBrowserReceipt receipt);
    void setState(YouTubeBrowserRecoveryState state);
    void fail(const QString& code);
    QDateTime now() const;

    std::shared_ptr<YouTubeWebViewStreamsNotifier> m_streams;
    YouTubeBrowserRecoveryServices m_services;
    YouTubeBrowserRecoveryState m_state;
    QMap<QString, YouTubeWebViewStream> m_captured;
    std::optional<YouTubeBrowserReceipt> m_receipt;
    bool m_submitting = false;
};

// The hand-off's materialiser for the recovery; the composition root binds it (unbound, a
// submission fails as "browser_recovery_failed").
inline const Provider<YouTubeBrowserRecoveryServices> youtubeBrowserRecoveryServicesProvider{
    [](ProviderRef&) { return std::make_shared<YouTubeBrowserRecoveryServices>(); }, "youtubeBrowserRecoveryServicesProvider"};

inline const Provider<YouTubeWebViewStreamsNotifier> youtubeWebViewStreamsProvider{
    [](ProviderRef&) { return std::make_shared<YouTubeWebViewStreamsNotifier>(); }, "youtubeWebViewStreamsProvider"};

inline const Provider<YouTubeBrowserRecoveryNotifier> youtubeBrowserRecoveryProvider{
    [](ProviderRef& ref) {
        return std::make_shared<YouTubeBrowserRecoveryNotifier>(ref.readShared(youtubeWebViewStreamsProvider),
                                                                ref.read(youtubeBrowserRecoveryServicesProvider));
    },
    "youtubeBrowserRecoveryProvider"};

} // namespace tarvo

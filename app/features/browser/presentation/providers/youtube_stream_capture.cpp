#include "features/browser/presentation/providers/youtube_stream_capture.h"

#include "core/logging/app_logger.h"
#include "core/utils/url_normalizer.h"

#include <QPointer>
#include <QUrl>
#include <QUuid>

namespace tarvo {

namespace {

BrowserHeaderList replayHeaderList(const QMap<QString, QString>& headers)
{
    BrowserHeaderList list;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        list.append({it.key(), it.value()});
    return list;
}

// The page the recovery was begun on, as an address the hand-off can use as the media's page.
std::optional<QUrl> recoveryPageAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

BrowserDownloadEnvelope recoveryEnvelope(const YouTubeBrowserReceipt& receipt, const QUrl& page, const std::optional<QString>& title)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).remove(u'-').left(24);
    const YouTubeWebViewStream& video = receipt.video;
    const std::optional<YouTubeWebViewStream>& audio = receipt.audio;
    BrowserDownloadEnvelope envelope;
    envelope.intentId = QStringLiteral("intent_") + id;
    envelope.handoffVersion = 2;
    envelope.analysisId = QStringLiteral("analysis_") + id;
    envelope.selection.mode = BrowserSelectionMode::video;
    envelope.selection.container = receipt.container;
    envelope.selection.operation = BrowserDownloadOperation::remux;
    envelope.requiredDownloaderCapabilities = {QStringLiteral("resolved-media-v1"), QStringLiteral("stream-copy-v1"),
                                               QStringLiteral("adaptive-merge-v1")};
    BrowserDownloadRecipe& recipe = envelope.recipe;
    recipe.kind = BrowserRecipeKind::resolved;
    recipe.sourceUrl = video.replayUrl();
    recipe.pageUrl = page.toString(QUrl::FullyEncoded);
    recipe.mimeType = video.mimeType;
    recipe.headers = replayHeaderList(video.replayHeaders);
    recipe.videoFormatId = video.itag;
    if (audio) {
        recipe.audioFormatIds = {audio->itag};
        recipe.audioSourceUrls = {audio->replayUrl()};
        recipe.audioMimeType = audio->mimeType;
    }
    recipe.videoCodec = video.videoCodec;
    recipe.audioCodec = audio && audio->audioCodec ? audio->audioCodec : video.audioCodec;
    recipe.title = title;
    recipe.qualityLabel = video.height ? QString::number(*video.height) + QStringLiteral("p Browser capture")
                                       : QStringLiteral("Browser capture");
    return envelope;
}

} // namespace

YouTubeWebViewStreamsNotifier::YouTubeWebViewStreamsNotifier(YouTubeStreamClock now, QObject* parent)
    : QObject(parent), m_now(std::move(now))
{
}

void YouTubeWebViewStreamsNotifier::process(const WebViewMediaResponse& response, const std::optional<QString>& pageUrl)
{
    if (!pageUrl)
        return;
    if (m_pageUrl && !UrlNormalizer::same(m_pageUrl, pageUrl))
        clear();
    m_pageUrl = pageUrl;
    const QDateTime now = m_now ? m_now() : QDateTime::currentDateTime();
    const std::optional<YouTubeWebViewStream> stream = YouTubeWebViewStream::fromResponse(response, now);
    if (!stream)
        return;
    bool known = false;
    for (qsizetype i = m_streams.size() - 1; i >= 0; --i)
        if (m_streams[i].itag == stream->itag) {
            m_streams.removeAt(i);
            known = true;
        }
    m_streams.append(*stream);
    if (!known) {
        // The address carries the page's token: only its shape is told.
        const qint64 expiresIn = stream->expiresAt ? stream->capturedAt.secsTo(*stream->expiresAt) : -1;
        appLogger().info(QStringLiteral("youtube_webview_capture stream kind=%1 itag=%2 height=%3 fps=%4 expires_in_s=%5 pot=%6")
                             .arg(youTubeWebViewStreamKindName(stream->kind), stream->itag)
                             .arg(stream->height.value_or(0))
                             .arg(stream->fps.value_or(0))
                             .arg(expiresIn)
                             .arg(stream->gvsPoToken() ? QStringLiteral("true") : QStringLiteral("false")));
    }
    if (!m_pairReady) {
        bool video = false;
        bool audio = false;
        for (const YouTubeWebViewStream& s : m_streams)
            (s.kind == YouTubeWebViewStreamKind::video ? video : audio) = true;
        if (video && audio) {
            m_pairReady = true;
            appLogger().info(QStringLiteral("youtube_webview_capture pair_ready"));
        }
    }
    Q_EMIT stateChanged();
}

void YouTubeWebViewStreamsNotifier::clear()
{
    const bool had = !m_streams.isEmpty();
    m_pairReady = false;
    m_pageUrl.reset();
    m_streams.clear();
    if (had)
        Q_EMIT stateChanged();
}

std::optional<QString> YouTubeWebViewStreamsNotifier::newestGvsPoTokenForPage(const std::optional<QString>& pageUrl) const
{
    if (!pageUrl || !m_pageUrl || !UrlNormalizer::same(pageUrl, m_pageUrl))
        return std::nullopt;
    const YouTubeWebViewStream* newest = nullptr;
    for (const YouTubeWebViewStream& stream : m_streams)
        if (stream.gvsPoToken() && (!newest || stream.capturedAt >= newest->capturedAt))
            newest = &stream;
    return newest ? newest->gvsPoToken() : std::nullopt;
}

YouTubeBrowserRecoveryNotifier::YouTubeBrowserRecoveryNotifier(std::shared_ptr<YouTubeWebViewStreamsNotifier> streams,
                                                               YouTubeBrowserRecoveryServices services, QObject* parent)
    : QObject(parent), m_streams(std::move(streams)), m_services(std::move(services))
{
}

QDateTime YouTubeBrowserRecoveryNotifier::now() const
{
    return m_services.now ? m_services.now() : QDateTime::currentDateTime();
}

void YouTubeBrowserRecoveryNotifier::setState(YouTubeBrowserRecoveryState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void YouTubeBrowserRecoveryNotifier::begin(const DownloadEntity& download)
{
    m_captured.clear();
    m_receipt.reset();
    m_submitting = false;
    YouTubeBrowserRecoveryState state;
    state.status = YouTubeBrowserRecoveryStatus::waitingForPlayback;
    state.downloadId = download.id;
    state.pageUrl = download.browserUrl();
    const QString title = download.title.value_or(QString()).trimmed();
    state.title = title.isEmpty() ? download.filenameWithoutExtension() : title;
    setState(std::move(state));
    if (m_streams)
        m_streams->clear();
}

bool YouTubeBrowserRecoveryNotifier::process(const WebViewMediaResponse& response, const std::optional<QString>& pageUrl)
{
    if (m_submitting)
        return false;
    const YouTubeBrowserRecoveryStatus status = m_state.status;
    if ((status != YouTubeBrowserRecoveryStatus::waitingForPlayback && status != YouTubeBrowserRecoveryStatus::ready &&
         status != YouTubeBrowserRecoveryStatus::failed) ||
        !m_state.downloadId)
        return false;
    if (!pageUrl || !isYouTubeVideoPage(*pageUrl) || !UrlNormalizer::same(pageUrl, m_state.pageUrl))
        return false;
    const std::optional<YouTubeWebViewStream> stream = YouTubeWebViewStream::fromResponse(response, now());
    if (!stream)
        return false;
    m_captured.insert(stream->itag, *stream);
    std::optional<YouTubeBrowserReceipt> receipt = YouTubeBrowserReceipt::select(m_captured.values(), now());
    if (!receipt)
        return false;
    m_receipt = std::move(receipt);
    YouTubeBrowserRecoveryState next = m_state;
    next.status = YouTubeBrowserRecoveryStatus::ready;
    next.errorCode.reset();
    setState(std::move(next));
    return status != YouTubeBrowserRecoveryStatus::ready;
}

QCoro::Task<YouTubeBrowserRecoveryStatus> YouTubeBrowserRecoveryNotifier::download()
{
    if (m_submitting)
        co_return m_state.status;
    if (m_receipt) {
        QList<YouTubeWebViewStream> own{m_receipt->video};
        if (m_receipt->audio)
            own << *m_receipt->audio;
        if (YouTubeBrowserReceipt::select(own, now())) {
            m_submitting = true;
            QPointer<YouTubeBrowserRecoveryNotifier> self(this);
            QCoro::Task<> submitting = submit(*m_receipt);
            co_await submitting;
            co_return self ? self->m_state.status : YouTubeBrowserRecoveryStatus::idle;
        }
    }
    m_captured.clear();
    m_receipt.reset();
    YouTubeBrowserRecoveryState waiting = m_state;
    waiting.status = YouTubeBrowserRecoveryStatus::waitingForPlayback;
    waiting.errorCode.reset();
    setState(std::move(waiting));
    co_return YouTubeBrowserRecoveryStatus::waitingForPlayback;
}

QCoro::Task<> YouTubeBrowserRecoveryNotifier::submit(YouTubeBrowserReceipt receipt)
{
    const std::optional<QUrl> page = recoveryPageAddress(m_state.pageUrl.value_or(QString()));
    if (!page) {
        fail(QStringLiteral("browser_recovery_page_invalid"));
        co_return;
    }
    YouTubeBrowserRecoveryState submitting = m_state;
    submitting.status = YouTubeBrowserRecoveryStatus::submitting;
    setState(std::move(submitting));
    QPointer<YouTubeBrowserRecoveryNotifier> self(this);
    // The services are copied so that a notifier gone meanwhile leaves them whole.
    const YouTubeBrowserRecoveryServices services = m_services;
    const std::optional<qint64> sourceDownload = m_state.downloadId;
    try {
        if (!services.materialize)
            throw std::runtime_error("no hand-off materialiser is bound");
        BrowserDownloadEnvelope envelope = recoveryEnvelope(receipt, *page, m_state.title);
        std::optional<QString> cookies;
        if (services.cookiesForPage) {
            QCoro::Task<std::optional<QString>> reading = services.cookiesForPage(page->toString(QUrl::FullyEncoded));
            cookies = co_await reading;
        }
        BrowserHeaderScopes headersByOrigin;
        const auto addScope = [&headersByOrigin](const YouTubeWebViewStream& stream) {
            if (const std::optional<QString> origin = BrowserSessionCookieVault::originOf(stream.replayUrl()))
                headersByOrigin.append({*origin, replayHeaderList(stream.replayHeaders)});
        };
        addScope(receipt.video);
        if (receipt.audio)
            addScope(*receipt.audio);
        QCoro::Task<Result<DownloadEntity>> materializing =
            services.materialize(std::move(envelope), std::move(cookies), std::move(headersByOrigin), receipt.gvsPoToken());
        const Result<DownloadEntity> result = co_await materializing;
        if (!self)
            co_return;
        if (result.isFailure()) {
            fail(QStringLiteral("browser_recovery_failed"));
            co_return;
        }
        YouTubeBrowserRecoveryState started = m_state;
        started.status = YouTubeBrowserRecoveryStatus::started;
        setState(std::move(started));
        appLogger().info(QStringLiteral("youtube_browser_recovery started source_download=%1 video_itag=%2 audio_itag=%3")
                             .arg(sourceDownload.value_or(-1))
                             .arg(receipt.video.itag, receipt.audio ? receipt.audio->itag : QStringLiteral("progressive")));
    } catch (const std::exception& error) {
        appLogger().warning(QStringLiteral("YouTube browser recovery could not start: %1").arg(QString::fromUtf8(error.what())));
        if (!self)
            co_return;
        fail(QStringLiteral("browser_recovery_failed"));
    }
}

void YouTubeBrowserRecoveryNotifier::fail(const QString& code)
{
    // A failed submission ends it: the next download press may submit again.
    m_submitting = false;
    YouTubeBrowserRecoveryState failed = m_state;
    failed.status = YouTubeBrowserRecoveryStatus::failed;
    failed.errorCode = code;
    setState(std::move(failed));
}

void YouTubeBrowserRecoveryNotifier::onPageChanged(const std::optional<QString>& url)
{
    if (m_state.status != YouTubeBrowserRecoveryStatus::idle && !UrlNormalizer::same(url, m_state.pageUrl) && !m_state.downloadId)
        cancel();
}

void YouTubeBrowserRecoveryNotifier::cancel()
{
    m_captured.clear();
    m_receipt.reset();
    m_submitting = false;
    setState(YouTubeBrowserRecoveryState());
}

} // namespace tarvo

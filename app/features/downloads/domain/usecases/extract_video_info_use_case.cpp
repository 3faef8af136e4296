#include "features/downloads/domain/usecases/extract_video_info_use_case.h"

#include "core/utils/direct_media_url.h"
#include "core/utils/pii_scrubber.h"
#include "core/config/brand_config.h"
#include "core/network/backend_service.h"
#include "core/network/network_target_policy.h"
#include "core/logging/app_logger.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/domain/entities/gallery_dl_exception.h"
#include "features/downloads/domain/entities/yt_dlp_exception.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "features/downloads/domain/services/download_referer_holder.h"
#include "features/downloads/domain/rules/quality_fallback_service.h"
#include "features/downloads/domain/rules/gallery_video_info_builder.h"
#include "features/downloads/domain/usecases/yt_dlp_video_info_builder.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace tarvo {

namespace {

// A YouTube analysis's time limits: the first attempt's, and the longer one of the retry in another
// sign-in mode (every other analysis takes the engine's own limit, YtDlpDataSourceImpl's default).
constexpr int kYouTubeFirstAttemptTimeoutSecs = 30;
constexpr int kYouTubeRetryTimeoutSecs = 45;

using R = Result<VideoInfo>;

const QChar kKeySeparator(0x0001);
const QChar kChainSeparator(0x0000);

QString engineName(DownloadEngine engine)
{
    return engine == DownloadEngine::auto_ ? QStringLiteral("auto") : QStringLiteral("ytdlpOnly");
}

bool isParallelPlatform(VideoPlatform p)
{
    return p == VideoPlatform::instagram || p == VideoPlatform::pinterest || p == VideoPlatform::twitter
        || p == VideoPlatform::reddit || p == VideoPlatform::tiktok || p == VideoPlatform::facebook;
}

bool isGalleryFallbackPlatform(VideoPlatform p)
{
    return p == VideoPlatform::instagram || p == VideoPlatform::facebook || p == VideoPlatform::twitter
        || p == VideoPlatform::reddit || p == VideoPlatform::pinterest || p == VideoPlatform::linkedin
        || p == VideoPlatform::threads || p == VideoPlatform::unknown;
}

bool isManifestPath(const QString& url)
{
    const QString path = QUrl(url, QUrl::TolerantMode).path().toLower();
    return path.endsWith(QStringLiteral(".m3u8")) || path.endsWith(QStringLiteral(".mpd"))
        || path.endsWith(QStringLiteral(".f4m"));
}

bool hasSameMediaPath(const QString& a, const QString& b)
{
    const QUrl x(a, QUrl::StrictMode), y(b, QUrl::StrictMode);
    if (!x.isValid() || !y.isValid() || x.scheme().isEmpty() || y.scheme().isEmpty())
        return false;
    const auto defaultPort = [](const QUrl& u) {
        const QString s = u.scheme().toLower();
        return u.port(s == QStringLiteral("https") ? 443 : s == QStringLiteral("http") ? 80 : -1);
    };
    return x.scheme().compare(y.scheme(), Qt::CaseInsensitive) == 0 && x.host().compare(y.host(), Qt::CaseInsensitive) == 0
        && defaultPort(x) == defaultPort(y) && x.path() == y.path();
}

QString nonBlank(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

bool hasMediaType(const R& r, MediaType type)
{
    const VideoInfo* info = r.dataOrNull();
    return info && std::any_of(info->availableQualities.begin(), info->availableQualities.end(),
                               [&](const Quality& q) { return q.mediaType == type; });
}

QString exceptionText(const Exception* e) { return e ? e->toString() : QString(); }

bool isLoginRequiredResult(const R& r)
{
    const Exception* e = r.exceptionOrNull();
    if (!e)
        return false;
    if (const auto* yt = dynamic_cast<const YtDlpException*>(e))
        return yt->type() == YtDlpErrorType::loginRequired;
    const QString message = (dynamic_cast<const AppException*>(e) ? e->message() : e->toString()).toLower();
    return message.contains(QStringLiteral("login required")) || message.contains(QStringLiteral("login page"));
}

R resolveParallelResults(const R& ytDlp, const R& galleryDl)
{
    if (galleryDl.isSuccess())
        return galleryDl;
    if (ytDlp.isFailure() && isLoginRequiredResult(galleryDl))
        return galleryDl;
    return ytDlp;
}

bool isFacebookCookieRequiredFailure(VideoPlatform platform, const QString& message, bool hasCookies)
{
    const QString m = message.toLower();
    if (platform != VideoPlatform::facebook || !m.contains(QStringLiteral("cannot parse data")))
        return false;
    if (!hasCookies)
        return true;
    static const char* const hints[] = {"login required", "please log in", "use --cookies", "cookies are needed", "sign in",
                                        "login_required", "checkpoint", "session has expired", "session expired"};
    return std::any_of(std::begin(hints), std::end(hints), [&](const char* h) { return m.contains(QLatin1String(h)); });
}

bool containsAny(const QString& text, std::initializer_list<const char*> needles)
{
    return std::any_of(needles.begin(), needles.end(), [&](const char* n) { return text.contains(QLatin1String(n)); });
}

QString cut(const QString& text, int limit)
{
    return text.size() > limit ? text.left(limit) + QStringLiteral("…") : text;
}

// What a run that outlived its use case answers: the engines it would go on with went with it.
R abandoned()
{
    return R::failure(AppException::download(QStringLiteral("The analysis ended with the application")));
}

QCoro::Task<> fulfil(QCoro::Task<R> task, std::shared_ptr<QPromise<R>> promise)
{
    R result;
    try {
        result = co_await task;
    } catch (...) {
        result = R::failure(currentExceptionValue());
    }
    promise->addResult(result);
    promise->finish();
}

// yt-dlp failures the user or the link caused; only the others count against a platform.
bool isUserInducedType(YtDlpErrorType type)
{
    switch (type) {
    case YtDlpErrorType::networkError:
    case YtDlpErrorType::rateLimited:
    case YtDlpErrorType::timeout:
    case YtDlpErrorType::botWall:
    case YtDlpErrorType::unknown: return false;
    default: return true;
    }
}

QCoro::Task<> submitReport(std::shared_ptr<BackendService> backend, ExtractionFailureReport report)
{
    const QString metadata = QString::fromUtf8(QJsonDocument(report.metadata).toJson(QJsonDocument::Compact));
    QCoro::Task<Result<void>> sending = backend->submitDownloadError(name(report.errorCode), report.errorMessage,
                                                                     report.errorPhase, metadata, report.platform);
    co_await sending;
}

} // namespace

ExtractionFailureSink backendExtractionFailureSink(std::shared_ptr<BackendService> backend)
{
    return [backend](const ExtractionFailureReport& report) { submitReport(backend, report); };
}

ExtractVideoInfoUseCase::ExtractVideoInfoUseCase(std::shared_ptr<YtDlpDataSource> ytDlp,
                                                 std::shared_ptr<GalleryDlDataSource> galleryDl,
                                                 std::shared_ptr<CircuitBreakerService> circuitBreaker,
                                                 ExtractionFailureSink failureSink,
                                                 std::shared_ptr<ExtractionBrowserCookieSourceRegistry> cookieSources,
                                                 ArticleMetadataLoader articleReader, std::shared_ptr<Clock> clock,
                                                 ExtractionGraces graces, QObject* parent)
    : QObject(parent), m_ytDlp(std::move(ytDlp)), m_galleryDl(std::move(galleryDl)),
      m_circuitBreaker(std::move(circuitBreaker)), m_failureSink(std::move(failureSink)),
      m_cookieSources(std::move(cookieSources)), m_articleReader(std::move(articleReader)), m_clock(std::move(clock)),
      m_graces(graces)
{
}

QString ExtractVideoInfoUseCase::inFlightKey(const QString& url, const std::optional<QString>& cookiesFile,
                                             const ExtractVideoInfoOptions& o)
{
    const QStringList parts{
        url.trimmed(),
        engineName(o.engine),
        cookiesFile.value_or(QString()),
        o.cookiesFromBrowser.value_or(QString()),
        o.cookiesFromBrowserFallback.value_or(QString()),
        o.cookiesFromBrowserFallbackChain.value_or(QStringList()).join(kChainSeparator),
        o.proxyUrl.value_or(QString()),
        o.stopOnLoginRequired ? QStringLiteral("true") : QStringLiteral("false"),
        o.sourcePageTitle.value_or(QString()),
        o.sourcePageThumbnail.value_or(QString()),
        o.preferredResolvedMediaUrl.value_or(QString()),
    };
    return parts.join(kKeySeparator);
}

QFuture<R> ExtractVideoInfoUseCase::call(QString url, std::optional<QString> cookiesFile,
                                         ExtractVideoInfoOptions options, DownloadCallContext context)
{
    appLogger().debug(QStringLiteral("🔧 [Extract] Local engine: ") + engineName(options.engine));
    const QString key = inFlightKey(url, cookiesFile, options);
    if (const auto it = m_inFlight.constFind(key); it != m_inFlight.constEnd()) {
        appLogger().debug(QStringLiteral("[Extract] Reusing in-flight extraction"));
        return it->result;
    }
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    const quint64 serial = ++m_serial;
    m_inFlight.insert(key, InFlight{serial, promise->future()});
    runCall(key, serial, promise, Request{url, cookiesFile, options, context});
    return promise->future();
}

QCoro::Task<void> ExtractVideoInfoUseCase::runCall(QString key, quint64 serial, std::shared_ptr<QPromise<R>> promise,
                                                   Request request)
{
    QPointer<ExtractVideoInfoUseCase> self(this);
    R result;
    try {
        result = co_await dispatchExtraction(request);
    } catch (...) {
        result = R::failure(currentExceptionValue());
    }
    // Only this run's own entry goes: a later run of the same key keeps its place.
    if (self) {
        const auto it = m_inFlight.find(key);
        if (it != m_inFlight.end() && it->serial == serial)
            m_inFlight.erase(it);
    }
    promise->addResult(result);
    promise->finish();
}

QCoro::Task<R> ExtractVideoInfoUseCase::dispatchExtraction(Request request)
{
    // Judged on the addresses the name resolves to as well: a name may lead to a metadata service.
    QPointer<ExtractVideoInfoUseCase> self(this);
    QCoro::Task<bool> judging = NetworkTargetPolicy::isNeverTarget(QUrl(request.url));
    if (co_await judging) {
        appLogger().warning(QStringLiteral("[Extract] Refused: a link-local, unspecified or multicast address is no download target"));
        co_return R::failure(AppException::validation(NetworkTargetPolicy::neverTargetMessage()));
    }
    if (!self)
        co_return R::failure(AppException::download(QStringLiteral("The analysis ended with the program"), request.url));
    const R result = co_await runDispatch(request);
    if (self)
        recordOutcome(request, result);
    co_return result;
}

bool ExtractVideoInfoUseCase::isPlatformBroken(const Exception* exception)
{
    if (!exception)
        return true;
    if (const auto* yt = dynamic_cast<const YtDlpException*>(exception); yt && yt->type() != YtDlpErrorType::unknown)
        return !isUserInducedType(yt->type());
    const QString text = exception->toString().toLower();
    if (text.contains(QStringLiteral("not a bot")))
        return true;
    return !containsAny(text, {"sign in to confirm", "login required", "use --cookies", "cookies-from-browser",
                               "requested format is not available", "video unavailable", "this video is unavailable",
                               "private video", "this video is private", "this video has been removed", "age-restricted",
                               "members-only", "geo-restricted", "not available in your country", "circuit breaker open",
                               "cannot parse data"});
}

void ExtractVideoInfoUseCase::recordOutcome(const Request& request, const R& result)
{
    const QString platform = videoPlatformName(PlatformDetector::detectPlatform(request.url));
    if (result.isSuccess()) {
        m_circuitBreaker->recordSuccess(platform);
        return;
    }
    const Exception* e = result.exceptionOrNull();
    if (isPlatformBroken(e)) {
        m_circuitBreaker->recordFailure(platform);
    } else {
        appLogger().info(QStringLiteral("⚪ [CircuitBreaker] %1 failure ignored (user-induced: %2)").arg(platform, exceptionText(e)));
        // A user-induced failure must not leave a half-open probe hanging.
        if (const auto* yt = dynamic_cast<const YtDlpException*>(e)) {
            switch (yt->type()) {
            case YtDlpErrorType::notFound:
            case YtDlpErrorType::geoRestricted:
            case YtDlpErrorType::loginRequired:
            case YtDlpErrorType::ageRestricted:
            case YtDlpErrorType::formatNotAvailable:
            case YtDlpErrorType::accessDenied:
            case YtDlpErrorType::contentUnavailable:
            case YtDlpErrorType::browserContextRequired:
                m_circuitBreaker->recordParserFailure(platform, name(yt->type()));
                break;
            case YtDlpErrorType::circuitBreakerOpen: break;
            default: m_circuitBreaker->releaseProbe(platform);
            }
        } else if (!exceptionText(e).toLower().contains(QStringLiteral("circuit breaker"))) {
            m_circuitBreaker->releaseProbe(platform);
        }
    }
    try {
        emitFailureTelemetry(request, e, platform);
    } catch (...) {
    }
}

void ExtractVideoInfoUseCase::emitFailureTelemetry(const Request& request, const Exception* exception,
                                                   const QString& platform)
{
    if (!m_failureSink)
        return;
    const QString message = exception ? exception->toString() : QStringLiteral("unknown");
    const DownloadErrorCode code = DownloadErrorClassifier::classifyMessage(message);
    QJsonObject metadata;
    const auto* yt = dynamic_cast<const YtDlpException*>(exception);
    if (yt)
        for (auto it = yt->details().begin(); it != yt->details().end(); ++it)
            metadata.insert(it.key(), it.value());
    const ExtractVideoInfoOptions& o = request.options;
    metadata.insert(QStringLiteral("stage"), QStringLiteral("extract"));
    metadata.insert(QStringLiteral("yt_dlp_channel"), QStringLiteral("master-builds"));
    if (!metadata.contains(QStringLiteral("yt_dlp_version"))) {
        const QString version = m_ytDlp ? m_ytDlp->ytDlpVersion() : QString();
        metadata.insert(QStringLiteral("yt_dlp_version"), version.isEmpty() ? QStringLiteral("unknown") : version);
    }
    metadata.insert(QStringLiteral("platform"), platform);
    metadata.insert(QStringLiteral("os"), QStringLiteral("linux"));
    metadata.insert(QStringLiteral("is_youtube"), platform == QStringLiteral("youtube"));
    metadata.insert(QStringLiteral("local_cookies_file_present"), request.cookiesFile.has_value());
    metadata.insert(QStringLiteral("local_cookies_from_browser"),
                    o.cookiesFromBrowser ? QJsonValue(*o.cookiesFromBrowser) : QJsonValue(QJsonValue::Null));
    metadata.insert(QStringLiteral("fallback_chain_length"),
                    o.cookiesFromBrowserFallbackChain ? int(o.cookiesFromBrowserFallbackChain->size()) : 0);
    metadata.insert(QStringLiteral("stop_on_login_required"), o.stopOnLoginRequired);
    metadata.insert(QStringLiteral("terminal_error_code"), name(code));
    metadata.insert(QStringLiteral("effective_error_code"), name(code));
    if (const auto status = extractHttpStatusCode(message))
        metadata.insert(QStringLiteral("http_status_code"), *status);
    if (const auto protocol = extractFormatProtocol(message))
        metadata.insert(QStringLiteral("format_protocol"), *protocol);
    const QString lower = message.toLower();
    const bool botWall = lower.contains(QStringLiteral("not a bot"));
    metadata.insert(QStringLiteral("looks_like_http_403"),
                    containsAny(lower, {"http error 403", "403: forbidden", "http_403_forbidden", "status 403"}));
    metadata.insert(QStringLiteral("looks_like_bot_wall"), botWall);
    metadata.insert(QStringLiteral("looks_like_login_required"),
                    !botWall && containsAny(lower, {"login required", "sign in to confirm", "requested authentication"}));
    metadata.insert(QStringLiteral("looks_like_js_runtime_issue"),
                    containsAny(lower, {"n challenge solving failed", "signature solving failed", "external javascript runtime",
                                        "no usable javascript runtime", "deno:"}));
    metadata.insert(QStringLiteral("error_detail_excerpt"), cut(message, 500));
    m_failureSink(ExtractionFailureReport{request.url, platform, code, QStringLiteral("extraction"),
                                          name(code) + QLatin1Char(':') + message, metadata});
}

std::optional<int> ExtractVideoInfoUseCase::extractHttpStatusCode(const QString& text)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("http_(\\d{3})_")),
        QRegularExpression(QStringLiteral("http\\s*error\\s+(\\d{3})")),
        QRegularExpression(QStringLiteral("status(?:\\s*code)?\\s+(\\d{3})")),
    };
    const QString lower = text.toLower();
    for (const QRegularExpression& p : patterns)
        if (const auto m = p.match(lower); m.hasMatch())
            return m.captured(1).toInt();
    return std::nullopt;
}

std::optional<QString> ExtractVideoInfoUseCase::extractFormatProtocol(const QString& text)
{
    const QString lower = text.toLower();
    if (containsAny(lower, {"http_dash_segments", "dash segment", "dash manifest"}))
        return QStringLiteral("http_dash_segments");
    if (lower.contains(QStringLiteral("m3u8_native")))
        return QStringLiteral("m3u8_native");
    if (containsAny(lower, {".m3u8", "hls manifest"}))
        return QStringLiteral("m3u8");
    if (containsAny(lower, {"rtmp://", "rtmp "}))
        return QStringLiteral("rtmp");
    if (containsAny(lower, {"rtsp://", "rtsp "}))
        return QStringLiteral("rtsp");
    if (extractHttpStatusCode(text))
        return lower.contains(QStringLiteral("https")) ? QStringLiteral("https") : QStringLiteral("http");
    return std::nullopt;
}

QCoro::Task<R> ExtractVideoInfoUseCase::runDispatch(Request request)
{
    // Each step may end after this use case is gone (a rebuilt provider drops it); then no further
    // step starts.
    QPointer<ExtractVideoInfoUseCase> self(this);
    const QString url = request.url;
    const VideoPlatform platform = PlatformDetector::detectPlatform(url);
    if (platform == VideoPlatform::unknown && !looksLikeDirectMediaUrl(url)) {
        const std::optional<R> article = co_await structuredArticleStep(request);
        if (article)
            co_return *article;
        if (!self)
            co_return abandoned();
    }
    const bool tiktokPhoto = platform == VideoPlatform::tiktok && PlatformDetector::isTikTokPhotoUrl(url);
    if (platform == VideoPlatform::tiktok && !tiktokPhoto) {
        const R tikwm = co_await extractWithTikwm(url, request);
        if (tikwm.isSuccess())
            co_return tikwm;
        if (!self)
            co_return abandoned();
        appLogger().info(QStringLiteral(
            "[TikTok] TikWM did not resolve this URL; falling through to the local extractor pipeline"));
    }
    if (platform == VideoPlatform::youtube)
        co_return co_await runYouTubeAttempts(url, request);
    if (tiktokPhoto) {
        appLogger().info(QStringLiteral("[TikTok] Photo URL routed to gallery-dl image path"));
        co_return co_await extractWithGalleryDl(url, request);
    }
    if (isParallelPlatform(platform)
        && !(platform == VideoPlatform::facebook
             && PlatformDetector::detectFacebookMediaType(url) == FacebookMediaType::video))
        co_return co_await extractWithParallelGalleryDl(url, request);
    YtDlpRun run;
    run.stopOnLoginRequired = request.options.stopOnLoginRequired;
    co_return co_await extractWithYtdlp(url, request, run);
}

QCoro::Task<std::optional<R>> ExtractVideoInfoUseCase::structuredArticleStep(Request request)
{
    if (!m_articleReader)
        co_return std::nullopt;
    QPointer<ExtractVideoInfoUseCase> self(this);
    QCoro::Task<ArticleVisualMetadata> reading = m_articleReader(request.url, request.options.proxyUrl);
    const ArticleVisualMetadata page = co_await reading;
    if (!self)
        co_return abandoned();
    if (page.structuredMedia.isEmpty())
        co_return std::nullopt;

    // The candidates the caller asked for: the one of the preferred media path, else the one
    // titled like the page the caller came from.
    QList<StructuredArticleMediaCandidate> selected = page.structuredMedia;
    const QString preferred = nonBlank(request.options.preferredResolvedMediaUrl);
    if (!preferred.isEmpty()) {
        QList<StructuredArticleMediaCandidate> matches;
        for (const auto& c : page.structuredMedia)
            if (hasSameMediaPath(c.url, preferred))
                matches << c;
        if (matches.size() == 1) {
            selected = matches;
        } else {
            selected.clear();
            const QString pageTitle = nonBlank(request.options.sourcePageTitle).toLower();
            if (!pageTitle.isEmpty()) {
                for (const auto& c : matches.isEmpty() ? page.structuredMedia : matches)
                    if (nonBlank(c.title).toLower() == pageTitle)
                        selected << c;
                if (selected.size() != 1)
                    selected.clear();
            }
        }
    }
    if (selected.isEmpty())
        co_return R::failure(AppException::download(QStringLiteral("The selected article media could not be refreshed"),
                                                    request.url));
    R last;
    for (const StructuredArticleMediaCandidate& candidate : selected) {
        last = co_await extractStructuredArticleCandidate(request, candidate, page);
        if (last.isSuccess() || !self)
            co_return last;
    }
    if (!preferred.isEmpty())
        co_return last;
    appLogger().info(QStringLiteral(
        "[Structured article] Published media candidates failed; continuing with the existing extractor pipeline"));
    co_return std::nullopt;
}

QCoro::Task<R> ExtractVideoInfoUseCase::extractStructuredArticleCandidate(Request request,
                                                                         StructuredArticleMediaCandidate candidate,
                                                                         ArticleVisualMetadata page)
{
    const std::optional<QString> title = candidate.title ? candidate.title : page.title;
    const std::optional<QString> thumbnail = candidate.thumbnailUrl ? candidate.thumbnailUrl : page.imageUrl;
    const std::optional<QString> description = candidate.description ? candidate.description : page.description;
    SniffStampOptions stampOptions;
    stampOptions.isHlsManifest = isManifestPath(candidate.url);
    stampOptions.thumbnail = thumbnail;
    const std::optional<SniffContext> stamped =
        DownloadRefererHolder::stamp(candidate.url, request.url, title, stampOptions);
    Request inner = request;
    if (stamped)
        inner.context = request.context.withSniffContext(candidate.url, *stamped);
    YtDlpRun run;
    run.skipGalleryDlFallback = true;
    run.stopOnLoginRequired = request.options.stopOnLoginRequired;
    const R result = co_await extractWithYtdlp(candidate.url, inner, run);
    const VideoInfo* analysed = result.dataOrNull();
    if (!analysed)
        co_return result;
    VideoInfo info = *analysed;
    info.url = request.url;
    info.resolvedMediaUrl = candidate.url;
    if (!nonBlank(title).isEmpty())
        info.title = nonBlank(title);
    if (!nonBlank(description).isEmpty())
        info.description = nonBlank(description);
    if (!nonBlank(thumbnail).isEmpty())
        info.thumbnail = nonBlank(thumbnail);
    if (candidate.duration)
        info.duration = std::chrono::duration_cast<std::chrono::microseconds>(*candidate.duration);
    co_return R::success(info);
}

QCoro::Task<R> ExtractVideoInfoUseCase::extractWithYtdlp(QString url, Request request, YtDlpRun run)
{
    const VideoPlatform platform = PlatformDetector::detectPlatform(url);
    appLogger().info(QStringLiteral("🔍 [yt-dlp] Extracting: ") + url);
    const ExtractVideoInfoOptions& o = request.options;
    YtDlpExtractOptions options;
    options.allowCookieSnapshot = run.allowCookieSnapshot;
    options.cookiesFile = request.cookiesFile;
    options.cookiesFromBrowser = o.cookiesFromBrowser;
    options.proxyUrl = o.proxyUrl;
    options.timeoutSecs = run.timeoutSecs;
    options.youtubeAttempt = run.youtubeAttempt;
    options.callContext = request.context;

    std::optional<YtDlpVideoInfo> info;
    std::optional<YtDlpException> engineError;
    std::shared_ptr<const Exception> otherError;
    // The loser of a race runs on after its caller has its answer, and may outlive this object.
    QPointer<ExtractVideoInfoUseCase> self(this);
    try {
        QCoro::Task<YtDlpVideoInfo> extracting = m_ytDlp->extractInfo(url, options);
        info = co_await extracting;
    } catch (const YtDlpException& e) {
        engineError = e;
    } catch (...) {
        otherError = currentExceptionValue();
    }
    if (!self)
        co_return abandoned();
    const bool allowGallery = !run.skipGalleryDlFallback && isGalleryFallbackPlatform(platform);

    if (info) {
        const std::optional<R> built = YtDlpVideoInfoBuilder::build(url, *info, request.context);
        if (built && built->isSuccess() && m_cookieSources)
            m_cookieSources->remember(url, o.cookiesFromBrowser);
        if (!built) {
            if (allowGallery) {
                appLogger().info(QStringLiteral("🖼️ [gallery-dl] yt-dlp had no formats, trying gallery-dl..."));
                const R gallery = co_await extractWithGalleryDl(url, request);
                if (gallery.isSuccess())
                    co_return gallery;
            }
            co_return R::failure(AppException::download(QStringLiteral("No downloadable content found at this URL")));
        }
        const bool hasCookies = request.cookiesFile.has_value() || o.cookiesFromBrowser.has_value();
        if (const VideoInfo* data = built->dataOrNull(); data && PlatformQualityHint::shouldHintLoginForHq(hasCookies, platform, *data))
            appLogger().warning(
                QStringLiteral("🔒 [Quality] %1 returned only low-quality formats (no cookies present). User would likely "
                               "benefit from signing in for HD/4K formats. UI hint surface deferred to v2.1 — see "
                               "PlatformQualityHint and the deferred-l10n note in Phase 15.")
                    .arg(videoPlatformName(platform)));
        co_return *built;
    }

    if (engineError) {
        const QString message = engineError->message();
        appLogger().warning(QStringLiteral("⚠️ [yt-dlp] Extraction failed: ") + scrubString(message));
        if (DownloadErrorClassifier::isMembershipRequired(message))
            co_return R::failure(*engineError);
        if (run.stopOnLoginRequired && engineError->type() == YtDlpErrorType::loginRequired) {
            appLogger().info(QStringLiteral("[yt-dlp] Login required on primary attempt; skipping browser cookie and "
                                            "player-client fallback for first-login prompt."));
            co_return R::failure(*engineError);
        }
        const bool hasCookies = request.cookiesFile.has_value() || o.cookiesFromBrowser.has_value();
        if (isFacebookCookieRequiredFailure(platform, message, hasCookies)) {
            appLogger().warning(QStringLiteral("🍪 [Facebook] Cannot parse data %1. Prompting user to login/import cookies.")
                                    .arg(hasCookies ? QStringLiteral("with cookies but extractor still flagged auth")
                                                    : QStringLiteral("without a usable session")));
            co_return R::failure(AppException::download(
                QStringLiteral("Facebook login required — open the page in %1 Browser and sign in, then play the video.")
                    .arg(BrandConfig::current().displayName())));
        }
        if (allowGallery) {
            appLogger().info(QStringLiteral("🖼️ [gallery-dl] yt-dlp failed, trying gallery-dl fallback..."));
            const R gallery = co_await extractWithGalleryDl(url, request);
            if (gallery.isSuccess() || isLoginRequiredResult(gallery))
                co_return gallery;
        }
        co_return R::failure(*engineError);
    }

    const QString readable = otherError ? readableMessage(*otherError) : QStringLiteral("unknown error");
    appLogger().error(QStringLiteral("❌ [yt-dlp] Unexpected error"), exceptionText(otherError.get()));
    if (DownloadErrorClassifier::isMembershipRequired(exceptionText(otherError.get())))
        co_return R::failure(AppException::download(readable));
    if (allowGallery) {
        appLogger().info(QStringLiteral("🖼️ [gallery-dl] yt-dlp errored, trying gallery-dl fallback..."));
        const R gallery = co_await extractWithGalleryDl(url, request);
        if (gallery.isSuccess() || isLoginRequiredResult(gallery))
            co_return gallery;
    }
    co_return R::failure(AppException::network(QStringLiteral("yt-dlp error: ") + readable));
}

QCoro::Task<R> ExtractVideoInfoUseCase::runYouTubeAttempts(QString url, Request request)
{
    QPointer<ExtractVideoInfoUseCase> self(this);
    QCoro::Task<YouTubeAttemptPolicy> resolving = m_ytDlp->resolveYouTubeAttemptPolicy();
    const YouTubeAttemptPolicy policy = co_await resolving;
    if (!self)
        co_return abandoned();
    const YouTubeAttempt first = policy.initialAttempt(false);
    const auto codeOf = [](const R& r) -> std::optional<DownloadErrorCode> {
        if (r.isSuccess())
            return std::nullopt;
        return DownloadErrorClassifier::classifyMessage(exceptionText(r.exceptionOrNull()));
    };

    YtDlpRun firstRun;
    firstRun.allowCookieSnapshot = first.usesCookies();
    firstRun.timeoutSecs = kYouTubeFirstAttemptTimeoutSecs;
    firstRun.youtubeAttempt = first;
    firstRun.stopOnLoginRequired = request.options.stopOnLoginRequired;
    const R firstResult = co_await extractWithYtdlp(url, request, firstRun);
    if (!self)
        co_return abandoned();
    const std::optional<DownloadErrorCode> firstCode = codeOf(firstResult);
    YouTubeAttemptOutcome firstOutcome;
    firstOutcome.errorCode = firstCode;
    m_ytDlp->emitYouTubeAttemptOutcome(first, firstResult.isSuccess(), firstOutcome);
    if (firstResult.isSuccess())
        co_return firstResult;

    const bool browserCookies = !nonBlank(request.options.cookiesFromBrowser).isEmpty();
    const std::optional<YouTubeAttempt> retry = policy.retryAfter(first, *firstCode, browserCookies);
    if (!retry)
        co_return firstResult;
    appLogger().warning(QStringLiteral("[yt-dlp] YouTube auth-mode retry: %1->%2 error=%3")
                            .arg(name(first.authMode), name(retry->authMode), name(*firstCode)));
    YtDlpRun retryRun;
    retryRun.allowCookieSnapshot = retry->usesCookies();
    retryRun.timeoutSecs = kYouTubeRetryTimeoutSecs;
    retryRun.youtubeAttempt = *retry;
    const R retryResult = co_await extractWithYtdlp(url, request, retryRun);
    if (!self)
        co_return abandoned();
    const std::optional<DownloadErrorCode> retryCode = codeOf(retryResult);
    YouTubeAttemptOutcome retryOutcome;
    retryOutcome.recoveryReason = QStringLiteral("auth_switch");
    retryOutcome.processAttemptIndex = 1;
    retryOutcome.errorCode = retryCode;
    m_ytDlp->emitYouTubeAttemptOutcome(*retry, retryResult.isSuccess(), retryOutcome);
    if (retryResult.isSuccess())
        co_return retryResult;

    // A retry that only shows the other mode's own limits says nothing new about the video.
    const auto* typed = dynamic_cast<const YtDlpException*>(retryResult.exceptionOrNull());
    const bool untypedUnknown = *retryCode == DownloadErrorCode::unknown && !(typed && typed->type() != YtDlpErrorType::unknown);
    const bool anonymousLoginArtifact = first.authMode == YouTubeAuthMode::authenticated
                                     && retry->authMode == YouTubeAuthMode::anonymous
                                     && *retryCode == DownloadErrorCode::loginRequired;
    if (untypedUnknown || anonymousLoginArtifact) {
        appLogger().info(QStringLiteral("[yt-dlp] Preserving %1; opposite auth mode produced retry artifact %2.")
                             .arg(name(*firstCode), name(*retryCode)));
        co_return firstResult;
    }
    co_return retryResult;
}

QCoro::Task<R> ExtractVideoInfoUseCase::extractWithGalleryDl(QString url, Request request)
{
    std::optional<GalleryDlInfo> info;
    std::optional<GalleryDlException> galleryError;
    std::shared_ptr<const Exception> otherError;
    QPointer<ExtractVideoInfoUseCase> self(this);
    try {
        QCoro::Task<bool> checking = m_galleryDl->isAvailable();
        const bool available = co_await checking;
        if (!self)
            co_return abandoned();
        if (!available) {
            appLogger().debug(QStringLiteral("[gallery-dl] Binary not available, skipping fallback"));
            co_return R::failure(AppException::download(QStringLiteral("gallery-dl not available")));
        }
        QCoro::Task<GalleryDlInfo> extracting =
            m_galleryDl->extractInfo(url, request.cookiesFile, request.options.cookiesFromBrowser, request.options.proxyUrl);
        info = co_await extracting;
    } catch (const GalleryDlException& e) {
        galleryError = e;
    } catch (...) {
        otherError = currentExceptionValue();
    }
    if (info)
        co_return GalleryVideoInfoBuilder::build(url, *info);
    if (galleryError) {
        appLogger().debug(QStringLiteral("[gallery-dl] Fallback failed: ") + galleryError->message());
        co_return R::failure(AppException::download(QStringLiteral("gallery-dl: ") + galleryError->message()));
    }
    appLogger().error(QStringLiteral("[gallery-dl] Unexpected error"), exceptionText(otherError.get()));
    co_return R::failure(AppException::download(QStringLiteral("gallery-dl error: ")
                                                + (otherError ? readableMessage(*otherError) : QStringLiteral("unknown error"))));
}

QCoro::Task<R> ExtractVideoInfoUseCase::extractWithTikwm(QString url, Request request)
{
    appLogger().info(QStringLiteral("[TikTok] Resolving media receipts through TikWM"));
    std::optional<GalleryDlInfo> info;
    std::shared_ptr<const Exception> error;
    try {
        QCoro::Task<GalleryDlInfo> resolving = m_galleryDl->resolveTikTokInfo(url, request.options.proxyUrl);
        info = co_await resolving;
    } catch (...) {
        error = currentExceptionValue();
    }
    if (info)
        co_return GalleryVideoInfoBuilder::build(url, *info);
    const QString text = exceptionText(error.get());
    appLogger().warning(QStringLiteral("[TikTok] TikWM resolver unavailable: ") + cut(text, 200));
    co_return R::failure(AppException::download(QStringLiteral("TikWM could not resolve this TikTok URL: ") + text));
}

QCoro::Task<R> ExtractVideoInfoUseCase::extractWithParallelGalleryDl(QString url, Request request)
{
    // Neither run is ever cancelled: the loser runs to its end and its result is dropped.
    const Future galleryDl = started(extractWithGalleryDl(url, request));
    YtDlpRun run;
    run.skipGalleryDlFallback = true;
    run.stopOnLoginRequired = request.options.stopOnLoginRequired;
    const Future ytDlp = started(extractWithYtdlp(url, request, run));

    QPointer<ExtractVideoInfoUseCase> self(this);
    QFuture<int> first = firstOf(ytDlp, galleryDl);
    const int winner = co_await first;
    // The graces below run on this object's clock.
    if (!self)
        co_return abandoned();
    if (winner == 0) {
        const R ytResult = ytDlp.result();
        if (ytResult.isSuccess())
            co_return co_await preferGalleryImageIfReady(url, ytResult, galleryDl);
        Future waitGallery = galleryDl;
        co_await waitGallery;
        co_return resolveParallelResults(ytResult, galleryDl.result());
    }
    const R galleryResult = galleryDl.result();
    if (galleryResult.isFailure()) {
        Future waitYtDlp = ytDlp;
        co_await waitYtDlp;
        co_return resolveParallelResults(ytDlp.result(), galleryResult);
    }
    const bool pinterestVideoOnly = hasMediaType(galleryResult, MediaType::video) && !hasMediaType(galleryResult, MediaType::image)
                                 && PlatformDetector::detectPlatform(url) == VideoPlatform::pinterest;
    QFuture<bool> within =
        finishesWithin(ytDlp, pinterestVideoOnly ? m_graces.pinterestVideoWaitsForYtDlp : m_graces.galleryWaitsForYtDlp);
    const bool finished = co_await within;
    if (finished) {
        const R ytResult = ytDlp.result();
        co_return ytResult.isSuccess() ? ytResult : galleryResult;
    }
    appLogger().info(QStringLiteral("[parallel] gallery-dl result ready; yt-dlp preference grace expired"));
    co_return galleryResult;
}

QCoro::Task<R> ExtractVideoInfoUseCase::preferGalleryImageIfReady(QString url, R ytDlp, Future galleryDl)
{
    if (hasMediaType(ytDlp, MediaType::image) || !isParallelPlatform(PlatformDetector::detectPlatform(url)))
        co_return ytDlp;
    QFuture<bool> within = finishesWithin(galleryDl, m_graces.ytDlpWaitsForGalleryImage);
    const bool finished = co_await within;
    if (finished) {
        const R gallery = galleryDl.result();
        if (gallery.isSuccess() && hasMediaType(gallery, MediaType::image)) {
            appLogger().info(QStringLiteral("[parallel] gallery-dl image result preferred over yt-dlp media result"));
            co_return gallery;
        }
    }
    co_return ytDlp;
}

ExtractVideoInfoUseCase::Future ExtractVideoInfoUseCase::started(QCoro::Task<R> task)
{
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    Future future = promise->future();
    fulfil(std::move(task), promise);
    return future;
}

QFuture<int> ExtractVideoInfoUseCase::firstOf(const Future& a, const Future& b)
{
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    auto settled = std::make_shared<bool>(false);
    const auto settle = [promise, settled](int which) {
        if (*settled)
            return;
        *settled = true;
        promise->addResult(which);
        promise->finish();
    };
    // Not bound to this object: a race whose use case is gone still learns its first finisher (the
    // runs finish on this thread, so the continuation runs here too).
    Future(a).then(QtFuture::Launch::Sync, [settle](const R&) { settle(0); });
    Future(b).then(QtFuture::Launch::Sync, [settle](const R&) { settle(1); });
    return promise->future();
}

QFuture<bool> ExtractVideoInfoUseCase::finishesWithin(const Future& f, std::chrono::milliseconds grace)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    auto settled = std::make_shared<bool>(false);
    const auto settle = [promise, settled](bool finished) {
        if (*settled)
            return;
        *settled = true;
        promise->addResult(finished);
        promise->finish();
    };
    if (f.isFinished()) {
        settle(true);
        return promise->future();
    }
    std::shared_ptr<ScheduledCall> timer = m_clock->callAfter(grace, this, [settle] { settle(false); });
    Future(f).then(QtFuture::Launch::Sync, [settle, timer](const R&) { settle(true); });
    return promise->future();
}

} // namespace tarvo

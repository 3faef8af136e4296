/*
 * Turns a link into a preview from light sources, and shares those lookups between callers.
 * LightweightPreviewService classifies the link, then tries a TikTok photo lookup, oEmbed, a
 * thumbnail address built from the video id and the page's og:image, and falls back to what the
 * link alone tells. Its HTTP requests run through exchange(), which puts a time budget on each.
 * ClipboardPreviewCoordinator sits in front of a fetch function, answers from a cache or joins a
 * running lookup with the same key, and reports links and rich previews to the history callbacks.
 * Work is tied to a context object that dies with its owner.
 */
#include "features/floating_capture/data/lightweight_preview_service.h"

#include "core/config/brand_config.h"
#include "core/errors/caught_error_text.h"
#include "core/logging/app_logger.h"
#include "core/network/bounded_reply_reader.h"
#include "core/utils/json_fields.h"
#include "core/utils/url_normalizer.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrlQuery>

#include <limits>

namespace tarvo {

namespace {

// The link-preview endpoints answer small objects; nothing past this much is read.
constexpr qint64 kMaxOEmbedBytes = 256 * 1024;

// The outcome of one request. A status of 0 means that no response head arrived; error is filled
// only in that case, and only if neither flag is set, so callers must look at the flags and the
// status too.
struct Exchange {
    int status = 0;
    QByteArray body;
    QByteArray location;
    QByteArray contentType;
    bool timedOut = false;
    bool tooLarge = false;
    QString error;
};

// A bodyLimit of 0 leaves the body practically unbounded. The budget applies to one exchange, so a
// lookup that makes two requests may take twice as long.
struct ExchangeRules {
    QByteArray verb = "GET";
    std::chrono::milliseconds budget = LightweightPreviewService::kWait;
    qint64 bodyLimit = 0;
    // A status other than 200 ends the exchange at the response head; its body is never read.
    bool only200Body = false;
};

// One request within one time budget shared by the head and the body.
QCoro::Task<Exchange> exchange(QNetworkAccessManager& network, QNetworkRequest request, ExchangeRules rules)
{
    QNetworkReply* reply = rules.verb == "HEAD" ? network.head(request) : network.get(request);
    // The reply must outlive the header reads below, so the coroutine frame owns it. deleteLater()
    // leaves the deletion to the event loop, as Qt requires for a reply that may still be
    // delivering signals.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });
    BoundedReadRules bounds;
    bounds.maxBytes = rules.bodyLimit > 0 ? rules.bodyLimit : std::numeric_limits<qint64>::max() - 1;
    bounds.totalLimit = rules.budget;
    if (rules.only200Body)
        bounds.acceptStatus = [](int status) { return status == 200; };
    QCoro::Task<BoundedRead> reading = readBoundedReply(reply, std::move(bounds));
    BoundedRead read = co_await reading;
    Exchange result;
    result.status = read.status;
    result.timedOut = read.ending == BoundedRead::Ending::timedOut;
    result.tooLarge = read.ending == BoundedRead::Ending::tooLarge;
    result.body = std::move(read.body);
    result.location = reply->rawHeader("location");
    result.contentType = reply->rawHeader("content-type");
    if (result.status == 0 && !result.timedOut && !result.tooLarge)
        result.error = read.errorText;
    co_return result;
}

QNetworkRequest apiRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", LightweightPreviewService::apiUserAgent().toUtf8());
    request.setRawHeader("Accept", "application/json");
    return request;
}

QString platformWord(VideoPlatform platform)
{
    return videoPlatformName(platform);
}

// Matches paths such as /@name/photo/123, which split into "@name", "photo" and "123". Two
// segments are not enough, since the post id would be missing.
bool isTikTokPhotoPost(const UrlClassification& c)
{
    if (c.platform != VideoPlatform::tiktok)
        return false;
    const QStringList segments = QUrl(c.rawUrl).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.size() >= 3 && segments.at(0).startsWith(QLatin1Char('@')) &&
           segments.at(1).compare(QLatin1String("photo"), Qt::CaseInsensitive) == 0;
}

// Keep this list in step with oEmbedEndpoint(): a platform named only there is never asked, and
// one named only here gets no address and falls through to the next source.
bool supportsOEmbed(VideoPlatform platform)
{
    switch (platform) {
    case VideoPlatform::youtube:
    case VideoPlatform::tiktok:
    case VideoPlatform::twitter:
    case VideoPlatform::reddit:
    case VideoPlatform::vimeo:
    case VideoPlatform::dailymotion:
    case VideoPlatform::soundcloud: return true;
    default: return false;
    }
}

bool supportsOgImageScrape(VideoPlatform platform)
{
    return platform == VideoPlatform::pinterest || platform == VideoPlatform::bilibili ||
           platform == VideoPlatform::linkedin || platform == VideoPlatform::threads;
}

// Anything other than an http or https address with a host gives way to the fallback, so one bad
// entry does not disturb the rest. Trailing slashes are all removed because the paths added later
// begin with one.
QString originOrDefault(const QJsonObject& object, const char* name, const QString& fallback)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isString())
        return fallback;
    const QUrl url(value.toString());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return fallback;
    QString origin = value.toString();
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin;
}

QUrl endpoint(const QString& origin, const QString& path, const QList<QPair<QString, QString>>& items)
{
    QUrl url(origin + path);
    QUrlQuery query;
    // Values are percent-encoded before they go in, since a link carries its own separators.
    // Without that, the "&" in "a=1&b=2" would end the url parameter early; encoded as %26 it
    // stays part of the value.
    for (const auto& [key, value] : items)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    return url;
}

} // namespace

// Starts from the built-in hosts and replaces only what the object gives in usable form, so an
// empty object yields the defaults.
LinkPreviewHosts LinkPreviewHosts::fromJson(const QJsonObject& object)
{
    LinkPreviewHosts hosts;
    hosts.youtubeWeb = originOrDefault(object, "youtubeWeb", hosts.youtubeWeb);
    hosts.youtubeThumbnails = originOrDefault(object, "youtubeThumbnails", hosts.youtubeThumbnails);
    hosts.tiktokWeb = originOrDefault(object, "tiktokWeb", hosts.tiktokWeb);
    hosts.twitterPublish = originOrDefault(object, "twitterPublish", hosts.twitterPublish);
    hosts.redditWeb = originOrDefault(object, "redditWeb", hosts.redditWeb);
    hosts.vimeoWeb = originOrDefault(object, "vimeoWeb", hosts.vimeoWeb);
    hosts.vimeoThumbnails = originOrDefault(object, "vimeoThumbnails", hosts.vimeoThumbnails);
    hosts.dailymotionWeb = originOrDefault(object, "dailymotionWeb", hosts.dailymotionWeb);
    hosts.soundcloudWeb = originOrDefault(object, "soundcloudWeb", hosts.soundcloudWeb);
    // An array replaces the default list as a whole. If it is empty or holds no usable names, no
    // link counts as short any more. Names are lower-cased here because isTikTokShortUrl()
    // compares them with a lower-cased link.
    if (const QJsonValue shortHosts = object.value(QLatin1String("tiktokShortHosts")); shortHosts.isArray()) {
        QStringList names;
        for (const QJsonValue& name : shortHosts.toArray())
            if (name.isString() && !name.toString().trimmed().isEmpty())
                names << name.toString().trimmed().toLower();
        hosts.tiktokShortHosts = names;
    }
    return hosts;
}

// Writes the same keys that fromJson() reads; a renamed key has to change in both, or the value
// silently returns to its default.
QJsonObject LinkPreviewHosts::toJson() const
{
    return QJsonObject{{QStringLiteral("youtubeWeb"), youtubeWeb},
                       {QStringLiteral("youtubeThumbnails"), youtubeThumbnails},
                       {QStringLiteral("tiktokWeb"), tiktokWeb},
                       {QStringLiteral("twitterPublish"), twitterPublish},
                       {QStringLiteral("redditWeb"), redditWeb},
                       {QStringLiteral("vimeoWeb"), vimeoWeb},
                       {QStringLiteral("vimeoThumbnails"), vimeoThumbnails},
                       {QStringLiteral("dailymotionWeb"), dailymotionWeb},
                       {QStringLiteral("soundcloudWeb"), soundcloudWeb},
                       {QStringLiteral("tiktokShortHosts"), QJsonArray::fromStringList(tiktokShortHosts)}};
}

LightweightPreviewService::LightweightPreviewService(LinkPreviewHosts hosts, TikTokPhotoPreview tikTokPhoto,
                                                     std::shared_ptr<QNetworkAccessManager> network)
    : m_hosts(std::move(hosts)), m_tikTokPhoto(std::move(tikTokPhoto)), m_network(std::move(network)),
      m_context(std::make_unique<QObject>())
{
    // A caller may share its own network manager; without one the service creates its own.
    if (!m_network)
        m_network = std::make_shared<QNetworkAccessManager>();
}

// Destroying m_context emits destroyed(), which is what finishes the futures still open in
// fetchPreview().
LightweightPreviewService::~LightweightPreviewService() = default;

void LightweightPreviewService::dispose()
{
    m_network->clearConnectionCache();
}

QString LightweightPreviewService::apiUserAgent()
{
    const BrandConfig& brand = BrandConfig::current();
    return brand.displayName() + QLatin1Char('/') + AppConstants::appVersion() + QStringLiteral(" (") +
           brand.websiteOrigin() + QLatin1Char(')');
}

// Needs no network. Only YouTube links with an id gain a picture here, in the hqdefault size,
// while tierAThumbnail() builds the maxresdefault address.
VideoPreview LightweightPreviewService::fallbackPreview(const UrlClassification& c, const LinkPreviewHosts& hosts)
{
    VideoPreview preview = c.toPreview();
    if (c.platform == VideoPlatform::youtube && c.id)
        preview.thumbnailUrl = hosts.youtubeThumbnails + QStringLiteral("/vi/") + *c.id + QStringLiteral("/hqdefault.jpg");
    return preview;
}

std::optional<QString> LightweightPreviewService::parseOgImageFromHtml(const QString& html)
{
    // Pages write the two attributes in either order, hence two patterns with the address in group
    // 1 of both. The [^>] parts keep a match inside one tag. The property-first form is tried on
    // the whole page before the other, whichever tag comes first.
    static const QRegularExpression propertyFirst(
        QStringLiteral("<meta[^>]+property=[\"']og:image[\"'][^>]+content=[\"']([^\"']+)[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression contentFirst(
        QStringLiteral("<meta[^>]+content=[\"']([^\"']+)[\"'][^>]+property=[\"']og:image[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpression* pattern : {&propertyFirst, &contentFirst}) {
        const QString found = pattern->match(html).captured(1);
        if (!found.isEmpty())
            return found;
    }
    return std::nullopt;
}

std::optional<QString> LightweightPreviewService::tierAThumbnail(const UrlClassification& c) const
{
    // Both addresses are built from the video id, so a link without one has no derived thumbnail.
    if (!c.id)
        return std::nullopt;
    if (c.platform == VideoPlatform::youtube)
        return m_hosts.youtubeThumbnails + QStringLiteral("/vi/") + *c.id + QStringLiteral("/maxresdefault.jpg");
    if (c.platform == VideoPlatform::vimeo)
        return m_hosts.vimeoThumbnails + QLatin1Char('/') + *c.id + QStringLiteral(".jpg");
    return std::nullopt;
}

bool LightweightPreviewService::isTikTokShortUrl(const QString& link) const
{
    const QString lower = link.toLower();
    for (const QString& host : m_hosts.tiktokShortHosts)
        if (!host.isEmpty() && lower.contains(host))
            return true;
    return false;
}

// YouTube and SoundCloud are also sent format=json; the other platforms get the link alone.
std::optional<QUrl> LightweightPreviewService::oEmbedEndpoint(VideoPlatform platform, const QString& link) const
{
    const QPair<QString, QString> url{QStringLiteral("url"), link};
    const QPair<QString, QString> json{QStringLiteral("format"), QStringLiteral("json")};
    switch (platform) {
    case VideoPlatform::youtube: return endpoint(m_hosts.youtubeWeb, QStringLiteral("/oembed"), {url, json});
    case VideoPlatform::tiktok: return endpoint(m_hosts.tiktokWeb, QStringLiteral("/oembed"), {url});
    case VideoPlatform::twitter: return endpoint(m_hosts.twitterPublish, QStringLiteral("/oembed"), {url});
    case VideoPlatform::reddit: return endpoint(m_hosts.redditWeb, QStringLiteral("/oembed"), {url});
    case VideoPlatform::vimeo: return endpoint(m_hosts.vimeoWeb, QStringLiteral("/api/oembed.json"), {url});
    case VideoPlatform::dailymotion: return endpoint(m_hosts.dailymotionWeb, QStringLiteral("/services/oembed"), {url});
    case VideoPlatform::soundcloud: return endpoint(m_hosts.soundcloudWeb, QStringLiteral("/oembed"), {url, json});
    default: return std::nullopt;
    }
}

QFuture<VideoPreview> LightweightPreviewService::fetchPreview(const QString& link)
{
    // Two parties can finish this promise, the lookup and the end of the service, so both hold it
    // through a shared pointer.
    auto promise = std::make_shared<QPromise<VideoPreview>>();
    promise->start();
    QFuture<VideoPreview> future = promise->future();
    const QString trimmed = link.trimmed();
    QCoro::connect(preview(link), m_context.get(), [promise](VideoPreview result) {
        promise->addResult(std::move(result));
        promise->finish();
    });
    // A service that goes before its lookup ends still answers: with the link alone.
    QObject::connect(m_context.get(), &QObject::destroyed, [promise, trimmed] {
        // The connection stays after a lookup has ended, so when the service goes this also runs
        // for futures answered long ago. Without the test they would be finished twice.
        if (promise->future().isFinished())
            return;
        promise->addResult(fallbackPreview(UrlPatternService::classify(trimmed)));
        promise->finish();
    });
    return future;
}

// Sources are tried in order and the first usable one wins. The link is taken by value because a
// reference could dangle once the coroutine suspends.
QCoro::Task<VideoPreview> LightweightPreviewService::preview(QString link)
{
    const UrlClassification c = UrlPatternService::classify(link);
    if (c.urlType == UrlType::notUrl || c.urlType == UrlType::unknown)
        co_return fallbackPreview(c, m_hosts);
    // Comes before oEmbed, because a photo post has a lookup of its own and goes straight to the
    // plain fallback when that gives nothing.
    if (isTikTokPhotoPost(c)) {
        std::optional<VideoPreview> photo = co_await fetchTikTokPhotoPreview(c.rawUrl);
        co_return photo ? *photo : fallbackPreview(c, m_hosts);
    }
    const std::optional<QString> thumb = tierAThumbnail(c);
    if (c.urlType == UrlType::video && supportsOEmbed(c.platform)) {
        std::optional<VideoPreview> embedded = co_await fetchOEmbed(c);
        if (embedded) {
            // The derived address takes precedence over the thumbnail named in the oEmbed answer.
            if (thumb)
                embedded->thumbnailUrl = thumb;
            co_return *embedded;
        }
    }
    // Reached when oEmbed was not applicable or failed: YouTube and Vimeo links with an id still
    // get their picture, though without a fetched title.
    if (thumb) {
        VideoPreview derived = fallbackPreview(c, m_hosts);
        derived.thumbnailUrl = thumb;
        co_return derived;
    }
    if (c.urlType == UrlType::video && supportsOgImageScrape(c.platform)) {
        const std::optional<QString> image = co_await fetchOgImage(c.rawUrl);
        if (image) {
            VideoPreview scraped = fallbackPreview(c, m_hosts);
            scraped.thumbnailUrl = image;
            co_return scraped;
        }
    }
    co_return fallbackPreview(c, m_hosts);
}

QCoro::Task<std::optional<VideoPreview>> LightweightPreviewService::fetchTikTokPhotoPreview(QString link)
{
    // The photo lookup is optional; with no function set the caller uses its fallback.
    if (!m_tikTokPhoto)
        co_return std::nullopt;
    // The catalogue's own wait may be longer than a preview can afford: the race ends at 5 s.
    auto promise = std::make_shared<QPromise<std::optional<VideoPreview>>>();
    promise->start();
    QFuture<std::optional<VideoPreview>> race = promise->future();
    auto* timer = new QTimer(m_context.get());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, m_context.get(), [promise, link, timer] {
        // The timer is left running when the photo arrives first. It then fires later, only to
        // delete itself and find the promise finished.
        timer->deleteLater();
        if (promise->future().isFinished())
            return;
        appLogger().debug(QStringLiteral("[TikTokPhotoPreview] timeout fetching ") + link);
        promise->addResult(std::nullopt);
        promise->finish();
    });
    timer->start(kWait);
    // The lambda captures nothing and takes everything as parameters: those are copied into the
    // coroutine frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    auto settle = [](std::shared_ptr<QPromise<std::optional<VideoPreview>>> promise, TikTokPhotoPreview fetch,
                     QString link) -> QCoro::Task<void> {
        std::optional<VideoPreview> photo;
        QString failure;
        try {
            QCoro::Task<VideoPreview> fetching = fetch(link);
            photo = co_await std::move(fetching);
        } catch (...) {
            failure = caughtErrorText(std::current_exception());
        }
        // An answer that arrives after the timeout is dropped, since the promise already holds its
        // one result. A failed fetch leaves photo empty, so the waiting side sees the same value
        // as after a timeout.
        if (promise->future().isFinished())
            co_return;
        if (!failure.isNull())
            appLogger().debug(QStringLiteral("[TikTokPhotoPreview] error: ") + failure);
        promise->addResult(photo);
        promise->finish();
    };
    QCoro::connect(settle(promise, m_tikTokPhoto, link), m_context.get(), [] {});
    co_return co_await race;
}

QCoro::Task<std::optional<QString>> LightweightPreviewService::resolveTikTokShortUrl(QString link)
{
    QNetworkRequest request = apiRequest(QUrl(link));
    // The answer of interest is the Location header of the first hop, so the redirect is read here
    // and not followed by Qt. HEAD spares the body.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    ExchangeRules rules;
    rules.verb = "HEAD";
    QCoro::Task<Exchange> sending = exchange(*m_network, request, rules);
    const Exchange answer = co_await sending;
    if (answer.timedOut)
        co_return std::nullopt;
    if (!answer.error.isEmpty()) {
        appLogger().debug(QStringLiteral("[oEmbed] TikTok redirect resolve error: ") + answer.error);
        co_return std::nullopt;
    }
    static const QList<int> redirects{301, 302, 303, 307, 308};
    if (!redirects.contains(answer.status) || answer.location.trimmed().isEmpty())
        co_return std::nullopt;
    // Location may be relative: a value of "/@name/video/1" takes its scheme and host from the
    // short link.
    const QUrl target = QUrl(link).resolved(QUrl(QString::fromUtf8(answer.location.trimmed())));
    if (!target.isValid() || target.host().isEmpty())
        co_return std::nullopt;
    // Rebuilt from its parts so that the query and the fragment fall away. A port of -1 means that
    // none was given, and then none is set.
    QUrl bare;
    bare.setScheme(target.scheme());
    bare.setUserInfo(target.userInfo());
    bare.setHost(target.host());
    if (target.port() != -1)
        bare.setPort(target.port());
    bare.setPath(target.path());
    co_return bare.toString();
}

QCoro::Task<std::optional<VideoPreview>> LightweightPreviewService::fetchOEmbed(UrlClassification c)
{
    // Two links are kept apart: asked is the resolved address sent to the endpoint, original is
    // the one the caller gave and expects back in the preview.
    const QString original = c.rawUrl;
    QString asked = c.rawUrl;
    if (isTikTokShortUrl(original)) {
        const std::optional<QString> resolved = co_await resolveTikTokShortUrl(original);
        if (!resolved) {
            appLogger().debug(QStringLiteral("[oEmbed] TikTok short URL redirect resolution failed: ") + original);
            co_return std::nullopt;
        }
        // What a short link stands for is known only after the redirect, so the photo test from
        // preview() is repeated on the target.
        UrlClassification target = UrlPatternService::classify(*resolved);
        if (isTikTokPhotoPost(target)) {
            std::optional<VideoPreview> photo = co_await fetchTikTokPhotoPreview(*resolved);
            if (photo)
                photo->rawUrl = original;
            co_return photo;
        }
        target.rawUrl = original;
        // From here on the platform and the id are those of the target, while rawUrl is still the
        // short link.
        c = target;
        asked = *resolved;
    }
    const std::optional<QUrl> url = oEmbedEndpoint(c.platform, asked);
    if (!url)
        co_return std::nullopt;
    ExchangeRules rules;
    rules.bodyLimit = kMaxOEmbedBytes;
    QCoro::Task<Exchange> sending = exchange(*m_network, apiRequest(*url), rules);
    const Exchange answer = co_await sending;
    if (answer.timedOut) {
        appLogger().debug(QStringLiteral("[oEmbed] timeout fetching ") + original);
        co_return std::nullopt;
    }
    if (!answer.error.isEmpty() || answer.tooLarge) {
        appLogger().debug(QStringLiteral("[oEmbed] error: ") +
                          (answer.tooLarge ? QStringLiteral("response too large") : answer.error));
        co_return std::nullopt;
    }
    if (answer.status != 200) {
        appLogger().debug(QStringLiteral("[oEmbed] ") + platformWord(c.platform) + QStringLiteral(" returned ") +
                          QString::number(answer.status) + QStringLiteral(" for ") + original);
        co_return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(answer.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        appLogger().debug(QStringLiteral("[oEmbed] error: ") +
                          (parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                        : QStringLiteral("not a JSON object")));
        co_return std::nullopt;
    }
    VideoPreview preview = c.toPreview();
    // Wrong types are collected by the reader and checked once at the end. A title sent as a
    // number, for instance, discards the whole answer, not just that member.
    JsonFieldReader fields(document.object());
    preview.title = fields.optText(QStringLiteral("title"));
    preview.uploader = fields.optText(QStringLiteral("author_name"));
    preview.thumbnailUrl = fields.optText(QStringLiteral("thumbnail_url"));
    if (!fields.ok()) {
        appLogger().debug(QStringLiteral("[oEmbed] error: a member is not a text"));
        co_return std::nullopt;
    }
    if (c.platform == VideoPlatform::youtube && c.id)
        preview.thumbnailUrl = m_hosts.youtubeThumbnails + QStringLiteral("/vi/") + *c.id + QStringLiteral("/maxresdefault.jpg");
    // A thumbnail alone does not count as fetched metadata, and hasRichMetadata() keeps such a
    // preview out of the coordinator's cache.
    preview.hasFetchedMetadata = preview.title.has_value() || preview.uploader.has_value();
    co_return preview;
}

QCoro::Task<std::optional<QString>> LightweightPreviewService::fetchOgImage(QString link)
{
    const QUrl url(link);
    // Other schemes have no web page to read, so they end before a request is built.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        co_return std::nullopt;
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like "
                                       "Gecko) Chrome/120.0.0.0 Safari/537.36");
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    request.setRawHeader("Accept-Language", "en-US,en;q=0.9");
    ExchangeRules rules;
    rules.bodyLimit = kMaxOgPageBytes;
    rules.only200Body = true;
    QCoro::Task<Exchange> sending = exchange(*m_network, request, rules);
    const Exchange answer = co_await sending;
    if (answer.timedOut) {
        appLogger().debug(QStringLiteral("[OgImage] timeout fetching ") + link);
        co_return std::nullopt;
    }
    // A status of 0 is left to the next test, which logs the network error; logging it here would
    // report a status that was never received.
    if (answer.status != 0 && answer.status != 200) {
        appLogger().debug(QStringLiteral("[OgImage] ") + link + QStringLiteral(" returned ") + QString::number(answer.status));
        co_return std::nullopt;
    }
    if (answer.tooLarge || !answer.error.isEmpty()) {
        appLogger().debug(QStringLiteral("[OgImage] error: ") +
                          (answer.tooLarge ? QStringLiteral("response too large") : answer.error));
        co_return std::nullopt;
    }
    // The page's own character set, UTF-8 when it names none or one this build cannot decode.
    QString html;
    // Looks only at the Content-Type header. From text/html; charset="utf-8" it captures utf-8:
    // the opening quote is skipped and the name ends at a quote, a semicolon or white space.
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString declared = charset.match(QString::fromLatin1(answer.contentType)).captured(1);
    const QByteArray charsetName = declared.isEmpty() ? QByteArray("UTF-8") : declared.toLatin1();
    QStringDecoder decoder(charsetName.constData());
    if (decoder.isValid())
        html = decoder.decode(answer.body);
    else
        html = QString::fromUtf8(answer.body);
    co_return parseOgImageFromHtml(html);
}

// The two remember callbacks may be empty and are tested before use. The fetch function is called
// without a test, so it has to be set.
ClipboardPreviewCoordinator::ClipboardPreviewCoordinator(Fetch fetch, RememberUrl rememberUrl, RememberPreview rememberPreview)
    : m_fetch(std::move(fetch)), m_rememberUrl(std::move(rememberUrl)), m_rememberPreview(std::move(rememberPreview)),
      m_context(std::make_unique<QObject>())
{
}

ClipboardPreviewCoordinator::~ClipboardPreviewCoordinator() = default;

// Links that normalize to the same text share one lookup and one cache entry. When normalizing
// yields nothing, the trimmed link serves as its own key.
QString ClipboardPreviewCoordinator::keyFor(const QString& link)
{
    const QString key = UrlNormalizer::normalize(link);
    return key.isEmpty() ? link.trimmed() : key;
}

// Decides both what is cached and what is passed to rememberPreview. A preview that lacks a title
// or a picture is still returned to callers, but the next resolve() fetches it anew.
bool ClipboardPreviewCoordinator::hasRichMetadata(const VideoPreview& preview)
{
    return preview.hasFetchedMetadata && preview.title && !preview.title->trimmed().isEmpty() && preview.thumbnailUrl &&
           !preview.thumbnailUrl->trimmed().isEmpty();
}

namespace {

// The preview may have been fetched for another spelling with the same key, so each caller gets
// back the link it asked with.
VideoPreview forRequestedUrl(VideoPreview preview, const QString& link)
{
    if (preview.rawUrl.trimmed() != link)
        preview.rawUrl = link;
    return preview;
}

// A future of its own for each caller: one shared lookup can carry only one continuation.
QFuture<VideoPreview> relayFor(QFuture<VideoPreview> lookup, QString link, QObject* context)
{
    auto promise = std::make_shared<QPromise<VideoPreview>>();
    promise->start();
    QFuture<VideoPreview> future = promise->future();
    // Takes parameters in place of captures so that the values live in the coroutine frame across
    // the wait.
    auto relay = [](QFuture<VideoPreview> lookup, QString link,
                    std::shared_ptr<QPromise<VideoPreview>> promise) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            VideoPreview preview = co_await lookup;
            promise->addResult(forRequestedUrl(std::move(preview), link));
        } catch (...) {
            // An exception from the lookup is passed on through the promise, so each caller's
            // future fails in the same way as the shared one.
            failure = std::current_exception();
        }
        if (failure)
            promise->setException(failure);
        promise->finish();
    };
    QCoro::connect(relay(lookup, link, promise), context, [] {});
    return future;
}

} // namespace

QFuture<VideoPreview> ClipboardPreviewCoordinator::resolve(const QString& url)
{
    const QString link = url.trimmed();
    const QString key = keyFor(link);
    Memory& memory = *m_memory;
    if (std::optional<VideoPreview> cached = memory.cache.get(key))
        return QtFuture::makeReadyFuture(forRequestedUrl(std::move(*cached), link));
    if (const auto running = memory.inFlight.constFind(key); running != memory.inFlight.constEnd())
        return relayFor(running.value(), link, m_context.get());

    QFuture<VideoPreview> lookup = m_fetch(link);
    // Entered before settle() is started, because that coroutine runs at once and, with a finished
    // lookup and no rememberUrl, could reach its remove() first. The entry would then stay behind
    // and pin later calls to this lookup.
    memory.inFlight.insert(key, lookup);
    auto settle = [](std::weak_ptr<Memory> weak, QString key, QString link, QFuture<VideoPreview> lookup,
                     RememberUrl rememberUrl, RememberPreview rememberPreview) -> QCoro::Task<void> {
        // The history learns of the link first, and of its preview only after that.
        if (rememberUrl) {
            // A failing history must not cost the caller the preview, so the error is logged and
            // the lookup goes on being awaited.
            try {
                QCoro::Task<void> remembering = rememberUrl(link);
                co_await std::move(remembering);
            } catch (...) {
                appLogger().warning(QStringLiteral("[ClipboardPreview] failed to remember URL"),
                                    caughtErrorText(std::current_exception()));
            }
        }
        std::optional<VideoPreview> preview;
        try {
            preview = co_await lookup;
        } catch (...) {
            // The callers learn of the failure through their own futures.
        }
        // Held weakly, so a pending lookup does not keep the cache alive once the coordinator is
        // gone.
        if (const std::shared_ptr<Memory> memory = weak.lock()) {
            // Removed whether the lookup succeeded or not, so a failed link can be tried again.
            // Until rememberUrl has ended the entry remains, and callers arriving meanwhile join
            // the same lookup even if it has already finished.
            memory->inFlight.remove(key);
            if (preview && hasRichMetadata(*preview))
                memory->cache.put(key, *preview);
        }
        if (!preview || !hasRichMetadata(*preview) || !rememberPreview)
            co_return;
        try {
            QCoro::Task<void> remembering = rememberPreview(*preview);
            co_await std::move(remembering);
        } catch (...) {
            appLogger().warning(QStringLiteral("[ClipboardPreview] failed to remember preview"),
                                caughtErrorText(std::current_exception()));
        }
    };
    QCoro::connect(settle(m_memory, key, link, lookup, m_rememberUrl, m_rememberPreview), m_context.get(), [] {});
    return relayFor(lookup, link, m_context.get());
}

} // namespace tarvo

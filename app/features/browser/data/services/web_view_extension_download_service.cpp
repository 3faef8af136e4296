/*
 * Answers a web page's request for the list of media that can be downloaded from it. handle checks
 * the message, its bridge token, id and type, then platformCatalog makes sure that the named page
 * is the one open in the browser and takes the TikTok or the Facebook path. Each path asks the
 * sources bound in m_sources and turns their items into one JSON shape. The steps refuse by
 * throwing: the text of a FormatException becomes the code the page receives, and handle turns
 * other failures into one general code.
 */
#include "features/browser/data/services/web_view_extension_download_service.h"

#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "core/utils/url_normalizer.h"
#include "core/utils/url_parsing.h"
#include "features/browser/domain/entities/browser_download_target.h"
#include "features/browser/data/services/tiktok_embed_fallback_resolver.h"
#include "features/downloads/domain/entities/tiktok_exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

namespace tarvo {

namespace {

const QString kCatalogTikTokDomain = QStringLiteral("tiktok.com");
const QString kCatalogFacebookDomain = QStringLiteral("facebook.com");
const QString kCatalogType = QStringLiteral("resolve-platform-catalog");

// Shared by platformCatalog, which supports no other TikTok pages, and canonicalBoundPageUri,
// which drops image_index on these paths alone. Video and photo posts both match, with an id of 5
// to 32 digits.
const QRegularExpression& tiktokPostPath()
{
    static const QRegularExpression pattern(QStringLiteral("^/@[^/]+/(?:video|photo)/\\d{5,32}/?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// A reply's failure: the code is what the page is told.
[[noreturn]] void refuseCatalog(const QString& code) { throw FormatException(code); }

// The id is a JSON value because a request can fail before its id was read; the reply then carries
// an empty text.
QJsonObject failureReply(const QJsonValue& requestId, const QString& code)
{
    QJsonObject reply;
    reply.insert(QStringLiteral("requestId"), requestId);
    reply.insert(QStringLiteral("ok"), false);
    reply.insert(QStringLiteral("error"), code);
    return reply;
}

QJsonObject successReply(const QString& requestId, const QJsonObject& value)
{
    QJsonObject reply;
    reply.insert(QStringLiteral("requestId"), requestId);
    reply.insert(QStringLiteral("ok"), true);
    reply.insert(QStringLiteral("value"), value);
    return reply;
}

// A missing text becomes JSON null, so the key is present in the reply either way.
QJsonValue optionalText(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null); }

// Expects the extension in lower case, as its caller passes it. An unknown extension gives an
// empty text, and the item is then left out of the catalog.
QString catalogExtensionSet(const QString& extension)
{
    static const QSet<QString> images{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("bmp"),
                                      QStringLiteral("tiff"), QStringLiteral("avif"), QStringLiteral("heic")};
    static const QSet<QString> videos{QStringLiteral("mp4"), QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("mov"),
                                      QStringLiteral("avi")};
    static const QSet<QString> audio{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("opus"),
                                     QStringLiteral("ogg"), QStringLiteral("wav"), QStringLiteral("flac")};
    if (images.contains(extension))
        return QStringLiteral("image");
    if (videos.contains(extension))
        return QStringLiteral("video");
    if (audio.contains(extension))
        return QStringLiteral("audio");
    return {};
}

// Both platforms answer in this shape, and both lists are present even when one is empty.
QJsonObject catalogValue(const QString& platform, const std::optional<QString>& title, const std::optional<QString>& thumbnail,
                         const QJsonArray& sources, const QJsonArray& images)
{
    QJsonObject value;
    value.insert(QStringLiteral("type"), QStringLiteral("PlatformCatalog"));
    value.insert(QStringLiteral("platform"), platform);
    value.insert(QStringLiteral("title"), optionalText(title));
    value.insert(QStringLiteral("thumbnail"), optionalText(thumbnail));
    value.insert(QStringLiteral("sources"), sources);
    value.insert(QStringLiteral("images"), images);
    return value;
}

} // namespace

WebViewExtensionDownloadService::WebViewExtensionDownloadService(WebViewCatalogSources sources) : m_sources(std::move(sources)) {}

QString WebViewExtensionDownloadService::resultScript(const QJsonObject& reply)
{
    return BrowserDownloadTarget::resultScript(reply);
}

QCoro::Task<QJsonObject> WebViewExtensionDownloadService::handle(QJsonValue message, std::optional<QString> activePageUrl,
                                                                 std::optional<QString> bridgeToken,
                                                                 std::optional<QString> proofOfOriginToken)
{
    Q_UNUSED(proofOfOriginToken)
    QJsonValue requestId = QString();
    // Declared outside the try block, like the request id, so that the log line and the reply can
    // still use what was read before the failure.
    std::optional<QString> type;
    std::exception_ptr failure;
    try {
        // The message may be an object or a text holding one. Text that does not parse, or parses
        // to something else such as a list, becomes null and is refused just below.
        if (message.isString()) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(message.toString().toUtf8(), &error);
            message = error.error == QJsonParseError::NoError && document.isObject() ? QJsonValue(document.object()) : QJsonValue();
        }
        if (!message.isObject())
            refuseCatalog(QStringLiteral("request_invalid"));
        const QJsonObject request = message.toObject();
        // Checked before the id is read, so a reply to a wrong token carries an empty id. When the
        // service was given no token, every request is refused here.
        if (!bridgeToken || request.value(QStringLiteral("bridgeToken")) != QJsonValue(*bridgeToken))
            refuseCatalog(QStringLiteral("bridge_token_invalid"));
        const QJsonValue id = request.value(QStringLiteral("requestId"));
        const QJsonValue kind = request.value(QStringLiteral("type"));
        // A text id is answered with, even when the type beside it is not a text.
        if (id.isString())
            requestId = id;
        // Missing fields pass this test and get their own codes below; only a present field of the
        // wrong kind fails here. As this is no FormatException, the page sees the general code
        // in_app_handoff_failed.
        if ((!id.isUndefined() && !id.isString()) || (!kind.isUndefined() && !kind.isString()))
            throw StateError(QStringLiteral("request fields are not texts"));
        if (kind.isString())
            type = kind.toString();
        // Tests for 36 hex digits or hyphens in any arrangement. A text id that fails is still
        // sent back, because it was stored above.
        static const QRegularExpression idPattern(QStringLiteral("^[a-f0-9-]{36}$"), QRegularExpression::CaseInsensitiveOption);
        if (!id.isString() || !idPattern.match(id.toString()).hasMatch())
            refuseCatalog(QStringLiteral("request_id_invalid"));
        const QJsonValue payload = request.value(QStringLiteral("payload"));
        // An unset type compares unequal to the expected one, so a missing type is refused here
        // too.
        if (!payload.isObject() || type != kCatalogType)
            refuseCatalog(QStringLiteral("request_type_invalid"));
        QCoro::Task<QJsonObject> resolving = platformCatalog(id.toString(), payload.toObject(), activePageUrl);
        QJsonObject reply = co_await resolving;
        co_return reply;
    } catch (...) {
        // Kept for use after the handler, where it is examined twice: once for the log and once
        // for the code sent to the page.
        failure = std::current_exception();
    }
    const QString detail = safeErrorDetail(failure);
    // The type is set only after the token and field checks, so an earlier failure is logged with
    // type unknown.
    if (type == kCatalogType)
        appLogger().warning(QStringLiteral("Platform catalog failed {") + detail + QLatin1Char('}'));
    else
        appLogger().warning(QStringLiteral("WebView download handoff failed {type: ") + type.value_or(QStringLiteral("unknown")) +
                            QStringLiteral(", code: ") + detail + QLatin1Char('}'));
    // Stays in place unless the failure is a FormatException. Details of other failures go to the
    // log and not to the page.
    QString code = QStringLiteral("in_app_handoff_failed");
    try {
        std::rethrow_exception(failure);
    } catch (const FormatException& refused) {
        code = refused.message();
    } catch (...) {
    }
    co_return failureReply(requestId, code);
}

QCoro::Task<QJsonObject> WebViewExtensionDownloadService::platformCatalog(QString requestId, QJsonObject payload,
                                                                          std::optional<QString> activePageUrl)
{
    // The payload must hold pageUrl and nothing else; one extra field is enough for a refusal.
    if (payload.size() != 1 || !payload.value(QStringLiteral("pageUrl")).isString())
        refuseCatalog(QStringLiteral("platform_catalog_request_invalid"));
    const QString requested = payload.value(QStringLiteral("pageUrl")).toString();
    const QUrl page(requested, QUrl::TolerantMode);
    // The page names its own address, so it is compared with the one the browser has open. Without
    // an open page there is nothing to compare with, and the request is refused.
    if (!page.isValid() || page.scheme().toLower() != u"https" || !page.userInfo().isEmpty() || !activePageUrl ||
        !sameBoundPage(*activePageUrl, page.toString()))
        refuseCatalog(QStringLiteral("request_page_mismatch"));
    const QString host = page.host().toLower();
    const bool tiktok = url::hostMatchesDomain(host, kCatalogTikTokDomain);
    const bool facebook = url::hostMatchesDomain(host, kCatalogFacebookDomain);
    if (!tiktok && !facebook)
        refuseCatalog(QStringLiteral("request_page_mismatch"));
    // On a TikTok post this drops image_index, so each picture of one photo post asks the source
    // for the same address.
    const QUrl canonical = canonicalBoundPageUri(page.toString()).value_or(page);
    if (facebook) {
        QCoro::Task<QJsonObject> resolving = resolveFacebookCatalog(canonical, requestId);
        QJsonObject reply = co_await resolving;
        co_return reply;
    }
    if (!tiktokPostPath().match(canonical.path()).hasMatch())
        refuseCatalog(QStringLiteral("platform_catalog_page_unsupported"));
    QCoro::Task<GalleryDlInfo> resolving = resolveTikTokCatalog(canonical.toString());
    const GalleryDlInfo info = co_await resolving;

    // The last part of the path ties the pictures of one post together: /@user/photo/12345 gives
    // the group 12345.
    const QStringList segments = page.path().split(QLatin1Char('/'));
    const QString groupId = segments.size() > 1 ? segments.last() : QString();
    QJsonArray images;
    QJsonArray sources;
    int videos = 0;
    // The limit is applied before sorting by kind, so items that are skipped below count towards
    // it as well.
    for (const GalleryDlItem& item : info.items.mid(0, kMaxCatalogItems)) {
        const QString extension = item.extension.toLower();
        const QString set = catalogExtensionSet(extension);
        if (set == u"image") {
            QJsonObject image;
            image.insert(QStringLiteral("url"), item.url);
            image.insert(QStringLiteral("extension"), extension);
            // The extension serves as the subtype, as in png to image/png; jpg is the exception,
            // since its registered type is image/jpeg.
            image.insert(QStringLiteral("mimeType"), extension == u"jpg" ? QStringLiteral("image/jpeg") : QStringLiteral("image/") + extension);
            // Counts the pictures accepted so far and not the item's own index. The first picture
            // has index 0 and the label "Image 1", even if a video came before it.
            image.insert(QStringLiteral("index"), images.size());
            image.insert(QStringLiteral("label"), QStringLiteral("Image ") + QString::number(images.size() + 1));
            image.insert(QStringLiteral("groupId"), groupId);
            if (item.width)
                image.insert(QStringLiteral("width"), *item.width);
            if (item.height)
                image.insert(QStringLiteral("height"), *item.height);
            images.append(image);
            continue;
        }
        if (set.isEmpty())
            continue;
        const bool video = set == u"video";
        videos += video ? 1 : 0;
        QJsonObject source;
        source.insert(QStringLiteral("url"), item.url);
        source.insert(QStringLiteral("recipeKind"), QStringLiteral("direct"));
        // Uses the source's own item number, so the single item of the embed fallback, with index
        // 1, becomes tiktok-direct-1.
        source.insert(QStringLiteral("formatId"), QStringLiteral("tiktok-direct-") + QString::number(item.index));
        const QString label = item.label.value_or(QString()).trimmed();
        // A label of nothing but spaces counts as missing and is replaced by a standard name for
        // the kind.
        source.insert(QStringLiteral("label"),
                      !label.isEmpty() ? label : video ? QStringLiteral("TikTok video") : QStringLiteral("Original audio"));
        source.insert(QStringLiteral("mimeType"), video                 ? QStringLiteral("video/mp4")
                                                  : extension == u"mp3" ? QStringLiteral("audio/mpeg")
                                                                        : QStringLiteral("audio/mp4"));
        source.insert(QStringLiteral("hasVideo"), video);
        source.insert(QStringLiteral("hasAudio"), true);
        // JSON numbers are doubles, which hold whole byte counts exactly up to 2^53.
        if (item.filesize)
            source.insert(QStringLiteral("sizeBytes"), double(*item.filesize));
        if (item.width)
            source.insert(QStringLiteral("width"), *item.width);
        if (item.height)
            source.insert(QStringLiteral("height"), *item.height);
        if (item.filename)
            source.insert(QStringLiteral("suggestedFilename"), *item.filename);
        QJsonObject headers;
        // The reply goes to the page, so a cookie header is held back however its name is cased.
        // Others, such as User-Agent, are passed on.
        for (const auto& [name, value] : item.httpHeaders)
            if (name.compare(u"cookie", Qt::CaseInsensitive) != 0)
                headers.insert(name, value);
        if (!headers.isEmpty())
            source.insert(QStringLiteral("headers"), headers);
        if (!video)
            source.insert(QStringLiteral("isOriginalAudio"), true);
        sources.append(source);
    }
    // Pictures or audio alone are enough here, unlike on the Facebook path, which needs a video.
    if (images.isEmpty() && sources.isEmpty())
        refuseCatalog(QStringLiteral("platform_catalog_empty"));
    // Audio is what remains of the sources after the videos: 3 sources with 2 videos are logged as
    // audio: 1.
    appLogger().info(QStringLiteral("TikTok platform catalog resolved {videos: %1, audio: %2, images: %3}")
                         .arg(videos)
                         .arg(sources.size() - videos)
                         .arg(images.size()));
    co_return successReply(requestId, catalogValue(QStringLiteral("tiktok"), info.title, info.thumbnail, sources, images));
}

// Tries the catalogue first and the embed page only after it fails. A source that is not bound
// counts as a failure of that source, so the fallback still gets its turn when the catalogue is
// missing.
QCoro::Task<GalleryDlInfo> WebViewExtensionDownloadService::resolveTikTokCatalog(QString url)
{
    std::exception_ptr primaryFailure;
    try {
        if (!m_sources.tiktokCatalog)
            throw StateError(QStringLiteral("TikTok catalogue not bound"));
        QCoro::Task<GalleryDlInfo> primary = m_sources.tiktokCatalog(url);
        GalleryDlInfo info = co_await primary;
        co_return info;
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the failure is stored and the
        // fallback runs after the block.
        primaryFailure = std::current_exception();
    }
    const QString primaryDetail = safeErrorDetail(primaryFailure);
    appLogger().warning(QStringLiteral("TikTok primary catalog unavailable {reason: ") + primaryDetail + QLatin1Char('}'));
    std::exception_ptr embedFailure;
    try {
        if (!m_sources.tiktokEmbedFallback)
            throw StateError(QStringLiteral("TikTok embed fallback not bound"));
        QCoro::Task<GalleryDlInfo> fallback = m_sources.tiktokEmbedFallback(url);
        GalleryDlInfo info = co_await fallback;
        appLogger().info(QStringLiteral("TikTok embed fallback catalog resolved"));
        co_return info;
    } catch (...) {
        embedFailure = std::current_exception();
    }
    // Both reasons go into one text; with neither source bound it reads primary=StateError,
    // embed=StateError.
    throw TikTokCatalogException(QStringLiteral("primary=") + primaryDetail + QStringLiteral(", embed=") + safeErrorDetail(embedFailure));
}

QCoro::Task<QJsonObject> WebViewExtensionDownloadService::resolveFacebookCatalog(QUrl page, QString requestId)
{
    // Accepts paths such as /reel/123, /watch, /name/videos/123, /share/r/abc and /share/v/abc,
    // each with or without a closing slash.
    static const QRegularExpression pathPattern(QStringLiteral("^/(?:reel/\\d+|watch/?|[^/]+/videos/\\d+|share/[rv]/[^/]+)/?$"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QString path = page.path();
    if (!pathPattern.match(path).hasMatch())
        refuseCatalog(QStringLiteral("platform_catalog_page_unsupported"));
    // A watch path does not name its video, so the query must do it: v has to be present and
    // consist of 5 to 32 digits.
    if (path.toLower().startsWith(u"/watch")) {
        static const QRegularExpression videoId(QStringLiteral("^\\d{5,32}$"));
        const QUrlQuery query(page);
        if (!query.hasQueryItem(QStringLiteral("v")) || !videoId.match(query.queryItemValue(QStringLiteral("v"))).hasMatch())
            refuseCatalog(QStringLiteral("platform_catalog_page_unsupported"));
    }
    // Tested after the page checks, so an unsupported page gets its own code even when the source
    // is missing.
    if (!m_sources.ytDlpInfo)
        throw StateError(QStringLiteral("yt-dlp not bound"));
    const QString pageText = page.toString();
    QCoro::Task<YtDlpVideoInfo> extracting = m_sources.ytDlpInfo(pageText);
    const YtDlpVideoInfo info = co_await extracting;

    // Allows 1 to 80 characters and demands a letter or digit first, so an id can't begin with a
    // hyphen or a dot.
    static const QRegularExpression formatIdPattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,79}$"));
    QJsonArray sources;
    int videos = 0;
    for (const YtDlpFormat& format : info.formats) {
        const QString id = format.formatId.trimmed();
        const QString extension = format.ext.toLower();
        if (!formatIdPattern.match(id).hasMatch() || (extension != u"mp4" && extension != u"m4a" && extension != u"webm"))
            continue;
        // Each flag is the opposite of the other kind being the only one. A format that reports
        // both audio-only and video-only has neither track to offer and is skipped.
        const bool hasVideo = !format.isAudioOnly();
        const bool hasAudio = !format.isVideoOnly();
        if (!hasVideo && !hasAudio)
            continue;
        // An unknown height counts as 0 and so gets the SD prefix, with the format's own quality
        // label in place of a number. A height of 1080 gives "HD - 1080p" and 480 gives "SD -
        // 480p".
        const int height = format.height.value_or(0);
        const QString prefix = !hasVideo ? QStringLiteral("Audio") : height < 720 ? QStringLiteral("SD") : QStringLiteral("HD");
        const QString quality = !hasVideo || height <= 0 ? format.qualityLabel() : QString::number(height) + QLatin1Char('p');
        const bool webm = extension == u"webm";
        QJsonObject source;
        // Each source carries the page's address and not that of the media; the formatId next to
        // it tells the sources apart.
        source.insert(QStringLiteral("url"), pageText);
        source.insert(QStringLiteral("recipeKind"), QStringLiteral("ytdlp"));
        source.insert(QStringLiteral("formatId"), id);
        source.insert(QStringLiteral("label"), prefix + QStringLiteral(" - ") + quality);
        source.insert(QStringLiteral("mimeType"), hasVideo ? (webm ? QStringLiteral("video/webm") : QStringLiteral("video/mp4"))
                                                           : (webm ? QStringLiteral("audio/webm") : QStringLiteral("audio/mp4")));
        source.insert(QStringLiteral("hasVideo"), hasVideo);
        source.insert(QStringLiteral("hasAudio"), hasAudio);
        if (format.width)
            source.insert(QStringLiteral("width"), *format.width);
        if (format.height)
            source.insert(QStringLiteral("height"), *format.height);
        if (format.fps)
            source.insert(QStringLiteral("fps"), *format.fps);
        if (format.filesize)
            source.insert(QStringLiteral("sizeBytes"), double(*format.filesize));
        if (format.vcodec)
            source.insert(QStringLiteral("videoCodec"), *format.vcodec);
        if (format.acodec)
            source.insert(QStringLiteral("audioCodec"), *format.acodec);
        // Optional values like this one are left out when unknown, not sent as null or 0, so a
        // reader must test for the key.
        if (format.abr)
            source.insert(QStringLiteral("audioBitrateKbps"), *format.abr);
        // Set on sources without video only, where the format id also serves as the id of the
        // audio track.
        if (!hasVideo)
            source.insert(QStringLiteral("audioTrackId"), id);
        videos += hasVideo ? 1 : 0;
        sources.append(source);
    }
    // Audio formats alone do not make a catalog here; at least one source must have video.
    if (videos == 0)
        refuseCatalog(QStringLiteral("platform_catalog_empty"));
    appLogger().info(QStringLiteral("Facebook platform catalog resolved {video: %1, audio: %2}").arg(videos).arg(sources.size() - videos));
    co_return successReply(requestId, catalogValue(QStringLiteral("facebook"), info.title, info.thumbnail, sources, QJsonArray()));
}

// Gives nothing only when the address can't be parsed. Addresses that are not TikTok posts, or
// that have no image_index, come back as parsed with query and fragment untouched.
std::optional<QUrl> WebViewExtensionDownloadService::canonicalBoundPageUri(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return std::nullopt;
    const QUrlQuery query(parsed);
    if (!url::hostMatchesDomain(parsed.host().toLower(), kCatalogTikTokDomain) || !tiktokPostPath().match(parsed.path()).hasMatch() ||
        !query.hasQueryItem(QStringLiteral("image_index")))
        return parsed;
    // The other parameters keep their order: image_index=2&lang=en becomes lang=en.
    QUrlQuery kept;
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
        if (name != u"image_index")
            kept.addQueryItem(name, value);
    QUrl canonical = parsed.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    // When image_index was the only parameter no query is set, which avoids a bare question mark
    // that could upset the comparison in sameBoundPage.
    if (!kept.isEmpty())
        canonical.setQuery(kept);
    return canonical;
}

// Compares the addresses as they are first, then again without image_index. Two pictures of one
// photo post therefore count as the same page, while an address that can't be parsed fails the
// second comparison.
bool WebViewExtensionDownloadService::sameBoundPage(const QString& a, const QString& b)
{
    if (UrlNormalizer::same(a, b))
        return true;
    const std::optional<QUrl> first = canonicalBoundPageUri(a);
    const std::optional<QUrl> second = canonicalBoundPageUri(b);
    return first && second && UrlNormalizer::same(first->toString(), second->toString());
}

// Reduces a failure to a short text for the log. Three exception types give their message and the
// others just a name, so the wording of an unexpected error is not logged. Handlers are tried from
// top to bottom, so the one for the general Exception has to stay below the specific ones.
QString WebViewExtensionDownloadService::safeErrorDetail(std::exception_ptr failure)
{
    QString detail = QStringLiteral("Exception");
    try {
        // A null pointer must not be rethrown; the detail then stays "Exception".
        if (failure)
            std::rethrow_exception(failure);
    } catch (const FormatException& e) {
        detail = e.message();
    } catch (const TikTokCatalogException& e) {
        detail = e.message();
    } catch (const TikTokEmbedFallbackException& e) {
        detail = e.message();
    } catch (const TimeoutException&) {
        detail = QStringLiteral("TimeoutException");
    } catch (const StateError&) {
        detail = QStringLiteral("StateError");
    } catch (const Exception&) {
        detail = QStringLiteral("Exception");
    } catch (...) {
    }
    // Cut to 240 characters at most: 237 of the text and three dots.
    return detail.size() > 240 ? detail.left(237) + QStringLiteral("...") : detail;
}

} // namespace tarvo

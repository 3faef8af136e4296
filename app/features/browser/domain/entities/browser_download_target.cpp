/*
 * Vets what a page sends when it asks for download options, and builds the script that carries the
 * answer back. fromMessage runs its checks in a fixed order, from size and sender to request id,
 * page and media, and the first failure throws with its own code. URLs from the payload go through
 * one normalising helper, so the target holds http or https addresses without fragments. The two
 * page tests decide whether a media page or the current page can stand in for a media file.
 */
#include "features/browser/domain/entities/browser_download_target.h"

#include "core/utils/platform_detector.h"
#include "core/utils/url_normalizer.h"
#include "features/browser/domain/video_url_detector.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <QStringList>
#include <QUrl>

namespace tarvo {

namespace {

// None covers every refusal: not text, over 8192 UTF-16 units, not strictly valid, another scheme,
// no host, or a user name or password in the address. Callers treat a refused value just like an
// absent one.
std::optional<QString> targetHttpUrl(const QJsonValue& value)
{
    if (!value.isString() || value.toString().size() > 8192)
        return std::nullopt;
    const QUrl parsed(value.toString(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != u"http" && scheme != u"https") || parsed.host().isEmpty() || !parsed.userInfo().isEmpty())
        return std::nullopt;
    // Dropping the fragment lets addresses that differ only after "#" compare equal later on.
    return parsed.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

std::optional<QString> targetText(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString trimmed = value.toString().trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The cut comes after trimming, so leading blanks do not use up the 512 units.
    return trimmed.left(512);
}

} // namespace

std::pair<QString, BrowserDownloadTarget> BrowserDownloadTarget::fromMessage(const QJsonValue& message,
                                                                            const std::optional<QString>& bridgeToken,
                                                                            const QString& currentPageUrl)
{
    // A message that is neither object nor array serialises to empty text, so it passes the size
    // check and is refused as request_invalid below.
    const QString text = QString::fromUtf8(message.isObject() ? QJsonDocument(message.toObject()).toJson(QJsonDocument::Compact)
                                                              : QJsonDocument::fromVariant(message.toVariant()).toJson(QJsonDocument::Compact));
    if (text.size() > 32768)
        throw BrowserDownloadRequestError(QStringLiteral("request_size_invalid"));
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    if (!message.isObject() || object.value(QStringLiteral("type")) != QJsonValue(QStringLiteral("open-download-options")))
        throw BrowserDownloadRequestError(QStringLiteral("request_invalid"));
    // Without an expected token no message can pass. This refusal alone is marked untrustedSender,
    // which is how the caller tells it from a mistake by the page.
    if (!bridgeToken || object.value(QStringLiteral("bridgeToken")) != QJsonValue(*bridgeToken))
        throw BrowserDownloadRequestError(QStringLiteral("request_invalid"), BrowserDownloadRequestError::Origin::untrustedSender);
    static const QRegularExpression requestId(QStringLiteral("^[a-f0-9-]{36}$"), QRegularExpression::CaseInsensitiveOption);
    const QJsonValue id = object.value(QStringLiteral("requestId"));
    if (!id.isString() || !requestId.match(id.toString()).hasMatch())
        throw BrowserDownloadRequestError(QStringLiteral("request_id_invalid"));
    const QJsonValue payloadValue = object.value(QStringLiteral("payload"));
    if (!payloadValue.isObject())
        throw BrowserDownloadRequestError(QStringLiteral("request_invalid"));
    const QJsonObject payload = payloadValue.toObject();
    const std::optional<QString> pageUrl = targetHttpUrl(payload.value(QStringLiteral("pageUrl")));
    // The page named in the payload must still be the one on show, so a request left over from an
    // earlier page is refused after navigation.
    if (!pageUrl || !UrlNormalizer::same(*pageUrl, currentPageUrl))
        throw BrowserDownloadRequestError(QStringLiteral("request_page_mismatch"));
    const std::optional<QString> mediaPageUrl = targetHttpUrl(payload.value(QStringLiteral("mediaPageUrl")));
    const std::optional<QString> sourceUrl = targetHttpUrl(payload.value(QStringLiteral("sourceUrl")));
    // A media page wins only when it is a content page; otherwise the source address is used,
    // which may itself be none.
    const std::optional<QString> chosen = mediaPageUrl && isContentPage(*mediaPageUrl) ? mediaPageUrl : sourceUrl;
    BrowserDownloadTarget target;
    target.pageUrl = *pageUrl;
    target.title = targetText(payload.value(QStringLiteral("title")));
    target.thumbnailUrl = targetHttpUrl(payload.value(QStringLiteral("thumbnail")));
    if (!chosen) {
        // With nothing chosen, the page itself becomes the target, but only on an unknown platform
        // and only if it looks like a single article.
        if (PlatformDetector::detectPlatform(*pageUrl) != VideoPlatform::unknown || !isSpecificArticlePage(*pageUrl))
            throw BrowserDownloadRequestError(QStringLiteral("selected_media_unavailable"));
        target.url = *pageUrl;
        return {id.toString(), target};
    }
    target.url = *chosen;
    // Compared by value, not by which branch was taken: a source address equal to the media page
    // address is not direct media, and a missing media page counts as different.
    target.isDirectMedia = *chosen != mediaPageUrl;
    return {id.toString(), target};
}

QString BrowserDownloadTarget::resultScript(const QJsonObject& answer)
{
    const QString detail = QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    // QJsonDocument holds only an object or array at the top, so the text is wrapped in a
    // one-element array and the brackets are cut off. What remains is a quoted, escaped string
    // literal: the page receives detail as JSON text and has to parse it.
    const QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{detail}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    return QStringLiteral("document.dispatchEvent(new CustomEvent('__tarvo_inapp_download_result', {detail: %1}));").arg(literal);
}

bool BrowserDownloadTarget::isContentPage(const QString& url) { return VideoUrlDetector::detect(url).isMediaPage; }

bool BrowserDownloadTarget::isSpecificArticlePage(const QString& url)
{
    const QUrl parsed(url);
    const QString path = parsed.isValid() ? parsed.path().toLower() : QString();
    if (path.endsWith(u".html") || path.endsWith(u".htm"))
        return true;
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    // Empty parts are skipped, so a trailing slash does not matter. "/news/a-long-headline-slug"
    // ends in exactly 20 characters and passes; "/news/today" does not.
    return !segments.isEmpty() && segments.last().size() >= 20;
}

} // namespace tarvo

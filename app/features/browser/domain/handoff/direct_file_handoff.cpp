#include "features/browser/domain/handoff/direct_file_handoff.h"

#include "core/errors/general_errors.h"
#include "core/utils/file_utils.h"
#include "core/utils/url_parsing.h"
#include "features/downloads/domain/repositories/browser_direct_request_vault.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QUrl>

#include <cmath>

namespace tarvo {

bool DirectFileHandoff::isSafeDirectUrl(const QString& url)
{
    return url::isCredentialFreeWebAddress(QUrl(url, QUrl::StrictMode));
}

QString DirectFileHandoff::filenameForPayload(const QJsonObject& request)
{
    QString name = request.value(QStringLiteral("filename")).toString().trimmed();
    if (name.isEmpty())
        name = request.value(QStringLiteral("title")).toString().trimmed();
    if (name.isEmpty() || QFileInfo(name).suffix().isEmpty()) {
        const QUrl url(request.value(QStringLiteral("url")).toString().trimmed());
        if (url.isValid()) {
            const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (!segments.isEmpty())
                name = segments.last();
        }
    }
    // The shared sanitiser names an empty text "download"; a browser file's fallback is its own.
    const QString clean = name.trimmed().isEmpty() ? QString() : FileUtils::sanitizeFilename(name);
    return clean.isEmpty() ? QStringLiteral("browser_download") : clean;
}

std::optional<MediaType> DirectFileHandoff::mediaTypeForFilename(const QString& name)
{
    static const QStringList images{"jpg", "jpeg", "png", "webp", "avif", "gif", "tif", "tiff"};
    static const QStringList subtitles{"srt", "vtt", "ass", "ssa", "ttml", "dfxp", "sub"};
    static const QStringList audio{"mp3", "m4a", "aac", "ac3", "aif", "aiff", "ogg", "oga",
                                   "opus", "ra", "wav", "weba", "wma", "flac"};
    static const QStringList video{"mp4", "3g2", "3gp", "3gpp", "asf",  "webm", "mkv", "mov", "avi",
                                   "divx", "f4v", "flv", "m2ts", "m4v", "mpeg", "mpg", "mts", "ogv",
                                   "qt",  "rm",  "rmvb", "ts",  "vob",  "wmv"};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    const QString extension = name.mid(dot + 1).toLower();
    if (images.contains(extension))
        return MediaType::image;
    if (subtitles.contains(extension))
        return MediaType::subtitle;
    if (audio.contains(extension))
        return MediaType::audio;
    if (video.contains(extension))
        return MediaType::video;
    return std::nullopt;
}

std::optional<QString> DirectFileHandoff::cookieHeaderForUrl(const QJsonValue& cookies, const QString& url,
                                                             qint64 nowSeconds)
{
    const QUrl parsed(url);
    if (!cookies.isArray() || cookies.toArray().isEmpty() || parsed.host().isEmpty())
        return std::nullopt;
    const QString host = parsed.host().toLower();
    const QString path = parsed.path().isEmpty() ? QStringLiteral("/") : parsed.path();
    const bool https = parsed.scheme().toLower() == QLatin1String("https");
    const auto textOf = [](const QJsonValue& v) {
        if (v.isString())
            return v.toString();
        if (v.isBool())
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        if (v.isDouble())
            return QString::number(v.toDouble(), 'g', 17);
        return QString();
    };
    QStringList pairs;
    for (const QJsonValue& element : cookies.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject cookie = element.toObject();
        const QString name = textOf(cookie.value(QStringLiteral("name")));
        const QString value = textOf(cookie.value(QStringLiteral("value")));
        const QString domain = textOf(cookie.value(QStringLiteral("domain"))).trimmed().toLower();
        QString bare = domain;
        while (bare.startsWith(QLatin1Char('.')))
            bare.remove(0, 1);
        const bool hostOnly = !domain.startsWith(QLatin1Char('.'));
        const QString cookiePath =
            cookie.contains(QStringLiteral("path")) ? textOf(cookie.value(QStringLiteral("path"))) : QStringLiteral("/");
        static const QString nameForbidden = QStringLiteral("\r\n;=");
        static const QString valueForbidden = QStringLiteral("\r\n;");
        const auto holdsAny = [](const QString& text, const QString& chars) {
            for (const QChar c : chars)
                if (text.contains(c))
                    return true;
            return text.contains(QChar(0));
        };
        if (name.isEmpty() || holdsAny(name, nameForbidden) || holdsAny(value, valueForbidden) || bare.isEmpty())
            continue;
        if (hostOnly ? host != bare : !(host == bare || host.endsWith(QLatin1Char('.') + bare)))
            continue;
        const bool pathMatch = cookiePath == QLatin1String("/") || cookiePath == path
                               || (path.startsWith(cookiePath)
                                   && (cookiePath.endsWith(QLatin1Char('/')) || path.at(cookiePath.size()) == QLatin1Char('/')));
        if (!pathMatch || !cookiePath.startsWith(QLatin1Char('/')))
            continue;
        if (cookie.value(QStringLiteral("secure")) == QJsonValue(true) && !https)
            continue;
        const QJsonValue expiry = cookie.value(QStringLiteral("expirationDate"));
        if (expiry.isDouble() && expiry.toDouble() > 0 && nowSeconds >= qint64(std::trunc(expiry.toDouble())))
            continue;
        pairs.append(name + QLatin1Char('=') + value);
    }
    if (pairs.isEmpty())
        return std::nullopt;
    return pairs.join(QStringLiteral("; "));
}

std::optional<QString> DirectFileHandoff::sensitiveRequestBody(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue body = object.value(QStringLiteral("bodyBase64"));
    if (!value.isObject() || object.size() != 2 || object.value(QStringLiteral("method")) != QJsonValue(QStringLiteral("POST"))
        || !body.isString() || !BrowserDirectRequestVault::sanitizePostBodyBase64(body.toString()))
        throw FormatException(QStringLiteral("sensitive_request_invalid"));
    return body.toString();
}

} // namespace tarvo

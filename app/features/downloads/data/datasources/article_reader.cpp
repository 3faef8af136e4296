#include "features/downloads/data/datasources/article_reader.h"

#include "core/network/bounded_reply_reader.h"
#include "core/network/proxy_configuration.h"
#include "core/utils/ordered_json.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <cmath>

namespace tarvo {

namespace {

constexpr qint64 kMaxBodyBytes = 1048576;
constexpr std::chrono::milliseconds kBudget{10000};
constexpr int kMaxCandidates = 32;
constexpr int kMaxNodes = 4096;
constexpr int kMaxDepth = 24;
const char* kUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/140.0.0.0 Safari/537.36";

class UnresolvableReference : public std::exception {
public:
    const char* what() const noexcept override { return "unresolvable reference"; }
};

std::optional<QString> attribute(const QString& tag, const QString& name)
{
    const QRegularExpression pattern(QRegularExpression::escape(name) + QStringLiteral("\\s*=\\s*[\"']([^\"']+)[\"']"),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(tag);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

QString resolveOrThrow(const QUrl& base, const QString& reference)
{
    const QUrl parsed(reference, QUrl::StrictMode);
    if (!parsed.isValid())
        throw UnresolvableReference();
    return base.resolved(parsed).toString();
}

std::optional<QString> webUrl(const QUrl& base, const QString& reference)
{
    const QUrl parsed(reference, QUrl::StrictMode);
    if (!parsed.isValid())
        throw UnresolvableReference();
    const QUrl resolved = base.resolved(parsed);
    const QString scheme = resolved.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || resolved.host().isEmpty())
        return std::nullopt;
    return resolved.toString();
}

std::optional<QString> firstString(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            if (auto found = firstString(element))
                return found;
        return std::nullopt;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (const char* key : {"url", "contentUrl", "@id"})
            if (auto found = firstString(object.value(QLatin1String(key))))
                return found;
    }
    return std::nullopt;
}

bool isVideoObject(const QJsonValue& type)
{
    if (type.isArray()) {
        for (const QJsonValue& element : type.toArray())
            if (isVideoObject(element))
                return true;
        return false;
    }
    if (!type.isString())
        return false;
    const QString text = type.toString().trimmed().toLower();
    return text == QLatin1String("videoobject") || text.endsWith(QLatin1String("/videoobject"))
        || text.endsWith(QLatin1String("#videoobject"));
}

std::optional<QString> trimmedOrNone(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

struct StructuredWalk {
    const QUrl& page;
    QList<StructuredArticleMediaCandidate> candidates;
    QSet<QString> seen;
    int nodes = 0;

    bool full() const { return candidates.size() >= kMaxCandidates; }

    // `ordered` is the same node read with its members in the order the page wrote them
    // (QJsonObject sorts its keys); the members are walked in that order when it is at hand.
    void walk(const QJsonValue& node, const OrderedJson* ordered, int depth)
    {
        if (depth > kMaxDepth || nodes >= kMaxNodes || full())
            return;
        ++nodes;
        if (node.isArray()) {
            const QJsonArray elements = node.toArray();
            const bool parallel = ordered && ordered->isArray() && ordered->size() == elements.size();
            for (int i = 0; i < elements.size(); ++i) {
                if (full())
                    return;
                walk(elements.at(i), parallel ? &ordered->at(i) : nullptr, depth + 1);
            }
            return;
        }
        if (!node.isObject())
            return;
        const QJsonObject object = node.toObject();
        if (isVideoObject(object.value(QLatin1String("@type")))) {
            if (const std::optional<QString> content = trimmedOrNone(firstString(object.value(QLatin1String("contentUrl"))))) {
                const std::optional<QString> url = webUrl(page, *content);
                if (url && !seen.contains(*url)) {
                    seen.insert(*url);
                    StructuredArticleMediaCandidate candidate;
                    candidate.url = *url;
                    candidate.title = trimmedOrNone(firstString(object.value(QLatin1String("name"))));
                    candidate.description = trimmedOrNone(firstString(object.value(QLatin1String("description"))));
                    if (const auto thumbnail = trimmedOrNone(firstString(object.value(QLatin1String("thumbnailUrl")))))
                        candidate.thumbnailUrl = webUrl(page, *thumbnail);
                    if (const auto duration = firstString(object.value(QLatin1String("duration"))))
                        candidate.duration = parseIso8601Duration(*duration);
                    candidates.append(candidate);
                }
            }
        }
        if (ordered && ordered->isObject()) {
            for (const QString& key : ordered->keys()) {
                if (full())
                    return;
                walk(object.value(key), ordered->find(key), depth + 1);
            }
            return;
        }
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (full())
                return;
            walk(it.value(), nullptr, depth + 1);
        }
    }
};

QList<StructuredArticleMediaCandidate> parseStructuredMedia(const QString& page, const QUrl& pageUrl)
{
    static const QRegularExpression script(QStringLiteral("<script\\b([^>]*)>([\\s\\S]*?)</script\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    StructuredWalk state{pageUrl, {}, {}, 0};
    for (auto it = script.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString type = attribute(match.captured(1), QStringLiteral("type")).value_or(QString()).toLower().section(QLatin1Char(';'), 0, 0).trimmed();
        if (type != QLatin1String("application/ld+json"))
            continue;
        QJsonParseError error{};
        const QByteArray text = match.captured(2).trimmed().toUtf8();
        // A bare JSON value is wrapped so that every JSON text parses the same way.
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + QByteArray("]"), &error);
        if (error.error == QJsonParseError::NoError && document.isArray() && document.array().size() == 1) {
            std::optional<OrderedJson> ordered;
            try {
                ordered = OrderedJson::parse(QString::fromUtf8(text));
            } catch (const std::exception&) {
                // Read in Qt's order then: the candidates are the same, only their order may differ.
            }
            try {
                state.walk(document.array().at(0), ordered ? &*ordered : nullptr, 0);
            } catch (const UnresolvableReference&) {
                // This block is left from here on; the rest of the page is still read.
            }
        }
        if (state.full() || state.nodes >= kMaxNodes)
            break;
    }
    return state.candidates;
}

} // namespace

std::optional<std::chrono::milliseconds> parseIso8601Duration(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^P(?:(\\d+(?:\\.\\d+)?)D)?(?:T(?:(\\d+(?:\\.\\d+)?)H)?(?:(\\d+(?:\\.\\d+)?)M)?(?:(\\d+(?:\\.\\d+)?)S)?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const auto part = [&](int group) { return match.captured(group).isEmpty() ? 0.0 : match.captured(group).toDouble(); };
    const double ms = (((part(1) * 24 + part(2)) * 60 + part(3)) * 60 + part(4)) * 1000;
    // A page can state any number of days; one past what a millisecond count holds is no length.
    if (!(ms < 9.0e18))
        return std::nullopt;
    const qint64 rounded = static_cast<qint64>(std::round(ms));
    if (rounded == 0)
        return std::nullopt;
    return std::chrono::milliseconds(rounded);
}

ArticleVisualMetadata parseArticleVisualMetadata(const QString& page, const QUrl& pageUrl)
{
    ArticleVisualMetadata result;
    static const QRegularExpression img(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression thumbClass(QStringLiteral("(thumb|poster|video)"), QRegularExpression::CaseInsensitiveOption);
    QList<std::pair<qsizetype, QString>> images;
    for (auto it = img.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString tag = match.captured(0);
        if (!thumbClass.match(attribute(tag, QStringLiteral("class")).value_or(QString())).hasMatch())
            continue;
        std::optional<QString> source = attribute(tag, QStringLiteral("src"));
        if (!source)
            source = attribute(tag, QStringLiteral("data-src"));
        if (!source)
            source = attribute(tag, QStringLiteral("data-original"));
        if (source && !source->isEmpty())
            images.append({match.capturedStart(), resolveOrThrow(pageUrl, *source)});
    }
    static const QRegularExpression video(QStringLiteral("<video\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    qsizetype position = 0;
    for (auto it = video.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const std::optional<QString> poster = attribute(match.captured(0), QStringLiteral("poster"));
        std::optional<QString> entry;
        if (poster && !poster->isEmpty()) {
            entry = resolveOrThrow(pageUrl, *poster);
        } else {
            for (const auto& [offset, url] : images)
                if (offset >= position && offset < match.capturedStart())
                    entry = url;
        }
        result.videoThumbnails.append(entry);
        position = match.capturedEnd();
    }
    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    for (auto it = meta.globalMatch(page); it.hasNext();) {
        const QString tag = it.next().captured(0);
        std::optional<QString> key = attribute(tag, QStringLiteral("property"));
        if (!key)
            key = attribute(tag, QStringLiteral("name"));
        const QString name = key.value_or(QString()).toLower();
        const QString content = attribute(tag, QStringLiteral("content")).value_or(QString()).trimmed();
        if (content.isEmpty())
            continue;
        if (!result.imageUrl && (name == QLatin1String("og:image") || name == QLatin1String("twitter:image")))
            result.imageUrl = resolveOrThrow(pageUrl, content);
        else if (!result.title && (name == QLatin1String("og:title") || name == QLatin1String("twitter:title")))
            result.title = content;
        else if (!result.description && (name == QLatin1String("og:description") || name == QLatin1String("description")))
            result.description = content;
    }
    if (!result.title) {
        static const QRegularExpression title(QStringLiteral("<title\\b[^>]*>([\\s\\S]*?)</title\\s*>"),
                                              QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = title.match(page);
        if (match.hasMatch())
            result.title = match.captured(1).trimmed();
    }
    const bool noThumbnail = std::all_of(result.videoThumbnails.begin(), result.videoThumbnails.end(),
                                         [](const std::optional<QString>& entry) { return !entry.has_value(); });
    if (noThumbnail && result.imageUrl) {
        if (result.videoThumbnails.isEmpty())
            result.videoThumbnails.append(result.imageUrl);
        else
            result.videoThumbnails[0] = result.imageUrl;
    }
    result.structuredMedia = parseStructuredMedia(page, pageUrl);
    result.title = trimmedOrNone(result.title);
    result.description = trimmedOrNone(result.description);
    return result;
}

QCoro::Task<ArticleVisualMetadata> loadArticleVisualMetadata(QString url, std::optional<QString> proxyUrl,
                                                             QNetworkAccessManager* client)
{
    const QUrl pageUrl(url, QUrl::StrictMode);
    const QString scheme = pageUrl.scheme().toLower();
    if (!pageUrl.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || pageUrl.host().isEmpty())
        co_return ArticleVisualMetadata{};
    std::unique_ptr<QNetworkAccessManager> own;
    if (!client) {
        own = std::make_unique<QNetworkAccessManager>();
        try {
            if (proxyUrl && !proxyUrl->trimmed().isEmpty())
                configureHttpClientProxy(*own, *proxyUrl);
        } catch (...) {
            co_return ArticleVisualMetadata{};
        }
        client = own.get();
    }
    QNetworkRequest request(pageUrl);
    request.setRawHeader("User-Agent", kUserAgent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    const QPointer<QNetworkReply> reply = client->get(request);
    BoundedReadRules rules;
    rules.maxBytes = kMaxBodyBytes;
    rules.totalLimit = kBudget;
    rules.acceptStatus = [](int status) { return status >= 200 && status <= 299; };
    QCoro::Task<BoundedRead> reading = readBoundedReply(reply, std::move(rules));
    const BoundedRead read = co_await reading;
    const bool ok = read.ending == BoundedRead::Ending::complete && read.error == QNetworkReply::NoError &&
                    read.status >= 200 && read.status <= 299 && reply;
    const QString contentType = ok ? reply->header(QNetworkRequest::ContentTypeHeader).toString() : QString();
    if (reply)
        reply->deleteLater();
    if (!ok)
        co_return ArticleVisualMetadata{};

    // The character set named by the content type; UTF-8 for JSON without one; else Latin-1.
    static const QRegularExpression charsetPattern(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch charset = charsetPattern.match(contentType);
    const QString mediaType = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    std::optional<QStringDecoder> decoder;
    if (charset.hasMatch()) {
        QStringDecoder named(charset.captured(1).toUtf8().constData(), QStringDecoder::Flag::Stateless);
        if (named.isValid())
            decoder.emplace(std::move(named));
    } else if (mediaType == QLatin1String("application/json") || mediaType.endsWith(QLatin1String("+json"))) {
        decoder.emplace(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    }
    if (!decoder)
        decoder.emplace(QStringDecoder::Latin1, QStringDecoder::Flag::Stateless);
    const QString text = (*decoder)(read.body);
    if (decoder->hasError())
        co_return ArticleVisualMetadata{};
    try {
        co_return parseArticleVisualMetadata(text, pageUrl);
    } catch (...) {
        co_return ArticleVisualMetadata{};
    }
}

} // namespace tarvo

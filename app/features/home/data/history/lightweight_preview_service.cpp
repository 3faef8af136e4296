/*
 * Turns a link into a small preview by reading the head of its web page, and remembers the
 * previews that real page data produced. A link is checked, its page is streamed into a capped
 * buffer, and the finished reply is parsed for meta tags; the link-only preview stands in whenever
 * that yields nothing. The coordinator sits in front of a fetch function: it answers from its
 * cache, then from a lookup already running for the same key, and only then starts a new one.
 * Cache and running lookups share one block that continuations hold weakly.
 */
#include "features/home/data/history/lightweight_preview_service.h"

#include "core/network/shared_http_client.h"
#include "core/utils/platform_detector.h"
#include "core/utils/url_normalizer.h"
#include "core/utils/validators.h"

#include <QNetworkReply>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace tarvo {

namespace {

QFuture<VideoPreview> ready(VideoPreview preview)
{
    return QtFuture::makeReadyFuture(std::move(preview));
}

// The few character references page titles use, and numeric ones.
QString decodeEntities(QString text)
{
    // The closing semicolon is required, so a plain "A & B" passes through unchanged.
    static const QRegularExpression reference(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});"));
    static const QHash<QString, QString> named{{QStringLiteral("amp"), QStringLiteral("&")},
                                               {QStringLiteral("lt"), QStringLiteral("<")},
                                               {QStringLiteral("gt"), QStringLiteral(">")},
                                               {QStringLiteral("quot"), QStringLiteral("\"")},
                                               {QStringLiteral("apos"), QStringLiteral("'")},
                                               {QStringLiteral("nbsp"), QStringLiteral(" ")}};
    // The text is walked once and replacements are not scanned again: "&amp;lt;" becomes "&lt;"
    // and stays so.
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString body = match.captured(1);
        // Starts as the reference itself, so an unknown name or a rejected number stays in the
        // text as written.
        QString replacement = match.captured(0);
        if (body.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const bool hex = body.size() > 1 && (body.at(1) == QLatin1Char('x') || body.at(1) == QLatin1Char('X'));
            const uint code = hex ? body.mid(2).toUInt(&ok, 16) : body.mid(1).toUInt(&ok, 10);
            // Zero, surrogates and values past the last Unicode code point are no characters and
            // are refused. For "&#x41;" the body is "#x41", the digits "41" read as hex give 65,
            // and the result is "A"; "&#9999999;" is above 0x10FFFF and stays as text.
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t point = code;
                replacement = QString::fromUcs4(&point, 1);
            }
        } else if (const auto known = named.constFind(body.toLower()); known != named.constEnd()) {
            replacement = known.value();
        }
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += replacement;
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

std::optional<QString> cleaned(const QString& text)
{
    // Decoding comes first so that whitespace written as references is collapsed too. Collapsing
    // comes before control characters are removed, because line breaks and tabs are control
    // characters themselves: "A", newline, "B" becomes "A B", where the other order would give
    // "AB".
    QString value = decodeEntities(text).simplified();
    // Control characters never reach a label.
    value.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    if (value.isEmpty())
        return std::nullopt;
    return value.left(300);
}

// A picture address of the page, made absolute; only web addresses are kept.
std::optional<QString> pictureUrl(const QString& pageUrl, const QString& value)
{
    const QString trimmed = decodeEntities(value).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A relative value takes what it lacks from the page: "/img/a.jpg" gets the page's scheme and
    // host, while an absolute value is kept. The checks below look at the resolved address, so
    // data and file addresses drop out.
    const QUrl resolved = QUrl(pageUrl).resolved(QUrl(trimmed));
    const QString scheme = resolved.scheme().toLower();
    if (!resolved.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        resolved.host().isEmpty())
        return std::nullopt;
    return resolved.toString();
}

// The attributes of one tag, names lower-cased.
QHash<QString, QString> attributesOf(const QString& tag)
{
    static const QRegularExpression attribute(
        QStringLiteral("([a-zA-Z_:][-a-zA-Z0-9_:.]*)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'=<>`]+))"));
    QHash<QString, QString> attributes;
    QRegularExpressionMatchIterator it = attribute.globalMatch(tag);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Only one of groups 2 to 4 takes part in a match, for double-quoted, single-quoted and
        // bare values; the others are null. With property='og:title' the value is in group 3, with
        // content="A" in group 2.
        const QString value = !match.captured(2).isNull()   ? match.captured(2)
                              : !match.captured(3).isNull() ? match.captured(3)
                                                            : match.captured(4);
        // A name repeated within one tag keeps its last value, since insert replaces.
        attributes.insert(match.captured(1).toLower(), value);
    }
    return attributes;
}

} // namespace

LightweightPreviewService::LightweightPreviewService(Get get, Previewable previewable)
    : m_get(std::move(get)), m_previewable(std::move(previewable))
{
    // Empty functions are replaced here, so fetchPreview can call both without testing them.
    if (!m_previewable)
        m_previewable = [](const QString& url) { return Validators::isLikelyMediaUrl(url); };
    if (!m_get)
        m_get = [](const QNetworkRequest& request) { return SharedHttpClient::instance().get(request); };
}

VideoPreview LightweightPreviewService::fallbackPreview(const QString& url)
{
    VideoPreview preview;
    preview.rawUrl = url.trimmed();
    preview.platform = PlatformDetector::detectPlatform(preview.rawUrl);
    // Other platforms get no item id here. hasFetchedMetadata is left untouched, which is how
    // resolve tells this preview from one read from a page.
    if (preview.platform == VideoPlatform::youtube)
        preview.itemId = PlatformDetector::extractYouTubeVideoId(preview.rawUrl);
    return preview;
}

VideoPreview LightweightPreviewService::previewFromPage(const QString& url, const QByteArray& html)
{
    VideoPreview preview = fallbackPreview(url);
    const QString page = QString::fromUtf8(html.left(kMaxPageBytes));
    static const QRegularExpression metaTag(QStringLiteral("<meta\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression titleTag(QStringLiteral("<title\\b[^>]*>([^<]*)</title>"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The first value of each name wins, in the order the names are asked below.
    QHash<QString, QString> meta;
    QRegularExpressionMatchIterator it = metaTag.globalMatch(page);
    while (it.hasNext()) {
        const QHash<QString, QString> attributes = attributesOf(it.next().captured(0));
        // The property attribute is preferred to name when a tag has both, and keys are
        // lower-cased to match the lists asked for below.
        const QString key = (attributes.contains(QStringLiteral("property")) ? attributes.value(QStringLiteral("property"))
                                                                             : attributes.value(QStringLiteral("name")))
                                .trimmed()
                                .toLower();
        if (!key.isEmpty() && attributes.contains(QStringLiteral("content")) && !meta.contains(key))
            meta.insert(key, attributes.value(QStringLiteral("content")));
    }
    // Returns the first value that is not blank, so the order of the keys is their preference: an
    // empty og:title lets twitter:title through.
    const auto first = [&meta](std::initializer_list<const char*> keys) -> QString {
        for (const char* key : keys) {
            const QString value = meta.value(QString::fromLatin1(key)).trimmed();
            if (!value.isEmpty())
                return value;
        }
        return {};
    };
    QString title = first({"og:title", "twitter:title"});
    // The title element is only a last resort. Without one the capture is empty, and cleaned turns
    // that into no title.
    if (title.isEmpty())
        title = titleTag.match(page).captured(1);
    preview.title = cleaned(title);
    preview.thumbnailUrl = pictureUrl(url, first({"og:image:secure_url", "og:image", "og:image:url", "twitter:image",
                                                  "twitter:image:src"}));
    preview.uploader = cleaned(first({"author", "og:video:director", "article:author", "twitter:creator"}));
    // An author alone does not count. A page that gives only "author" ends in a fresh fallback, so
    // the uploader read above is dropped as well.
    preview.hasFetchedMetadata = preview.title.has_value() || preview.thumbnailUrl.has_value();
    if (!preview.hasFetchedMetadata)
        return fallbackPreview(url);
    return preview;
}

QFuture<VideoPreview> LightweightPreviewService::fetchPreview(const QString& url)
{
    const QString link = url.trimmed();
    const QUrl target(link);
    const QString scheme = target.scheme().toLower();
    // Only web pages are asked; anything else is known by its address alone.
    if (!target.isValid() || target.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || !m_previewable(link))
        return ready(fallbackPreview(link));
    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setRawHeader("Accept", "text/html,application/xhtml+xml");
    QNetworkReply* reply = m_get(request);
    if (!reply)
        return ready(fallbackPreview(link));

    // A QPromise cannot be copied, so the finished handler shares ownership of it and keeps it
    // alive until the reply is done.
    auto promise = std::make_shared<QPromise<VideoPreview>>();
    QFuture<VideoPreview> future = promise->future();
    promise->start();
    auto body = std::make_shared<QByteArray>();
    // As a child of the reply the timer is deleted with it. It is started once and not restarted
    // by arriving data, so the limit covers the whole transfer, not a pause in it.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] { reply->abort(); });
    timer->start(kTimeoutMs);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body] {
        // Reads no more than the room left: with 1,000,000 bytes held, at most 48,576 more are
        // taken. The whole buffer is searched each time, so an end tag split between two chunks is
        // still found.
        body->append(reply->read(kMaxPageBytes - body->size()));
        // The head is all that is looked at.
        if (body->size() >= kMaxPageBytes || body->contains("</head>") || body->contains("</HEAD>"))
            reply->abort();
    });
    // The one place where a started request is answered. Aborting also emits finished, so the
    // timeout and the early stop after the head both end up here.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, promise, link] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Picks up a tail that readyRead did not deliver, within the same cap.
        if (body->size() < kMaxPageBytes)
            body->append(reply->read(kMaxPageBytes - body->size()));
        // The reply's error is not consulted, because the deliberate abort after the head sets one
        // too. Status and body decide: without a response the status reads as 0 and the fallback
        // is used, while a timeout after part of a good page still parses that part.
        const bool page = status >= 200 && status < 300 && !body->isEmpty();
        promise->addResult(page ? previewFromPage(link, *body) : fallbackPreview(link));
        promise->finish();
    });
    return future;
}

ClipboardPreviewCoordinator::ClipboardPreviewCoordinator(Fetch fetch) : m_fetch(std::move(fetch)) {}

QFuture<VideoPreview> ClipboardPreviewCoordinator::resolve(const QString& url)
{
    const QString link = url.trimmed();
    // Spellings of a link that normalize alike share one key. A link that normalizes to nothing is
    // its own key.
    QString key = UrlNormalizer::normalize(link);
    if (key.isEmpty())
        key = link;
    Memory& memory = *m_memory;
    if (std::optional<VideoPreview> cached = memory.cache.get(key)) {
        // The cached preview may come from another spelling of the link, so the caller gets back
        // the one it asked with.
        cached->rawUrl = link;
        return ready(std::move(*cached));
    }
    if (const auto running = memory.inFlight.constFind(key); running != memory.inFlight.constEnd())
        return running.value();
    QFuture<VideoPreview> lookup = m_fetch(link);
    // Has to come before the continuation is attached: if the fetch is already finished, the
    // continuation runs at once, and a later insert would leave a finished lookup in the table for
    // good.
    memory.inFlight.insert(key, lookup);
    // Held weakly so that a running lookup does not keep the memory alive. The table has no lock
    // and a Sync continuation runs on the thread that finishes the lookup, so lookups must finish
    // on the thread that calls resolve.
    std::weak_ptr<Memory> weak = m_memory;
    // Only a page's own preview is remembered: a link that gave nothing is asked again next time.
    lookup
        .then(QtFuture::Launch::Sync,
              [weak, key](VideoPreview preview) {
                  const std::shared_ptr<Memory> memory = weak.lock();
                  if (!memory)
                      return;
                  // Removed before the metadata check, so that a lookup that gave only a fallback
                  // also frees its key.
                  memory->inFlight.remove(key);
                  if (!preview.hasFetchedMetadata)
                      return;
                  memory->cache.put(key, preview);
              })
        .onFailed([weak, key] {
            // A failed lookup skips the step above, so its key is freed here; otherwise later
            // calls would keep getting the failed future.
            if (const std::shared_ptr<Memory> memory = weak.lock())
                memory->inFlight.remove(key);
        });
    return lookup;
}

} // namespace tarvo

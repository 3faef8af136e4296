#include "features/browser/domain/entities/youtube_web_view_stream.h"

#include "features/browser/domain/find_in_page_service.h"
#include "features/downloads/domain/rules/yt_dlp_policies.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <limits>
#include <tuple>

namespace tarvo {

namespace {

std::optional<QString> streamQueryValue(const QUrl& url, const QString& name)
{
    const QUrlQuery query(url);
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

std::optional<qint64> streamQueryInteger(const QUrl& url, const QString& name)
{
    const std::optional<QString> text = streamQueryValue(url, name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool isAudioCodecName(const QString& codec)
{
    const QString lower = codec.toLower();
    return lower.startsWith(u"mp4a") || lower.startsWith(u"opus") || lower.startsWith(u"vorbis") || lower.startsWith(u"aac");
}

// Height, then frame rate, then bitrate, larger first; an absent value counts as 0.
bool betterVideoStream(const YouTubeWebViewStream& a, const YouTubeWebViewStream& b)
{
    const auto key = [](const YouTubeWebViewStream& s) {
        return std::make_tuple(s.height.value_or(0), s.fps.value_or(0), s.bitrate.value_or(0));
    };
    return key(a) > key(b);
}

// The furthest instant a page script can name (the script engine's own date range).
constexpr qint64 kLatestStreamExpirySeconds = 8'640'000'000'000LL;

} // namespace

QString youTubeWebViewStreamKindName(YouTubeWebViewStreamKind kind)
{
    return kind == YouTubeWebViewStreamKind::audio ? QStringLiteral("audio") : QStringLiteral("video");
}

std::optional<YouTubeWebViewStream> YouTubeWebViewStream::fromResponse(const WebViewMediaResponse& response, const QDateTime& now)
{
    if (response.status != 200 && response.status != 206)
        return std::nullopt;
    const QUrl url(response.url);
    const QString itag = streamQueryValue(url, QStringLiteral("itag")).value_or(QString()).trimmed();
    if (itag.isEmpty())
        return std::nullopt;
    QString mimeText = streamQueryValue(url, QStringLiteral("mime")).value_or(QString()).trimmed();
    if (mimeText.isEmpty())
        mimeText = response.mimeType.value_or(QString()).trimmed();
    const QString base = mimeText.section(u';', 0, 0).trimmed().toLower();
    YouTubeWebViewStream stream;
    if (base.startsWith(u"audio/"))
        stream.kind = YouTubeWebViewStreamKind::audio;
    else if (base.startsWith(u"video/"))
        stream.kind = YouTubeWebViewStreamKind::video;
    else
        return std::nullopt;

    static const QRegularExpression codecsPattern(QStringLiteral(R"(codecs\s*=\s*["']?([^"';]+))"),
                                                  QRegularExpression::CaseInsensitiveOption);
    QStringList codecs;
    if (const QRegularExpressionMatch match = codecsPattern.match(mimeText); match.hasMatch())
        for (const QString& part : match.captured(1).split(u','))
            if (const QString codec = part.trimmed(); !codec.isEmpty())
                codecs << codec;
    const auto firstCodec = [&codecs](bool audio) -> std::optional<QString> {
        for (const QString& codec : codecs)
            if (isAudioCodecName(codec) == audio)
                return codec;
        return std::nullopt;
    };
    if (stream.kind == YouTubeWebViewStreamKind::audio) {
        stream.audioCodec = codecs.isEmpty() ? std::nullopt : std::optional<QString>(codecs.first());
    } else {
        stream.videoCodec = firstCodec(false);
        stream.audioCodec = firstCodec(true);
    }

    if (const std::optional<qint64> expire = streamQueryInteger(url, QStringLiteral("expire"))) {
        if (*expire < -kLatestStreamExpirySeconds || *expire > kLatestStreamExpirySeconds)
            return std::nullopt;
        stream.expiresAt = QDateTime::fromSecsSinceEpoch(*expire);
    }
    const auto narrow = [](std::optional<qint64> value) -> std::optional<int> {
        if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(*value);
    };
    stream.url = response.url;
    stream.itag = itag;
    stream.mimeType = base;
    stream.height = narrow(streamQueryInteger(url, QStringLiteral("height")));
    stream.fps = narrow(streamQueryInteger(url, QStringLiteral("fps")));
    stream.bitrate = streamQueryInteger(url, QStringLiteral("bitrate"));
    static const QSet<QString> replayable{QStringLiteral("accept"), QStringLiteral("accept-language"), QStringLiteral("origin"),
                                          QStringLiteral("referer"), QStringLiteral("user-agent")};
    for (auto it = response.requestHeaders.constBegin(); it != response.requestHeaders.constEnd(); ++it)
        if (replayable.contains(it.key().toLower()))
            stream.replayHeaders.insert(it.key().toLower(), it.value());
    stream.capturedAt = now;
    return stream;
}

std::optional<QString> YouTubeWebViewStream::gvsPoToken() const
{
    const std::optional<QString> token = streamQueryValue(QUrl(url), QStringLiteral("pot"));
    return token ? normalizeYouTubeGvsPoToken(*token) : std::nullopt;
}

QString YouTubeWebViewStream::replayUrl() const
{
    static const QSet<QString> pieceParameters{QStringLiteral("range"), QStringLiteral("rn"),   QStringLiteral("rbuf"),
                                               QStringLiteral("ump"),   QStringLiteral("srfvp"), QStringLiteral("alr")};
    QUrl parsed(url);
    if (!parsed.hasQuery())
        return url;
    QStringList kept;
    for (const QString& item : parsed.query(QUrl::FullyEncoded).split(u'&')) {
        const QString name = QUrl::fromPercentEncoding(item.section(u'=', 0, 0).toUtf8()).toLower();
        if (!pieceParameters.contains(name))
            kept << item;
    }
    if (kept.isEmpty())
        parsed.setQuery(QString());
    else
        parsed.setQuery(kept.join(u'&'), QUrl::StrictMode);
    return parsed.toString(QUrl::FullyEncoded);
}

bool YouTubeWebViewStream::isUsableAt(const QDateTime& now) const { return !expiresAt || *expiresAt > now.addSecs(120); }

std::optional<QString> YouTubeWebViewStream::mediaId() const { return streamQueryValue(QUrl(url), QStringLiteral("id")); }

std::optional<QString> YouTubeBrowserReceipt::gvsPoToken() const
{
    QList<const YouTubeWebViewStream*> streams{&video};
    if (audio)
        streams << &*audio;
    std::stable_sort(streams.begin(), streams.end(),
                     [](const YouTubeWebViewStream* a, const YouTubeWebViewStream* b) { return a->capturedAt > b->capturedAt; });
    for (const YouTubeWebViewStream* stream : streams)
        if (std::optional<QString> token = stream->gvsPoToken())
            return token;
    return std::nullopt;
}

std::optional<YouTubeBrowserReceipt> YouTubeBrowserReceipt::select(const QList<YouTubeWebViewStream>& streams, const QDateTime& now)
{
    QList<YouTubeWebViewStream> videos;
    QList<YouTubeWebViewStream> audios;
    for (const YouTubeWebViewStream& stream : streams) {
        if (!stream.isUsableAt(now))
            continue;
        (stream.kind == YouTubeWebViewStreamKind::video ? videos : audios).append(stream);
    }
    if (videos.isEmpty())
        return std::nullopt;
    std::stable_sort(videos.begin(), videos.end(), betterVideoStream);
    for (const YouTubeWebViewStream& video : videos)
        if (video.audioCodec)
            return YouTubeBrowserReceipt{video, std::nullopt,
                                         video.mimeType.contains(u"webm") ? QStringLiteral("webm") : QStringLiteral("mp4")};
    const YouTubeWebViewStream& best = videos.first();
    const std::optional<QString> media = best.mediaId();
    QList<YouTubeWebViewStream> sameMedia;
    for (const YouTubeWebViewStream& stream : audios) {
        const std::optional<QString> id = stream.mediaId();
        if (!media || !id || *media == *id)
            sameMedia.append(stream);
    }
    if (sameMedia.isEmpty())
        return std::nullopt;
    std::stable_sort(sameMedia.begin(), sameMedia.end(), [](const YouTubeWebViewStream& a, const YouTubeWebViewStream& b) {
        return a.bitrate.value_or(0) > b.bitrate.value_or(0);
    });
    const YouTubeWebViewStream& audio = sameMedia.first();
    QString container = QStringLiteral("mkv");
    if (best.mimeType.contains(u"webm") && audio.mimeType.contains(u"webm"))
        container = QStringLiteral("webm");
    else if (best.mimeType.contains(u"mp4") && audio.mimeType.contains(u"mp4"))
        container = QStringLiteral("mp4");
    return YouTubeBrowserReceipt{best, audio, container};
}

bool isYouTubeVideoPage(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https")
        return false;
    const QString host = url.host().toLower();
    if (host != u"youtube.com" && !host.endsWith(u".youtube.com"))
        return false;
    const QString path = url.path();
    if (path == u"/watch")
        return !QUrlQuery(url).queryItemValue(QStringLiteral("v")).isEmpty();
    return path.startsWith(u"/shorts/") || path.startsWith(u"/live/");
}

QString YouTubeDownloadButtonService::stateScript(const QString& state)
{
    const QString quoted = FindInPageService::escapeJs(state);
    return QStringLiteral(
               "(function () {\n"
               "  var state = '%1';\n"
               "  var host = document.getElementById('__tarvo-youtube-download');\n"
               "  var button = host && host.shadowRoot ? host.shadowRoot.querySelector('button') : null;\n"
               "  if (!button) return;\n"
               "  if (state === 'expired') { host.remove(); return; }\n"
               "  var title = state === 'submitting' ? 'Preparing download'\n"
               "            : state === 'started' ? 'Download started' : 'Download captured video';\n"
               "  button.disabled = state === 'submitting' || state === 'started';\n"
               "  button.title = title;\n"
               "  button.setAttribute('aria-label', title);\n"
               "})();")
        .arg(quoted);
}

} // namespace tarvo

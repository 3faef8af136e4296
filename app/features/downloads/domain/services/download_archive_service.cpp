/*
 * Parses a link, picks a rule by its host and reads the media id from the path or, for YouTube
 * watch links, from the query. The first host rule that matches decides: when it finds no id the
 * answer is none, and later rules are not tried. Most rules share segmentAfter, which looks for a
 * keyword in the path and takes what follows it.
 */
#include "features/downloads/domain/services/download_archive_service.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace tarvo {

namespace {

// The segment after the first one equal to keyword; none when there is no such segment or
// nothing follows it.
std::optional<QString> segmentAfter(const QStringList& segments, const QString& keyword)
{
    // Only the first occurrence of the keyword counts; a later one is not tried when nothing
    // follows the first.
    const qsizetype at = segments.indexOf(keyword);
    if (at < 0 || at + 1 >= segments.size())
        return std::nullopt;
    return segments.at(at + 1);
}

} // namespace

std::optional<QString> DownloadArchiveService::extractVideoId(const QString& url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isEmpty())
        return std::nullopt;
    const QString host = parsed.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    // The parts between slashes, as the path gives them (a leading slash makes no segment).
    QString path = parsed.path();
    // Without this, "/video/12" would split into an empty segment, "video" and "12", and the rules
    // that read the first segment would find it empty.
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    const QStringList segments = path.isEmpty() ? QStringList() : path.split(QLatin1Char('/'));
    const auto has = [&](const char* domain) { return host.contains(QLatin1String(domain)); };

    if (has("youtu.be")) {
        if (segments.isEmpty() || segments.first().isEmpty())
            return std::nullopt;
        return segments.first();
    }
    if (has("youtube.com")) {
        if (parsed.path().contains(QLatin1String("/shorts/")))
            return segmentAfter(segments, QStringLiteral("shorts"));
        const QUrlQuery query(parsed);
        // A YouTube link without a "v" item, such as a playlist or channel page, names no single
        // video.
        if (!query.hasQueryItem(QStringLiteral("v")))
            return std::nullopt;
        return query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
    }
    if (has("tiktok.com"))
        return segmentAfter(segments, QStringLiteral("video"));
    if (has("vimeo.com")) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        // The number may stand behind other segments: "/channels/staff/123" gives "123", while
        // "/123/abc" gives none.
        if (!segments.isEmpty() && digits.match(segments.last()).hasMatch())
            return segments.last();
        return std::nullopt;
    }
    if (has("instagram.com")) {
        // The keywords are tried in this order wherever they stand in the path, so "/name/reel/X"
        // gives "X" too.
        for (const char* keyword : {"p", "reel", "tv"})
            if (const std::optional<QString> id = segmentAfter(segments, QString::fromLatin1(keyword)))
                return id;
        return std::nullopt;
    }
    if (has("twitter.com") || has("x.com"))
        return segmentAfter(segments, QStringLiteral("status"));
    if (has("facebook.com") || has("fb.watch"))
        return segmentAfter(segments, QStringLiteral("videos"));
    if (has("bilibili.com") || has("dailymotion.com"))
        return segmentAfter(segments, QStringLiteral("video"));
    return std::nullopt;
}

} // namespace tarvo

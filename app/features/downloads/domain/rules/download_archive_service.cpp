/*
 * Maps a page address to a media id by first matching the host and then reading one path segment
 * or, for ordinary YouTube pages, the v query item. The public method wraps the parser, turning
 * empty ids and exceptions into no result. Hosts are tested in a fixed order, and the first that
 * matches decides the outcome.
 */
#include "features/downloads/domain/rules/download_archive_service.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace tarvo {

namespace {

// The segment that follows the first segment equal to the keyword.
std::optional<QString> archiveSegmentAfter(const QStringList& segments, const QString& keyword)
{
    const qsizetype at = segments.indexOf(keyword);
    // A keyword in last place has nothing after it, so it counts as not found.
    if (at < 0 || at + 1 >= segments.size())
        return std::nullopt;
    return segments.at(at + 1);
}

std::optional<QString> archiveFirstOf(const QStringList& segments, std::initializer_list<const char*> keywords)
{
    // The order of the keywords decides, not the order in the path.
    for (const char* keyword : keywords)
        if (std::optional<QString> id = archiveSegmentAfter(segments, QString::fromLatin1(keyword)))
            return id;
    return std::nullopt;
}

std::optional<QString> archiveIdOf(const QString& text)
{
    // An address without a scheme parses as a bare path with an empty host, so no platform matches
    // it.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    const QString path = url.path();
    // The segments between the slashes; the one before the leading slash is no segment.
    QStringList segments = path.split(QLatin1Char('/'));
    // For /reel/abc the split gives an empty string, reel and abc; dropping the first makes
    // first() the real start of the path.
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    auto hostHas = [&host](const char* domain) { return host.contains(QLatin1String(domain)); };

    if (hostHas("youtu.be")) {
        if (segments.isEmpty())
            return std::nullopt;
        return segments.first();
    }
    if (hostHas("youtube.com")) {
        if (path.contains(QLatin1String("/shorts/")))
            return archiveSegmentAfter(segments, QStringLiteral("shorts"));
        const QUrlQuery query(url);
        if (!query.hasQueryItem(QStringLiteral("v")))
            return std::nullopt;
        return query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
    }
    if (hostHas("tiktok.com"))
        return archiveSegmentAfter(segments, QStringLiteral("video"));
    if (hostHas("vimeo.com")) {
        // A trailing slash leaves an empty last segment, which the digit loop alone would accept.
        if (segments.isEmpty() || segments.last().isEmpty())
            return std::nullopt;
        for (const QChar c : segments.last())
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        return segments.last();
    }
    if (hostHas("instagram.com"))
        return archiveFirstOf(segments, {"p", "reel", "tv"});
    if (hostHas("twitter.com") || hostHas("x.com"))
        return archiveSegmentAfter(segments, QStringLiteral("status"));
    if (hostHas("facebook.com") || hostHas("fb.watch"))
        return archiveSegmentAfter(segments, QStringLiteral("videos"));
    if (hostHas("bilibili.com") || hostHas("dailymotion.com"))
        return archiveSegmentAfter(segments, QStringLiteral("video"));
    return std::nullopt;
}

} // namespace

std::optional<QString> DownloadArchiveService::extractVideoId(const QString& url) noexcept
{
    // The method is noexcept, so an exception leaving it would end the program.
    try {
        // An id is never empty: an address that ends where its id would stand names no item.
        std::optional<QString> id = archiveIdOf(url);
        if (id && id->isEmpty())
            return std::nullopt;
        return id;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace tarvo

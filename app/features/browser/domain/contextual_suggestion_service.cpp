/*
 * Judges an address purely by its text and fetches nothing. The host and path are lower-cased
 * once, so the patterns below are written in lower case and need no case option. The checks run
 * from the specific sites to the generic series words and the first match wins, so their order
 * decides the type. The result carries the address with its original case, and its type can then
 * be turned into a text key.
 */
#include "features/browser/domain/contextual_suggestion_service.h"

#include <QRegularExpression>
#include <QUrl>

namespace tarvo {

namespace {

// The patterns are anchored at both ends, so "/@name" and "/@name/videos" match while
// "/@name/about" and "/@name/" do not.
bool isYouTubeChannelPath(const QString& path)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("^/@[^/]+(/videos|/playlists|/streams)?$")),
        QRegularExpression(QStringLiteral("^/channel/[^/]+(/videos|/playlists|/streams)?$")),
        QRegularExpression(QStringLiteral("^/c/[^/]+(/videos|/playlists)?$")),
        QRegularExpression(QStringLiteral("^/user/[^/]+(/videos|/playlists)?$")),
    };
    for (const QRegularExpression& pattern : patterns)
        if (pattern.match(path).hasMatch())
            return true;
    return false;
}

// This one is unanchored and finds its words anywhere in the path: "/show/s01e02" matches.
// "/episodes/" needs its closing slash, so a path ending in "/episodes" does not.
bool isGenericSeriesPath(const QString& path)
{
    static const QRegularExpression series(
        QStringLiteral(R"(/series/|/season-\d+|/s\d+e\d+|/episode-\d+|/eps-\d+|/episodes?/|/playlist/)"));
    return series.match(path).hasMatch();
}

} // namespace

std::optional<DownloadSuggestion> ContextualSuggestionService::analyze(const QString& url) const
{
    if (url.isEmpty())
        return std::nullopt;
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return std::nullopt;
    const QString host = parsed.host().toLower();
    const QString path = parsed.path(QUrl::FullyEncoded).toLower();
    const QString query = parsed.query(QUrl::FullyEncoded).toLower();
    // A page here that is neither playlist nor channel is not rejected; it falls through to the
    // generic series test.
    if (host.contains(u"youtube.com") || host.contains(u"youtu.be")) {
        if (path == u"/playlist" && query.contains(u"list="))
            return DownloadSuggestion{SuggestionType::youtubePlaylist, url};
        if (isYouTubeChannelPath(path))
            return DownloadSuggestion{SuggestionType::youtubeChannel, url};
    }
    if (host.contains(u"vimeo.com") && (path.contains(u"/showcase/") || path.contains(u"/album/")))
        return DownloadSuggestion{SuggestionType::vimeoShowcase, url};
    if (isGenericSeriesPath(path))
        return DownloadSuggestion{SuggestionType::genericSeries, url};
    return std::nullopt;
}

QString suggestionLabelKey(SuggestionType type)
{
    switch (type) {
    case SuggestionType::youtubePlaylist: return QStringLiteral("browser.suggestionPlaylist");
    case SuggestionType::youtubeChannel: return QStringLiteral("browser.suggestionChannel");
    case SuggestionType::vimeoShowcase: return QStringLiteral("browser.suggestionShowcase");
    case SuggestionType::genericSeries: return QStringLiteral("browser.suggestionSeries");
    }
    // Reached only by a value that is none of the enumerators; the caller then gets an empty key.
    return {};
}

} // namespace tarvo

#include "features/browser/domain/address_bar.h"

#include "core/utils/url_parsing.h"

#include <QSet>
#include <QStringMatcher>
#include <QUrl>

#include <algorithm>

namespace tarvo {

namespace {

// Case-insensitive tests instead of lower-cased copies: the ranking runs on every keystroke over
// the whole list, and a copy of every address and title per keystroke costs more than the scan.
// One matcher per query keeps its skip table across the whole list.
int suggestionScore(const QString& url, const QString& title, const QStringMatcher& query)
{
    const qsizetype inUrl = query.indexIn(url);
    if (inUrl == 0)
        return 4;
    if (inUrl > 0)
        return 3;
    const qsizetype inTitle = query.indexIn(title);
    if (inTitle == 0)
        return 2;
    return inTitle > 0 ? 1 : 0;
}

struct Scored {
    int score;
    AutocompleteSuggestion suggestion;
};

// Highest score first, the source order kept among equals; stops once enough are known.
QList<AutocompleteSuggestion> bestOf(QList<Scored>& scored, qsizetype wanted)
{
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    QList<AutocompleteSuggestion> best;
    for (qsizetype i = 0; i < scored.size() && best.size() < wanted; ++i)
        best.append(scored[i].suggestion);
    return best;
}

} // namespace

QList<AutocompleteSuggestion> AddressBarAutocompleteService::suggest(const QString& query, const QList<BrowserHistoryEntry>& history,
                                                                     const QList<BrowserBookmark>& bookmarks) const
{
    if (query.size() < 2)
        return {};
    const QStringMatcher matcher(query, Qt::CaseInsensitive);
    QList<Scored> marked;
    QSet<QString> bookmarkUrls;
    bookmarkUrls.reserve(bookmarks.size());
    for (const BrowserBookmark& bookmark : bookmarks) {
        bookmarkUrls.insert(bookmark.url);
        const int score = suggestionScore(bookmark.url, bookmark.title, matcher);
        if (score > 0)
            marked.append({score, {bookmark.url, bookmark.title, true}});
    }
    QList<AutocompleteSuggestion> result = bestOf(marked, kMaxSuggestions);
    if (result.size() >= kMaxSuggestions)
        return result;
    QList<Scored> visited;
    for (const BrowserHistoryEntry& entry : history) {
        if (bookmarkUrls.contains(entry.url))
            continue;
        const int score = suggestionScore(entry.url, entry.title, matcher);
        if (score > 0)
            visited.append({score, {entry.url, entry.title, false}});
    }
    result.append(bestOf(visited, kMaxSuggestions - result.size()));
    return result;
}

QString searchUrlFor(SearchEngine engine, const QString& query)
{
    return queryPrefix(engine) + QString::fromLatin1(QUrl::toPercentEncoding(query, "-_.!~*'()"));
}

QString addressBarTarget(const QString& text, SearchEngine engine)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
        trimmed.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        return trimmed;
    if (!trimmed.contains(u'.') || trimmed.contains(u' '))
        return searchUrlFor(engine, trimmed);
    return QStringLiteral("https://") + trimmed;
}

QString addressPlatformWord(const QString& url)
{
    const QString host = QUrl(url).host().toLower();
    struct Rule {
        const char* fragment;
        const char* word;
        bool exact;
    };
    static const Rule rules[] = {
        {"youtube", "youtube", false},   {"youtu.be", "youtube", false},     {"facebook", "facebook", false},
        {"fb.watch", "facebook", false}, {"instagram", "instagram", false},  {"tiktok", "tiktok", false},
        {"twitter", "x", false},         {"x.com", "x", true},               {"reddit", "reddit", false},
        {"pinterest", "pinterest", false}, {"vimeo", "vimeo", false},        {"soundcloud", "soundcloud", false},
        {"github", "github", false},     {"bilibili", "bilibili", false},    {"dailymotion", "dailymotion", false},
    };
    if (host.isEmpty())
        return {};
    for (const Rule& rule : rules) {
        const QString fragment = QLatin1String(rule.fragment);
        if (rule.exact ? host == fragment : host.contains(fragment))
            return QLatin1String(rule.word);
    }
    return {};
}

bool isHttpWebAddress(const QString& url)
{
    return url::isWebAddress(QUrl(url));
}

std::optional<QUrl> externalBrowserPageUri(const QString& url)
{
    const QUrl parsed(url);
    if (!url::isWebAddress(parsed))
        return std::nullopt;
    return parsed;
}

bool tryLaunchExternalBrowserPage(const QString& url, const std::function<bool(const QUrl&)>& launcher)
{
    const std::optional<QUrl> page = externalBrowserPageUri(url);
    if (!page || !launcher)
        return false;
    try {
        return launcher(*page);
    } catch (...) {
        return false;
    }
}

QString displayAddress(const QString& url)
{
    QString shown = url;
    if (shown.startsWith(QStringLiteral("https://")))
        shown.remove(0, 8);
    else if (shown.startsWith(QStringLiteral("http://")))
        shown.remove(0, 7);
    if (shown.startsWith(QStringLiteral("www.")))
        shown.remove(0, 4);
    return shown;
}

} // namespace tarvo

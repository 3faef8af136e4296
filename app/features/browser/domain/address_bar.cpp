#include "features/browser/domain/address_bar.h"

#include <QSet>
#include <QUrl>

#include <algorithm>

namespace tarvo {

namespace {

int suggestionScore(const AutocompleteSuggestion& suggestion, const QString& query)
{
    const QString url = suggestion.url.toLower();
    const QString title = suggestion.title.toLower();
    if (url.startsWith(query))
        return 4;
    if (url.contains(query))
        return 3;
    if (title.startsWith(query))
        return 2;
    if (title.contains(query))
        return 1;
    return 0;
}

void sortByRelevance(QList<AutocompleteSuggestion>& list, const QString& query)
{
    std::stable_sort(list.begin(), list.end(), [&query](const AutocompleteSuggestion& a, const AutocompleteSuggestion& b) {
        return suggestionScore(a, query) > suggestionScore(b, query);
    });
}

} // namespace

QList<AutocompleteSuggestion> AddressBarAutocompleteService::suggest(const QString& query, const QList<BrowserHistoryEntry>& history,
                                                                     const QList<BrowserBookmark>& bookmarks) const
{
    if (query.size() < 2)
        return {};
    const QString lower = query.toLower();
    const auto matches = [&lower](const QString& url, const QString& title) {
        return url.toLower().contains(lower) || title.toLower().contains(lower);
    };
    QList<AutocompleteSuggestion> marked;
    QSet<QString> bookmarkUrls;
    for (const BrowserBookmark& bookmark : bookmarks) {
        bookmarkUrls.insert(bookmark.url);
        if (matches(bookmark.url, bookmark.title))
            marked.append({bookmark.url, bookmark.title, true});
    }
    sortByRelevance(marked, lower);
    if (marked.size() >= kMaxSuggestions)
        return marked.mid(0, kMaxSuggestions);
    QList<AutocompleteSuggestion> visited;
    for (const BrowserHistoryEntry& entry : history)
        if (!bookmarkUrls.contains(entry.url) && matches(entry.url, entry.title))
            visited.append({entry.url, entry.title, false});
    sortByRelevance(visited, lower);
    marked.append(visited);
    return marked.mid(0, kMaxSuggestions);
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

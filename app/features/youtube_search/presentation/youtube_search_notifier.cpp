/*
 * Runs a YouTube search as a sequence of whole-state replacements: each step copies the state,
 * changes the copy and hands it to setState, which signals the change. Answers come from the
 * search repository through fetch, go unfiltered into allResults, and applyFilters derives the
 * shown results from them. Requests are coroutines that may finish after the notifier is gone or
 * the search has changed, so each one checks a QPointer first and isStale next before it touches
 * the state. A query that names a channel gets a lead entry at index 0, which filtering and
 * sorting leave in place and which a later metadata request fills in.
 */
#include "features/youtube_search/presentation/youtube_search_notifier.h"

#include "core/binaries/yt_dlp_tools.h"
#include "core/errors/caught_error_text.h"

#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace tarvo {

namespace {

const QString kYouTubeDomain = QStringLiteral("youtube.com");
const QString kYouTubeRoot = QStringLiteral("https://www.youtube.com");

const QRegularExpression& channelTokenPattern()
{
    // The token ends at the next slash, question mark or hash: "/@abc/videos" gives "abc" and
    // "/channel/UC1?x=1" gives "UC1". The "@" belongs to the prefix, so it is not captured.
    static const QRegularExpression pattern(QStringLiteral("(?:/@|/channel/|/user/|/c/)([^/?#]+)"));
    return pattern;
}

std::optional<QString> channelTokenFromUrl(const QString& url) { return youtubeChannelTokenFromUrl(url); }

std::optional<QString> titleFromChannelUrl(const QString& url)
{
    std::optional<QString> token = channelTokenFromUrl(url);
    if (!token || token->isEmpty())
        return std::nullopt;
    // Only a form such as "/c/@abc" still has the sign here, as the pattern already consumes it in
    // "/@abc".
    if (token->startsWith(QLatin1Char('@')))
        token = token->mid(1);
    return token;
}

// The order of the values is their priority. The winner comes back trimmed, and an empty string
// means that none had text, so callers end the list with a value they can fall back on.
QString firstNonEmpty(std::initializer_list<std::optional<QString>> values)
{
    for (const std::optional<QString>& value : values)
        if (value && !value->trimmed().isEmpty())
            return value->trimmed();
    return {};
}

// Makes ids and addresses comparable by dropping case, outer blanks and one closing slash: "
// UCabc/ " becomes "ucabc". Blank text gives none rather than an empty key, so two results without
// an id do not count as equal.
std::optional<QString> normalizedChannelKey(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString key = text->trimmed().toLower();
    if (key.isEmpty())
        return std::nullopt;
    if (key.endsWith(QLatin1Char('/')))
        key.chop(1);
    return key;
}

// The pointer refers into the given list and is valid only as long as that list lives unchanged.
const YouTubeSearchResult* firstVideo(const QList<YouTubeSearchResult>& results)
{
    for (const YouTubeSearchResult& result : results)
        if (!result.isChannel())
            return &result;
    return nullptr;
}

// Builds a channel entry without asking anyone: for "/@abc" both id and title become "abc". The
// first video's channel fills in only when the address has no token, and the id must be set before
// the title, which falls back on it.
YouTubeSearchResult fallbackChannelResult(const QString& url, const QList<YouTubeSearchResult>& results)
{
    const YouTubeSearchResult* video = firstVideo(results);
    YouTubeSearchResult lead;
    lead.id = firstNonEmpty({channelTokenFromUrl(url), video ? video->channelId : std::nullopt, url});
    lead.title = firstNonEmpty({titleFromChannelUrl(url), video ? video->channel : std::nullopt, lead.id});
    lead.channel = lead.title;
    lead.channelId = lead.id;
    lead.url = url;
    return lead;
}

std::optional<YouTubeSearchResult> channelLeadForQuery(const QString& query, const QList<YouTubeSearchResult>& results)
{
    const std::optional<QString> url = YouTubeSearchNotifier::channelSearchUrlForQuery(query);
    if (!url)
        return std::nullopt;
    // A channel the search itself returned is preferred, as it can carry more than the entry built
    // from the address.
    for (const YouTubeSearchResult& result : results)
        if (result.isChannel())
            return result;
    return fallbackChannelResult(*url, results);
}

QList<YouTubeSearchResult> prependChannelLead(const std::optional<YouTubeSearchResult>& lead,
                                              const QList<YouTubeSearchResult>& results)
{
    if (!lead)
        return results;
    QList<YouTubeSearchResult> all{*lead};
    // The lead may itself come from this list, so its other copy is left out here. Videos stay,
    // even those of the same channel.
    for (const YouTubeSearchResult& result : results)
        if (!(result.isChannel() && YouTubeSearchNotifier::sameChannelResult(result, *lead)))
            all << result;
    return all;
}

QString channelUrlOf(const QString& id)
{
    return id.startsWith(QLatin1Char('@')) ? kYouTubeRoot + QLatin1Char('/') + id
                                            : kYouTubeRoot + QStringLiteral("/channel/") + id;
}

// Turns a video into an entry for its channel, so a search that finds only videos still yields
// channels. Both id and name are required; a video lacking either gives none. The entry made this
// way has no thumbnail.
std::optional<YouTubeSearchResult> asChannelResult(const YouTubeSearchResult& result)
{
    if (result.isChannel())
        return result;
    const QString id = result.channelId.value_or(QString()).trimmed();
    const QString name = result.channel.value_or(QString()).trimmed();
    if (id.isEmpty() || name.isEmpty())
        return std::nullopt;
    YouTubeSearchResult channel;
    channel.id = id;
    channel.title = name;
    channel.channel = name;
    channel.channelId = id;
    channel.url = channelUrlOf(id);
    return channel;
}

// The key under which entries count as one channel: the channel id, else the token in the address,
// else the entry's own id. It is lower-cased, so "UCabc" and "ucABC" merge.
std::optional<QString> channelIdentity(const YouTubeSearchResult& channel)
{
    const QString id = channel.channelId.value_or(QString()).trimmed();
    if (!id.isEmpty())
        return id.toLower();
    static const QRegularExpression pattern(QStringLiteral("(?:/@|/channel/|/user/|/c/)([^/?#]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString token = pattern.match(channel.url).captured(1).trimmed();
    if (!token.isEmpty())
        return token.toLower();
    const QString own = channel.id.trimmed();
    if (own.isEmpty())
        return std::nullopt;
    return own.toLower();
}

// Picks the search without a conditional expression over two coroutine calls, which this compiler
// mishandles.
QCoro::Task<Result<QList<YouTubeSearchResult>>> askRepository(const YouTubeSearchRepository& repository, bool channelsOnly,
                                                              const QString& query, int count,
                                                              const std::optional<QString>& proxy)
{
    if (channelsOnly)
        return repository.searchChannels(query, count, proxy);
    return repository.search(query, count, proxy);
}

QString errorTextOf(const Exception* error) { return error ? error->message() : QStringLiteral("Unknown error"); }

} // namespace

YouTubeSearchNotifier::YouTubeSearchNotifier(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
}

YouTubeSearchNotifier::~YouTubeSearchNotifier() { m_disposed = true; }

// The clock is optional. Upload date filters receive this as local time in either case.
QDateTime YouTubeSearchNotifier::now() const
{
    return m_deps.clock ? m_deps.clock->now().toLocalTime() : QDateTime::currentDateTime();
}

// An equal state is swallowed, so listeners hear only of real changes. The new state is stored
// before the signal, so a slot that calls state() reads the new one.
void YouTubeSearchNotifier::setState(YouTubeSearchState next)
{
    if (m_disposed || next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

// The serial catches a newer search, even one for the same words. The query catches clear() and an
// empty search, which empty the state without raising the serial. It reads members, so callers
// must first know that the notifier still exists.
bool YouTubeSearchNotifier::isStale(int serial, const QString& query) const
{
    return m_disposed || serial != m_requestSerial || m_state.query != query;
}

QCoro::Task<std::shared_ptr<YouTubeSearchRepository>> YouTubeSearchNotifier::repository()
{
    if (m_repository) {
        // A copy: returning the member itself would move it out.
        std::shared_ptr<YouTubeSearchRepository> kept = m_repository;
        co_return kept;
    }
    // Thrown inside the coroutine, this reaches fetch when it awaits and becomes an ordinary
    // failure there.
    if (!m_deps.repository)
        throw ytDlpNotFound();
    QPointer<YouTubeSearchNotifier> self(this);
    QCoro::Task<std::shared_ptr<YouTubeSearchRepository>> waiting = m_deps.repository();
    std::shared_ptr<YouTubeSearchRepository> repository = co_await waiting;
    // The notifier may have been deleted during the wait. The local pointer is still returned
    // then, and only the caching is skipped.
    if (self)
        self->m_repository = repository;
    co_return repository;
}

QCoro::Task<Result<QList<YouTubeSearchResult>>> YouTubeSearchNotifier::fetch(bool channelsOnly, QString query, int count,
                                                                              std::optional<QString> proxy)
{
    // What cannot even be asked (no repository) arrives as a failure like any other.
    QPointer<YouTubeSearchNotifier> self(this);
    try {
        QCoro::Task<std::shared_ptr<YouTubeSearchRepository>> waiting = repository();
        // The shared pointer stays in this coroutine's frame, as do the query and proxy
        // parameters, because askRepository takes them by reference and they must outlive the
        // awaited request.
        const std::shared_ptr<YouTubeSearchRepository> repo = co_await waiting;
        if (!self)
            co_return Result<QList<YouTubeSearchResult>>::failure(Exception(QStringLiteral("Search was closed")));
        QCoro::Task<Result<QList<YouTubeSearchResult>>> asking = askRepository(*repo, channelsOnly, query, count, proxy);
        co_return co_await asking;
    } catch (...) {
        co_return Result<QList<YouTubeSearchResult>>::failure(Exception(caughtErrorText(std::current_exception())));
    }
}

QCoro::Task<> YouTubeSearchNotifier::search(QString query, bool channelsOnly)
{
    const QString q = query.trimmed();
    // An empty query resets everything, filters and channel mode included. A request still running
    // finds another query in the state and drops its answer.
    if (q.isEmpty()) {
        m_lastProxyUrl.reset();
        setState(YouTubeSearchState{});
        co_return;
    }
    const int serial = ++m_requestSerial;
    const std::optional<QString> proxy = m_deps.proxyResolver ? m_deps.proxyResolver() : std::nullopt;
    // Kept for loadMore, so that the further pages of a search go through the same proxy as its
    // first.
    m_lastProxyUrl = proxy;
    YouTubeSearchState loading;
    loading.query = q;
    loading.isLoading = true;
    // Filters carry over from one video search to the next, while a channel search starts with the
    // defaults.
    loading.filters = channelsOnly ? kDefaultSearchFilters : m_state.filters;
    loading.channelsOnly = channelsOnly;
    setState(loading);

    QPointer<YouTubeSearchNotifier> self(this);
    QCoro::Task<Result<QList<YouTubeSearchResult>>> fetching = fetch(channelsOnly, q, kPageSize, proxy);
    const Result<QList<YouTubeSearchResult>> answer = co_await fetching;
    // The pointer test has to come first, since isStale would read a deleted notifier.
    if (!self || isStale(serial, q))
        co_return;
    if (answer.isFailure()) {
        // A failed search for a named channel still shows that channel; only when there is no lead
        // does the error appear.
        if (!completeWithChannelLeadFallback(q, serial, proxy)) {
            YouTubeSearchState failed = m_state;
            failed.isLoading = false;
            failed.error = errorTextOf(answer.exceptionOrNull());
            failed.hasMore = false;
            setState(failed);
        }
        co_return;
    }
    const QList<YouTubeSearchResult> list = answer.dataOrThrow();
    const std::optional<YouTubeSearchResult> lead = channelLeadForQuery(q, list);
    // Starts from the current state and not from the loading one, so filters changed during the
    // wait are applied to the answer.
    YouTubeSearchState shown = m_state;
    shown.allResults = prependChannelLead(lead, list);
    shown.results = applyFilters(shown.allResults, shown.filters, now());
    shown.isLoading = false;
    // A full page suggests there is more: 20 results keep paging on, 19 end it.
    shown.hasMore = list.size() >= kPageSize;
    shown.currentPage = 1;
    // Counts what the repository returned, without the added lead. loadMore skips this many
    // entries, so counting the lead would make it lose one result.
    shown.rawFetchedCount = int(list.size());
    shown.error.reset();
    setState(shown);
    // Not awaited: the list is already on screen and the lead is replaced when its details arrive.
    if (lead)
        refreshChannelLeadMetadata(q, serial, list, proxy);
}

QCoro::Task<> YouTubeSearchNotifier::loadMore()
{
    if (m_disposed || m_state.isLoadingMore || !m_state.hasMore || m_state.query.isEmpty())
        co_return;
    // The serial is read, not raised: a page belongs to the running search and becomes stale
    // together with it.
    const int serial = m_requestSerial;
    const QString query = m_state.query;
    const int fetched = m_state.rawFetchedCount;
    const int page = m_state.currentPage + 1;
    const std::optional<QString> proxy = m_lastProxyUrl;
    const bool channelsOnly = m_state.channelsOnly;
    YouTubeSearchState loading = m_state;
    loading.isLoadingMore = true;
    loading.error.reset();
    setState(loading);

    QPointer<YouTubeSearchNotifier> self(this);
    // The repository takes a count and no offset, so page 2 asks for 40 results from the start and
    // page 3 for 60.
    QCoro::Task<Result<QList<YouTubeSearchResult>>> fetching = fetch(channelsOnly, query, page * kPageSize, proxy);
    const Result<QList<YouTubeSearchResult>> answer = co_await fetching;
    if (!self || isStale(serial, query))
        co_return;
    YouTubeSearchState next = m_state;
    next.isLoadingMore = false;
    // Results, page number and hasMore stay as they were, so the same page can be asked for again.
    if (answer.isFailure()) {
        next.error = errorTextOf(answer.exceptionOrNull());
        setState(next);
        co_return;
    }
    const QList<YouTubeSearchResult> list = answer.dataOrThrow();
    // Keeps only what lies beyond the entries already fetched: with 20 fetched and 33 returned, 13
    // are new. An answer shorter than before leaves nothing, which ends the paging.
    const QList<YouTubeSearchResult> fresh = list.mid(std::min<qsizetype>(fetched, list.size()));
    if (fresh.isEmpty()) {
        next.hasMore = false;
        setState(next);
        co_return;
    }
    next.allResults << fresh;
    next.results = applyFilters(next.allResults, next.filters, now());
    // Judged by the new entries alone: 13 new ones mean the end was reached, although 33 came
    // back.
    next.hasMore = fresh.size() >= kPageSize;
    next.currentPage = page;
    next.rawFetchedCount = int(list.size());
    next.error.reset();
    setState(next);
}

// Works on what was already fetched, without a request. Since allResults is never narrowed,
// loosening a filter brings hidden results back.
void YouTubeSearchNotifier::updateFilters(YouTubeSearchFilters filters)
{
    YouTubeSearchState next = m_state;
    next.filters = filters;
    next.results = applyFilters(next.allResults, filters, now());
    setState(next);
}

void YouTubeSearchNotifier::clear()
{
    m_lastProxyUrl.reset();
    setState(YouTubeSearchState{});
}

void YouTubeSearchNotifier::clearError()
{
    YouTubeSearchState next = m_state;
    next.error.reset();
    setState(next);
}

// Returns false with the state untouched when the query names no channel or the search is stale;
// search then reports the error. On true the lead is the whole list and paging is off.
bool YouTubeSearchNotifier::completeWithChannelLeadFallback(const QString& query, int serial, std::optional<QString> proxy)
{
    const std::optional<YouTubeSearchResult> lead = channelLeadForQuery(query, {});
    if (!lead || isStale(serial, query))
        return false;
    YouTubeSearchState next = m_state;
    next.allResults = {*lead};
    next.results = applyFilters(next.allResults, next.filters, now());
    next.isLoading = false;
    next.hasMore = false;
    next.currentPage = 1;
    next.error.reset();
    setState(next);
    refreshChannelLeadMetadata(query, serial, {}, proxy);
    return true;
}

// Improves the lead in place once the channel's details are known. Any failure, returned or
// thrown, leaves the existing lead and shows no error, because the search itself already has its
// outcome.
QCoro::Task<> YouTubeSearchNotifier::refreshChannelLeadMetadata(QString query, int serial,
                                                                QList<YouTubeSearchResult> results,
                                                                std::optional<QString> proxy)
{
    const std::optional<QString> url = channelSearchUrlForQuery(query);
    if (!url || !m_deps.channelMetadata)
        co_return;
    QPointer<YouTubeSearchNotifier> self(this);
    try {
        QCoro::Task<Result<ChannelInfo>> asking = m_deps.channelMetadata(*url, proxy);
        const Result<ChannelInfo> info = co_await asking;
        if (!self || info.isFailure())
            co_return;
        const YouTubeSearchResult channel = channelResultFromMetadata(info.dataOrThrow(), *url, results);
        // The state may have moved on during the wait, so the first entry is checked again;
        // without this a video could be overwritten.
        if (isStale(serial, query) || m_state.allResults.isEmpty() || !m_state.allResults.first().isChannel())
            co_return;
        YouTubeSearchState next = m_state;
        next.allResults.first() = channel;
        // The shown results are a separate copy of the entries, so they must be derived again for
        // the new lead to appear.
        next.results = applyFilters(next.allResults, next.filters, now());
        next.error.reset();
        setState(next);
    } catch (...) {
        // The lead stays as it was.
    }
}

std::optional<QString> YouTubeSearchNotifier::channelSearchUrlForQuery(const QString& query)
{
    QString q = query.trimmed();
    if (q.isEmpty())
        return std::nullopt;
    // "@abc" becomes the path "/@abc" on the YouTube root, while a lone "@" names nobody.
    if (q.startsWith(QLatin1Char('@'))) {
        if (q.size() < 2)
            return std::nullopt;
        q = kYouTubeRoot + QLatin1Char('/') + q;
    } else if (q.startsWith(kYouTubeDomain + QLatin1Char('/')) || q.startsWith(QStringLiteral("www.") + kYouTubeDomain + QLatin1Char('/'))) {
        q = QStringLiteral("https://") + q;
    }
    // Strict parsing turns away ordinary words: "@abc def" holds a blank and plain text has no
    // host, so both are searched as normal queries.
    const QUrl url(q, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    // The dot before the domain matters: "m.youtube.com" passes, whereas "notyoutube.com" merely
    // ends in the same letters and does not.
    if (!(host == kYouTubeDomain || host.endsWith(QLatin1Char('.') + kYouTubeDomain)))
        return std::nullopt;
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return std::nullopt;
    const QString first = segments.first();
    // Other paths, such as "/watch" or "/playlist", name no channel and give none.
    if (!(first.startsWith(QLatin1Char('@')) || first == QLatin1String("channel") || first == QLatin1String("user")
          || first == QLatin1String("c")))
        return std::nullopt;
    return url.toString();
}

QList<YouTubeSearchResult> YouTubeSearchNotifier::applyFilters(const QList<YouTubeSearchResult>& list,
                                                               const YouTubeSearchFilters& filters, const QDateTime& now)
{
    std::optional<YouTubeSearchResult> lead;
    QList<YouTubeSearchResult> rest;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Only a channel in first place counts as the lead. Channels further down are filtered and
        // sorted like the videos.
        if (i == 0 && list.at(i).isChannel())
            lead = list.at(i);
        else
            rest << list.at(i);
    }
    if (filters.duration != SearchDuration::any || filters.uploadDate != SearchUploadDate::anytime) {
        QList<YouTubeSearchResult> kept;
        for (const YouTubeSearchResult& result : rest)
            if (filters.matches(result, now))
                kept << result;
        rest = kept;
    }
    // Dates are compared as text, newest first, and results without a date sink to the end. The
    // stable sort keeps the fetched order among equals; with neither sort chosen that order
    // remains throughout.
    if (filters.sortBy == SearchSortBy::uploadDate)
        std::stable_sort(rest.begin(), rest.end(), [](const YouTubeSearchResult& a, const YouTubeSearchResult& b) {
            return a.uploadDate.value_or(QString()) > b.uploadDate.value_or(QString());
        });
    else if (filters.sortBy == SearchSortBy::viewCount)
        std::stable_sort(rest.begin(), rest.end(), [](const YouTubeSearchResult& a, const YouTubeSearchResult& b) {
            return a.viewCount.value_or(0) > b.viewCount.value_or(0);
        });
    if (lead)
        rest.prepend(*lead);
    return rest;
}

// Either a matching id or a matching address is enough. The result's own id stands in only when
// channelId is absent, and an empty key never matches.
bool YouTubeSearchNotifier::sameChannelResult(const YouTubeSearchResult& a, const YouTubeSearchResult& b)
{
    const std::optional<QString> ka = normalizedChannelKey(a.channelId ? a.channelId : std::optional<QString>(a.id));
    const std::optional<QString> kb = normalizedChannelKey(b.channelId ? b.channelId : std::optional<QString>(b.id));
    if (ka && ka == kb)
        return true;
    const std::optional<QString> ua = normalizedChannelKey(a.url);
    return ua && ua == normalizedChannelKey(b.url);
}

YouTubeSearchResult YouTubeSearchNotifier::channelResultFromMetadata(const ChannelInfo& info, const QString& url,
                                                                     const QList<YouTubeSearchResult>& results)
{
    const YouTubeSearchResult* video = firstVideo(results);
    // The address the metadata reports replaces the one asked for, and the token and title
    // fallbacks below are then read from it.
    const QString channelUrl = info.webpageUrl.trimmed().isEmpty() ? url : info.webpageUrl;
    YouTubeSearchResult channel;
    channel.id = firstNonEmpty({info.id, info.uploaderId, channelTokenFromUrl(channelUrl),
                                video ? video->channelId : std::nullopt, channelUrl});
    channel.title = firstNonEmpty({info.title, info.uploader, titleFromChannelUrl(channelUrl),
                                   video ? video->channel : std::nullopt, channel.id});
    channel.channel = channel.title;
    channel.channelId = channel.id;
    channel.thumbnail = info.thumbnail;
    channel.url = channelUrl;
    channel.description = info.description;
    return channel;
}

QList<YouTubeSearchResult> channelSearchResults(const QList<YouTubeSearchResult>& results)
{
    QStringList order;
    QHash<QString, YouTubeSearchResult> byKey;
    for (const YouTubeSearchResult& result : results) {
        const std::optional<YouTubeSearchResult> channel = asChannelResult(result);
        if (!channel)
            continue;
        const std::optional<QString> key = channelIdentity(*channel);
        if (!key)
            continue;
        if (!byKey.contains(*key)) {
            order << *key;
            // Only the key list determines the order, so replacing an entry later does not move
            // its channel.
            byKey.insert(*key, *channel);
        } else if (byKey.value(*key).thumbnail.value_or(QString()).isEmpty() && !channel->thumbnail.value_or(QString()).isEmpty()) {
            // A later entry wins only by bringing a missing picture: a video of UC1 followed by
            // the UC1 channel with a thumbnail gives the channel entry, in the video's place.
            byKey.insert(*key, *channel);
        }
    }
    QList<YouTubeSearchResult> out;
    for (const QString& key : order)
        out << byKey.value(key);
    return out;
}

std::optional<QString> youtubeChannelTokenFromUrl(const QString& url)
{
    const QRegularExpressionMatch match = channelTokenPattern().match(url);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

} // namespace tarvo

/*
 * Keeps the suggestions shown for the text being typed as one state value, and signals when that
 * value changes. A new text replaces the state at once and, when it reads as search words, starts
 * a debounce. When that runs out, the lookup is asked and its answer is merged into the state. The
 * state's query ties these steps together: a fetch or an answer whose query is no longer the
 * current one is dropped.
 */
#include "features/home/presentation/providers/home_search_suggestions_notifier.h"

#include "core/network/youtube_suggest_service.h"

#include <QPointer>
#include <QRegularExpression>

namespace tarvo {

HomeSearchSuggestionsNotifier::HomeSearchSuggestionsNotifier(Lookup lookup, IsSearchKeyword isSearchKeyword,
                                                             std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_lookup(std::move(lookup)), m_isSearchKeyword(std::move(isSearchKeyword)),
      m_clock(std::move(clock))
{
}

void HomeSearchSuggestionsNotifier::setState(HomeSearchSuggestionsState next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged(m_state);
}

bool HomeSearchSuggestionsNotifier::looksLikeUrlFragment(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return false;
    if (t.contains(QLatin1String("://")) || t.startsWith(QLatin1String("http://")) ||
        t.startsWith(QLatin1String("https://")) || t.startsWith(QLatin1String("www.")) ||
        t.contains(QLatin1String(" www.")) || t.contains(QLatin1String("watch?v=")) ||
        t.contains(QLatin1String("playlist?list=")) || t.contains(QLatin1String("youtube.com")) ||
        t.contains(QLatin1String("youtu.be")))
        return true;
    static const QRegularExpression domain(
        QStringLiteral("(^|\\s)([a-z0-9-]+\\.)+(com|net|org|app|io|co|vn|tv|me|gg|ly|be|info|biz)([/\\?#:]|$)"),
        QRegularExpression::CaseInsensitiveOption);
    return domain.match(t).hasMatch();
}

bool HomeSearchSuggestionsNotifier::shouldFetchOnlineSuggestions(const QString& text, bool isSearchKeyword)
{
    return text.trimmed().size() >= 2 && isSearchKeyword && !looksLikeUrlFragment(text);
}

void HomeSearchSuggestionsNotifier::updateQuery(const QString& text)
{
    m_debounceTimer.reset();
    const QString q = text.trimmed();
    const bool online = shouldFetchOnlineSuggestions(q, m_isSearchKeyword && m_isSearchKeyword(q));
    // Earlier suggestions and errors go with the old state, so the list is empty while a new query
    // loads. Text that isn't looked up, such as the single letter "a", ends here with both flags
    // false.
    setState({.query = q, .isLoading = online, .isOnlineQuery = online});
    if (online)
        m_debounceTimer = m_clock->callAfter(kDebounce, this, [this, q] { performFetch(q); });
}

void HomeSearchSuggestionsNotifier::clear()
{
    m_debounceTimer.reset();
    setState({});
}

QCoro::Task<> HomeSearchSuggestionsNotifier::performFetch(QString query)
{
    if (m_state.query != query || !m_state.isOnlineQuery || !m_lookup)
        co_return;
    QPointer<HomeSearchSuggestionsNotifier> self(this);
    QCoro::Task<YouTubeSuggestService::Answer> waiting = YouTubeSuggestService::awaitAnswer(m_lookup(query));
    const YouTubeSuggestService::Answer answer = co_await waiting;
    // The wait may outlive this object, so self is tested before any member is read. A text typed
    // or cleared meanwhile makes the answer stale.
    if (!self || m_state.query != query || !m_state.isOnlineQuery)
        co_return;
    HomeSearchSuggestionsState next = m_state;
    next.suggestions = answer.suggestions.mid(0, kMaxSuggestions);
    next.isLoading = false;
    next.error = answer.error;
    setState(next);
}

} // namespace tarvo

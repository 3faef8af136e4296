#include "features/youtube_search/presentation/providers/youtube_autocomplete_notifier.h"

#include "core/network/youtube_suggest_service.h"
#include "core/utils/clock_provider.h"

#include <QPointer>

namespace tarvo {

YouTubeAutocompleteNotifier::YouTubeAutocompleteNotifier(Lookup lookup, std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_lookup(std::move(lookup)), m_clock(std::move(clock))
{
}

void YouTubeAutocompleteNotifier::setState(AutocompleteState next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

void YouTubeAutocompleteNotifier::fetchSuggestions(const QString& text)
{
    m_debounceTimer.reset();
    const QString q = text.trimmed();
    if (q.isEmpty()) {
        setState({});
        return;
    }
    AutocompleteState next = m_state;
    next.isLoading = true;
    next.currentQuery = q;
    next.error.reset();
    setState(next);
    m_debounceTimer = m_clock->callAfter(kDebounce, this, [this, q] { performFetch(q); });
}

void YouTubeAutocompleteNotifier::clear()
{
    m_debounceTimer.reset();
    setState({});
}

QCoro::Task<> YouTubeAutocompleteNotifier::performFetch(QString query)
{
    if (query != m_state.currentQuery || !m_lookup)
        co_return;
    QPointer<YouTubeAutocompleteNotifier> self(this);
    QCoro::Task<YouTubeSuggestService::Answer> waiting = YouTubeSuggestService::awaitAnswer(m_lookup(query));
    const YouTubeSuggestService::Answer answer = co_await waiting;
    // The user typed on, or the field was cleared, while the answer was on its way.
    if (!self || query != m_state.currentQuery)
        co_return;
    AutocompleteState next = m_state;
    next.isLoading = false;
    next.error = answer.error;
    next.suggestions = answer.suggestions;
    setState(next);
}

const Provider<YouTubeAutocompleteNotifier> youtubeAutocompleteProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<YouTubeSuggestService> service = ref.readShared(youtubeSuggestServiceProvider);
        return std::make_shared<YouTubeAutocompleteNotifier>(
            [service](const QString& query) { return service->getSuggestions(query); }, ref.readShared(clockProvider));
    },
    "youtubeAutocompleteProvider"};

} // namespace tarvo

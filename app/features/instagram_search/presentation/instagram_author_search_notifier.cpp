/*
 * Holds the finder's current state and announces its changes. A search publishes a loading state,
 * asks the source synchronously, then publishes either the profile or the error text. All changes
 * pass through setState(), which drops them once the notifier is disposed.
 */
#include "features/instagram_search/presentation/instagram_author_search_notifier.h"

namespace tarvo {

InstagramAuthorSearchNotifier::InstagramAuthorSearchNotifier(std::shared_ptr<InstagramAuthorSearchDataSource> source,
                                                             QObject* parent)
    : QObject(parent), m_source(std::move(source))
{
}

void InstagramAuthorSearchNotifier::setState(InstagramAuthorSearchState state)
{
    // An equal state is not announced again, so clearing twice signals once.
    if (m_disposed || state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged(m_state);
}

void InstagramAuthorSearchNotifier::search(const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        // A blank query is no error: it returns to the initial state without asking the source.
        setState({});
        return;
    }
    ++m_generation;
    setState(InstagramAuthorSearchState{trimmed, {}, true, std::nullopt});
    // The finder answers at once: nothing can overtake it.
    InstagramAuthorSearchState next{trimmed, {}, false, std::nullopt};
    try {
        next.authors = m_source->search(trimmed).authors;
    } catch (const InstagramAuthorSearchException& error) {
        // Only this exception becomes a state; anything else thrown leaves search() with the
        // loading state still set.
        next.error = error.toString();
    }
    setState(next);
}

void InstagramAuthorSearchNotifier::clear()
{
    ++m_generation;
    setState({});
}

const Provider<InstagramAuthorSearchDataSource> instagramAuthorSearchDataSourceProvider{
    [](ProviderRef&) { return std::make_shared<InstagramAuthorSearchDataSource>(); },
    "instagramAuthorSearchDataSourceProvider"};

const Provider<InstagramAuthorSearchNotifier> instagramAuthorSearchProvider{
    [](ProviderRef& ref) {
        // The notifier shares ownership of the source that the other provider supplies.
        return std::make_shared<InstagramAuthorSearchNotifier>(ref.readShared(instagramAuthorSearchDataSourceProvider));
    },
    "instagramAuthorSearchProvider"};

} // namespace tarvo

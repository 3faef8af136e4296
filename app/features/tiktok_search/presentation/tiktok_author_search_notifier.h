#pragma once

#include "core/providers/provider_container.h"
#include "features/tiktok_search/data/tiktok_author_search_data_source.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace tarvo {

// The TikTok author search as a list shows it. Every search and clear starts a new generation;
// an answer of an older one (or after dispose) changes nothing, and a load-more answer also needs
// the same query. Failures go into the state, never out of the calls.
class TikTokAuthorSearchNotifier : public QObject {
    Q_OBJECT
public:
    explicit TikTokAuthorSearchNotifier(std::shared_ptr<TikTokAuthorSearchDataSource> source, QObject* parent = nullptr);

    const TikTokAuthorSearchState& state() const { return m_state; }

    QCoro::Task<> search(QString query);
    QCoro::Task<> loadMore();
    QCoro::Task<> retryLoadMore();
    void clear();
    void dispose() { m_disposed = true; }

Q_SIGNALS:
    void stateChanged(const TikTokAuthorSearchState& state);

private:
    void setState(TikTokAuthorSearchState state);
    bool current(int generation) const { return !m_disposed && generation == m_generation; }

    std::shared_ptr<TikTokAuthorSearchDataSource> m_source;
    TikTokAuthorSearchState m_state;
    int m_generation = 0;
    bool m_disposed = false;
};

// The data source over the shared client and the service's own hosts.
extern const Provider<TikTokAuthorSearchDataSource> tiktokAuthorSearchDataSourceProvider;
extern const Provider<TikTokAuthorSearchNotifier> tiktokAuthorSearchProvider;

} // namespace tarvo

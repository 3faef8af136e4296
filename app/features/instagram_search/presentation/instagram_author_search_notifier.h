/*
 * Declares the observable holder of the profile finder's state, and the providers that supply it
 * and its data source. Listeners read state() once, then follow stateChanged.
 */
#pragma once

#include "core/providers/provider_container.h"
#include "features/instagram_search/domain/entities/instagram_author_search.h"

#include <QObject>

#include <memory>

namespace tarvo {

// The Instagram profile finder as a list shows it: one exact profile, or the reason there is none.
class InstagramAuthorSearchNotifier : public QObject {
    Q_OBJECT
public:
    explicit InstagramAuthorSearchNotifier(std::shared_ptr<InstagramAuthorSearchDataSource> source,
                                           QObject* parent = nullptr);

    // The reference shows later changes too; copy it to keep a snapshot.
    const InstagramAuthorSearchState& state() const { return m_state; }
    void search(const QString& query);
    void clear();
    // Final: the last state stays readable, but later searches neither change nor announce it.
    void dispose() { m_disposed = true; }

Q_SIGNALS:
    // Sent only when the state really differs from the previous one.
    void stateChanged(const InstagramAuthorSearchState& state);

private:
    void setState(InstagramAuthorSearchState state);

    std::shared_ptr<InstagramAuthorSearchDataSource> m_source;
    InstagramAuthorSearchState m_state;
    int m_generation = 0;
    bool m_disposed = false;
};

extern const Provider<InstagramAuthorSearchDataSource> instagramAuthorSearchDataSourceProvider;
extern const Provider<InstagramAuthorSearchNotifier> instagramAuthorSearchProvider;

} // namespace tarvo

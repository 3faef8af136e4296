/*
 * Lets a batch of downloads share one collection that is created only when first needed. The first
 * resolveCollectionId call starts runCreation, and calls made meanwhile wait on the same Creation.
 * The outcome is stored there before the future finishes, so a woken waiter finds either an id or
 * an error. The shared members have no lock and rely on callers using one thread.
 */
#include "features/library/domain/entities/library_organization_context.h"

#include <QCoroFuture>
#include <QPromise>
#include <QUuid>

namespace tarvo {

QString LibraryProvisionalCollection::newId()
{
    return QStringLiteral("col_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QCoro::Task<> LibraryOrganizationScope::runCreation(Create create, LibraryProvisionalCollection collection,
                                                    std::shared_ptr<Creation> creation,
                                                    std::shared_ptr<QPromise<void>> promise)
{
    // Nobody awaits this task, so an exception is kept for the waiters instead of leaving it. The
    // promise must finish on both paths, or they would wait forever.
    try {
        QCoro::Task<QString> creating = create(std::move(collection));
        creation->id = co_await creating;
    } catch (...) {
        creation->error = std::current_exception();
    }
    promise->finish();
}

QCoro::Task<std::optional<QString>> LibraryOrganizationScope::resolveCollectionId(Create create)
{
    if (m_collectionId)
        co_return std::optional<QString>(*m_collectionId);
    if (!m_newCollection)
        co_return std::nullopt;
    std::shared_ptr<Creation> creation = m_pending;
    if (!creation) {
        creation = std::make_shared<Creation>();
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        creation->done = promise->future();
        // Set before runCreation, which runs at once up to its first suspension; a call arriving
        // during that time must find this Creation and not start a second.
        m_pending = creation;
        QCoro::Task<> running = runCreation(std::move(create), *m_newCollection, creation, promise);
        Q_UNUSED(running);
    }
    if (!creation->done.isFinished()) {
        QFuture<void> done = creation->done;
        co_await done;
    }
    if (creation->error) {
        // The first waiter to wake clears the failed attempt. A retry may already have installed a
        // new Creation, which later waiters must leave in place.
        if (m_pending == creation)
            m_pending.reset();
        std::rethrow_exception(creation->error);
    }
    m_collectionId = creation->id;
    co_return std::optional<QString>(*creation->id);
}

// When both a collection id and a new collection are given, the id wins and the new one is not
// created.
DownloadCallContext LibraryOrganizationContext::run(const DownloadCallContext& context,
                                                    std::optional<QString> collectionId,
                                                    std::optional<LibraryProvisionalCollection> newCollection,
                                                    std::optional<QString> userPlaylistId)
{
    auto scope = std::make_shared<LibraryOrganizationScope>();
    scope->m_collectionId = std::move(collectionId);
    scope->m_newCollection = std::move(newCollection);
    scope->m_userPlaylistId = std::move(userPlaylistId);
    return runWithScope(context, std::move(scope));
}

} // namespace tarvo

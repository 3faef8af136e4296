/*
 * Keeps the library in step with its root folder: a first look at the root is queued when the
 * object is built, another follows whenever the root changes, and the folder watch asks for a pass
 * once a burst of changes has settled. watchRoot() confirms the root, runs a pass and then arms
 * the watch, while reconcile() does the pass and extends the watch to new folders. Coroutines can
 * overlap, so a generation counter lets the newest watchRoot() call alone arm the watch.
 */
#include "features/library/presentation/library_screen/library_screen.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "features/library/presentation/library_screen/library_root_watch.h"

#include <QFileInfo>
#include <QTimer>

namespace tarvo {

LibraryRootKeeper::LibraryRootKeeper(LibraryScreenServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    m_watch = new LibraryRootWatch(m_services.clock, this);
    connect(m_watch, &LibraryRootWatch::reconcileDue, this, [this] {
        QCoro::Task<> running = reconcile();
        QCoro::connect(std::move(running), this, [] {});
    });
    if (m_services.onLibraryRootChanged) {
        m_services.onLibraryRootChanged(this, [this](QString next) {
            QCoro::Task<> watching = watchRoot(std::move(next));
            QCoro::connect(std::move(watching), this, [] {});
        });
    }
    // The zero delay puts the first pass after the constructor. A QCoro task starts running as
    // soon as it is called, so a direct call here could begin work before the creator has
    // connected to reconciled().
    QTimer::singleShot(0, this, [this] {
        QCoro::Task<> watching = watchRoot(m_services.libraryRoot ? m_services.libraryRoot() : QString());
        QCoro::connect(std::move(watching), this, [] {});
    });
}

QCoro::Task<> LibraryRootKeeper::watchRoot(QString root)
{
    m_watch->disarm();
    // Two quick root changes take generations 1 and 2; when the first call resumes it finds 1 != 2
    // and ends, leaving the watch to the second.
    const quint64 generation = ++m_generation;
    QPointer<LibraryRootKeeper> self(this);
    QCoro::Task<bool> confirming = m_services.roots->isConfirmed(root);
    const bool confirmed = co_await confirming;
    if (!self || generation != m_generation || !confirmed)
        co_return;
    // A confirmed root that is no folder gets no pass and no watch, so this object looks again
    // only when watchRoot() is next called.
    if (!QFileInfo(root).isDir()) {
        m_services.state->setStorageOffline(true);
        co_return;
    }
    QCoro::Task<> first = reconcile();
    co_await first;
    if (!self || generation != m_generation)
        co_return;
    if (!m_watch->arm(root))
        appLogger().warning(QStringLiteral("Library filesystem watcher unavailable: ") + m_watch->armError());
}

QCoro::Task<> LibraryRootKeeper::reconcile()
{
    QPointer<LibraryRootKeeper> self(this);
    ++m_reconciliations;
    const QString root = m_services.libraryRoot ? m_services.libraryRoot() : QString();
    try {
        if (std::shared_ptr<LibraryFolderDeletionService> deletion = m_services.deletion) {
            QCoro::Task<bool> recovering = deletion->recoverPendingDelete();
            co_await recovering;
        }
        std::shared_ptr<LibraryDiscoveryService> discovery = m_services.discovery;
        QCoro::Task<LibraryDiscoveryReport> passing = discovery->reconcile(root);
        const LibraryDiscoveryReport report = co_await passing;
        if (!self)
            co_return;
        m_services.state->setStorageOffline(report.rootUnavailable);
        // Completed files are checked again only after a pass that reached the root.
        if (!report.rootUnavailable && m_services.revalidateCompletedFiles) {
            QCoro::Task<> revalidating = m_services.revalidateCompletedFiles();
            co_await revalidating;
            if (!self)
                co_return;
        }
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Library reconciliation failed"), exceptionText(e));
    }
    if (!self)
        co_return;
    // Reached after a caught exception too, so reconciled() means that a pass ended, not that it
    // succeeded. Inside watchRoot() the watch is still disarmed and rearm() does nothing; arm()
    // follows there.
    m_watch->rearm();
    Q_EMIT reconciled();
}

} // namespace tarvo

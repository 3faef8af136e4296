/*
 * Gives the queue tests a working repository whose list reads can be switched to failure, and a
 * fixture that installs it in place of the base fixture's own. The constructor installs one
 * without a playlist context, and a test that needs a context rebuilds it. The control pointer and
 * the shared handles do not own the repository, so handles taken before a rebuild must not be used
 * after it.
 */
#pragma once

#include "downloads_repository/repository_fixture.h"
#include "features/downloads/domain/services/playlist_context_holder.h"

#include <memory>

namespace tarvo::test {

// The real repository over the test's database file, whose full read can be made to fail or
// throw, as an unreadable database would.
class ReadFailingRepository : public DownloadRepositoryImpl {
public:
    using DownloadRepositoryImpl::DownloadRepositoryImpl;
    enum class Reads { work, fail, throwError };
    // Looked at on each list read, so a test may switch it midway. A failure comes back as a
    // Result, while a throw leaves through the awaited task; callers have to cope with both.
    Reads reads = Reads::work;
    // How often the daemon's downloads were asked for: every queue pass that gets past its
    // cheap checks asks once.
    int ownershipLookups = 0;

    QCoro::Task<Result<QSet<qint64>>> getDaemonOwnedDownloadIds() override
    {
        // Counted before the base call, so a lookup that fails still counts. The read switch has
        // no effect on this method.
        ++ownershipLookups;
        QCoro::Task<Result<QSet<qint64>>> owned = DownloadRepositoryImpl::getDaemonOwnedDownloadIds();
        co_return co_await owned;
    }

    QCoro::Task<Result<QList<DownloadEntity>>> getAllDownloads() override
    {
        if (reads == Reads::fail)
            co_return Result<QList<DownloadEntity>>::failure(Exception(QStringLiteral("database is locked")));
        if (reads == Reads::throwError)
            throw Exception(QStringLiteral("disk I/O error"));
        QCoro::Task<Result<QList<DownloadEntity>>> all = DownloadRepositoryImpl::getAllDownloads();
        co_return co_await all;
    }
    QCoro::Task<Result<QList<DownloadEntity>>> getSlotHoldingDownloads() override
    {
        // Follows the same switch as the full read, so both lists become unreadable together.
        if (reads == Reads::fail)
            co_return Result<QList<DownloadEntity>>::failure(Exception(QStringLiteral("database is locked")));
        if (reads == Reads::throwError)
            throw Exception(QStringLiteral("disk I/O error"));
        QCoro::Task<Result<QList<DownloadEntity>>> holding = DownloadRepositoryImpl::getSlotHoldingDownloads();
        co_return co_await holding;
    }
};

class QueueRepositoryTest : public RepositoryTest {
protected:
    QueueRepositoryTest() { rebuildWith(nullptr); }

    void rebuildWith(std::shared_ptr<PlaylistContextHolder> playlistContext)
    {
        auto failing = std::make_unique<ReadFailingRepository>(DownloadRepositoryDependencies{
            .localDataSource = local,
            .ytDlp = ytDlp,
            .native = native,
            .galleryDl = gallery,
            .fileIntegrity = integrity,
            .daemon = daemon,
            .workAdmission = nullptr,
            .sleep = {},
            .playlistContext = std::move(playlistContext)});
        // The raw pointer is taken before the move, which leaves the local empty. It keeps the
        // derived type, through which tests reach the switch and the counter.
        readControl = failing.get();
        repository = std::move(failing);
    }

    // The fixture's repository as the services hold it; it outlives them.
    std::shared_ptr<DownloadRepository> sharedRepository()
    {
        // The deleter is empty because the fixture keeps ownership; a real one would destroy the
        // repository twice.
        return std::shared_ptr<DownloadRepository>(repository.get(), [](DownloadRepository*) {});
    }

    DownloadEntity createWithStatus(DownloadStatus status, const QString& filename)
    {
        DownloadEntity created = create(download_method::ytdlp, filename);
        setStatus(created.id, status);
        // Read again because the entity returned by the creation still carries the status from
        // before the change.
        return read(created.id);
    }

    ReadFailingRepository* readControl = nullptr;
};

} // namespace tarvo::test

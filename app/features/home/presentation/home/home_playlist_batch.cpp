#include "features/home/presentation/home/home_playlist_batch.h"

#include "core/logging/app_logger.h"
#include "features/library/domain/entities/library_organization_context.h"
#include "features/downloads/domain/rules/playlist_download_service.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <exception>
#include <QWidget>

namespace tarvo {

QString playlistBatchTitle(const QString& title)
{
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("New playlist") : trimmed;
}

qint64 alreadyDownloadedLinkCount(const QStringList& urls, const DownloadList& downloads)
{
    QSet<QString> present;
    for (const DownloadEntity& download : downloads) {
        if (download.status == DownloadStatus::completed && !download.filename.isEmpty() &&
            QFileInfo(QDir(download.savePath).filePath(download.filename)).isFile())
            present.insert(PlaylistDownloadService::normalizedKey(download.url));
    }
    qint64 count = 0;
    for (const QString& url : PlaylistDownloadService::deduplicateUrls(urls))
        count += present.contains(PlaylistDownloadService::normalizedKey(url)) ? 1 : 0;
    return count;
}

std::shared_ptr<LibraryOrganizationScope> requestedPlaylistOrganization(const HomePlaylistBatchRequest& request)
{
    auto scope = std::make_shared<LibraryOrganizationScope>();
    const QString title = playlistBatchTitle(request.playlistTitle);
    if (request.createFolder)
        scope->m_newCollection = LibraryProvisionalCollection{LibraryProvisionalCollection::newId(), title, std::nullopt};
    if (request.createPlaylist) {
        scope->m_newUserPlaylistId = QStringLiteral("user_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        scope->m_newUserPlaylistTitle = title;
    }
    return scope;
}

namespace {

QCoro::Task<> discardBatchCollection(const HomeBatchOrganization& organization,
                                     const std::shared_ptr<LibraryOrganizationScope>& scope)
{
    if (!scope->newCollection() || !organization.discardProvisionalCollection)
        co_return;
    try {
        QCoro::Task<> discarding = organization.discardProvisionalCollection(scope->newCollection()->id);
        co_await discarding;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Batch] Could not discard the batch's new collection: ") +
                            QString::fromUtf8(e.what()));
    }
}

} // namespace

QCoro::Task<> runPlaylistBatch(HomeBatchOrganization organization, QPointer<QWidget> context, DownloadList downloads,
                               QStringList urls, HomePlaylistBatchRequest request,
                               std::function<QCoro::Task<>(QStringList, DownloadCallContext)> run)
{
    if (!organization.ask) {
        QCoro::Task<> plain = run(std::move(urls), DownloadCallContext{});
        co_await plain;
        co_return;
    }
    std::shared_ptr<LibraryOrganizationScope> scope;
    if (request.createFolder || request.createPlaylist) {
        scope = requestedPlaylistOrganization(request);
    } else if (request.forceOrganizationPrompt || !organization.suggestionsEnabled || organization.suggestionsEnabled()) {
        if (!context)
            co_return;
        QCoro::Task<std::shared_ptr<LibraryOrganizationScope>> asking =
            organization.ask(context, alreadyDownloadedLinkCount(urls, downloads), playlistBatchTitle(request.playlistTitle));
        scope = co_await asking;
        // Cancelled: the batch does not start at all.
        if (!scope)
            co_return;
    } else {
        scope = std::make_shared<LibraryOrganizationScope>();
    }
    const DownloadCallContext organized = LibraryOrganizationContext::runWithScope(DownloadCallContext{}, scope);
    // A failed batch still gives its new collection back (no co_await inside a handler).
    std::exception_ptr failure;
    try {
        QCoro::Task<> batch = run(std::move(urls), organized);
        co_await batch;
    } catch (...) {
        failure = std::current_exception();
    }
    QCoro::Task<> discarding = discardBatchCollection(organization, scope);
    co_await discarding;
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tarvo

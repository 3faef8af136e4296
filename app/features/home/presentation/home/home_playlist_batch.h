#pragma once

#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace tarvo {

class LibraryOrganizationScope;

// A batch of one playlist's links and how it asks to be filed.
struct HomePlaylistBatchRequest {
    QString playlistId;
    QString playlistTitle;
    // The batch gets a collection, or a user playlist, of its own named after the playlist,
    // without asking.
    bool createFolder = false;
    bool createPlaylist = false;
    // Asks even while the organisation suggestions are switched off.
    bool forceOrganizationPrompt = false;
};

// How a playlist batch is filed into the library. Empty: the brand has no library, and a playlist
// batch runs like any other.
struct HomeBatchOrganization {
    // The organisation suggestions switch; none: on.
    std::function<bool()> suggestionsEnabled;
    // The organisation question over the context, given how many links are downloaded already and
    // the playlist's title; null when cancelled.
    std::function<QCoro::Task<std::shared_ptr<LibraryOrganizationScope>>(QWidget* context, qint64 alreadyDownloaded,
                                                                         QString playlistTitle)>
        ask;
    // Drops a collection the batch asked for, unless something was filed into it.
    std::function<QCoro::Task<>(QString collectionId)> discardProvisionalCollection;
};

// The playlist's title as the question shows it: trimmed, "New playlist" when blank.
QString playlistBatchTitle(const QString& title);
// How many of the links already have a completed download whose file is present.
qint64 alreadyDownloadedLinkCount(const QStringList& urls, const DownloadList& downloads);
// The scope a request that makes its own collection or playlist is filed under.
std::shared_ptr<LibraryOrganizationScope> requestedPlaylistOrganization(const HomePlaylistBatchRequest& request);

// Runs the batch (`run`, given the links and the context its downloads are created under) inside
// the organisation the request and the user choose; a cancelled question starts nothing, and the
// batch's new collection is offered for discarding afterwards, also when the batch failed.
QCoro::Task<> runPlaylistBatch(HomeBatchOrganization organization, QPointer<QWidget> context, DownloadList downloads,
                               QStringList urls, HomePlaylistBatchRequest request,
                               std::function<QCoro::Task<>(QStringList, DownloadCallContext)> run);

} // namespace tarvo

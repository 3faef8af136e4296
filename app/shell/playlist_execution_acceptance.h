#pragma once

#include "core/errors/result.h"
#include "features/youtube_playlist/domain/repositories/playlist_execution_repository.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_submission.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// What turning a playlist sheet's submission into a stored, started execution needs.
struct PlaylistExecutionAcceptanceServices {
    std::shared_ptr<PlaylistExecutionRepository> repository;
    // True when the library root is confirmed, after asking the user when it was not.
    std::function<QCoro::Task<bool>()> ensureLibraryRootConfirmed;
    // The confirmed library root; none while there is none.
    std::function<QCoro::Task<std::optional<QString>>()> libraryRoot;
    // The collection chosen as the download destination; unset or none: no collection.
    std::function<std::optional<QString>()> destinationCollectionId;
    std::function<QCoro::Task<Result<QString>>(QString collectionId, QString libraryRoot)> resolveCollectionPath;
    // Clears the home field when it still holds this address.
    std::function<void(QString sourceUrl)> clearUrlInput;
    // Starts the execution's preparation; not awaited.
    std::function<void(QString executionId)> wake;
    // Shows a failure to the user.
    std::function<void(QString message)> showError;
    // A version-4 UUID when unset.
    std::function<QString()> newId;
    // Whether the screen that accepts is still shown; unset: it is.
    std::function<bool()> mounted;
};

// Stores the submission as a new execution and starts it; true when stored and started. A folder
// request needs a confirmed library root; a failure is logged, shown and answers false.
QCoro::Task<bool> acceptPlaylistExecution(PlaylistExecutionAcceptanceServices services,
                                          PlaylistExecutionSubmission submission);

} // namespace tarvo

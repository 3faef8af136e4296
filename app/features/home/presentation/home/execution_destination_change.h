#pragma once

#include "features/library/domain/entities/library_destination_choice.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tarvo {

// What a new destination for an execution whose folder could not be made needs.
struct ExecutionDestinationChangeServices {
    // The library's own destinations only, with the given collection preselected; none: no choice.
    std::function<QCoro::Task<std::optional<LibraryDestinationChoice>>(QWidget* context, std::optional<QString> collectionId)>
        chooseDestination;
    // The collection whose folder is exactly the path (none for the root or none found).
    std::function<QCoro::Task<std::optional<QString>>(QString path)> collectionForPath;
    // The chosen collection's folder under the root (the root for none); throws when it is gone.
    std::function<QCoro::Task<QString>(std::optional<QString> collectionId)> folderOf;
    std::function<bool(QString folder)> canWrite;
    // Puts the organisation back to work with the path; false when the execution no longer waits.
    std::function<QCoro::Task<bool>(QString executionId, QString path)> retryOrganization;
    std::function<QCoro::Task<>(QString executionId)> run;
};

// Lets the user put an execution whose organisation needs attention under another library
// folder and runs it there; nothing for any other execution. Throws what failed
// ("destination_not_writable", "organization_recovery_state_changed", the library's own errors)
// for the caller to show.
QCoro::Task<> changePlaylistExecutionDestination(QPointer<QWidget> context, PlaylistExecutionSession session,
                                                 ExecutionDestinationChangeServices services);

} // namespace tarvo

#pragma once

#include "features/library/data/services/library_root_service.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tarvo {

enum class LibraryRootAction { confirm, change };
enum class LibraryRootChangeMode { copy, useNewFolder };

// The questions of the root confirmation; the defaults are modal dialogs, tests answer in place.
struct LibraryRootConfirmationPrompts {
    // A post-download action that moves files away clashes with a library: true lets the library
    // take over (the action becomes none).
    std::function<bool(QWidget*)> useLibraryInsteadOfMoving;
    // The candidate shown for confirmation; none when cancelled.
    std::function<std::optional<LibraryRootAction>(QWidget*, QString candidate)> confirmRoot;
    // Another root is confirmed already: how the library moves; none when cancelled.
    std::function<std::optional<LibraryRootChangeMode>(QWidget*)> chooseChangeMode;
    // The empty text when cancelled.
    std::function<QString(QWidget*, QString title, QString start)> pickFolder;
    std::function<void(QWidget*, QString message)> showError;

    static LibraryRootConfirmationPrompts dialogs();
};

// The settings the confirmation reads and writes; the composition root binds them.
struct LibraryRootSettings {
    std::function<QString()> downloadPath;
    // True while the post-download action moves or deletes files after the download.
    std::function<bool()> postDownloadMovesFiles;
    std::function<QCoro::Task<>()> stopPostDownloadMoves;
    std::function<QCoro::Task<>(QString)> updateDownloadPath;
};

struct LibraryRootConfirmation {
    std::shared_ptr<LibraryRootService> roots;
    LibraryRootSettings settings;
    LibraryRootConfirmationPrompts prompts = LibraryRootConfirmationPrompts::dialogs();
};

// Makes sure the folder the library is about to work in (the candidate, else the download folder)
// is the confirmed Library Root: asks, lets the user pick another folder, confirms a first root or
// changes the confirmed one, and leaves the download folder equal to it. False when the user
// cancelled or the context went away: nothing is to be filed into the library then.
QCoro::Task<bool> ensureLibraryRootConfirmed(QWidget* context, LibraryRootConfirmation confirmation,
                                             std::optional<QString> candidateRoot = std::nullopt);

} // namespace tarvo

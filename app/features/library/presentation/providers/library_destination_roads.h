#pragma once

#include "core/errors/result.h"
#include "features/library/domain/entities/library_destination_choice.h"

#include <QCoroTask>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QWidget;

namespace tarvo {

class LibraryDownloadCollectionChoice;
class LibraryOrganizationScope;
class ProviderContainer;

// The Library Root as the library keeps it: the confirmed folder (none while none is) and
// confirming a folder as the root.
struct LibraryRootAccess {
    std::function<QCoro::Task<std::optional<QString>>()> confirmedRoot;
    std::function<QCoro::Task<Result<void>>(QString folder)> confirm;
};
LibraryRootAccess libraryRootAccessOf(ProviderContainer& container);

// Makes sure the folder the library is about to work in (the candidate, else the settings'
// download folder) is the confirmed Library Root, over the settings' download folder and
// post-download action. False when the user cancelled: nothing is to be filed into the library.
QCoro::Task<bool> confirmLibraryRoot(ProviderContainer& container, QWidget* context,
                                     std::optional<QString> candidateRoot = std::nullopt);

// Confirms the root, then opens the destination popover (the Library Root and its collections)
// over the context's window; none when the root was not confirmed or no choice was made.
QCoro::Task<std::optional<LibraryDestinationChoice>>
chooseLibraryDestination(ProviderContainer& container, QWidget* context, bool usesComputerFolder,
                         std::optional<QString> selectedCollectionId, bool allowComputerFolder = true,
                         std::optional<QRect> anchorRect = std::nullopt);

// The active preset's own folder as the save-location control sees it: the folder it names (none:
// it has none) and the clearing of it (with the vault destination), which files downloads by the
// library again.
struct LibraryPresetLocation {
    std::function<std::optional<QString>()> saveLocation;
    std::function<QCoro::Task<>()> clearSaveLocation;
};

// What the save-location control works with: the destination popover (over the anchor, told
// whether a computer folder is in use and which collection is chosen), the folder picker of the
// preset, the preset's folder and the collection new downloads are filed in.
struct LibrarySaveLocationParts {
    std::function<QCoro::Task<std::optional<LibraryDestinationChoice>>(QWidget* anchor, bool usesComputerFolder,
                                                                       std::optional<QString> selectedCollectionId)>
        choose;
    std::function<QCoro::Task<>(QWidget*)> pickComputerFolder;
    LibraryPresetLocation preset;
    std::shared_ptr<LibraryDownloadCollectionChoice> chosen;
};

// One change of where new downloads go: the Library Root or a collection clears the preset's own
// folder and sets the collection; a newly picked computer folder clears the collection.
QCoro::Task<> editLibrarySaveLocation(LibrarySaveLocationParts parts, QPointer<QWidget> anchor);

// The save-location editor of new downloads: the destination popover below the anchor, whose
// choice files new downloads; a folder outside the library is asked for by pickComputerFolder.
std::function<void(QWidget* anchor)> librarySaveLocationEditor(ProviderContainer& container,
                                                               std::function<QCoro::Task<>(QWidget*)> pickComputerFolder,
                                                               LibraryPresetLocation preset, QObject* context);

// The label of where new downloads go: the chosen collection's name, else the Library Root's
// folder name, over the latest collection list.
std::function<QString()> libraryDestinationLabelOf(ProviderContainer& container);
// The same label; onChange runs, with context, whenever it may read differently (another choice,
// a renamed or deleted collection).
std::function<QString()> libraryDestinationLabelSource(ProviderContainer& container, QObject* context,
                                                       std::function<void()> onChange);

// A playlist batch's organisation question: the collection and user playlist to file it in, null
// when the user cancelled.
using LibraryPlaylistOrganization = std::function<QCoro::Task<std::shared_ptr<LibraryOrganizationScope>>(
    QWidget* context, qint64 alreadyDownloaded, QString playlistTitle)>;
LibraryPlaylistOrganization libraryPlaylistOrganization(ProviderContainer& container);

} // namespace tarvo

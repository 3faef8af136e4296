#pragma once

#include "core/providers/provider_container.h"
#include "features/library/presentation/library_destination_popover.h"
#include "features/library/presentation/library_root_confirmation.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace tarvo {

// The library destinations (folders and playlists) of the brand that has a library; the shell
// sets the node the destination opens on before the screen is made.
// The root confirmation over the settings' download folder and post-download action.
LibraryRootConfirmation libraryRootConfirmation(ProviderContainer& container);

LibraryDestinationPopoverServices libraryDestinationPopoverServices(ProviderContainer& container);

// The home header's save-location control of the library brand: the destination popover, whose
// choice files new downloads; a folder outside the library is asked for by pickComputerFolder.
std::function<void(QWidget* anchor)> librarySaveLocationEditor(ProviderContainer& container,
                                                        std::function<QCoro::Task<>(QWidget*)> pickComputerFolder,
                                                        QObject* context);

// The label of where the header's new downloads go: the chosen collection's name, else the Library
// Root's folder name; onChange runs, with context, whenever it may read differently.
std::function<QString()> libraryDestinationLabelSource(ProviderContainer& container, QObject* context,
                                                       std::function<void()> onChange);

struct MixedBatchServices;
// The mixed batch's collection destination: the popover's choice, its label and the popover.
void bindLibraryBatchDestination(ProviderContainer& container, MixedBatchServices& services);

class SettingsToggleBinding;
// The settings' download-folder picker confirms the folder as the Library Root first.
std::function<QCoro::Task<bool>(QWidget*, QString)> libraryDownloadFolderConfirmation(ProviderContainer& container);
std::shared_ptr<SettingsToggleBinding> playlistSuggestionsSetting(ProviderContainer& container);

class LibraryOrganizationScope;
// The playlist batch's organisation question of the library brand: the scope to run the batch in,
// null when the user cancelled.
std::function<QCoro::Task<std::shared_ptr<LibraryOrganizationScope>>(QWidget* context, qint64 alreadyDownloaded,
                                                                     QString playlistTitle)>
libraryPlaylistOrganization(ProviderContainer& container);

struct HomeBatchOrganization;
// A playlist batch of the home screen is filed through the organisation question, and its unused
// new collection dropped afterwards.
HomeBatchOrganization libraryBatchOrganization(ProviderContainer& container);

QWidget* createLibraryDestination(ProviderContainer& container, int destination, QWidget* parent);

} // namespace tarvo

#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tarvo {

class SettingsToggleBinding;
// The settings' download-folder picker confirms the folder as the Library Root first.
std::function<QCoro::Task<bool>(QWidget*, QString)> libraryDownloadFolderConfirmation(ProviderContainer& container);
std::shared_ptr<SettingsToggleBinding> playlistSuggestionsSetting(ProviderContainer& container);

// The library's destinations (folders and playlists) of the brand that has a library; the node
// the destination opens on is set before the screen is made.
QWidget* createLibraryDestination(ProviderContainer& container, int destination, QWidget* parent);

} // namespace tarvo

#pragma once

#include "core/providers/provider_container.h"
#include "features/home/data/history/save_folder_picker.h"
#include "features/settings/domain/entities/format_preset_extended.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tarvo {

// Only one folder chooser for the save location is open at a time, whoever asks.
struct SaveLocationGate {
    bool busy = false;
};

inline const Provider<SaveLocationGate> saveLocationGateProvider{
    [](ProviderRef&) { return std::make_shared<SaveLocationGate>(); }, "saveLocationGateProvider"};

// What the edit reads and writes of the active preset and the settings, and the dialogs it opens.
struct SaveLocationEditServices {
    std::shared_ptr<SaveLocationGate> gate;
    // The active preset's id and working configuration, read at the moment of the call.
    std::function<QString()> activePresetId;
    std::function<FormatPresetExtended()> workingConfig;
    std::function<QCoro::Task<bool>(FormatPresetExtended)> updateConfig;
    // The settings' download folder (may be empty).
    std::function<QString()> downloadPath;
    // The guided chooser (missing folders asked about and prepared) or the plain folder dialog.
    bool guided = true;
    // The folder dialog: a title and a starting folder (empty: none) in, the chosen folder or none
    // out. By default the system's.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString title, QString startFolder)> pickFolder;
    // The missing-folder question; by default the dialog.
    std::function<QCoro::Task<std::optional<MissingSaveFolderChoice>>(QWidget* context, QString path)> askMissingFolder;
    // The folder the guided chooser offers when the configured one cannot be had.
    std::function<QString()> pickerDefault;
    // Whether the chosen folder takes new files; by default a write test off the UI thread.
    std::function<QCoro::Task<bool>(QString folder)> canWrite;
};

// Lets the user choose the folder new downloads of the active configuration are saved in.
// Ignored while another choice is open; a choice made while the active configuration changed
// under the dialog is dropped.
QCoro::Task<> editActiveDownloadLocation(QWidget* context, SaveLocationEditServices services);
// The same on a configuration the caller last showed.
QCoro::Task<> editSaveLocation(QWidget* context, SaveLocationEditServices services, FormatPresetExtended config);

// The system folder dialog.
QCoro::Task<std::optional<QString>> pickSystemFolder(QWidget* context, QString title, QString startFolder);

} // namespace tarvo

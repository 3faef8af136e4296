#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace tarvo {

// An on/off setting owned by a subsystem the settings screen does not own. The screen shows the
// row only when the owner has supplied a binding.
class SettingsToggleBinding {
public:
    virtual ~SettingsToggleBinding() = default;
    virtual bool value() const = 0;
    virtual QCoro::Task<void> setValue(bool value) = 0;
};

// A folder setting owned by another subsystem (the converter's output folder).
class SettingsFolderBinding {
public:
    virtual ~SettingsFolderBinding() = default;
    virtual QString folder() const = 0;
    virtual QCoro::Task<void> setFolder(QString folder) = 0;
};

// The link-analysis file cache: its figures and its clearing.
class SettingsCacheBinding {
public:
    virtual ~SettingsCacheBinding() = default;
    // Completes once the cache service is ready; throws when it failed to load.
    virtual QCoro::Task<void> load() { co_return; }
    virtual QCoro::Task<qint64> size() = 0;
    virtual QCoro::Task<int> entryCount() = 0;
    virtual QString formatSize(qint64 bytes) const = 0;
    virtual QCoro::Task<void> clear() = 0;
};

// The rows of subsystems that are built elsewhere; each stays hidden while its binding is none.
// The browser's data the browser section can clear; each completes once cleared.
struct SettingsBrowsingData {
    std::function<void()> clearHistory;
    std::function<void()> clearBookmarks;
    // Opens the sign-in management page; none hides its row.
    std::function<void()> openSignIns;
};

struct SettingsExtensions {
    std::shared_ptr<SettingsToggleBinding> hardwareDecode;
    // Builds the floating capture's own card for the general section; none hides it.
    std::function<QWidget*()> floatingCaptureCard;
    std::shared_ptr<SettingsToggleBinding> playlistSuggestions;
    std::shared_ptr<SettingsToggleBinding> qualityFallback;
    std::shared_ptr<SettingsFolderBinding> studioOutput;
    // None hides the cache card.
    std::shared_ptr<SettingsCacheBinding> analysisCache;
    // None hides the browsing-data card.
    std::shared_ptr<SettingsBrowsingData> browsingData;
    // A picked download folder that is the library's root goes through its confirmation, which
    // stores the folder itself; true once it did. None: the folder is stored directly.
    std::function<QCoro::Task<bool>(QWidget* context, QString folder)> confirmDownloadFolder;
};

inline const Provider<SettingsExtensions> settingsExtensionsProvider{
    [](ProviderRef&) { return std::make_shared<SettingsExtensions>(); }, "settingsExtensionsProvider"};

// The desktop's pickers and link opener, so that tests hand in paths and record links.
class SettingsDesktop {
public:
    virtual ~SettingsDesktop() = default;
    // Each picker answers an empty text when the user cancels.
    virtual QString pickFolder(QWidget* parent, const QString& title, const QString& start) = 0;
    virtual QString pickSaveFile(QWidget* parent, const QString& title, const QString& suggestedName) = 0;
    virtual QString pickOpenFile(QWidget* parent, const QString& title) = 0;
    // False when the system could not open the link.
    virtual bool openUrl(const QUrl& url) = 0;
};

// The real pickers (QFileDialog) and opener (QDesktopServices).
std::shared_ptr<SettingsDesktop> systemSettingsDesktop();

inline const Provider<SettingsDesktop> settingsDesktopProvider{[](ProviderRef&) { return systemSettingsDesktop(); },
                                                                "settingsDesktopProvider"};

// The manual update check; true when a newer version was found (that flow offers it). Throws when
// the check failed. The composition root supplies it; none hides the update row.
struct SettingsUpdateCheck {
    std::function<QCoro::Task<bool>()> checkNow;
};
inline const Provider<SettingsUpdateCheck> settingsUpdateCheckProvider{
    [](ProviderRef&) { return std::make_shared<SettingsUpdateCheck>(); }, "settingsUpdateCheckProvider"};

} // namespace tarvo

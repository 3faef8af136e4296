#pragma once

#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/presentation/widgets/config_preferences_panel.h"
#include "features/downloads/presentation/widgets/quick_download_sheet_state.h"

#include "core/widgets/modal_dialog_shell.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tarvo {

class AccessibleTapTarget;

// What the sheet reads besides its inputs. Only the settings are required.
struct QuickDownloadSheetServices {
    std::function<SettingsState()> settings;
    // The active preset as it was loaded and its working copy; the sheet opens with the working
    // copy when no preset is given. Without them the built-in preset stands in.
    std::function<FormatPresetExtended()> activePresetInitial;
    std::function<FormatPresetExtended()> activePreset;
    // Makes the remembered choice the active preset's working copy, forgets its audio and video
    // snapshots and leaves manual mode; awaited before the sheet closes.
    std::function<QCoro::Task<>(FormatPresetExtended config)> rememberPreset;
    // The folder picker; by default the system's folder dialog. None: cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& startFolder)> pickFolder;
    // Whether ffmpeg is installed (the time range needs it); false when not known.
    std::function<bool()> ffmpegAvailable;
};

// The modal sheet in which the user decides what to download from one analysis result: video,
// audio or one subtitle file, the height or audio quality, the container or playback platform,
// the folder and the advanced options. Download returns a DownloadConfig holding only what
// differs from the settings; every other way of closing (a click outside it among them) returns
// nothing.
class QuickDownloadSheet : public DismissibleDialog {
    Q_OBJECT
public:
    QuickDownloadSheet(QuickDownloadSheetInputs inputs, QuickDownloadSheetServices services, QWidget* parent = nullptr);
    ~QuickDownloadSheet() override;

    static QCoro::Task<std::optional<DownloadConfig>> show(QWidget* context, VideoInfo info, VideoPlatform platform,
                                                           QuickDownloadSheetServices services,
                                                           std::optional<FormatPresetExtended> presetOverride = std::nullopt,
                                                           int remainingCount = 0,
                                                           std::optional<QString> sourceUrl = std::nullopt);
    // Tests and screenshots open the sheet themselves; called by show() for the real one.
    void open() override;

    const QuickDownloadSheetState& state() const { return m_state; }
    // What Download returned, once it did.
    const std::optional<DownloadConfig>& result() const { return m_result; }
    ConfigPreferencesPanel* preferencesPanel() const { return m_panel; }
    // Re-reads the free space of the save folder off the UI thread.
    void refreshFreeSpace();
    // The Download button's action.
    QCoro::Task<> onDownload();
    void pickSaveFolder();

Q_SIGNALS:
    // The body was rebuilt from the state (after every choice).
    void rebuilt();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildFrame();
    void rebuild();
    void applySelectionChange(const std::function<void()>& change);
    QWidget* buildBasicTab();
    void addQualityRows(QVBoxLayout* column, QWidget* parent);
    void addFormatRow(QVBoxLayout* column, QWidget* parent);
    void addSaveLocationRow(QVBoxLayout* column, QWidget* parent);
    AccessibleTapTarget* optionRow(QWidget* parent, const QString& title, const std::optional<QString>& tag,
                                   const std::optional<QString>& trailing, bool selected, bool enabled,
                                   std::function<void()> action);
    void updateTabs();
    void syncPanel();
    ConfigPreferencesPanelParams panelParams();
    // The panel's choices now; none while the panel is not built.
    std::optional<PreferencesOverrides> currentOverrides() const;
    // The panel brings its codecs in line with the container the user picked.
    void syncContainerToPanel();
    QString currentDownloadPath() const;

    QuickDownloadSheetServices m_services;
    QuickDownloadSheetState m_state;
    std::optional<DownloadConfig> m_result;
    // The remember box as the last build showed it: a box built after a change moves to its new state.
    std::optional<bool> m_rememberShown;
    std::optional<QuickDownloadMode> m_modeShown;
    bool m_closed = false;
    bool m_downloading = false;
    QScrollArea* m_scroll = nullptr;
    QStackedWidget* m_tabs = nullptr;
    QWidget* m_basicHost = nullptr;
    QVBoxLayout* m_basicLayout = nullptr;
    QWidget* m_basic = nullptr;
    AccessibleTapTarget* m_basicTab = nullptr;
    AccessibleTapTarget* m_advancedTab = nullptr;
    QPointer<ConfigPreferencesPanel> m_panel;
    QString m_freeSpacePath;
    int m_freeSpaceGeneration = 0;
};

} // namespace tarvo

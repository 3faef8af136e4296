#pragma once

#include "core/widgets/modal_dialog_shell.h"
#include "features/settings/domain/entities/format_preset_extended.h"

#include <QCoroTask>
#include <QDialog>

#include <functional>
#include <optional>

class QTabBar;
class QVBoxLayout;
class QLabel;
class QWidget;

namespace tarvo {

class ElidedLabel;

// The system's folder picker (title, start folder): the chosen folder, or none.
using PlaylistFolderPicker = std::function<std::optional<QString>(QWidget* parent, QString title, QString start)>;
// The picker's answer, or the system dialog's when no picker is given; none when cancelled.
std::optional<QString> pickPlaylistFolder(const PlaylistFolderPicker& picker, QWidget* parent, const QString& title,
                                          const QString& start);

// Edits a copy of a preset in two tabs, Video and Audio, with format and quality chips and the
// save folder; gives back the working copy of the tab in view, or nothing.
class PlaylistPresetSelectorDialog : public DismissibleDialog {
    Q_OBJECT
public:
    PlaylistPresetSelectorDialog(FormatPresetExtended preset, QString defaultSaveFolder, PlaylistFolderPicker pickFolder,
                                 QWidget* parent = nullptr);

    // Opens it modally over the context; none when dismissed, closed or cancelled.
    static QCoro::Task<std::optional<FormatPresetExtended>> choose(QWidget* context, QString defaultSaveFolder,
                                                                 FormatPresetExtended preset,
                                                                 PlaylistFolderPicker pickFolder = {});

    std::optional<FormatPresetExtended> result() const { return m_result; }
    const FormatPresetExtended& videoDraft() const { return m_videoDraft; }
    const FormatPresetExtended& audioDraft() const { return m_audioDraft; }
    int tabIndex() const { return m_tabIndex; }
    const FormatPresetExtended& currentDraft() const { return m_tabIndex == 0 ? m_videoDraft : m_audioDraft; }
    QString shownLocation() const;

    void setTabIndex(int index);
    void pickFolder();
    void apply();

private:
    void rebuild();

    FormatPresetExtended m_videoDraft;
    FormatPresetExtended m_audioDraft;
    int m_tabIndex = 0;
    QString m_defaultSaveFolder;
    PlaylistFolderPicker m_pickFolder;
    std::optional<FormatPresetExtended> m_result;
    QTabBar* m_tabs = nullptr;
    QWidget* m_pane = nullptr;
    QVBoxLayout* m_paneLayout = nullptr;
    ElidedLabel* m_location = nullptr;
};

} // namespace tarvo

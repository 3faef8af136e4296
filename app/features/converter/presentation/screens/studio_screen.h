#pragma once

#include "features/converter/presentation/kit/studio_media_preview.h"
#include "features/converter/presentation/state/studio_host.h"
#include "features/converter/presentation/state/studio_workspace.h"
#include "features/converter/domain/rules/studio_library.h"
#include "core/providers/value_holder.h"

#include <QDateTime>

#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

class QBoxLayout;
class QHBoxLayout;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tarvo {

class ElidedLabel;
class StudioModeTab;
class StudioBatchToggle;
class StudioFileZoneFrame;
class PlayerScreens;
class StudioToolPanel;
class StudioLibraryView;
class StudioOutputSection;
namespace StudioPanelKit {
class StepLabel;
class ToolHeader;
} // namespace StudioPanelKit
struct ConversionJob;

// The converter destination: the tool sidebar, the mode bar, the file zone and the tool's step,
// the recent results and the job library. Shown anew, it sets values on the widgets it has; it
// builds nothing again but the tool step when the tool or the file changes.
class StudioScreen : public QWidget, public StudioHost {
    Q_OBJECT
public:
    struct Options {
        StudioWorkspace::Dependencies workspace;
        // Opens a result; none in a build without the player.
        std::shared_ptr<PlayerScreens> player;
        // Answers the file dialogs; the system's when empty (tests give their own).
        std::function<QStringList(QWidget*, const QString& title, const QStringList& extensions, bool multiple)> chooseFiles;
        std::function<QString(QWidget*, const QString& title, const QString& start)> chooseFolder;
        // A job's ffmpeg log; none when none was kept.
        std::function<std::optional<QString>(const QString& jobId)> jobLog;
        // The job library's search, tab and grouping, kept while the program runs; its clock
        // and its question before files are deleted (the view's own when empty).
        std::shared_ptr<ValueHolder<QString>> librarySearch;
        std::shared_ptr<ValueHolder<StudioStatusFilter>> libraryFilter;
        std::shared_ptr<ValueHolder<StudioGroupBy>> libraryGroupBy;
        std::function<QDateTime()> clock;
        std::function<QCoro::Task<bool>(QWidget*, int count)> confirmDelete;
        // The players of the file's preview and stage; the media engine's when none.
        std::optional<StudioPlayback> playback;
        // The jobs dismissed from the recent results while the program runs.
        std::shared_ptr<ValueHolder<QSet<QString>>> recentHidden;
    };

    StudioScreen(Options options, QWidget* parent = nullptr);
    ~StudioScreen() override;

    StudioWorkspace& workspace() { return *m_workspace; }
    StudioLibraryView* library() const { return m_library; }
    StudioOutputSection* outputSection() const { return m_output; }
    // The selected file's preview or stage above the tool's panel; none for the other tools.
    StudioPlaybackView* toolPreview() const { return m_preview; }

    // StudioHost
    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) override;
    QCoro::Task<QStringList> pickFiles(QString title, QStringList extensions) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString start) override;
    QCoro::Task<QStringList> pickFromDownloads(QList<StudioHomeFile> files, bool multiple) override;
    QCoro::Task<std::optional<QString>> askPresetName() override;
    void showMessage(StudioMessageKind kind, const QString& text) override;
    void scrollToEnd() override;

    // Opens a finished job's output with the player, or says why it cannot.
    void openResult(const ConversionJob& job);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildSidebar();
    QWidget* buildProcessView();
    void setValues();
    void placeOutputRow(QWidget* panel);
    void rebuildToolStep();
    void showPresetBar();
    void showFileZone();
    void placeSidebar();
    bool takesDroppedFiles() const;
    bool overFileZone(const QPoint& at) const;
    void showBatchList();
    StudioToolPanel* makeToolPanel(StudioToolId tool, QWidget* parent);
    void refreshJobs();
    void showLog(const ConversionJob& job);
    void run(QCoro::Task<> task);

    Options m_options;
    std::unique_ptr<StudioWorkspace> m_workspace;
    QList<QPushButton*> m_toolButtons;
    QBoxLayout* m_frame = nullptr;
    QWidget* m_sidebar = nullptr;
    QWidget* m_sidebarDivider = nullptr;
    int m_sidebarWidth = 0;
    StudioModeTab* m_processTab = nullptr;
    StudioModeTab* m_libraryTab = nullptr;
    QStackedWidget* m_modes = nullptr;
    QScrollArea* m_scroll = nullptr;
    StudioPanelKit::ToolHeader* m_toolHeader = nullptr;
    StudioPanelKit::StepLabel* m_stepFiles = nullptr;
    StudioBatchToggle* m_batchToggle = nullptr;
    StudioFileZoneFrame* m_fileZone = nullptr;
    QWidget* m_zoneEmpty = nullptr;
    QWidget* m_zoneFile = nullptr;
    QLabel* m_zoneIcon = nullptr;
    QLabel* m_dropHeading = nullptr;
    QLabel* m_kindIcon = nullptr;
    ElidedLabel* m_fileName = nullptr;
    ElidedLabel* m_fileDetails = nullptr;
    QWidget* m_readingSpinner = nullptr;
    QPushButton* m_pickButton = nullptr;
    QPushButton* m_homeButton = nullptr;
    QPushButton* m_replaceButton = nullptr;
    QToolButton* m_clearButton = nullptr;
    // What the zone's and the batch list's icons were drawn for, and the files the rows show.
    QString m_zoneLook;
    QString m_kindLook;
    QString m_batchLook;
    QString m_batchKey;
    QWidget* m_batchList = nullptr;
    QLabel* m_batchEmpty = nullptr;
    QVBoxLayout* m_batchRows = nullptr;
    QPushButton* m_batchAdd = nullptr;
    QPushButton* m_batchHome = nullptr;
    QLabel* m_batchCount = nullptr;
    StudioPanelKit::StepLabel* m_stepConfig = nullptr;
    StudioPanelKit::StepLabel* m_recentTitle = nullptr;
    QVBoxLayout* m_toolStep = nullptr;
    QWidget* m_toolStepContent = nullptr;
    QString m_toolStepKey;
    StudioToolPanel* m_toolPanel = nullptr;
    StudioPlaybackView* m_preview = nullptr;
    // Where results go and the next output's name: at the foot of the shown tool's panel, above
    // its process button, and away while no panel is shown.
    QWidget* m_outputRow = nullptr;
    ElidedLabel* m_outputFolder = nullptr;
    QLineEdit* m_outputName = nullptr;
    QWidget* m_presetBar = nullptr;
    QHBoxLayout* m_presetChips = nullptr;
    QScrollArea* m_presetScroll = nullptr;
    QLabel* m_presetNone = nullptr;
    // What the chips were made for: the tool and its presets' names.
    QString m_presetKey;
    StudioOutputSection* m_output = nullptr;
    StudioLibraryView* m_library = nullptr;
};

class ProviderContainer;

// The studio over the program's conversion queue and engine, its kept state, the finished
// downloads and the player, as the container holds them.
StudioScreen::Options studioScreenOptions(ProviderContainer& container);

} // namespace tarvo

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
class QStackedWidget;

namespace tarvo {

class PlayerScreens;
class StudioLibraryView;
class StudioModeBar;
class StudioOutputSection;
class StudioProcessView;
class StudioToolRail;
struct ConversionJob;

// The converter destination: the tool rail, the mode bar, and the process view (the file zone, the
// tool's step and the recent results) or the job library. Shown anew, it sets values on the parts
// it has; they build nothing again but the tool step when the tool or the file changes.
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
    StudioOutputSection* outputSection() const;
    // The selected file's preview or stage above the tool's panel; none for the other tools.
    StudioPlaybackView* toolPreview() const;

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
    void setValues();
    void placeSidebar();
    bool takesDroppedFiles() const;
    bool overFileZone(const QPoint& at) const;
    void refreshJobs();
    void showLog(const ConversionJob& job);
    void run(QCoro::Task<> task);

    Options m_options;
    std::unique_ptr<StudioWorkspace> m_workspace;
    QBoxLayout* m_frame = nullptr;
    StudioToolRail* m_sidebar = nullptr;
    QWidget* m_sidebarDivider = nullptr;
    int m_sidebarWidth = 0;
    StudioModeBar* m_modeBar = nullptr;
    QStackedWidget* m_modes = nullptr;
    StudioProcessView* m_process = nullptr;
    StudioLibraryView* m_library = nullptr;
};

class ProviderContainer;

// The studio over the program's conversion queue and engine, its kept state, the finished
// downloads and the player, as the container holds them.
StudioScreen::Options studioScreenOptions(ProviderContainer& container);

} // namespace tarvo

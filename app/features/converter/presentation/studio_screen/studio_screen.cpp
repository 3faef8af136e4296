/*
 * Hosts the whole studio: it owns the workspace, lays the tool sidebar out with the mode bar and
 * the two pages, and answers the workspace's requests for files, folders, a preset name, messages
 * and scrolling. What the user does goes from the widgets to the workspace, and its signals come
 * back to setValues, which shows the state afresh. Changes of the queue or of the dismissed tiles
 * go to refreshJobs instead. Asynchronous work is started through run. Finished jobs are opened in
 * the viewers from here, and dropped files are turned into workspace tasks.
 */
#include "features/converter/presentation/studio_screen/studio_screen.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/utils/file_utils.h"
#include "core/widgets/app_snack_bar.h"
#include "core/conversion/conversion_job.h"
#include "features/converter/domain/services/conversion_playback_adapter.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"
#include "features/converter/presentation/providers/studio_output_dir_notifier.h"
#include "features/converter/presentation/providers/studio_presets_notifier.h"
#include "features/converter/presentation/studio_screen/studio_home_picker.h"
#include "features/converter/presentation/studio_screen/studio_library_view.h"
#include "features/converter/presentation/studio_screen/studio_looks.h"
#include "features/converter/presentation/studio_screen/studio_mode_bar.h"
#include "features/converter/presentation/studio_screen/studio_output_section.h"
#include "features/converter/presentation/studio_screen/studio_process_view.h"
#include "features/converter/presentation/studio_screen/studio_screen_dialogs.h"
#include "features/converter/presentation/studio_screen/studio_tool_rail.h"
#include "features/player/presentation/providers/player_screens.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// From this width the sidebar stands beside the workspace; narrower, it is a band this high above it.
constexpr int kStudioSideBySideWidth = 860;
constexpr int kStudioBandHeight = 236;

} // namespace

StudioScreen::StudioScreen(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("studio-screen"));
    setAccessibleName(StudioPanelKit::studioText(QStringLiteral("title")));
    setAcceptDrops(true);
    // Choosers given in the options replace the native dialogs. Whichever is used, an empty answer
    // means that nothing was chosen, and the pick methods below rely on it.
    if (!m_options.chooseFiles)
        m_options.chooseFiles = [](QWidget* parent, const QString& title, const QStringList& extensions, bool multiple) {
            QStringList patterns;
            for (const QString& e : extensions)
                patterns << QStringLiteral("*.") + e;
            // The extensions mp4 and mkv give the filter "(*.mp4 *.mkv)".
            const QString filter = QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' ')));
            if (multiple)
                return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
            const QString one = QFileDialog::getOpenFileName(parent, title, QString(), filter);
            // A cancelled dialog returns an empty string. Wrapped in a list it would count as one
            // chosen file, so it becomes an empty list.
            return one.isEmpty() ? QStringList() : QStringList{one};
        };
    if (!m_options.chooseFolder)
        m_options.chooseFolder = [](QWidget* parent, const QString& title, const QString& start) {
            return QFileDialog::getExistingDirectory(parent, title, start);
        };
    // A copy, because m_options.workspace still supplies the queue, the presets and the selection
    // to the views and connections below. The workspace has to exist before the process view,
    // which takes a reference to it.
    StudioWorkspace::Dependencies deps = m_options.workspace;
    deps.host = this;
    m_workspace = std::make_unique<StudioWorkspace>(std::move(deps));

    auto* row = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_frame = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new StudioToolRail([this](StudioToolId tool) { m_workspace->selectTool(tool); }, this);
    // Remembered now because the band layout sets the minimum width to 0; placeSidebar needs this
    // value to restore the sidebar.
    m_sidebarWidth = m_sidebar->minimumWidth();
    row->addWidget(m_sidebar);
    m_sidebarDivider = studioDivider(true, this);
    row->addWidget(m_sidebarDivider);
    auto* workspace = new QWidget(this);
    auto* column = new QVBoxLayout(workspace);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_modeBar = new StudioModeBar([this](StudioMode mode) { m_workspace->setMode(mode); }, workspace);
    column->addWidget(m_modeBar);
    column->addWidget(studioDivider(false, workspace));
    m_modes = new QStackedWidget(workspace);
    StudioProcessView::Options process;
    process.queue = m_options.workspace.queue;
    process.presets = m_options.workspace.presets;
    process.outputName = m_options.workspace.outputName;
    process.recentHidden = m_options.recentHidden;
    process.playback = m_options.playback;
    process.open = [this](const ConversionJob& job) { openResult(job); };
    process.showLog = [this](const ConversionJob& job) { showLog(job); };
    process.run = [this](QCoro::Task<> task) { run(std::move(task)); };
    m_process = new StudioProcessView(*m_workspace, std::move(process), this);
    // The order of the pages matters: setValues picks index 0 for the process mode and 1 for the
    // library.
    m_modes->addWidget(m_process);
    auto* libraryPage = new QWidget(m_modes);
    auto* libraryColumn = new QVBoxLayout(libraryPage);
    libraryColumn->setContentsMargins(0, 0, 0, 0);
    StudioLibraryView::Options library;
    library.queue = m_options.workspace.queue;
    library.selection = m_options.workspace.selection;
    library.search = m_options.librarySearch;
    library.filter = m_options.libraryFilter;
    library.groupBy = m_options.libraryGroupBy;
    library.clock = m_options.clock;
    library.confirmDelete = m_options.confirmDelete;
    library.play = [this](const ConversionJob& job) { openResult(job); };
    m_library = new StudioLibraryView(std::move(library), libraryPage);
    libraryColumn->addWidget(m_library);
    m_modes->addWidget(libraryPage);
    column->addWidget(m_modes, 1);
    row->addWidget(workspace, 1);

    // The connected slots take nothing from the signals and read the current state themselves, so
    // several signals in a row only repeat the same work. Queue changes go to refreshJobs alone,
    // which spares the tool's panel a rewrite whenever a job moves on.
    connect(m_workspace.get(), &StudioWorkspace::stateChanged, this, &StudioScreen::setValues);
    connect(m_workspace.get(), &StudioWorkspace::jobCountChanged, this, &StudioScreen::setValues);
    if (m_options.workspace.queue)
        connect(m_options.workspace.queue.get(), &ConversionQueueNotifier::changed, this, &StudioScreen::refreshJobs);
    if (m_options.workspace.outputDir)
        connect(m_options.workspace.outputDir.get(), &StudioOutputDirNotifier::stateChanged, this, &StudioScreen::setValues);
    if (m_options.workspace.presets)
        connect(m_options.workspace.presets.get(), &StudioPresetsNotifier::stateChanged, this, &StudioScreen::setValues);
    if (m_options.recentHidden)
        connect(m_options.recentHidden.get(), &ValueHolderBase::changed, this, &StudioScreen::refreshJobs);
    // The widgets get their first values before the workspace starts. As the connections are
    // already made, whatever start changes reaches them through the signals.
    setValues();
    m_workspace->start();
}

StudioScreen::~StudioScreen()
{
    // Done in the destructor's body, while the screen and its child widgets are still whole, so a
    // state change caused by this call can still run setValues.
    m_workspace->setShown(false);
}

// QCoro tasks start eagerly, so a task given here has already run up to its first suspension. This
// attaches the rest to the screen and returns without waiting; the callback is empty because no
// result is used.
void StudioScreen::run(QCoro::Task<> task)
{
    QCoro::connect(std::move(task), this, [] {});
}

StudioOutputSection* StudioScreen::outputSection() const
{
    return m_process->outputSection();
}

StudioPlaybackView* StudioScreen::toolPreview() const
{
    return m_process->toolPreview();
}

// Writes every value again from the workspace and changes nothing in it, so it can be called at
// any time after construction. The recent results and the library are not touched here.
void StudioScreen::setValues()
{
    const StudioState& s = m_workspace->state();
    m_sidebar->showTool(s.toolId);
    m_modeBar->setValues(s.mode, m_workspace->jobCount());
    m_modes->setCurrentIndex(s.mode == StudioMode::process ? 0 : 1);
    m_process->showState(m_workspace->outputDir());
}

void StudioScreen::refreshJobs()
{
    m_process->outputSection()->showAnew();
}

void StudioScreen::showLog(const ConversionJob& job)
{
    // Without a log source the dialog still opens for the job and is given no log.
    showStudioJobLog(this, job, m_options.jobLog ? m_options.jobLog(job.id) : std::nullopt);
}

namespace {

// The parameters are taken by value on purpose: the coroutine outlives the call in openResult, and
// references to that function's locals would dangle once it suspends. The player's result is
// awaited but not used.
QCoro::Task<> showConversionResult(std::shared_ptr<PlayerScreens> screens, PlayerScreenLaunch launch, bool video)
{
    QCoro::Task<std::optional<PlayerHandoffResult>> showing =
        video ? screens->openVideoPlayerScreen(std::move(launch)) : screens->openAudioPlayerScreen(std::move(launch));
    co_await showing;
}

} // namespace

// Checks in order that the file is still on disk, that there is a player and that the name is of a
// known kind, and ends with a message at the first check that fails. Without a player even an
// image gets the not-playable message.
void StudioScreen::openResult(const ConversionJob& job)
{
    if (!QFileInfo::exists(job.outputPath)) {
        showMessage(StudioMessageKind::error, l10n(QStringLiteral("converter.convertedFileNotFound")));
        return;
    }
    // The viewers take what the file kinds of the whole program take: what the studio writes
    // (FLV, WMA among them) opens as any download of that kind does.
    const QString name = QFileInfo(job.outputPath).fileName();
    const bool image = FileUtils::isImageFile(name);
    if (!m_options.player || (!image && !FileUtils::isVideoFile(name) && !FileUtils::isAudioFile(name))) {
        showMessage(StudioMessageKind::warning, l10n(QStringLiteral("converter.fileNotPlayable")));
        return;
    }
    // The viewers work on download entities, so the job is turned into one first.
    const DownloadEntity entity = ConversionPlaybackAdapter::toDownloadEntity(job);
    if (image) {
        m_options.player->openImageViewerScreen(entity, {entity});
        return;
    }
    // A full page over the studio, playing at once, even while a mini player or a picture in
    // picture plays something else: the result is what the user asked to see.
    PlayerScreenLaunch launch;
    launch.download = entity;
    launch.autoPlay = true;
    // A name that is not a video's can only be an audio file's here, since images have returned
    // and other kinds were turned away above.
    run(showConversionResult(m_options.player, std::move(launch), FileUtils::isVideoFile(name)));
}

// Nothing is awaited in the body: the chooser is called directly and the task is complete when it
// returns. Only the first path is used, and an empty list becomes nullopt.
QCoro::Task<std::optional<QString>> StudioScreen::pickFile(QString title, QStringList extensions)
{
    const QStringList chosen = m_options.chooseFiles(this, title, extensions, false);
    co_return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen.first());
}

QCoro::Task<QStringList> StudioScreen::pickFiles(QString title, QStringList extensions)
{
    QStringList chosen = m_options.chooseFiles(this, title, extensions, true);
    co_return chosen;
}

QCoro::Task<std::optional<QString>> StudioScreen::pickFolder(QString title, QString start)
{
    const QString chosen = m_options.chooseFolder(this, title, start);
    co_return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
}

// A plain function that hands on the helper's task, without a coroutine of its own around it.
QCoro::Task<QStringList> StudioScreen::pickFromDownloads(QList<StudioHomeFile> files, bool multiple)
{
    return pickStudioHomeFiles(this, std::move(files), multiple);
}

QCoro::Task<std::optional<QString>> StudioScreen::askPresetName()
{
    return askStudioPresetName(this);
}

void StudioScreen::showMessage(StudioMessageKind kind, const QString& text)
{
    switch (kind) {
    case StudioMessageKind::info: AppSnackBar::info(this, text); break;
    case StudioMessageKind::warning: AppSnackBar::warning(this, text); break;
    case StudioMessageKind::error: AppSnackBar::error(this, text); break;
    }
}

void StudioScreen::scrollToEnd()
{
    QScrollBar* bar = m_process->verticalScrollBar();
    // With no start value set, the animation begins at the bar's current position. The end is the
    // maximum at the time of the call, so content that grows during the 350 ms is not followed.
    // The animation deletes itself when it stops.
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(350);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(bar->maximum());
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void StudioScreen::paintEvent(QPaintEvent*)
{
    // The whole studio stands on the theme's first surface; its parts paint only what is theirs.
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::qcolor(AppColors::roles().surface1));
}

void StudioScreen::resizeEvent(QResizeEvent* event)
{
    // The new size is already set when this event arrives, so placeSidebar can go by width().
    QWidget::resizeEvent(event);
    placeSidebar();
}

void StudioScreen::placeSidebar()
{
    // Narrower than the sidebar and a workspace fit side by side, the tools stand in a band above.
    const bool beside = width() >= kStudioSideBySideWidth;
    const QBoxLayout::Direction direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Most resize steps stay on one side of the limit and end here without touching the layout. At
    // 860 pixels the sidebar stands beside, at 859 it becomes the band. The constructor's layout
    // already counts as beside, so a screen that opens wide needs no change.
    if (m_frame->direction() == direction && m_sidebar->minimumWidth() == (beside ? m_sidebarWidth : 0))
        return;
    m_frame->setDirection(direction);
    if (beside) {
        // The band's fixed height set both the minimum and the maximum, so both are released
        // before the width is fixed again. The other branch does the same with the widths.
        m_sidebar->setMinimumHeight(0);
        m_sidebar->setMaximumHeight(QWIDGETSIZE_MAX);
        m_sidebar->setFixedWidth(m_sidebarWidth);
        // setFixedSize raises the minimum height to the huge maximum as well. Setting it back to 0
        // on the next line lets the one-pixel line take whatever height the layout has.
        m_sidebarDivider->setFixedSize(1, QWIDGETSIZE_MAX);
        m_sidebarDivider->setMinimumHeight(0);
    } else {
        m_sidebar->setMinimumWidth(0);
        m_sidebar->setMaximumWidth(QWIDGETSIZE_MAX);
        m_sidebar->setFixedHeight(kStudioBandHeight);
        m_sidebarDivider->setFixedSize(QWIDGETSIZE_MAX, 1);
        m_sidebarDivider->setMinimumWidth(0);
    }
}

bool StudioScreen::takesDroppedFiles() const
{
    // Only the file zone and the batch list take files from a drop on the studio; the merge panel
    // takes its own, and nothing hidden may be chosen behind the library.
    const StudioState& s = m_workspace->state();
    return s.mode == StudioMode::process && s.tool() != StudioToolId::merge;
}

bool StudioScreen::overFileZone(const QPoint& at) const
{
    const QWidget* zone = m_process->fileZone();
    // The zone's corner is mapped into the screen's coordinates, in which drag positions come. A
    // zone 400 wide whose left edge maps to 300 covers x from 300 to 699. The visibility test is
    // needed because a hidden widget keeps its last geometry.
    return zone->isVisible() && QRect(zone->mapTo(this, QPoint(0, 0)), zone->size()).contains(at);
}

void StudioScreen::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag not accepted here gets no move or drop events. Web links pass this test too, as they
    // are also URLs; dropEvent sorts them out.
    if (event->mimeData()->hasUrls() && takesDroppedFiles()) {
        event->acceptProposedAction();
        // A drop anywhere on the studio is taken, but the zone lights up only under the files.
        m_workspace->setDragOver(overFileZone(event->position().toPoint()));
    }
}

void StudioScreen::dragMoveEvent(QDragMoveEvent* event)
{
    // Asked again on each move, since the mode or the tool may change while the drag is under way.
    if (!event->mimeData()->hasUrls() || !takesDroppedFiles())
        return;
    event->acceptProposedAction();
    m_workspace->setDragOver(overFileZone(event->position().toPoint()));
}

void StudioScreen::dragLeaveEvent(QDragLeaveEvent* event)
{
    Q_UNUSED(event);
    m_workspace->setDragOver(false);
}

void StudioScreen::dropEvent(QDropEvent* event)
{
    // Cleared before anything else, also ahead of the early return: Qt sends no leave event after
    // a drop, so the zone would otherwise stay lit.
    m_workspace->setDragOver(false);
    if (!takesDroppedFiles())
        return;
    QStringList paths;
    // Two files dropped together with a web link give two paths. A drop of links alone gives an
    // empty list, which is still handed to the workspace.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    const StudioState& s = m_workspace->state();
    // Batch mode counts only if the current tool supports it; otherwise the paths go to the
    // ordinary drop.
    run(s.batchMode && s.toolSupportsBatch() ? m_workspace->batchAddPaths(paths) : m_workspace->drop(paths));
    event->acceptProposedAction();
}

} // namespace tarvo

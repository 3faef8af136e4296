/*
 * Assembles the playlist dialog from its faces and keeps them in step with the listing and the
 * controller. The constructor builds one page per mode into a stack and turns the faces' callbacks
 * into controller calls. The results come back as signals from the listing or the controller, and
 * either one leads to rebuild, which picks the mode and refreshes the faces. The sheet itself
 * keeps just view matters such as the shown mode and the compact flag; the choices and the work
 * under way live in the controller. Closing ends in accept when the controller reports that it has
 * finished, and in reject from the close buttons or Escape.
 */
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/youtube_playlist_sheet.h"

#include "core/l10n/l10n.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/dialog_finished.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_page_model.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_header.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_list.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_outline.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_quick.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_search.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_widgets.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvo {

namespace rules = playlist_sheet_rules;

// Order matters here: the pages are built before the signals are connected, because rebuild and
// retranslate reach into the faces and the page model without checking that they exist.
YouTubePlaylistSheet::YouTubePlaylistSheet(QString url, YouTubePlaylistSheetServices services, QWidget* parent)
    : DismissibleDialog(parent),
      m_controller(std::make_unique<PlaylistSheetController>(std::move(url), std::move(services), this)),
      m_texts(std::make_unique<KeptTexts>()),
      m_search(std::make_unique<PlaylistSheetSearch>()),
      m_header(std::make_unique<PlaylistSheetHeader>()),
      m_list(std::make_unique<PlaylistSheetList>()),
      m_quick(std::make_unique<PlaylistSheetQuick>())
{
    setObjectName(QStringLiteral("youtube_playlist_sheet"));
    m_texts->keep([this] { setWindowTitle(l10n(QStringLiteral("playlistExecution.analysisTitle"))); });
    setMaximumSize(1026, 914);
    if (parent && parent->window()) {
        const QSize window = parent->window()->size();
        // Leaves 64 pixels of the parent window free in total, within fixed limits. A 1200x800
        // window gives min(1026, 1136) = 1026 by 736; a 500x400 one is held at the lower limits,
        // 480x400.
        resize(qMin(1026, qMax(480, window.width() - 64)), qMin(914, qMax(400, window.height() - 64)));
    } else {
        resize(960, 760);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("playlist_sheet_modes"));
    layout->addWidget(m_stack);
    // Pages are stored under the numeric value of their mode, which is how setMode finds them
    // again. A new mode needs its page here before the loop below adds them to the stack.
    m_pages[int(PlaylistSheetMode::initialLoading)] = buildPlaylistInitialLoading(m_stack, *m_texts, [this] { reject(); });
    m_pages[int(PlaylistSheetMode::search)] = buildSearch();
    m_pages[int(PlaylistSheetMode::playlist)] = buildPlaylist();
    m_pages[int(PlaylistSheetMode::quick)] = buildQuick();
    for (QWidget* page : m_pages)
        m_stack->addWidget(page);
    // Laid out for the first size at once (the flag starts opposite so that the call applies);
    // a resize lays it out again when it crosses 820.
    m_compact = height() >= 820;
    // At the default height of 760 the flag starts false and this call passes true, so the header
    // is laid out. The limit of 820 has to agree with the one in resizeEvent.
    setCompact(height() < 820);
    const QString initialUrl = m_controller->state().initialUrl;
    if (!initialUrl.isEmpty())
        m_search->urlField()->setText(initialUrl);
    // The listing and the controller report separately, and a user action may change either, so
    // both lead to the same full rebuild.
    connect(m_controller->services().listing.get(), &YouTubePlaylistNotifier::stateChanged, this, [this] { rebuild(); });
    connect(m_controller.get(), &PlaylistSheetController::changed, this, [this] { rebuild(); });
    connect(m_controller.get(), &PlaylistSheetController::finished, this, [this] { accept(); });
    connect(m_controller.get(), &PlaylistSheetController::urlFocusWanted, this, [this](bool focus) {
        if (focus)
            m_search->urlField()->setFocus();
        else
            m_search->urlField()->clearFocus();
    });
    connect(m_controller.get(), &PlaylistSheetController::pageTurned, this, [this] { m_list->table()->scrollToTop(); });
    onLanguageChanged(this, [this] { retranslate(); });
    // Chooses the first page before the sheet is shown; as the first call to setMode it does so
    // without a fade.
    rebuild();
    // The controller starts from the event loop, after the constructor has returned and the caller
    // has had its chance to show the sheet. With the sheet as context, the call is dropped if the
    // sheet is deleted first.
    QTimer::singleShot(0, this, [this] { start(); });
}

// Defined here because the unique pointers need the complete face classes to delete them.
YouTubePlaylistSheet::~YouTubePlaylistSheet() = default;

// For the button callbacks, which cannot await. The controller, not the sheet, is the context of
// the task's continuation.
void YouTubePlaylistSheet::run(QCoro::Task<> task)
{
    ypsRun(m_controller.get(), std::move(task));
}

// Sign-in and retry read the listing's address when they are pressed, so they act on the current
// listing and not on the one present at build time. Typing refreshes the search face alone,
// without a full rebuild.
QWidget* YouTubePlaylistSheet::buildSearch()
{
    PlaylistSheetSearch::Acts acts;
    acts.close = [this] { reject(); };
    acts.textChanged = [this] { refreshSearch(); };
    acts.submit = [this](QString text) { run(m_controller->onSubmit(std::move(text))); };
    acts.signIn = [this] { run(m_controller->signInAndRetry(listing().url)); };
    acts.retry = [this] { m_controller->retryPlaylist(listing().url); };
    return m_search->build(m_stack, *m_texts, std::move(acts));
}

// The column is filled from top to bottom: title bar, rule, header, rule, and then the list, which
// receives the column itself to add its parts to. Callbacks whose controller method returns a task
// go through run; the others are plain calls.
QWidget* YouTubePlaylistSheet::buildPlaylist()
{
    auto* page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("playlist_list"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ypsTitleBar(page, *m_texts, [this] { reject(); }));
    column->addWidget(ypsRule(page));

    PlaylistSheetHeader::Acts headerActs;
    headerActs.choosePreset = [this] { run(m_controller->chooseDefaultPreset()); };
    headerActs.showAdvancedOptions = [this] { run(m_controller->showAdvancedOptions()); };
    headerActs.setCreateFolder = [this](bool value) { m_controller->setCreateFolder(value); };
    headerActs.setCreatePlayerPlaylist = [this](bool value) { m_controller->setCreatePlayerPlaylist(value); };
    // The flag tells the header whether an advanced options callback was supplied at all;
    // buildQuick passes the same one.
    column->addWidget(m_header->build(page, *m_texts, bool(m_controller->services().advancedOptions), std::move(headerActs)));
    column->addWidget(ypsRule(page));

    PlaylistSheetList::Acts listActs;
    listActs.togglePinned = [this] { m_controller->togglePinnedSelection(); };
    listActs.openPinnedPreset = [this] { run(m_controller->openPinnedPreset()); };
    listActs.togglePage = [this] { m_controller->togglePageSelection(); };
    listActs.toggleVideo = [this](const QString& videoId) { m_controller->toggleSelection(videoId); };
    listActs.openPreset = [this](PlaylistVideo video) { run(m_controller->openRowPreset(std::move(video))); };
    listActs.previousPage = [this] { run(m_controller->previousPage()); };
    listActs.nextPage = [this] { run(m_controller->nextPage()); };
    listActs.loadMore = [this] { run(m_controller->loadMoreMix()); };
    listActs.downloadAll = [this] { run(m_controller->downloadAllVideos()); };
    listActs.downloadSelected = [this] { run(m_controller->downloadSelectedVideos()); };
    // Has to exist before the list is built on it. The sheet owns the model, and retranslate uses
    // it later.
    m_pageModel = new PlaylistPageModel(this);
    m_list->build(page, column, *m_texts, m_pageModel, std::move(listActs));
    return page;
}

// Preset and advanced options call the same controller methods as the playlist face's header, so a
// choice made on one face holds on the other.
QWidget* YouTubePlaylistSheet::buildQuick()
{
    PlaylistSheetQuick::Acts acts;
    acts.close = [this] { reject(); };
    acts.choosePreset = [this] { run(m_controller->chooseDefaultPreset()); };
    acts.chooseFolder = [this] { run(m_controller->chooseFolder()); };
    acts.showAdvancedOptions = [this] { run(m_controller->showAdvancedOptions()); };
    acts.downloadHero = [this] { m_controller->downloadHeroVideo(); };
    acts.showList = [this] { run(m_controller->openPlaylistMode()); };
    return m_quick->build(m_stack, *m_texts, bool(m_controller->services().advancedOptions), std::move(acts));
}

// The kept texts and the model are renewed first; the closing rebuild then lets the faces rewrite
// the texts that depend on the current state.
void YouTubePlaylistSheet::retranslate()
{
    m_texts->applyAll();
    m_pageModel->retranslate();
    rebuild();
}

// The mode is settled first because the header and the quick face are given m_mode. The faces that
// are not showing are refreshed too, so a later change of mode reveals a page that is already up
// to date.
void YouTubePlaylistSheet::rebuild()
{
    const PlaylistSheetState& state = m_controller->state();
    setMode(rules::modeFor(listing(), state.initialUrl, state.initialLoadStarted, state.playlistModeOpened));
    refreshSearch();
    m_header->refresh(listing(), state, m_mode);
    m_list->refresh(listing(), state);
    m_quick->refresh(listing(), state, m_mode, m_controller->services().downloadFolder);
}

// The flag m_modeShown marks the first call, which must show its page even if the mode equals the
// initial value of m_mode. After that, a call with the same mode returns early, so frequent
// rebuilds neither move the focus nor restart the fade.
void YouTubePlaylistSheet::setMode(PlaylistSheetMode mode)
{
    if (m_modeShown && mode == m_mode)
        return;
    // Read before the flag is set below, so that the very first page appears without a fade.
    const bool animate = m_modeShown;
    m_mode = mode;
    m_modeShown = true;
    QWidget* page = m_pages[int(mode)];
    m_stack->setCurrentWidget(page);
    // Moves the focus onto the new page, away from a control on the page that has just been
    // hidden.
    page->setFocus();
    // While the sheet is not yet visible the announcement is left to showEvent, so the first
    // loading is not announced twice.
    if (mode == PlaylistSheetMode::initialLoading && isVisible())
        ypsAnnounce(page);
    if (!animate || DesktopAppearance::instance().animationsDisabled())
        return;
    // A change of mode fades the new face in over 180 ms.
    auto* effect = new QGraphicsOpacityEffect(page);
    // The page owns the effect and the effect owns the animation. If the same page comes up again
    // during its fade, installing the new effect deletes the old one together with its animation.
    page->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(180);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Called from rebuild and on each edit of the address field. Sign-in is offered when a sign-in
// callback was supplied.
void YouTubePlaylistSheet::refreshSearch()
{
    const YouTubePlaylistSheetServices& services = m_controller->services();
    m_search->refresh(listing(), services.isAuthenticationFailure, bool(services.signIn), m_controller->state().signingIn);
}

// Spontaneous events come from the window system, for example when a minimised window is restored;
// those do not repeat the announcement.
void YouTubePlaylistSheet::showEvent(QShowEvent* event)
{
    DismissibleDialog::showEvent(event);
    // A sheet that opens on its first loading announces it as it comes up.
    if (!event->spontaneous() && m_mode == PlaylistSheetMode::initialLoading)
        ypsAnnounce(m_pages[int(PlaylistSheetMode::initialLoading)]);
}

// A height of 819 is compact and 820 is not. The new height is taken from the event.
void YouTubePlaylistSheet::resizeEvent(QResizeEvent* event)
{
    DismissibleDialog::resizeEvent(event);
    // The playlist face fills the sheet, so the sheet's height is the room it has.
    setCompact(event->size().height() < 820);
}

// Returns unless the limit was crossed, so dragging the window's edge does not lay the header out
// again at each step.
void YouTubePlaylistSheet::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    m_header->setCompact(compact);
}

// Escape goes straight to reject, the same way out as the close buttons. Other keys are passed to
// QDialog by name.
void YouTubePlaylistSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void YouTubePlaylistSheet::start()
{
    m_controller->start();
}

// This and the public calls that follow hand over to the controller and touch no widget
// themselves. The faces catch up through the signals connected in the constructor.
void YouTubePlaylistSheet::setDefaultPreset(FormatPresetExtended preset)
{
    m_controller->setDefaultPreset(std::move(preset));
}

void YouTubePlaylistSheet::setVideoPreset(const PlaylistVideo& video, FormatPresetExtended preset)
{
    m_controller->setVideoPreset(video, std::move(preset));
}

void YouTubePlaylistSheet::setCreateFolder(bool value)
{
    m_controller->setCreateFolder(value);
}

void YouTubePlaylistSheet::setCreatePlayerPlaylist(bool value)
{
    m_controller->setCreatePlayerPlaylist(value);
}

// Returns the task to the caller, who can await it, whereas the faces' callbacks pass theirs to
// run. A QCoro task begins running when it is called, not when it is awaited.
QCoro::Task<> YouTubePlaylistSheet::openPlaylistMode()
{
    return m_controller->openPlaylistMode();
}

QCoro::Task<> YouTubePlaylistSheet::onSubmit(QString text)
{
    return m_controller->onSubmit(std::move(text));
}

QCoro::Task<> YouTubePlaylistSheet::goToPlaylistPage(int page)
{
    return m_controller->goToPlaylistPage(page);
}

QCoro::Task<> YouTubePlaylistSheet::loadMoreMix()
{
    return m_controller->loadMoreMix();
}

QCoro::Task<> YouTubePlaylistSheet::downloadAllVideos()
{
    return m_controller->downloadAllVideos();
}

// Takes the list by value and moves it on, so the work does not depend on the caller's list
// staying alive while it is suspended.
QCoro::Task<> YouTubePlaylistSheet::downloadVideos(QList<PlaylistVideo> videos)
{
    return m_controller->downloadVideos(std::move(videos));
}

// A plain call, with nothing for the caller to await.
void YouTubePlaylistSheet::downloadPrimaryVideo(const PlaylistVideo& video)
{
    m_controller->downloadPrimaryVideo(video);
}

void YouTubePlaylistSheet::togglePageSelection()
{
    m_controller->togglePageSelection();
}

QCoro::Task<> YouTubePlaylistSheet::chooseFolder()
{
    return m_controller->chooseFolder();
}

QCoro::Task<> YouTubePlaylistSheet::showAdvancedOptions()
{
    return m_controller->showAdvancedOptions();
}

// Here the caller names the address, while the search face's button passes that of the current
// listing.
QCoro::Task<> YouTubePlaylistSheet::signInAndRetry(QString url)
{
    return m_controller->signInAndRetry(std::move(url));
}

void YouTubePlaylistSheet::retryPlaylist(QString url)
{
    m_controller->retryPlaylist(std::move(url));
}

// The address and the services are held by value in the coroutine and moved into the sheet.
// Without a context the sheet has no parent and opens at its default 960x760. The context is read
// just once, before the wait begins.
QCoro::Task<> YouTubePlaylistSheet::present(QWidget* context, QString url, YouTubePlaylistSheetServices services)
{
    auto* sheet = new YouTubePlaylistSheet(std::move(url), std::move(services), context ? context->window() : nullptr);
    // The task yields the dialog's result code, which is dropped: the caller learns that the sheet
    // has closed, not whether it was accepted or rejected.
    QCoro::Task<int> showing = openAndAwaitFinished(sheet);
    co_await std::move(showing);
}

} // namespace tarvo

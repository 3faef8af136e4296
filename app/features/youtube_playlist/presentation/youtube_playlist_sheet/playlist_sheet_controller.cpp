/*
 * Takes the sheet's user actions, turns them into calls on the shared listing notifier and the
 * injected services, and records the outcome in one state object. A typical action checks whether
 * it may run, changes the state and emits `changed`, then awaits a load, a dialog or a submission.
 * The controller can be destroyed during such a wait, so code that touches its members afterwards
 * first checks a QPointer taken before it. The listing holds the videos and the selection, while
 * the state holds the page index, the presets and the busy flags. Both downloads go through
 * `submit`, which emits `finished` once the submission is accepted.
 */
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_controller.h"

#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/widgets/app_snack_bar.h"
#include "features/source_analysis/domain/entities/youtube_hosts.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_widgets.h"

#include <QPointer>
#include <QWidget>

#include <exception>

namespace tarvo {

namespace rules = playlist_sheet_rules;

PlaylistSheetController::PlaylistSheetController(QString url, YouTubePlaylistSheetServices services, QWidget* host)
    : m_services(std::move(services)), m_host(host)
{
    // The trimming makes an address of nothing but spaces count as empty in `start`.
    m_state.initialUrl = url.trimmed();
    // Read from the member because the `services` parameter has already been moved from.
    m_state.defaultPreset = m_services.defaultPreset;
}

PlaylistSheetController::~PlaylistSheetController() = default;

void PlaylistSheetController::start()
{
    // Makes repeated calls harmless: the first load is launched once. With no address the flag
    // stays false, and the call only asks for the keyboard focus.
    if (m_state.initialLoadStarted)
        return;
    if (m_state.initialUrl.isEmpty()) {
        Q_EMIT urlFocusWanted(true);
        return;
    }
    m_state.initialLoadStarted = true;
    ypsRun(this, m_services.listing->loadInitial(m_state.initialUrl, m_services.deferPlaylistPrimaryAnalysis));
    Q_EMIT changed();
}

void PlaylistSheetController::setDefaultPreset(FormatPresetExtended preset)
{
    m_state.defaultPreset = std::move(preset);
    Q_EMIT changed();
}

void PlaylistSheetController::setVideoPreset(const PlaylistVideo& video, FormatPresetExtended preset)
{
    // Keyed by the video's url, not its id; `choiceFor` looks it up by the same key, so the two
    // must change together.
    m_state.videoPresets.insert(video.url, std::move(preset));
    Q_EMIT changed();
}

void PlaylistSheetController::setCreateFolder(bool value)
{
    m_state.createFolder = value;
    Q_EMIT changed();
}

void PlaylistSheetController::setCreatePlayerPlaylist(bool value)
{
    m_state.createPlayerPlaylist = value;
    Q_EMIT changed();
}

FormatPresetExtended PlaylistSheetController::choiceFor(const PlaylistVideo& video) const
{
    return m_state.videoPresets.value(video.url, m_state.defaultPreset);
}

QCoro::Task<> PlaylistSheetController::openRowPreset(PlaylistVideo video)
{
    // The dialog may outlive the controller, so the result is applied only if `self` is still set.
    // The video is taken by value and so stays valid through the wait.
    QPointer<PlaylistSheetController> self(this);
    QCoro::Task<std::optional<FormatPresetExtended>> choosing =
        PlaylistPresetSelectorDialog::choose(m_host, m_services.downloadFolder, choiceFor(video), m_services.pickFolder);
    const std::optional<FormatPresetExtended> chosen = co_await std::move(choosing);
    if (self && chosen)
        self->setVideoPreset(video, *chosen);
}

QCoro::Task<> PlaylistSheetController::openPlaylistMode()
{
    // Also decides what `reloadSource` loads later: the playlist once this is set, the initial
    // analysis otherwise.
    m_state.playlistModeOpened = true;
    m_state.pageIndex = 0;
    Q_EMIT changed();
    // Only a single-video listing still needs the playlist fetched; in other cases the change of
    // state is enough.
    if (listing().isSingleVideoMode) {
        QCoro::Task<> loading = m_services.listing->loadPlaylist(listing().url);
        co_await std::move(loading);
    }
}

QCoro::Task<> PlaylistSheetController::onSubmit(QString text)
{
    text = text.trimmed();
    if (text.isEmpty())
        co_return;
    // A new address drops what belonged to the old one: playlist mode, the presets of single
    // videos and the page. The default preset and the folder options stay.
    m_state.playlistModeOpened = false;
    m_state.videoPresets.clear();
    m_state.pageIndex = 0;
    Q_EMIT changed();
    Q_EMIT urlFocusWanted(false);
    QCoro::Task<> loading = m_services.listing->loadInitial(text, m_services.deferPlaylistPrimaryAnalysis);
    co_await std::move(loading);
}

// Takes a zero-based page and reaches it in one of two ways. A page-window listing loads that page
// in place of the current one; any other listing grows until the page's first row exists, and then
// only the index moves.
QCoro::Task<> PlaylistSheetController::goToPlaylistPage(int p)
{
    if (p < 0)
        co_return;
    QPointer<PlaylistSheetController> self(this);
    // This copy of the shared pointer keeps the notifier alive during the waits, even if the
    // controller goes away.
    const std::shared_ptr<YouTubePlaylistNotifier> notifier = m_services.listing;
    if (listing().isPageWindow) {
        // The notifier counts pages from 1, so p = 2 loads page 3.
        QCoro::Task<> loading = notifier->loadPage(p + 1);
        co_await std::move(loading);
        // Another load may have finished in the meantime, so the turn is announced only if the
        // listing stands on the page asked for.
        if (self && !notifier->state().error && notifier->state().currentPage == p + 1)
            Q_EMIT pageTurned();
        co_return;
    }
    // With 20 rows to a page, p = 2 needs an entry at index 40, so loading goes on while there are
    // 40 or fewer. An error ends it with the old page still on show.
    while (p * rules::kPageSize >= notifier->state().videos.size() && notifier->state().hasMore) {
        QCoro::Task<> more = notifier->loadMore();
        co_await std::move(more);
        if (!self || notifier->state().error)
            co_return;
    }
    // If the listing ran out before reaching the page, the index stays as it was and nothing is
    // announced.
    if (p * rules::kPageSize < notifier->state().videos.size()) {
        m_state.pageIndex = p;
        Q_EMIT changed();
        Q_EMIT pageTurned();
    }
}

QCoro::Task<> PlaylistSheetController::loadMoreMix()
{
    if (listing().isLoadingMore || m_state.downloadingSelected || m_state.downloadingAll)
        co_return;
    QPointer<PlaylistSheetController> self(this);
    const std::shared_ptr<YouTubePlaylistNotifier> notifier = m_services.listing;
    // Address and count are noted before the wait: a changed address means another listing took
    // over, and the count shows whether entries were added.
    const QString url = listing().url;
    const int n = int(listing().videos.size());
    QCoro::Task<> extending = notifier->loadMore(true);
    co_await std::move(extending);
    if (!self || notifier->state().url != url)
        co_return;
    if (!notifier->state().error && notifier->state().videos.size() > n) {
        // The old count is the index of the first new entry, so this opens the page holding it: at
        // 20 a page, 45 old entries give page 2, which starts at index 40.
        QCoro::Task<> moving = goToPlaylistPage(n / rules::kPageSize);
        co_await std::move(moving);
    } else if (notifier->state().error) {
        AppSnackBar::error(m_host, l10n(QStringLiteral("youtubePlaylist.loadFailed")));
    }
}

QCoro::Task<> PlaylistSheetController::submit(PlaylistExecutionSubmission submission)
{
    if (!m_services.acceptPlaylistExecution)
        co_return;
    QPointer<PlaylistSheetController> self(this);
    QCoro::Task<bool> accepting = m_services.acceptPlaylistExecution(std::move(submission));
    const bool accepted = co_await std::move(accepting);
    // A refused submission leaves the sheet open with its state intact.
    if (self && accepted)
        Q_EMIT finished();
}

QCoro::Task<> PlaylistSheetController::downloadAllVideos()
{
    if (m_state.downloadingAll || m_state.downloadingSelected)
        co_return;
    QPointer<PlaylistSheetController> self(this);
    m_state.downloadingAll = true;
    Q_EMIT changed();
    // Lowers the flag on every way out of the coroutine, including the early return for a mix and
    // an exception.
    struct Clear {
        QPointer<PlaylistSheetController> controller;
        ~Clear()
        {
            if (controller) {
                controller->m_state.downloadingAll = false;
                Q_EMIT controller->changed();
            }
        }
    } clear{self};
    if (rules::isGeneratedMix(listing())) {
        // A mix grows as it is listed: it is always submitted as the entries loaded now.
        QList<PlaylistVideo> loaded;
        for (const PlaylistVideo& video : listing().videos)
            if (rules::isVideoSelectable(video))
                loaded << video;
        // `downloadVideos` checks only `downloadingSelected`. `downloadingAll` is already set
        // here, so testing it there as well would make this call do nothing.
        QCoro::Task<> selecting = downloadVideos(loaded);
        co_await std::move(selecting);
        co_return;
    }
    const PlaylistExecutionSubmission submission =
        rules::downloadAllSubmission(listing(), m_state.defaultPreset, m_state.videoPresets, m_state.createFolder, m_state.createPlayerPlaylist,
                                     l10n(QStringLiteral("youtubePlaylist.title")));
    QCoro::Task<> submitting = submit(submission);
    co_await std::move(submitting);
}

QCoro::Task<> PlaylistSheetController::downloadVideos(QList<PlaylistVideo> videos)
{
    if (videos.isEmpty() || m_state.downloadingSelected)
        co_return;
    QPointer<PlaylistSheetController> self(this);
    m_state.downloadingSelected = true;
    Q_EMIT changed();
    struct Clear {
        QPointer<PlaylistSheetController> controller;
        ~Clear()
        {
            if (controller) {
                controller->m_state.downloadingSelected = false;
                Q_EMIT controller->changed();
            }
        }
    } clear{self};
    const QList<PlaylistVideo> ordered = rules::orderForSubmission(listing(), videos);
    const PlaylistExecutionSubmission submission =
        rules::downloadSelectedSubmission(listing(), ordered, m_state.defaultPreset, m_state.videoPresets, m_state.createFolder,
                                          m_state.createPlayerPlaylist, l10n(QStringLiteral("youtubePlaylist.title")));
    QCoro::Task<> submitting = submit(submission);
    co_await std::move(submitting);
}

void PlaylistSheetController::downloadPrimaryVideo(const PlaylistVideo& video)
{
    if (m_services.downloadVideo)
        m_services.downloadVideo(youTubeWatchUrl(video.id), choiceFor(video));
    Q_EMIT finished();
}

void PlaylistSheetController::togglePageSelection()
{
    const rules::PlaylistSheetPage page = rules::pageFor(listing(), m_state.pageIndex);
    QList<PlaylistVideo> selectable;
    for (const PlaylistVideo& video : page.videos)
        if (rules::isVideoSelectable(video))
            selectable << video;
    if (selectable.isEmpty()) {
        Q_EMIT changed();
        return;
    }
    // Anything short of a fully selected page selects the whole page; only a full one is cleared.
    // With 3 of 5 selectable videos chosen, the first press takes all 5 and the next drops them.
    const bool allSelected = rules::pageSelectionState(listing(), page.videos) == Qt::Checked;
    m_services.listing->setSelectionForVideos(selectable, !allSelected);
    Q_EMIT changed();
}

QCoro::Task<> PlaylistSheetController::chooseFolder()
{
    const QString start = m_state.defaultPreset.saveLocation.value_or(m_services.downloadFolder);
    const QString title = l10n(QStringLiteral("home.preset.saveLocationPickerTitle"));
    const std::optional<QString> picked = pickPlaylistFolder(m_services.pickFolder, m_host, title, start);
    if (picked && !picked->trimmed().isEmpty()) {
        // Changes only the default preset; videos with a preset of their own keep its folder. A
        // cancelled or blank choice changes nothing.
        m_state.defaultPreset.saveLocation = *picked;
        Q_EMIT changed();
    }
    // Nothing is awaited above; this statement is what makes the function a coroutine.
    co_return;
}

QCoro::Task<> PlaylistSheetController::showAdvancedOptions()
{
    if (!m_services.advancedOptions)
        co_return;
    QPointer<PlaylistSheetController> self(this);
    QCoro::Task<std::optional<FormatPresetExtended>> opening = m_services.advancedOptions(m_host, m_state.defaultPreset);
    const std::optional<FormatPresetExtended> chosen = co_await std::move(opening);
    if (!self || !chosen)
        co_return;
    m_state.defaultPreset = *chosen;
    // With the single presets gone, `choiceFor` gives the new default for every video.
    // `setDefaultPreset`, by contrast, leaves them in place.
    m_state.videoPresets.clear();
    Q_EMIT changed();
}

QCoro::Task<> PlaylistSheetController::reloadSource(QString url)
{
    if (m_state.playlistModeOpened) {
        QCoro::Task<> loading = m_services.listing->loadPlaylist(url);
        co_await std::move(loading);
    } else {
        QCoro::Task<> loading = m_services.listing->loadInitial(url, m_services.deferPlaylistPrimaryAnalysis);
        co_await std::move(loading);
    }
}

QCoro::Task<> PlaylistSheetController::signInAndRetry(QString url)
{
    if (m_state.signingIn || url.isEmpty() || !m_services.signIn)
        co_return;
    QPointer<PlaylistSheetController> self(this);
    // Stays set through the reload as well, so a second sign-in cannot start until both are done.
    m_state.signingIn = true;
    Q_EMIT changed();
    try {
        QCoro::Task<bool> signing = m_services.signIn(m_host, url);
        const bool signedIn = co_await std::move(signing);
        if (self && signedIn) {
            QCoro::Task<> reloading = reloadSource(url);
            co_await std::move(reloading);
        }
    } catch (const std::exception&) {
        // The exception ends here, so the code below still lowers the flag.
        appLogger().warning(QStringLiteral("[Playlist] The YouTube sign-in flow could not open"));
    }
    if (self) {
        m_state.signingIn = false;
        Q_EMIT changed();
    }
}

void PlaylistSheetController::retryPlaylist(QString url)
{
    if (!url.isEmpty()) {
        ypsRun(this, reloadSource(url));
        return;
    }
    // Without an address there is nothing to reload, so the error is cleared and the user is sent
    // back to the address field.
    m_services.listing->clearError();
    Q_EMIT urlFocusWanted(true);
}


void PlaylistSheetController::toggleSelection(const QString& videoId)
{
    m_services.listing->toggleSelection(videoId);
}

void PlaylistSheetController::togglePinnedSelection()
{
    if (listing().pinnedCurrentVideo)
        m_services.listing->toggleSelection(listing().pinnedCurrentVideo->id);
}

QCoro::Task<> PlaylistSheetController::chooseDefaultPreset()
{
    QPointer<PlaylistSheetController> self(this);
    QCoro::Task<std::optional<FormatPresetExtended>> choosing =
        PlaylistPresetSelectorDialog::choose(m_host, m_services.downloadFolder, m_state.defaultPreset, m_services.pickFolder);
    const std::optional<FormatPresetExtended> chosen = co_await std::move(choosing);
    if (self && chosen)
        self->setDefaultPreset(*chosen);
}

QCoro::Task<> PlaylistSheetController::openPinnedPreset()
{
    if (!listing().pinnedCurrentVideo)
        co_return;
    // The video is copied into the call, so the listing may change its pinned video while the
    // dialog is open.
    QCoro::Task<> opening = openRowPreset(*listing().pinnedCurrentVideo);
    co_await std::move(opening);
}

QCoro::Task<> PlaylistSheetController::previousPage()
{
    // Starts from the index `pageFor` reports, since `goToPlaylistPage` does not update
    // `pageIndex` for a page-window listing. From page 0 this asks for -1, which is turned away
    // there.
    return goToPlaylistPage(rules::pageFor(listing(), m_state.pageIndex).index - 1);
}

QCoro::Task<> PlaylistSheetController::nextPage()
{
    return goToPlaylistPage(rules::pageFor(listing(), m_state.pageIndex).index + 1);
}

QCoro::Task<> PlaylistSheetController::downloadSelectedVideos()
{
    return downloadVideos(rules::selectedSelectableVideos(listing()));
}

void PlaylistSheetController::downloadHeroVideo()
{
    if (const std::optional<PlaylistVideo> hero = rules::heroVideo(listing()))
        downloadPrimaryVideo(*hero);
}

} // namespace tarvo

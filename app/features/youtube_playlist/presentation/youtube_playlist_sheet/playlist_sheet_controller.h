#pragma once

#include "features/youtube_playlist/domain/entities/playlist_execution_submission.h"
#include "features/youtube_playlist/presentation/playlist_preset_selector_dialog.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_rules.h"
#include "features/youtube_playlist/presentation/youtube_playlist_notifier.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_state.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tarvo {

// What the playlist sheet works with besides its listing.
struct YouTubePlaylistSheetServices {
    std::shared_ptr<YouTubePlaylistNotifier> listing;
    FormatPresetExtended defaultPreset;
    // The settings' download folder.
    QString downloadFolder;
    bool deferPlaylistPrimaryAnalysis = false;
    // The home screen's acceptance: true when the execution was accepted (the sheet then closes).
    std::function<QCoro::Task<bool>(PlaylistExecutionSubmission)> acceptPlaylistExecution;
    // One video handed back with its preset; the sheet closes after it.
    std::function<void(QString watchUrl, FormatPresetExtended preset)> downloadVideo;
    PlaylistFolderPicker pickFolder;
    // The advanced download defaults over a preset; none: dismissed. Unset: the button is hidden.
    std::function<QCoro::Task<std::optional<FormatPresetExtended>>(QWidget*, FormatPresetExtended)> advancedOptions;
    // YouTube's sign-in dialog over the address; true when a sign-in completed.
    std::function<QCoro::Task<bool>(QWidget*, QString url)> signIn;
    // Whether a listing failure is one a sign-in resolves.
    std::function<bool(QString error)> isAuthenticationFailure;
};

// Turns the user's acts on the playlist sheet into calls of the listing and of the services, and
// keeps the sheet's state. The sheet shows the state anew on `changed`; the host is the widget the
// dialogs it opens stand over.
class PlaylistSheetController : public QObject {
    Q_OBJECT
public:
    PlaylistSheetController(QString url, YouTubePlaylistSheetServices services, QWidget* host);
    ~PlaylistSheetController() override;

    const YouTubePlaylistSheetServices& services() const { return m_services; }
    const PlaylistSheetState& state() const { return m_state; }
    const YouTubePlaylistState& listing() const { return m_services.listing->state(); }
    // The preset a video goes with: its own when one was chosen for it, else the default.
    FormatPresetExtended choiceFor(const PlaylistVideo& video) const;

    void start();
    void setDefaultPreset(FormatPresetExtended preset);
    void setVideoPreset(const PlaylistVideo& video, FormatPresetExtended preset);
    void setCreateFolder(bool value);
    void setCreatePlayerPlaylist(bool value);
    void toggleSelection(const QString& videoId);
    void togglePinnedSelection();
    QCoro::Task<> chooseDefaultPreset();
    QCoro::Task<> openRowPreset(PlaylistVideo video);
    QCoro::Task<> openPinnedPreset();
    QCoro::Task<> openPlaylistMode();
    QCoro::Task<> onSubmit(QString text);
    QCoro::Task<> goToPlaylistPage(int page);
    QCoro::Task<> previousPage();
    QCoro::Task<> nextPage();
    QCoro::Task<> loadMoreMix();
    QCoro::Task<> downloadAllVideos();
    QCoro::Task<> downloadVideos(QList<PlaylistVideo> videos);
    QCoro::Task<> downloadSelectedVideos();
    void downloadPrimaryVideo(const PlaylistVideo& video);
    void downloadHeroVideo();
    void togglePageSelection();
    QCoro::Task<> chooseFolder();
    QCoro::Task<> showAdvancedOptions();
    QCoro::Task<> signInAndRetry(QString url);
    void retryPlaylist(QString url);

Q_SIGNALS:
    // The state or the listing changed: the sheet shows them anew.
    void changed();
    // The sheet's work is done: it closes, accepted.
    void finished();
    // The address field is to take the keyboard (true) or give it up (false).
    void urlFocusWanted(bool focus);
    // A new page is on show: the list goes back to its top.
    void pageTurned();

private:
    QCoro::Task<> reloadSource(QString url);
    QCoro::Task<> submit(PlaylistExecutionSubmission submission);

    YouTubePlaylistSheetServices m_services;
    PlaylistSheetState m_state;
    QWidget* m_host = nullptr;
};

} // namespace tarvo

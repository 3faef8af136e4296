#pragma once

#include "core/widgets/modal_dialog_shell.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_submission.h"
#include "features/youtube_playlist/presentation/playlist_preset_selector_dialog.h"
#include "features/youtube_playlist/presentation/playlist_sheet_rules.h"
#include "features/youtube_playlist/presentation/youtube_playlist_notifier.h"

#include <QCoroTask>
#include <QDialog>

#include <functional>
#include <vector>
#include <QHash>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace tarvo {

class OneLineLabel;
class PlaylistPageModel;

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

// The modal sheet in which a YouTube playlist address becomes a download: four modes (initial
// loading, search, playlist and quick) cross-faded on a stack, a 20-row page of the listing, the
// presets and options, and the submission.
class YouTubePlaylistSheet : public DismissibleDialog {
    Q_OBJECT
public:
    YouTubePlaylistSheet(QString url, YouTubePlaylistSheetServices services, QWidget* parent = nullptr);
    ~YouTubePlaylistSheet() override;

    // Opens the sheet over the context and completes when it has closed.
    static QCoro::Task<> present(QWidget* context, QString url, YouTubePlaylistSheetServices services);

    PlaylistSheetMode mode() const { return m_mode; }
    bool isCompact() const { return m_compact; }
    const FormatPresetExtended& defaultPreset() const { return m_defaultPreset; }
    const playlist_sheet_rules::VideoPresets& videoPresets() const { return m_videoPresets; }
    int pageIndex() const { return m_pageIndex; }
    bool createFolder() const { return m_createFolder; }
    bool createPlayerPlaylist() const { return m_createPlayerPlaylist; }
    PlaylistPageModel* pageModel() const { return m_pageModel; }
    QStackedWidget* stack() const { return m_stack; }

    // ---- the user's actions
    void start();
    void setDefaultPreset(FormatPresetExtended preset);
    void setVideoPreset(const PlaylistVideo& video, FormatPresetExtended preset);
    void setCreateFolder(bool value);
    void setCreatePlayerPlaylist(bool value);
    QCoro::Task<> openPlaylistMode();
    QCoro::Task<> onSubmit(QString text);
    QCoro::Task<> goToPlaylistPage(int page);
    QCoro::Task<> loadMoreMix();
    QCoro::Task<> downloadAllVideos();
    QCoro::Task<> downloadVideos(QList<PlaylistVideo> videos);
    void downloadPrimaryVideo(const PlaylistVideo& video);
    void togglePageSelection();
    QCoro::Task<> chooseFolder();
    QCoro::Task<> showAdvancedOptions();
    QCoro::Task<> signInAndRetry(QString url);
    void retryPlaylist(QString url);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    const YouTubePlaylistState& listing() const { return m_services.listing->state(); }
    void rebuild();
    void setMode(PlaylistSheetMode mode);
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildInitialLoading();
    QWidget* buildSearch();
    QWidget* buildPlaylist();
    QWidget* buildQuick();
    void refreshSearch();
    // Below 820 high the playlist face shrinks its cover and its header's texts.
    void setCompact(bool compact);
    void refreshPlaylist();
    void refreshQuick();
    void showPinnedPicture(const PlaylistVideo& video);
    QCoro::Task<> openRowPreset(PlaylistVideo video);
    QCoro::Task<> reloadSource(QString url);
    FormatPresetExtended choiceFor(const PlaylistVideo& video) const;
    QCoro::Task<> submit(PlaylistExecutionSubmission submission);
    // Applies a fixed text now and again after each switch of language.
    void keepTranslated(std::function<void()> apply);
    void retranslate();

    YouTubePlaylistSheetServices m_services;
    QString m_initialUrl;
    FormatPresetExtended m_defaultPreset;
    playlist_sheet_rules::VideoPresets m_videoPresets;
    bool m_playlistModeOpened = false;
    bool m_initialLoadStarted = false;
    bool m_downloadingAll = false;
    bool m_downloadingSelected = false;
    bool m_signingIn = false;
    bool m_createPlayerPlaylist = true;
    bool m_createFolder = true;
    int m_pageIndex = 0;
    PlaylistSheetMode m_mode = PlaylistSheetMode::initialLoading;
    bool m_modeShown = false;
    bool m_compact = false;
    // The search face last shown: 0 empty, 1 loading, 2 failed; a change to the last two is announced.
    int m_searchFace = 0;

    std::vector<std::function<void()>> m_translations;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_pages[4] = {};
    // search
    QLineEdit* m_urlField = nullptr;
    QToolButton* m_clear = nullptr;
    QToolButton* m_search = nullptr;
    QWidget* m_searchSkeleton = nullptr;
    QWidget* m_searchContent = nullptr;
    QLabel* m_searchTitle = nullptr;
    QLabel* m_searchBody = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_signIn = nullptr;
    // playlist
    QLabel* m_title = nullptr;
    QLabel* m_uploader = nullptr;
    QLabel* m_description = nullptr;
    QPushButton* m_presetLine = nullptr;
    QCheckBox* m_folderBox = nullptr;
    QCheckBox* m_playlistBox = nullptr;
    OneLineLabel* m_countTotal = nullptr;
    QLabel* m_countSelected = nullptr;
    QWidget* m_pinnedRow = nullptr;
    QCheckBox* m_pinnedCheck = nullptr;
    QLabel* m_pinnedTitle = nullptr;
    QLabel* m_pinnedCurrent = nullptr;
    QLabel* m_pinnedPosition = nullptr;
    QLabel* m_pinnedPicture = nullptr;
    QWidget* m_thumbnailStack = nullptr;
    QWidget* m_coverStack = nullptr;
    QLabel* m_pinnedChannel = nullptr;
    QString m_pinnedPictureAddress;
    QToolButton* m_pinnedPreset = nullptr;
    QCheckBox* m_pageSelection = nullptr;
    QLabel* m_pageLabel = nullptr;
    QTableView* m_table = nullptr;
    PlaylistPageModel* m_pageModel = nullptr;
    QToolButton* m_previous = nullptr;
    QLabel* m_pagerLabel = nullptr;
    QToolButton* m_next = nullptr;
    QLabel* m_pageFailed = nullptr;
    QPushButton* m_loadMore = nullptr;
    QPushButton* m_downloadAll = nullptr;
    QPushButton* m_downloadSelected = nullptr;
    // quick
    QLabel* m_heroTitle = nullptr;
    QLabel* m_heroChannel = nullptr;
    QLabel* m_heroViews = nullptr;
    QPushButton* m_quickPreset = nullptr;
    QPushButton* m_quickFolder = nullptr;
    QPushButton* m_quickDownload = nullptr;
    QPushButton* m_showList = nullptr;
};

} // namespace tarvo

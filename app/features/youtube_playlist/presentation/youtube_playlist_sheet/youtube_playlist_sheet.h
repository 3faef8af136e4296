#pragma once

#include "core/widgets/modal_dialog_shell.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_controller.h"

#include <QCoroTask>
#include <QDialog>

#include <memory>

class QStackedWidget;

namespace tarvo {

class KeptTexts;
class PlaylistPageModel;
class PlaylistSheetHeader;
class PlaylistSheetList;
class PlaylistSheetQuick;
class PlaylistSheetSearch;

// The modal sheet in which a YouTube playlist address becomes a download: four modes (initial
// loading, search, playlist and quick) cross-faded on a stack, a 20-row page of the listing, the
// presets and options, and the submission. The sheet assembles its faces and shows the
// controller's state in them; the controller carries out what the user asks.
class YouTubePlaylistSheet : public DismissibleDialog {
    Q_OBJECT
public:
    YouTubePlaylistSheet(QString url, YouTubePlaylistSheetServices services, QWidget* parent = nullptr);
    ~YouTubePlaylistSheet() override;

    // Opens the sheet over the context and completes when it has closed.
    static QCoro::Task<> present(QWidget* context, QString url, YouTubePlaylistSheetServices services);

    PlaylistSheetMode mode() const { return m_mode; }
    bool isCompact() const { return m_compact; }
    const FormatPresetExtended& defaultPreset() const { return m_controller->state().defaultPreset; }
    const playlist_sheet_rules::VideoPresets& videoPresets() const { return m_controller->state().videoPresets; }
    int pageIndex() const { return m_controller->state().pageIndex; }
    bool createFolder() const { return m_controller->state().createFolder; }
    bool createPlayerPlaylist() const { return m_controller->state().createPlayerPlaylist; }
    PlaylistPageModel* pageModel() const { return m_pageModel; }
    QStackedWidget* stack() const { return m_stack; }

    // ---- the user's actions, carried out by the controller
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
    const YouTubePlaylistState& listing() const { return m_controller->listing(); }
    // Starts a task of the controller that the sheet does not wait for.
    void run(QCoro::Task<> task);
    void rebuild();
    void setMode(PlaylistSheetMode mode);
    QWidget* buildSearch();
    QWidget* buildPlaylist();
    QWidget* buildQuick();
    void refreshSearch();
    // Below 820 high the playlist face shrinks its cover and its header's texts.
    void setCompact(bool compact);
    void retranslate();

    std::unique_ptr<PlaylistSheetController> m_controller;
    std::unique_ptr<KeptTexts> m_texts;
    std::unique_ptr<PlaylistSheetSearch> m_search;
    std::unique_ptr<PlaylistSheetHeader> m_header;
    std::unique_ptr<PlaylistSheetList> m_list;
    std::unique_ptr<PlaylistSheetQuick> m_quick;
    PlaylistSheetMode m_mode = PlaylistSheetMode::initialLoading;
    bool m_modeShown = false;
    bool m_compact = false;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_pages[4] = {};
    PlaylistPageModel* m_pageModel = nullptr;
};

} // namespace tarvo

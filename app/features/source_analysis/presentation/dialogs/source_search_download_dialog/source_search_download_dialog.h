#pragma once

#include "features/source_analysis/domain/entities/source_browse_submission.h"
#include "features/source_analysis/domain/services/source_browse_session_controller.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_state.h"
#include "core/widgets/keyed_rows.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>
#include <vector>
#include <memory>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QColor;
class QFrame;
class QGridLayout;
class QComboBox;
class QFont;
class QLabel;
class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace tarvo {

class ElidedLabel;
struct SourcePickerRowActions;
struct SourcePickerRowContent;
struct SourcePickerReviewContent;

// Whether the caller downloads what is submitted or adds it to a batch draft.
enum class SourcePickerMode { download, batchDraft };

// What a source dialog is opened on and who takes its submission.
struct SourcePickerConfig {
    QString input;
    // True: accepted, the dialog closes; false: it stays open as it was.
    std::function<QCoro::Task<bool>(SourceBrowseDownloadSubmission)> onSubmit;
    SourcePickerSurface surface = SourcePickerSurface::search;
    SourcePickerMode mode = SourcePickerMode::download;
    std::optional<SourceBrowseDownloadSubmission> initialSubmission;
    // An already probed first page (search surface).
    std::optional<SourceBrowseResult> initialResult;
    std::optional<TikTokDownloadOptions> tiktokOptions;
};

// What the dialog reads from the program.
struct SourcePickerServices {
    std::function<QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>>()> factory;
    // Builds the adapters anew (after a sign-in); none: a retry reuses them.
    std::function<void()> invalidateFactory;
    // The active preset's configuration, read once when the dialog starts.
    FormatPresetExtended activePreset;
    // Whether this program keeps a media library (and its player playlists): without one the
    // dialog offers neither a library folder nor a player playlist, and submits both off.
    bool libraryAvailable = true;
    // "Advanced options": the advanced download defaults over the dialog's preset, and at a TikTok
    // author root the TikTok profile dialog for that author; none: not offered there.
    std::function<QCoro::Task<std::optional<FormatPresetExtended>>(QWidget* context, FormatPresetExtended preset)>
        advancedOptions;
    std::function<QCoro::Task<std::optional<TikTokDownloadOptions>>(QWidget* context, QString url,
                                                                    TikTokDownloadOptions initial)>
        tiktokProfile;
    // Sign-in recovery of an author that needs a signed-in browser session: the browsers found on
    // this computer (stored value and display name), the choice of one to read cookies from, and
    // the platform's sign-in here, which runs `retry` after a sign-in (the cookie files kept for
    // the addresses dropped first). None: that road is not offered.
    std::function<QList<std::pair<QString, QString>>()> detectedBrowsers;
    std::function<QCoro::Task<>(QString browser)> selectBrowser;
    std::function<QCoro::Task<>(QWidget* context, QStringList addresses, std::function<QCoro::Task<>()> retry)>
        signInAndRetry;
    // The presets the user may choose for the whole choice (read when the dialog starts); none:
    // no preset menu.
    std::function<std::vector<FormatPresetExtended>()> availablePresets;
};

// The source search and download dialog: one source browsed page by page (its tabs for a
// channel, its playlist or channel rows opened as children), media picked across all of them and
// handed over as one submission.
class SourceSearchDownloadDialog : public QDialog {
    Q_OBJECT
public:
    SourceSearchDownloadDialog(SourcePickerConfig config, SourcePickerServices services, QWidget* parent = nullptr);
    ~SourceSearchDownloadDialog() override;

    // Opens modally over the context; ends when the dialog has closed.
    static QCoro::Task<> showDialog(QWidget* context, SourcePickerConfig config, SourcePickerServices services);

    bool isBusy() const;
    SourceExplicitSelection combinedSelection() const;
    const std::optional<SourceBrowseNavigationSnapshot>& navigationSnapshot() const { return m_snapshot; }
    SourceBrowseDownloadSubmission submissionFor(const SourceExplicitSelection& selection) const;
    // Whether the discard question is open (for tests and the close road).
    bool isConfirmingClose() const { return m_confirmingClose; }

    QCoro::Task<> loadPage(int pageNumber);
    QCoro::Task<> switchScope(SourceInputScope scope);
    QCoro::Task<> showAdvancedOptions();
    const TikTokDownloadOptions& tiktokOptions() const { return m_tiktokOptions; }
    const FormatPresetExtended& preset() const { return m_preset; }
    // "Video  ·  MP4  ·  1080p": kind, container and height limit (else "Best quality").
    static QString presetSummary(const FormatPresetExtended& preset);
    // Ignored while busy and when every output would be off: one output always stays on.
    void setTikTokOptions(const TikTokDownloadOptions& options);
    QCoro::Task<> openChild(SourceBrowseEntry entry);
    void backFromChild(bool save);
    void setSelected(const SourceBrowseEntry& entry, bool selected);
    void setCurrentPageSelected(bool selected);
    void clearAll();
    void undoClear();
    void removeSelected(const SourceSelectionKey& key);
    QCoro::Task<> submit();
    // The single-row download: that row alone, offered while nothing is picked.
    QCoro::Task<> submitEntry(SourceBrowseEntry entry);
    QCoro::Task<> retry();
    QCoro::Task<> requestClose();
    // The sign-in recovery roads of an author: build the adapters anew and reopen, after choosing
    // a browser, or after signing in here (Instagram).
    QCoro::Task<> retryAuthentication();
    QCoro::Task<> selectBrowserAndRetry(QString browser);
    QCoro::Task<> signInAndRetryAuthentication();
    // Whether the body shows the sign-in recovery of an author.
    bool isShowingAuthenticationRecovery() const;

    static QString childKey(const SourceBrowseEntry& entry);
    // The "@name" of a channel's address; none when it has none.
    static std::optional<QString> channelHandle(const std::optional<QString>& url);
    // The site's own icon for a web source: its address's /favicon.ico; none otherwise.
    static std::optional<QString> sourceFaviconUrl(const SourceBrowseResult& result);

Q_SIGNALS:
    // After every change the dialog shows (tests wait on it).
    void refreshed();

protected:
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    // The dialog's parts from top to bottom, built in the order the keyboard walks them.
    QFont buildTitleBar(QVBoxLayout* layout);
    void buildScopeTabs(QVBoxLayout* layout);
    void buildOrganisationOptions(QBoxLayout* layout);
    void buildPresetLine(QVBoxLayout* options, const QColor& ink);
    void buildTikTokOutputs(QVBoxLayout* options, const QColor& ink);
    void buildLibraryChoices(QVBoxLayout* options, const QColor& ink);
    void applyInitialOrganisation();
    // Sets the band, its options and the TikTok outputs out for the width they have.
    void fitBand();
    void fitTabs();
    void buildSelectionSummary(QVBoxLayout* layout);
    void buildBody(QVBoxLayout* layout, const QFont& titleFont);
    QWidget* buildResultsTable();
    // What the rows' presses ask of the dialog.
    SourcePickerRowActions rowActions();
    QString kindLine(const SourceBrowseResult& result) const;
    void refreshHeaderMark(const SourceBrowseResult& result, bool profile);
    QCoro::Task<> submitSelection(SourceExplicitSelection selection);
    void buildRetainedPageFailure(QVBoxLayout* layout);
    void buildFooter(QVBoxLayout* layout);
    void connectNavigation();
    void connectRows();
    QCoro::Task<> openSource();
    QWidget* buildAuthenticationRecovery();
    void refreshAuthenticationRecovery();
    bool needsAuthenticationRecovery(const std::shared_ptr<const Exception>& error) const;
    VideoPlatform authorPlatform() const;
    QCoro::Task<> replaceNavigationAndOpen();
    // Builds the adapters anew, then reopens the source.
    QCoro::Task<> rebuildAndReopen();
    // Runs one recovery road under the retrying flag.
    QCoro::Task<> recover(std::function<QCoro::Task<>()> road);
    void applySnapshot(const SourceBrowseNavigationSnapshot& snapshot);
    // Brings every part up to date, top to bottom, in the steps below.
    void refresh();
    void refreshTitleBar(bool busy);
    void refreshTabs(const SourceBrowseSessionSnapshot* session, bool busy);
    void refreshOptions(bool busy, bool profileRoot);
    void refreshHeader(const SourceBrowseSessionSnapshot* session, const std::optional<SourceBrowseResult>& result, bool profileRoot);
    void refreshSelectionSummary(const std::optional<SourceBrowseResult>& result, int count, bool busy);
    // Which page the body shows (progress, results, review, failure or recovery) and whether the
    // frame stands around it; returns the page shown.
    QWidget* refreshBody(const SourceBrowseSessionSnapshot* session, bool profileRoot);
    bool refreshRetainedPageFailure(const SourceBrowseSessionSnapshot* session, const std::optional<SourceBrowseResult>& result);
    void refreshFooter(const SourceBrowseSessionSnapshot* session, const std::optional<SourceBrowseResult>& result,
                       const SourceExplicitSelection& counted, bool resultsShown, bool retained, bool busy);
    void rebuildRows();
    void recordViewport();
    void restoreViewport();
    void closeNow();
    int depth() const { return m_snapshot ? m_snapshot->depth : 0; }
    bool isChannelRoot() const { return m_config.surface == SourcePickerSurface::channel && depth() < 2; }
    bool isAuthorRoot() const { return m_config.surface == SourcePickerSurface::author && depth() < 2; }
    bool isTikTokAuthorRoot() const;
    // A TikTok or Instagram author root: its posts are not a player playlist.
    bool isMixedMediaAuthorRoot() const;
    VideoPlatform rootPlatform() const;
    bool hasRetainedPageFailure() const;
    SourceExplicitSelection countedSelection() const;
    QString titleText() const;
    QString failureTitle(const std::shared_ptr<const Exception>& error) const;
    QString primaryActionLabel(const SourceExplicitSelection& selection) const;
    SourceBrowseSessionController* controller() const;
    void startTask(QCoro::Task<> task);

    SourcePickerConfig m_config;
    SourcePickerServices m_services;
    std::shared_ptr<SourceBrowseNavigationStack> m_navigation;
    std::optional<SourceBrowseNavigationSnapshot> m_snapshot;
    std::optional<SourceBrowseResult> m_rootResult;
    SourcePickerSelection m_selection;
    std::optional<SourceBrowseEntry> m_activeChild;
    std::shared_ptr<const Exception> m_openError;
    FormatPresetExtended m_preset;
    TikTokDownloadOptions m_tiktokOptions;
    bool m_reviewing = false;
    bool m_submitting = false;
    bool m_openingChild = false;
    bool m_switchingScope = false;
    bool m_loadingPage = false;
    bool m_retrying = false;
    bool m_closing = false;
    bool m_confirmingClose = false;
    bool m_organizationChanged = false;
    bool m_selectionChanged = false;
    bool m_applyingRows = false;

    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_close = nullptr;
    QWidget* m_tabs = nullptr;
    QHBoxLayout* m_tabsRow = nullptr;
    QWidget* m_band = nullptr;
    QBoxLayout* m_bandLayout = nullptr;
    QHBoxLayout* m_optionsHeading = nullptr;
    QBoxLayout* m_presetRow = nullptr;
    QWidget* m_presetLine = nullptr;
    QBoxLayout* m_choicesRow = nullptr;
    QWidget* m_folderChoice = nullptr;
    QWidget* m_playlistChoice = nullptr;
    QGridLayout* m_tiktokGrid = nullptr;
    QList<QWidget*> m_tiktokTiles;
    int m_tiktokColumns = 0;
    int m_bandArrangement = -1;
    QWidget* m_summaryBar = nullptr;
    QWidget* m_summaryTopLine = nullptr;
    QWidget* m_footer = nullptr;
    QWidget* m_failureRetryRing = nullptr;
    QWidget* m_retainedRetryRing = nullptr;
    QList<std::pair<SourceInputScope, QPushButton*>> m_tabButtons;
    QFrame* m_options = nullptr;
    QPushButton* m_advanced = nullptr;
    QComboBox* m_presetMenu = nullptr;
    std::vector<FormatPresetExtended> m_presets;
    QWidget* m_tiktokOutputs = nullptr;
    QList<std::pair<QCheckBox*, bool TikTokDownloadOptions::*>> m_tiktokOutputChoices;
    QCheckBox* m_createFolder = nullptr;
    // The words before each name field, shown with it.
    QLabel* m_folderPrefix = nullptr;
    QLabel* m_playlistPrefix = nullptr;
    QLineEdit* m_folderName = nullptr;
    QCheckBox* m_createPlaylist = nullptr;
    QLineEdit* m_playlistName = nullptr;
    ElidedLabel* m_headerTitle = nullptr;
    ElidedLabel* m_headerLine = nullptr;
    ElidedLabel* m_headerCount = nullptr;
    // Before the header: the profile's round picture at a channel or author root, else the
    // source's mark; made again when what it shows changes.
    QWidget* m_headerRow = nullptr;
    QPointer<QWidget> m_headerMark;
    QString m_headerMarkShows;
    QCheckBox* m_pageCheck = nullptr;
    QLabel* m_selectedCount = nullptr;
    QPushButton* m_viewSelected = nullptr;
    QPushButton* m_clearAll = nullptr;
    QPushButton* m_undo = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_resultsPage = nullptr;
    QLabel* m_sideHeading = nullptr;
    QWidget* m_sideHeadingBox = nullptr;
    QWidget* m_authorEmpty = nullptr;
    QScrollArea* m_results = nullptr;
    std::unique_ptr<KeyedRows<SourcePickerRowContent>> m_rows;
    QScrollArea* m_review = nullptr;
    std::unique_ptr<KeyedRows<SourcePickerReviewContent>> m_reviewRows;
    QWidget* m_failure = nullptr;
    QWidget* m_recovery = nullptr;
    QLabel* m_recoveryText = nullptr;
    QLabel* m_recoveryHint = nullptr;
    QPushButton* m_signIn = nullptr;
    QPushButton* m_chooseBrowser = nullptr;
    QPushButton* m_recoveryRetry = nullptr;
    QLabel* m_failureTitle = nullptr;
    QLabel* m_failureMessage = nullptr;
    QPushButton* m_failureRetry = nullptr;
    QWidget* m_retained = nullptr;
    ElidedLabel* m_retainedText = nullptr;
    QPushButton* m_retainedRetry = nullptr;
    QPushButton* m_previous = nullptr;
    QLabel* m_pageLabel = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_primary = nullptr;
    QWidget* m_primaryRing = nullptr;
    QHBoxLayout* m_footerRow = nullptr;
    // Below 650 the paging buttons show their arrows only.
    void fitFooter();
};

} // namespace tarvo

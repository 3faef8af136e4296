#pragma once

#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_config.h"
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
class SourcePickerController;
class SourcePickerOptions;
class SourcePickerRecovery;
struct SourcePickerState;
struct SourcePickerRowActions;
struct SourcePickerViewHooks;
struct SourcePickerRowContent;
struct SourcePickerReviewContent;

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
    const std::optional<SourceBrowseNavigationSnapshot>& navigationSnapshot() const;
    SourceBrowseDownloadSubmission submissionFor(const SourceExplicitSelection& selection) const;
    // Whether the discard question is open (for tests and the close road).
    bool isConfirmingClose() const;

    QCoro::Task<> loadPage(int pageNumber);
    QCoro::Task<> switchScope(SourceInputScope scope);
    QCoro::Task<> showAdvancedOptions();
    const TikTokDownloadOptions& tiktokOptions() const;
    const FormatPresetExtended& preset() const;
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
    void buildOrganisationOptions();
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
    void buildRetainedPageFailure(QVBoxLayout* layout);
    void buildFooter(QVBoxLayout* layout);
    void connectNavigation();
    void connectRows();
    bool needsAuthenticationRecovery(const std::shared_ptr<const Exception>& error) const;
    // What the controller asks of the widgets: the dialog's side of its hooks.
    SourcePickerViewHooks viewHooks();
    void askDiscard(std::function<void(bool discard)> answered);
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
    void restoreViewport();
    // What is shown, as the controller keeps it.
    const SourcePickerState& state() const;
    int depth() const;
    bool isChannelRoot() const;
    bool isAuthorRoot() const;
    bool isTikTokAuthorRoot() const;
    bool isMixedMediaAuthorRoot() const;
    bool hasRetainedPageFailure() const;
    SourceExplicitSelection countedSelection() const;
    QString titleText() const;
    QString failureTitle(const std::shared_ptr<const Exception>& error) const;
    QString primaryActionLabel(const SourceExplicitSelection& selection) const;
    void startTask(QCoro::Task<> task);

    SourcePickerConfig m_config;
    SourcePickerServices m_services;
    // After the configuration and services it is handed: it goes before them.
    std::unique_ptr<SourcePickerController> m_controller;
    bool m_applyingRows = false;

    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_close = nullptr;
    QWidget* m_tabs = nullptr;
    QHBoxLayout* m_tabsRow = nullptr;
    QWidget* m_band = nullptr;
    QBoxLayout* m_bandLayout = nullptr;
    int m_bandArrangement = -1;
    QWidget* m_summaryBar = nullptr;
    QWidget* m_summaryTopLine = nullptr;
    QWidget* m_footer = nullptr;
    QWidget* m_failureRetryRing = nullptr;
    QWidget* m_retainedRetryRing = nullptr;
    QList<std::pair<SourceInputScope, QPushButton*>> m_tabButtons;
    SourcePickerOptions* m_options = nullptr;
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
    SourcePickerRecovery* m_recovery = nullptr;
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

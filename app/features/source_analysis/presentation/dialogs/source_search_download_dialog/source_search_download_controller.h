#pragma once

#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_state.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace tarvo {

struct SourcePickerConfig;
struct SourcePickerServices;

// What the controller asks of the view that shows its state.
struct SourcePickerViewHooks {
    // The state changed: show it.
    std::function<void()> changed;
    // The root opened with this title: blank folder and playlist names take it.
    std::function<void(const QString& title)> rootTitled;
    // A snapshot was applied: the listing's scroll position comes back once it is laid out.
    std::function<void()> snapshotApplied;
    // The listing's scroll position, kept per level and tab.
    std::function<int()> scrollOffset;
    std::function<SourcePickerOrganisation()> organisation;
    // A TikTok profile's library folder choice, taken without counting as the user's change.
    std::function<void(bool createFolder)> folderChosen;
    // A row did not open, and why.
    std::function<void(const QString& message)> rowNotOpened;
    // Something would be lost: ask, and answer whether to discard it.
    std::function<void(std::function<void(bool discard)> answered)> askDiscard;
    // The dialog closes now.
    std::function<void()> closed;
};

// Turns the source dialog's acts into calls of the browse navigation: opening the source, paging,
// switching tabs, opening and leaving a child listing, picking, submitting, retrying, the sign-in
// recovery roads and closing. It keeps the state the dialog shows and tells it of each change.
class SourcePickerController : public QObject {
    Q_OBJECT
public:
    // The context is the widget the program's own dialogs (advanced options, a TikTok profile,
    // a sign-in) open over.
    SourcePickerController(const SourcePickerConfig& config, const SourcePickerServices& services, SourcePickerViewHooks hooks,
                           QWidget* context);
    ~SourcePickerController() override;

    const SourcePickerState& state() const { return m_state; }

    QCoro::Task<> openSource();
    QCoro::Task<> loadPage(int pageNumber);
    QCoro::Task<> switchScope(SourceInputScope scope);
    QCoro::Task<> openChild(SourceBrowseEntry entry);
    void backFromChild(bool save);
    void setSelected(const SourceBrowseEntry& entry, bool selected);
    void setCurrentPageSelected(bool selected);
    void clearAll();
    void undoClear();
    void removeSelected(const SourceSelectionKey& key);
    void toggleReview();
    void choosePreset(const FormatPresetExtended& preset);
    // Ignored while busy and when every output would be off: one output always stays on.
    void setTikTokOptions(const TikTokDownloadOptions& options);
    void markOrganisationChanged() { m_state.organizationChanged = true; }
    SourceBrowseDownloadSubmission submissionFor(const SourceExplicitSelection& selection) const;
    QCoro::Task<> showAdvancedOptions();
    QCoro::Task<> submit();
    QCoro::Task<> submitEntry(SourceBrowseEntry entry);
    QCoro::Task<> retry();
    QCoro::Task<> requestClose();
    void closeNow();
    QCoro::Task<> retryAuthentication();
    QCoro::Task<> selectBrowserAndRetry(QString browser);
    QCoro::Task<> signInAndRetryAuthentication();

private:
    void changed();
    void applySnapshot(const SourceBrowseNavigationSnapshot& snapshot);
    void recordViewport();
    QCoro::Task<> submitSelection(SourceExplicitSelection selection);
    // Runs one recovery road under the retrying flag.
    QCoro::Task<> recover(std::function<QCoro::Task<>()> road);
    QCoro::Task<> replaceNavigationAndOpen();
    // Builds the adapters anew, then reopens the source.
    QCoro::Task<> rebuildAndReopen();

    const SourcePickerConfig& m_config;
    const SourcePickerServices& m_services;
    SourcePickerViewHooks m_hooks;
    QPointer<QWidget> m_context;
    SourcePickerState m_state;
};

// A step started by a press has nobody awaiting it: what it hands on ends in the log.
void startPickerTask(QObject* context, QCoro::Task<> task);

} // namespace tarvo

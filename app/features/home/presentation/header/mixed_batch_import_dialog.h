#pragma once

#include "features/library/domain/entities/library_destination_choice.h"
#include "features/source_execution/domain/repositories/batch_draft_session.h"
#include "features/source_analysis/domain/entities/source_browse_submission.h"
#include "features/home/presentation/header/batch_download_options_dialog.h"

#include <QCoroTask>
#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tarvo {
class ElidedLabel;

// What a mixed batch hands to the home screen's acceptance: its own copy of the draft, the
// options and the folder it is saved to.
struct MixedBatchDownloadSubmission {
    std::shared_ptr<BatchDraftSession> draftSession;
    FormatPresetExtended preset;
    QString destinationPath;
    bool usesComputerFolder = false;
};

struct MixedBatchAcceptanceResult {
    // The batch was handed over to durable executions.
    bool accepted = false;
};

using MixedBatchAccept = std::function<QCoro::Task<MixedBatchAcceptanceResult>(MixedBatchDownloadSubmission)>;

// What the mixed batch dialog reads and opens besides its own controls. Every member may be left
// empty: the part it serves then does nothing (a missing draft session shows the dialog's
// failure view).
struct MixedBatchServices {
    // A fresh draft session; throws when link analysis cannot be set up.
    std::function<QCoro::Task<std::shared_ptr<BatchDraftSession>>()> createDraftSession;
    // The working configuration of the active preset (the batch's options start from it).
    std::function<FormatPresetExtended()> activeConfig;
    TransientPresetFactory transientPreset;
    // The advanced download defaults on a private copy of the configuration.
    std::function<QCoro::Task<std::optional<FormatPresetExtended>>(QWidget* context, FormatPresetExtended config)> advancedOptions;
    // The library: its root folder, the collection downloads go to (none: the root), its label,
    // and a collection's folder under the root (throws when it cannot be resolved).
    std::function<QString()> libraryRoot;
    std::function<std::optional<QString>()> collectionDestination;
    std::function<void(std::optional<QString>)> setCollectionDestination;
    std::function<QString()> collectionDestinationLabel;
    std::function<QCoro::Task<QString>(QString collectionId, QString root)> resolveCollectionPath;
    // The destination chooser (root, a collection or a computer folder); none when dismissed or
    // the library root is not confirmed.
    std::function<QCoro::Task<std::optional<LibraryDestinationChoice>>(QWidget* context, bool computerFolderNow,
                                                                       std::optional<QString> collection)>
        chooseLibraryDestination;
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString title, QString start)> pickFolder;
    // The source picker in batch-draft mode; completes when the picker has closed.
    std::function<QCoro::Task<>(QWidget* context, SourcePickerRequest request)> openSourcePicker;
    std::function<std::optional<TikTokDownloadOptions>()> tiktokProfile;
    // The brand's display name (the player playlist row names it).
    QString appName;
};

// Many links of any kind analysed into a reviewable draft, media chosen from its sources, and
// the whole draft started as one batch. Closing asks before a changed draft is lost.
class MixedBatchImportDialog : public QDialog {
    Q_OBJECT
public:
    MixedBatchImportDialog(QString initialText, MixedBatchAccept onAccept, std::function<void(QString)> onDraftChanged,
                           MixedBatchServices services, QWidget* parent = nullptr);
    ~MixedBatchImportDialog() override;

    static bool sessionStillCurrent(const std::shared_ptr<BatchDraftSession>& session,
                                    const std::shared_ptr<BatchDraftSession>& current, bool mounted);
    // "12 items ready  ·  3 execution groups  ·  2 skipped  ·  1 duplicate skipped", in the current language.
    static QString summaryText(const std::optional<BatchDraftSessionSnapshot>& snapshot);
    static QString stateLabel(const std::optional<BatchDraftEntryState>& state);
    // The name sent for a library folder or player playlist: the name, else the fallback (trimmed).
    static QString organizationName(const QString& name, const QString& fallback);
    // Whether the options panel stands in one row at this width.
    static bool optionsInOneRow(int width) { return width >= 760; }

    // ---- the dialog's state, for tests and assistive technology
    const std::optional<BatchDraftSessionSnapshot>& snapshot() const { return m_snapshot; }
    std::shared_ptr<BatchDraftSession> draftSession() const { return m_draftSession; }
    const FormatPresetExtended& preset() const { return m_preset; }
    const std::optional<QString>& customDestination() const { return m_customDestination; }
    const std::optional<SourceBrowseDownloadSubmission> submissionFor(const QString& entryId) const;
    bool isAnalyzing() const { return m_analyzing; }
    bool isSubmitting() const { return m_submitting; }
    bool isClosing() const { return m_closing; }
    QString notice() const { return m_notice.value_or(QString()); }
    QString startBlockedReason() const;
    QPlainTextEdit* linksField() const { return m_links; }
    // The destination button's label.
    QString destinationLabel() const;

    // ---- actions (the controls call these)
    QCoro::Task<> addLinks(std::optional<QString> text = std::nullopt);
    QCoro::Task<> retry(QString entryId);
    void remove(const QString& entryId);
    QCoro::Task<> startBatch();
    QCoro::Task<> requestClose();
    QCoro::Task<> openSource(QString entryId);
    QCoro::Task<> chooseDestination();
    QCoro::Task<> toggleOrganization(QString entryId, bool value, bool libraryFolder);
    QCoro::Task<> editOrganizationName(QString entryId, bool libraryFolder);
    // The folder the batch is saved to; throws when the chosen collection cannot be resolved.
    QCoro::Task<QString> destinationPath();

protected:
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> initialize();
    void finishClose();
    void publishTextDraft();
    void setSnapshot(const BatchDraftSessionSnapshot& snapshot);
    void refresh();
    void rebuildEntries();
    void rebuildOptionsPanel();
    void arrange();
    QWidget* buildDirectEntry(const BatchDraftEntry& entry);
    QWidget* buildSourceEntry(const BatchDraftEntry& entry);
    QWidget* buildOrganizationRow(const QString& entryId, bool libraryFolder, const SourceBrowseDownloadSubmission& submission);
    QCoro::Task<bool> confirmSkippedEntries(BatchDraftSessionSnapshot snapshot);
    QCoro::Task<bool> acceptSourceSubmission(QString entryId, std::shared_ptr<BatchDraftSession> session,
                                             SourceBrowseSummary sourceBrowse, SourceBrowseDownloadSubmission submission);
    QCoro::Task<> applyOrganization(QString entryId, SourceBrowseDownloadSubmission submission);
    QCoro::Task<> syncResolvedSourceDestinations();
    SourceExecutionOrganizationRequest organizationRequest(const QString& destination,
                                                           const SourceBrowseDownloadSubmission& submission,
                                                           const QString& sourceTitle) const;
    SourceBrowseDownloadSubmission initialSubmission(const BatchDraftEntry& entry, const SourceBrowseSummary& browse) const;
    // Runs a step whose failure the dialog does not handle itself: it is logged and shown.
    void runReported(QCoro::Task<> task, const QString& what);

    QString m_initialText;
    MixedBatchAccept m_onAccept;
    std::function<void(QString)> m_onDraftChanged;
    MixedBatchServices m_services;

    QHash<QString, SourceBrowseDownloadSubmission> m_sourceSubmissions;
    std::shared_ptr<BatchDraftSession> m_draftSession;
    std::optional<BatchDraftSessionSnapshot> m_snapshot;
    FormatPresetExtended m_preset;
    std::optional<QString> m_customDestination;
    std::optional<QString> m_notice;
    std::optional<QString> m_bootstrapError;
    bool m_analyzing = false;
    bool m_submitting = false;
    bool m_closing = false;
    bool m_discardPromptOpen = false;
    bool m_oneRowOptions = true;

    QPlainTextEdit* m_links = nullptr;
    QLabel* m_noticeLabel = nullptr;
    QPushButton* m_addLinks = nullptr;
    QBoxLayout* m_inputRow = nullptr;
    QWidget* m_probeStatus = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_failureView = nullptr;
    QWidget* m_optionsPanel = nullptr;
    QVBoxLayout* m_entries = nullptr;
    QScrollArea* m_entriesScroll = nullptr;
    ElidedLabel* m_summary = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_start = nullptr;
};

// A question of the mixed batch dialog over a body of its own, with two buttons: true only for the
// confirming one (dismissing is the other).
QCoro::Task<bool> askMixedBatchChoice(QWidget* context, QString key, QString title, QWidget* body, QString cancelLabel,
                                      QString cancelKey, QString confirmLabel, QString confirmKey);

// Shows the dialog modally; completes when it has closed.
QCoro::Task<> showMixedBatchImportDialog(QWidget* context, QString initialText, MixedBatchAccept onAccept,
                                         std::function<void(QString)> onDraftChanged, MixedBatchServices services);

} // namespace tarvo

// The mixed batch dialog's choices: the download options panel, media chosen from a source, the
// per-source library organisation and the destination.
#include "features/home/presentation/header/mixed_batch_import_dialog.h"

#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/elided_label.h"
#include "features/home/presentation/header/active_save_location_edit.h"
#include "features/home/presentation/header/layout_reset.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tarvo {

namespace {


// A ready-made "no" as a task, so that the picker's submit callback, which is not a coroutine
// itself, can return the same type on both of its branches.
QCoro::Task<bool> refused() { co_return false; }

// Yields an object or nothing. The text "[1]" parses without an error but is an array, so it gives
// none; "{}" gives an object with no keys, which callers treat as a stored choice and not as a
// missing one.
std::optional<QJsonObject> decodeObject(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Asked before library folders are switched off in favour of a computer folder. The caller has
// changed nothing yet when it asks, so a "no" leaves the batch as it was.
QCoro::Task<bool> confirmCustomDestination(QWidget* context, QString appName)
{
    QLabel* text = wrappedBodyLabel(l10n(QStringLiteral("mixedBatch.externalFolderBody"), {{QStringLiteral("appName"), appName}}));
    QCoro::Task<bool> ask = askMixedBatchChoice(context, QStringLiteral("mixed-batch-external-folder"),
                                                l10n(QStringLiteral("mixedBatch.useExternalFolderTitle")), text,
                                                l10n(QStringLiteral("common.cancel")), QStringLiteral("mixed-batch-external-folder-cancel"),
                                                l10n(QStringLiteral("mixedBatch.useComputerFolder")),
                                                QStringLiteral("mixed-batch-external-folder-confirm"));
    const bool confirmed = co_await ask;
    co_return confirmed;
}

// Asks for one name. None means the dialog was dismissed or destroyed; an accepted but blank field
// comes back as an empty string, since the text is trimmed first. The caller treats both as "keep
// the old name".
QCoro::Task<std::optional<QString>> askOrganizationName(QWidget* context, QString title, QString current)
{
    auto* dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("mixed-batch-rename"));
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(title));
    auto* field = new QLineEdit(current);
    field->setObjectName(QStringLiteral("mixed-batch-rename-field"));
    // The limit also applies to the name already in the field: one of 150 characters is cut to its
    // first 120 here, and saving then stores the cut name.
    field->setMaxLength(120);
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(l10n(QStringLiteral("common.cancel")), QDialogButtonBox::RejectRole);
    QPushButton* save = buttons->addButton(l10n(QStringLiteral("common.save")), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("mixed-batch-rename-save"));
    // Enter in the name field presses this button, so a rename can be finished from the keyboard.
    save->setDefault(true);
    // The box polished the answer as it added it: the filled look takes after a re-polish.
    save->setProperty("variant", QStringLiteral("filled"));
    save->style()->unpolish(save);
    save->style()->polish(save);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    field->setFocus();
    // The dialog is a child of the context widget and goes down with it. These guards turn null in
    // that case, while plain pointers would dangle after the wait below.
    QPointer<QDialog> guard(dialog);
    QPointer<QLineEdit> input(field);
    // open() returns at once, and the wait happens in the coroutine, so the event loop keeps
    // running while the name is typed.
    dialog->open();
    DialogFinished finished{guard.data()};
    const int result = co_await finished;
    // With the dialog gone there is nothing left to read or to delete, so this exit skips the
    // deleteLater() below.
    if (!guard || !input)
        co_return std::nullopt;
    const QString text = input->text().trimmed();
    // The text has been copied by now. Deleting here, before the result is looked at, covers both
    // the saved and the cancelled way out.
    guard->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return text;
}

} // namespace

// Looks in a fixed order: the computer folder, then the chosen collection's folder, then the
// library root. With the computer folder "/media/clips" set, the collection is not even asked for.
// The result can be empty when no library root is supplied. Callers must check after the wait that
// the dialog still lives, as resolving a collection may suspend.
QCoro::Task<QString> MixedBatchImportDialog::destinationPath()
{
    const QString custom = m_customDestination.value_or(QString()).trimmed();
    // A computer folder made up of spaces counts as none and falls through to the library.
    if (!custom.isEmpty())
        co_return custom;
    const QString root = m_services.libraryRoot ? m_services.libraryRoot() : QString();
    const std::optional<QString> collection = m_services.collectionDestination ? m_services.collectionDestination() : std::nullopt;
    if (!collection || !m_services.resolveCollectionPath)
        co_return root;
    QCoro::Task<QString> resolve = m_services.resolveCollectionPath(*collection, root);
    const QString folder = co_await resolve;
    co_return folder;
}

// Fills the panel anew from the current preset, destination and width mode. The buttons are
// created again on each call, so no pointer to them may be kept across a rebuild. The panel must
// already have a QVBoxLayout: with another layout the cast gives null and the next lines would use
// it.
void MixedBatchImportDialog::rebuildOptionsPanel()
{
    auto* column = qobject_cast<QVBoxLayout*>(m_optionsPanel->layout());
    resetLayout(column);
    column->setContentsMargins(12, 10, 12, 10);
    auto* heading = new QLabel(l10n(QStringLiteral("downloadOptions.title")));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);

    const QColor muted(0x6B, 0x72, 0x80);
    auto* options = new QPushButton(AppIcon::icon(QStringLiteral("tune"), muted, 18), batchDownloadOptionsSummary(m_preset));
    options->setObjectName(QStringLiteral("mixed-batch-options"));
    options->setProperty("variant", QStringLiteral("outlined"));
    connect(options, &QPushButton::clicked, this, [this] {
        QPointer<MixedBatchImportDialog> self(this);
        // The dialog comes in as a parameter because parameters are copied into the coroutine's
        // frame. A capture would live in this local lambda, which is gone once the click handler
        // returns, while the coroutine may still be waiting for the options.
        auto edit = [](QPointer<MixedBatchImportDialog> dialog) -> QCoro::Task<> {
            QCoro::Task<std::optional<FormatPresetExtended>> shown =
                showBatchDownloadOptions(dialog, dialog->m_services.transientPreset, dialog->m_preset);
            const std::optional<FormatPresetExtended> chosen = co_await shown;
            // Without a chosen value the batch keeps its preset. The dialog is tested as well,
            // because it can be destroyed while the options are open.
            if (chosen && dialog) {
                dialog->m_preset = *chosen;
                dialog->refresh();
            }
        };
        runReported(edit(self), QStringLiteral("download options"));
    });
    auto* advanced = new QPushButton(AppIcon::icon(QStringLiteral("tune"), muted, 18), l10n(QStringLiteral("configDialog.advancedOptions")));
    advanced->setObjectName(QStringLiteral("mixed-batch-advanced"));
    advanced->setProperty("variant", QStringLiteral("text"));
    connect(advanced, &QPushButton::clicked, this, [this] {
        if (!m_services.advancedOptions)
            return;
        auto edit = [](QPointer<MixedBatchImportDialog> dialog) -> QCoro::Task<> {
            QCoro::Task<std::optional<FormatPresetExtended>> shown = dialog->m_services.advancedOptions(dialog, dialog->m_preset);
            const std::optional<FormatPresetExtended> chosen = co_await shown;
            if (chosen && dialog) {
                // The new preset becomes the starting point for sources not yet resolved. A source
                // with a stored choice of its own keeps that one, as initialSubmission() reads it
                // first.
                dialog->m_preset = *chosen;
                dialog->refresh();
            }
        };
        runReported(edit(QPointer<MixedBatchImportDialog>(this)), QStringLiteral("advanced options"));
    });
    auto* destination = new QPushButton(AppIcon::icon(QStringLiteral("folder_open"), muted, 18), QString());
    destination->setObjectName(QStringLiteral("mixed-batch-destination"));
    destination->setProperty("variant", QStringLiteral("text"));
    // The label is cut to 190 pixels and the button may be 230 wide, which leaves 40 for the 18
    // pixel icon and the space around it. A long collection name therefore cannot push the other
    // controls aside.
    destination->setMaximumWidth(190 + 40);
    const QString label = destinationLabel();
    destination->setText(destination->fontMetrics().elidedText(label, Qt::ElideRight, 190));
    // The whole label stays reachable in the tooltip and for screen readers when the visible text
    // is elided.
    destination->setToolTip(label);
    destination->setAccessibleName(label);
    connect(destination, &QPushButton::clicked, this, [this] { runReported(chooseDestination(), QStringLiteral("destination")); });

    // The wide form gives the options button five shares of the spare width against one for the
    // gap, and has room for the "save to" caption. The narrow form drops the caption and puts the
    // options button on a line of its own.
    if (m_oneRowOptions) {
        auto* row = new QHBoxLayout;
        row->addWidget(options, 5);
        row->addSpacing(20);
        row->addWidget(advanced);
        row->addStretch(1);
        auto* saveTo = new QLabel(l10n(QStringLiteral("tiktokDownload.saveTo")));
        saveTo->setObjectName(QStringLiteral("mixed-batch-save-to"));
        row->addWidget(saveTo);
        row->addSpacing(4);
        row->addWidget(destination);
        column->addLayout(row);
    } else {
        column->addWidget(options);
        auto* row = new QHBoxLayout;
        row->addWidget(advanced);
        row->addStretch(1);
        row->addWidget(destination);
        column->addLayout(row);
    }
}

// A name is set only for what is switched on; an unset name is how "off" is stored, and
// initialSubmission() reads it back with has_value(). For example, with the folder on, an empty
// folder name and the source title "Trips", the collection name is "Trips"; with the folder off it
// stays unset, whatever name was typed.
SourceExecutionOrganizationRequest MixedBatchImportDialog::organizationRequest(const QString& destination,
                                                                               const SourceBrowseDownloadSubmission& submission,
                                                                               const QString& sourceTitle) const
{
    SourceExecutionOrganizationRequest request;
    request.destinationPath = destination;
    if (submission.createFolder)
        request.collectionName = organizationName(submission.folderName, sourceTitle);
    if (submission.effectiveCreatePlayerPlaylist())
        request.playerPlaylistName = organizationName(submission.playerPlaylistName, sourceTitle);
    return request;
}

// Works out what the picker shows first when the dialog holds no submission for the source. An
// earlier resolution wins over the batch's own settings, and those are used where nothing was
// stored. It changes nothing in the dialog.
SourceBrowseDownloadSubmission MixedBatchImportDialog::initialSubmission(const BatchDraftEntry& entry,
                                                                          const SourceBrowseSummary& browse) const
{
    const bool tiktok = browse.platform == VideoPlatform::tiktok;
    const std::optional<BatchSourceResolution>& resolution = entry.resolution;
    // The stored choice of an earlier resolution; text that does not decode counts as none.
    const std::optional<QJsonObject> stored = resolution ? decodeObject(resolution->defaultPresetJson) : std::nullopt;
    std::optional<TikTokDownloadOptions> options;
    std::optional<QJsonObject> advancedPreset;
    if (tiktok) {
        // TikTok options come from the stored choice, then from the user's profile, and at the end
        // of this method from plain defaults. For other platforms both values stay empty.
        options = stored ? TikTokDownloadOptions::tryFromJson(*stored) : std::nullopt;
        if (!options && m_services.tiktokProfile)
            options = m_services.tiktokProfile();
        advancedPreset = stored ? TikTokDownloadOptions::advancedPresetFromJson(*stored) : std::nullopt;
    }

    SourceBrowseDownloadSubmission submission;
    submission.browse = browse;
    // A resolution decides the selection even if it is empty; the preselected media counts only
    // before the first resolution.
    if (resolution) {
        submission.selection = resolution->selection;
    } else if (entry.preselected) {
        const BatchDraftMedia& media = *entry.preselected;
        SourceSelectedEntry selected;
        // Platform and media id together identify the item, so the picker can match it to a listed
        // one without comparing URLs.
        selected.key = SourceSelectionKey{media.platform, media.canonicalMediaId};
        selected.sourceUrl = media.url;
        selected.url = media.url;
        selected.title = media.title.trimmed().isEmpty() ? media.url : media.title;
        selected.thumbnailUrl = media.thumbnailUrl;
        selected.publisherName = media.uploader;
        selected.hasStableMediaIdentity = true;
        submission.selection = {selected};
    }
    // Before a resolution the batch's preset applies, with just the save location taken from the
    // TikTok options when they name one. Afterwards the stored preset applies, which for TikTok is
    // the advanced part of the stored object; the batch's preset is the fallback in both cases.
    if (!resolution) {
        submission.preset = m_preset;
        if (tiktok && options && options->saveLocation)
            submission.preset.saveLocation = options->saveLocation;
    } else if (!tiktok) {
        submission.preset = stored ? FormatPresetExtended::fromJson(*stored) : m_preset;
    } else {
        submission.preset = advancedPreset ? FormatPresetExtended::fromJson(*advancedPreset) : m_preset;
    }
    // Example: an unresolved source starts with a library folder, unless the batch goes to a
    // computer folder or the TikTok options turn it off. Once resolved, a stored collection name
    // means on and a missing one means off.
    if (resolution)
        submission.createFolder = resolution->organization.collectionName.has_value();
    else if (m_customDestination)
        submission.createFolder = false;
    else
        submission.createFolder = tiktok ? (options ? options->createLibraryFolder : true) : true;
    if (!SourceBrowseDownloadSubmission::offersPlayerPlaylist(browse))
        submission.createPlayerPlaylist = false;
    else
        submission.createPlayerPlaylist = resolution ? resolution->organization.playerPlaylistName.has_value() : true;
    // A resolution with the folder switched off holds no name, so the source's title is offered
    // again. A name the user typed earlier survives in m_sourceSubmissions, which openSource()
    // looks at before it calls this method.
    submission.folderName = resolution ? resolution->organization.collectionName.value_or(browse.title) : browse.title;
    submission.playerPlaylistName = resolution ? resolution->organization.playerPlaylistName.value_or(browse.title) : browse.title;
    submission.scope = resolution ? resolution->scope : entry.scopeOverride;
    submission.tiktokOptions = options.value_or(TikTokDownloadOptions{});
    return submission;
}

// Opens the picker for one source, loading its listing first if that is still outstanding. The
// entry is copied out of the snapshot because m_snapshot is replaced after loading, and a
// reference into it would then dangle.
QCoro::Task<> MixedBatchImportDialog::openSource(QString entryId)
{
    if (m_analyzing || !m_snapshot)
        co_return;
    std::optional<BatchDraftEntry> found;
    for (const BatchDraftEntry& entry : std::as_const(m_snapshot->entries))
        if (entry.id == entryId)
            found = entry;
    if (!found)
        co_return;
    BatchDraftEntry entry = *found;
    QPointer<MixedBatchImportDialog> self(this);
    if (entry.needsListing) {
        const std::shared_ptr<BatchDraftSession> session = m_draftSession;
        if (!session)
            co_return;
        // Doubles as a lock: a second openSource() returns at its first test while the listing
        // loads. Each way out below with the dialog still alive must clear the flag and refresh,
        // or the dialog would stay in its analysing state.
        m_analyzing = true;
        refresh();
        bool failed = false;
        try {
            QCoro::Task<BatchDraftEntry> load = session->loadPlaylistForSelection(entryId);
            entry = co_await load;
        } catch (const std::exception&) {
            failed = true;
        }
        // Comes before everything else after the wait, since the failure branch too touches
        // members and shows a message over the dialog.
        if (!self)
            co_return;
        if (failed) {
            AppSnackBar::error(this, l10n(QStringLiteral("mixedBatch.sourceSelectionFailed")));
            m_analyzing = false;
            refresh();
            co_return;
        }
        // A draft session that was replaced during the load makes this entry stale, so its result
        // is dropped without a message.
        if (m_draftSession != session) {
            m_analyzing = false;
            refresh();
            co_return;
        }
        m_snapshot = session->snapshot();
        m_analyzing = false;
        refresh();
    }
    // The listing stored with a resolution goes before the entry's own, so that reopening shows
    // what the selection was made from.
    const std::optional<SourceBrowseSummary> browse = entry.resolution ? std::optional(entry.resolution->browse) : entry.browse;
    if (!browse || !m_services.openSourcePicker)
        co_return;
    SourcePickerRequest request;
    // Channels and authors have surfaces of their own; any other kind of source opens on the
    // search surface.
    request.surface = browse->kind == SourceKind::channel  ? SourcePickerSurface::channel
                      : browse->kind == SourceKind::author ? SourcePickerSurface::author
                                                           : SourcePickerSurface::search;
    request.sourceUrl = browse->url.trimmed().isEmpty() ? entry.rawInput : browse->url;
    const auto stored = m_sourceSubmissions.constFind(entryId);
    // The submission kept by the dialog is preferred, since it still has names and switches that a
    // resolution does not record, such as the name of a folder that is turned off.
    request.initialSubmission = stored != m_sourceSubmissions.constEnd() ? *stored : initialSubmission(entry, *browse);
    if (m_services.tiktokProfile)
        request.tiktokProfile = m_services.tiktokProfile();
    const SourceBrowseSummary sourceBrowse = *browse;
    // The picker calls this when the user submits, perhaps long after the method was entered. It
    // holds copies of the id and the listing, a guarded pointer to the dialog, and reads the
    // session at that moment.
    request.onSubmit = [self, entryId, sourceBrowse](SourceBrowseDownloadSubmission submission) {
        if (!self)
            return refused();
        return self->acceptSourceSubmission(entryId, self->m_draftSession, sourceBrowse, std::move(submission));
    };
    QCoro::Task<> picker = m_services.openSourcePicker(this, std::move(request));
    co_await picker;
}

// Stores a picker's result in the draft session and answers whether it was taken. The dialog's own
// map and snapshot change only after the session has accepted the selection, so a failure leaves
// them as they were.
QCoro::Task<bool> MixedBatchImportDialog::acceptSourceSubmission(QString entryId, std::shared_ptr<BatchDraftSession> session,
                                                                  SourceBrowseSummary sourceBrowse,
                                                                  SourceBrowseDownloadSubmission submission)
{
    // A library folder cannot go with a computer folder. The user is told to turn it off, and the
    // submission is refused before any waiting starts.
    if (m_customDestination && submission.createFolder) {
        AppSnackBar::error(this, l10n(QStringLiteral("mixedBatch.externalFolderTurnOff")));
        co_return false;
    }
    QPointer<MixedBatchImportDialog> self(this);
    std::optional<QString> failure;
    try {
        if (!session)
            co_return false;
        QCoro::Task<QString> resolve = destinationPath();
        const QString destination = co_await resolve;
        // The order matters: m_draftSession may be read only once the dialog is known to live.
        // That is also why the last argument can be a plain true.
        if (!self || !sessionStillCurrent(session, m_draftSession, true))
            co_return false;
        const QString presetJson = QString::fromUtf8(QJsonDocument(submission.downloadOptionsJson()).toJson(QJsonDocument::Compact));
        QCoro::Task<> resolveSelection =
            session->resolveSourceSelection(presetJson, entryId, organizationRequest(destination, submission, sourceBrowse.title),
                                            submission.scope, submission.selection, submission.browse);
        co_await resolveSelection;
        // The session has the selection already, so the answer is yes even though no dialog is
        // left to show it.
        if (!self)
            co_return true;
        m_sourceSubmissions.insert(entryId, submission);
        m_snapshot = session->snapshot();
        refresh();
        co_return true;
    } catch (const std::exception& error) {
        failure = readableMessage(error);
    }
    // Also reached when the destination could not be resolved. The failure is logged even if the
    // dialog has gone; the message needs the dialog.
    appLogger().error(QStringLiteral("[Mixed batch] Source selection failed"), failure.value_or(QString()));
    if (self)
        AppSnackBar::error(this, l10n(QStringLiteral("mixedBatch.sourceSelectionFailed")));
    co_return false;
}

// Sends one source's folder and playlist choice to the session under the current destination.
// Callers update m_sourceSubmissions first; this method just takes over the session's new
// snapshot. Exceptions are passed on to the caller.
QCoro::Task<> MixedBatchImportDialog::applyOrganization(QString entryId, SourceBrowseDownloadSubmission submission)
{
    const std::shared_ptr<BatchDraftSession> session = m_draftSession;
    if (!session)
        co_return;
    QPointer<MixedBatchImportDialog> self(this);
    QCoro::Task<QString> resolve = destinationPath();
    const QString destination = co_await resolve;
    if (!self || !sessionStillCurrent(session, m_draftSession, true))
        co_return;
    QCoro::Task<> update =
        session->updateSourceOrganization(entryId, organizationRequest(destination, submission, submission.browse.title));
    co_await update;
    if (self)
        setSnapshot(session->snapshot());
}

// Switches the library folder or the player playlist of a source. A source without a stored
// submission is left alone.
QCoro::Task<> MixedBatchImportDialog::toggleOrganization(QString entryId, bool value, bool libraryFolder)
{
    const auto stored = m_sourceSubmissions.constFind(entryId);
    if (stored == m_sourceSubmissions.constEnd())
        co_return;
    // Library folders stay off while the batch goes to a computer folder.
    if (libraryFolder && value && m_customDestination) {
        // The choice was not taken, so the controls are drawn again from the stored state, which
        // puts the switch back to off.
        refresh();
        co_return;
    }
    SourceBrowseDownloadSubmission next = *stored;
    if (libraryFolder)
        next.createFolder = value;
    else
        next.createPlayerPlaylist = value;
    // Stored and shown before the session is told, so the switch does not lag behind the update.
    m_sourceSubmissions.insert(entryId, next);
    refresh();
    QCoro::Task<> apply = applyOrganization(entryId, next);
    co_await apply;
}

QCoro::Task<> MixedBatchImportDialog::editOrganizationName(QString entryId, bool libraryFolder)
{
    const auto stored = m_sourceSubmissions.constFind(entryId);
    if (stored == m_sourceSubmissions.constEnd())
        co_return;
    QPointer<MixedBatchImportDialog> self(this);
    const QString title = libraryFolder ? l10n(QStringLiteral("mixedBatch.libraryFolderName"))
                                        : l10n(QStringLiteral("mixedBatch.playerPlaylistName"), {{QStringLiteral("appName"), m_services.appName}});
    QCoro::Task<std::optional<QString>> ask =
        askOrganizationName(this, title, libraryFolder ? stored->folderName : stored->playerPlaylistName);
    const std::optional<QString> name = co_await ask;
    if (!self || !name || name->isEmpty())
        co_return;
    // Looked up a second time because the map may have changed while the name was being typed. The
    // old iterator could be invalid, and a copy taken earlier would undo a switch flipped in the
    // meantime.
    const auto current = m_sourceSubmissions.constFind(entryId);
    if (current == m_sourceSubmissions.constEnd())
        co_return;
    SourceBrowseDownloadSubmission next = *current;
    if (libraryFolder)
        next.folderName = *name;
    else
        next.playerPlaylistName = *name;
    m_sourceSubmissions.insert(entryId, next);
    refresh();
    QCoro::Task<> apply = applyOrganization(entryId, next);
    co_await apply;
}

// Moves the resolved sources to the current destination. Entries that are not sources, or not
// resolved yet, are skipped.
QCoro::Task<> MixedBatchImportDialog::syncResolvedSourceDestinations()
{
    const std::shared_ptr<BatchDraftSession> session = m_draftSession;
    if (!session)
        co_return;
    QPointer<MixedBatchImportDialog> self(this);
    QCoro::Task<QString> resolve = destinationPath();
    const QString destination = co_await resolve;
    if (!self || !sessionStillCurrent(session, m_draftSession, true))
        co_return;
    // A copy of the list, since the updates below change the session while the loop is waiting.
    const QList<BatchDraftEntry> entries = session->snapshot().entries;
    for (const BatchDraftEntry& entry : entries) {
        if (!entry.isSource() || !entry.resolution)
            continue;
        // Starts from the stored organisation and replaces the path alone, so the collection and
        // playlist names stay as they are.
        SourceExecutionOrganizationRequest request = entry.resolution->organization;
        request.destinationPath = destination;
        QCoro::Task<> update = session->updateSourceOrganization(entry.id, request);
        co_await update;
        if (!self)
            co_return;
    }
    // Taken over once after the last update, not after each source.
    setSnapshot(session->snapshot());
}

// Lets the user pick the library root, a collection or a computer folder, then brings the sources
// in line. Dismissing any of the questions returns before the destination has changed.
QCoro::Task<> MixedBatchImportDialog::chooseDestination()
{
    if (!m_services.chooseLibraryDestination)
        co_return;
    QPointer<MixedBatchImportDialog> self(this);
    const std::optional<QString> collection = m_services.collectionDestination ? m_services.collectionDestination() : std::nullopt;
    QCoro::Task<std::optional<LibraryDestinationChoice>> choose =
        m_services.chooseLibraryDestination(this, m_customDestination.has_value(), collection);
    const std::optional<LibraryDestinationChoice> choice = co_await choose;
    if (!choice || !self)
        co_return;
    switch (choice->type) {
    case LibraryDestinationChoice::Type::root:
    case LibraryDestinationChoice::Type::collection:
        if (m_services.setCollectionDestination)
            m_services.setCollectionDestination(choice->type == LibraryDestinationChoice::Type::root ? std::nullopt : choice->collectionId);
        // While a computer folder is set it hides the collection from destinationPath(), so it has
        // to go for the library choice to take effect.
        m_customDestination.reset();
        break;
    case LibraryDestinationChoice::Type::computerFolder: {
        const auto pickFolder = m_services.pickFolder ? m_services.pickFolder : &pickSystemFolder;
        // The folder picker opens at the place the batch is saved to now.
        QCoro::Task<QString> resolve = destinationPath();
        const QString start = co_await resolve;
        if (!self)
            co_return;
        QCoro::Task<std::optional<QString>> pick = pickFolder(this, l10n(QStringLiteral("mixedBatch.chooseDownloadFolder")), start);
        const std::optional<QString> folder = co_await pick;
        if (!self || !folder || folder->trimmed().isEmpty())
            co_return;
        // The sources with a library folder, in draft order.
        QStringList withLibraryFolder;
        if (m_snapshot)
            for (const BatchDraftEntry& entry : std::as_const(m_snapshot->entries))
                if (m_sourceSubmissions.contains(entry.id) && m_sourceSubmissions.value(entry.id).createFolder)
                    withLibraryFolder << entry.id;
        if (!withLibraryFolder.isEmpty()) {
            QCoro::Task<bool> confirm = confirmCustomDestination(this, m_services.appName);
            const bool confirmed = co_await confirm;
            if (!self || !confirmed)
                co_return;
        }
        // Set before the loop, because applyOrganization() asks destinationPath() for the folder
        // and must get the new one.
        m_customDestination = folder->trimmed();
        refresh();
        // Runs over the collected ids and not over the map, which is written to in the loop. Each
        // source loses its library folder but keeps the folder's name in its submission.
        for (const QString& id : withLibraryFolder) {
            SourceBrowseDownloadSubmission next = m_sourceSubmissions.value(id);
            next.createFolder = false;
            m_sourceSubmissions.insert(id, next);
            QCoro::Task<> apply = applyOrganization(id, next);
            co_await apply;
            if (!self)
                co_return;
        }
        break;
    }
    }
    if (!self)
        co_return;
    // Comes after the loop above on purpose: it copies each stored organisation, so library
    // folders must already be off there. It also covers resolved sources that the loop did not
    // touch.
    QCoro::Task<> sync = syncResolvedSourceDestinations();
    co_await sync;
    if (self)
        refresh();
}

QCoro::Task<> showMixedBatchImportDialog(QWidget* context, QString initialText, MixedBatchAccept onAccept,
                                         std::function<void(QString)> onDraftChanged, MixedBatchServices services)
{
    // The context becomes the parent and may delete the dialog before it finishes. The guard then
    // turns null and the deletion at the end is skipped.
    QPointer<MixedBatchImportDialog> dialog =
        new MixedBatchImportDialog(std::move(initialText), std::move(onAccept), std::move(onDraftChanged), std::move(services), context);
    dialog->open();
    DialogFinished finished{dialog.data()};
    co_await finished;
    if (dialog)
        dialog->deleteLater();
}

} // namespace tarvo

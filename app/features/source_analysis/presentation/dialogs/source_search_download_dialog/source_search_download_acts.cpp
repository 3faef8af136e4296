// The user's acts turned into calls of the browse navigation: opening the source, paging,
// switching tabs, opening and leaving a child listing, picking, submitting, retrying, closing.
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_dialog.h"

#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_widgets.h"

#include "core/errors/app_exception.h"
#include "core/errors/caught_error_text.h"
#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "core/widgets/app_snack_bar.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace tarvo {

namespace {

// A step started by a press has nobody awaiting it: what it hands on ends here, in the log.
QCoro::Task<> ssdLoggingFailures(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // Swallowing the exception here lets the task finish normally, so the connection made in
        // startTask() never has a failure to deal with.
        appLogger().warning(QStringLiteral("[SourceDialog] A step failed"), caughtErrorText(std::current_exception()));
    }
}

} // namespace

// The empty callback is tied to the dialog, but the coroutine itself may run on after the dialog
// is gone. That is why steps that touch members after an await hold a QPointer and test it first.
void SourceSearchDownloadDialog::startTask(QCoro::Task<> task)
{
    QCoro::connect(ssdLoggingFailures(std::move(task)), this, [] {});
}

// Null until the navigation stack has a level. The pointer belongs to whichever level is current,
// so it has to be fetched again after a push or a pop rather than kept across one.
SourceBrowseSessionController* SourceSearchDownloadDialog::controller() const
{
    return m_navigation && m_navigation->depth() > 0 ? &m_navigation->current() : nullptr;
}

// The shared gate of the acts: a step sets its flag before its first await, so a second press
// meanwhile returns at once. Every path on which the dialog lives on must reset the flag, or the
// acts stay blocked.
bool SourceSearchDownloadDialog::isBusy() const
{
    return m_submitting || m_openingChild || m_switchingScope || m_loadingPage || m_retrying;
}

// Platform and kind are part of the key, so equal ids from two platforms or two kinds do not share
// saved picks. openChild() looks picks up by this key and backFromChild() stores them under it, so
// both must build it here.
QString SourceSearchDownloadDialog::childKey(const SourceBrowseEntry& entry)
{
    return videoPlatformName(entry.platform) + QLatin1Char(':') + pickerEntryKindName(entry.kind) + QLatin1Char(':') + entry.id;
}

// A failure is kept in m_openError instead of being thrown. If the factory fails, m_navigation is
// still unset and retry() runs this whole step anew; if the opening itself fails, the stack is
// already set and retry() asks its current level.
QCoro::Task<> SourceSearchDownloadDialog::openSource()
{
    QPointer<SourceSearchDownloadDialog> self(this);
    try {
        QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> building = m_services.factory();
        const std::shared_ptr<SourceProbeCoordinatorFactory> factory = co_await std::move(building);
        if (!self)
            co_return;
        auto navigation = std::make_shared<SourceBrowseNavigationStack>(factory);
        // Published before the source is opened, while the local pointer keeps the stack alive
        // during the await and serves below to tell whether it is still the dialog's own.
        m_navigation = navigation;
        refresh();
        SourceBrowseNavigationSnapshot snapshot;
        // An earlier submission wins over a ready result, and that wins over the plain input,
        // since only the submission also carries picks and a scope to restore.
        if (m_config.initialSubmission) {
            const SourceBrowseDownloadSubmission& submitted = *m_config.initialSubmission;
            if (submitted.browse.probed) {
                // The stored result is shown as it was: nothing is probed again.
                snapshot = navigation->openResolved(*submitted.browse.probed, submitted.selection, submitted.scope);
            } else {
                QCoro::Task<SourceBrowseNavigationSnapshot> opening =
                    navigation->open(submitted.browse.url, submitted.selection, submitted.scope);
                snapshot = co_await std::move(opening);
            }
        } else if (m_config.initialResult) {
            snapshot = navigation->openResolved(*m_config.initialResult);
        } else {
            QCoro::Task<SourceBrowseNavigationSnapshot> opening = navigation->open(m_config.input);
            snapshot = co_await std::move(opening);
        }
        // Besides a destroyed dialog, this drops the snapshot of a stack that was replaced while
        // it was opening.
        if (!self || m_navigation != navigation)
            co_return;
        applySnapshot(snapshot);
    } catch (...) {
        if (!self)
            co_return;
        m_openError = currentExceptionValue();
        refresh();
    }
}

// The common end of opening, paging, switching and moving between levels. It expects a snapshot of
// the whole stack, because the depth decides what belongs to the root: root picks, suggested names
// and m_rootResult are left alone while a child is shown.
void SourceSearchDownloadDialog::applySnapshot(const SourceBrowseNavigationSnapshot& snapshot)
{
    if (snapshot.depth == 1 && snapshot.current.result) {
        m_selection.setRoot(controller()->selection());
        const QString title = snapshot.current.result->title.value_or(QString()).trimmed();
        if (!title.isEmpty()) {
            // Only blank fields take the title, so a typed name survives later snapshots. With the
            // title " Mix " and the folder name "Trips", the folder keeps "Trips" and an empty
            // playlist name becomes "Mix".
            if (m_folderName->text().trimmed().isEmpty())
                m_folderName->setText(title);
            if (m_playlistName->text().trimmed().isEmpty())
                m_playlistName->setText(title);
        }
    }
    if (snapshot.depth <= 1 && snapshot.current.result)
        m_rootResult = snapshot.current.result;
    m_snapshot = snapshot;
    m_openError.reset();
    refresh();
    QPointer<SourceSearchDownloadDialog> self(this);
    // Put off to the event loop so that layout work posted by refresh() can settle first:
    // restoreViewport() clamps to the scroll bar's maximum, which may still be the old one at this
    // point.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->restoreViewport();
    });
}

// Has to run before the page, scope or level changes, because the offset is stored with the
// controller that is current at the time of the call.
void SourceSearchDownloadDialog::recordViewport()
{
    if (SourceBrowseSessionController* current = controller())
        current->updateViewport(std::max(0, m_results->verticalScrollBar()->value()));
}

void SourceSearchDownloadDialog::restoreViewport()
{
    SourceBrowseSessionController* current = controller();
    if (!current || !m_snapshot)
        return;
    QScrollBar* bar = m_results->verticalScrollBar();
    const double offset = current->viewportForScope(m_snapshot->current.scope).scrollOffset;
    // The list may be shorter than when the offset was stored: a stored 900 with a maximum of 400
    // scrolls to 400.
    bar->setValue(std::clamp(int(offset), 0, bar->maximum()));
    Q_EMIT refreshed();
}

QCoro::Task<> SourceSearchDownloadDialog::loadPage(int pageNumber)
{
    if (!m_navigation || isBusy() || pageNumber < 1)
        co_return;
    QPointer<SourceSearchDownloadDialog> self(this);
    recordViewport();
    m_loadingPage = true;
    refresh();
    std::shared_ptr<SourceBrowseNavigationStack> navigation = m_navigation;
    try {
        QCoro::Task<SourceBrowseSessionSnapshot> loading = navigation->current().loadPage(pageNumber);
        co_await std::move(loading);
    } catch (...) {
        // The flag is cleared and m_snapshot stays as it was before the failure is handed on. When
        // the step was started through startTask(), it ends in the log.
        if (self) {
            m_loadingPage = false;
            refresh();
        }
        throw;
    }
    if (!self)
        co_return;
    m_loadingPage = false;
    // The stack is asked for its own snapshot, since the session snapshot returned by loadPage()
    // is of another type and applySnapshot() needs the depth.
    applySnapshot(navigation->snapshot());
}

QCoro::Task<> SourceSearchDownloadDialog::switchScope(SourceInputScope scope)
{
    if (!m_navigation || isBusy() || !m_snapshot || m_snapshot->current.scope == scope)
        co_return;
    QPointer<SourceSearchDownloadDialog> self(this);
    recordViewport();
    m_switchingScope = true;
    refresh();
    std::shared_ptr<SourceBrowseNavigationStack> navigation = m_navigation;
    try {
        QCoro::Task<SourceBrowseSessionSnapshot> switching = navigation->current().switchScope(scope);
        co_await std::move(switching);
    } catch (...) {
        if (self) {
            m_switchingScope = false;
            refresh();
        }
        throw;
    }
    if (!self)
        co_return;
    // Taken over here as well because applySnapshot() does so only for a root snapshot that has a
    // result.
    m_selection.setRoot(navigation->current().selection());
    m_reviewing = false;
    m_switchingScope = false;
    applySnapshot(navigation->snapshot());
}

// The entry is taken by value: the coroutine still needs it after suspending, when the row it came
// from may have been rebuilt.
QCoro::Task<> SourceSearchDownloadDialog::openChild(SourceBrowseEntry entry)
{
    // A child listing opens no further child: its picks could not be kept apart from the level
    // it was opened from.
    if (!m_navigation || isBusy() || depth() > 1)
        co_return;
    QPointer<SourceSearchDownloadDialog> self(this);
    recordViewport();
    // Root picks are copied before the push, because afterwards controller() stands for the child.
    m_selection.setRoot(controller()->selection());
    m_activeChild = entry;
    m_openingChild = true;
    refresh();
    // Picks saved on an earlier visit go back into the child, so leaving it with save replaces
    // them with a set that started from them.
    const QList<SourceSelectedEntry> saved = m_selection.savedFor(childKey(entry));
    std::shared_ptr<SourceBrowseNavigationStack> navigation = m_navigation;
    std::optional<SourceBrowseNavigationSnapshot> snapshot;
    try {
        QCoro::Task<SourceBrowseNavigationSnapshot> pushing = navigation->pushChild(entry, saved);
        snapshot = co_await std::move(pushing);
    } catch (const std::exception& error) {
        // The row stays where it was, and the user is told why it did not open: a refusal of the
        // listing's own (it opens no children, the row is gone or unavailable) names no cause a
        // user could read, so it says the row could not be opened.
        if (self) {
            m_openingChild = false;
            m_activeChild.reset();
            refresh();
            const bool refused = dynamic_cast<const StateError*>(&error) || dynamic_cast<const ArgumentError*>(&error);
            AppSnackBar::error(this, refused ? pickerText("rowNotOpened") : readableMessage(error));
        }
        // Not thrown on, as the user has just been told; the log would only repeat it.
        co_return;
    } catch (...) {
        if (self) {
            m_openingChild = false;
            m_activeChild.reset();
            refresh();
        }
        co_return;
    }
    if (!self)
        co_return;
    m_openingChild = false;
    applySnapshot(*snapshot);
}

// Without save, the child's picks from this visit are dropped and whatever was stored under its
// key before stays in place.
void SourceSearchDownloadDialog::backFromChild(bool save)
{
    if (isBusy() || !m_navigation || depth() < 2)
        return;
    if (save && m_activeChild) {
        const QString key = childKey(*m_activeChild);
        // Must come before pop(), which takes away the level whose selection is read here.
        m_selection.saveChild(key, controller()->selection());
        m_selectionChanged = true;
    }
    m_navigation->pop();
    m_activeChild.reset();
    applySnapshot(m_navigation->snapshot());
}

void SourceSearchDownloadDialog::setSelected(const SourceBrowseEntry& entry, bool selected)
{
    if (!m_navigation || isBusy() || !SourceBrowseMemory::isSelectable(entry))
        return;
    controller()->setSelected(entry, selected);
    // Inside a child the root copy must not be overwritten with the child's picks; they reach
    // m_selection only through backFromChild() with save.
    if (depth() <= 1)
        m_selection.setRoot(controller()->selection());
    m_selectionChanged = true;
    // A new pick ends the chance to undo an earlier clear, so undoClear() cannot overwrite what
    // was chosen since.
    m_selection.forgetClear();
    refresh();
}

void SourceSearchDownloadDialog::setCurrentPageSelected(bool selected)
{
    if (!m_navigation || isBusy())
        return;
    controller()->setCurrentPageSelected(selected);
    if (depth() <= 1)
        m_selection.setRoot(controller()->selection());
    m_selectionChanged = true;
    m_selection.forgetClear();
    refresh();
}

void SourceSearchDownloadDialog::clearAll()
{
    if (isBusy() || !m_navigation || combinedSelection().isEmpty())
        return;
    // Picks live in two places, the dialog's combined store and the current controller. Clearing
    // just one would let the next setRoot() bring old picks back, or leave rows marked that no
    // longer count. undoClear() and removeSelected() touch both for the same reason.
    m_selection.clear();
    controller()->clearSelection();
    m_selectionChanged = true;
    refresh();
}

void SourceSearchDownloadDialog::undoClear()
{
    if (isBusy() || !m_navigation || !m_selection.canUndo())
        return;
    controller()->undoClearSelection();
    m_selection.undo();
    m_selectionChanged = true;
    refresh();
}

void SourceSearchDownloadDialog::removeSelected(const SourceSelectionKey& key)
{
    if (isBusy() || !m_navigation)
        return;
    controller()->removeSelected(key);
    m_selection.remove(key);
    m_selectionChanged = true;
    // Review ends with the last pick: there would be nothing left to go back from.
    if (combinedSelection().isEmpty())
        m_reviewing = false;
    refresh();
}

SourceExplicitSelection SourceSearchDownloadDialog::combinedSelection() const
{
    return m_selection.combined();
}

// In a child only its own live picks are counted, as they are not in the combined store yet. With
// 3 root picks and 2 made in an open child this gives 2, not 5.
SourceExplicitSelection SourceSearchDownloadDialog::countedSelection() const
{
    if (depth() > 1 && controller())
        return controller()->selection();
    return combinedSelection();
}

// The source is always described by the root result, even while a child is open, so picks made in
// children are filed under the source the user opened.
SourceBrowseDownloadSubmission SourceSearchDownloadDialog::submissionFor(const SourceExplicitSelection& selection) const
{
    SourceBrowseDownloadSubmission submission;
    const std::optional<SourceBrowseResult>& root = m_rootResult;
    if (root) {
        submission.browse.platform = root->platform;
        submission.browse.kind = root->kind;
        submission.browse.url = root->sourceUrl;
        submission.browse.title = root->title.value_or(QString());
        submission.browse.thumbnailUrl = root->thumbnailUrl;
    } else {
        // Without a root result only the typed input is known. The probed result is then empty
        // too, and submitSelection() stops there.
        submission.browse.url = m_config.input;
    }
    // With its page: reopened from a batch draft, the dialog shows that page without asking again.
    submission.browse.probed = depth() <= 1 && m_snapshot && m_snapshot->current.result ? m_snapshot->current.result : root;
    submission.selection = selection.entries();
    submission.preset = m_preset;
    submission.createFolder = m_services.libraryAvailable && m_createFolder->isChecked();
    // TikTok and Instagram authors have no player playlist, whatever the hidden choice holds.
    submission.createPlayerPlaylist = m_services.libraryAvailable && m_createPlaylist->isChecked() && !isMixedMediaAuthorRoot()
                                      && (!root || SourceBrowseDownloadSubmission::offersPlayerPlaylist(submission.browse));
    submission.folderName = m_folderName->text().trimmed();
    submission.playerPlaylistName = m_playlistName->text().trimmed();
    submission.scope = m_snapshot ? m_snapshot->current.scope : SourceInputScope::defaultScope;
    submission.tiktokOptions = m_tiktokOptions;
    return submission;
}

QCoro::Task<> SourceSearchDownloadDialog::showAdvancedOptions()
{
    if (isBusy())
        co_return;
    QPointer<SourceSearchDownloadDialog> self(this);
    if (isTikTokAuthorRoot()) {
        if (!m_services.tiktokProfile)
            co_return;
        // The canonical address is preferred, then the source address, and the raw input serves
        // only while no root result exists.
        const QString url = m_rootResult ? m_rootResult->canonicalUrl.value_or(m_rootResult->sourceUrl) : m_config.input;
        QCoro::Task<std::optional<TikTokDownloadOptions>> editing = m_services.tiktokProfile(this, url, m_tiktokOptions);
        const std::optional<TikTokDownloadOptions> chosen = co_await std::move(editing);
        if (!self || !chosen)
            co_return;
        m_tiktokOptions = *chosen;
        // The submission carries both the preset and the TikTok options, so the save location is
        // copied to keep the two in agreement.
        m_preset.saveLocation = chosen->saveLocation;
        {
            // Taking the profile's choice is not an organisation change of the user's.
            const QSignalBlocker quiet(m_createFolder);
            m_createFolder->setChecked(m_services.libraryAvailable && chosen->createLibraryFolder);
        }
        refresh();
        co_return;
    }
    if (!m_services.advancedOptions)
        co_return;
    QCoro::Task<std::optional<FormatPresetExtended>> editing = m_services.advancedOptions(this, m_preset);
    const std::optional<FormatPresetExtended> chosen = co_await std::move(editing);
    if (!self || !chosen)
        co_return;
    m_preset = *chosen;
    refresh();
}

QCoro::Task<> SourceSearchDownloadDialog::submit()
{
    QCoro::Task<> submitting = submitSelection(combinedSelection());
    co_await std::move(submitting);
}

// Downloads one row directly, and only while nothing is picked, so existing picks are not passed
// over. The row never enters m_selection, so a refused or failed submission leaves no pick behind.
QCoro::Task<> SourceSearchDownloadDialog::submitEntry(SourceBrowseEntry entry)
{
    const SourceInputScope scope = m_snapshot ? m_snapshot->current.scope : SourceInputScope::defaultScope;
    if (m_config.mode != SourcePickerMode::download || !combinedSelection().isEmpty() || !SourceBrowseMemory::isSelectable(entry))
        co_return;
    QCoro::Task<> submitting = submitSelection(SourceExplicitSelection({SourceSelectedEntry::fromBrowseEntry(entry, scope)}));
    co_await std::move(submitting);
}

QCoro::Task<> SourceSearchDownloadDialog::submitSelection(SourceExplicitSelection selection)
{
    if (isBusy() || selection.isEmpty() || !m_config.onSubmit)
        co_return;
    QPointer<SourceSearchDownloadDialog> self(this);
    // Held in the coroutine's frame, so it outlives the await below even if the callback works on
    // a reference to it.
    const SourceBrowseDownloadSubmission submission = submissionFor(selection);
    // Without a probed source the caller could file the picks under no source at all.
    if (!submission.browse.probed)
        co_return;
    // Also makes requestClose() return early, so the dialog cannot be dismissed by the user while
    // the caller decides.
    m_submitting = true;
    refresh();
    bool accepted = false;
    try {
        QCoro::Task<bool> submitting = m_config.onSubmit(submission);
        accepted = co_await std::move(submitting);
    } catch (...) {
        // The caller's failure is its own to report: the dialog only becomes usable again, with
        // its picks and options as they were, and hands the failure on to whoever awaits it.
        if (self && !m_closing) {
            m_submitting = false;
            refresh();
        }
        throw;
    }
    if (!self || m_closing)
        co_return;
    m_submitting = false;
    refresh();
    // A false answer leaves the dialog open with its picks, ready for another attempt.
    if (accepted)
        closeNow();
}

QCoro::Task<> SourceSearchDownloadDialog::retry()
{
    if (m_retrying)
        co_return;
    QPointer<SourceSearchDownloadDialog> self(this);
    m_retrying = true;
    refresh();
    std::shared_ptr<SourceBrowseNavigationStack> navigation = m_navigation;
    try {
        if (!navigation) {
            m_openError.reset();
            // openSource() does not test isBusy(), so it can run while m_retrying is set, and it
            // puts its own failure into m_openError rather than throwing.
            co_await openSource();
        } else {
            QCoro::Task<SourceBrowseSessionSnapshot> retrying = navigation->current().retry();
            co_await std::move(retrying);
            // A retry that throws skips this, so the previous snapshot stays and only the flag is
            // reset below.
            if (self && m_navigation == navigation)
                applySnapshot(navigation->snapshot());
        }
    } catch (...) {
    }
    if (!self)
        co_return;
    m_retrying = false;
    refresh();
}

QCoro::Task<> SourceSearchDownloadDialog::requestClose()
{
    if (m_submitting || m_closing || m_confirmingClose)
        co_return;
    // The flags record that something was changed, not that a difference remains: picking a row
    // and unpicking it again still brings up the question.
    if (!m_selectionChanged && !m_organizationChanged) {
        closeNow();
        co_return;
    }
    // Stays set until the box is answered, so pressing Escape repeatedly does not stack up several
    // questions.
    m_confirmingClose = true;
    auto* question = new QMessageBox(QMessageBox::Question, pickerText("discardTitle"), pickerText("discardMessage"),
                                     QMessageBox::NoButton, this);
    question->setObjectName(QStringLiteral("source-discard-question"));
    QPushButton* keep = question->addButton(pickerText("keepEditing"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("source-discard-keep"));
    QPushButton* discard = question->addButton(pickerText("discard"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("source-discard-confirm"));
    question->setAttribute(Qt::WA_DeleteOnClose);
    // Answered through the box's own signal: only "Discard" closes, dismissing it keeps editing.
    connect(question, &QDialog::finished, this, [this, question, discard] {
        const bool confirmed = question->clickedButton() == discard;
        m_confirmingClose = false;
        if (confirmed)
            closeNow();
    });
    // open() returns at once, so this coroutine ends while the box is still showing; the handler
    // above does the rest.
    question->open();
}

void SourceSearchDownloadDialog::closeNow()
{
    if (m_closing)
        return;
    // Set before anything else so that a nested call returns and steps still awaiting an answer
    // see that the dialog is on its way out.
    m_closing = true;
    if (m_navigation)
        m_navigation->clear();
    // Calls the base class directly, past the override that would ask again. The result is
    // Rejected even after an accepted submission; acceptance is settled through onSubmit, not
    // through the dialog's result code.
    QDialog::done(QDialog::Rejected);
}

void SourceSearchDownloadDialog::reject()
{
    // Escape and the window's own close ask first when something would be lost.
    startTask(requestClose());
}

// Until closeNow() has run, a request to finish only starts the closing question and its result
// value is dropped.
void SourceSearchDownloadDialog::done(int result)
{
    if (m_closing)
        QDialog::done(result);
    else
        startTask(requestClose());
}

} // namespace tarvo

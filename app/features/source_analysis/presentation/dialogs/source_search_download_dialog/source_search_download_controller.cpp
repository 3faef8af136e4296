#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_controller.h"

#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_config.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_widgets.h"

#include "core/errors/app_exception.h"
#include "core/errors/caught_error_text.h"
#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "core/utils/platform_detector.h"

#include <QWidget>

#include <algorithm>

namespace tarvo {

namespace {

// A step started by a press has nobody awaiting it: what it hands on ends here, in the log.
QCoro::Task<> ssdLoggingFailures(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        appLogger().warning(QStringLiteral("[SourceDialog] A step failed"), caughtErrorText(std::current_exception()));
    }
}

} // namespace

void startPickerTask(QObject* context, QCoro::Task<> task)
{
    QCoro::connect(ssdLoggingFailures(std::move(task)), context, [] {});
}

SourcePickerController::SourcePickerController(const SourcePickerConfig& config, const SourcePickerServices& services,
                                               SourcePickerViewHooks hooks, QWidget* context)
    : m_config(config), m_services(services), m_hooks(std::move(hooks)), m_context(context)
{
    m_state.surface = m_config.surface;
    m_state.input = m_config.input;
    // Start: the preset and outputs to submit.
    m_state.preset = m_config.initialSubmission ? m_config.initialSubmission->preset : m_services.activePreset;
    m_state.tiktokOptions = m_config.initialSubmission ? m_config.initialSubmission->tiktokOptions
                                                       : m_config.tiktokOptions.value_or(TikTokDownloadOptions{});
    // A TikTok author saves where its profile says.
    if (!m_config.initialSubmission && m_config.surface == SourcePickerSurface::author
        && PlatformDetector::detectPlatform(m_config.input) == VideoPlatform::tiktok)
        m_state.preset.saveLocation = m_state.tiktokOptions.saveLocation;
}

SourcePickerController::~SourcePickerController()
{
    if (m_state.navigation)
        m_state.navigation->clear();
}

void SourcePickerController::changed()
{
    if (m_hooks.changed)
        m_hooks.changed();
}

void SourcePickerController::toggleReview()
{
    if (m_state.isBusy())
        return;
    m_state.reviewing = !m_state.reviewing;
    changed();
}

void SourcePickerController::choosePreset(const FormatPresetExtended& preset)
{
    m_state.preset = preset;
    m_state.organizationChanged = true;
}

void SourcePickerController::setTikTokOptions(const TikTokDownloadOptions& options)
{
    const bool anyOutput = options.hdVideo || options.sdVideo || options.watermarkedVideo || options.mp3Audio || options.photos;
    if (!m_state.isBusy() && anyOutput) {
        m_state.tiktokOptions = options;
        m_state.organizationChanged = true;
    }
    // A refused change shows the outputs as they stay.
    changed();
}

QCoro::Task<> SourcePickerController::openSource()
{
    QPointer<SourcePickerController> self(this);
    try {
        QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> building = m_services.factory();
        const std::shared_ptr<SourceProbeCoordinatorFactory> factory = co_await std::move(building);
        if (!self)
            co_return;
        auto navigation = std::make_shared<SourceBrowseNavigationStack>(factory);
        m_state.navigation = navigation;
        changed();
        SourceBrowseNavigationSnapshot snapshot;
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
        if (!self || m_state.navigation != navigation)
            co_return;
        applySnapshot(snapshot);
    } catch (...) {
        if (!self)
            co_return;
        m_state.openError = currentExceptionValue();
        changed();
    }
}

void SourcePickerController::applySnapshot(const SourceBrowseNavigationSnapshot& snapshot)
{
    if (snapshot.depth == 1 && snapshot.current.result) {
        m_state.selection.setRoot(m_state.controller()->selection());
        const QString title = snapshot.current.result->title.value_or(QString()).trimmed();
        if (!title.isEmpty())
            m_hooks.rootTitled(title);
    }
    if (snapshot.depth <= 1 && snapshot.current.result)
        m_state.rootResult = snapshot.current.result;
    m_state.snapshot = snapshot;
    m_state.openError.reset();
    changed();
    m_hooks.snapshotApplied();
}

void SourcePickerController::recordViewport()
{
    if (SourceBrowseSessionController* current = m_state.controller())
        current->updateViewport(std::max(0, m_hooks.scrollOffset()));
}

QCoro::Task<> SourcePickerController::loadPage(int pageNumber)
{
    if (!m_state.navigation || m_state.isBusy() || pageNumber < 1)
        co_return;
    QPointer<SourcePickerController> self(this);
    recordViewport();
    m_state.loadingPage = true;
    changed();
    std::shared_ptr<SourceBrowseNavigationStack> navigation = m_state.navigation;
    try {
        QCoro::Task<SourceBrowseSessionSnapshot> loading = navigation->current().loadPage(pageNumber);
        co_await std::move(loading);
    } catch (...) {
        if (self) {
            m_state.loadingPage = false;
            changed();
        }
        throw;
    }
    if (!self)
        co_return;
    m_state.loadingPage = false;
    applySnapshot(navigation->snapshot());
}

QCoro::Task<> SourcePickerController::switchScope(SourceInputScope scope)
{
    if (!m_state.navigation || m_state.isBusy() || !m_state.snapshot || m_state.snapshot->current.scope == scope)
        co_return;
    QPointer<SourcePickerController> self(this);
    recordViewport();
    m_state.switchingScope = true;
    changed();
    std::shared_ptr<SourceBrowseNavigationStack> navigation = m_state.navigation;
    try {
        QCoro::Task<SourceBrowseSessionSnapshot> switching = navigation->current().switchScope(scope);
        co_await std::move(switching);
    } catch (...) {
        if (self) {
            m_state.switchingScope = false;
            changed();
        }
        throw;
    }
    if (!self)
        co_return;
    m_state.selection.setRoot(navigation->current().selection());
    m_state.reviewing = false;
    m_state.switchingScope = false;
    applySnapshot(navigation->snapshot());
}

QCoro::Task<> SourcePickerController::openChild(SourceBrowseEntry entry)
{
    // A child listing opens no further child: its picks could not be kept apart from the level
    // it was opened from.
    if (!m_state.navigation || m_state.isBusy() || m_state.depth() > 1)
        co_return;
    QPointer<SourcePickerController> self(this);
    recordViewport();
    m_state.selection.setRoot(m_state.controller()->selection());
    m_state.activeChild = entry;
    m_state.openingChild = true;
    changed();
    const QList<SourceSelectedEntry> saved = m_state.selection.savedFor(sourcePickerChildKey(entry));
    std::shared_ptr<SourceBrowseNavigationStack> navigation = m_state.navigation;
    std::optional<SourceBrowseNavigationSnapshot> snapshot;
    try {
        QCoro::Task<SourceBrowseNavigationSnapshot> pushing = navigation->pushChild(entry, saved);
        snapshot = co_await std::move(pushing);
    } catch (const std::exception& error) {
        // The row stays where it was, and the user is told why it did not open: a refusal of the
        // listing's own (it opens no children, the row is gone or unavailable) names no cause a
        // user could read, so it says the row could not be opened.
        if (self) {
            m_state.openingChild = false;
            m_state.activeChild.reset();
            changed();
            const bool refused = dynamic_cast<const StateError*>(&error) || dynamic_cast<const ArgumentError*>(&error);
            m_hooks.rowNotOpened(refused ? pickerText("rowNotOpened") : readableMessage(error));
        }
        co_return;
    } catch (...) {
        if (self) {
            m_state.openingChild = false;
            m_state.activeChild.reset();
            changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    m_state.openingChild = false;
    applySnapshot(*snapshot);
}

void SourcePickerController::backFromChild(bool save)
{
    if (m_state.isBusy() || !m_state.navigation || m_state.depth() < 2)
        return;
    if (save && m_state.activeChild) {
        const QString key = sourcePickerChildKey(*m_state.activeChild);
        m_state.selection.saveChild(key, m_state.controller()->selection());
        m_state.selectionChanged = true;
    }
    m_state.navigation->pop();
    m_state.activeChild.reset();
    applySnapshot(m_state.navigation->snapshot());
}

void SourcePickerController::setSelected(const SourceBrowseEntry& entry, bool selected)
{
    if (!m_state.navigation || m_state.isBusy() || !SourceBrowseMemory::isSelectable(entry))
        return;
    m_state.controller()->setSelected(entry, selected);
    if (m_state.depth() <= 1)
        m_state.selection.setRoot(m_state.controller()->selection());
    m_state.selectionChanged = true;
    m_state.selection.forgetClear();
    changed();
}

void SourcePickerController::setCurrentPageSelected(bool selected)
{
    if (!m_state.navigation || m_state.isBusy())
        return;
    m_state.controller()->setCurrentPageSelected(selected);
    if (m_state.depth() <= 1)
        m_state.selection.setRoot(m_state.controller()->selection());
    m_state.selectionChanged = true;
    m_state.selection.forgetClear();
    changed();
}

void SourcePickerController::clearAll()
{
    if (m_state.isBusy() || !m_state.navigation || m_state.combinedSelection().isEmpty())
        return;
    m_state.selection.clear();
    m_state.controller()->clearSelection();
    m_state.selectionChanged = true;
    changed();
}

void SourcePickerController::undoClear()
{
    if (m_state.isBusy() || !m_state.navigation || !m_state.selection.canUndo())
        return;
    m_state.controller()->undoClearSelection();
    m_state.selection.undo();
    m_state.selectionChanged = true;
    changed();
}

void SourcePickerController::removeSelected(const SourceSelectionKey& key)
{
    if (m_state.isBusy() || !m_state.navigation)
        return;
    m_state.controller()->removeSelected(key);
    m_state.selection.remove(key);
    m_state.selectionChanged = true;
    // Review ends with the last pick: there would be nothing left to go back from.
    if (m_state.combinedSelection().isEmpty())
        m_state.reviewing = false;
    changed();
}

SourceBrowseDownloadSubmission SourcePickerController::submissionFor(const SourceExplicitSelection& selection) const
{
    SourceBrowseDownloadSubmission submission;
    const std::optional<SourceBrowseResult>& root = m_state.rootResult;
    if (root) {
        submission.browse.platform = root->platform;
        submission.browse.kind = root->kind;
        submission.browse.url = root->sourceUrl;
        submission.browse.title = root->title.value_or(QString());
        submission.browse.thumbnailUrl = root->thumbnailUrl;
    } else {
        submission.browse.url = m_config.input;
    }
    // With its page: reopened from a batch draft, the dialog shows that page without asking again.
    submission.browse.probed = m_state.depth() <= 1 && m_state.snapshot && m_state.snapshot->current.result ? m_state.snapshot->current.result : root;
    submission.selection = selection.entries();
    submission.preset = m_state.preset;
    const SourcePickerOrganisation organisation = m_hooks.organisation();
    submission.createFolder = m_services.libraryAvailable && organisation.createFolder;
    // TikTok and Instagram authors have no player playlist, whatever the hidden choice holds.
    submission.createPlayerPlaylist = m_services.libraryAvailable && organisation.createPlayerPlaylist && !m_state.isMixedMediaAuthorRoot()
                                      && (!root || SourceBrowseDownloadSubmission::offersPlayerPlaylist(submission.browse));
    submission.folderName = organisation.folderName.trimmed();
    submission.playerPlaylistName = organisation.playerPlaylistName.trimmed();
    submission.scope = m_state.snapshot ? m_state.snapshot->current.scope : SourceInputScope::defaultScope;
    submission.tiktokOptions = m_state.tiktokOptions;
    return submission;
}

QCoro::Task<> SourcePickerController::showAdvancedOptions()
{
    if (m_state.isBusy())
        co_return;
    QPointer<SourcePickerController> self(this);
    if (m_state.isTikTokAuthorRoot()) {
        if (!m_services.tiktokProfile)
            co_return;
        const QString url = m_state.rootResult ? m_state.rootResult->canonicalUrl.value_or(m_state.rootResult->sourceUrl) : m_config.input;
        QCoro::Task<std::optional<TikTokDownloadOptions>> editing = m_services.tiktokProfile(m_context, url, m_state.tiktokOptions);
        const std::optional<TikTokDownloadOptions> chosen = co_await std::move(editing);
        if (!self || !chosen)
            co_return;
        m_state.tiktokOptions = *chosen;
        m_state.preset.saveLocation = chosen->saveLocation;
        // Taking the profile's choice is not an organisation change of the user's.
        m_hooks.folderChosen(m_services.libraryAvailable && chosen->createLibraryFolder);
        changed();
        co_return;
    }
    if (!m_services.advancedOptions)
        co_return;
    QCoro::Task<std::optional<FormatPresetExtended>> editing = m_services.advancedOptions(m_context, m_state.preset);
    const std::optional<FormatPresetExtended> chosen = co_await std::move(editing);
    if (!self || !chosen)
        co_return;
    m_state.preset = *chosen;
    changed();
}

QCoro::Task<> SourcePickerController::submit()
{
    QCoro::Task<> submitting = submitSelection(m_state.combinedSelection());
    co_await std::move(submitting);
}

QCoro::Task<> SourcePickerController::submitEntry(SourceBrowseEntry entry)
{
    const SourceInputScope scope = m_state.snapshot ? m_state.snapshot->current.scope : SourceInputScope::defaultScope;
    if (m_config.mode != SourcePickerMode::download || !m_state.combinedSelection().isEmpty() || !SourceBrowseMemory::isSelectable(entry))
        co_return;
    QCoro::Task<> submitting = submitSelection(SourceExplicitSelection({SourceSelectedEntry::fromBrowseEntry(entry, scope)}));
    co_await std::move(submitting);
}

QCoro::Task<> SourcePickerController::submitSelection(SourceExplicitSelection selection)
{
    if (m_state.isBusy() || selection.isEmpty() || !m_config.onSubmit)
        co_return;
    QPointer<SourcePickerController> self(this);
    const SourceBrowseDownloadSubmission submission = submissionFor(selection);
    // Without a probed source the caller could file the picks under no source at all.
    if (!submission.browse.probed)
        co_return;
    m_state.submitting = true;
    changed();
    bool accepted = false;
    try {
        QCoro::Task<bool> submitting = m_config.onSubmit(submission);
        accepted = co_await std::move(submitting);
    } catch (...) {
        // The caller's failure is its own to report: the dialog only becomes usable again, with
        // its picks and options as they were, and hands the failure on to whoever awaits it.
        if (self && !m_state.closing) {
            m_state.submitting = false;
            changed();
        }
        throw;
    }
    if (!self || m_state.closing)
        co_return;
    m_state.submitting = false;
    changed();
    if (accepted)
        closeNow();
}

QCoro::Task<> SourcePickerController::retry()
{
    if (m_state.retrying)
        co_return;
    QPointer<SourcePickerController> self(this);
    m_state.retrying = true;
    changed();
    std::shared_ptr<SourceBrowseNavigationStack> navigation = m_state.navigation;
    try {
        if (!navigation) {
            m_state.openError.reset();
            co_await openSource();
        } else {
            QCoro::Task<SourceBrowseSessionSnapshot> retrying = navigation->current().retry();
            co_await std::move(retrying);
            if (self && m_state.navigation == navigation)
                applySnapshot(navigation->snapshot());
        }
    } catch (...) {
    }
    if (!self)
        co_return;
    m_state.retrying = false;
    changed();
}

QCoro::Task<> SourcePickerController::requestClose()
{
    if (m_state.submitting || m_state.closing || m_state.confirmingClose)
        co_return;
    if (!m_state.selectionChanged && !m_state.organizationChanged) {
        closeNow();
        co_return;
    }
    m_state.confirmingClose = true;
    QPointer<SourcePickerController> self(this);
    m_hooks.askDiscard([self](bool discard) {
        if (!self)
            return;
        self->m_state.confirmingClose = false;
        if (discard)
            self->closeNow();
    });
}

void SourcePickerController::closeNow()
{
    if (m_state.closing)
        return;
    m_state.closing = true;
    if (m_state.navigation)
        m_state.navigation->clear();
    m_hooks.closed();
}

QCoro::Task<> SourcePickerController::recover(std::function<QCoro::Task<>()> road)
{
    if (m_state.retrying)
        co_return;
    QPointer<SourcePickerController> self(this);
    m_state.retrying = true;
    changed();
    std::exception_ptr failure;
    try {
        QCoro::Task<> running = road();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        m_state.retrying = false;
        changed();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> SourcePickerController::replaceNavigationAndOpen()
{
    QPointer<SourcePickerController> self(this);
    // The old stack's probes answer stale from here on.
    m_state.navigation.reset();
    m_state.snapshot.reset();
    m_state.openError.reset();
    changed();
    QCoro::Task<> opening = openSource();
    co_await std::move(opening);
}

QCoro::Task<> SourcePickerController::rebuildAndReopen()
{
    if (m_services.invalidateFactory)
        m_services.invalidateFactory();
    QCoro::Task<> reopening = replaceNavigationAndOpen();
    co_await std::move(reopening);
}

QCoro::Task<> SourcePickerController::retryAuthentication()
{
    QPointer<SourcePickerController> self(this);
    QCoro::Task<> recovering = recover([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<> reopening = self->rebuildAndReopen();
        co_await std::move(reopening);
    });
    co_await std::move(recovering);
}

QCoro::Task<> SourcePickerController::selectBrowserAndRetry(QString browser)
{
    QPointer<SourcePickerController> self(this);
    QCoro::Task<> recovering = recover([self, browser]() -> QCoro::Task<> {
        if (!self || !self->m_services.selectBrowser)
            co_return;
        QCoro::Task<> choosing = self->m_services.selectBrowser(browser);
        co_await std::move(choosing);
        if (!self)
            co_return;
        QCoro::Task<> reopening = self->rebuildAndReopen();
        co_await std::move(reopening);
    });
    co_await std::move(recovering);
}

QCoro::Task<> SourcePickerController::signInAndRetryAuthentication()
{
    if (m_state.rootPlatform() != VideoPlatform::instagram || !m_services.signInAndRetry || m_state.retrying)
        co_return;
    QPointer<SourcePickerController> self(this);
    QStringList addresses{m_config.input};
    if (m_state.rootResult && m_state.rootResult->canonicalUrl && *m_state.rootResult->canonicalUrl != m_config.input)
        addresses << *m_state.rootResult->canonicalUrl;
    QCoro::Task<> recovering = recover([self, addresses]() -> QCoro::Task<> {
        if (!self)
            co_return;
        // Runs only after a sign-in; a refused or cancelled one leaves the view as it was.
        std::function<QCoro::Task<>()> reopen = [self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            QCoro::Task<> reopening = self->rebuildAndReopen();
            co_await std::move(reopening);
        };
        QCoro::Task<> signingIn = self->m_services.signInAndRetry(self->m_context, addresses, reopen);
        co_await std::move(signingIn);
    });
    co_await std::move(recovering);
}

} // namespace tarvo

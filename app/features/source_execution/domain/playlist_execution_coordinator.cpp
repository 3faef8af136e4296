/*
 * Moves a playlist execution forward in steps that can stop at many points and be run again later.
 * A step reads the session, turns an enumerating one into items, checks the gate and the number of
 * items in flight, then claims one item and takes it through preview, materializing and linking of
 * its downloads. The shared state lives in the repository, so the session is read again after the
 * longer waits and the newest copy decides. The outcome tells the caller how to go on: moreWork,
 * blocked or drained. Item writes carry the owner and attempt ids of the claim they belong to.
 */
#include "features/source_execution/domain/playlist_execution_coordinator.h"

#include "core/errors/caught_error_text.h"
#include "core/errors/app_exception.h"
#include "core/errors/general_errors.h"
#include "core/services/process_work_admission_gate.h"
#include "core/utils/platform_detector.h"
#include "features/source_analysis/domain/entities/youtube_hosts.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPromise>
#include <QTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace tarvo {

namespace {

using Outcome = SourcePreparationStepOutcome;

QString pcUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Blank text counts as no text, so callers can choose between sources by testing for presence
// alone: "  Song " gives "Song", and "   " gives nothing.
std::optional<QString> pcTrimmed(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

// The title, author and thumbnail a listing gave the item; all three absent unless the text is an
// object whose present values are all texts.
struct FlatMetadata {
    std::optional<QString> title;
    std::optional<QString> author;
    std::optional<QString> thumbnail;
};

// One value of the wrong type drops the slots already filled: a title followed by a numeric author
// gives nothing at all. Text that does not parse yields a null document, which is no object and
// ends the same way.
FlatMetadata pcFlatMetadata(const std::optional<QString>& json)
{
    if (!json || json->isEmpty())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8());
    if (!doc.isObject())
        return {};
    const QJsonObject object = doc.object();
    FlatMetadata out;
    for (const auto& [key, slot] : {std::pair{"title", &out.title}, std::pair{"author", &out.author},
                                    std::pair{"thumbnail", &out.thumbnail}}) {
        const QJsonValue v = object.value(QString::fromLatin1(key));
        if (v.isUndefined() || v.isNull())
            continue;
        if (!v.isString())
            return {};
        *slot = pcTrimmed(v.toString());
    }
    return out;
}

// A session that is gone is treated like one that has ended. The null test comes first, so the
// state is read only from a session that exists.
bool pcTerminalOrGone(const std::optional<PlaylistExecutionSession>& s) { return !s || isTerminal(s->state); }

} // namespace

// materializeItem, cancelDownload, pauseDownload and resumeDownload are called without a test, and
// an empty std::function throws when called, so these four must be set. The other callbacks may
// stay empty.
PlaylistExecutionCoordinator::PlaylistExecutionCoordinator(std::shared_ptr<PlaylistExecutionRepository> repository,
                                                           std::shared_ptr<ProcessWorkAdmissionGate> admissionGate,
                                                           PlaylistExecutionEnumerator enumerator,
                                                           PlaylistExecutionCoordinatorCallbacks callbacks)
    : m_repository(std::move(repository)), m_gate(std::move(admissionGate)), m_enumerator(std::move(enumerator)),
      m_callbacks(std::move(callbacks)), m_runtimeOwnerId(QStringLiteral("playlist-") + pcUuid())
{
    if (!m_callbacks.newAttemptId)
        m_callbacks.newAttemptId = pcUuid;
}

// The function holds a weak reference, so keeping it does not keep the coordinator alive.
// weak_from_this is empty until a shared_ptr owns the object; a function made before that would
// end its steps as drained.
std::function<QCoro::Task<SourcePreparationStepOutcome>(QString)> PlaylistExecutionCoordinator::stepFunction()
{
    return [weak = weak_from_this()](QString id) { return stepWhileAlive(weak, std::move(id)); };
}

// Static, with its arguments taken by value, so the coroutine frame owns what it needs across
// suspensions. The local shared_ptr stays in that frame until prepareOne has ended, which keeps
// the members prepareOne uses valid while it waits.
QCoro::Task<SourcePreparationStepOutcome>
PlaylistExecutionCoordinator::stepWhileAlive(std::weak_ptr<PlaylistExecutionCoordinator> weak, QString executionId)
{
    const std::shared_ptr<PlaylistExecutionCoordinator> self = weak.lock();
    if (!self)
        co_return Outcome::drained;
    QCoro::Task<SourcePreparationStepOutcome> step = self->prepareOne(std::move(executionId));
    co_return co_await std::move(step);
}

// Without a gate nothing is held back; with one, either condition alone closes it.
bool PlaylistExecutionCoordinator::gateClosed() const
{
    return m_gate && (m_gate->installHeld() || m_gate->updateRequired());
}

// Returns drained when the execution has nothing to prepare now, blocked when a pause, the gate,
// the limit, the organization or a choice holds it back, and moreWork when another step may start
// at once. The tests before the claim come first so that a step that cannot go on leaves no item
// claimed.
QCoro::Task<SourcePreparationStepOutcome> PlaylistExecutionCoordinator::prepareOne(QString executionId)
{
    if (gateClosed())
        co_return Outcome::blocked;
    QFuture<std::optional<PlaylistExecutionSession>> reading = m_repository->getSession(executionId);
    std::optional<PlaylistExecutionSession> session = co_await reading;
    if (pcTerminalOrGone(session) || session->state == PlaylistExecutionState::awaitingChoice)
        co_return Outcome::drained;
    if (session->controlIntent == PlaylistExecutionControlIntent::pause)
        co_return Outcome::blocked;

    // The step goes on from here only once the items are written; a failed listing or a refused
    // write ends it. The exception is kept and recorded after the handler, because co_await is not
    // allowed inside one.
    if (session->state == PlaylistExecutionState::enumerating) {
        std::exception_ptr failure;
        bool written = false;
        try {
            QCoro::Task<PlaylistEnumerationResult> listing = m_enumerator.enumerate(*session);
            const PlaylistEnumerationResult result = co_await std::move(listing);
            QFuture<bool> materializing =
                m_repository->materializeItems(executionId, result.seeds, result.warningCount);
            written = co_await materializing;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            QFuture<bool> failing = m_repository->failEnumeration(executionId, caughtErrorText(failure));
            co_await failing;
            co_return Outcome::drained;
        }
        if (!written)
            co_return Outcome::drained;
        // The copy in hand was read before the listing and still says enumerating, and the user
        // may have cancelled while the listing ran, so the session is read again before its state
        // is tested.
        QFuture<std::optional<PlaylistExecutionSession>> again = m_repository->getSession(executionId);
        session = co_await again;
        if (pcTerminalOrGone(session))
            co_return Outcome::drained;
    }
    // An active session keeps its state; any other that got this far is marked as preparing, even
    // if it already was.
    if (session->state != PlaylistExecutionState::active) {
        QFuture<void> preparing = m_repository->updateSessionState(executionId, PlaylistExecutionState::preparing);
        co_await preparing;
    }
    if (m_callbacks.prepareOrganization) {
        QCoro::Task<bool> organizing = m_callbacks.prepareOrganization(*session);
        if (!co_await std::move(organizing))
            co_return Outcome::blocked;
    }
    // Organizing may have taken a while, so an ended session is looked for again. A pause is not
    // tested here: prepareItem meets it after the claim and defers the item.
    QFuture<std::optional<PlaylistExecutionSession>> second = m_repository->getSession(executionId);
    const std::optional<PlaylistExecutionSession> session2 = co_await second;
    if (pcTerminalOrGone(session2))
        co_return Outcome::drained;

    // Without a callback one item may be in flight; a setting of 0 becomes 1 and 250 becomes 100.
    // The value is kept for the whole step, so the count at the end is held against the same
    // limit.
    const int limit = std::clamp(m_callbacks.maxInFlight ? m_callbacks.maxInFlight() : 1, 1, 100);
    QFuture<int> counting = m_repository->countMaterializedInFlight(executionId);
    // With a limit of 3, three items in flight stop the step and two let it claim. The gate is
    // asked again because it may have closed during the waits since the first test.
    if (co_await counting >= limit || gateClosed())
        co_return Outcome::blocked;

    // The new attempt id and the owner id mark this claim; prepareItem sends both back, as the
    // item holds them, with its state, preview and link writes.
    QFuture<std::optional<PlaylistExecutionItem>> claiming =
        m_repository->claimNextForPreparation(executionId, m_callbacks.newAttemptId(), m_runtimeOwnerId);
    const std::optional<PlaylistExecutionItem> item = co_await claiming;
    if (!item) {
        QFuture<void> finalizing = m_repository->finalizePreparation(executionId);
        co_await finalizing;
        co_return Outcome::drained;
    }
    QCoro::Task<bool> preparing = prepareItem(*session2, *item);
    // The returned bool is not used: whether the item failed, was deferred or got its downloads,
    // the next move follows from the session as it is read again afterwards.
    co_await std::move(preparing);
    QFuture<void> finalizing = m_repository->finalizePreparation(executionId);
    co_await finalizing;
    QFuture<std::optional<PlaylistExecutionSession>> third = m_repository->getSession(executionId);
    const std::optional<PlaylistExecutionSession> session3 = co_await third;
    if (!session3)
        co_return Outcome::drained;
    if (session3->controlIntent == PlaylistExecutionControlIntent::pause)
        co_return Outcome::blocked;
    // A step that starts in this state ends as drained near the top, so the callback is reached
    // only by a step that has just worked on an item.
    if (session3->state == PlaylistExecutionState::awaitingChoice) {
        if (m_callbacks.onAwaitingChoice)
            m_callbacks.onAwaitingChoice(executionId);
        co_return Outcome::blocked;
    }
    if (isTerminal(session3->state))
        co_return Outcome::drained;
    // Counted anew, since this step may have added an item: with a limit of 3, two in flight allow
    // another step at once, while three make the execution wait.
    QFuture<int> after = m_repository->countMaterializedInFlight(executionId);
    if (co_await after < limit)
        co_return Outcome::moreWork;
    QFuture<void> closing = m_repository->finalizePreparation(executionId);
    co_await closing;
    co_return Outcome::blocked;
}

// Gives the looked-up preview if it arrives within kPreviewWait, or else one built from the texts
// at hand, so a slow or failed lookup does not fail the item.
QCoro::Task<VideoPreview> PlaylistExecutionCoordinator::fetchPreviewOrFallback(PlaylistExecutionItem item,
                                                                               std::optional<QString> title,
                                                                               std::optional<QString> author,
                                                                               std::optional<QString> thumbnail)
{
    if (m_callbacks.fetchPreview) {
        // A preview is a nicety: the download it comes before never waits long for it (an
        // unreachable network can keep a lookup from ending for many seconds). A lookup that
        // loses the race still ends on its own, unheard.
        auto promise = std::make_shared<QPromise<std::optional<VideoPreview>>>();
        promise->start();
        // The timer and the lookup both call this and the first one wins; the later call finds the
        // future finished and returns. The copies share the promise, which therefore outlives this
        // coroutine for a lookup that ends late.
        const auto settle = [promise](std::optional<VideoPreview> preview) {
            if (promise->future().isFinished())
                return;
            promise->addResult(std::move(preview));
            promise->finish();
        };
        QTimer::singleShot(kPreviewWait, QCoreApplication::instance(), [settle] { settle(std::nullopt); });
        // Captures nothing and takes its inputs as arguments: a coroutine copies by-value
        // arguments into its frame, but reads captures from the lambda object, which may be gone
        // by the time the lookup resumes.
        const auto lookup = [](std::function<QCoro::Task<VideoPreview>(QString)> fetch, QString url,
                               std::function<void(std::optional<VideoPreview>)> done) -> QCoro::Task<void> {
            std::optional<VideoPreview> found;
            try {
                QCoro::Task<VideoPreview> fetching = fetch(url);
                found = co_await std::move(fetching);
            } catch (...) {
                // No preview: the item's own texts stand in.
            }
            done(std::move(found));
        };
        QCoro::connect(lookup(m_callbacks.fetchPreview, item.canonicalUrl, settle), QCoreApplication::instance(), [] {});
        QFuture<std::optional<VideoPreview>> race = promise->future();
        // An empty value means that the lookup failed or the wait ran out; both lead to the
        // fallback.
        const std::optional<VideoPreview> preview = co_await race;
        if (preview)
            co_return *preview;
    }
    VideoPreview fallback;
    fallback.rawUrl = item.canonicalUrl;
    fallback.platform = PlatformDetector::detectPlatform(item.canonicalUrl);
    fallback.urlType = UrlType::video;
    fallback.itemId = item.videoId;
    // The texts passed in come first and the item's stored ones second. The same order holds for
    // the uploader and the thumbnail.
    fallback.title = title ? title : item.title;
    fallback.uploader = author ? author : item.author;
    fallback.thumbnailUrl = thumbnail ? thumbnail : item.thumbnail;
    // The image address is built from the video id, so an id that starts with "url:" gets none and
    // the preview stays without a thumbnail.
    if (!fallback.thumbnailUrl && fallback.platform == VideoPlatform::youtube &&
        !item.videoId.startsWith(QLatin1String("url:")))
        fallback.thumbnailUrl = QStringLiteral("https://") + youTubeHosts().imageHost + QStringLiteral("/vi/") +
                                item.videoId + QStringLiteral("/maxresdefault.jpg");
    fallback.hasFetchedMetadata = false;
    co_return fallback;
}

// Takes a claimed item to its linked downloads and returns true for that ending alone. The order
// matters: the texts are written, the item and session are read again, the downloads are made, and
// the session is read once more, since it may end or be paused during any of these waits.
QCoro::Task<bool> PlaylistExecutionCoordinator::prepareItem(PlaylistExecutionSession session, PlaylistExecutionItem item)
{
    const QString executionId = item.executionId;
    // Holds its own copy of the claimed item, so the writes keep the owner and attempt ids of this
    // claim although the row is read again later.
    const auto itemState = [this, item](PlaylistExecutionItemState state, std::optional<QString> message =
                                                                              std::nullopt) {
        return m_repository->updateItemState(item.executionId, item.videoId, item.runtimeOwnerId,
                                             item.runtimeAttemptId, state, std::move(message));
    };
    // Exceptions from the whole preparation meet in one place after the handler, where co_await is
    // allowed again and the item can be marked as failed.
    std::exception_ptr failure;
    try {
        const FlatMetadata metadata = pcFlatMetadata(item.flatMetadataJson);
        QCoro::Task<VideoPreview> previewing =
            fetchPreviewOrFallback(item, metadata.title, metadata.author, metadata.thumbnail);
        const VideoPreview preview = co_await std::move(previewing);
        // The title an item was offered under stays its name (a page's clips have none of their own,
        // and their preview knows only the file); a preview names an item that came without one.
        const std::optional<QString> title = pcTrimmed(item.title)      ? pcTrimmed(item.title)
                                             : pcTrimmed(preview.title) ? pcTrimmed(preview.title)
                                                                        : metadata.title;
        // Unlike the title, the preview goes first here: with uploader "A" and a listed author
        // "B", "A" is written.
        const std::optional<QString> author =
            pcTrimmed(preview.uploader) ? pcTrimmed(preview.uploader) : metadata.author;
        const std::optional<QString> thumbnail =
            pcTrimmed(preview.thumbnailUrl) ? pcTrimmed(preview.thumbnailUrl) : metadata.thumbnail;
        QFuture<bool> writing = m_repository->updatePreview(executionId, item.videoId, item.runtimeOwnerId,
                                                            item.runtimeAttemptId, title, author, thumbnail);
        // A refused write ends the work before any download is made, and the item's state is left
        // alone.
        if (!co_await writing)
            co_return false;

        // Read after the write, so materializeItem gets the row as it stands now. A missing row
        // throws and ends as a failed item.
        QFuture<std::optional<PlaylistExecutionItem>> reading = m_repository->getItem(executionId, item.videoId);
        const std::optional<PlaylistExecutionItem> current = co_await reading;
        if (!current)
            throw StateError(QStringLiteral("playlist_execution_item_missing"));

        // The last look at the session before downloads are made: a cancel or pause seen here
        // leaves none to stop.
        QFuture<std::optional<PlaylistExecutionSession>> checking = m_repository->getSession(executionId);
        const std::optional<PlaylistExecutionSession> s2 = co_await checking;
        if (pcTerminalOrGone(s2)) {
            QFuture<bool> cancelling = itemState(PlaylistExecutionItemState::cancelled);
            co_await cancelling;
            co_return false;
        }
        if (s2->controlIntent == PlaylistExecutionControlIntent::pause) {
            QFuture<bool> deferring = m_repository->deferPausedPreparation(item);
            co_await deferring;
            co_return false;
        }

        QCoro::Task<PlaylistMaterializationResult> materializing = m_callbacks.materializeItem(session, *current, preview);
        const PlaylistMaterializationResult result = co_await std::move(materializing);
        const QList<qint64> ids = result.linkedDownloadIds();

        QFuture<std::optional<PlaylistExecutionSession>> ending = m_repository->getSession(executionId);
        const std::optional<PlaylistExecutionSession> s3 = co_await ending;
        if (pcTerminalOrGone(s3)) {
            // The execution ended while the item was made: its downloads are recorded, then stopped.
            if (result.outcome == PlaylistMaterializationOutcome::queued && !ids.isEmpty()) {
                QFuture<bool> linking = m_repository->linkDownloads(ids, executionId, item.videoId, item.runtimeOwnerId,
                                                                    item.runtimeAttemptId, false);
                // The answer is kept until the downloads are stopped, so they are cancelled even
                // if linking was refused. After a refusal the item's state is left alone.
                const bool linked = co_await linking;
                QCoro::Task<> stopping = cancelDownloads(ids);
                co_await std::move(stopping);
                if (!linked)
                    co_return false;
            }
            QFuture<bool> cancelling = itemState(PlaylistExecutionItemState::cancelled);
            co_await cancelling;
            co_return false;
        }
        switch (result.outcome) {
        case PlaylistMaterializationOutcome::queued: {
            // A queued result without ids gives nothing to link, so the item is recorded as failed
            // instead of waiting for downloads that cannot be found.
            if (ids.isEmpty()) {
                QFuture<bool> failing =
                    itemState(PlaylistExecutionItemState::failed, QStringLiteral("download_row_not_found_after_start"));
                co_await failing;
                co_return false;
            }
            QFuture<bool> linking =
                m_repository->linkDownloads(ids, executionId, item.videoId, item.runtimeOwnerId, item.runtimeAttemptId);
            // A pause or cancel may have come while the downloads were being made and linked, so
            // they are brought in line with the session before success is reported.
            if (co_await linking) {
                QCoro::Task<> aligning = reconcileLinkedControl(executionId, ids);
                co_await std::move(aligning);
                co_return true;
            }
            // Downloads that could not be linked would run on without their item, so they are
            // cancelled.
            QCoro::Task<> stopping = cancelDownloads(ids);
            co_await std::move(stopping);
            co_return false;
        }
        // No state is written for this outcome, unlike paused, which goes through
        // deferPausedPreparation.
        case PlaylistMaterializationOutcome::deferred: co_return false;
        case PlaylistMaterializationOutcome::awaitingChoice: {
            QFuture<bool> waiting = itemState(PlaylistExecutionItemState::awaitingChoice);
            co_await waiting;
            co_return false;
        }
        case PlaylistMaterializationOutcome::paused: {
            QFuture<bool> deferring = m_repository->deferPausedPreparation(item);
            co_await deferring;
            co_return false;
        }
        case PlaylistMaterializationOutcome::skipped: {
            QFuture<bool> skipping = itemState(PlaylistExecutionItemState::skipped);
            co_await skipping;
            co_return false;
        }
        case PlaylistMaterializationOutcome::failed: {
            QFuture<bool> failing = itemState(PlaylistExecutionItemState::failed,
                                              result.errorMessage.value_or(QStringLiteral("download_preparation_failed")));
            co_await failing;
            co_return false;
        }
        case PlaylistMaterializationOutcome::cancelled: {
            QFuture<bool> cancelling = itemState(PlaylistExecutionItemState::cancelled);
            co_await cancelling;
            co_return false;
        }
        }
        co_return false;
    } catch (...) {
        failure = std::current_exception();
    }
    QFuture<bool> failing = itemState(PlaylistExecutionItemState::failed, caughtErrorText(failure));
    co_await failing;
    co_return false;
}

// Repeats until the intent read after acting is the one acted on. Example: a pause is read and the
// downloads are paused, but the user resumes meanwhile; the second read differs, so another pass
// resumes them, and if the intent then stays the same the loop ends.
QCoro::Task<> PlaylistExecutionCoordinator::reconcileLinkedControl(QString executionId, QList<qint64> downloadIds)
{
    bool first = true;
    for (;;) {
        QFuture<std::optional<PlaylistExecutionSession>> reading = m_repository->getSession(executionId);
        const std::optional<PlaylistExecutionSession> s = co_await reading;
        // A cancel intent is enough, even before the state has become cancelled, and a missing
        // session counts the same.
        if (!s || s->state == PlaylistExecutionState::cancelled ||
            s->controlIntent == PlaylistExecutionControlIntent::cancel) {
            QCoro::Task<> stopping = cancelDownloads(downloadIds);
            co_await std::move(stopping);
            co_return;
        }
        const PlaylistExecutionControlIntent acted = s->controlIntent;
        if (acted == PlaylistExecutionControlIntent::pause) {
            for (const qint64 id : downloadIds) {
                QCoro::Task<> pausing = m_callbacks.pauseDownload(id);
                co_await std::move(pausing);
            }
        } else if (first) {
            // New downloads have not been paused by this loop, so the first pass has nothing to
            // resume. Resuming is for a later pass, after the session changed while an earlier one
            // was acting.
            co_return;
        } else {
            for (const qint64 id : downloadIds) {
                QCoro::Task<> resuming = m_callbacks.resumeDownload(id);
                co_await std::move(resuming);
            }
        }
        QFuture<std::optional<PlaylistExecutionSession>> again = m_repository->getSession(executionId);
        const std::optional<PlaylistExecutionSession> now = co_await again;
        // A session that has gone or been cancelled by now also fails this test, which sends the
        // loop round once more to the cancelling branch.
        if (now && now->state != PlaylistExecutionState::cancelled && now->controlIntent == acted)
            co_return;
        first = false;
    }
}

// Works through the list in order and waits for each cancel to end before the next; an empty list
// does nothing.
QCoro::Task<> PlaylistExecutionCoordinator::cancelDownloads(QList<qint64> downloadIds)
{
    for (const qint64 id : downloadIds) {
        QCoro::Task<> cancelling = m_callbacks.cancelDownload(id);
        co_await std::move(cancelling);
    }
}

} // namespace tarvo

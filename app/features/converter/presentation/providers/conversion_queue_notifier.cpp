/*
 * Runs conversion jobs from the moment a file is queued until its output is checked, keeping a
 * list in memory and a database table beside it. Adding, retrying, start-up and a change of the
 * admission gate lead to processQueue, which fills free slots; a started job passes through
 * probing, the choice of a free output path and dispatch. Events of a run return through
 * onProgress and end in verifyAndComplete or onError, which let the next job start. The coroutines
 * share the m_alive flag and look jobs up by id again after waiting, since the list may have
 * changed or the notifier may be gone.
 */
#include "features/converter/presentation/providers/conversion_queue_notifier.h"

#include "core/database/app_database.h"
#include "core/database/queries/conversion_job_queries.h"
#include "core/l10n/every_language.h"
#include "core/l10n/localization.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/services/process_work_admission_gate.h"
#include "core/utils/file_utils.h"
#include "features/converter/data/services/conversion_output_checks.h"
#include "features/converter/data/services/conversion_output_targets.h"
#include "features/converter/domain/entities/conversion_error_text.h"
#include "features/converter/domain/entities/studio_tool.h"
#include "features/converter/domain/services/conversion_disk_full.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// Gets the text by rethrowing the stored exception and matching its type. QUnhandledException is
// itself a std::exception, so its handler has to stand before the general one; otherwise the text
// of the exception it wraps would be lost.
QString queueFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        return e.message();
    } catch (const QUnhandledException& e) {
        // A failure thrown in a worker can arrive wrapped, so the inner exception goes through the
        // same function. The wrapper may also hold none, which leaves only the fixed text.
        if (e.exception())
            return queueFailureText(e.exception());
        return QStringLiteral("unknown failure");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

QString lastComponent(const QString& path) { return QFileInfo(path).fileName(); }

// A job that is not split gets its output path back unchanged, so callers may pass either kind.
QString splitFolderOf(const ConversionJob& job)
{
    return ConversionOutputTargets::isSplit(job.config) ? ConversionOutputTargets::normalizeSplitOutputPath(job.outputPath)
                                                        : job.outputPath;
}

// The fields are filled by position, so this order must follow the declaration of
// ConversionJobInput.
ConversionJobInput engineInput(const ConversionJob& job)
{
    return ConversionJobInput{job.id, job.config, job.duration, job.inputPath, job.outputPath};
}

} // namespace

// m_checks and m_limit read m_deps, not the parameter it was moved from. Members are initialised
// in the order of their declaration, so m_deps has to be declared before both.
ConversionQueueNotifier::ConversionQueueNotifier(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_checks(std::make_unique<ConversionOutputChecks>(m_deps.toolPath)),
      m_limit(m_deps.limit.value_or(defaultLimit()))
{
    if (m_deps.gate)
        connect(m_deps.gate.get(), &ProcessWorkAdmissionGate::changed, this, [this] {
            // A change that still leaves the gate closed starts nothing; the change that opens it
            // will.
            if (m_deps.gate->installHeld() || m_deps.gate->updateRequired())
                return;
            // The queue runs in a later turn of the event loop, not inside the gate's own signal.
            // By then the notifier may have been disposed, hence the second look.
            QPointer<ConversionQueueNotifier> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self && !self->m_disposed)
                    self->processQueue();
            });
        });
    // The promise is started before loading begins, so its future counts as unfinished until the
    // callback below. loadFromDatabase handles a failed read itself, so those who wait in loaded()
    // go on after a failure too.
    auto loading = std::make_shared<QPromise<void>>();
    m_loadFuture = loading->future();
    loading->start();
    QCoro::connect(loadFromDatabase(), this, [loading] { loading->finish(); });
}

ConversionQueueNotifier::~ConversionQueueNotifier()
{
    // The runs are stopped while the members still exist. Setting the flag afterwards tells
    // suspended coroutines, which hold their own copy of the pointer, to return without touching
    // this object.
    dispose();
    *m_alive = false;
}

// One job per ideal thread, held between 1 and 4: 2 threads give 2 jobs, 16 give 4, and a reported
// 0 still gives 1. It applies only when the dependencies name no limit.
int ConversionQueueNotifier::defaultLimit() { return std::clamp(QThread::idealThreadCount(), 1, 4); }

int ConversionQueueNotifier::activeCount() const
{
    // Counted from the list each time, so there is no separate counter to keep in step when a job
    // fails, is cancelled or is removed.
    return int(std::count_if(m_jobs.begin(), m_jobs.end(),
                             [](const ConversionJob& job) { return isActiveConversionStatus(job.status); }));
}

void ConversionQueueNotifier::detach(QCoro::Task<> task, const char* what)
{
    const QString label = QString::fromLatin1(what);
    QCoro::connect(std::move(task), this, [] {});
    Q_UNUSED(label);
}

// enqueue waits here before it appends, because loadFromDatabase assigns m_jobs as a whole and
// would wipe out a job added earlier.
QCoro::Task<> ConversionQueueNotifier::loaded()
{
    if (m_loaded)
        co_return;
    QFuture<void> loading = m_loadFuture;
    co_await loading;
}

// Returns -1 for an unknown id. The index holds only until the list is next published, so it must
// not be kept across a wait.
int ConversionQueueNotifier::indexOf(const QString& id) const
{
    for (int i = 0; i < m_jobs.size(); ++i)
        if (m_jobs[i].id == id)
            return i;
    return -1;
}

// The pointer leads into m_jobs and dies with the next publish or replace. Callers copy the job
// before they change the list, and call find again after a co_await.
const ConversionJob* ConversionQueueNotifier::find(const QString& id) const
{
    const int index = indexOf(id);
    return index < 0 ? nullptr : &m_jobs[index];
}

// The list is exchanged before the signal, so a receiver that reads the jobs at once sees the new
// state.
void ConversionQueueNotifier::publish(QList<ConversionJob> next)
{
    m_jobs = std::move(next);
    Q_EMIT changed();
}

// An id that is no longer listed is ignored, so a coroutine that finishes late cannot bring back a
// removed job. Only memory changes here; callers write the database themselves.
void ConversionQueueNotifier::replace(const ConversionJob& job)
{
    const int index = indexOf(job.id);
    if (index < 0)
        return;
    QList<ConversionJob> next = m_jobs;
    next[index] = job;
    publish(std::move(next));
}

// Safe to call for a job without a run. The run leaves the map and is disconnected before it is
// cancelled, so signals it emits while cancelling no longer reach onProgress. The estimates go as
// well, or a later try would average over old ones.
void ConversionQueueNotifier::forgetRun(const QString& id)
{
    if (const std::shared_ptr<ConversionRun> run = m_runs.take(id)) {
        run->disconnect(this);
        run->cancel();
    }
    m_etaSamples.remove(id);
}

// Needs both callbacks, and a missing notificationsEnabled counts as switched off.
void ConversionQueueNotifier::notifyIfEnabled(const QString& title, const QString& body)
{
    if (m_deps.notificationsEnabled && m_deps.notificationsEnabled() && m_deps.notify)
        m_deps.notify(title, body);
}

// Two sources can claim a target: the reservations, which cover paths whose database write is
// still under way, and the listed jobs of whatever status, finished ones included. ignoreJobId
// keeps a job from colliding with its own path, but it does not lift a reservation. Keys are
// compared, not the raw paths.
bool ConversionQueueNotifier::claimedByAnotherJob(const QString& target, const std::optional<QString>& ignoreJobId) const
{
    const QString key = ConversionOutputTargets::key(target);
    if (m_reservedOutputTargets.contains(key))
        return true;
    for (const ConversionJob& job : m_jobs)
        if ((!ignoreJobId || job.id != *ignoreJobId) && ConversionOutputTargets::key(job.outputPath) == key)
            return true;
    return false;
}

// A file on disk blocks a name even if no job knows it, and a claim blocks it before any file
// exists.
bool ConversionQueueNotifier::targetUnavailable(const QString& target, const std::optional<QString>& ignoreJobId) const
{
    return ConversionOutputTargets::exists(target) || claimedByAnotherJob(target, ignoreJobId);
}

void ConversionQueueNotifier::deleteOutputArtifact(const ConversionJob& job)
{
    // The start time is set just before dispatch, so a job without one has written nothing, and
    // whatever lies at its path belongs to someone else.
    if (!job.startedAt)
        return;
    // Another job may point at the same target, and its output must survive the cleanup of this
    // one.
    if (claimedByAnotherJob(job.outputPath, job.id)) {
        appLogger().warning(QStringLiteral("[ConversionQueue] Preserved shared output target during cleanup: ") +
                            job.outputPath);
        return;
    }
    const bool split = ConversionOutputTargets::isSplit(job.config);
    ConversionOutputTargets::deletePartialOutput(split ? splitFolderOf(job) : job.outputPath, split, job.inputPath);
}

// ---- start-up ----

QCoro::Task<> ConversionQueueNotifier::loadFromDatabase()
{
    std::shared_ptr<bool> alive = m_alive;
    QList<ConversionJob> read;
    try {
        QFuture<db::ConversionJobs> reading = db::getAllConversionJobs(*m_deps.database);
        const db::ConversionJobs rows = co_await reading;
        if (!*alive)
            co_return;
        for (const db::ConversionJob& row : rows) {
            // One unreadable row must not empty the queue: it stays in the table for a later build.
            try {
                read.append(ConversionJob::fromRow(row));
            } catch (const std::exception& e) {
                appLogger().error(QStringLiteral("[ConversionQueue] Skipped unreadable job ") + row.id,
                                  queueFailureText(std::current_exception()));
            }
        }
        // Assigned before the loop because reconcileInterruptedJob finds and replaces jobs in
        // m_jobs. The loop itself walks its own copy, which those replacements do not disturb.
        m_jobs = read;
        for (int i = 0; i < read.size(); ++i) {
            // No run exists yet, so a job stored as active was cut off when the program last
            // ended. Queued jobs are left for processQueue below, and finished ones stay as they
            // are.
            if (!isActiveConversionStatus(read[i].status))
                continue;
            ConversionOutputTargets::cleanupTempFiles(read[i].outputPath);
            QCoro::Task<> settling = reconcileInterruptedJob(read[i]);
            co_await settling;
            if (!*alive)
                co_return;
        }
    } catch (...) {
        if (!*alive)
            co_return;
        appLogger().error(QStringLiteral("[ConversionQueue] Failed to load from DB"),
                          queueFailureText(std::current_exception()));
        // Set after a failure as well, so that later calls of loaded() return at once and new jobs
        // can still be added.
        m_loaded = true;
        Q_EMIT changed();
        co_return;
    }
    m_loaded = true;
    Q_EMIT changed();
    processQueue();
}

// Settles one job that was active when the program ended. The output checks decide between two
// ends: the output is whole and only the record was missing, or the job has failed.
QCoro::Task<> ConversionQueueNotifier::reconcileInterruptedJob(ConversionJob job)
{
    std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<ConversionOutputVerdict> deciding = m_checks->reconcileInterrupted(job);
    const ConversionOutputVerdict verdict = co_await deciding;
    if (!*alive)
        co_return;
    if (verdict.completedSize) {
        const QDateTime now = QDateTime::currentDateTime();
        // The braces hold, in this order, the output size, the error text, the start time and the
        // completion time; an empty optional stands for a value this call does not supply.
        QFuture<void> writing = db::updateConversionJobProgress(*m_deps.database, job.id, QStringLiteral("completed"),
                                                                1.0, {verdict.completedSize, std::nullopt, std::nullopt, now});
        co_await writing;
        if (!*alive)
            co_return;
        // Looked up again after the write, since the job may have been removed meanwhile.
        if (const ConversionJob* current = find(job.id)) {
            ConversionJobChanges changes;
            changes.status = ConversionStatus::completed;
            changes.progress = 1.0;
            changes.outputSize = verdict.completedSize;
            changes.completedAt = now;
            changes.clearSpeed = changes.clearEta = changes.clearErrorMessage = true;
            replace(current->copyWith(changes));
        }
        appLogger().info(QStringLiteral("[ConversionQueue] Recovered completed output: ") + job.outputFilename);
        co_return;
    }
    if (verdict.deleteOutput)
        deleteOutputArtifact(job);
    // The verdict's own reason comes first; without one the job gets the stored key for an
    // interruption. Progress goes back to 0, unlike in onError, which keeps the last value.
    const QString message = verdict.failure.value_or(conversion_error_text::stored(QStringLiteral("interrupted")));
    const QDateTime now = QDateTime::currentDateTime();
    if (const ConversionJob* current = find(job.id)) {
        ConversionJobChanges changes;
        changes.status = ConversionStatus::failed;
        changes.progress = 0.0;
        changes.errorMessage = message;
        changes.completedAt = now;
        replace(current->copyWith(changes));
    }
    QFuture<void> writing = db::updateConversionJobStatus(*m_deps.database, job.id, QStringLiteral("failed"), message);
    co_await writing;
    appLogger().info(QStringLiteral("[ConversionQueue] Marked interrupted job as failed: ") + job.inputFilename);
}

// ---- queuing ----

QCoro::Task<ConversionJob> ConversionQueueNotifier::addToQueue(ConversionConfig config, QString inputPath,
                                                               std::optional<QString> presetName, AddOptions options)
{
    // The body captures its arguments by value, because the gate decides when it runs. An
    // exception from enqueue reaches the caller through the co_await below.
    std::function<QCoro::Task<ConversionJob>()> body = [this, config, inputPath, presetName,
                                                        options]() -> QCoro::Task<ConversionJob> {
        return enqueue(config, inputPath, presetName, options);
    };
    QCoro::Task<ConversionJob> admitted = m_deps.gate->runWithWorkAdmission<ConversionJob>(std::move(body));
    co_return co_await admitted;
}

QCoro::Task<ConversionJob> ConversionQueueNotifier::enqueue(ConversionConfig config, QString inputPath,
                                                            std::optional<QString> presetName, AddOptions options)
{
    std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<> loading = loaded();
    co_await loading;
    // The caller expects a job, so a closed queue can only be reported by throwing.
    if (!*alive)
        throw Exception(QStringLiteral("The conversion queue was closed"));
    const QFileInfo input(inputPath);
    // isFile is false for a missing path and for a folder, so both are refused.
    if (!input.isFile())
        throw Exception(QStringLiteral("Input file not found: ") + inputPath);
    // Refused only when the media info is at hand and shows no video. Without media info the job
    // is accepted.
    if ((config.outputFormat == OutputFormat::gif || config.outputFormat == OutputFormat::webp) && options.mediaInfo &&
        !options.mediaInfo->hasVideo)
        throw Exception(QStringLiteral("Cannot create ") + outputFormatName(config.outputFormat).toUpper() +
                        QStringLiteral(" from audio-only file"));
    const bool split = ConversionOutputTargets::isSplit(config);
    QString target = ConversionOutputTargets::candidate(inputPath, config, options.customName, options.outputDir,
                                                        options.suffix);
    ConversionOutputTargets::ensureWritableFolder(QFileInfo(target).absolutePath());
    // A new job is not in the list yet, so there is no id to leave out of the comparison.
    const ConversionOutputTargets::Available available = [this](const QString& candidate) {
        return !targetUnavailable(candidate, std::nullopt);
    };
    target = ConversionOutputTargets::firstAvailable(target, split, available);
    const QString key = ConversionOutputTargets::key(target);
    // From the name check to this line nothing waits, so no other add can slip in between. While
    // the insert below is pending the job is not in m_jobs, and the reservation alone keeps a
    // second add of the same input from choosing the same path.
    m_reservedOutputTargets.insert(key);

    ConversionJob job;
    job.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    job.inputPath = inputPath;
    job.outputPath = target;
    job.inputFilename = lastComponent(inputPath);
    job.outputFilename = lastComponent(target);
    job.inputSize = input.size();
    if (options.mediaInfo)
        job.duration = options.mediaInfo->duration;
    job.presetName = presetName;
    job.config = config;
    job.createdAt = QDateTime::currentDateTime();
    // The row is written before the job appears in the list, so a job that could not be stored is
    // never shown. The reservation is given back and the caller gets the exception.
    try {
        QFuture<void> inserting = db::insertConversionJob(*m_deps.database, job.toInsert());
        co_await inserting;
    } catch (...) {
        if (*alive)
            m_reservedOutputTargets.remove(key);
        throw;
    }
    if (!*alive)
        throw Exception(QStringLiteral("The conversion queue was closed"));
    // The list is copied only now, since it may have changed during the insert.
    QList<ConversionJob> next = m_jobs;
    next.append(job);
    publish(std::move(next));
    // Released after publishing: the listed job claims the path itself by then, so there is no
    // moment at which it looks free.
    m_reservedOutputTargets.remove(key);
    appLogger().info(QStringLiteral("[ConversionQueue] Added job %1: %2 -> %3")
                         .arg(job.id, job.inputFilename, job.outputFilename));
    processQueue();
    // This copy was taken before scheduling; the listed job may already be probing or have failed.
    co_return job;
}

// ---- scheduling and starting ----

void ConversionQueueNotifier::processQueue()
{
    if (m_disposed || (m_deps.gate && (m_deps.gate->installHeld() || m_deps.gate->updateRequired())))
        return;
    // Each pass relies on startConversion changing the status before it returns. With a limit of
    // 2, one active job and three queued ones, the first queued job becomes active, the count
    // reaches 2 and the loop ends.
    while (activeCount() < m_limit) {
        const auto next = std::find_if(m_jobs.begin(), m_jobs.end(),
                                       [](const ConversionJob& job) { return job.status == ConversionStatus::queued; });
        if (next == m_jobs.end())
            return;
        // The id is copied because startConversion publishes a new list, which makes the iterator
        // invalid.
        const QString id = next->id;
        startConversion(id);
        if (const ConversionJob* job = find(id); job && job->status == ConversionStatus::queued)
            return; // never loop on a job that could not leave the queue
    }
}

void ConversionQueueNotifier::startConversion(const QString& id)
{
    const ConversionJob* found = find(id);
    if (!found || found->status != ConversionStatus::queued)
        return;
    // A copy, as the pointer would not survive the replacement of the list below.
    const ConversionJob job = *found;
    if (!QFileInfo(job.inputPath).isFile()) {
        // Marked failed before anything waits, so the scheduler's loop moves on.
        ConversionJobChanges changes;
        changes.status = ConversionStatus::failed;
        changes.errorMessage =
            conversion_error_text::stored(QStringLiteral("inputGone"), {{QStringLiteral("name"), job.inputFilename}});
        changes.completedAt = QDateTime::currentDateTime();
        ConversionJob failed = job.copyWith(changes);
        QList<ConversionJob> next = m_jobs;
        next[indexOf(id)] = failed;
        publish(std::move(next));
        // onError does the rest: log, database, cleanup and notification. It turns away only
        // missing and cancelled jobs, so the failed status set above does not stop it.
        detach(onError(id, *changes.errorMessage), "fail");
        return;
    }
    ConversionJobChanges changes;
    // Probing takes the slot at once. The scheduler sees the job as active, and a second call for
    // the same id returns at the top.
    changes.status = ConversionStatus::probing;
    changes.progress = 0.0;
    // Clears what an earlier try may have left on the job.
    changes.clearSpeed = changes.clearEta = changes.clearErrorMessage = changes.clearCompletedAt = true;
    replace(job.copyWith(changes));
    db::updateConversionJobStatus(*m_deps.database, id, QStringLiteral("probing"));
    detach(verifyBinaryAndStart(id), "start");
}

// Jobs that find the tool missing at the same time share one repair. The first creates the future
// and the others wait on it, so four probing jobs cause one call of repairTool, not four.
QCoro::Task<bool> ConversionQueueNotifier::repairFfmpeg()
{
    if (!m_repairFuture) {
        auto promise = std::make_shared<QPromise<bool>>();
        m_repairFuture = promise->future();
        promise->start();
        std::shared_ptr<bool> alive = m_alive;
        // The tool function is a parameter and not a capture: a coroutine keeps its parameters in
        // its own frame, whereas captures live in the lambda object, which is gone when this block
        // ends while the repair still runs.
        const auto repair = [](std::function<QCoro::Task<bool>(BinaryType)> repairTool) -> QCoro::Task<bool> {
            try {
                QCoro::Task<bool> repairing = repairTool(BinaryType::ffmpeg);
                co_return co_await repairing;
            } catch (...) {
                appLogger().error(QStringLiteral("[ConversionQueue] FFmpeg repair failed"),
                                  queueFailureText(std::current_exception()));
            }
            co_return false;
        };
        QCoro::connect(repair(m_deps.repairTool), this, [this, promise](bool repaired) {
            // Forgotten before the result is handed out, so a failed repair is not remembered and
            // a later job or retry starts a new one.
            m_repairFuture.reset();
            promise->addResult(repaired);
            promise->finish();
        });
    }
    // A copy of the future, because m_repairFuture is emptied when the repair ends.
    QFuture<bool> pending = *m_repairFuture;
    co_return co_await pending;
}

QCoro::Task<> ConversionQueueNotifier::verifyBinaryAndStart(QString id)
{
    std::shared_ptr<bool> alive = m_alive;
    // Asked after the waits below: the job may have been cancelled or removed in the meantime, and
    // must then neither start nor be marked failed.
    const auto stillProbing = [this, &id] {
        const ConversionJob* job = find(id);
        return job && job->status == ConversionStatus::probing;
    };
    // A catch block may not contain co_await, so the text is carried out of it and onError is
    // awaited after the try.
    std::optional<QString> startFailure;
    try {
        QCoro::Task<std::optional<QString>> asking = m_deps.toolPath(BinaryType::ffmpeg);
        std::optional<QString> ffmpeg = co_await asking;
        if (!*alive)
            co_return;
        // A missing answer and a path whose file has gone are treated alike; both lead to a
        // repair.
        if (!ffmpeg || !QFileInfo::exists(*ffmpeg)) {
            QCoro::Task<bool> repairing = repairFfmpeg();
            const bool repaired = co_await repairing;
            if (!*alive || !stillProbing())
                co_return;
            if (repaired) {
                // The repair reports only success or failure, so the path has to be asked for
                // again.
                QCoro::Task<std::optional<QString>> again = m_deps.toolPath(BinaryType::ffmpeg);
                ffmpeg = co_await again;
                if (!*alive)
                    co_return;
            }
            if (!ffmpeg || !QFileInfo::exists(*ffmpeg)) {
                QCoro::Task<> failing = onError(
                    id, QStringLiteral("FFmpeg is unavailable and automatic repair failed. Retry the conversion to try again."));
                co_await failing;
                co_return;
            }
        }
        QCoro::Task<std::optional<ConversionJob>> confirming = prepareOutputTargetForStart(id);
        const std::optional<ConversionJob> confirmed = co_await confirming;
        if (!*alive || !confirmed || !stillProbing())
            co_return;
        const QDateTime now = QDateTime::currentDateTime();
        ConversionJobChanges changes;
        changes.status = ConversionStatus::converting;
        // From here on deleteOutputArtifact may remove the output of this job, so the time must be
        // set before dispatch lets anything write.
        changes.startedAt = now;
        const ConversionJob converting = find(id)->copyWith(changes);
        replace(converting);
        db::updateConversionJobProgress(*m_deps.database, id, QStringLiteral("converting"), 0.0,
                                        {std::nullopt, std::nullopt, now, std::nullopt});
        appLogger().info(QStringLiteral("[ConversionQueue] Starting conversion for ") + converting.inputFilename);
        dispatch(converting);
    } catch (...) {
        startFailure = queueFailureText(std::current_exception());
    }
    // A start check that throws must not leave the job holding a slot as probing.
    if (!startFailure || !*alive || !stillProbing())
        co_return;
    QCoro::Task<> failing = onError(id, *startFailure);
    co_await failing;
}

// Makes sure, right before the start, that the output path is still free, since files and other
// jobs may have come up while the job was queued. Returns the job with its final path, or nothing
// when it must not start; on an error it has already been marked failed.
QCoro::Task<std::optional<ConversionJob>> ConversionQueueNotifier::prepareOutputTargetForStart(QString id)
{
    std::shared_ptr<bool> alive = m_alive;
    const ConversionJob* found = find(id);
    if (!found || found->status != ConversionStatus::probing)
        co_return std::nullopt;
    const bool split = ConversionOutputTargets::isSplit(found->config);
    // For a split job the normalised path can differ from the stored one; it is then recorded
    // below like any other new target.
    const QString base = split ? ConversionOutputTargets::normalizeSplitOutputPath(found->outputPath) : found->outputPath;
    const ConversionOutputTargets::Available available = [this, id](const QString& candidate) {
        return !targetUnavailable(candidate, id);
    };
    QString candidate = base;
    QString key;
    try {
        for (;;) {
            if (targetUnavailable(candidate, id))
                candidate = ConversionOutputTargets::nextAvailable(base, split, available);
            const ConversionJob* current = find(id);
            if (!current)
                co_return std::nullopt;
            // The stored path is still good, so nothing needs to be reserved or written.
            if (candidate == current->outputPath)
                co_return *current;
            key = ConversionOutputTargets::key(candidate);
            if (m_reservedOutputTargets.contains(key))
                continue;
            // Holds the new path during the database write, while the listed job still names the
            // old one.
            m_reservedOutputTargets.insert(key);
            QFuture<void> recording = db::updateConversionJobOutputTarget(*m_deps.database, id, lastComponent(candidate),
                                                                          candidate);
            co_await recording;
            if (!*alive)
                co_return std::nullopt;
            // A file may have appeared at the path during the write. The reservation is dropped
            // and the loop starts over; the candidate now counts as taken, so another name is
            // looked for.
            if (ConversionOutputTargets::exists(candidate)) {
                m_reservedOutputTargets.remove(key);
                // An empty key tells the catch block that there is no reservation to give back.
                key.clear();
                continue;
            }
            break;
        }
        const ConversionJob* current = find(id);
        if (!current) {
            m_reservedOutputTargets.remove(key);
            co_return std::nullopt;
        }
        ConversionJobChanges changes;
        changes.outputPath = candidate;
        changes.outputFilename = lastComponent(candidate);
        const ConversionJob moved = current->copyWith(changes);
        // As in enqueue, the listed job takes over the claim before the reservation is released.
        replace(moved);
        m_reservedOutputTargets.remove(key);
        // Cancelled during the write: the job keeps its new path but does not start.
        if (moved.status != ConversionStatus::probing)
            co_return std::nullopt;
        co_return moved;
    } catch (...) {
        if (!*alive)
            co_return std::nullopt;
        appLogger().error(QStringLiteral("[ConversionQueue] Could not persist output target for ") + id,
                          queueFailureText(std::current_exception()));
        if (!key.isEmpty())
            m_reservedOutputTargets.remove(key);
    }
    // Reached only after an exception. A job that was cancelled or removed meanwhile is left
    // alone.
    const ConversionJob* current = find(id);
    if (current && current->status == ConversionStatus::probing) {
        QCoro::Task<> failing = onError(id, conversion_error_text::stored(QStringLiteral("noSafeName")));
        co_await failing;
    }
    co_return std::nullopt;
}

// Picks the engine call from the job's config, connects the run and starts it. The branches are
// tried in order and the first match wins, so a config with both a split interval and stabilising
// is only split.
void ConversionQueueNotifier::dispatch(const ConversionJob& job)
{
    const ConversionConfig& c = job.config;
    // Extractions have no ConversionRun and report no progress; runExtraction awaits their result
    // itself.
    if (c.extractThumbnail || c.extractSubtitles) {
        detach(runExtraction(job), "extract");
        return;
    }
    std::shared_ptr<ConversionRun> run;
    const ConversionJobInput input = engineInput(job);
    // The job's own input comes first: a.mp4 with b.mp4 and c.mp4 as concatFiles gives a, b, c.
    QStringList inputs{job.inputPath};
    if (c.concatFiles)
        inputs += *c.concatFiles;
    if (c.splitInterval)
        run = m_deps.repository->splitVideo(job.duration, job.inputPath, c.splitInterval.value_or(60), job.id,
                                            splitFolderOf(job), c.splitAsFrames, c.framesImageExt);
    else if (c.subtitleTracks)
        run = m_deps.repository->muxSubtitleTracks(c, job.duration, job.inputPath, job.id, job.outputPath);
    else if (c.deepFilterPath)
        run = m_deps.repository->denoiseWithDeepFilter(input);
    else if (c.isConcat() && c.concatWithTransition)
        run = m_deps.repository->concatWithTransitions(c, inputs, job.id, job.outputPath,
                                                       c.transitionDuration.value_or(1.0));
    else if (c.isConcat())
        run = m_deps.repository->concatFiles(c, inputs, job.id, job.outputPath, job.duration);
    else if (c.stabilize)
        run = m_deps.repository->stabilizeFile(input);
    else
        run = m_deps.repository->convertFile(input);

    // Removes a run and the estimates still held under this id, so that the insert below does not
    // drop a run that is connected and working.
    forgetRun(job.id);
    const QString id = job.id;
    m_runs.insert(id, run);
    // Queued, so onProgress runs from the event loop and not inside the run's own emit. That
    // matters because it can end in forgetRun, which gives up the map's hold on the run. Both
    // signals share one handler, which tells them apart by the event's fields.
    connect(run.get(), &ConversionRun::progress, this, [this, id](const ConversionProgress& e) { onProgress(id, e); },
            Qt::QueuedConnection);
    connect(run.get(), &ConversionRun::finished, this, [this, id](const ConversionProgress& e) { onProgress(id, e); },
            Qt::QueuedConnection);
    // Started last, so no early event is missed.
    run->start();
}

QCoro::Task<> ConversionQueueNotifier::runExtraction(ConversionJob job)
{
    std::shared_ptr<bool> alive = m_alive;
    const bool thumbnail = job.config.extractThumbnail;
    // A result that arrives after a cancel or removal is dropped, whether it is a file or a
    // failure.
    const auto ignored = [this, &job] {
        const ConversionJob* current = find(job.id);
        return !current || current->status == ConversionStatus::cancelled;
    };
    // Keeps two kinds of failure apart: an exception brings its own text, while an empty result
    // without one gets a message that depends on the kind of extraction.
    std::optional<QString> written;
    std::optional<QString> thrown;
    try {
        if (thumbnail) {
            QCoro::Task<std::optional<QString>> extracting = m_deps.repository->extractThumbnail(
                job.inputPath, job.id, job.outputPath, job.config.thumbnailTimestamp.value_or(0.0));
            written = co_await extracting;
        } else {
            QCoro::Task<std::optional<QString>> extracting = m_deps.repository->extractSubtitles(
                job.inputPath, job.id, job.outputPath, job.config.subtitleTrackIndex.value_or(0));
            written = co_await extracting;
        }
    } catch (...) {
        thrown = queueFailureText(std::current_exception());
    }
    if (thrown) {
        if (!*alive || ignored())
            co_return;
        QCoro::Task<> failing = onError(job.id, *thrown);
        co_await failing;
        co_return;
    }
    if (!*alive || ignored())
        co_return;
    if (!written) {
        QCoro::Task<> failing = onError(job.id, conversion_error_text::stored(thumbnail ? QStringLiteral("thumbnailFailed")
                                                                                        : QStringLiteral("noSubtitles")));
        co_await failing;
        co_return;
    }
    // Sent on as a completed event, so an extracted file goes through the same checks as the
    // output of a run.
    onProgress(job.id, ConversionProgress::completed(QFileInfo(*written).size()));
}

// Evens out the time left by averaging up to the last 8 estimates in whole seconds. With fewer
// than 3 the estimate passes unchanged. Samples of 10, 20 and 32 seconds give 62 / 3 = 20.67,
// rounded to 21. No estimate gives none back and leaves the samples as they are.
std::optional<std::chrono::milliseconds> ConversionQueueNotifier::smoothEta(const QString& id,
                                                                            std::optional<std::chrono::milliseconds> eta)
{
    if (!eta)
        return std::nullopt;
    QList<qint64>& samples = m_etaSamples[id];
    samples.append(std::chrono::duration_cast<std::chrono::seconds>(*eta).count());
    while (samples.size() > 8)
        samples.removeFirst();
    if (samples.size() < 3)
        return eta;
    double sum = 0;
    for (qint64 s : samples)
        sum += double(s);
    return std::chrono::seconds(qint64(std::llround(sum / double(samples.size()))));
}

void ConversionQueueNotifier::onProgress(const QString& id, const ConversionProgress& event)
{
    const ConversionJob* found = find(id);
    // Events are delivered late, so one may still arrive for a job that was cancelled or removed.
    if (!found || found->status == ConversionStatus::cancelled)
        return;
    const ConversionJob job = *found;
    // An error is looked at before completion, so an event that carries both counts as a failure.
    if (event.error) {
        detach(onError(id, *event.error), "fail");
        return;
    }
    if (event.isCompleted) {
        detach(verifyAndComplete(job, event.outputSize), "verify");
        return;
    }
    ConversionJobChanges changes;
    changes.progress = event.progress;
    changes.speed = event.speed;
    changes.eta = smoothEta(id, event.eta);
    changes.outputSize = event.outputSize;
    replace(job.copyWith(changes));
    // The list follows each event, but the database is written only when progress reaches a new
    // step of one twentieth. From 0.12 (2.4, rounds to 2) to 0.13 (2.6, rounds to 3) it is
    // written; from 0.13 to 0.14 it is not.
    if (std::lround(event.progress * 20) > std::lround(job.progress * 20))
        db::updateConversionJobProgress(*m_deps.database, id, QStringLiteral("converting"), event.progress);
}

QString ConversionQueueNotifier::sanitizeError(const QString& raw)
{
    // The queue's own failures are keys already; a file name inside one is no tool's words.
    if (conversion_error_text::isStored(raw))
        return raw;
    // The order of the checks decides: a message that fits several gets the first text, so one
    // with both "permission denied" and "invalid argument" is shown as a permission problem.
    if (ConversionDiskFull::matches(raw))
        return ConversionDiskFull::message();
    const QString m = raw.toLower();
    if (m.contains(QLatin1String("permission denied")))
        return QStringLiteral("Permission denied — check that the output folder is writable");
    if (m.contains(QLatin1String("no such file")))
        return QStringLiteral("Input file not found — it may have been moved or deleted");
    if (m.contains(QLatin1String("invalid data found")) || m.contains(QLatin1String("invalid argument")))
        return QStringLiteral("Invalid data — the input file may be corrupt. Try re-downloading it");
    // "encoder" alone is not enough, as tools mention it in other messages too; "not found" must
    // appear as well.
    if (m.contains(QLatin1String("codec not found")) ||
        (m.contains(QLatin1String("encoder")) && m.contains(QLatin1String("not found"))))
        return QStringLiteral("Codec not available — try a different output format or codec in Advanced settings");
    if (m.contains(QLatin1String("already exists")) && m.contains(QLatin1String("overwrite")))
        return QStringLiteral("Output file already exists");
    if (m.contains(QLatin1String("out of memory")) || m.contains(QLatin1String("cannot allocate")))
        return QStringLiteral("Out of memory — try a lower resolution or close other applications");
    if (m.contains(QLatin1String("broken pipe")) || m.contains(QLatin1String("killed")))
        return QStringLiteral("Process was terminated — conversion may have used too much memory");
    // Text that matches nothing is shown as it is up to 200 characters; longer text is cut to 200
    // with three dots added.
    return raw.size() <= 200 ? raw : raw.left(200) + QStringLiteral("...");
}

// The common end of failed jobs: it logs the details, marks the job failed in memory and database,
// drops the run, clears leftovers and lets the next job start. A cancelled job stays cancelled.
QCoro::Task<> ConversionQueueNotifier::onError(QString id, QString message)
{
    std::shared_ptr<bool> alive = m_alive;
    const ConversionJob* found = find(id);
    if (!found || found->status == ConversionStatus::cancelled)
        co_return;
    // Copied because replace below makes the pointer invalid, while the cleanup still needs the
    // job's paths and start time.
    const ConversionJob before = *found;
    QStringList lines;
    if (const std::optional<QString> log = m_deps.repository->getJobLog(id))
        for (const QString& line : log->split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                lines << line;
    // Keeps the end of the log: of 30 non-blank lines, the first 18 are dropped and the last 12
    // stay.
    if (lines.size() > 12)
        lines = lines.mid(lines.size() - 12);
    appLogger().error(QStringLiteral("[ConversionQueue] Failed: ") + before.inputFilename + QStringLiteral(" → ") +
                      before.outputFilename + QStringLiteral("\n  error: ") + message + QStringLiteral("\n  ffmpeg: ") +
                      (lines.isEmpty() ? QStringLiteral("(no output captured)")
                                       : lines.join(QStringLiteral("\n") + QString(10, QLatin1Char(' ')))));
    // The log gets the raw message; the job and the database get the readable one.
    const QString readable = sanitizeError(message);
    const QDateTime now = QDateTime::currentDateTime();
    ConversionJobChanges changes;
    changes.status = ConversionStatus::failed;
    changes.errorMessage = readable;
    changes.completedAt = now;
    replace(before.copyWith(changes));
    db::updateConversionJobProgress(*m_deps.database, id, QStringLiteral("failed"), before.progress,
                                    {std::nullopt, readable, std::nullopt, now});
    // The run is cancelled before its output is deleted, so the deletion does not come while it is
    // still being told to write.
    forgetRun(id);
    deleteOutputArtifact(before);
    ConversionOutputTargets::cleanupTempFiles(before.outputPath);
    // The short line closes the failure once its leftovers are gone, so a log read from its end
    // shows which input failed and why without the ffmpeg lines above.
    appLogger().error(QStringLiteral("[ConversionQueue] Failed: ") + before.inputFilename + QStringLiteral(" - ") + message);
    notifyIfEnabled(before.inputFilename, QStringLiteral("❌ Conversion Failed"));
    processQueue();
    co_return;
}

// ---- completion ----

QCoro::Task<> ConversionQueueNotifier::verifyAndComplete(ConversionJob job, std::optional<qint64> reportedSize)
{
    std::shared_ptr<bool> alive = m_alive;
    const ConversionJob* found = find(job.id);
    if (!found || found->status == ConversionStatus::cancelled)
        co_return;
    // Only the checks see the folder of a split job; the job that is passed on keeps its stored
    // path.
    ConversionJob checked = job;
    if (ConversionOutputTargets::isSplit(job.config))
        checked.outputPath = splitFolderOf(job);
    QCoro::Task<ConversionOutputVerdict> verifying = m_checks->verify(checked, reportedSize);
    const ConversionOutputVerdict verdict = co_await verifying;
    if (!*alive)
        co_return;
    if (verdict.failure) {
        const ConversionJob* current = find(job.id);
        // The cleanup in onError skips a job without a start time, so a rejected single file of
        // such a job is removed here.
        if (verdict.deleteOutput && current && !current->startedAt && !ConversionOutputTargets::isSplit(job.config))
            QFile::remove(job.outputPath);
        QCoro::Task<> failing = onError(job.id, *verdict.failure);
        co_await failing;
        co_return;
    }
    QCoro::Task<> completing = markCompleted(job, verdict.completedSize.value_or(0));
    co_await completing;
}

// A list given in the dependencies replaces the built one. Otherwise the tool's name is taken in
// every language, so the result does not depend on the language in use now.
QStringList ConversionQueueNotifier::compressNames() const
{
    if (!m_deps.compressNames.isEmpty())
        return m_deps.compressNames;
    QStringList names = textsInEveryLanguage(QStringLiteral("converter.") + studioTool(StudioToolId::compress).nameKey());
    names.append(QStringLiteral("compress"));
    return names;
}

// Returns true when the job has been settled here as failed, because compressing brought no gain;
// markCompleted must then do nothing more. The output is deleted, the slot freed and the queue
// moved on before returning.
QCoro::Task<bool> ConversionQueueNotifier::isPointlessCompression(ConversionJob job, qint64 size)
{
    std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> message = ConversionOutputChecks::pointlessCompression(job, size, compressNames());
    if (!message)
        co_return false;
    // The check itself logged the sizes.
    deleteOutputArtifact(job);
    if (const ConversionJob* current = find(job.id)) {
        ConversionJobChanges changes;
        changes.status = ConversionStatus::failed;
        changes.progress = 0.0;
        changes.errorMessage = *message;
        changes.completedAt = QDateTime::currentDateTime();
        changes.clearSpeed = changes.clearEta = true;
        replace(current->copyWith(changes));
    }
    QFuture<void> writing = db::updateConversionJobStatus(*m_deps.database, job.id, QStringLiteral("failed"), *message);
    co_await writing;
    // Still true with the notifier gone, since the failure is recorded and the caller stops either
    // way.
    if (!*alive)
        co_return true;
    forgetRun(job.id);
    processQueue();
    co_return true;
}

QCoro::Task<> ConversionQueueNotifier::markCompleted(ConversionJob job, qint64 size)
{
    std::shared_ptr<bool> alive = m_alive;
    if (!find(job.id))
        co_return;
    // Judged before anything is recorded, so a discarded output is never shown as completed.
    QCoro::Task<bool> judging = isPointlessCompression(job, size);
    const bool discarded = co_await judging;
    if (!*alive || discarded)
        co_return;
    const QDateTime now = QDateTime::currentDateTime();
    ConversionJobChanges changes;
    changes.status = ConversionStatus::completed;
    changes.progress = 1.0;
    changes.outputSize = size;
    changes.completedAt = now;
    changes.clearSpeed = changes.clearEta = true;
    try {
        // The database is written before the list changes, so the views show a completion only
        // once it is saved.
        QFuture<void> writing = db::updateConversionJobProgress(*m_deps.database, job.id, QStringLiteral("completed"),
                                                                1.0, {size, std::nullopt, std::nullopt, now});
        co_await writing;
    } catch (...) {
        if (!*alive)
            co_return;
        appLogger().error(QStringLiteral("[ConversionQueue] Output finished but completion could not be saved: ") +
                              job.outputFilename,
                          queueFailureText(std::current_exception()));
        // The job is shown as failed because its completion was not recorded. The finished output
        // stays on disk; only temporary files are cleaned up.
        if (const ConversionJob* current = find(job.id)) {
            ConversionJobChanges failed;
            failed.status = ConversionStatus::failed;
            failed.errorMessage = conversion_error_text::stored(QStringLiteral("completionNotSaved"));
            failed.completedAt = QDateTime::currentDateTime();
            failed.clearSpeed = failed.clearEta = true;
            replace(current->copyWith(failed));
        }
        forgetRun(job.id);
        ConversionOutputTargets::cleanupTempFiles(job.outputPath);
        processQueue();
        co_return;
    }
    if (!*alive)
        co_return;
    const ConversionJob* current = find(job.id);
    if (!current)
        co_return;
    if (current->status == ConversionStatus::cancelled || current->status == ConversionStatus::failed) {
        // A cancel or failure that arrived during the write wins over the completion.
        QFuture<void> back = db::updateConversionJobStatus(*m_deps.database, job.id,
                                                           conversionStatusName(current->status), current->errorMessage);
        co_await back;
        co_return;
    }
    // Guards against a job that was queued again by a retry during the write, or that an earlier
    // event has already completed.
    if (!isActiveConversionStatus(current->status))
        co_return;
    // Built from the listed job and not from the parameter, so changes made during the waits are
    // kept.
    const ConversionJob completed = current->copyWith(changes);
    replace(completed);
    forgetRun(job.id);
    ConversionOutputTargets::cleanupTempFiles(completed.outputPath);
    appLogger().info(QStringLiteral("[ConversionQueue] Completed: %1 (%2 bytes)").arg(completed.outputFilename).arg(size));
    notifyIfEnabled(completed.outputFilename, QStringLiteral("✅ Conversion Complete"));
    processQueue();
}

// ---- requests of the job views ----

QCoro::Task<> ConversionQueueNotifier::cancelJob(QString id)
{
    std::shared_ptr<bool> alive = m_alive;
    const ConversionJob* found = find(id);
    // A finished job has nothing to stop, and its output is the user's now.
    if (!found || !(found->status == ConversionStatus::queued || isActiveConversionStatus(found->status)))
        co_return;
    const ConversionJob before = *found;
    m_deps.repository->cancelConversion(id);
    forgetRun(id);
    ConversionJobChanges changes;
    changes.status = ConversionStatus::cancelled;
    // Marked before the first wait, so that events and failures still on their way find the job
    // cancelled and are ignored.
    replace(before.copyWith(changes));
    QFuture<void> writing = db::updateConversionJobStatus(*m_deps.database, id, QStringLiteral("cancelled"));
    co_await writing;
    if (!*alive)
        co_return;
    // Uses the copy from before the cancel. A queued job has no start time, so nothing at its path
    // is touched.
    deleteOutputArtifact(before);
    appLogger().info(QStringLiteral("[ConversionQueue] Cancelled job ") + id);
    processQueue();
}

QCoro::Task<> ConversionQueueNotifier::retryJob(QString id)
{
    // The admission is asked for with a result type, so the body returns a 0 that nobody reads.
    std::function<QCoro::Task<int>()> body = [this, id]() -> QCoro::Task<int> {
        QCoro::Task<> retrying = retry(id);
        co_await retrying;
        co_return 0;
    };
    QCoro::Task<int> admitted = m_deps.gate->runWithWorkAdmission<int>(std::move(body));
    co_await admitted;
}

QCoro::Task<> ConversionQueueNotifier::retry(QString id)
{
    std::shared_ptr<bool> alive = m_alive;
    const ConversionJob* found = find(id);
    // Only failed and cancelled jobs can be retried; for others the call does nothing, so an
    // active job is not started twice and a finished output is not deleted.
    if (!found || !(found->status == ConversionStatus::failed || found->status == ConversionStatus::cancelled))
        co_return;
    const ConversionJob job = *found;
    if (QFileInfo(job.inputPath).isFile()) {
        // Must come before the start time is cleared below, because deleteOutputArtifact does
        // nothing for a job without one.
        deleteOutputArtifact(job);
        appLogger().debug(QStringLiteral("[ConversionQueue] Cleaned partial output before retry: ") + job.outputPath);
        ConversionJobChanges changes;
        changes.status = ConversionStatus::queued;
        changes.progress = 0.0;
        changes.clearSpeed = changes.clearEta = changes.clearErrorMessage = changes.clearStartedAt =
            changes.clearCompletedAt = true;
        // The job keeps its id, its place in the list and its output path; whether that path is
        // still free is checked when it starts.
        replace(job.copyWith(changes));
        QFuture<void> writing = db::updateConversionJobStatus(*m_deps.database, id, QStringLiteral("queued"));
        co_await writing;
        if (*alive)
            processQueue();
        co_return;
    }
    appLogger().warning(QStringLiteral("[ConversionQueue] Retry refused — input missing: ") + job.inputPath);
    const QString key = conversion_error_text::stored(QStringLiteral("inputMissing"));
    // A cancelled job also becomes failed here, so that the reason for the refusal can be shown
    // with it.
    ConversionJobChanges changes;
    changes.status = ConversionStatus::failed;
    changes.errorMessage = key;
    changes.clearSpeed = changes.clearEta = true;
    replace(job.copyWith(changes));
    QFuture<void> writing = db::updateConversionJobStatus(*m_deps.database, id, QStringLiteral("failed"), key);
    co_await writing;
}

// Takes the job out of the list at once and then out of the table. The output file stays on disk;
// deleteJobFile is the call that removes it. An id that is not listed is still deleted from the
// table.
QCoro::Task<> ConversionQueueNotifier::removeJob(QString id)
{
    std::shared_ptr<bool> alive = m_alive;
    forgetRun(id);
    m_deps.repository->clearJobLog(id);
    const int index = indexOf(id);
    if (index >= 0) {
        QList<ConversionJob> next = m_jobs;
        next.removeAt(index);
        publish(std::move(next));
    }
    QFuture<qint64> deleting = db::deleteConversionJob(*m_deps.database, id);
    co_await deleting;
    if (!*alive)
        co_return;
    appLogger().debug(QStringLiteral("[ConversionQueue] Removed job ") + id);
    // The removed job may have been an active one, in which case a slot is free now.
    processQueue();
}

QCoro::Task<> ConversionQueueNotifier::removeJobs(QStringList ids)
{
    for (const QString& id : ids) {
        QCoro::Task<> removing = removeJob(id);
        co_await removing;
    }
}

QCoro::Task<> ConversionQueueNotifier::deleteJobFile(QString id)
{
    // Has to run before removeJob, which takes away the job that holds the path. Only a plain file
    // is deleted, so the folder of a split job stays. If the file cannot be removed, this is
    // logged and the job still leaves the list.
    if (const ConversionJob* job = find(id); job && QFileInfo(job->outputPath).isFile())
        if (!QFile::remove(job->outputPath))
            appLogger().warning(QStringLiteral("[ConversionQueue] Could not delete file %1: %2")
                                    .arg(job->outputPath, QStringLiteral("removal refused")));
    QCoro::Task<> removing = removeJob(id);
    co_await removing;
}

QCoro::Task<> ConversionQueueNotifier::deleteJobsFiles(QStringList ids)
{
    for (const QString& id : ids) {
        QCoro::Task<> deleting = deleteJobFile(id);
        co_await deleting;
    }
}

// Throws for an unknown id, so callers must be ready for that. Without a reveal callback nothing
// happens.
void ConversionQueueNotifier::revealOutputFile(const QString& id)
{
    const ConversionJob* job = find(id);
    if (!job)
        throw Exception(QStringLiteral("Job not found"));
    if (m_deps.reveal)
        m_deps.reveal(job->outputPath);
}

// May be called early and again from the destructor; the second call does nothing. The jobs keep
// their statuses, so those still active in the table are settled by reconcileInterruptedJob at the
// next start.
void ConversionQueueNotifier::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_deps.gate)
        disconnect(m_deps.gate.get(), nullptr, this, nullptr);
    // The ids are copied first, because forgetRun takes entries out of m_runs.
    const QStringList ids = m_runs.keys();
    for (const QString& id : ids)
        forgetRun(id);
}

} // namespace tarvo

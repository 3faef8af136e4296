/*
 * Watches the system clipboard over platform channels and turns changes into signals: textCopied
 * for non-blank text, and urlCopied when it yields a media link not seen recently.
 * NativeClipboardSource talks to the platform side, while ClipboardMonitorService starts it for
 * the first consumer and stops it after the last. Acquiring, releasing and disposing pass through
 * serialize(), which runs them one after another in call order. The service may be destroyed while
 * a step is suspended, so the queued steps hold it through a QPointer.
 */
#include "features/floating_capture/data/clipboard_monitor_service.h"

#include "core/errors/general_errors.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/platform/platform_channels.h"
#include "core/platform/platform_exception.h"
#include "core/utils/validators.h"
#include "features/floating_capture/domain/url_pattern_service.h"

#include <QPointer>
#include <QPromise>

namespace tarvo {

namespace {

const QString kClipboardMethods = QStringLiteral("tarvo.clipboard_monitor/methods");
const QString kClipboardEvents = QStringLiteral("tarvo.clipboard_monitor/events");

MethodChannel clipboardMethods() { return MethodChannel(kClipboardMethods); }

} // namespace

NativeClipboardSource::~NativeClipboardSource() { QObject::disconnect(m_events); }

QCoro::Task<> NativeClipboardSource::start(std::chrono::milliseconds interval)
{
    if (m_started)
        co_return;
    // Set before the first suspension, so a second call made while the start is still pending
    // returns at once.
    m_started = true;
    QPointer<NativeClipboardSource> self(this);
    // Listening begins before the native start call, so a change reported right after it is not
    // missed. Blank text and values that are not strings are dropped; the rest is passed on
    // untrimmed.
    m_events = EventChannel(kClipboardEvents).listen(this, [self](const QVariant& value) {
        if (self && value.typeId() == QMetaType::QString && !value.toString().trimmed().isEmpty())
            Q_EMIT self->changed(value.toString());
    });
    try {
        QCoro::Task<QVariant> call =
            clipboardMethods().invokeMethod(QStringLiteral("start"), QVariantMap{{QStringLiteral("intervalMs"), qint64(interval.count())}});
        // A runner that cannot watch answers the error "CLIPBOARD_START_FAILED".
        co_await call;
    } catch (const PlatformException&) {
        // The object may have gone during the await, so its members are reset only if it still
        // exists. The error is logged and passed on either way.
        if (self) {
            m_started = false;
            QObject::disconnect(m_events);
        }
        appLogger().error(QStringLiteral("[NativeClipboard] start() failed"));
        throw;
    }
    appLogger().info(QStringLiteral("[NativeClipboard] started, interval=") + QString::number(interval.count())
                     + QStringLiteral("ms"));
}

QCoro::Task<> NativeClipboardSource::stop()
{
    if (!m_started)
        co_return;
    m_started = false;
    QObject::disconnect(m_events);
    try {
        QCoro::Task<QVariant> call = clipboardMethods().invokeMethod(QStringLiteral("stop"));
        co_await call;
    } catch (const PlatformException& e) {
        // A failed native stop is only logged, since on this side the events are already cut off.
        appLogger().warning(QStringLiteral("[NativeClipboard] stop() failed"), e.toString());
    }
    appLogger().info(QStringLiteral("[NativeClipboard] stopped"));
}

// A failed call and a clipboard without text both give nullopt; the caller cannot tell them apart.
QCoro::Task<std::optional<QString>> NativeClipboardSource::readText()
{
    try {
        QCoro::Task<QVariant> call = clipboardMethods().invokeMethod(QStringLiteral("readText"));
        const QVariant text = co_await call;
        if (text.typeId() == QMetaType::QString)
            co_return text.toString();
        co_return std::nullopt;
    } catch (const PlatformException& e) {
        appLogger().warning(QStringLiteral("[NativeClipboard] readText() failed"), e.toString());
        co_return std::nullopt;
    }
}

void NativeClipboardSource::dispose()
{
    // The coroutine runs at once up to its first suspension and goes on after the task is dropped.
    // stop() touches members only before that point, so the object may be destroyed right
    // afterwards.
    QCoro::Task<> stopping = stop();
    Q_UNUSED(stopping);
}

ClipboardMonitorService::ClipboardMonitorService(std::shared_ptr<ClipboardSource> source, TimeSource now, QObject* parent)
    : ClipboardMonitor(parent), m_source(std::move(source)), m_now(std::move(now)), m_tail(std::make_shared<Signal>())
{
    // The queue starts with a completed signal, so the first step has nothing to wait for.
    m_tail->complete(true);
}

ClipboardMonitorService::~ClipboardMonitorService()
{
    QObject::disconnect(m_subscription);
    if (m_running && m_source) {
        QCoro::Task<> stopping = m_source->stop();
        Q_UNUSED(stopping);
    }
}

// Chains steps: each waits for the signal of the one before and completes its own at the end. A
// release() called right after acquire() therefore runs only once the start has finished or
// failed. The returned future carries the step's exception, if there was one.
QFuture<void> ClipboardMonitorService::serialize(std::function<QCoro::Task<>()> step)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    auto previous = m_tail;
    auto done = std::make_shared<Signal>();
    // The tail is replaced before the coroutine begins, so a call made from within this step
    // queues behind it.
    m_tail = done;
    // Everything is passed as a parameter, because parameters live in the coroutine's frame, while
    // captures would vanish with the temporary lambda. Holding the step there also keeps its own
    // captures alive until it is done.
    [](std::shared_ptr<Signal> before, std::shared_ptr<Signal> after, std::function<QCoro::Task<>()> work,
       std::shared_ptr<QPromise<void>> result) -> QCoro::Task<> {
        auto waiting = before->wait();
        co_await waiting;
        try {
            QCoro::Task<> running = work();
            co_await running;
        } catch (...) {
            // The exception goes into the future and the lines below still run, so one failed step
            // does not block the queue.
            result->setException(std::current_exception());
        }
        result->finish();
        after->complete(true);
    }(previous, done, std::move(step), promise);
    return future;
}

QFuture<void> ClipboardMonitorService::acquire(ClipboardMonitorConsumer consumer)
{
    QPointer<ClipboardMonitorService> self(this);
    return serialize([self, consumer]() -> QCoro::Task<> {
        if (!self || self->m_disposed)
            throw StateError(QStringLiteral("ClipboardMonitorService has been disposed"));
        // A consumer counts once however often it acquires, so a single release() is enough to let
        // go.
        const bool isNew = !self->m_consumers.contains(consumer);
        if (isNew)
            self->m_consumers.append(consumer);
        if (!isNew || self->m_running)
            co_return;
        try {
            QCoro::Task<> starting = self->startSource();
            co_await starting;
        } catch (...) {
            // A consumer whose start failed is taken off the list again, so its next acquire()
            // counts as new and tries the start once more.
            if (self)
                self->m_consumers.removeAll(consumer);
            throw;
        }
    });
}

QFuture<void> ClipboardMonitorService::release(ClipboardMonitorConsumer consumer)
{
    QPointer<ClipboardMonitorService> self(this);
    return serialize([self, consumer]() -> QCoro::Task<> {
        if (!self)
            co_return;
        const bool present = self->m_consumers.removeAll(consumer) > 0;
        // With two consumers, releasing the first leaves the source running; a consumer that was
        // not registered changes nothing.
        if (present && self->m_consumers.isEmpty()) {
            QCoro::Task<> stopping = self->stopSource();
            co_await stopping;
        }
    });
}

QFuture<void> ClipboardMonitorService::dispose()
{
    QPointer<ClipboardMonitorService> self(this);
    return serialize([self]() -> QCoro::Task<> {
        if (!self || self->m_disposed)
            co_return;
        // The flag is set inside the queue: an acquire() queued earlier still runs normally, and
        // one queued later fails with StateError.
        self->m_disposed = true;
        self->m_consumers.clear();
        QCoro::Task<> stopping = self->stopSource();
        co_await stopping;
    });
}

QCoro::Task<> ClipboardMonitorService::startSource()
{
    QPointer<ClipboardMonitorService> self(this);
    // What is on the clipboard before watching begins is remembered, so that text the user copied
    // earlier is not announced as new.
    QCoro::Task<std::optional<QString>> reading = m_source->readText();
    const std::optional<QString> baseline = co_await reading;
    if (!self)
        co_return;
    m_baseline = baseline;
    m_ignoreBaselineEcho = baseline.has_value();
    m_subscription = connect(m_source.get(), &ClipboardSource::changed, this, [this](const QString& text) {
        // Exceptions must not travel through Qt's signal delivery, so they end here in the log.
        try {
            processClipboardChange(text);
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("[ClipboardMonitor] handler error"), exceptionText(e));
        }
    });
    // Set before the source starts, because processClipboardChange() ignores whatever arrives
    // while this is false.
    m_running = true;
    // C++ does not allow co_await inside a catch block, so the failure is kept here and the
    // cleanup that has to wait comes after it.
    std::exception_ptr failure;
    try {
        QCoro::Task<> starting = m_source->start(std::chrono::milliseconds(500));
        co_await starting;
        if (self && m_ignoreBaselineEcho) {
            // An echo the runner has already queued passes while the filter is still on.
            auto hop = std::make_shared<Signal>();
            // A zero timer fires on a later turn of the event loop.
            QTimer::singleShot(0, [hop] { hop->complete(true); });
            auto waiting = hop->wait();
            co_await waiting;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // From here on, copying the very same text again is a real change and is reported.
    m_ignoreBaselineEcho = false;
    if (failure) {
        m_running = false;
        QObject::disconnect(m_subscription);
        m_baseline.reset();
        try {
            QCoro::Task<> stopping = m_source->stop();
            co_await stopping;
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("[ClipboardMonitor] cleanup after start failure failed"), exceptionText(e));
        }
        // Passing the failure on lets acquire() drop the consumer and hand the error to its
        // caller.
        std::rethrow_exception(failure);
    }
    appLogger().info(QStringLiteral("[ClipboardMonitor] started, baseline=")
                     + (m_baseline ? QStringLiteral("<existing>") : QStringLiteral("<empty>")));
}

QCoro::Task<> ClipboardMonitorService::stopSource()
{
    if (!m_running)
        co_return;
    m_running = false;
    QObject::disconnect(m_subscription);
    QCoro::Task<> stopping = m_source->stop();
    co_await stopping;
    m_baseline.reset();
    m_ignoreBaselineEcho = false;
    // Forgetting the links means that one copied again after a restart is offered again.
    m_seen.clear();
    appLogger().info(QStringLiteral("[ClipboardMonitor] stopped"));
}

namespace {

// Control and format characters (a NUL, a terminal escape, a lone carriage return, a direction
// override, a zero-width joiner) have no place in a link someone copied to download: a link that
// holds one is not offered. The prose around a link may hold them (an emoji's joiner, a direction
// mark in a right-to-left message) and the line breaks and tabs between its words.
bool holdsHiddenCharacters(const QString& text)
{
    // Whole code points are checked, so a character outside the basic plane is judged as one
    // character and not as two surrogates.
    const QList<uint> points = text.toUcs4();
    for (qsizetype i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        // A carriage return passes only as part of a line break: "\r\n" is fine, while "a\rb"
        // counts as hidden.
        if (c == U'\t' || c == U'\n' || (c == U'\r' && i + 1 < points.size() && points[i + 1] == U'\n'))
            continue;
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

} // namespace

void ClipboardMonitorService::processClipboardChange(const QString& text)
{
    if (!m_running || m_disposed)
        return;
    if (m_ignoreBaselineEcho && m_baseline && text == *m_baseline)
        return;
    // The first different text ends the echo filter, even during the start; going back to the old
    // text afterwards is a real copy.
    m_baseline.reset();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    // This goes out for plain text too, before it is known whether there is a link in it.
    Q_EMIT textCopied(trimmed);
    const std::optional<QString> url = normalizeEligibleMediaUrl(trimmed);
    if (!url)
        return;
    const UrlClassification classification = UrlPatternService::classify(*url);
    const QDateTime now = m_now();
    // Expired entries are removed first, so the lookup below finds only links still inside the
    // window. An entry exactly as old as the window still counts.
    for (auto it = m_seen.begin(); it != m_seen.end();)
        it = it.value().msecsTo(now) > kDedupWindow.count() ? m_seen.erase(it) : std::next(it);
    // A repeat does not renew the stored time, so the window runs from the last announcement and
    // not from the last copy.
    if (m_seen.contains(*url)) {
        appLogger().debug(QStringLiteral("[ClipboardMonitor] dedup skip: ") + *url);
        return;
    }
    // The link is recorded before the signal goes out, so a receiver that calls allowRetry() while
    // handling it finds the entry to remove.
    m_seen.insert(*url, now);
    appLogger().info(QStringLiteral("[ClipboardMonitor] URL detected: ") + videoPlatformName(classification.platform)
                     + QLatin1Char('/') + toDbString(classification.urlType));
    Q_EMIT urlCopied(*url);
}

std::optional<QString> ClipboardMonitorService::normalizeEligibleMediaUrl(const QString& text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString link = Validators::normalizeDownloadableInput(trimmed);
    // Only the extracted link is checked for hidden characters, not the text around it.
    if (!Validators::isDownloadableUrl(link) || holdsHiddenCharacters(link))
        return std::nullopt;
    if (UrlPatternService::classify(link).isKnownUrlType() || Validators::isLikelyMediaUrl(link))
        return link;
    return std::nullopt;
}

void ClipboardMonitorService::allowRetry(const QString& url)
{
    // m_seen is keyed by the normalized link, so the URL takes the same path here; one that is not
    // eligible is looked up in its trimmed form.
    m_seen.remove(normalizeEligibleMediaUrl(url).value_or(url.trimmed()));
}

} // namespace tarvo

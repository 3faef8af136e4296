/*
 * Watches the clipboard while at least one consumer holds it, and announces copied text and the
 * media links found in it. The first acquire starts the source and the last release stops it;
 * after dispose, acquire fails. Each change is read, announced as text, checked as a link and then
 * compared with the links announced a short time ago.
 */
#include "features/home/data/history/clipboard_monitor_service.h"

#include "core/utils/validators.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <stdexcept>

namespace tarvo {

namespace {

// None in a program without a GUI (the clipboard belongs to QGuiApplication).
QClipboard* systemClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

ClipboardSource ClipboardSource::system()
{
    // Shared by start and stop, and by copies of this source, so that stop can end the connection
    // start made.
    auto connection = std::make_shared<QMetaObject::Connection>();
    ClipboardSource source;
    source.start = [connection](QObject* context, std::function<void()> changed) {
        QClipboard* clipboard = systemClipboard();
        if (!clipboard)
            return false;
        // A second start replaces the earlier connection; otherwise one change would be reported
        // twice.
        QObject::disconnect(*connection);
        *connection = QObject::connect(clipboard, &QClipboard::dataChanged, context, std::move(changed));
        return true;
    };
    source.stop = [connection] { QObject::disconnect(*connection); };
    source.read = [] {
        QClipboard* clipboard = systemClipboard();
        return clipboard ? clipboard->text() : QString();
    };
    return source;
}

ClipboardMonitorService::ClipboardMonitorService(ClipboardSource source, TimeSource now, QObject* parent)
    : ClipboardMonitor(parent), m_source(std::move(source)), m_now(std::move(now))
{
}

ClipboardMonitorService::~ClipboardMonitorService() { dispose(); }

QFuture<void> ClipboardMonitorService::acquire(ClipboardMonitorConsumer consumer)
{
    if (m_disposed)
        return QtFuture::makeExceptionalFuture(
            std::make_exception_ptr(std::runtime_error("ClipboardMonitorService has been disposed")));
    // Consumers are held once and not counted: two acquires by the same one are ended by a single
    // release.
    if (m_consumers.contains(consumer))
        return QtFuture::makeReadyFuture();
    m_consumers.append(consumer);
    if (m_watching)
        return QtFuture::makeReadyFuture();
    // A callback left over from an ended watch carries an old number and does nothing, because
    // stopWatching advances m_session too.
    const quint64 session = ++m_session;
    QPointer<ClipboardMonitorService> self(this);
    const bool started = m_source.start && m_source.start(this, [self, session] {
                             if (self && self->m_session == session)
                                 self->onClipboardChanged();
                         });
    if (!started) {
        // Taken out again so that the next acquire tries to start the source, instead of returning
        // early as already held.
        m_consumers.removeAll(consumer);
        return QtFuture::makeExceptionalFuture(
            std::make_exception_ptr(std::runtime_error("The clipboard cannot be watched on this desktop")));
    }
    m_watching = true;
    return QtFuture::makeReadyFuture();
}

QFuture<void> ClipboardMonitorService::release(ClipboardMonitorConsumer consumer)
{
    m_consumers.removeAll(consumer);
    if (m_consumers.isEmpty())
        stopWatching();
    return QtFuture::makeReadyFuture();
}

void ClipboardMonitorService::stopWatching()
{
    if (!m_watching)
        return;
    m_watching = false;
    ++m_session;
    // A link copied again after a restart is therefore announced even inside the repeat window.
    m_recentLinks.clear();
    if (m_source.stop)
        m_source.stop();
}

void ClipboardMonitorService::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_consumers.clear();
    stopWatching();
}

std::optional<QString> ClipboardMonitorService::normalizeEligibleMediaUrl(const QString& text) const
{
    const QString link = Validators::normalizeDownloadableInput(text.trimmed()).trimmed();
    if (link.isEmpty() || !Validators::isDownloadableUrl(link) || !Validators::isLikelyMediaUrl(link))
        return std::nullopt;
    return link;
}

void ClipboardMonitorService::onClipboardChanged()
{
    if (!m_watching || !m_source.read)
        return;
    const QString text = m_source.read().trimmed();
    if (text.isEmpty())
        return;
    // Sent for any text that is not blank, repeats included; the link checks and the repeat window
    // apply only to urlCopied.
    Q_EMIT textCopied(text);
    const std::optional<QString> link = normalizeEligibleMediaUrl(text);
    if (!link)
        return;
    const qint64 now = m_now().toMSecsSinceEpoch();
    // Forget what is older than the window, so that the memory stays as small as the window.
    for (auto it = m_recentLinks.begin(); it != m_recentLinks.end();)
        it = now - it.value() >= kRepeatedLinkWindowMs ? m_recentLinks.erase(it) : std::next(it);
    // The stored time is not renewed here, so a link copied over and over is announced again once
    // the window since its last announcement has passed.
    if (m_recentLinks.contains(*link))
        return;
    m_recentLinks.insert(*link, now);
    Q_EMIT urlCopied(*link);
}

} // namespace tarvo

#include "features/home/presentation/history/clipboard_radar_notifier.h"

#include "core/logging/app_logger.h"

#include <QUrl>

#include <qcoro/qcorofuture.h>

#include <array>
#include <utility>

namespace tarvo {

namespace {

bool blank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

bool isRich(const VideoPreview& preview)
{
    return preview.hasFetchedMetadata && !blank(preview.title) && !blank(preview.thumbnailUrl);
}

QString errorText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

bool ClipboardRadarState::hasRichInfo() const { return preview && isRich(*preview); }

ClipboardRadarNotifier::ClipboardRadarNotifier(ClipboardMonitor& monitor, ResolvePreview resolvePreview,
                                               OnStartFailure onStartFailure, QObject* parent)
    : QObject(parent), m_monitor(&monitor), m_resolvePreview(std::move(resolvePreview)),
      m_onStartFailure(std::move(onStartFailure))
{
    // Both subscriptions exist from the start; the watcher only emits while someone holds it.
    m_textSubscription =
        connect(&monitor, &ClipboardMonitor::textCopied, this, &ClipboardRadarNotifier::handleClipboardText);
    m_urlSubscription = connect(&monitor, &ClipboardMonitor::urlCopied, this, &ClipboardRadarNotifier::handleUrl);
    connect(&monitor, &ClipboardMonitor::textStreamFailed, this, [](const QString& error) {
        appLogger().warning(QStringLiteral("[ClipboardRadar] monitor text stream error"), error);
    });
    connect(&monitor, &ClipboardMonitor::urlStreamFailed, this, [](const QString& error) {
        appLogger().warning(QStringLiteral("[ClipboardRadar] monitor stream error"), error);
    });
}

ClipboardRadarNotifier::~ClipboardRadarNotifier() { shutdown(); }

void ClipboardRadarNotifier::setState(ClipboardRadarState next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged(m_state);
}

QCoro::Task<> ClipboardRadarNotifier::setEnabled(bool enabled)
{
    if (m_disposed || enabled == m_enabled)
        co_return;
    m_enabled = enabled;
    if (!enabled)
        ++m_previewGeneration;
    setState(enabled ? ClipboardRadarState::enabled() : ClipboardRadarState::disabled());
    if (!m_monitor)
        co_return;
    QPointer<ClipboardRadarNotifier> self(this);
    std::exception_ptr failure;
    try {
        QFuture<void> change = enabled ? m_monitor->acquire(ClipboardMonitorConsumer::radar)
                                       : m_monitor->release(ClipboardMonitorConsumer::radar);
        co_await change;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    appLogger().warning(QStringLiteral("[ClipboardRadar] failed to ") +
                            (enabled ? QStringLiteral("start") : QStringLiteral("stop")),
                        errorText(failure));
    if (!enabled)
        co_return;
    m_enabled = false;
    ++m_previewGeneration;
    setState(ClipboardRadarState::startFailed());
    if (!m_onStartFailure)
        co_return;
    try {
        QCoro::Task<> persist = m_onStartFailure();
        co_await persist;
    } catch (...) {
        appLogger().warning(QStringLiteral("[ClipboardRadar] failed to persist start-failure rollback"),
                            errorText(std::current_exception()));
    }
}

void ClipboardRadarNotifier::handleUrl(const QString& url)
{
    if (!m_disposed && m_enabled)
        previewUrl(url);
}

void ClipboardRadarNotifier::handleClipboardText(const QString& text)
{
    if (m_disposed || !m_enabled)
        return;
    if (const auto link = m_monitor ? m_monitor->normalizeEligibleMediaUrl(text) : std::nullopt) {
        previewUrl(*link);
        return;
    }
    ++m_previewGeneration;
    ClipboardRadarState next = m_state;
    next.isEnabled = true;
    next.clipboardText = text;
    next.isLoading = false;
    next.monitorUnavailable = false;
    setState(next);
}

void ClipboardRadarNotifier::previewUrl(const QString& rawUrl)
{
    if (m_disposed)
        return;
    const QString url = rawUrl.trimmed();
    if (url.isEmpty())
        return;
    // A link copied twice, or arriving on both streams, is fetched once.
    if (m_state.url == url && (m_state.isLoading || m_state.hasRichInfo()))
        return;
    const quint64 generation = ++m_previewGeneration;
    setState({.isEnabled = m_enabled,
              .clipboardText = url,
              .url = url,
              .platformLabel = detectPlatform(url),
              .isLoading = true});
    loadPreview(url, generation);
}

bool ClipboardRadarNotifier::acceptsPreviewResult(const QString& url, quint64 generation) const
{
    return !m_disposed && m_previewGeneration == generation && m_state.url == url;
}

QCoro::Task<> ClipboardRadarNotifier::loadPreview(QString url, quint64 generation)
{
    QPointer<ClipboardRadarNotifier> self(this);
    std::optional<VideoPreview> preview;
    std::exception_ptr failure;
    try {
        // A cancelled lookup (its resolver went away) reads as no preview rather than as a result
        // that is not there.
        QFuture<std::optional<VideoPreview>> resolving =
            m_resolvePreview(url)
                .then([](const VideoPreview& p) { return std::optional<VideoPreview>(p); })
                .onCanceled([] { return std::optional<VideoPreview>(); });
        preview = co_await resolving;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !acceptsPreviewResult(url, generation))
        co_return;
    if (failure)
        appLogger().debug(QStringLiteral("[ClipboardRadar] preview fetch failed: ") + errorText(failure));
    const bool rich = preview && isRich(*preview);
    setState({.isEnabled = m_enabled,
              .clipboardText = url,
              .url = url,
              .platformLabel = detectPlatform(url),
              .preview = rich ? preview : std::nullopt,
              .previewUnavailable = !rich});
}

void ClipboardRadarNotifier::dismiss()
{
    if (m_disposed)
        return;
    ++m_previewGeneration;
    setState({.isEnabled = m_enabled});
}

QFuture<void> ClipboardRadarNotifier::shutdown()
{
    if (m_shutdown)
        return *m_shutdown;
    m_disposed = true;
    m_enabled = false;
    ++m_previewGeneration;
    disconnect(m_textSubscription);
    disconnect(m_urlSubscription);
    QFuture<void> released = m_monitor ? m_monitor->release(ClipboardMonitorConsumer::radar) : QFuture<void>();
    m_shutdown = released;
    return released;
}

QString ClipboardRadarNotifier::detectPlatform(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return QStringLiteral("Web");
    const QString host = parsed.host().toLower();
    static const std::array<std::pair<QStringList, const char*>, 16> labels{{
        {{"youtube", "youtu.be"}, "YouTube"},
        {{"tiktok"}, "TikTok"},
        {{"instagram"}, "Instagram"},
        {{"twitter"}, "X"},
        {{"facebook", "fb."}, "Facebook"},
        {{"vimeo"}, "Vimeo"},
        {{"reddit"}, "Reddit"},
        {{"twitch"}, "Twitch"},
        {{"soundcloud"}, "SoundCloud"},
        {{"dailymotion"}, "Dailymotion"},
        {{"bilibili"}, "Bilibili"},
        {{"pinterest"}, "Pinterest"},
        {{"rumble"}, "Rumble"},
        {{"odysee"}, "Odysee"},
        {{"bandcamp"}, "Bandcamp"},
        {{"nicovideo"}, "Niconico"},
    }};
    for (const auto& [fragments, label] : labels) {
        for (const QString& fragment : fragments)
            if (host.contains(fragment))
                return QString::fromLatin1(label);
        // The X domain by its name, not as a fragment: "box.com" is not X.
        if (QLatin1String(label) == QLatin1String("X") &&
            (host == QLatin1String("x.com") || host.endsWith(QLatin1String(".x.com"))))
            return QStringLiteral("X");
    }
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return QStringLiteral("Web");
    QString name = parts[parts.size() - 2];
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

} // namespace tarvo

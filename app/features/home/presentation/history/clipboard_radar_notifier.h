#pragma once

#include "features/floating_capture/domain/repositories/clipboard_preview_resolver.h"
#include "features/floating_capture/domain/repositories/clipboard_monitor.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tarvo {

struct ClipboardRadarState {
    bool isEnabled = false;
    // The latest copied text, or the link being previewed. Held here only: never logged or stored.
    std::optional<QString> clipboardText;
    std::optional<QString> url;
    std::optional<QString> platformLabel;
    std::optional<VideoPreview> preview;
    bool isLoading = false;
    bool previewUnavailable = false;
    bool monitorUnavailable = false;

    bool operator==(const ClipboardRadarState&) const = default;
    bool hasRichInfo() const;

    static ClipboardRadarState disabled() { return {}; }
    static ClipboardRadarState enabled() { return {.isEnabled = true}; }
    static ClipboardRadarState startFailed() { return {.monitorUnavailable = true}; }
};

// The home header's view of what the user copied: a preview card for each copied media link while
// automatic detection is on, and previews asked for directly. It never starts a download.
class ClipboardRadarNotifier : public QObject {
    Q_OBJECT
public:
    using ResolvePreview = std::function<QFuture<VideoPreview>(const QString& url)>;
    // Stores the setting as off after the watcher could not start.
    using OnStartFailure = std::function<QCoro::Task<>()>;

    ClipboardRadarNotifier(ClipboardMonitor& monitor, ResolvePreview resolvePreview, OnStartFailure onStartFailure,
                           QObject* parent = nullptr);
    ~ClipboardRadarNotifier() override;

    const ClipboardRadarState& state() const { return m_state; }

    void previewUrl(const QString& url);
    void dismiss();
    QCoro::Task<> setEnabled(bool enabled);
    // Stops for good; every call returns the one shutdown.
    QFuture<void> shutdown();

    static QString detectPlatform(const QString& url);

Q_SIGNALS:
    void stateChanged(const tarvo::ClipboardRadarState& state);

private:
    void handleClipboardText(const QString& text);
    void handleUrl(const QString& url);
    QCoro::Task<> loadPreview(QString url, quint64 generation);
    bool acceptsPreviewResult(const QString& url, quint64 generation) const;
    void setState(ClipboardRadarState next);

    QPointer<ClipboardMonitor> m_monitor;
    ResolvePreview m_resolvePreview;
    OnStartFailure m_onStartFailure;
    ClipboardRadarState m_state;
    bool m_enabled = false;
    bool m_disposed = false;
    quint64 m_previewGeneration = 0;
    std::optional<QFuture<void>> m_shutdown;
    QMetaObject::Connection m_textSubscription;
    QMetaObject::Connection m_urlSubscription;
};

} // namespace tarvo

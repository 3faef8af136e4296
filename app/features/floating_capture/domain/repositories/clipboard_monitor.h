#pragma once

#include "core/providers/provider_container.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <optional>

namespace tarvo {

// Who holds the clipboard watcher: the home screen's radar and the floating capture's engine.
enum class ClipboardMonitorConsumer { radar, floatingCapture };

// The one clipboard watcher of the main window: it runs while some consumer holds it and announces
// copied texts (trimmed, non-empty) and copied media links (each at most once a minute).
class ClipboardMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QFuture<void> acquire(ClipboardMonitorConsumer consumer) = 0;
    virtual QFuture<void> release(ClipboardMonitorConsumer consumer) = 0;
    // The normalized link when the text is a media link, else none.
    virtual std::optional<QString> normalizeEligibleMediaUrl(const QString& text) const = 0;
    // Lets the link be announced again at its next copy.
    virtual void allowRetry(const QString& url) = 0;
    virtual void resetDedup() = 0;

Q_SIGNALS:
    void textCopied(const QString& text);
    void urlCopied(const QString& url);
    void textStreamFailed(const QString& error);
    void urlStreamFailed(const QString& error);
};

// A container without the program's watcher (a screen's own tests): nothing is watched.
class DetachedClipboardMonitor final : public ClipboardMonitor {
public:
    QFuture<void> acquire(ClipboardMonitorConsumer) override;
    QFuture<void> release(ClipboardMonitorConsumer) override { return QtFuture::makeReadyFuture(); }
    std::optional<QString> normalizeEligibleMediaUrl(const QString&) const override { return std::nullopt; }
    void allowRetry(const QString&) override {}
    void resetDedup() override {}
};

// The one clipboard watcher, held by whoever wants to hear of copies; the composition root binds
// it to the runner's clipboard monitor.
inline const Provider<ClipboardMonitor> clipboardMonitorServiceProvider{
    [](ProviderRef&) -> std::shared_ptr<ClipboardMonitor> { return std::make_shared<DetachedClipboardMonitor>(); },
    "clipboardMonitorServiceProvider"};

} // namespace tarvo

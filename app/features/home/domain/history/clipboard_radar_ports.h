#pragma once

#include "features/downloads/domain/entities/video_preview.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <optional>

namespace tarvo {

enum class ClipboardMonitorConsumer { radar };

// The shared clipboard watcher of the floating capture: it runs while some consumer holds it and
// announces copied texts (trimmed, non-empty) and copied media links.
class ClipboardMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QFuture<void> acquire(ClipboardMonitorConsumer consumer) = 0;
    virtual QFuture<void> release(ClipboardMonitorConsumer consumer) = 0;
    // The normalized link when the text is a media link, else none.
    virtual std::optional<QString> normalizeEligibleMediaUrl(const QString& text) const = 0;

Q_SIGNALS:
    void textCopied(const QString& text);
    void urlCopied(const QString& url);
    void textStreamFailed(const QString& error);
    void urlStreamFailed(const QString& error);
};

// Resolves a link's preview (cached, one request per link in flight).
class ClipboardPreviewResolver {
public:
    virtual ~ClipboardPreviewResolver() = default;
    virtual QFuture<VideoPreview> resolve(const QString& url) = 0;
};

} // namespace tarvo

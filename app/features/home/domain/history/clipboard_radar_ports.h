#pragma once

#include "features/downloads/domain/entities/video_preview.h"
#include "features/floating_capture/domain/clipboard_monitor.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <optional>

namespace tarvo {

// Resolves a link's preview (cached, one request per link in flight).
class ClipboardPreviewResolver {
public:
    virtual ~ClipboardPreviewResolver() = default;
    virtual QFuture<VideoPreview> resolve(const QString& url) = 0;
};

} // namespace tarvo

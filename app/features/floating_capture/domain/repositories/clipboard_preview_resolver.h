#pragma once

#include "features/downloads/domain/entities/video_preview.h"

#include <QFuture>
#include <QString>

namespace tarvo {

// Resolves a copied link's preview (cached, one request per link in flight). The capture engine,
// home's clipboard radar and the quick previews of batch drafts all ask the same one.
class ClipboardPreviewResolver {
public:
    virtual ~ClipboardPreviewResolver() = default;
    virtual QFuture<VideoPreview> resolve(const QString& url) = 0;
};

} // namespace tarvo

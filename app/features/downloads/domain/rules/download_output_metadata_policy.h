#pragma once

#include "features/settings/domain/entities/media_type.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvo {

// The title a download shows and names its file by, when the site's own title is empty, a
// placeholder, an opaque file id, or (on Facebook) an engagement counter glued to the post text.
class DownloadOutputMetadataPolicy {
public:
    // Never empty.
    static QString resolveTitle(MediaType mediaType, const QString& platform, const std::optional<QString>& title,
                                const std::optional<QString>& description = std::nullopt,
                                const std::optional<QDateTime>& uploadDate = std::nullopt,
                                const std::optional<QString>& uploader = std::nullopt);
    static bool isGenericTitle(const std::optional<QString>& text);
};

} // namespace tarvo

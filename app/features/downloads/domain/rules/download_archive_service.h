#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// The platform's own id of the media item behind a page's address (the YouTube video id, the
// TikTok video id, ...), so that one item is recognised behind its different address forms.
class DownloadArchiveService {
public:
    // None for text that is not an address, for a platform it does not know and for an address
    // that names no single item. Never throws.
    static std::optional<QString> extractVideoId(const QString& url) noexcept;
};

} // namespace tarvo

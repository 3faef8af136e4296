#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// The platform's own id of the media item a page link names (the YouTube video id, the TikTok
// video id, ...), so that one item is recognised behind different link forms.
class DownloadArchiveService {
public:
    DownloadArchiveService() = delete;
    // None for text that is not a link or names no known item; never throws.
    static std::optional<QString> extractVideoId(const QString& url);
};

} // namespace tarvo

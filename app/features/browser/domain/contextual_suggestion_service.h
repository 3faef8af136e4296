#pragma once

#include <QString>

#include <optional>

namespace tarvo {

enum class SuggestionType { youtubePlaylist, youtubeChannel, vimeoShowcase, genericSeries };

struct DownloadSuggestion {
    SuggestionType type;
    // The analysed page address as it was passed in.
    QString url;
    bool operator==(const DownloadSuggestion&) const = default;
};

// Whether a page is a collection of videos worth downloading whole, from its address alone.
class ContextualSuggestionService {
public:
    std::optional<DownloadSuggestion> analyze(const QString& url) const;
};

// The banner's text key of a suggestion type.
QString suggestionLabelKey(SuggestionType type);

} // namespace tarvo

#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// The one comparison of language tags: case and surrounding blanks are ignored, and a bare
// language ("en") matches any of its regional forms ("en-US"), while two regions never match.
class LanguageTagMatcher {
public:
    static bool matches(const QString& trackTag, const std::optional<QString>& wantedTag);
};

} // namespace tarvo

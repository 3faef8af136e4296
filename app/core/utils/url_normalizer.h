#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// A canonical form of a link for duplicate detection: tracking parameters dropped, the rest of
// the query sorted, platform aliases (short links, mobile hosts, "www.") folded together.
class UrlNormalizer {
public:
    // Never fails; the empty text for no input.
    static QString normalize(const std::optional<QString>& url);
    static bool same(const std::optional<QString>& a, const std::optional<QString>& b);

private:
    static QString normalizeOnce(const QString& input);
};

} // namespace tarvo

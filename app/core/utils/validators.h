#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// Checks of link and path texts typed, pasted or handed over by other programs.
class Validators {
public:
    // An http or https URI.
    static bool isValidUrl(const QString& text);
    // A valid URL with an authority and a non-empty host.
    static bool isDownloadableUrl(const QString& text);
    // The one downloadable URL the text stands for (a bare domain gets "https://"), else the
    // trimmed text unchanged.
    static QString normalizeDownloadableInput(const QString& text);
    // The canonical form of a text that is one downloadable URL as a whole (share punctuation
    // dropped, a bare domain given "https://"); none otherwise.
    static std::optional<QString> normalizeStandaloneUrl(const QString& text);
    // Every downloadable URL in running text, in order; the same URL may appear more than once.
    static QStringList extractDownloadableUrls(const QString& text);
    // A downloadable URL on one of the known media sites.
    static bool isLikelyMediaUrl(const QString& text);

    // A save-path text fit for this platform: absolute, no NUL or control character, no name
    // longer than 255 bytes and the whole under 4096 bytes.
    static bool isValidPath(const QString& text);
};

// The registrable domains of sites that commonly serve media (matched like the platform hosts:
// equal, or any subdomain).
const QStringList& likelyMediaDomains();

} // namespace tarvo

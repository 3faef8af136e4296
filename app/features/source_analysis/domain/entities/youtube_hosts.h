#pragma once

#include <QString>

namespace tarvo {

// The host names of YouTube used in the addresses built or recognised by the playlist features.
struct YouTubeHosts {
    // Watch pages and playlists.
    QString webHost = QStringLiteral("www.youtube.com");
    // Any address containing it is YouTube's.
    QString mainDomain = QStringLiteral("youtube.com");
    QString shortLinkHost = QStringLiteral("youtu.be");
    // The domain of YouTube's image servers, and the one that serves full-size stills.
    QString imageDomain = QStringLiteral("ytimg.com");
    QString imageHost = QStringLiteral("i.ytimg.com");
    // The image host under the main domain.
    QString mainImageHost = QStringLiteral("img.youtube.com");
};

inline const YouTubeHosts& youTubeHosts()
{
    static const YouTubeHosts hosts;
    return hosts;
}

// https://<web host>/watch?v=<id>
inline QString youTubeWatchUrl(const QString& videoId)
{
    return QStringLiteral("https://") + youTubeHosts().webHost + QStringLiteral("/watch?v=") + videoId;
}

} // namespace tarvo

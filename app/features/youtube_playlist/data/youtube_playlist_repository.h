#pragma once

#include "bridge/ytdlp_dto.h"
#include "core/utils/clock.h"
#include "features/source_analysis/domain/entities/playlist_listing.h"

#include <chrono>
#include <memory>

namespace tarvo {

// Lists one index range of a playlist through the native library's yt-dlp listing. Holds only the
// values it was built with, so any number of calls may overlap.
class YouTubePlaylistRepository {
public:
    using NativeListing = std::function<QCoro::Task<std::pair<PlaylistInfoDto, QList<PlaylistVideoDto>>>(
        QString ytdlpPath, QString url, uint32_t startIndex, uint32_t endIndex, std::optional<QString> cookiesFile,
        std::optional<QString> cookiesFromBrowser, std::optional<QString> proxyUrl, std::optional<QString> denoPath)>;

    YouTubePlaylistRepository(QString ytdlpPath, std::optional<QString> defaultCookiesFromBrowser,
                              std::optional<QString> denoPath, std::shared_ptr<Clock> clock = systemClock(),
                              NativeListing listing = {});

    QCoro::Task<Result<PlaylistListing>> getPlaylistInfo(QString url, int startIndex = 0, int endIndex = 0,
                                                         std::optional<PlaylistAuthentication> authentication = {},
                                                         std::optional<QString> proxyUrl = {}) const;
    // This repository's listing as a function value.
    FetchPlaylist fetcher() const;

    static PlaylistInfo mapNativePlaylistDto(const PlaylistInfoDto& dto);
    // Throws RangeError when the release time cannot be represented.
    static PlaylistVideo mapNativeVideoDto(const PlaylistVideoDto& dto);
    static std::optional<QDateTime> timestampFromSeconds(std::optional<qint64> seconds);
    // How long one native listing may take before its answer is given up.
    static constexpr std::chrono::milliseconds guardTimeout() { return std::chrono::seconds(62); }

    const QString& ytdlpPath() const { return m_ytdlpPath; }

private:
    QString m_ytdlpPath;
    std::optional<QString> m_defaultCookiesFromBrowser;
    std::optional<QString> m_denoPath;
    std::shared_ptr<Clock> m_clock;
    NativeListing m_listing;
};

} // namespace tarvo

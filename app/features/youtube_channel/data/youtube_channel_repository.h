#pragma once

#include "bridge/ytdlp_dto.h"
#include "core/errors/result.h"
#include "core/utils/clock.h"
#include "features/source_analysis/domain/entities/channel_info.h"
#include "features/source_analysis/domain/entities/playlist_info.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tarvo {

using ChannelListing = std::pair<ChannelInfo, QList<PlaylistVideo>>;

// Channel metadata and listings through the native library's yt-dlp operations, and the channel
// URL normalisation that source analysis shares. Holds only the values it was built with.
class YouTubeChannelRepository {
public:
    using NativeListing = std::function<QCoro::Task<std::pair<ChannelInfoDto, QList<PlaylistVideoDto>>>(
        QString ytdlpPath, QString url, uint32_t startIndex, uint32_t endIndex, std::optional<QString> cookiesFile,
        std::optional<QString> proxyUrl, std::optional<QString> denoPath)>;
    using NativeMetadata = std::function<QCoro::Task<ChannelInfoDto>(
        QString ytdlpPath, QString url, std::optional<QString> cookiesFile, std::optional<QString> proxyUrl,
        std::optional<QString> denoPath)>;

    static constexpr std::chrono::seconds kTimeout{60};
    // The native call's own limit plus a two-second guard.
    static constexpr std::chrono::seconds kListingGuard{62};
    static constexpr std::chrono::seconds kMetadataGuard{22};

    YouTubeChannelRepository(QString ytdlpPath, std::optional<QString> cookiesPath, std::optional<QString> denoPath,
                             std::shared_ptr<Clock> clock = systemClock(), NativeListing listing = {},
                             NativeMetadata metadata = {});

    // The same programs with the given cookie file, or the current one when none is given.
    YouTubeChannelRepository copyWith(std::optional<QString> cookiesPath) const;

    QCoro::Task<Result<ChannelInfo>> getChannelMetadata(QString url, std::optional<QString> proxyUrl = {}) const;
    QCoro::Task<Result<ChannelListing>> getChannelInfo(QString url, int startIndex = 0, int endIndex = 0,
                                                       std::optional<QString> proxyUrl = {}) const;

    // https://host/@name for any tab of the channel (videos, shorts, about ...); query and port go.
    static QString channelRootUrl(const QString& url);
    static QString channelAboutUrl(const QString& url);
    static ChannelInfo mapNativeChannelDto(const ChannelInfoDto& dto);
    static PlaylistVideo mapNativeVideoDto(const PlaylistVideoDto& dto);

    const QString& ytdlpPath() const { return m_ytdlpPath; }
    const std::optional<QString>& cookiesPath() const { return m_cookiesPath; }
    const std::optional<QString>& denoPath() const { return m_denoPath; }

private:
    QString m_ytdlpPath;
    std::optional<QString> m_cookiesPath;
    std::optional<QString> m_denoPath;
    std::shared_ptr<Clock> m_clock;
    NativeListing m_listing;
    NativeMetadata m_metadata;
};

} // namespace tarvo

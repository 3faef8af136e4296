#pragma once

#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/settings/domain/entities/media_type.h"
#include "features/downloads/domain/entities/video_info.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// Whether two download requests ask for the same output: the same media, kind of file, quality,
// container, audio format and bit rate, and section. Used to find a copy already in flight before
// starting another, and to give each kind of output its own download archive.
struct DownloadIntentKey {
    QString url;
    // The normal form of the media's own address when that is not url: one of the media a page
    // published, whose download keeps the page as its link. A page may publish several, and each
    // is an output of its own.
    QString media;
    DownloadFileType fileType = DownloadFileType::video;
    QString quality;
    QString container;
    QString audio;
    int audioBitrateKbps = 0;
    QString section;

    bool operator==(const DownloadIntentKey&) const = default;

    // The link's normal form is the one the context carries for it, when it carries this link.
    static DownloadIntentKey fromRequest(const std::optional<DownloadConfig>& config,
                                         AudioCodecPreference audioCodecPreference,
                                         ContainerFormatPreference containerFormatPreference, const Quality& quality,
                                         const VideoInfo& videoInfo, const DownloadCallContext& context = {});
    static DownloadIntentKey fromEntity(const DownloadEntity& download);

    // Stricter than equality: an empty address or quality never matches.
    bool matches(const DownloadIntentKey& other) const;
    QString archiveSuffix() const;
    static QString archiveFileSuffix(int audioBitrateKbps, const QString& audioFormat,
                                     ContainerFormatPreference container, MediaType mediaType,
                                     const QString& qualityLabel, const QString& sectionKey);
    QString toString() const;
};

size_t qHash(const DownloadIntentKey& key, size_t seed = 0);

// The first record, in list order, that asks for the same output; failed and cancelled records
// never count.
std::optional<DownloadEntity> findDuplicateAmong(const DownloadIntentKey& key, const QList<DownloadEntity>& downloads);
// The same over the records still in flight (pending to paused or waiting for the network).
std::optional<DownloadEntity> findInFlightDuplicateAmong(const DownloadIntentKey& key,
                                                         const QList<DownloadEntity>& downloads);

} // namespace tarvo

#pragma once

#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/source_analysis/domain/entities/source_browse_contract.h"
#include "features/source_analysis/domain/entities/tiktok_download_options.h"

#include <QCoroTask>

#include <QJsonObject>

#include <functional>
#include <optional>

namespace tarvo {

// What a source analysis found behind a link: the source itself, not its items.
struct SourceBrowseSummary {
    VideoPlatform platform = VideoPlatform::unknown;
    SourceKind kind = SourceKind::unknown;
    QString url;
    QString title;
    std::optional<QString> thumbnailUrl;
    // The probed result itself (without its page of items): its canonical identity, publisher and
    // total are what an execution of the source keeps. None where no probe answered.
    std::optional<SourceBrowseResult> probed;
    bool operator==(const SourceBrowseSummary&) const = default;
};

// What a source picker hands back: the chosen items of a source and how to download them.
struct SourceBrowseDownloadSubmission {
    SourceBrowseSummary browse;
    QList<SourceSelectedEntry> selection;
    FormatPresetExtended preset;
    bool createFolder = true;
    bool createPlayerPlaylist = true;
    QString folderName;
    QString playerPlaylistName;
    SourceInputScope scope = SourceInputScope::defaultScope;
    TikTokDownloadOptions tiktokOptions;
    bool operator==(const SourceBrowseDownloadSubmission&) const = default;

    // TikTok and Instagram authors have no player playlist.
    static bool offersPlayerPlaylist(const SourceBrowseSummary& browse);
    bool effectiveCreatePlayerPlaylist() const { return offersPlayerPlaylist(browse) && createPlayerPlaylist; }
    // The preset's JSON; for a TikTok source the options' JSON carrying the preset as "advancedPreset".
    QJsonObject downloadOptionsJson() const;
};

// The surface a source's picker opens on; the same picker in each.
enum class SourcePickerSurface { search, channel, author };

// A picker opened to add a source's items to a batch draft: it starts from the initial
// submission and closes when `onSubmit` answers true (stays open on false).
struct SourcePickerRequest {
    SourcePickerSurface surface = SourcePickerSurface::search;
    QString sourceUrl;
    SourceBrowseDownloadSubmission initialSubmission;
    std::optional<TikTokDownloadOptions> tiktokProfile;
    std::function<QCoro::Task<bool>(SourceBrowseDownloadSubmission)> onSubmit;
};

} // namespace tarvo

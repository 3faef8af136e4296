#pragma once

#include "features/home/domain/header/batch_draft_session.h"

#include <QJsonObject>

#include <optional>

namespace tarvo {

// How a TikTok source is downloaded: which renditions, where, and whether into a library folder.
struct TikTokDownloadOptions {
    bool hdVideo = true;
    bool photos = true;
    bool sdVideo = false;
    bool watermarkedVideo = false;
    bool mp3Audio = false;
    std::optional<bool> createLibraryFolder = true;
    std::optional<QString> saveLocation;
    bool operator==(const TikTokDownloadOptions&) const = default;

    QJsonObject toJson() const;
    // None unless the map names at least one of the options' fields.
    static std::optional<TikTokDownloadOptions> tryFromJson(const QJsonObject& json);
    // The configuration a TikTok options map carries under "advancedPreset"; none without one.
    static std::optional<QJsonObject> advancedPresetFromJson(const QJsonObject& json);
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

/*
 * Works out, from the listing and a few values of the sheet, which face to show, what a page
 * holds, what the pagination bar allows and what a download submits. All functions are free of
 * state and take the listing as const, so calling them again with the same input is harmless.
 * Paging goes through pageFor, which paginationFor also uses, so the rows and the bar agree on the
 * page index. For a selected download the videos first pass through orderForSubmission, and the
 * result goes to downloadSelectedSubmission, which keeps that order.
 */
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_rules.h"

#include "core/l10n/localization.h"

#include <QSet>
#include <QUrl>
#include <QUrlQuery>

namespace tarvo::playlist_sheet_rules {

// The single test for what may be ticked, counted or submitted as part of a selection; the
// functions below rely on it so that they agree.
bool isVideoSelectable(const PlaylistVideo& video) { return !YouTubePlaylistNotifier::isUnavailable(video); }

// YouTube gives its generated mixes list ids that begin with RD. The listing's own id is tried
// first, trimmed, and then the id in the address.
bool isGeneratedMix(const YouTubePlaylistState& listing)
{
    // A listing that names no mix of its own may still be one: its address's list tells.
    if (listing.playlist && listing.playlist->id.trimmed().startsWith(QLatin1String("RD")))
        return true;
    const std::optional<QString> list = YouTubePlaylistNotifier::playlistIdFromUrl(listing.url);
    return list && list->startsWith(QLatin1String("RD"));
}

// The tests run from the most to the least urgent, and the first match wins, so their order
// matters.
PlaylistSheetMode modeFor(const YouTubePlaylistState& listing, const QString& initialUrl, bool initialLoadStarted,
                          bool playlistModeOpened)
{
    // With an initial address, the outline shows until the load has started, and then while it
    // runs with nothing loaded. Once one entry is there the outline gives way, even if loading
    // goes on. Without an initial address this face is never chosen.
    if (!initialUrl.isEmpty() && (!initialLoadStarted || (listing.isLoading && listing.videos.isEmpty())))
        return PlaylistSheetMode::initialLoading;
    if (listing.videos.isEmpty())
        return PlaylistSheetMode::search;
    // The quick face is left for an address that names a video, as long as the user has not opened
    // the list. A listing served in page windows, or one with a selectable pinned video, goes to
    // the full list instead.
    if (playlistModeOpened || !YouTubePlaylistNotifier::embeddedVideoId(listing.url) || listing.isPageWindow ||
        (listing.pinnedCurrentVideo && isVideoSelectable(*listing.pinnedCurrentVideo)))
        return PlaylistSheetMode::playlist;
    return PlaylistSheetMode::quick;
}

QString playlistCountText(const YouTubePlaylistState& listing)
{
    // A reported total of zero or less is treated as unknown, and the loaded entries are counted
    // instead.
    if (listing.playlist && listing.playlist->videoCount && *listing.playlist->videoCount > 0)
        return l10n(QStringLiteral("youtubePlaylist.videosCount"),
                    {{QStringLiteral("count"), QString::number(*listing.playlist->videoCount)}});
    const qsizetype n = listing.videos.size();
    if (n == 0)
        return QStringLiteral("0 video");
    // The plus tells that more can be loaded: 40 entries with hasMore give "40+ video", without it
    // "40 video".
    return QString::number(n) + (listing.hasMore ? QStringLiteral("+ video") : QStringLiteral(" video"));
}

// Picks by falling preference: the video named in the address, then the first selected entry in
// listing order, then the first entry. An address whose video is not among the loaded entries
// falls through to the next choice. The result is empty only for an empty listing.
std::optional<PlaylistVideo> heroVideo(const YouTubePlaylistState& listing)
{
    if (listing.videos.isEmpty())
        return std::nullopt;
    const std::optional<QString> embedded = YouTubePlaylistNotifier::embeddedVideoId(listing.url);
    if (embedded)
        for (const PlaylistVideo& video : listing.videos)
            if (video.id == *embedded)
                return video;
    for (const PlaylistVideo& video : listing.videos)
        if (listing.selectedVideoIds.contains(video.id))
            return video;
    return listing.videos.first();
}

// Drops selected entries that are unavailable and leaves the order of the others as selectedVideos
// gives it.
QList<PlaylistVideo> selectedSelectableVideos(const YouTubePlaylistState& listing)
{
    QList<PlaylistVideo> out;
    for (const PlaylistVideo& video : listing.selectedVideos())
        if (isVideoSelectable(video))
            out << video;
    return out;
}

// In a page window the listing's own currentPage, counted from 1, decides the page and pageIndex
// is ignored. Otherwise all loaded entries lie in one list and pageIndex, counted from 0, picks
// the slice.
PlaylistSheetPage pageFor(const YouTubePlaylistState& listing, int pageIndex)
{
    PlaylistSheetPage page;
    page.index = listing.isPageWindow ? listing.currentPage - 1 : pageIndex;
    // The number of rows before this page, so index 2 gives 40.
    page.offset = page.index * kPageSize;
    const int loaded = int(listing.videos.size());
    // A window's list begins at pageStartIndex, counted from 1, so the offset must be made
    // relative to it. On page 3 the offset is 40: a window starting at 41 gives start 0, one
    // starting at 21 gives 20. Without a window, 25 loaded entries and page index 1 give start 20
    // and the last 5 entries.
    const int start = listing.isPageWindow ? qMax(0, page.offset - (listing.pageStartIndex - 1)) : qMin(page.offset, loaded);
    page.videos = listing.videos.mid(qMin(start, loaded), kPageSize);
    return page;
}

// Unavailable entries are left out of both counts, so they cannot keep the page's box from being
// fully checked. With 20 entries of which 2 are unavailable, 18 selected give Checked and 5 give
// PartiallyChecked. A page with nothing selectable is Unchecked.
Qt::CheckState pageSelectionState(const YouTubePlaylistState& listing, const QList<PlaylistVideo>& page)
{
    int selectable = 0;
    int selected = 0;
    for (const PlaylistVideo& video : page) {
        if (!isVideoSelectable(video))
            continue;
        ++selectable;
        if (listing.isSelected(video.id))
            ++selected;
    }
    if (selectable == 0 || selected == 0)
        return Qt::Unchecked;
    return selected == selectable ? Qt::Checked : Qt::PartiallyChecked;
}

PlaylistPagination paginationFor(const YouTubePlaylistState& listing, int pageIndex, bool busy)
{
    PlaylistPagination bar;
    const int p = pageFor(listing, pageIndex).index;
    const std::optional<qint64> total = listing.playlist ? listing.playlist->videoCount : std::nullopt;
    // Rounds up to whole pages: 45 videos give (45 + 19) / 20 = 3. Without a usable total, pages
    // stays empty and sets no limit below.
    if (total && *total >= 1)
        bar.pages = int((*total + kPageSize - 1) / kPageSize);
    // The number of the last loaded row within the whole playlist. A window that starts at 41 and
    // holds 20 entries reaches 41 + 20 - 1 = 60.
    const int lastLoaded = listing.isPageWindow ? listing.pageStartIndex + int(listing.videos.size()) - 1
                                                : int(listing.videos.size());
    const bool mix = isGeneratedMix(listing);
    bar.previousEnabled = p > 0 && !busy;
    // Next needs either more to load or loaded rows beyond this page, and a known page count caps
    // it even when hasMore is set. With 40 loaded and no more to come, index 0 passes since 20 <
    // 40, and index 1 fails since 40 < 40 is false.
    bar.nextEnabled = !busy && (listing.hasMore || (p + 1) * kPageSize < lastLoaded) && (!bar.pages || p + 1 < *bar.pages);
    // A mix does not show the load failure here; it has its own way on, the load more button,
    // which needs a next index.
    bar.showLoadFailed = listing.error.has_value() && !mix && !busy;
    bar.loadMoreEnabled = mix && listing.nextMixIndex.has_value() && !busy;
    return bar;
}

namespace {

// Fills the fields that both kinds of submission share. The fallback title stands unless the
// playlist has a title that is more than blanks, and a blank id leaves sourcePlaylistId unset
// instead of making a bare prefix.
void pstFillPlaylist(PlaylistExecutionSubmission& submission, const YouTubePlaylistState& listing,
                     const QString& fallbackTitle)
{
    submission.sourceUrl = listing.url;
    submission.title = fallbackTitle;
    if (listing.playlist) {
        const QString id = listing.playlist->id.trimmed();
        if (!id.isEmpty())
            submission.sourcePlaylistId = QStringLiteral("yt_") + id;
        if (!listing.playlist->title.trimmed().isEmpty())
            submission.title = listing.playlist->title.trimmed();
        submission.thumbnail = listing.playlist->thumbnail;
        submission.uploader = listing.playlist->uploader;
        submission.reportedTotal = listing.playlist->videoCount;
    }
    submission.loadedVideoCount = int(listing.videos.size());
}

} // namespace

// Submits the playlist as a whole, not a list of ids, so entries that are not loaded are covered
// by the default preset.
PlaylistExecutionSubmission downloadAllSubmission(const YouTubePlaylistState& listing,
                                                  const FormatPresetExtended& defaultPreset,
                                                  const VideoPresets& overrides, bool createFolder,
                                                  bool createPlayerPlaylist, const QString& fallbackTitle)
{
    PlaylistExecutionSubmission submission;
    pstFillPlaylist(submission, listing, fallbackTitle);
    submission.selectionMode = PlaylistExecutionSelectionMode::entirePlaylist;
    submission.defaultPreset = defaultPreset;
    // Overrides are looked up by url but submitted by id. Just the loaded videos with an override
    // of their own are listed.
    for (const PlaylistVideo& video : listing.videos)
        if (const auto found = overrides.constFind(video.url); found != overrides.constEnd())
            submission.presetByVideoId.append({video.id, *found});
    submission.createFolder = createFolder;
    submission.createPlayerPlaylist = createPlayerPlaylist;
    return submission;
}

// Also removes duplicates by id, with the first place winning. For a listing A, B, C with P
// pinned, the given X, P, C, A come out as A, C, P, X. Where the listing knows a video, its own
// copy is used rather than the given one.
QList<PlaylistVideo> orderForSubmission(const YouTubePlaylistState& listing, const QList<PlaylistVideo>& videos)
{
    QSet<QString> given;
    for (const PlaylistVideo& video : videos)
        given.insert(video.id);
    QList<PlaylistVideo> ordered;
    QSet<QString> placed;
    for (const PlaylistVideo& video : listing.videos)
        if (given.contains(video.id) && !placed.contains(video.id)) {
            placed.insert(video.id);
            ordered << video;
        }
    if (listing.pinnedCurrentVideo && given.contains(listing.pinnedCurrentVideo->id) &&
        !placed.contains(listing.pinnedCurrentVideo->id)) {
        placed.insert(listing.pinnedCurrentVideo->id);
        ordered << *listing.pinnedCurrentVideo;
    }
    for (const PlaylistVideo& video : videos)
        if (!placed.contains(video.id)) {
            placed.insert(video.id);
            ordered << video;
        }
    return ordered;
}

PlaylistExecutionSubmission downloadSelectedSubmission(const YouTubePlaylistState& listing,
                                                       const QList<PlaylistVideo>& ordered,
                                                       const FormatPresetExtended& defaultPreset,
                                                       const VideoPresets& overrides, bool createFolder,
                                                       bool createPlayerPlaylist, const QString& fallbackTitle)
{
    PlaylistExecutionSubmission submission;
    pstFillPlaylist(submission, listing, fallbackTitle);
    // In single video mode the submission points at the first video instead of the playlist, and
    // takes its title unless that is blank. The playlist id and the other shared fields stay as
    // filled above.
    if (listing.isSingleVideoMode && !ordered.isEmpty()) {
        submission.sourceUrl = ordered.first().url;
        if (!ordered.first().title.trimmed().isEmpty())
            submission.title = ordered.first().title;
    }
    submission.selectionMode = PlaylistExecutionSelectionMode::explicitIds;
    submission.defaultPreset = defaultPreset;
    // Unlike the whole playlist case, each video gets a preset entry here, its override or else
    // the default. The ids are appended in the given order.
    for (const PlaylistVideo& video : ordered) {
        submission.selectedVideoIds << video.id;
        submission.presetByVideoId.append({video.id, overrides.value(video.url, defaultPreset)});
    }
    submission.createFolder = createFolder;
    submission.createPlayerPlaylist = createPlayerPlaylist;
    return submission;
}

} // namespace tarvo::playlist_sheet_rules

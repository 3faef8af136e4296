/*
 * Builds the analysis results that the quick download tests open their sheet on. One helper makes
 * a single quality, and two functions put such qualities together with subtitle tracks, audio
 * tracks and chapters into a video result and an audio result. The values are chosen against each
 * other, so the tests' expected sizes, heights and language matches rest on them and change with
 * them.
 */
#pragma once

#include "features/downloads/domain/entities/video_info.h"

#include <chrono>

namespace tarvo::test {

// The audio flag follows from the media type, while the video-only flag is the caller's to set. A
// size left out stays empty, which means unknown and not zero bytes.
inline Quality quickQuality(const QString& text, const QString& id, MediaType type = MediaType::video,
                            std::optional<qint64> size = std::nullopt, bool videoOnly = false)
{
    Quality q;
    q.qualityText = text;
    q.encryptedUrl = id;
    q.mediaType = type;
    q.filesizeBytes = size;
    q.isVideoOnly = videoOnly;
    q.isAudioOnly = type == MediaType::audio;
    return q;
}

// A rich analysis: four heights (one of them twice), audio only, subtitles, captions, two audio
// tracks and chapters.
inline VideoInfo richVideoInfo()
{
    VideoInfo info;
    info.url = QStringLiteral("https://www.youtube.com/watch?v=abc123");
    info.title = QStringLiteral("<b>Harbour</b> at dawn — a very long title that should wrap over two lines in the sheet");
    // 210.5 seconds in microseconds, the same end as the last chapter below. The MP3 estimates in
    // the state test count on it.
    info.duration = std::chrono::microseconds(210'500'000);
    // 1.5 times 1024³ bytes, so it shows as 1.50 GB. The video-only 1080p entry in the list is far
    // larger, so a choice by size alone would take the wrong one.
    Quality fhdAudio = quickQuality(QStringLiteral("1080p"), QStringLiteral("ytdlp:137+140"), MediaType::video, 1'610'612'736);
    fhdAudio.fps = 29.97;
    // 700 times 1024² bytes, shown as 700.0 MB.
    Quality hd = quickQuality(QStringLiteral("720p"), QStringLiteral("ytdlp:22"), MediaType::video, 734'003'200);
    hd.fps = 29.97;
    info.availableQualities = {
        quickQuality(QStringLiteral("Best"), QStringLiteral("ytdlp:best:mp4")),
        quickQuality(QStringLiteral("2160p"), QStringLiteral("ytdlp:313"), MediaType::video, 5'000'000'000, true),
        quickQuality(QStringLiteral("1440p"), QStringLiteral("ytdlp:271"), MediaType::video, 3'000'000'000, true),
        quickQuality(QStringLiteral("1080p"), QStringLiteral("ytdlp:137"), MediaType::video, 9'000'000'000, true),
        fhdAudio,
        hd,
        quickQuality(QStringLiteral("MP3"), QStringLiteral("ytdlp:audio:mp3"), MediaType::audio),
        quickQuality(QStringLiteral("M4A"), QStringLiteral("ytdlp:audio:m4a"), MediaType::audio),
        quickQuality(QStringLiteral("English (en)"), QStringLiteral("ytdlp:subtitle:en"), MediaType::subtitle),
        quickQuality(QStringLiteral("Portuguese (pt-BR)"), QStringLiteral("ytdlp:subtitle:pt-BR"), MediaType::subtitle),
        quickQuality(QStringLiteral("Portuguese (pt)"), QStringLiteral("ytdlp:subtitle:auto:pt"), MediaType::subtitle),
    };
    info.availableSubtitles = {SubtitleTrackInfo{QStringLiteral("en"), QStringLiteral("English"), false},
                               SubtitleTrackInfo{QStringLiteral("pt-BR"), QStringLiteral("Portuguese"), false}};
    // Spanish stands here without a matching entry among the qualities, unlike pt.
    info.availableAutoSubtitles = {SubtitleTrackInfo{QStringLiteral("pt"), QStringLiteral("Portuguese"), true},
                                   SubtitleTrackInfo{QStringLiteral("es"), QStringLiteral("Spanish"), true}};
    info.availableAudioTracks = {AudioTrack{QStringLiteral("en"), true, 128.0}, AudioTrack{QStringLiteral("de"), false, 128.0}};
    info.chapters = {ChapterInfo{QStringLiteral("Intro"), 0, 30}, ChapterInfo{QStringLiteral("Harbour"), 30, 210.5}};
    return info;
}

// Only audio formats: the sheet opens in audio mode.
inline VideoInfo audioOnlyVideoInfo()
{
    VideoInfo info;
    info.url = QStringLiteral("https://soundcloud.com/someone/track");
    info.title = QStringLiteral("Track");
    info.duration = std::chrono::microseconds(180'000'000);
    info.availableQualities = {quickQuality(QStringLiteral("MP3"), QStringLiteral("ytdlp:audio:mp3"), MediaType::audio)};
    return info;
}

} // namespace tarvo::test

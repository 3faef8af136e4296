/*
 * Sorts the formats of an analysis into video and audio lists and labels them for display. The
 * codec tests separate an absent or empty codec from the literal "none", and both lists and the
 * audio-only and video-only checks build on that difference.
 */
#include "features/downloads/domain/entities/yt_dlp_video_info.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {
// "none" counts as known here, so callers that need a real codec also check isNone().
bool known(const std::optional<QString>& codec) { return codec && !codec->isEmpty(); }
bool isNone(const std::optional<QString>& codec) { return codec && *codec == QLatin1String("none"); }
} // namespace

bool YtDlpFormat::isAudioOnly() const
{
    return isNone(vcodec) || (!known(vcodec) && known(acodec) && !isNone(acodec));
}

bool YtDlpFormat::isVideoOnly() const
{
    return isNone(acodec) || (!known(acodec) && known(vcodec) && !isNone(vcodec));
}

QString YtDlpFormat::qualityLabel() const
{
    if (formatNote && !formatNote->isEmpty())
        return *formatNote;
    if (height) {
        // A height of 1080 gives "1080p60" at 59.94 fps and plain "1080p" at exactly 30 or with no
        // frame rate.
        QString label = QString::number(*height) + QLatin1Char('p');
        if (fps && *fps > 30)
            label += QString::number(std::lround(*fps));
        return label;
    }
    if (resolution && !resolution->isEmpty())
        return *resolution;
    return formatId;
}

QList<YtDlpFormat> YtDlpVideoInfo::videoFormats() const
{
    QList<YtDlpFormat> result;
    for (const auto& f : formats)
        if (f.height.value_or(0) >= 1 && known(f.vcodec) && !isNone(f.vcodec))
            result.append(f);
    // The filter above admits only formats with a height, which the comparator dereferences; equal
    // heights keep their order in `formats`.
    std::stable_sort(result.begin(), result.end(),
                     [](const YtDlpFormat& a, const YtDlpFormat& b) { return *a.height > *b.height; });
    return result;
}

QList<YtDlpFormat> YtDlpVideoInfo::audioFormats() const
{
    QList<YtDlpFormat> result;
    for (const auto& f : formats)
        if (f.isAudioOnly())
            result.append(f);
    std::stable_sort(result.begin(), result.end(), [](const YtDlpFormat& a, const YtDlpFormat& b) {
        return a.tbr.value_or(0) > b.tbr.value_or(0);
    });
    return result;
}

} // namespace tarvo

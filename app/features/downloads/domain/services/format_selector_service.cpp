/*
 * Builds yt-dlp selector and sort strings by joining text. In a selector, slashes separate
 * alternatives that yt-dlp tries from left to right, so the order of the pieces is the order of
 * preference. The builders turn codecs, container and language into bracketed filters, then put
 * looser fallbacks around the strict pair. ResolutionFilterUtils adds the height bounds and
 * expands one base into several alternatives. Only buildSortOptions normalises codecs itself;
 * callers of the selector builders must run the normalise methods first, or a codec foreign to the
 * container ends up in the filter.
 */
#include "features/downloads/domain/services/format_selector_service.h"

namespace tarvo {

namespace {

using Video = VideoCodecPreference;
using Audio = AudioCodecPreference;
using Container = ContainerFormatPreference;

// Serves both the selector filter and the sort key. None for auto_ lets callers tell a chosen
// codec from a default. In a filter the token is a prefix, so "avc" also matches a codec string
// that starts with "avc1".
std::optional<QString> explicitVideoToken(Video codec)
{
    switch (codec) {
    case Video::h264: return QStringLiteral("avc");
    case Video::h265: return QStringLiteral("hevc");
    case Video::vp9: return QStringLiteral("vp9");
    case Video::av1: return QStringLiteral("av01");
    case Video::auto_: break;
    }
    return std::nullopt;
}

std::optional<QString> explicitAudioToken(Audio codec)
{
    switch (codec) {
    case Audio::aac: return QStringLiteral("aac");
    case Audio::opus: return QStringLiteral("opus");
    case Audio::mp3: return QStringLiteral("mp3");
    case Audio::auto_: break;
    }
    return std::nullopt;
}

// The selector's token: an explicit preference's own, else the container's default.
std::optional<QString> selectorVideoToken(Video codec, Container container)
{
    // The explicit choice must be tested first: h265 in mp4 gives "hevc", and only auto_ falls
    // through to the mp4 default "avc1". Other containers get no token and therefore no codec
    // filter.
    if (auto token = explicitVideoToken(codec))
        return token;
    if (container == Container::webm)
        return QStringLiteral("vp9");
    if (container == Container::mp4)
        return QStringLiteral("avc1");
    return std::nullopt;
}

std::optional<QString> selectorAudioToken(Audio codec, Container container)
{
    if (auto token = explicitAudioToken(codec))
        return token;
    if (container == Container::webm)
        return QStringLiteral("opus");
    if (container == Container::mp4)
        return QStringLiteral("mp4a");
    return std::nullopt;
}

struct Extensions {
    QString video;
    QString audio;
};

// None for a container other than mp4 and webm, which makes the builders skip their
// extension-based fallbacks.
std::optional<Extensions> containerExtensions(Container container)
{
    if (container == Container::mp4)
        return Extensions{QStringLiteral("mp4"), QStringLiteral("m4a")};
    if (container == Container::webm)
        return Extensions{QStringLiteral("webm"), QStringLiteral("webm")};
    return std::nullopt;
}

// The builders test only whether a language is present, so an empty one has to become none here;
// otherwise "[language=]" would enter the selector.
std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

QString videoSelector(Video codec, Container container)
{
    QString v = QStringLiteral("bestvideo");
    if (const auto token = selectorVideoToken(codec, container))
        v += QStringLiteral("[vcodec^=%1]").arg(*token);
    return v;
}

// The filters add up: opus with language "en" gives "bestaudio[acodec^=opus][language=en]", and a
// format must pass both.
QString audioSelector(Audio codec, Container container, const std::optional<QString>& language)
{
    QString a = QStringLiteral("bestaudio");
    if (const auto token = selectorAudioToken(codec, container))
        a += QStringLiteral("[acodec^=%1]").arg(*token);
    if (language)
        a += QStringLiteral("[language=%1]").arg(*language);
    return a;
}

// The base names hold no bracket, so a bracket means that a codec or language filter was added.
// For mp4 and webm this is true even with auto_, because their default codecs add filters.
bool isFiltered(const QString& selector) { return selector.contains(QLatin1Char('[')); }

} // namespace

Video FormatSelectorService::normalizeVideoCodecForContainer(Video codec, Container container)
{
    // A codec that the container does not list becomes auto_: vp9 for mp4 is dropped, while h265
    // stays.
    return videoCodecOptionsForContainer(container).contains(codec) ? codec : Video::auto_;
}

Audio FormatSelectorService::normalizeAudioCodecForContainer(Audio codec, Container container)
{
    return audioCodecOptionsForContainer(container).contains(codec) ? codec : Audio::auto_;
}

// auto_ belongs to each list, so the value that normalising falls back to is itself a valid
// option.
QList<Video> FormatSelectorService::videoCodecOptionsForContainer(Container container)
{
    if (container == Container::mp4)
        return {Video::auto_, Video::h264, Video::h265};
    if (container == Container::webm)
        return {Video::auto_, Video::vp9, Video::av1};
    return {Video::auto_, Video::h264, Video::h265, Video::vp9, Video::av1};
}

QList<Audio> FormatSelectorService::audioCodecOptionsForContainer(Container container)
{
    if (container == Container::mp4)
        return {Audio::auto_, Audio::aac};
    if (container == Container::webm)
        return {Audio::auto_, Audio::opus};
    return {Audio::auto_, Audio::aac, Audio::opus, Audio::mp3};
}

QString FormatSelectorService::resolveMergeFormatPriority(Container container)
{
    // The chosen container leads and the others follow as fallbacks, so a merge can still succeed
    // when the streams do not fit the first one.
    if (container == Container::mp4)
        return QStringLiteral("mp4/mkv/webm");
    if (container == Container::webm)
        return QStringLiteral("webm/mkv/mp4");
    return QStringLiteral("mkv/mp4/webm");
}

QString FormatSelectorService::buildSortOptions(Audio audioCodec, Container container, FpsPreference fps,
                                                std::optional<int> maxHeight, Video videoCodec)
{
    QStringList keys;
    // yt-dlp compares by earlier keys first, so resolution outweighs frame rate, then codecs, then
    // extension. An mp4 choice with 1080, prefer60 and automatic codecs gives
    // "res:1080,fps:60,vcodec:h264,ext:mp4:m4a".
    keys << (maxHeight ? QStringLiteral("res:%1").arg(*maxHeight) : QStringLiteral("res"));
    if (fps == FpsPreference::prefer60)
        keys << QStringLiteral("fps:60");
    else if (fps == FpsPreference::prefer30)
        keys << QStringLiteral("fps:30");
    // The test below must see the normalised codec: vp9 with mp4 becomes auto_ and can then take
    // the h264 default. That default applies only up to 1080; at 1440, or with no height, no video
    // codec key is added.
    const Video video = normalizeVideoCodecForContainer(videoCodec, container);
    if (const auto token = explicitVideoToken(video))
        keys << QStringLiteral("vcodec:") + *token;
    else if (container == Container::mp4 && maxHeight && *maxHeight <= 1080)
        keys << QStringLiteral("vcodec:h264");
    if (const auto token = explicitAudioToken(normalizeAudioCodecForContainer(audioCodec, container)))
        keys << QStringLiteral("acodec:") + *token;
    if (container == Container::mp4)
        keys << QStringLiteral("ext:mp4:m4a");
    else if (container == Container::webm)
        keys << QStringLiteral("ext:webm:opus");
    return keys.join(QLatin1Char(','));
}

QString FormatSelectorService::buildBestFormatSelector(Audio audioCodec, Container container,
                                                       std::optional<int> maxHeight, Video videoCodec,
                                                       const std::optional<QString>& audioLanguage)
{
    const std::optional<QString> language = nonEmpty(audioLanguage);
    const QString v = videoSelector(videoCodec, container);
    const QString a = audioSelector(audioCodec, container, language);
    const bool filtered = isFiltered(v) || isFiltered(a);
    // With no maxHeight both helpers return their base unbounded, so the code below needs no
    // separate path for that case.
    const auto va = [&](const QString& audio, const QString& video) {
        return ResolutionFilterUtils::joinVideoAudioVariants(audio, maxHeight, video);
    };
    const auto single = [&](const QString& base) {
        return ResolutionFilterUtils::joinSingleFileVariants(maxHeight, base, false, false);
    };

    // With nothing to filter or bound, the result is just "bestvideo+bestaudio/best".
    if (!filtered && !maxHeight)
        return va(a, v) + QStringLiteral("/best");

    // The prefix puts pairs without a height or codec filter ahead of the strict ones, with the
    // language pair first. Since yt-dlp takes the first alternative that matches, the choice among
    // these formats rests on the sort order, where "res:720" prefers heights up to 720.
    QString prefix;
    if (language)
        prefix += QStringLiteral("bestvideo+bestaudio[language=%1]/").arg(*language);
    if (maxHeight)
        prefix += QStringLiteral("bestvideo+bestaudio/");

    // The fallbacks loosen step by step: codec filters, then extension only, then a single file
    // with that extension. For mp4 these are "[vcodec^=avc1]", "bestvideo[ext=mp4]" with
    // "bestaudio[ext=m4a]", and "best[ext=mp4]".
    if (const auto ext = containerExtensions(container))
        return prefix + va(a, v) + QLatin1Char('/')
             + va(QStringLiteral("bestaudio[ext=%1]").arg(ext->audio), QStringLiteral("bestvideo[ext=%1]").arg(ext->video))
             + QLatin1Char('/') + single(QStringLiteral("best[ext=%1]").arg(ext->video));
    // A language would have made the audio selector filtered, so only the height prefix can be
    // dropped here. Without it the bounded pairs come first.
    if (!filtered)
        prefix.clear();
    return prefix + va(a, v) + QLatin1Char('/') + va(QStringLiteral("bestaudio"), QStringLiteral("bestvideo"))
         + QLatin1Char('/') + single(QStringLiteral("best"));
}

QString FormatSelectorService::buildResolutionFormatSelector(Audio audioCodec, Container container, int height,
                                                             bool preferFormatNote, Video videoCodec,
                                                             const std::optional<QString>& audioLanguage)
{
    const std::optional<QString> language = nonEmpty(audioLanguage);
    const QString v = videoSelector(videoCodec, container);
    const QString a = audioSelector(audioCodec, container, language);

    QString selector;
    // Matching the site's own label goes ahead of everything else. For 720 the video filter is
    // "[format_note*=720p]", a substring test that also accepts "720p60". The pair with the wanted
    // language comes before the pair with any audio.
    if (preferFormatNote) {
        const QString note = QString::number(height) + QLatin1Char('p');
        const QString noteVideo = QStringLiteral("bestvideo[format_note*=%1]").arg(note);
        QStringList alternatives;
        if (language)
            alternatives << noteVideo + QStringLiteral("+bestaudio[language=%1]").arg(*language);
        alternatives << noteVideo + QStringLiteral("+bestaudio") << QStringLiteral("best[format_note*=%1]").arg(note);
        selector += alternatives.join(QLatin1Char('/')) + QLatin1Char('/');
    }
    if (language)
        selector += QStringLiteral("bestvideo+bestaudio[language=%1]/").arg(*language);
    // This pair carries no height bound; the height takes effect here through a sort order built
    // with the same value. The bounded pairs after it are reached only if it matches nothing, and
    // are added only when a codec or language filter exists.
    selector += QStringLiteral("bestvideo+bestaudio");
    if (isFiltered(v) || isFiltered(a)) {
        selector += QLatin1Char('/') + ResolutionFilterUtils::joinVideoAudioVariants(a, height, v);
        if (const auto ext = containerExtensions(container))
            selector += QLatin1Char('/')
                      + ResolutionFilterUtils::joinVideoAudioVariants(QStringLiteral("bestaudio[ext=%1]").arg(ext->audio),
                                                                      height,
                                                                      QStringLiteral("bestvideo[ext=%1]").arg(ext->video));
    }
    return selector;
}

QString FormatSelectorService::withMuxedFallback(const QString& resolutionSelector, int height)
{
    // Being last, the single files are tried only when the pairs match nothing. For 720 this
    // appends "/best[width<=720][height>=720]/best[height<=?720]".
    return resolutionSelector + QLatin1Char('/')
           + ResolutionFilterUtils::joinSingleFileVariants(height, QStringLiteral("best"), false, false);
}

QStringList ResolutionFilterUtils::boundedDimensionFilters(std::optional<int> height, bool exactOnly, bool widthAxis)
{
    if (!height)
        return {};
    const QString h = QString::number(*height);
    const QString op = exactOnly ? QStringLiteral("=") : QStringLiteral("<=");
    QStringList filters;
    // For single files, the first filter takes upright frames: 720x1280 passes for 720, while
    // 1280x720 fails on width and is left to the second. The "?" there also admits formats whose
    // height is unknown.
    if (!widthAxis && !exactOnly)
        filters << QStringLiteral("[width%1%2][height>=%2]").arg(op, h) << QStringLiteral("[height<=?%1]").arg(h);
    // With widthAxis, height and width become separate alternatives, not one joint condition. For
    // 720, a 720x1280 frame fails "[height<=720]" but passes "[width<=720]".
    if (widthAxis || exactOnly)
        filters << QStringLiteral("[height%1%2]").arg(op, h);
    if (widthAxis)
        filters << QStringLiteral("[width%1%2]").arg(op, h);
    return filters;
}

QStringList ResolutionFilterUtils::boundedSelectorVariants(const QString& base, std::optional<int> height,
                                                           bool exactOnly, bool widthAxis)
{
    // Without a height the base itself is the one variant, so the list is never empty and the
    // joins give a usable selector.
    if (!height)
        return {base};
    QStringList variants;
    for (const QString& filter : boundedDimensionFilters(height, exactOnly, widthAxis))
        variants << base + filter;
    return variants;
}

QString ResolutionFilterUtils::joinSingleFileVariants(std::optional<int> height, const QString& base, bool exactOnly,
                                                      bool widthAxis)
{
    return boundedSelectorVariants(base, height, exactOnly, widthAxis).join(QLatin1Char('/'));
}

QString ResolutionFilterUtils::joinVideoAudioVariants(const QString& audio, std::optional<int> height,
                                                      const QString& video, bool exactOnly)
{
    // The audio is repeated in each pair because "/" separates whole alternatives. At 720,
    // "bestvideo" and "bestaudio" give
    // "bestvideo[height<=720]+bestaudio/bestvideo[width<=720]+bestaudio".
    QStringList pairs;
    for (const QString& variant : boundedSelectorVariants(video, height, exactOnly, true))
        pairs << variant + QLatin1Char('+') + audio;
    return pairs.join(QLatin1Char('/'));
}

} // namespace tarvo

#include "features/downloads/domain/entities/retry_download_plan.h"

#include "core/utils/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tarvo {

static qint64 wholeMilliseconds(std::chrono::microseconds d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Sections are written as [startMs, endMs] pairs of whole (truncated) milliseconds. Declared in
// the namespace itself so that the optional writer of json_fields finds it.
static QJsonValue toJsonValue(const QList<TimeRange>& ranges)
{
    QJsonArray array;
    for (const TimeRange& r : ranges)
        array.append(QJsonArray{wholeMilliseconds(r.start), wholeMilliseconds(r.end)});
    return array;
}

namespace {

constexpr int kPlanVersion = 1;

// The stored fields, in their written order. The memory-only fields are deliberately absent.
template <class Plan, class F>
void visitStoredFields(Plan& p, F&& f)
{
    f("format", p.format);
    f("sortOptions", p.sortOptions);
    f("videoFormat", p.videoFormat);
    f("audioFormat", p.audioFormat);
    f("audioBitrateKbps", p.audioBitrateKbps);
    f("mergeFormatPriority", p.mergeFormatPriority);
    f("remuxVideo", p.remuxVideo);
    f("recodeVideo", p.recodeVideo);
    f("extractAudio", p.extractAudio);
    f("enforceUniversalPlaybackProfile", p.enforceUniversalPlaybackProfile);
    f("maxVideoHeight", p.maxVideoHeight);
    f("targetVideoHeight", p.targetVideoHeight);
    f("forceKeyframesAtCuts", p.forceKeyframesAtCuts);
    f("skipDownload", p.skipDownload);
    f("youtubeAvailability", p.youtubeAvailability);
    f("subtitlesEnabled", p.subtitlesEnabled);
    f("subtitlesLanguages", p.subtitlesLanguages);
    f("subtitlesFormat", p.subtitlesFormat);
    f("embedSubtitles", p.postProcessing.embedSubtitles);
    f("includeAutoSubs", p.includeAutoSubs);
    f("autoSubsOnly", p.autoSubsOnly);
    f("requireSubtitles", p.requireSubtitles);
    f("writeThumbnail", p.postProcessing.writeThumbnail);
    f("embedThumbnail", p.postProcessing.embedThumbnail);
    f("embedMetadata", p.postProcessing.embedMetadata);
    f("embedChapters", p.postProcessing.embedChapters);
    f("sponsorBlockEnabled", p.postProcessing.sponsorBlockEnabled);
    f("sponsorBlockAction", p.postProcessing.sponsorBlockAction);
    f("sponsorBlockCategories", p.postProcessing.sponsorBlockCategories);
    f("forceRemux", p.postProcessing.forceRemux);
    f("splitChapters", p.splitChapters);
    f("liveFromStart", p.liveFromStart);
    f("isLiveStream", p.isLiveStream);
    f("requireProcessTreeContainment", p.requireProcessTreeContainment);
    f("tiktokRemoveWatermark", p.tiktokRemoveWatermark);
    f("proxyUrl", p.route.proxyUrl);
    f("geoBypass", p.route.geoBypass);
    f("geoBypassCountry", p.route.geoBypassCountry);
    f("archiveEnabled", p.archiveEnabled);
    f("archiveFile", p.archiveFile);
    f("dateAfter", p.linkFilters.dateAfter);
    f("dateBefore", p.linkFilters.dateBefore);
    f("minDuration", p.linkFilters.minDuration);
    f("maxDuration", p.linkFilters.maxDuration);
    f("socketTimeout", p.transfer.socketTimeout);
    f("maxRetries", p.transfer.maxRetries);
    f("httpChunkSizeMb", p.transfer.httpChunkSizeMb);
    f("numSegments", p.numSegments);
    f("speedLimitBytes", p.speedLimitBytes);
    f("customPostprocessorArgs", p.customPostprocessorArgs);
    f("selectedChapterRanges", p.selectedChapterRanges);
}

// Plan-specific readings: text lists drop their non-text elements; sections keep their pairs.
void readField(JsonFieldReader& r, const QString& key, QStringList& out)
{
    const auto array = r.optArray(key);
    if (!array)
        return;
    out.clear();
    for (const QJsonValue& v : *array)
        if (v.isString())
            out << v.toString();
}
void readField(JsonFieldReader& r, const QString& key, std::optional<QList<TimeRange>>& out)
{
    const auto array = r.optArray(key);
    if (!array) {
        out.reset();
        return;
    }
    QList<TimeRange> ranges;
    for (const QJsonValue& v : *array) {
        if (!v.isArray() || v.toArray().size() != 2)
            continue;
        const QJsonArray pair = v.toArray();
        if (!isJsonInteger(pair[0]) || !isJsonInteger(pair[1])) {
            r.fail();
            return;
        }
        ranges.append(TimeRange{std::chrono::milliseconds(pair[0].toInteger()),
                                std::chrono::milliseconds(pair[1].toInteger())});
    }
    out = ranges;
}

} // namespace

QString RetryDownloadPlan::toJsonString() const
{
    OrderedJsonObject object;
    object.insert(QStringLiteral("version"), kPlanVersion);
    visitStoredFields(*this, [&](const char* key, const auto& value) {
        object.insert(QLatin1String(key), toJsonValue(value));
    });
    return object.toJsonString();
}

std::optional<RetryDownloadPlan> RetryDownloadPlan::tryFromJsonString(const std::optional<QString>& text)
{
    const auto parsed = parseJsonObject(text);
    if (!parsed)
        return std::nullopt;
    const QJsonObject& object = *parsed;
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (!isJsonInteger(version) || version.toInteger() != kPlanVersion)
        return std::nullopt;
    // A gallery plan (or anything else that names a kind) is never a yt-dlp plan.
    if (object.contains(QStringLiteral("kind")))
        return std::nullopt;
    JsonFieldReader reader(object);
    RetryDownloadPlan plan;
    visitStoredFields(plan, [&](const char* key, auto& field) { readField(reader, QLatin1String(key), field); });
    if (!reader.ok())
        return std::nullopt;
    return plan;
}

RetryDownloadPlan RetryDownloadPlan::withAuthentication(const std::optional<QString>& file,
                                                        const std::optional<QString>& fromBrowser) const
{
    RetryDownloadPlan copy = withoutCookies();
    copy.cookiesFile = file;
    copy.cookiesFromBrowser = fromBrowser;
    return copy;
}

RetryDownloadPlan RetryDownloadPlan::withoutCookies() const
{
    RetryDownloadPlan copy = *this;
    copy.cookiesFile.reset();
    copy.cookiesFileLease.reset();
    copy.cookiesNetscapeContent.reset();
    copy.cookiesFromBrowser.reset();
    copy.resolvedMediaInfoJson.reset();
    copy.sourceUrlOverride.reset();
    return copy;
}

RetryDownloadPlan RetryDownloadPlan::copyWithBrowserOverrides(const BrowserOverrides& o) const
{
    RetryDownloadPlan copy = *this;
    auto apply = [](std::optional<QString>& field, const std::optional<std::optional<QString>>& given) {
        if (given)
            field = *given;
    };
    apply(copy.format, o.format);
    apply(copy.cookiesFile, o.cookiesFile);
    if (o.cookiesFile)
        copy.cookiesFileLease.reset();
    apply(copy.cookiesNetscapeContent, o.cookiesNetscapeContent);
    apply(copy.cookiesFromBrowser, o.cookiesFromBrowser);
    apply(copy.resolvedMediaInfoJson, o.resolvedMediaInfoJson);
    apply(copy.sourceUrlOverride, o.sourceUrlOverride);
    if (o.extractAudio)
        copy.extractAudio = *o.extractAudio;
    if (o.forceKeyframesAtCuts)
        copy.forceKeyframesAtCuts = *o.forceKeyframesAtCuts;
    return copy;
}

} // namespace tarvo

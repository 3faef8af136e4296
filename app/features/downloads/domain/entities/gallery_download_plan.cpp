#include "features/downloads/domain/entities/gallery_download_plan.h"

#include "core/utils/json_fields.h"

#include <QJsonDocument>

#include <climits>

namespace tarvo {

namespace {

constexpr int kWrittenVersion = 2;

// The audio output formats a gallery run can produce, trimmed and lower-cased; none otherwise.
std::optional<QString> normalizeAudioOutputFormat(const QString& text)
{
    const QString f = text.trimmed().toLower();
    for (const char* known : {"mp3", "m4a", "opus", "wav", "flac"})
        if (f == QLatin1String(known))
            return f;
    return std::nullopt;
}

} // namespace

QString GalleryDownloadPlan::toJsonString() const
{
    OrderedJsonObject object;
    object.insert(QStringLiteral("kind"), QStringLiteral("gallerydl"))
        .insert(QStringLiteral("version"), kWrittenVersion)
        .insert(QStringLiteral("outputFilename"), outputFilename)
        .insert(QStringLiteral("range"), toJsonValue(range))
        .insert(QStringLiteral("expectedItemCount"), expectedItemCount)
        .insert(QStringLiteral("imageOnly"), imageOnly)
        .insert(QStringLiteral("videoOnly"), videoOnly)
        .insert(QStringLiteral("audioFormat"), toJsonValue(audioFormat))
        .insert(QStringLiteral("audioBitrateKbps"), toJsonValue(audioBitrateKbps))
        .insert(QStringLiteral("proxyUrl"), toJsonValue(proxyUrl));
    return object.toJsonString();
}

std::optional<GalleryDownloadPlan> GalleryDownloadPlan::tryFromJsonString(const std::optional<QString>& text)
{
    const auto parsed = parseJsonObject(text);
    if (!parsed)
        return std::nullopt;
    const QJsonObject& object = *parsed;
    if (object.value(QStringLiteral("kind")) != QJsonValue(QStringLiteral("gallerydl")))
        return std::nullopt;
    const QJsonValue versionValue = object.value(QStringLiteral("version"));
    if (!isJsonInteger(versionValue) || (versionValue.toInteger() != 1 && versionValue.toInteger() != 2))
        return std::nullopt;
    const int version = int(versionValue.toInteger());

    JsonFieldReader r(object);
    GalleryDownloadPlan plan;
    const QJsonValue filename = object.value(QStringLiteral("outputFilename"));
    if (!filename.isString() || filename.toString().trimmed().isEmpty())
        return std::nullopt;
    plan.outputFilename = filename.toString();

    const QJsonValue expected = object.value(QStringLiteral("expectedItemCount"));
    if (!isJsonInteger(expected) || expected.toInteger() < 1 || expected.toInteger() > INT_MAX)
        return std::nullopt;
    plan.expectedItemCount = int(expected.toInteger());

    if (auto format = r.optText(QStringLiteral("audioFormat"))) {
        plan.audioFormat = normalizeAudioOutputFormat(*format);
        if (!plan.audioFormat)
            return std::nullopt;
    }
    if (auto bitrate = r.optInt(QStringLiteral("audioBitrateKbps"))) {
        if (*bitrate < 1)
            return std::nullopt;
        plan.audioBitrateKbps = bitrate;
    }
    plan.range = r.optText(QStringLiteral("range"));
    plan.imageOnly = r.boolean(QStringLiteral("imageOnly"), false);
    plan.videoOnly = r.boolean(QStringLiteral("videoOnly"), false);
    plan.hasProxySnapshot = version == 2;
    // Version-1 plans recorded no proxy choice; whatever they carry is not one.
    plan.proxyUrl = version == 2 ? r.optText(QStringLiteral("proxyUrl")) : std::nullopt;
    if (!r.ok())
        return std::nullopt;
    return plan;
}

GalleryDownloadPlan GalleryDownloadPlan::withRange(const std::optional<QString>& newRange) const
{
    GalleryDownloadPlan copy = *this;
    copy.range = newRange;
    return copy;
}

QString GalleryDownloadPlan::outputFilenameForDownload(qint64 downloadId) const
{
    return QLatin1Char('d') + QString::number(downloadId) + QLatin1Char('_') + outputFilename;
}

} // namespace tarvo

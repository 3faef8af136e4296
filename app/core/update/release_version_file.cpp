/*
 * Turns the bytes of the version file into an update offer, or into none. The version is judged
 * first, and the other fields are read only when it is newer than the installed one, so a wrong
 * type among them goes unnoticed in a file that offers nothing new. Absent and null texts become
 * empty optionals, while texts of another type throw.
 */
#include "core/update/release_version_file.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace tarvo {

namespace {

// The entry of a platform-keyed object of the version file.
QJsonValue platformEntry(const QJsonObject& json, const QString& key)
{
    // A missing key or a non-object yields an empty object here, so the result is undefined and
    // counts as absent.
    return json.value(key).toObject().value(QStringLiteral("linux"));
}

} // namespace

// Compares three parts as numbers, so 1.10.0 is newer than 1.9.3. Missing or non-numeric parts
// count as 0, which makes 1.2 equal to 1.2.0; parts after the third are ignored, and equal
// versions are not newer.
bool ReleaseVersionFile::isNewerVersion(const QString& candidate, const QString& installed)
{
    const QStringList a = candidate.split(QLatin1Char('.'));
    const QStringList b = installed.split(QLatin1Char('.'));
    for (int i = 0; i < 3; ++i) {
        const int x = i < a.size() ? a[i].toInt() : 0;
        const int y = i < b.size() ? b[i].toInt() : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

// Entries that are not texts are dropped instead of failing the file. An object left with none
// gives nothing, the same as an absent one.
std::optional<QMap<QString, QString>> ReleaseVersionFile::parseChangelogs(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    QMap<QString, QString> map;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().isString())
            map.insert(it.key(), it.value().toString());
    if (map.isEmpty())
        return std::nullopt;
    return map;
}

std::optional<UpdateCheckResponse> ReleaseVersionFile::parse(const QByteArray& body, const QString& installed)
{
    // Bytes that are not valid JSON give a null document, so they end in the same error as a file
    // of another shape.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        throw std::runtime_error("version.json is not a JSON object");
    const QJsonObject json = document.object();
    const QJsonValue version = json.value(QStringLiteral("version"));
    if (version.isUndefined() || version.isNull())
        return std::nullopt;
    if (!version.isString())
        throw std::runtime_error("version is not a text");
    if (!isNewerVersion(version.toString(), installed))
        return std::nullopt;
    auto optionalText = [&](const QJsonValue& v) -> std::optional<QString> {
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString())
            throw std::runtime_error("a version.json value has the wrong type");
        return v.toString();
    };
    UpdateCheckResponse response;
    response.updateAvailable = true;
    response.authoritative = false;
    response.latestVersion = version.toString();
    response.currentVersion = installed;
    // Only a JSON true makes the update mandatory; the text "true" or the number 1 gives false.
    response.isMandatory = json.value(QStringLiteral("mandatory")).toBool(false);
    response.releaseNotes = optionalText(json.value(QStringLiteral("changelog")));
    response.changelogs = parseChangelogs(json.value(QStringLiteral("changelogs")));
    response.downloadUrl = optionalText(platformEntry(json, QStringLiteral("downloads")));
    const QJsonValue size = platformEntry(json, QStringLiteral("file_sizes"));
    if (size.isDouble()) {
        // Fractions are cut; a size that no 64-bit integer holds is no size.
        const double bytes = size.toDouble();
        // Converting a double outside the 64-bit range is undefined in C++, so the bounds sit just
        // inside it. Within them 1234.9 becomes 1234.
        if (!(bytes > -9.2e18 && bytes < 9.2e18))
            throw std::runtime_error("a version.json value has the wrong type");
        response.fileSize = static_cast<qint64>(bytes);
    }
    response.checksum = optionalText(platformEntry(json, QStringLiteral("checksums")));
    return response;
}

} // namespace tarvo

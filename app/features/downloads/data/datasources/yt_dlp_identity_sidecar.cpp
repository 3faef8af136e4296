#include "features/downloads/data/datasources/yt_dlp_identity_sidecar.h"

#include "features/downloads/data/datasources/workspace_json.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace tarvo {

namespace {

std::optional<QStringList> texts(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList result;
    for (const QJsonValue& v : value.toArray()) {
        if (!v.isString() || v.toString().isEmpty() || v.toString().size() > 256)
            return std::nullopt;
        result << v.toString();
    }
    return result;
}

} // namespace

bool YtDlpIdentitySidecar::declaresHls() const
{
    for (const QString& protocol : protocols)
        if (protocol.startsWith(QLatin1String("m3u8")))
            return true;
    return false;
}

bool YtDlpIdentitySidecar::write(const QString& workspace) const
{
    QJsonObject o{{QStringLiteral("downloadId"), downloadId},
                  {QStringLiteral("url"), url},
                  {QStringLiteral("formatIds"), QJsonArray::fromStringList(formatIds)},
                  {QStringLiteral("protocols"), QJsonArray::fromStringList(protocols)}};
    if (authMode)
        o.insert(QStringLiteral("authMode"), name(*authMode));
    return WorkspaceJson::write(QDir(workspace).filePath(QLatin1String(kFileName)), o);
}

std::optional<YtDlpIdentitySidecar> YtDlpIdentitySidecar::read(const QString& workspace)
{
    const std::optional<QJsonObject> object = WorkspaceJson::read(QDir(workspace).filePath(QLatin1String(kFileName)));
    if (!object)
        return std::nullopt;
    const QJsonObject& o = *object;
    const QJsonValue id = o.value(QLatin1String("downloadId"));
    const QJsonValue url = o.value(QLatin1String("url"));
    const auto formatIds = texts(o.value(QLatin1String("formatIds")));
    const auto protocols = texts(o.value(QLatin1String("protocols")));
    if (!id.isDouble() || !url.isString() || !formatIds || !protocols)
        return std::nullopt;
    YtDlpIdentitySidecar sidecar{qint64(id.toDouble()), url.toString(), *formatIds, *protocols, std::nullopt};
    if (!WorkspaceJson::readAuthMode(o, sidecar.authMode))
        return std::nullopt;
    return sidecar;
}

} // namespace tarvo

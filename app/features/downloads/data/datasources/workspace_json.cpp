#include "features/downloads/data/datasources/workspace_json.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace tarvo {

bool WorkspaceJson::write(const QString& path, const QJsonObject& object)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return file.commit();
}

bool WorkspaceJson::readAuthMode(const QJsonObject& object, std::optional<YouTubeAuthMode>& mode)
{
    const QJsonValue value = object.value(QLatin1String("authMode"));
    if (value.isUndefined()) {
        mode.reset();
        return true;
    }
    mode = value.isString() ? enumFromName(kYouTubeAuthModeNames, value.toString()) : std::nullopt;
    return mode.has_value();
}

std::optional<QJsonObject> WorkspaceJson::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxBytes));
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace tarvo

#include "features/downloads/data/datasources/workspace_json.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryFile>

#include <cstdio>

namespace tarvo {

bool WorkspaceJson::write(const QString& path, const QJsonObject& object)
{
    // Written beside the target and renamed over it, deliberately without a sync: these records
    // guard against the app ending mid-run, which the rename alone survives. A sync would wait for
    // the filesystem to flush the media just downloaded into the same workspace first (hundreds of
    // milliseconds per download), and after a power loss a record that reads empty counts as
    // missing, which every reader already handles.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    file.setAutoRemove(true);
    if (!file.open())
        return false;
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (file.write(bytes) != bytes.size() || !file.flush())
        return false;
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    file.setAutoRemove(false);
    return true;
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

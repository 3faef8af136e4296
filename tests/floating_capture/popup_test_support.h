#pragma once

#include "core/platform/platform_channels.h"
#include "features/floating_capture/domain/floating_capture_launch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QVariant>

#include <utility>

namespace tarvo::test {

// One call that reached a side of the floating capture channel.
struct ChannelCall {
    QString method;
    QVariant argument;
};

// Runs the event loop until nothing is queued for a moment: inter-window calls hop over it.
inline void drainEvents()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A preview's JSON form as the main window sends it.
inline QJsonObject previewJson(const QString& url, const QString& type = QStringLiteral("video"),
                               const QString& title = QString())
{
    QJsonObject json{{QStringLiteral("rawUrl"), url},
                     {QStringLiteral("platform"), QStringLiteral("vimeo")},
                     {QStringLiteral("urlType"), type},
                     {QStringLiteral("hasFetchedMetadata"), false}};
    json.insert(QStringLiteral("title"), title.isEmpty() ? QJsonValue() : QJsonValue(title));
    return json;
}

inline QStringList methodsOf(const QList<ChannelCall>& calls)
{
    QStringList names;
    for (const auto& call : calls)
        names << call.method;
    return names;
}

} // namespace tarvo::test

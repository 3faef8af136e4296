#pragma once

#include <QString>
#include <QUrl>

namespace tarvo {

// Where the charts site and the CDN trace page answer (tests give their servers on 127.0.0.1).
struct YouTubeChartsEndpoints {
    QUrl charts = QUrl(QStringLiteral("https://charts.youtube.com"));
    QUrl trace = QUrl(QStringLiteral("https://www.cloudflare.com"));
};

} // namespace tarvo

#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/entities/download_entity.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <utility>
#include <vector>

namespace tarvo {

// The settings the diagnostics report names.
struct SupportReportSettings {
    QString engine;
    bool proxyEnabled = false;
    int parallelDownloads = 0;
};

// What the support screen takes from the rest of the program: the queue's downloads and its retry,
// the report's settings and tools, and the platforms with a saved sign-in. The composition root
// fills it; unfilled, there are no downloads and nothing to retry.
class SupportHost : public QObject {
    Q_OBJECT
public:
    std::function<QList<DownloadEntity>()> downloads;
    std::function<void(qint64 id)> retry;
    std::function<SupportReportSettings()> reportSettings;
    // "yt-dlp", "ffmpeg", "deno" with their status ("checking" until known).
    std::function<std::vector<std::pair<QString, QString>>()> toolStatuses;
    std::function<QCoro::Task<QStringList>()> signedInPlatforms;

    QList<DownloadEntity> currentDownloads() const { return downloads ? downloads() : QList<DownloadEntity>{}; }
    // The queue announces each change of its download list here.
    void announceDownloadsChanged() { Q_EMIT downloadsChanged(); }

Q_SIGNALS:
    void downloadsChanged();
};

inline const Provider<SupportHost> supportHostProvider{
    [](ProviderRef&) { return std::make_shared<SupportHost>(); }, "supportHostProvider"};

} // namespace tarvo

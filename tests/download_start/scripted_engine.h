#pragma once

// A yt-dlp engine whose runs the test drives event by event, over a real database file.
#include "downloads_repository/repository_fixture.h"
#include "support/fake_clock.h"

#include <QSet>

namespace tarvo::test {

class ScriptedRun : public YtDlpDownloadRun {
public:
    void start() override { started = true; }
    void cancel() override { finish(YtDlpDownloadCancelled{}); }
    void progress(YtDlpProgress p) { Q_EMIT YtDlpDownloadRun::progress(p); }
    void end(YtDlpTerminalEvent event) { finish(std::move(event)); }
    void endWithoutTerminal() { Q_EMIT finished(); }
    bool started = false;
};

class ScriptedEngine : public StubYtDlpDataSource {
public:
    std::shared_ptr<ScriptedRun> run;
    QList<YtDlpDownloadRequest> requests;
    QStringList commands;
    QList<QSet<QString>> sweeps;
    std::shared_ptr<YtDlpDownloadRun> downloadWithProgress(YtDlpDownloadRequest request) override
    {
        requests << request;
        run = std::make_shared<ScriptedRun>();
        return run;
    }
    QCoro::Task<void> cancelByDownloadId(qint64 id, bool preserve) override
    {
        commands << QStringLiteral("cancel %1 %2").arg(id).arg(preserve);
        co_return;
    }
    QCoro::Task<bool> discardTempDownload(qint64 id, QString) override
    {
        commands << QStringLiteral("discard %1").arg(id);
        co_return true;
    }
    QCoro::Task<void> cleanupTempDownloads(QSet<QString> protectedPaths) override
    {
        sweeps << protectedPaths;
        co_return;
    }
    QCoro::Task<bool> ensureFFmpegOrRepair() override { co_return true; }
    std::optional<QString> ffmpegPath() const override { return QStringLiteral("/usr/bin/ffmpeg"); }
};

inline YtDlpProgress progressAt(double percent, std::optional<qint64> bytes, std::optional<qint64> total,
                                YtDlpDownloadStatus status = YtDlpDownloadStatus::downloading)
{
    YtDlpProgress p;
    p.percentage = percent;
    p.downloadedBytes = bytes;
    p.totalBytes = total;
    p.speed = 1000;
    p.status = status;
    return p;
}

} // namespace tarvo::test

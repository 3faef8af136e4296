#pragma once

#include "features/converter/data/datasources/conversion_datasource.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::test {

// Everything one run reported.
struct RunOutcome {
    QList<ConversionProgress> events;
    std::optional<ConversionProgress> terminal;
    bool ended = false;

    bool completed() const { return terminal && terminal->isCompleted && !terminal->error; }
    QString error() const { return terminal && terminal->error ? *terminal->error : QString(); }
};

// Starts the run and waits for its end (processes gone, clean-up done).
inline RunOutcome runToEnd(const std::shared_ptr<ConversionRun>& run, int limitMs = 180000)
{
    auto outcome = std::make_shared<RunOutcome>();
    QObject::connect(run.get(), &ConversionRun::progress, [outcome](const ConversionProgress& e) { outcome->events << e; });
    QObject::connect(run.get(), &ConversionRun::finished, [outcome](const ConversionProgress& e) {
        outcome->events << e;
        outcome->terminal = e;
    });
    QObject::connect(run.get(), &ConversionRun::ended, [outcome] { outcome->ended = true; });
    run->start();
    const bool ended = QTest::qWaitFor([&] { return outcome->ended; }, limitMs);
    EXPECT_TRUE(ended) << "the run did not end";
    return *outcome;
}

inline ConversionDatasource::ToolPath toolAt(const QString& ffmpeg)
{
    return [ffmpeg](BinaryType) -> QCoro::Task<std::optional<QString>> { co_return ffmpeg; };
}

// Runs the posted layout requests, the events they bring and the deferred deletions until a pass
// moves nothing under `root`: a panel just shown then has its place and size, the one it replaced
// is gone, and a grab draws what a user sees.
inline void settleLayouts(QWidget* root)
{
    const auto geometries = [root] {
        QList<QRect> shown;
        for (const QWidget* w : root->findChildren<QWidget*>())
            shown << (w->isVisibleTo(root) ? QRect(w->mapTo(root, QPoint(0, 0)), w->size()) : QRect());
        return shown;
    };
    // Bounded, so that something that moves on its own ends the wait instead of hanging it.
    QList<QRect> before = geometries();
    for (int pass = 0; pass < 100; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        // Widgets a rebuild let go of leave only with their deferred deletions, which a pass of
        // the events outside the loop does not run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QRect> after = geometries();
        if (after == before)
            return;
        before = after;
    }
}

inline QString newJobId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

inline QString systemFfmpeg() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

// A data source over ffmpeg with its own hardware answers and work folders. A stand-in ffmpeg
// gets "no hardware" answered in advance, so that its script never sees a test encode.
inline std::shared_ptr<ConversionDatasource> realDatasource(const TempEnvironment& env,
                                                            const QString& ffmpeg = systemFfmpeg(),
                                                            bool probeHardware = true)
{
    ConversionDatasource::Options options;
    options.tempDir = env.path(QStringLiteral("work"));
    QDir().mkpath(options.tempDir);
    options.thumbnailCacheDir = env.path(QStringLiteral("thumbs"));
    options.hwResults = std::make_shared<HwEncoderResults>();
    if (!probeHardware)
        for (const char* software : {"libx264", "libx265"})
            for (const QString& candidate : HwEncoderProbe::candidatesFor(QString::fromLatin1(software)))
                options.hwResults->insert(candidate, false);
    return std::make_shared<ConversionDatasource>(toolAt(ffmpeg), std::make_shared<FFmpegCommandBuilder>(), options);
}

// A shell script standing in for ffmpeg, with the real ffprobe beside it.
inline QString writeFakeFfmpeg(const TempEnvironment& env, const QString& folder, const QByteArray& body)
{
    const QString dir = env.path(folder);
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(QStringLiteral("ffmpeg"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::link(QStandardPaths::findExecutable(QStringLiteral("ffprobe")), QDir(dir).filePath(QStringLiteral("ffprobe")));
    return path;
}

inline QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace tarvo::test

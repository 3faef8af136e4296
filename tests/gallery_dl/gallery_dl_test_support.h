/*
 * Provides the fixture that lets tests run a gallery-dl data source inside a temporary
 * environment. SetUp installs a scripted program and tells it through environment variables where
 * its scenario and its log are. A test then writes a scenario, makes a source, awaits a request
 * and reads the log back as JSON objects. The two files are the only channel between test and
 * program, so the scenario has to be written before the run starts.
 */
#pragma once

#include "features/downloads/data/datasources/gallery_dl_data_source_impl.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include "support/test_paths.h"

namespace tarvo::test {

// A gallery-dl data source over the fake gallery-dl of the fixtures (or another program), with
// the real ffmpeg; the fake's answers are set per address and each run is logged.
class GalleryDlTest : public TempEnvTest {
protected:
    // Must run before any helper is used, since it fills the paths they read.
    void SetUp() override
    {
        fakePath = env.path(QStringLiteral("bin/gallery-dl"));
        // QFile::copy does not create folders, so bin has to exist first.
        QDir().mkpath(env.path(QStringLiteral("bin")));
        QFile::copy((tarvo::test::fixturesDir() + QStringLiteral("/gallery_dl/fake_gallery_dl.py")), fakePath);
        // The program is started as an executable of its own, so the copy needs the execute bit.
        QFile::setPermissions(fakePath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        scenarioPath = env.path(QStringLiteral("scenario.json"));
        logPath = env.path(QStringLiteral("runs.jsonl"));
        // Child processes inherit these variables unless given another environment, which is how
        // the script learns both paths.
        qputenv("FAKE_GDL_SCENARIO", scenarioPath.toUtf8());
        qputenv("FAKE_GDL_LOG", logPath.toUtf8());
        setScenario({});
        outputDir = env.path(QStringLiteral("downloads/out"));
        QDir().mkpath(outputDir);
    }

    // galleryDl has three meanings: an empty string, the default, picks the scripted program, a
    // path picks that program, and nullopt makes the source find no gallery-dl at all.
    std::unique_ptr<GalleryDlDataSourceImpl> makeSource(std::optional<QString> galleryDl = QString(),
                                                        TikTokInfoRefresher refresher = {},
                                                        std::shared_ptr<DownloadNativeDataSource> native = nullptr)
    {
        GalleryDlDataSourceDependencies deps;
        const QString tool = galleryDl && galleryDl->isEmpty() ? fakePath : galleryDl.value_or(QString());
        const bool hasTool = galleryDl.has_value();
        deps.binaryPath = [tool, hasTool](BinaryType type) -> QCoro::Task<std::optional<QString>> {
            if (type == BinaryType::ffmpeg)
                co_return QStringLiteral("/usr/bin/ffmpeg");
            if (type == BinaryType::galleryDl && hasTool)
                co_return tool;
            co_return std::nullopt;
        };
        // Repair always reports failure, so a missing program stays missing.
        deps.triggerRepair = [](BinaryType) -> QCoro::Task<bool> { co_return false; };
        deps.tiktokInfoRefresher = std::move(refresher);
        deps.native = std::move(native);
        // Reads now at each call, so a test may move the time after making the source. The fixture
        // must outlive the source.
        deps.clock = [this] { return now; };
        // Copied here, unlike the clock: changes to the limits must come before makeSource.
        deps.directFetchLimits = directFetchLimits;
        return std::make_unique<GalleryDlDataSourceImpl>(std::move(deps));
    }

    // Replaces the whole scenario; answers set earlier for other addresses are gone.
    void setScenario(const QJsonObject& scenario)
    {
        QFile file(scenarioPath);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QJsonDocument(scenario).toJson());
    }

    // One object per run, in the order of the log lines. No log file means no run yet and gives an
    // empty list.
    QList<QJsonObject> runs() const
    {
        QList<QJsonObject> result;
        QFile file(logPath);
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                result.append(QJsonDocument::fromJson(line).object());
        return result;
    }

    static QStringList argvOf(const QJsonObject& run)
    {
        QStringList args;
        for (const QJsonValue& value : run.value(QStringLiteral("argv")).toArray())
            args.append(value.toString());
        return args;
    }

    // The gallery-dl JSON of a post with the given file messages.
    static QString output(const QJsonArray& messages) { return QString::fromUtf8(QJsonDocument(messages).toJson(QJsonDocument::Compact)); }

    GalleryDlDownloadRequest request(const QString& url, std::optional<QString> range = std::nullopt, int expected = 1) const
    {
        GalleryDlDownloadRequest r;
        r.url = url;
        r.outputDir = outputDir;
        r.outputFilename = QStringLiteral("d7_photo");
        r.range = std::move(range);
        r.expectedItemCount = expected;
        return r;
    }

    // Hidden files are listed too, because names starting with a dot are otherwise left out. The
    // filter matches .part anywhere in the name, not only at its end.
    QStringList leftovers() const
    {
        return QDir(outputDir).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part"));
    }

    // Returns the failure of a task, or nullopt when it succeeds. Exceptions of other types pass
    // through to the test.
    template <class T> static std::optional<GalleryDlException> galleryFailure(QCoro::Task<T> task)
    {
        try {
            awaitTask(std::move(task));
        } catch (const GalleryDlException& e) {
            return e;
        }
        return std::nullopt;
    }

    QString fakePath;
    QString scenarioPath;
    QString logPath;
    QString outputDir;
    // A fixed moment, so that results depending on time do not vary with the day of the run.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    DirectFetchLimits directFetchLimits;
};

} // namespace tarvo::test

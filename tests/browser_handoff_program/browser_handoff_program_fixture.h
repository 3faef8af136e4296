/*
 * The helpers play the browser's side against a real program process: they build the request JSON,
 * start the program in a home of its own, deliver requests and read back answers and files.
 * startProgram() comes first, since the environment and inbox it returns are what handOver(),
 * answerIn() and the screen driver work with. A request goes out as a file and then a link, and
 * its answer comes back as a file under the same id. quit() ends the run, after which the
 * program's output is complete.
 */
#pragma once

// The real `tarvo` of a brand in a home of its own, and the companion browser's side of a hand-off:
// the request file in the program's inbox, then the link through a second start.
#include "support/inner_session.h"
#include "support/program_session_steps.h"
#include "support/program_session_test.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tarvo::test {

// Gives 24 copies of one character: 'a' becomes "aaaaaaaaaaaaaaaaaaaaaaaa". The character is not
// checked, so callers pass a hex digit.
inline QString handoffHex(char c) { return QString(24, QLatin1Char(c)); }

// A versioned envelope of a direct file; intent names the intent id's repeated digit.
inline QJsonObject handoffRequest(const QString& id, const QString& clipUrl, const QString& pageUrl, const QString& title,
                                  char intent = '1')
{
    // The list of sound options is empty because the one file carries picture and sound together.
    const QJsonObject selection{{"mode", "video"}, {"videoOptionId", "opt_" + handoffHex('a')},
                                {"audioOptionIds", QJsonArray{}}, {"container", "mp4"},
                                {"operation", "remux"},           {"trim", QJsonValue::Null}};
    // This set differs from the merged request's in the recipe schema, 1 here and 2 there, and in
    // the capabilities asked for. Schema, capabilities and the recipe's kind belong together.
    const QJsonObject compatibility{{"recipeSchema", 1},
                                    {"analyzerId", "page-scan"},
                                    {"analyzerVersion", "1.0"},
                                    {"requiredDownloaderCapabilities", QJsonArray{"direct-download-v1", "stream-copy-v1"}}};
    // The id has to be the one given to handOver(), which names the file and the link by it. The
    // intent id is separate: two requests with different ids but the same intent digit still carry
    // one intent.
    return {{"v", 3},
            {"id", id},
            {"intent", QJsonObject{{"schemaVersion", 1}, {"type", "DownloadIntent"}, {"intentId", "intent_" + handoffHex(intent)},
                                   {"analysisId", "analysis_" + handoffHex('2')}, {"candidateId", "candidate_" + handoffHex('3')},
                                   {"catalogRevision", 1}, {"selection", selection}, {"recipeCompatibility", compatibility},
                                   {"userGestureId", "gesture_" + handoffHex('4')}}},
            {"recipe", QJsonObject{{"kind", "direct"}, {"sourceUrl", clipUrl}, {"pageUrl", pageUrl},
                                   {"mimeType", "video/mp4"}, {"title", title}}}};
}

// A page that plays its picture and its sound from two addresses: one download, merged.
inline QJsonObject mergedRequest(const QString& id, const QString& videoUrl, const QString& audioUrl, const QString& pageUrl,
                          const QString& title)
{
    // The one sound option here goes with exactly one entry in the recipe's audioFormatIds and
    // audioSourceUrls below.
    const QJsonObject selection{{"mode", "video"}, {"videoOptionId", "opt_" + handoffHex('a')},
                                {"audioOptionIds", QJsonArray{"opt_" + handoffHex('b')}}, {"container", "mp4"},
                                {"operation", "remux"},           {"trim", QJsonValue::Null}};
    const QJsonObject compatibility{{"recipeSchema", 2},
                                    {"analyzerId", "page-scan"},
                                    {"analyzerVersion", "1.0"},
                                    {"requiredDownloaderCapabilities",
                                     QJsonArray{"resolved-media-v1", "adaptive-merge-v1", "stream-copy-v1"}}};
    // The intent digit is fixed to '7', so two merged requests in one home would carry the same
    // intent; handoffRequest() callers who share a home with one should pick another digit.
    return {{"v", 3},
            {"id", id},
            {"intent", QJsonObject{{"schemaVersion", 1}, {"type", "DownloadIntent"}, {"intentId", "intent_" + handoffHex('7')},
                                   {"analysisId", "analysis_" + handoffHex('2')}, {"candidateId", "candidate_" + handoffHex('3')},
                                   {"catalogRevision", 1}, {"selection", selection}, {"recipeCompatibility", compatibility},
                                   {"userGestureId", "gesture_" + handoffHex('4')}}},
            {"recipe", QJsonObject{{"kind", "resolved"}, {"sourceUrl", videoUrl}, {"pageUrl", pageUrl},
                                   {"mimeType", "video/mp4"}, {"videoFormatId", "v1"}, {"audioFormatIds", QJsonArray{"a1"}},
                                   {"audioSourceUrls", QJsonArray{audioUrl}}, {"audioMimeType", "audio/mp4"},
                                   {"title", title}}}};
}

class BrowserHandoffProgram : public ProgramSessionTest {
protected:
    // The brand's own folder under the home's data folder: the one the program keeps its
    // preferences in.
    QString supportFolder(const QString& home) const
    {
        QDir dir(env.path(home) + QStringLiteral("/.local/share"));
        // Looking for the folder that holds preferences.json spares the tests from knowing each
        // brand's folder name. It works because a home belongs to one brand.
        for (const QFileInfo& app : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QFileInfo::exists(app.filePath() + QStringLiteral("/preferences.json")))
                return app.filePath();
        // Empty means that the program has not written its preferences yet, which startProgram()
        // takes as a reason to keep waiting.
        return {};
    }
    QString answerIn(const QString& inbox, const QString& id) const
    {
        // The answer is given as "status/code", such as "accepted/queue_created". No file gives an
        // empty string; a file that does not parse as a JSON object gives a bare "/".
        QFile file(inbox + QLatin1Char('/') + id + QStringLiteral(".ack.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject answer = QJsonDocument::fromJson(file.readAll()).object();
        return answer.value(QStringLiteral("status")).toString() + QLatin1Char('/') + answer.value(QStringLiteral("code")).toString();
    }
    // The running program of a brand in its own home, its home list shown.
    struct RunningProgram {
        // Second starts, the screen driver and the screenshots use this same environment, or they
        // would not meet this program.
        QProcessEnvironment environment;
        // A QProcess can be neither copied nor moved; the pointer lets the struct be moved out of
        // startProgram().
        std::unique_ptr<QProcess> process;
        QString inbox;
    };
    std::optional<RunningProgram> startProgram(const QString& brand, const QString& homeDir, const QString& homeLabel)
    {
        const QString bin = tarvo::test::buildDir() + QStringLiteral("/bin/");
        RunningProgram running;
        running.environment = programEnvironmentInside(env.path(homeDir));
        // The single-instance hand-over meets in the session's runtime folder.
        const QString runtime = env.path(homeDir + QStringLiteral("-runtime"));
        // mkpath() also succeeds when the folder is there already, so a program can be started
        // again on the same home.
        if (!QDir().mkpath(runtime))
            return std::nullopt;
        // The runtime folder has to belong to the user alone, mode 0700, as XDG_RUNTIME_DIR asks.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        running.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        running.process = std::make_unique<QProcess>();
        running.process->setProcessEnvironment(running.environment);
        // Both output channels go into one stream, so a single readAll() covers the whole log.
        running.process->setProcessChannelMode(QProcess::MergedChannels);
        running.process->start(bin + brand, {});
        if (!running.process->waitForStarted(30000))
            return std::nullopt;
        // Each early return from here on also destroys the QProcess, which kills the program, so a
        // failed start leaves none running.
        if (runAtspiDriver({QStringLiteral("wait"), homeLabel, QStringLiteral("90")}, running.environment).exitCode != 0)
            return std::nullopt;
        // The preferences may be written later than the window appears, and the inbox path cannot
        // be built before the folder is known.
        if (!QTest::qWaitFor([&] { return !supportFolder(homeDir).isEmpty(); }, 30000))
            return std::nullopt;
        running.inbox = supportFolder(homeDir) + QStringLiteral("/inbox");
        // The browser side may be first to need the inbox, so it is made here if the program has
        // not done it.
        QDir().mkpath(running.inbox);
        return running;
    }
    // The browser side's two steps: the request file, then the link through a second start.
    bool handOver(const RunningProgram& running, const QString& brand, const QString& id, const QJsonObject& request) const
    {
        // The file has to be in place before the link is sent, since the link carries only the id.
        QFile file(running.inbox + QLatin1Char('/') + id + QStringLiteral(".json"));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
        // Closing writes out what is still buffered, so the program cannot meet half a request.
        file.close();
        QProcess second;
        second.setProcessEnvironment(running.environment);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(tarvo::test::buildDir() + QStringLiteral("/bin/") + brand,
                     {brand.section(QLatin1Char('-'), -1) + QStringLiteral("://download?id=") + id});
        // A later start that could not hand its link over says why on its way out.
        if (!second.waitForFinished(60000) || second.exitCode() != 0) {
            // Both a start that hangs past 60 s and one that ends with an error code come here,
            // and the message tells them apart.
            ADD_FAILURE() << "the second start ended " << (second.state() == QProcess::NotRunning ? "with " : "still running, ")
                          << second.exitCode() << ": " << second.readAll().toStdString();
            return false;
        }
        return true;
    }
    static void quit(RunningProgram& running)
    {
        // The keyboard is the normal way out. If that does not end the program, it is asked with a
        // terminate signal and given 10 s more.
        if (!quitFromTheKeyboard(running.environment, *running.process)) {
            running.process->terminate();
            running.process->waitForFinished(10000);
        }
    }
    QString landedFile(const QString& home, const QString& title) const
    {
        // The title is only the beginning of the name, so a file with something added before
        // ".mp4" is found too.
        QDirIterator files(env.path(home), {title + QStringLiteral("*.mp4")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // The program's own data folder is passed over, and so are empty files, so that a
            // caller who polls goes on until there is content. The first match is returned.
            if (!path.contains(QStringLiteral("/.local/share/")) && QFileInfo(path).size() > 0)
                return path;
        }
        return {};
    }
};

} // namespace tarvo::test

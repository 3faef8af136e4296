/*
 * Drives a running program from outside, as a user would: xdotool for keys and windows, the
 * accessibility driver for clicks and reading text, ffmpeg for pictures. The helpers that start a
 * tool take the session's environment, because the tools find the display through it. Keys go to
 * whichever window has the focus, so focus has to be set before they are sent; a popup is found by
 * comparing the window ids from before and after it opens. The last function stands apart and
 * writes a replacement yt-dlp script.
 */
#include "support/program_session_steps.h"

#include "support/inner_session.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace tarvo::test {

// Waits up to a minute and hands back only standard output: the exit status is dropped, and a tool
// that cannot start gives an empty string, just like one that prints nothing.
QString runSessionTool(const QProcessEnvironment& environment, const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool typeIntoField(const QProcessEnvironment& environment, const QString& field, const QString& text, int keyDelayMs)
{
    const auto holdsText = [&] {
        QString shown = runAtspiDriver({QStringLiteral("text"), field}, environment).output;
        // One trailing newline is dropped before the exact comparison; a further one counts as a
        // difference.
        if (shown.endsWith(QLatin1Char('\n')))
            shown.chop(1);
        return shown == text;
    };
    // Two tries at most, and a failed click uses one up. Ctrl+A selects what the field holds, so a
    // second try replaces half-typed text instead of adding to it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (runAtspiDriver({QStringLiteral("click"), field}, environment).exitCode != 0)
            continue;
        runSessionTool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
        runSessionTool(environment, QStringLiteral("xdotool"),
                       {QStringLiteral("type"), QStringLiteral("--delay"), QString::number(keyDelayMs), text});
        if (QTest::qWaitFor(holdsText, 10000))
            return true;
    }
    return false;
}

void grabSessionScreen(const QProcessEnvironment& environment, const QString& area, const QString& step)
{
    const QString folder = buildDir() + QStringLiteral("/screenshots/") + area;
    QDir().mkpath(folder);
    runSessionTool(environment, QStringLiteral("ffmpeg"),
                   {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                    QStringLiteral("x11grab"), QStringLiteral("-i"), environment.value(QStringLiteral("DISPLAY")),
                    QStringLiteral("-frames:v"), QStringLiteral("1"), folder + QLatin1Char('/') + step + QStringLiteral(".png")});
}

qsizetype shownWindowsOf(const QProcessEnvironment& environment, qint64 processId)
{
    // xdotool prints one id per line; skipping empty parts makes no output count as 0 instead of
    // 1.
    return runSessionTool(environment, QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                           QString::number(processId)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .size();
}

void focusMainWindow(const QProcessEnvironment& environment, qint64 processId)
{
    QString largest;
    // Starting below zero lets even a window whose size could not be read win when it is the only
    // one; 1200x800 (960000) beats a 300x200 popup (60000).
    qint64 largestArea = -1;
    const QStringList windows = runSessionTool(environment, QStringLiteral("xdotool"),
                                               {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--pid"), QString::number(processId)})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& window : windows) {
        // "WIDTH=..." and "HEIGHT=..." lines among others.
        qint64 width = 0;
        qint64 height = 0;
        const QStringList lines = runSessionTool(environment, QStringLiteral("xdotool"),
                                                 {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("WIDTH=")))
                width = line.mid(6).toLongLong();
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                height = line.mid(7).toLongLong();
        }
        if (width * height > largestArea) {
            largestArea = width * height;
            largest = window.trimmed();
        }
    }
    if (!largest.isEmpty())
        runSessionTool(environment, QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), largest});
}

bool quitFromTheKeyboard(const QProcessEnvironment& environment, QProcess& program)
{
    // The key press below names no window, so focus has to come first. After 30 seconds the
    // function gives up with false and leaves the program running.
    focusMainWindow(environment, program.processId());
    runSessionTool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
    return program.waitForFinished(30000);
}

QStringList shownWindowIdsOf(const QProcessEnvironment& environment, qint64 processId)
{
    return runSessionTool(environment, QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                           QString::number(processId)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool focusWindowShownAfter(const QProcessEnvironment& environment, qint64 processId, const QStringList& before)
{
    QString window;
    if (!QTest::qWaitFor(
            [&] {
                // With several new windows the last one listed wins. The caller must take the
                // earlier list before the step that opens the window, or the new one counts as
                // old.
                for (const QString& shown : shownWindowIdsOf(environment, processId))
                    if (!before.contains(shown))
                        window = shown;
                return !window.isEmpty();
            },
            20000))
        return false;
    runSessionTool(environment, QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    return true;
}

bool chooseRailLanguage(const QProcessEnvironment& environment, qint64 processId, const QString& languageShown,
                        qsizetype index)
{
    const QStringList before = shownWindowIdsOf(environment, processId);
    if (runAtspiDriver({QStringLiteral("click"), languageShown}, environment).exitCode != 0)
        return false;
    if (!focusWindowShownAfter(environment, processId, before))
        return false;
    QStringList keys{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")};
    // The loop includes index, so 0 sends one Down and 2 sends three before Return.
    for (qsizetype i = 0; i <= index; ++i)
        keys << QStringLiteral("Down");
    keys << QStringLiteral("Return");
    runSessionTool(environment, QStringLiteral("xdotool"), keys);
    // Reached once the keys are sent; whether the language changed is for the caller to check.
    return true;
}

bool writeYtDlpStandIn(const QString& folder, const QString& condition, const QString& answer)
{
    QDir().mkpath(folder);
    QFile script(folder + QStringLiteral("/yt-dlp"));
    if (!script.open(QIODevice::WriteOnly))
        return false;
    // Both values are pasted in as Python source, so a literal answer needs its own quotes, and
    // either one can use os, sys or urllib.request. A call that does not meet the condition goes
    // on to the real yt-dlp with its arguments unchanged.
    script.write(QStringLiteral("#!/usr/bin/python3\n"
                                "import os, sys, urllib.request\n"
                                "if %1:\n"
                                "    sys.stdout.write(%2)\n"
                                "    sys.exit(0)\n"
                                "os.execv('/usr/bin/yt-dlp', ['/usr/bin/yt-dlp'] + sys.argv[1:])\n")
                     .arg(condition, answer)
                     .toUtf8());
    script.close();
    return script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

} // namespace tarvo::test

/*
 * Runs a command-line tool in a given environment and collects its standard output, which the
 * screen grab builds on.
 */
#include "support/program_tools.h"

#include <QDir>
#include <QProcess>

namespace tarvo::test {

QString runProgramTool(const QProcessEnvironment& environment, const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // The result is not looked at: after a minute's timeout, or a failed start, the answer is
    // whatever was printed so far.
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

void screenshotDisplay(const QProcessEnvironment& environment, const QString& folder, const QString& step)
{
    QDir().mkpath(folder);
    // An environment without DISPLAY falls back to the test process's own; `-y` overwrites an
    // earlier picture of the same step.
    runProgramTool(environment, QStringLiteral("ffmpeg"),
                   {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                    QStringLiteral("x11grab"), QStringLiteral("-i"), environment.value(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY")),
                    QStringLiteral("-frames:v"), QStringLiteral("1"), folder + QLatin1Char('/') + step + QStringLiteral(".png")});
}

} // namespace tarvo::test

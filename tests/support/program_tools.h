#pragma once
// Small tools a program test runs beside the real program: xdotool, xclip, ffmpeg's screen grab.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tarvo::test {

// Runs the program to its end (at most a minute) in the environment; answers what it printed.
QString runProgramTool(const QProcessEnvironment& environment, const QString& program, const QStringList& arguments);
// A PNG of the whole X display of the environment, as folder/step.png, for a person to look at.
void screenshotDisplay(const QProcessEnvironment& environment, const QString& folder, const QString& step);

} // namespace tarvo::test

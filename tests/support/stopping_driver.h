#pragma once

#include <QString>
#include <QStringList>

namespace tarvo::test {

// Runs a test program that prints one line: "DONE" when it finished, or "STOPPED <step>" when it
// reached the step it was told to stop at and waits there; the waiting program is killed with
// SIGKILL. Answers the line.
QString runUntilStopped(const QString& program, const QStringList& arguments);

} // namespace tarvo::test

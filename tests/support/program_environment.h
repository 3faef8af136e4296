#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tarvo::test {

// The environment the real `tarvo` runs with in tests: this environment with HOME and the XDG
// folders under home, no session bus and no runtime folder of the desktop, the X display (xcb) and
// test mode, and a backend on 127.0.0.1 that refuses at once unless one is named. Runs keep off the network by running in a network namespace of their own (unshare -rn).
QProcessEnvironment programEnvironment(const QString& home);

// The wrappers a program runs in (dbus-run-session, xvfb-run) clean up after it and, under a busy
// machine, sometimes end with a status of their own. The command below runs what follows it and
// writes that program's own status into statusFile, which exitStatusFrom reads back.
QStringList recordingExitStatus(const QString& statusFile);
// The display arguments of xvfb-run: any free display, searched from a number of this process's own.
// xvfb-run -a takes the first free number without a lock, and two tests that start together from the
// same number can both take it: one program then meets the other's server and cannot connect.
QStringList xvfbAnyDisplay();
// The status recorded in statusFile, or fallback when the program never ended on its own.
int exitStatusFrom(const QString& statusFile, int fallback);

} // namespace tarvo::test

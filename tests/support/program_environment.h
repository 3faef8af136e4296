#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace tarvo::test {

// The environment the real `tarvo` runs with in tests: this environment with HOME and the XDG
// folders under home, no session bus and no runtime folder of the desktop, the X display (xcb) and
// test mode. Runs keep off the network by running in a network namespace of their own (unshare -rn).
QProcessEnvironment programEnvironment(const QString& home);

} // namespace tarvo::test

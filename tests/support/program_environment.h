#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace tarvo::test {

// The environment the real `tarvo` runs with in tests: this environment with HOME and the XDG
// folders under home, no session bus and no runtime folder of the desktop, the X display (xcb),
// test mode, and a backend that is a closed port on this host, so that nothing leaves the machine.
QProcessEnvironment programEnvironment(const QString& home);

} // namespace tarvo::test

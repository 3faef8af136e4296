#pragma once

#include <QStringList>

namespace tarvo {

// The application library's entry point, called by the runner with the program's arguments.
// Returns the process exit code.
int runApplication(int argc, char** argv);

} // namespace tarvo

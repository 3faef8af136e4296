#pragma once

namespace tarvo {

// The program's entry: one instance per user; a later start hands its link (or an activation
// request) to the running instance and exits, the first runs the application. Returns the exit code.
int runRunner(int argc, char** argv);

} // namespace tarvo

#include "core/desktop/process_exit.h"

#include <cstdio>
#include <unistd.h>

namespace tarvo {

void hardExit()
{
    // The logger writes each event straight to its file; only the C streams may hold output.
    std::fflush(nullptr);
    ::_exit(0);
}

} // namespace tarvo

#pragma once

namespace tarvo {

class ApplicationStartup;

// Once start-up has settled, and after each time the last running work (downloads, executions,
// conversions) ends, the free heap goes back to the system.
void releaseHeapAtRest(ApplicationStartup& startup);

} // namespace tarvo

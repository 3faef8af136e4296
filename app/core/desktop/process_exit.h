#pragma once

namespace tarvo {

// Ends the process at once with exit code 0, after the log has reached its file; no clean-up of
// the UI runs. Called at the very end of a quit whose own clean-up is done.
[[noreturn]] void hardExit();

} // namespace tarvo

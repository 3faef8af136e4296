#pragma once

namespace tarvo {

// What one preparation step of an execution leaves: more can follow at once, it waits for
// something outside (a gate, a pause, the in-flight limit), or nothing more is to be done.
enum class SourcePreparationStepOutcome { moreWork, blocked, drained };

} // namespace tarvo

#pragma once

namespace tarvo::native {

class OperationTable;
class ContainedProcessRegistry;

// Adds the eight yt-dlp and YouTube operations. Commands for a native download attempt act on the
// contained process started under that attempt id.
void registerYtDlpOperations(OperationTable& table, ContainedProcessRegistry& attempts);

} // namespace tarvo::native

#pragma once

#include "core/utils/clock.h"

#include <QString>

namespace tarvo {

// Removes credential folders that engines of earlier runs left in the temporary folder: a folder
// named with one of the known prefixes, older than 6 hours, that is empty or holds only the files
// its engine writes. Anything else is never touched.
class StaleCredentialTempSweeper {
public:
    static constexpr qint64 kMaxAgeSeconds = 21'600;

    // Returns the number of folders removed. tempDir defaults to the application's temporary folder.
    // Touches no shared state, so start-up may run it on a worker thread (QtConcurrent::run).
    static int run(const Clock& clock = *systemClock(), const QString& tempDir = {});
};

} // namespace tarvo

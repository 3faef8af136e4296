#pragma once

#include <QString>

namespace tarvo::test {

// Folders that must outlive the test that made them: the web engine keeps writing into its
// profile (its preferences, local storage and history) until the engine shuts down with the
// application object, after the test's own folder would have gone. They are removed once the
// application object is gone (by the test main).
void removeAtProgramEnd(const QString& folder);
void removeFoldersKeptForProgramEnd();

} // namespace tarvo::test

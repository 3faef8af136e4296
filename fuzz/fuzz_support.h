#pragma once
// What every fuzz target shares: one Qt application object, a private folder for files a reader
// must find on disk, and quiet logging so that a run reports only what it finds.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace tarvo {
struct VideoInfo;
}

namespace tarvo::fuzz {

// Creates the application object and the private folders once; safe to call on every input.
void initialise();
// A folder of this run's own, removed when the process ends.
QString scratchFolder();
QByteArray bytes(const uint8_t* data, size_t size);
// Writes the input to a file in the scratch folder and answers its path.
QString writeScratchFile(const QString& name, const QByteArray& content);
// An analysis result as the extraction caches keep it: what is written reads back, and what is
// read writes and re-reads the same. Aborts otherwise.
void checkCachedForm(const VideoInfo& info);

} // namespace tarvo::fuzz

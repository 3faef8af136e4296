#pragma once

#include <QString>

namespace tarvo::test {

// A stand-in for the speech engine: it writes its process id to "pid" and its arguments to "args"
// beside itself, reports half way and writes "<-of>.srt" with two cues (0.5-1.5 s "Hello there",
// 1.5-2.0 s "again"); with a "slow" file beside it, it waits to be stopped instead; with "hold", it
// waits until that file is gone; with "silent", it writes an SRT without cues. Written at path;
// empty when it cannot be.
QString writeFakeWhisperCli(const QString& path);

// The smallest speech model file the engine's service takes as whole, as a sparse file.
bool writeFakeWhisperModel(const QString& path);

} // namespace tarvo::test

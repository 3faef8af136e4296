#pragma once
// The native library bound once per test process, for tests that call the real yt-dlp listings.

namespace tarvo::test {

void bindNativeLibraryOnce();

} // namespace tarvo::test

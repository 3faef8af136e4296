#include "support/native_binding.h"

#include "bridge/native_lib.h"
#include "bridge/native_library.h"
#include "support/await.h"
#include "support/test_paths.h"

namespace tarvo::test {

void bindNativeLibraryOnce()
{
    // Another helper of the same test program may have bound it first.
    if (NativeLib::instance().isInitialized())
        return;
    awaitTask(NativeLib::instance().init(NativeExternalLibrary::open(nativeLibraryPath())));
}

} // namespace tarvo::test

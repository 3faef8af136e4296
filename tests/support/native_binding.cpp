#include "support/native_binding.h"

#include "bridge/native_lib.h"
#include "bridge/native_library.h"
#include "support/await.h"
#include "support/test_paths.h"

namespace tarvo::test {

void bindNativeLibraryOnce()
{
    static bool bound = false;
    if (bound)
        return;
    awaitTask(NativeLib::instance().init(NativeExternalLibrary::open(nativeLibraryPath())));
    bound = true;
}

} // namespace tarvo::test

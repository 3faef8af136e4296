#include "core/desktop/native_mac_service.h"

namespace tarvo {

QCoro::Task<NativeShareFileResult> NativeMacService::shareFile(QString filePath)
{
    Q_UNUSED(filePath);
    co_return NativeShareFileResult::launchFailed;
}

} // namespace tarvo

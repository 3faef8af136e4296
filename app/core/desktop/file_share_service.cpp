#include "core/desktop/file_share_service.h"

namespace tarvo {

QCoro::Task<NativeShareFileResult> FileShareService::shareFile(QString filePath)
{
    Q_UNUSED(filePath);
    co_return NativeShareFileResult::launchFailed;
}

} // namespace tarvo

#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/entities/download_call_context.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

// Where a hand-off's download lands when the brand keeps a media library: the folder the library
// resolves for the chosen collection, and the call context that files the record into it.
struct BrowserHandoffDestination {
    QString folder;
    DownloadCallContext context;
};

// The library's answer for one hand-off: none for a brand without a library (the road's own
// folder applies), a failure whose data is "library_root_confirmation_required" while the root is
// not confirmed, or the destination.
using BrowserHandoffLibrary =
    std::function<QCoro::Task<Result<std::optional<BrowserHandoffDestination>>>(DownloadCallContext context)>;

} // namespace tarvo

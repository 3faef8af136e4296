#pragma once

#include "core/providers/provider_container.h"
#include "core/providers/value_holder.h"

#include <QString>

#include <optional>

namespace tarvo {

// A pending request to open the studio on a file with one of its tools. The download list writes
// it; the studio takes it and sets it back to none, so one request opens once.
struct StudioLaunchRequest {
    QString filePath;
    // The studio's name of the tool to select.
    QString tool = QStringLiteral("convert");
    bool operator==(const StudioLaunchRequest&) const = default;
};

using StudioLaunchRequestHolder = ValueHolder<std::optional<StudioLaunchRequest>>;

inline const Provider<StudioLaunchRequestHolder> studioLaunchRequestProvider{
    [](ProviderRef&) { return std::make_shared<StudioLaunchRequestHolder>(); }, "studioLaunchRequestProvider"};

// The studio's side: the pending request, which is none afterwards.
inline std::optional<StudioLaunchRequest> takeStudioLaunchRequest(StudioLaunchRequestHolder& holder)
{
    std::optional<StudioLaunchRequest> request = holder.value();
    holder.set(std::nullopt);
    return request;
}

} // namespace tarvo

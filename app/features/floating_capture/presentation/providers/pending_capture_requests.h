#pragma once

#include "core/providers/provider_container.h"
#include "core/providers/value_holder.h"
#include "features/floating_capture/domain/entities/capture_side_effect.h"

#include <QString>

#include <optional>

namespace tarvo {

// What the popup asked of the main window, parked until the window's side takes it: the shell
// runs a download request or plays a saved file, the home screen opens a link. A newer value
// replaces one not yet taken; the taker sets the value back to none before it acts, so each value
// is acted on once.
template <class T>
class PendingCaptureValue : public ValueHolder<std::optional<T>> {
public:
    void publish(T value)
    {
        // An equal value posted again is a new request all the same.
        if (this->value())
            this->set(std::nullopt);
        this->set(std::move(value));
    }
    std::optional<T> take()
    {
        std::optional<T> taken = this->value();
        if (taken)
            this->set(std::nullopt);
        return taken;
    }
};

using PendingCaptureDownload = PendingCaptureValue<CaptureDownloadRequest>;
using PendingCaptureText = PendingCaptureValue<QString>;

inline const Provider<PendingCaptureDownload> pendingCaptureDownloadProvider{
    [](ProviderRef&) { return std::make_shared<PendingCaptureDownload>(); }, "pendingCaptureDownloadProvider"};
// The link to open in the home screen's field; an empty text is ignored.
inline const Provider<PendingCaptureText> pendingCaptureOpenInAppProvider{
    [](ProviderRef&) { return std::make_shared<PendingCaptureText>(); }, "pendingCaptureOpenInAppProvider"};
// The saved file to play; an empty text is ignored.
inline const Provider<PendingCaptureText> pendingCapturePlaySavedFileProvider{
    [](ProviderRef&) { return std::make_shared<PendingCaptureText>(); }, "pendingCapturePlaySavedFileProvider"};

} // namespace tarvo

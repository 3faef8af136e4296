#pragma once

#include "core/errors/app_exception.h"
#include "core/providers/provider_container.h"

#include <memory>

namespace tarvo {

// Why the native bridge did not come up at start-up; empty when it did. Fixed once start-up has
// settled and never changed afterwards.
struct NativeBridgeFailure {
    std::shared_ptr<const Exception> error;
    bool has() const { return error != nullptr; }
    QString text() const { return error ? error->toString() : QString(); }
};

// Holds nothing on its own; the entry point overrides it with what the bridge start recorded.
inline const Provider<NativeBridgeFailure> nativeBridgeFailureProvider{
    [](ProviderRef&) { return std::make_shared<NativeBridgeFailure>(); }, "nativeBridgeFailureProvider"};

} // namespace tarvo

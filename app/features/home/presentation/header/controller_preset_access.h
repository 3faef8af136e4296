/*
 * Forwards the ActivePresetAccess interface to one shared ActivePresetController. Reads build a
 * view from the controller's current state, and edits hand back the controller's own task, so its
 * bool result reaches the caller unchanged. The controller's stateChanged signal is passed on as
 * changed, which tells views to read again.
 */
#pragma once

#include "features/home/presentation/header/active_preset_access.h"
#include "features/settings/presentation/providers/active_preset_controller.h"

#include <memory>

namespace tarvo {

// The views' way to an active preset holder: the application's, or a transient one a dialog owns.
class ControllerPresetAccess : public ActivePresetAccess {
public:
    // The controller must not be null, since view() and the edits dereference it unchecked. The
    // shared pointer keeps it alive as long as this object.
    explicit ControllerPresetAccess(std::shared_ptr<ActivePresetController> controller)
        : m_controller(std::move(controller))
    {
        connect(m_controller.get(), &ActivePresetController::stateChanged, this, &ActivePresetAccess::changed);
    }
    ActivePresetView view() const override
    {
        // Read afresh on each call; this class caches nothing.
        const ActivePresetState& state = m_controller->state();
        return {state.presetId, state.config, state.useManualMode};
    }
    QCoro::Task<bool> updateConfig(FormatPresetExtended config) override { return m_controller->updateConfig(std::move(config)); }
    QCoro::Task<bool> setMediaType(bool audioOnly) override { return m_controller->setMediaType(audioOnly); }
    QCoro::Task<bool> setContainerFormat(QString format) override { return m_controller->setContainerFormat(std::move(format)); }
    QCoro::Task<bool> setPlaybackTarget(PlaybackPlatformTarget target) override { return m_controller->setPlaybackTarget(target); }
    QCoro::Task<bool> setManualMode(bool manual) override { return m_controller->setManualMode(manual); }
    void clearMediaTypeSnapshots() override { m_controller->clearMediaTypeSnapshots(); }

private:
    std::shared_ptr<ActivePresetController> m_controller;
};

} // namespace tarvo

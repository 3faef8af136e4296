#pragma once

#include "features/floating_capture/domain/window_position.h"

#include <memory>

namespace tarvo {

class PreferencesStore;

// The popup's position under "floating_capture.window_position.v1" of the one process-wide
// preferences store, as JSON text ({"x":1596.0,"y":636.0}). The popup writes this key only.
class SharedPreferencesWindowPositionStore final : public WindowPositionStore {
public:
    static inline const QString kKey = QStringLiteral("floating_capture.window_position.v1");

    explicit SharedPreferencesWindowPositionStore(std::shared_ptr<PreferencesStore> preferences);

    QCoro::Task<std::optional<WindowPosition>> read() override;
    QCoro::Task<> write(WindowPosition position) override;

private:
    std::shared_ptr<PreferencesStore> m_preferences;
};

} // namespace tarvo

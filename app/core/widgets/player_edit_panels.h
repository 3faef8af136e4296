#pragma once

#include "core/providers/provider_container.h"
#include "core/widgets/brightness_contrast_panel.h"
#include "core/conversion/conversion_config.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tarvo {

// The studio's shared edit panels as the player's quick edit shows them: each starts from the value
// given and reports every change (none clears it).
class PlayerEditPanels {
public:
    using Adjustments = PictureAdjustments;

    virtual ~PlayerEditPanels() = default;
    virtual QWidget* trimPanel(std::optional<std::chrono::seconds> duration, std::optional<TrimRange> current,
                               std::function<void(std::optional<TrimRange>)> onChange, QWidget* parent) = 0;
    virtual QWidget* cropPanel(std::optional<CropConfig> current, std::function<void(std::optional<CropConfig>)> onChange, QWidget* parent) = 0;
    virtual QWidget* adjustPanel(Adjustments current, std::function<void(Adjustments)> onChange, QWidget* parent) = 0;
    virtual QWidget* volumePanel(std::optional<double> gainDb, std::function<void(std::optional<double>)> onChange, QWidget* parent) = 0;
};

// None until the composition root binds the shared panels: the quick edit then offers its Convert only.
inline const Provider<PlayerEditPanels> playerEditPanelsProvider{
    [](ProviderRef&) -> std::shared_ptr<PlayerEditPanels> { return nullptr; }, "playerEditPanelsProvider"};

// The trim, crop, volume and adjustment panels of core/widgets.
std::shared_ptr<PlayerEditPanels> makeSharedPlayerEditPanels();

} // namespace tarvo

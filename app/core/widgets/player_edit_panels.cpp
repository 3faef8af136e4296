/*
 * Implements the PlayerEditPanels interface with the concrete panels of core/widgets, so a caller
 * that holds only the interface can build them. Each call makes a new panel from the current value
 * and moves the change callback into it; the object itself keeps no state, so one shared instance
 * can serve several callers.
 */
#include "core/widgets/player_edit_panels.h"

#include "core/widgets/brightness_contrast_panel.h"
#include "core/widgets/crop_config_widget.h"
#include "core/widgets/trim_panel.h"
#include "core/widgets/volume_panel.h"

namespace tarvo {

namespace {

class SharedPlayerEditPanels : public PlayerEditPanels {
public:
    QWidget* trimPanel(std::optional<std::chrono::seconds> duration, std::optional<TrimRange> current,
                       std::function<void(std::optional<TrimRange>)> onChange, QWidget* parent) override
    {
        std::optional<std::chrono::milliseconds> ms;
        // The trim panel takes milliseconds: 90 seconds go in as 90000. An unknown duration stays
        // empty instead of turning into zero.
        if (duration)
            ms = std::chrono::milliseconds(*duration);
        return new TrimPanel(ms, current, std::move(onChange), parent);
    }
    QWidget* cropPanel(std::optional<CropConfig> current, std::function<void(std::optional<CropConfig>)> onChange, QWidget* parent) override
    {
        return new CropConfigWidget(std::nullopt, current, std::move(onChange), parent);
    }
    QWidget* adjustPanel(Adjustments current, std::function<void(Adjustments)> onChange, QWidget* parent) override
    {
        return new BrightnessContrastPanel(current, std::move(onChange), parent);
    }
    QWidget* volumePanel(std::optional<double> gainDb, std::function<void(std::optional<double>)> onChange, QWidget* parent) override
    {
        return new VolumePanel(gainDb, std::move(onChange), parent);
    }
};

} // namespace

std::shared_ptr<PlayerEditPanels> makeSharedPlayerEditPanels()
{
    return std::make_shared<SharedPlayerEditPanels>();
}

} // namespace tarvo

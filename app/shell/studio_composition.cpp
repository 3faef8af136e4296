#include "shell/studio_composition.h"

#include "core/l10n/l10n.h"
#include "core/navigation/studio_launch_request.h"
#include "features/converter/presentation/studio_screen/studio_screen.h"
#include "shell/app_theme_controller_provider.h"

namespace tarvo {

QWidget* makeStudioDestination(ProviderContainer& container, QWidget* parent)
{
    StudioScreen::Options options = studioScreenOptions(container);
    std::shared_ptr<StudioLaunchRequestHolder> launches = options.workspace.launchRequests;
    auto* screen = new StudioScreen(std::move(options), parent);
    // A new theme or language builds the shell's screens again, and the studio is built anew on
    // every visit: the file open in it is handed to the next studio as a launch request, so that
    // a live switch does not close it. Handed over once this studio is gone: a live one would
    // take the request itself.
    auto kept = std::make_shared<std::optional<StudioLaunchRequest>>();
    const auto keepOpenFile = [screen, kept] {
        const StudioState& state = screen->workspace().state();
        if (state.mode == StudioMode::process && state.filePath && !state.filePath->isEmpty())
            *kept = StudioLaunchRequest{*state.filePath, state.toolId};
    };
    QObject::connect(screen, &QObject::destroyed, [kept, launches] {
        if (*kept && launches)
            launches->set(**kept);
    });
    QObject::connect(&container.read(appThemeControllerProvider), &AppThemeController::themeChanged, screen, keepOpenFile);
    onLanguageChanged(screen, keepOpenFile);
    return screen;
}

} // namespace tarvo

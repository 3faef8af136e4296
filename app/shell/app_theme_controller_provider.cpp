/*
 * Builds the controller from the current theme mode and desktop appearance, then passes every
 * later change of the mode on to it.
 */
#include "shell/app_theme_controller_provider.h"

#include "core/desktop/appearance_providers.h"
#include "features/settings/presentation/providers/settings_providers.h"

#include <QApplication>

namespace tarvo {

const Provider<AppThemeController> appThemeControllerProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<SettingsSelection<ThemeMode>> themeMode = ref.readShared(themeModeProvider);
        // The cast yields null without a QApplication, so one must exist before the first read.
        auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
        Q_ASSERT(application);
        auto controller = std::make_shared<AppThemeController>(*application, ref.read(desktopAppearanceProvider), themeMode->value());
        AppThemeController* target = controller.get();
        // The raw pointer keeps the callback from becoming another owner of the controller.
        themeMode->onChanged(target, [target](const ThemeMode& mode) { target->setMode(mode); });
        return controller;
    },
    "appThemeControllerProvider"};

} // namespace tarvo

#include "core/navigation/navigation_notifier.h"

#include "core/l10n/localization.h"

namespace tarvo {

int NavigationConstants::resolveAvailableDestination(int code, Brand brand)
{
    if (code == destination::explore && !exploreEnabled(brand))
        return destination::home;
    if (code == destination::following && !exploreEnabled(brand) && !followingEnabled(brand))
        return destination::home;
    if (code == destination::retired)
        return destination::home;
    if ((code == destination::libraryFolders || code == destination::libraryPlaylists) && !BrandConfig::forBrand(brand).keepsLibrary())
        return destination::home;
    return code;
}

bool isHomeGroupDestination(int code) { return code == destination::home || (code >= 4 && code <= 999); }

QString appDestinationSemanticLabelKey(int code)
{
    switch (code) {
    case destination::explore:
        return QStringLiteral("youtube.tabTitle");
    case destination::following:
        return QStringLiteral("navigation.following");
    case destination::converter:
        return QStringLiteral("navigation.converter");
    case destination::settings:
        return QStringLiteral("navigation.settings");
    case destination::sortingRules:
        return QStringLiteral("sortingRules.title");
    case destination::about:
        return QStringLiteral("settingsSection.about");
    case destination::libraryFolders:
        return QStringLiteral("navigation.folders");
    case destination::libraryPlaylists:
        return QStringLiteral("navigation.playlist");
    case destination::support:
        return QStringLiteral("navigation.support");
    case destination::assistant:
        return QStringLiteral("navigation.assistant");
    case destination::browser:
        return QStringLiteral("navigation.browser");
    default:
        return QStringLiteral("navigation.home");
    }
}

QString appDestinationSemanticLabel(int code) { return l10n(appDestinationSemanticLabelKey(code)); }

void NavigationNotifier::navigateToTab(int code)
{
    if (code < 0)
        return;
    const int next = NavigationConstants::resolveAvailableDestination(code, m_brand);
    if (next == m_code)
        return;
    const int previous = std::exchange(m_code, next);
    Q_EMIT stateChanged(previous, next);
}

} // namespace tarvo

#pragma once

#include "core/config/brand_config.h"
#include "core/providers/provider_container.h"

#include <QObject>
#include <QString>

namespace tarvo {

// The destination codes of the main window.
namespace destination {
inline constexpr int home = 0;
inline constexpr int explore = 1;
inline constexpr int following = 2;
inline constexpr int converter = 3;
inline constexpr int settings = 1000;
inline constexpr int sortingRules = 1011;
inline constexpr int about = 1014;
inline constexpr int retired = 1016;
inline constexpr int libraryFolders = 1017;
inline constexpr int libraryPlaylists = 1018;
inline constexpr int support = 2000;
inline constexpr int assistant = 2001;
inline constexpr int browser = 3000;
} // namespace destination

// Which destinations a brand offers.
struct NavigationConstants {
    static bool exploreEnabled(Brand brand = BrandConfig::current().brand()) { return BrandConfig::forBrand(brand).hasExploreTab(); }
    static bool followingEnabled(Brand brand = BrandConfig::current().brand()) { return BrandConfig::forBrand(brand).hasFollowing(); }
    static bool followingStandalone(Brand brand = BrandConfig::current().brand())
    {
        return followingEnabled(brand) && !exploreEnabled(brand);
    }
    // The code itself, or home where the brand does not offer it.
    static int resolveAvailableDestination(int code, Brand brand = BrandConfig::current().brand());
};

// Codes 0 and 4 to 999 are grouped with home wherever the shell groups destinations.
bool isHomeGroupDestination(int code);
// The text key of a destination's accessibility label.
QString appDestinationSemanticLabelKey(int code);
// The accessibility label of a destination, in the current language.
QString appDestinationSemanticLabel(int code);

// The current destination of the main window; every change goes through navigateToTab. Starts at
// home on every start.
class NavigationNotifier : public QObject {
    Q_OBJECT
public:
    explicit NavigationNotifier(Brand brand = BrandConfig::current().brand()) : m_brand(brand) {}

    int state() const { return m_code; }
    // A negative code is ignored; a code the brand does not offer becomes home.
    void navigateToTab(int code);
    void navigateToHome() { navigateToTab(destination::home); }

Q_SIGNALS:
    void stateChanged(int previous, int next);

private:
    Brand m_brand;
    int m_code = destination::home;
};

inline const Provider<NavigationNotifier> navigationProvider{
    [](ProviderRef&) { return std::make_shared<NavigationNotifier>(); }, "navigationProvider"};

} // namespace tarvo

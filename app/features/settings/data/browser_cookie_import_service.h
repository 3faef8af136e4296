#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "core/utils/enum_names.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace tarvo {

enum class BrowserType { chrome, firefox, edge, safari, brave, opera, chromium, vivaldi };
inline constexpr std::array<EnumName<BrowserType>, 8> kBrowserTypeNames{{
    {BrowserType::chrome, "chrome"},
    {BrowserType::firefox, "firefox"},
    {BrowserType::edge, "edge"},
    {BrowserType::safari, "safari"},
    {BrowserType::brave, "brave"},
    {BrowserType::opera, "opera"},
    {BrowserType::chromium, "chromium"},
    {BrowserType::vivaldi, "vivaldi"},
}};

// The browser's cookies-from-browser argument (also its stored form) and its display name.
QString cookiesArgument(BrowserType browser);
QString browserDisplayName(BrowserType browser);
// The browser whose argument equals the text exactly; none for none, an empty or unknown text.
std::optional<BrowserType> browserTypeFromString(const std::optional<QString>& text);

// Which installed browser yt-dlp reads login cookies from. A browser counts as installed when one
// of its profile folders exists: the native package under the configuration folder (~/.config, or
// ~/.mozilla for Firefox), or its Flatpak (~/.var/app/...) or Snap (~/snap/...) variant.
class BrowserCookieImportService {
public:
    static inline const QString preferenceKey = QStringLiteral("cookie_import_browser");

    // homeDir and configDir default to the user's home and XDG configuration folders.
    explicit BrowserCookieImportService(std::shared_ptr<PreferencesStore> preferences, QString homeDir = {},
                                        QString configDir = {});

    // The profile folders tested for a browser (none for Safari).
    QStringList profileFolders(BrowserType browser) const;
    // The installed browsers in the order chrome, firefox, edge, brave, opera, chromium, vivaldi;
    // tested anew on every call.
    std::vector<BrowserType> detectInstalled() const;

    // The stored choice, but only while that browser is installed.
    std::optional<BrowserType> selectedBrowser() const;
    std::optional<QString> cookiesFromBrowserArg() const;
    // Stores the choice (none removes it); true when it reached the store.
    QCoro::Task<bool> setSelectedBrowser(std::optional<BrowserType> browser);

    // The installed browsers in the fallback order edge, firefox, brave, vivaldi, opera,
    // chromium, chrome.
    std::vector<BrowserType> suggestFallbackBrowserChain() const;
    std::optional<BrowserType> suggestFallbackBrowser() const;

private:
    std::shared_ptr<PreferencesStore> m_preferences;
    QString m_homeDir;
    QString m_configDir;
};

inline const Provider<BrowserCookieImportService> browserCookieImportServiceProvider{
    [](ProviderRef& ref) {
        return std::make_shared<BrowserCookieImportService>(ref.readShared(sharedPreferencesProvider));
    },
    "browserCookieImportServiceProvider"};

inline const Provider<std::optional<QString>> cookiesFromBrowserProvider{
    [](ProviderRef& ref) {
        return std::make_shared<std::optional<QString>>(ref.read(browserCookieImportServiceProvider).cookiesFromBrowserArg());
    },
    "cookiesFromBrowserProvider"};

inline const Provider<QStringList> cookiesFromBrowserFallbackChainProvider{
    [](ProviderRef& ref) {
        auto arguments = std::make_shared<QStringList>();
        for (BrowserType browser : ref.read(browserCookieImportServiceProvider).suggestFallbackBrowserChain())
            arguments->append(cookiesArgument(browser));
        return arguments;
    },
    "cookiesFromBrowserFallbackChainProvider"};

inline const Provider<std::optional<QString>> cookiesFromBrowserFallbackProvider{
    [](ProviderRef& ref) {
        const auto browser = ref.read(browserCookieImportServiceProvider).suggestFallbackBrowser();
        return std::make_shared<std::optional<QString>>(browser ? std::optional<QString>(cookiesArgument(*browser))
                                                                : std::nullopt);
    },
    "cookiesFromBrowserFallbackProvider"};

} // namespace tarvo

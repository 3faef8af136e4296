#include "features/settings/data/browser_cookie_import_service.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tarvo {

QString cookiesArgument(BrowserType browser) { return enumName(kBrowserTypeNames, browser); }

QString browserDisplayName(BrowserType browser)
{
    switch (browser) {
    case BrowserType::chrome: return QStringLiteral("Google Chrome");
    case BrowserType::firefox: return QStringLiteral("Firefox");
    case BrowserType::edge: return QStringLiteral("Microsoft Edge");
    case BrowserType::safari: return QStringLiteral("Safari");
    case BrowserType::brave: return QStringLiteral("Brave");
    case BrowserType::opera: return QStringLiteral("Opera");
    case BrowserType::chromium: return QStringLiteral("Chromium");
    case BrowserType::vivaldi: return QStringLiteral("Vivaldi");
    }
    return QString();
}

std::optional<BrowserType> browserTypeFromString(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return enumFromName(kBrowserTypeNames, *text);
}

BrowserCookieImportService::BrowserCookieImportService(std::shared_ptr<PreferencesStore> preferences,
                                                       QString homeDir, QString configDir)
    : m_preferences(std::move(preferences)), m_homeDir(std::move(homeDir)), m_configDir(std::move(configDir))
{
    if (m_homeDir.isEmpty())
        m_homeDir = QDir::homePath();
    if (m_configDir.isEmpty()) {
        const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
        m_configDir = QDir::isAbsolutePath(xdg) ? xdg : QDir(m_homeDir).filePath(QStringLiteral(".config"));
    }
}

QStringList BrowserCookieImportService::profileFolders(BrowserType browser) const
{
    const QDir home(m_homeDir);
    const QDir config(m_configDir);
    auto flatpak = [&home](const char* appId, const char* inner) {
        return home.filePath(QStringLiteral(".var/app/%1/%2").arg(QLatin1String(appId), QLatin1String(inner)));
    };
    auto snap = [&home](const char* inner) { return home.filePath(QStringLiteral("snap/") + QLatin1String(inner)); };
    switch (browser) {
    case BrowserType::chrome:
        return {config.filePath(QStringLiteral("google-chrome")), flatpak("com.google.Chrome", "config/google-chrome")};
    case BrowserType::firefox:
        return {home.filePath(QStringLiteral(".mozilla/firefox")),
                flatpak("org.mozilla.firefox", ".mozilla/firefox"), snap("firefox/common/.mozilla/firefox")};
    case BrowserType::edge:
        return {config.filePath(QStringLiteral("microsoft-edge")), flatpak("com.microsoft.Edge", "config/microsoft-edge")};
    case BrowserType::safari:
        return {};
    case BrowserType::brave:
        return {config.filePath(QStringLiteral("BraveSoftware/Brave-Browser")),
                flatpak("com.brave.Browser", "config/BraveSoftware/Brave-Browser"),
                snap("brave/current/.config/BraveSoftware/Brave-Browser")};
    case BrowserType::opera:
        return {config.filePath(QStringLiteral("opera")), flatpak("com.opera.Opera", "config/opera"),
                snap("opera/current/.config/opera")};
    case BrowserType::chromium:
        return {config.filePath(QStringLiteral("chromium")), flatpak("org.chromium.Chromium", "config/chromium"),
                snap("chromium/common/chromium")};
    case BrowserType::vivaldi:
        return {config.filePath(QStringLiteral("vivaldi")), flatpak("com.vivaldi.Vivaldi", "config/vivaldi"),
                snap("vivaldi/current/.config/vivaldi")};
    }
    return {};
}

std::vector<BrowserType> BrowserCookieImportService::detectInstalled() const
{
    std::vector<BrowserType> installed;
    for (BrowserType browser : {BrowserType::chrome, BrowserType::firefox, BrowserType::edge, BrowserType::brave,
                                BrowserType::opera, BrowserType::chromium, BrowserType::vivaldi}) {
        for (const QString& folder : profileFolders(browser)) {
            if (QFileInfo(folder).isDir()) {
                installed.push_back(browser);
                break;
            }
        }
    }
    return installed;
}

std::optional<BrowserType> BrowserCookieImportService::selectedBrowser() const
{
    const auto browser = browserTypeFromString(m_preferences->getString(preferenceKey));
    if (!browser)
        return std::nullopt;
    const auto installed = detectInstalled();
    if (std::find(installed.begin(), installed.end(), *browser) == installed.end())
        return std::nullopt;
    return browser;
}

std::optional<QString> BrowserCookieImportService::cookiesFromBrowserArg() const
{
    const auto browser = selectedBrowser();
    return browser ? std::optional<QString>(cookiesArgument(*browser)) : std::nullopt;
}

QCoro::Task<bool> BrowserCookieImportService::setSelectedBrowser(std::optional<BrowserType> browser)
{
    if (!browser)
        co_return m_preferences->remove(preferenceKey);
    co_return m_preferences->setString(preferenceKey, cookiesArgument(*browser));
}

std::vector<BrowserType> BrowserCookieImportService::suggestFallbackBrowserChain() const
{
    const auto installed = detectInstalled();
    std::vector<BrowserType> chain;
    for (BrowserType browser : {BrowserType::edge, BrowserType::firefox, BrowserType::brave, BrowserType::vivaldi,
                                BrowserType::opera, BrowserType::chromium, BrowserType::chrome}) {
        if (std::find(installed.begin(), installed.end(), browser) != installed.end())
            chain.push_back(browser);
    }
    return chain;
}

std::optional<BrowserType> BrowserCookieImportService::suggestFallbackBrowser() const
{
    const auto chain = suggestFallbackBrowserChain();
    return chain.empty() ? std::nullopt : std::optional<BrowserType>(chain.front());
}

} // namespace tarvo

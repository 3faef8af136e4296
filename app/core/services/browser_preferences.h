#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <array>
#include <memory>

namespace tarvo {

// The in-app browser's user switches and its search engine, kept in the preferences store. The
// settings screen shows and changes them; the browser reads them.

// A search engine of the address bar, in the order the settings offer them.
enum class SearchEngine { google, bing, duckDuckGo, yahoo, brave };

inline constexpr std::array<SearchEngine, 5> kSearchEngines{SearchEngine::google, SearchEngine::bing,
                                                            SearchEngine::duckDuckGo, SearchEngine::yahoo,
                                                            SearchEngine::brave};

// The stored name ("google", "duckDuckGo", ...).
QString name(SearchEngine engine);
// The name shown to the user ("Google", "Brave Search", ...).
QString label(SearchEngine engine);
// The engine's result page up to and including the query key and "=".
QString queryPrefix(SearchEngine engine);
// The engine of a stored name; google for none or an unknown name.
SearchEngine searchEngineFromName(const std::optional<QString>& stored);

// One on/off switch under its preference key: true until a stored boolean says otherwise.
class BoolPrefNotifier : public QObject {
    Q_OBJECT
public:
    BoolPrefNotifier(std::shared_ptr<PreferencesStore> preferences, QString key);
    bool state() const { return m_state; }
    const QString& key() const { return m_key; }
    // Negates the state at once, then stores it; completes when stored.
    QCoro::Task<void> toggle();
    QCoro::Task<void> setValue(bool value);

Q_SIGNALS:
    void stateChanged(bool state);

private:
    void store();

    std::shared_ptr<PreferencesStore> m_preferences;
    QString m_key;
    bool m_state = true;
};

// The selected search engine under "browser_search_engine"; google until a stored name says otherwise.
class SearchEngineNotifier : public QObject {
    Q_OBJECT
public:
    explicit SearchEngineNotifier(std::shared_ptr<PreferencesStore> preferences);
    SearchEngine state() const { return m_state; }
    // Sets the engine at once, then stores its name (again when it was already chosen).
    QCoro::Task<void> setEngine(SearchEngine engine);

Q_SIGNALS:
    void stateChanged(SearchEngine engine);

private:
    std::shared_ptr<PreferencesStore> m_preferences;
    SearchEngine m_state = SearchEngine::google;
};

inline const Provider<BoolPrefNotifier> adBlockEnabledProvider{
    [](ProviderRef& ref) {
        return std::make_shared<BoolPrefNotifier>(ref.readShared(sharedPreferencesProvider),
                                                  QStringLiteral("browser_ad_block_enabled"));
    },
    "adBlockEnabledProvider"};
inline const Provider<BoolPrefNotifier> popupBlockEnabledProvider{
    [](ProviderRef& ref) {
        return std::make_shared<BoolPrefNotifier>(ref.readShared(sharedPreferencesProvider),
                                                  QStringLiteral("browser_popup_block_enabled"));
    },
    "popupBlockEnabledProvider"};
inline const Provider<BoolPrefNotifier> httpsEnforcementEnabledProvider{
    [](ProviderRef& ref) {
        return std::make_shared<BoolPrefNotifier>(ref.readShared(sharedPreferencesProvider),
                                                  QStringLiteral("browser_https_enforcement_enabled"));
    },
    "httpsEnforcementEnabledProvider"};
inline const Provider<BoolPrefNotifier> mediaSniffingEnabledProvider{
    [](ProviderRef& ref) {
        return std::make_shared<BoolPrefNotifier>(ref.readShared(sharedPreferencesProvider),
                                                  QStringLiteral("browser_media_sniffing_enabled"));
    },
    "mediaSniffingEnabledProvider"};
inline const Provider<SearchEngineNotifier> selectedSearchEngineProvider{
    [](ProviderRef& ref) { return std::make_shared<SearchEngineNotifier>(ref.readShared(sharedPreferencesProvider)); },
    "selectedSearchEngineProvider"};

} // namespace tarvo

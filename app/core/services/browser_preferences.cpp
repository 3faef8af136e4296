#include "core/services/browser_preferences.h"

#include "core/logging/app_logger.h"

namespace tarvo {

namespace {

struct EngineRow {
    SearchEngine engine;
    const char* name;
    const char* label;
    const char* prefix;
};

constexpr EngineRow kEngineRows[] = {
    {SearchEngine::google, "google", "Google", "https://www.google.com/search?q="},
    {SearchEngine::bing, "bing", "Bing", "https://www.bing.com/search?q="},
    {SearchEngine::duckDuckGo, "duckDuckGo", "DuckDuckGo", "https://duckduckgo.com/?q="},
    {SearchEngine::yahoo, "yahoo", "Yahoo", "https://search.yahoo.com/search?p="},
    {SearchEngine::brave, "brave", "Brave Search", "https://search.brave.com/search?q="},
};

const EngineRow& rowOf(SearchEngine engine)
{
    for (const EngineRow& row : kEngineRows)
        if (row.engine == engine)
            return row;
    return kEngineRows[0];
}

const QString kSearchEngineKey = QStringLiteral("browser_search_engine");

} // namespace

QString name(SearchEngine engine) { return QString::fromLatin1(rowOf(engine).name); }
QString label(SearchEngine engine) { return QString::fromLatin1(rowOf(engine).label); }
QString queryPrefix(SearchEngine engine) { return QString::fromLatin1(rowOf(engine).prefix); }

SearchEngine searchEngineFromName(const std::optional<QString>& stored)
{
    if (stored)
        for (const EngineRow& row : kEngineRows)
            if (*stored == QLatin1String(row.name))
                return row.engine;
    return SearchEngine::google;
}

BoolPrefNotifier::BoolPrefNotifier(std::shared_ptr<PreferencesStore> preferences, QString key)
    : m_preferences(std::move(preferences)), m_key(std::move(key))
{
    // A missing value, or one of another type, leaves the default.
    if (const std::optional<bool> stored = m_preferences->getBool(m_key))
        m_state = *stored;
}

QCoro::Task<void> BoolPrefNotifier::toggle()
{
    QCoro::Task<void> storing = setValue(!m_state);
    co_await storing;
}

QCoro::Task<void> BoolPrefNotifier::setValue(bool value)
{
    const bool changed = value != m_state;
    m_state = value;
    if (changed)
        Q_EMIT stateChanged(m_state);
    store();
    co_return;
}

void BoolPrefNotifier::store()
{
    // The switch follows the user at once; a value that did not reach the file is back to the
    // stored one at the next start.
    if (!m_preferences->setBool(m_key, m_state))
        appLogger().warning(QStringLiteral("[Browser] Could not store ") + m_key, m_preferences->lastError());
}

SearchEngineNotifier::SearchEngineNotifier(std::shared_ptr<PreferencesStore> preferences)
    : m_preferences(std::move(preferences))
{
    m_state = searchEngineFromName(m_preferences->getString(kSearchEngineKey));
}

QCoro::Task<void> SearchEngineNotifier::setEngine(SearchEngine engine)
{
    const bool changed = engine != m_state;
    m_state = engine;
    if (changed)
        Q_EMIT stateChanged(m_state);
    if (!m_preferences->setString(kSearchEngineKey, name(engine)))
        appLogger().warning(QStringLiteral("[Browser] Could not store ") + kSearchEngineKey, m_preferences->lastError());
    co_return;
}

} // namespace tarvo

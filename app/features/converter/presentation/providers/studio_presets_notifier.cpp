/*
 * Loads the studio's presets from one JSON text, changes them in memory and writes the whole text
 * back after each change. Reading is lenient: what fits is kept and the rest only raises a flag,
 * which makes the next write put the old text aside first. The small providers at the end hold
 * view state that nothing here stores, so it begins anew with each run.
 */
#include "features/converter/presentation/providers/studio_presets_notifier.h"

#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tarvo {

StudioPresetsNotifier::StudioPresetsNotifier(std::shared_ptr<PreferencesStore> preferences)
    : m_preferences(std::move(preferences))
{
    load();
}

// Runs from the constructor and announces nothing. The stored text stays untouched even when parts
// of it are unreadable; only persist() replaces it.
void StudioPresetsNotifier::load()
{
    const std::optional<QString> text = m_preferences->getString(kKey);
    if (!text || text->isEmpty())
        return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        m_keepUnreadable = true;
        return;
    }
    StudioPresetMap next;
    const QJsonObject root = document.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        // A tool whose value is no list is left out alone; the other tools still load.
        if (!it.value().isArray()) {
            m_keepUnreadable = true;
            continue;
        }
        QList<StudioPreset> presets;
        for (const QJsonValue& entry : it.value().toArray()) {
            const QJsonObject object = entry.toObject();
            const QJsonValue name = object.value(QLatin1String("name"));
            const QJsonValue data = object.value(QLatin1String("data"));
            // A missing or null name or data is accepted, while a wrong type is not. In
            // [{"name":"A"}, 5] the first entry loads with empty data; 5 is skipped and sets the
            // flag. entry.isObject() is needed for that, since toObject() turns 5 into an empty
            // object that would pass the other two tests.
            if (!entry.isObject() || !(name.isString() || name.isNull() || name.isUndefined())
                || !(data.isObject() || data.isNull() || data.isUndefined())) {
                m_keepUnreadable = true;
                continue;
            }
            presets << StudioPreset{name.isString() ? name.toString() : QStringLiteral("Preset"), data.toObject()};
        }
        next.insert(it.key(), presets);
    }
    m_state = next;
}

void StudioPresetsNotifier::persist()
{
    // The copy has to come before the write to kKey below, which destroys the old text. Clearing
    // the flag keeps a later save from replacing the copy with text that this class wrote itself.
    if (m_keepUnreadable) {
        if (const std::optional<QString> old = m_preferences->getString(kKey))
            m_preferences->setString(kUnreadableKey, *old);
        m_keepUnreadable = false;
    }
    QJsonObject root;
    for (auto it = m_state.begin(); it != m_state.end(); ++it) {
        QJsonArray presets;
        for (const StudioPreset& preset : it.value())
            presets.append(QJsonObject{{QStringLiteral("name"), preset.name}, {QStringLiteral("data"), preset.data}});
        root.insert(it.key(), presets);
    }
    m_preferences->setString(kKey, QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact)));
}

void StudioPresetsNotifier::save(const QString& tool, const QString& name, const QJsonObject& data)
{
    QList<StudioPreset> presets = m_state.value(tool);
    bool replaced = false;
    // A preset of the same name is replaced where it stands, so the list keeps its order; a new
    // name goes to the end.
    for (StudioPreset& preset : presets)
        if (preset.name == name) {
            preset = StudioPreset{name, data};
            replaced = true;
            break;
        }
    if (!replaced)
        presets << StudioPreset{name, data};
    StudioPresetMap next = m_state;
    next.insert(tool, presets);
    m_state = next;
    // Listeners see the new state before it is stored.
    Q_EMIT stateChanged();
    persist();
}

void StudioPresetsNotifier::remove(const QString& tool, const QString& name)
{
    QList<StudioPreset> presets = m_state.value(tool);
    // Removes each preset of that name, also when loading brought in several. The tool keeps its
    // entry with an empty list after its last preset is gone, and the signal and the write follow
    // even when nothing matched.
    presets.removeIf([&](const StudioPreset& p) { return p.name == name; });
    StudioPresetMap next = m_state;
    next.insert(tool, presets);
    m_state = next;
    Q_EMIT stateChanged();
    persist();
}

void StudioSelectionNotifier::toggle(const QString& id)
{
    // Works on a copy, so the published set is replaced whole and never edited in place.
    QSet<QString> next = value();
    if (next.contains(id))
        next.remove(id);
    else
        next.insert(id);
    set(next);
}

// Replaces the selection instead of adding to it: an id selected before but absent from ids is
// dropped, and duplicates collapse.
void StudioSelectionNotifier::selectAll(const QList<QString>& ids)
{
    set(QSet<QString>(ids.begin(), ids.end()));
}

const Provider<StudioPresetsNotifier> studioPresetsProvider{
    [](ProviderRef& ref) { return std::make_shared<StudioPresetsNotifier>(ref.readShared(sharedPreferencesProvider)); },
    "studioPresetsProvider"};
const Provider<StudioSelectionNotifier> studioSelectionProvider{
    [](ProviderRef&) { return std::make_shared<StudioSelectionNotifier>(); }, "studioSelectionProvider"};
// Same holder type as the plain id set under the selection, but a separate instance: hiding a job
// does not select it.
const Provider<StudioIdSetHolder> studioRecentHiddenProvider{
    [](ProviderRef&) { return std::make_shared<StudioIdSetHolder>(); }, "studioRecentHiddenProvider"};
const Provider<ValueHolder<QString>> studioOutputNameProvider{
    [](ProviderRef&) { return std::make_shared<ValueHolder<QString>>(); }, "studioOutputNameProvider"};
const Provider<ValueHolder<QString>> studioSearchProvider{
    [](ProviderRef&) { return std::make_shared<ValueHolder<QString>>(); }, "studioSearchProvider"};
const Provider<ValueHolder<StudioStatusFilter>> studioStatusFilterProvider{
    [](ProviderRef&) { return std::make_shared<ValueHolder<StudioStatusFilter>>(StudioStatusFilter::all); },
    "studioStatusFilterProvider"};
const Provider<ValueHolder<StudioGroupBy>> studioGroupByProvider{
    [](ProviderRef&) { return std::make_shared<ValueHolder<StudioGroupBy>>(StudioGroupBy::date); },
    "studioGroupByProvider"};

} // namespace tarvo

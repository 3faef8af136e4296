#pragma once

#include "core/providers/provider_container.h"
#include "core/providers/value_holder.h"
#include "features/converter/domain/rules/studio_library.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

namespace tarvo {

class PreferencesStore;

// A named snapshot of one tool's settings.
struct StudioPreset {
    QString name;
    QJsonObject data;
    bool operator==(const StudioPreset&) const = default;
};

using StudioPresetMap = QHash<QString, QList<StudioPreset>>;

// The studio's presets per tool, kept whole under "studio.presets". A stored text this version
// cannot read is kept under "studio.presets.unreadable" before the first save replaces it; one
// unreadable preset is skipped alone.
class StudioPresetsNotifier : public QObject {
    Q_OBJECT
public:
    static inline const QString kKey = QStringLiteral("studio.presets");
    static inline const QString kUnreadableKey = QStringLiteral("studio.presets.unreadable");

    explicit StudioPresetsNotifier(std::shared_ptr<PreferencesStore> preferences);

    const StudioPresetMap& state() const { return m_state; }
    QList<StudioPreset> presetsOf(const QString& tool) const { return m_state.value(tool); }
    void save(const QString& tool, const QString& name, const QJsonObject& data);
    void remove(const QString& tool, const QString& name);

Q_SIGNALS:
    void stateChanged();

private:
    void load();
    void persist();

    std::shared_ptr<PreferencesStore> m_preferences;
    StudioPresetMap m_state;
    // The stored text could not be read whole: it is set aside before it is overwritten.
    bool m_keepUnreadable = false;
};

using StudioIdSetHolder = ValueHolder<QSet<QString>>;

// The job library's selection: every change publishes a new set.
class StudioSelectionNotifier : public StudioIdSetHolder {
public:
    using StudioIdSetHolder::StudioIdSetHolder;
    void toggle(const QString& id);
    void selectAll(const QList<QString>& ids);
    void clear() { set({}); }
};

extern const Provider<StudioPresetsNotifier> studioPresetsProvider;
extern const Provider<StudioSelectionNotifier> studioSelectionProvider;
// Jobs hidden from the recent results until the program restarts.
extern const Provider<StudioIdSetHolder> studioRecentHiddenProvider;
// The custom base name of the next job's output; empty for none.
extern const Provider<ValueHolder<QString>> studioOutputNameProvider;
extern const Provider<ValueHolder<QString>> studioSearchProvider;
extern const Provider<ValueHolder<StudioStatusFilter>> studioStatusFilterProvider;
extern const Provider<ValueHolder<StudioGroupBy>> studioGroupByProvider;

} // namespace tarvo

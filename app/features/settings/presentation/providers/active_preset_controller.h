#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "features/settings/domain/entities/format_preset_extended.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace tarvo {

struct ActivePresetState {
    QString presetId;
    FormatPresetExtended initialConfig; // the active preset as loaded or taken by a fallback
    FormatPresetExtended config;        // the working copy applied to new downloads
    bool useManualMode = false;

    bool operator==(const ActivePresetState&) const = default;
    // True when the working copy differs from the active preset in a download-relevant field
    // (identity, name, scope, schema and creation time do not count).
    bool isModified() const;
};

// Holds the active preset and the user's working copy of it. Edits change the working copy only,
// never the stored preset. The application's controller keeps the working copy, the active id
// and manual mode in the preferences store; a transient one (for a dialog) never writes.
class ActivePresetController : public QObject {
    Q_OBJECT
public:
    static inline const QString activePresetIdKey = QStringLiteral("active_preset_id");
    static inline const QString useManualModeKey = QStringLiteral("use_manual_mode");
    static inline const QString currentConfigKey = QStringLiteral("current_config");
    static inline const QString defaultPresetId = QStringLiteral("1080p_mp4");

    ActivePresetController(const std::vector<FormatPresetExtended>& presets,
                           std::shared_ptr<PreferencesStore> preferences, QObject* parent = nullptr);
    static std::unique_ptr<ActivePresetController> transient(const FormatPresetExtended& preset,
                                                             std::shared_ptr<PreferencesStore> preferences,
                                                             bool useManualMode = false);

    const ActivePresetState& state() const { return m_state; }

    // Each returns whether its preference write succeeded (true when there was nothing to write);
    // the state has changed either way.
    QCoro::Task<bool> updateConfig(FormatPresetExtended config);
    QCoro::Task<bool> setPlaybackTarget(PlaybackPlatformTarget target);
    QCoro::Task<bool> setContainerFormat(QString format);
    QCoro::Task<bool> setMediaType(bool audioOnly);
    QCoro::Task<bool> setManualMode(bool value);
    void clearMediaTypeSnapshots();
    // Falls back to "1080p_mp4" when the active preset is no longer in the list.
    void onPresetListChanged(const std::vector<FormatPresetExtended>& presets);

    // The first preset with the id, else the first "1080p_mp4", else the built-in one.
    static FormatPresetExtended findOrDefault(const std::vector<FormatPresetExtended>& presets, const QString& id);

Q_SIGNALS:
    void stateChanged(const tarvo::ActivePresetState& state);

private:
    ActivePresetController(ActivePresetState state, std::shared_ptr<PreferencesStore> preferences, bool persist);
    static ActivePresetState initialState(const std::vector<FormatPresetExtended>& presets,
                                          const PreferencesStore& preferences);
    void setState(ActivePresetState state);

    std::shared_ptr<PreferencesStore> m_preferences;
    bool m_persist = true;
    ActivePresetState m_state;
    std::optional<FormatPresetExtended> m_videoSnapshot;
    std::optional<FormatPresetExtended> m_audioSnapshot;
};

// The stored preset list, read again by reload() (which announces a changed list).
class AvailableExtendedPresets : public QObject {
    Q_OBJECT
public:
    explicit AvailableExtendedPresets(std::shared_ptr<PreferencesStore> preferences);
    const std::vector<FormatPresetExtended>& presets() const { return m_presets; }
    void reload();

Q_SIGNALS:
    void presetsChanged(const std::vector<tarvo::FormatPresetExtended>& presets);

private:
    std::shared_ptr<PreferencesStore> m_preferences;
    std::vector<FormatPresetExtended> m_presets;
};

inline const Provider<AvailableExtendedPresets> availableExtendedPresetsProvider{
    [](ProviderRef& ref) { return std::make_shared<AvailableExtendedPresets>(ref.readShared(sharedPreferencesProvider)); },
    "availableExtendedPresetsProvider"};

inline const Provider<ActivePresetController> activePresetProvider{
    [](ProviderRef& ref) {
        auto available = ref.readShared(availableExtendedPresetsProvider);
        auto controller =
            std::make_shared<ActivePresetController>(available->presets(), ref.readShared(sharedPreferencesProvider));
        QObject::connect(available.get(), &AvailableExtendedPresets::presetsChanged, controller.get(),
                         &ActivePresetController::onPresetListChanged);
        return controller;
    },
    "activePresetProvider"};

} // namespace tarvo

/*
 * Wires the settings into the provider container: the notifier is built over the repository, and
 * one-field selections are built over the notifier. A selection shares ownership of the notifier
 * and works out its value from the current state on each read, so it has no copy that could go
 * stale. For followers it narrows stateChanged down to the replacements that alter its own field.
 */
#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "core/services/secure_credential_providers.h"
#include "features/settings/domain/entities/settings_section.h"
#include "features/settings/domain/entities/settings_state.h"
#include "features/settings/domain/repositories/settings_repository.h"
#include "features/settings/presentation/providers/platform_preferences_notifier.h"
#include "features/settings/presentation/providers/settings_notifier.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// A forward declaration is enough, since the code below just hands on shared pointers to this
// class.
class SettingsLocalDatasource;

extern const Provider<SettingsLocalDatasource> settingsLocalDatasourceProvider;

extern const Provider<SettingsRepository> settingsRepositoryProvider;

// The settings state holder; readers take state() and follow stateChanged.
inline const Provider<SettingsNotifier> settingsProvider{
    [](ProviderRef& ref) { return std::make_shared<SettingsNotifier>(ref.readShared(settingsRepositoryProvider)); },
    "settingsProvider"};

// The remembered per-platform choices, loaded from the store when first read.
inline const Provider<PlatformPreferencesNotifier> platformPreferencesProvider{
    [](ProviderRef& ref) {
        return std::make_shared<PlatformPreferencesNotifier>(ref.readShared(settingsLocalDatasourceProvider));
    },
    "platformPreferencesProvider"};

// One field of the current settings: its value now, and a callback whenever it changes.
template <class T>
class SettingsSelection {
public:
    SettingsSelection(std::shared_ptr<SettingsNotifier> notifier, std::function<T(const SettingsState&)> select)
        : m_notifier(std::move(notifier)), m_select(std::move(select))
    {
    }

    T value() const { return m_select(m_notifier->state()); }

    // Calls onChange with the new value after every state replacement that changes it, as long
    // as context lives.
    QMetaObject::Connection onChanged(QObject* context, std::function<void(const T&)> onChange) const
    {
        // The baseline is the value at the time of connecting, so onChange is not called for it; a
        // caller that needs the starting value reads value() as well. It sits behind a shared
        // pointer because it must last from one signal to the next and be changed from a lambda
        // whose captures are const.
        auto last = std::make_shared<T>(value());
        // Copied so that the connection does not capture this selection, which may be gone before
        // the signal comes.
        auto select = m_select;
        // The connection does not keep the notifier alive: it ends with the notifier or with
        // context, whichever goes first.
        return QObject::connect(m_notifier.get(), &SettingsNotifier::stateChanged, context,
                                [last, select, onChange](const SettingsState& state) {
                                    T next = select(state);
                                    // T needs operator==. If T is the download path and just the
                                    // theme mode was changed, the signal stops here.
                                    if (next == *last)
                                        return;
                                    *last = next;
                                    // The new value is remembered before the call, so a state
                                    // change made inside onChange is compared with this value and
                                    // not with the one before it.
                                    onChange(next);
                                });
    }

private:
    std::shared_ptr<SettingsNotifier> m_notifier;
    std::function<T(const SettingsState&)> m_select;
};

inline const Provider<SettingsSelection<ThemeMode>> themeModeProvider{
    [](ProviderRef& ref) {
        return std::make_shared<SettingsSelection<ThemeMode>>(ref.readShared(settingsProvider),
                                                              [](const SettingsState& s) { return s.themeMode; });
    },
    "themeModeProvider"};

inline const Provider<SettingsSelection<QString>> downloadPathProvider{
    [](ProviderRef& ref) {
        return std::make_shared<SettingsSelection<QString>>(ref.readShared(settingsProvider),
                                                            [](const SettingsState& s) { return s.downloadPath; });
    },
    "downloadPathProvider"};

inline const Provider<SettingsSelection<bool>> usePlatformSubfoldersProvider{
    [](ProviderRef& ref) {
        return std::make_shared<SettingsSelection<bool>>(
            ref.readShared(settingsProvider), [](const SettingsState& s) { return s.usePlatformSubfolders; });
    },
    "usePlatformSubfoldersProvider"};

} // namespace tarvo

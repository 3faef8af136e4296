#include "features/settings/presentation/providers/platform_preferences_notifier.h"

#include "core/logging/app_logger.h"
#include "features/settings/data/settings_local_datasource.h"

#include <QPointer>

#include <exception>

namespace tarvo {

PlatformPreferencesNotifier::PlatformPreferencesNotifier(std::shared_ptr<SettingsLocalDatasource> datasource,
                                                         QObject* parent)
    : QObject(parent), m_datasource(std::move(datasource))
{
    load();
}

void PlatformPreferencesNotifier::setState(PlatformPreferencesState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged(m_state);
}

void PlatformPreferencesNotifier::load()
{
    try {
        PlatformPreferencesState next;
        next.preferences = m_datasource->getPlatformPreferences();
        const auto count = next.preferences.size();
        setState(std::move(next));
        appLogger().info(QStringLiteral("📥 Loaded %1 platform preferences").arg(count));
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Failed to load platform preferences"), QString::fromUtf8(e.what()));
    }
}

std::optional<PlatformQualityPreference> PlatformPreferencesNotifier::getPreference(VideoPlatform platform) const
{
    const auto it = m_state.preferences.find(platform);
    if (it == m_state.preferences.end())
        return std::nullopt;
    return it->second;
}

QCoro::Task<void> PlatformPreferencesNotifier::savePreference(VideoPlatform platform, QString qualityText,
                                                              MediaType mediaType, PlatformQualityPreference choice)
{
    if (choice.qualityIntent == DownloadQualityIntent::technicalStream) {
        appLogger().info(QStringLiteral("Skipping platform preference save for non-portable technical stream"));
        co_return;
    }
    QPointer<PlatformPreferencesNotifier> self(this);
    try {
        PlatformQualityPreference preference = std::move(choice);
        preference.platform = platform;
        preference.qualityText = qualityText;
        preference.mediaType = mediaType;
        preference.savedAt = QDateTime::currentDateTime();
        preference.embedSubtitles.reset();
        preference.includeAutoSubs.reset();
        preference.writeThumbnail.reset();
        preference.forceRemux.reset();

        const bool saved = co_await m_datasource->savePlatformPreference(platform, preference);
        if (!self)
            co_return;
        if (!saved) {
            appLogger().error(QStringLiteral("Failed to save platform preference"),
                              QStringLiteral("the preferences store did not take the write"));
            co_return;
        }
        PlatformPreferencesState next;
        next.preferences = m_state.preferences;
        next.preferences[platform] = preference;
        setState(std::move(next));
        appLogger().info(QStringLiteral("💾 Saved preference for ") + platformDisplayName(platform) +
                         QStringLiteral(": ") + qualityText);
    } catch (const std::exception& e) {
        if (self)
            appLogger().error(QStringLiteral("Failed to save platform preference"), QString::fromUtf8(e.what()));
    }
}

} // namespace tarvo

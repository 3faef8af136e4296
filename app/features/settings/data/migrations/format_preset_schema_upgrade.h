#pragma once

#include "core/storage/preferences_store.h"

#include <QCoroTask>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace tarvo {

struct FormatPresetSchemaUpgradeResult {
    int migratedCount = 0;
    int seededCount = 0;
    bool skippedAlreadyMigrated = false;
    bool operator==(const FormatPresetSchemaUpgradeResult&) const = default;
};

// Raises the stored presets ("format_presets") and the working copy ("current_config") to preset
// schema version 4, then lets the built-in seeder restore missing built-ins. An unreadable list is
// kept (the seeder backs it up) rather than deleted, since it may hold the user's own presets.
class FormatPresetSchemaUpgrade {
public:
    using UuidGenerator = std::function<QString()>;

    FormatPresetSchemaUpgrade(std::shared_ptr<PreferencesStore> preferences, UuidGenerator uuid = {});

    // Throws when a legacy preset's "id", "isBuiltIn" or "schemaVersion" has an unexpected type;
    // the stored list is then unchanged.
    QCoro::Task<FormatPresetSchemaUpgradeResult> run();

    // Current: "schemaVersion" above 4, or 4 with a text "audioQualityIntent".
    static bool isCurrent(const QJsonObject& preset);
    QJsonObject upgrade(const QJsonObject& legacy) const;

private:
    int migrateWorkingCopy();
    QCoro::Task<int> seed();

    std::shared_ptr<PreferencesStore> m_preferences;
    UuidGenerator m_uuid;
};

} // namespace tarvo

#pragma once

#include "core/storage/preferences_store.h"
#include "features/settings/domain/entities/format_preset_extended.h"

#include <QCoroTask>

#include <memory>
#include <vector>

namespace tarvo {

// Makes sure that the stored preset list ("format_presets") holds the six built-in presets:
// appends each built-in whose id is missing and leaves everything else as it was. A stored text
// that cannot be read as a list is never overwritten: it may hold the user's own presets, so it is
// kept, copied to a backup file, and reported; the preset list then shows the built-ins.
class BuiltinPresetsSeeder {
public:
    static inline const QString presetsKey = QStringLiteral("format_presets");

    explicit BuiltinPresetsSeeder(std::shared_ptr<PreferencesStore> preferences);

    // The six built-ins, newly built on each call, in canonical order.
    static std::vector<FormatPresetExtended> canonicalBuiltins();
    static FormatPresetExtended builtin(const QString& id);

    // The number of built-ins appended (0 to 6). Throws StorageException when the write fails.
    QCoro::Task<int> ensureSeeded();

    // Where an unreadable stored list was copied; empty when none was.
    QString lastBackupPath() const { return m_lastBackupPath; }

private:
    std::shared_ptr<PreferencesStore> m_preferences;
    QString m_lastBackupPath;
};

} // namespace tarvo

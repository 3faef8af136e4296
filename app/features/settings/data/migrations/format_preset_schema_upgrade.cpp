/*
 * Brings stored presets up to the current schema in a fixed order: the working copy first, then
 * the preset list, then the built-ins. run decides from the stored text whether the list is empty,
 * unreadable, current or outdated, and every one of these paths ends in seed. The upgraded list is
 * written before seeding, since the seeder works on what is stored. A failure in the working copy
 * is logged and contained, while a failure in the list is thrown to the caller.
 */
#include "features/settings/data/migrations/format_preset_schema_upgrade.h"

#include "core/logging/app_logger.h"
#include "features/settings/data/builtin_presets_seeder.h"
#include "features/settings/domain/entities/format_preset_extended.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <cmath>
#include <stdexcept>

namespace tarvo {

namespace {

// Must stay the same text as BuiltinPresetsSeeder::presetsKey, or the seeder would work on a
// different entry from the one upgraded here.
const QString kPresetsKey = QStringLiteral("format_presets");
const QString kWorkingCopyKey = QStringLiteral("current_config");

// A missing or null version gives 0, which ranks below the current schema. Fractions are cut, so
// 3.9 gives 3. Any other type throws.
int schemaVersionOf(const QJsonObject& preset)
{
    const QJsonValue value = preset.value(QStringLiteral("schemaVersion"));
    if (value.isUndefined() || value.isNull())
        return 0;
    if (!value.isDouble())
        throw std::invalid_argument("schemaVersion is not a number");
    return static_cast<int>(std::trunc(value.toDouble()));
}

QString compact(const QJsonDocument& document)
{
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

} // namespace

FormatPresetSchemaUpgrade::FormatPresetSchemaUpgrade(std::shared_ptr<PreferencesStore> preferences, UuidGenerator uuid)
    : m_preferences(std::move(preferences)), m_uuid(std::move(uuid))
{
    // The generator can be supplied by the caller, for instance to get predictable ids; without
    // one, random UUIDs are used.
    if (!m_uuid)
        m_uuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
}

// Records of a newer schema count as current, so they are not rewritten in this older form. A
// version 4 record without a text "audioQualityIntent" counts as outdated and is upgraded again.
bool FormatPresetSchemaUpgrade::isCurrent(const QJsonObject& preset)
{
    const int version = schemaVersionOf(preset);
    return version > FormatPresetExtended::currentSchemaVersion ||
           (version == FormatPresetExtended::currentSchemaVersion &&
            preset.value(QStringLiteral("audioQualityIntent")).isString());
}

// Repairs the members checked here on a copy and then passes it through FormatPresetExtended to
// get the current form. The argument stays unchanged, and a wrong type throws before anything is
// built.
QJsonObject FormatPresetSchemaUpgrade::upgrade(const QJsonObject& legacy) const
{
    QJsonObject copy = legacy;
    const QJsonValue id = copy.value(QStringLiteral("id"));
    if (!id.isUndefined() && !id.isNull() && !id.isString())
        throw std::invalid_argument("id is not a text");
    // A missing, null or blank id gets a new one. It is random, yet it stays the same from then on
    // because run stores the upgraded record.
    if (!id.isString() || id.toString().trimmed().isEmpty())
        copy.insert(QStringLiteral("id"), m_uuid());
    const QJsonValue builtIn = copy.value(QStringLiteral("isBuiltIn"));
    if (!builtIn.isUndefined() && !builtIn.isNull() && !builtIn.isBool())
        throw std::invalid_argument("isBuiltIn is not a boolean");
    // A missing or null flag becomes false, so such a record counts as the user's own preset.
    copy.insert(QStringLiteral("isBuiltIn"), builtIn.isBool() && builtIn.toBool());
    // Called for its type check; the number is not needed, as the version is overwritten below.
    schemaVersionOf(copy);
    FormatPresetExtended preset = FormatPresetExtended::fromJson(copy);
    preset.schemaVersion = FormatPresetExtended::currentSchemaVersion;
    return preset.toJson();
}

// Returns 1 when the working copy was rewritten and 0 otherwise. Errors stay inside this method so
// that a damaged working copy cannot stop the upgrade of the preset list.
int FormatPresetSchemaUpgrade::migrateWorkingCopy()
{
    try {
        const QString text = m_preferences->getString(kWorkingCopyKey).value_or(QString());
        if (text.isEmpty())
            return 0;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        if (!document.isObject() || isCurrent(document.object()))
            return 0;
        FormatPresetExtended preset = FormatPresetExtended::fromJson(document.object());
        preset.schemaVersion = FormatPresetExtended::currentSchemaVersion;
        if (!m_preferences->setString(kWorkingCopyKey, preset.toJsonText()))
            throw std::runtime_error(m_preferences->lastError().toStdString());
        return 1;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("V2FormatPresetMigration: current_config migration failed; leaving the "
                                         "working copy untouched"),
                          QString::fromUtf8(e.what()));
        return 0;
    }
}

// The seeder is a local of this coroutine, so it must stay alive until its own task is finished.
// Returning that task without awaiting it would destroy the seeder too early.
QCoro::Task<int> FormatPresetSchemaUpgrade::seed()
{
    BuiltinPresetsSeeder seeder(m_preferences);
    QCoro::Task<int> seeding = seeder.ensureSeeded();
    co_return co_await seeding;
}

QCoro::Task<FormatPresetSchemaUpgradeResult> FormatPresetSchemaUpgrade::run()
{
    // The result is counted together with the upgraded list records, so the migrated count can be
    // 1 even when no list is stored.
    int migrated = migrateWorkingCopy();
    const QString text = m_preferences->getString(kPresetsKey).value_or(QString());
    if (text.isEmpty()) {
        QCoro::Task<int> seeding = seed();
        const int seeded = co_await seeding;
        appLogger().info(QStringLiteral("V2FormatPresetMigration: clean install, seeded %1 built-ins").arg(seeded));
        co_return FormatPresetSchemaUpgradeResult{migrated, seeded, false};
    }

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (!document.isArray()) {
        // Kept, not removed: the seeder copies it to a backup file and shows the built-ins.
        appLogger().error(QStringLiteral("V2FormatPresetMigration: corrupt format_presets JSON, recovering by reseed"),
                          document.isNull() ? parseError.errorString() : QStringLiteral("not a JSON list"));
        QCoro::Task<int> seeding = seed();
        const int seeded = co_await seeding;
        co_return FormatPresetSchemaUpgradeResult{migrated, seeded, false};
    }

    std::vector<QJsonObject> kept;
    for (const QJsonValue& element : document.array())
        if (element.isObject())
            kept.push_back(element.toObject());

    // A list without objects, such as [], is not treated as current. It goes through the rewrite
    // below, and the seeder then fills it.
    bool allCurrent = !kept.empty();
    for (const QJsonObject& preset : kept)
        allCurrent = allCurrent && isCurrent(preset);
    // The stored list is not rewritten on this path; the seeder can still append missing
    // built-ins.
    if (allCurrent) {
        QCoro::Task<int> seeding = seed();
        const int seeded = co_await seeding;
        appLogger().info(QStringLiteral("V2FormatPresetMigration: saved presets current, migrated %1 working config, "
                                        "seeded %2 missing built-ins")
                             .arg(migrated)
                             .arg(seeded));
        // The skipped flag depends on the working copy alone here: with migrated 0 and two
        // built-ins seeded it is still true.
        co_return FormatPresetSchemaUpgradeResult{migrated, seeded, migrated == 0};
    }

    // The new list is built completely in memory, so an upgrade that throws leaves the stored one
    // as it was. Order is kept and current records pass through unchanged: with versions 5, 3 and
    // none, two records are upgraded.
    QJsonArray upgraded;
    for (const QJsonObject& preset : kept) {
        if (isCurrent(preset)) {
            upgraded.append(preset);
        } else {
            upgraded.append(upgrade(preset));
            ++migrated;
        }
    }
    // Must come before seed, which would otherwise append the built-ins to the old list and have
    // them overwritten here.
    if (!m_preferences->setString(kPresetsKey, compact(QJsonDocument(upgraded))))
        throw std::runtime_error(m_preferences->lastError().toStdString());
    QCoro::Task<int> seeding = seed();
    const int seeded = co_await seeding;
    appLogger().info(QStringLiteral("V2FormatPresetMigration: migrated %1 preset records, seeded %2 built-ins")
                         .arg(migrated)
                         .arg(seeded));
    co_return FormatPresetSchemaUpgradeResult{migrated, seeded, false};
}

} // namespace tarvo

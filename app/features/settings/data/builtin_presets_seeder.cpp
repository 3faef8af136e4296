#include "features/settings/data/builtin_presets_seeder.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/storage/app_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>

namespace tarvo {

namespace {

FormatPresetExtended makeBuiltin(const char* id, const char* name, int maxResolution, const char* videoCodec,
                                 const char* audioCodec, const char* container)
{
    static const QDateTime created(QDate(2026, 5, 5), QTime(0, 0), Qt::UTC);
    FormatPresetExtended p;
    p.id = QString::fromLatin1(id);
    p.name = QString::fromUtf8(name);
    p.isBuiltIn = true;
    p.maxResolution = maxResolution;
    p.videoCodec = QString::fromLatin1(videoCodec);
    p.audioCodec = QString::fromLatin1(audioCodec);
    p.containerFormat = QString::fromLatin1(container);
    p.createdAt = created;
    return p;
}

// Copies an unreadable list next to the preferences, once per distinct content.
QString backUpUnreadable(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16));
    QDir dir(AppPaths::applicationSupportDir());
    if (!dir.mkpath(QStringLiteral(".")))
        return QString();
    const QString path = dir.filePath(QStringLiteral("format_presets.unreadable-%1.json").arg(digest));
    if (QFileInfo::exists(path))
        return path;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QString();
    return path;
}

} // namespace

BuiltinPresetsSeeder::BuiltinPresetsSeeder(std::shared_ptr<PreferencesStore> preferences)
    : m_preferences(std::move(preferences))
{
}

std::vector<FormatPresetExtended> BuiltinPresetsSeeder::canonicalBuiltins()
{
    std::vector<FormatPresetExtended> list;
    list.push_back(makeBuiltin("auto", "Auto (highest)", 0, "auto", "auto", "auto"));
    list.push_back(makeBuiltin("1080p_mp4", "1080p MP4", 1080, "h264", "aac", "mp4"));
    list.push_back(makeBuiltin("720p_compact", "720p data-saver", 720, "h264", "aac", "mp4"));
    FormatPresetExtended audio = makeBuiltin("audio_mp3_320", "Audio MP3 320k", 0, "auto", "mp3", "mp3");
    audio.audioOnly = true;
    audio.audioQualityIntent = AudioQualityIntent::explicitBitrate;
    audio.audioBitrate = 320;
    list.push_back(audio);
    list.push_back(makeBuiltin("4k_max", "4K maximum", 2160, "auto", "auto", "mp4"));
    FormatPresetExtended archive = makeBuiltin("archive", "Archive", 0, "auto", "auto", "mkv");
    archive.subtitlesEnabled = true;
    archive.embedThumbnail = true;
    archive.embedMetadata = true;
    archive.embedChapters = true;
    list.push_back(archive);
    return list;
}

FormatPresetExtended BuiltinPresetsSeeder::builtin(const QString& id)
{
    for (auto& preset : canonicalBuiltins()) {
        if (preset.id == id)
            return preset;
    }
    return canonicalBuiltins().at(1);
}

QCoro::Task<int> BuiltinPresetsSeeder::ensureSeeded()
{
    m_lastBackupPath.clear();
    QJsonArray existing;
    const QString text = m_preferences->getString(presetsKey).value_or(QString());
    if (!text.isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (!document.isArray()) {
            m_lastBackupPath = backUpUnreadable(text);
            appLogger().warning(
                QStringLiteral("[Presets] The stored preset list cannot be read; it is kept as it is and the "
                               "built-in presets are shown in its place. Copy: %1")
                    .arg(m_lastBackupPath.isEmpty() ? QStringLiteral("(none could be written)") : m_lastBackupPath),
                document.isNull() ? error.errorString() : QStringLiteral("not a JSON list"));
            co_return 0;
        }
        for (const QJsonValue& element : document.array()) {
            if (element.isObject())
                existing.append(element);
        }
    } else if (m_preferences->containsKey(presetsKey) && m_preferences->typeOf(presetsKey) != PreferencesStore::Type::string) {
        appLogger().warning(QStringLiteral("[Presets] \"format_presets\" does not hold a text; it is kept as it is"));
        co_return 0;
    }

    QSet<QString> ids;
    for (const QJsonValue& element : existing) {
        const QJsonValue id = element.toObject().value(QStringLiteral("id"));
        if (id.isString())
            ids.insert(id.toString());
    }
    // Existing records are written back unchanged in content; the appended built-ins keep their
    // members in declaration order.
    QStringList elements;
    for (const QJsonValue& element : existing)
        elements << QString::fromUtf8(QJsonDocument(element.toObject()).toJson(QJsonDocument::Compact));
    int added = 0;
    for (const FormatPresetExtended& preset : canonicalBuiltins()) {
        if (ids.contains(preset.id))
            continue;
        elements << preset.toJsonText();
        ++added;
    }
    if (added == 0)
        co_return 0;
    const QString encoded = QLatin1Char('[') + elements.join(QLatin1Char(',')) + QLatin1Char(']');
    if (!m_preferences->setString(presetsKey, encoded))
        AppException::storage(QStringLiteral("Could not write the preset list: ") + m_preferences->lastError()).raise();
    co_return added;
}

} // namespace tarvo

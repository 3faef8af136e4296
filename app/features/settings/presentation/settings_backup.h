#pragma once

#include "core/storage/preferences_store.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace tarvo {

class SettingsNotifier;

// The settings backup file: the whole preferences store as JSON, without credentials, and its way
// back in. An import is checked whole before anything is written, and then written in one batch.
class SettingsBackup {
public:
    // What a checked backup file would change.
    struct ImportPlan {
        QList<std::pair<QString, QVariant>> entries; // in file order, each of its stored kind
        std::optional<std::optional<QString>> proxyUrl; // set when the file names the proxy
        std::optional<QStringList> proxyList;
    };

    SettingsBackup(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<SettingsNotifier> notifier);

    // "<brand word>_settings_backup.json".
    static QString defaultFileName();
    // Keys an import never writes: credentials and the update hand-off state of this machine.
    static bool isExcludedFromImport(const QString& key);

    // The file text for the store as it is now.
    QByteArray exportJson(const QDateTime& now = QDateTime::currentDateTime()) const;
    // Writes the export atomically; false (and nothing replaced) when it could not be written.
    bool exportTo(const QString& path) const;

    // Checks a whole file; none, with the reason in error, when any part of it is not acceptable.
    static std::optional<ImportPlan> parse(const QByteArray& text, QString* error = nullptr);
    // Reads, checks and applies a file; false when nothing was changed because the file was
    // refused or could not be read or written.
    QCoro::Task<bool> importFrom(QString path);
    QCoro::Task<bool> apply(ImportPlan plan);

private:
    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<SettingsNotifier> m_notifier;
};

} // namespace tarvo

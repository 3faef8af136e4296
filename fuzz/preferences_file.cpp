// The preferences file as found on disk at start, and the settings record and format presets read
// from it. Whatever the file holds, reading gives values of the right kind or none, and the file
// is left as it was.
#include "core/storage/preferences_store.h"
#include "core/storage/secure_credential_store.h"
#include "features/settings/data/format_preset_list.h"
#include "features/settings/data/settings_local_datasource.h"
#include "features/settings/data/settings_repository_impl.h"
#include "fuzz_support.h"
#include "support/await.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialise();
    const QByteArray content = fuzz::bytes(data, size);
    const QString path = fuzz::writeScratchFile(QStringLiteral("preferences.json"), content);
    auto store = std::make_shared<PreferencesStore>(path);
    for (const QString& key : store->keys()) {
        switch (store->typeOf(key)) {
        case PreferencesStore::Type::boolean: store->getBool(key).value(); break;
        case PreferencesStore::Type::integer: store->getInt(key).value(); break;
        case PreferencesStore::Type::real: store->getDouble(key).value(); break;
        case PreferencesStore::Type::string: store->getString(key).value(); break;
        case PreferencesStore::Type::stringList: store->getStringList(key).value(); break;
        case PreferencesStore::Type::none: std::abort();
        }
    }
    auto datasource =
        std::make_shared<SettingsLocalDatasource>(store, std::make_shared<InMemorySecureCredentialStore>());
    SettingsRepositoryImpl repository(datasource);
    test::awaitTask(repository.loadSettings());
    readAvailablePresets(*store);

    // Reading changes nothing: the file is as it was, or, when it could not be read, kept whole
    // beside the path under a name of its own.
    QFile after(path);
    if (after.open(QIODevice::ReadOnly)) {
        if (after.readAll() != content)
            std::abort();
        return 0;
    }
    QDir folder(fuzz::scratchFolder());
    const QStringList kept = folder.entryList({QStringLiteral("preferences.json.*")}, QDir::Files);
    if (kept.size() != 1)
        std::abort();
    QFile backup(folder.filePath(kept.first()));
    if (!backup.open(QIODevice::ReadOnly) || backup.readAll() != content)
        std::abort();
    backup.remove();
    return 0;
}

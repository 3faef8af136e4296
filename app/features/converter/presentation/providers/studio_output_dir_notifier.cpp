/*
 * Holds the studio's output folder and keeps it in the preferences. A stored folder is taken over
 * in the constructor; otherwise a default is worked out on a later turn of the event loop and goes
 * through the same setter as a user's choice.
 */
#include "features/converter/presentation/providers/studio_output_dir_notifier.h"

#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace tarvo {

namespace {

std::optional<QString> standardFolder(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    // An empty path becomes none, which lets initDefault fall through to the next folder.
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

} // namespace

StudioOutputDirNotifier::StudioOutputDirNotifier(std::shared_ptr<PreferencesStore> preferences, Brand brand,
                                                 Folders folders)
    : m_preferences(std::move(preferences)), m_brand(brand), m_folders(std::move(folders))
{
    // Each lookup is filled in on its own, so a caller may replace just one of them.
    if (!m_folders.downloads)
        m_folders.downloads = [] { return standardFolder(QStandardPaths::DownloadLocation); };
    if (!m_folders.documents)
        m_folders.documents = [] { return standardFolder(QStandardPaths::DocumentsLocation); };
    const std::optional<QString> stored = m_preferences->getString(kKey);
    if (stored && !stored->isEmpty()) {
        m_dir = stored;
        return;
    }
    QPointer<StudioOutputDirNotifier> self(this);
    // Until this runs, state() is none; the delay lets the creator connect to stateChanged before
    // the default is announced.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->initDefault();
    });
}

QString StudioOutputDirNotifier::folderName(Brand brand)
{
    return BrandConfig::forBrand(brand).displayName() + QStringLiteral(" Studio");
}

void StudioOutputDirNotifier::setDir(const QString& folder)
{
    // Listeners hear of a real change only, and before the preference is written; the write itself
    // happens even for an unchanged folder.
    if (m_dir != folder) {
        m_dir = folder;
        Q_EMIT stateChanged();
    }
    m_preferences->setString(kKey, folder);
}

void StudioOutputDirNotifier::initDefault()
{
    // Something chose a folder in the meantime.
    if (m_dir)
        return;
    std::optional<QString> base = m_folders.downloads();
    if (!base)
        base = m_folders.documents();
    // Nothing is stored here, so the next start asks for the folders again.
    if (!base)
        return;
    setDir(QDir(*base).filePath(folderName(m_brand)));
}

const Provider<StudioOutputDirNotifier> studioOutputDirProvider{
    [](ProviderRef& ref) {
        return std::make_shared<StudioOutputDirNotifier>(ref.readShared(sharedPreferencesProvider),
                                                         BrandConfig::current().brand());
    },
    "studioOutputDirProvider"};

} // namespace tarvo

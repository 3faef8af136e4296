// The shared web-view environment on the web engine: one disk profile whose cookies, storage and
// cache all live in the folder it is given.
#include "core/services/web_view_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

class EngineEnvironment : public tarvo::WebViewEnvironment {
public:
    explicit EngineEnvironment(QWebEngineProfile* profile) : m_profile(profile) {}
    ~EngineEnvironment() override { delete m_profile; }
    QString userDataFolder() const override { return m_profile->persistentStoragePath(); }
    QObject* profile() const override { return m_profile; }

private:
    QWebEngineProfile* m_profile;
};

// The engine would fall back to a profile in memory on a folder it cannot write, and the user's
// sign-ins would silently vanish at exit; a folder that cannot hold the profile is refused instead.
bool writableFolder(const QString& folder, QString* error)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Cannot create the web-view profile folder %1").arg(folder);
        return false;
    }
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-check-XXXXXX")));
    if (!probe.open()) {
        *error = QStringLiteral("Cannot write to the web-view profile folder %1: %2").arg(folder, probe.errorString());
        return false;
    }
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) tarvo::WebViewEnvironment* tarvoOpenWebViewEnvironment(const QString& userDataFolder,
                                                                                                       QString* error)
{
    const QString folder = QDir::cleanPath(QFileInfo(userDataFolder).absoluteFilePath());
    if (!writableFolder(folder, error))
        return nullptr;
    // Named after its folder, so that two folders are never one profile.
    auto* profile = new QWebEngineProfile(QFileInfo(folder).fileName());
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(QDir(folder).filePath(QStringLiteral("Cache")));
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    // Plug-ins are the engine's only add-ons; the shared profile runs none.
    profile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    return new EngineEnvironment(profile);
}

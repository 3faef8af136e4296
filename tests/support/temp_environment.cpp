/*
 * Keeps tests out of the real user's files, first by redirecting the home folders of the whole
 * process, then by giving each test its own application root. The root is global state, so two
 * environments alive at once would override each other.
 */
#include "support/temp_environment.h"

#include "core/logging/app_logger.h"
#include "core/storage/app_paths.h"
#include "core/storage/preferences_store.h"
#include "support/program_end_folders.h"

#include <QFile>
#include <QFileInfo>

namespace tarvo::test {

void isolateProcessHome(const QString& root)
{
    const QByteArray base = root.toUtf8();
    // Programs started later inherit these variables as well.
    qputenv("HOME", base);
    qputenv("XDG_CONFIG_HOME", base + "/.config");
    qputenv("XDG_DATA_HOME", base + "/.local/share");
    qputenv("XDG_CACHE_HOME", base + "/.cache");
    qputenv("XDG_STATE_HOME", base + "/.local/state");
    QDir().mkpath(root + QStringLiteral("/Documents"));
    QDir().mkpath(root + QStringLiteral("/Downloads"));
}

TempEnvironment::TempEnvironment() : m_dir(QDir::tempPath() + QStringLiteral("/tarvo-test-XXXXXX"))
{
    for (const char* sub : {"support", "documents", "tmp", "downloads"})
        QDir().mkpath(path(QLatin1String(sub)));
    // The root is switched before the resets, so nothing reopened afterwards lands in the previous
    // one.
    AppPaths::overrideRoot(m_dir.path());
    AppLogger::reset();
    PreferencesStore::resetInstance();
}

TempEnvironment::~TempEnvironment()
{
    AppLogger::reset();
    PreferencesStore::resetInstance();
    // m_dir is destroyed after this body, so the folder outlives the override.
    AppPaths::clearOverride();
}

void TempEnvironment::keepUntilProgramEnd()
{
    m_dir.setAutoRemove(false);
    removeAtProgramEnd(m_dir.path());
}

QString TempEnvironment::writeFile(const QString& relative, const QByteArray& content) const
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    // A short write counts as a failure too. The test is marked failed but continues, and the path
    // is still returned.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        ADD_FAILURE() << "could not write " << full.toStdString();
    return full;
}

} // namespace tarvo::test

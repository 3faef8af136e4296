/*
 * Turns file system events under one root into a single delayed signal. arm() builds a fresh
 * QFileSystemWatcher over the folders that addFolders() collects, and events from it go through
 * noteChange(), which replaces the pending call. rearm() walks the tree again and adds what is not
 * yet watched, while disarm() drops the watcher, the pending call and the root together.
 */
#include "features/library/presentation/library_screen/library_root_watch.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>

namespace tarvo {

LibraryRootWatch::LibraryRootWatch(std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : systemClock())
{
}

LibraryRootWatch::~LibraryRootWatch() = default;

void LibraryRootWatch::addFolders(const QString& folder, int depth, QStringList& out) const
{
    // The root counts as depth 0, so a folder eight levels below it is still listed and one nine
    // levels below is not.
    if (depth > kMaxDepth)
        return;
    out << folder;
    // Symbolic links are left out, so a link that points back up the tree is not followed round
    // until the depth limit.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        // A folder with this prefix is skipped together with everything below it, because the
        // recursion does not enter it. Creating or removing it still changes its parent, which is
        // watched.
        if (!entry.fileName().startsWith(QStringLiteral(".pelkin-")))
            addFolders(entry.absoluteFilePath(), depth + 1, out);
    }
}

bool LibraryRootWatch::arm(const QString& root)
{
    disarm();
    m_armError.clear();
    if (!QFileInfo(root).isDir()) {
        m_armError = QStringLiteral("not a folder: ") + root;
        return false;
    }
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { noteChange(); });
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { noteChange(); });
    QStringList folders;
    addFolders(root, 0, folders);
    // addPaths() returns the paths it could not watch. Only a refused root makes arm() fail; a
    // refused subfolder stays unwatched, and the next rearm() tries it again because it is missing
    // from directories().
    const QStringList refused = m_watcher->addPaths(folders);
    if (refused.contains(root)) {
        disarm();
        // The watcher says no more than that it refused; the usual cause is the system's limit of
        // watches per user.
        m_armError = QStringLiteral("the system refused to watch ") + root +
                     QStringLiteral(" (the limit of file watches may be reached)");
        return false;
    }
    m_root = root;
    return true;
}

void LibraryRootWatch::rearm()
{
    if (!m_watcher || m_root.isEmpty())
        return;
    QStringList folders;
    addFolders(m_root, 0, folders);
    const QStringList directories = m_watcher->directories();
    const QSet<QString> watched(directories.begin(), directories.end());
    QStringList added;
    for (const QString& folder : folders) {
        if (!watched.contains(folder))
            added << folder;
    }
    // QFileSystemWatcher logs a warning for an empty list, hence the test.
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}

void LibraryRootWatch::disarm()
{
    m_pending.reset();
    delete m_watcher;
    m_watcher = nullptr;
    m_root.clear();
}

QStringList LibraryRootWatch::watchedFolders() const { return m_watcher ? m_watcher->directories() : QStringList(); }

void LibraryRootWatch::noteChange()
{
    // The handle of the call that runs stays until the next event replaces it.
    m_pending = m_clock->callAfter(kDebounce, this, [this] { Q_EMIT reconcileDue(); });
}

} // namespace tarvo

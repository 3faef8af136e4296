#include "core/services/stale_credential_temp_sweeper.h"

#include "core/logging/app_logger.h"
#include "core/storage/app_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace tarvo {

namespace {

struct CredentialFolderKind {
    const char* prefix;
    const char* engineFiles[2]; // unused slots are null
};

// The yt-dlp engine puts the exported cookies beside its configuration: a run that crashed leaves
// both, and the cookies are the more sensitive of the two.
const CredentialFolderKind kKinds[] = {
    {".tarvo-ytdlp-auth-", {"headers.conf", "cookies.txt"}},
    {".pelkin-gallery-proxy-", {"proxy.json", nullptr}},
};

bool isCredentialEngineFile(const QFileInfo& entry, const CredentialFolderKind& kind)
{
    if (!entry.isFile() || entry.isSymLink())
        return false;
    for (const char* name : kind.engineFiles)
        if (name && entry.fileName() == QLatin1String(name))
            return true;
    return false;
}

const CredentialFolderKind* kindOf(const QString& name)
{
    for (const auto& kind : kKinds) {
        const QLatin1String prefix(kind.prefix);
        if (name.startsWith(prefix) && name.size() > prefix.size())
            return &kind;
    }
    return nullptr;
}

// Empty, or nothing but regular files (not links) that its engine writes there.
bool holdsOnlyCredentials(const QString& folder, const CredentialFolderKind& kind)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::all_of(entries.cbegin(), entries.cend(),
                       [&kind](const QFileInfo& entry) { return isCredentialEngineFile(entry, kind); });
}

} // namespace

int StaleCredentialTempSweeper::run(const Clock& clock, const QString& tempDir)
{
    const QDir temp(tempDir.isEmpty() ? AppPaths::temporaryDir() : tempDir);
    if (!temp.exists())
        return 0;
    const QDateTime cutoff = clock.now().addSecs(-kMaxAgeSeconds);
    int removed = 0;
    // The temporary folder is shared with every other program: only the names of our folders are
    // looked at, one at a time, rather than a list of everything in it.
    QStringList patterns;
    for (const auto& k : kKinds)
        patterns << QLatin1String(k.prefix) + QLatin1Char('*');
    // NoSymLinks: a link named like a credential folder may point anywhere; it is never followed.
    QDirIterator it(temp.path(), patterns, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        const CredentialFolderKind* kind = kindOf(entry.fileName());
        if (!kind || entry.isSymLink() || !entry.isDir())
            continue;
        if (!holdsOnlyCredentials(entry.absoluteFilePath(), *kind))
            continue;
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid() || modified >= cutoff)
            continue;
        if (QDir(entry.absoluteFilePath()).removeRecursively())
            ++removed;
    }
    if (removed > 0)
        appLogger().info(QStringLiteral("Reclaimed %1 stale credential temp director%2")
                             .arg(removed)
                             .arg(removed == 1 ? QStringLiteral("y") : QStringLiteral("ies")));
    return removed;
}

} // namespace tarvo

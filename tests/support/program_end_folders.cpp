/*
 * Keeps one process-wide list of folders, without duplicates, and deletes them with their contents
 * in a single later sweep, which also empties the list.
 */
#include "support/program_end_folders.h"

#include <QDir>
#include <QStringList>

namespace tarvo::test {

namespace {

QStringList& pefKept()
{
    static QStringList folders;
    return folders;
}

} // namespace

void removeAtProgramEnd(const QString& folder)
{
    if (!pefKept().contains(folder))
        pefKept() << folder;
}

void removeFoldersKeptForProgramEnd()
{
    for (const QString& folder : std::as_const(pefKept()))
        QDir(folder).removeRecursively();
    pefKept().clear();
}

} // namespace tarvo::test

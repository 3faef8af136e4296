/*
 * Turns the reasons that keep a download out of the vault into log text and finishes a move once
 * its outcome is known. settleInboxMove picks the ending by the outcome's type: a success leads to
 * removeFolderLeftEmpty, and the other outcomes lead to a warning, which for a blocked move is
 * built from the blockers' names and sentences.
 */
#include "features/vault/domain/repositories/vault_move.h"

#include "core/logging/app_logger.h"

#include <QDir>
#include <QStringList>

namespace tarvo {

// The switch has no default, so a compiler that checks enum switches can point out a reason added
// without a text. The line after it is reached only by a value outside the enumerators.
QString name(VaultBlockerReason reason)
{
    switch (reason) {
    case VaultBlockerReason::primaryFileMissing:
        return QStringLiteral("primaryFileMissing");
    case VaultBlockerReason::galleryMultiOutput:
        return QStringLiteral("galleryMultiOutput");
    case VaultBlockerReason::conversionHistory:
        return QStringLiteral("conversionHistory");
    case VaultBlockerReason::unrecognizedCompanion:
        return QStringLiteral("unrecognizedCompanion");
    case VaultBlockerReason::daemonOwned:
        return QStringLiteral("daemonOwned");
    case VaultBlockerReason::primaryFileIsLink:
        return QStringLiteral("primaryFileIsLink");
    }
    return QStringLiteral("unknown");
}

QString reasonText(VaultBlockerReason reason)
{
    switch (reason) {
    case VaultBlockerReason::primaryFileMissing:
        return QStringLiteral("The download's file is not there.");
    case VaultBlockerReason::galleryMultiOutput:
        return QStringLiteral("A gallery download has more than one file.");
    case VaultBlockerReason::conversionHistory:
        return QStringLiteral("The file has conversions linked to it.");
    case VaultBlockerReason::unrecognizedCompanion:
        return QStringLiteral("A file beside it belongs to no known kind.");
    case VaultBlockerReason::daemonOwned:
        return QStringLiteral("A background engine still owns the download.");
    case VaultBlockerReason::primaryFileIsLink:
        return QStringLiteral("This file is a link; move the file itself.");
    }
    return QString();
}

// Keeps the list's order and repeats: primaryFileMissing and daemonOwned give
// "primaryFileMissing,daemonOwned". An empty list gives an empty text.
QString blockerNames(const QList<VaultBlocker>& blockers)
{
    QStringList names;
    for (const VaultBlocker& blocker : blockers)
        names << name(blocker.reason);
    return names.join(QLatin1Char(','));
}

QString blockerReasons(const QList<VaultBlocker>& blockers)
{
    QStringList reasons;
    for (const VaultBlocker& blocker : blockers)
        reasons << reasonText(blocker.reason);
    return reasons.join(QLatin1Char(' '));
}

void removeFolderLeftEmpty(const QString& folder)
{
    // QDir takes an empty path as the current directory, so without this return the program's own
    // working folder would be the one tested and perhaps removed.
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    // Hidden and System entries count as content; without those flags a folder holding only a dot
    // file would look empty. rmdir removes empty directories only, so a file that arrives after
    // the test makes the removal fail and stays where it is. That failure is ignored, and the
    // folder just remains.
    if (dir.exists() && dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        dir.rmdir(dir.absolutePath());
}

// savePath matters only after a success. The last branch stands for VaultMoveCapacityExceeded, the
// one alternative not tested by name, so a new alternative in VaultMoveOutcome would be logged as
// a lost permit until it gets its own branch.
void settleInboxMove(const VaultMoveOutcome& outcome, const QString& savePath)
{
    if (std::holds_alternative<VaultMoveSuccess>(outcome))
        removeFolderLeftEmpty(savePath);
    else if (const auto* blocked = std::get_if<VaultMoveBlocked>(&outcome))
        appLogger().warning(QStringLiteral("Vault inbox ingestion blocked: ") + blockerNames(blocked->blockers),
                            blockerReasons(blocked->blockers));
    else if (const auto* failed = std::get_if<VaultMoveFailed>(&outcome))
        appLogger().warning(QStringLiteral("Vault inbox ingestion failed: ") + failed->code);
    else
        appLogger().warning(QStringLiteral("Vault inbox ingestion lost its capacity permit"));
}

} // namespace tarvo

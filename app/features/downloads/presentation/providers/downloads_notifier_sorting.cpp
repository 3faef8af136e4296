/*
 * Sorts a finished download into the place its matching rule names, then saves the new location.
 * The file moves first and the record follows; if the record cannot be saved, the file is moved
 * back so that both agree again. The returned entity carries the location that the caller should
 * go on with.
 */
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include "core/errors/app_exception.h"
#include "core/l10n/app_localizations.h"
#include "core/logging/app_logger.h"
#include "core/utils/no_replace_promotion.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/services/sorting_rule_service.h"
#include "features/downloads/domain/services/sorting_rules_source.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace tarvo {

QCoro::Task<DownloadEntity> DownloadsNotifier::applyPostCompletionRules(DownloadEntity download)
{
    if (!m_deps.sortingRules)
        co_return download;
    // Members are used after the waits below, so the notifier is kept alive until the end. This
    // requires that a shared_ptr owns it.
    const std::shared_ptr<DownloadsNotifier> self = shared_from_this();
    const std::shared_ptr<SortingRulesSource> source = m_deps.sortingRules;
    try {
        QCoro::Task<Result<void>> loading = source->firstLoad();
        const Result<void> loaded = co_await loading;
        if (loaded.isFailure()) {
            appLogger().warning(QStringLiteral("Skipping post-completion sorting because rules failed to load: ") +
                                loaded.exceptionOrNull()->toString());
            co_return download;
        }
        // Checked after the wait and before any file is touched.
        if (m_disposed)
            co_return download;
        const SortingRuleService sorting;
        const std::optional<SortingRule> rule = sorting.findMatchingRule(download, source->rules());
        if (!rule)
            co_return download;
        QCoro::Task<QString> applying = sorting.applyRule(download, *rule);
        const QString newPath = co_await applying;
        // Built from the record as it was before the rule. An equal path means that nothing moved,
        // so there is nothing to save.
        const QString oldPath = QDir(download.savePath).filePath(download.filename);
        if (m_disposed || newPath == oldPath)
            co_return download;
        DownloadEntity moved = download;
        const QFileInfo target(newPath);
        // The new path is split the way the record stores it: /Videos/Clips/a.mp4 gives the
        // filename a.mp4 and the save path /Videos/Clips.
        moved.filename = target.fileName();
        moved.savePath = target.path();
        QCoro::Task<Result<void>> updating = m_deps.repository->updateLocation(download.id, moved.filename, moved.savePath);
        const Result<void> updated = co_await updating;
        if (updated.isSuccess())
            co_return moved;
        const QString reason = updated.exceptionOrNull()->message().isEmpty()
            ? AppLocalizations::downloadsLocationUpdateFailed()
            : updated.exceptionOrNull()->toString();
        appLogger().error(QStringLiteral("DB updateLocation after sorting failed; restoring the file: ") + reason);
        // Never onto a file that appeared at the old name meanwhile.
        QString rollbackError = QStringLiteral("the old name is taken");
        try {
            // Moves on a pool thread, with both paths captured by value. A result of false keeps
            // the preset reason, while an exception replaces it with its own message.
            QFuture<bool> restoring = QtConcurrent::run([newPath, oldPath] { return NoReplacePromotion::moveTo(newPath, oldPath); });
            if (co_await restoring)
                co_return download;
        } catch (const std::exception& e) {
            rollbackError = readableMessage(e);
        }
        appLogger().error(QStringLiteral("Post-completion sorting rollback failed: %1 → %2: %3").arg(newPath, oldPath, rollbackError));
        if (!m_disposed)
            setError(QStringLiteral("The file was moved, but Library could not save its new location. Move the file "
                                    "again from Download History."));
        // The file stayed at its new place, so the moved entity is returned although its location
        // could not be saved.
        co_return moved;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Unexpected post-completion sorting failure: ") + readableMessage(e));
        co_return download;
    }
}

} // namespace tarvo

/*
 * Describes how an item of a batch is to be downloaded and what became of it, as plain values
 * without side effects. A plan is built from a whole configuration, from a single quality, or as
 * an ended one; freezeDestination can then fix its folder, and the start result is turned into a
 * decision. Blank paths and the vault's marker count as no folder wherever a folder is worked out.
 * The last functions name a preset, carry a choice over to the next item and give the wait for a
 * circuit breaker.
 */
#include "features/home/domain/entities/batch_download_plan.h"

#include "features/vault/domain/entities/vault_download_destination.h"

#include <algorithm>

namespace tarvo {

namespace {

// A batch item never goes into the vault: the vault's marker names no folder here.
std::optional<QString> nonEmpty(const std::optional<QString>& path)
{
    // Trimming is only for the test; a path that passes is returned with its spaces.
    if (!path || path->trimmed().isEmpty() || VaultDownloadDestination::isMarker(path))
        return std::nullopt;
    return path;
}

} // namespace

BatchDownloadPlan BatchDownloadPlan::forConfig(const DownloadConfig& config, std::optional<TikTokDownloadOptions> tiktokOptions)
{
    BatchDownloadPlan plan;
    plan.tiktokOptions = std::move(tiktokOptions);
    // With nothing selected the plan has no quality but stays ready.
    if (!config.selectedQualities.isEmpty())
        plan.quality = config.selectedQualities.first();
    plan.config = config;
    plan.reuseForRemaining = config.applyToAll;
    // Copied as it is, blank or marker included; effectiveBasePath filters it when read.
    plan.basePathOverride = config.savePathOverride;
    plan.startsWholeConfig = true;
    return plan;
}

BatchDownloadPlan BatchDownloadPlan::forQuality(std::optional<DownloadConfig> config, Quality quality,
                                                std::optional<QString> basePathOverride)
{
    // startsWholeConfig and reuseForRemaining stay false, even when a configuration is given.
    BatchDownloadPlan plan;
    plan.quality = std::move(quality);
    plan.config = std::move(config);
    plan.basePathOverride = std::move(basePathOverride);
    return plan;
}

BatchDownloadPlan BatchDownloadPlan::ended(BatchDownloadPlanOutcome outcome)
{
    BatchDownloadPlan plan;
    plan.outcome = outcome;
    return plan;
}

std::optional<QString> BatchDownloadPlan::effectiveBasePath() const
{
    // A blank or marker path in the configuration does not hide the plan's folder: "  " there and
    // "/data" in the plan give "/data".
    if (config)
        if (std::optional<QString> own = nonEmpty(config->savePathOverride))
            return own;
    return nonEmpty(basePathOverride);
}

BatchDownloadPlan BatchDownloadPlan::freezeDestination(const QString& basePath) const
{
    // A folder already in effect is kept, so freezing again with another path does not move the
    // item.
    if (outcome != BatchDownloadPlanOutcome::ready || effectiveBasePath())
        return *this;
    BatchDownloadPlan frozen = *this;
    frozen.basePathOverride = basePath;
    return frozen;
}

BatchDownloadDecision BatchDownloadDecision::fromStartResult(const DownloadStartResult& result,
                                                             std::optional<QString> basePath,
                                                             std::optional<DownloadConfig> config,
                                                             std::optional<Quality> quality)
{
    BatchDownloadDecision decision;
    // Started wins over the other flags. A start that failed without a message counts as
    // cancelled, so failed always comes with a message.
    if (result.started)
        decision.outcome = BatchDownloadOutcome::started;
    else if (result.cancelled || !result.errorMessage)
        decision.outcome = BatchDownloadOutcome::cancelled;
    else
        decision.outcome = BatchDownloadOutcome::failed;
    decision.quality = std::move(quality);
    decision.config = std::move(config);
    decision.message = result.errorMessage;
    decision.downloadId = result.downloadId;
    decision.basePathOverride = std::move(basePath);
    // Compares the whole result with the refused one, apart from the outcome, which follows the
    // rule above.
    decision.alreadyInFlight = result == DownloadStartResult::refused();
    return decision;
}

BatchDownloadDecision BatchDownloadDecision::withOutcome(BatchDownloadOutcome outcome, std::optional<QString> message)
{
    BatchDownloadDecision decision;
    decision.outcome = outcome;
    decision.message = std::move(message);
    return decision;
}

QList<qint64> BatchDownloadDecision::linkedDownloadIds() const
{
    // The two sources are never merged: with a list of 7 and 8 and downloadId 7 the answer is 7
    // and 8. fromStartResult fills only downloadId.
    if (!startedDownloadIds.isEmpty())
        return startedDownloadIds;
    if (downloadId)
        return {*downloadId};
    return {};
}

QString presetConfigSummary(const FormatPresetExtended& preset)
{
    const QString container = preset.containerFormat.trimmed().toLower();
    // A blank container reads as "auto", the one label kept in lower case; " mp4 " becomes "MP4".
    const QString label = container.isEmpty() || container == QStringLiteral("auto") ? QStringLiteral("auto") : container.toUpper();
    if (preset.audioOnly)
        return preset.audioBitrate ? QStringLiteral("%1 %2kbps").arg(label).arg(*preset.audioBitrate) : label;
    // Zero or less means no height limit, so "MP4" with 0 gives "MP4 best". Audio presets have
    // returned by now, whatever their resolution.
    if (preset.maxResolution < 1)
        return label + QStringLiteral(" best");
    return QStringLiteral("%1 %2p").arg(label).arg(preset.maxResolution);
}

BatchReuseChoice reuseForNextBatchItem(std::optional<QString> basePath, std::optional<DownloadConfig> config)
{
    const std::optional<QString> savePath = config ? nonEmpty(config->savePathOverride) : std::nullopt;
    BatchReuseChoice choice;
    if (config) {
        DownloadConfig next = *config;
        // Cleared on the copy only; the caller's configuration keeps its chapters.
        next.selectedChapterRanges.reset();
        next.savePathOverride = savePath;
        choice.config = next;
    }
    // An explicit folder wins over the configuration's. With a blank one and "/data/a" in the
    // configuration, the next item gets "/data/a"; with neither it gets none.
    choice.basePath = nonEmpty(basePath) ? basePath : savePath;
    return choice;
}

int extractionBreakerWaitSeconds(CircuitBreakerState state, int remainingCooldownSeconds, bool probeLeaseLive)
{
    switch (state) {
    case CircuitBreakerState::closed:
        return 0;
    case CircuitBreakerState::open:
        // 10 seconds left give 11; 0 or a negative rest gives 2.
        return std::max(2, remainingCooldownSeconds + 1);
    case CircuitBreakerState::halfOpen:
        // Without a live probe lease there is nothing to wait for, so the caller may go ahead at
        // once.
        return probeLeaseLive ? 5 : 0;
    }
    return 0;
}

} // namespace tarvo

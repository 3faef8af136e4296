#pragma once

#include "core/services/circuit_breaker_service.h"
#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/entities/download_start_result.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/settings/domain/entities/platform_quality_preference.h"
#include "features/settings/domain/entities/quality.h"
#include "features/source_analysis/domain/entities/tiktok_download_options.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

enum class BatchDownloadPlanOutcome { ready, skipped, cancelled, noMatch };

// How one analysed item of a batch is to be downloaded, or why nothing is to be started.
struct BatchDownloadPlan {
    std::optional<Quality> quality;
    // None: the settings' defaults.
    std::optional<DownloadConfig> config;
    BatchDownloadPlanOutcome outcome = BatchDownloadPlanOutcome::ready;
    // The user's choice is taken for the items after this one.
    bool reuseForRemaining = false;
    std::optional<QString> basePathOverride;
    // Every selected quality of `config` is started, not `quality` alone.
    bool startsWholeConfig = false;
    // A TikTok post's output profile: its outputs start as one post.
    std::optional<TikTokDownloadOptions> tiktokOptions;

    bool operator==(const BatchDownloadPlan&) const = default;

    // The whole configuration, as chosen in the download options.
    static BatchDownloadPlan forConfig(const DownloadConfig& config,
                                       std::optional<TikTokDownloadOptions> tiktokOptions = std::nullopt);
    static BatchDownloadPlan forQuality(std::optional<DownloadConfig> config, Quality quality,
                                        std::optional<QString> basePathOverride);
    // A plan that starts nothing.
    static BatchDownloadPlan ended(BatchDownloadPlanOutcome outcome);

    // The configuration's own folder, else the plan's; an empty path counts as none.
    std::optional<QString> effectiveBasePath() const;
    // A ready plan without a folder of its own gets `basePath`; any other is returned as it is.
    BatchDownloadPlan freezeDestination(const QString& basePath) const;
};

enum class BatchDownloadOutcome { started, skipped, failed, cancelled, noMatch };

// What became of one plan.
struct BatchDownloadDecision {
    BatchDownloadOutcome outcome = BatchDownloadOutcome::failed;
    std::optional<Quality> quality;
    std::optional<DownloadConfig> config;
    std::optional<QString> message;
    std::optional<qint64> downloadId;
    QList<qint64> startedDownloadIds;
    std::optional<QString> basePathOverride;
    // The start was refused because the same output is already on its way: nothing went wrong,
    // and the running copy's row is where the user follows it.
    bool alreadyInFlight = false;

    bool operator==(const BatchDownloadDecision&) const = default;

    static BatchDownloadDecision fromStartResult(const DownloadStartResult& result, std::optional<QString> basePath,
                                                 std::optional<DownloadConfig> config, std::optional<Quality> quality);
    static BatchDownloadDecision withOutcome(BatchDownloadOutcome outcome, std::optional<QString> message = std::nullopt);
    // Every download this decision made, in creation order.
    QList<qint64> linkedDownloadIds() const;
};

// "MP4 1080p", "MP3 320kbps", "auto best": the short name of what a preset makes.
QString presetConfigSummary(const FormatPresetExtended& preset);

// The folder and options a batch item takes over from the batch's remembered choice: chapter
// ranges belong to the item they were chosen for.
struct BatchReuseChoice {
    std::optional<QString> basePath;
    std::optional<DownloadConfig> config;
    bool operator==(const BatchReuseChoice&) const = default;
};
BatchReuseChoice reuseForNextBatchItem(std::optional<QString> basePath, std::optional<DownloadConfig> config);

// How long an analysis of a platform waits for its circuit: none while closed, the cooldown plus
// one second (at least two) while open, five seconds while a half-open probe runs.
int extractionBreakerWaitSeconds(CircuitBreakerState state, int remainingCooldownSeconds, bool probeLeaseLive);

} // namespace tarvo

#pragma once

#include "features/downloads/domain/services/retry_plan_builder.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/settings/domain/entities/settings_state.h"

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// A retry's plan, made anew from the current settings, the active format preset and what the
// record says (file name, quality label, links, engine); a stored yt-dlp plan is kept and only
// gets fresh cookie material. yt-dlp, its subtitle runs and gallery-dl get a plan; other engines
// none.
class SettingsRetryPlanBuilder : public RetryPlanBuilder {
public:
    struct Dependencies {
        std::function<SettingsState()> settings;
        // The working copy of the active preset; none, or a throw, plans without a preset.
        std::function<std::optional<FormatPresetExtended>()> activePreset;
        // A fresh cookie file for the page link, held by the plan until its run ends; may throw
        // WebViewCookieSnapshotTimeoutException, which stops the retry. None: no cookie file.
        std::function<QCoro::Task<std::shared_ptr<const CookieFileLease>>(QString)> cookiesFileForUrl;
        // The browser to read cookies from when there is no cookie file.
        std::function<std::optional<QString>()> cookiesFromBrowser;
        // The next proxy of the user's rotation; none when the rotation is empty.
        std::function<std::optional<QString>()> nextProxy;
    };

    explicit SettingsRetryPlanBuilder(Dependencies dependencies);

    QCoro::Task<std::optional<RetryDownloadPlan>> build(DownloadEntity download) override;

    static bool isAudioOnlyDownload(const DownloadEntity& download);
    static QString resolveRetryAudioFormat(const QString& filename, const std::optional<QString>& qualityLabel,
                                           AudioCodecPreference preference);
    static std::optional<QString> audioFormatFromFilename(const QString& filename);
    static std::optional<QString> audioFormatFromQualityLabel(const std::optional<QString>& label);
    static std::optional<int> resolveRetryAudioBitrateKbps(const QString& filename, const std::optional<QString>& qualityLabel);
    static std::optional<int> audioBitrateFromText(const std::optional<QString>& text);

private:
    std::optional<QString> rotatedProxy(const SettingsState& settings) const;

    Dependencies m_deps;
};

} // namespace tarvo

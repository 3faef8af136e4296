#pragma once

#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/source_analysis/domain/entities/source_browse_submission.h"
#include "features/source_analysis/domain/entities/tiktok_download_options.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// The one-click start of the header: a single media link under a preset that decides by itself
// becomes a one-item source submission, downloaded with the preset's configuration without
// analysing it first. None in manual mode, into the vault, and for anything that is not one media
// (a playlist, a channel, words, several links): those take the start road.
// A link straight to a media file counts as one media, whatever its site.
std::optional<SourceBrowseDownloadSubmission> heroAutoStartSubmission(const QString& defaultSavePath, const QString& input,
                                                                      const FormatPresetExtended& presetConfig,
                                                                      bool useManualMode,
                                                                      TikTokDownloadOptions tiktokOptions = {});

// The single-flight guard of the header's start: a press while a start runs is dropped, not
// queued. The change callback runs when the guard turns busy and when it turns free again (also
// when the start failed, before its error goes on).
class HeroDownloadAdmission {
public:
    bool busy() const { return *m_busy; }
    QCoro::Task<> run(std::function<QCoro::Task<>()> action, std::function<void()> onChanged);

private:
    // Shared with a running start, which may outlive its owner.
    std::shared_ptr<bool> m_busy = std::make_shared<bool>(false);
};

} // namespace tarvo

#pragma once

#include "features/downloads/domain/entities/video_info.h"
#include "features/home/domain/entities/batch_download_plan.h"
#include "features/settings/domain/entities/format_preset_extended.h"

#include <QHash>
#include <QString>

#include <optional>

namespace tarvo {

// A one-click execution whose preset matched nothing in its item's analysis: the analysis the
// user chooses from and the preset, then the plan the item starts with once chosen.
struct PendingHeroChoice {
    VideoInfo info;
    std::optional<BatchDownloadPlan> plan;
    FormatPresetExtended preset;
};

// By execution id; shared by the item materialisation (which adds and uses an entry), the options
// chooser (which fills its plan) and the execution runtime (which drops it with its execution).
using PendingHeroChoices = QHash<QString, PendingHeroChoice>;

} // namespace tarvo

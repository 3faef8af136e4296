#pragma once

#include "core/binaries/binary_type.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "core/widgets/app_global_banner.h"

#include <QList>

#include <optional>
#include <vector>

namespace tarvo::shell_layout {

// The application-wide banners along the window's bottom edge: missing tools (once they are
// known) and a connection known to be down. Unknown inputs show nothing.
std::vector<AppGlobalBanner> globalBanners(const std::optional<QList<BinaryType>>& missingTools,
                                           const std::optional<bool>& online);

// The tool's name as the missing-tools banner lists it.
QString missingToolName(BinaryType type);

// An open history drawer closes when the right panel turns to something else; a refresh of the
// same content (same mode, item and execution) leaves it open.
bool shouldDismissHistoryDrawerForRightPanelChange(const RightPanelState* previous, const RightPanelState& next);

} // namespace tarvo::shell_layout

#pragma once

#include "features/downloads/domain/entities/video_info.h"

#include <QList>

#include <functional>

class QWidget;

namespace tarvo {

class ProviderContainer;

// What the host does with the entries; the drawer starts nothing itself.
struct ExtractionHistoryDrawerCallbacks {
    std::function<void(const VideoInfo&)> onOpenItem;
    // One or more analyses, never none.
    std::function<void(const QList<VideoInfo>&)> onDownloadItems;
    std::function<void(const VideoInfo&)> onCustomizeItem;
    std::function<void()> onClose;
};

// The drawer over the application's history, the keep switch and the clipboard setting.
QWidget* createExtractionHistoryDrawer(ProviderContainer& container, ExtractionHistoryDrawerCallbacks callbacks,
                                       QWidget* parent);

} // namespace tarvo

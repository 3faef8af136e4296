#pragma once

#include "features/downloads/domain/entities/download_context_menu_action.h"
#include "features/downloads/domain/entities/download_entity.h"

#include <QList>

namespace tarvo {

// Which context-menu entries a download offers, in their order, by its status and a few facts.
class DownloadContextMenuService {
public:
    static QList<DownloadContextMenuAction> enabledActions(const DownloadEntity& download, bool canSendToDevice,
                                                           bool isFileMissing);
};

} // namespace tarvo

#pragma once

#include "core/database/schema_tables.h"
#include "features/downloads/domain/entities/download_entity.h"

#include <QList>

#include <vector>

namespace tarvo {

// The one place a downloads row becomes a DownloadEntity (the history reads rows too, so it sits
// beside the record). The row's library-side columns
// (is_vaulted, media_item_id, history_visible) stay behind.
class DownloadMapper {
public:
    DownloadMapper() = delete;
    static DownloadEntity toDomain(const db::Download& row);
    static QList<DownloadEntity> toDomainList(const std::vector<db::Download>& rows);
};

} // namespace tarvo

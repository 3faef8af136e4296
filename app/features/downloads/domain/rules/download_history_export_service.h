#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QList>
#include <QString>

namespace tarvo {

// The download history as CSV text: a header line and one line per download, each ended by a
// line feed.
class DownloadHistoryExportService {
public:
    QString generateCsv(const QList<DownloadEntity>& downloads) const;
    // A text field as written. A value that a spreadsheet would read as a formula (it starts with
    // =, +, -, @, a tab or a carriage return) gets a leading apostrophe first; a value with a
    // comma, a double quote, a line feed or a carriage return is then quoted, quotes doubled.
    static QString escapeCsv(const QString& value);
};

} // namespace tarvo

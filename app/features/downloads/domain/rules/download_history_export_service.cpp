/*
 * Writes downloads as CSV text, one header line followed by one line per download in list order.
 * Text fields pass through escapeCsv, while numbers and times are written as they are because
 * their formats contain no separators or quotes.
 */
#include "features/downloads/domain/rules/download_history_export_service.h"

#include <QStringList>
#include <QTimeZone>

namespace tarvo {

namespace {

// Milliseconds always, microseconds never (QDateTime keeps none), "Z" only for UTC times.
QString isoTime(const QDateTime& time)
{
    // An invalid time becomes an empty field, so the later columns keep their places.
    if (!time.isValid())
        return QString();
    QString text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (time.timeSpec() == Qt::UTC)
        text += QLatin1Char('Z');
    return text;
}

} // namespace

QString DownloadHistoryExportService::escapeCsv(const QString& value)
{
    QString text = value;
    if (!text.isEmpty()) {
        // Spreadsheets may run a cell starting with such a character as a formula; the apostrophe
        // turns =1+1 into '=1+1.
        const QChar first = text.front();
        if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-')
            || first == QLatin1Char('@') || first == QLatin1Char('\t') || first == QLatin1Char('\r'))
            text.prepend(QLatin1Char('\''));
    }
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair is added, or that pair would be doubled
        // too: a"b becomes "a""b".
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QString DownloadHistoryExportService::generateCsv(const QList<DownloadEntity>& downloads) const
{
    QString csv = QStringLiteral("id,filename,url,platform,status,savePath,totalBytes,downloadedBytes,createdAt,updatedAt,"
                                 "errorMessage\n");
    for (const DownloadEntity& d : downloads) {
        // The order must match the header line above, since nothing else ties a value to its
        // column.
        const QStringList fields{
            QString::number(d.id),
            escapeCsv(d.filename),
            escapeCsv(d.url),
            escapeCsv(d.platform),
            escapeCsv(toDbString(d.status)),
            escapeCsv(d.savePath),
            QString::number(d.totalBytes),
            QString::number(d.downloadedBytes),
            isoTime(d.createdAt),
            isoTime(d.updatedAt),
            escapeCsv(d.errorMessage.value_or(QString())),
        };
        csv += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return csv;
}

} // namespace tarvo

/*
 * Turns raw ticket values into what the interface shows: status labels and colours, category names
 * and relative times. The status functions share one table and a lookup that returns null for an
 * unknown status, and each has its own fallback for that case, so a status missing from the table
 * still displays.
 */
#include "features/support/domain/ticket_values.h"

#include "core/l10n/localization.h"

#include <QStringList>

#include <algorithm>

namespace tarvo {

namespace {

struct StatusRow {
    const char* value;
    const char* listKey;
    const char* headerLabel;
    QRgb colour; // 0: the brand's action colour
};

// The colours are opaque, with 0xFF in the alpha byte, so 0 cannot be mistaken for one of them.
constexpr StatusRow kStatusRows[] = {
    {"open", "support.statusOpen", "Open", 0},
    {"in_progress", "support.statusInProgress", "In Progress", 0xFF0D9488},
    {"waiting_for_customer", "support.statusWaiting", "Waiting", 0xFFB45309},
    {"resolved", "support.statusResolved", "Resolved", 0xFF15803D},
    {"closed", "support.statusClosed", "Closed", 0xFF64748B},
};

// The match is exact and case-sensitive. The pointer refers to the constant table, so it stays
// valid and must not be deleted.
const StatusRow* statusRow(const QString& status)
{
    for (const StatusRow& row : kStatusRows)
        if (status == QLatin1String(row.value))
            return &row;
    return nullptr;
}

QString spaced(QString value) { return value.replace(QLatin1Char('_'), QLatin1Char(' ')); }

} // namespace

QString ticketStatusListLabel(const QString& status)
{
    const StatusRow* row = statusRow(status);
    return row ? l10n(QLatin1String(row->listKey)) : spaced(status);
}

QString ticketStatusHeaderLabel(const QString& status)
{
    const StatusRow* row = statusRow(status);
    return row ? QString::fromLatin1(row->headerLabel) : spaced(status);
}

QRgb ticketStatusColor(const QString& status, QRgb actionColor)
{
    const StatusRow* row = statusRow(status);
    // An unknown status gets the same grey as "closed".
    if (!row)
        return 0xFF64748B;
    return row->colour ? row->colour : actionColor;
}

QString formatTicketCategory(const QString& category)
{
    QStringList words;
    // Skipping empty parts guarantees that word[0] exists and folds repeated separators: "a__b"
    // becomes "A B".
    for (QString word : spaced(category).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        word[0] = word[0].toUpper();
        words << word;
    }
    return words.join(QLatin1Char(' '));
}

QString formatTicketRelativeTime(const QString& stamp, const QDateTime& now)
{
    const QDateTime at = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    if (!at.isValid())
        return stamp;
    // A stamp from a clock ahead of ours counts as just now.
    const qint64 minutes = std::max<qint64>(0, at.secsTo(now) / 60);
    // Whole-number division rounds down: 119 minutes read "1h ago" and 47 hours "1d ago". From
    // seven days on, the date is shown instead.
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m ago");
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("h ago");
    if (days < 7)
        return QString::number(days) + QStringLiteral("d ago");
    // A stamp with a zone shows its UTC date; one without keeps its own fields.
    const QDate date = at.timeSpec() == Qt::LocalTime ? at.date() : at.toUTC().date();
    // Month and day are not padded, as in 3/7/2024.
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}

} // namespace tarvo

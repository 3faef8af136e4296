#pragma once

#include <QDateTime>
#include <QRgb>
#include <QString>

namespace tarvo {

// The ticket list's translated label of a status, or the value with spaces for "_" when unknown.
QString ticketStatusListLabel(const QString& status);
// The ticket header's fixed label of a status.
QString ticketStatusHeaderLabel(const QString& status);
// The badge colour of a status; "open" takes the brand's action colour given.
QRgb ticketStatusColor(const QString& status, QRgb actionColor);
// "feature_request" -> "Feature Request".
QString formatTicketCategory(const QString& category);
// "5m ago", "3h ago", "2d ago", else month/day/year of the stamp as written; an unreadable stamp
// comes back unchanged.
QString formatTicketRelativeTime(const QString& stamp, const QDateTime& now);

} // namespace tarvo

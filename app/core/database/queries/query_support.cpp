#include "core/database/queries/query_support.h"

#include <QStringList>

namespace tarvo::db {

QString bindMarks(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

QString containsLikePattern(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString prefixedColumns(const TableDef& table, const QString& alias)
{
    QStringList parts;
    for (const ColumnDef& c : table.columns)
        parts << QStringLiteral("%1.%2 AS %3")
                     .arg(quoteIdentifier(alias), quoteIdentifier(c.sqlNameQ()),
                          quoteIdentifier(alias + QLatin1Char('.') + c.sqlNameQ()));
    return parts.join(QStringLiteral(", "));
}

} // namespace tarvo::db

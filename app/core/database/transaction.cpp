#include "core/database/transaction.h"

namespace tarvo::db {

namespace {
// Savepoints nest strictly (a scoped object per level), so one name serves every level: RELEASE
// and ROLLBACK TO act on the innermost savepoint of that name.
const QString kSavepoint = QStringLiteral("tarvo_unit");
} // namespace

// Opened and closed through the connection's kept statements: a unit per row of a batch (a
// savepoint each) otherwise prepares two statements a row.
Transaction::Transaction(SqliteConnection& connection)
    : m_connection(connection), m_nested(connection.inTransaction())
{
    m_connection.execute(m_nested ? QStringLiteral("SAVEPOINT ") + kSavepoint : QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    if (m_open)
        rollback();
}

void Transaction::commit()
{
    m_connection.execute(m_nested ? QStringLiteral("RELEASE ") + kSavepoint : QStringLiteral("COMMIT"));
    m_open = false;
}

void Transaction::rollback() noexcept
{
    m_open = false;
    try {
        // SQLite may already have rolled the whole transaction back (a full disk, an interrupt).
        if (!m_connection.inTransaction())
            return;
        m_connection.executeScript(m_nested ? QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(kSavepoint)
                                            : QStringLiteral("ROLLBACK"));
    } catch (...) {
        // Nothing more can be done here; the enclosing unit (or the connection) still ends it.
    }
}

} // namespace tarvo::db

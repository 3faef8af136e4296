#pragma once

#include "core/database/sqlite_connection.h"

#include <type_traits>
#include <utility>

namespace tarvo::db {

// One unit of work on a connection, rolled back unless committed. Outside a transaction it is
// BEGIN IMMEDIATE ... COMMIT; inside one (a query that runs within its caller's unit) it is a
// SAVEPOINT, so that its failure undoes only its own writes and the caller decides about the rest.
class Transaction {
public:
    explicit Transaction(SqliteConnection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Makes the writes stand (or, nested, part of the enclosing unit). Throws DatabaseException;
    // the unit is then rolled back when the object goes.
    void commit();
    bool isNested() const { return m_nested; }

    // Runs body inside one unit and commits it; a throw rolls the unit back and goes on.
    template <class F> static std::invoke_result_t<F&> run(SqliteConnection& connection, F&& body)
    {
        Transaction transaction(connection);
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            body();
            transaction.commit();
        } else {
            auto result = body();
            transaction.commit();
            return result;
        }
    }

private:
    void rollback() noexcept;

    SqliteConnection& m_connection;
    bool m_nested;
    bool m_open = true;
};

} // namespace tarvo::db

/*
 * Runs SQL text against one SQLite connection and turns what comes back into rows of typed values.
 * Statements with parameters go through run(), which takes a prepared statement from a cache keyed
 * by the SQL text or prepares one, binds the values, steps it and hands each row to a callback;
 * select(), selectValue() and execute() are layers over it, while scripts go straight to
 * sqlite3_exec. The rows of one result share one ResultColumns, and a cached statement keeps that
 * object for its next run. A connection must be opened first; close() drops the cache before it
 * lets go of the handle.
 */
#include "core/database/sqlite_connection.h"

#include <sqlite3.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace tarvo::db {

namespace {

// The context is the address of the connection's m_hook, not a copy, so a hook set after open() is
// picked up here without registering again. SQLite forbids the hook to prepare or step statements
// on the connection that is calling it.
void updateHookTrampoline(void* context, int op, const char*, const char* table, sqlite3_int64 rowid)
{
    auto* hook = static_cast<SqliteConnection::ChangeHook*>(context);
    if (*hook)
        (*hook)(op, QString::fromUtf8(table), qint64(rowid));
}

void rollbackHookTrampoline(void* context)
{
    auto* hook = static_cast<std::function<void()>*>(context);
    if (*hook)
        (*hook)();
}

// Copies the names, since SQLite's pointers last only until the statement is finalized or prepared
// anew.
QStringList labelsOf(sqlite3_stmt* stmt)
{
    QStringList labels;
    const int columns = sqlite3_column_count(stmt);
    labels.reserve(columns);
    for (int i = 0; i < columns; ++i)
        labels << QString::fromUtf8(sqlite3_column_name(stmt, i));
    return labels;
}

// The count limit works together with a limit in bytes; makeRoom() enforces both.
constexpr qsizetype kCachedStatements = 64;

// A statement that changes the schema runs once (at open or in an upgrade) and, once it has run,
// every other prepared statement is prepared anew anyway: it is not worth its memory.
bool changesSchema(const QString& sql)
{
    const QStringView text = QStringView(sql).trimmed();
    for (const char* verb : {"CREATE", "DROP", "ALTER"}) {
        // The text must be longer than the verb, so that the character after it can be looked at:
        // "create table t(x)" matches CREATE because position 6 is a space, while "CREATEX" does
        // not match.
        const auto length = qsizetype(std::strlen(verb));
        if (text.size() > length && text.first(length).compare(QLatin1String(verb), Qt::CaseInsensitive) == 0 &&
            text.at(length).isSpace())
            return true;
    }
    return false;
}

} // namespace

// ---- result columns and rows ----

ResultColumns::ResultColumns(QStringList labels) : m_labels(std::move(labels))
{
    m_index.reserve(m_labels.size());
    m_utf8.reserve(size_t(m_labels.size()));
    // For the labels id, name, id the index maps id to 2 and name to 1: count() is 3,
    // distinctCount() is 2.
    for (int i = 0; i < count(); ++i) {
        m_index.insert(m_labels[i], i); // a later column of the same label wins
        // Kept in UTF-8 so that sameLabels() can compare SQLite's names byte by byte without
        // converting them on each run.
        m_utf8.push_back(m_labels[i].toUtf8());
    }
}

// Relaxed loads are enough, as no other thread may still use an object that is being destroyed.
// Unused slots hold nullptr, which delete ignores.
ResultColumns::~ResultColumns()
{
    for (auto& slot : m_resolutions)
        delete slot.load(std::memory_order_relaxed);
}

// A null name, which SQLite gives when it runs out of memory, counts as a difference; the caller
// then builds a new label list.
bool ResultColumns::sameLabels(const char* const* names, int count) const
{
    if (count != this->count())
        return false;
    for (int i = 0; i < count; ++i)
        if (!names[i] || std::strcmp(names[i], m_utf8[size_t(i)].constData()) != 0)
            return false;
    return true;
}

// Reached once all eight slots hold other keys or prefixes. The pointer returned stays valid after
// the lock is released: a growing vector moves the unique_ptrs, not the Resolutions they own, and
// entries are not removed before destruction.
const std::vector<int>* ResultColumns::resolvedOverflow(const void* key, const QString& prefix) const
{
    std::lock_guard lock(m_resolving);
    for (const auto& r : std::as_const(m_overflow))
        if (r->key == key && r->prefix == prefix)
            return &r->indexes;
    return nullptr;
}

// Slots fill from the front under the lock and are not emptied again, which is why resolved() may
// stop at the first empty one. Callers should go on with the returned reference: when the pair is
// already stored, the indexes passed in are dropped.
const std::vector<int>& ResultColumns::storeResolution(const void* key, const QString& prefix,
                                                       std::vector<int> indexes) const
{
    std::lock_guard lock(m_resolving);
    for (auto& slot : m_resolutions) {
        const Resolution* r = slot.load(std::memory_order_acquire);
        if (r && r->key == key && r->prefix == prefix)
            return r->indexes; // another thread got there first
        if (!r) {
            auto* added = new Resolution{key, prefix, std::move(indexes)};
            // The release store pairs with the acquire load in resolved(): a reader that sees the
            // pointer also sees the finished key, prefix and indexes behind it.
            slot.store(added, std::memory_order_release);
            return added->indexes;
        }
    }
    // Two threads may both have missed the same pair before either took the lock, so the list is
    // searched again before adding. The ninth distinct pair is the first to land here.
    for (const auto& r : std::as_const(m_overflow))
        if (r->key == key && r->prefix == prefix)
            return r->indexes;
    m_overflow.push_back(std::make_unique<Resolution>(Resolution{key, prefix, std::move(indexes)}));
    return m_overflow.back()->indexes;
}

void ResultRow::insert(const QString& label, SqlValue value)
{
    if (m_columns) {
        const int i = m_columns->indexOf(label);
        if (i >= 0) {
            // With a repeated label this is its last column, the same one find() reads.
            m_values[size_t(i)] = std::move(value);
            return;
        }
    }
    // A new label: this row alone gets a widened column list; the result's other rows keep theirs.
    QStringList labels = m_columns ? m_columns->labels() : QStringList();
    // Appended at the end, so that existing indexes stay right and the value pushed below lines up
    // with the new label. Labels and values must keep the same length.
    labels << label;
    m_columns = std::make_shared<const ResultColumns>(std::move(labels));
    m_values.push_back(std::move(value));
}

bool ResultRow::operator==(const ResultRow& other) const
{
    // Rows of the same result compare index by index. With repeated labels this shortcut is not
    // taken, because it would also compare values that find() cannot reach.
    if (m_columns == other.m_columns && (!m_columns || m_columns->distinctCount() == m_columns->count()))
        return m_values == other.m_values;
    // Sizes count distinct labels. When they are equal and each label here is also found in the
    // other row, neither row has a label the other lacks.
    if (size() != other.size())
        return false;
    if (!m_columns)
        return true;
    const QStringList& labels = m_columns->labels();
    for (int i = 0; i < m_columns->count(); ++i) {
        // For the labels a, b, a, index 0 is skipped because a resolves to 2.
        if (m_columns->indexOf(labels[i]) != i)
            continue; // shadowed by a later column of the same label
        const SqlValue* theirs = other.find(labels[i]);
        // The stored type counts too: INTEGER 1 and REAL 1.0 are different values, while two NULLs
        // are equal.
        if (!theirs || *theirs != m_values[size_t(i)])
            return false;
    }
    return true;
}

// ---- prepared statements ----

namespace {

// Has no destructor that finalizes: the StatementCache owns the statement and must finalize it
// before it drops the entry.
struct CachedStatement {
    sqlite3_stmt* stmt = nullptr;
    // The labels of the latest run that gave rows. Handing the same object to the next run keeps
    // the column resolutions stored in it.
    std::shared_ptr<const ResultColumns> columns;
    quint64 lastUse = 0;
    // Runs so far, counted up to two: a statement run again is one of the program's regulars.
    int uses = 0;
    // Set while a lease holds the statement. A busy entry is neither evicted nor handed out a
    // second time.
    bool busy = false;
    // What SQLite holds for it: a write on a table with triggers carries their programs, tens
    // of kilobytes each.
    qint64 bytes = 0;
};

} // namespace

struct SqliteConnection::StatementCache {
    // Held by pointer so that an entry stays put while the hash changes.
    QHash<QString, std::shared_ptr<CachedStatement>> entries;
    // Goes up by one for each run of a cached statement; a logical time, used only to order
    // entries by last use.
    quint64 clock = 0;
    qint64 bytes = 0;

    ~StatementCache() { clear(); }
    // Finalizes busy entries as well, so no lease may be alive when this runs.
    void clear()
    {
        for (auto& e : entries)
            sqlite3_finalize(e->stmt);
        entries.clear();
        bytes = 0;
    }
    // Finalizes the statement least recently used, one that has run only once before any that ran
    // again: a burst of statements that run once (an upgrade, a start-up check) does not push out
    // the writes every download makes. False when every one is in use.
    bool evictOne()
    {
        // An entry with uses 1 and lastUse 90 goes before one with uses 2 and lastUse 10. When
        // both have run once, or both again, the smaller lastUse goes first.
        const auto before = [](const CachedStatement& a, const CachedStatement& b) {
            return (a.uses > 1) != (b.uses > 1) ? a.uses < b.uses : a.lastUse < b.lastUse;
        };
        auto oldest = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (!(*it)->busy && (oldest == entries.end() || before(**it, **oldest)))
                oldest = it;
        if (oldest == entries.end())
            return false;
        bytes -= (*oldest)->bytes;
        sqlite3_finalize((*oldest)->stmt);
        entries.erase(oldest);
        return true;
    }
    // Keeps a statement of `size` bytes when the ones least recently used can make room for it;
    // false when it is not to be kept.
    bool makeRoom(qint64 size)
    {
        // Refused at once; otherwise the loop below would empty the cache for a statement that
        // cannot fit anyway.
        if (size > SqliteConnection::kCachedStatementBytes)
            return false;
        // At 64 entries one is evicted, so the new one makes 64 again. The loop ends at the latest
        // with an empty cache, where any size that passed the check above fits, or when the
        // entries left are all busy.
        while (entries.size() >= kCachedStatements || bytes + size > SqliteConnection::kCachedStatementBytes)
            if (!evictOne())
                return false;
        return true;
    }
};

namespace {

// A statement in use: a cached one goes back reset and unbound (a later run must see unbound
// parameters as NULL, and a reset statement holds no read transaction open); an uncached one
// is finalized.
struct StatementLease {
    sqlite3_stmt* stmt = nullptr;
    CachedStatement* cached = nullptr;
    // Also runs when binding, stepping or the row callback throws, so an entry cannot stay busy.
    // An empty lease is fine, since finalizing nullptr does nothing.
    ~StatementLease()
    {
        if (cached) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            cached->busy = false;
        } else {
            sqlite3_finalize(stmt);
        }
    }
};

} // namespace

SqliteConnection::SqliteConnection() = default;
SqliteConnection::~SqliteConnection() { close(); }

// Must be called before another call on the connection replaces its error; rc counts only when
// there is no connection. A broken UNIQUE constraint, for example, carries the extended code 2067,
// whose primaryCode() is 2067 & 0xff = 19.
void SqliteConnection::fail(const QString& context, int rc) const
{
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
    throw DatabaseException(DatabaseException::Kind::Sqlite,
                            QStringLiteral("%1 (code %2)%3").arg(message).arg(code).arg(
                                context.isEmpty() ? QString() : QStringLiteral(" while running: ") + context),
                            code);
}

namespace {

// fold_case(text): the text case-folded in every script (SQLite's own LOWER folds ASCII only), so
// that a search matches "Ärger" when asked for "ärger". NULL stays NULL.
void foldCaseFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before its length: the call may convert the value, and the byte count
    // then belongs to the converted UTF-8 form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int size = sqlite3_value_bytes(argv[0]);
    // A search runs this on every column of every row: plain ASCII, the common case, folds to its
    // lower case without the round trip through UTF-16, and text already folded goes back as it is.
    bool ascii = true;
    bool upper = false;
    for (int i = 0; i < size && ascii; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        ascii = c < 0x80;
        upper = upper || (c >= 'A' && c <= 'Z');
    }
    if (ascii) {
        // Only a TEXT value goes back as it is; other types take the copy below, so that the
        // result is text.
        if (!upper && sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
            sqlite3_result_value(context, argv[0]);
            return;
        }
        std::string lower(text ? text : "", std::size_t(size));
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        sqlite3_result_text(context, lower.data(), size, SQLITE_TRANSIENT);
        return;
    }
    // Folding can change the length in bytes, so the result is sent with its own size.
    // SQLITE_TRANSIENT makes SQLite copy it before the local buffer dies.
    const QByteArray folded = QString::fromUtf8(text, size).toCaseFolded().toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

} // namespace

void SqliteConnection::open(const QString& path, std::chrono::milliseconds busyTimeout)
{
    // Lets open() be called on a connection already open: the old database and its cached
    // statements go first.
    close();
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // SQLite usually hands back a handle even when opening fails. It holds the error message, so
    // that is read first, and it must still be closed.
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseException(DatabaseException::Kind::Sqlite,
                                QStringLiteral("Cannot open %1: %2").arg(path, message), rc);
    }
    // From here on result codes carry the extended detail that DatabaseException::code() reports.
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, int(busyTimeout.count()));
    // SQLite keeps the addresses of these members, so the connection object must stay where it is
    // in memory while the database is open.
    sqlite3_update_hook(m_db, &updateHookTrampoline, &m_hook);
    sqlite3_rollback_hook(m_db, &rollbackHookTrampoline, &m_rollbackHook);
    // Declared deterministic, so SQLite may compute fold_case of a constant once per statement
    // instead of once per row.
    sqlite3_create_function_v2(m_db, "fold_case", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               &foldCaseFunction, nullptr, nullptr, nullptr);
}

void SqliteConnection::close()
{
    // Finalized before the handle is closed: sqlite3_close_v2 keeps a connection alive behind the
    // scenes until its last statement is gone.
    m_statements.reset();
    if (m_db) {
        // Taken off first, so that a connection lingering after close cannot call into members of
        // this object.
        sqlite3_update_hook(m_db, nullptr, nullptr);
        sqlite3_rollback_hook(m_db, nullptr, nullptr);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

// Takes effect at once, even on an open connection, as the trampoline looks at the member on each
// call. An empty function turns reporting off.
void SqliteConnection::setChangeHook(ChangeHook hook) { m_hook = std::move(hook); }
void SqliteConnection::setRollbackHook(std::function<void()> hook) { m_rollbackHook = std::move(hook); }

// Binds every value; a count that differs from the statement's parameters, or a value SQLite
// refuses (too long, out of memory), fails the statement before it runs.
static void bindAll(sqlite3_stmt* stmt, const QString& sql, const SqliteConnection::Binds& binds)
{
    // This is the highest parameter number, not the number of places: "a = ?1 OR b = ?1" takes one
    // value. A missing value would otherwise run silently as NULL.
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (qsizetype(binds.size()) != expected)
        throw DatabaseException(DatabaseException::Kind::InvalidData,
                                QStringLiteral("%1 values given for %2 parameters while running: %3")
                                    .arg(binds.size())
                                    .arg(expected)
                                    .arg(sql),
                                SQLITE_RANGE);
    // SQLite numbers parameters from 1.
    int index = 1;
    for (const SqlValue& v : binds) {
        const int rc = std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    return sqlite3_bind_null(stmt, index);
                } else if constexpr (std::is_same_v<T, qint64>) {
                    return sqlite3_bind_int64(stmt, index, x);
                } else if constexpr (std::is_same_v<T, double>) {
                    return sqlite3_bind_double(stmt, index, x);
                } else if constexpr (std::is_same_v<T, QString>) {
                    // The buffer lives only inside this branch, hence SQLITE_TRANSIENT below,
                    // which has SQLite take its own copy.
                    const QByteArray utf8 = x.toUtf8();
                    return sqlite3_bind_text64(stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                               SQLITE_TRANSIENT, SQLITE_UTF8);
                } else {
                    return sqlite3_bind_blob64(stmt, index, x.constData(), sqlite3_uint64(x.size()),
                                               SQLITE_TRANSIENT);
                }
            },
            v);
        if (rc != SQLITE_OK)
            throw DatabaseException(DatabaseException::Kind::Sqlite,
                                    QStringLiteral("Value %1 could not be bound: %2 (code %3) while running: %4")
                                        .arg(index)
                                        .arg(QString::fromUtf8(sqlite3_errstr(rc)))
                                        .arg(rc)
                                        .arg(sql),
                                    rc);
        ++index;
    }
}

// Goes by the type of this very value, not by the column's declared type, so one column can give
// different alternatives from row to row.
static SqlValue columnValue(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                 sqlite3_column_bytes(stmt, i));
    case SQLITE_BLOB: {
        // An empty blob comes as a null pointer with size 0. It still becomes a QByteArray, so
        // isNull() stays false for it.
        const void* data = sqlite3_column_blob(stmt, i);
        return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(stmt, i));
    }
    default:
        return SqlValue{};
    }
}

// Any rows the statement returns are read to the end and dropped. The count is that of the latest
// INSERT, UPDATE or DELETE, without changes made by triggers; other statements leave the earlier
// count standing.
qint64 SqliteConnection::execute(const QString& sql, const Binds& binds)
{
    select(sql, binds);
    return sqlite3_changes64(m_db);
}

// Runs several statements in turn, without parameters and without the cache. When one fails, those
// before it keep their effect unless a transaction surrounds them.
void SqliteConnection::executeScript(const QString& sql)
{
    if (!m_db)
        throw DatabaseException(DatabaseException::Kind::Closed, QStringLiteral("The database is closed"));
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // Only the copy made by sqlite3_exec is freed; fail() reads the message from the connection.
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        fail(sql.left(200), rc);
}

// The callback gets the statement placed on a row and returns false to stop early. When given,
// `columns` must point to a null pointer; it is filled before the first callback and stays null
// for a result without rows.
void SqliteConnection::run(const QString& sql, const Binds& binds, const std::function<bool(sqlite3_stmt*)>& onRow,
                           std::shared_ptr<const ResultColumns>* columns)
{
    if (!m_db)
        throw DatabaseException(DatabaseException::Kind::Closed, QStringLiteral("The database is closed"));
    if (!m_statements)
        m_statements = std::make_unique<StatementCache>();
    StatementLease s;
    auto found = m_statements->entries.find(sql);
    // A busy entry means that this same SQL is being run again from within its own row callback.
    // The inner run gets a statement of its own, as sharing one would disturb the outer run's
    // position and bindings.
    if (found != m_statements->entries.end() && !(*found)->busy) {
        s.stmt = (*found)->stmt;
        s.cached = found->get();
    } else {
        const QByteArray utf8 = sql.toUtf8();
        // Not cached when the key is already there: inserting would replace the busy entry and
        // lose track of its statement.
        const bool cache = found == m_statements->entries.end() && !changesSchema(sql);
        const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()),
                                          cache ? SQLITE_PREPARE_PERSISTENT : 0, &s.stmt, nullptr);
        if (rc != SQLITE_OK)
            fail(sql, rc);
        // An empty text prepares to no statement; there is nothing to keep.
        if (cache && s.stmt) {
            // Measured once, right after preparing; eviction subtracts this same number, so the
            // total stays consistent.
            const qint64 bytes = sqlite3_stmt_status(s.stmt, SQLITE_STMTSTATUS_MEMUSED, 0);
            if (m_statements->makeRoom(bytes)) {
                auto entry = std::make_shared<CachedStatement>(CachedStatement{s.stmt, nullptr, 0, 0, false, bytes});
                // The raw pointer stays good after the move below: the hash then owns the entry,
                // and busy keeps it from eviction. Without room the lease has no entry and simply
                // finalizes the statement at the end.
                s.cached = entry.get();
                m_statements->bytes += bytes;
                m_statements->entries.insert(sql, std::move(entry));
            }
        }
    }
    // Marked before binding and stepping, because a callback may come back into run() and evict
    // entries.
    if (s.cached) {
        s.cached->busy = true;
        s.cached->lastUse = ++m_statements->clock;
        s.cached->uses = std::min(s.cached->uses + 1, 2);
    }
    if (!s.stmt)
        return;
    // The labels are read at the first row, not before: a changed schema re-prepares the
    // statement inside its first step, and a "SELECT *" may then have other columns.
    auto readColumns = [&] {
        const int count = sqlite3_column_count(s.stmt);
        std::vector<const char*> names(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            names[size_t(i)] = sqlite3_column_name(s.stmt, i);
        // A reused statement with unchanged labels passes on its old object, so row mappers find
        // their columns already resolved.
        if (s.cached && s.cached->columns && s.cached->columns->sameLabels(names.data(), count)) {
            *columns = s.cached->columns;
        } else {
            *columns = std::make_shared<const ResultColumns>(labelsOf(s.stmt));
            if (s.cached)
                s.cached->columns = *columns;
        }
    };
    bindAll(s.stmt, sql, binds);
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        if (columns && !*columns)
            readColumns();
        if (!onRow(s.stmt))
            return;
    }
    // Any end other than SQLITE_DONE is an error, a lock that outlasted the busy timeout included.
    if (rc != SQLITE_DONE)
        fail(sql, rc);
}

std::vector<ResultRow> SqliteConnection::select(const QString& sql, const Binds& binds)
{
    std::vector<ResultRow> rows;
    std::shared_ptr<const ResultColumns> columns;
    run(
        sql, binds,
        [&](sqlite3_stmt* stmt) {
            // run() has filled `columns` by now, because its address is passed below.
            const int count = columns->count();
            std::vector<SqlValue> values;
            values.reserve(size_t(count));
            for (int i = 0; i < count; ++i)
                values.push_back(columnValue(stmt, i));
            rows.emplace_back(columns, std::move(values));
            return true;
        },
        &columns);
    return rows;
}

// Gives the first column of the first row and stops there. No row at all and a stored NULL both
// come back as NULL.
SqlValue SqliteConnection::selectValue(const QString& sql, const Binds& binds)
{
    SqlValue value;
    run(sql, binds, [&](sqlite3_stmt* stmt) {
        value = columnValue(stmt, 0);
        return false;
    });
    return value;
}

qint64 SqliteConnection::lastInsertRowId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }
// SQLite leaves autocommit mode between BEGIN and COMMIT or ROLLBACK.
bool SqliteConnection::inTransaction() const { return m_db && sqlite3_get_autocommit(m_db) == 0; }

QString SqliteConnection::filePath() const
{
    const char* name = m_db ? sqlite3_db_filename(m_db, "main") : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

// Copies into a ".part" file beside the target and renames it only when complete, so a failed copy
// leaves an existing file at `path` as it was.
void SqliteConnection::backupTo(const QString& path)
{
    if (!m_db)
        throw DatabaseException(DatabaseException::Kind::Closed, QStringLiteral("The database is closed"));
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(partial.toUtf8().constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", m_db, "main");
        if (backup) {
            // -1 copies all pages in one call.
            rc = sqlite3_backup_step(backup, -1);
            const int finished = sqlite3_backup_finish(backup);
            // A complete copy ends with SQLITE_DONE, which is not SQLITE_OK, so the result of
            // finishing takes its place. An error from the step, such as SQLITE_BUSY, is kept.
            rc = rc == SQLITE_DONE ? finished : rc;
        } else {
            rc = sqlite3_extended_errcode(target);
        }
    }
    // Read before closing, as the message belongs to the target connection.
    const QString message = QString::fromUtf8(target ? sqlite3_errmsg(target) : sqlite3_errstr(rc));
    sqlite3_close_v2(target);
    if (rc != SQLITE_OK) {
        QFile::remove(partial);
        throw DatabaseException(DatabaseException::Kind::Sqlite,
                                QStringLiteral("Cannot copy the database to %1: %2 (code %3)").arg(path, message).arg(rc),
                                rc);
    }
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
        // errno is read before the file is removed, since that may overwrite it.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(partial);
        throw DatabaseException(DatabaseException::Kind::Sqlite,
                                QStringLiteral("Cannot copy the database to %1: %2").arg(path, reason));
    }
}

int SqliteConnection::userVersion()
{
    const SqlValue v = selectValue(QStringLiteral("PRAGMA user_version"));
    const auto* i = std::get_if<qint64>(&v);
    return i ? int(*i) : 0;
}

void SqliteConnection::setUserVersion(int version)
{
    executeScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool SqliteConnection::tableExists(const QString& table)
{
    // The comparison is case-sensitive: the name must be spelled as in the schema.
    return !select(QStringLiteral("SELECT 1 AS found FROM sqlite_master WHERE type = 'table' AND name = ?1"),
                   {table})
                .empty();
}

bool SqliteConnection::triggerExists(const QString& trigger)
{
    return !select(QStringLiteral("SELECT 1 AS found FROM sqlite_master WHERE type = 'trigger' AND name = ?1"),
                   {trigger})
                .empty();
}

QStringList SqliteConnection::columnNames(const QString& table)
{
    QString escaped = table;
    // The name sits inside a quoted literal, so each quote is doubled: it's becomes it''s. An
    // unknown table gives no rows and thus an empty list.
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    QStringList names;
    for (const ResultRow& row : select(QStringLiteral("PRAGMA table_info('%1')").arg(escaped)))
        if (const auto* s = std::get_if<QString>(row.find(QStringLiteral("name"))))
            names << *s;
    return names;
}

bool SqliteConnection::hasColumn(const QString& table, const QString& column)
{
    return columnNames(table).contains(column, Qt::CaseSensitive);
}

} // namespace tarvo::db

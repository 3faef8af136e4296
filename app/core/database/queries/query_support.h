#pragma once

// Small helpers shared by the library-side queries: bound IN lists, LIKE patterns, "now",
// and futures that are settled without a database job.

#include "core/database/app_database.h"
#include "core/database/table_family.h"

#include <QDateTime>
#include <QFuture>
#include <QPromise>
#include <QSet>

#include <exception>
#include <vector>

namespace tarvo::db {

// The ids that IN lists bind per statement, so that any number of ids can be processed.
inline constexpr qsizetype kQueryIdChunkSize = 400;

// Whole seconds since the Unix epoch, the form of every date-time column.
inline qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }
inline qint64 secondsOf(const QDateTime& t) { return t.toMSecsSinceEpoch() / 1000; }
inline SqlValue secondsOrNull(const std::optional<QDateTime>& t)
{
    return t ? SqlValue(secondsOf(*t)) : SqlValue{};
}
inline SqlValue textOrNull(const std::optional<QString>& s) { return s ? SqlValue(*s) : SqlValue{}; }

// "?, ?, ?" for n binds.
QString bindMarks(qsizetype count);

// The values in their first-seen order, each once.
template <class T> QList<T> distinctInOrder(const QList<T>& values)
{
    QList<T> out;
    QSet<T> seen;
    for (const T& v : values)
        if (!seen.contains(v)) {
            seen.insert(v);
            out.append(v);
        }
    return out;
}

// Consecutive slices of at most `size` values.
template <class T> std::vector<QList<T>> chunked(const QList<T>& values, qsizetype size = kQueryIdChunkSize)
{
    std::vector<QList<T>> out;
    for (qsizetype i = 0; i < values.size(); i += size)
        out.push_back(values.mid(i, size));
    return out;
}

template <class T> SqliteConnection::Binds bindsOf(const QList<T>& values)
{
    SqliteConnection::Binds binds;
    binds.reserve(size_t(values.size()));
    for (const T& v : values)
        binds.push_back(SqlValue(v));
    return binds;
}

// A LIKE pattern that matches `text` anywhere, with its own %, _ and \ taken literally; use it
// with ESCAPE '\'.
QString containsLikePattern(const QString& text);

// "alias"."column" AS "alias.column" for every column, so that Row::map(result, alias) reads it.
QString prefixedColumns(const TableDef& table, const QString& alias);

template <class T> QFuture<T> readyFuture(T value)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return future;
}

inline QFuture<void> readyFuture()
{
    QPromise<void> promise;
    QFuture<void> future = promise.future();
    promise.start();
    promise.finish();
    return future;
}

template <class T, class E> QFuture<T> failedFuture(const E& error)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(std::make_exception_ptr(error));
    promise.finish();
    return future;
}

} // namespace tarvo::db

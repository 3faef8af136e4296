#pragma once

#include "core/database/app_database.h"
#include "core/database/schema_tables.h"
#include "core/database/table_writes.h"

#include "database/database_test_support.h"
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace tarvo::test {

// A fresh database file per test, with helpers that run plain statements on its connection.
class LibraryQueriesTest : public TempEnvTest {
protected:
    db::AppDatabase database{db::AppDatabase::Options{env.path(QStringLiteral("library.db")), {}}};

    template <class T> T await(QFuture<T> future) { return awaitFuture(std::move(future)); }
    void await(QFuture<void> future) { awaitFuture(std::move(future)); }

    template <class F> auto onConnection(F f)
    {
        using T = std::invoke_result_t<F, db::SqliteConnection&>;
        return awaitFuture(database.run<T>(std::function<T(db::SqliteConnection&)>(std::move(f))));
    }

    // One download row through the typed insert; callers adjust the companion first.
    qint64 insertDownload(db::DownloadsCompanion values = {})
    {
        if (!values.url.present())
            values.url = QStringLiteral("https://media.test/v");
        if (!values.filename.present())
            values.filename = QStringLiteral("v.mp4");
        if (!values.savePath.present())
            values.savePath = QStringLiteral("/media");
        if (!values.status.present())
            values.status = QStringLiteral("downloading");
        return onConnection([values](db::SqliteConnection& c) { return db::insertInto(c, values); });
    }

    db::SqlValue value(const QString& sql, const db::SqliteConnection::Binds& binds = {})
    {
        return onConnection([sql, binds](db::SqliteConnection& c) { return c.selectValue(sql, binds); });
    }
    qint64 count(const QString& sql, const db::SqliteConnection::Binds& binds = {})
    {
        const db::SqlValue v = value(sql, binds);
        return db::isNull(v) ? 0 : std::get<qint64>(v);
    }
    QString textValue(const QString& sql, const db::SqliteConnection::Binds& binds = {})
    {
        return text(value(sql, binds));
    }
    qint64 execute(const QString& sql, const db::SqliteConnection::Binds& binds = {})
    {
        return onConnection([sql, binds](db::SqliteConnection& c) { return c.execute(sql, binds); });
    }
    QStringList column(const QString& sql, const db::SqliteConnection::Binds& binds = {})
    {
        return onConnection([sql, binds](db::SqliteConnection& c) {
            QStringList out;
            for (const auto& row : c.select(sql, binds))
                out << text(row.value(QStringLiteral("v")));
            return out;
        });
    }
    // After one more round trip every change signal of the jobs before it waits in this thread's
    // queue; the round trip can finish without the event loop turning, so deliver them here.
    void settle()
    {
        onConnection([](db::SqliteConnection&) { return 0; });
        QCoreApplication::sendPostedEvents();
    }

    // The exception a future fails with.
    template <class E, class T> E failureOf(QFuture<T> future)
    {
        try {
            awaitFuture(std::move(future));
        } catch (const E& e) {
            return e;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "other failure: " << e.what();
            throw;
        }
        ADD_FAILURE() << "no failure";
        throw std::runtime_error("no failure");
    }

    // The next value a watch emits (after `already` values seen).
    static QVariant nextValue(QSignalSpy& spy)
    {
        if (spy.isEmpty()) {
            EXPECT_TRUE(spy.wait(10000));
        }
        return spy.isEmpty() ? QVariant() : spy.takeFirst().at(0);
    }
};

} // namespace tarvo::test

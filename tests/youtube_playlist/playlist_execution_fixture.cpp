/*
 * Gives the execution tests a real database file, with helpers that write rows and read them back.
 * Statements go through the database's run call and are waited for, so each helper's effect is in
 * place when it returns. The seeding helpers write rows directly and can start a test in a state
 * the repository would only reach by several steps, while explicitCommand builds input for the
 * repository itself. Both ways meet in the same file, since the repository shares the database
 * object.
 */
#include "youtube_playlist/playlist_execution_fixture.h"

#include <QDir>
#include <QFile>

namespace tarvo::test {

// Members are built in the order they are declared, so env and clock must come before database and
// repository, which use them here.
ExecutionDbTest::ExecutionDbTest()
    : database(std::make_shared<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")})),
      repository(database, clock.timeSource())
{
}

// The SQL and its values are captured by copy, so the job does not depend on the caller's
// references.
qint64 ExecutionDbTest::exec(const QString& sql, const db::SqliteConnection::Binds& binds)
{
    return awaitFuture(database->run<qint64>([=](db::SqliteConnection& c) { return c.execute(sql, binds); }));
}

db::SqlValue ExecutionDbTest::value(const QString& sql, const db::SqliteConnection::Binds& binds)
{
    return awaitFuture(database->run<db::SqlValue>([=](db::SqliteConnection& c) { return c.selectValue(sql, binds); }));
}

// NULL comes back as "<null>", which a test can tell from an empty text. Values of other types
// come back as their debug text.
QString ExecutionDbTest::text(const QString& sql, const db::SqliteConnection::Binds& binds)
{
    const db::SqlValue v = value(sql, binds);
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    return db::isNull(v) ? QStringLiteral("<null>") : db::sqlValueDebugText(v);
}

// Anything but an integer, NULL included, gives -1, so a stored -1 cannot be told apart from it.
qint64 ExecutionDbTest::number(const QString& sql, const db::SqliteConnection::Binds& binds)
{
    const db::SqlValue v = value(sql, binds);
    if (const auto* i = std::get_if<qint64>(&v))
        return *i;
    return -1;
}

// Extra columns go into the statement by name, with their values bound. They must not repeat a
// column that is already set here.
void ExecutionDbTest::seedSession(const QString& id, const QString& state,
                                  const QList<std::pair<QString, db::SqlValue>>& columns)
{
    QString names = QStringLiteral("id, source_url, title, state, selection_mode, default_preset_json, created_at, "
                                   "updated_at");
    // Six marks for eight columns, as the mode and the preset are written in place. Names, marks
    // and binds must keep the same order: an extra resolved_total of 45 adds one to each at the
    // end.
    QString marks = QStringLiteral("?, ?, ?, ?, 'explicit', '{}', ?, ?");
    const qint64 now = clock.now().toSecsSinceEpoch();
    db::SqliteConnection::Binds binds{id, QStringLiteral("https://www.youtube.com/playlist?list=PL") + id,
                                      QStringLiteral("Execution ") + id, state, now, now};
    for (const auto& [column, v] : columns) {
        names += QStringLiteral(", ") + column;
        marks += QStringLiteral(", ?");
        binds.push_back(v);
    }
    exec(QStringLiteral("INSERT INTO playlist_execution_sessions (%1) VALUES (%2)").arg(names, marks), binds);
}

void ExecutionDbTest::seedItems(const QString& executionId, const QList<SeededItem>& items)
{
    // Positions go on from the rows already there: after three items the next gets 3, so items can
    // be seeded in several calls.
    const qint64 start = number(QStringLiteral("SELECT COUNT(*) FROM playlist_execution_items WHERE execution_id = ?"),
                                {executionId});
    qint64 position = start;
    for (const SeededItem& item : items) {
        // Optional fields that are not set are bound as an empty value, which stores NULL.
        exec(QStringLiteral("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, "
                            "state, download_id, download_ids_json, trigger_kind, runtime_owner_id) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {executionId, item.videoId, QStringLiteral("https://www.youtube.com/watch?v=") + item.videoId,
              position++, item.state, item.downloadId ? db::SqlValue(*item.downloadId) : db::SqlValue{},
              item.downloadIdsJson ? db::SqlValue(*item.downloadIdsJson) : db::SqlValue{},
              item.triggerKind ? db::SqlValue(*item.triggerKind) : db::SqlValue{},
              item.owner ? db::SqlValue(*item.owner) : db::SqlValue{}});
    }
}

// Returns the folder and not the path of the file, so a caller has to add the name again.
QString ExecutionDbTest::writeMediaFile(const QString& name)
{
    const QString folder = env.path(QStringLiteral("media"));
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    return folder;
}

// Plays a queue that deletes all but the refused ids. With ids 1, 2, 3 and 2 refused, rows 1 and 3
// go, the list keeps 2, and the answer is {1, 3}. The list is held by reference and must outlive
// the returned function; the refused set is copied.
std::function<QCoro::Task<QSet<qint64>>(QList<qint64>, bool)> ExecutionDbTest::deletingQueue(DownloadList& state,
                                                                                            QSet<qint64> refused)
{
    return [this, &state, refused](QList<qint64> ids, bool) -> QCoro::Task<QSet<qint64>> {
        QSet<qint64> accepted;
        for (const qint64 id : ids)
            if (!refused.contains(id)) {
                exec(QStringLiteral("DELETE FROM downloads WHERE id = ?"), {id});
                accepted.insert(id);
            }
        DownloadList left;
        for (const DownloadEntity& d : state)
            if (!accepted.contains(d.id))
                left << d;
        state = left;
        co_return accepted;
    };
}

qint64 ExecutionDbTest::insertDownload(const QString& status, bool vaulted)
{
    // Insert and id lookup share one job on one connection, so the id is that of this row.
    return awaitFuture(database->run<qint64>([=](db::SqliteConnection& c) {
        c.execute(QStringLiteral("INSERT INTO downloads (url, filename, save_path, status, is_vaulted, created_at, "
                                 "updated_at) VALUES ('https://v.test/clip', 'clip.mp4', '/media', ?, ?, 0, 0)"),
                  {status, qint64(vaulted)});
        return c.lastInsertRowId();
    }));
}

void ExecutionDbTest::setDownloadStatus(qint64 id, const QString& status)
{
    exec(QStringLiteral("UPDATE downloads SET status = ? WHERE id = ?"), {status, id});
}

QString ExecutionDbTest::sessionState(const QString& id)
{
    return text(QStringLiteral("SELECT state FROM playlist_execution_sessions WHERE id = ?"), {id});
}

// Both ids are needed, since two executions can hold the same video.
QString ExecutionDbTest::itemState(const QString& executionId, const QString& videoId)
{
    return text(QStringLiteral("SELECT state FROM playlist_execution_items WHERE execution_id = ? AND video_id = ?"),
                {executionId, videoId});
}

// The ids are passed on as given, blank or invalid ones too, so that the enumerator gets to judge
// them. The default preset has the numeric maxResolution without which resolving it would throw.
PlaylistExecutionCommand explicitCommand(const QString& id, const QStringList& videoIds)
{
    PlaylistExecutionCommand c;
    c.id = id;
    c.sourcePlaylistId = QStringLiteral("PLfixture");
    c.sourceUrl = QStringLiteral("https://www.youtube.com/playlist?list=PLfixture");
    c.title = QStringLiteral("Fixture playlist");
    c.selectionMode = PlaylistExecutionSelectionMode::explicitIds;
    c.selectedVideoIds = videoIds;
    c.defaultPresetJson = QStringLiteral(R"({"id":"p","maxResolution":720})");
    return c;
}

} // namespace tarvo::test

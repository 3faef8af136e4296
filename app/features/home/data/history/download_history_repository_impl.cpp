#include "features/home/data/history/download_history_repository_impl.h"

#include "core/database/history_search_index.h"
#include "core/database/queries/download_rows.h"
#include "core/database/schema_tables.h"
#include "core/database/transaction.h"
#include "features/downloads/domain/entities/download_mapper.h"
#include "features/home/data/history/download_history_sql.h"
#include "features/home/data/history/download_history_statements.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_rows.h"

#include <QHash>
#include <QPointer>

#include <stdexcept>

namespace tarvo {

namespace sql = download_history_sql;
using db::ResultRow;
using db::SqlValue;

namespace {

// One candidate of the ranking statement: identity and sort value only.
struct CandidateRow {
    QString entryKey;
    QString downloadEntryKey;
    QString entryKind;
    std::optional<QString> groupId;
    QDateTime sortDate;
    SqlValue sortValue;
    std::optional<int> matchedCount;
    std::optional<qint64> matchingCountTotal;
};

struct CandidateSummaries {
    QHash<QString, ResultRow> byEntryKey;
    std::optional<DownloadHistoryRevision> revision;
};

std::optional<qint64> integerOf(const SqlValue& value)
{
    if (const auto* i = std::get_if<qint64>(&value))
        return *i;
    if (const auto* d = std::get_if<double>(&value))
        return qint64(*d);
    return std::nullopt;
}

std::optional<QString> textOf(const SqlValue& value)
{
    if (const auto* s = std::get_if<QString>(&value))
        return *s;
    if (const auto i = integerOf(value))
        return QString::number(*i);
    return std::nullopt;
}

qint64 integerOr0(const ResultRow& row, const QString& column) { return integerOf(row.value(column)).value_or(0); }

QDateTime dateOfSeconds(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); }

QString kindText(DownloadHistoryEntryKind kind)
{
    switch (kind) {
    case DownloadHistoryEntryKind::sourceGroup:
        return QStringLiteral("source_group");
    case DownloadHistoryEntryKind::tiktokPost:
        return QStringLiteral("tiktok_post");
    case DownloadHistoryEntryKind::imageGroup:
        return QStringLiteral("image_group");
    case DownloadHistoryEntryKind::execution:
        return QStringLiteral("execution");
    case DownloadHistoryEntryKind::download:
        break;
    }
    return QStringLiteral("download");
}

QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

CandidateRow candidateFromRow(const ResultRow& row, const QString& sortColumn)
{
    CandidateRow c;
    c.entryKey = textOf(row.value(QStringLiteral("entry_key"))).value_or(QString());
    c.downloadEntryKey = textOf(row.value(QStringLiteral("download_entry_key"))).value_or(c.entryKey);
    c.entryKind = textOf(row.value(QStringLiteral("entry_kind"))).value_or(QString());
    c.groupId = textOf(row.value(QStringLiteral("group_id")));
    c.sortDate = dateOfSeconds(integerOr0(row, QStringLiteral("sort_date")));
    c.sortValue = row.value(sortColumn);
    if (const auto matched = integerOf(row.value(QStringLiteral("matched_count"))))
        c.matchedCount = int(*matched);
    c.matchingCountTotal = integerOf(row.value(QStringLiteral("matching_count_total")));
    return c;
}

DownloadHistoryRevision revisionFromRow(const ResultRow& row)
{
    return {integerOr0(row, QStringLiteral("history_membership_revision")),
            integerOr0(row, QStringLiteral("history_lifecycle_revision")),
            integerOr0(row, QStringLiteral("history_metadata_revision"))};
}

// Counts, sizes and execution item summaries of the (at most 200) candidates, in one statement.
CandidateSummaries loadCandidateSummaries(db::SqliteConnection& connection, const QList<CandidateRow>& rows)
{
    CandidateSummaries result;
    if (rows.isEmpty())
        return result;
    QList<sql::SummaryCandidate> candidates;
    for (const CandidateRow& row : rows) {
        sql::SummaryCandidate candidate{row.entryKey, row.downloadEntryKey, std::nullopt};
        if (row.entryKind == QLatin1String("execution"))
            candidate.executionId = row.groupId;
        candidates << candidate;
    }
    sql::Binds binds;
    const QString text = sql::candidateSummaryStatement(candidates, binds);
    const std::vector<ResultRow> found = connection.select(text, binds);
    for (const ResultRow& row : found) {
        if (!result.revision)
            result.revision = revisionFromRow(row);
        result.byEntryKey.insert(textOf(row.value(QStringLiteral("entry_key"))).value_or(QString()), row);
    }
    return result;
}

QHash<qint64, DownloadEntity> loadDownloadsByIds(db::SqliteConnection& connection, const QList<qint64>& ids)
{
    QHash<qint64, DownloadEntity> byId;
    if (ids.isEmpty())
        return byId;
    sql::Binds binds;
    for (qint64 id : ids)
        binds.emplace_back(id);
    const db::Downloads rows =
        db::DownloadSelect().where(QStringLiteral("id IN (") + placeholders(ids.size()) + QLatin1Char(')'), binds)
            .get(connection);
    for (const db::Download& row : rows)
        byId.insert(row.id, DownloadMapper::toDomain(row));
    return byId;
}

QHash<QString, PlaylistExecutionSession> loadSessionsByIds(db::SqliteConnection& connection, const QStringList& ids)
{
    QHash<QString, PlaylistExecutionSession> byId;
    if (ids.isEmpty())
        return byId;
    sql::Binds binds;
    for (const QString& id : ids)
        binds.emplace_back(id);
    const std::vector<ResultRow> rows = connection.select(
        QStringLiteral("SELECT * FROM playlist_execution_sessions WHERE id IN (") + placeholders(ids.size()) +
            QLatin1Char(')'),
        binds);
    for (const ResultRow& row : rows) {
        const PlaylistExecutionSession session = playlistExecutionSessionFromRow(db::PlaylistExecutionSessionRow::map(row));
        byId.insert(session.id, session);
    }
    return byId;
}

std::optional<PlaylistExecutionHistorySummary> executionSummaryFromRow(const ResultRow& row)
{
    const auto itemCount = integerOf(row.value(QStringLiteral("execution_item_count")));
    if (!itemCount)
        return std::nullopt;
    const auto number = [&](const char* column) { return int(integerOr0(row, QString::fromLatin1(column))); };
    const auto text = [&](const char* column) { return textOf(row.value(QString::fromLatin1(column))); };
    PlaylistExecutionHistorySummary s;
    s.itemCount = int(*itemCount);
    s.completedCount = number("execution_completed_count");
    s.failedCount = number("execution_failed_count");
    s.cancelledCount = number("execution_cancelled_count");
    s.activeCount = number("execution_active_count");
    s.waitingLiveCount = number("execution_waiting_live_count");
    s.checkingLiveCount = number("execution_checking_live_count");
    s.recoveringCount = number("execution_recovering_count");
    s.missedCount = number("execution_missed_count");
    s.firstTitle = text("execution_first_title");
    s.firstAuthor = text("execution_first_author");
    s.firstThumbnail = text("execution_first_thumbnail");
    s.firstUrl = text("execution_first_url");
    s.firstPlatform = text("execution_first_platform");
    s.firstFailureMessage = text("execution_first_failure_message");
    if (const auto next = integerOf(row.value(QStringLiteral("execution_next_start_at"))))
        s.nextStartAt = dateOfSeconds(*next);
    return s;
}

DownloadHistoryEntrySummary entrySummaryFromRow(const ResultRow& row, std::optional<int> matchedCount,
                                                const std::optional<PlaylistExecutionSession>& execution,
                                                const std::optional<DownloadEntity>& representative)
{
    DownloadHistoryEntrySummary s;
    s.outputCount = int(integerOr0(row, QStringLiteral("output_count")));
    s.pendingCount = int(integerOr0(row, QStringLiteral("pending_count")));
    s.activeCount = int(integerOr0(row, QStringLiteral("active_count")));
    s.pausedWaitingCount = int(integerOr0(row, QStringLiteral("paused_waiting_count")));
    s.completedCount = int(integerOr0(row, QStringLiteral("completed_count")));
    s.failedCount = int(integerOr0(row, QStringLiteral("failed_count")));
    s.cancelledCount = int(integerOr0(row, QStringLiteral("cancelled_count")));
    s.totalBytes = integerOr0(row, QStringLiteral("sort_size"));
    s.downloadedBytes = integerOr0(row, QStringLiteral("downloaded_size"));
    for (const char* type : {"mp4", "mp3", "jpg"}) {
        const qint64 n = integerOr0(row, QString::fromLatin1(type) + QStringLiteral("_count"));
        if (n > 0)
            s.typeCounts.insert(QString::fromLatin1(type), int(n));
    }
    s.matchedCount = matchedCount;
    if (execution && !execution->sourcePlatform.isEmpty())
        s.platform = execution->sourcePlatform;
    else if (representative)
        s.platform = representative->platform;
    if (execution)
        s.sourceUrl = execution->canonicalSourceUrl.value_or(execution->sourceUrl);
    else if (representative)
        s.sourceUrl = representative->browserUrl();
    s.canPause = integerOr0(row, QStringLiteral("can_pause")) > 0;
    return s;
}

// Builds the entries of the candidates that still have a summary (and, for executions, a record).
QList<DownloadHistoryEntry> materializeCandidateEntries(db::SqliteConnection& connection,
                                                        const QList<CandidateRow>& rows,
                                                        const CandidateSummaries& summaries, bool matchedFromRows)
{
    QList<qint64> representativeIds;
    QStringList executionIds;
    for (const ResultRow& row : summaries.byEntryKey)
        if (const auto id = integerOf(row.value(QStringLiteral("representative_id"))))
            representativeIds << *id;
    for (const CandidateRow& row : rows)
        if (row.entryKind == QLatin1String("execution") && row.groupId)
            executionIds << *row.groupId;
    const QHash<qint64, DownloadEntity> downloads = loadDownloadsByIds(connection, representativeIds);
    const QHash<QString, PlaylistExecutionSession> sessions = loadSessionsByIds(connection, executionIds);

    QList<DownloadHistoryEntry> entries;
    for (const CandidateRow& row : rows) {
        const auto summary = summaries.byEntryKey.constFind(row.entryKey);
        if (summary == summaries.byEntryKey.cend())
            continue;
        DownloadHistoryEntry entry;
        entry.entryKey = row.entryKey;
        entry.kind = downloadHistoryEntryKindFromSql(row.entryKind);
        entry.groupId = row.groupId;
        if (row.groupId && sessions.contains(*row.groupId) && entry.kind == DownloadHistoryEntryKind::execution)
            entry.execution = sessions.value(*row.groupId);
        if (entry.kind == DownloadHistoryEntryKind::execution && !entry.execution)
            continue;
        // A download entry is its visible downloads: with none left (a refresh after a delete) it
        // has no summary. Executions stay, since one that has produced nothing yet is shown.
        if (entry.kind != DownloadHistoryEntryKind::execution &&
            integerOr0(*summary, QStringLiteral("output_count")) == 0)
            continue;
        if (const auto id = integerOf(summary->value(QStringLiteral("representative_id"))); id && downloads.contains(*id))
            entry.representative = downloads.value(*id);
        std::optional<int> matched;
        if (entry.kind == DownloadHistoryEntryKind::execution) {
            entry.executionSummary = executionSummaryFromRow(*summary);
        } else {
            matched = matchedFromRows ? row.matchedCount
                                      : std::optional<int>(int(integerOr0(*summary, QStringLiteral("output_count"))));
        }
        entry.sortDate = row.sortDate;
        entry.title = textOf(summary->value(QStringLiteral("entry_title")));
        if (!entry.title && entry.execution)
            entry.title = entry.execution->title;
        entry.summary = entrySummaryFromRow(*summary, matched, entry.execution, entry.representative);
        entries << entry;
    }
    return entries;
}

DownloadHistoryCursor cursorAfter(const CandidateRow& row, const DownloadHistoryQuery& query,
                                  const DownloadHistoryRevision& revision)
{
    DownloadHistoryCursor cursor;
    cursor.entryKey = row.entryKey;
    switch (sql::sortOrder(query.sort).valueKind) {
    case HistorySortValueKind::date:
        cursor.sortDate = row.sortDate;
        break;
    case HistorySortValueKind::text:
        cursor.sortText = textOf(row.sortValue).value_or(QString());
        break;
    case HistorySortValueKind::number:
        cursor.sortNumber = integerOf(row.sortValue).value_or(0);
        break;
    }
    cursor.fingerprint = query.fingerprint();
    cursor.revision = revision;
    return cursor;
}

} // namespace

namespace {

// Some seconds after the first page, indexes the downloads the search index has not seen yet, a batch per
// database job: a new index over a large history is filled before the first search needs it,
// without holding the database's other work up for the whole of it.
class SearchIndexFiller : public QObject {
public:
    static constexpr std::chrono::milliseconds kDelay{5000};
    static constexpr int kBatch = 1000;

    SearchIndexFiller(db::AppDatabase& database, std::shared_ptr<Clock> clock)
        : m_database(database), m_clock(std::move(clock))
    {
        m_next = m_clock->callAfter(kDelay, this, [this] { step(); });
    }

private:
    void step()
    {
        QPointer<SearchIndexFiller> self(this);
        m_database.run<bool>([](db::SqliteConnection& c) { return db::history_search::refreshSome(c, kBatch); })
            .then(this,
                  [self](bool more) {
                      if (self && more)
                          self->m_next = self->m_clock->callAfter(std::chrono::milliseconds(0), self.data(), [self] {
                              if (self)
                                  self->step();
                          });
                  })
            // A failed batch stays listed: the next search indexes it.
            .onFailed(this, [](const std::exception&) {});
    }

    db::AppDatabase& m_database;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<ScheduledCall> m_next;
};

} // namespace

DownloadHistoryRepositoryImpl::DownloadHistoryRepositoryImpl(db::AppDatabase& database, std::shared_ptr<Clock> clock,
                                                             std::shared_ptr<Clock> fillClock)
    : m_database(database), m_clock(std::move(clock)), m_fillClock(std::move(fillClock)),
      m_countCache(std::make_shared<CountCache>())
{
}

DownloadHistoryRepositoryImpl::~DownloadHistoryRepositoryImpl() = default;

DownloadHistoryRevision DownloadHistoryRepositoryImpl::readRevision(db::SqliteConnection& connection)
{
    const std::vector<ResultRow> rows = connection.select(
        QStringLiteral("SELECT membership, lifecycle, metadata FROM download_history_revisions WHERE id = 1"));
    if (rows.empty())
        throw db::DatabaseException(db::DatabaseException::Kind::InvalidData,
                                    QStringLiteral("download_history_revisions has no row"));
    const ResultRow& row = rows.front();
    return {integerOr0(row, QStringLiteral("membership")), integerOr0(row, QStringLiteral("lifecycle")),
            integerOr0(row, QStringLiteral("metadata"))};
}

int DownloadHistoryRepositoryImpl::countEntries(db::SqliteConnection& connection, const DownloadHistoryQuery& query)
{
    std::optional<sql::NarrowedMatches> narrowed;
    if (sql::searchPattern(query.search)) {
        db::history_search::refresh(connection);
        narrowed.emplace(connection, query.search);
    }
    sql::Binds binds;
    const QString text = sql::countStatement(query, binds);
    return int(integerOf(connection.selectValue(text, binds)).value_or(0));
}

namespace {

// The window count of a first page, else the cached count while no change since could alter it,
// else a count; the cache then holds it for this query and revision.
int matchingCount(db::SqliteConnection& connection, const DownloadHistoryQuery& query, const QList<CandidateRow>& rows,
                  const DownloadHistoryRevision& revision, DownloadHistoryRepositoryImpl::CountCache* cache)
{
    std::optional<int> count;
    if (!query.cursor && !rows.isEmpty() && rows.front().matchingCountTotal)
        count = int(*rows.front().matchingCountTotal);
    const QString fingerprint = query.fingerprint();
    if (!count && cache) {
        const QMutexLocker lock(&cache->mutex);
        if (cache->fingerprint == fingerprint && cache->revision &&
            !query.countInvalidatedBy(*cache->revision, revision))
            count = cache->count;
    }
    const bool recount = !count;
    if (recount)
        count = DownloadHistoryRepositoryImpl::countEntries(connection, query);
    if (cache) {
        const QMutexLocker lock(&cache->mutex);
        cache->fingerprint = fingerprint;
        cache->revision = revision;
        cache->count = count;
        ++cache->stores;
        if (recount)
            ++cache->counted;
    }
    return *count;
}

} // namespace

DownloadHistoryPage DownloadHistoryRepositoryImpl::loadPage(db::SqliteConnection& connection,
                                                            const DownloadHistoryQuery& query,
                                                            bool includeMatchingCount, CountCache* cache)
{
    if (query.cursor && query.cursor->fingerprint && *query.cursor->fingerprint != query.fingerprint())
        throw StaleDownloadHistoryCursorException();
    return db::Transaction::run(connection, [&] {
        std::optional<sql::NarrowedMatches> narrowed;
        if (sql::searchPattern(query.search)) {
            db::history_search::refresh(connection);
            narrowed.emplace(connection, query.search);
        }
        const QString sortColumn = sql::sortOrder(query.sort).column;
        sql::Binds binds;
        const QString text = sql::pageStatement(query, binds);
        QList<CandidateRow> rows;
        for (const ResultRow& row : connection.select(text, binds))
            rows << candidateFromRow(row, sortColumn);
        DownloadHistoryPage page;
        page.hasMore = rows.size() > DownloadHistoryQuery::kPageSize;
        if (page.hasMore)
            rows.resize(DownloadHistoryQuery::kPageSize);

        const CandidateSummaries summaries = loadCandidateSummaries(connection, rows);
        page.revision = summaries.revision ? *summaries.revision : readRevision(connection);
        if (query.cursor && query.cursor->revision &&
            query.revisionImpact(*query.cursor->revision, page.revision) == DownloadHistoryRevisionImpact::invalidate)
            throw StaleDownloadHistoryCursorException();

        page.entries = materializeCandidateEntries(connection, rows, summaries, query.hasDownloadFilters());
        if (includeMatchingCount)
            page.matchingCount = matchingCount(connection, query, rows, page.revision, cache);
        if (page.hasMore)
            page.nextCursor = cursorAfter(rows.back(), query, page.revision);
        return page;
    });
}

QFuture<DownloadHistoryPage> DownloadHistoryRepositoryImpl::loadPage(const DownloadHistoryQuery& query,
                                                                     bool includeMatchingCount)
{
    // Refused before the job is queued: a cursor of another query never reaches the database.
    if (query.cursor && query.cursor->fingerprint && *query.cursor->fingerprint != query.fingerprint()) {
        QPromise<DownloadHistoryPage> stale;
        stale.start();
        stale.setException(std::make_exception_ptr(StaleDownloadHistoryCursorException()));
        stale.finish();
        return stale.future();
    }
    // The first page is read at start: the search index fills from then on.
    if (!m_searchIndexFiller)
        m_searchIndexFiller = std::make_unique<SearchIndexFiller>(m_database, m_fillClock);
    return m_database.run<DownloadHistoryPage>(
        [query, includeMatchingCount, cache = m_countCache](db::SqliteConnection& c) {
            return loadPage(c, query, includeMatchingCount, cache.get());
        });
}

QFuture<DownloadHistoryRevision> DownloadHistoryRepositoryImpl::readRevision()
{
    return m_database.run<DownloadHistoryRevision>([](db::SqliteConnection& c) { return readRevision(c); });
}

QFuture<DownloadHistoryLifecyclePatch>
DownloadHistoryRepositoryImpl::refreshVisibleEntries(const QList<DownloadHistoryEntry>& entries)
{
    if (entries.isEmpty()) {
        return m_database.run<DownloadHistoryLifecyclePatch>(
            [](db::SqliteConnection& c) { return DownloadHistoryLifecyclePatch{{}, readRevision(c)}; });
    }
    if (entries.size() > kMaxRefreshEntries) {
        QPromise<DownloadHistoryLifecyclePatch> failed;
        failed.start();
        failed.setException(std::make_exception_ptr(std::invalid_argument("entries: must be <= 200")));
        failed.finish();
        return failed.future();
    }
    // The candidates as the ranking statement would give them: same identities, dates and
    // matched counts, so the entries keep their places.
    QList<CandidateRow> rows;
    bool anyMatched = false;
    for (const DownloadHistoryEntry& entry : entries) {
        CandidateRow row;
        row.entryKey = entry.entryKey;
        row.downloadEntryKey = entry.kind == DownloadHistoryEntryKind::execution && entry.execution
                                   ? QStringLiteral("source:") + entry.execution->downloadGroupId()
                                   : entry.entryKey;
        row.entryKind = kindText(entry.kind);
        row.groupId = entry.groupId;
        row.sortDate = entry.sortDate;
        row.matchedCount = entry.summary.matchedCount;
        anyMatched = anyMatched || entry.summary.matchedCount.has_value();
        rows << row;
    }
    return m_database.run<DownloadHistoryLifecyclePatch>([rows, anyMatched](db::SqliteConnection& c) {
        return db::Transaction::run(c, [&] {
            const CandidateSummaries summaries = loadCandidateSummaries(c, rows);
            DownloadHistoryLifecyclePatch patch;
            patch.entries = materializeCandidateEntries(c, rows, summaries, anyMatched);
            patch.revision = readRevision(c);
            return patch;
        });
    });
}

QFuture<DownloadHistoryMemberPage>
DownloadHistoryRepositoryImpl::loadMemberPage(const DownloadHistoryEntry& entry,
                                              const std::optional<DownloadHistoryMemberCursor>& cursor)
{
    sql::Binds binds;
    QString text;
    try {
        text = sql::memberPageStatement(entry, cursor, kMemberPageSize + 1, binds);
    } catch (const std::invalid_argument&) {
        QPromise<DownloadHistoryMemberPage> failed;
        failed.start();
        failed.setException(std::current_exception());
        failed.finish();
        return failed.future();
    }
    return m_database.run<DownloadHistoryMemberPage>([text, binds](db::SqliteConnection& c) {
        return db::Transaction::run(c, [&] {
            std::vector<ResultRow> rows = c.select(text, binds);
            DownloadHistoryMemberPage page;
            page.hasMore = rows.size() > size_t(kMemberPageSize);
            if (page.hasMore)
                rows.resize(size_t(kMemberPageSize));
            QList<qint64> ids;
            for (const ResultRow& row : rows)
                ids << integerOr0(row, QStringLiteral("id"));
            const QHash<qint64, DownloadEntity> downloads = loadDownloadsByIds(c, ids);
            for (qint64 id : ids)
                if (downloads.contains(id))
                    page.downloads << downloads.value(id);
            if (page.hasMore) {
                const ResultRow& last = rows.back();
                const auto index = integerOf(last.value(QStringLiteral("playlist_index")));
                page.nextCursor = DownloadHistoryMemberCursor{
                    !index.has_value(), index ? std::optional<int>(int(*index)) : std::nullopt,
                    dateOfSeconds(integerOr0(last, QStringLiteral("created_at"))), integerOr0(last, QStringLiteral("id"))};
            }
            return page;
        });
    });
}

namespace {

// Turns table writes into revision values: a burst of writes within the probe delay costs one
// read of the counters, and only a changed revision is announced.
class RevisionWatch : public DownloadHistoryRevisionStream {
public:
    RevisionWatch(DownloadHistoryRepositoryImpl& repository, db::AppDatabase& database, std::shared_ptr<Clock> clock)
        : m_repository(repository), m_database(database), m_clock(std::move(clock))
    {
    }

    void start() override
    {
        if (m_watch)
            return;
        const QSet<QString> tables{QStringLiteral("downloads"), QStringLiteral("download_tags"),
                                   QStringLiteral("playlist_execution_sessions"),
                                   QStringLiteral("playlist_execution_items")};
        m_watch = new db::WatchQuery(m_database, tables, [](db::SqliteConnection&) { return QVariant(1); }, this);
        // The watch emits its constant only once, so the table changes themselves schedule probes.
        QObject::connect(&m_database, &db::AppDatabase::tablesChanged, this, [this, tables](const QSet<QString>& changed) {
            if (changed.intersects(tables))
                schedule();
        });
        QObject::connect(m_watch, &db::WatchQuery::changed, this, [this] { schedule(); });
        QObject::connect(m_watch, &db::WatchQuery::failed, this, &DownloadHistoryRevisionStream::failed);
        m_watch->start();
    }

private:
    // One probe at a time: writes while one is pending are read by it.
    void schedule()
    {
        if (m_probe && m_probe->isActive())
            return;
        m_probe = m_clock->callAfter(DownloadHistoryRepositoryImpl::kRevisionProbeDelay, this, [this] { probe(); });
    }

    // A fired call is no longer active, so the next write schedules the next probe.
    void probe()
    {
        QFuture<DownloadHistoryRevision> read = m_repository.readRevision();
        QPointer<RevisionWatch> self(this);
        read.then(this, [self](const DownloadHistoryRevision& revision) {
                if (!self || (self->m_last && *self->m_last == revision))
                    return;
                self->m_last = revision;
                Q_EMIT self->revision(revision);
            })
            .onFailed(this, [self](const std::exception& error) {
                if (self)
                    Q_EMIT self->failed(QString::fromUtf8(error.what()));
            });
    }

    DownloadHistoryRepositoryImpl& m_repository;
    db::AppDatabase& m_database;
    std::shared_ptr<Clock> m_clock;
    db::WatchQuery* m_watch = nullptr;
    std::unique_ptr<ScheduledCall> m_probe;
    std::optional<DownloadHistoryRevision> m_last;
};

} // namespace

std::unique_ptr<DownloadHistoryRevisionStream> DownloadHistoryRepositoryImpl::watchRevision()
{
    return std::make_unique<RevisionWatch>(*this, m_database, m_clock);
}

} // namespace tarvo

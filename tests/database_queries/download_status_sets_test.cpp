// The named groups of download statuses: who is in each, that the record's and the controls'
// rules answer by them, and that SQL built from a group selects exactly its members.
#include "core/database/download_statuses.h"
#include "core/database/schema_migrator.h"

#include "database_queries/download_query_fixture.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/services/download_control_rules.h"
#include "features/downloads/domain/entities/download_slot_statuses.h"

#include <gtest/gtest.h>

using namespace tarvo;
using Set = DownloadStatusSet;

namespace {

// One group and its expected contents, with name as the label printed on failure. members is
// compared as a list, so its order counts: it must follow the order of kTable, because
// statusNamesIn and the rows read back by id are both matched against it.
struct SetCase {
    const char* name;
    Set set;
    QStringList members;
};

// Written out by hand: a status moved into or out of a group changes what the controls allow
// and which rows the queries touch, and shows here first.
const QList<SetCase>& setCases()
{
    // Built on the first call and then shared, so the rule test and the SQL test check against the
    // same expectations.
    static const QList<SetCase> cases{
        {"active", Set::active,
         {"pending", "queued", "downloading", "postProcessing", "merging", "remuxing", "converting"}},
        {"underway", Set::underway, {"pending", "downloading", "postProcessing", "merging", "remuxing", "converting"}},
        {"running", Set::running, {"downloading", "postProcessing", "merging", "remuxing", "converting"}},
        {"busy", Set::busy, {"downloading", "postProcessing", "merging", "remuxing", "converting", "paused"}},
        {"finished", Set::finished, {"completed", "failed", "cancelled"}},
        {"cancellable", Set::cancellable,
         {"pending", "queued", "downloading", "postProcessing", "merging", "remuxing", "converting", "paused",
          "waitingForNetwork"}},
        {"startable", Set::startable, {"pending", "queued", "downloading", "paused", "waitingForNetwork"}},
        {"retryable", Set::retryable, {"failed", "cancelled", "waitingForNetwork"}},
        {"interrupted", Set::interrupted,
         {"pending", "queued", "downloading", "postProcessing", "merging", "remuxing", "converting", "paused"}},
        {"progressWritable", Set::progressWritable,
         {"pending", "queued", "downloading", "postProcessing", "merging", "remuxing", "converting",
          "waitingForNetwork"}},
        {"completable", Set::completable,
         {"pending", "downloading", "postProcessing", "merging", "remuxing", "converting", "paused"}},
    };
    return cases;
}

// Reads the program's own table, so a status added there reaches the per-status checks and the
// inserted rows without a change here.
QList<DownloadStatus> allStatuses()
{
    QList<DownloadStatus> out;
    for (const auto& e : download_status_detail::kTable)
        out << e.value;
    return out;
}

// The first loop compares whole groups with the handwritten lists. The second asks each rule about
// every status, so a rule that wrongly accepts an outsider fails just as one that misses a member
// does.
TEST(DownloadStatusSets, EachSetHoldsItsStatusesAndTheRulesAnswerByThem)
{
    for (const SetCase& c : setCases()) {
        EXPECT_EQ(statusNamesIn(c.set), c.members) << c.name;
        EXPECT_EQ(statusesIn(c.set).size(), c.members.size()) << c.name;
    }
    for (DownloadStatus s : allStatuses()) {
        const std::string name = toDbString(s).toStdString();
        DownloadEntity e;
        e.status = s;
        // The method stays the same for every status, so differing answers can come only from the
        // status.
        e.downloadMethod = download_method::ytdlp;
        // The record's isActive and the free isActive below answer by different groups. For queued
        // the record says false, since underway leaves it out, while the free function says true.
        EXPECT_EQ(e.isActive(), isIn(s, Set::underway)) << name;
        EXPECT_EQ(e.canCancel(), isIn(s, Set::cancellable)) << name;
        // Deletion is the opposite of busy: paused is busy and so blocks it, while pending and
        // queued are not and allow it.
        EXPECT_EQ(e.canDelete(), !isIn(s, Set::busy)) << name;
        EXPECT_EQ(e.canRetry(), isIn(s, Set::retryable)) << name;
        EXPECT_EQ(isActive(s), isIn(s, Set::active)) << name;
        EXPECT_EQ(occupiesDownloadSlot(s), isIn(s, Set::running)) << name;
        EXPECT_EQ(download_control::isCancellable(s), isIn(s, Set::cancellable)) << name;
        EXPECT_EQ(download_control::wasBusy(s), isIn(s, Set::busy)) << name;
        EXPECT_EQ(download_control::progressWritableStatuses().contains(s), isIn(s, Set::progressWritable)) << name;
        EXPECT_EQ(download_control::completableStatuses().contains(s), isIn(s, Set::completable)) << name;
        // A cancel is written over everything a cancel applies to, and over itself.
        EXPECT_EQ(download_control::statusWriteGuard(DownloadStatus::cancelled).onlyFrom->contains(s),
                  isIn(s, Set::cancellable) || s == DownloadStatus::cancelled)
            << name;

        // How the groups stand to each other.
        EXPECT_NE(isIn(s, Set::cancellable), isIn(s, Set::finished)) << name;
        // Written as "not A, or B", which reads as "A implies B": a running status must be both
        // underway and busy.
        EXPECT_TRUE(!isIn(s, Set::running) || (isIn(s, Set::underway) && isIn(s, Set::busy))) << name;
        EXPECT_TRUE(!isIn(s, Set::underway) || isIn(s, Set::active)) << name;
        // retryable is left out on purpose of the check, because failed and cancelled belong to
        // both retryable and finished.
        EXPECT_TRUE(!(isIn(s, Set::startable) || isIn(s, Set::interrupted)) || !isIn(s, Set::finished)) << name;
    }
}

class DownloadStatusSetsQueryTest : public test::DownloadQueryTest {
protected:
    void SetUp() override
    {
        // One row per status, each with its own address, inserted in table order. Ascending ids
        // therefore give the same order as the member lists.
        for (DownloadStatus s : allStatuses())
            rawDownload(download(QStringLiteral("https://v.test/") + toDbString(s), toDbString(s)));
    }
    // The condition is pasted into the SQL as text, so it must be a complete expression; values
    // belong in binds. Sorting by id makes the result comparable with an ordered list.
    QStringList statusesWhere(const QString& condition, const db::SqliteConnection::Binds& binds = {})
    {
        return awaitFuture(db->run<QStringList>([=](db::SqliteConnection& c) {
            QStringList out;
            for (const db::ResultRow& row : c.select(QStringLiteral("SELECT status FROM downloads WHERE ") + condition
                                                         + QStringLiteral(" ORDER BY id"),
                                                     binds))
                out << std::get<QString>(row.value(QStringLiteral("status")));
            return out;
        }));
    }
};

TEST_F(DownloadStatusSetsQueryTest, AnSqlListOfASetSelectsExactlyItsMembers)
{
    // statusSqlList has to supply the parentheses too, since only "status IN " stands before it.
    // For finished the rows must come back as completed, failed, cancelled.
    for (const SetCase& c : setCases())
        EXPECT_EQ(statusesWhere(QStringLiteral("status IN ") + statusSqlList(c.set)), c.members) << c.name;
    // The SQL excludes the finished statuses, yet is compared with cancellable. The two agree
    // because every status is in exactly one of those groups; a status in neither would be
    // selected here and fail.
    EXPECT_EQ(statusesWhere(db::SchemaMigrator::historyActiveStatusSql()), statusNamesIn(Set::cancellable));
    // The databases already hold indexes whose condition is this text; a query keeps using them
    // only while its condition reads the same.
    EXPECT_EQ(db::SchemaMigrator::historyActiveStatusSql(), QStringLiteral("status NOT IN ('completed', 'failed', 'cancelled')"));
}

} // namespace

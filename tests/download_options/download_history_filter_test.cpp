// The home list's paged history follows the list filter: over a real database file and a real
// preferences file, each filter change gives the rows a user of that filter expects, and the tab
// and sort order come back after a restart.
#include "core/database/app_database.h"
#include "core/database/schema_tables.h"
#include "core/database/table_writes.h"
#include "core/storage/preferences_store.h"
#include "features/downloads/domain/services/filter_persistence_service.h"
#include "features/downloads/presentation/providers/filter_notifier.h"
#include "features/home/data/history/download_history_repository_impl.h"
#include "features/home/presentation/history/download_history_controller.h"
#include "features/home/presentation/history/download_history_query_provider.h"
#include "features/home/presentation/providers/home_download_list_composition.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace tarvo::test {
namespace {

// Six rows in a temporary database, with different types, statuses, platforms and ages, so that
// each filter step leaves its own set of titles.
class DownloadHistoryFilterTest : public TempEnvTest {
protected:
    DownloadHistoryFilterTest() : db(db::AppDatabase::Options{.path = env.path("app.db")}), repository(db)
    {
        // The rows are dated from the real clock, as the controller is given no other one to
        // measure "yesterday" or "last 30 days" by.
        const QDateTime now = QDateTime::currentDateTime();
        // Today's two stay today also just after midnight.
        const QDateTime midnight(now.date(), QTime(0, 0));
        // Title, file, status, platform, created.
        add("Alpha", "alpha.mp4", "completed", "youtube", std::max(now.addSecs(-60), midnight.addSecs(2)));
        // At 00:01:30, two minutes ago would be yesterday; the max() gives 00:00:01 instead.
        // Alpha's floor is one second later, so Alpha stays newer than bravo.
        add("bravo", "bravo.mp3", "completed", "soundcloud", std::max(now.addSecs(-120), midnight.addSecs(1)));
        add("Charlie", "charlie.jpg", "completed", "instagram", now.addDays(-3));
        // Noon yesterday is inside "yesterday" at whatever hour the test runs. Delta is inserted
        // after Charlie but is newer, so insertion order cannot pass for date order.
        add("Delta", "delta.mkv", "failed", "youtube", QDateTime(now.date().addDays(-1), QTime(12, 0)));
        add("Echo", "echo.webm", "paused", "vimeo", now.addDays(-40));
        add("Foxtrot", "foxtrot.mp4", "completed", "youtube", now.addDays(-200));
        preferences = std::make_shared<PreferencesStore>(env.path(QStringLiteral("preferences.json")));
    }

    void add(const QString& title, const QString& file, const QString& status, const QString& platform,
             const QDateTime& created)
    {
        db::DownloadsCompanion d{.url = QStringLiteral("https://site.test/") + file,
                                 .filename = file,
                                 .savePath = QStringLiteral("/media"),
                                 .status = status};
        d.title = title;
        d.platform = platform;
        d.createdAt = created;
        // Waits for each insert, so all the rows are there before a controller reads them. The
        // lambda holds its own copy of the record.
        awaitFuture(db.run<qint64>([d](db::SqliteConnection& c) { return db::insertInto(c, d); }));
    }

    QStringList titles(const DownloadHistoryController& controller) const
    {
        // Titles in the order of the controller's entries. An entry with a representative record
        // shows that record's title, otherwise its own; a missing title becomes an empty string.
        QStringList out;
        for (const DownloadHistoryEntry& entry : controller.state().entries)
            out << (entry.representative ? entry.representative->title.value_or(QString()) : entry.title.value_or(QString()));
        return out;
    }

    // Members are built in this order and destroyed in reverse. The repository refers to db, so db
    // has to stand before it; env comes from the base class and exists before both.
    db::AppDatabase db;
    DownloadHistoryRepositoryImpl repository;
    std::shared_ptr<PreferencesStore> preferences;
};

TEST_F(DownloadHistoryFilterTest, EachFilterChangeGivesItsRows)
{
    std::shared_ptr<FilterNotifier> filter =
        FilterNotifier::restore(std::make_shared<FilterPersistenceService>(preferences));
    DownloadHistoryController controller(repository);
    // Declared after the filter and the controller, so it is destroyed before them.
    QObject context;
    followListFilter(controller, *filter, &context);
    const auto shows = [&](const QStringList& expected) {
        // Rows arrive asynchronously, so this runs the event loop until they match or five seconds
        // pass. Titles alone are not enough: the old rows may already match while a load is still
        // running.
        return QTest::qWaitFor([&] { return !controller.state().isInitialLoading && titles(controller) == expected; }, 5000);
    };
    ASSERT_TRUE(shows({"Alpha", "bravo", "Delta", "Charlie", "Echo", "Foxtrot"})) << titles(controller).join(',').toStdString();

    // The steps build on each other, and their order matters. "youtube" expects Foxtrot, Delta,
    // Alpha because the video tab and the Z to A order from earlier steps still hold.
    const struct {
        const char* what;
        std::function<void(FilterNotifier&)> change;
        QStringList expected;
    } steps[] = {
        {"video tab", [](FilterNotifier& f) { f.selectTab(FilterTab::video); }, {"Alpha", "Delta", "Echo", "Foxtrot"}},
        {"by name", [](FilterNotifier& f) { f.updateSort(SortOption::nameZA); }, {"Foxtrot", "Echo", "Delta", "Alpha"}},
        {"failed only", [](FilterNotifier& f) { f.toggleStatusFilter(DownloadStatus::failed); }, {"Delta"}},
        {"no status", [](FilterNotifier& f) { f.setStatusFilters({}); }, {"Foxtrot", "Echo", "Delta", "Alpha"}},
        {"youtube", [](FilterNotifier& f) { f.selectPlatform(VideoPlatform::youtube); }, {"Foxtrot", "Delta", "Alpha"}},
        {"last 30 days", [](FilterNotifier& f) { f.setDateRange(DownloadDateRange::last30Days); }, {"Delta", "Alpha"}},
        {"yesterday", [](FilterNotifier& f) { f.setDateRange(DownloadDateRange::yesterday); }, {"Delta"}},
        {"all tabs, oldest first", [](FilterNotifier& f) {
             // Changing the tab also drops the chosen platform. That is why bravo, Charlie and
             // Echo come back here without a step that clears "youtube".
             f.selectTab(FilterTab::all);
             f.setDateRange(DownloadDateRange::allTime);
             f.updateSort(SortOption::dateOldest);
         },
         {"Foxtrot", "Echo", "Charlie", "Delta", "bravo", "Alpha"}},
        {"audio tab", [](FilterNotifier& f) { f.selectTab(FilterTab::audio); }, {"bravo"}},
        {"typed search", [](FilterNotifier& f) {
             // Charlie is an image, so the search has to leave the audio tab first.
             f.selectTab(FilterTab::all);
             f.updateSearchQuery(QStringLiteral("cha"));
         },
         {"Charlie"}},
    };
    for (const auto& step : steps) {
        step.change(*filter);
        // An EXPECT rather than an ASSERT, so the later steps still run and report their own rows.
        EXPECT_TRUE(shows(step.expected)) << step.what << ": " << titles(controller).join(',').toStdString();
    }

    // Tab and sort come back with the next start; the search text does not.
    std::shared_ptr<FilterNotifier> restarted =
        FilterNotifier::restore(std::make_shared<FilterPersistenceService>(preferences));
    EXPECT_EQ(restarted->state().selectedTab, FilterTab::all);
    // The default is newest first, so this value can only come from what was stored.
    EXPECT_EQ(restarted->state().sortOption, SortOption::dateOldest);
    const DownloadHistoryQuery query = downloadHistoryQueryFor(restarted->state());
    EXPECT_EQ(query.sort, QStringLiteral("dateOldest"));
    // The first notifier still searches for "cha", yet the restored state builds a query without
    // it.
    EXPECT_TRUE(query.search.isEmpty());
}

} // namespace
} // namespace tarvo::test

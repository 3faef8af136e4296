// The preferences store's coalesced set: in memory at once, in the file soon after, a burst of
// changes in few writes, and nothing lost at a flush or when the store goes.
#include "core/storage/preferences_store.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

class CoalescedPreferencesTest : public TempEnvTest {
protected:
    QString path() const { return env.path(QStringLiteral("prefs.json")); }
    QJsonObject fileValues() const
    {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("values")).toObject();
    }
    QString fileString(const QString& key) const
    {
        return fileValues().value(key).toObject().value(QStringLiteral("value")).toString();
    }
};

TEST_F(CoalescedPreferencesTest, AValueIsReadableAtOnceAndReachesTheFileOffTheCallingThread)
{
    PreferencesStore store(path());
    store.setCoalesceInterval(50ms);
    store.setStringCoalesced(QStringLiteral("watch_progress_1"), QStringLiteral("a"));
    EXPECT_EQ(store.getString(QStringLiteral("watch_progress_1")), QStringLiteral("a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileString(QStringLiteral("watch_progress_1")) == QLatin1String("a"); }, 5000));
    EXPECT_FALSE(store.hasPendingWrites());

    store.removeCoalesced(QStringLiteral("watch_progress_1"));
    EXPECT_FALSE(store.containsKey(QStringLiteral("watch_progress_1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileValues().contains(QStringLiteral("watch_progress_1")); }, 5000));
}

TEST_F(CoalescedPreferencesTest, ABurstWithinTheIntervalLandsWholeAndAFlushWritesWhatIsPending)
{
    PreferencesStore store(path());
    store.setCoalesceInterval(std::chrono::hours(1));
    // The first change is written at once (no write came before it); the rest wait their turn.
    store.setStringCoalesced(QStringLiteral("k0"), QStringLiteral("v"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileValues().contains(QStringLiteral("k0")); }, 5000));
    for (int i = 1; i <= 200; ++i)
        store.setStringCoalesced(QStringLiteral("k%1").arg(i), QStringLiteral("v%1").arg(i));
    QTest::qWait(100);
    EXPECT_FALSE(fileValues().contains(QStringLiteral("k200")));
    EXPECT_TRUE(store.hasPendingWrites());
    ASSERT_TRUE(store.flushPendingWrites());
    EXPECT_EQ(fileString(QStringLiteral("k200")), QStringLiteral("v200"));
    EXPECT_EQ(fileValues().size(), 201);
}

TEST_F(CoalescedPreferencesTest, APlainSetCarriesThePendingValuesAndTheStoreWritesThemWhenItGoes)
{
    {
        PreferencesStore store(path());
        store.setCoalesceInterval(std::chrono::hours(1));
        store.setStringCoalesced(QStringLiteral("first"), QStringLiteral("1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return fileValues().contains(QStringLiteral("first")); }, 5000));
        store.setStringCoalesced(QStringLiteral("pending"), QStringLiteral("2"));
        ASSERT_TRUE(store.setBool(QStringLiteral("plain"), true));
        EXPECT_EQ(fileString(QStringLiteral("pending")), QStringLiteral("2"));
        EXPECT_FALSE(store.hasPendingWrites());
        store.setStringCoalesced(QStringLiteral("last"), QStringLiteral("3"));
    }
    PreferencesStore reopened(path());
    EXPECT_EQ(reopened.getString(QStringLiteral("last")), QStringLiteral("3"));
    EXPECT_EQ(reopened.getBool(QStringLiteral("plain")), true);
}

// A write that fails leaves its values pending: they land at a later try or at the quit's flush.
// The file's place is taken by a folder for the failing write (permissions do not stop root).
TEST_F(CoalescedPreferencesTest, AFailedWriteStaysPendingAndLandsOnALaterTryOrAtTheFlush)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds interval;
        bool flushAtQuit;
    };
    for (const Case& c : {Case{"tried again", 50ms, false}, Case{"flushed at quit", std::chrono::hours(1), true}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        PreferencesStore store(path());
        store.setCoalesceInterval(c.interval);
        ASSERT_TRUE(QDir().mkdir(path()));
        store.setStringCoalesced(QStringLiteral("watch_progress_7"), QStringLiteral("93"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store.lastError().isEmpty(); }, 5000));
        EXPECT_TRUE(store.hasPendingWrites());
        ASSERT_TRUE(QDir().rmdir(path()));
        if (c.flushAtQuit) {
            EXPECT_TRUE(store.flushPendingWrites());
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return fileString(QStringLiteral("watch_progress_7")) == QLatin1String("93"); }, 5000));
        EXPECT_FALSE(store.hasPendingWrites());
    }
}

TEST_F(CoalescedPreferencesTest, AnUnreadableFileIsNeverOverwrittenByACoalescedWrite)
{
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"values\": {\"kept\": {\"type\": \"string\", \"value\": \"yes\"}}}");
    file.close();
    QFile::setPermissions(path(), QFileDevice::WriteOwner); // not readable
    if (QFile(path()).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "running as a user who reads every file";
    PreferencesStore store(path());
    store.setStringCoalesced(QStringLiteral("new"), QStringLiteral("x"));
    EXPECT_FALSE(store.flushPendingWrites());
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(fileString(QStringLiteral("kept")), QStringLiteral("yes"));
}

// A value the disk does not hold is pending, whoever tried to write it and whatever stopped the
// write, and no flush calls it written: not when the file could not be read (it is never
// overwritten), not when the writer thread held the snapshot and its write failed. A folder takes
// the file's place (permissions do not stop root).
TEST_F(CoalescedPreferencesTest, AValueTheDiskDoesNotHoldStaysPendingAndNoFlushCallsItWritten)
{
    struct Case {
        const char* name;
        bool unreadableAtStart;
    };
    for (const Case& c : {Case{"file unreadable", true}, Case{"writer's write failed", false}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        if (c.unreadableAtStart) {
            ASSERT_TRUE(QDir().mkdir(path()));
        }
        PreferencesStore store(path());
        store.setCoalesceInterval(std::chrono::hours(1));
        if (!c.unreadableAtStart) {
            ASSERT_TRUE(QDir().mkdir(path()));
        }
        // Large enough that the writer thread is still busy with the snapshot it took when the
        // flush comes; the first coalesced write starts at once.
        const QString value(8 << 20, QLatin1Char('p'));
        store.setStringCoalesced(QStringLiteral("watch_progress_3"), value);
        if (!c.unreadableAtStart) {
            // The snapshot is in the writer's hands once nothing reads as pending.
            while (store.hasPendingWrites())
                std::this_thread::yield();
        }
        EXPECT_FALSE(store.flushPendingWrites());
        EXPECT_TRUE(store.hasPendingWrites());
        EXPECT_FALSE(store.flushPendingWrites());
        EXPECT_TRUE(store.hasPendingWrites());
        EXPECT_EQ(store.getString(QStringLiteral("watch_progress_3")), value);
        ASSERT_TRUE(QDir().rmdir(path()));
        if (!c.unreadableAtStart) {
            EXPECT_TRUE(store.flushPendingWrites());
            EXPECT_FALSE(store.hasPendingWrites());
            EXPECT_EQ(fileString(QStringLiteral("watch_progress_3")), value);
        }
    }
}

} // namespace

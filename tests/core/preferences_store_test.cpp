/*
 * Checks how the preferences store keeps typed values in a JSON file, and above all that it does
 * not lose or overwrite what it could not read or write. Most tests follow one path: prepare the
 * file or its folder, open a store on it, change something, then look at the raw file or open a
 * second store, since the first one would answer from memory. Failures are provoked with real
 * obstacles such as bad JSON, a pipe, missing permissions and a killed writer process. The last
 * test covers the provider that hands out the process-wide store.
 */
#include <gtest/gtest.h>
#include "core/logging/app_logger.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "support/temp_environment.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <cmath>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>
#include "support/test_paths.h"

using namespace tarvo;

namespace {

class PreferencesStoreTest : public tarvo::test::TempEnvTest {
protected:
    // Has to be the path that the process-wide store uses as well, as the provider test compares
    // the two.
    QString prefsPath() const { return env.path(QStringLiteral("support/preferences.json")); }
    // Empty both when the file is missing and when it cannot be opened, so tests that compare
    // contents read them while the file is readable.
    QByteArray fileBytes() const
    {
        QFile file(prefsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A damaged file is kept under its old name plus ".corrupt-" and a varying ending; this lists
    // those copies.
    QStringList corruptCopies() const
    {
        return QDir(env.path(QStringLiteral("support"))).entryList({QStringLiteral("preferences.json.corrupt-*")});
    }
};

TEST_F(PreferencesStoreTest, TypesStayApartAcrossAReopen)
{
    {
        PreferencesStore store(prefsPath());
        // The int 2, the double 2.0 and the string "2" are chosen to look alike. As bare JSON
        // numbers the first two could not be told apart after a reopen, so each value needs its
        // type stored beside it.
        EXPECT_TRUE(store.setInt(QStringLiteral("int"), 2));
        EXPECT_TRUE(store.setDouble(QStringLiteral("double"), 2.0));
        EXPECT_TRUE(store.setBool(QStringLiteral("bool"), false));
        EXPECT_TRUE(store.setString(QStringLiteral("string"), QStringLiteral("2")));
        EXPECT_TRUE(store.setStringList(QStringLiteral("list"), {QStringLiteral("a"), QString(), QStringLiteral("c")}));
        EXPECT_TRUE(store.setStringList(QStringLiteral("empty list"), {}));
    }
    PreferencesStore store(prefsPath());
    EXPECT_EQ(store.typeOf(QStringLiteral("int")), PreferencesStore::Type::integer);
    EXPECT_EQ(store.typeOf(QStringLiteral("double")), PreferencesStore::Type::real);
    EXPECT_EQ(store.getInt(QStringLiteral("int")), 2);
    // A getter for another type gives no value and does not convert, not even from int to double,
    // where nothing would be lost.
    EXPECT_EQ(store.getDouble(QStringLiteral("int")), std::nullopt);
    EXPECT_EQ(store.getDouble(QStringLiteral("double")), 2.0);
    EXPECT_EQ(store.getInt(QStringLiteral("double")), std::nullopt);
    EXPECT_EQ(store.getBool(QStringLiteral("bool")), false);
    EXPECT_EQ(store.getInt(QStringLiteral("bool")), std::nullopt);
    EXPECT_EQ(store.getString(QStringLiteral("string")), QStringLiteral("2"));
    EXPECT_EQ(store.getInt(QStringLiteral("string")), std::nullopt);
    EXPECT_EQ(store.getStringList(QStringLiteral("list")), QStringList({"a", "", "c"}));
    // The getter returns an optional, and an empty optional does not equal an empty list. So this
    // proves that the stored empty list is still there and not merely missing.
    EXPECT_EQ(store.getStringList(QStringLiteral("empty list")), QStringList());
    EXPECT_EQ(store.getString(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(store.typeOf(QStringLiteral("missing")), PreferencesStore::Type::none);
    EXPECT_TRUE(store.lastError().isEmpty());
}

TEST_F(PreferencesStoreTest, ExtremeNumbersAndUnicodeRoundTripExactly)
{
    // 2^53 + 1 = 9007199254740993 is the first whole number a double cannot hold; passed through
    // one it would come back as 9007199254740992. The values around it and both ends of qint64
    // catch any such detour.
    const qint64 ints[] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                           (qint64(1) << 53) + 1, -((qint64(1) << 53) + 1), (qint64(1) << 53), 0, -1};
    // JSON has no number for infinity, nor for the NaN set below, so these need some other form in
    // the file. The rest show whether enough digits are written to get the very same double back.
    const double doubles[] = {0.1, 1e308, -2.5e-300, std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 123456789.123456789};
    const QString key = QString::fromUtf8("ключ 🔑 日本");
    const QString text = QString::fromUtf8("välue 😀 \"quoted\" \\ back\nnew line \u2028 end");
    {
        PreferencesStore store(prefsPath());
        for (int i = 0; i < int(std::size(ints)); ++i)
            ASSERT_TRUE(store.setInt(QStringLiteral("i%1").arg(i), ints[i]));
        for (int i = 0; i < int(std::size(doubles)); ++i)
            ASSERT_TRUE(store.setDouble(QStringLiteral("d%1").arg(i), doubles[i]));
        ASSERT_TRUE(store.setDouble(QStringLiteral("nan"), std::nan("")));
        ASSERT_TRUE(store.setString(key, text));
        ASSERT_TRUE(store.setStringList(QStringLiteral("list"), {text, key}));
    }
    PreferencesStore store(prefsPath());
    for (int i = 0; i < int(std::size(ints)); ++i)
        EXPECT_EQ(store.getInt(QStringLiteral("i%1").arg(i)), ints[i]) << ints[i];
    for (int i = 0; i < int(std::size(doubles)); ++i)
        EXPECT_EQ(store.getDouble(QStringLiteral("d%1").arg(i)), doubles[i]) << doubles[i];
    // NaN does not equal itself, so it cannot be compared like the others. A missing value becomes
    // 0 here and fails the check.
    EXPECT_TRUE(std::isnan(store.getDouble(QStringLiteral("nan")).value_or(0)));
    EXPECT_EQ(store.getString(key), text);
    EXPECT_EQ(store.getStringList(QStringLiteral("list")), QStringList({text, key}));
}

TEST_F(PreferencesStoreTest, ACorruptFileIsKeptAsideNotLost)
{
    // JSON that breaks off in the middle, as a half-written file would.
    env.writeFile(QStringLiteral("support/preferences.json"), "{\"values\": {\"a\": ");
    {
        PreferencesStore store(prefsPath());
        EXPECT_FALSE(store.lastError().isEmpty());
        EXPECT_FALSE(store.containsKey(QStringLiteral("a")));
        // Once the damaged file has been put aside the store starts empty and can write again; the
        // bad content does not block it.
        EXPECT_TRUE(store.setInt(QStringLiteral("fresh"), 1));
    }
    ASSERT_EQ(corruptCopies().size(), 1);
    QFile copy(env.path(QStringLiteral("support/") + corruptCopies().first()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "{\"values\": {\"a\": ");
    // A fresh store on the healthy file must read it without making another copy, which the total
    // of two further down confirms.
    EXPECT_EQ(PreferencesStore(prefsPath()).getInt(QStringLiteral("fresh")), 1);

    // A second bad file within the same second gets its own copy too.
    env.writeFile(QStringLiteral("support/preferences.json"), "[1, 2, 3]");
    // The text is valid JSON but its root is an array, which counts as corrupt too. The copy must
    // find an unused name instead of replacing the earlier one.
    PreferencesStore again(prefsPath());
    EXPECT_FALSE(again.lastError().isEmpty());
    EXPECT_EQ(corruptCopies().size(), 2);
}

TEST_F(PreferencesStoreTest, EntriesOfAnUnknownShapeAreSkippedNotGuessed)
{
    // One bad entry costs only itself, not the whole file. "12x" must not come through as 12, nor
    // "yes" as true.
    env.writeFile(QStringLiteral("support/preferences.json"),
                  R"({"version":1,"values":{
                      "good":{"type":"int","value":5},
                      "badDouble":{"type":"double","value":"abc"},
                      "badInt":{"type":"int","value":"12x"},
                      "badType":{"type":"colour","value":"red"},
                      "mismatch":{"type":"bool","value":"yes"}}})");
    PreferencesStore store(prefsPath());
    EXPECT_EQ(store.getInt(QStringLiteral("good")), 5);
    EXPECT_EQ(store.keys(), QStringList({QStringLiteral("good")}));
}

TEST_F(PreferencesStoreTest, ValuesOfTheWrongKindAreSkippedWithAWarningNotGuessed)
{
    // 1.5 is not whole and 1e300 is far beyond qint64. 1e17 would fit a qint64, but it lies above
    // 2^53 (about 9e15), where doubles are 16 apart, so the number meant cannot be known for
    // certain. A list with a single element that is not text is dropped whole, not shortened.
    env.writeFile(QStringLiteral("support/preferences.json"),
                  R"({"version":1,"values":{
                      "whole":{"type":"int","value":7},
                      "fraction":{"type":"int","value":1.5},
                      "huge":{"type":"int","value":1e300},
                      "beyondExact":{"type":"int","value":1e17},
                      "numbers":{"type":"stringList","value":[1,2]},
                      "mixed":{"type":"stringList","value":["a",null]},
                      "texts":{"type":"stringList","value":["a","b"]}}})");
    PreferencesStore store(prefsPath());
    // The order counts in this comparison: "whole" comes first in the file, but keys() gives the
    // names sorted.
    EXPECT_EQ(store.keys(), QStringList({QStringLiteral("texts"), QStringLiteral("whole")}));
    EXPECT_EQ(store.getInt(QStringLiteral("whole")), 7);
    EXPECT_EQ(store.getStringList(QStringLiteral("texts")), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    const QString logs = appLogger().getRecentLogs(200);
    // Each skipped entry must leave its own warning, otherwise a setting would vanish from the
    // program without a trace.
    for (const char* key : {"fraction", "huge", "beyondExact", "numbers", "mixed"})
        EXPECT_TRUE(logs.contains(QStringLiteral("[Preferences] skipped \"%1\"").arg(QLatin1String(key))))
            << key << "\n" << logs.toStdString();
}

TEST_F(PreferencesStoreTest, WhatTheStoreCannotReadSurvivesItsNextWrite)
{
    env.writeFile(QStringLiteral("support/preferences.json"),
                  R"({"version":7,"futureRootKey":{"a":1},"values":{
                      "good":{"type":"int","value":5},
                      "colour":{"type":"colour","value":"red"},
                      "fraction":{"type":"int","value":1.5},
                      "replaced":{"type":"colour","value":"blue"}}})");
    {
        PreferencesStore store(prefsPath());
        EXPECT_EQ(store.keys(), QStringList({QStringLiteral("good")}));
        // Setting a key whose stored entry is unreadable replaces that entry; the old one must not
        // be carried along and win at the next reopen.
        EXPECT_TRUE(store.setString(QStringLiteral("replaced"), QStringLiteral("now a text")));
        EXPECT_TRUE(store.setInt(QStringLiteral("good"), 6));
    }
    // Looks at the raw JSON because the store does not list entries it cannot read. The version
    // must still be 7: the store keeps the number it found along with root keys it does not know.
    const QJsonObject root = QJsonDocument::fromJson(fileBytes()).object();
    EXPECT_EQ(root.value(QStringLiteral("version")).toInt(), 7);
    EXPECT_EQ(root.value(QStringLiteral("futureRootKey")).toObject().value(QStringLiteral("a")).toInt(), 1);
    const QJsonObject values = root.value(QStringLiteral("values")).toObject();
    EXPECT_EQ(values.value(QStringLiteral("colour")).toObject().value(QStringLiteral("value")).toString(),
              QStringLiteral("red"));
    EXPECT_EQ(values.value(QStringLiteral("fraction")).toObject().value(QStringLiteral("value")).toDouble(), 1.5);
    PreferencesStore reopened(prefsPath());
    EXPECT_EQ(reopened.getInt(QStringLiteral("good")), 6);
    EXPECT_EQ(reopened.getString(QStringLiteral("replaced")), QStringLiteral("now a text"));

    // Removing a key it could not read, and clearing, drop it for good.
    EXPECT_TRUE(reopened.remove(QStringLiteral("colour")));
    EXPECT_FALSE(QJsonDocument::fromJson(fileBytes()).object().value(QStringLiteral("values")).toObject().contains(
        QStringLiteral("colour")));
    EXPECT_TRUE(reopened.clear());
    EXPECT_TRUE(QJsonDocument::fromJson(fileBytes()).object().value(QStringLiteral("values")).toObject().isEmpty());
}

TEST_F(PreferencesStoreTest, SomethingOtherThanAFileInItsPlaceIsNotReadNorReplaced)
{
    // mkfifo() does not create missing folders.
    QDir().mkpath(env.path(QStringLiteral("support")));
    ASSERT_EQ(mkfifo(prefsPath().toUtf8().constData(), 0600), 0);
    PreferencesStore store(prefsPath()); // would block for ever reading a pipe nobody writes
    EXPECT_TRUE(store.keys().isEmpty());
    EXPECT_FALSE(store.lastError().isEmpty());
    // The refusal at load has to hold for writes as well, as saving would put a regular file where
    // the pipe is.
    EXPECT_FALSE(store.setInt(QStringLiteral("a"), 1));
    EXPECT_FALSE(QFileInfo(prefsPath()).isFile()) << "the pipe stays in place";
}

TEST_F(PreferencesStoreTest, AFailedWriteReturnsFalseAndChangesNothing)
{
    // The store's folder is a plain file, so no write can succeed (whoever runs the test).
    const QString blocker = env.writeFile(QStringLiteral("blocker"), "not a folder");
    PreferencesStore store(blocker + QStringLiteral("/preferences.json"));
    // The value must reach the disk before it counts: when the write fails, memory goes back to
    // what it was, so the program does not act on a setting that would be gone at the next start.
    EXPECT_FALSE(store.setInt(QStringLiteral("a"), 1));
    EXPECT_FALSE(store.containsKey(QStringLiteral("a")));
    EXPECT_FALSE(store.lastError().isEmpty());
    // The two setters run inside the batch and the write comes at its end, so the failure has to
    // undo both of them together.
    EXPECT_FALSE(store.batch([](PreferencesStore& s) {
        s.setString(QStringLiteral("b"), QStringLiteral("x"));
        s.setBool(QStringLiteral("c"), true);
    }));
    EXPECT_TRUE(store.keys().isEmpty());
}

TEST_F(PreferencesStoreTest, AReadOnlyFolderKeepsTheOldValues)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    PreferencesStore store(prefsPath());
    ASSERT_TRUE(store.setInt(QStringLiteral("a"), 1));
    const QByteArray before = fileBytes();
    // The file itself stays writable; only its folder is locked. That the save fails shows it
    // needs to create something in the folder and does not write over the old file in place.
    QFile::setPermissions(env.path(QStringLiteral("support")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(store.setInt(QStringLiteral("a"), 2));
    EXPECT_FALSE(store.remove(QStringLiteral("a")));
    // Put back before the checks, so that the folder can be changed and cleaned up again whatever
    // they find.
    QFile::setPermissions(env.path(QStringLiteral("support")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(store.getInt(QStringLiteral("a")), 1);
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(PreferencesStoreTest, AnUnreadableFileIsNeverOverwritten)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    {
        PreferencesStore store(prefsPath());
        ASSERT_TRUE(store.setInt(QStringLiteral("a"), 1));
    }
    const QByteArray before = fileBytes();
    // Writable but not readable: the system would let a write through, so it is the store that
    // must refuse. Had it started empty and saved "b", the value of "a" would be lost.
    QFile::setPermissions(prefsPath(), QFileDevice::WriteOwner);
    PreferencesStore store(prefsPath());
    EXPECT_FALSE(store.setInt(QStringLiteral("b"), 2));
    QFile::setPermissions(prefsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(fileBytes(), before);
    // Making the file readable is not enough by itself for this store object; the test reloads it,
    // which brings "a" back and lets writes through again.
    ASSERT_TRUE(store.reload());
    EXPECT_EQ(store.getInt(QStringLiteral("a")), 1);
    EXPECT_TRUE(store.setInt(QStringLiteral("b"), 2));
}

TEST_F(PreferencesStoreTest, BatchWritesAllChangesAtOnce)
{
    PreferencesStore store(prefsPath());
    ASSERT_TRUE(store.setInt(QStringLiteral("keep"), 1));
    EXPECT_TRUE(store.batch([&](PreferencesStore& s) {
        s.setInt(QStringLiteral("a"), 1);
        s.remove(QStringLiteral("keep"));
        // Reads inside the batch see its own changes; the file does not yet.
        EXPECT_EQ(s.getInt(QStringLiteral("a")), 1);
        // A second store reads the file itself, while s answers from memory. It finds nothing
        // because the batch writes once, after the function returns.
        EXPECT_FALSE(PreferencesStore(prefsPath()).containsKey(QStringLiteral("a")));
    }));
    PreferencesStore reread(prefsPath());
    EXPECT_EQ(reread.getInt(QStringLiteral("a")), 1);
    EXPECT_FALSE(reread.containsKey(QStringLiteral("keep")));
}

TEST_F(PreferencesStoreTest, TheFileSurvivesAWriterKilledAtAnyMoment)
{
    // A helper program that saves round after round to the given file and prints the number of
    // each on a line of its own.
    const QString program = (tarvo::test::programsDir() + QStringLiteral("/preferences_writer"));
    for (int attempt = 0; attempt < 5; ++attempt) {
        QProcess writer;
        writer.start(program, {prefsPath()});
        ASSERT_TRUE(writer.waitForStarted(30'000));
        // Let it get well into its loop, a different distance each time, then kill it (SIGKILL).
        qint64 rounds = 0;
        // The five attempts wait for rounds 20, 57, 94, 131 and 168.
        const qint64 target = 20 + attempt * 37;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Takes all the lines that are waiting and keeps the last, the newest round known
                // to be reported.
                while (writer.canReadLine())
                    rounds = writer.readLine().trimmed().toLongLong();
                // Also stops when the writer ends by itself, so that the check below fails at once
                // with its error output and not after a minute's wait.
                return rounds >= target || writer.state() == QProcess::NotRunning;
            },
            60'000));
        ASSERT_EQ(writer.state(), QProcess::Running) << writer.readAllStandardError().toStdString();
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(30'000));

        PreferencesStore store(prefsPath());
        EXPECT_TRUE(store.lastError().isEmpty()) << store.lastError().toStdString();
        const auto round = store.getInt(QStringLiteral("round"));
        ASSERT_TRUE(round.has_value());
        EXPECT_GE(*round, rounds);  // at least what it had reported, maybe one more
        // The three values must come from the same round. For round 57 that is "57" repeated 2000
        // times and 28.5; a file holding parts of two saves would not match.
        EXPECT_EQ(store.getString(QStringLiteral("payload")), QString::number(*round).repeated(2000));
        EXPECT_EQ(store.getDouble(QStringLiteral("half")), double(*round) / 2);
        // The store would hide a torn file by putting it aside and starting empty; a copy here
        // would give that away.
        EXPECT_TRUE(corruptCopies().isEmpty());
    }
}

TEST_F(PreferencesStoreTest, TheProviderHandsOutTheProcessStoreInTheSupportFolder)
{
    ProviderContainer container;
    auto& store = container.read(sharedPreferencesProvider);
    EXPECT_EQ(store.filePath(), prefsPath());
    // Compares addresses, not contents: two stores on one file would each hold their own values
    // and overwrite each other's changes.
    EXPECT_EQ(&store, PreferencesStore::instance().get());
    auto replacement = std::make_shared<PreferencesStore>(env.path(QStringLiteral("other.json")));
    ProviderContainer overridden;
    // The override belongs to this container, which must then hand out the very object it was
    // given.
    overridden.overrideWithValue(sharedPreferencesProvider, replacement);
    EXPECT_EQ(&overridden.read(sharedPreferencesProvider), replacement.get());
}

} // namespace

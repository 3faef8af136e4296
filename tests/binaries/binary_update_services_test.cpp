/*
 * Checks when the next yt-dlp update check is due, how past updates are recorded, and how failure
 * texts are turned into error codes. The schedule and the history both keep their state in the
 * preferences store, so the tests read and damage the stored strings directly to see what the
 * services make of them. Time comes from a fake clock that moves only when a test advances it,
 * which makes the limits exact. The classification needs neither store nor clock.
 */
#include <gtest/gtest.h>
#include "core/binaries/binary_update_services.h"
#include "core/storage/preferences_store.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// The store is a file in the test's temporary folder, so each test begins without a recorded check
// or history.
class BinaryUpdateServicesTest : public TempEnvTest {
protected:
    std::shared_ptr<PreferencesStore> prefs = std::make_shared<PreferencesStore>(env.path("prefs.json"));
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

TEST_F(BinaryUpdateServicesTest, CheckIsDueAfterTwoHoursOnTheInjectedClock)
{
    UpdateScheduleService schedule(prefs, clock);
    EXPECT_TRUE(schedule.shouldCheckForUpdate());
    schedule.recordCheckTime();
    EXPECT_EQ(prefs->getString("last_ytdlp_update_check"), clock->now().toString(Qt::ISODateWithMs));
    EXPECT_FALSE(schedule.shouldCheckForUpdate());
    // One minute short of the interval is not due; the next step reaches exactly two hours and is,
    // so the limit itself counts as due.
    clock->advance(1h + 59min);
    EXPECT_FALSE(schedule.shouldCheckForUpdate());
    clock->advance(1min);
    EXPECT_TRUE(schedule.shouldCheckForUpdate());

    prefs->setString("last_ytdlp_update_check", clock->now().addSecs(3600).toString(Qt::ISODate));
    EXPECT_FALSE(schedule.shouldCheckForUpdate());  // a time in the future is not due
    // Text that does not parse as a time is treated like no recorded check, so a damaged value
    // cannot block updates.
    prefs->setString("last_ytdlp_update_check", "yesterday");
    EXPECT_TRUE(schedule.shouldCheckForUpdate());
}

TEST_F(BinaryUpdateServicesTest, HistoryKeepsTheNewestTwentyAndSurvivesDamage)
{
    BinaryUpdateHistoryService history(prefs);
    EXPECT_TRUE(history.getHistory().isEmpty());
    // Twenty records, "0" to "19", fill the history; the failed one is the twenty-first. New
    // records go to the front, so the list then runs "new", "19", down to "1".
    for (int i = 0; i < 20; ++i) {
        clock->advance(1min);
        history.addRecord({QString::number(i), BinaryType::ytDlp, clock->now(), true, "1", "2", std::nullopt, std::nullopt});
    }
    BinaryUpdateRecord failed{"new", BinaryType::ffmpeg, clock->now(), false, "1", std::nullopt,
                              BinaryUpdateErrorCode::httpError, "Request failed for FFmpeg: HTTP 404."};
    history.addRecord(failed);
    const auto records = history.getHistory();
    ASSERT_EQ(records.size(), 20);
    EXPECT_EQ(records.first(), failed);
    EXPECT_EQ(records[1].id, "19");
    EXPECT_EQ(records.last().id, "1");  // "0" dropped
    // The stored entries keep their members in the record's order, absent ones left out.
    const QString stored = *prefs->getString("binary_update_history");
    // Compared as raw text because QJsonObject sorts its keys: parsing the string and writing it
    // again would lose the member order under test.
    EXPECT_TRUE(stored.startsWith(QStringLiteral(
        R"([{"id":"new","binaryType":"ffmpeg","timestamp":")")))
        << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral(
        R"(","success":false,"oldVersion":"1","errorCode":"httpError","errorDetail":"Request failed for FFmpeg: HTTP 404."},{"id":"19",)")))
        << stored.toStdString();

    const QJsonObject json = failed.toJson();
    // The record has eight members, and the absent new version is left out, not written as null.
    EXPECT_EQ(json.keys().size(), 7);
    EXPECT_EQ(json["binaryType"].toString(), "ffmpeg");
    EXPECT_EQ(json["errorCode"].toString(), "httpError");
    EXPECT_FALSE(json.contains("newVersion"));

    // Names this build does not know still decode: the tool falls back to yt-dlp and the error to
    // unknown, so one strange entry does not cost the whole history.
    QJsonObject odd = json;
    odd["binaryType"] = "aria2";
    odd["errorCode"] = "cosmicRays";
    const auto decoded = BinaryUpdateRecord::fromJson(odd);
    EXPECT_EQ(decoded.binaryType, BinaryType::ytDlp);
    EXPECT_EQ(decoded.errorCode, BinaryUpdateErrorCode::unknown);

    // Three depths of damage: no JSON at all, an array whose element is not an object, and an
    // object whose id has the wrong type.
    for (const QString& damaged : {QString("not json"), QString("[1]"), QString(R"([{"id":1}])")}) {
        prefs->setString("binary_update_history", damaged);
        EXPECT_TRUE(history.getHistory().isEmpty()) << damaged.toStdString();
    }
    // The store still holds the last damaged text here. Adding a record starts a new list in its
    // place, hence the size of 1.
    history.addRecord(failed);
    EXPECT_EQ(history.getHistory().size(), 1);
}

TEST(BinaryUpdateErrorCodeTest, ClassifiesFailureTextsByTheFirstMatchingRule)
{
    // Some texts match more than one rule, and the order decides. The first also says "timed out"
    // but counts as offline, and "Backup failed: Permission" is a backup failure, not a missing
    // permission. A bare "timeout" matches no rule.
    const std::pair<const char*, BinaryUpdateErrorCode> cases[] = {
        {"SocketException: connection refused, timed out", BinaryUpdateErrorCode::networkOffline},
        {"Connection timed out", BinaryUpdateErrorCode::networkTimeout},
        {"Request failed for yt-dlp: HTTP 404.", BinaryUpdateErrorCode::httpError},
        {"Request failed for yt-dlp: HTTP 503.", BinaryUpdateErrorCode::httpError},
        {"EACCES while renaming", BinaryUpdateErrorCode::permissionDenied},
        {"write failed: No space left on device", BinaryUpdateErrorCode::diskFull},
        {"Backup failed: Permission", BinaryUpdateErrorCode::backupFailed},
        {"Binary not found in archive: ffmpeg", BinaryUpdateErrorCode::extractionFailed},
        {"Could not load the managed yt-dlp manifest: FormatException: Invalid managed yt-dlp entry",
         BinaryUpdateErrorCode::archiveCorrupt},
        {"timeout", BinaryUpdateErrorCode::unknown},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(BinaryUpdateErrorCodeX::classify(QString::fromUtf8(text)), code) << text;
    EXPECT_EQ(BinaryUpdateErrorCodeX::hintKey(BinaryUpdateErrorCode::diskFull), "binaryUpdate.hintDiskFull");
}

} // namespace

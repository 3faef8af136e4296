// The pending-install marker across a hand-off and the next start, and the paused-work record, on a
// real preferences file.

#include "core/l10n/localization.h"
#include "core/services/notification_center_service.h"
#include "core/storage/preferences_store.h"
#include "core/update/update_install_ack_service.h"

#include "support/await.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// One lifecycle event as the reconciliation handed it to its tracking callback, kept so that a
// test can check the name and properties afterwards.
struct Tracked {
    QString name;
    QVariantMap properties;
};

class UpdateInstallAckTest : public ::testing::Test {
protected:
    // Runs the start-up reconciliation as version `current`, with a flush that answers `flushed`.
    QList<Tracked> reconcile(const QString& current, bool flushed = true)
    {
        // The callback appends to this local by reference, so the task has to be awaited here
        // before the list is returned.
        QList<Tracked> tracked;
        test::awaitTask(UpdateInstallAckService::reconcileOnStartup(
            preferencesFile, current, [flushed]() -> QCoro::Task<bool> { co_return flushed; },
            [&tracked](const QString& name, const QVariantMap& properties) { tracked.append({name, properties}); }));
        return tracked;
    }
    // Looks only at whether a string is stored under the key, so a malformed marker counts as
    // present too.
    bool markerPresent() const
    {
        return preferences.getString(QString::fromLatin1(UpdateInstallAckService::kPendingInstallKey)).has_value();
    }

    QTemporaryDir folder;
    // Declared after folder because its path comes from it; members are destroyed in reverse, so
    // the store goes before the directory is removed.
    std::shared_ptr<PreferencesStore> preferencesFile =
        std::make_shared<PreferencesStore>(folder.filePath(QStringLiteral("preferences.json")));
    PreferencesStore& preferences = *preferencesFile;
};

TEST_F(UpdateInstallAckTest, TheMarkerSettlesByVersion)
{
    struct Case {
        const char* current;
        const char* event;
    };
    // The running version equals the target, is past it, or is still the old one. Reaching or
    // passing 2.0.0 counts as completed; 1.9.9 is below it and counts as not applied. The rounds
    // share one store, so each relies on the previous one having removed its marker.
    for (const Case& c : {Case{"2.0.0", "update_install_completed"}, Case{"2.0.1", "update_install_completed"},
                          Case{"1.9.9", "update_install_not_applied"}}) {
        // The target is padded with blanks on purpose: the event below must carry "2.0.0" without
        // them.
        UpdateInstallAckService::markHandoffStarted(preferences, QStringLiteral("1.9.9"), QStringLiteral("dialog_click"),
                                                    QStringLiteral(" 2.0.0 "));
        ASSERT_TRUE(markerPresent());
        const QList<Tracked> tracked = reconcile(QString::fromLatin1(c.current));
        ASSERT_EQ(tracked.size(), 1) << c.current;
        EXPECT_EQ(tracked[0].name, QString::fromLatin1(c.event)) << c.current;
        EXPECT_EQ(tracked[0].properties.value(QStringLiteral("target_version")), QStringLiteral("2.0.0"));
        EXPECT_EQ(tracked[0].properties.value(QStringLiteral("current_version")), QString::fromLatin1(c.current));
        EXPECT_EQ(tracked[0].properties.value(QStringLiteral("previous_version")), QStringLiteral("1.9.9"));
        EXPECT_EQ(tracked[0].properties.value(QStringLiteral("source")), QStringLiteral("dialog_click"));
        EXPECT_TRUE(tracked[0].properties.contains(QStringLiteral("started_at")));
        EXPECT_FALSE(markerPresent()) << "removed after a successful flush";
        // The marker is gone by now, so a second start has nothing to report.
        EXPECT_TRUE(reconcile(QString::fromLatin1(c.current)).isEmpty()) << "reported once";
    }
}

TEST_F(UpdateInstallAckTest, AnUnflushedReportIsMadeAgainAtTheNextStart)
{
    UpdateInstallAckService::markHandoffStarted(preferences, QStringLiteral("1.0.0"), QStringLiteral("startup_mandatory"),
                                                QStringLiteral("1.0.1"));
    // A flush that answers false still lets the event be tracked once, but the marker stays. The
    // next start therefore reports the same install again: a repeated report is accepted in
    // exchange for not losing one.
    EXPECT_EQ(reconcile(QStringLiteral("1.0.1"), false).size(), 1);
    EXPECT_TRUE(markerPresent());
    EXPECT_EQ(reconcile(QStringLiteral("1.0.1")).size(), 1);
    EXPECT_FALSE(markerPresent());
}

TEST_F(UpdateInstallAckTest, BrokenMarkersAreReportedAsNotApplied)
{
    const QString key = QString::fromLatin1(UpdateInstallAckService::kPendingInstallKey);
    // Two kinds of damage: text that is no JSON object (unparsable, or an array) and an object
    // without a usable target. The number 7 is treated like a missing target because only a string
    // counts as a version.
    for (const auto& [raw, code] : {std::pair{"{not json", "corrupt_pending_marker"}, std::pair{"[1]", "corrupt_pending_marker"},
                                    std::pair{"{\"source\":\"x\"}", "missing_target_version"},
                                    std::pair{"{\"target_version\":7}", "missing_target_version"}}) {
        // Stores the raw text directly, since markHandoffStarted takes a version and has no way to
        // produce these markers.
        preferences.setString(key, QString::fromLatin1(raw));
        const QList<Tracked> tracked = reconcile(QStringLiteral("1.0.0"));
        ASSERT_EQ(tracked.size(), 1) << raw;
        EXPECT_EQ(tracked[0].name, QStringLiteral("update_install_not_applied"));
        EXPECT_EQ(tracked[0].properties.value(QStringLiteral("error_code")), QString::fromLatin1(code)) << raw;
        EXPECT_FALSE(markerPresent());
    }
    // A blank target writes nothing.
    UpdateInstallAckService::markHandoffStarted(preferences, QStringLiteral("1.0.0"), QStringLiteral("x"), QStringLiteral("  "));
    // The last round removed its marker, so absence here shows that the blank target was not
    // written.
    EXPECT_FALSE(markerPresent());
}

// The in-app notice goes with the report of an install that did not take, and names its version;
// a completed install and a marker without a target leave none.
TEST_F(UpdateInstallAckTest, OnlyAnInstallThatDidNotTakeLeavesANotice)
{
    // The title and body are compared as English text below, so the language has to be loaded
    // before a notice is built.
    Localization::instance().load(QStringLiteral("en"));
    struct Case {
        const char* marker;
        const char* current;
        bool notice;
    };
    const QString key = QString::fromLatin1(UpdateInstallAckService::kPendingInstallKey);
    // The first two rows differ only in the running version: 1.9.9 is below the target 2.0.0 and
    // leaves a notice, 2.0.0 has reached it. The last two are also reported as not applied, but
    // there is no version that the notice could name.
    for (const Case& c : {Case{R"({"target_version":"2.0.0"})", "1.9.9", true},
                          Case{R"({"target_version":"2.0.0"})", "2.0.0", false},
                          Case{R"({"source":"x"})", "1.9.9", false}, Case{"{not json", "1.9.9", false}}) {
        SCOPED_TRACE(c.marker);
        // The notification centre gets a file of its own, emptied in each round; otherwise the
        // notice from the first row would still be counted in the later ones.
        auto centreFile = std::make_shared<PreferencesStore>(folder.filePath(QStringLiteral("centre.json")));
        ASSERT_TRUE(centreFile->clear());
        NotificationCenterService centre(centreFile);
        preferences.setString(key, QString::fromLatin1(c.marker));
        // The event goes straight into postNotAppliedNotice, whatever its name, so picking out the
        // events that deserve a notice is that function's job and not the caller's.
        test::awaitTask(UpdateInstallAckService::reconcileOnStartup(
            preferencesFile, QString::fromLatin1(c.current), []() -> QCoro::Task<bool> { co_return true; },
            [&centre](const QString& name, const QVariantMap& properties) {
                UpdateInstallAckService::postNotAppliedNotice(centre, name, properties);
            }));
        ASSERT_EQ(centre.notifications().size(), c.notice ? 1 : 0);
        if (c.notice) {
            const AppNotification& notice = centre.notifications().first();
            EXPECT_EQ(notice.id, QStringLiteral("app-update-not-applied"));
            EXPECT_EQ(notice.type, AppNotificationType::appUpdateNotApplied);
            EXPECT_EQ(notice.title, QStringLiteral("Update not installed"));
            EXPECT_EQ(notice.body, QStringLiteral("Version 2.0.0 could not be installed."));
        }
    }
}

TEST(UpdateVersionCompareTest, ComparesNumericParts)
{
    // Missing parts count as zero, so 1.2 equals 1.2.0.
    EXPECT_EQ(UpdateInstallAckService::compareVersions(QStringLiteral("1.2"), QStringLiteral("1.2.0")), 0);
    // Parts compare as numbers: 10 is above 9, although "1.10.0" sorts before "1.9.9" as text.
    EXPECT_GT(UpdateInstallAckService::compareVersions(QStringLiteral("1.10.0"), QStringLiteral("1.9.9")), 0);
    // A build number after the plus sign counts and puts the version above the same one without
    // it.
    EXPECT_GT(UpdateInstallAckService::compareVersions(QStringLiteral("1.2.3+45"), QStringLiteral("1.2.3")), 0);
    EXPECT_LT(UpdateInstallAckService::compareVersions(QStringLiteral("v1.0"), QStringLiteral("1.0.1")), 0);
    // Empty and purely alphabetic pieces drop out and leading zeros are lost: of "..3-beta.07"
    // only 3 and 7 remain.
    EXPECT_EQ(UpdateInstallAckService::parseVersion(QStringLiteral("..3-beta.07")), (QList<qint64>{3, 7}));
}

TEST(UpdateInstallWorkPauseTest, EncodesSortedAndDecodesOnlyWhatFits)
{
    UpdateInstallWorkPause pause;
    pause.executionIds = {QStringLiteral("b"), QStringLiteral("a")};
    pause.downloadIds = {12, 3};
    // Both fields are sets without a fixed iteration order, so encode sorts them to give the same
    // text for equal records. Download ids sort as numbers, 3 before 12, where text order would
    // put 12 first.
    EXPECT_EQ(pause.encode(), QStringLiteral("{\"download_ids\":[3,12],\"execution_ids\":[\"a\",\"b\"]}"));
    EXPECT_EQ(UpdateInstallWorkPause::decode(pause.encode()), pause);
    // Blank text, JSON that is not an object and broken JSON all decode to no record rather than
    // to an empty one.
    EXPECT_EQ(UpdateInstallWorkPause::decode(QStringLiteral("  ")), std::nullopt);
    EXPECT_EQ(UpdateInstallWorkPause::decode(QStringLiteral("[]")), std::nullopt);
    EXPECT_EQ(UpdateInstallWorkPause::decode(QStringLiteral("{bad")), std::nullopt);
    // Unfit entries are dropped one by one without rejecting the record: the empty string and 4
    // are no execution ids, "6" is text and 7.5 is no whole number. That leaves "x" and 5.
    const auto mixed = UpdateInstallWorkPause::decode(
        QStringLiteral("{\"execution_ids\":[\"x\",\"\",4],\"download_ids\":[5,\"6\",7.5]}"));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->executionIds, QSet<QString>{QStringLiteral("x")});
    EXPECT_EQ(mixed->downloadIds, QSet<qint64>{5});
    // The merge is a union: {3, 12} with {5} gives {3, 5, 12}.
    EXPECT_EQ(pause.merge(mixed).downloadIds, (QSet<qint64>{3, 5, 12}));
    EXPECT_TRUE(UpdateInstallWorkPause{}.isEmpty());
    // The key contains the brand word, so records of different brands do not overwrite each other.
    EXPECT_EQ(UpdateInstallWorkPause::prefsKey(QStringLiteral("tarvo")), QStringLiteral("app_update_install_paused_work_tarvo_v1"));
}

} // namespace

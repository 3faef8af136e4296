#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "features/support/domain/dismissed_failures_notifier.h"
#include "features/support/domain/error_diagnostics.h"
#include "features/support/domain/entities/support_failures.h"
#include "features/support/domain/support_faq.h"
#include "features/support/domain/ticket_values.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0));

DownloadEntity failed(qint64 id, QString platform, QString message, QString title, QDateTime updated = kNow)
{
    DownloadEntity d = DownloadEntity::create(id, QStringLiteral("https://www.youtube.com/watch?v=%1").arg(id),
                                              QStringLiteral("file%1.mp4").arg(id), QStringLiteral("/tmp"), DownloadStatus::failed,
                                              std::move(platform), updated, updated);
    d.errorMessage = message.isEmpty() ? std::nullopt : std::optional<QString>(message);
    if (!title.isNull())
        d.title = title;
    return d;
}

QJsonObject incident(const char* platform, const char* code, QDateTime at, bool healed = false)
{
    return QJsonObject{{QStringLiteral("p"), QLatin1String(platform)},
                       {QStringLiteral("c"), QLatin1String(code)},
                       {QStringLiteral("t"), at.toMSecsSinceEpoch()},
                       {QStringLiteral("h"), healed}};
}

class DiagnosticsTest : public TempEnvTest {
protected:
    ErrorDiagnosticsNotifier notifierWith(const QList<QJsonObject>& incidents, QDateTime now = kNow)
    {
        QJsonArray array;
        for (const QJsonObject& i : incidents)
            array.append(i);
        store->setString(ErrorDiagnosticsNotifier::kIncidentsKey, QString::fromUtf8(QJsonDocument(array).toJson()));
        return ErrorDiagnosticsNotifier(store.get(), [now] { return now; });
    }
    std::shared_ptr<PreferencesStore> store = std::make_shared<PreferencesStore>(env.path("prefs.json"));
};

QList<RecommendedActionType> types(const ErrorDiagnosis& d)
{
    QList<RecommendedActionType> out;
    for (const RecommendedAction& a : d.actions)
        out << a.type;
    return out;
}

} // namespace

TEST_F(DiagnosticsTest, EveryCodeGetsItsActionsTitleAndExplanation)
{
    using T = RecommendedActionType;
    using C = DownloadErrorCode;
    const std::vector<std::pair<C, QStringList>> table{
        {C::networkOffline, {"checkConnection", "autoRetryNetwork"}}, {C::networkTimeout, {"waitAndRetry"}},
        {C::serverError, {"waitAndRetry"}}, {C::connectionRefused, {"waitAndRetry"}},
        {C::sslError, {"checkVpnAntivirus", "retryManualGeneric"}}, {C::videoNotFound, {"retryManualUrl"}},
        {C::geoRestricted, {"useVpnGeo"}}, {C::loginRequired, {"addCookies"}}, {C::membershipRequired, {}},
        {C::ageRestricted, {"addCookies"}}, {C::formatUnavailable, {"tryAltQuality"}},
        {C::rateLimited, {"autoRetryRate", "useVpnRate"}}, {C::circuitBreakerOpen, {"autoRetryRate"}},
        {C::botWall, {"retryManualGeneric"}}, {C::accessDenied, {"reExtract"}}, {C::contentUnavailable, {"retryManualUrl"}},
        {C::ytdlpBinaryMissing, {"repairTools"}}, {C::binaryNotAvailable, {"repairTools"}},
        {C::ffmpegError, {"updateYtdlpFfmpeg", "tryAltQualityFfmpeg"}}, {C::jsRuntimeUnavailable, {"repairTools"}},
        {C::potUnavailable, {"repairTools"}}, {C::browserContextRequired, {}}, {C::cookieDbLocked, {"closeBrowser"}},
        {C::diskFull, {"freeDisk", "changeSavePathDisk"}}, {C::permissionDenied, {"changeSavePathPerm"}},
        {C::pathNotFound, {"changeSavePathPerm"}}, {C::unknown, {"retryManualGeneric", "updateYtdlpUnknown"}},
    };
    ASSERT_EQ(table.size(), 27u);
    ErrorDiagnosticsNotifier notifier(store.get(), [] { return kNow; });
    for (const auto& [code, keys] : table) {
        const ErrorDiagnosis d = notifier.diagnose(failed(1, QStringLiteral("youtube"), name(code) + QStringLiteral(":x"), {}));
        SCOPED_TRACE(name(code).toStdString());
        EXPECT_EQ(d.code, code);
        QStringList descriptions;
        for (const QString& key : keys)
            descriptions << QStringLiteral("diagnostics.action.") + key + QStringLiteral("Desc");
        QStringList got;
        for (const RecommendedAction& a : d.actions)
            got << a.description;
        EXPECT_EQ(got, descriptions);
        EXPECT_EQ(d.title, Localization::instance().tr(DownloadErrorCodeX::hintKey(code)));
        const bool hintExplained = code == C::membershipRequired || code == C::botWall;
        EXPECT_EQ(d.explanation, (hintExplained ? QStringLiteral("errorFeedback.hint.") : QStringLiteral("diagnostics.explanation.")) +
                                     DownloadErrorCodeX::localizationName(code));
    }
    const ErrorDiagnosis offline = notifier.diagnose(failed(1, QStringLiteral("youtube"), QStringLiteral("networkOffline:x"), {}));
    EXPECT_EQ(types(offline), (QList<T>{T::checkNetwork, T::autoRetry}));
    // No stored message, or one that names no code, is diagnosed as unknown.
    EXPECT_EQ(notifier.diagnose(failed(1, QStringLiteral("youtube"), {}, {})).code, C::unknown);
}

TEST_F(DiagnosticsTest, PatternsAreHotOnlyWithThreeIncidentsInTheLastDay)
{
    const auto three = [&](QDateTime last, int healed) {
        return QList<QJsonObject>{incident("youtube", "networkTimeout", last.addSecs(-7200), healed > 0),
                                  incident("youtube", "networkTimeout", last.addSecs(-3600), healed > 1),
                                  incident("youtube", "networkTimeout", last)};
    };
    const DownloadEntity timeout = failed(1, QStringLiteral("youtube"), QStringLiteral("networkTimeout:slow"), {});

    const ErrorDiagnosis hot = notifierWith(three(kNow.addSecs(-23 * 3600), 0)).diagnose(timeout);
    EXPECT_EQ(hot.title, QStringLiteral("diagnostics.titlePatternPrefixerrorFeedback.hint.networkTimeout"));
    EXPECT_EQ(types(hot), (QList<RecommendedActionType>{RecommendedActionType::waitAndRetry, RecommendedActionType::useVpn}));
    EXPECT_EQ(hot.explanation, QStringLiteral("diagnostics.patternSummary"));

    const ErrorDiagnosis cold = notifierWith(three(kNow.addSecs(-25 * 3600), 0)).diagnose(timeout);
    EXPECT_EQ(cold.title, QStringLiteral("errorFeedback.hint.networkTimeout"));
    EXPECT_EQ(types(cold), QList<RecommendedActionType>{RecommendedActionType::waitAndRetry});

    // Hotness follows the clock at each call: the same notifier a day later treats it as cold.
    QDateTime now = kNow;
    QJsonArray array;
    for (const QJsonObject& i : three(kNow.addSecs(-60), 2))
        array.append(i);
    store->setString(ErrorDiagnosticsNotifier::kIncidentsKey, QString::fromUtf8(QJsonDocument(array).toJson()));
    ErrorDiagnosticsNotifier moving(store.get(), [&now] { return now; });
    ASSERT_EQ(moving.state().patterns.size(), 1);
    EXPECT_EQ(moving.state().patterns[0].healedCount, 2);
    EXPECT_EQ(moving.diagnose(timeout).actions.size(), 2);
    now = kNow.addSecs(86400);
    EXPECT_EQ(moving.diagnose(timeout).actions.size(), 1);
}

TEST_F(DiagnosticsTest, PatternSummaryCarriesCountSpanPlatformAndHealedNote)
{
    Localization::instance().load(QStringLiteral("en"));
    const auto list = QList<QJsonObject>{incident("youtube", "serverError", kNow.addSecs(-7200), true),
                                         incident("youtube", "serverError", kNow.addSecs(-3600), true),
                                         incident("youtube", "serverError", kNow.addSecs(-60))};
    const ErrorDiagnosis d = notifierWith(list).diagnose(failed(1, QStringLiteral("youtube"), QStringLiteral("serverError:x"), {}));
    EXPECT_EQ(d.explanation, QStringLiteral("The site’s server reported an error.: 3 failures in 1 hour on youtube (2 recovered)"));
    Localization::instance().unload();
}

TEST_F(DiagnosticsTest, CrossPlatformPatternsAndTheLargestMatchWins)
{
    // Three platforms, one incident each: one cross-platform pattern and none per platform.
    ErrorDiagnosticsNotifier spread = notifierWith({incident("youtube", "rateLimited", kNow), incident("tiktok", "rateLimited", kNow),
                                                    incident("vimeo", "rateLimited", kNow)});
    ASSERT_EQ(spread.state().patterns.size(), 1);
    EXPECT_FALSE(spread.state().patterns[0].platform.has_value());
    EXPECT_EQ(spread.state().patterns[0].count, 3);

    // A per-platform pattern of 3 and a cross-platform one of 4: the count decides.
    const QDateTime old = kNow.addDays(-5);
    ErrorDiagnosticsNotifier both = notifierWith({incident("youtube", "sslError", old), incident("youtube", "sslError", old),
                                                  incident("youtube", "sslError", old), incident("vimeo", "sslError", old)});
    ASSERT_EQ(both.state().patterns.size(), 2);
    EXPECT_EQ(both.state().patterns[0].count, 4);
    // Two incidents make a pattern that is never hot.
    ErrorDiagnosticsNotifier two = notifierWith({incident("youtube", "diskFull", kNow), incident("youtube", "diskFull", kNow)});
    ASSERT_EQ(two.state().patterns.size(), 1);
    EXPECT_FALSE(two.state().patterns[0].isHot(kNow));
}

TEST_F(DiagnosticsTest, AnUnreadableIncidentListGivesNoPatterns)
{
    QJsonObject noTime = incident("youtube", "rateLimited", kNow);
    noTime.remove(QStringLiteral("t"));
    QJsonObject badHealed = incident("youtube", "rateLimited", kNow);
    badHealed.insert(QStringLiteral("h"), QStringLiteral("yes"));
    for (const QString& text : {QStringLiteral("not json"), QStringLiteral("{}"), QStringLiteral("[1]"),
                                QString::fromUtf8(QJsonDocument(QJsonArray{incident("a", "rateLimited", kNow), incident("a", "rateLimited", kNow), noTime}).toJson()),
                                QString::fromUtf8(QJsonDocument(QJsonArray{incident("a", "rateLimited", kNow), badHealed}).toJson())}) {
        store->setString(ErrorDiagnosticsNotifier::kIncidentsKey, text);
        EXPECT_TRUE(ErrorDiagnosticsNotifier(store.get(), [] { return kNow; }).state().patterns.isEmpty()) << text.toStdString();
    }
    // An unknown code name reads as unknown and is no error.
    ErrorDiagnosticsNotifier unknown = notifierWith({incident("a", "noSuchCode", kNow), incident("a", "unknown", kNow)});
    ASSERT_EQ(unknown.state().patterns.size(), 1);
    EXPECT_EQ(unknown.state().patterns[0].code, DownloadErrorCode::unknown);
}

TEST(ErrorPatternSpan, MinutesHoursAndDays)
{
    const std::vector<std::pair<qint64, QString>> table{{59 * 60, "diagnostics.timeSpanMinutes"},
                                                        {60 * 60, "diagnostics.timeSpanHours"},
                                                        {23 * 3600 + 59 * 60, "diagnostics.timeSpanHours"},
                                                        {24 * 3600, "diagnostics.timeSpanDays"}};
    Localization::instance().load(QStringLiteral("en"));
    const QStringList expected{QStringLiteral("59 minutes"), QStringLiteral("1 hour"), QStringLiteral("23 hours"), QStringLiteral("1 day")};
    for (size_t i = 0; i < table.size(); ++i) {
        ErrorPattern pattern;
        pattern.firstSeen = kNow;
        pattern.lastSeen = kNow.addSecs(table[i].first);
        EXPECT_EQ(pattern.timeSpan(), expected[int(i)]);
    }
    Localization::instance().unload();
}

TEST(FailureGroups, GroupByPlatformCodeAndTrimmedTitleNewestFirst)
{
    const QList<DownloadEntity> downloads{
        failed(1, QStringLiteral("youtube"), QStringLiteral("loginRequired:a"), QStringLiteral("My Video"), kNow.addSecs(-30)),
        failed(2, QStringLiteral("youtube"), QStringLiteral("loginRequired:b"), QStringLiteral(" my video "), kNow),
        failed(3, QStringLiteral("youtube"), QStringLiteral("diskFull:c"), QStringLiteral("My Video"), kNow.addSecs(-10)),
        failed(4, QStringLiteral("youtube"), QStringLiteral("diskFull:c"), QString(), kNow.addSecs(-20)),
        failed(5, QStringLiteral("tiktok"), QStringLiteral("plain words"), QString(), kNow.addSecs(-40)),
    };
    QList<DownloadEntity> withDone = downloads;
    DownloadEntity done = failed(6, QStringLiteral("youtube"), QString(), QStringLiteral("x"));
    done.status = DownloadStatus::completed;
    withDone << done;
    const QList<FailureGroup> groups = groupRecentFailures(withDone, {});
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0].ids(), (QList<qint64>{2, 1}));
    EXPECT_EQ(groups[0].latest().id, 2);
    EXPECT_EQ(groups[1].ids(), QList<qint64>{3});
    EXPECT_EQ(groups[2].ids(), QList<qint64>{4}); // grouped by its file name
    EXPECT_EQ(groups[3].ids(), QList<qint64>{5});
    // Dismissed ids leave their groups.
    EXPECT_EQ(groupRecentFailures(withDone, {2, 1, 5}).size(), 2);
}

TEST(FailureGroups, ReportTakesTheEightNewestFailuresDismissedIncluded)
{
    QList<DownloadEntity> downloads;
    for (int i = 0; i < 20; ++i)
        downloads << failed(i + 1, QStringLiteral("youtube"), QStringLiteral("unknown:x"), {}, kNow.addSecs(i));
    const QList<DownloadEntity> report = failuresForReport(downloads);
    ASSERT_EQ(report.size(), 8);
    EXPECT_EQ(report.front().id, 20);
    EXPECT_EQ(report.back().id, 13);
}

TEST_F(DiagnosticsTest, DismissedSetSurvivesARestartAndRestoreRemovesTheKey)
{
    store->setStringList(DismissedFailuresNotifier::kKey, {QStringLiteral("12"), QStringLiteral("x"), QStringLiteral("7")});
    DismissedFailuresNotifier first(store);
    EXPECT_EQ(first.state(), (QList<qint64>{12, 7}));
    EXPECT_TRUE(first.dismiss({3, 12, 4}));
    EXPECT_EQ(first.state(), (QList<qint64>{12, 7, 3, 4}));

    auto reopened = std::make_shared<PreferencesStore>(env.path("prefs.json"));
    DismissedFailuresNotifier second(reopened);
    EXPECT_EQ(second.state(), (QList<qint64>{12, 7, 3, 4}));
    EXPECT_TRUE(second.restoreAll());
    EXPECT_TRUE(second.state().isEmpty());
    EXPECT_FALSE(PreferencesStore(env.path("prefs.json")).containsKey(DismissedFailuresNotifier::kKey));
}

TEST(SupportReportText, FailureLinesAreOneLineCutAt240AndWithoutCredentials)
{
    const QString exactly240(240, QLatin1Char('a'));
    const QString over240(241, QLatin1Char('b'));
    const std::vector<std::pair<QString, QString>> table{
        {{}, "youtube · unknown"},
        {"plain words", "youtube · unknown · plain words"},
        {"diskFull:  no\tspace \n left ", "youtube · diskFull · no space left"},
        {"unknown:" + exactly240, "youtube · unknown · " + exactly240},
        {"unknown:" + over240, "youtube · unknown · " + over240.left(240) + QChar(0x2026)},
        {"unknown:GET https://x.test/v?token=SECRET&v=abc123 failed", "youtube · unknown · GET https://x.test/v?token=[REDACTED]&v=abc123 failed"},
        {"unknown:Cookie: SID=abc; HSID=def\nwhile writing /home/alice/Videos/x.mp4",
         "youtube · unknown · Cookie: [REDACTED] while writing /home/alice/Videos/x.mp4"},
        {"unknown:Authorization: Bearer xyz", "youtube · unknown · Authorization: [REDACTED]"},
    };
    for (const auto& [message, line] : table)
        EXPECT_EQ(SupportReport::describeFailure(failed(1, QStringLiteral("youtube"), message, {})), line) << message.toStdString();
    EXPECT_EQ(redactedFailingUrl(QStringLiteral("https://bob:pw@www.youtube.com/watch?v=abc&access_token=SECRET")),
              QStringLiteral("https://www.youtube.com/watch?v=abc&access_token=[REDACTED]"));
}

TEST(SupportReportText, PlainTextMatchesTheFixtureByteForByte)
{
    const QList<DownloadEntity> failures{failed(2, QStringLiteral("youtube"), QStringLiteral("loginRequired:Sign in to confirm"), {}),
                                         failed(1, QStringLiteral("tiktok"), {}, {})};
    SupportReport report = SupportReport::build(4, QStringLiteral("ytdlpOnly"), failures, QStringLiteral("pt_BR"), true,
                                                {{QStringLiteral("yt-dlp"), QStringLiteral("2025.01.01")},
                                                 {QStringLiteral("ffmpeg"), QStringLiteral("MISSING")},
                                                 {QStringLiteral("deno"), QStringLiteral("checking")}});
    report.appVersion = QStringLiteral("1.2.3");
    report.osVersion = QStringLiteral("linux Debian GNU/Linux 12 (bookworm)");
    QFile fixture(fixturesDir() + QStringLiteral("/support/report.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray expected = fixture.readAll();
    EXPECT_EQ(report.toPlainText().toUtf8(), expected);
    report.recentFailures.clear();
    EXPECT_TRUE(report.toPlainText().endsWith(QStringLiteral("deno      checking")));
    EXPECT_TRUE(supportOsVersion().startsWith(QStringLiteral("linux ")));
}

TEST(SupportFaq, SixtyEntriesTheFilterAndTheSearch)
{
    Localization::instance().load(QStringLiteral("en"));
    EXPECT_EQ(supportFaqEntries().size(), 60);
    QList<int> counts;
    for (FaqCategory c : kFaqCategories)
        counts << faqCategoryCount(c);
    EXPECT_EQ(counts, (QList<int>{5, 13, 7, 4, 5, 5, 5, 5, 3, 8}));
    EXPECT_EQ(faqVisibleEntries({}, FaqCategory::downloadProblems).size(), 13);
    EXPECT_EQ(faqVisibleEntries({}, std::nullopt).size(), 60);
    // A blank query does not search; the category stays.
    EXPECT_FALSE(faqIsSearching(QStringLiteral("   ")));
    EXPECT_EQ(faqVisibleEntries(QStringLiteral("   "), FaqCategory::network).size(), 3);
    // A search spans every category, on the translated text with the brand's name in place.
    const QList<FaqEntry> compress = faqVisibleEntries(QStringLiteral("  COMPRESSION "), FaqCategory::downloadProblems);
    ASSERT_EQ(compress.size(), 1);
    EXPECT_EQ(compress[0].id, QStringLiteral("compressVideo"));
    const QList<FaqEntry> branded = faqVisibleEntries(QStringLiteral("tarvo installs"), std::nullopt);
    EXPECT_FALSE(branded.isEmpty());
    for (const FaqEntry& entry : supportFaqEntries())
        EXPECT_FALSE(entry.answer().contains(QStringLiteral("{app}"))) << entry.id.toStdString();
    EXPECT_TRUE(faqVisibleEntries(QStringLiteral("zzqx"), std::nullopt).isEmpty());
    Localization::instance().unload();
}

TEST(TicketValues, RelativeTimesCategoriesAndStatuses)
{
    const QDateTime now = QDateTime(QDate(2025, 3, 16), QTime(12, 0), Qt::UTC);
    const std::vector<std::pair<qint64, QString>> table{
        {59 * 60 + 59, "59m ago"}, {20, "0m ago"}, {3600, "1h ago"}, {23 * 3600 + 59 * 60, "23h ago"}, {24 * 3600, "1d ago"},
        {6 * 86400 + 23 * 3600, "6d ago"}, {7 * 86400, "3/9/2025"}, {-600, "0m ago"}};
    for (const auto& [ago, text] : table)
        EXPECT_EQ(formatTicketRelativeTime(now.addSecs(-ago).toString(Qt::ISODate), now), text) << ago;
    EXPECT_EQ(formatTicketRelativeTime(QString(), now), QString());
    EXPECT_EQ(formatTicketRelativeTime(QStringLiteral("yesterday"), now), QStringLiteral("yesterday"));

    EXPECT_EQ(formatTicketCategory(QStringLiteral("feature_request")), QStringLiteral("Feature Request"));
    EXPECT_EQ(formatTicketCategory(QStringLiteral("technical")), QStringLiteral("Technical"));
    EXPECT_EQ(formatTicketCategory(QString()), QString());

    EXPECT_EQ(ticketStatusColor(QStringLiteral("open"), 0xFF112233), 0xFF112233u);
    EXPECT_EQ(ticketStatusColor(QStringLiteral("on_hold"), 0xFF112233), 0xFF64748Bu);
    EXPECT_EQ(ticketStatusListLabel(QStringLiteral("on_hold")), QStringLiteral("on hold"));
    EXPECT_EQ(ticketStatusHeaderLabel(QStringLiteral("in_progress")), QStringLiteral("In Progress"));
    EXPECT_EQ(ticketStatusHeaderLabel(QStringLiteral("Open")), QStringLiteral("Open")); // exact match only: shown as is
    EXPECT_EQ(ticketStatusColor(QStringLiteral("Open"), 0xFF112233), 0xFF64748Bu);
}

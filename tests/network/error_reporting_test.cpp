/*
 * The tests follow an error from the reporter through the backend service to the fake backend's
 * /crashes path and check what is scrubbed, added, held back or dropped on the way. The fixture
 * registers the device first, so that crash reports can carry an API key, and ties the reporter to
 * the telemetry switch through a policy listener. Errors enter directly, through the instrumented
 * wrappers, through reportUnhandledErrors or through the smart queue check. The tests at the end
 * need no backend: they check repeat suppression, severity rules and the telemetry switch on their
 * own. Metadata arrives as JSON inside a string, so those checks parse it a second time.
 */
#include "network_test_support.h"

#include "core/errors/unhandled_errors.h"
#include "core/logging/app_logger.h"
#include "core/services/backend_startup.h"
#include "core/services/device_auth_service.h"
#include "core/utils/pii_scrubber.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"
#include "core/storage/preferences_store.h"
#include "support/temp_environment.h"
#include "support/fake_clock.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The policy is created with the fixture and switched on, whereas the service and reporter that
// depend on it are built in SetUp.
class ErrorReportingTest : public TempEnvTest {
protected:
    // The order matters: the device is registered before the service is used, and the reporter
    // must exist before a policy change calls the listener that dereferences it. The client gets
    // no reporter of its own, so only the reporter under test is involved.
    void SetUp() override
    {
        // The repeat memory is reset through a static call because it outlives a single test.
        // Without this, an error already seen in one test could be held back in another.
        CrashDeduper::reset();
        credentials = std::make_shared<InMemorySecureCredentialStore>();
        auto client = std::make_shared<BackendClient>(credentials, nullptr, nullptr, fakeConfig(backend), testRegistrationSources());
        registerForTest(client, credentials, backend);
        backendService = std::make_shared<BackendService>(client, policy);
        // The callback reads logLines when the reporter asks for the log, so a test may set the
        // text after SetUp. It ignores its argument and hands over the text whole.
        reporter = std::make_shared<NoOpErrorReporter>([this](int) { return logLines; });
        policy->addListener([this](bool enabled) { reporter->setEnabled(enabled); });
        reporter->setBackendService(backendService);
    }

    // The index counts from 0, so index 1 waits until two crashes have arrived. EXPECT is used
    // because ASSERT cannot appear in a function that returns a value. After a timeout,
    // value(index) yields a default element instead of reading past the end of the list.
    QJsonObject waitForCrash(int index = 0)
    {
        EXPECT_TRUE(eventually([&] { return backend.countTo(QStringLiteral("/crashes")) > index; }));
        return backend.requestsTo(QStringLiteral("/crashes")).value(index).json();
    }

    FakeBackend backend;
    std::shared_ptr<InMemorySecureCredentialStore> credentials;
    std::shared_ptr<TelemetryPolicy> policy = std::make_shared<TelemetryPolicy>(true);
    std::shared_ptr<BackendService> backendService;
    std::shared_ptr<NoOpErrorReporter> reporter;
    QString logLines;
};

} // namespace

TEST_F(ErrorReportingTest, CrashReportCarriesScrubbedTextBreadcrumbsAndLog)
{
    logLines = QStringLiteral("[Backend] failed for bob@example.com\nplain line");
    // Crumbs 0 to 30 make 31 entries and only 30 are kept, so crumb 0 is pushed out and crumb 1
    // becomes the oldest.
    for (int i = 0; i < 31; ++i)
        reporter->addBreadcrumb(QStringLiteral("crumb %1").arg(i), QVariantMap{{QStringLiteral("password"), QStringLiteral("x")}});
    ASSERT_EQ(reporter->breadcrumbs().size(), 30u);
    // The empty trace is replaced by a fixed text in the report. The third argument ends up as the
    // metadata's context.
    awaitTask(reporter->captureException(
        std::make_shared<Exception>(QStringLiteral("database is locked at /home/bob/Videos/tarvo.db")), QString(),
        QStringLiteral("zone")));
    const QJsonObject body = waitForCrash();
    EXPECT_EQ(body.value(QStringLiteral("severity")).toString(), QStringLiteral("critical"));
    EXPECT_EQ(body.value(QStringLiteral("error_message")).toString(), QStringLiteral("Exception: database is locked at [PATH_REDACTED]"));
    EXPECT_EQ(body.value(QStringLiteral("stack_trace")).toString(), QStringLiteral("No stack trace"));
    EXPECT_EQ(body.value(QStringLiteral("diagnostic_log")).toString(), QStringLiteral("[Backend] failed for [EMAIL_REDACTED]\nplain line"));
    const QJsonObject metadata = QJsonDocument::fromJson(body.value(QStringLiteral("metadata")).toString().toUtf8()).object();
    const QJsonArray crumbs = metadata.value(QStringLiteral("breadcrumbs")).toArray();
    ASSERT_EQ(crumbs.size(), 30);
    EXPECT_EQ(crumbs[0].toObject().value(QStringLiteral("message")).toString(), QStringLiteral("crumb 1"));
    // The value "x" reveals nothing by itself, so it is the key "password" that causes the
    // redaction.
    EXPECT_EQ(crumbs[0].toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("password")).toString(),
              QStringLiteral("[REDACTED]"));
    EXPECT_EQ(metadata.value(QStringLiteral("context")).toString(), QStringLiteral("zone"));
    EXPECT_FALSE(metadata.contains(QStringLiteral("scope")));
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/crashes"))[0].hasHeader("X-API-Key"));
}

TEST_F(ErrorReportingTest, PlainCaptureWithoutExtrasHasNoMetadataOrLog)
{
    // No breadcrumbs, no context and an empty log: the report leaves these fields out instead of
    // sending them empty.
    awaitTask(reporter->captureException(std::make_shared<Exception>(QStringLiteral("widget has been disposed")),
                                         QStringLiteral("#0 frame\n#1 frame")));
    const QJsonObject body = waitForCrash();
    EXPECT_FALSE(body.contains(QStringLiteral("metadata")));
    EXPECT_FALSE(body.contains(QStringLiteral("diagnostic_log")));
    EXPECT_EQ(body.value(QStringLiteral("severity")).toString(), QStringLiteral("high"));
    EXPECT_EQ(body.value(QStringLiteral("stack_trace")).toString(), QStringLiteral("#0 frame\n#1 frame"));
}

TEST_F(ErrorReportingTest, TelemetryOffSendsNoCrashAndDropsBreadcrumbs)
{
    reporter->addBreadcrumb(QStringLiteral("before"));
    policy->setOptionalTelemetryEnabled(false);
    // Switching off also discards what was collected earlier. The result is visible at once,
    // because the listener runs inside the setter.
    EXPECT_TRUE(reporter->breadcrumbs().empty());
    reporter->addBreadcrumb(QStringLiteral("after"));
    EXPECT_TRUE(reporter->breadcrumbs().empty());
    awaitTask(reporter->captureException(std::make_shared<Exception>(QStringLiteral("boom"))));
    // Even a reporter left enabled is refused by the backend service while the switch is off.
    auto stubborn = std::make_shared<NoOpErrorReporter>([](int) { return QString(); });
    // This reporter was never tied to the policy, so the switch does not reach it. What it shares
    // with the other one is the backend service, which holds the policy.
    stubborn->setBackendService(backendService);
    // The message differs from the one above, so repeat suppression cannot be the reason why
    // nothing is sent.
    awaitTask(stubborn->captureException(std::make_shared<Exception>(QStringLiteral("boom 2"))));
    QTest::qWait(200);
    EXPECT_EQ(backend.countTo(QStringLiteral("/crashes")), 0);
}

TEST_F(ErrorReportingTest, InstrumentedFailureIsReportedWithScrubbedScope)
{
    // At 151 characters this value is put among the extras, while the short brand value stays a
    // tag.
    const QString longText(151, QLatin1Char('x'));
    const QVariantMap attributes{{QStringLiteral("brand"), QStringLiteral("mail bob@example.com")},
                                 {QStringLiteral("detail"), longText}};
    std::function<QCoro::Task<int>()> body = []() -> QCoro::Task<int> {
        // The co_return after the throw is never reached, but it is what makes the lambda a
        // coroutine. The exception is therefore kept in the task and surfaces when the task is
        // awaited, not when the lambda is called.
        throw Exception(QStringLiteral("backend init failed"));
        co_return 0;
    };
    ErrorHandler<int> onError = [](const Exception&, const QString&) { return -1; };
    // The handler turns the failure into -1 for the caller, and the error is still reported.
    EXPECT_EQ(awaitTask(instrumentedAsync<int>(QStringLiteral("startup.backend_init"), body, attributes, onError, reporter)), -1);
    const QJsonObject crash = waitForCrash();
    const QJsonObject scope = QJsonDocument::fromJson(crash.value(QStringLiteral("metadata")).toString().toUtf8())
                                  .object()
                                  .value(QStringLiteral("scope"))
                                  .toObject();
    EXPECT_EQ(scope.value(QStringLiteral("op")).toString(), QStringLiteral("startup.backend_init"));
    EXPECT_EQ(scope.value(QStringLiteral("brand")).toString(), QStringLiteral("mail [EMAIL_REDACTED]"));

    // In the report op and brand stand side by side in one scope object, so the split into tags
    // and extras is checked on ReportScope itself.
    const ReportScope split = ReportScope::forOperation(QStringLiteral("op"), attributes);
    EXPECT_TRUE(split.tags.contains(QStringLiteral("brand")));
    EXPECT_TRUE(split.extras.contains(QStringLiteral("detail")));
    EXPECT_FALSE(split.tags.contains(QStringLiteral("detail")));
}

TEST_F(ErrorReportingTest, AnErrorEscapingWorkLeftRunningIsReportedAsUnhandled)
{
    const auto failing = []() -> QCoro::Task<void> {
        throw Exception(QStringLiteral("library recovery failed"));
        co_return;
    };
    // Counts how often the reporter is asked for. It is passed as a callback, so it is looked up
    // only when there is an error to report.
    int asked = 0;
    awaitTask(reportUnhandledErrors(failing(), [&]() -> std::shared_ptr<ErrorReporter> {
        ++asked;
        return reporter;
    }));
    EXPECT_EQ(asked, 1);
    const QJsonObject crash = waitForCrash();
    EXPECT_EQ(crash.value(QStringLiteral("error_message")).toString(), QStringLiteral("Exception: library recovery failed"));
    const QJsonObject metadata = QJsonDocument::fromJson(crash.value(QStringLiteral("metadata")).toString().toUtf8()).object();
    // Here the context sits inside the scope, unlike the plain capture with a context, where it is
    // a field of the metadata itself.
    EXPECT_EQ(metadata.value(QStringLiteral("scope")).toObject().value(QStringLiteral("context")).toString(),
              QStringLiteral("dispatcher.onError"));

    // Work that ends well reports nothing and never asks for the reporter.
    const auto fine = []() -> QCoro::Task<void> { co_return; };
    awaitTask(reportUnhandledErrors(fine(), [&]() -> std::shared_ptr<ErrorReporter> {
        ++asked;
        return reporter;
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(backend.countTo(QStringLiteral("/crashes")), 1);
}

// The smart queue's check runs as its instrumented operation: a failure counts as no boost and is
// reported once with the operation and the platform, a repeat of it is not sent again.
TEST_F(ErrorReportingTest, AFailedSmartQueueCheckIsReportedOnceWithItsOperationAndPlatform)
{
    // A check that succeeds passes its own result through and leaves no report, so the first crash
    // seen below belongs to the failing calls.
    EXPECT_TRUE(DownloadsNotifier::smartQueueCheck(QStringLiteral("youtube"), [] { return true; }, reporter));
    const std::function<bool()> failing = []() -> bool { throw Exception(QStringLiteral("frequency unreadable")); };
    EXPECT_FALSE(DownloadsNotifier::smartQueueCheck(QStringLiteral("youtube"), failing, reporter));
    // The second call fails in the same way shortly after the first. The caller still gets false,
    // because suppression affects the report and not the result.
    EXPECT_FALSE(DownloadsNotifier::smartQueueCheck(QStringLiteral("youtube"), failing, reporter));
    const QJsonObject crash = waitForCrash();
    EXPECT_EQ(crash.value(QStringLiteral("error_message")).toString(), QStringLiteral("Exception: frequency unreadable"));
    const QJsonObject scope = QJsonDocument::fromJson(crash.value(QStringLiteral("metadata")).toString().toUtf8())
                                  .object()
                                  .value(QStringLiteral("scope"))
                                  .toObject();
    EXPECT_EQ(scope.value(QStringLiteral("op")).toString(), QStringLiteral("downloads.smart_queue_priority"));
    EXPECT_EQ(scope.value(QStringLiteral("platform")).toString(), QStringLiteral("youtube"));
    // A different failure after it arrives as the second report: the repeat was not sent.
    awaitTask(reporter->captureException(std::make_shared<Exception>(QStringLiteral("another"))));
    // Had the repeat been sent, it would stand at index 1 in place of this error.
    const QJsonObject next = waitForCrash(1);
    EXPECT_EQ(next.value(QStringLiteral("error_message")).toString(), QStringLiteral("Exception: another"));
    EXPECT_EQ(backend.countTo(QStringLiteral("/crashes")), 2);
}

TEST_F(ErrorReportingTest, FailingErrorHandlerReportsBothAndRethrowsTheFirst)
{
    // The two errors need different messages, or the second report would count as a repeat of the
    // first.
    std::function<int()> body = []() -> int { throw Exception(QStringLiteral("first")); };
    ErrorHandler<int> onError = [](const Exception&, const QString&) -> int { throw Exception(QStringLiteral("second")); };
    try {
        instrumentedSync<int>(QStringLiteral("downloads.smart_queue_priority"), body, {}, onError, reporter);
        FAIL() << "expected a throw";
    } catch (const Exception& e) {
        // The caller sees the error of the work itself. The handler's own error reaches it in no
        // form and shows up only as the second crash report.
        EXPECT_EQ(e.message(), QStringLiteral("first"));
    }
    ASSERT_TRUE(eventually([&] { return backend.countTo(QStringLiteral("/crashes")) == 2; }));
}

TEST(CrashDeduper, OncePerFiveMinutesAndAtMost32Remembered)
{
    test::FakeClock clock;
    // The time source is injected, so five minutes can pass without waiting.
    CrashDeduper deduper(clock.timeSource());
    const Exception error(QStringLiteral("same"));
    const QString trace = QStringLiteral("a\n\nb\nc\nd-differs");
    EXPECT_TRUE(deduper.shouldReport(error, trace));
    // This counts as the same error although the traces differ: the blank line is skipped, and a,
    // b and c match. The fourth line, "d-differs" against "other", plays no part.
    EXPECT_FALSE(deduper.shouldReport(error, QStringLiteral("a\nb\nc\nother")));
    // 301 seconds is just past the five minutes, so the same error may be reported again.
    clock.advance(std::chrono::seconds(301));
    EXPECT_TRUE(deduper.shouldReport(error, trace));

    // A separate deduper starts empty. The errors e0 to e32 are 33 in number, so storing e32
    // pushes out e0, the oldest of the 32 remembered.
    CrashDeduper many(clock.timeSource());
    for (int i = 0; i < 33; ++i)
        EXPECT_TRUE(many.shouldReport(Exception(QStringLiteral("e%1").arg(i))));
    EXPECT_TRUE(many.shouldReport(Exception(QStringLiteral("e0")))); // evicted by the 33rd
    // The clock has not moved since e32 was stored, so it is still held back. This shows that e0
    // passed because it was evicted and not because its time ran out.
    EXPECT_FALSE(many.shouldReport(Exception(QStringLiteral("e32"))));
}

TEST(CrashSeverity, FirstMatchingRuleDecides)
{
    // Each row holds message, trace and expected severity. The third row matches both a critical
    // and a low rule, and critical wins. The "odd failure" row is high only because of its trace,
    // and the last row matches nothing and falls back to medium.
    const std::vector<std::tuple<QString, QString, QString>> rows = {
        {QStringLiteral("SqliteException: disk I/O"), {}, QStringLiteral("critical")},
        {QStringLiteral("database is locked"), {}, QStringLiteral("critical")},
        {QStringLiteral("out of memory; deprecated call"), {}, QStringLiteral("critical")},
        {QStringLiteral("object has been disposed"), {}, QStringLiteral("high")},
        {QStringLiteral("No host specified in URI"), {}, QStringLiteral("high")},
        {QStringLiteral("odd failure"), QStringLiteral("#3 app/bridge/native_bridge.cpp:40"), QStringLiteral("high")},
        {QStringLiteral("row overflowed by 3 pixels"), {}, QStringLiteral("low")},
        {QStringLiteral("uses a deprecated API"), {}, QStringLiteral("low")},
        {QStringLiteral("something else"), {}, QStringLiteral("medium")},
    };
    for (const auto& [message, trace, severity] : rows)
        EXPECT_EQ(classifyCrashSeverity(message, trace), severity) << message.toStdString();
}

TEST(TelemetryPolicySwitch, ListenersAndStoredOptIn)
{
    TempEnvironment env;
    PreferencesStore preferences(env.path("prefs.json"));
    // Nothing is stored yet, so a missing setting counts as enabled.
    EXPECT_TRUE(TelemetryService::isEnabledIn(preferences)); // a fresh installation
    preferences.setString(QStringLiteral("telemetry_install_id"), QStringLiteral("x"));
    TelemetryService::clearLegacyPingState(preferences);
    EXPECT_FALSE(preferences.containsKey(QStringLiteral("telemetry_install_id")));
    TelemetryService::setEnabled(preferences, false);
    EXPECT_FALSE(TelemetryService::isEnabledIn(preferences));

    TelemetryPolicy policy(true);
    QList<bool> seen;
    // The id is declared before the first listener because that listener captures it by reference.
    // It gets its real value below, before the first call to any listener.
    TelemetryPolicy::ListenerId second = 0;
    policy.addListener([&](bool v) {
        seen << v;
        policy.removeListener(second); // a listener may change the set while being called
    });
    // The second listener records the inverted value, so its entries can be told apart from those
    // of the first.
    second = policy.addListener([&](bool v) { seen << !v; });
    policy.setOptionalTelemetryEnabled(true); // unchanged: nobody is called
    EXPECT_TRUE(seen.isEmpty());
    policy.setOptionalTelemetryEnabled(false);
    // The first listener adds false and removes the second, which is still called in this round
    // and adds true. A removal made during a round takes effect from the next one.
    EXPECT_EQ(seen, (QList<bool>{false, true}));
    policy.setOptionalTelemetryEnabled(true);
    // Only the first listener is left, so a single true is added. A surviving second listener
    // would have added a false after it. Removing an id that is already gone does no harm.
    EXPECT_EQ(seen, (QList<bool>{false, true, true}));
}

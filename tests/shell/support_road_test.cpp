// The support screen as the program composes it: the shell over the queue on a real database file
// in a temporary home, the maker's backend faked on 127.0.0.1, reached from the rail's Support
// item. Failed downloads whose messages hold a path, a token and a cookie show as groups; the row
// menu's "Report error" opens the mail with none of the credentials; a ticket created from the
// screen reaches the backend with today's log scrubbed. The test runs itself again in an X display
// and session bus of its own; each brand's screen is grabbed in light and dark.
#include "core/auth/data/cookie_snapshot_providers.h"
#include "core/binaries/binary_providers.h"
#include "core/logging/app_logger.h"
#include "core/l10n/localization.h"
#include "core/network/backend_client.h"
#include "core/network/telemetry_policy.h"
#include "core/services/backend_providers.h"
#include "core/storage/secure_credential_store.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/support/presentation/contact_support_dialog.h"
#include "features/support/presentation/create_ticket_dialog.h"
#include "features/support/presentation/recent_problems.h"
#include "features/support/presentation/support_screen.h"
#include "queue/queue_program_fixture.h"
#include "shell/app_scaffold.h"
#include "shell/left_nav_rail.h"
#include "shell/subsystem_slots.h"
#include "features/support/presentation/providers/support_host.h"
#include "features/support/presentation/providers/support_providers.h"
#include "shell/support_composition.h"
#include "support/fake_backend.h"
#include "support/inner_session.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The test body runs in a second process with its own display, so this fixture lives in two
// states. Outside the inner session SetUp builds nothing, and the queue, the overrides and the
// failures do not exist. A test must therefore call runInside() first and return when it yields
// true; only the inner run may touch the members.
class SupportRoad : public ComposedQueueTest {
protected:
    // SetUp's availability check and runInside() both take their session from here, so what is
    // probed is what gets started. The xcb platform makes Qt use a real X server, which the window
    // activation, the clipboard and the grabs then go through.
    static InnerSession session()
    {
        InnerSession s;
        s.ownNetwork = false;
        s.environment = {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}};
        return s;
    }
    bool runInside() { return runCurrentTestInside(session()); }

    void SetUp() override
    {
        // The outer process either skips, with the reason the session cannot start, or leaves with
        // an almost empty fixture. GoogleTest calls TearDown on both paths, so TearDown must cope
        // with a fixture that was never filled.
        if (!insideInnerSession()) {
            const QString unavailable = innerSessionUnavailable(session());
            if (!unavailable.isEmpty())
                GTEST_SKIP() << unavailable.toStdString();
            return;
        }
        Localization::instance().load(QStringLiteral("en"));
        // The client speaks to the fake backend through backendConfig() and keeps its credentials
        // in memory, so a run neither reads nor leaves any in the desktop's own store.
        auto client = std::make_shared<BackendClient>(std::make_shared<InMemorySecureCredentialStore>(), nullptr, nullptr,
                                                      backendConfig(), registration());
        container.overrideWithValue(backendServiceProvider, std::make_shared<BackendService>(client, std::make_shared<TelemetryPolicy>()));
        // The in-app browser's cookie store is not part of this road: nobody is signed in.
        container.overrideWith(allPlatformCookiesProvider, [](ProviderRef&) {
            return std::make_shared<AsyncValue<QList<PlatformCookie>>>([]() -> QCoro::Task<QList<PlatformCookie>> { co_return {}; });
        });
        SettingsNotifier& settings = container.read(settingsProvider);
        // Settings load asynchronously. A timeout here is a fatal failure, which ends SetUp and
        // keeps GoogleTest from running the test body.
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings.isInitialized(); }, 10000));
        // The failures are written before the queue starts, so they are already in the database
        // when startup recovery runs. Their order matters, since the test picks failures[1], the
        // token clip. Each message has the form "code:detail", and the code becomes the reason in
        // the mail's subject.
        recordFailure(QStringLiteral("https://www.youtube.com/watch?v=dQw4"), QStringLiteral("Lost clip"),
                      QStringLiteral("unknown:could not write /home/alice/Videos/x.mp4"));
        recordFailure(QStringLiteral("https://www.youtube.com/watch?v=k3y"), QStringLiteral("Token clip"),
                      QStringLiteral("networkTimeout:GET https://r.example/v?token=SECRET&v=k3y timed out"));
        recordFailure(QStringLiteral("https://vimeo.com/77"), QStringLiteral("Cookie clip"),
                      QStringLiteral("accessDenied:403 sent with Cookie: SID=abc"));
        queue = std::make_unique<DownloadQueueStartup>(container);
        queue->start();
        // The support screen is bound only after recovery has finished, so the test does not race
        // with the queue still sorting out stored downloads.
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue->holder()->pending().startupRecoveryDone; }, 60000));
        bindSupport(container);
    }
    void TearDown() override
    {
        // The launcher, the installed theme and the brand override are process-wide, not owned by
        // the container. The test's launcher also holds a reference to a local list that is gone
        // by now, so it must not stay installed.
        ContactSupportDialog::setUrlLauncher(nullptr);
        AppTheme::resetInstalled();
        setThemeBrandOverride(std::nullopt);
        ComposedQueueTest::TearDown();
    }

    // Stores a download straight through the repository in the failed state, without running
    // anything. The stored entity is kept because the report action needs it as the database
    // returned it.
    void recordFailure(const QString& url, const QString& title, const QString& message)
    {
        CreateDownloadRequest r;
        r.url = url;
        r.title = title;
        r.filename = title + QStringLiteral(".mp4");
        r.savePath = env.path(QStringLiteral("save"));
        r.platform = url.contains(QStringLiteral("vimeo")) ? QStringLiteral("vimeo") : QStringLiteral("youtube");
        r.downloadMethod = download_method::ytdlp;
        r.errorMessage = message;
        r.initialStatus = DownloadStatus::failed;
        const Result<DownloadEntity> created = awaitTask(container.read(downloadRepositoryProvider).createDownload(r));
        ASSERT_TRUE(created.isSuccess()) << created.toString().toStdString();
        failures << *created.dataOrNull();
    }

    BackendClientConfig backendConfig() const
    {
        BackendClientConfig c;
        c.baseUrl = backend.baseUrl();
        return c;
    }
    // Starts from the real sources and replaces the fingerprints and the device name with fixed
    // values, so what is registered does not depend on the machine running the test.
    static DeviceRegistrationSources registration()
    {
        DeviceRegistrationSources s = DeviceRegistrationSources::defaults();
        s.strongFingerprint = [] { return std::optional<QString>(QStringLiteral("desktop_v2_0123456789abcdef")); };
        s.legacyFingerprint = [] { return QStringLiteral("desktop_0000abcd_testhost"); };
        s.deviceName = [] { return QStringLiteral("testhost"); };
        return s;
    }

    // The shell of a brand in a window, on its Support destination reached from the rail.
    SupportScreen* openSupport(QMainWindow& window, Brand brand)
    {
        // The window takes ownership of the shell, so the returned screen is valid only while the
        // caller's window lives.
        auto* shell = new AppScaffold(container, brand);
        window.setCentralWidget(shell);
        window.resize(1400, 900);
        window.show();
        QTest::qWait(50);
        QPushButton* item = nullptr;
        // The item is matched by its translated label, either as visible text or as accessible
        // name, so it is also found when the button shows no text.
        for (QPushButton* b : shell->findChild<LeftNavRail*>()->itemButtons())
            if (b->text() == l10n(QStringLiteral("navigation.support")) || b->accessibleName() == l10n(QStringLiteral("navigation.support")))
                item = b;
        // The function returns a value, so it cannot use the ASSERT macros. It records a failure
        // and returns null, and callers must check for null before using the screen.
        if (!item) {
            ADD_FAILURE() << "the rail has no Support item";
            return nullptr;
        }
        item->click();
        SupportScreen* screen = nullptr;
        // The destination may appear some time after the click, so each poll looks again and
        // stores the result in screen. After a timeout it is still null and is returned as such.
        if (!QTest::qWaitFor([&] { return (screen = qobject_cast<SupportScreen*>(shell->transientDestination())) != nullptr; }, 10000))
            ADD_FAILURE() << "the support screen did not show";
        QTest::qWait(50);
        return screen;
    }

    FakeBackend backend;
    QList<DownloadEntity> failures;
};

// inherits() compares with the meta-object's class name, so the namespace belongs in className, as
// in "tarvo::CreateTicketDialog". Hidden dialogs are passed over; with no match the result is
// null, which qobject_cast passes on to the caller's assertion.
QWidget* shownDialog(const char* className)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(className))
            return w;
    return nullptr;
}

} // namespace

TEST_F(SupportRoad, TheRailOpensTheProblemsReportErrorMailsWithoutCredentialsAndATicketIsCreated)
{
    if (runInside())
        return;
    QMainWindow window;
    SupportScreen* screen = openSupport(window, Brand::tarvo);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->showsProblems());
    ASSERT_NE(screen->recentProblems(), nullptr);
    EXPECT_EQ(screen->recentProblems()->shownIds().size(), 3);

    // "Report error" of a row's menu opens the mail about that download.
    QList<QUrl> mailed;
    // Stands in for the desktop's mail program: it keeps the address and reports success, so no
    // external program starts.
    ContactSupportDialog::setUrlLauncher([&mailed](const QUrl& url) {
        mailed << url;
        return true;
    });
    window.activateWindow();
    const DownloadItemMenuServices& menu = container.read(downloadMenuEntriesProvider);
    // Uses the action the menu was composed with, and builds the same entry from the container
    // when the menu has none.
    std::function<void(DownloadEntity)> report = menu.reportError ? menu.reportError : supportReportErrorEntry(container);
    report(failures[1]);
    auto* dialog = qobject_cast<ContactSupportDialog*>(shownDialog("tarvo::ContactSupportDialog"));
    ASSERT_NE(dialog, nullptr);
    // The subject joins the platform and the part of the message before its first colon:
    // "networkTimeout:GET ..." of a YouTube download gives "youtube — networkTimeout".
    EXPECT_EQ(dialog->subjectField()->text(), QStringLiteral("youtube — networkTimeout"));
    dialog->descriptionField()->setPlainText(QStringLiteral("It keeps failing"));
    const QString preview = dialog->previewText();
    awaitTask(dialog->send());
    ASSERT_EQ(mailed.size(), 1);
    const QByteArray encoded = mailed[0].toEncoded();
    // The body is cut out while still percent-encoded and decoded afterwards, so an ampersand
    // inside the text, encoded as %26, cannot be taken for a separator. The 6 skips "&body="
    // itself, and everything up to the end of the address counts as body.
    const QString body = QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.mid(encoded.indexOf("&body=") + 6)));
    // The preview, the mail and the clipboard must agree. The report is about the token clip, yet
    // the path comes from the first failure and "abc" from the cookie clip, so the other recent
    // failures are covered too. Finding "v=k3y" shows that only the token's value was removed, not
    // the whole query.
    for (const QString& text : {preview, body, QApplication::clipboard()->text()}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(text.contains(QStringLiteral("SECRET")));
        EXPECT_FALSE(text.contains(QStringLiteral("abc")));
        EXPECT_TRUE(text.contains(QStringLiteral("/home/alice/Videos/x.mp4")));
        EXPECT_TRUE(text.contains(QStringLiteral("v=k3y")));
    }

    // A ticket from the help tab's contact card, with today's log scrubbed on its way.
    appLogger().info(QStringLiteral("user alice@example.com opened the support screen"));
    screen->setShowProblems(false);
    QTest::qWait(50);
    screen->findChild<QPushButton*>(QStringLiteral("support-contact-new-ticket"))->click();
    auto* ticket = qobject_cast<CreateTicketDialog*>(shownDialog("tarvo::CreateTicketDialog"));
    ASSERT_NE(ticket, nullptr);
    ticket->subjectField()->setText(QStringLiteral("Downloads fail"));
    ticket->messageField()->setPlainText(QStringLiteral("Three failed today."));
    // Ctrl+Return in the message field submits the ticket. The sending is asynchronous, hence the
    // wait on the backend's list.
    QTest::keyClick(ticket->messageField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.tickets.isEmpty(); }, 30000));
    const QJsonObject sent = backend.requestsTo(QStringLiteral("/tickets"), QStringLiteral("POST")).back().json();
    EXPECT_EQ(sent.value(QStringLiteral("subject")).toString(), QStringLiteral("Downloads fail"));
    const QString log = sent.value(QStringLiteral("diagnostic_log")).toString();
    // Without this check an empty log would pass the next one trivially.
    EXPECT_FALSE(log.isEmpty());
    EXPECT_FALSE(log.contains(QStringLiteral("alice@example.com")));

    // Each brand's screen, light and dark.
    const QString folder = buildDir() + QStringLiteral("/screenshots/support_road");
    QDir().mkpath(folder);
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        // Four brands in two brightnesses give eight images. Each pass has its own window,
        // destroyed with its shell before the next theme is installed.
        setThemeBrandOverride(brand);
        for (Brightness brightness : {Brightness::light, Brightness::dark}) {
            AppTheme::install(*qApp, brightness == Brightness::light ? AppTheme::lightTheme() : AppTheme::darkTheme());
            QMainWindow branded;
            SupportScreen* shown = openSupport(branded, brand);
            ASSERT_NE(shown, nullptr) << brandName(brand).toStdString();
            QTest::qWait(100);
            EXPECT_TRUE(branded.grab().save(QStringLiteral("%1/%2-%3.png")
                                                .arg(folder, brandName(brand), brightness == Brightness::light ? "light" : "dark")));
        }
    }
    // A live switch to Arabic rebuilds the open screen right to left.
    setThemeBrandOverride(Brand::tarvo);
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QMainWindow arabic;
    ASSERT_NE(openSupport(arabic, Brand::tarvo), nullptr);
    Localization::instance().setLanguage(QStringLiteral("ar"), nullptr);
    QTest::qWait(300);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(arabic.grab().save(folder + QStringLiteral("/tarvo-light-ar.png")));
    // Language and layout direction belong to the whole application, so English is restored while
    // the window is still open.
    Localization::instance().setLanguage(QStringLiteral("en"), nullptr);
}

namespace {

// How one tool's two checks answer: availability (or a throw), then the version (or a throw).
struct SupportToolCheck {
    // The defaults describe an available tool with no version, so a row names only what differs. A
    // throw flag wins over the value beside it.
    bool availabilityThrows = false;
    bool available = true;
    bool versionThrows = false;
    std::optional<QString> version;
    QString line;
};

class SupportToolLines : public TempEnvTest {};

} // namespace

// The report's tool lines as the program composes them: "checking" while the availability has no
// answer, "MISSING" without the tool, and the trimmed version or "installed" with it, also when its
// version cannot be read.
TEST_F(SupportToolLines, EachToolReadsCheckingMissingItsVersionOrInstalled)
{
    // The order ytDlp, ffmpeg, deno is shared by the rows, the names below and the lines the host
    // returns; all are compared by index.
    const BinaryType types[] = {BinaryType::ytDlp, BinaryType::ffmpeg, BinaryType::deno};
    const std::vector<std::vector<SupportToolCheck>> rows = {
        {{.availabilityThrows = true, .line = QStringLiteral("checking")},
         {.versionThrows = true, .line = QStringLiteral("installed")},
         {.available = false, .line = QStringLiteral("MISSING")}},
        {{.version = QStringLiteral(" 2025.01.02\n"), .line = QStringLiteral("2025.01.02")},
         {.version = QStringLiteral("   "), .line = QStringLiteral("installed")},
         {.line = QStringLiteral("installed")}},
    };
    for (const std::vector<SupportToolCheck>& row : rows) {
        // A fresh container per row keeps answers held for one row from reaching the next.
        ProviderContainer local;
        auto asked = std::make_shared<int>(0);
        for (int i = 0; i < 3; ++i) {
            const SupportToolCheck check = row[i];
            local.overrideWith(binaryAvailableProvider(types[i]), [check, asked](ProviderRef&) {
                return std::make_shared<AsyncValue<bool>>([check, asked]() -> QCoro::Task<bool> {
                    // Counted before the throw, so a failing check also counts as asked.
                    ++*asked;
                    if (check.availabilityThrows)
                        throw std::runtime_error("the check broke");
                    co_return check.available;
                });
            });
            local.overrideWith(binaryVersionProvider(types[i]), [check](ProviderRef&) {
                return std::make_shared<AsyncValue<std::optional<QString>>>([check]() -> QCoro::Task<std::optional<QString>> {
                    if (check.versionThrows)
                        throw std::runtime_error("the version broke");
                    co_return check.version;
                });
            });
        }
        bindSupport(local);
        SupportHost& host = local.read(supportHostProvider);
        ASSERT_TRUE(host.toolStatuses);
        // The first ask starts the checks.
        const auto settled = [&] {
            const std::vector<std::pair<QString, QString>> lines = host.toolStatuses();
            // A check that throws leaves its line at "checking", the same text as before any
            // answer, so the text alone cannot show that it ran. The counter does: all three
            // checks must have started.
            if (*asked < 3)
                return false;
            // Lines expected to stay at "checking" are not waited for. In the first row yt-dlp is
            // exempt, while ffmpeg and deno must have moved on.
            for (int i = 0; i < 3; ++i)
                if (row[i].line != QStringLiteral("checking") && lines[i].second == QStringLiteral("checking"))
                    return false;
            return true;
        };
        ASSERT_TRUE(QTest::qWaitFor(settled, 10000));
        const std::vector<std::pair<QString, QString>> lines = host.toolStatuses();
        ASSERT_EQ(lines.size(), 3u);
        const QString names[] = {QStringLiteral("yt-dlp"), QStringLiteral("ffmpeg"), QStringLiteral("deno")};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(lines[i].first, names[i]);
            // Covers the trimming: " 2025.01.02\n" reads "2025.01.02", while "   " trims to
            // nothing and reads "installed", like a missing version.
            EXPECT_EQ(lines[i].second, row[i].line) << lines[i].first.toStdString();
        }
        local.dispose();
    }
}

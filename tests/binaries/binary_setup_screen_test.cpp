// The first-run tool setup screen against the fake tool download host: an empty tools folder ends
// on the shell's callback, a failing required tool ends on retry (one run per press), and the bar's
// arithmetic. Each state is saved as a PNG under the build folder (screenshots/setup).

#include "startup/binary_setup_screen.h"

#include "binaries/fake_tool_host.h"
#include "core/binaries/binary_providers.h"
#include "core/binaries/tool_signature.h"
#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/elided_label.h"
#include "core/providers/provider_container.h"
#include "support/await.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include "support/test_paths.h"

namespace tarvo::test {
namespace {

// Runs the event loop for 30 ms first, so that the layout and painting still pending after a state
// change reach the picture. The brand word opens the file name, which keeps the pictures of two
// brands apart in one folder. The outcome of save() does not count towards the test.
void screenshot(QWidget* widget, const QString& name)
{
    QTest::qWait(30);
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/setup"));
    QDir().mkpath(folder);
    widget->grab().save(folder + QLatin1Char('/') + BrandConfig::current().brandWord() + QLatin1Char('-') + name +
                        QStringLiteral(".png"));
}

// Searches the whole widget tree under root by object name. A missing label gives a null string,
// so a comparison with real text fails as an ordinary expectation and does not crash.
QString labelText(QWidget* root, const char* name)
{
    auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

// Joins the fake host to the real screen: the screen gets its manager through the container, where
// the provider is replaced by one that builds the fixture's manager. Tests steer a run by what
// they publish before calling makeScreen, and read the outcome from the screen, the server's
// request log and the completion count.
class BinarySetupScreenTest : public FakeToolHostTest {
protected:
    BinarySetupScreenTest()
    {
        Localization::instance().load(QStringLiteral("en"));
        // makeManager copies the public key, clock and preferences at the moment this lambda runs,
        // so a test that wants other values must change them before the provider is first read.
        container.overrideWith(binaryManagerProvider, [this](ProviderRef&) {
            return std::shared_ptr<BinaryManager>(makeManager());
        });
    }
    // Disposing in the destructor body comes before any member or base is destroyed, so the server
    // and the temporary folder are still there while the container lets go of the manager.
    ~BinarySetupScreenTest() override { container.dispose(); }

    // The callback writes to the fixture, so the screen must not outlive it; the tests hold it in
    // a local pointer. Nothing here waits for events, which is why a caller can still see the
    // preparing state right after the return.
    std::unique_ptr<BinarySetupScreen> makeScreen()
    {
        auto screen = std::make_unique<BinarySetupScreen>(container, [this] { ++completions; });
        screen->resize(900, 640);
        screen->show();
        return screen;
    }

    ProviderContainer container;
    // A count and not a flag, so that a second call of the callback shows up.
    int completions = 0;
};

TEST_F(BinarySetupScreenTest, EmptyToolsFolderInstallsEverythingAndCallsBackOnce)
{
    publishAll();
    auto screen = makeScreen();
    // Before the manager's first answer the bar runs without a value.
    EXPECT_EQ(screen->visualState(), BinarySetupVisualState::preparing);
    EXPECT_TRUE(screen->isIndeterminate());
    // A QProgressBar with minimum and maximum both 0 draws the busy indicator, which is the
    // widget's side of isIndeterminate().
    EXPECT_EQ(screen->view()->progressBar()->maximum(), 0);
    EXPECT_EQ(labelText(screen.get(), "binary-setup-title"),
              Localization::instance().tr(QStringLiteral("firstRunSetup.title"), {}, {{QStringLiteral("appName"), AppConstants::appName()}}));
    screenshot(screen.get(), QStringLiteral("preparing"));

    // The condition is evaluated again on each poll, so the list gathers the progress in time
    // order up to the complete state. Equal neighbours are fine for is_sorted; a single drop, such
    // as 0.5 followed by 0.4, fails it.
    QList<double> seen;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        seen << screen->overallProgress();
        return screen->visualState() == BinarySetupVisualState::complete;
    }, 60000));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "the bar never goes back";
    EXPECT_EQ(labelText(screen.get(), "binary-setup-title"), Localization::instance().tr(QStringLiteral("firstRunSetup.complete")));
    EXPECT_NE(screen->findChild<QLabel*>(QStringLiteral("binary-setup-complete-icon")), nullptr);
    EXPECT_EQ(completions, 0) << "the complete state stays half a second";
    screenshot(screen.get(), QStringLiteral("complete"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions == 1; }, 5000));
    // The first wait ends as soon as the count is 1; this further wait gives a second callback the
    // time to arrive before the count is checked again.
    QTest::qWait(600);
    EXPECT_EQ(completions, 1);
    for (const QString& name : {QStringLiteral("yt-dlp"), QStringLiteral("ffmpeg"), QStringLiteral("gallery-dl")})
        EXPECT_TRUE(QFileInfo::exists(binPath(name))) << name.toStdString();
    // The tool providers were read again.
    EXPECT_TRUE(awaitTask(container.read(allBinariesAvailableProvider).get()));
}

TEST_F(BinarySetupScreenTest, NothingMissingCompletesAtOnce)
{
    publishAll();
    // A separate manager installs the tools into the same managed folder, where the screen's own
    // manager then finds them. The temporary manager lives until the end of the full expression,
    // so it outlasts the awaited task.
    ASSERT_EQ(awaitTask(makeManager()->downloadAllMissing()).status, BinaryManagerStatus::completed);
    // Drops the requests of that installation from the log. The zero checked at the end therefore
    // covers the screen's run alone, and includes the manifest as well as the tools.
    server.clearRequests();
    auto screen = makeScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->visualState() == BinarySetupVisualState::complete; }, 10000));
    EXPECT_DOUBLE_EQ(screen->overallProgress(), 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions == 1; }, 5000));
    EXPECT_EQ(server.requests().size(), 0) << "nothing was downloaded";
}

TEST_F(BinarySetupScreenTest, FailingRequiredToolShowsRetryAndEachPressStartsOneRun)
{
    publishAll();
    // QMap returns its values in key order, so index 1 is the second binary type, FFmpeg.
    QList<QJsonObject> tools = published.values();
    // The value has the form of a digest, 64 lower-case hex digits, so the manifest is still
    // accepted and the failure comes from comparing the downloaded bytes.
    tools[1]["sha256_after_signing"] = QString(64, 'c');  // FFmpeg's download never verifies
    publishManifest(tools);
    auto screen = makeScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->visualState() == BinarySetupVisualState::failed && screen->canRetry(); }, 60000));
    EXPECT_EQ(labelText(screen.get(), "binary-setup-title"), Localization::instance().tr(QStringLiteral("firstRunSetup.failed")));
    EXPECT_EQ(labelText(screen.get(), "binary-setup-subtitle"), Localization::instance().tr(QStringLiteral("firstRunSetup.failureHint")));
    EXPECT_TRUE(screen->error().value_or(QString()).startsWith(QStringLiteral("Integrity verification failed for FFmpeg.")));
    QPushButton* retry = screen->view()->retryButton();
    EXPECT_TRUE(retry->isVisible());
    EXPECT_TRUE(retry->isEnabled());
    EXPECT_EQ(screen->runCount(), 1);
    EXPECT_EQ(completions, 0);
    screenshot(screen.get(), QStringLiteral("failed"));

    // Two quick presses: one new run, back in the preparing state with the bar running; it fails
    // on the same tool again, after fetching it once more.
    const auto ffmpegGets = [this] {
        int count = 0;
        for (const HttpRequest& request : server.requests())
            if (request.method == "GET" && request.path.startsWith(QStringLiteral("/tools/")) &&
                request.path.contains(QStringLiteral("ffmpeg")))
                ++count;
        return count;
    };
    const int firstRunGets = ffmpegGets();
    ASSERT_GT(firstRunGets, 0);
    // click() emits its signal before it returns and no event loop turn lies between the two
    // calls, so the second press meets a run that has just begun. The count goes from 1 to 2, not
    // to 3.
    retry->click();
    retry->click();
    EXPECT_EQ(screen->runCount(), 2);
    EXPECT_EQ(screen->visualState(), BinarySetupVisualState::preparing);
    EXPECT_TRUE(screen->isIndeterminate());
    EXPECT_FALSE(screen->canRetry());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->visualState() == BinarySetupVisualState::failed && screen->canRetry(); }, 60000));
    // Still 2 after the second failure: the extra press was not kept for later.
    EXPECT_EQ(screen->runCount(), 2);
    // Compared with the first run's count, not with a fixed number, so the test does not depend on
    // how many GETs a run makes. With 1 GET in the first run the total must be 2, with 3 it must
    // be 6.
    EXPECT_EQ(ffmpegGets(), 2 * firstRunGets);
    EXPECT_EQ(completions, 0);
}

// A build without the signing key can install no tool: the failure says so and points to the
// system's packages, nothing is fetched only to be refused, and once the packages are there a
// retry finds them and setup completes.
TEST_F(BinarySetupScreenTest, ABuildWithoutTheSigningKeyNamesTheCauseAndRetryTakesUpTheSystemsTools)
{
    publishAll();
    const QString system = env.path(QStringLiteral("usr-bin"));
    ASSERT_TRUE(QDir().mkpath(system));
    // Takes the place of the constructor's override, so that this manager also searches the test's
    // system folder. The folder exists but is still empty, and the first run finds no tool in it.
    container.overrideWith(binaryManagerProvider, [this, system](ProviderRef&) {
        std::shared_ptr<BinaryManager> manager = makeManager(QStringList{system});
        return manager;
    });
    // Must come before the screen is made, because the manager gets a copy of the key when it is
    // built. The releases published above keep their valid signatures; what is lacking is the key
    // to check them with.
    publicKey.clear();
    auto screen = makeScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->visualState() == BinarySetupVisualState::failed && screen->canRetry(); }, 60000));
    EXPECT_EQ(labelText(screen.get(), "binary-setup-title"), Localization::instance().tr(QStringLiteral("firstRunSetup.failed")));
    EXPECT_EQ(labelText(screen.get(), "binary-setup-subtitle"), Localization::instance().tr(QStringLiteral("firstRunSetup.noSigningKey")));
    EXPECT_EQ(screen->error(), kToolSigningKeyMissing);
    // Requests outside /tools/, such as one for the manifest, are allowed here.
    for (const HttpRequest& request : server.requests())
        EXPECT_FALSE(request.path.startsWith(QStringLiteral("/tools/"))) << request.path.toStdString();
    screenshot(screen.get(), QStringLiteral("no-signing-key"));
    // The same state in the dark theme and in Arabic, right to left, for the look.
    for (const bool arabic : {false, true}) {
        Localization::instance().load(arabic ? QStringLiteral("ar") : QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, arabic ? AppTheme::lightTheme() : AppTheme::darkTheme());
        // The view stands alone, without screen, container or manager, and is handed its state
        // directly. The show() with arguments sets that state, the plain show() makes the widget
        // visible.
        BinarySetupView view;
        view.resize(900, 640);
        view.show(BinarySetupVisualState::failed, 0, false, true, QStringLiteral("firstRunSetup.noSigningKey"));
        view.show();
        screenshot(&view, arabic ? QStringLiteral("no-signing-key-ar") : QStringLiteral("no-signing-key-dark"));
        // The title and the explanation wrap with their text styles' line heights, no line clipped.
        const AppTextTheme& text = AppTypography::textTheme();
        // The cast gives null both for a missing label and for a plain QLabel, and the assertion
        // below stops the test before either pointer is used.
        const auto* title = dynamic_cast<SpacedLabel*>(view.findChild<QLabel*>(QStringLiteral("binary-setup-title")));
        const auto* hint = dynamic_cast<SpacedLabel*>(view.findChild<QLabel*>(QStringLiteral("binary-setup-subtitle")));
        ASSERT_TRUE(title && hint) << "drawn with the font's own spacing";
        EXPECT_EQ(title->lineHeight(), text.titleLarge.lineHeight);
        EXPECT_EQ(hint->lineHeight(), text.bodyMedium.lineHeight);
        // With a single line the height check below would prove nothing about wrapping. Two lines
        // at a pitch of 20 need a label at least 40 high.
        EXPECT_GT(hint->shownLines().size(), 1);
        EXPECT_GE(hint->height(), int(hint->shownLines().size()) * hint->pitch());
    }
    // Language, layout direction and theme belong to the whole process, so they are set back for
    // the rest of this test and for the tests after it.
    Localization::instance().load(QStringLiteral("en"));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::install(*qApp, AppTheme::lightTheme());

    // The user installs the two tools from the system's packages and presses retry.
    const auto install = [&](const QString& name, const QString& versionLine) {
        QFile tool(QDir(system).filePath(name));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write(toolScript(versionLine));
        // Closing writes out the buffered script and ends the write access; Linux refuses to
        // execute a file that is still open for writing.
        tool.close();
        tool.setPermissions(tool.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    };
    install(QStringLiteral("yt-dlp"), QStringLiteral("2024.01.01"));
    install(QStringLiteral("ffmpeg"), QStringLiteral("ffmpeg version 6.0"));
    install(QStringLiteral("ffprobe"), QStringLiteral("ffprobe version 6.0"));
    screen->view()->retryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions == 1; }, 30000));
    // The path lies in the system folder and not in the managed one, so the manager uses the
    // system's copy where it is.
    EXPECT_EQ(awaitTask(container.read(binaryManagerProvider).getBinaryPath(BinaryType::ytDlp)),
              std::optional<QString>(QDir(system).filePath(QStringLiteral("yt-dlp"))));
}

TEST_F(BinarySetupScreenTest, ClosingTheScreenMidRunCallsNothingBack)
{
    publishAll();
    auto screen = makeScreen();
    // The first request shows that the run is under way, so the screen is destroyed in the middle
    // of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 20000));
    screen.reset();
    // Longer than the half second the complete state stays up, so a callback that was still
    // scheduled would arrive within the wait.
    QTest::qWait(1500);
    EXPECT_EQ(completions, 0);
}

// Closing the screen while a tool is coming in cancels the download: the transfer is dropped with
// its partial file, the tool is not installed and no other tool is fetched.
TEST_F(BinarySetupScreenTest, ClosingTheScreenWhileATransferRunsCancelsTheDownload)
{
    publishAll();
    // yt-dlp, the first tool fetched, comes one byte a turn for as long as the test runs.
    FakeRelease slow = scriptRelease(BinaryType::ytDlp, QStringLiteral("1.0"));
    // The padding is a shell comment, so the body remains a valid script. At one byte every 5 ms,
    // 4 MiB would take nearly six hours, so the transfer cannot finish by itself during the test.
    slow.body += "# " + QByteArray(4 * 1024 * 1024, 'x') + "\n";
    // The signature covers the whole body and has to be made again after the padding is added.
    slow.signature = sign(slow.body);
    QList<QJsonObject> tools = published.values();
    const QJsonObject entry = publish(BinaryType::ytDlp, slow);
    // The list was copied before publish, so it still holds the first yt-dlp entry. Replacing it
    // by id keeps the order of the tools and brings in the new size, digest and signature.
    for (QJsonObject& tool : tools)
        if (tool.value(QStringLiteral("id")) == entry.value(QStringLiteral("id")))
            tool = entry;
    publishManifest(tools);
    const QString path = QStringLiteral("/tools/1.0/") + binaryManifestFileName(BinaryType::ytDlp);
    auto held = std::make_shared<std::atomic<bool>>(true);
    const QByteArray body = slow.body;
    // publish has already routed this path with the plain bytes, so the slow route has to be set
    // after it to take its place.
    server.route("GET", path, [body, held](const HttpRequest&) {
        HttpResponse response;
        response.body = body;
        response.trickleBytes = 1;
        response.trickleInterval = std::chrono::milliseconds(5);
        response.trickleHeld = held;
        return response;
    });
    // HEAD is answered without the trickle, so a question about the headers does not hang on the
    // slow body.
    server.route("HEAD", path, [body](const HttpRequest&) {
        HttpResponse response;
        response.body = body;
        return response;
    });
    const QString partial = binPath(QStringLiteral("yt-dlp.download.part"));
    auto screen = makeScreen();
    // The first bytes are in: the partial file is open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->overallProgress() > 0; }, 30000));
    ASSERT_TRUE(QFileInfo::exists(partial));
    screen.reset();
    // Destroying the screen only starts the cancellation; the partial file goes when the transfer
    // has wound down, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(partial); }, 20000)) << "the transfer goes on";
    EXPECT_FALSE(QFileInfo::exists(binPath(QStringLiteral("yt-dlp.download"))));
    EXPECT_FALSE(QFileInfo::exists(binPath(QStringLiteral("yt-dlp"))));
    // Both spellings of the name are let through, as the file in the path may be written with a
    // hyphen or an underscore. A request under /tools/ for another tool fails the test.
    for (const HttpRequest& request : server.requests())
        EXPECT_FALSE(request.path.startsWith(QStringLiteral("/tools/")) && !request.path.contains(QStringLiteral("yt-dlp")) &&
                     !request.path.contains(QStringLiteral("yt_dlp")))
            << request.path.toStdString();
    EXPECT_EQ(completions, 0);
}

TEST(BinarySetupProgressTest, AddsTheCurrentFractionToTheToolsDone)
{
    // The expected values follow (done + fraction) / total, held to 1 at most: (1 + 0.5) / 4 is
    // 0.375, and (5 + 1) / 4 would be 1.5 but gives 1. A total of 0 gives 0, not a division by
    // zero, unless the last argument says the run is complete.
    EXPECT_DOUBLE_EQ(binarySetupProgress(1, 4, 0.5), 0.375);
    EXPECT_DOUBLE_EQ(binarySetupProgress(3, 0, 1), 0.0);
    EXPECT_DOUBLE_EQ(binarySetupProgress(0, 0, 0, true), 1.0);
    EXPECT_DOUBLE_EQ(binarySetupProgress(3, 4, 0), 0.75);
    EXPECT_DOUBLE_EQ(binarySetupProgress(5, 4, 1), 1.0);
    EXPECT_EQ(toString(BinarySetupVisualState::failed), QStringLiteral("BinarySetupVisualState.failed"));
}

} // namespace
} // namespace tarvo::test

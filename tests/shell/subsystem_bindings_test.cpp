// The composition root's bindings of what other subsystems fill: every interface no owner fills is
// null (so its row or entry stays out), those of the subsystems in the program are theirs, and an
// owner bound in the root reaches the screens that read it.
#include "core/database/app_database.h"
#include "features/downloads/domain/repositories/lan_transfer_service.h"
#include "core/services/web_view_environment_providers.h"
#include "core/widgets/app_snack_bar.h"
#include "core/database/queries/library_queries.h"
#include "core/database/table_writes.h"
#include "core/navigation/browser_navigation_request.h"
#include "core/navigation/navigation_notifier.h"
#include "core/navigation/studio_launch_request.h"
#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "core/widgets/brand_switch.h"
#include "features/browser/presentation/providers/youtube_stream_capture.h"
#include "features/downloads/presentation/providers/download_list_providers.h"
#include "features/library/domain/repositories/library_repository.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/settings/presentation/providers/settings_hooks.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/downloads/data/cache/extraction_cache_service.h"
#include "core/l10n/localization.h"
#include "features/home/presentation/providers/home_data_providers.h"
#include "features/home/presentation/history/download_history_query_provider.h"
#include "features/home/presentation/header/download_login_providers.h"
#include "shell/browser_composition.h"
#include "shell/home_screen_composition.h"
#include "shell/subsystem_slots.h"
#include "startup/program_startup_subsystems.h"
#include "startup/startup_providers.h"
#include "startup/subsystem_bindings.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QFile>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

class SubsystemBindings : public TempEnvTest {};

TEST_F(SubsystemBindings, TheRootBindsEachUnfilledInterfaceToNullAndItsOwnersInPlace)
{
    ProviderContainer container;
    auto subsystems = std::make_shared<ProgramStartupSubsystems>();
    bindSubsystems(container, subsystems);

    EXPECT_EQ(container.readShared(startupSubsystemsProvider), subsystems);
    EXPECT_TRUE(container.read(settingsUpdateCheckProvider).checkNow);
    const SettingsExtensions& rows = container.read(settingsExtensionsProvider);
    EXPECT_NE(rows.analysisCache, nullptr);
    // The player's row, on until switched off.
    ASSERT_NE(rows.hardwareDecode, nullptr);
    EXPECT_TRUE(rows.hardwareDecode->value());
    // The floating capture's card: its switch follows the stored preference, on by default.
    ASSERT_TRUE(rows.floatingCaptureCard);
    std::unique_ptr<QWidget> card(rows.floatingCaptureCard());
    QTest::qWait(0);
    auto* captureSwitch = card->findChild<BrandSwitch*>(QStringLiteral("floating_capture_setting_switch"));
    ASSERT_NE(captureSwitch, nullptr);
    EXPECT_TRUE(captureSwitch->value());
    EXPECT_EQ(rows.playlistSuggestions, nullptr);
    // The studio's folder row writes the folder the studio's jobs go to.
    ASSERT_NE(rows.studioOutput, nullptr);
    awaitTask(rows.studioOutput->setFolder(QStringLiteral("/media/studio")));
    EXPECT_EQ(rows.studioOutput->folder(), QStringLiteral("/media/studio"));
    EXPECT_EQ(container.read(sharedPreferencesProvider).getString(QStringLiteral("studio.output_dir")),
              QStringLiteral("/media/studio"));
    const DownloadItemMenuServices& entries = container.read(downloadMenuEntriesProvider);
    // The play queue's two entries are the player's, "Report error" is support's; the others have no owner yet.
    EXPECT_TRUE(entries.playNext && entries.addToQueue);
    EXPECT_TRUE(entries.reportError);
    EXPECT_FALSE(entries.sendToDevice);
    // "Open in browser" asks the in-app browser for a web address only, then shows it.
    ASSERT_TRUE(entries.openInBrowser);
    entries.openInBrowser(QStringLiteral("javascript:alert(1)"));
    EXPECT_FALSE(container.read(browserNavigationRequestProvider).value());
    entries.openInBrowser(QStringLiteral("https://example.test/watch"));
    ASSERT_TRUE(container.read(browserNavigationRequestProvider).value());
    EXPECT_EQ(container.read(browserNavigationRequestProvider).value()->url, QStringLiteral("https://example.test/watch"));
    EXPECT_EQ(container.read(navigationProvider).state(), destination::browser);
    container.read(navigationProvider).navigateToHome();
    // A failed YouTube download's recovery waits for its page's playback and opens that page.
    ASSERT_TRUE(entries.youtubeBrowserRecovery);
    DownloadEntity failed;
    failed.id = 41;
    failed.url = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    failed.status = DownloadStatus::failed;
    failed.filename = QStringLiteral("Harbour.mp4");
    entries.youtubeBrowserRecovery(failed);
    const YouTubeBrowserRecoveryState& recovery = container.read(youtubeBrowserRecoveryProvider).state();
    EXPECT_EQ(recovery.status, YouTubeBrowserRecoveryStatus::waitingForPlayback);
    EXPECT_EQ(recovery.downloadId, 41);
    EXPECT_EQ(recovery.title, QStringLiteral("Harbour"));
    EXPECT_EQ(container.read(browserNavigationRequestProvider).value()->url, failed.url);
    EXPECT_EQ(container.read(navigationProvider).state(), destination::browser);
    container.read(navigationProvider).navigateToHome();
    // Convert opens the converter on an existing file only, with the request written first.
    ASSERT_TRUE(entries.convert);
    entries.convert(env.path(QStringLiteral("gone.mp4")));
    EXPECT_FALSE(container.read(studioLaunchRequestProvider).value());
    EXPECT_EQ(container.read(navigationProvider).state(), destination::home);
    const QString file = env.writeFile(QStringLiteral("clip.mp4"), "media");
    entries.convert(file);
    EXPECT_EQ(container.read(studioLaunchRequestProvider).value(), StudioLaunchRequest{file});
    EXPECT_EQ(container.read(navigationProvider).state(), destination::converter);
    EXPECT_TRUE(container.read(watchProgressProvider).idsWithProgress);
    EXPECT_TRUE(container.read(watchProgressProvider).fractions);
    // The history asks for no download with progress.
    EXPECT_TRUE(container.read(downloadHistoryQueryProvider).query().downloadIdsWithProgress.isEmpty());
}

// Sets or lifts the file's immutable flag: even root cannot delete an immutable file.
bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// A cache file that cannot be deleted makes "Clear cache" say that it failed, and the figures show
// what is left.
TEST_F(SubsystemBindings, ClearingTheAnalysisCacheSaysSoWhenAFileCannotBeDeleted)
{
    Localization::instance().load(QStringLiteral("en"));
    ProviderContainer container;
    bindSubsystems(container, std::make_shared<ProgramStartupSubsystems>());
    const QDir folder(ExtractionCacheService::defaultFolder());
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    const QString kept = folder.filePath(QStringLiteral("kept.info.json"));
    for (const QString& path : {kept, folder.filePath(QStringLiteral("gone.info.json"))}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    if (!setImmutable(kept, true))
        GTEST_SKIP() << "this file system or user cannot make a file immutable";
    struct Unlock {
        QString path;
        ~Unlock() { setImmutable(path, false); }
    } unlock{kept};
    ASSERT_FALSE(QFile(kept).open(QIODevice::WriteOnly | QIODevice::Append)) << "the file is still writable";

    {
        SettingsScreen screen(container, Brand::tarvo);
        screen.resize(1200, 800);
        screen.show();
        screen.selectSection(SettingsSection::advanced);
        const auto button = [&] { return screen.findChild<QPushButton*>(QStringLiteral("extraction_cache_clear")); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return button() && button()->isEnabled(); }, 5000));
        button()->click();
        const auto notice = [&] {
            QStringList texts;
            if (QWidget* card = AppSnackBar::currentCard(&screen))
                for (QLabel* label : card->findChildren<QLabel*>())
                    texts.append(label->text());
            return texts;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return !notice().isEmpty(); }, 5000));
        EXPECT_TRUE(notice().contains(Localization::instance().tr(QStringLiteral("extractionCache.clearFailed"))))
            << notice().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(notice().contains(Localization::instance().tr(QStringLiteral("extractionCache.cacheCleared"))));
        EXPECT_TRUE(QFileInfo::exists(kept));
        // The entry left behind is still counted and can be cleared again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return button() && button()->isEnabled(); }, 5000));
    }
    container.dispose();
}

// The program binds no transfer service, so the menus offer no sending; a service bound in the
// root brings the entry, which opens the transfer window over the menu's window.
TEST_F(SubsystemBindings, SendingToADeviceIsOfferedOnlyWithATransferService)
{
    class HeldService : public LanTransferService {
    public:
        QCoro::Task<LanTransferSessionHandle> start(QList<qint64> ids) override
        {
            offered = ids;
            co_return LanTransferSessionHandle{QStringLiteral("held")};
        }
        QCoro::Task<LanTransferState> status(LanTransferSessionHandle) override { co_return LanTransferState{}; }
        void end(const LanTransferSessionHandle& handle) override { ended << handle.id; }
        int activeSessionCount() const override { return 0; }
        QList<qint64> offered;
        QStringList ended;
    };
    {
        ProviderContainer container;
        bindSubsystems(container, std::make_shared<ProgramStartupSubsystems>());
        EXPECT_EQ(container.readShared(lanTransferServiceProvider), nullptr);
        EXPECT_FALSE(container.read(downloadMenuEntriesProvider).sendToDevice);
    }
    ProviderContainer container;
    const auto service = std::make_shared<HeldService>();
    container.overrideWithValue(lanTransferServiceProvider, std::shared_ptr<LanTransferService>(service));
    bindSubsystems(container, std::make_shared<ProgramStartupSubsystems>());
    const DownloadItemMenuServices& entries = container.read(downloadMenuEntriesProvider);
    ASSERT_TRUE(entries.sendToDevice);
    QWidget window;
    window.resize(800, 600);
    window.show();
    bool closed = false;
    QCoro::connect(entries.sendToDevice(&window, {12}), &window, [&] { closed = true; });
    QDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = window.findChild<QDialog*>(QStringLiteral("lan-transfer-dialog"));
        return dialog && service->offered == QList<qint64>{12};
    }));
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }));
    EXPECT_EQ(service->ended, QStringList{"held"});
}

TEST_F(SubsystemBindings, AnOwnerBoundInTheRootReachesTheHistoryQuery)
{
    ProviderContainer container;
    bindSubsystems(container, std::make_shared<ProgramStartupSubsystems>());
    // The player, once it exists, binds its watch progress where the null binding stood.
    container.overrideWithValue(watchProgressProvider, std::make_shared<WatchProgressBinding>(WatchProgressBinding{
                                                           [] { return QSet<qint64>{4, 9}; }}));
    EXPECT_EQ(container.read(downloadHistoryQueryProvider).query().downloadIdsWithProgress, (QSet<qint64>{4, 9}));
    container.read(filterProvider).updateSearchQuery(QStringLiteral("live"));
    EXPECT_EQ(container.read(downloadHistoryQueryProvider).query().downloadIdsWithProgress, (QSet<qint64>{4, 9}));
}

TEST_F(SubsystemBindings, ALibraryMoveLeavesAloneTheFileThePlayerHasOpen)
{
    ProviderContainer container;
    bindSubsystems(container, std::make_shared<ProgramStartupSubsystems>());
    const QString root = env.path(QStringLiteral("Library"));
    std::shared_ptr<LibraryRepository> library = container.readShared(libraryRepositoryProvider);
    const Result<LibraryCollection> box = awaitTask(library->createCollection(root, QStringLiteral("Box"), std::nullopt));
    ASSERT_TRUE(box.isSuccess());
    const QString folder = root + QStringLiteral("/Box");
    const QString file = folder + QStringLiteral("/open.mp4");
    {
        QFile media(file);
        ASSERT_TRUE(media.open(QIODevice::WriteOnly));
        media.write("media");
    }
    db::DownloadsCompanion row;
    row.url = QStringLiteral("https://media.test/open.mp4");
    row.filename = QStringLiteral("open.mp4");
    row.savePath = folder;
    row.status = QStringLiteral("completed");
    row.downloadMethod = QStringLiteral("native");
    const QString collection = box.dataOrNull()->id;
    std::shared_ptr<db::AppDatabase> database = container.readShared(db::databaseProvider);
    awaitFuture(database->run<qint64>(std::function<qint64(db::SqliteConnection&)>([row, collection](db::SqliteConnection& c) {
        const qint64 id = db::insertInto(c, row);
        db::upsertCollectionAssignment(c, collection, id);
        return id;
    })));

    // The player's current media is the file: the collection's folder may not move under it.
    container.read(currentMediaProvider).set(file);
    const Result<LibraryCollection> renamed = awaitTask(library->renameCollection(collection, root, QStringLiteral("Crate")));
    ASSERT_TRUE(renamed.isFailure());
    EXPECT_EQ(renamed.exceptionOrNull()->message(), QStringLiteral("Move unavailable while this file is open in the player"));
    EXPECT_TRUE(QFileInfo::exists(file));

    // Once the player has let it go, the rename goes ahead.
    container.read(currentMediaProvider).set(std::nullopt);
    EXPECT_TRUE(awaitTask(library->renameCollection(collection, root, QStringLiteral("Crate"))).isSuccess());
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Crate/open.mp4")));
}

// Signing in from a failed download goes straight to the platform's page, and a web engine that
// cannot open is told to the user rather than taken for a cancelled sign-in.
TEST_F(SubsystemBindings, ADownloadsSignInOpensNoExplanationAndSaysWhyTheBrowserCannotOpen)
{
    ProviderContainer container;
    bindSubsystems(container, std::make_shared<ProgramStartupSubsystems>());
    // A profile with no user data folder: the engine refuses to open, as on a machine without one.
    container.overrideWithValue(webViewEnvironmentServiceProvider,
                                std::make_shared<WebViewEnvironmentService>(
                                    [] { return WebViewEnvironmentService::Folders{QString(), std::nullopt, QStringLiteral("tarvo")}; },
                                    [](const QString&) { return std::shared_ptr<WebViewEnvironment>(); }));
    AppSnackBar::reset();
    QWidget window;
    window.resize(700, 500);
    window.show();
    DownloadEntity download;
    download.id = 12;
    download.url = QStringLiteral("https://www.youtube.com/watch?v=gone");
    download.status = DownloadStatus::failed;
    bool retried = false;
    QCoro::Task<> flow = showDownloadLoginAndRetry(&window, download, std::nullopt, loginRetryServicesOf(container),
                                                   [&retried](qint64) -> QCoro::Task<> {
                                                       retried = true;
                                                       co_return;
                                                   });
    const auto openDialog = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top) && top->isVisible())
                return qobject_cast<QDialog*>(top);
        return static_cast<QDialog*>(nullptr);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow.isReady() || openDialog(); }, 60000));
    if (QDialog* explanation = openDialog()) {
        explanation->reject();
        awaitTask(std::move(flow));
        FAIL() << "an explanation opened before the sign-in";
    }
    awaitTask(std::move(flow));
    auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(&window));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->look().accent, AppSnackBar::errorAccent);
    EXPECT_FALSE(card->look().message.trimmed().isEmpty());
    EXPECT_FALSE(retried);
    EXPECT_FALSE(container.read(activeLoginRetriesProvider).contains(QStringLiteral("download:12")));
    AppSnackBar::reset();
}

struct SignInAnswer {
    bool signedIn = false;
    bool threw = false;
};

QCoro::Task<> answerOf(std::function<QCoro::Task<bool>(VideoPlatform, QString)> signIn, SignInAnswer* answer)
{
    try {
        QCoro::Task<bool> asking = signIn(VideoPlatform::facebook, QStringLiteral("https://www.facebook.com/login"));
        answer->signedIn = co_await asking;
    } catch (const std::exception&) {
        answer->threw = true;
    }
}

// The browser offers a sign-in by itself when an analysis failed for want of one, and the home
// screen when a download of the user's did: each first says what signing in does and keeps, and
// "Not now" ends it there, before any web engine is opened.
TEST_F(SubsystemBindings, TheSignInAfterAFailedAnalysisOrHomeDownloadExplainsItselfFirst)
{
    for (const bool home : {false, true}) {
        SCOPED_TRACE(home ? "home's failed download" : "browser's failed analysis");
        ProviderContainer container;
        bindSubsystems(container, std::make_shared<ProgramStartupSubsystems>());
        int engineOpenings = 0;
        container.overrideWithValue(webViewEnvironmentServiceProvider,
                                    std::make_shared<WebViewEnvironmentService>(
                                        [&engineOpenings] {
                                            ++engineOpenings;
                                            return WebViewEnvironmentService::Folders{QString(), std::nullopt, QStringLiteral("tarvo")};
                                        },
                                        [](const QString&) { return std::shared_ptr<WebViewEnvironment>(); }));
        QWidget window;
        window.resize(700, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        SignInAnswer answer{true, false};
        QCoro::Task<> flow = answerOf(home ? homeRecoveryServicesOf(container).showLoginDialog : explainedLoginDialogOf(container, &window),
                                      &answer);
        const auto explanation = [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("login_rationale_dialog") && top->isVisible())
                    return top;
            return static_cast<QWidget*>(nullptr);
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return flow.isReady() || explanation(); }, 60000));
        QWidget* shown = explanation();
        ASSERT_NE(shown, nullptr) << "the sign-in opened without its explanation";
        auto* notNow = shown->findChild<QPushButton*>(QStringLiteral("login_rationale_not_now"));
        ASSERT_NE(notNow, nullptr);
        notNow->click();
        awaitTask(std::move(flow));
        EXPECT_FALSE(answer.signedIn);
        EXPECT_FALSE(answer.threw);
        EXPECT_EQ(engineOpenings, 0);
    }
}

} // namespace
} // namespace tarvo::test

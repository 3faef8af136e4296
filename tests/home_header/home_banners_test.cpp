// The home banners: the update banner driven by a real self-updater against a release host over
// TLS on 127.0.0.1, and the announcement banner fed by the real start-up fetch from the fake
// backend, with its dismissals kept in a real preferences file across launches.
#include <gtest/gtest.h>
#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/network/shared_http_client.h"
#include "core/services/backend_providers.h"
#include "core/services/backend_startup.h"
#include "core/storage/preferences_store.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/modal_dialog_shell.h"
#include "features/home/presentation/header/home_banners.h"
#include "network/network_test_support.h"
#include "support/temp_environment.h"
#include "support/test_certificate.h"
#include "support/test_http_server.h"
#include "update/release_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// Looks a key up in whichever language is loaded at the moment of the call, so a test loads its
// language first. Expected texts come from the same table the banners read, which means the tests
// check the choice of key and arguments rather than the wording.
QString tr(const char* key, const TrNamedArgs& named = {})
{
    return Localization::instance().tr(QString::fromLatin1(key), {}, named);
}

// The detached signature is served at this path plus ".sig", and the version in the name matches
// the one offer() announces.
const QString kPackagePath = QStringLiteral("/releases/tarvo_1.0.1.tar.xz");

TEST(AnnouncementLinkRule, FindsTheFirstHttpsLinkWithoutItsTrailingPunctuation)
{
    struct Case {
        const char* content;
        const char* link;  // nullptr: no link
    };
    const Case cases[] = {
        {"Read more at https://tarvo.app/news.", "https://tarvo.app/news"},
        {"Two: https://a.example/x?y=1!?; then https://b.example", "https://a.example/x?y=1"},
        {"(see https://tarvo.app/a)", "https://tarvo.app/a"},
        {"quoted \"https://tarvo.app/q\" here", "https://tarvo.app/q"},
        {"<https://tarvo.app/tag>", "https://tarvo.app/tag"},
        {"plain http://tarvo.app/old is not taken", nullptr},
        {"HTTPS://TARVO.APP upper-case scheme", nullptr},
        {"https://...", nullptr},
        {"no link at all", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> link = announcementLink(QString::fromUtf8(c.content));
        // In the else branch value_or turns a missing link into an empty QUrl, so the case fails
        // as a text comparison instead of reading an empty optional.
        if (!c.link)
            EXPECT_FALSE(link.has_value()) << c.content;
        else
            EXPECT_EQ(link.value_or(QUrl()).toString(), QString::fromLatin1(c.link)) << c.content;
    }
}

// Wires a real updater to a local HTTPS server that serves a signed package, and replaces its
// effects on the outside (starting a process, ending this one, opening dialogs and links) with
// recorders or stubs. Tests put an offer into the holder, let a banner react, and then read the
// recorders and the server's request list.
class UpdateBannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before any download, because the updater's requests go to a server that presents
        // the test certificate.
        trustTestCertificateInProcess();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder or server.
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(server.start());
        Localization::instance().load(QStringLiteral("en"));
        // The same bytes are served and signed here, while offer() calls packageContent() again
        // for the checksum and size. The function therefore has to return identical content on
        // each call, or verification would reject the package.
        const QByteArray content = packageContent();
        server.routeBytes(kPackagePath, content);
        server.routeBytes(kPackagePath + QStringLiteral(".sig"), maker.sign(content));
        AutoUpdateNotifierConfig config;
        config.updatesFolder = folder.filePath(QStringLiteral("updates"));
        config.brandWord = QStringLiteral("tarvo");
        // The coroutine lambda captures nothing, so it leaves no captured state to outlive, and it
        // reports a connection at once.
        config.connectivityProbe = []() -> QCoro::Task<bool> { co_return true; };
        // The public half of the pair that signed the package above; a key from another pair would
        // make the signature check fail.
        config.signingPublicKey = maker.publicKey;
        // Logs each start as version/source, for example "1.0.1/banner_click", which lets a test
        // tell an automatic start from a clicked one and count both.
        config.downloadStartTracker = [this](const QString& version, const QString& source) {
            starts.append(version + QLatin1Char('/') + source);
        };
        // Reports a successful launch without running anything. Together with the empty endProcess
        // below it keeps an install step from starting a program or ending the test process.
        config.startDetached = [](const QString&, const QStringList&) { return true; };
        config.endProcess = [] {};
        updater = std::make_shared<AutoUpdateNotifier>(SharedHttpClient::instance(), config);
        // Logs the event name and its version property as one string, such as
        // "update_banner_visible 1.0.1"; other properties are dropped.
        services.track = [this](const QString& event, const QVariantMap& properties) {
            events.append(event + QLatin1Char(' ') + properties.value(QStringLiteral("version")).toString());
        };
        services.showUpdateDialog = [this] { ++dialogs; };
        services.openExternal = [this](const QUrl& url) { opened.append(url); };
    }

    // Builds an offer of 1.0.1 over 1.0.0 whose checksum and size describe the real package,
    // whatever path is given. A path without a route thus gives an offer that looks valid but
    // cannot be fetched, and an empty path leaves the download address unset.
    UpdateCheckResponse offer(const QString& path, bool mandatory = false) const
    {
        UpdateCheckResponse o;
        o.updateAvailable = true;
        o.latestVersion = QStringLiteral("1.0.1");
        o.currentVersion = QStringLiteral("1.0.0");
        o.isMandatory = mandatory;
        o.releaseNotes = QStringLiteral("Faster start.");
        if (!path.isEmpty())
            o.downloadUrl = server.url(path).toString();
        o.checksum = sha256Hex(packageContent());
        o.fileSize = packageContent().size();
        return o;
    }

    // Compares the whole path, so a request for the ".sig" file is not counted as one for the
    // package.
    int requestsTo(const QString& path) const
    {
        int n = 0;
        for (const HttpRequest& request : server.requests())
            n += request.path == path ? 1 : 0;
        return n;
    }

    // Also true for an updater that has not started anything. Callers therefore check that a
    // download began, or combine this with the status they expect.
    bool settled() const
    {
        const UpdateStatus s = updater->status();
        return !updater->isBusy() && s != UpdateStatus::downloading && s != UpdateStatus::verifying;
    }

    QTemporaryDir folder;
    TestHttpServer server{TestHttpServer::Scheme::https};
    KeyPair maker = KeyPair::make();
    // Created in SetUp rather than here because its configuration needs the public key and the
    // temporary folder.
    std::shared_ptr<AutoUpdateNotifier> updater;
    // Shared between the test and its banners: setOffer() is how a test drives a banner, and a
    // dismissal is seen by reading the offer back.
    std::shared_ptr<AppUpdateOfferHolder> holder = std::make_shared<AppUpdateOfferHolder>();
    HomeBannerServices services;
    QStringList starts, events;
    QList<QUrl> opened;
    int dialogs = 0;
};

TEST_F(UpdateBannerTest, FollowsTheOfferFromIdleThroughDownloadToReadyAndDismissal)
{
    UpdateBanner banner(holder, updater, services);
    banner.resize(1000, 80);
    // isHidden() asks about the widget's own state. Negating isVisible() would also be true for a
    // child that merely sits in a window not yet shown, which matters for the button checks below.
    EXPECT_TRUE(banner.isHidden());
    // Identical to a real offer except for updateAvailable, which shows that having an offer in
    // the holder is not enough to show the banner.
    UpdateCheckResponse none = offer(kPackagePath);
    none.updateAvailable = false;
    holder->setOffer(none);
    EXPECT_TRUE(banner.isHidden());

    holder->setOffer(offer(kPackagePath));
    ASSERT_FALSE(banner.isHidden());
    EXPECT_FALSE(banner.isCompact());
    // fullText() is the text before shortening, so the comparison does not depend on font or
    // width. The cast is unchecked and holds as long as the banner creates this label as an
    // ElidedLabel.
    EXPECT_EQ(static_cast<ElidedLabel*>(banner.titleLabel())->fullText(),
              tr("home.updateAvailable", {{QStringLiteral("version"), QStringLiteral("1.0.1")}}));
    EXPECT_EQ(static_cast<ElidedLabel*>(banner.subtitleLabel())->fullText(), QStringLiteral("Faster start."));
    EXPECT_NE(banner.findChild<QLabel*>(QStringLiteral("update-banner-tarvo-icon")), nullptr);
    EXPECT_EQ(banner.primaryAction()->text(), tr("update.updateNow"));
    EXPECT_FALSE(banner.dismissButton()->isHidden());
    EXPECT_TRUE(banner.progressBar()->isHidden());
    // The same version offered again (other notes) is not announced twice.
    UpdateCheckResponse again = offer(kPackagePath);
    again.releaseNotes = QStringLiteral("Fewer crashes.");
    holder->setOffer(again);
    // The visible event arrives through the event loop. After the first one is seen, another pass
    // over the loop gives a queued duplicate the chance to arrive before the list is compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(events, QStringList{QStringLiteral("update_banner_visible 1.0.1")});

    // A click on an idle banner opens the update dialog; the action downloads.
    QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dialogs, 1);
    QTest::mouseClick(banner.primaryAction(), Qt::LeftButton);
    // Checked before waiting, since settled() would be true at once had the click started nothing.
    EXPECT_EQ(starts, QStringList{QStringLiteral("1.0.1/banner_click")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, 20000));
    // Fatal, because the remaining steps describe a banner that is ready to install.
    ASSERT_EQ(updater->status(), UpdateStatus::readyToInstall);
    EXPECT_EQ(static_cast<ElidedLabel*>(banner.titleLabel())->fullText(), tr("autoUpdate.restartRequired"));
    EXPECT_EQ(banner.primaryAction()->text(), tr("update.restartToUpdate"));
    EXPECT_TRUE(banner.progressBar()->isHidden());
    // Not idle any more: a click on the banner does nothing.
    QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dialogs, 1);

    QTest::mouseClick(banner.dismissButton(), Qt::LeftButton);
    // The dismissal empties the shared holder rather than just hiding this one widget.
    EXPECT_FALSE(holder->offer().has_value());
    EXPECT_TRUE(banner.isHidden());
    EXPECT_EQ(events.last(), QStringLiteral("update_banner_dismissed 1.0.1"));
}

// The layout follows the width inside the card's padding (14 before, 10 after): 840 of content
// is wide, one less is compact.
TEST_F(UpdateBannerTest, TheCompactLayoutFollowsTheWidthInsideTheCard)
{
    // The offer is in place before any banner exists, so each banner in the loop meets it at
    // construction.
    holder->setOffer(offer(kPackagePath));
    // The padding takes 24 in total: 863 leaves 839 and is compact, 864 leaves exactly 840 and is
    // wide. A banner 840 wide has 816 inside, which shows that the outer width is not what counts.
    const struct {
        int width;
        bool compact;
    } cases[] = {{600, true}, {840, true}, {863, true}, {864, false}, {1000, false}};
    for (const auto& c : cases) {
        // A new banner for each width keeps the result free of the layout chosen for the previous
        // one.
        UpdateBanner banner(holder, updater, services);
        banner.resize(c.width, 90);
        EXPECT_EQ(banner.isCompact(), c.compact) << c.width;
    }
}

TEST_F(UpdateBannerTest, AMandatoryOfferDownloadsOnceByItselfAndARetryStartsOneMore)
{
    UpdateBanner banner(holder, updater, services);
    banner.resize(600, 120);
    // The server has no route for this path, so the automatic download fails. That takes the
    // banner through its failure state without touching the package or its signature.
    holder->setOffer(offer(QStringLiteral("/missing.tar.xz"), true));
    EXPECT_TRUE(banner.isCompact());
    EXPECT_EQ(static_cast<ElidedLabel*>(banner.titleLabel())->fullText(),
              tr("home.requiredUpdate", {{QStringLiteral("version"), QStringLiteral("1.0.1")}}));
    // Mandatory: neither the logo nor a way to dismiss.
    EXPECT_EQ(banner.findChild<QLabel*>(QStringLiteral("update-banner-tarvo-icon")), nullptr);
    EXPECT_TRUE(banner.dismissButton()->isHidden());

    // Both conditions are needed: the status may read failed while the updater is still busy, and
    // settled() alone is true before anything has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->status() == UpdateStatus::failed && settled(); }, 20000));
    // Rebuilt by new offers of the same version and by the failure, it still started one download.
    holder->setOffer(offer(QStringLiteral("/missing.tar.xz"), true));
    QCoreApplication::processEvents();
    EXPECT_EQ(starts, QStringList{QStringLiteral("1.0.1/mandatory_auto")});
    // The server's own count backs up the tracker: one start made one request, so the failure was
    // not repeated behind the banner's back.
    EXPECT_EQ(requestsTo(QStringLiteral("/missing.tar.xz")), 1);
    EXPECT_EQ(static_cast<ElidedLabel*>(banner.titleLabel())->fullText(), tr("autoUpdate.failed"));
    EXPECT_EQ(static_cast<ElidedLabel*>(banner.subtitleLabel())->fullText(), tr("home.updateCheckFailed"));
    EXPECT_EQ(banner.primaryAction()->text(), tr("update.retry"));

    // The retry resets to idle on the way, which must not add an automatic start of its own.
    QTest::mouseClick(banner.primaryAction(), Qt::LeftButton);
    // The status was already failed before the click, so it is the start list and the request
    // count below that show a second download ran.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->status() == UpdateStatus::failed && settled(); }, 20000));
    QCoreApplication::processEvents();
    // The order matters as well as the number: the automatic start stays first, and the retry is
    // reported as a click.
    EXPECT_EQ(starts, (QStringList{QStringLiteral("1.0.1/mandatory_auto"), QStringLiteral("1.0.1/banner_click")}));
    EXPECT_EQ(requestsTo(QStringLiteral("/missing.tar.xz")), 2);
}

TEST_F(UpdateBannerTest, WithoutADownloadAddressTheActionOpensTheWebSite)
{
    UpdateBanner banner(holder, updater, services);
    // Mandatory on purpose, as this is the kind of offer that would otherwise start a download by
    // itself.
    holder->setOffer(offer(QString(), true));
    QCoreApplication::processEvents();
    // Nothing to download in the program: no automatic start either.
    EXPECT_TRUE(starts.isEmpty());
    EXPECT_FALSE(banner.autoDownloadStarted());
    EXPECT_EQ(banner.primaryAction()->text(), tr("update.downloadUpdate"));
    QTest::mouseClick(banner.primaryAction(), Qt::LeftButton);
    // The expected address comes from the current brand's configuration, so the test holds for
    // whichever brand is built.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(BrandConfig::current().websiteOrigin())});
}

TEST(UpdateBannerSubtitle, SaysProgressFailureOrTheNotesOfTheLanguage)
{
    // Loaded before the case table is built, because the table's expected failure text is looked
    // up at that point.
    Localization::instance().load(QStringLiteral("en"));
    UpdateCheckResponse offer;
    offer.releaseNotes = QStringLiteral("English notes");
    // Keyed by the bare language code and without an English entry. The English case therefore has
    // to take its text from releaseNotes.
    offer.changelogs = QMap<QString, QString>{{QStringLiteral("de"), QStringLiteral("Deutsche Notizen")}};
    UpdateState downloading;
    downloading.status = UpdateStatus::downloading;
    // The percentage is cut, not rounded: 0.4267 gives 42%. The sizes are in units of 1,048,576
    // bytes, so 2,237,000 reads 2.1 MB and 5,242,880 reads 5.0 MB.
    downloading.progress = 0.4267;
    downloading.receivedBytes = 2'237'000;
    downloading.totalBytes = 5'242'880;
    // A total of zero stands for an unknown length. The subtitle is then absent, even though
    // progress and received bytes are still set.
    UpdateState unknownTotal = downloading;
    unknownTotal.totalBytes = 0;
    UpdateState failed;
    failed.status = UpdateStatus::failed;
    UpdateState verifying;
    verifying.status = UpdateStatus::verifying;
    // A default-constructed state is the idle one, in which the subtitle comes from the release
    // notes.
    const UpdateState idle;

    struct Case {
        const char* name;
        UpdateState state;
        const char* language;
        // nullopt means that there is no subtitle at all, which is distinct from an empty one.
        std::optional<QString> subtitle;
    };
    // "de-AT" finds the "de" notes by its language part. "fr" has no entry and gets nothing,
    // although English notes exist, so readers are not shown notes in a language they did not
    // choose.
    const Case cases[] = {
        {"download with a total", downloading, "en", QStringLiteral("42% — 2.1 MB / 5.0 MB")},
        {"download without a total", unknownTotal, "en", std::nullopt},
        {"failed", failed, "en", tr("home.updateCheckFailed")},
        {"verifying", verifying, "en", std::nullopt},
        {"idle, English", idle, "en", QStringLiteral("English notes")},
        {"idle, German with a region", idle, "de-AT", QStringLiteral("Deutsche Notizen")},
        {"idle, French: no English fallback", idle, "fr", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(updateBannerSubtitle(c.state, offer, QString::fromLatin1(c.language)), c.subtitle) << c.name;
}

// One announcement in the backend's JSON form, with a title derived from the id. It serves both as
// a reply of the fake backend and as direct input to fromJson(). The arguments are read as
// Latin-1, so other characters would come out wrong.
QJsonObject announcement(const char* id, const char* type, const char* content)
{
    return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},
                       {QStringLiteral("title"), QStringLiteral("Title ") + QString::fromLatin1(id)},
                       {QStringLiteral("content"), QString::fromLatin1(content)},
                       {QStringLiteral("type"), QString::fromLatin1(type)}};
}

// Simulates restarts: each launch() builds a new container, window and banner, while the backend
// and the preferences belong to the fixture and carry over. A test sets the backend's
// announcements before launching, since the fetch happens inside launch().
class AnnouncementBannerTest : public TempEnvTest {
protected:
    // The program's dialogs open inside its window; whether an earlier test in this process happened
    // to install the shell must not decide where the announcement's dialog goes.
    void SetUp() override { ModalDialogShell::install(*qApp); }

    // One launch: the start-up fetch fills the holder; the banner shows over it, at the top of a
    // window of the program's size as on home.
    struct Launch {
        ProviderContainer container;
        std::unique_ptr<QWidget> window;
        // Declared last so that it is destroyed first. The layout makes the window its parent, and
        // a window destroyed earlier would delete the banner a second time; deleted first, the
        // banner removes itself from the window's children.
        std::unique_ptr<AnnouncementBanner> banner;
    };

    // The order is fixed: overrides first, because start-up reads them; then the start-up fetch,
    // run to its end; then the banner, which finds the holders already filled.
    std::unique_ptr<Launch> launch()
    {
        auto l = std::make_unique<Launch>();
        l->window = std::make_unique<QWidget>();
        l->window->resize(1100, 800);
        auto* column = new QVBoxLayout(l->window.get());
        // Each launch gets the same store, which is how a dismissal in one launch is known to the
        // next.
        l->container.overrideWithValue(sharedPreferencesProvider, preferences);
        installTelemetry(l->container, preferences);
        l->container.overrideWithValue(backendClientConfigProvider, std::make_shared<BackendClientConfig>(fakeConfig(backend)));
        l->container.overrideWithValue(deviceRegistrationSourcesProvider,
                                       std::make_shared<DeviceRegistrationSources>(testRegistrationSources()));
        // The monitor's probe reports a connection, so start-up does not depend on the network of
        // the machine running the test.
        l->container.overrideWith(networkMonitorServiceProvider, [](ProviderRef&) {
            return std::make_shared<NetworkMonitorService>([] { return std::optional<bool>(true); });
        });
        awaitTask(runBackendStartup(l->container, {}));
        HomeBannerServices services;
        services.openExternal = [this](const QUrl& url) { opened.append(url); };
        // These are the very holders the start-up fetch filled, not copies, so the banner and the
        // container see the same announcements and dismissals.
        l->banner = std::make_unique<AnnouncementBanner>(l->container.readShared(announcementsProvider),
                                                         l->container.readShared(dismissedAnnouncementIdsProvider),
                                                         preferences, services);
        column->addWidget(l->banner.get());
        column->addStretch(1);
        l->window->show();
        // EXPECT and not ASSERT: the fatal form returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(l->window.get()));
        return l;
    }

    // Gives an empty id when nothing is shown, so callers can compare without testing the optional
    // first.
    static QString shownId(const Launch& l) { return l.banner->shown() ? l.banner->shown()->id : QString(); }

    FakeBackend backend;
    std::shared_ptr<PreferencesStore> preferences = std::make_shared<PreferencesStore>(env.path("prefs.json"));
    QList<QUrl> opened;
};

TEST_F(AnnouncementBannerTest, DismissalsBringTheNextForwardAndOnlyCriticalOnesReturnAfterARestart)
{
    // Listed in the order in which the test expects them to appear as each one before is
    // dismissed.
    backend.announcements = QJsonArray{announcement("crit", "critical", "Outage, see https://status.tarvo.app/today."),
                                       announcement("warn", "warning", "Old link http://tarvo.app/old"),
                                       announcement("info", "info", "Nothing to open")};
    {
        auto first = launch();
        ASSERT_EQ(shownId(*first), QStringLiteral("crit"));
        ASSERT_FALSE(first->banner->isHidden());
        // The link without its trailing stop.
        ASSERT_FALSE(first->banner->linkButton()->isHidden());
        QTest::mouseClick(first->banner->linkButton(), Qt::LeftButton);
        EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://status.tarvo.app/today"))});

        QTest::mouseClick(first->banner->dismissButton(), Qt::LeftButton);
        ASSERT_EQ(shownId(*first), QStringLiteral("warn"));
        // An http link is no link.
        EXPECT_TRUE(first->banner->linkButton()->isHidden());
        QTest::mouseClick(first->banner->dismissButton(), Qt::LeftButton);
        EXPECT_EQ(shownId(*first), QStringLiteral("info"));
        // Disposed while the banner still exists; the banner and its window go afterwards, when
        // the launch leaves its scope.
        first->container.dispose();
    }
    {
        auto second = launch();
        // The critical one is back; the warning stays dismissed.
        EXPECT_EQ(second->container.read(announcementsProvider).value().size(), 2);
        EXPECT_EQ(shownId(*second), QStringLiteral("crit"));
        QTest::mouseClick(second->banner->dismissButton(), Qt::LeftButton);
        EXPECT_EQ(shownId(*second), QStringLiteral("info"));
        QTest::mouseClick(second->banner->dismissButton(), Qt::LeftButton);
        // With both remaining ones dismissed there is nothing to bring forward, so the banner
        // empties and hides instead of keeping the last text.
        EXPECT_FALSE(second->banner->shown().has_value());
        EXPECT_TRUE(second->banner->isHidden());
        second->container.dispose();
    }
    auto third = launch();
    // The second launch dismissed the info for good and the critical one just for itself, so the
    // critical one heads the list again.
    EXPECT_EQ(shownId(*third), QStringLiteral("crit"));
    third->container.dispose();
}

TEST_F(AnnouncementBannerTest, AClickOnTheRowShowsTheWholeTextAsPlainText)
{
    // The markup would turn bold if the label guessed its format, and the "!" separates the shown
    // text, which keeps it, from the opened link, which drops it.
    backend.announcements = QJsonArray{announcement("a1", "info", "<b>not bold</b> and https://tarvo.app/x!")};
    auto l = launch();
    QTest::mouseClick(l->banner.get(), Qt::LeftButton, {}, QPoint(3, 3));
    // Found among the banner's descendants by object name. The click has returned by now, so the
    // dialog is open without blocking its caller.
    auto* dialog = l->banner->findChild<QDialog*>(QStringLiteral("announcement-dialog"));
    ASSERT_NE(dialog, nullptr);
    auto* content = dialog->findChild<QLabel*>(QStringLiteral("announcement-dialog-content"));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->textFormat(), Qt::PlainText);
    EXPECT_EQ(content->text(), QStringLiteral("<b>not bold</b> and https://tarvo.app/x!"));
    auto* open = dialog->findChild<QPushButton*>(QStringLiteral("announcement-dialog-open-link"));
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://tarvo.app/x"))});
    l->container.dispose();
}

} // namespace

namespace {

// PNGs of the banners in both themes under the build folder (screenshots/home_header).
TEST_F(UpdateBannerTest, ScreenshotsInBothThemes)
{
    // Hides the fixture's temporary folder of the same name: the pictures go to the build folder
    // and remain after the test.
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header"));
    QDir().mkpath(folder);
    const QString brand = BrandConfig::current().brandWord();
    for (const bool dark : {false, true}) {
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        UpdateBanner wide(holder, updater, services);
        // One offer feeds both banners through the shared holder: the wide one receives it as a
        // change, and the compact one below finds it at construction.
        holder->setOffer(offer(kPackagePath));
        wide.resize(1000, 72);
        EXPECT_FALSE(wide.isCompact());
        // Lets pending layout work finish, so that the picture and the geometry checks see the
        // final positions.
        QCoreApplication::processEvents();
        wide.grab().save(folder + QStringLiteral("/update-banner-%1-%2-wide.png").arg(brand, theme));
        UpdateBanner compact(holder, updater, services);
        compact.resize(600, 130);
        QCoreApplication::processEvents();
        compact.grab().save(folder + QStringLiteral("/update-banner-%1-%2-compact.png").arg(brand, theme));
        // Distances are measured once, in the light pass. QRect's right() and bottom() name the
        // last pixel inside, hence the extra 1: with a title ending at 99 and an action starting
        // at 112, the gap is 112 - 99 - 1 = 12.
        if (!dark) {
            // The wide row: the action 12 after the title's column and the close 4 after the action.
            EXPECT_EQ(wide.primaryAction()->geometry().left() - wide.titleLabel()->geometry().right() - 1, 12);
            EXPECT_EQ(wide.dismissButton()->geometry().left() - wide.primaryAction()->geometry().right() - 1, 4);
            EXPECT_EQ(wide.subtitleLabel()->geometry().top() - wide.titleLabel()->geometry().bottom() - 1, 2);
            // The compact one: the close 4 after the title, the subtitle 4 under it, the action 8 under that.
            EXPECT_TRUE(compact.isCompact());
            EXPECT_EQ(compact.dismissButton()->geometry().left() - compact.titleLabel()->geometry().right() - 1, 4);
            EXPECT_EQ(compact.subtitleLabel()->geometry().top() - compact.titleLabel()->geometry().bottom() - 1, 4);
            EXPECT_EQ(compact.primaryAction()->geometry().top() - compact.subtitleLabel()->geometry().bottom() - 1, 8);
            EXPECT_EQ(compact.subtitleLabel()->geometry().left(), compact.titleLabel()->geometry().left());
        }
        // New holders for each theme, so no dismissal from the previous pass can hide a banner.
        auto announcements = std::make_shared<AnnouncementsHolder>();
        auto dismissed = std::make_shared<DismissedAnnouncementIds>();
        auto preferences = std::make_shared<PreferencesStore>(folder + QStringLiteral("/banner-prefs.json"));
        for (const char* type : {"critical", "warning", "info"}) {
            // set() replaces the whole list, leaving a single announcement per picture. The type
            // doubles as its id.
            announcements->set({AnnouncementResponse::fromJson(
                announcement(type, type, "Maintenance tonight from 22:00; details at https://status.tarvo.app/."))});
            AnnouncementBanner banner(announcements, dismissed, preferences, services);
            banner.resize(900, 64);
            QCoreApplication::processEvents();
            const QImage shot = banner.grab().toImage();
            shot.save(folder + QStringLiteral("/announcement-banner-%1-%2-%3.png").arg(brand, theme, QString::fromLatin1(type)));
            // The link is a text button: the banner's tint shows through it.
            auto* link = banner.findChild<QPushButton*>(QStringLiteral("announcement-banner-open-link"));
            ASSERT_NE(link, nullptr);
            // The button's position is relative to its own parent, so it is mapped into the
            // banner's coordinates, which are those of the picture.
            const QRect r(link->mapTo(&banner, QPoint(0, 0)), link->size());
            // Compares a pixel just inside the button's corner, clear of the text, with one just
            // above the button. They match only if the button paints no background of its own.
            EXPECT_EQ(shot.pixelColor(r.left() + 3, r.top() + 3), shot.pixelColor(r.center().x(), r.top() - 2)) << theme.toStdString() << " " << type;
        }
        // Empties the holder so that the next theme's wide banner starts without an offer and
        // receives it as a change again.
        holder->setOffer(std::nullopt);
    }
    // The theme belongs to the whole application, so it is taken back for the tests that follow in
    // this process.
    AppTheme::resetInstalled();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/update-banner-%1-dark-wide.png").arg(brand)));
}

} // namespace

// The room of a banner eases to the banner's height as it shows, and closes and hides once the
// banner hides; without animations it takes the end size at once. The banner's own visibility is
// never delayed.
TEST(BannerSizeHost, TheRoomEasesToTheBannersHeightAndClosesWhenItHides)
{
    for (const bool noAnimations : {false, true}) {
        SCOPED_TRACE(noAnimations ? "no animations" : "animated");
        // Set before the widgets exist and valid for the whole process, which is why the end of
        // the test clears it.
        DesktopAppearance::instance().setAnimationsDisabledOverride(noAnimations);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        // The window owns the room and the room owns the banner, so both are deleted with the
        // window at the end of each pass.
        auto* room = new BannerSizeHost(&window);
        auto* banner = new QLabel(QStringLiteral("A new version is ready"), room);
        banner->setFixedHeight(64);
        // Hidden before hold(), so the room begins closed, which is checked once the window is up.
        banner->hide();
        room->hold(banner);
        column->addWidget(room);
        column->addStretch(1);
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(room->isHidden());

        banner->show();
        EXPECT_FALSE(banner->isHidden());
        EXPECT_FALSE(room->isHidden());
        // Read straight after show(): the animated room is already on its way, while the other has
        // its end size.
        EXPECT_EQ(room->easing(), !noAnimations);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !room->easing(); }, 2000));
        EXPECT_EQ(room->height(), 64);
        // The limit on the height is lifted once the easing ends; one left at 64 would cut off a
        // banner that grows later.
        EXPECT_EQ(room->maximumHeight(), QWIDGETSIZE_MAX);

        banner->hide();
        EXPECT_TRUE(banner->isHidden());
        // With animations the room is still open at this point, because it has yet to close around
        // the hidden banner. Without them it is gone at once, so its hidden state equals the flag.
        EXPECT_EQ(room->isHidden(), noAnimations);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !room->easing(); }, 2000));
        EXPECT_TRUE(room->isHidden());
    }
    // nullopt removes the override, so later tests follow the regular setting again.
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}


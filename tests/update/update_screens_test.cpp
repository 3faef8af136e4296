// The update dialog, the mandatory update gate and the native-bridge failure screen, driven by a
// real self-updater against a fake release host over TLS on 127.0.0.1. Each screen is also saved
// as a PNG under the build folder (screenshots/update).

#include "bridge/native_bridge_failure.h"
#include "core/config/brand_config.h"
#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/network/shared_http_client.h"
#include "core/providers/provider_container.h"
#include "core/services/backend_providers.h"
#include "core/update/auto_update_providers.h"
#include "core/widgets/update_dialog.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/brand_colors.h"
#include "core/widgets/elided_label.h"
#include "startup/binary_setup_screen.h"
#include "shell/native_caption_surface_observer.h"
#include "startup/mandatory_update_gate.h"
#include "startup/tarvo_app.h"
#include "update/release_fixture.h"

#include "support/await.h"
#include "support/fake_clock.h"
#include "support/test_certificate.h"
#include "support/test_http_server.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// SetUp serves the package here and its signature at the same path with .sig added.
const QString kPackagePath = QStringLiteral("/releases/tarvo_1.0.1.tar.xz");

// Looks the key up in the language loaded at the moment of the call, so an expected text follows a
// test that switches languages. Call it after Localization::load.
QString text(const char* key, const TrNamedArgs& named = {})
{
    return Localization::instance().tr(QString::fromLatin1(key), {}, named);
}

// Saves <brand word>-<name>.png, so a name used twice for one brand keeps only the later picture.
// The widget need not be shown: grab paints a hidden one too.
void screenshot(QWidget* widget, const QString& name)
{
    // Pending layout requests first, as a frame would.
    QTest::qWait(30);
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/update"));
    QDir().mkpath(folder);
    widget->grab().save(folder + QLatin1Char('/') + BrandConfig::current().brandWord() + QLatin1Char('-') + name +
                        QStringLiteral(".png"));
}

// The visible buttons of a widget, by object name, in layout order (left to right).
QStringList buttonNames(QWidget* root)
{
    QList<QPushButton*> buttons;
    // isVisibleTo asks whether the button would show if root did, so this also works on a dialog
    // that hasn't been opened yet.
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->isVisibleTo(root) && !button->isHidden())
            buttons.append(button);
    // Compares left edges in root's coordinates, because positions inside different parent widgets
    // could not be compared. The result is the order on screen, which in a right to left layout is
    // not the reading order.
    std::sort(buttons.begin(), buttons.end(), [root](QPushButton* a, QPushButton* b) {
        return a->mapTo(root, QPoint()).x() < b->mapTo(root, QPoint()).x();
    });
    QStringList names;
    for (QPushButton* button : buttons)
        names << button->objectName();
    return names;
}

// Gives an empty string for a label that is missing, hidden or empty. A row that expects no
// percentage thus accepts a dialog without that label.
QString labelText(QWidget* root, const char* name)
{
    auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
    return label && label->isVisibleTo(root) ? label->text() : QString();
}

// The states notifierIn can produce. readyWithError and installing go through the same calls and
// differ only in where the program appears to be installed.
enum class Reach { idle, downloading42, waitingToRetry, readyToInstall, readyWithError, installing, failed };

// One row of the dialog table: the state to reach, the kind of offer, and what the dialog must
// then show.
struct DialogCase {
    const char* name;
    Reach reach;
    bool mandatory;
    const char* titleKey;
    // Object names from left to right, as buttonNames returns them; a missing, extra or misplaced
    // button fails the row.
    QStringList buttons;
    QString percent = {};
    // With nullptr the dialog must have no failure notice at all.
    const char* noticeKey = nullptr;  // the failure notice's text key; "" for the state's error text
};

// Gives each test an https release host with a signed package, a notifier whose outside effects
// are replaced, and lists of what was started and opened. Texts, theme, version and URL opener are
// process-wide, so SetUp puts them in place before any dialog is made.
class UpdateScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the first request: the fake host speaks https with a test certificate that
        // the client would otherwise turn down.
        trustTestCertificateInProcess();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(server.start());
        Localization::instance().load(QStringLiteral("en"));
        // The program installs its theme before any window opens: the dialogs are drawn and
        // pictured in it, not in the toolkit's bare look.
        AppTheme::install(*qApp, AppTheme::lightTheme());
        // The program's own version for these tests. One gate test resets it to see what an
        // unknown version does.
        AppConstants::initWith([] { return std::optional<QString>(QStringLiteral("1.0.0")); });
        // Records the address instead of opening a browser. openerAnswers is read at each call, so
        // a test can let one click fail and the next succeed.
        UpdateDialog::setUrlOpener([this](const QUrl& url) {
            opened.append(url);
            return openerAnswers;
        });
        // The same bytes are served, signed here and hashed for the offers; the three must agree
        // or the download would not pass its checks.
        const QByteArray content = packageContent();
        server.routeBytes(kPackagePath, content);
        server.routeBytes(kPackagePath + QStringLiteral(".sig"), maker.sign(content));
    }

    void TearDown() override
    {
        // The opener captures this fixture, so it must be gone before the fixture is.
        UpdateDialog::setUrlOpener({});
        AppConstants::reset();
        AppTheme::resetInstalled();
    }

    // Makes an independent notifier on each call, though they share the fixture's updates folder,
    // clock, key and list of starts. Without a path it runs as the program in the build folder.
    std::shared_ptr<AutoUpdateNotifier> makeNotifier(const QString& executablePath = {})
    {
        AutoUpdateNotifierConfig config;
        config.clock = clock;
        config.updatesFolder = folder.filePath(QStringLiteral("updates"));
        config.brandWord = QStringLiteral("tarvo");
        config.retryDelays = {5s, 15s, 30s};
        // Answers online each time, so that the outcome of a failed transfer doesn't depend on the
        // machine's network.
        config.connectivityProbe = []() -> QCoro::Task<bool> { co_return true; };
        config.signingPublicKey = maker.publicKey;
        // Each start becomes version/source, for example 1.0.1/mandatory_auto, which lets a test
        // tell an automatic start from a click and count both.
        config.downloadStartTracker = [this](const QString& version, const QString& source) {
            starts.append(version + QLatin1Char('/') + source);
        };
        // The build folder has the install scope "system", not "user". An install from there ends
        // in an error, which the readyWithError state relies on.
        config.executablePath = executablePath.isEmpty() ? (tarvo::test::buildDir() + QStringLiteral("/bin/tarvo")) : executablePath;
        // Reports a started installer without starting one. Together with the empty endProcess
        // this lets an install reach its last state while the test process lives on.
        config.startDetached = [](const QString&, const QStringList&) { return true; };
        config.endProcess = [] {};
        return std::make_shared<AutoUpdateNotifier>(SharedHttpClient::instance(), config);
    }

    QString url(const QString& path = kPackagePath) const { return server.url(path).toString(); }

    // Runs the event loop until the download's task ends, whether it succeeded, failed or waits
    // for a retry. The checksum is that of the good package for every path.
    void download(AutoUpdateNotifier& notifier, const QString& path = kPackagePath)
    {
        awaitTask(notifier.startDownload(url(path), sha256Hex(packageContent()), QStringLiteral("1.0.1"), 5000,
                                         QStringLiteral("banner_click")));
    }

    // Brings the notifier into the state a row asks for, through real transfers.
    std::shared_ptr<AutoUpdateNotifier> notifierIn(Reach reach)
    {
        const QString root = folder.filePath(QStringLiteral("root"));
        // Only the installing state needs a place the program may update. It gets the layout
        // <root>/versions/1.0.0/bin, while the other states run from the build folder.
        const bool userInstall = reach == Reach::installing;
        if (userInstall) {
            EXPECT_TRUE(QDir().mkpath(root + QStringLiteral("/versions/1.0.0/bin")));
            // Both the program and its installer must be there and executable. Empty files are
            // enough, since startDetached is replaced and nothing runs them.
            for (const char* name : {"tarvo", "tarvo-update-installer"}) {
                QFile file(root + QStringLiteral("/versions/1.0.0/bin/") + QLatin1String(name));
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            }
        }
        auto notifier = makeNotifier(userInstall ? root + QStringLiteral("/versions/1.0.0/bin/tarvo") : QString());
        switch (reach) {
        case Reach::idle:
            break;
        // 2130 of 5000 bytes is 42.6 percent, and the rows expect 42%: the dialog rounds down.
        case Reach::downloading42: {
            // 2130 of 5000 bytes, then a long pause.
            HttpResponse slow;
            slow.body = packageContent();
            slow.trickleBytes = 2130;
            // The pause after the first piece is the time in which the test can look at a
            // half-finished download.
            slow.trickleInterval = 4000ms;
            server.route("GET", QStringLiteral("/slow.tar.xz"), [slow](const HttpRequest&) { return slow; });
            // Not the waiting helper above: that would return only when the slow transfer is over
            // and the state to be shown is gone.
            notifier->downloadUpdate(url(QStringLiteral("/slow.tar.xz")), sha256Hex(packageContent()),
                                     QStringLiteral("1.0.1"), 5000, QStringLiteral("banner_click"));
            // Once the first 2130 bytes are in, the state stands still until the pause ends.
            EXPECT_TRUE(QTest::qWaitFor([&] { return notifier->state().receivedBytes >= 2130; }, 20000));
            break;
        }
        case Reach::waitingToRetry:
            // The host is busy and asks for 120 seconds, longer than the longest of the notifier's
            // own delays (30 seconds). The task ends with the retry still ahead.
            server.route("GET", QStringLiteral("/busy.tar.xz"), [](const HttpRequest&) {
                return HttpResponse::text(503, "busy").withHeader("Retry-After", "120");
            });
            download(*notifier, QStringLiteral("/busy.tar.xz"));
            break;
        case Reach::readyToInstall:
            download(*notifier);
            break;
        case Reach::readyWithError:
        case Reach::installing:
            download(*notifier);
            // The package is ready in both cases. From the user install this goes on to
            // installing; from the build folder it fails and leaves the package ready with an
            // error beside it.
            awaitTask(notifier->installAndRestart());
            break;
        case Reach::failed:
            // No route answers this path, so the transfer fails for good rather than being put off
            // like the busy one.
            download(*notifier, QStringLiteral("/missing.tar.xz"));
            break;
        }
        return notifier;
    }

    // The offer matches the served package. Without a URL the dialog has nothing to download and
    // falls back to the website.
    UpdateDialogOffer offer(bool mandatory, bool withUrl = true) const
    {
        UpdateDialogOffer o;
        o.currentVersion = QStringLiteral("1.0.0");
        o.latestVersion = QStringLiteral("1.0.1");
        // The spaces at both ends are there to be trimmed; the line break inside must stay.
        o.releaseNotes = QStringLiteral("  Faster start.\nFewer crashes.  ");
        if (withUrl)
            o.downloadUrl = url();
        o.checksum = sha256Hex(packageContent());
        o.fileSize = 5000;
        o.isMandatory = mandatory;
        return o;
    }

    QTemporaryDir folder;
    TestHttpServer server{TestHttpServer::Scheme::https};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    KeyPair maker = KeyPair::make();
    // One entry per download start, in order, from all notifiers of the test. Starts made by
    // notifierIn count too.
    QStringList starts;
    QList<QUrl> opened;
    bool openerAnswers = true;
};

// Shows the dialog once per table row, for each state with an optional or a mandatory offer.
class UpdateDialogStatusTest : public UpdateScreensTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(UpdateDialogStatusTest, ShowsTheStatusAndItsActions)
{
    const DialogCase& c = GetParam();
    // Declared before the dialog, which takes it by reference, so that it outlives the dialog.
    auto notifier = notifierIn(c.reach);
    UpdateDialog dialog(*notifier, offer(c.mandatory));
    // Looked at before the event loop runs: a mandatory dialog's own automatic start comes after
    // its first frame.
    EXPECT_EQ(labelText(&dialog, "update-dialog-title"), text(c.titleKey)) << notifier->state().error.value_or(QString()).toStdString();
    EXPECT_EQ(buttonNames(&dialog), c.buttons);
    EXPECT_EQ(labelText(&dialog, "update-dialog-percent"), c.percent);
    auto* notes = dialog.findChild<QLabel*>(QStringLiteral("update-dialog-notes"));
    // The release notes are there only while nothing has started; in every other state they give
    // way to the status.
    EXPECT_EQ(notes != nullptr, c.reach == Reach::idle);
    if (notes) {
        EXPECT_EQ(notes->text(), QStringLiteral("Faster start.\nFewer crashes."));
    }
    if (c.noticeKey) {
        // An empty key means the notifier's own error text. The "?" stands in when there is no
        // error: an empty string would match a missing label, and the row would pass for the wrong
        // reason.
        const QString expected = *c.noticeKey ? text(c.noticeKey) : notifier->state().error.value_or(QStringLiteral("?"));
        EXPECT_EQ(labelText(&dialog, "update-dialog-failure-text"), expected);
        // A wrapping notice keeps the dialog text's line height.
        auto* notice = dynamic_cast<SpacedLabel*>(dialog.findChild<QLabel*>(QStringLiteral("update-dialog-failure-text")));
        // Stops here if the label is missing or of a plain kind, since the next line reads through
        // the pointer.
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->lineHeight(), AppTypography::textTheme().bodyMedium.lineHeight);
    } else {
        EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("update-dialog-failure")), nullptr);
    }
    // The height follows the content, so the picture shows the dialog without spare room or cut
    // lines.
    dialog.resize(480, dialog.sizeHint().height());
    screenshot(&dialog, QStringLiteral("dialog-") + QString::fromLatin1(c.name));

    // Escape closes only an optional dialog.
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // The expected visibility is the mandatory flag itself: a mandatory dialog is still there
    // after Escape, an optional one is gone.
    EXPECT_EQ(dialog.isVisible(), c.mandatory);
}

// Shared by the idle and the ready row: both offer to put the update off or to act on it.
const QStringList kOptionalIdle{"update-dialog-later", "update-dialog-primary-action"};

// The row's name becomes part of the test's name, where googletest accepts only letters, digits
// and underscores; the pictures use it as well.
INSTANTIATE_TEST_SUITE_P(
    Rows, UpdateDialogStatusTest,
    ::testing::Values(
        DialogCase{"OptionalIdle", Reach::idle, false, "update.available", kOptionalIdle},
        DialogCase{"MandatoryIdle", Reach::idle, true, "update.available",
                   {"update-dialog-quit", "update-dialog-primary-action"}},
        DialogCase{"OptionalDownloading", Reach::downloading42, false, "autoUpdate.downloading",
                   {"update-dialog-dismiss"}, QStringLiteral("42%")},
        DialogCase{"MandatoryDownloading", Reach::downloading42, true, "autoUpdate.downloading", {"update-dialog-quit"},
                   QStringLiteral("42%")},
        DialogCase{"OptionalWaitingToRetry", Reach::waitingToRetry, false, "autoUpdate.waitingToRetry",
                   {"update-dialog-dismiss"}},
        DialogCase{"OptionalReady", Reach::readyToInstall, false, "autoUpdate.readyToInstall", kOptionalIdle},
        DialogCase{"MandatoryReadyWithError", Reach::readyWithError, true, "autoUpdate.failed",
                   {"update-dialog-quit", "update-dialog-website", "update-dialog-primary-action"}, {}, ""},
        DialogCase{"MandatoryInstalling", Reach::installing, true, "autoUpdate.installing", {}},
        DialogCase{"OptionalFailed", Reach::failed, false, "autoUpdate.failed",
                   {"update-dialog-later", "update-dialog-retry"}, {}, "update.prepareFailedHint"},
        DialogCase{"MandatoryFailed", Reach::failed, true, "autoUpdate.failed",
                   {"update-dialog-quit", "update-dialog-website", "update-dialog-retry"}, {}, "update.prepareFailedHint"}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// Over the window behind, a click outside closes only an optional dialog; a mandatory one stays.
TEST_F(UpdateScreensTest, AClickOutsideClosesOnlyAnOptionalDialog)
{
    for (const bool mandatory : {false, true}) {
        SCOPED_TRACE(mandatory ? "mandatory" : "optional");
        QWidget host;
        // Large enough that the 480 by 360 dialog can't cover both corners tried below.
        host.setGeometry(40, 40, 1000, 800);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        auto notifier = notifierIn(Reach::failed);
        UpdateDialog dialog(*notifier, offer(mandatory), &host);
        dialog.resize(480, 360);
        // open() shows the dialog modally and returns at once, while exec() would hold the test
        // until the dialog closed.
        dialog.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // A null point means that no corner was found. Neither candidate is (0, 0), they are (10,
        // 10) and (990, 790), so the check below can't mistake a hit for a miss.
        QPoint outside;
        for (const QPoint corner : {QPoint(10, 10), QPoint(host.width() - 10, host.height() - 10)})
            if (!dialog.geometry().contains(host.mapToGlobal(corner)))
                outside = corner;
        ASSERT_FALSE(outside.isNull());
        // Sent to the host's window and not to a widget, so the press takes the way of a real one,
        // past the open modal dialog.
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, Qt::NoModifier, outside);
        if (mandatory) {
            // Lets a close that the press may have queued happen first; otherwise the check could
            // pass too early.
            QCoreApplication::processEvents();
            EXPECT_TRUE(dialog.isVisible());
            // The press doesn't close a mandatory dialog, so the test does, before dialog and host
            // go out of scope.
            dialog.done(QDialog::Rejected);
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000));
        }
    }
}

// Each version takes the room its half of the panel has: a short one is shown whole, a long one
// is cut with an ellipsis where its half ends, at the dialog's narrowest and widest.
TEST_F(UpdateScreensTest, EachVersionIsCutWhereItsHalfOfThePanelEnds)
{
    auto notifier = notifierIn(Reach::idle);
    UpdateDialogOffer values = offer(false);
    // 86 characters, far more than half of even the wider dialog can show.
    values.latestVersion = QStringLiteral("2.0.0-") + QString(80, QLatin1Char('7'));
    for (const int width : {360, 540}) {
        SCOPED_TRACE(width);
        UpdateDialog dialog(*notifier, values);
        dialog.resize(width, 420);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The ellipsis depends on the label's final width, so the layout has to settle before
        // texts and widths are read.
        QCoreApplication::processEvents();
        auto* current = dialog.findChild<QLabel*>(QStringLiteral("update-dialog-current-version"));
        auto* latest = dialog.findChild<QLabel*>(QStringLiteral("update-dialog-latest-version"));
        ASSERT_TRUE(current && latest);
        EXPECT_EQ(current->text(), QStringLiteral("v1.0.0"));
        // Measured with the label's own font, because the widths below only mean something in the
        // font that is drawn.
        const QFontMetrics metrics(latest->font());
        EXPECT_TRUE(latest->text().endsWith(QChar(0x2026))) << latest->text().toStdString();
        // Takes the space inside the label's margins as the room. With 150 pixels of room and
        // digits 8 wide, the text may take at most 150 and must take more than 134.
        const int room = latest->contentsRect().width();
        const int used = metrics.horizontalAdvance(latest->text());
        EXPECT_LE(used, room);
        // Less than two more digits would fit: the cut falls at the half's end.
        EXPECT_LT(room - used, 2 * metrics.horizontalAdvance(QLatin1Char('7'))) << room << " " << used;
    }
    // Pictured in the dark theme and in Arabic, right to left.
    const struct {
        const char* name;
        AppThemeData theme;
        const char* language;
    } looks[] = {{"dark", AppTheme::darkTheme(), "en"}, {"ar-light", AppTheme::lightTheme(), "ar"}};
    for (const auto& look : looks) {
        // Theme and language come before the dialog is made, so that it is built in both.
        AppTheme::install(*qApp, look.theme);
        Localization::instance().load(QString::fromLatin1(look.language));
        UpdateDialog dialog(*notifier, values);
        dialog.setLayoutDirection(QLatin1String(look.language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        dialog.resize(480, 420);
        screenshot(&dialog, QStringLiteral("dialog-long-version-") + QString::fromLatin1(look.name));
    }
    // Language and theme belong to the process, so the last look must not reach what runs next.
    Localization::instance().load(QStringLiteral("en"));
    AppTheme::resetInstalled();
}

// The release notes stand beside their label, their first line on the label's line, at the side
// the dialog's language starts from: Latin notes in an Arabic dialog start at the right with the
// label, as the dialog reads, not at the left where their letters would put them.
TEST_F(UpdateScreensTest, TheReleaseNotesStartBesideTheirLabelWhereTheDialogReadsFrom)
{
    auto notifier = notifierIn(Reach::idle);
    // A guard rather than lines at the end, because a failed ASSERT leaves the test early and the
    // Arabic right to left setting would stay for later tests.
    const auto restore = qScopeGuard([] {
        Localization::instance().load(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        AppTheme::resetInstalled();
    });
    // The widget's own paint, in its own coordinates.
    const auto ink = [](QWidget* widget) {
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        // On a transparent ground every pixel that isn't fully clear was painted by the widget.
        image.fill(Qt::transparent);
        // The flags leave out the window background, which would otherwise fill the image and make
        // the whole widget count as ink.
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Starts null, and uniting with a null rectangle gives the other one, so the first painted
        // pixel sets the box. A widget that paints nothing returns an empty box, which the test
        // asserts against.
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    const struct {
        const char* name;
        const char* language;
        Qt::LayoutDirection direction;
        AppThemeData theme;
    } looks[] = {{"notes-light", "en", Qt::LeftToRight, AppTheme::lightTheme()},
                 {"notes-dark", "en", Qt::LeftToRight, AppTheme::darkTheme()},
                 {"notes-ar-dark", "ar", Qt::RightToLeft, AppTheme::darkTheme()}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        AppTheme::install(*qApp, look.theme);
        Localization::instance().load(QString::fromLatin1(look.language));
        // Set on the application, unlike the single dialog in the test before, so every widget
        // made below starts out in this direction.
        QGuiApplication::setLayoutDirection(look.direction);
        UpdateDialog dialog(*notifier, offer(false));
        // Taller than it needs, as a window may open it: the room left over is not the notes'.
        dialog.resize(480, dialog.sizeHint().height() + 160);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        auto* notes = dialog.findChild<QLabel*>(QStringLiteral("update-dialog-notes"));
        ASSERT_NE(notes, nullptr);
        // The lookup by QLabel would also accept a label with the font's own spacing; the cast
        // tells the two apart.
        auto* spaced = dynamic_cast<SpacedLabel*>(notes);
        ASSERT_TRUE(spaced) << "the notes are drawn with the font's own spacing";
        EXPECT_EQ(spaced->lineHeight(), AppTypography::textTheme().bodyMedium.lineHeight);
        EXPECT_EQ(spaced->maxLines(), 4);
        QLabel* label = nullptr;
        // Found by its translated text, so it depends on this look's language being loaded.
        for (QLabel* candidate : dialog.findChildren<QLabel*>())
            if (candidate->text() == text("update.whatsNew"))
                label = candidate;
        ASSERT_NE(label, nullptr);
        // Both boxes are moved into the dialog's coordinates, since each was measured from its own
        // widget's corner.
        const QRect notesInk = ink(notes).translated(notes->mapTo(&dialog, QPoint()));
        const QRect labelInk = ink(label).translated(label->mapTo(&dialog, QPoint()));
        ASSERT_FALSE(notesInk.isEmpty() || labelInk.isEmpty());
        // On the label's line: their first letters' tops within a few pixels of each other.
        EXPECT_LE(std::abs(notesInk.top() - labelInk.top()), 4) << notesInk.top() << " " << labelInk.top();
        // The widget's box, not its ink: its place tells on which side of the label the notes
        // stand, and the ink inside it tells from which edge the text starts.
        const QRect notesBox(notes->mapTo(&dialog, QPoint()), notes->size());
        if (look.direction == Qt::RightToLeft) {
            EXPECT_LT(notesBox.right(), labelInk.left()) << "beside the label, on its left";
            // Latin text in an Arabic dialog must still begin at the right: for a box whose right
            // edge is at 300, the ink has to reach past 292.
            EXPECT_GT(notesInk.right(), notesBox.right() - 8) << "from the notes' right edge";
        } else {
            EXPECT_GT(notesBox.left(), labelInk.right()) << "beside the label, on its right";
            EXPECT_LT(notesInk.left(), notesBox.left() + 8) << "from the notes' left edge";
        }
        screenshot(&dialog, QStringLiteral("dialog-") + QString::fromLatin1(look.name));
    }
}

TEST_F(UpdateScreensTest, PrimaryActionsReadTheirState)
{
    // Two notifiers, both with a package ready: the second has also failed to install it. The same
    // button must then read restart for one and retry for the other.
    auto ready = notifierIn(Reach::readyToInstall);
    UpdateDialog restart(*ready, offer(false));
    EXPECT_EQ(restart.findChild<QPushButton*>(QStringLiteral("update-dialog-primary-action"))->text(),
              text("update.restartNow"));

    auto failedInstall = notifierIn(Reach::readyWithError);
    UpdateDialog retry(*failedInstall, offer(false));
    EXPECT_EQ(retry.findChild<QPushButton*>(QStringLiteral("update-dialog-primary-action"))->text(), text("update.retry"));
    // Retry installs again: from the build folder that fails again the same way.
    retry.findChild<QPushButton*>(QStringLiteral("update-dialog-primary-action"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return failedInstall->status() == UpdateStatus::readyToInstall && failedInstall->state().error; }, 10000));
}

TEST_F(UpdateScreensTest, MandatoryDialogStartsItsDownloadOnceByItself)
{
    auto notifier = makeNotifier();
    UpdateDialog dialog(*notifier, offer(true));
    dialog.show();
    // No click happens in this test; the download comes from the dialog itself and runs through to
    // a checked package.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->status() == UpdateStatus::readyToInstall; }, 20000));
    // The whole list is compared, so a second automatic start would fail here as well as a wrong
    // source.
    EXPECT_EQ(starts, QStringList{QStringLiteral("1.0.1/mandatory_auto")});
    EXPECT_TRUE(dialog.autoStartAttempted());
    EXPECT_EQ(labelText(&dialog, "update-dialog-title"), text("autoUpdate.readyToInstall"));
    screenshot(&dialog, QStringLiteral("dialog-mandatory-auto-ready"));
}

TEST_F(UpdateScreensTest, OptionalUpdateNowIsADialogClick)
{
    auto notifier = makeNotifier();
    UpdateDialog dialog(*notifier, offer(false));
    dialog.show();
    // Gives the first frame time to pass. That is when a mandatory dialog would start its
    // download, so an empty list afterwards means something.
    QTest::qWait(50);
    EXPECT_TRUE(starts.isEmpty());
    dialog.findChild<QPushButton*>(QStringLiteral("update-dialog-primary-action"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->status() == UpdateStatus::readyToInstall; }, 20000));
    // The source tells this start from the automatic one of the test above.
    EXPECT_EQ(starts, QStringList{QStringLiteral("1.0.1/dialog_click")});
}

TEST_F(UpdateScreensTest, FailedRetryRestartsTheDownloadThroughTheButtonOnly)
{
    auto notifier = notifierIn(Reach::failed);
    UpdateDialogOffer values = offer(true);
    // The address of the good package. The notifier failed on /missing.tar.xz, so only a retry
    // that uses the dialog's offer can succeed.
    values.downloadUrl = url();
    UpdateDialog dialog(*notifier, values);
    auto* retry = dialog.findChild<QPushButton*>(QStringLiteral("update-dialog-retry"));
    ASSERT_NE(retry, nullptr);
    retry->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->status() == UpdateStatus::readyToInstall; }, 20000));
    // The failed-to-idle move of its own Retry starts nothing automatic; the first frame's start
    // found the download under way.
    EXPECT_EQ(starts, (QStringList{QStringLiteral("1.0.1/banner_click"), QStringLiteral("1.0.1/dialog_click")}));
}

TEST_F(UpdateScreensTest, WithoutADownloadAddressTheWebsiteOpens)
{
    auto notifier = makeNotifier();
    // Mandatory but without an address: the one case in which a mandatory dialog must not start by
    // itself.
    UpdateDialog dialog(*notifier, offer(true, false));
    dialog.show();
    QTest::qWait(50);
    EXPECT_TRUE(starts.isEmpty()) << "nothing starts by itself without an address";
    auto* primary = dialog.findChild<QPushButton*>(QStringLiteral("update-dialog-primary-action"));
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->text(), text("update.downloadUpdate"));

    // The browser can't be opened. The dialog has to say so and keep its button usable for another
    // try.
    openerAnswers = false;
    primary->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(BrandConfig::current().websiteOrigin()));
    EXPECT_EQ(labelText(&dialog, "update-dialog-external-error-text"), text("update.websiteOpenFailed"));
    // Looked up again rather than reusing the old pointer, as the dialog may have rebuilt its
    // controls to show the error.
    primary = dialog.findChild<QPushButton*>(QStringLiteral("update-dialog-primary-action"));
    EXPECT_TRUE(primary->isEnabled());
    screenshot(&dialog, QStringLiteral("dialog-website-failed"));

    openerAnswers = true;
    primary->click();
    // The second click reached the opener too, and its success takes the earlier error away.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("update-dialog-external-error")), nullptr);
}

TEST_F(UpdateScreensTest, MandatoryDialogStartsAgainWhenTheInstallerIsDiscarded)
{
    // Its download is the first entry in starts, so the dialog's own start is the second.
    auto notifier = notifierIn(Reach::readyToInstall);
    UpdateDialog dialog(*notifier, offer(true));
    dialog.show();
    // The first frame's start finds the package ready (checked again) and does not fetch it again.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Waits for the whole re-check to end, not just for the ready status, which holds from the
        // start. The file is changed below and must not be in use by then.
        return starts.size() == 2 && notifier->status() == UpdateStatus::readyToInstall && !notifier->isBusy() &&
               !notifier->hasTrackedOffer();
    }, 10000));
    EXPECT_EQ(starts, (QStringList{QStringLiteral("1.0.1/banner_click"), QStringLiteral("1.0.1/mandatory_auto")}));
    EXPECT_EQ(server.requestCount(kPackagePath), 1);
    EXPECT_EQ(notifier->status(), UpdateStatus::readyToInstall);
    // The package changes on disk: the install drops it and the state returns to idle.
    {
        // The extra block closes the file, and so flushes the change, before the install reads the
        // package again.
        QFile file(*notifier->state().filePath);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("changed");
    }
    awaitTask(notifier->installAndRestart());
    // One more start by the dialog, without a click: return to idle makes a mandatory offer begin
    // anew.
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts.size() == 3; }, 10000));
    EXPECT_EQ(starts.last(), QStringLiteral("1.0.1/mandatory_auto"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->status() == UpdateStatus::readyToInstall; }, 20000));
    // The first request was the original download and the second replaces the dropped package; the
    // re-check in between asked the host for nothing.
    EXPECT_EQ(server.requestCount(kPackagePath), 2);
}

// Every start-up screen in each brand's light and dark theme. Besides the PNGs, each screen must
// take the installed theme's ground, so that a dark desktop gets no light page or dialog and the
// other way round, and must name the brand it is drawn for.
TEST_F(UpdateScreensTest, EveryStartupScreenIsDrawnPerBrandLightAndDark)
{
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/startup"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Both notifiers serve all brands and themes, since the dialogs made from them are only drawn
    // and never shown.
    auto idle = notifierIn(Reach::idle);
    auto failed = notifierIn(Reach::failed);
    // Lightness runs from 0 to 255, so the middle separates a dark ground from a light one.
    const auto darkness = [](const QImage& image, QPoint at) { return QColor(image.pixel(at)).lightness() < 128; };
    // Four brands in two themes with six screens each make 48 pictures.
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        // Comes before the themes are made below, so that they can take this brand's colours.
        setThemeBrandOverride(brand);
        const QString shownName = BrandConfig::forBrand(brand).displayName();
        for (Brightness brightness : {Brightness::light, Brightness::dark}) {
            const bool dark = brightness == Brightness::dark;
            AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
            // The parts are joined as folder/brand-theme-, and save adds the screen's name and
            // .png.
            const QString prefix = QStringLiteral("%1/%2-%3-").arg(folder, brandName(brand), dark ? "dark" : "light");
            const auto save = [&](QWidget* widget, const QString& name) {
                QTest::qWait(10);
                const QImage image = widget->grab().toImage();
                EXPECT_TRUE(image.save(prefix + name + QStringLiteral(".png"))) << name.toStdString();
                // A corner away from any control shows the ground.
                EXPECT_EQ(darkness(image, QPoint(image.width() - 3, image.height() - 3)), dark)
                    << brandName(brand).toStdString() << ' ' << name.toStdString();
                return image;
            };

            BinarySetupView setup;
            setup.resize(900, 640);
            for (const auto& [state, name] : {std::pair{BinarySetupVisualState::preparing, "setup-preparing"},
                                              std::pair{BinarySetupVisualState::complete, "setup-complete"},
                                              std::pair{BinarySetupVisualState::failed, "setup-failed"}}) {
                // One view goes through all three states, so each picture also shows that nothing
                // of the state before is left over.
                setup.show(state, 0.5, false, true);
                save(&setup, QString::fromLatin1(name));
                if (state == BinarySetupVisualState::preparing) {
                    EXPECT_EQ(setup.findChild<QLabel*>(QStringLiteral("binary-setup-title"))->text(),
                              text("firstRunSetup.title", {{QStringLiteral("appName"), shownName}}));
                    // The illustrated hero's orbit badges stand at their boxes, under their keys.
                    struct OrbitBadge {
                        const char* key;
                        QRect box;
                    };
                    // The third box works out as 204 - 4 - 40 = 160, so that badge covers x from
                    // 160 to 199.
                    const OrbitBadge badges[] = {{"binary-setup-orbit-download", QRect(88, 0, 28, 28)},
                                                 {"binary-setup-orbit-video", QRect(8, 58, 36, 36)},
                                                 {"binary-setup-orbit-music", QRect(204 - 4 - 40, 38, 40, 40)}};
                    for (const OrbitBadge& badge : badges) {
                        auto* shown = setup.findChild<QWidget*>(QString::fromLatin1(badge.key));
                        // Only the corvanta hero has the badges. For the other brands the widgets
                        // must not exist at all, not even hidden.
                        EXPECT_EQ(shown != nullptr, brand == Brand::corvanta) << badge.key;
                        if (shown) {
                            EXPECT_EQ(shown->geometry(), badge.box) << badge.key;
                        }
                    }
                }
            }

            // The flag goes into the offer: the idle notifier gets an optional dialog, the failed
            // one a mandatory dialog.
            for (const auto& [notifier, mandatory, name] :
                 {std::tuple{idle.get(), false, "dialog-optional-idle"}, std::tuple{failed.get(), true, "dialog-mandatory-failed"}}) {
                UpdateDialog dialog(*notifier, offer(mandatory));
                dialog.resize(480, dialog.sizeHint().height());
                save(&dialog, QString::fromLatin1(name));
                if (mandatory) {
                    auto* quit = dialog.findChild<QPushButton*>(QStringLiteral("update-dialog-quit"));
                    ASSERT_NE(quit, nullptr);
                    // The button's text names the program, so it must carry the name of the brand
                    // being drawn and not that of the build.
                    EXPECT_TRUE(quit->text().contains(shownName)) << quit->text().toStdString();
                }
            }

            NativeBridgeFailure failure{std::make_shared<ProcessException>(QStringLiteral("libnative.so"),
                                                                           QStringLiteral("cannot open shared object file"))};
            // Made without a provider container here; what an offer changes on this screen has its
            // own table of tests.
            NativeBridgeFailureScreen failureScreen(failure, nullptr);
            failureScreen.resize(800, 600);
            save(&failureScreen, QStringLiteral("native-bridge-failure"));
        }
    }
    // The override holds for the whole process, so it is lifted before later tests build their
    // themes.
    setThemeBrandOverride(std::nullopt);
    AppTheme::resetInstalled();
}

// The gate over a content page with a text field, against the published offer.
class MandatoryUpdateGateTest : public UpdateScreensTest {
protected:
    void SetUp() override
    {
        // Comes first: makeNotifier needs the server, key and folder that the base class sets up.
        UpdateScreensTest::SetUp();
        notifier = makeNotifier();
        // The notifier must be in place before the gate is built, so that the gate and its dialog
        // work with the one the test watches.
        container.overrideWithValue(autoUpdateProvider, notifier);
        content = new QWidget();
        auto* column = new QVBoxLayout(content);
        field = new QLineEdit(content);
        column->addWidget(field);
        window.resize(800, 600);
        auto* layout = new QVBoxLayout(&window);
        // Without margins the gate fills the window, and its barrier leaves no strip of it
        // uncovered.
        layout->setContentsMargins(0, 0, 0, 0);
        gate = buildMandatoryUpdateHost(container, content, nullptr, &window);
        layout->addWidget(gate);
        window.show();
        // Puts the focus on a known widget, which the gate must take away while it blocks and give
        // back afterwards.
        field->setFocus();
    }

    // Plays the part of the update check. No version withdraws the offer. The default path has no
    // route, so a dialog's own download fails and no package appears.
    void publish(const std::optional<QString>& version, bool mandatory = true, bool available = true,
                 const QString& downloadPath = QStringLiteral("/missing.tar.xz"))
    {
        if (!version) {
            container.read(appUpdateProvider).setOffer(std::nullopt);
            return;
        }
        UpdateCheckResponse offer;
        offer.updateAvailable = available;
        offer.isMandatory = mandatory;
        offer.currentVersion = QStringLiteral("1.0.0");
        offer.latestVersion = *version;
        offer.downloadUrl = url(downloadPath);
        offer.checksum = sha256Hex(packageContent());
        container.read(appUpdateProvider).setOffer(offer);
    }

    ProviderContainer container;
    std::shared_ptr<AutoUpdateNotifier> notifier;
    // Declared after the container and the notifier and therefore destroyed before them, so the
    // gate inside it never outlives what it was built on.
    QWidget window;
    QWidget* content = nullptr;
    QLineEdit* field = nullptr;
    MandatoryUpdateGate* gate = nullptr;
};

TEST_F(MandatoryUpdateGateTest, BlocksWhileAMandatoryOfferStandsAndReleasesAfter)
{
    // Nothing has been published yet: the gate must let the content through until an offer says
    // otherwise.
    EXPECT_FALSE(gate->isBlocking());
    publish(QStringLiteral("2.0.0"));
    ASSERT_TRUE(gate->isBlocking());
    ASSERT_NE(gate->dialog(), nullptr);
    EXPECT_FALSE(content->isEnabled()) << "the content takes no focus, presses or keys";
    EXPECT_FALSE(field->hasFocus());
    EXPECT_TRUE(gate->findChild<QWidget*>(QStringLiteral("mandatory-update-barrier"))->isVisible());
    // While the gate blocks, recovery dialogs have a place to open in; it is gone again once the
    // offer is withdrawn.
    EXPECT_EQ(updateRecoveryHost(), gate->dialogHost());

    // Presses on the barrier and Escape do nothing.
    QTest::mouseClick(gate->findChild<QWidget*>(QStringLiteral("mandatory-update-barrier")), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(gate->dialog(), Qt::Key_Escape);
    EXPECT_TRUE(gate->dialog()->isVisible());
    // Sent straight to the field, past the focus, to show that the disabled content takes no keys
    // either.
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_TRUE(field->text().isEmpty());
    // The dialog's own start comes after its first frame, for this version.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !starts.isEmpty(); }, 5000));
    EXPECT_EQ(starts, QStringList{QStringLiteral("2.0.0/mandatory_auto")});
    // The failed download doesn't open the gate. The picture below shows it still blocking, with
    // the failure in its dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->status() == UpdateStatus::failed; }, 10000));
    screenshot(&window, QStringLiteral("gate-blocking"));

    // Everything below is checked without letting the event loop run, so the gate has to release
    // the content within this call.
    publish(std::nullopt);
    EXPECT_FALSE(gate->isBlocking());
    EXPECT_EQ(gate->dialog(), nullptr);
    EXPECT_TRUE(content->isEnabled());
    EXPECT_FALSE(gate->findChild<QWidget*>(QStringLiteral("mandatory-update-barrier"))->isVisible());
    EXPECT_EQ(updateRecoveryHost(), nullptr);
    // Asks the window which widget it would focus. hasFocus() also needs the window to be active,
    // which depends on the desktop the test runs on.
    EXPECT_EQ(window.focusWidget(), field);
}

// Over an exposed shell the caption area is live until a mandatory offer blocks it, and again
// once the offer is gone; a page that is not the shell never makes it live.
TEST_F(MandatoryUpdateGateTest, TheCaptionIsLiveOverTheShellOnlyWhileNoMandatoryOfferBlocks)
{
    NativeCaptionSurfaceObserver observer;
    observer.didPush(&window);
    // A second gate on the same container. The fixture's gate was built without an observer, so
    // every request seen here comes from this one.
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    MandatoryUpdateGate* shellGate = buildMandatoryUpdateHost(container, new QWidget(), &observer, &frame);
    layout->addWidget(shellGate);
    shellGate->setShellSurfaceExposed(false);
    // Compared as an optional, so that no request at all fails here instead of passing as false.
    EXPECT_EQ(observer.lastRequested(), std::optional<bool>(false));
    shellGate->setShellSurfaceExposed(true);
    EXPECT_EQ(observer.lastRequested(), std::optional<bool>(true));
    publish(QStringLiteral("2.0.0"));
    ASSERT_TRUE(shellGate->isBlocking());
    EXPECT_EQ(observer.lastRequested(), std::optional<bool>(false)) << "the offer blocks the shell";
    publish(std::nullopt);
    // Nobody exposes the shell again in between: the gate remembers that it was exposed and asks
    // for the caption once the block ends.
    EXPECT_EQ(observer.lastRequested(), std::optional<bool>(true));
    shellGate->setShellSurfaceExposed(false);
    EXPECT_EQ(observer.lastRequested(), std::optional<bool>(false));
}

// The tool setup screen under a mandatory offer, in every brand's light and dark theme: the setup
// screen is blocked too, its retry takes no presses, and Tab only walks the dialog's own controls.
TEST_F(MandatoryUpdateGateTest, TheSetupScreenIsBlockedTooAndTabStaysInTheDialog)
{
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/startup"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        setThemeBrandOverride(brand);
        for (Brightness brightness : {Brightness::light, Brightness::dark}) {
            AppTheme::install(*qApp, brightness == Brightness::dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
            QWidget frame;
            frame.resize(900, 640);
            auto* layout = new QVBoxLayout(&frame);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* setup = new BinarySetupView();
            // The failed state is the one with a retry button, the control that the gate must keep
            // out of reach.
            setup->show(BinarySetupVisualState::failed, 0, false, true);
            // Counted anew for each theme, so exactly one press must have come through by the end
            // of the round.
            int retries = 0;
            QObject::connect(setup, &BinarySetupView::retryPressed, [&retries] { ++retries; });
            MandatoryUpdateGate* setupGate = buildMandatoryUpdateHost(container, setup, nullptr, &frame);
            layout->addWidget(setupGate);
            frame.show();
            // A download that hangs after its first bytes: the dialog's own start moves it from
            // its first state to "downloading" and it stays there, so its size after that change
            // can be looked at.
            HttpResponse hanging;
            hanging.body = packageContent();
            // 100 bytes and then a pause of 60 seconds, longer than the waits in this round, so
            // the dialog can't move on to another state meanwhile.
            hanging.trickleBytes = 100;
            hanging.trickleInterval = 60s;
            server.route("GET", QStringLiteral("/hanging.tar.xz"), [hanging](const HttpRequest&) { return hanging; });
            publish(QStringLiteral("2.0.0"), true, true, QStringLiteral("/hanging.tar.xz"));
            ASSERT_TRUE(setupGate->isBlocking());
            QTest::mouseClick(setup->retryButton(), Qt::LeftButton);
            EXPECT_EQ(retries, 0);

            UpdateDialog* dialog = setupGate->dialog();
            ASSERT_NE(dialog, nullptr);
            // Drawn as a frame would (that brings the style's fonts), then the events the drawing
            // posted: every shown button is whole and inside the dialog.
            ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->status() == UpdateStatus::downloading; }, 10000));
            QTest::qWait(20);
            frame.grab();
            QTest::qWait(20);
            QStringList shown;
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                if (!button->isVisibleTo(dialog))
                    continue;
                shown << button->objectName();
                const QRect inDialog(button->mapTo(dialog, QPoint()), button->size());
                EXPECT_TRUE(dialog->rect().contains(inDialog)) << button->objectName().toStdString();
                // A button narrower than its size hint would cut its text even if it lies inside
                // the dialog.
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
            }
            // The same single button that the table expects for a mandatory download in progress.
            EXPECT_EQ(shown, QStringList{QStringLiteral("update-dialog-quit")});

            // Gives Tab a defined starting point inside the dialog.
            dialog->focusDefault();
            // Six presses with only one button shown: the focus must wrap round within the dialog
            // instead of moving on to the setup screen.
            for (int i = 0; i < 6; ++i) {
                // Keys go to the focused widget as from a real keyboard, or to the frame if
                // nothing has the focus.
                QTest::keyClick(frame.focusWidget() ? frame.focusWidget() : &frame, Qt::Key_Tab);
                QWidget* focused = frame.focusWidget();
                EXPECT_TRUE(focused && (focused == dialog || dialog->isAncestorOf(focused)))
                    << "Tab left the dialog for " << (focused ? focused->objectName().toStdString() : "nothing");
            }
            EXPECT_TRUE(frame.grab().save(QStringLiteral("%1/%2-%3-gate-over-setup.png")
                                              .arg(folder, brandName(brand),
                                                   brightness == Brightness::dark ? "dark" : "light")));
            publish(std::nullopt);
            EXPECT_FALSE(setupGate->isBlocking());
            QTest::mouseClick(setup->retryButton(), Qt::LeftButton);
            // One, not two: the press made during the block was dropped and not kept for later.
            EXPECT_EQ(retries, 1);
        }
    }
    setThemeBrandOverride(std::nullopt);
    AppTheme::resetInstalled();
}

TEST_F(MandatoryUpdateGateTest, ANewVersionMakesAFreshDialogWithAFreshStart)
{
    publish(QStringLiteral("2.0.0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->status() == UpdateStatus::failed; }, 10000));
    // A QPointer becomes null when its dialog is deleted, so the comparison below never uses a
    // dangling pointer, whether the gate deletes the old dialog at once or later.
    const QPointer<UpdateDialog> first = gate->dialog();
    // Takes the notifier out of its failed state, so that the new version's dialog begins from
    // idle.
    notifier->reset();
    publish(QStringLiteral("2.1.0"));
    ASSERT_TRUE(gate->isBlocking());
    EXPECT_NE(gate->dialog(), first.data());
    // One start for each version: the attempt made for 2.0.0 must not count as the one for 2.1.0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts.size() == 2; }, 5000));
    EXPECT_EQ(starts.last(), QStringLiteral("2.1.0/mandatory_auto"));
}

// Each part takes away one condition and keeps the others: the mandatory flag, the available flag,
// and last the program's own version.
TEST_F(MandatoryUpdateGateTest, OnlyAKnownVersionAndAnAvailableMandatoryOfferBlock)
{
    publish(QStringLiteral("2.0.0"), false);
    EXPECT_FALSE(gate->isBlocking()) << "optional";
    publish(QStringLiteral("2.0.0"), true, false);
    EXPECT_FALSE(gate->isBlocking()) << "mandatory but no update available";
    // Clears the version that SetUp installed; TearDown's own reset comes later and does no harm.
    AppConstants::reset();
    publish(QStringLiteral("2.0.1"));
    EXPECT_FALSE(gate->isBlocking()) << "the program's own version is unknown";
}

// One row for the failure screen: the offer that was published and the buttons that must follow
// from it.
struct FailureScreenCase {
    const char* name;
    // An empty optional publishes nothing, while false publishes an offer that isn't mandatory.
    // The two lead to different screens when an update is available.
    std::optional<bool> offerMandatory;  // none: no offer
    bool available;
    QStringList buttons;
};

class NativeBridgeFailureScreenTest : public UpdateScreensTest, public ::testing::WithParamInterface<FailureScreenCase> {};

TEST_P(NativeBridgeFailureScreenTest, OffersOnlyAnOptionalUpdate)
{
    const FailureScreenCase& c = GetParam();
    ProviderContainer container;
    // The screen gets a notifier with the fixture's fake host and key, so its update button would
    // work against those.
    container.overrideWithValue(autoUpdateProvider, makeNotifier());
    if (c.offerMandatory) {
        UpdateCheckResponse offer;
        offer.updateAvailable = c.available;
        offer.isMandatory = *c.offerMandatory;
        offer.latestVersion = QStringLiteral("1.0.1");
        container.read(appUpdateProvider).setOffer(offer);
    }
    NativeBridgeFailure failure{std::make_shared<ProcessException>(
        QStringLiteral("libnative.so"), QStringLiteral("cannot open shared object file\nsecond line of the cause"))};
    NativeBridgeFailureScreen screen(failure, &container);
    screen.resize(800, 600);
    QStringList names;
    // The list is compared in the order the screen gives, so the update has to come first where it
    // is offered.
    for (QPushButton* button : screen.buttons())
        names << button->objectName();
    EXPECT_EQ(names, c.buttons);
    auto* error = screen.findChild<QLabel*>(QStringLiteral("native-bridge-failure-text"));
    ASSERT_NE(error, nullptr);
    // The second line must be there too: a message cut at its first line break would hide the
    // actual cause.
    EXPECT_TRUE(error->text().contains(QStringLiteral("second line of the cause")));
    EXPECT_TRUE(error->textInteractionFlags() & Qt::TextSelectableByMouse);
    screenshot(&screen, QStringLiteral("native-bridge-failure-") + QString::fromLatin1(c.name));
}

// In a window too small for it, the screen's buttons wrap onto centred lines and its column
// scrolls rather than being cut off; in either reading direction.
TEST_F(UpdateScreensTest, TheNativeBridgeFailureScreenWrapsItsButtonsAndScrollsInASmallWindow)
{
    ProviderContainer container;
    container.overrideWithValue(autoUpdateProvider, makeNotifier());
    UpdateCheckResponse offer;
    // The mandatory flag is left at its default. The three buttons expected below show that this
    // counts as an optional offer.
    offer.updateAvailable = true;
    offer.latestVersion = QStringLiteral("1.0.1");
    container.read(appUpdateProvider).setOffer(offer);
    NativeBridgeFailure failure{std::make_shared<ProcessException>(QStringLiteral("libnative.so"),
                                                                   QStringLiteral("cannot open shared object file"))};
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        NativeBridgeFailureScreen screen(failure, &container);
        screen.setLayoutDirection(direction);
        // Too narrow for the three buttons side by side and too low for the whole column, so
        // wrapping and scrolling are both needed.
        screen.resize(240, 260);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        QTest::qWait(30);
        const QList<QPushButton*> buttons = screen.buttons();
        ASSERT_EQ(buttons.size(), 3);
        // Heights are taken in the screen's coordinates, so buttons can be compared whatever
        // widget holds them.
        const auto top = [&screen](QWidget* w) { return w->mapTo(&screen, QPoint(0, 0)).y(); };
        EXPECT_GT(top(buttons.last()), top(buttons.first())) << "the last button is on a line of its own";
        for (QPushButton* button : buttons) {
            // Checked against the widget that holds the buttons, not the screen: the column may
            // reach below the visible part, but no button may be cut by its own row.
            const QRect box(button->mapTo(button->parentWidget(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(button->parentWidget()->rect().contains(box)) << button->objectName().toStdString();
        }
        auto* scroll = screen.findChild<QScrollArea*>(QStringLiteral("native-bridge-failure-scroll"));
        ASSERT_NE(scroll, nullptr);
        // A maximum above 0 means that the content is taller than the view.
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the column scrolls";
        // The title wraps at the body style's line height, no line clipped; the failure's words stay
        // selectable for a report, and shown as written.
        auto* title = dynamic_cast<SpacedLabel*>(screen.findChild<QLabel*>(QStringLiteral("native-bridge-failure-title")));
        ASSERT_NE(title, nullptr) << "drawn with the font's own spacing";
        EXPECT_EQ(title->lineHeight(), AppTypography::textTheme().bodyMedium.lineHeight);
        EXPECT_GT(title->shownLines().size(), 1);
        // Three lines with a pitch of 20 pixels, for example, need a label at least 60 high;
        // anything less would clip the last line.
        EXPECT_GE(title->height(), int(title->shownLines().size()) * title->pitch());
        auto* words = screen.findChild<QLabel*>(QStringLiteral("native-bridge-failure-text"));
        ASSERT_NE(words, nullptr);
        // As plain text, a message with angle brackets appears as it is; automatic detection could
        // take it for markup and swallow parts.
        EXPECT_EQ(words->textFormat(), Qt::PlainText);
        EXPECT_TRUE(words->textInteractionFlags() & Qt::TextSelectableByMouse);
        screenshot(&screen, direction == Qt::RightToLeft ? QStringLiteral("native-bridge-failure-narrow-rtl")
                                                         : QStringLiteral("native-bridge-failure-narrow"));
    }
}

// Only an offer that is both available and not mandatory adds the update button; the first three
// rows each miss this in a different way and keep the same two buttons.
INSTANTIATE_TEST_SUITE_P(
    Rows, NativeBridgeFailureScreenTest,
    ::testing::Values(
        FailureScreenCase{"NoOffer", std::nullopt, false, {"native-bridge-failure-reinstall", "native-bridge-failure-quit"}},
        FailureScreenCase{"NotAvailable", false, false, {"native-bridge-failure-reinstall", "native-bridge-failure-quit"}},
        FailureScreenCase{"Mandatory", true, true, {"native-bridge-failure-reinstall", "native-bridge-failure-quit"}},
        FailureScreenCase{"Optional", false, true,
                          {"native-bridge-failure-update", "native-bridge-failure-reinstall", "native-bridge-failure-quit"}}),
    [](const ::testing::TestParamInfo<FailureScreenCase>& info) { return std::string(info.param.name); });

} // namespace

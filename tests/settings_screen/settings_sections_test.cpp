// The sections' rows that other owners hold (hardware decoding, playlist suggestions, the studio
// folder, floating capture, quality fallback, telemetry), the download folder's checks, and the
// about section's update row while a check runs.
#include <gtest/gtest.h>
#include "core/config/brand_config.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/localization.h"
#include "core/navigation/navigation_notifier.h"
#include "core/network/telemetry_policy.h"
#include "core/auth/presentation/cookie_management_screen.h"
#include "core/services/web_view_environment_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_confirm_dialog.h"
#include "features/browser/domain/browser_bookmark_service.h"
#include "features/browser/domain/browser_history_service.h"
#include "core/theme/brand_colors.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/brand_switch.h"
#include "core/widgets/time_picker_dialog.h"
#include "features/settings/data/browser_cookie_import_service.h"
#include "features/settings/presentation/about_screen.h"
#include "features/settings/presentation/network_dialogs.h"
#include "features/settings/presentation/settings_controls.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/settings/presentation/settings_search.h"
#include "settings_screen/settings_screen_support.h"
#include "support/test_paths.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QFrame>
#include <QFuture>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTest>
#include <QStyle>
#include <QTimer>
#include <qcorofuture.h>

#include <stdexcept>

namespace {

using namespace tarvo;
using namespace tarvo::test;
using S = SettingsSection;

// Looks the key up in whichever language is loaded at the moment of the call, so it gives English
// only while "en" is loaded. A test that loads "ar" has to load "en" again before it compares
// against this.
QString en(const char* key) { return Localization::instance().tr(QString::fromLatin1(key)); }

// An on/off setting of another owner that records every value it is given.
class RecordingToggle : public SettingsToggleBinding {
public:
    // Sets only the starting value. The list of given values stays empty, so a test can tell a
    // value that was there from the start from one that came through setValue.
    explicit RecordingToggle(bool initial) : current(initial) {}
    bool current;
    // Each value handed to setValue, in order and with repeats kept. Tests wait on its size to
    // learn that a click arrived, which also catches a click that is delivered twice.
    QList<bool> given;
    bool value() const override { return current; }
    QCoro::Task<void> setValue(bool value) override
    {
        // Records first, then takes the value over. The body has no co_await, and a QCoro task
        // starts running when it is called, so both the list and the value are up to date by the
        // time the caller holds the task.
        given.append(value);
        current = value;
        co_return;
    }
};

// The studio's output folder: records what it is given and can refuse it.
class RecordingFolder : public SettingsFolderBinding {
public:
    // Empty means that no folder has been chosen; the studio row then shows its description
    // instead of a path. A test may also read it as the folder last accepted, since a refused one
    // is not stored here.
    QString current;
    QStringList given;
    // While true, setFolder throws instead of storing. It can be switched in the middle of a test,
    // so one object plays both an accepting and a refusing owner.
    bool refuses = false;
    QString folder() const override { return current; }
    QCoro::Task<void> setFolder(QString folder) override
    {
        // The request is recorded before the refusal is decided, so the list also holds folders
        // that were turned down. The exception does not leave this call directly: the coroutine
        // keeps it in its task and it comes out where the task is awaited.
        given.append(folder);
        if (refuses)
            throw std::runtime_error("the studio cannot use that folder");
        // Reached only when nothing was thrown, so a refusal leaves the earlier folder in place.
        // The studio test relies on this when it expects the row to go on showing the first
        // folder.
        current = folder;
        co_return;
    }
};

// Shared ground for the tests below. The container, the notifier, the preferences, the scripted
// desktop and the test paths come from the base fixture; this class adds the English language, a
// shown screen per brand and section, and helpers to tap a row and read a notice. Rows and
// switches are mostly looked up by object name again and again, because a section may be drawn
// anew after a change.
class SettingsSectionsTest : public SettingsScreenTest {
protected:
    // The language is held by one instance for the whole process, and some tests load Arabic.
    // Loading English before the base set-up makes the texts compared here independent of which
    // test ran before and of how it ended.
    void SetUp() override
    {
        Localization::instance().load(QStringLiteral("en"));
        SettingsScreenTest::SetUp();
    }

    // Builds a screen on the fixture's container, so two screens made in one test share the same
    // settings and owners. Extensions and stored values have to be set before the call when the
    // first drawing is to see them. The caller owns the screen, and letting the pointer go
    // destroys it along with its widgets.
    std::unique_ptr<SettingsScreen> makeScreen(Brand brand, S section)
    {
        auto screen = std::make_unique<SettingsScreen>(*container, brand);
        // Size and show come before the section is chosen, so the section is laid out at a real
        // width. Tests that measure pixels or click at a point depend on that, and the events
        // processed afterwards let pending layout and paint requests run.
        screen->resize(1200, 800);
        screen->show();
        screen->selectSection(section);
        QCoreApplication::processEvents();
        return screen;
    }

    // Returns a reference into the container, not a copy, so an assignment such as
    // extensions().studioOutput = studio changes what screens on this container read. Set it
    // before making the screen whose rows depend on it.
    SettingsExtensions& extensions() { return container->read(settingsExtensionsProvider); }

    // Clicks a row away from its trailing control, as a tap on the row itself.
    static void tapRow(SettingsRow* row) { QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2)); }

    // The texts of the notice shown over the screen's window, if any.
    static QStringList notices(QWidget* screen)
    {
        // Stays empty when no card is shown, which is why callers can wait on isEmpty() both for a
        // notice to appear and for none to be there. The texts of all labels on the card are
        // collected, so callers look for one among them rather than compare the whole list.
        QStringList texts;
        if (QWidget* card = AppSnackBar::currentCard(screen))
            for (QLabel* label : card->findChildren<QLabel*>())
                texts.append(label->text());
        return texts;
    }
};

TEST_F(SettingsSectionsTest, RowsOfOtherOwnersStayHiddenUntilTheOwnerIsThere)
{
    // Pairs a row's object name with the section it belongs to, so that a missing row is looked
    // for in the section that would show it. Looking in another section would pass without proving
    // anything.
    struct Case {
        S section;
        const char* row;
    };
    const Case cases[] = {{S::player, "hardware_decode_setting"},
                          {S::downloads, "playlist_organization_suggestions_setting"},
                          {S::files, "studio_output_setting"},
                          {S::general, "floating_capture_setting"}};
    // No owner has been set on the extensions here, so the absence of the rows comes from the
    // missing owner. Both brands are walked because one of these rows, the playlist suggestions,
    // is shown for Pelkin and not for Tarvo once its owner exists.
    for (Brand brand : {Brand::tarvo, Brand::pelkin}) {
        for (const Case& c : cases) {
            auto screen = makeScreen(brand, c.section);
            EXPECT_FALSE(screen->findChild<SettingsRow*>(QString::fromLatin1(c.row))) << c.row;
        }
    }
    // The player section still shows its own two rows.
    auto screen = makeScreen(Brand::tarvo, S::player);
    // A counter-check to the loop above: an empty or broken player section would also lack the
    // hardware decoding row, and these two rows show that the section was really drawn.
    EXPECT_TRUE(screen->findChild<SettingsRow*>(QStringLiteral("background_audio_setting")));
    EXPECT_TRUE(screen->findChild<SettingsRow*>(QStringLiteral("system_pip_setting")));
}

// A search result that leads to a section without its row would send the user nowhere: every
// entry of the index is a row its section shows, for each brand, with and without the owners.
TEST_F(SettingsSectionsTest, EverySearchEntryIsARowItsSectionShows)
{
    for (bool owners : {false, true}) {
        // The owners are assigned in both rounds, with null or an empty function in the first, so
        // each round states its whole setting. They are set before the screens are made, since the
        // index and the sections are read from those screens.
        extensions().hardwareDecode = owners ? std::make_shared<RecordingToggle>(true) : nullptr;
        // Both branches are spelled out as std::function because the conditional operator needs
        // one common type, and a lambda and an empty function have none without it. The card is
        // made anew on each call, so every screen gets a widget of its own.
        extensions().floatingCaptureCard = owners ? std::function<QWidget*()>([] {
            return new SettingsRow(QStringLiteral("content_copy"), l10n("floatingCapture.settingsTitle"), {}, nullptr);
        })
                                                  : std::function<QWidget*()>();
        extensions().studioOutput = owners ? std::make_shared<RecordingFolder>() : nullptr;
        for (Brand brand : {Brand::tarvo, Brand::pelkin}) {
            auto screen = makeScreen(brand, S::general);
            const QList<SettingsSearchResult> index = screen->searchDelegate().index();
            // Worked through, the four rounds expect 24 entries for Tarvo and 23 for Pelkin
            // without the owners, then 27 and 26 with them. A new searchable row has to change the
            // 24, or the 3 if it depends on one of these owners.
            EXPECT_EQ(index.size(), 24 + (owners ? 3 : 0) - (brand == Brand::pelkin ? 1 : 0));
            for (const SettingsSearchResult& entry : index) {
                screen->selectSection(entry.section);
                QCoreApplication::processEvents();
                // Titles are gathered from the current section view alone, so a row left over from
                // another section cannot answer for this one. Visibility is asked relative to the
                // screen, which leaves out rows that exist but are hidden inside it.
                QStringList titles;
                for (SettingsRow* row : screen->sectionView()->findChildren<SettingsRow*>())
                    if (row->isVisibleTo(screen.get()))
                        titles.append(row->title());
                EXPECT_TRUE(titles.contains(entry.label))
                    << entry.label.toStdString() << " is not shown in " << entry.sectionLabel().toStdString()
                    << (owners ? " with" : " without") << " the owners: " << titles.join(" | ").toStdString();
            }
        }
    }
}

// Follows one value through two paths. A click on the switch hands over the opposite of what the
// switch shows, while a tap on the row has to ask the owner again, because the owner may have
// changed since the section was drawn. Neither path may count as a save of the application's own
// settings.
TEST_F(SettingsSectionsTest, OwnedSwitchesPassTheNewValueAndARowTapTheNegationOfTheOwnersValue)
{
    auto decode = std::make_shared<RecordingToggle>(true);
    auto suggestions = std::make_shared<RecordingToggle>(false);
    extensions().hardwareDecode = decode;
    extensions().playlistSuggestions = suggestions;

    // Each case keeps a shared pointer to its recorder, the same object the extensions hold, so
    // the test can read what was given and can also change the value behind the screen's back.
    struct Case {
        Brand brand;
        S section;
        const char* row;
        std::shared_ptr<RecordingToggle> owner;
    };
    const Case cases[] = {{Brand::tarvo, S::player, "hardware_decode_setting", decode},
                          {Brand::pelkin, S::downloads, "playlist_organization_suggestions_setting", suggestions}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Taken before the screen exists and compared at the end of the round, so a save caused by
        // drawing the section would be noticed as well as one caused by the click or the tap.
        const int saves = notifier->saveCounter();
        auto screen = makeScreen(c.brand, c.section);
        const QString key = QString::fromLatin1(c.row);
        // Finds the switch afresh on each call. The section is drawn again after a change, so a
        // pointer kept from before the click could belong to a switch that is already gone.
        const auto toggle = [&] { return screen->findChild<BrandSwitch*>(key + QStringLiteral("_switch")); };
        ASSERT_TRUE(toggle());
        const bool start = c.owner->current;
        EXPECT_EQ(toggle()->value(), start);
        QTest::mouseClick(toggle(), Qt::LeftButton);
        // Waits for exactly one value. A switch that passed its click on to the row as well would
        // deliver two, and the wait would then run out and fail instead of hiding the double call.
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.owner->given.size() == 1; }, 2000));
        EXPECT_EQ(c.owner->given.last(), !start);
        // The section is drawn again from the owner.
        ASSERT_TRUE(QTest::qWaitFor([&] { return toggle() && toggle()->isVisible() && toggle()->value() == !start; }, 2000));
        // The owner changes its value by itself; a tap on the row negates what it holds now.
        c.owner->current = start;
        // With decoding the start is true: the click gave false, the owner then went back to true
        // by itself, and the tap must give false once more. A row that negated the drawn value,
        // which was false, would give true here.
        tapRow(screen->findChild<SettingsRow*>(key));
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.owner->given.size() == 2; }, 2000));
        EXPECT_EQ(c.owner->given.last(), !start);
        EXPECT_EQ(notifier->saveCounter(), saves) << "another owner's setting is not a settings save";
    }
    // Playlist suggestions belong to one brand only.
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx}) {
        // The suggestions owner is still set from above, so in this loop the row can be missing
        // only because of the brand. Without an owner the check would pass for any brand.
        auto screen = makeScreen(brand, S::downloads);
        EXPECT_FALSE(screen->findChild<SettingsRow*>(QStringLiteral("playlist_organization_suggestions_setting")));
    }
}

TEST_F(SettingsSectionsTest, StudioFolderIsPickedFromItsCurrentFolderAndARefusalIsShown)
{
    // Starts with no folder and accepts what it is given. The test walks one object through a
    // cancelled pick, an accepted one and a refused one, in this order, because the last step
    // needs the accepted folder to compare with.
    auto studio = std::make_shared<RecordingFolder>();
    extensions().studioOutput = studio;
    auto screen = makeScreen(Brand::tarvo, S::files);
    // Looked up at every use, since an accepted folder leads to a new drawing of the section. The
    // waits below test the pointer before using it for the moment in which the row may be absent.
    const auto row = [&] { return screen->findChild<SettingsRow*>(QStringLiteral("studio_output_setting")); };
    ASSERT_TRUE(row());
    EXPECT_EQ(row()->subtitle(), AppLocalizations::settingsFilesStudioOutputDesc());

    // A cancelled picker changes nothing.
    desktop->folder.clear();
    // An empty answer from the scripted desktop stands for a cancelled dialog. Nothing can be
    // waited for when nothing should happen, so a short pause gives a wrong call time to arrive
    // before the list is checked.
    tapRow(row());
    QTest::qWait(20);
    EXPECT_TRUE(studio->given.isEmpty());

    const QString first = env.path(QStringLiteral("studio-out"));
    desktop->folder = first;
    tapRow(row());
    // The subtitle is the last link of the chain: picker, owner, new drawing. Once it shows the
    // folder, the owner has been given it, so the list can be compared right after without another
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row() && row()->subtitle() == first; }, 2000));
    EXPECT_EQ(studio->given, QStringList{first});

    // From here on the owner throws. The notice is expected to read the common error word, then a
    // colon and the exception's own text, so the reason given by the owner reaches the user
    // unchanged.
    studio->refuses = true;
    desktop->folder = env.path(QStringLiteral("elsewhere"));
    tapRow(row());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices(screen.get()).isEmpty(); }, 2000));
    EXPECT_TRUE(notices(screen.get()).contains(en("common.error") + QStringLiteral(": the studio cannot use that folder")))
        << notices(screen.get()).join('|').toStdString();
    // The refused folder must not be shown as if it were in use. The owner threw before storing
    // it, so its folder is still the first one, and the row has to agree with that.
    EXPECT_EQ(row()->subtitle(), first);
    AppSnackBar::dismiss(screen.get());
}

TEST_F(SettingsSectionsTest, QualityFallbackSwitchWritesThePreferenceTheDownloadsRead)
{
    // The raw preference key, spelled out here on purpose of the check: the stored entry itself is
    // read, not the switch, so a renamed key would be noticed even if the switch still moved.
    const QString key = QStringLiteral("quality_fallback_enabled");
    auto screen = makeScreen(Brand::tarvo, S::downloads);
    const auto toggle = [&] { return screen->findChild<BrandSwitch*>(QStringLiteral("quality_fallback_setting_switch")); };
    ASSERT_TRUE(toggle());
    EXPECT_TRUE(toggle()->value()) << "absent means on";
    // This click turns the setting from its default to a stored false, and the tap that follows
    // turns it to a stored true. The end state looks like the start, but the value is now written
    // and no longer merely assumed.
    QTest::mouseClick(toggle(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preferences->getBool(key) == false; }, 2000));
    // A tap on the row at once, before the section is drawn again, still negates what is stored.
    tapRow(screen->findChild<SettingsRow*>(QStringLiteral("quality_fallback_setting")));
    // The tap came while the switch may still have shown its old state. Had the row negated that
    // old true, it would have stored false a second time and this wait would run out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preferences->getBool(key) == true; }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle() && toggle()->isVisible() && toggle()->value(); }, 2000));
    // The file holds it for the next start.
    EXPECT_TRUE(fileText().contains(key));
}

TEST_F(SettingsSectionsTest, TelemetryToggledTwiceQuicklyEndsWhereItStarted)
{
    auto& policy = container->read(telemetryPolicyProvider);
    // The starting value is read and not assumed, and every expectation below is written against
    // it, so the test holds whether telemetry begins on or off.
    const bool start = policy.optionalTelemetryEnabled();
    auto screen = makeScreen(Brand::tarvo, S::general);
    // Kept as a plain pointer, unlike the lookups elsewhere, because the second click has to hit
    // this very switch. It is used for clicks only while no events have been processed that could
    // replace it.
    auto* toggle = screen->findChild<BrandSwitch*>(QStringLiteral("telemetry_setting_switch"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->value(), start);
    // Both clicks land on the switch that was drawn first, before any redraw.
    QTest::mouseClick(toggle, Qt::LeftButton);
    // Checked without any wait: the policy and the stored value must have changed by the time the
    // click returns. If the write came later, the second click could negate a stale value and both
    // clicks would end on the same side.
    EXPECT_EQ(policy.optionalTelemetryEnabled(), !start);
    EXPECT_EQ(preferences->getBool(QStringLiteral("telemetry_enabled")), !start);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(policy.optionalTelemetryEnabled(), start);
    EXPECT_EQ(preferences->getBool(QStringLiteral("telemetry_enabled")), start);
    // A new drawing is recognised by a different object under the same name. The old pointer is
    // only compared here and not followed, since the switch it pointed to may have been deleted.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* shown = screen->findChild<BrandSwitch*>(QStringLiteral("telemetry_setting_switch"));
        return shown && shown != toggle;
    }, 2000));
    // After two changes the new switch must show the starting value again. Starting from on, the
    // path is on, off, on, and the drawing that arrives late must show the last step and not the
    // middle one.
    EXPECT_EQ(screen->findChild<BrandSwitch*>(QStringLiteral("telemetry_setting_switch"))->value(), start);
}

TEST_F(SettingsSectionsTest, DownloadFolderMustBeWritableAndTheSubfolderExampleFollowsTheSwitch)
{
    // A folder that exists and can be written to is stored first, so that after each refusal there
    // is a known earlier value the setting must still hold.
    const QString start = env.path(QStringLiteral("downloads"));
    ASSERT_TRUE(QDir().mkpath(start));
    awaitTask(notifier->updateDownloadPath(start));
    auto screen = makeScreen(Brand::tarvo, S::files);
    const auto folderRow = [&] { return screen->findChild<SettingsRow*>(QStringLiteral("download_location_setting")); };

    // A folder that is gone and one that no one may write to are refused; the old folder stays.
    for (const QString& refused : {env.path(QStringLiteral("gone")), QStringLiteral("/proc")}) {
        // The first folder is never created, and the second exists on Linux but takes no new
        // files. One check for existence alone would let the second through, so the two cases
        // cover different grounds for refusal.
        desktop->folder = refused;
        tapRow(folderRow());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !notices(screen.get()).isEmpty(); }, 2000));
        EXPECT_TRUE(notices(screen.get()).contains(AppLocalizations::errorPermission(refused)))
            << notices(screen.get()).join('|').toStdString();
        // The card has to go before the next round. Otherwise the wait for a notice would end at
        // once on the old card, and the comparison would read the previous folder's text.
        AppSnackBar::dismiss(screen.get());
        // Both the record and the row are compared, because a refused folder could be kept out of
        // the settings and still be shown on screen, or the other way round.
        EXPECT_EQ(notifier->state().downloadPath, start);
        EXPECT_EQ(folderRow()->subtitle(), start);
    }

    const QString next = env.path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(next));
    desktop->folder = next;
    tapRow(folderRow());
    // The row shows the new folder once the change has gone through, and only then are the stored
    // value and the notice read. The earlier card was dismissed, so the notice found here belongs
    // to this pick.
    ASSERT_TRUE(QTest::qWaitFor([&] { return folderRow() && folderRow()->subtitle() == next; }, 2000));
    EXPECT_EQ(preferences->getString(QStringLiteral("settings_download_path")), next);
    EXPECT_TRUE(notices(screen.get()).contains(en("settings.downloadLocation") + QStringLiteral(": ") + next));
    AppSnackBar::dismiss(screen.get());

    // The example path follows the switch as soon as the record changes.
    const auto subfolders = [&] { return screen->findChild<SettingsRow*>(QStringLiteral("platform_subfolders_setting")); };
    // The switch's starting side is read from the record. Both comparisons below choose their text
    // by it, so the test checks the change of text in whichever direction the switch goes.
    const bool on = notifier->state().usePlatformSubfolders;
    // Built from the folder picked just before, so it also shows that the example follows the new
    // download folder and not the one the screen was first drawn with.
    const QString example = QDir::toNativeSeparators(next + QStringLiteral("/Tarvo App Downloader/YouTube Videos"));
    EXPECT_EQ(subfolders()->subtitle(), on ? example : AppLocalizations::settingsFilesSubfoldersDesc());
    tapRow(subfolders());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return subfolders() && subfolders()->subtitle() == (on ? AppLocalizations::settingsFilesSubfoldersDesc() : example);
    }, 2000));
}

// The sidebar lies on the page's background, its title 20 from the sidebar's edge and top.
TEST_F(SettingsSectionsTest, TheSidebarLiesOnThePageBackgroundWithItsTitleInsetTwenty)
{
    // Both reading directions are drawn because the inset is measured from the sidebar's leading
    // edge, which is the left one in the first round and the right one in the second.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto screen = makeScreen(Brand::tarvo, S::general);
        screen->setLayoutDirection(direction);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        QTest::qWait(30);
        auto* sidebar = screen->findChild<QWidget*>(QStringLiteral("settings_sidebar"));
        auto* title = screen->findChild<QLabel*>(QStringLiteral("settings_title"));
        ASSERT_TRUE(sidebar && title);
        const QImage picture = sidebar->grab().toImage();
        EXPECT_EQ(picture.pixelColor(QPoint(4, picture.height() - 4) * picture.devicePixelRatio()),
                  QColor::fromRgba(AppTheme::installed().roles.background));
        // The label's contents area, without its margins, moved into the sidebar's coordinates.
        // Measuring the widget's outer box instead would miss an inset that is made with margins
        // of the label itself.
        const QRect text = title->contentsRect().translated(title->mapTo(sidebar, QPoint(0, 0)));
        EXPECT_EQ(text.top(), 20);
        // QRect::right() is the last column inside the rectangle, hence the extra 1 when measuring
        // from the right. In a sidebar 240 wide, a text ending at column 219 leaves 240 - 1 - 219
        // = 20.
        if (direction == Qt::LeftToRight)
            EXPECT_EQ(text.left(), 20);
        else
            EXPECT_EQ(sidebar->width() - 1 - text.right(), 20);
    }
}

// A long download folder does not widen its row: the subtitle takes one line, cut with an
// ellipsis, while assistive technology and the row itself still give the whole path.
TEST_F(SettingsSectionsTest, ALongFolderIsCutOnOneLineWithoutWideningItsRow)
{
    // Twelve long levels are added to the test's own folder, which makes a path far wider than the
    // row. The folder is really created, so the screen is given a path that exists.
    QString deep = env.path(QStringLiteral("downloads"));
    for (int i = 0; i < 12; ++i)
        deep += QStringLiteral("/a-rather-long-folder-name-%1").arg(i);
    ASSERT_TRUE(QDir().mkpath(deep));
    awaitTask(notifier->updateDownloadPath(deep));
    auto screen = makeScreen(Brand::tarvo, S::files);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    const auto folderRow = [&] { return screen->findChild<SettingsRow*>(QStringLiteral("download_location_setting")); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return folderRow() && folderRow()->isVisible(); }, 2000));
    QTest::qWait(30);
    // Kept as a plain pointer from here on, since nothing below changes a setting and so nothing
    // asks for a new drawing of the section. The waits above let the first layout settle before
    // anything is measured.
    SettingsRow* row = folderRow();
    // The row and its label differ on purpose: the row still answers with the whole path, the
    // label holds the shortened text, and the label's accessible name carries the whole path
    // again.
    EXPECT_EQ(row->subtitle(), deep);
    auto* subtitle = row->findChild<QLabel*>(QStringLiteral("settings_row_subtitle"));
    ASSERT_NE(subtitle, nullptr);
    // Taken from the label's own font, so the height limit follows the text style. The few extra
    // pixels leave room for rounding and margins but not for a second line.
    const QFontMetrics metrics(subtitle->font());
    EXPECT_TRUE(subtitle->text().endsWith(QChar(0x2026))) << subtitle->text().toStdString();
    EXPECT_LE(subtitle->height(), metrics.lineSpacing() + 4) << "one line";
    EXPECT_EQ(subtitle->accessibleName(), deep);
    // The row takes the room it is given and no more: the path does not push it past its section.
    const QRect inSection(row->mapTo(screen->sectionView(), QPoint(0, 0)), row->size());
    // The row's rectangle is moved into the section view's coordinates before the comparison. A
    // label that demanded the full width of its text would push the row's right edge past the
    // view, which is what the message prints.
    EXPECT_TRUE(screen->sectionView()->rect().contains(inSection))
        << inSection.right() << " > " << screen->sectionView()->rect().right();
    EXPECT_LE(subtitle->geometry().right(), row->rect().right());
    QDir().mkpath(tarvo::test::buildDir() + QStringLiteral("/screenshots/settings"));
    QTest::qWait(300); // after the section's cross-fade
    screen->grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/settings/tarvo-light-files-long-folder.png"));
}

// Where the library owns the download folder, a picked folder goes through its confirmation,
// which decides whether and how the path changes.
TEST_F(SettingsSectionsTest, APickedDownloadFolderGoesThroughTheLibrarysConfirmation)
{
    const QString start = env.path(QStringLiteral("downloads"));
    const QString next = env.path(QStringLiteral("library"));
    ASSERT_TRUE(QDir().mkpath(start));
    ASSERT_TRUE(QDir().mkpath(next));
    awaitTask(notifier->updateDownloadPath(start));
    // The list records each question put to the library, and the flag decides its answer. Both are
    // captured by reference below, so the test can change the answer between two taps without
    // setting a new function.
    QStringList asked;
    bool accept = false;
    extensions().confirmDownloadFolder = [&](QWidget*, QString folder) -> QCoro::Task<bool> {
        asked << folder;
        if (accept) {
            // The confirmation itself stores the path when it accepts; the screen gets just the
            // yes or no. That order means the path has changed before the answer goes back to the
            // screen.
            QCoro::Task<void> update = notifier->updateDownloadPath(folder);
            co_await update;
        }
        co_return accept;
    };
    auto screen = makeScreen(Brand::pelkin, S::files);
    const auto folderRow = [&] { return screen->findChild<SettingsRow*>(QStringLiteral("download_location_setting")); };
    desktop->folder = next;
    tapRow(folderRow());
    // Shows that the library was asked. The pause after it gives the screen time to react to the
    // refusal, so that a path changed in spite of the answer would show in the next check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 1; }, 2000));
    QTest::qWait(50);
    EXPECT_EQ(notifier->state().downloadPath, start);
    accept = true;
    tapRow(folderRow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->state().downloadPath == next; }, 2000));
    // The same folder was asked about on both taps. One question per tap means a refusal is not
    // remembered, and an accepted folder is not confirmed a second time.
    EXPECT_EQ(asked, (QStringList{next, next}));
}

TEST_F(SettingsSectionsTest, UpdateRowIsBusyDuringACheckAndLeavingTheScreenLeavesNoNotice)
{
    // Stands in for the answer of a running check. The check stays open until the promise is
    // finished by hand, so the busy state can be looked at for as long as the test needs.
    QPromise<bool> answer;
    QFuture<bool> pending = answer.future();
    answer.start();
    int checks = 0;
    // Counts the calls and then waits on the shared future. The counter is captured by reference,
    // the future by value; copies of a QFuture refer to the same result, so finishing the promise
    // ends the wait.
    container->read(settingsUpdateCheckProvider).checkNow = [&checks, pending]() -> QCoro::Task<bool> {
        ++checks;
        // A captured value belongs to the lambda object, not to the coroutine's frame. The copy in
        // the frame stays valid across the wait, even if the function stored in the provider is
        // replaced meanwhile.
        QFuture<bool> waiting = pending;
        const bool found = co_await waiting;
        co_return found;
    };
    QWidget window;
    window.resize(800, 600);
    // The section is a child of the window, so a notice it shows can be looked for on the window
    // after the section itself is gone. It is made with new because the test deletes it in the
    // middle.
    auto* about = new SettingsAboutSection(*container, Brand::tarvo, &window);
    window.show();
    auto* row = about->findChild<SettingsRow*>(QStringLiteral("about_check_updates"));
    ASSERT_TRUE(row);
    // Asks for a progress widget that exists and is visible. Either a missing one or a hidden one
    // counts as idle, so the check does not depend on how the row puts it away.
    const auto busy = [&] {
        auto* progress = row->findChild<QWidget*>(QStringLiteral("about_update_progress"));
        return progress && progress->isVisible();
    };
    EXPECT_FALSE(busy());
    EXPECT_TRUE(row->hasTapAction());
    tapRow(row);
    // No wait is needed: the check's coroutine runs up to its first co_await inside the click. The
    // section must already say that it is checking, or a quick second tap could start another
    // check.
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(about->isChecking());
    EXPECT_TRUE(busy());
    EXPECT_FALSE(row->hasTapAction());
    tapRow(row);
    EXPECT_EQ(checks, 1) << "a tap while checking starts nothing";

    // Finishing the future only makes the waiting coroutine ready; it goes on from the event loop.
    // That is why the end of the check is waited for, and the row and the notice are looked at
    // afterwards.
    answer.addResult(false);
    answer.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !about->isChecking(); }, 2000));
    EXPECT_FALSE(busy());
    EXPECT_TRUE(row->hasTapAction());
    ASSERT_TRUE(AppSnackBar::currentCard(about));
    QStringList texts;
    for (QLabel* label : AppSnackBar::currentCard(about)->findChildren<QLabel*>())
        texts.append(label->text());
    // The check answered false, meaning that no update was found, so the notice has to say that
    // the program is up to date. It is dismissed afterwards, so that the last check of this test
    // cannot find this card.
    EXPECT_TRUE(texts.contains(en("settings.aboutUpToDate"))) << texts.join('|').toStdString();
    AppSnackBar::dismiss(about);

    // A check whose section is gone by the time it ends shows nothing and breaks nothing.
    QPromise<bool> second;
    QFuture<bool> secondPending = second.future();
    second.start();
    container->read(settingsUpdateCheckProvider).checkNow = [secondPending]() -> QCoro::Task<bool> {
        QFuture<bool> waiting = secondPending;
        const bool found = co_await waiting;
        co_return found;
    };
    about->checkForUpdates();
    EXPECT_TRUE(about->isChecking());
    // The section goes while its check is still suspended. Deleting a child also takes it off its
    // parent's list, so the window does not delete it again. The answer given next reaches a
    // coroutine whose section no longer exists.
    delete about;
    second.addResult(false);
    second.finish();
    QTest::qWait(50);
    // Asked of the window, the one widget still there. The pause before it lets the late answer be
    // delivered, since a check made at once would pass before the coroutine had gone on.
    EXPECT_FALSE(AppSnackBar::currentCard(&window));
}

TEST_F(SettingsSectionsTest, TheProductRowShowsTheRevisionOnlyWhenItIsAFullOne)
{
    struct Case {
        const char* sha;
        const char* shortSha;
    };
    // The first entry has 40 hexadecimal digits and gives its first nine. Seven digits and no
    // digits give an empty text. The last has 40 characters but ends in a z, so the right length
    // alone is not enough.
    const Case cases[] = {{"0123456789abcdef0123456789abcdef01234567", "012345678"},
                          {"0123456", ""},
                          {"", ""},
                          {"0123456789ABCDEF0123456789ABCDEF0123456z", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(BuildInfo::shortSha(QString::fromLatin1(c.sha)), QString::fromLatin1(c.shortSha)) << c.sha;
    // Whatever this build carries, the row reads "v" + version and at most the short revision.
    SettingsAboutSection about(*container, Brand::tarvo);
    auto* product = about.findChild<SettingsRow*>(QStringLiteral("about_product"));
    ASSERT_TRUE(product);
    // Empty when the build carries no full revision, and then the row must end after the version,
    // with no empty brackets. With the first revision of the table it would end in " (012345678)".
    const QString revision = BuildInfo::shortSourceSha();
    EXPECT_EQ(product->subtitle(), QStringLiteral("v") + AppConstants::appVersion()
                                       + (revision.isEmpty() ? QString() : QStringLiteral(" (") + revision + QLatin1Char(')')));
}

TEST_F(SettingsSectionsTest, PelkinAboutHasItsHeaderAndOneBoxOfRowsWithTheCopyrightPolicy)
{
    // Replaces the check with one that answers at once that there is no update, so that nothing in
    // these sections can start a real one. It is set before the sections are made.
    container->read(settingsUpdateCheckProvider).checkNow = []() -> QCoro::Task<bool> { co_return false; };
    SettingsAboutSection pelkin(*container, Brand::pelkin);
    EXPECT_FALSE(pelkin.findChild<SettingsRow*>(QStringLiteral("about_product"))) << "the header replaces the product row";
    auto* tile = pelkin.findChild<QLabel*>(QStringLiteral("about_brand_tile"));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->size(), QSize(80, 80));
    EXPECT_EQ(pelkin.findChild<QLabel*>(QStringLiteral("about_name"))->text(), QStringLiteral("Pelkin"));
    // No revision in this layout.
    EXPECT_EQ(pelkin.findChild<QLabel*>(QStringLiteral("about_version"))->text(), QStringLiteral("v") + AppConstants::appVersion());
    auto* box = pelkin.findChild<QFrame*>(QStringLiteral("about_links_box"));
    ASSERT_TRUE(box);
    QStringList order;
    // Walks the direct children alone, which Qt keeps in the order they were added, so the names
    // come out in the order in which the rows were put into the box. Labels and dividers in the
    // box are passed over by the cast.
    for (QObject* child : box->children())
        if (auto* row = qobject_cast<SettingsRow*>(child))
            order << row->objectName();
    EXPECT_EQ(order, (QStringList{"about_check_updates", "settings_legal_terms", "settings_legal_privacy",
                                  "settings_legal_copyright", "settings_contact"}));

    // The shared layout: two cards, no copyright row.
    SettingsAboutSection tarvo(*container, Brand::tarvo);
    EXPECT_FALSE(tarvo.findChild<QFrame*>(QStringLiteral("about_links_box")));
    EXPECT_FALSE(tarvo.findChild<SettingsRow*>(QStringLiteral("settings_legal_copyright")));
    EXPECT_TRUE(tarvo.findChild<SettingsRow*>(QStringLiteral("about_check_updates")));
}

// The idle update row ends in a drawn chevron 20 across: in the muted text colour in the shared
// layout, in the theme's muted role in the tiled one.
TEST_F(SettingsSectionsTest, TheUpdateRowsChevronIsATwentyPixelIconInItsLayoutsMutedColour)
{
    container->read(settingsUpdateCheckProvider).checkNow = []() -> QCoro::Task<bool> { co_return false; };
    for (const Brand brand : {Brand::tarvo, Brand::pelkin}) {
        SCOPED_TRACE(brandName(brand).toStdString());
        // The brand is set before the theme is built, because the theme is read from the current
        // brand. The section comes last, so its icon is drawn with the theme that is compared
        // below.
        setThemeBrandOverride(brand);
        AppTheme::install(*qApp, AppTheme::darkTheme());
        const AppThemeData theme = AppTheme::installed();
        SettingsAboutSection about(*container, brand);
        auto* chevron = about.findChild<QLabel*>(QStringLiteral("about_update_chevron"));
        ASSERT_TRUE(chevron);
        EXPECT_TRUE(chevron->text().isEmpty());
        EXPECT_EQ(chevron->size(), QSize(20, 20));
        // Converted to a format with an alpha channel, since the drawing is mostly transparent and
        // the ink has to be told from its surroundings by opacity.
        const QImage drawn = chevron->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(drawn.isNull());
        QColor ink;
        // Keeps the most opaque pixel, because the smoothed edges of the icon have weaker and
        // rounded colours. The test for validity is needed for the first pixel: a fresh QColor is
        // invalid yet reports full opacity, so no pixel could ever be stronger than it.
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (drawn.pixelColor(x, y).alpha() > ink.alpha() || !ink.isValid())
                    ink = drawn.pixelColor(x, y);
        // The two layouts take their muted colour from different places, so the expected value is
        // chosen by brand. Both sides then go through rgb(), which leaves opacity out of the
        // comparison.
        const QRgb expected = brand == Brand::pelkin ? theme.roles.textMuted : AppColors::muted(theme.brightness);
        EXPECT_EQ(ink.rgb(), QColor::fromRgba(expected).rgb()) << ink.name().toStdString();
    }
}

// A row's Latin title in a right-to-left screen starts at the right, where its Arabic neighbours do.
TEST_F(SettingsSectionsTest, ALatinRowTitleStartsAtTheRightInARightToLeftScreen)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget window;
        window.setLayoutDirection(direction);
        // Latin text would by itself run from the left even in a right-to-left window, so it is
        // the title that shows whether the row aligns by the window's direction or by the letters.
        auto* row = new SettingsRow(QStringLiteral("info_outline_rounded"), QStringLiteral("Tarvo"), QStringLiteral("v1"),
                                    nullptr, {}, nullptr, &window);
        row->setGeometry(0, 0, 600, row->sizeHint().height());
        window.resize(600, 100);
        window.show();
        QCoreApplication::processEvents();
        auto* title = row->findChild<QLabel*>(QStringLiteral("settings_row_title"));
        ASSERT_TRUE(title);
        const QImage shot = title->grab().toImage();
        // The middle of the top row of pixels is taken as the background, since it lies above the
        // letters. Any pixel that differs from it counts as ink.
        const QColor paper = shot.pixelColor(shot.width() / 2, 0);
        // The starting values lie outside the picture on both sides, so the first inked pixel
        // replaces both. If there is no ink at all, last stays at -1 and the check after the loop
        // stops the test before halves are compared.
        int first = shot.width(), last = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y) != paper) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        ASSERT_GE(last, 0);
        // The title is short and its label wide, so the whole word must lie in one half: the
        // leftmost ink beyond the middle for right to left, the rightmost ink before it for left
        // to right.
        if (direction == Qt::RightToLeft)
            EXPECT_GT(first, shot.width() / 2) << first << " of " << shot.width();
        else
            EXPECT_LT(last, shot.width() / 2) << last << " of " << shot.width();
    }
}

// A section's title stands in the bold medium title style on one line, cut with an ellipsis where
// the section is narrower than it.
TEST_F(SettingsSectionsTest, ASectionTitleIsOneBoldMediumTitleLineCutWhereItDoesNotFit)
{
    const QString text = QStringLiteral("Downloads and everything that belongs to them");
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    QLabel* title = settingsSectionTitle(text);
    // The layout hands the label to the holder, which deletes it with itself. The label follows
    // the holder's width from here on, and that is what the two sizes below make use of.
    column->addWidget(title);
    holder.resize(900, 100);
    holder.show();
    QCoreApplication::processEvents();
    const AppTextStyle style = AppTypography::textTheme().titleMedium;
    EXPECT_EQ(title->font().pixelSize(), qRound(style.size));
    EXPECT_EQ(title->font().weight(), QFont::Bold);
    // At 900 the title has room and must be shown unchanged. Without this half, a title that was
    // always shortened would pass the narrow case.
    EXPECT_EQ(title->text(), text);
    // The new size reaches the label through the layout, which is why events are processed before
    // it is measured. Text that wrapped instead would fail on the ellipsis, and text that refused
    // to shrink would fail on the width.
    holder.resize(120, 100);
    QCoreApplication::processEvents();
    EXPECT_LE(title->width(), 120);
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
    EXPECT_EQ(title->text().count(QLatin1Char('\n')), 0);
}

// A row's title is in the large label style and its subtitle in the small body style.
TEST_F(SettingsSectionsTest, ARowsTitleAndSubtitleTakeTheirTextStyles)
{
    SettingsRow row(QStringLiteral("folder_rounded"), QStringLiteral("Download folder"), QStringLiteral("/home/me/Videos"), nullptr);
    const AppTextTheme& text = AppTypography::textTheme();
    const struct {
        const char* name;
        AppTextStyle style;
    } cases[] = {{"settings_row_title", text.labelLarge}, {"settings_row_subtitle", text.bodySmall}};
    // Sizes in the style may be fractions while a font's pixel size is whole, so the style's size
    // is rounded before the comparison. The label is found by name, and the name is printed with
    // each failure.
    for (const auto& c : cases) {
        auto* label = row.findChild<QLabel*>(QLatin1String(c.name));
        ASSERT_TRUE(label) << c.name;
        EXPECT_EQ(label->font().pixelSize(), qRound(c.style.size)) << c.name;
        EXPECT_EQ(label->font().weight(), QFont::Weight(c.style.weight)) << c.name;
    }
}

TEST_F(SettingsSectionsTest, SidebarEntriesHoverAndTakeTheKeyboardAsTheirBrandDoes)
{
    struct Case {
        Brand brand;
        bool takesFocus;
        bool focusBorder;
        bool fades; // the hover fill comes in over 200 ms; else at once, with a press fill
    };
    // Pelkin's entries fade but take no keyboard focus, and Norpeqx's take focus without a border
    // and change colour at once. No single column can be worked out from another, so each brand
    // states its own.
    const Case cases[] = {{Brand::tarvo, true, true, true},
                          {Brand::corvanta, true, true, true},
                          {Brand::norpeqx, true, false, false},
                          {Brand::pelkin, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(brandName(c.brand).toStdString());
        // Set for each round before the theme is built and the screen is made. The hover colours
        // compared below are read from the installed theme, so drawing and expectation come from
        // the same brand.
        setThemeBrandOverride(c.brand);
        AppTheme::install(*qApp, AppTheme::lightTheme());
        auto screen = makeScreen(c.brand, S::general);
        auto* entry = screen->findChild<SettingsSidebarItem*>(QStringLiteral("settings_section_downloads"));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->focusPolicy() != Qt::NoFocus, c.takesFocus);

        // A hovered entry takes the brand's list hover colour where it has one, else surface3.
        const QPoint inside(entry->width() - 6, entry->height() / 2);
        // The look before anything happens, taken near the entry's end, away from its icon and
        // text. It is needed twice: the hover must differ from it, and leaving must bring it back.
        const QRgb idle = entry->grab().toImage().pixel(inside);
        const QPointF at(inside);
        // The enter event is made and sent by hand, so the result does not depend on where the
        // real pointer is or whether the platform moves it.
        QEnterEvent enter(at, at, QPointF(entry->mapToGlobal(inside)));
        QApplication::sendEvent(entry, &enter);
        const std::optional<QRgb> brandHover = BrandColors::forBrand(c.brand).listHoverBg;
        // Only Pelkin uses a brand hover colour here, and only if it has one; the other brands are
        // held to surface3 even if their table had an entry.
        const QRgb expected = c.brand == Brand::pelkin && brandHover ? *brandHover : AppTheme::installed().roles.surface3;
        QRgb hovered = entry->grab().toImage().pixel(inside);
        // Captures both colours by reference, so each new picture stored in hovered is what the
        // next call compares. The mask drops the alpha byte, leaving red, green and blue.
        const auto isExpected = [&] { return (hovered & 0xFFFFFF) == (expected & 0xFFFFFF); };
        // A fading entry starts from its idle look and comes to the hover fill.
        EXPECT_EQ(isExpected(), !c.fades);
        // Takes a new picture on each round of the wait. For an entry without a fade this is true
        // at once, for a fading one after the animation has ended.
        EXPECT_TRUE(QTest::qWaitFor([&] { hovered = entry->grab().toImage().pixel(inside); return isExpected(); }, 2000));
        EXPECT_NE(hovered, idle);
        if (!c.fades) {
            // The ink's press fill is surface3.
            QTest::mousePress(entry, Qt::LeftButton, {}, inside);
            // Read while the button is still held down. The release that follows lies outside the
            // entry, so the press ends without choosing the section, and the later keyboard check
            // still starts from the general one.
            const QRgb pressed = entry->grab().toImage().pixel(inside);
            EXPECT_EQ(pressed & 0xFFFFFF, AppTheme::installed().roles.surface3 & 0xFFFFFF);
            // Let go outside the entry: no tap; the click's focus is not a keyboard one.
            QTest::mouseRelease(entry, Qt::LeftButton, {}, QPoint(-4, -4));
            entry->clearFocus();
        }
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(entry, &leave);
        // The idle look must come back exactly, alpha included, so neither a remnant of the hover
        // nor a left-over press or focus mark may remain.
        EXPECT_TRUE(QTest::qWaitFor([&] { return entry->grab().toImage().pixel(inside) == idle; }, 2000));

        if (c.takesFocus) {
            // The focus reason matters: focus that arrives by Tab is keyboard focus and shows a
            // highlight, while the focus taken by a click above does not count as such.
            entry->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            EXPECT_EQ(entry->focusHighlight(), true);
            QTest::keyClick(entry, Qt::Key_Return);
            QCoreApplication::processEvents();
            EXPECT_EQ(screen->selectedSection(), S::downloads);
        }
    }
    // The brand override and the installed theme belong to the whole process, so both are put back
    // for whatever test runs next.
    setThemeBrandOverride(std::nullopt);
    AppTheme::resetInstalled();
}

// Choosing another section moves the selection between the same entries: the new one's fill comes
// in and the old one's goes over 200 ms, and the keyboard focus follows the selection.
TEST_F(SettingsSectionsTest, TheSelectionFillMovesBetweenTheSameEntries)
{
    auto screen = makeScreen(Brand::tarvo, S::general);
    // A QPointer turns null when its widget is deleted. That is how the test can tell entries that
    // were kept from new ones under the same names, without touching freed memory.
    QPointer<SettingsSidebarItem> general = screen->findChild<SettingsSidebarItem*>(QStringLiteral("settings_section_general"));
    QPointer<SettingsSidebarItem> files = screen->findChild<SettingsSidebarItem*>(QStringLiteral("settings_section_files"));
    ASSERT_TRUE(general && files);
    EXPECT_EQ(general->selectionStrength(), 1);
    EXPECT_EQ(files->selectionStrength(), 0);
    general->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(files, Qt::LeftButton, {}, QPoint(20, files->height() / 2));
    ASSERT_TRUE(general && files) << "the entries are kept";
    EXPECT_EQ(screen->selectedSection(), S::files);
    EXPECT_TRUE(files->isSelected());
    EXPECT_FALSE(general->isSelected());
    // Read straight after the click, before the animation has had time to finish. A fill that
    // jumped to its full strength would already be 1 here.
    EXPECT_LT(files->selectionStrength(), 1) << "the fill comes in, not at once";
    // Both entries are waited for together: the new one must reach exactly 1 and the old one
    // exactly 0, so neither a half-finished fill nor two selected entries would pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return files->selectionStrength() == 1 && general->selectionStrength() == 0; }, 2000));
    EXPECT_TRUE(files->hasFocus());

    // The arrow keys move it on the same way.
    QTest::keyClick(files, Qt::Key_Down);
    EXPECT_EQ(screen->selectedSection(), S::player);
    auto* player = screen->findChild<SettingsSidebarItem*>(QStringLiteral("settings_section_player"));
    ASSERT_TRUE(player && files);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->selectionStrength() == 1 && files->selectionStrength() == 0; }, 2000));
    EXPECT_TRUE(player->hasFocus());
}

TEST_F(SettingsSectionsTest, AnImportedCountAboveTheRangeShowsTheTopOfTheRange)
{
    // Written past the notifier, straight into the preferences, as an imported file would have it.
    // The reload then makes the notifier read a number the screen itself could not have produced.
    ASSERT_TRUE(preferences->setInt(QStringLiteral("settings_max_concurrent_downloads"), 25));
    awaitTask(notifier->reloadFromDisk());
    auto screen = makeScreen(Brand::tarvo, S::downloads);
    auto* stepper = screen->findChild<SettingsCompactStepper*>(QStringLiteral("concurrent_downloads_stepper"));
    ASSERT_TRUE(stepper);
    // Stored 25 is shown as 10, the top of the range. The plus button must be off, as it is at a
    // real 10, and the subtitle has to name the same number as the stepper.
    EXPECT_EQ(stepper->value(), 10);
    EXPECT_FALSE(stepper->plusButton()->isEnabled());
    auto* row = screen->findChild<SettingsRow*>(QStringLiteral("concurrent_downloads_setting"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->subtitle(), AppLocalizations::settingsConcurrentDownloadsSubtitle(10));
}

TEST_F(SettingsSectionsTest, ChoosingACookieBrowserReachesEveryLaterReaderAndNoneRemovesTheChoice)
{
    const QString home = env.path(QStringLiteral("home"));
    // The service is given a home folder inside the test's own paths, so browsers installed on the
    // machine that runs the test have no influence. The folder starts out without any browser in
    // it.
    container->overrideWith(browserCookieImportServiceProvider, [this, home](ProviderRef&) {
        return std::make_shared<BrowserCookieImportService>(preferences, home, home + QStringLiteral("/.config"));
    });
    // QFontInfo gives the size that is really used, resolved by the font system. The same path is
    // taken for the expected size and for the labels, so a substitution affects both alike.
    const int small = QFontInfo(AppTypography::textTheme().bodySmall.font(QFont())).pixelSize();
    {
        // No browser installed: the note says so, in the small body text.
        auto bare = makeScreen(Brand::tarvo, S::advanced);
        auto* none = bare->findChild<QLabel*>(QStringLiteral("cookie_no_browsers"));
        ASSERT_TRUE(none);
        EXPECT_EQ(QFontInfo(none->font()).pixelSize(), small);
    }
    // An existing profile folder is what makes Firefox count as installed. The first screen is
    // already gone by now, and the second one, made after this line, offers the picker.
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.mozilla/firefox")));
    EXPECT_FALSE(container->read(cookiesFromBrowserProvider).has_value());
    auto screen = makeScreen(Brand::tarvo, S::advanced);
    const auto picker = [&] { return screen->findChild<QComboBox*>(QStringLiteral("cookie_browser_picker")); };
    const auto active = [&] { return screen->findChild<QLabel*>(QStringLiteral("cookie_active_browser")); };
    ASSERT_TRUE(picker());
    EXPECT_FALSE(active());
    // The signal is sent by hand because QComboBox emits activated only for a choice by the user;
    // setting the index from code would not emit it. Entry 0 stands for no browser, so 1 is the
    // first one found.
    Q_EMIT picker()->activated(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return active() != nullptr; }, 2000));
    EXPECT_EQ(QFontInfo(active()->font()).pixelSize(), small);
    // Read from the same container the screen writes to, and then from the preferences. The first
    // shows that later readers in this run see the choice, the second that the next start would
    // find it.
    EXPECT_EQ(container->read(cookiesFromBrowserProvider), cookiesArgument(BrowserType::firefox));
    EXPECT_EQ(preferences->getString(BrowserCookieImportService::preferenceKey), cookiesArgument(BrowserType::firefox));

    Q_EMIT picker()->activated(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return active() == nullptr && picker() && picker()->currentIndex() == 0; }, 2000));
    EXPECT_FALSE(container->read(cookiesFromBrowserProvider).has_value());
    // Choosing none must take the entry away altogether. An empty text left behind would still be
    // a stored value, so the check asks whether there is any value at all.
    EXPECT_FALSE(preferences->get(BrowserCookieImportService::preferenceKey).isValid());
}

TEST_F(SettingsSectionsTest, QuietHourRowsAndTheCountryRowFollowTheirSwitchesAndPelkinHasNoGeoBypass)
{
    auto screen = makeScreen(Brand::tarvo, S::advanced);
    const auto value = [&](const char* key) { return screen->findChild<QPushButton*>(QString::fromLatin1(key)); };
    const auto row = [&](const char* key) { return screen->findChild<SettingsRow*>(QString::fromLatin1(key)); };
    // With quiet hours off, their rows must not exist in the section, so the wait after the tap
    // proves that the switch brought them in.
    EXPECT_FALSE(value("quiet_hours_start"));
    tapRow(row("quiet_hours_setting"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return value("quiet_hours_start") != nullptr; }, 2000));
    EXPECT_EQ(value("quiet_hours_start")->text(), QStringLiteral("10:00 PM"));
    EXPECT_EQ(value("quiet_hours_end")->text(), QStringLiteral("7:00 AM"));
    EXPECT_EQ(value("quiet_hours_bandwidth")->text(), QStringLiteral("1024 KB/s"));

    // An empty rotation list shows neither badge nor count.
    EXPECT_EQ(row("proxy_rotation_setting")->subtitle(), en("settingsNetwork.proxyRotationNone"));
    EXPECT_FALSE(screen->findChild<QLabel*>(QStringLiteral("proxy_rotation_badge")));

    // The switch row is there before it is turned on, while the country row appears only
    // afterwards. Checking both before the tap keeps the later wait from passing on a row that had
    // been there from the start.
    ASSERT_TRUE(row("geo_bypass_setting"));
    EXPECT_FALSE(row("geo_bypass_country_setting"));
    // Taps the row of the section as drawn once the earlier change has settled.
    QTest::qWait(50);
    tapRow(row("geo_bypass_setting"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return row("geo_bypass_country_setting") != nullptr; }, 2000));
    EXPECT_EQ(row("geo_bypass_country_setting")->subtitle(), en("settingsNetworkAdvanced.autoDetect"));

    // This screen shares the container, in which the bypass was just turned on. The rows are
    // therefore missing because of the brand and not because the switch is off.
    auto pelkin = makeScreen(Brand::pelkin, S::advanced);
    EXPECT_FALSE(pelkin->findChild<SettingsRow*>(QStringLiteral("geo_bypass_setting")));
    EXPECT_FALSE(pelkin->findChild<SettingsRow*>(QStringLiteral("geo_bypass_country_setting")));
}

// The files section leads to the sorting rules in every brand: the row names them and a tap opens
// their screen.
TEST_F(SettingsSectionsTest, TheFilesSectionOpensTheSortingRulesInEveryBrand)
{
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        SCOPED_TRACE(brandName(brand).toStdString());
        // Goes back to the home destination first. Without it, the second brand would find the
        // sorting rules still open from the first one, and its tap could do nothing and pass.
        container->read(navigationProvider).navigateToHome();
        auto screen = makeScreen(brand, S::files);
        auto* row = screen->findChild<SettingsRow*>(QStringLiteral("sorting_rules_setting"));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->title(), en("sortingRules.title"));
        EXPECT_EQ(row->subtitle(), en("settingsFiles.sortingRulesDesc"));
        EXPECT_TRUE(row->isVisibleTo(screen.get()));
        tapRow(row);
        EXPECT_EQ(container->read(navigationProvider).state(), destination::sortingRules);
    }
    // The section as drawn, to screenshots/settings/files-<look>.png.
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/settings");
    QDir().mkpath(folder);
    const struct {
        const char* name;
        AppThemeData theme;
        const char* language;
    } looks[] = {{"light", AppTheme::lightTheme(), "en"}, {"dark", AppTheme::darkTheme(), "en"},
                 {"ar-light", AppTheme::lightTheme(), "ar"}};
    for (const auto& look : looks) {
        // Language and theme are set before the screen is made, so all its texts and colours come
        // from one look. The reading direction is not part of either and is set on the screen
        // separately.
        Localization::instance().load(QString::fromLatin1(look.language));
        AppTheme::install(*qApp, look.theme);
        auto shown = makeScreen(Brand::tarvo, S::files);
        if (QLatin1String(look.language) == QLatin1String("ar"))
            shown->setLayoutDirection(Qt::RightToLeft);
        // Pictured once the change of section has faded in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->findChild<QLabel*>(QStringLiteral("settings_section_crossfade")); }, 5000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown->grab().save(QStringLiteral("%1/files-%2.png").arg(folder, QLatin1String(look.name))));
    }
    Localization::instance().load(QStringLiteral("en"));
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

// The dialog's helper line promises that 0 lifts the limit: 0 is taken and stored as none, and any
// other refused value is told apart from that promise.
TEST_F(SettingsSectionsTest, TheQuietHourLimitTakesZeroAsNoLimitAndRefusesOtherValuesWithItsOwnText)
{
    // The buttons' looks come from the application's theme, installed as the program does.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    // Quiet hours begin switched off, so the limit button exists only after the row has been
    // tapped. The steps have to follow this order: tap the row, wait for the button, click it,
    // wait for the dialog.
    auto screen = makeScreen(Brand::tarvo, S::advanced);
    const auto value = [&](const char* key) { return screen->findChild<QPushButton*>(QString::fromLatin1(key)); };
    const auto dialog = [&] { return screen->findChild<QuietHoursBandwidthDialog*>(); };
    tapRow(screen->findChild<SettingsRow*>(QStringLiteral("quiet_hours_setting")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return value("quiet_hours_bandwidth") != nullptr; }, 2000));
    value("quiet_hours_bandwidth")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() && dialog()->isVisible(); }, 2000));
    QuietHoursBandwidthDialog* shown = dialog();
    auto* helper = shown->findChild<QLabel*>(QStringLiteral("quiet_hours_bandwidth_helper"));
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->text(), en("settingsNetwork.limitHelper"));
    auto* save = shown->findChild<QPushButton*>(QStringLiteral("quiet_hours_bandwidth_save"));
    ASSERT_TRUE(save);
    auto* cancel = shown->findChild<QPushButton*>(QStringLiteral("quiet_hours_bandwidth_cancel"));
    ASSERT_TRUE(cancel);
    // Cancel is a text button and Save a filled one: only Save stands on the action colour.
    const auto fillOf = [](QPushButton* button) {
        return button->grab().toImage().pixelColor(4, button->height() / 2).rgb();
    };
    EXPECT_EQ(fillOf(save), QColor::fromRgba(AppTheme::installed().roles.actionBg).rgb());
    EXPECT_NE(fillOf(cancel), fillOf(save));
    EXPECT_EQ(cancel->font().weight(), QFont::Medium);

    // One number too small, one too large, a negative one and a text that is no number. The dialog
    // has to stay open with the error showing for each, so none of them is quietly corrected and
    // stored.
    for (const char* refused : {"63", "102401", "-1", "abc"}) {
        shown->field()->selectAll();
        QTest::keyClicks(shown->field(), QString::fromLatin1(refused));
        save->click();
        EXPECT_TRUE(shown->isVisible()) << refused;
        EXPECT_TRUE(shown->showsError()) << refused;
        EXPECT_EQ(helper->text(), en("settingsNetwork.limitError")) << refused;
    }
    // Guards the comparisons around it: if both keys gave the same text, the helper line could
    // fail to change and the checks above would still pass.
    EXPECT_NE(en("settingsNetwork.limitError"), en("settingsNetwork.limitHelper"));
    // Any edit takes the error back, and the line returns to its normal text without a new attempt
    // to save.
    QTest::keyClick(shown->field(), Qt::Key_Backspace);
    EXPECT_EQ(helper->text(), en("settingsNetwork.limitHelper"));

    shown->field()->selectAll();
    QTest::keyClicks(shown->field(), QStringLiteral("0"));
    save->click();
    // The button's text is read from the section after the dialog has saved. The stored number is
    // then compared with an optional holding 0, which is different from an empty one: no limit is
    // written down, not left out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return value("quiet_hours_bandwidth") && value("quiet_hours_bandwidth")->text() == QStringLiteral("0 KB/s"); }, 2000));
    EXPECT_EQ(notifier->state().quietHoursBandwidthKbps, 0);
    EXPECT_EQ(preferences->getInt(QStringLiteral("settings_quiet_hours_bandwidth_kbps")), std::optional<qint64>(0));
}

// The quiet hours are typed into the time picker: what it answers is stored, a cancelled picker
// stores nothing.
TEST_F(SettingsSectionsTest, AQuietHourIsTypedIntoTheTimePickerAndCancellingItKeepsTheStoredHour)
{
    // A default-made QLocale is a copy of the current default, so creating this object remembers
    // the locale in force. The destructor puts it back, also when a failed ASSERT leaves the test
    // early. It has to be created before the default is changed.
    struct LocaleBack {
        QLocale was;
        ~LocaleBack() { QLocale::setDefault(was); }
    } back;
    // United States English writes hours with AM and PM. The expected texts and the two buttons of
    // the picker depend on it, so it is set before the screen and the picker are made.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto screen = makeScreen(Brand::tarvo, S::advanced);
    const auto value = [&](const char* key) { return screen->findChild<QPushButton*>(QString::fromLatin1(key)); };
    const auto picker = [&] { return screen->findChild<TimePickerDialog*>(); };
    tapRow(screen->findChild<SettingsRow*>(QStringLiteral("quiet_hours_setting")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return value("quiet_hours_start") != nullptr; }, 2000));

    value("quiet_hours_start")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker() && picker()->isVisible(); }, 2000));
    // The picker begins with the stored hour split up: 10, 00 and PM. The pointer is used only
    // while this dialog is open; a second one is fetched for the other hour.
    TimePickerDialog* dialog = picker();
    EXPECT_EQ(dialog->entryMode(), TimePickerEntryMode::input);
    EXPECT_EQ(dialog->hourField()->text(), QStringLiteral("10"));
    EXPECT_EQ(dialog->minuteField()->text(), QStringLiteral("00"));
    ASSERT_TRUE(dialog->pmButton());
    EXPECT_TRUE(dialog->pmButton()->isChecked());
    // Selecting the old text first makes the typed digits replace it. Without this, the 6 could be
    // added to the 10 or be refused by the field.
    dialog->hourField()->selectAll();
    QTest::keyClicks(dialog->hourField(), QStringLiteral("6"));
    dialog->minuteField()->selectAll();
    QTest::keyClicks(dialog->minuteField(), QStringLiteral("45"));
    dialog->amButton()->click();
    dialog->okButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return value("quiet_hours_start") && value("quiet_hours_start")->text() == QStringLiteral("6:45 AM"); }, 2000));
    // Hours are stored as minutes since midnight: 6 * 60 + 45 = 405. A missed change from PM to AM
    // would give 18 * 60 + 45 = 1125 instead.
    EXPECT_EQ(notifier->state().quietHoursStart, 405);

    value("quiet_hours_end")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker() && picker()->isVisible(); }, 2000));
    dialog = picker();
    // A value is typed before cancelling, so the test shows that typed but unconfirmed input is
    // dropped. Cancelling an untouched picker would prove less.
    QTest::keyClicks(dialog->hourField(), QStringLiteral("9"));
    dialog->cancelButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker() == nullptr; }, 2000));
    EXPECT_EQ(value("quiet_hours_end")->text(), QStringLiteral("7:00 AM"));
    // The end hour is still 7 * 60 = 420, both in the record and on its button. The wait before it
    // runs until the dialog no longer exists, so a late answer would have been stored by now.
    EXPECT_EQ(notifier->state().quietHoursEnd, 420);
}

TEST_F(SettingsSectionsTest, ARowWithoutAnActionKeepsTheBasicPointerAndItsControlWorks)
{
    int taps = 0;
    int presses = 0;
    auto* button = new QPushButton(QStringLiteral("go"));
    QObject::connect(button, &QPushButton::clicked, [&] { ++presses; });
    // The button is handed over as the row's trailing control, and no tap action is given. The row
    // must then look like plain text under the pointer and leave the button to work by itself.
    SettingsRow plain(QStringLiteral("speed"), QStringLiteral("Title"), {}, button);
    plain.resize(400, 48);
    plain.show();
    EXPECT_EQ(plain.cursor().shape(), Qt::ArrowCursor);
    tapRow(&plain);
    button->click();
    EXPECT_EQ(presses, 1);
    // Giving the row an action later has to change both its behaviour and its pointer. The count
    // of one shows that the tap made before this line was not kept and run afterwards.
    plain.setTapAction([&] { ++taps; });
    EXPECT_EQ(plain.cursor().shape(), Qt::PointingHandCursor);
    tapRow(&plain);
    EXPECT_EQ(taps, 1);

    // A current value outside the items shows its own label and checks no entry.
    QList<int> chosen;
    // An index of -1 means that the current value is none of the items; the third argument is the
    // label shown for it. The callback records the chosen index, which is how a choice is seen
    // from outside.
    SettingsInlineDropdown dropdown({QStringLiteral("Google"), QStringLiteral("Bing")}, -1, QStringLiteral("Other"),
                                    [&](int index) { chosen.append(index); });
    EXPECT_EQ(dropdown.currentLabel(), QStringLiteral("Other"));
    for (const auto& [label, checked] : dropdown.menuEntries())
        EXPECT_FALSE(checked) << label.toStdString();
    dropdown.choose(1);
    EXPECT_EQ(chosen, QList<int>{1});

    // The closed box grows with its label up to its widest and cuts a longer one with an
    // ellipsis, in the small body style; it is read out whole.
    const QString longLabel = QStringLiteral("A search engine whose name is far too long for the box");
    SettingsInlineDropdown wide({QStringLiteral("Bing"), longLabel}, 1, {}, [](int) {});
    auto* box = wide.findChild<QToolButton*>(QStringLiteral("settings_inline_dropdown"));
    ASSERT_TRUE(box);
    // The two limits of the box are 140 and 220. The long label runs into the upper one and is cut
    // there; after the change to the short label the box goes back to the lower one, so the width
    // is worked out again on each change.
    EXPECT_EQ(box->width(), 220);
    EXPECT_TRUE(box->text().endsWith(QChar(0x2026))) << box->text().toStdString();
    EXPECT_EQ(box->accessibleName(), longLabel);
    EXPECT_EQ(wide.currentLabel(), longLabel);
    EXPECT_EQ(box->font().pixelSize(), 14);
    wide.setCurrent(0, {});
    EXPECT_EQ(box->text(), QStringLiteral("Bing"));
    EXPECT_EQ(box->width(), 140);

    // Either way round, the label keeps clear of the expand mark at the box's end.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget window;
        window.setLayoutDirection(direction);
        auto* cut = new SettingsInlineDropdown({longLabel}, 0, {}, [](int) {}, {}, 140, 220, &window);
        window.resize(300, 60);
        window.show();
        QCoreApplication::processEvents();
        auto* button = cut->findChild<QToolButton*>(QStringLiteral("settings_inline_dropdown"));
        auto* mark = cut->findChild<QLabel*>(QStringLiteral("settings_inline_dropdown_expand"));
        ASSERT_TRUE(button && mark);
        const QImage shot = button->grab().toImage();
        // A strip six wide on the label's side of the expand mark, which is right of the mark in a
        // right-to-left window and left of it otherwise. The top and bottom two rows are left out,
        // as the frame is drawn there.
        const QRect beside = direction == Qt::RightToLeft ? QRect(mark->geometry().right() + 1, 2, 6, shot.height() - 4)
                                                          : QRect(mark->geometry().left() - 6, 2, 6, shot.height() - 4);
        const QColor paper = shot.pixelColor(beside.left(), 3);
        // Each comparison adds 0 or 1, so this counts pixels that differ from the background. Even
        // one means that a letter reached into the gap before the mark.
        int inked = 0;
        for (int y = beside.top(); y <= beside.bottom(); ++y)
            for (int x = beside.left(); x <= beside.right(); ++x)
                inked += shot.pixelColor(x, y) != paper;
        EXPECT_EQ(inked, 0) << direction;
    }
}

// The closed drop-down starts its label where the reading starts, in the text colour, and its open
// menu gives every entry 38 of height, a 22-wide slot at its start that holds the check of the
// current item only, and the label after the slot, the current one at weight 600; in light, dark
// and right to left (pictured under screenshots/settings).
TEST_F(SettingsSectionsTest, TheInlineDropdownStartsItsLabelAndChecksTheCurrentEntryInASlotBeforeIt)
{
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/settings");
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        const char* name;
        AppThemeData theme;
        Qt::LayoutDirection direction;
    } cases[] = {{"light", AppTheme::lightTheme(), Qt::LeftToRight},
                 {"dark", AppTheme::darkTheme(), Qt::LeftToRight},
                 {"light-rtl", AppTheme::lightTheme(), Qt::RightToLeft}};
    // Compares each channel separately against a limit, so that smoothed text can be matched
    // loosely. The caller chooses the limit: 40 to tell ink from background, 48 for the text
    // colour.
    const auto near = [](QColor a, QColor b, int within) {
        return std::abs(a.red() - b.red()) <= within && std::abs(a.green() - b.green()) <= within &&
               std::abs(a.blue() - b.blue()) <= within;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppTheme::install(*qApp, c.theme);
        const bool rtl = c.direction == Qt::RightToLeft;
        QWidget window;
        window.setLayoutDirection(c.direction);
        auto* dropdown = new SettingsInlineDropdown({QStringLiteral("Google"), QStringLiteral("Bing"), QStringLiteral("Yahoo")},
                                                    1, {}, [](int) {}, {}, 140, 220, &window);
        dropdown->move(10, 10);
        window.resize(300, 80);
        window.show();
        QCoreApplication::processEvents();
        auto* box = dropdown->findChild<QToolButton*>(QStringLiteral("settings_inline_dropdown"));
        auto* mark = dropdown->findChild<QLabel*>(QStringLiteral("settings_inline_dropdown_expand"));
        ASSERT_TRUE(box && mark);
        ASSERT_EQ(box->width(), 140);
        const QImage closed = box->grab().toImage();
        closed.save(QStringLiteral("%1/inline-dropdown-closed-%2.png").arg(folder, QLatin1String(c.name)));
        // The picture is in device pixels and the widget's geometry in logical ones. Positions are
        // multiplied by this ratio to read a pixel and divided by it to compare with a widget's
        // place.
        const qreal ratio = closed.devicePixelRatio();
        // The label's ink, away from the border and the expand mark.
        const QColor paper = closed.pixelColor(closed.width() / 2, int(3 * ratio));
        // The expand mark 12 from the end, either way round.
        EXPECT_EQ(rtl ? mark->geometry().left() : box->width() - 1 - mark->geometry().right(), 12);
        // A first of -1 means that no ink has been found yet, and the check after the loops stops
        // on it. Columns are visited from left to right, so the first hit is the leftmost and the
        // latest one the rightmost.
        int first = -1, last = -1;
        QColor strongest = paper;
        for (int x = int(3 * ratio); x < closed.width() - int(3 * ratio); ++x) {
            const int logical = int(x / ratio);
            // Leaves out the expand mark and one column on each side of it, as the mark is ink too
            // and would be taken for the end of the label in one direction and its start in the
            // other.
            if (logical >= mark->geometry().left() - 1 && logical <= mark->geometry().right() + 1)
                continue;
            for (int y = int(4 * ratio); y < closed.height() - int(4 * ratio); ++y) {
                const QColor pixel = closed.pixelColor(x, y);
                if (near(pixel, paper, 40))
                    continue;
                if (first < 0)
                    first = logical;
                last = logical;
                const auto distance = [&](QColor q) {
                    return std::abs(q.red() - paper.red()) + std::abs(q.green() - paper.green()) + std::abs(q.blue() - paper.blue());
                };
                // The pixel farthest from the background is taken as the text colour, since the
                // core of a stroke has the full colour and the smoothed edges are mixed with the
                // background.
                if (distance(pixel) > distance(strongest))
                    strongest = pixel;
            }
        }
        ASSERT_GE(first, 0);
        // Inside the 1-wide border and the 12 of padding, where the reading starts.
        if (rtl)
            EXPECT_GE(last, box->width() - 1 - 12 - 4) << last;
        else
            EXPECT_LE(first, 1 + 12 + 3) << first;
        EXPECT_TRUE(near(strongest, QColor::fromRgba(c.theme.scheme.onSurface), 48))
            << strongest.name().toStdString() << " on " << paper.name().toStdString() << " " << first << ".." << last;

        // Set only at the end of the queued function below. It stays false if no menu was open
        // when that function ran, so a menu that never appeared fails the test instead of skipping
        // its checks.
        bool checked = false;
        // Opening the menu does not return until the menu closes, so the checks are queued
        // beforehand and run from the menu's own event loop. The captured references stay valid
        // because this function is still waiting in that call.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
            const QImage open = menu->grab().toImage();
            open.save(QStringLiteral("%1/inline-dropdown-menu-%2.png").arg(folder, QLatin1String(c.name)));
            const QColor accent = QColor::fromRgba(c.theme.roles.accent);
            const QList<QAction*> entries = menu->actions();
            EXPECT_EQ(entries.size(), 3);
            for (int i = 0; i < entries.size(); ++i) {
                const QRect entry = menu->actionGeometry(entries[i]);
                EXPECT_EQ(entry.height(), 38) << i;
                // Entry 1 is the current one, as given to the drop-down above, so it alone has
                // weight 600 and the check mark. The font of the action itself is read, not the
                // drawn letters.
                EXPECT_EQ(entries[i]->font().weight(), i == 1 ? 600 : 400) << i;
                // The slot: 22 wide after the entry's 12 of inset, at the start.
                const QRect slot = QStyle::visualRect(c.direction, entry, QRect(entry.left() + 12, entry.top(), 22, entry.height()));
                // Counts pixels close to the accent colour inside the slot. The slot is worked out
                // for left to right, then mirrored within the entry by visualRect, so one formula
                // serves both directions.
                int accented = 0;
                for (int y = slot.top(); y <= slot.bottom(); ++y)
                    for (int x = slot.left(); x <= slot.right(); ++x)
                        accented += near(open.pixelColor(QPointF(x * ratio, y * ratio).toPoint()), accent, 40);
                EXPECT_EQ(accented > 0, i == 1) << i << " " << accented;
            }
            checked = true;
            // Needed for the test to go on: closing the menu ends its event loop, and the call
            // that opened it can return.
            menu->close();
        });
        dropdown->openMenu();
        EXPECT_TRUE(checked);
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

} // namespace

// The clear buttons' labels take the colour scheme's error colour, as the reset button does.
TEST_F(SettingsSectionsTest, BrowsingDataClearButtonsReadInTheSchemesErrorColour)
{
    // The three functions are, in order, clearing the history, clearing the bookmarks and opening
    // the sign-ins. The card needs the object to be there; here the buttons are only looked at and
    // not pressed, so the functions do nothing.
    extensions().browsingData = std::make_shared<SettingsBrowsingData>(SettingsBrowsingData{[] {}, [] {}, {}});
    for (const AppThemeData& theme : {AppTheme::lightTheme(), AppTheme::darkTheme()}) {
        AppTheme::install(*qApp, theme);
        auto screen = makeScreen(Brand::tarvo, S::browser);
        for (const char* key : {"clear_history_setting_button", "clear_bookmarks_setting_button"}) {
            auto* clear = screen->findChild<QPushButton*>(QLatin1String(key));
            ASSERT_TRUE(clear) << key;
            // A widget normally takes its style when it is first shown. Asking for it here makes
            // sure that the palette holds the final colours before the text colour is read.
            clear->ensurePolished();
            EXPECT_EQ(clear->palette().color(QPalette::ButtonText), QColor::fromRgba(theme.scheme.error)) << key;
        }
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

// The browser section's browsing-data card clears the real history and bookmarks only after a
// confirmation, and opens the sign-ins page; the page is pictured per brand in light and dark.
TEST_F(SettingsSectionsTest, BrowsingDataIsClearedOnlyWhenConfirmedAndTheSignInsPageOpens)
{
    // Real services on the fixture's preferences, each given one entry, so that a clearing can be
    // seen. The functions handed to the card hold shared pointers and keep the services alive for
    // as long as the card's data exists.
    auto history = std::make_shared<BrowserHistoryService>(preferences);
    auto bookmarks = std::make_shared<BrowserBookmarkService>(preferences);
    history->addEntry(QStringLiteral("https://a.test/"), QStringLiteral("A"));
    bookmarks->add(QStringLiteral("https://b.test/"), QStringLiteral("B"));
    int opened = 0;
    extensions().browsingData = std::make_shared<SettingsBrowsingData>(
        SettingsBrowsingData{[history] { history->clearAll(); }, [bookmarks] { bookmarks->clearAll(); }, [&opened] { ++opened; }});
    auto screen = makeScreen(Brand::tarvo, S::browser);
    // Presses a clear button and answers the question that follows. A failed ASSERT in here ends
    // this helper and not the whole test; the checks after each call then show what was or was not
    // cleared.
    const auto answer = [&](const char* button, bool confirm) {
        auto* clear = screen->findChild<QPushButton*>(QLatin1String(button));
        ASSERT_TRUE(clear);
        QTest::mouseClick(clear, Qt::LeftButton);
        AppConfirmDialog* dialog = nullptr;
        // The dialog is a window of its own, so it is looked for among the top-level widgets and
        // not below the screen. Only a visible one counts, so a dialog closed by an earlier answer
        // is not taken for the new one.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<AppConfirmDialog*>(w); d && d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        }, 2000));
        QTest::mouseClick(confirm ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
        QTest::qWait(50);
    };
    // Cancelling comes first, while there is still something to lose: the one entry must survive.
    // The same button is then confirmed, and the entry has to go.
    answer("clear_history_setting_button", false);
    EXPECT_EQ(history->entries().size(), 1);
    answer("clear_history_setting_button", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return history->entries().isEmpty(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices(screen.get()).contains(QStringLiteral("History cleared")); }, 2000));
    answer("clear_bookmarks_setting_button", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bookmarks->bookmarks().isEmpty(); }, 2000));
    // Clearing the bookmarks writes an empty list and does not remove the entry, so the stored
    // text is two brackets.
    EXPECT_EQ(preferences->getString(QStringLiteral("browser_bookmarks_data")), QStringLiteral("[]"));
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("sign_ins_setting_button")), Qt::LeftButton);
    EXPECT_EQ(opened, 1);

    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        for (Brightness brightness : {Brightness::light, Brightness::dark}) {
            setThemeBrandOverride(brand);
            AppTheme::install(*qApp, brightness == Brightness::dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
            CookieManagementScreen page(WebViewEnvironmentService::instance());
            page.resize(720, 480);
            page.show();
            // One button per platform and two that belong to the page itself. The dividers stand
            // between the platforms, so there is one fewer of them than platforms.
            EXPECT_EQ(page.findChildren<QPushButton*>().size(), 2 + CookieManagementScreen::platforms().size());
            EXPECT_EQ(page.findChildren<QFrame*>(QStringLiteral("cookie_management_divider")).size(),
                      CookieManagementScreen::platforms().size() - 1);
            ASSERT_TRUE(page.grab().save(folder + QStringLiteral("/sign_ins_%1_%2.png")
                                                      .arg(brandName(brand), brightness == Brightness::dark ? "dark" : "light")));
        }
    }
    // The same page in Arabic: the texts follow a live language switch.
    Localization::instance().load(QStringLiteral("ar"));
    CookieManagementScreen arabic(WebViewEnvironmentService::instance());
    arabic.setLayoutDirection(Qt::RightToLeft);
    arabic.resize(720, 480);
    arabic.show();
    EXPECT_NE(arabic.findChild<QLabel*>(QStringLiteral("cookie_management_title"))->text(), QStringLiteral("Sign-ins"));
    // The Latin platform names still start at the reading start, beside their globes.
    for (QLabel* label : arabic.findChildren<QLabel*>()) {
        // In a right-to-left page reading starts at the right, so the centre of a Latin name must
        // lie beyond the middle of the page. The centre is moved into the page's coordinates
        // first, as the label may sit inside a nested widget.
        if (label->text() == QStringLiteral("YouTube")) {
            EXPECT_GT(label->mapTo(&arabic, label->rect().center()).x(), arabic.width() / 2);
        }
    }
    ASSERT_TRUE(arabic.grab().save(folder + QStringLiteral("/sign_ins_tarvo_ar.png")));
    // Brand, theme and language were all changed for the pictures and are shared by the whole
    // process, so all three are put back.
    setThemeBrandOverride(std::nullopt);
    AppTheme::resetInstalled();
    Localization::instance().load(QStringLiteral("en"));
}
// The downloads section's stepper, which carries a name of its own there, keeps its frame in the
// outline colour, in light and dark.
TEST_F(SettingsSectionsTest, TheConcurrentDownloadsStepperKeepsItsFrameUnderItsOwnName)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Installed before the screen is made, so that the frame is drawn with the theme whose
        // outline colour is read below.
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        auto screen = makeScreen(Brand::tarvo, S::downloads);
        auto* stepper = screen->findChild<SettingsCompactStepper*>(QStringLiteral("concurrent_downloads_stepper"));
        ASSERT_TRUE(stepper);
        const QImage shot = stepper->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        // The middle of its start edge, clear of the rounded corners.
        const QColor edge = shot.pixelColor(0, int(shot.height() / 2));
        const QColor frame = QColor::fromRgba(AppTheme::installed().scheme.outlineVariant);
        // The three channel differences are added up, and a sum of 24 is allowed for smoothing of
        // the thin line. A frame that was lost would show the card's or the stepper's fill at this
        // edge instead.
        EXPECT_LE(std::abs(edge.red() - frame.red()) + std::abs(edge.green() - frame.green()) + std::abs(edge.blue() - frame.blue()), 24)
            << edge.name().toStdString() << " " << frame.name().toStdString() << " " << ratio;
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

// The settings content draws in its own look, and so do the dialogs it opens: a field filled with
// the second surface, filled buttons with the card's corners, text buttons in the accent, list
// tiles' icons in the scheme's variant text colour, the region divider in the border colour and
// the browser list on the second surface. Pictures of the look, light, dark and in Arabic after a
// live switch, per brand whose corners differ.
TEST_F(SettingsSectionsTest, TheContentAndTheDialogsItOpensDrawTheSettingsLook)
{
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/settings");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The section as it stands, not under the cross-fade from the one before.
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    // Quiet hours and the region bypass are turned on before any screen is made, because the limit
    // button, the start hour and the country's row exist only while their switches are on. The
    // second call flips its value, so it counts on the bypass being off at the start.
    awaitTask(notifier->updateQuietHoursEnabled(true));
    awaitTask(notifier->toggleGeoBypass());
    // The browsing-data card, for its text buttons in the pictures.
    extensions().browsingData = std::make_shared<SettingsBrowsingData>(SettingsBrowsingData{[] {}, [] {}, [] {}});
    const struct {
        const char* name;
        Brand brand;
        Brightness brightness;
        const char* language;
    } looks[] = {{"corvanta-light", Brand::corvanta, Brightness::light, "en"},
                 {"corvanta-dark", Brand::corvanta, Brightness::dark, "en"},
                 {"pelkin-light", Brand::pelkin, Brightness::light, "en"},
                 {"pelkin-dark", Brand::pelkin, Brightness::dark, "en"},
                 {"tarvo-ar-light", Brand::tarvo, Brightness::light, "ar"}};
    // Adds up the three channel differences and allows 6, which is enough for rounding but not for
    // a neighbouring shade of the palette.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 6;
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        // The order matters: the brand first, then the theme built for it, then the language and
        // direction, and the screen last. The direction is set on the whole application so that
        // dialogs opened from the screen follow it too.
        setThemeBrandOverride(look.brand);
        AppTheme::install(*qApp, look.brightness == Brightness::light ? AppTheme::lightTheme() : AppTheme::darkTheme());
        const bool arabic = QLatin1String(look.language) == QLatin1String("ar");
        Localization::instance().load(QString::fromLatin1(look.language));
        QGuiApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        const AppThemeData t = AppTheme::installed();
        auto screen = makeScreen(look.brand, S::advanced);

        // List tiles: their icon drawn in the scheme's variant text colour.
        auto* rotation = screen->findChild<SettingsRow*>(QStringLiteral("proxy_rotation_setting"));
        ASSERT_TRUE(rotation);
        auto* icon = rotation->findChild<QLabel*>(QStringLiteral("settings_row_icon"));
        ASSERT_TRUE(icon);
        const QImage glyph = icon->pixmap().toImage();
        int inked = 0;
        // Only fully opaque pixels are compared, since smoothed edges carry rounded colours. The
        // count checked after the loops makes sure that there was something to compare, as an
        // empty icon would pass without it.
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x)
                if (glyph.pixelColor(x, y).alpha() == 255) {
                    ++inked;
                    EXPECT_TRUE(near(glyph.pixelColor(x, y), QColor::fromRgba(t.scheme.onSurfaceVariant)))
                        << glyph.pixelColor(x, y).name().toStdString();
                }
        EXPECT_GT(inked, 10);

        // The region card: a divider in the border colour between the switch and the country.
        if (BrandConfig::forBrand(look.brand).offersGeoBypass()) {
            auto* divider = screen->findChild<QFrame*>(QStringLiteral("geo_bypass_divider"));
            ASSERT_TRUE(divider);
            EXPECT_EQ(divider->height(), 1);
            // Grabbed from the screen and not from the divider, so the line is seen as it is drawn
            // with its parents' look. The height of 1 is checked before, and so the one row read
            // here is the line itself.
            const QImage line = screen->grab(QRect(divider->mapTo(screen.get(), QPoint()), divider->size())).toImage();
            EXPECT_TRUE(near(line.pixelColor(divider->width() / 2, 0), QColor::fromRgba(t.roles.border)))
                << line.pixelColor(divider->width() / 2, 0).name().toStdString();
        }

        // A check box and a radio button in the content: the box's side in the border colour, the
        // unselected radio in the scheme's variant text colour.
        {
            // The two buttons are made below the section view for this check alone, so that they
            // take the look the content gives to its children. They are deleted at the end of the
            // block and do not appear in the pictures.
            auto* holder = new QWidget(screen->sectionView());
            auto* boxes = new QHBoxLayout(holder);
            auto* check = new QCheckBox(QStringLiteral("Check"), holder);
            auto* radio = new QRadioButton(QStringLiteral("Radio"), holder);
            boxes->addWidget(check);
            boxes->addWidget(radio);
            holder->adjustSize();
            holder->show();
            QCoreApplication::processEvents();
            const auto ringPixels = [&](QWidget* button, QRgb colour) {
                // The indicator stands at the start of the reading direction.
                const int start = button->isRightToLeft() ? button->width() - 24 : 0;
                // Cuts a strip 24 wide, the place of the indicator, out of the screen's picture.
                // Leaving out the label keeps its letters from being counted as ring pixels.
                const QImage shot = screen->grab(QRect(button->mapTo(screen.get(), QPoint(start, 0)), QSize(24, button->height()))).toImage();
                int n = 0;
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x) {
                        const QColor c = shot.pixelColor(x, y), want = QColor::fromRgba(colour);
                        n += std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) <= 12;
                    }
                return n;
            };
            EXPECT_GT(ringPixels(check, AppColors::border(look.brightness)), 6);
            EXPECT_GT(ringPixels(radio, t.scheme.onSurfaceVariant), 2);
            // The ring may match the secondary text colour only where that colour is the same as
            // the scheme's variant colour. Where they differ, at most two stray pixels are
            // allowed, so a ring in the wrong colour is caught.
            EXPECT_EQ(ringPixels(radio, t.roles.textSecondary) > 2, t.roles.textSecondary == t.scheme.onSurfaceVariant);
            delete holder;
        }

        // The browser list opens on the second surface.
        auto* picker = screen->findChild<QComboBox*>(QStringLiteral("cookie_browser_picker"));
        ASSERT_TRUE(picker);
        // A second entry, not the current one, shows the list's own fill under it.
        picker->addItem(QStringLiteral("Firefox"));
        picker->showPopup();
        QCoreApplication::processEvents();
        // Two rows up from the bottom lies in the entry added last, which is not the current one
        // and so has no selection colour. The middle of the width keeps clear of its text.
        const QImage list = picker->view()->viewport()->grab().toImage();
        EXPECT_TRUE(near(list.pixelColor(list.width() / 2, list.height() - 2), QColor::fromRgba(AppColors::surface2(look.brightness))))
            << list.pixelColor(list.width() / 2, list.height() - 2).name().toStdString();
        picker->hidePopup();

        // The quiet-hours limit dialog, opened from its row.
        auto* limit = screen->findChild<QPushButton*>(QStringLiteral("quiet_hours_bandwidth"));
        ASSERT_TRUE(limit);
        limit->click();
        QuietHoursBandwidthDialog* dialog = nullptr;
        // The lookup is assigned inside the condition, so the pointer is filled in once the dialog
        // exists and is also checked for being visible before it is used.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = screen->findChild<QuietHoursBandwidthDialog*>()) && dialog->isVisible(); }, 2000));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("quiet_hours_bandwidth_field"));
        ASSERT_TRUE(field);
        const QImage fieldShot = field->grab().toImage();
        EXPECT_TRUE(near(fieldShot.pixelColor(field->width() / 2, 3), QColor::fromRgba(AppColors::surface2(look.brightness))))
            << fieldShot.pixelColor(field->width() / 2, 3).name().toStdString();
        auto* save = dialog->findChild<QPushButton*>(QStringLiteral("quiet_hours_bandwidth_save"));
        ASSERT_TRUE(save);
        // Near the corner of the button: inside a corner of the card's radius, outside a pill's.
        // Taken from the dialog: a button's own picture is filled with its colour to the corners.
        const QImage saveShot = dialog->grab(QRect(save->mapTo(dialog, QPoint()), save->size())).toImage();
        // The point lies 2 from the left and 8 from the top. With a corner radius of 12 its
        // distance from the corner's centre is the root of 10² + 4² = 116, below 12, so it is
        // filled. With 20 it is the root of 18² + 12² = 468, above 20, so it is outside.
        const bool insideCorner = near(saveShot.pixelColor(2, 8), QColor::fromRgba(t.roles.actionBg));
        EXPECT_EQ(insideCorner, t.cardRadius < 14) << t.cardRadius;
        EXPECT_TRUE(dialog->grab().save(QStringLiteral("%1/look-%2-limit-dialog.png").arg(folder, QLatin1String(look.name))));
        // Closed before the next dialog is opened, so the two do not lie over each other in the
        // pictures. The same is done with the time picker before the content is scrolled.
        dialog->reject();
        QCoreApplication::processEvents();
        // The time picker it opens keeps its own fields.
        screen->findChild<QPushButton*>(QStringLiteral("quiet_hours_start"))->click();
        TimePickerDialog* times = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (times = screen->findChild<TimePickerDialog*>()) && times->isVisible(); }, 2000));
        EXPECT_TRUE(times->grab().save(QStringLiteral("%1/look-%2-time-picker.png").arg(folder, QLatin1String(look.name))));
        times->reject();
        QCoreApplication::processEvents();
        // Half of the scroll range brings the middle of the long section into the picture,
        // whatever its length is for the brand and language.
        screen->content()->verticalScrollBar()->setValue(screen->content()->verticalScrollBar()->maximum() / 2);
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen->grab().save(QStringLiteral("%1/look-%2-advanced.png").arg(folder, QLatin1String(look.name))));
        screen->selectSection(S::browser);
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen->grab().save(QStringLiteral("%1/look-%2-browser.png").arg(folder, QLatin1String(look.name))));
    }
    // Everything changed for the pictures holds for the whole process: direction, language,
    // animations, brand and theme. The brand override is lifted before the light theme is built,
    // so the theme left installed is not the last look's.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
    setThemeBrandOverride(std::nullopt);
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

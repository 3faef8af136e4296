/*
 * Builds the menus of download rows and tiles through DownloadListActions, writes them as short
 * text and compares that with the entries each status should offer. Chosen entries run against
 * scripted queue parts and services that add a line to one shared list of calls, so a test checks
 * both what was asked and in which order. Messages to the user are read back from the snack bar on
 * the host widget. Other tests show real menus and lists to check colours, sizes, corners and
 * mouse handling. Theme, language, brand, layout direction and the desktop opener belong to the
 * whole process, so code that changes them puts them back.
 */
#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/process/process_helper.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_snack_bar.h"
#include "features/home/presentation/home/home_execution_downloads_view.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/download_row_painter.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "support/await.h"
#include "support/test_paths.h"
#include "support/scripted_download_queue.h"
#include "support/temp_environment.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWindow>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QImage>
#include <QPainter>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Expected messages are looked up by key in the loaded language, so a reworded translation does
// not break a test.
QString tr(const QString& key, const TrNamedArgs& named = {}) { return Localization::instance().tr(key, {}, named); }

// Joins the text of every label on the card with "|". No card gives an empty string, which is how
// a test proves that nothing was said; a match with one message also shows that the card holds no
// second label.
QString snackText(QWidget* host)
{
    QWidget* card = AppSnackBar::currentCard(host);
    QStringList texts;
    if (card)
        for (QLabel* label : card->findChildren<QLabel*>())
            texts << label->text();
    return texts.join('|');
}

// A menu written as text: entries by the name their object name ends with, "|" for a divider,
// a submenu as "name[children]".
QString outline(const QMenu* menu)
{
    QStringList parts;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            parts << QStringLiteral("|");
            continue;
        }
        // The last part after "_" names the entry: "download_context_action_4_playNext" gives
        // "playNext". The priority submenu ends with the download's id, so it is named by its
        // prefix instead. Playlist entries end with the id too and stay that way:
        // "download_playlist_remove_4" reads as "4".
        const QString name = action->objectName().startsWith(QLatin1String("download_context_priority_"))
                                 ? QStringLiteral("priority")
                                 : action->objectName().section(QLatin1Char('_'), -1);
        // Submenus are written by the same function, so an entry is named alike at any depth.
        if (action->menu())
            parts << name + QLatin1Char('[') + outline(action->menu()) + QLatin1Char(']');
        else
            parts << name;
    }
    return parts.join(QLatin1Char(' '));
}

// The search goes down through child objects, so an entry inside a submenu is found without
// opening it. Returns null when the menu does not offer the entry; callers that can meet this
// assert on it first.
QAction* find(QMenu* menu, const QString& objectName)
{
    for (QAction* action : menu->findChildren<QAction*>())
        if (action->objectName() == objectName)
            return action;
    return nullptr;
}

// The queue and the other screens' services, recording what the menus asked of them.
class DownloadItemMenuTest : public TempEnvTest {
protected:
    // queue() runs before the constructor's body and already writes into `parts`, which is why
    // `parts` is declared ahead of `actions`.
    DownloadItemMenuTest() : actions(queue(), &host)
    {
        QDir().mkpath(env.path("save"));
        // Stands in for the desktop, so that opening or revealing a file is recorded and starts no
        // real program.
        ProcessHelper::setDesktopOpener(DesktopOpener{
            [this](const QString& path) {
                calls << QStringLiteral("open ") + path;
                return true;
            },
            [this](QString path, std::chrono::milliseconds) -> QCoro::Task<std::optional<QString>> {
                calls << QStringLiteral("reveal ") + path;
                co_return std::nullopt;
            }});
        actions.setMenuServices(allServices());
    }
    // The opener is shared by the process and its callbacks hold `this`, so it has to go before
    // the fixture does.
    ~DownloadItemMenuTest() override { ProcessHelper::setDesktopOpener(std::nullopt); }

    // Fills the scripted parts and returns a queue that points at them. A second call, as for the
    // execution dialog, yields another queue over the same parts, and its calls land in the same
    // list.
    DownloadListQueue queue()
    {
        ScriptedDownloadQueue::Script& on = parts->on;
        on.stopAndSaveDownload = [this](qint64 id) -> QCoro::Task<bool> {
            calls << QStringLiteral("stopAndSave %1").arg(id);
            co_return true;
        };
        on.setPriority = [this](qint64 id, DownloadPriority p) -> QCoro::Task<bool> {
            calls << QStringLiteral("priority %1 %2").arg(id).arg(toDbValue(p));
            // Read when the call comes, so a test can make storing fail after the actions were
            // built.
            co_return priorityStored;
        };
        on.saveUserNote = [this](qint64 id, QString note) -> QCoro::Task<Result<void>> {
            // The quotes make an empty note or one made of blanks visible in the recorded line.
            calls << QStringLiteral("note %1 '%2'").arg(id).arg(note);
            co_return Result<void>::success();
        };
        on.scheduleFor = [this](qint64 id, QDateTime when, RecurrenceRule) -> QCoro::Task<> {
            calls << QStringLiteral("schedule %1 %2").arg(id).arg(when.toString(Qt::ISODate));
            co_return;
        };
        on.revalidateFile = [this](qint64 id, QString, QString) { calls << QStringLiteral("revalidate %1").arg(id); };
        // Only control, schedules and files are given; the actions tested here run without the
        // queue's snapshot.
        DownloadListQueue q;
        q.control = parts;
        q.schedules = parts;
        q.files = parts;
        return q;
    }

    // A fresh set on each call, so a test can change its copy and hand it back. The transfer
    // service and the browser recovery are left out; the tests about them add their own.
    DownloadItemMenuServices allServices()
    {
        DownloadItemMenuServices s;
        s.askNote = [this](QWidget*, QString draft) -> QCoro::Task<std::optional<QString>> {
            calls << QStringLiteral("askNote '%1'").arg(draft);
            // An empty optional stands for an editor that was dismissed, which differs from an
            // empty text.
            co_return noteAnswer;
        };
        // The time is fixed and in UTC, so its recorded text does not depend on the machine's
        // clock or zone.
        s.askSchedule = [](QWidget*) -> QCoro::Task<std::optional<std::pair<QDateTime, RecurrenceRule>>> {
            co_return std::make_pair(QDateTime(QDate(2030, 1, 2), QTime(3, 4), Qt::UTC), RecurrenceRule{});
        };
        s.addToPlaylist = [this](QWidget*, QList<qint64> ids) -> QCoro::Task<std::optional<std::pair<qint64, QString>>> {
            // value(0) gives 0 for an empty list, so a call without ids would be recorded as
            // "addToPlaylist 0" instead of crashing.
            calls << QStringLiteral("addToPlaylist %1").arg(ids.value(0));
            // The returned name is what the success message shows afterwards.
            co_return std::make_pair(qint64(1), QStringLiteral("Road trip"));
        };
        s.playNext = [this](DownloadEntity d) { calls << QStringLiteral("playNext %1").arg(d.id); };
        s.addToQueue = [this](DownloadEntity d) { calls << QStringLiteral("addToQueue %1").arg(d.id); };
        s.convert = [this](QString path) { calls << QStringLiteral("convert ") + path; };
        // Sounds offer two tools here, pictures none.
        s.studioTools = [](QString fileName) {
            QList<DownloadStudioTool> tools;
            // Decided by the file name alone: a download that is still running but is named .mp4
            // would get the tools here, so its status has to be checked by the actions.
            if (fileName.endsWith(QLatin1String(".mp3")) || fileName.endsWith(QLatin1String(".mp4")))
                tools << DownloadStudioTool{QStringLiteral("trim"), QStringLiteral("Trim"), QStringLiteral("content_cut")}
                      << DownloadStudioTool{QStringLiteral("tovideo"), QStringLiteral("Audio to video"), QStringLiteral("movie_filter")};
            return tools;
        };
        // Both values go in with one arg() call, so a "%1" inside the path would not be replaced
        // by mistake. The tool comes first in the line, the path last.
        s.launchStudioTool = [this](QString path, QString tool) { calls << QStringLiteral("studio %1 %2").arg(tool, path); };
        s.reportError = [this](DownloadEntity d) { calls << QStringLiteral("report %1").arg(d.id); };
        s.openInBrowser = [this](QString url) { calls << QStringLiteral("browser ") + url; };
        return s;
    }

    // By default no file is written. The menus take the missing state as an argument, so tests of
    // their entries need none; tests that run an entry on the file pass withFile.
    DownloadEntity make(qint64 id, DownloadStatus status, const QString& filename = QStringLiteral("clip.mp4"), bool withFile = false)
    {
        DownloadEntity d;
        d.id = id;
        d.status = status;
        d.filename = filename;
        d.savePath = env.path("save");
        d.url = QStringLiteral("https://videos.test/%1").arg(id);
        if (withFile) {
            QFile file(QDir(d.savePath).filePath(filename));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        return d;
    }

    // The host is the menu's parent, but the pointer here deletes the menu first, so menus do not
    // pile up on the host during a test.
    QString menuOf(const DownloadEntity& d, bool missing, DownloadMenuShape shape, const DownloadPlaylistRowCallbacks& playlist = {})
    {
        std::unique_ptr<QMenu> menu(actions.buildMenu(d, missing, shape, playlist, &host));
        return outline(menu.get());
    }

    // Builds a new menu for each choice, as a user opening it would, and triggers the entry by its
    // full object name. A missing entry fails with the menu's outline in the message and returns
    // from this helper only; the calling test goes on.
    void choose(const DownloadEntity& d, bool missing, DownloadMenuShape shape, const QString& objectName)
    {
        std::unique_ptr<QMenu> menu(actions.buildMenu(d, missing, shape, {}, &host));
        QAction* action = find(menu.get(), objectName);
        ASSERT_TRUE(action) << objectName.toStdString() << " in " << outline(menu.get()).toStdString();
        action->trigger();
        // Triggering may start a task that ends later, so the event loop runs for about 100 ms (20
        // times 5 ms) while the menu is still alive.
        for (int i = 0; i < 20; ++i)
            QTest::qWait(5);
    }

    QWidget host;
    // One list for the queue's parts, the services and the desktop, so the order between them can
    // be checked too.
    QStringList calls;
    std::optional<QString> noteAnswer = QStringLiteral("watch later");
    bool priorityStored = true;
    std::shared_ptr<ScriptedDownloadQueue> parts = std::make_shared<ScriptedDownloadQueue>();
    // Must stay the last member: it is built from `parts` and takes the host's address, and it is
    // destroyed before both.
    DownloadListActions actions;
};

TEST_F(DownloadItemMenuTest, RowMenusGroupTheirEntriesByStatus)
{
    using S = DownloadStatus;
    struct Case {
        DownloadEntity download;
        // Handed to buildMenu as it is; no file is looked up to choose the entries.
        bool missing;
        QString menu;
    };
    DownloadEntity pending = make(1, S::pending);
    DownloadEntity picture = make(6, S::completed, QStringLiteral("photo.jpg"));
    // A group left with one entry is shown as that entry. A completed download has
    // "organize[editNote addToPlaylist]", while a failed one offers no playlist entry and shows
    // plain "editNote".
    const std::vector<Case> cases = {
        {pending, false,
         "startNow scheduleFor | cancel source[copyUrl openInBrowser] editNote | priority[low normal high]"},
        {make(2, S::downloading), false, "pause | cancel source[copyUrl openInBrowser] editNote"},
        {make(3, S::paused), false, "resume | cancel source[copyUrl openInBrowser] editNote"},
        {make(4, S::completed), false,
         "openFile file[showInFolder convert] playback[playNext addToQueue] source[copyUrl openInBrowser copyFilePath] "
         "organize[editNote addToPlaylist] | delete"},
        // A picture has nothing to convert: its file group holds one entry, shown as itself.
        {picture, false,
         "openFile showInFolder playback[playNext addToQueue] source[copyUrl openInBrowser copyFilePath] "
         "organize[editNote addToPlaylist] | delete"},
        {make(5, S::completed), true, "redownload source[copyUrl openInBrowser] organize[editNote addToPlaylist] | delete"},
        {make(7, S::failed), false, "retry reportError source[copyUrl openInBrowser] editNote | delete"},
        {make(8, S::cancelled), false, "retry source[copyUrl openInBrowser] editNote | delete"},
        {make(9, S::waitingForNetwork), false, "retry reportError | cancel source[copyUrl openInBrowser] editNote | delete"},
    };
    // The status label in the message tells which case failed, as the loop's line number is the
    // same for all of them.
    for (const Case& c : cases)
        EXPECT_EQ(menuOf(c.download, c.missing, DownloadMenuShape::grouped), c.menu) << displayLabelKey(c.download.status).toStdString();

    // The stored priority carries the radio mark.
    pending.priority = 1;
    // Stored priority 1 is "high". The entry is looked up inside the priority submenu, and
    // "normal" must lose the mark, as the choices exclude each other.
    std::unique_ptr<QMenu> menu(actions.buildMenu(pending, false, DownloadMenuShape::grouped, {}, &host));
    EXPECT_TRUE(find(menu.get(), "download_priority_1_high")->isChecked());
    EXPECT_FALSE(find(menu.get(), "download_priority_1_normal")->isChecked());
}

TEST_F(DownloadItemMenuTest, TileMenusAreFlatWithDividersBeforeTheLinksAndDelete)
{
    using S = DownloadStatus;
    struct Case {
        DownloadEntity download;
        bool missing;
        QString menu;
    };
    DownloadEntity oneShot = make(5, S::completed);
    // A completed download whose file is missing offers "redownload" in the row menu test. One
    // made with nativePostOnce does not, so with the file entries gone too the links come first.
    oneShot.downloadMethod = download_method::nativePostOnce;
    // The flat shape has the same entries without groups, except that it leaves out the priority
    // choice a waiting row has.
    const std::vector<Case> cases = {
        {make(1, S::queued), false, "startNow scheduleFor cancel | copyUrl openInBrowser editNote"},
        {make(4, S::completed), false,
         "openFile showInFolder playNext addToQueue convert | copyUrl openInBrowser copyFilePath editNote addToPlaylist | delete"},
        // Nothing before the links: no divider opens the menu.
        {oneShot, true, "copyUrl openInBrowser editNote addToPlaylist | delete"},
        {make(7, S::failed), false, "retry reportError | copyUrl openInBrowser editNote | delete"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menuOf(c.download, c.missing, DownloadMenuShape::flat), c.menu) << c.download.id;
}

TEST_F(DownloadItemMenuTest, EntriesWhoseServiceIsMissingStayOut)
{
    // An empty set of services. Copying links and opening the browser still work without one, so
    // they stay, while entries that need a service disappear, and a group left empty goes with
    // them.
    actions.setMenuServices({});
    // No player, studio, playlists dialog or note editor here: the row offers what works.
    EXPECT_EQ(menuOf(make(4, DownloadStatus::completed), false, DownloadMenuShape::grouped),
              "openFile showInFolder source[copyUrl openInBrowser copyFilePath] | delete");
    // Reporting an error needs its service, so a failed download keeps just "retry" before the
    // links.
    EXPECT_EQ(menuOf(make(7, DownloadStatus::failed), false, DownloadMenuShape::flat), "retry | copyUrl openInBrowser | delete");
    EXPECT_FALSE(menuOf(make(4, DownloadStatus::completed), false, DownloadMenuShape::flat).contains("sendToDevice"))
        << "no transfer service, no entry";
}

TEST_F(DownloadItemMenuTest, WithATransferServiceAFinishedFileCanBeSentFromBothMenus)
{
    DownloadItemMenuServices services = allServices();
    // Set by the service below, to show that the widget given to buildMenu is handed on as the
    // context for its dialog.
    QWidget* sentOver = nullptr;
    services.sendToDevice = [this, &sentOver](QWidget* context, QList<qint64> ids) -> QCoro::Task<> {
        sentOver = context;
        QStringList shown;
        for (qint64 id : ids)
            shown << QString::number(id);
        calls << QStringLiteral("send ") + shown.join(QLatin1Char(','));
        co_return;
    };
    // The services are replaced before the menus are built, since the entries depend on what is
    // set at that moment.
    actions.setMenuServices(services);
    const DownloadEntity done = make(4, DownloadStatus::completed);
    // In the grouped shape the entry sits in the file group, between the folder and convert; in
    // the flat one it follows showInFolder.
    EXPECT_EQ(menuOf(done, false, DownloadMenuShape::grouped),
              "openFile file[showInFolder sendToDevice convert] playback[playNext addToQueue] "
              "source[copyUrl openInBrowser copyFilePath] organize[editNote addToPlaylist] | delete");
    EXPECT_EQ(menuOf(done, false, DownloadMenuShape::flat),
              "openFile showInFolder sendToDevice playNext addToQueue convert | copyUrl openInBrowser copyFilePath editNote "
              "addToPlaylist | delete");
    // Nothing to send without the file, nor before it is finished.
    EXPECT_FALSE(menuOf(done, true, DownloadMenuShape::flat).contains("sendToDevice"));
    EXPECT_FALSE(menuOf(make(2, DownloadStatus::downloading), false, DownloadMenuShape::flat).contains("sendToDevice"));
    // The service takes a list of ids; from one row it gets a list of one, hence "send 4".
    choose(done, false, DownloadMenuShape::flat, "download_context_action_4_sendToDevice");
    EXPECT_EQ(calls, QStringList{"send 4"});
    EXPECT_EQ(sentOver, &host);
}

TEST_F(DownloadItemMenuTest, PlaylistEntriesFollowWhenTheirCallbacksAreGiven)
{
    const DownloadEntity d = make(4, DownloadStatus::cancelled);
    // Each callback brings its own entry: with `remove` alone there is one, and no submenu is made
    // for it.
    DownloadPlaylistRowCallbacks removeOnly;
    removeOnly.remove = [this](DownloadEntity e) { calls << QStringLiteral("remove %1").arg(e.id); };
    EXPECT_TRUE(menuOf(d, false, DownloadMenuShape::grouped, removeOnly).endsWith("delete | 4"))
        << "one playlist entry stands alone after a divider";
    // With all three set, the grouped menu puts them in a submenu and the flat one lists them in a
    // row. All of their names end with the id, so they read as "4".
    DownloadPlaylistRowCallbacks all = removeOnly;
    all.moveUp = [](DownloadEntity) {};
    all.moveDown = [](DownloadEntity) {};
    EXPECT_TRUE(menuOf(d, false, DownloadMenuShape::grouped, all).endsWith("| 4[4 4 4]"));
    EXPECT_TRUE(menuOf(d, false, DownloadMenuShape::flat, all).endsWith("delete | 4 4 4"));

    std::unique_ptr<QMenu> menu(actions.buildMenu(d, false, DownloadMenuShape::flat, removeOnly, &host));
    // The callback gets the download the menu was built for, which is why the recorded id is 4.
    find(menu.get(), "download_playlist_remove_4")->trigger();
    EXPECT_EQ(calls, QStringList{"remove 4"});
}

// Deleting, cancelling and taking a row out of its playlist read in the theme's error colour (the
// label as well as the icon), in either theme; no other entry is tinted.
// A row's menu takes away in the theme's error colour, a tile's flat menu in its own fixed red.
TEST_F(DownloadItemMenuTest, DestructiveEntriesReadInTheRowsErrorColourAndTheTilesRed)
{
    DownloadPlaylistRowCallbacks removeOnly;
    removeOnly.remove = [](DownloadEntity) {};
    for (const auto& [dark, shape] : {std::pair{false, DownloadMenuShape::grouped}, std::pair{true, DownloadMenuShape::grouped},
                                      std::pair{false, DownloadMenuShape::flat}, std::pair{true, DownloadMenuShape::flat}}) {
        SCOPED_TRACE(std::string(dark ? "dark" : "light") + (shape == DownloadMenuShape::flat ? " tile" : " row"));
        // Installed before the menu is built, so the entry's tint and the expected colour belong
        // to the same theme.
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        // The tile's red is one fixed opaque colour in both themes; the row's red comes from the
        // scheme of the theme in use.
        const QColor error = shape == DownloadMenuShape::flat
                                 ? QColor::fromRgba(0xFFDC2626)
                                 : QColor::fromRgba(AppColors::colorScheme(dark ? Brightness::dark : Brightness::light, false).error);
        // One case for deleting and removing, one for cancelling, since no single status here has
        // all three. Each also names an ordinary entry that must carry no tint.
        const struct {
            DownloadEntity download;
            QStringList tinted;
            QString plain;
        } cases[] = {
            {make(4, DownloadStatus::cancelled), {"download_context_action_4_delete", "download_playlist_remove_4"},
             "download_context_action_4_retry"},
            {make(1, DownloadStatus::queued), {"download_context_action_1_cancel"}, "download_context_action_1_startNow"},
        };
        for (const auto& c : cases) {
            std::unique_ptr<QMenu> menu(actions.buildMenu(c.download, false, shape, removeOnly, &host));
            for (const QString& name : c.tinted) {
                QAction* entry = find(menu.get(), name);
                ASSERT_TRUE(entry) << name.toStdString();
                // The tint travels as a dynamic property of the action, which is where the test
                // can read it without drawing the menu.
                EXPECT_EQ(entry->property("menuEntryTint").value<QColor>(), error) << name.toStdString();
            }
            QAction* plain = find(menu.get(), c.plain);
            ASSERT_TRUE(plain) << c.plain.toStdString();
            // An unset property reads as an invalid value, so this tells "no tint" from a tint
            // that happens to be black.
            EXPECT_FALSE(plain->property("menuEntryTint").isValid()) << c.plain.toStdString();
        }
    }
    // The theme belongs to the application and would otherwise stay dark for the tests that
    // follow.
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

// The row menu, its submenus and the tile's flat menu stand on the home card with the brand's
// corners: items 42 high inside 250 to 310, the card colour under the top edge, the window cut to
// the rounded card.
// PNGs under the build folder (screenshots/download_list), light, dark and Arabic.
TEST_F(DownloadItemMenuTest, TheRowAndTileMenusStandOnTheCardWithTheBrandsCorners)
{
    const QString folder = buildDir() + QStringLiteral("/screenshots/download_list");
    QDir().mkpath(folder);
    // Arabic stands for a language read from right to left, which moves the icon and the label to
    // the other side.
    for (const auto& [look, dark, language] : {std::tuple{"light", false, "en"}, std::tuple{"dark", true, "en"}, std::tuple{"arabic", false, "ar"}}) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        // The direction is set for the whole application before the menu exists, so the menu is
        // laid out with it from the start.
        QGuiApplication::setLayoutDirection(Localization::layoutDirection(QString::fromLatin1(language)));
        for (const auto& [brand, shape] : {std::pair{Brand::tarvo, DownloadMenuShape::grouped}, std::pair{Brand::corvanta, DownloadMenuShape::grouped},
                                           std::pair{Brand::tarvo, DownloadMenuShape::flat}, std::pair{Brand::corvanta, DownloadMenuShape::flat}}) {
            const bool grouped = shape == DownloadMenuShape::grouped;
            SCOPED_TRACE(std::string(look) + (brand == Brand::tarvo ? " tarvo" : " corvanta") + (grouped ? " row" : " tile"));
            // The override has to be in place before buildMenu, as the corners checked below
            // differ between the brands.
            BrandConfig::setCurrentOverride(brand);
            std::unique_ptr<QMenu> menu(actions.buildMenu(make(4, DownloadStatus::completed), false, shape, {}, &host));
            menu->popup(QPoint(40, 40));
            // Size, mask and picture are read only once the menu is really on the screen.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
            EXPECT_GE(menu->width(), 250);
            EXPECT_LE(menu->width(), 310);
            // The open menu and its direct submenus. The submenus are not shown, so they are
            // prepared by hand in the loop below.
            QList<QMenu*> menus{menu.get()};
            for (QAction* action : menu->actions())
                if (action->menu())
                    menus << action->menu();
            // The tile's menu is flat: one card, no submenus.
            if (grouped) {
                // Without this check a menu that lost its submenus would pass the loop having
                // tested just itself.
                ASSERT_GT(menus.size(), 1);
            } else {
                ASSERT_EQ(menus.size(), 1);
            }
            for (QMenu* shown : menus) {
                // A hidden menu has not been styled yet; its minimum width is right only after
                // this.
                shown->ensurePolished();
                EXPECT_GE(shown->minimumWidth(), 250) << shown->objectName().toStdString();
                for (QAction* action : shown->actions())
                    if (!action->isSeparator()) {
                        // A submenu needs a size before its entries have places. The open menu
                        // already has one and is left as it is.
                        if (shown != menu.get())
                            shown->adjustSize();
                        EXPECT_EQ(shown->actionGeometry(action).height(), 42) << action->objectName().toStdString();
                    }
            }
            // Places in the menu are used as places in this picture further down, which holds when
            // one logical pixel is one device pixel.
            const QImage picture = menu->grab().toImage();
            const QColor card = dark ? QColor::fromRgba(AppColors::homeDarkCardBg()) : QColor(Qt::white);
            // Two pixels below the top edge in the middle, well away from the corners: the card
            // colour has to reach up to there.
            EXPECT_EQ(picture.pixelColor(picture.width() / 2, 2).rgb(), card.rgb());
            // The window is cut to the card: both leave the very corner out, a 12 corner the
            // pixels beside it too.
            EXPECT_FALSE(menu->mask().contains(QPoint(0, 0)));
            // With a corner of 12 the centre of the arc is at (12, 12), and (2, 2) is about 14.1
            // away from it, so it is cut off. The other brand's corner is small enough to keep
            // that pixel.
            EXPECT_EQ(menu->mask().contains(QPoint(2, 2)), brand == Brand::tarvo);
            EXPECT_TRUE(menu->mask().contains(QPoint(menu->width() / 2, menu->height() / 2)));
            // The destructive label stands at the reading start, beside its icon, as every other label.
            {
                const QRect row = menu->actionGeometry(find(menu.get(), QStringLiteral("download_context_action_4_delete")));
                const QColor error = grouped ? QColor::fromRgba(AppColors::colorScheme(dark ? Brightness::dark : Brightness::light, false).error)
                                             : QColor::fromRgba(0xFFDC2626);
                // The leftmost and rightmost columns of the entry that hold a pixel in the error
                // colour; -1 means none was found.
                int first = -1, last = -1;
                for (int x = row.left(); x <= row.right(); ++x)
                    for (int y = row.top(); y <= row.bottom(); ++y) {
                        const QColor c = picture.pixelColor(x, y);
                        // Adds up the differences of the three channels, so that smoothed edges
                        // near the colour count as well. Against the tile's red (220, 38, 38) a
                        // pixel of (230, 60, 60) differs by 54 and counts, while white differs by
                        // 469 and does not.
                        if (std::abs(c.red() - error.red()) + std::abs(c.green() - error.green()) + std::abs(c.blue() - error.blue()) < 60) {
                            first = first < 0 ? x : first;
                            last = x;
                            // One pixel is enough for a column; the scan goes on with the next x.
                            break;
                        }
                    }
                // No coloured column at all would make the comparison of sides below meaningless.
                ASSERT_GE(first, 0);
                // Read from the right, even the leftmost coloured column lies beyond the middle;
                // read from the left, even the rightmost one lies before it. That covers the icon
                // and the label together.
                if (QGuiApplication::layoutDirection() == Qt::RightToLeft) {
                    EXPECT_GT(first, row.center().x()) << "the label is drawn on the right, with its icon";
                } else {
                    EXPECT_LT(last, row.center().x());
                }
            }
            // Shown as the desktop shows it: the window's cut over a mid grey backdrop.
            QImage shownOnDesktop(picture.size(), QImage::Format_RGB32);
            shownOnDesktop.fill(QColor(128, 128, 128));
            {
                // The block ends the painter before the picture is saved; an image should not be
                // written while a painter is still active on it.
                QPainter painter(&shownOnDesktop);
                painter.setClipRegion(menu->mask());
                painter.drawImage(0, 0, picture);
            }
            // Gives names such as "row-menu-light-tarvo.png", one picture for each look, brand and
            // shape.
            EXPECT_TRUE(shownOnDesktop.save(folder + QStringLiteral("/%1-menu-%2-%3.png")
                                                 .arg(grouped ? QStringLiteral("row") : QStringLiteral("tile"), QLatin1String(look),
                                                      brand == Brand::tarvo ? QStringLiteral("tarvo") : QStringLiteral("corvanta"))));
            menu->close();
        }
        // The priority submenu of a waiting download: the radio mark on its stored priority.
        BrandConfig::setCurrentOverride(Brand::corvanta);
        // Priority 1 puts the mark on "high", so the picture shows a choice other than the normal
        // one.
        DownloadEntity waiting = make(5, DownloadStatus::queued);
        waiting.priority = 1;
        std::unique_ptr<QMenu> menu(actions.buildMenu(waiting, false, DownloadMenuShape::grouped, {}, &host));
        // The submenu carries the download's id in its object name, here 5, and is opened by
        // itself instead of through its parent.
        QMenu* priority = menu->findChild<QMenu*>(QStringLiteral("download_context_priority_5"));
        ASSERT_TRUE(priority);
        priority->popup(QPoint(40, 40));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(priority));
        EXPECT_TRUE(priority->grab().save(folder + QStringLiteral("/row-menu-priority-%1.png").arg(QLatin1String(look))));
        priority->close();
    }
    // Brand, language, theme and direction outlive the test, so each goes back to what the others
    // work with.
    BrandConfig::setCurrentOverride(std::nullopt);
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(DownloadItemMenuTest, ListRowsOfferMovesOnlyWhereTheNextPlaceExists)
{
    DownloadsList list;
    // Three rows, so that there is a first, a middle and a last one.
    list.setDownloads({make(1, DownloadStatus::completed), make(2, DownloadStatus::completed), make(3, DownloadStatus::completed)});
    DownloadsList::Callbacks callbacks;
    callbacks.movePlaylistItemUp = [](DownloadEntity) {};
    callbacks.movePlaylistItemDown = [](DownloadEntity) {};
    list.setCallbacks(callbacks);
    struct Case {
        qint64 id;
        bool up, down;
    };
    // Row 1 has nothing above it and row 3 nothing below. Id 9 is not in the list, so it gets no
    // move at all although both callbacks are set.
    for (const Case& c : {Case{1, false, true}, Case{2, true, true}, Case{3, true, false}, Case{9, false, false}}) {
        // The download passed in is a new object with the same id, so its place in the list has to
        // be found by the id.
        const DownloadPlaylistRowCallbacks p = playlistCallbacksFor(list, make(c.id, DownloadStatus::completed));
        EXPECT_EQ(bool(p.moveUp), c.up) << c.id;
        EXPECT_EQ(bool(p.moveDown), c.down) << c.id;
        // The list was given no remove callback, so none may appear for the row.
        EXPECT_FALSE(p.remove);
    }
}

TEST_F(DownloadItemMenuTest, ChosenEntriesReachTheirServices)
{
    // The file is really there, because convert looks for it before it hands the path on.
    const DownloadEntity done = make(4, DownloadStatus::completed, QStringLiteral("clip.mp4"), true);
    choose(done, false, DownloadMenuShape::grouped, "download_context_action_4_playNext");
    EXPECT_EQ(snackText(&host), tr("playbackQueue.playNext")) << "the row says what it did";
    // The message has to be gone before the next choice, or the check for a quiet tile would find
    // this one.
    AppSnackBar::dismiss(&host);
    choose(done, false, DownloadMenuShape::flat, "download_context_action_4_addToQueue");
    EXPECT_EQ(snackText(&host), QString()) << "the tile changes the queue quietly";
    choose(done, false, DownloadMenuShape::flat, "download_context_action_4_convert");
    choose(done, false, DownloadMenuShape::flat, "download_context_action_4_openInBrowser");
    choose(done, false, DownloadMenuShape::flat, "download_context_action_4_addToPlaylist");
    // The count is the one download that was added; the name is the service's answer, not
    // something the row knew.
    EXPECT_EQ(snackText(&host), tr("playlist.addSuccess", {{"count", "1"}, {"name", "Road trip"}}));
    // The calls come in the order of the choices, and convert gets the full path made of the
    // folder and the file name.
    EXPECT_EQ(calls, (QStringList{"playNext 4", "addToQueue 4", "convert " + QDir(env.path("save")).filePath("clip.mp4"),
                                  "browser https://videos.test/4", "addToPlaylist 4"}));

    // A file that is gone is re-checked instead of converted.
    calls.clear();
    // The menu is told that the file is there while the disk has none. So convert is offered, and
    // the loss is noticed only when the entry is chosen.
    choose(make(5, DownloadStatus::completed, QStringLiteral("gone.mp4")), false, DownloadMenuShape::flat, "download_context_action_5_convert");
    EXPECT_EQ(calls, QStringList{"revalidate 5"});
    EXPECT_EQ(snackText(&host), tr("downloads.fileMissingError"));

    calls.clear();
    const DownloadEntity queued = make(6, DownloadStatus::queued);
    choose(queued, false, DownloadMenuShape::grouped, "download_context_action_6_scheduleFor");
    choose(queued, false, DownloadMenuShape::grouped, "download_priority_6_high");
    // The time arrives in UTC as the dialog gave it, and "high" is stored as 1.
    EXPECT_EQ(calls, (QStringList{"schedule 6 2030-01-02T03:04:00Z", "priority 6 1"}));
    // From here on the queue refuses to store a priority, and the row has to say so instead of
    // staying silent.
    priorityStored = false;
    choose(queued, false, DownloadMenuShape::grouped, "download_priority_6_low");
    EXPECT_EQ(snackText(&host), tr("home.preferenceSaveFailed"));

    DownloadEntity failed = make(7, DownloadStatus::failed);
    // A failed download with its error text set, as the report entry would meet it in use.
    failed.errorMessage = QStringLiteral("ERROR: something");
    calls.clear();
    choose(failed, false, DownloadMenuShape::grouped, "download_context_action_7_reportError");
    EXPECT_EQ(calls, QStringList{"report 7"});
}

TEST_F(DownloadItemMenuTest, TheNoteEditorStartsFromTheStoredNoteAndSaysWhatHappened)
{
    DownloadEntity d = make(4, DownloadStatus::completed);
    d.userNote = QStringLiteral("old");
    awaitTask(actions.showNoteEditor(d));
    // The editor opens with the stored note, and its answer is then saved under the same id.
    EXPECT_EQ(calls, (QStringList{"askNote 'old'", "note 4 'watch later'"}));
    EXPECT_EQ(snackText(&host), tr("notes.noteSaved"));

    calls.clear();
    // An answer of nothing but blanks counts as clearing the note, so the message differs from the
    // one for a saved note.
    noteAnswer = QStringLiteral("   ");
    awaitTask(actions.showNoteEditor(d));
    EXPECT_EQ(snackText(&host), tr("notes.noteCleared"));

    calls.clear();
    // An empty optional is a dismissed editor. The draft is still 'old', because the entity here
    // is the test's own and no save changes it.
    noteAnswer.reset();
    awaitTask(actions.showNoteEditor(d));
    EXPECT_EQ(calls, QStringList{"askNote 'old'"}) << "a dismissed editor stores nothing";
}

TEST_F(DownloadItemMenuTest, OpenInBrowserUsesTheBrowserOrTheYouTubeRecovery)
{
    DownloadEntity post = make(4, DownloadStatus::completed);
    post.downloadMethod = download_method::nativePostOnce;
    // No recovery service is set at this point, and the address is an ordinary page, so it goes to
    // the browser.
    awaitTask(actions.openInBrowser(post, false));
    EXPECT_EQ(calls, QStringList{"browser https://videos.test/4"});
    calls.clear();
    DownloadItemMenuServices services = allServices();
    services.youtubeBrowserRecovery = [this](DownloadEntity d) { calls << QStringLiteral("recover %1").arg(d.id); };
    actions.setMenuServices(services);
    DownloadEntity youtube = make(5, DownloadStatus::failed);
    // The address decides which way is taken; the other downloads here have plain test addresses.
    youtube.url = QStringLiteral("https://www.youtube.com/watch?v=abc");
    awaitTask(actions.openInBrowser(youtube, false));
    // The recovery takes the place of the browser: the list holds a single line, so the page was
    // not opened as well.
    EXPECT_EQ(calls, QStringList{"recover 5"});
    // The failed card's open-browser action recovers a YouTube download and opens any other page.
    calls.clear();
    // The same two ways reached from the card's main action: download 5 is recovered and download
    // 6, a plain page, opens in the browser.
    awaitTask(actions.runPrimaryAction(DownloadPrimaryAction::openBrowser, youtube));
    awaitTask(actions.runPrimaryAction(DownloadPrimaryAction::openBrowser, make(6, DownloadStatus::failed)));
    EXPECT_EQ(calls, (QStringList{"recover 5", "browser https://videos.test/6"}));
}

} // namespace

namespace {

TEST(DownloadItemMenuInTheList, ATileKeepsItsMenuInSelectionModeARowDoesNot)
{
    DownloadsList list;
    list.resize(1000, 500);
    DownloadEntity d;
    d.id = 1;
    d.filename = QStringLiteral("clip.mp4");
    d.status = DownloadStatus::completed;
    // A second download, so that the row being clicked is not the one that is selected.
    DownloadEntity e = d;
    e.id = 2;
    list.setDownloads({d, e});
    list.show();
    int menus = 0;
    QObject::connect(&list, &DownloadsList::rowContextMenuRequested, &list, [&] { ++menus; });
    // Selecting download 2 puts the list into selection mode; the clicks below land on download 1.
    list.model()->setSelectedIds({2});
    // The same click in both views with one counter: the row must add nothing and the tile one.
    for (const QString& mode : {QStringLiteral("list"), QStringLiteral("grid")}) {
        list.setViewMode(mode);
        // Lets the new view mode lay itself out, so that the item's rectangle is the one for this
        // mode.
        QCoreApplication::processEvents();
        const QRect rect = list.view()->visualRect(list.model()->index(0));
        QTest::mouseClick(list.view()->viewport(), Qt::RightButton, {}, rect.center());
    }
    EXPECT_EQ(menus, 1);
}

} // namespace

TEST_F(DownloadItemMenuTest, TheStudioButtonShowsForAFinishedFileTheStudioTakesAndOpensItWithTheChosenTool)
{
    const DownloadEntity song = make(7, DownloadStatus::completed, QStringLiteral("song.mp3"), true);
    const DownloadEntity picture = make(8, DownloadStatus::completed, QStringLiteral("photo.jpg"), true);
    // Its name ends with .mp4, for which the service does offer tools, so it is the unfinished
    // status that keeps the studio away.
    DownloadEntity running = make(9, DownloadStatus::downloading, QStringLiteral("live.mp4"));
    EXPECT_TRUE(actions.offersStudio(song));
    EXPECT_FALSE(actions.offersStudio(picture));
    EXPECT_FALSE(actions.offersStudio(running));

    // The row lays the button out before the folder button, only where it is offered.
    DownloadRowState state;
    // The painter does not work out the offer by itself; it is told through the state.
    state.studioAction = true;
    // Wide enough for the row to show all its buttons; the height is asked for with the same state
    // the layout gets.
    const QRectF rect(0, 0, 1200, DownloadRowPainter::rowHeight(state));
    const DownloadRowLayout shown = DownloadRowPainter::layout(rect, DownloadListItem{SingleItem{song}}, state);
    ASSERT_TRUE(shown.studio.isValid());
    // The button has to end before the folder button begins, so that a click in its middle hits it
    // alone.
    EXPECT_LT(shown.studio.right(), shown.openFolder.left());
    EXPECT_EQ(DownloadRowPainter::hitTest(shown, shown.studio.center()), DownloadRowPart::studio);
    // A missing file wins over the offer: studioAction is still true, yet no button is laid out.
    state.fileMissing = true;
    EXPECT_FALSE(DownloadRowPainter::layout(rect, DownloadListItem{SingleItem{song}}, state).studio.isValid());
    state = DownloadRowState{};
    EXPECT_FALSE(DownloadRowPainter::layout(rect, DownloadListItem{SingleItem{song}}, state).studio.isValid());

    std::unique_ptr<QMenu> menu(actions.buildStudioMenu(song, &host));
    // The entries' names end with the tool's id, in the order in which the service lists them.
    EXPECT_EQ(outline(menu.get()), QStringLiteral("trim tovideo"));
    EXPECT_EQ(menu->actions().value(1)->text(), QStringLiteral("Audio to video"));
    menu->actions().value(1)->trigger();
    // Time for the task behind the entry to check the file and start the tool, as in choose().
    for (int i = 0; i < 20; ++i)
        QTest::qWait(5);
    EXPECT_EQ(calls, QStringList{"studio tovideo " + QDir(env.path("save")).filePath("song.mp3")});

    // A file that went away is re-checked and the studio stays closed.
    calls.clear();
    // The entity still says completed, so just a look at the disk can tell that the file is gone.
    QFile::remove(QDir(env.path("save")).filePath("song.mp3"));
    awaitTask(actions.launchStudioTool(song, QStringLiteral("trim")));
    EXPECT_EQ(calls, QStringList{"revalidate 7"});
    EXPECT_EQ(snackText(&host), tr("downloads.fileMissingError"));
}

// A file taken to the converter from a card of an execution's dialog closes the dialog before the
// converter opens, through the studio button and the menu's convert alike; a file that is gone
// leaves the dialog open.
TEST_F(DownloadItemMenuTest, AStudioToolChosenInAnExecutionDialogClosesTheDialogFirst)
{
    const DownloadEntity song = make(7, DownloadStatus::completed, QStringLiteral("song.mp3"), true);
    QDialog dialog;
    // The view has its own actions, apart from the fixture's, and is a child of the dialog that
    // has to close.
    HomeExecutionDownloadsView view(queue(), &dialog);
    DownloadItemMenuServices services = allServices();
    QStringList openWhenCalled;
    // Notes at the moment of the call whether the dialog is still visible. A check after the task
    // alone could not tell whether it closed before the converter opened or after.
    services.launchStudioTool = [&](QString, QString tool) { openWhenCalled << tool + (dialog.isVisible() ? " open" : " closed"); };
    services.convert = [&](QString) { openWhenCalled << QStringLiteral("convert") + (dialog.isVisible() ? " open" : " closed"); };
    view.actions().setMenuServices(services);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    awaitTask(view.actions().launchStudioTool(song, QStringLiteral("trim")));
    EXPECT_FALSE(dialog.isVisible());
    // The first tool closed the dialog, so it is shown again for the menu's way.
    dialog.show();
    awaitTask(view.actions().runMenuAction(DownloadContextMenuAction::convert, song, false, DownloadMenuShape::grouped));
    EXPECT_EQ(openWhenCalled, (QStringList{"trim closed", "convert closed"}));

    openWhenCalled.clear();
    dialog.show();
    // With the file gone no tool is started, and the dialog stays so that the user can go on in
    // it.
    QFile::remove(QDir(env.path("save")).filePath("song.mp3"));
    awaitTask(view.actions().launchStudioTool(song, QStringLiteral("trim")));
    EXPECT_TRUE(openWhenCalled.isEmpty());
    EXPECT_TRUE(dialog.isVisible());
}

// The more button toggles: pressed while the row's menu is open, it closes the menu and does not
// open it again.
TEST_F(DownloadItemMenuTest, PressingTheMoreButtonOfAnOpenMenuClosesIt)
{
    DownloadsList list;
    list.resize(1000, 300);
    list.setDownloads({make(4, DownloadStatus::completed)});
    // Connects the list to the fixture's actions, so that a click on the button opens the real
    // menu.
    attachDownloadListActions(list, actions);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QCoreApplication::processEvents();
    const QRect row = list.view()->visualRect(list.model()->index(0));
    // The button's place is computed with the painter's own layout and a default state, so the
    // test needs no fixed position.
    const QRectF more = DownloadRowPainter::layout(QRectF(row), list.model()->itemAt(0), DownloadRowState{}).more;
    ASSERT_TRUE(more.isValid());
    // The clicks go to the window and not to a widget, so they pass through the application's
    // handling of open popups as a real mouse would. That handling is what this test is about.
    QWindow* window = list.window()->windowHandle();
    // The layout is in the viewport's coordinates and the window expects its own.
    const QPoint at = list.view()->viewport()->mapTo(list.window(), more.center().toPoint());
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
    // Closing may delete the menu, and this pointer then turns null instead of dangling.
    QPointer<QWidget> opened(QApplication::activePopupWidget());
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    // Gives an opening that was put off to the event loop the chance to happen, so that the check
    // below would notice it.
    QCoreApplication::processEvents();
    // Either outcome is fine: the menu was deleted or it is merely hidden.
    EXPECT_TRUE(!opened || !opened->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the menu did not open again";
    // The next click opens it as before.
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
    // An open popup would take the mouse input of whatever runs next.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

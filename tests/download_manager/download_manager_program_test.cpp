// The manager in the composed window: the root container's own providers over a real database
// file, the real queue and the shell with the real home screen. The user finds one search, the
// playlist tab's library, and an opened playlist's own rows.
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "features/downloads/presentation/providers/download_list_providers.h"
#include "features/home/presentation/home/home_screen.h"
#include "features/downloads/presentation/widgets/add_to_playlist_dialog.h"
#include "features/downloads/presentation/widgets/note_editor_dialog.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "features/home/presentation/download_manager/download_manager_controls.h"
#include "features/home/presentation/download_manager/download_manager_panel.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/list/playlist_library_view.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "queue/queue_program_fixture.h"
#include "shell/app_scaffold.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Runs the home screen with real clicks and keystrokes, then checks both what the widgets show and
// what the repository has stored. Each test writes its downloads first, then starts the queue and
// puts an AppScaffold in a window, so the home screen comes up over rows that already exist.
// Changes arrive asynchronously, so most checks poll with a time limit instead of reading once. A
// theme or language switch replaces the home screen, so widget pointers taken before one must be
// fetched again after it.
class DownloadManagerProgramTest : public ComposedQueueTest {
protected:
    void SetUp() override
    {
        // The tests compare English text such as "2 items", so the language is fixed before
        // anything is built.
        Localization::instance().load(QStringLiteral("en"));
        save = env.path(QStringLiteral("save"));
        QDir().mkpath(save);
        SettingsNotifier& settings = container.read(settingsProvider);
        // Settings load asynchronously. If they are not ready within ten seconds, this fatal
        // failure keeps the test body from running, while TearDown still runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings.isInitialized(); }, 10000));
    }
    void TearDown() override
    {
        // The shell was built on the container, so the window and all its widgets go before the
        // base fixture takes down its own state.
        window.reset();
        ComposedQueueTest::TearDown();
    }

    // Owns the whole widget tree: the shell becomes its central widget and is deleted with it.
    std::unique_ptr<QMainWindow> window;
};

} // namespace

TEST_F(DownloadManagerProgramTest, OneSearchThePlaylistLibraryAndAnOpenedPlaylistsOwnRows)
{
    DownloadRepository& repository = container.read(downloadRepositoryProvider);
    QList<qint64> ids;
    for (int i = 0; i < 6; ++i) {
        CreateDownloadRequest request;
        request.url = QStringLiteral("https://media.test/%1").arg(i);
        request.title = QStringLiteral("Clip %1").arg(i);
        request.filename = QStringLiteral("clip%1.mp4").arg(i);
        request.savePath = save;
        request.platform = QStringLiteral("youtube");
        // Odd numbers are failed and even ones cancelled: clips 1, 3 and 5 against 0, 2 and 4.
        request.initialStatus = i % 2 ? DownloadStatus::failed : DownloadStatus::cancelled;
        const Result<DownloadEntity> created = awaitTask(repository.createDownload(std::move(request)));
        ASSERT_TRUE(created.isSuccess()) << created.toString().toStdString();
        // Kept in creation order, so ids[4] is "Clip 4".
        ids << created.dataOrNull()->id;
    }
    // Clip 4 is given before Clip 1, the reverse of creation order. The later move checks depend
    // on Clip 4 standing first.
    const Result<UserPlaylistWriteResult> made = awaitTask(repository.addToUserPlaylist({ids[4], ids[1]}, std::nullopt, QStringLiteral("Evening")));
    ASSERT_TRUE(made.isSuccess());

    queue = std::make_unique<DownloadQueueStartup>(container);
    queue->start();
    window = std::make_unique<QMainWindow>();
    window->resize(1500, 900);
    auto* shell = new AppScaffold(container, Brand::tarvo);
    window->setCentralWidget(shell);
    window->show();
    // The visibility checks, clicks and screenshots below need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* home = qobject_cast<HomeScreen*>(shell->home());
    ASSERT_NE(home, nullptr);
    auto* manager = home->findChild<DownloadManagerPanel*>();
    ASSERT_NE(manager, nullptr);
    // This view belongs to the present home screen; it is read again after the switches below.
    QListView* rows = home->downloadList()->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->model()->rowCount() == 6; }, 20000)) << rows->model()->rowCount();

    // One search on the home screen: the manager's.
    int searches = 0;
    // findChildren also returns hidden search fields, so only the visible ones are counted.
    for (CollapsibleDownloadSearch* s : home->findChildren<CollapsibleDownloadSearch*>())
        searches += s->isVisible() ? 1 : 0;
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(manager->search()->isVisible(), true);
    // The digit makes the text match a single title, so six rows become one.
    QTest::keyClicks(manager->searchField(), QStringLiteral("Clip 3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->model()->rowCount() == 1; }, 5000));
    manager->searchField()->clear();
    // All six rows must be back before going on, so that the search no longer narrows what later
    // steps count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->model()->rowCount() == 6; }, 5000));

    // The playlist tab shows the library; the playlist opens on its own rows, in its order.
    QTest::mouseClick(manager->tabButtons().at(3), Qt::LeftButton);
    // Index 3 is the fourth tab. One playlist was made, so one card is expected once the library
    // has loaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->libraryView()->cards().size() == 1; }, 5000));
    EXPECT_EQ(manager->bodyPage(), QStringLiteral("library"));
    // The library in light and dark, and after a live switch to Arabic, where it runs from the right.
    const QString shots = buildDir() + QStringLiteral("/screenshots/download_manager_library");
    QDir().mkpath(shots);
    QTest::qWait(50);
    EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/light.png")));
    // A theme or language switch builds home again, under a fade that goes once it is done.
    const auto libraryShown = [&] { return manager->libraryView()->cards().size() == 1; };
    // Applies a change and waits for the new home screen to be usable. It replaces home and
    // manager, which the other lambdas capture by reference, so they too work on the new widgets.
    // It returns false if any stage times out.
    const auto switched = [&](const std::function<void()>& change, const std::function<bool()>& ready) {
        // The spy must exist before the change is made: the rebuild may happen while change() is
        // still running, and its signal would otherwise be missed.
        QSignalSpy rebuilt(shell, &AppScaffold::chromeRebuilt);
        change();
        if (!QTest::qWaitFor([&] { return rebuilt.count() > 0; }, 5000))
            return false;
        // The fade is found by object name anywhere in the window. Going on while it is there
        // would put it in the screenshots.
        if (!QTest::qWaitFor([&] { return window->findChildren<QWidget*>(QStringLiteral("theme-change-fade")).isEmpty(); }, 5000))
            return false;
        // The pointers are renewed before ready runs, because ready reads the widgets through
        // them.
        home = qobject_cast<HomeScreen*>(shell->home());
        manager = home ? home->findChild<DownloadManagerPanel*>() : nullptr;
        // Without a panel the && stops here, so ready never dereferences a null manager.
        return manager && QTest::qWaitFor(ready, 5000);
    };
    SettingsNotifier& settings = container.read(settingsProvider);
    ASSERT_TRUE(switched([&] { awaitTask(settings.updateThemeMode(ThemeMode::dark)); }, libraryShown));
    EXPECT_EQ(AppTheme::installed().brightness, Brightness::dark);
    EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/dark.png")));
    // The open playlist's header in each look: opened from the library, and back to it.
    const auto pictureOpenPlaylist = [&](const QString& name) {
        QTest::mouseClick(manager->libraryView()->cards().first(), Qt::LeftButton);
        // Both conditions are needed: the page name alone does not show that the model has gone
        // from all six downloads to the playlist's two.
        if (!QTest::qWaitFor([&] { return manager->bodyPage() == QLatin1String("list") && home->downloadList()->view()->model()->rowCount() == 2; }, 5000))
            return false;
        QTest::qWait(50);
        window->grab().save(shots + QLatin1Char('/') + name);
        // Looked up on each call, since every switch builds a new panel with its own back button.
        auto* back = manager->findChild<QPushButton*>(QStringLiteral("playlist_back"));
        if (!back)
            return false;
        back->click();
        return QTest::qWaitFor([&] { return manager->bodyPage() == QLatin1String("library"); }, 5000);
    };
    ASSERT_TRUE(pictureOpenPlaylist(QStringLiteral("dark-playlist.png")));
    // Light again first, so the Arabic pictures differ from the first ones in language and not in
    // theme.
    ASSERT_TRUE(switched([&] { awaitTask(settings.updateThemeMode(ThemeMode::light)); }, libraryShown));
    // The program's root view makes the chosen language the locale dates are written in; this
    // window hosts the shell alone, so it follows the language the same way.
    const QLocale localeBefore;
    const QMetaObject::Connection follow = QObject::connect(&Localization::instance(), &Localization::languageChanged, window.get(),
                                                            [](const QString& language) { QLocale::setDefault(QLocale(language)); });
    // The default locale belongs to the whole process, so it is put back even when a failed ASSERT
    // leaves the test early. The connection is cut first, so that no later language change can set
    // the locale again.
    const auto localeBack = qScopeGuard([&] {
        QObject::disconnect(follow);
        QLocale::setDefault(localeBefore);
    });
    ASSERT_TRUE(switched([] { Localization::instance().setLanguage(QStringLiteral("ar"), nullptr); }, libraryShown));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    // Taken only after the switch, as the earlier cards went with the earlier home screen.
    PlaylistLibraryCard* card = manager->libraryView()->cards().first();
    // A Latin letter here would mean the date was still written with an English month name.
    EXPECT_FALSE(card->subtitle().contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << "an Arabic month: " << card->subtitle().toStdString();
    EXPECT_GT(card->x(), manager->libraryView()->viewport()->width() / 2) << "the first column stands at the right";
    // Inside the card the layout is mirrored as well, which puts the play button in the left half.
    EXPECT_LT(card->playButton()->x(), card->width() / 2);
    EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/arabic.png")));
    ASSERT_TRUE(pictureOpenPlaylist(QStringLiteral("arabic-playlist.png")));
    ASSERT_TRUE(switched([] { Localization::instance().setLanguage(QStringLiteral("en"), nullptr); }, libraryShown));
    // The view fetched at the start belonged to a home screen that has since been replaced.
    rows = home->downloadList()->view();
    QTest::mouseClick(manager->libraryView()->cards().first(), Qt::LeftButton);
    // The page is expected to change within the click itself; the rows may come later, so they are
    // waited for below.
    EXPECT_EQ(manager->bodyPage(), QStringLiteral("list"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->isVisible() && rows->model()->rowCount() == 2; }, 5000));
    EXPECT_EQ(manager->playlistKindLabel()->text(), QStringLiteral("Playlist  ·  2 items"));
    EXPECT_TRUE(home->downloadList()->callbacks().movePlaylistItemDown);
    // Looks the download up in the list as it now stands and asks whether its row offers a move
    // up. An empty callback means it does not, and an id that is not listed also gives false.
    const auto canMoveUp = [&](qint64 id) {
        for (const DownloadEntity& d : home->downloadList()->downloads())
            if (d.id == id)
                return bool(playlistCallbacksFor(*home->downloadList(), d).moveUp);
        return false;
    };
    // Clip 4 is the first of the two rows, so there is nothing above it to move past.
    EXPECT_FALSE(canMoveUp(ids[4]));
    QTest::qWait(50);
    EXPECT_TRUE(window->grab().toImage().save((tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_home_playlist.png"))));

    // A switch of theme keeps the user where they stood: the playlist open, the filter panel open.
    QTest::mouseClick(manager->findChild<QToolButton*>(QStringLiteral("download_filter_toggle")), Qt::LeftButton);
    ASSERT_TRUE(manager->filterPanelOpen());
    // The page, the open playlist's key and the row count must all agree, so a panel that came
    // back on the full list of six does not pass.
    const auto playlistShown = [&] {
        return manager->bodyPage() == QLatin1String("list") && manager->openPlaylistKey() &&
               home->downloadList()->view()->model()->rowCount() == 2;
    };
    ASSERT_TRUE(switched([&] { awaitTask(settings.updateThemeMode(ThemeMode::dark)); }, playlistShown));
    EXPECT_EQ(manager->playlistKindLabel()->text(), QStringLiteral("Playlist  ·  2 items"));
    EXPECT_TRUE(manager->filterPanelOpen());
    // Back still leads to the library it was opened from.
    manager->findChild<QPushButton*>(QStringLiteral("playlist_back"))->click();
    // Read at once, without waiting: the back button changes the page during the click.
    EXPECT_EQ(manager->bodyPage(), QStringLiteral("library"));
    ASSERT_TRUE(switched([&] { awaitTask(settings.updateThemeMode(ThemeMode::light)); }, libraryShown));
    QTest::mouseClick(manager->libraryView()->cards().first(), Qt::LeftButton);
    rows = home->downloadList()->view();
    ASSERT_TRUE(QTest::qWaitFor(playlistShown, 5000));

    // Moving the first row down is stored and the rows follow.
    home->downloadList()->callbacks().movePlaylistItemDown(*awaitTask(repository.getDownloadById(ids[4])).dataOrNull());
    // The order 4, 1 has become 1, 4, so Clip 4 now offers a move up and Clip 1 no longer does.
    // Checking both tells a real exchange from a list that only refreshed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return canMoveUp(ids[4]) && !canMoveUp(ids[1]); }, 5000));
}

TEST_F(DownloadManagerProgramTest, TheRowMenuEditsTheNoteAndPutsAFinishedDownloadInAPlaylist)
{
    DownloadRepository& repository = container.read(downloadRepositoryProvider);
    QList<DownloadEntity> made;
    // The order fixes the indexes used below: made[0] is the failed download and made[1] the
    // completed one.
    for (DownloadStatus status : {DownloadStatus::failed, DownloadStatus::completed}) {
        CreateDownloadRequest request;
        request.url = QStringLiteral("https://media.test/%1").arg(made.size());
        request.title = QStringLiteral("Clip %1").arg(made.size());
        request.filename = QStringLiteral("clip%1.mp4").arg(made.size());
        request.savePath = save;
        request.platform = QStringLiteral("youtube");
        request.initialStatus = status;
        const Result<DownloadEntity> created = awaitTask(repository.createDownload(std::move(request)));
        ASSERT_TRUE(created.isSuccess());
        // A copy taken at creation. The menus are built from it, while later changes are read back
        // from the repository.
        made << *created.dataOrNull();
    }
    queue = std::make_unique<DownloadQueueStartup>(container);
    queue->start();
    window = std::make_unique<QMainWindow>();
    window->resize(1400, 860);
    auto* shell = new AppScaffold(container, Brand::tarvo);
    window->setCentralWidget(shell);
    window->show();
    auto* home = qobject_cast<HomeScreen*>(shell->home());
    ASSERT_NE(home, nullptr);
    auto* actions = home->findChild<DownloadListActions*>();
    ASSERT_NE(actions, nullptr);
    // Finds a visible top-level widget of the wanted type. The argument is a null pointer used
    // only for its type, which the lambda turns back into the class to look for.
    auto shown = [](auto* type) {
        using Dialog = std::remove_pointer_t<decltype(type)>;
        // The dialogs are searched for among the application's top-level widgets, so the search
        // does not depend on which widget is their parent.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible())
                return d;
        // The cast gives this return the same type as the one above, which the deduced return type
        // requires.
        return static_cast<Dialog*>(nullptr);
    };

    // The note: typed into the editor, stored in the database row.
    std::unique_ptr<QMenu> menu(actions->buildMenu(made[0], false, DownloadMenuShape::flat, {}, home));
    // Action names carry the download's id, so the lookup also proves that the menu was built for
    // this row.
    QAction* editNote = menu->findChild<QAction*>(QStringLiteral("download_context_action_%1_editNote").arg(made[0].id));
    ASSERT_NE(editNote, nullptr);
    EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("download_context_action_%1_addToPlaylist").arg(made[0].id)), nullptr)
        << "only a finished download goes into a playlist";
    // Triggered directly, so the menu never has to be opened on screen.
    editNote->trigger();
    NoteEditorDialog* note = nullptr;
    // The predicate also stores the dialog it finds, so note is set once the wait succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (note = shown(static_cast<NoteEditorDialog*>(nullptr))) != nullptr; }, 5000));
    QTest::keyClicks(note->field(), QStringLiteral("second half"));
    // Ctrl+Return submits the note.
    QTest::keyClick(note->field(), Qt::Key_Return, Qt::ControlModifier);
    // Reads the row afresh on every poll. A failed read counts as not stored yet, so it is tried
    // again until the five seconds are up.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const Result<DownloadEntity> row = awaitTask(repository.getDownloadById(made[0].id));
        return row.isSuccess() && row.dataOrNull()->userNote == QStringLiteral("second half");
    }, 5000));

    // A playlist: a new one, named in the dialog, holding the finished download.
    menu.reset(actions->buildMenu(made[1], false, DownloadMenuShape::flat, {}, home));
    QAction* add = menu->findChild<QAction*>(QStringLiteral("download_context_action_%1_addToPlaylist").arg(made[1].id));
    ASSERT_NE(add, nullptr);
    add->trigger();
    AddToPlaylistDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shown(static_cast<AddToPlaylistDialog*>(nullptr))) != nullptr; }, 5000));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("add-to-playlist-name"));
    ASSERT_NE(name, nullptr);
    // Typing a name that no playlist has yet makes this the path that creates one, and Return
    // confirms it.
    QTest::keyClicks(name, QStringLiteral("Keepers"));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const Result<QList<UserPlaylistMembership>> members = awaitTask(repository.getUserPlaylistMemberships());
        // The size is checked before first() is called, so an empty list is never read. Exactly
        // one membership also shows that the failed download was not added.
        return members.isSuccess() && members.dataOrNull()->size() == 1 && members.dataOrNull()->first().downloadId == made[1].id &&
               members.dataOrNull()->first().playlistTitle == QStringLiteral("Keepers");
    }, 5000));
}

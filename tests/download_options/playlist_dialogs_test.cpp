// The two add-to-playlist dialogs over a real database: adding to an existing or a new playlist,
// a playlist deleted meanwhile, and picking downloads for one playlist.
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/elided_label.h"
#include "features/downloads/presentation/widgets/note_editor_dialog.h"
#include "features/downloads/presentation/widgets/schedule_picker_dialog.h"
#include "download_start/start_fixture.h"
#include "features/downloads/presentation/widgets/accessible_tap_target.h"
#include "features/downloads/presentation/widgets/add_to_playlist_dialog.h"
#include "quick_download_fixture.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <QScrollArea>

#include <gtest/gtest.h>
#include "support/test_paths.h"

namespace tarvo::test {
namespace {

// Each test starts with three completed downloads, "Clip 0" to "Clip 2", in the repository that
// the base fixture provides. The dialogs' show() returns a task while the dialog is still open, so
// a test keeps the task, drives the widget, and awaits the task only after something has closed
// the dialog. Awaiting it earlier would wait for input that never comes.
class PlaylistDialogsTest : public StartTest {
protected:
    void SetUp() override
    {
        StartTest::SetUp();
        // A skip raised in the base SetUp only leaves that function, so without this check the
        // code below would go on without what the base was to prepare.
        if (IsSkipped())
            return;
        Localization::instance().load(QStringLiteral("en"));
        for (int i = 0; i < 3; ++i) {
            // Built anew on each pass, because createDownload is given the request by move.
            CreateDownloadRequest request;
            request.url = QStringLiteral("https://media.test/%1").arg(i);
            request.title = QStringLiteral("Clip %1").arg(i);
            request.filename = QStringLiteral("clip%1.mp4").arg(i);
            request.savePath = save;
            request.platform = QStringLiteral("unknown");
            request.initialStatus = DownloadStatus::completed;
            const Result<DownloadEntity> created = awaitTask(repository->createDownload(std::move(request)));
            // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests
            // can index rows 0 to 2 without checking.
            ASSERT_TRUE(created.isSuccess());
            rows << *created.dataOrNull();
        }
        services.repository = repository;
        // Counts how often a dialog reports a changed playlist. The callback captures the fixture,
        // which also owns services, so both live equally long.
        services.playlistsChanged = [this] { ++refreshes; };
    }
    QList<qint64> ids() const
    {
        QList<qint64> out;
        for (const DownloadEntity& d : rows)
            out << d.id;
        return out;
    }

    // Copies taken at creation, in that order. Later writes to the repository do not change them.
    QList<DownloadEntity> rows;
    AddToPlaylistServices services;
    int refreshes = 0;
};

TEST_F(PlaylistDialogsTest, NewThenExistingThenDeletedMeanwhile)
{
    // Without any downloads the task ends by itself with no result; no dialog has to be closed.
    EXPECT_FALSE(awaitTask(AddToPlaylistDialog::show(nullptr, services)));

    QCoro::Task<std::optional<AddToPlaylistResult>> task = AddToPlaylistDialog::show(nullptr, services, ids().mid(0, 2));
    AddToPlaylistDialog* dialog = shownDialog<AddToPlaylistDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add 2 items to a playlist"));
    // The playlists arrive after the dialog is shown, so the label for an empty list has to be
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->findChild<QLabel*>(QStringLiteral("add-to-playlist-empty")) != nullptr; }));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("add-to-playlist-name"));
    // Blanks alone count as no name: Return must leave the dialog open with an error and create
    // nothing.
    QTest::keyClicks(name, QStringLiteral("   "));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Enter a name"));
    name->clear();
    EXPECT_TRUE(dialog->errorText().isEmpty()) << "typing removes the error";
    QTest::keyClicks(name, QStringLiteral("Road trip"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("add-to-playlist-create")), Qt::LeftButton);
    std::optional<AddToPlaylistResult> result = awaitTask(std::move(task));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->addedCount, 2);
    EXPECT_EQ(result->title, QStringLiteral("Road trip"));
    // Only the successful creation reports a change; the rejected blank name before it does not.
    EXPECT_EQ(refreshes, 1);

    // The same downloads again into the existing playlist add nothing, and that is a success.
    task = AddToPlaylistDialog::show(nullptr, services, ids().mid(0, 2));
    dialog = shownDialog<AddToPlaylistDialog>();
    // The row's object name is built from the playlist's id, and the store is where the test
    // learns that id.
    const QList<UserPlaylistSummary> playlists = *awaitTask(repository->getUserPlaylists()).dataOrNull();
    ASSERT_EQ(playlists.size(), 1);
    const QString rowKey = QStringLiteral("add-to-playlist-row-") + playlists.first().playlistId;
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->findChild<AccessibleTapTarget*>(rowKey) != nullptr; }));
    QTest::mouseClick(dialog->findChild<AccessibleTapTarget*>(rowKey), Qt::LeftButton);
    result = awaitTask(std::move(task));
    // A result with a count of 0 differs from no result, which is what a cancelled dialog gives.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->addedCount, 0);

    // Deleted as the user taps it (before the list has followed the store): the dialog stays and
    // says so.
    task = AddToPlaylistDialog::show(nullptr, services, ids());
    dialog = shownDialog<AddToPlaylistDialog>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->findChild<AccessibleTapTarget*>(rowKey) != nullptr; }));
    // The deletion is started but not awaited until after the click. Awaiting it first would run
    // the event loop, and the row could be gone before it is tapped.
    auto deleting = repository->deleteUserPlaylist(playlists.first().playlistId);
    QTest::mouseClick(dialog->findChild<AccessibleTapTarget*>(rowKey), Qt::LeftButton);
    ASSERT_TRUE(awaitTask(std::move(deleting)).isSuccess());
    // The tap starts a write that ends later, so the error text is final only once the dialog is
    // no longer busy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isBusy(); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Playlist %1 no longer exists").arg(playlists.first().playlistId));
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Closing with Escape gives no result, even after a failed attempt.
    EXPECT_FALSE(awaitTask(std::move(task)));
}

TEST_F(PlaylistDialogsTest, PickingDownloadsForOnePlaylist)
{
    // No playlist id together with a title creates the playlist; an id without a title, as used in
    // the next test, adds to an existing one.
    const Result<UserPlaylistWriteResult> created = awaitTask(repository->addToUserPlaylist({rows.at(0).id}, std::nullopt, QStringLiteral("Mine")));
    ASSERT_TRUE(created.isSuccess());
    const QString playlist = created.dataOrNull()->playlistId;
    QCoro::Task<std::optional<qint64>> task = AddDownloadsToPlaylistDialog::show(nullptr, services, playlist, QStringLiteral("Mine"), rows);
    AddDownloadsToPlaylistDialog* dialog = shownDialog<AddDownloadsToPlaylistDialog>();
    ASSERT_TRUE(dialog);
    // Three rows were passed in and row 0 is already a member, which leaves two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->candidates().size() == 2; })) << "the member is not listed";
    dialog->setSelected(rows.at(1).id, true);
    dialog->setSelected(rows.at(2).id, true);
    // The blanks around the text and its case must not matter: this finds "Clip 2" alone.
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("add-downloads-search")), QStringLiteral("  CLIP 2 "));
    EXPECT_EQ(dialog->candidates().size(), 1);
    auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("add-downloads-confirm"));
    EXPECT_EQ(confirm->text(), QStringLiteral("Add 2 items")) << "a hidden selection still counts";
    // The keys are added to the text already there, so the field now reads "  CLIP 2 zzz" and
    // matches nothing.
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("add-downloads-search")), QStringLiteral("zzz"));
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("add-downloads-empty")));
    // Both ticked downloads are hidden by the search at this moment and must still be added.
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(awaitTask(std::move(task)), 2);
    const QList<UserPlaylistMembership> members = *awaitTask(repository->getUserPlaylistMemberships()).dataOrNull();
    // One membership from the start plus the two just added; no other playlist exists in this
    // test.
    EXPECT_EQ(members.size(), 3);
}

TEST_F(PlaylistDialogsTest, DownloadsAddedElsewhereLeaveThePickerAtOnce)
{
    const Result<UserPlaylistWriteResult> created = awaitTask(repository->addToUserPlaylist({rows.at(0).id}, std::nullopt, QStringLiteral("Mine")));
    ASSERT_TRUE(created.isSuccess());
    const QString playlist = created.dataOrNull()->playlistId;
    QCoro::Task<std::optional<qint64>> task = AddDownloadsToPlaylistDialog::show(nullptr, services, playlist, QStringLiteral("Mine"), rows);
    AddDownloadsToPlaylistDialog* dialog = shownDialog<AddDownloadsToPlaylistDialog>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->candidates().size() == 2; }));
    // Goes straight to the repository, past the dialog, so the dialog can learn of it only by
    // following the store.
    ASSERT_TRUE(awaitTask(repository->addToUserPlaylist({rows.at(1).id}, playlist)).isSuccess());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->candidates().size() == 1; }));
    // Row 0 was a member from the start and row 1 has just become one, so row 2 must be what
    // remains.
    EXPECT_EQ(dialog->candidates().first().id, rows.at(2).id);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(awaitTask(std::move(task)));
}


// A download that joins the list while the picker is open is offered at once; a change that
// leaves what the rows show alone keeps the rows, and a box being ticked, where they are.
TEST_F(PlaylistDialogsTest, ThePickerFollowsTheDownloadListWhileItIsOpen)
{
    std::unique_ptr<DownloadListWatch> store = repository->watchAllDownloads();
    int published = 0;
    // Counts the same signal the dialog is to follow. That lets the test tell a store that stayed
    // silent from a dialog that did not react.
    QObject::connect(store.get(), &DownloadListWatch::changed, store.get(), [&published] { ++published; });
    // Holds a reference to the local store, so it may be called only while this test body runs.
    services.followDownloads = [&store](QObject* owner, std::function<void(const DownloadList&)> changed) {
        // The owner is the context of the connection, so Qt drops it when the owner is destroyed
        // and the callback is not run for a dialog that is gone.
        QObject::connect(store.get(), &DownloadListWatch::changed, owner, [changed](const DownloadList& list) { changed(list); });
    };
    QCoro::Task<std::optional<qint64>> task =
        AddDownloadsToPlaylistDialog::show(nullptr, services, QStringLiteral("user_none"), QStringLiteral("Mine"), rows);
    AddDownloadsToPlaylistDialog* dialog = shownDialog<AddDownloadsToPlaylistDialog>();
    ASSERT_TRUE(dialog);
    // Started only after the dialog is up, so that the first list is published when the dialog can
    // already be listening.
    store->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return published > 0; })) << "the store never told its list";
    const QString firstKey = QStringLiteral("add-downloads-check-%1").arg(rows.at(0).id);
    QCheckBox* first = dialog->findChild<QCheckBox*>(firstKey);
    ASSERT_TRUE(first);

    // Taken before the write, so that the wait below needs a new signal and is not satisfied by an
    // earlier one.
    const int before = published;
    ASSERT_TRUE(awaitTask(repository->updateIsWatched(rows.at(0).id, true)).isSuccess());
    ASSERT_TRUE(QTest::qWaitFor([&] { return published > before; })) << "the store never told of the change";
    // Compares the widget's address: a rebuilt row would have the same object name but be another
    // object, and a tick in progress would be lost with the old one.
    EXPECT_EQ(dialog->findChild<QCheckBox*>(firstKey), first) << "the rows were built again for a change they do not show";

    CreateDownloadRequest request;
    request.url = QStringLiteral("https://media.test/late");
    request.title = QStringLiteral("Late arrival");
    request.filename = QStringLiteral("late.mp4");
    request.savePath = save;
    request.platform = QStringLiteral("unknown");
    request.initialStatus = DownloadStatus::completed;
    const Result<DownloadEntity> late = awaitTask(repository->createDownload(std::move(request)));
    ASSERT_TRUE(late.isSuccess());
    // The check box is named after the download's id, which exists only once the repository has
    // created the row.
    const QString key = QStringLiteral("add-downloads-check-%1").arg(late.dataOrNull()->id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->findChild<QCheckBox*>(key) != nullptr; }))
        << "the new download never showed";
    // The playlist "user_none" has no members, so all three original rows are offered, and the
    // late one makes four.
    EXPECT_EQ(dialog->candidates().size(), 4);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(awaitTask(std::move(task)));
}

// A playlist made elsewhere while the dialog is open joins its list without reopening it.
TEST_F(PlaylistDialogsTest, ThePlaylistsFollowTheStoreWhileTheDialogIsOpen)
{
    QCoro::Task<std::optional<AddToPlaylistResult>> task = AddToPlaylistDialog::show(nullptr, services, ids().mid(0, 1));
    AddToPlaylistDialog* dialog = shownDialog<AddToPlaylistDialog>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->findChild<QLabel*>(QStringLiteral("add-to-playlist-empty")) != nullptr; }));
    // The message wraps at the body text's line height.
    auto* empty = dynamic_cast<SpacedLabel*>(dialog->findChild<QLabel*>(QStringLiteral("add-to-playlist-empty")));
    // The cast gives null for a plain QLabel, so this also proves that the label is of the type
    // that can hold a line height.
    ASSERT_TRUE(empty) << "the message is drawn with the font's own spacing";
    EXPECT_EQ(empty->lineHeight(), AppTypography::textTheme().bodyMedium.lineHeight);
    EXPECT_TRUE(empty->wordWrap());
    // Made through the repository while the dialog is open, and with a download the dialog was not
    // opened for, so the new row can only come from the store.
    const Result<UserPlaylistWriteResult> made =
        awaitTask(repository->addToUserPlaylist({rows.at(2).id}, std::nullopt, QStringLiteral("Made elsewhere")));
    ASSERT_TRUE(made.isSuccess());
    const QString rowKey = QStringLiteral("add-to-playlist-row-") + made.dataOrNull()->playlistId;
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->findChild<AccessibleTapTarget*>(rowKey) != nullptr; }))
        << "the new playlist never showed";
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(awaitTask(std::move(task)));
}

// Every dialog of the list, in the light and the dark theme, under the build folder.
// Over a window too low for it, the dialog keeps within 86 % of the window's height and its
// content scrolls: the name field and the create button can be brought into view whole.
TEST_F(PlaylistDialogsTest, InALowWindowTheContentScrollsToItsLastButton)
{
    QWidget window;
    // Low on purpose: 86 % of 130 is 111.8, cut to 111, so the dialog may be at most 111 pixels
    // high and its content has to scroll.
    window.resize(900, 130);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoro::Task<std::optional<AddToPlaylistResult>> task = AddToPlaylistDialog::show(&window, services, ids());
    AddToPlaylistDialog* dialog = shownDialog<AddToPlaylistDialog>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->findChild<QLabel*>(QStringLiteral("add-to-playlist-empty")) != nullptr; }));
    EXPECT_LE(dialog->height(), int(window.height() * 0.86));
    for (const char* key : {"add-to-playlist-name", "add-to-playlist-create"}) {
        auto* control = dialog->findChild<QWidget*>(QString::fromLatin1(key));
        ASSERT_TRUE(control) << key;
        // Lets pending layout work finish before positions are read.
        QCoreApplication::processEvents();
        // Walks from the control up to the dialog and scrolls each scroll area on the way, so the
        // test does not depend on how deeply the control is nested.
        for (QWidget* up = control->parentWidget(); up && up != dialog; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up))
            {
                // The whole control, not only a text field's caret.
                const QPoint middle = control->mapTo(scroll->widget(), control->rect().center());
                // The margin reaches from the middle past both edges: a control 40 high gets 21 on
                // each side, which covers all of it and one pixel more.
                scroll->ensureVisible(middle.x(), middle.y(), 0, control->height() / 2 + 1);
            }
        // A control pressed flat would fit into the dialog without any scrolling, so its height is
        // checked before its position.
        EXPECT_GE(control->height(), control->minimumSizeHint().height()) << key << ": squeezed";
        // The control's rectangle in the dialog's coordinates, taken after scrolling, so that it
        // can be compared with the dialog's own.
        const QRect shown(control->mapTo(dialog, QPoint(0, 0)), control->size());
        EXPECT_TRUE(dialog->rect().contains(shown)) << key << " at " << shown.y() << ".." << shown.bottom() << " in a dialog "
                                                    << dialog->height() << " high";
    }
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(awaitTask(std::move(task)));
}

TEST_F(PlaylistDialogsTest, Screenshots)
{
    ASSERT_TRUE(awaitTask(repository->addToUserPlaylist({rows[0].id}, std::nullopt, QStringLiteral("Evening"))).isSuccess());
    // A long title beside a short one, so that the pictures show how a row copes with it at the
    // width used below.
    ASSERT_TRUE(awaitTask(repository->addToUserPlaylist(
                              {rows[1].id}, std::nullopt,
                              QStringLiteral("Talks and lectures kept for the long train journeys of the coming spring")))
                    .isSuccess());
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/download_dialogs"));
    QDir().mkpath(folder);
    for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                      std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
        // Installed before the dialogs of this pass are built, so that they are created under the
        // theme they are pictured in.
        AppTheme::install(*qApp, theme);
        // The name is captured through an initialiser because a structured binding cannot be
        // captured directly in C++17. Inside this loop the lambda hides the fixture's member of
        // the same name.
        auto save = [&folder, name = name](QWidget& w, const char* what) {
            w.show();
            // A short turn of the event loop for layout and painting before the picture is taken.
            QTest::qWait(20);
            EXPECT_TRUE(w.grab().save(folder + QLatin1Char('/') + QLatin1String(what) + QLatin1Char('-') + name + QStringLiteral(".png")));
            w.hide();
        };
        // Built directly and not through show(), and loadPlaylists is not called here, so the
        // picture shows the state before any list has arrived.
        AddToPlaylistDialog loading(ids(), {}, services);
        loading.resize(460, 420);
        save(loading, "add-to-playlist-loading");
        AddToPlaylistDialog add(ids(), {}, services);
        // Awaited before the picture, so that both playlists are in the list.
        awaitTask(add.loadPlaylists());
        add.resize(460, 420);
        save(add, "add-to-playlist");
        AddDownloadsToPlaylistDialog pick(QStringLiteral("user_none"), QStringLiteral("Evening"), services, rows);
        pick.resize(560, 520);
        save(pick, "add-downloads-to-playlist");
        NoteEditorDialog note(QStringLiteral("Watch the second half again"));
        save(note, "note-editor");
        const QDateTime now(QDate(2026, 3, 18), QTime(10, 2));
        // The clock is handed in with a fixed time, so the picture does not change with the day on
        // which the test runs.
        SchedulePickerDialog schedule([now] { return now; });
        save(schedule, "schedule-picker");
    }
    // The theme belongs to the whole application, so the light one is put back for tests that run
    // later in the same process.
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

} // namespace
} // namespace tarvo::test

// The right panel's playlist page over the real play queue: the panel's own download is the
// current row whatever the queue's index says, the toggles change the queue's modes, another row
// moves the queue and asks for that download, and a longer queue redraws the page and its height.
#include "features/home/presentation/right_panel/right_panel_queue_page.h"
#include "features/home/presentation/right_panel/right_panel_tabs.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "player_surfaces/surface_fixture.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

using namespace tarvo;
using namespace tarvo::test;

class RightPanelQueue : public SurfaceTest {
protected:
    // Makes a finished download with a real clip of 2 s. Leave the title out to have its row named
    // after the file.
    DownloadEntity queued(qint64 id, const QString& name, std::optional<QString> title = std::nullopt)
    {
        DownloadEntity d = completed(id, TestMedia::m4a(2), name);
        d.title = title;
        return d;
    }
    // Null while the playlist tab holds something other than a queue page, as with an empty queue.
    // Ask again after a change to the queue, because a page fetched earlier may have been
    // replaced.
    RightPanelQueuePage* page(RightPanelTabs& tabs) { return qobject_cast<RightPanelQueuePage*>(tabs.pages()->widget(RightPanelTabs::playlist)); }
};

TEST_F(RightPanelQueue, ThePanelsDownloadIsCurrentTheTogglesAndRowsMoveTheQueue)
{
    PlaybackCore& core = container.read(playbackCoreProvider);
    const DownloadEntity first = queued(1, QStringLiteral("First.m4a"), QStringLiteral("The first song"));
    const DownloadEntity second = queued(2, QStringLiteral("Second song.m4a"));
    const DownloadEntity third = queued(3, QStringLiteral("Third.m4a"));
    // The queue stands at index 0 while the tabs are opened for the second download. The two
    // differ on purpose, so the rows show which one decides.
    container.read(playbackQueueProvider).setQueue({first, second, third}, 0);

    // Nothing queued yet when the tabs come: the page is empty until the queue is known.
    RightPanelTabs empty(second, 0, 900);
    EXPECT_FALSE(page(empty));

    RightPanelTabs tabs(second, int(core.queueIds().size()), 900);
    // The count given above merely announces the queue; the rows come from this source.
    tabs.setQueueSource(&core);
    tabs.resize(360, 600);
    EXPECT_EQ(tabs.currentTab(), RightPanelTabs::playlist) << "more than one item opens on the playlist";
    RightPanelQueuePage* shown = page(tabs);
    ASSERT_TRUE(shown);
    QListWidget* rows = shown->rows();
    ASSERT_EQ(rows->count(), 3);
    // The titles: the title, else the file name without its extension; the current row is the
    // panel's download, not the queue's index 0.
    QStringList titles;
    QList<bool> current;
    for (int i = 0; i < rows->count(); ++i) {
        // The row's text is drawn by widgets, so it is read from the accessible text. The role
        // after Qt::UserRole holds whether the row is the current one.
        titles << rows->item(i)->data(Qt::AccessibleTextRole).toString();
        current << rows->item(i)->data(Qt::UserRole + 1).toBool();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("The first song"), QStringLiteral("Second song"), QStringLiteral("Third")}));
    EXPECT_EQ(current, (QList<bool>{false, true, false}));
    EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("right_panel_queue_count"))->text(), QStringLiteral("3 items"));
    const QList<QLabel*> badges = rows->findChildren<QLabel*>(QStringLiteral("right_panel_queue_badge"));
    // The badges are found through the widget tree, whose order need not be that of the rows, so
    // the numbers are sorted. The empty badge of the current row is left out, which leaves 1 and 3
    // of three rows.
    QStringList numbers;
    for (QLabel* badge : badges)
        if (!badge->text().isEmpty())
            numbers << badge->text();
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("1"), QStringLiteral("3")})) << "the current row shows the play mark instead";

    tabs.show();
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots"));
    tabs.grab().save(buildDir() + QStringLiteral("/screenshots/right_panel_queue_page.png"));

    // Shuffle on, then repeat all, one and off again; each change draws the page anew.
    shown->shuffleButton()->click();
    EXPECT_TRUE(core.queueSnapshot().shuffle);
    // A queue change may redraw the page after the click returns, so events run before the page is
    // fetched again.
    QCoreApplication::processEvents();
    ASSERT_TRUE(page(tabs));
    EXPECT_TRUE(page(tabs)->shuffleButton()->isChecked());
    // Three clicks go once round the modes and end where they began. The button counts as checked
    // in both repeating modes, so its state alone does not tell them apart.
    QList<PlaybackQueueRepeat> modes;
    for (int i = 0; i < 3; ++i) {
        page(tabs)->repeatButton()->click();
        modes << core.queueSnapshot().repeat;
        EXPECT_EQ(page(tabs)->repeatButton()->isChecked(), modes.last() != PlaybackQueueRepeat::off);
    }
    EXPECT_EQ(modes, (QList<PlaybackQueueRepeat>{PlaybackQueueRepeat::repeatAll, PlaybackQueueRepeat::repeatOne, PlaybackQueueRepeat::off}));
    page(tabs)->shuffleButton()->click();
    EXPECT_FALSE(core.queueSnapshot().shuffle);

    // The current row does nothing; another moves the queue and asks for its download.
    QList<qint64> chosen;
    QObject::connect(&tabs, &RightPanelTabs::queueItemChosen, &tabs, [&](const DownloadEntity& d) { chosen << d.id; });
    // Fetched again, since the clicks above changed the queue and with it possibly the page.
    rows = page(tabs)->rows();
    // The signal is sent directly in place of a mouse click. Row 1 is the panel's own download, so
    // nothing is asked for and the queue keeps its index 0, although that names another row.
    Q_EMIT rows->itemClicked(rows->item(1));
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(core.queueSnapshot().currentIndex, 0);
    // Row 2 holds the download with id 3, so the request carries 3 while the queue's index becomes
    // 2.
    Q_EMIT rows->itemClicked(rows->item(2));
    EXPECT_EQ(chosen, QList<qint64>{3});
    EXPECT_EQ(core.queueSnapshot().currentIndex, 2);

    // A longer queue: more rows and a taller page, up to what the panel leaves.
    const int before = tabs.pageHeight();
    // Adds five downloads, ids 4 to 8, to the three already queued, which makes eight rows.
    for (qint64 id = 4; id <= 8; ++id)
        container.read(playbackQueueProvider).addToQueue(queued(id, QStringLiteral("Song %1.m4a").arg(id)));
    QCoreApplication::processEvents();
    ASSERT_TRUE(page(tabs));
    EXPECT_EQ(page(tabs)->rows()->count(), 8);
    EXPECT_EQ(page(tabs)->findChild<QLabel*>(QStringLiteral("right_panel_queue_count"))->text(), QStringLiteral("8 items"));
    EXPECT_GT(tabs.pageHeight(), before);
    // The height follows from the row count, the width of the tabs and the 900 given when the tabs
    // were built, so the page and the shared calculation must agree.
    EXPECT_EQ(tabs.pageHeight(), rightPanelTabViewportHeight(8, tabs.width(), 900));

    // An emptied queue shows the empty page again.
    container.read(playbackQueueProvider).setQueue({}, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page(tabs));
}

TEST_F(RightPanelQueue, ALongTitleAndItsMetaKeepToOneLineEachCutWithAnEllipsis)
{
    PlaybackCore& core = container.read(playbackCoreProvider);
    // Both the title and the uploader are too long for the row, so each line has to be cut by
    // itself.
    DownloadEntity longOne = queued(1, QStringLiteral("Long.m4a"),
                                    QStringLiteral("A song whose title runs on far past the width of the narrow right panel's row"));
    longOne.uploader = QStringLiteral("An uploader with a long channel name that does not fit either");
    const DownloadEntity other = queued(2, QStringLiteral("Other.m4a"));
    container.read(playbackQueueProvider).setQueue({longOne, other}, 0);
    // The panel stands on the other download, so the long row is measured in its plain look.
    RightPanelTabs tabs(other, int(core.queueIds().size()), 900);
    tabs.setQueueSource(&core);
    tabs.resize(320, 600);
    tabs.show();
    RightPanelQueuePage* shown = page(tabs);
    ASSERT_TRUE(shown);
    QWidget* row = shown->rows()->itemWidget(shown->rows()->item(0));
    ASSERT_TRUE(row);
    for (const char* name : {"right_panel_queue_title", "right_panel_queue_meta"}) {
        auto* label = row->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_TRUE(label) << name;
        // The cut depends on the width the layout gives the label, so it may come after the first
        // events.
        EXPECT_TRUE(QTest::qWaitFor([&] { return label->text().endsWith(QChar(0x2026)); }, 3000)) << name << ": " << label->text().toStdString();
        EXPECT_FALSE(label->text().contains(QLatin1Char('\n'))) << name;
        // An ellipsis alone does not prove that the text fits, so the cut text is measured in the
        // label's own font.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << name;
    }
    // Only the current row's thumbnail wears the accent frame.
    for (int i = 0; i < shown->rows()->count(); ++i) {
        // The frame has to be there exactly when the row is marked as current, so a missing one
        // fails as well as an extra one.
        QWidget* each = shown->rows()->itemWidget(shown->rows()->item(i));
        EXPECT_EQ(each->findChild<QWidget*>(QStringLiteral("right_panel_queue_thumbnail_ring")) != nullptr,
                  shown->rows()->item(i)->data(Qt::UserRole + 1).toBool())
            << i;
    }
    // Pictures of the page in the light and dark themes and right to left.
    QDir().mkpath(QStringLiteral("/tmp/player_surfaces_shots"));
    for (const auto& [look, dark, language] : {std::tuple{"light", false, "en"}, std::tuple{"dark", true, "en"}, std::tuple{"ar", false, "ar"}}) {
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        Localization::instance().load(QString::fromLatin1(language));
        qApp->setLayoutDirection(QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        // Built anew in each look, so these pictures show a page that started in its theme and
        // language.
        RightPanelTabs pictured(other, int(core.queueIds().size()), 900);
        pictured.setQueueSource(&core);
        pictured.resize(320, 330);
        pictured.show();
        QTest::qWait(50);
        EXPECT_TRUE(pictured.grab().save(QStringLiteral("/tmp/player_surfaces_shots/queue-%1.png").arg(QLatin1String(look))));
    }
    // And built in English, then switched to Arabic while shown, in each theme.
    for (const auto& [look, dark] : {std::pair{"light", false}, std::pair{"dark", true}}) {
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        // The pass before ended in Arabic, so English has to be set again for the switch below to
        // change anything.
        Localization::instance().setLanguage(QStringLiteral("en"), nullptr);
        RightPanelTabs live(other, int(core.queueIds().size()), 900);
        live.setQueueSource(&core);
        live.resize(320, 330);
        live.show();
        QTest::qWait(50);
        Localization::instance().setLanguage(QStringLiteral("ar"), nullptr);
        QTest::qWait(50);
        // Read from tabs that were built in English, so the name must have been renewed by the
        // switch itself.
        EXPECT_EQ(live.tabBar()->accessibleTabName(RightPanelTabs::playlist), Localization::instance().tr(QStringLiteral("rightPanel.tabs.playlist")));
        EXPECT_TRUE(live.grab().save(QStringLiteral("/tmp/player_surfaces_shots/queue-live-ar-%1.png").arg(QLatin1String(look))));
    }
    // Undoes the theme, language and direction for the whole application, whatever the last pass
    // left.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    Localization::instance().load(QStringLiteral("en"));
    qApp->setLayoutDirection(Qt::LeftToRight);
}

TEST_F(RightPanelQueue, AnotherCurrentRowEasesIntoItsLookOnTheSamePageAndNoAnimationsJumpsThere)
{
    PlaybackCore& core = container.read(playbackCoreProvider);
    const DownloadEntity first = queued(1, QStringLiteral("First.m4a"));
    const DownloadEntity second = queued(2, QStringLiteral("Second.m4a"));
    const DownloadEntity third = queued(3, QStringLiteral("Third.m4a"));
    container.read(playbackQueueProvider).setQueue({first, second, third}, 0);
    // Set explicitly, so the easing runs even on a desktop that has its animations turned off.
    DesktopAppearance::instance().setAnimationsDisabledOverride(false);
    RightPanelTabs tabs(second, 3, 900);
    tabs.setQueueSource(&core);
    tabs.resize(360, 600);
    tabs.show();
    RightPanelQueuePage* shown = page(tabs);
    ASSERT_TRUE(shown);
    // The look runs from 0 for a plain row to 1 for the current one. A new page starts at its end
    // values and does not ease in from 0.
    EXPECT_DOUBLE_EQ(shown->rowLook(1), 1.0) << "a page comes with its looks in place";
    EXPECT_DOUBLE_EQ(shown->rowLook(2), 0.0);
    const auto ringOn = [&](int i) {
        return shown->rows()->itemWidget(shown->rows()->item(i))->findChild<QWidget*>(QStringLiteral("right_panel_queue_thumbnail_ring")) != nullptr;
    };

    // The panel moves on to the third item: the same page and rows, the looks easing over.
    tabs.setInputs(third, 3, 900);
    // Easing needs the old rows to still be there, so the page must be the same object and not a
    // rebuilt one.
    ASSERT_EQ(page(tabs), shown);
    EXPECT_TRUE(shown->rows()->item(2)->data(Qt::UserRole + 1).toBool());
    EXPECT_FALSE(shown->rows()->item(1)->data(Qt::UserRole + 1).toBool());
    // No events have run since the change, so the animation cannot have finished yet. The mark in
    // the row's data, by contrast, has already moved.
    EXPECT_LT(shown->rowLook(2), 1.0) << "the new current row eases in rather than jumping";
    // Both ends are compared exactly, so the animation has to finish on 1 and 0 and not merely
    // close to them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->rowLook(2) == 1.0 && shown->rowLook(1) == 0.0; }, 5000));
    EXPECT_TRUE(ringOn(2));
    EXPECT_FALSE(ringOn(1)) << "the ring leaves with the look";
    shown->shuffleButton()->click();
    ASSERT_EQ(page(tabs), shown);
    EXPECT_TRUE(shown->shuffleButton()->isChecked());
    // The argument picks the toggle: false reads the shuffle button's look and true the repeat
    // button's.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->toggleLook(false) == 1.0; }, 5000));

    // Without animations every change is there at once.
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    tabs.setInputs(first, 3, 900);
    EXPECT_DOUBLE_EQ(shown->rowLook(0), 1.0);
    EXPECT_DOUBLE_EQ(shown->rowLook(2), 0.0);
    EXPECT_TRUE(ringOn(0));
    EXPECT_FALSE(ringOn(2));
    shown->repeatButton()->click();
    EXPECT_DOUBLE_EQ(shown->toggleLook(true), 1.0);
    // Lifts the override so that later tests follow the desktop's own setting again.
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

} // namespace

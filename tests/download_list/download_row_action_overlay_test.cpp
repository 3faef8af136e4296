// The keyboard-focused row carries real buttons over its painted controls: Tab walks them, Enter
// and Space press them, assistive technology finds and presses them, and each does exactly what a
// pointer click on that painted spot does.
#include "core/l10n/localization.h"
#include "features/home/presentation/list/download_row_action_overlay.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "support/download_row_entities.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QStyleOptionViewItem>
#include <QListView>
#include <QMap>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

QString tr(const QString& key) { return Localization::instance().tr(key); }

DownloadEntity download(qint64 id, DownloadStatus status, const QString& title = {})
{
    return test::rowTestDownload(id, status, title);
}

// The selection box names the download it selects.
QString selectLabelOf(const DownloadEntity& d)
{
    return Localization::instance().tr(QStringLiteral("home.selectDownload")) + QStringLiteral(": ") +
           d.title.value_or(d.filenameWithoutExtension());
}

struct Click {
    DownloadListItem item;
    DownloadRowPart part;
};

class RowActionOverlay : public ::testing::Test {
protected:
    RowActionOverlay()
    {
        list.resize(1100, 500);
        QObject::connect(&list, &DownloadsList::rowPartClicked, [this](const DownloadListItem& item, DownloadRowPart part, QPoint) {
            clicks.append(Click{item, part});
        });
        list.show();
        list.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&list));
    }

    DownloadRowActionOverlay* overlay() const { return list.rowActions(); }
    QStringList shownNames() const
    {
        QStringList names;
        for (QAbstractButton* b : overlay()->shownButtons())
            names.append(b->accessibleName());
        return names;
    }
    QAbstractButton* button(DownloadRowPart part) const
    {
        for (QAbstractButton* b : overlay()->shownButtons())
            if (DownloadRowActionOverlay::partOf(b) == part)
                return b;
        return nullptr;
    }
    // A pointer click on the viewport, where the rows are painted.
    void clickViewport(const QPoint& at) { QTest::mouseClick(list.view()->viewport(), Qt::LeftButton, {}, at); }

    DownloadsList list;
    QList<Click> clicks;
};

TEST_F(RowActionOverlay, EachRowKindGetsButtonsForExactlyThePaintedControlsInReadingOrder)
{
    GroupedItem group{{download(20, DownloadStatus::completed), download(21, DownloadStatus::completed)},
                      QStringLiteral("Mix"), QStringLiteral("PL1"), GroupedItemKind::ytSourcePlaylist, {}, {}, {}};
    struct Case {
        const char* name;
        DownloadListItem item;
        QStringList buttons;
    };
    DownloadEntity recording = download(5, DownloadStatus::downloading);
    recording.url = QStringLiteral("https://www.youtube.com/watch?v=live5");
    recording.downloadMethod = download_method::ytdlp;
    recording.executionPlanJson = QStringLiteral(R"({"isLiveStream":true})");
    const std::vector<Case> cases = {
        {"downloading",
         SingleItem{download(1, DownloadStatus::downloading)},
         {tr("downloads.pause"), tr("common.more"), selectLabelOf(download(1, DownloadStatus::downloading))}},
        {"paused",
         SingleItem{download(2, DownloadStatus::paused)},
         {tr("downloads.resume"), tr("common.more"), selectLabelOf(download(2, DownloadStatus::paused))}},
        {"failed",
         SingleItem{download(3, DownloadStatus::failed)},
         {tr("common.retry"), tr("common.more"), selectLabelOf(download(3, DownloadStatus::failed))}},
        {"live recording",
         SingleItem{recording},
         {tr("downloads.pause"), tr("contextMenu.stopAndSave"), tr("common.more"), selectLabelOf(recording)}},
        {"completed",
         SingleItem{download(4, DownloadStatus::completed)},
         {tr("downloads.playVideoTooltip"), tr("contextMenu.showInFolder"), tr("common.more"), selectLabelOf(download(4, DownloadStatus::completed))}},
        {"analysed link", ExtractionProvisionalItem{QStringLiteral("https://media.test/watch")}, {tr("common.cancel")}},
        {"group", group, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicks.clear();
        list.setItems(QList<DownloadListItem>{c.item});
        EXPECT_TRUE(overlay()->isHidden()) << "nothing is focused yet";
        list.focusRow(0);
        ASSERT_FALSE(overlay()->isHidden());
        if (std::holds_alternative<GroupedItem>(c.item)) {
            // A group: its own primary, folder and menu buttons and the chevron that opens it.
            QList<DownloadRowPart> parts;
            for (QAbstractButton* b : overlay()->shownButtons())
                parts.append(DownloadRowActionOverlay::partOf(b));
            EXPECT_EQ(parts.last(), DownloadRowPart::openTarget);
            EXPECT_TRUE(parts.contains(DownloadRowPart::more));
            EXPECT_EQ(overlay()->accessibleName(), DownloadRowPainter::semanticsLabel(c.item));
        } else {
            EXPECT_EQ(shownNames(), c.buttons);
        }
        // Every button lies on the painted control a pointer would click: hidden again, the
        // overlay lets the same click reach the painted row, and both report the same part.
        for (QAbstractButton* b : overlay()->shownButtons()) {
            const DownloadRowPart part = DownloadRowActionOverlay::partOf(b);
            const QPoint onViewport = list.view()->viewport()->mapFromGlobal(b->mapToGlobal(b->rect().center()));
            // The checkbox selects the row; every other control reports its part.
            auto outcome = [&]() -> std::optional<DownloadRowPart> {
                if (!list.model()->selectedIds().isEmpty())
                    return DownloadRowPart::selection;
                return clicks.isEmpty() ? std::nullopt : std::optional(clicks.last().part);
            };
            clicks.clear();
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            EXPECT_EQ(outcome(), part) << b->accessibleName().toStdString();
            list.model()->setSelectedIds({});
            list.model()->setFocusedIdentity(std::nullopt);
            ASSERT_TRUE(overlay()->isHidden());
            clicks.clear();
            clickViewport(onViewport);
            EXPECT_EQ(outcome(), part) << "painted " << b->accessibleName().toStdString();
            list.model()->setSelectedIds({});
            list.focusRow(0);
        }
    }
}

TEST_F(RowActionOverlay, ASingleDownloadsActionButtonsCarryItsIdSoAnAutomationStepFindsThem)
{
    list.delegate()->setStudioOffer([](const DownloadEntity& d) { return d.id == 4; });
    DownloadEntity recording = download(5, DownloadStatus::downloading);
    recording.url = QStringLiteral("https://www.youtube.com/watch?v=live5");
    recording.downloadMethod = download_method::ytdlp;
    recording.executionPlanJson = QStringLiteral(R"({"isLiveStream":true})");
    GroupedItem group{{download(20, DownloadStatus::completed), download(21, DownloadStatus::completed)},
                      QStringLiteral("Mix"), QStringLiteral("PL1"), GroupedItemKind::ytSourcePlaylist, {}, {}, {}};
    struct Case {
        const char* name;
        DownloadListItem item;
        QMap<DownloadRowPart, QString> keys;
    };
    const std::vector<Case> cases = {
        {"live recording",
         SingleItem{recording},
         {{DownloadRowPart::stopAndSave, QStringLiteral("download_stop_and_save_action_button_5")},
          {DownloadRowPart::more, QStringLiteral("download_more_action_button_5")}}},
        {"completed",
         SingleItem{download(4, DownloadStatus::completed)},
         {{DownloadRowPart::studio, QStringLiteral("download_studio_action_button_4")},
          {DownloadRowPart::openFolder, QStringLiteral("download_open_folder_action_button_4")},
          {DownloadRowPart::more, QStringLiteral("download_more_action_button_4")}}},
        // A group's buttons stand for no one download: the keys of the row before do not stay on them.
        {"group", group, {{DownloadRowPart::more, QString()}, {DownloadRowPart::openFolder, QString()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.setItems(QList<DownloadListItem>{c.item});
        list.focusRow(0);
        ASSERT_FALSE(overlay()->isHidden());
        for (auto it = c.keys.cbegin(); it != c.keys.cend(); ++it) {
            QAbstractButton* b = button(it.key());
            ASSERT_NE(b, nullptr) << int(it.key());
            EXPECT_EQ(b->objectName(), it.value());
            if (!it.value().isEmpty()) {
                EXPECT_EQ(list.findChild<QAbstractButton*>(it.value()), b);
            }
        }
    }
}

TEST_F(RowActionOverlay, TabWalksTheFocusedRowsButtonsAndEnterOrSpacePressesThem)
{
    list.setDownloads({download(1, DownloadStatus::completed), download(2, DownloadStatus::downloading)});
    list.view()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list.view(), Qt::Key_Down);
    QTest::keyClick(list.view(), Qt::Key_Down);
    ASSERT_EQ(list.model()->focusedIdentity(), QStringLiteral("download_2"));

    QTest::keyClick(list.view(), Qt::Key_Tab);
    QWidget* first = QApplication::focusWidget();
    ASSERT_EQ(first, button(DownloadRowPart::primaryAction));
    QTest::keyClick(first, Qt::Key_Return);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.last().part, DownloadRowPart::primaryAction);
    EXPECT_EQ(std::get<SingleItem>(clicks.last().item).download().id, 2);

    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button(DownloadRowPart::more));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QAbstractButton* select = button(DownloadRowPart::selection);
    ASSERT_EQ(QApplication::focusWidget(), select);
    QTest::keyClick(select, Qt::Key_Space);
    EXPECT_EQ(list.model()->selectedIds(), (QSet<qint64>{2}));
    // In selection mode the row keeps only its checkbox; it stays under the keyboard, checked.
    ASSERT_EQ(overlay()->shownButtons(), QList<QAbstractButton*>{select});
    EXPECT_TRUE(select->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), select);
    QTest::keyClick(select, Qt::Key_Space);
    EXPECT_TRUE(list.model()->selectedIds().isEmpty());
    EXPECT_FALSE(select->isChecked());

    // The row keys still work from a button: Up moves to the row above and the keyboard goes
    // back to the list; Shift+Tab from the first button does too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(list.model()->focusedIdentity(), QStringLiteral("download_1"));
    EXPECT_EQ(QApplication::focusWidget(), list.view());
    // A finished video's picture comes first: it plays the video.
    QTest::keyClick(list.view(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button(DownloadRowPart::thumbnail));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(clicks.last().part, DownloadRowPart::thumbnail);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button(DownloadRowPart::openFolder));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), button(DownloadRowPart::thumbnail));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), list.view());
    // Escape drops the row focus: the buttons go and the keyboard stays in the list.
    QTest::keyClick(list.view(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(overlay()->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), list.view());
}

TEST_F(RowActionOverlay, AssistiveTechnologyFindsTheButtonsUnderTheListAndPressesThem)
{
    list.setDownloads({download(1, DownloadStatus::paused, QStringLiteral("Night & day"))});
    list.focusRow(0);
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(root, nullptr);
    QAccessibleInterface* group = nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* child = root->child(i); child && child->object() == overlay())
            group = child;
    ASSERT_NE(group, nullptr) << "the buttons hang under the list, beside its rows";
    EXPECT_EQ(group->text(QAccessible::Name), DownloadRowPainter::semanticsLabel(list.model()->itemAt(0)));
    QAccessibleInterface* resume = nullptr;
    for (int i = 0; i < group->childCount(); ++i) {
        QAccessibleInterface* child = group->child(i);
        if (!child->state().invisible && child->text(QAccessible::Name) == tr("downloads.resume"))
            resume = child;
    }
    ASSERT_NE(resume, nullptr);
    EXPECT_EQ(resume->role(), QAccessible::Button);
    ASSERT_NE(resume->actionInterface(), nullptr);
    resume->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // A press through accessibility animates the click first.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !clicks.isEmpty(); }, 5000));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.last().part, DownloadRowPart::primaryAction);
}

TEST_F(RowActionOverlay, TheButtonsFollowTheirRowAndLeaveWhenItScrollsAwayOrGoes)
{
    QList<DownloadEntity> many;
    for (qint64 id = 1; id <= 60; ++id)
        many.append(download(id, DownloadStatus::completed));
    list.setDownloads(many);
    list.focusRow(0);
    QAbstractButton* more = button(DownloadRowPart::more);
    ASSERT_NE(more, nullptr);
    const QPoint before = more->mapToGlobal(QPoint(0, 0));

    // Scrolled by 10 pixels: the button moves with the painted row.
    list.view()->verticalScrollBar()->setValue(10);
    ASSERT_EQ(button(DownloadRowPart::more), more);
    EXPECT_EQ(more->mapToGlobal(QPoint(0, 0)), before - QPoint(0, 10));
    // Scrolled far: the row is out of sight and so are its buttons.
    list.view()->verticalScrollBar()->setValue(list.view()->verticalScrollBar()->maximum());
    EXPECT_TRUE(overlay()->isHidden());
    // Focusing a row brings it into sight, buttons and all.
    list.focusRow(59);
    ASSERT_FALSE(overlay()->isHidden());
    ASSERT_NE(button(DownloadRowPart::more), nullptr);
    const QRect viewport(list.view()->viewport()->mapToGlobal(QPoint(0, 0)), list.view()->viewport()->size());
    for (QAbstractButton* b : overlay()->shownButtons())
        EXPECT_TRUE(viewport.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()))) << b->accessibleName().toStdString();

    // The row's status changes: its buttons change with it.
    many.last().status = DownloadStatus::failed;
    list.setDownloads(many);
    EXPECT_EQ(shownNames().first(), tr("common.retry"));
    // The row goes: so do the buttons, and the keyboard stays in the list.
    button(DownloadRowPart::more)->setFocus(Qt::TabFocusReason);
    many.removeLast();
    list.setDownloads(many);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(overlay()->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), list.view());

    // The grid: the focused tile gets its buttons too.
    list.setViewMode(QStringLiteral("grid"));
    list.focusRow(0);
    // The first tile eases back into view from the end of the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay()->isHidden(); }));
    EXPECT_TRUE(shownNames().contains(tr("common.more")));
}

TEST_F(RowActionOverlay, TooltipsShowTitlesAndLabelsAsPlainText)
{
    const QString title = QStringLiteral("Tom & Jerry <b>live</b>");
    list.setDownloads({download(1, DownloadStatus::completed, title)});
    list.focusRow(0);
    // The painted title's tooltip (through the row) and a button's tooltip read as typed.
    const QRect row = list.view()->visualRect(list.model()->index(0));
    const QPoint onTitle(row.left() + 16 + 140, row.top() + 20);
    QHelpEvent help(QEvent::ToolTip, onTitle, list.view()->viewport()->mapToGlobal(onTitle));
    QCoreApplication::sendEvent(list.view()->viewport(), &help);
    ASSERT_TRUE(QToolTip::isVisible());
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), title);
    QToolTip::hideText();
    shown.setHtml(button(DownloadRowPart::more)->toolTip());
    EXPECT_EQ(shown.toPlainText(), tr("common.more"));

    // The finished download's tick says what it means, where it is painted in either direction.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        list.view()->setLayoutDirection(direction);
        QStyleOptionViewItem option;
        option.rect = row;
        option.direction = direction;
        const DownloadRowLayout layout =
            list.delegate()->layoutFor(option.rect, list.model()->itemAt(0), list.delegate()->stateFor(option, 0));
        ASSERT_TRUE(layout.completedMark.isValid());
        const QPoint onTick = layout.completedMark.center().toPoint();
        QHelpEvent tick(QEvent::ToolTip, onTick, list.view()->viewport()->mapToGlobal(onTick));
        QCoreApplication::sendEvent(list.view()->viewport(), &tick);
        ASSERT_TRUE(QToolTip::isVisible());
        shown.setHtml(QToolTip::text());
        EXPECT_EQ(shown.toPlainText(), tr("downloadStatus.completed"));
        QToolTip::hideText();
    }
    list.view()->setLayoutDirection(Qt::LeftToRight);
}

} // namespace

// The selection box names its download for assistive technology: a row by its title or else its
// file name, a tile by the title it shows (a blank title gives way to the file name).
TEST(RowActionOverlayLabels, TheSelectionBoxNamesItsDownload)
{
    DownloadsList list;
    DownloadEntity blank = download(9, DownloadStatus::completed, QStringLiteral("   "));
    blank.filename = QStringLiteral("holiday.clip.mp4");
    const DownloadListItem item = SingleItem{blank};
    const QString prefix = Localization::instance().tr(QStringLiteral("home.selectDownload")) + QStringLiteral(": ");
    EXPECT_EQ(list.delegate()->partLabel(item, {}, DownloadRowPart::selection), prefix + QStringLiteral("   "));
    list.setViewMode(QStringLiteral("grid"));
    list.resize(900, 600);
    list.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.delegate()->isGrid(); }, 5000));
    EXPECT_EQ(list.delegate()->partLabel(item, {}, DownloadRowPart::selection), prefix + QStringLiteral("holiday.clip"));
}

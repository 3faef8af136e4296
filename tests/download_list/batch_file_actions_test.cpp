#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_colors.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/elided_label.h"
#include "features/home/presentation/list/batch_operations_bar.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/right_panel/tiktok_post_detail_view.h"
#include "support/await.h"
#include "support/scripted_download_queue.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QLayout>

#include <gtest/gtest.h>

#include <cmath>

#include <tuple>

using namespace tarvo;
using namespace tarvo::test;

namespace {

DownloadEntity download(qint64 id, DownloadStatus status)
{
    DownloadEntity d;
    d.id = id;
    d.status = status;
    d.filename = QStringLiteral("f%1.mp4").arg(id);
    d.savePath = QStringLiteral("/media");
    return d;
}

// The form a dialog with its own count and delete asks for.
BatchOperationsBar::Fields hostedFields(std::function<void()> clear = [] {})
{
    BatchOperationsBar::Fields fields;
    fields.embedded = true;
    fields.showSelectionCount = false;
    fields.showDelete = false;
    fields.onClearSelection = std::move(clear);
    return fields;
}

QString snackText(QWidget* host)
{
    QWidget* card = AppSnackBar::currentCard(host);
    QStringList texts;
    if (card)
        for (QLabel* label : card->findChildren<QLabel*>())
            texts << label->text();
    return texts.join('|');
}

// The buttons give up their labels when the actions' own room is under 980: the bar less its side
// spacing and, beside them, the selected count. A bar just over 980 wide with its count is compact.
TEST(BatchFileActions, TheActionsAreIconOnlyWhenTheirOwnRoomIsUnder980)
{
    DownloadListQueue queue;
    for (const bool embedded : {false, true}) {
        QWidget host;
        host.resize(1400, 100);
        BatchOperationsBar bar(nullptr, &queue, embedded ? hostedFields() : BatchOperationsBar::Fields{}, &host);
        bar.setState({download(1, DownloadStatus::failed)}, {1}, {});
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        auto* count = bar.findChild<QLabel*>();
        ASSERT_NE(count, nullptr);
        const int countRoom = embedded ? 0 : std::min(140, count->sizeHint().width()) + 6;
        const int sides = embedded ? 0 : 24;
        const int roomy = 980 + sides + countRoom;
        for (const auto& [width, compact] : {std::pair{roomy, false}, std::pair{roomy - 1, true}, std::pair{980 + sides, !embedded}}) {
            bar.resize(width, 50);
            EXPECT_EQ(bar.button("retry")->text().isEmpty(), compact) << embedded << " " << width;
            EXPECT_EQ(bar.button("retry")->accessibleName(), l10n("batchOps.retry"));
        }
    }
}

// The home bar is handed the queue's records of what the list shows: a selected download that the
// filter hides, as its own row or inside a group, is neither counted nor acted on.
TEST(BatchFileActions, TheBarOverTheListCountsAndActsOnlyOnTheSelectedRowsItShows)
{
    DownloadsList list;
    DownloadList queueRecords;
    for (qint64 id = 1; id <= 4; ++id)
        queueRecords.append(download(id, DownloadStatus::failed));
    list.setDownloads({download(1, DownloadStatus::failed), download(2, DownloadStatus::failed)});
    DownloadListQueue queue;
    QWidget host;
    BatchOperationsBar bar(nullptr, &queue, &host);
    const auto ids = [](const DownloadList& records) {
        QList<qint64> out;
        for (const DownloadEntity& d : records)
            out.append(d.id);
        return out;
    };
    EXPECT_EQ(ids(list.shownAmong(queueRecords)), (QList<qint64>{1, 2}));
    bar.setState(list.shownAmong(queueRecords), {1, 3}, {});
    EXPECT_EQ(bar.findChild<OneLineLabel*>()->fullText(), Localization::instance().tr("batchOps.selected", {}, {{"count", "1"}}));
    EXPECT_EQ(BatchOperationsBar::listsFor({download(1, DownloadStatus::failed)}, {}).retryable, QList<qint64>{1});
    // A group's members are shown too.
    GroupedItem group{{download(3, DownloadStatus::failed), download(4, DownloadStatus::failed)}, QStringLiteral("Trip"),
                      QStringLiteral("batch_trip"), GroupedItemKind::batch, {}, {}, {}};
    list.setItems(QList<DownloadListItem>{group});
    EXPECT_EQ(ids(list.shownAmong(queueRecords)), (QList<qint64>{3, 4}));
    bar.setState(list.shownAmong(queueRecords), {1, 3}, {});
    EXPECT_EQ(bar.findChild<OneLineLabel*>()->fullText(), Localization::instance().tr("batchOps.selected", {}, {{"count", "1"}}));
    bar.setState(list.shownAmong(queueRecords), {1, 2}, {});
    EXPECT_TRUE(bar.isHidden()) << "nothing selected is shown: the bar takes no space";
}

// Escape inside the bar clears the selection as deselect-all does: through the host's own dismiss
// where it gave one, leaving the shared selection to it, else by emptying it.
TEST(BatchFileActions, EscapeDeselectsThroughTheHostsDismissWhereItGaveOne)
{
    DownloadListQueue queue;
    for (const bool hosted : {true, false}) {
        QWidget host;
        int dismissed = 0;
        BatchOperationsBar bar(nullptr, &queue, hosted ? hostedFields([&] { ++dismissed; }) : BatchOperationsBar::Fields{}, &host);
        QList<QSet<qint64>> left;
        QObject::connect(&bar, &BatchOperationsBar::selectionChanged, [&](const QSet<qint64>& s) { left.append(s); });
        bar.setState({download(1, DownloadStatus::failed), download(2, DownloadStatus::paused)}, {1, 2}, {});
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QTest::keyClick(bar.button("retry"), Qt::Key_Escape);
        EXPECT_EQ(dismissed, hosted ? 1 : 0);
        EXPECT_EQ(left, hosted ? QList<QSet<qint64>>{} : QList<QSet<qint64>>{QSet<qint64>{}});
        QTest::keyClick(bar.button("retry"), Qt::Key_A);
        EXPECT_EQ(dismissed, hosted ? 1 : 0) << "other keys pass on";
    }
}

// The bar in its own row lies on the accent container's wash; retry carries the accent, delete the
// error colour. PNGs under the build folder (screenshots/download_list), light, dark and in Arabic.
TEST(BatchFileActions, TheBarsLooksInLightDarkAndArabic)
{
    const QString folder = buildDir() + QStringLiteral("/screenshots/download_list");
    QDir().mkpath(folder);
    DownloadListQueue queue;
    for (const auto& [name, dark, language] : {std::tuple{"light", false, "en"}, std::tuple{"dark", true, "en"}, std::tuple{"arabic", false, "ar"}}) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QGuiApplication::setLayoutDirection(Localization::layoutDirection(QString::fromLatin1(language)));
        for (const auto& [width, embedded] : {std::pair{1200, false}, std::pair{700, false}, std::pair{300, false}, std::pair{1200, true}}) {
            QWidget host;
            host.resize(width, 60);
            BatchOperationsBar::Fields fields;
            fields.embedded = embedded;
            BatchOperationsBar bar(nullptr, &queue, std::move(fields), &host);
            bar.setState({download(1, DownloadStatus::failed), download(2, DownloadStatus::paused), download(3, DownloadStatus::cancelled)},
                         {1, 2, 3}, {});
            bar.resize(width, 50);
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            EXPECT_TRUE(host.grab().save(folder + QStringLiteral("/batch-bar-%1-%2%3.png")
                                                      .arg(QLatin1String(name))
                                                      .arg(width)
                                                      .arg(embedded ? QStringLiteral("-embedded") : QString())));
        }
    }
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// Retry's accent and delete's error colour are read from the theme the bar paints in: switching
// light to dark while the bar stands repaints both in the dark theme's colours.
TEST(BatchFileActions, TheTintedActionsFollowALiveThemeSwitch)
{
    AppTheme::install(*qApp, AppTheme::lightTheme());
    DownloadListQueue queue;
    QWidget host;
    host.resize(1200, 60);
    BatchOperationsBar bar(nullptr, &queue, BatchOperationsBar::Fields{}, &host);
    bar.setState({download(1, DownloadStatus::failed), download(3, DownloadStatus::cancelled)}, {1, 3}, {});
    bar.resize(1200, 50);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The border is the tint at 36 %: drawn on white it shows as that blend, so the check measures
    // how near the border comes to the tint laid over white.
    auto borderNear = [](QPushButton* button, const QColor& tint) {
        QImage drawn(button->size(), QImage::Format_ARGB32);
        drawn.fill(Qt::white);
        button->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor ground(Qt::white);
        const QColor edge = drawn.pixelColor(drawn.width() / 2, 0);
        const auto blend = [&](int a, int b) { return int(std::lround(a * 0.36 + b * 0.64)); };
        return std::abs(edge.red() - blend(tint.red(), ground.red())) + std::abs(edge.green() - blend(tint.green(), ground.green())) +
               std::abs(edge.blue() - blend(tint.blue(), ground.blue()));
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QCoreApplication::processEvents();
        const AppColorScheme& scheme = AppColors::colorScheme(dark ? Brightness::dark : Brightness::light, false);
        const AppColorScheme& other = AppColors::colorScheme(dark ? Brightness::light : Brightness::dark, false);
        ASSERT_NE(scheme.primary, other.primary);
        // Nearer to this theme's tint than to the other theme's, which the bar was built in.
        EXPECT_LT(borderNear(bar.button(QStringLiteral("retry")), QColor::fromRgba(scheme.primary)),
                  borderNear(bar.button(QStringLiteral("retry")), QColor::fromRgba(other.primary)));
        EXPECT_LT(borderNear(bar.button(QStringLiteral("delete")), QColor::fromRgba(scheme.error)),
                  borderNear(bar.button(QStringLiteral("delete")), QColor::fromRgba(other.error)));
        EXPECT_LT(borderNear(bar.button(QStringLiteral("retry")), QColor::fromRgba(scheme.primary)), 40);
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

// Rename and move act on the finished files that are still there, and only those leave the
// selection when every one of them went through.
// The rename question: Cancel, then OK as the one filled button, which answers only while the
// pattern holds more than blanks, with the pattern trimmed. The picture, light, dark and Arabic, goes under the build
// folder for a person to look at.
TEST(BatchFileActions, TheRenameQuestionsOkIsFilledAndTakesOnlyAPattern)
{
    const QString folder = buildDir() + QStringLiteral("/screenshots/download_list");
    QDir().mkpath(folder);
    DownloadListQueue queue;
    const struct {
        const char* name;
        bool dark;
        const char* language;
    } looks[] = {{"light", false, "en"}, {"dark", true, "en"}, {"arabic", false, "ar"}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        QGuiApplication::setLayoutDirection(Localization::layoutDirection(QString::fromLatin1(look.language)));
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QWidget host;
        host.resize(900, 500);
        BatchOperationsBar bar(nullptr, &queue, &host);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QCoro::Task<std::optional<QString>> asking = bar.askRenamePattern();
        auto* dialog = host.findChild<QDialog*>(QStringLiteral("batch-rename-dialog"));
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("batch-rename-ok"));
        auto* field = dialog->findChild<QLineEdit*>();
        ASSERT_TRUE(ok && field);
        // Cancel, then OK at the row's end, in the reading direction.
        const QRect cancel = dialog->findChild<QPushButton*>(QStringLiteral("batch-rename-cancel"))->geometry();
        EXPECT_EQ(cancel.center().x() < ok->geometry().center().x(), dialog->layoutDirection() == Qt::LeftToRight);
        EXPECT_FALSE(ok->isEnabled());
        field->setText(QStringLiteral("   "));
        EXPECT_FALSE(ok->isEnabled()) << "blanks are no pattern";
        field->setText(QStringLiteral(" {title} "));
        ASSERT_TRUE(ok->isEnabled());
        QApplication::processEvents();
        const QImage shown = dialog->grab().toImage();
        const QRect r = ok->geometry();
        EXPECT_EQ(shown.pixelColor(r.left() + 6, r.center().y()), QColor::fromRgb(AppTheme::installed().roles.actionBg));
        EXPECT_TRUE(shown.save(folder + QStringLiteral("/rename-question-%1.png").arg(look.name)));
        ok->click();
        EXPECT_EQ(awaitTask(std::move(asking)), std::optional<QString>(QStringLiteral("{title}")));
    }
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

TEST(BatchFileActions, RenameAndMoveTakeTheReadyFilesAndReportTheirResult)
{
    QList<std::pair<QList<qint64>, QString>> renamed, moved;
    int refuse = 0;
    auto parts = std::make_shared<ScriptedDownloadQueue>();
    parts->on.bulkRename = [&](QList<qint64> ids, QString pattern) -> QCoro::Task<BatchResult> {
        renamed.append({ids, pattern});
        co_return BatchResult{int(ids.size()) - refuse, refuse, {}};
    };
    parts->on.bulkMove = [&](QList<qint64> ids, QString folder) -> QCoro::Task<BatchResult> {
        moved.append({ids, folder});
        co_return BatchResult{int(ids.size()), 0, {}};
    };
    DownloadListQueue queue;
    queue.bulk = parts;
    QWidget host;
    host.resize(1200, 100);
    BatchOperationsBar bar(nullptr, &queue, &host);
    bar.resize(1200, 50);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QSet<qint64> selection;
    QObject::connect(&bar, &BatchOperationsBar::selectionChanged, [&](const QSet<qint64>& s) {
        selection = s;
        bar.setState({download(1, DownloadStatus::completed), download(2, DownloadStatus::completed),
                      download(3, DownloadStatus::downloading)},
                     s, {2});
    });
    selection = {1, 2, 3};
    bar.setState({download(1, DownloadStatus::completed), download(2, DownloadStatus::completed),
                  download(3, DownloadStatus::downloading)},
                 selection, {2});
    EXPECT_FALSE(bar.button("rename")->isHidden());
    EXPECT_FALSE(bar.button("move")->isHidden());
    bar.resize(700, 50);
    EXPECT_TRUE(bar.button("rename")->isHidden()) << "narrow: behind the more button";
    EXPECT_FALSE(bar.findChild<QPushButton*>("batch-action-more")->isHidden());

    std::optional<QString> answer = QStringLiteral("  {title}  ");
    bar.askRenamePattern = [&]() -> QCoro::Task<std::optional<QString>> { co_return answer; };
    bar.askMoveFolder = [&]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/elsewhere"); };

    // A refused file keeps the selection and warns.
    refuse = 1;
    awaitTask(bar.renameSelected());
    ASSERT_EQ(renamed.size(), 1);
    EXPECT_EQ(renamed[0].first, QList<qint64>{1}) << "the missing file and the running download are left out";
    EXPECT_EQ(renamed[0].second, "{title}");
    EXPECT_EQ(selection, (QSet<qint64>{1, 2, 3}));
    EXPECT_EQ(snackText(&host), Localization::instance().tr("batchOps.partialFailure", {}, {{"succeeded", "0"}, {"failed", "1"}}));

    // A cancelled question does nothing.
    answer = std::nullopt;
    awaitTask(bar.renameSelected());
    EXPECT_EQ(renamed.size(), 1);

    awaitTask(bar.moveSelected());
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0].second, "/elsewhere");
    EXPECT_EQ(selection, (QSet<qint64>{2, 3}));
    EXPECT_EQ(snackText(&host), Localization::instance().tr("batchOps.successMove", {}, {{"count", "1"}}));
}

// Where the count and the actions stand follows the host: embedded with the count, the actions
// start at the left and the count closes the row; otherwise the count leads and the actions keep
// to the right end. The host's own control comes after the bar's actions, 8 further apart, and
// before deselect-all.
TEST(BatchFileActions, TheHostsFieldsPlaceTheCountTheActionsAndItsOwnControl)
{
    DownloadListQueue queue;
    struct Case {
        bool embedded;
        bool countAtEnd;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        QWidget host;
        host.resize(1200, 60);
        auto* own = new QPushButton(QStringLiteral("Own"));
        own->setObjectName(QStringLiteral("host-own-control"));
        int cleared = 0;
        BatchOperationsBar::Fields fields;
        fields.embedded = c.embedded;
        fields.trailingAction = own;
        fields.onClearSelection = [&] { ++cleared; };
        BatchOperationsBar bar(nullptr, &queue, std::move(fields), &host);
        bar.setState({download(1, DownloadStatus::failed)}, {1}, {});
        bar.resize(1200, 50);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QCoreApplication::processEvents();
        auto* count = bar.findChild<QLabel*>(QStringLiteral("batch-selected-count"));
        QScrollArea* area = bar.actionsArea();
        ASSERT_TRUE(count && area);
        EXPECT_EQ(count->geometry().left() > area->geometry().left(), c.countAtEnd) << c.embedded;
        // At least 44 high, embedded or not; a count too long for 140 ends in an ellipsis.
        EXPECT_GE(bar.minimumHeight(), 44) << c.embedded;
        EXPECT_GE(bar.height(), 44) << c.embedded;
        QFont large = count->font();
        large.setPixelSize(40);
        count->setFont(large);
        QCoreApplication::processEvents();
        EXPECT_LE(count->width(), 140) << c.embedded;
        EXPECT_TRUE(count->text().endsWith(QChar(0x2026))) << count->text().toStdString();
        count->setFont(QFont());
        QCoreApplication::processEvents();
        QWidget* retry = bar.button("retry");
        QWidget* remove = bar.button("delete");
        QWidget* deselect = bar.button("deselectAll");
        const int viewportRight = area->viewport()->width();
        const QRect deselectBox(deselect->mapTo(area->viewport(), QPoint()), deselect->size());
        const QRect retryBox(retry->mapTo(area->viewport(), QPoint()), retry->size());
        if (c.countAtEnd) {
            EXPECT_EQ(retryBox.left(), 0) << "the first action starts the row";
        } else {
            EXPECT_EQ(deselectBox.right(), viewportRight - 1) << "the last action ends it";
        }
        // Delete, then the host's control after a further gap, then deselect-all.
        ASSERT_EQ(own->parentWidget(), remove->parentWidget());
        EXPECT_FALSE(own->isHidden());
        EXPECT_EQ(own->geometry().left() - remove->geometry().right() - 1, 6 + 8);
        EXPECT_EQ(deselect->geometry().left() - own->geometry().right() - 1, 6);
        // The host's clearing, not the shared selection's, whether embedded or not.
        QObject::connect(&bar, &BatchOperationsBar::selectionChanged, [&](const QSet<qint64>&) { ADD_FAILURE(); });
        static_cast<QPushButton*>(deselect)->click();
        EXPECT_EQ(cleared, 1);
        // With nothing before it the gap goes: a merging download offers none of the actions.
        bar.setState({download(2, DownloadStatus::merging)}, {2}, {});
        QCoreApplication::processEvents();
        EXPECT_TRUE(remove->isHidden());
        EXPECT_EQ(deselect->geometry().left() - own->geometry().right() - 1, 6);
        if (c.countAtEnd) {
            EXPECT_EQ(own->geometry().left(), 0);
        }
    }
}

// A bar narrower than its icon-only actions scrolls them sideways rather than squeezing them; a
// wheel turned up or down moves them, and the scroll bar lies under the buttons.
TEST(BatchFileActions, ActionsThatDoNotFitScrollSideways)
{
    DownloadListQueue queue;
    QWidget host;
    host.resize(200, 80);
    BatchOperationsBar bar(nullptr, &queue, &host);
    bar.setState({download(1, DownloadStatus::failed), download(2, DownloadStatus::paused), download(3, DownloadStatus::downloading),
                  download(4, DownloadStatus::cancelled)},
                 {1, 2, 3, 4}, {});
    bar.resize(200, 70);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QCoreApplication::processEvents();
    QScrollArea* area = bar.actionsArea();
    for (const char* name : {"pause", "resume", "retry", "deselectAll"})
        EXPECT_EQ(bar.button(name)->size(), QSize(38, 38)) << name;
    QScrollBar* sideways = area->horizontalScrollBar();
    EXPECT_GT(sideways->maximum(), 0);
    EXPECT_GE(area->viewport()->height(), 38) << "the scroll bar leaves the buttons whole";
    const int before = sideways->value();
    QWheelEvent wheel(QPointF(10, 10), area->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area->viewport(), &wheel);
    EXPECT_NE(sideways->value(), before);
    // Wide enough again: nothing scrolls.
    bar.resize(1400, 70);
    QCoreApplication::processEvents();
    EXPECT_EQ(sideways->maximum(), 0);
}

// The TikTok post view's footer carries the bar inline, without a count, over the post's own
// downloads: a selection elsewhere is neither counted nor touched by its actions.
TEST(BatchFileActions, ThePostViewsFooterActsOnThePostsSelectedDownloads)
{
    auto parts = std::make_shared<ScriptedDownloadQueue>();
    QList<QList<qint64>> paused;
    parts->on.bulkPauseAcceptedIds = [&](QList<qint64> ids) -> QCoro::Task<QSet<qint64>> {
        paused.append(ids);
        co_return QSet<qint64>(ids.begin(), ids.end());
    };
    DownloadListQueue queue;
    queue.bulk = parts;
    TikTokPostDetailView::Callbacks callbacks;
    callbacks.makeBatchBar = [&](QWidget* parent) {
        BatchOperationsBar::Fields fields;
        fields.embedded = true;
        fields.showSelectionCount = false;
        return new BatchOperationsBar(nullptr, &queue, std::move(fields), parent);
    };
    DownloadEntity photo = download(1, DownloadStatus::downloading);
    DownloadEntity clip = download(2, DownloadStatus::completed);
    for (DownloadEntity* d : {&photo, &clip}) {
        d->sourceKind = QStringLiteral("tiktok_post");
        d->sourceSelectionId = QStringLiteral("post9");
    }
    QSet<qint64> missing;
    callbacks.fileMissingIds = [&] { return missing; };
    TikTokPostDetailView view(QStringLiteral("post9"), QStringLiteral("Post"), {photo, clip}, callbacks);
    view.resize(1100, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    BatchOperationsBar* bar = view.batchBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->objectName(), QStringLiteral("tiktok_post_batch_actions"));
    QList<QSet<qint64>> published;
    QObject::connect(&view, &TikTokPostDetailView::selectionChanged, [&](const QSet<qint64>& s) { published.append(s); });

    view.setSelection({99});
    EXPECT_TRUE(bar->isHidden()) << "only another list's download is selected";
    view.setSelection({1, 99});
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(bar->findChild<QLabel*>(QStringLiteral("batch-selected-count"))->isHidden());
    EXPECT_FALSE(bar->button("pause")->isHidden());
    // A finished file the queue found gone is neither renamed nor moved.
    view.setSelection({2, 99});
    EXPECT_FALSE(bar->findChild<QPushButton*>("batch-action-more")->isHidden());
    missing = {2};
    view.setSelection({1, 2, 99});
    missing.clear();
    EXPECT_TRUE(bar->findChild<QPushButton*>("batch-action-more")->isHidden());
    view.setSelection({1, 99});
    // The bar sits just before the select-all control, 8 apart.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.selectAllButton()->geometry().left() - bar->geometry().right() - 1,
              view.selectAllButton()->parentWidget()->layout()->spacing() + 8);
    awaitTask(bar->pauseSelected());
    EXPECT_EQ(paused, QList<QList<qint64>>{QList<qint64>{1}});
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published.last(), QSet<qint64>{99}) << "the other selection stays";
    EXPECT_EQ(view.selection(), QSet<qint64>{99});
    EXPECT_TRUE(bar->isHidden());

    // The footer with the bar, light, dark and in Arabic (screenshots/download_list).
    const QString folder = buildDir() + QStringLiteral("/screenshots/download_list");
    QDir().mkpath(folder);
    for (const auto& [name, dark, language] : {std::tuple{"light", false, "en"}, std::tuple{"dark", true, "en"}, std::tuple{"arabic", false, "ar"}}) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QGuiApplication::setLayoutDirection(Localization::layoutDirection(QString::fromLatin1(language)));
        TikTokPostDetailView shown(QStringLiteral("post9"), QStringLiteral("Post"), {photo, clip}, callbacks);
        shown.resize(1100, 420);
        shown.setSelection({1, 2});
        shown.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
        EXPECT_TRUE(shown.grab().save(folder + QStringLiteral("/post-footer-batch-%1.png").arg(QLatin1String(name))));
    }
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace

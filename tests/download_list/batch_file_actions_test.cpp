#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_snack_bar.h"
#include "features/home/presentation/list/batch_operations_bar.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/list/downloads_list.h"
#include "support/await.h"
#include "support/scripted_download_queue.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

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
        BatchOperationsBar bar(nullptr, &queue, &host);
        if (embedded)
            bar.setEmbedded([] {});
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
            EXPECT_EQ(bar.button("retry")->accessibleName(), Localization::instance().tr("batchOps.retry"));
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
    EXPECT_EQ(bar.findChild<QLabel*>()->text(), Localization::instance().tr("batchOps.selected", {}, {{"count", "1"}}));
    EXPECT_EQ(BatchOperationsBar::listsFor({download(1, DownloadStatus::failed)}, {}).retryable, QList<qint64>{1});
    // A group's members are shown too.
    GroupedItem group{{download(3, DownloadStatus::failed), download(4, DownloadStatus::failed)}, QStringLiteral("Trip"),
                      QStringLiteral("batch_trip"), GroupedItemKind::batch, {}, {}, {}};
    list.setItems(QList<DownloadListItem>{group});
    EXPECT_EQ(ids(list.shownAmong(queueRecords)), (QList<qint64>{3, 4}));
    bar.setState(list.shownAmong(queueRecords), {1, 3}, {});
    EXPECT_EQ(bar.findChild<QLabel*>()->text(), Localization::instance().tr("batchOps.selected", {}, {{"count", "1"}}));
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
        BatchOperationsBar bar(nullptr, &queue, &host);
        int dismissed = 0;
        if (hosted)
            bar.setEmbedded([&] { ++dismissed; });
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
        for (const int width : {1200, 700}) {
            QWidget host;
            host.resize(width, 60);
            BatchOperationsBar bar(nullptr, &queue, &host);
            bar.setState({download(1, DownloadStatus::failed), download(2, DownloadStatus::paused), download(3, DownloadStatus::cancelled)},
                         {1, 2, 3}, {});
            bar.resize(width, 50);
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            EXPECT_TRUE(host.grab().save(folder + QStringLiteral("/batch-bar-%1-%2.png").arg(QLatin1String(name)).arg(width)));
        }
    }
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// Rename and move act on the finished files that are still there, and only those leave the
// selection when every one of them went through.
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

} // namespace

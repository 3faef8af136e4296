#include "core/l10n/localization.h"
#include "core/widgets/app_snack_bar.h"
#include "features/home/presentation/list/batch_operations_bar.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "support/await.h"
#include "support/scripted_download_queue.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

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

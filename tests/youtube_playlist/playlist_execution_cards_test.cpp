// The execution detail dialog shows each item as home's cards of its downloads: one card per
// download, one grouped card for the outputs of one TikTok post, which opens the post's own view
// in place of the dialog's content, and a plain row while an item has none.

#include "core/theme/app_theme.h"
#include "core/widgets/elided_label.h"
#include "features/downloads/domain/entities/gallery_download_plan.h"
#include "features/home/presentation/home/home_execution_downloads_view.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/list/batch_operations_bar.h"
#include "features/home/presentation/right_panel/tiktok_post_detail_view.h"
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/playlist_execution_detail_dialog.h"
#include "support/await.h"
#include "support/scripted_download_queue.h"
#include "support/test_paths.h"
#include "youtube_playlist/playlist_execution_fixture.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QStackedLayout>
#include <QTest>
#include <QToolButton>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class ExecutionDetailCards : public ExecutionDbTest {
protected:
    DownloadEntity entity(qint64 id, const QString& name, const std::optional<QString>& post = std::nullopt)
    {
        DownloadEntity d = DownloadEntity::create(id, QStringLiteral("https://v.test/") + name, name, env.path("media"),
                                                  DownloadStatus::completed, QStringLiteral("youtube"),
                                                  QDateTime::currentDateTime(), QDateTime::currentDateTime());
        d.title = name;
        if (post) {
            d.sourceKind = QStringLiteral("tiktok_post");
            d.sourceSelectionId = *post;
        }
        return d;
    }

    // The item's card over its row, or none.
    QWidget* cardOf(PlaylistExecutionDetailDialog& dialog, const QString& videoId)
    {
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("playlist-execution-items"));
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString() == videoId)
                return list->itemWidget(list->item(i));
        return nullptr;
    }

    static QStringList cardNames(QWidget* card)
    {
        QStringList names;
        if (card)
            for (const DownloadsList* list : card->findChildren<DownloadsList*>())
                names << list->objectName();
        return names;
    }
};

} // namespace

TEST_F(ExecutionDetailCards, ItemsShowAsCardsAndAPostsOutputsAsOneCardThatOpensThePostsView)
{
    writeMediaFile(QStringLiteral("one.mp4"));
    const qint64 one = insertDownload("completed");
    const qint64 photo1 = insertDownload("completed");
    const qint64 photo2 = insertDownload("completed");
    const qint64 left = insertDownload("completed");
    const qint64 right = insertDownload("completed");
    seedSession(QStringLiteral("cards"), QStringLiteral("active"), {{QStringLiteral("resolved_total"), qint64(4)}});
    const QString pair = QStringLiteral("[%1,%2]").arg(photo1).arg(photo2);
    const QString two = QStringLiteral("[%1,%2]").arg(left).arg(right);
    seedItems(QStringLiteral("cards"), {{"one", "completed", one},
                                        {"post", "completed", std::nullopt, pair},
                                        {"two", "completed", std::nullopt, two},
                                        {"none", "skeleton"}});
    DownloadList queueState{entity(one, "one.mp4"), entity(photo1, "p1.jpg", QStringLiteral("post7")),
                            entity(photo2, "p2.jpg", QStringLiteral("post7")), entity(left, "left.mp4", QStringLiteral("postA")),
                            entity(right, "right.mp4", QStringLiteral("postB"))};
    std::unique_ptr<db::WatchQuery> sessions = repository.watchSessions();
    sessions->start();

    std::function<void()> queueChanged;
    PlaylistExecutionDetailServices services;
    services.repository = sharedRepository();
    services.sessions = sessions.get();
    services.downloads = [&queueState] { return queueState; };
    services.onDownloadsChanged = [&queueChanged](QObject*, std::function<void()> changed) { queueChanged = changed; };
    HomeExecutionDownloadsView* home = nullptr;
    const auto parts = std::make_shared<ScriptedDownloadQueue>();
    services.downloadsView = [&](QWidget* dialog) -> ExecutionDownloadsView* {
        parts->on.bulkDeleteAcceptedIds = deletingQueue(queueState);
        DownloadListQueue queue;
        queue.bulk = parts;
        home = new HomeExecutionDownloadsView(queue, dialog);
        home->actions().askDeleteFiles = [](QString, QString) -> QCoro::Task<std::optional<bool>> { co_return true; };
        return home;
    };
    PlaylistExecutionDetailDialog dialog(QStringLiteral("cards"), services);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.pageItems().size() == 4; }, 30000));

    // One card per download; the two photos of one post are one grouped card; two downloads of
    // different posts are two cards.
    EXPECT_EQ(cardNames(cardOf(dialog, "one")), QStringList{"execution-download-" + QString::number(one)});
    EXPECT_EQ(cardNames(cardOf(dialog, "post")), QStringList{"execution-tiktok-post-post7"});
    EXPECT_EQ(cardNames(cardOf(dialog, "two")),
              (QStringList{"execution-download-" + QString::number(left), "execution-download-" + QString::number(right)}));
    // An item without downloads shows its placeholder row, no download card.
    ASSERT_TRUE(cardOf(dialog, "none"));
    EXPECT_TRUE(cardNames(cardOf(dialog, "none")).isEmpty());
    EXPECT_TRUE(cardOf(dialog, "none")->findChild<QWidget*>(QStringLiteral("playlist-execution-placeholder")));
    // For a person to look at: the cards, and below the post's view.
    const QString shots = buildDir() + QStringLiteral("/screenshots/playlist_execution_cards");
    QDir().mkpath(shots);
    dialog.grab().save(shots + QStringLiteral("/1-items.png"));
    auto* grouped = dialog.findChild<DownloadsList*>(QStringLiteral("execution-tiktok-post-post7"));
    ASSERT_TRUE(grouped);
    const auto* post = std::get_if<GroupedItem>(&grouped->model()->itemAt(0));
    ASSERT_TRUE(post);
    EXPECT_EQ(post->kind, GroupedItemKind::tiktokPost);
    EXPECT_EQ(post->downloads.size(), 2);

    // A change of the queue that leaves the items' downloads the same keeps their cards.
    QWidget* kept = cardOf(dialog, "one");
    DownloadEntity renamed = entity(one, "one.mp4");
    renamed.title = QStringLiteral("renamed");
    queueState = DownloadList{renamed, queueState[1], queueState[2], queueState[3], queueState[4]};
    ASSERT_TRUE(queueChanged);
    queueChanged();
    EXPECT_EQ(cardOf(dialog, "one"), kept);
    auto* single = dialog.findChild<DownloadsList*>("execution-download-" + QString::number(one));
    ASSERT_TRUE(single);
    EXPECT_EQ(std::get<SingleItem>(single->model()->itemAt(0)).download().title, QStringLiteral("renamed"));

    // The card's own box selects its item, and shows the dialog's choice back.
    single->model()->setSelectedIds({one});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.batchSelection() == QSet<qint64>{one}; }, 30000));
    EXPECT_TRUE(dialog.selectedItemKeys().contains("one"));
    dialog.togglePageSelection();
    single = dialog.findChild<DownloadsList*>("execution-download-" + QString::number(one));
    EXPECT_EQ(single->model()->selectedIds(), QSet<qint64>{one}) << "select-all: every item";
    EXPECT_EQ(grouped->model()->selectedIds(), (QSet<qint64>{photo1, photo2}));
    dialog.clearSelection();
    EXPECT_TRUE(single->model()->selectedIds().isEmpty());

    // Opening the grouped card shows the post's own view in place of the content, back to the
    // dialog's title; its way back returns to the items.
    grouped->callbacks().openTikTokPost(*post);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.openPostKey() == QStringLiteral("post7"); }, 30000));
    auto* view = dialog.findChild<TikTokPostDetailView*>();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->downloads().size(), 2);
    // Its footer carries the batch actions while one of the post's downloads is ticked.
    ASSERT_TRUE(view->batchBar());
    EXPECT_TRUE(view->batchBar()->isHidden());
    view->setSelection({view->downloads().first().id});
    EXPECT_FALSE(view->batchBar()->isHidden());
    dialog.grab().save(shots + QStringLiteral("/2-post.png"));
    EXPECT_FALSE(dialog.findChild<QListWidget*>(QStringLiteral("playlist-execution-items"))->isVisible());
    view->findChild<QToolButton*>(QStringLiteral("tiktok_post_detail_back"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.openPostKey(); }, 30000));
    EXPECT_TRUE(dialog.findChild<QListWidget*>(QStringLiteral("playlist-execution-items"))->isVisible());

    // The post open while its downloads go elsewhere: the dialog goes back to its items once.
    dialog.openPost(QStringLiteral("post7"));
    ASSERT_TRUE(dialog.findChild<TikTokPostDetailView*>());
    queueState = DownloadList{queueState[0], queueState[3], queueState[4]};
    queueChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.openPostKey(); }, 30000));
    EXPECT_TRUE(dialog.findChild<QListWidget*>(QStringLiteral("playlist-execution-items"))->isVisible());

    // A deletion made from a card takes its item away once the queue deleted the download.
    ASSERT_TRUE(home);
    QCoro::Task<bool> deleting = home->actions().deleteDownloadsWithFileAwareness({queueState[0]});
    EXPECT_TRUE(awaitTask(std::move(deleting)));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return number(QStringLiteral("SELECT COUNT(*) FROM playlist_execution_items WHERE execution_id = 'cards' AND video_id = 'one'")) == 0;
        },
        30000));
}

// Items of a web page's media carry internal ids that hold the page's address: a row is named, on
// its card and to a screen reader, by the title the page offered it under, and the id and the
// address appear in neither.
TEST_F(ExecutionDetailCards, RowsAndTheirCardsAreNamedByTheOfferedTitlesNeverByInternalIds)
{
    const qint64 first = insertDownload("completed");
    const qint64 second = insertDownload("completed");
    seedSession(QStringLiteral("page"), QStringLiteral("completed"), {{QStringLiteral("resolved_total"), qint64(3)}});
    struct Row {
        const char* id;
        const char* title;
        std::optional<qint64> download;
        const char* fileStem;
    };
    const Row rows[] = {
        {"structured:1:http://127.0.0.1:8080/media/one.mp4", "First clip", first, "one"},
        {"structured:2:https://127.0.0.1:8443/media/two.mp4", "Second clip", second, "two"},
        {"structured:3:http://127.0.0.1:8080/live/index.m3u8", "Third clip", std::nullopt, nullptr},
    };
    QList<SeededItem> seeded;
    DownloadList queueState;
    for (const Row& r : rows) {
        seeded << SeededItem{QString::fromLatin1(r.id), r.download ? QStringLiteral("completed") : QStringLiteral("skeleton"), r.download};
        if (r.download)
            queueState << entity(*r.download, QString::fromLatin1(r.fileStem));
    }
    seedItems(QStringLiteral("page"), seeded);
    for (const Row& r : rows)
        exec(QStringLiteral("UPDATE playlist_execution_items SET title = ? WHERE video_id = ?"),
             {QString::fromLatin1(r.title), QString::fromLatin1(r.id)});
    std::unique_ptr<db::WatchQuery> sessions = repository.watchSessions();
    sessions->start();
    PlaylistExecutionDetailServices services;
    services.repository = sharedRepository();
    services.sessions = sessions.get();
    services.downloads = [&queueState] { return queueState; };
    services.downloadsView = [&](QWidget* dialog) -> ExecutionDownloadsView* {
        return new HomeExecutionDownloadsView(DownloadListQueue{}, dialog);
    };
    PlaylistExecutionDetailDialog dialog(QStringLiteral("page"), services);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.pageItems().size() == 3; }, 30000));

    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("playlist-execution-items"));
    ASSERT_EQ(list->count(), 3);
    for (int i = 0; i < 3; ++i) {
        const Row& r = rows[i];
        const QString spoken = list->item(i)->data(Qt::AccessibleTextRole).toString();
        EXPECT_TRUE(spoken.startsWith(QString::fromLatin1(r.title))) << spoken.toStdString();
        for (const char* internal : {"structured:", "http://", "https://", "127.0.0.1"})
            EXPECT_FALSE(spoken.contains(QLatin1String(internal))) << r.id << ": " << spoken.toStdString();
        if (!r.download)
            continue;
        auto* card = dialog.findChild<DownloadsList*>("execution-download-" + QString::number(*r.download));
        ASSERT_TRUE(card) << r.id;
        EXPECT_EQ(std::get<SingleItem>(card->model()->itemAt(0)).download().title, QString::fromLatin1(r.title)) << r.id;
    }
    // The item without a download stands as its placeholder: its title, and no key under it.
    QStringList shown;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisibleTo(&dialog)) {
            // A line cut to fit keeps what it stands for.
            const auto* line = dynamic_cast<const OneLineLabel*>(label);
            if (const QString text = line ? line->fullText() : label->text(); !text.isEmpty())
                shown << text;
        }
    EXPECT_TRUE(shown.contains(QStringLiteral("Third clip"))) << shown.join(QStringLiteral(" | ")).toStdString();
    for (const QString& text : std::as_const(shown))
        EXPECT_FALSE(text.contains(QStringLiteral("structured:"))) << text.toStdString();
    const QString shots = buildDir() + QStringLiteral("/screenshots/playlist_execution_cards");
    QDir().mkpath(shots);
    dialog.resize(900, 640);
    QTest::qWait(100);
    dialog.grab().save(shots + QStringLiteral("/page-items-light.png"));
    AppTheme::install(*qApp, AppTheme::darkTheme());
    QTest::qWait(100);
    dialog.grab().save(shots + QStringLiteral("/page-items-dark.png"));
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

// A post opened from the dialog hands its photos that have no local thumbnail to the thumbnail
// service once it is shown, and again when it is given new downloads; its videos and the photos
// that have one are left alone.
TEST(ExecutionPostThumbnails, APostsPhotosWithoutAThumbnailAreSentToGetOne)
{
    auto output = [](qint64 id, const char* name, const char* selector, std::optional<QString> thumbnail) {
        DownloadEntity d;
        d.id = id;
        d.url = QStringLiteral("https://www.tiktok.com/@someone/photo/7");
        d.filename = QString::fromLatin1(name);
        d.status = DownloadStatus::completed;
        GalleryDownloadPlan plan;
        plan.outputFilename = QStringLiteral("post7");
        plan.range = QString::fromLatin1(selector);
        d.executionPlanJson = plan.toJsonString();
        d.localThumbnailPath = std::move(thumbnail);
        return d;
    };
    const DownloadEntity bare = output(1, "p1.jpg", "tiktok:photo:1", std::nullopt);
    const DownloadEntity blank = output(2, "p2.jpg", "tiktok:photo:2", QStringLiteral("  "));
    const DownloadEntity drawn = output(3, "p3.jpg", "tiktok:photo:3", QStringLiteral("/tmp/p3.jpg"));
    const DownloadEntity clip = output(4, "clip.mp4", "tiktok:video:hd", std::nullopt);
    QWidget dialog;
    HomeExecutionDownloadsView home(DownloadListQueue{}, &dialog);
    QList<QList<qint64>> sent;
    home.setThumbnailBackfill([&](QList<DownloadEntity> photos) {
        QList<qint64> ids;
        for (const DownloadEntity& d : photos)
            ids << d.id;
        sent << ids;
    });
    QWidget* view = home.makePostView(QStringLiteral("post7"), QStringLiteral("Post"), {clip, drawn, blank, bare}, QStringLiteral("Back"), [] {},
                                      &dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sent.isEmpty(); }, 30000));
    EXPECT_EQ(sent, (QList<QList<qint64>>{{1, 2}}));
    home.updatePostView(view, QStringLiteral("Post"), {clip, blank});
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() == 2; }, 30000));
    EXPECT_EQ(sent.last(), QList<qint64>{2});
}

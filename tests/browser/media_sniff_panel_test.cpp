// The sniff panel under QTest: hidden while switched off, the DRM view over any entries, the
// waiting view for an empty list, then one card per entry with its download's progress, a retry
// for a failed one and a click handing the download flow the entry's target.
#include "core/l10n/localization.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/browser/presentation/widgets/media_sniff_panel.h"
#include "features/downloads/domain/services/download_progress_registry.h"
#include "support/character_position.h"
#include "support/drawn_ink.h"
#include "support/shown_label_text.h"
#include "support/tab_walk.h"
#include "support/test_paths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarvo;

namespace {

// Drives the real panel with providers and services made for the test, and reads the result back
// from its child widgets by object name. Found media enters through report(), downloads through
// the list, its change signal and the progress registry; the panel's requests come out in handed
// and retried. After a change a test calls settle() before it looks, because the panel may update
// through the event loop. The fixture's members outlive the panels, which are locals of the test
// bodies.
class MediaSniffPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Button and summary texts are compared in English, so the language is set before a panel
        // is made.
        Localization::instance().load(QStringLiteral("en"));
        // No probes here: the items stay as the page reported them.
        container.overrideWithValue(interceptedMediaProvider, std::make_shared<InterceptedMediaNotifier>());
        // A QCoro task starts running when it is called, and this one has no co_await, so the
        // target is recorded before the call returns. The result tells the panel whether to go on.
        services.onDownloadTarget = [this](BrowserDownloadTarget target) -> QCoro::Task<bool> {
            handed << target;
            co_return answer;
        };
        // Read anew on each call, so a test changes the downloads by assigning the member.
        services.downloads = [this] { return downloads; };
        // The receiver is the connection's context object: when it is destroyed the connection
        // goes with it, and the callback cannot run for a panel that is gone.
        services.watchDownloads = [this](QObject* receiver, std::function<void()> callback) {
            QObject::connect(&downloadsChanged, &ValueHolderBase::changed, receiver, callback);
        };
        // A borrowed pointer; the registry belongs to the fixture.
        services.progress = &progress;
        // Only the id is noted. The download's status stays as it was until the test changes it.
        services.retry = [this](qint64 id) { retried << id; };
    }
    void report(const QString& url, const QJsonObject& extra = {})
    {
        QJsonObject item = extra;
        // Inserted after the extra fields, so this address wins over a "url" among them.
        item.insert(QStringLiteral("url"), url);
        container.read(interceptedMediaProvider).processMessage(item);
    }
    // Runs the event loop for 20 ms, which lets queued updates and deferred deletions of widgets
    // take effect.
    void settle() { QTest::qWait(20); }
    QList<QLabel*> labelsNamed(QWidget& panel, const QString& name)
    {
        return panel.findChildren<QLabel*>(name);
    }
    void screenshot(QWidget& panel, const QString& name)
    {
        const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/browser");
        QDir().mkpath(folder);
        // The result of saving is not checked: these pictures are for the eye and decide no test.
        panel.grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }

    ProviderContainer container;
    MediaSniffPanelServices services;
    QList<BrowserDownloadTarget> handed;
    QList<qint64> retried;
    // What the download handler answers; false stands for a refused download.
    bool answer = true;
    DownloadList downloads;
    // Its number means nothing. Setting another one emits the signal that makes a panel read the
    // downloads again.
    ValueHolder<int> downloadsChanged{0};
    DownloadProgressRegistry progress;
};

} // namespace

TEST_F(MediaSniffPanelTest, ViewsFollowTheSwitchTheDrmFlagAndTheList)
{
    QWidget host;
    // The host widget is the parent and deletes the panel, so the reference needs no delete of its
    // own.
    auto& panel = *new MediaSniffPanel(container, services, &host);
    host.resize(320, 600);
    host.show();
    // Although its host is shown, the panel starts hidden because the switch is off.
    EXPECT_EQ(panel.view(), MediaSniffPanel::View::hidden);
    EXPECT_FALSE(panel.isVisible());

    container.read(sniffPanelOpenProvider).set(true);
    settle();
    EXPECT_EQ(panel.view(), MediaSniffPanel::View::waiting);
    EXPECT_TRUE(panel.isVisible());
    screenshot(panel, QStringLiteral("sniff-waiting"));

    container.read(browserPageUrlProvider).set(QStringLiteral("http://127.0.0.1:9/article"));
    report(QStringLiteral("http://127.0.0.1:9/clip.mp4"), {{"pageTitle", "A clip on this page"}});
    settle();
    EXPECT_EQ(panel.view(), MediaSniffPanel::View::list);
    EXPECT_EQ(panel.findChildren<QWidget*>(QStringLiteral("media_sniff_card")).size(), 1);
    // A single entry gets no button for downloading everything; the next test sees it with three.
    // Visibility is asked relative to the panel, so the state of the windows around it does not
    // matter.
    EXPECT_FALSE(panel.findChild<QPushButton*>(QStringLiteral("media_sniff_download_all"))->isVisibleTo(&panel));

    // The DRM view covers the list without emptying it: once the flag is cleared the entry is back
    // without a new report.
    container.read(browserDrmDetectedProvider).set(true);
    settle();
    EXPECT_EQ(panel.view(), MediaSniffPanel::View::drm);
    screenshot(panel, QStringLiteral("sniff-drm"));
    container.read(browserDrmDetectedProvider).set(false);
    settle();
    EXPECT_EQ(panel.view(), MediaSniffPanel::View::list);

    panel.findChild<QToolButton*>(QStringLiteral("media_sniff_close"))->click();
    settle();
    EXPECT_EQ(panel.view(), MediaSniffPanel::View::hidden);
    // The close button turns the shared switch off and does not merely hide the widget.
    EXPECT_FALSE(container.read(sniffPanelOpenProvider).value());
}

TEST_F(MediaSniffPanelTest, CardsShowProgressRetryAndHandTheirTargetOver)
{
    container.read(sniffPanelOpenProvider).set(true);
    container.read(browserPageUrlProvider).set(QStringLiteral("http://127.0.0.1:9/article"));
    report(QStringLiteral("http://127.0.0.1:9/running.mp4"), {{"pageTitle", "Running download"}});
    report(QStringLiteral("http://127.0.0.1:9/broken.mp4"), {{"pageTitle", "Broken download"}});
    report(QStringLiteral("http://127.0.0.1:9/fresh.mp4"), {{"pageTitle", "Fresh find"}, {"size", 2'000'000}});
    DownloadEntity running;
    running.id = 4;
    // Two links are at work here: the address ties a download to its card, and the id ties it to
    // its live progress.
    running.url = QStringLiteral("http://127.0.0.1:9/running.mp4");
    running.status = DownloadStatus::downloading;
    running.totalBytes = 1000;
    running.downloadedBytes = 100;
    DownloadEntity broken;
    broken.id = 5;
    broken.url = QStringLiteral("http://127.0.0.1:9/broken.mp4");
    broken.status = DownloadStatus::failed;
    downloads = DownloadList{running, broken};
    // Differs from the entity's own 100 bytes on purpose: 416 of 1000 is 41.6 %, shown as 42%,
    // while the stored count would give 10%.
    progress.recordLiveProgress(4, 416, 1000, 2048);

    MediaSniffPanel panel(container, services);
    panel.resize(320, 700);
    panel.show();
    settle();
    ASSERT_EQ(panel.view(), MediaSniffPanel::View::list);
    const QList<QLabel*> statuses = labelsNamed(panel, QStringLiteral("media_sniff_status"));
    // Of the three cards the running one alone has a status label; the failed one offers a retry
    // and the fresh one a download.
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_EQ(statuses.first()->text(), QStringLiteral("42%"));
    QPushButton* retry = panel.findChild<QPushButton*>(QStringLiteral("media_sniff_retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), l10n(QStringLiteral("youtubeSearch.retry")));
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_EQ(retried, QList<qint64>{5});
    EXPECT_TRUE(panel.findChild<QPushButton*>(QStringLiteral("media_sniff_download_all"))->isVisibleTo(&panel));
    // The summary counts every entry, those with a download included.
    EXPECT_TRUE(panel.findChild<QLabel*>(QStringLiteral("media_sniff_summary"))->text().endsWith(QStringLiteral(" · 3 direct files")));
    screenshot(panel, QStringLiteral("sniff-list"));

    QPushButton* download = panel.findChild<QPushButton*>(QStringLiteral("media_sniff_download"));
    ASSERT_NE(download, nullptr);
    QTest::mouseClick(download, Qt::LeftButton);
    ASSERT_EQ(handed.size(), 1);
    // The fresh entry is the one without a download, so the download button found is the one on
    // its card.
    EXPECT_EQ(handed.first().url, QStringLiteral("http://127.0.0.1:9/fresh.mp4"));
    EXPECT_EQ(handed.first().title, QStringLiteral("Fresh find"));
    EXPECT_TRUE(handed.first().isDirectMedia);

    // The download's progress moves the card; then the queue finishes it: play and folder.
    progress.recordLiveProgress(4, 990, 1000, 2048);
    settle();
    EXPECT_EQ(labelsNamed(panel, QStringLiteral("media_sniff_status")).first()->text(), QStringLiteral("99%"));
    running.status = DownloadStatus::completed;
    // The list holds copies, so the new status reaches the panel only after the list is rebuilt
    // and the change announced.
    downloads = DownloadList{running, broken};
    downloadsChanged.set(1);
    settle();
    EXPECT_NE(panel.findChild<QPushButton*>(QStringLiteral("media_sniff_play")), nullptr);
    EXPECT_NE(panel.findChild<QToolButton*>(QStringLiteral("media_sniff_open_folder")), nullptr);
}

TEST_F(MediaSniffPanelTest, DownloadAllHandsEachTargetOnceAndStopsWhenRefused)
{
    container.read(sniffPanelOpenProvider).set(true);
    container.read(browserPageUrlProvider).set(QStringLiteral("http://127.0.0.1:9/article"));
    for (const char* name : {"one", "two", "three"})
        report(QStringLiteral("http://127.0.0.1:9/%1.mp4").arg(QLatin1String(name)), {{"pageTitle", QStringLiteral("Item %1").arg(QLatin1String(name))}});
    MediaSniffPanel panel(container, services);
    panel.show();
    settle();
    QCoro::Task<> first = panel.downloadAll();
    // Checked without waiting: the handler never suspends, so the three targets are handed over
    // before downloadAll() returns.
    EXPECT_EQ(handed.size(), 3);
    handed.clear();
    answer = false;
    QCoro::Task<> second = panel.downloadAll();
    // The first refusal ends the run, so one target is handed over and the other two are not
    // tried. The entries were still on offer because no download was ever added to the list.
    EXPECT_EQ(handed.size(), 1);
}

// A page names its media in markup: the card shows the characters it wrote, no image, no link.
TEST_F(MediaSniffPanelTest, ACardShowsAMarkupTitleAsWritten)
{
    container.read(sniffPanelOpenProvider).set(true);
    container.read(browserPageUrlProvider).set(QStringLiteral("http://127.0.0.1:9/article"));
    report(QStringLiteral("http://127.0.0.1:9/clip.mp4"), {{"pageTitle", tarvo::test::markupName()}});
    MediaSniffPanel panel(container, services);
    panel.resize(900, 700);
    panel.show();
    settle();
    // Another view would have no card, so this tells a wrong view from a missing title.
    ASSERT_EQ(panel.view(), MediaSniffPanel::View::list);
    QLabel* title = panel.findChild<QLabel*>(QStringLiteral("media_sniff_card_title"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(tarvo::test::showsAsWritten(title, tarvo::test::markupName())) << tarvo::test::shownLabelText(title).toStdString();
}

// A card's title, a Latin one too, starts where the screen's language starts its lines: at the
// left in English, at the right in Arabic, also when the language turns while the card shows.
TEST_F(MediaSniffPanelTest, ACardsTitleStartsAtTheReadingStartOfTheScreensLanguage)
{
    container.read(sniffPanelOpenProvider).set(true);
    container.read(browserPageUrlProvider).set(QStringLiteral("http://127.0.0.1:9/article"));
    // Reported once: the container keeps the entry, and the panel of each case below builds its
    // card from it.
    report(QStringLiteral("http://127.0.0.1:9/clip.mp4"), {{"pageTitle", QStringLiteral("Short clip")}});
    for (const test::DirectionCase& c : test::kDirectionCases) {
        SCOPED_TRACE(testing::Message() << "built " << c.built << ", shown " << c.shown);
        QGuiApplication::setLayoutDirection(c.built);
        MediaSniffPanel panel(container, services);
        panel.resize(420, 700);
        panel.show();
        settle();
        // Turned while the panel is on show, so a case whose two directions differ checks that an
        // existing card follows.
        QGuiApplication::setLayoutDirection(c.shown);
        settle();
        QLabel* title = panel.findChild<QLabel*>(QStringLiteral("media_sniff_card_title"));
        ASSERT_NE(title, nullptr);
        const auto drawn = tarvo::test::drawnColumns(title);
        ASSERT_TRUE(drawn.has_value());
        // The title has to be shorter than half its label for this to tell the sides apart. In a
        // label 300 wide, right to left asks that the leftmost drawn column lie beyond 150, left
        // to right that the rightmost one lie before it.
        if (c.shown == Qt::RightToLeft)
            EXPECT_GT(drawn->first, title->width() / 2) << "drawn from " << drawn->first << " to " << drawn->second;
        else
            EXPECT_LT(drawn->second, title->width() / 2) << "drawn from " << drawn->first << " to " << drawn->second;
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// A card's size in Arabic is one left-to-right run: its number reads before its unit, not
// "KB 514.93", and the Arabic type before it stays at the reading start.
TEST_F(MediaSniffPanelTest, ACardsSizeReadsNumberThenUnitInsideArabic)
{
    container.read(sniffPanelOpenProvider).set(true);
    container.read(browserPageUrlProvider).set(QStringLiteral("http://127.0.0.1:9/article"));
    // The size is divided by 1024: 527289 / 1024 is 514.93 when cut to two decimals.
    report(QStringLiteral("http://127.0.0.1:9/clip.mp4"), {{"pageTitle", QStringLiteral("Harbour lights")}, {"size", 527289}});
    Localization::instance().load(QStringLiteral("ar"));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const auto restored = qScopeGuard([] {
        Localization::instance().load(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    });
    MediaSniffPanel panel(container, services);
    panel.resize(420, 700);
    panel.show();
    settle();
    QLabel* strip = panel.findChild<QLabel*>(QStringLiteral("media_sniff_card_strip"));
    ASSERT_NE(strip, nullptr);
    const QString text = strip->text();
    const QString size = QStringLiteral("514.93 KB");
    const qsizetype at = text.indexOf(size);
    // Zero is refused along with "not found" (-1), because the character before the size is read
    // next.
    ASSERT_GT(at, 0) << text.toStdString();
    EXPECT_EQ(text.at(at - 1), QChar(0x2066)) << "the size opens an isolate";
    // mid() gives an empty string if the text ends with the size, so a missing closing mark fails
    // the comparison instead of reading past the end.
    EXPECT_EQ(text.mid(at + size.size(), 1), QString(QChar(0x2069))) << "and closes it";
    // Drawn right to left: the number left of its unit, the whole size left of the type.
    const qreal number = tarvo::test::drawnCharacterX(text, at, Qt::RightToLeft);
    const qreal unit = tarvo::test::drawnCharacterX(text, at + size.size() - 1, Qt::RightToLeft);
    EXPECT_LT(number, unit);
    EXPECT_LT(unit, tarvo::test::drawnCharacterX(text, 0, Qt::RightToLeft));
}

namespace {

// The cards the panel shows, in their order.
QList<QWidget*> shownCards(MediaSniffPanel& panel)
{
    QList<QWidget*> cards;
    // A card scrolled out of sight still counts, since isVisibleTo() asks whether it is hidden,
    // not whether it lies inside the viewport.
    for (QWidget* card : panel.findChildren<QWidget*>(QStringLiteral("media_sniff_card")))
        if (card->isVisibleTo(&panel))
            cards << card;
    // Children are found in the order the parent holds them, which a remade card can change, so
    // the index in the layout gives the order on screen. Such indices compare only between cards
    // of one layout.
    const auto place = [](QWidget* card) { return card->parentWidget()->layout()->indexOf(card); };
    std::sort(cards.begin(), cards.end(), [&](QWidget* a, QWidget* b) { return place(a) < place(b); });
    return cards;
}

} // namespace

// With a card for every entry the page may hold, a download's progress remakes its own card only,
// a new speed at the same percentage none, and a newly found entry adds one card: the others stay
// the same widgets, the list stays where it was scrolled and Tab still walks the cards in order.
TEST_F(MediaSniffPanelTest, OneChangedCardAmongHundredsLeavesTheOthersInPlace)
{
    container.read(sniffPanelOpenProvider).set(true);
    container.read(browserPageUrlProvider).set(QStringLiteral("http://127.0.0.1:9/article"));
    // One place is left for the late find.
    const int many = InterceptedMediaNotifier::kMaxItems - 1;
    for (int n = 0; n < many; ++n)
        report(QStringLiteral("http://127.0.0.1:9/clip%1.mp4").arg(n), {{"pageTitle", QStringLiteral("Clip number %1").arg(n)}});
    DownloadEntity running;
    running.id = 7;
    // Ties the download to one entry among the many, so that one card has a reason to change and
    // the others have none.
    running.url = QStringLiteral("http://127.0.0.1:9/clip20.mp4");
    running.status = DownloadStatus::downloading;
    downloads = DownloadList{running};
    progress.recordLiveProgress(7, 100, 1000, 2048);
    MediaSniffPanel panel(container, services);
    panel.resize(320, 700);
    panel.show();
    settle();
    // Guarded: a card made later may take the place in memory of one deleted.
    const QList<QWidget*> shownFirst = shownCards(panel);
    const QList<QPointer<QWidget>> before(shownFirst.begin(), shownFirst.end());
    ASSERT_EQ(before.size(), many);
    // The running card is found by its status label, so the test does not depend on where the
    // panel places an entry. If none had the label, the result would equal the number of cards and
    // the next check would stop the test.
    const auto runningAt = std::find_if(shownFirst.begin(), shownFirst.end(), [](QWidget* card) {
                               return card->findChild<QLabel*>(QStringLiteral("media_sniff_status")) != nullptr;
                           }) - shownFirst.begin();
    ASSERT_LT(runningAt, many);
    QScrollBar* scroll = panel.findChild<QScrollArea*>()->verticalScrollBar();
    scroll->setValue(scroll->maximum() / 2);
    const int scrolled = scroll->value();
    // At zero the later check of the scroll position would hold even for a list that had jumped to
    // its top.
    ASSERT_GT(scrolled, 0);

    // From 100 to 104 of 1000 is 10 % to 10.4 %, the same whole percentage; the speed is what
    // differs.
    progress.recordLiveProgress(7, 104, 1000, 9999);
    settle();
    EXPECT_TRUE(std::none_of(before.begin(), before.end(), [](const QPointer<QWidget>& card) { return card.isNull(); }))
        << "the same percentage at a new speed changes no card";
    // The same pointers in the same order: nothing was remade and nothing moved.
    EXPECT_EQ(shownCards(panel), shownFirst);

    progress.recordLiveProgress(7, 500, 1000, 2048);
    settle();
    // Taken again because one card is new by now; the late find below is measured against this
    // set.
    const QList<QWidget*> movedNow = shownCards(panel);
    const QList<QPointer<QWidget>> moved(movedNow.begin(), movedNow.end());
    ASSERT_EQ(moved.size(), many);
    // Compared place by place, so a remade card put at the end of the list would fail as well.
    for (int i = 0; i < many; ++i)
        if (i == runningAt) {
            EXPECT_TRUE(before[i].isNull()) << "the running download's card is made anew";
            EXPECT_EQ(moved[i]->findChild<QLabel*>(QStringLiteral("media_sniff_status"))->text(), QStringLiteral("50%"));
        } else {
            EXPECT_FALSE(before[i].isNull()) << "card " << i;
            EXPECT_EQ(moved[i].data(), before[i].data()) << "card " << i;
        }

    report(QStringLiteral("http://127.0.0.1:9/late.mp4"), {{"pageTitle", QStringLiteral("A late find")}});
    settle();
    const QList<QWidget*> grown = shownCards(panel);
    // The late find takes the last place, which brings the list to kMaxItems.
    ASSERT_EQ(grown.size(), many + 1);
    int kept = 0;
    for (QWidget* card : grown)
        kept += std::any_of(moved.begin(), moved.end(), [card](const QPointer<QWidget>& old) { return old && old.data() == card; });
    EXPECT_EQ(kept, many) << "the new entry adds its card to the kept ones";
    EXPECT_EQ(scroll->value(), scrolled) << "the list stays where it was";

    // The running download finishes: Tab walks the cards as they are shown, its new buttons in
    // their place.
    running.status = DownloadStatus::completed;
    downloads = DownloadList{running};
    downloadsChanged.set(1);
    settle();
    // The expected walk is put together from the cards in layout order and the buttons inside
    // each. A remade card's buttons would come last in the Tab order unless the panel moved them
    // to their place.
    QList<QWidget*> shownOrder;
    for (QWidget* card : shownCards(panel))
        for (QAbstractButton* button : card->findChildren<QAbstractButton*>())
            shownOrder << button;
    ASSERT_NE(panel.findChild<QPushButton*>(QStringLiteral("media_sniff_play")), nullptr);
    EXPECT_EQ(tarvo::test::tabWalk(shownOrder), shownOrder);
}

TEST_F(MediaSniffPanelTest, TheStatusRingShowsTheShareOnceThereIsOneAndTurnsOtherwise)
{
    struct Case {
        DownloadStatus status;
        qint64 downloaded;
        const char* ring;
        // Zero means that the ring carries no share, and the property is then not read.
        double progress;
    };
    // Only a running download with bytes received has a share to show. A queued one turns even at
    // 416 bytes, and a merging one turns although its 1000 of 1000 bytes are there.
    const Case cases[] = {
        {DownloadStatus::downloading, 416, "media_sniff_ring_progress", 0.416},
        {DownloadStatus::downloading, 0, "media_sniff_ring_turning", 0},
        {DownloadStatus::queued, 416, "media_sniff_ring_turning", 0},
        {DownloadStatus::merging, 1000, "media_sniff_ring_turning", 0},
    };
    container.read(sniffPanelOpenProvider).set(true);
    container.read(browserPageUrlProvider).set(QStringLiteral("http://127.0.0.1:9/article"));
    report(QStringLiteral("http://127.0.0.1:9/ring.mp4"), {{"pageTitle", "Ring"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ring << ' ' << c.downloaded);
        DownloadEntity download;
        download.id = 9;
        download.url = QStringLiteral("http://127.0.0.1:9/ring.mp4");
        download.status = c.status;
        download.totalBytes = 1000;
        download.downloadedBytes = c.downloaded;
        // Set before the case's own panel is built, so no change has to be announced.
        downloads = DownloadList{download};
        MediaSniffPanel panel(container, services);
        panel.resize(320, 500);
        panel.show();
        settle();
        QWidget* actions = panel.findChild<QWidget*>(QStringLiteral("media_sniff_card_actions"));
        ASSERT_NE(actions, nullptr);
        QWidget* ring = actions->findChild<QWidget*>(QLatin1String(c.ring));
        ASSERT_NE(ring, nullptr);
        if (c.progress > 0) {
            EXPECT_NEAR(ring->property("progress").toDouble(), c.progress, 1e-9);
        }
        // The pattern matches both kinds of ring, so a turning ring left beside the one showing
        // progress would make two.
        EXPECT_EQ(actions->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^media_sniff_ring_"))).size(), 1);
    }
}

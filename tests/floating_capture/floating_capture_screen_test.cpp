/*
 * Tests the popup's widgets on top of a real state object, beginning with texts and labels that
 * need no window. The screen tests build state and screen from a preview, press the primary button
 * to get an operation id, and send results for that id through handleCommand(); what the user
 * would see is then read back from labels, buttons and geometry. Brand, theme and channel handlers
 * are shared by the whole process, so they are put back after use. Several tests also save
 * pictures below the build folder, where the check is that saving succeeds and not what the
 * picture shows.
 */
#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/leading_icon_button.h"
#include "core/theme/brand_colors.h"
#include "features/floating_capture/presentation/floating_capture_home_state.h"
#include "features/floating_capture/presentation/floating_capture_screen.h"

#include "popup_test_support.h"
#include "support/fake_clock.h"
#include "support/shown_english_words.h"
#include "support/test_http_server.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using test::drainEvents;
using test::previewJson;
using test::TestHttpServer;

TEST(PopupStringsTest, LanguagesFallBackToEnglishAndOnlyArabicCodesTurnTheLayout)
{
    // Pins the brand because the menu entry and the window title below contain its name.
    BrandConfig::setCurrentOverride(Brand::tarvo);
    EXPECT_EQ(PopupStrings("pt").lookup("actionDownloadNow"), "Baixar agora");
    // A regional code is not cut down to its language: pt has a table, pt_BR does not, so the
    // English text is used.
    EXPECT_EQ(PopupStrings("pt_BR").lookup("actionDownloadNow"), "Download now");
    EXPECT_EQ(PopupStrings("ar").lookup("actionClose"), QString::fromUtf8("إغلاق"));
    // Looking up a table is case-sensitive while the check for right-to-left is not, so AR gives
    // English words but still counts as right-to-left.
    EXPECT_EQ(PopupStrings("AR").lookup("actionClose"), "Close");
    EXPECT_TRUE(PopupStrings::isRtlLocale("AR"));
    EXPECT_FALSE(PopupStrings::isRtlLocale("de"));
    EXPECT_EQ(PopupStrings("de").lookup("menuOpenApp"), QString::fromUtf8("Tarvo öffnen"));
    // A key missing from the English table as well comes back as it is, so a gap shows up as the
    // key's name and not as an empty label.
    EXPECT_EQ(PopupStrings("en").lookup("noSuchKey"), "noSuchKey");
    EXPECT_EQ(PopupStrings("en").queuePosition(2, 3), "2 of 3");
    EXPECT_EQ(PopupStrings::windowTitle(), "Tarvo Floating Capture");
    // Every language has every key of the English table, as a text of its own for most.
    const QStringList languages = {"vi", "es", "pt", "ja", "ko", "zh", "de", "fr", "ru", "ar", "hi", "id", "th", "tr"};
    // These keys are compared by text, so each must be one whose translation differs from English
    // in all the languages listed; a word that two languages share would fail here without being
    // missing.
    const QStringList keys = {"menuOpenApp", "actionDownloadNow", "stateAuthRequiredSubtitle", "snoozeManual", "queuePosition",
                              "hintVideoNotFound", "typeSearch"};
    for (const QString& language : languages)
        for (const QString& key : keys)
            EXPECT_NE(PopupStrings(language).lookup(key), PopupStrings("en").lookup(key)) << language.toStdString() << " " << key.toStdString();
    // This test has no fixture to restore the brand for it.
    BrandConfig::setCurrentOverride(std::nullopt);
}

TEST(PopupScreenLabelsTest, PlatformChipsLinkTypesHintsAndTheYoutubeFallback)
{
    EXPECT_EQ(FloatingCaptureScreen::platformLabel("twitter", PopupStrings()), "X / Twitter");
    // A platform without a name of its own is shown in capitals, and an empty one becomes the
    // general word for a link.
    EXPECT_EQ(FloatingCaptureScreen::platformLabel("bilibili", PopupStrings()), "BILIBILI");
    EXPECT_EQ(FloatingCaptureScreen::platformLabel("", PopupStrings()), "Link");
    EXPECT_EQ(FloatingCaptureScreen::urlTypeLabel("channel", PopupStrings()), QString("Channel"));
    // An ordinary video gets no label for its kind, so an empty optional means nothing is to be
    // shown beside the platform.
    EXPECT_FALSE(FloatingCaptureScreen::urlTypeLabel("video", PopupStrings()));
    EXPECT_EQ(FloatingCaptureScreen::failureHint(QString("rateLimited"), PopupStrings()),
              QString("Rate limited. Wait a few minutes before retrying."));
    // An unknown code has no hint.
    EXPECT_FALSE(FloatingCaptureScreen::failureHint(QString("somethingElse"), PopupStrings()));
    // Just the file name changes, from maxresdefault.jpg to hqdefault.jpg; host and video id stay
    // as they are.
    EXPECT_EQ(PopupThumbnail::youtubeFallback("https://i.ytimg.com/vi/abc_DEF-1/maxresdefault.jpg"),
              QString("https://i.ytimg.com/vi/abc_DEF-1/hqdefault.jpg"));
    // The address has to match the whole pattern. A query after the name, a further path segment
    // or a host in capitals each gives no fallback.
    EXPECT_FALSE(PopupThumbnail::youtubeFallback("https://i.ytimg.com/vi/abc/maxresdefault.jpg?x=1"));
    EXPECT_FALSE(PopupThumbnail::youtubeFallback("https://i.ytimg.com/vi/a/b/maxresdefault.jpg"));
    EXPECT_FALSE(PopupThumbnail::youtubeFallback("https://I.YTIMG.COM/vi/abc/maxresdefault.jpg"));
}

// Holds one state and one screen at a time; build() may be called repeatedly in a test and starts
// over each time, though the clock is shared by all of them.
class PopupScreenTest : public ::testing::Test {
protected:
    void SetUp() override { MethodChannel::resetAll(); }
    void TearDown() override
    {
        // The screen was given a bare pointer to the state, so it has to be destroyed first.
        screen.reset();
        state.reset();
        MethodChannel::resetAll();
        // Done here and not in the tests, because a failed ASSERT leaves the test body early while
        // TearDown still runs.
        BrandConfig::setCurrentOverride(std::nullopt);
        setThemeBrandOverride(std::nullopt);
    }
    void build(const QJsonObject& preview, const QString& locale = QStringLiteral("en"))
    {
        // Same order as in TearDown: the old screen must be gone before the state it points to.
        screen.reset();
        state.reset();
        FloatingCaptureHomeState::WindowControl control;
        // Hiding does nothing here, so the screen stays up for inspection even after an action
        // that would close the popup.
        control.hide = [] {};
        state = std::make_unique<FloatingCaptureHomeState>(preview, clock, control);
        screen = std::make_unique<FloatingCaptureScreen>(state.get(), PopupStrings(locale));
        screen->resize(300, 420);
        screen->show();
        state->connectChannel();
        drainEvents();
    }
    QVariant command(const QString& method, const QVariant& argument)
    {
        // Keeps the task alive until the events are drained. The reply is not passed on, as these
        // tests look for the effect on the screen.
        QCoro::Task<QVariant> handling = state->handleCommand(method, argument);
        Q_UNUSED(handling);
        drainEvents();
        return {};
    }
    QString operationId()
    {
        QString id;
        MethodChannel(kFloatingCaptureChannel, ChannelSide::mainWindow)
            .setMethodCallHandler([&id](const QString& method, const QVariant& argument) -> QCoro::Task<QVariant> {
                if (method == QLatin1String("onDownloadClicked"))
                    id = argument.toMap().value("operationId").toString();
                co_return QVariant();
            });
        // Goes through the real button, so the wiring from button to state is tested along with
        // it, and the state is pending afterwards.
        screen->primaryButton()->click();
        drainEvents();
        return id;
    }
    void save(const QString& folder, const QString& name)
    {
        // Lets outstanding layout and repaint work finish, so that the picture shows the state
        // just reached.
        drainEvents();
        // Saving does not create folders, so callers make the folder beforehand.
        EXPECT_TRUE(screen->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    QStringList visibleTexts() const
    {
        QStringList texts;
        // Visibility is asked relative to the screen, so a label inside a hidden section is left
        // out even when it was not hidden itself.
        for (auto* label : screen->findChildren<QLabel*>())
            if (label->isVisibleTo(screen.get()) && !label->text().isEmpty())
                texts << label->text();
        for (auto* button : screen->findChildren<QPushButton*>())
            if (button->isVisibleTo(screen.get()))
                texts << button->text();
        return texts;
    }

    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::unique_ptr<FloatingCaptureHomeState> state;
    // Declared after the state, so it would also be destroyed before it if a reset were ever left
    // out.
    std::unique_ptr<FloatingCaptureScreen> screen;
};

TEST_F(PopupScreenTest, TheScreenFollowsEachPhaseAndLocksItsButtonsWhilePending)
{
    BrandConfig::setCurrentOverride(Brand::tarvo);
    build(previewJson("https://vimeo.com/1", "channel", "Staff picks"));
    // A channel is not a single video, so the main button opens the program instead of downloading
    // and the button for more options goes away.
    EXPECT_TRUE(screen->primaryButton()->text().contains("Open in Tarvo"));
    EXPECT_FALSE(screen->moreOptionsButton()->isVisibleTo(screen.get()));
    // The link's kind stands beside the platform's chip, not inside it.
    EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Vimeo")));
    EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Channel")));

    // The markup in the title gives a text that can be searched for exactly, at the end of this
    // test, to show that the title has left the screen.
    build(previewJson("https://vimeo.com/1", "video", "A <b>title</b>"));
    EXPECT_TRUE(screen->countdownBar()->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->queueStrip()->isVisibleTo(screen.get()));
    const QString id = operationId();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_FALSE(screen->primaryButton()->isEnabled());
    EXPECT_FALSE(screen->snoozeButton()->isEnabled());
    EXPECT_TRUE(visibleTexts().contains(QString::fromUtf8("Working…")));
    // The state has no countdown while an operation is pending, and the bar follows that.
    EXPECT_FALSE(screen->countdownBar()->isVisibleTo(screen.get()));

    command("setActionResult", PopupActionResult::failed(id, std::nullopt, "boom", "rateLimited").toJson().toVariantMap());
    EXPECT_TRUE(screen->resultArea()->isVisibleTo(screen.get()));
    // Joined into one text because the checks below look for parts of labels, while searching the
    // list would need whole ones.
    const QString texts = visibleTexts().join('\n');
    EXPECT_TRUE(texts.contains("Couldn't download")) << texts.toStdString();
    EXPECT_TRUE(texts.contains("Rate limited.")) << texts.toStdString();
    EXPECT_TRUE(texts.contains("Open Tarvo for details")) << texts.toStdString();
    // The result takes the place of the preview and is not added below it.
    EXPECT_FALSE(texts.contains("A <b>title</b>"));
}

TEST_F(PopupScreenTest, TheQueueStripLoadsEachEntrysThumbnailAndScrollsWhenItIsTooNarrow)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    // The picture is 4:3, like the 28 by 21 box in which the strip is expected to show it.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer sink(&png);
    sink.open(QIODevice::WriteOnly);
    picture.save(&sink, "PNG");
    server.routeBytes(QStringLiteral("/small.png"), png, "image/png");
    // The answer claims to be a picture but its bytes are not, so it is the decoding that fails
    // and not the request.
    server.routeBytes(QStringLiteral("/broken.png"), "not a picture", "image/png");

    build(previewJson("https://vimeo.com/1", "video", "First"));
    const QStringList thumbnails{server.url(QStringLiteral("/small.png")).toString(),
                                 server.url(QStringLiteral("/broken.png")).toString(), QString(),
                                 server.url(QStringLiteral("/small.png")).toString()};
    for (int i = 0; i < thumbnails.size(); ++i) {
        QJsonObject entry = previewJson(QStringLiteral("https://vimeo.com/%1").arg(i + 2), "video", QStringLiteral("Entry %1").arg(i));
        // An entry without a thumbnail lacks the key altogether, which is a different case from an
        // address that fails.
        if (!thumbnails[i].isEmpty())
            entry.insert(QStringLiteral("thumbnailUrl"), thumbnails[i]);
        command("pushQueue", entry.toVariantMap());
    }
    // Replaced thumbnails are hidden at once and deleted later.
    const auto shown = [&] {
        // Collected anew on each call, because a change of the queue or the selection may replace
        // the widgets and leave old pointers behind.
        QList<QueueThumbnail*> thumbs;
        for (QueueThumbnail* thumb : screen->queueStrip()->findChildren<QueueThumbnail*>())
            if (!thumb->isHidden())
                thumbs << thumb;
        return thumbs;
    };
    // The preview given to build() is entry 0, so thumbnails[i] belongs to entry i + 1: entries 1
    // and 4 have the good picture, 2 the broken one, 0 and 3 none.
    ASSERT_EQ(shown().size(), 5);
    // Loaded where the address serves a picture; a plain box where it is missing or broken.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto thumbs = shown();
        return thumbs.size() == 5 && thumbs[1]->hasImage() && thumbs[4]->hasImage();
    }));
    // Three entries have an address. Waiting for all three requests matters for the broken one,
    // which would otherwise lack an image simply because it had not been asked for yet.
    ASSERT_TRUE(server.waitForRequests(3));
    drainEvents();
    for (int i : {0, 2, 3})
        EXPECT_FALSE(shown()[i]->hasImage()) << i;
    // The size is the same with and without a picture, so the strip does not shift as thumbnails
    // arrive.
    for (QueueThumbnail* thumb : shown())
        EXPECT_EQ(thumb->size(), QSize(28, 21));
    const QString folder = test::buildDir() + QStringLiteral("/screenshots/floating_capture");
    QDir().mkpath(folder);
    save(folder, QStringLiteral("queue-thumbnails"));

    // Narrower than its thumbnails, the strip scrolls them and the position text keeps its place.
    screen->resize(150, 420);
    drainEvents();
    auto* scroll = screen->queueStrip()->findChild<QScrollArea*>(QStringLiteral("popup-queue-scroll"));
    ASSERT_NE(scroll, nullptr);
    // A maximum above 0 means the content is wider than the view. Five thumbnails of 28 already
    // take 140 of the 150 pixels, before any gaps and the position text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->horizontalScrollBar()->maximum() > 0; }));
    QLabel* position = nullptr;
    // The label has no name to search by, so it is found by its text, which counts from 1 while
    // the selected index counts from 0.
    for (auto* label : screen->queueStrip()->findChildren<QLabel*>())
        if (label->text() == PopupStrings(QStringLiteral("en")).queuePosition(state->selectedIndex() + 1, 5))
            position = label;
    ASSERT_NE(position, nullptr);
    EXPECT_TRUE(screen->queueStrip()->rect().contains(position->geometry()));
    // Scroll area and text must not overlap; in this left-to-right layout the text stands to the
    // right.
    EXPECT_LE(scroll->geometry().right(), position->geometry().left());

    // Choosing an entry brings its thumbnail into view; the selected one is the outlined one.
    state->selectQueueItem(0);
    drainEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->horizontalScrollBar()->value() == 0; }));
    EXPECT_TRUE(shown()[0]->selected());
    state->selectQueueItem(4);
    drainEvents();
    // Scrolling may come after the selection, so the test waits for the bar to reach its end
    // instead of reading it once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->horizontalScrollBar()->value() == scroll->horizontalScrollBar()->maximum(); }));
    QueueThumbnail* last = shown()[4];
    EXPECT_TRUE(last->selected());
    // The thumbnail's position is relative to the scrolled content, so it is mapped to the view
    // before asking whether all of it can be seen.
    EXPECT_TRUE(scroll->viewport()->rect().contains(QRect(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size())));
    // Selects with a click this time, to cover the path from the thumbnail to the state and not
    // just the way back.
    shown()[3]->click();
    drainEvents();
    EXPECT_EQ(state->selectedIndex(), 3);
    EXPECT_TRUE(shown()[3]->selected());
}

TEST_F(PopupScreenTest, InArabicTheLinkTypesAndEveryFailureHintShowNoEnglish)
{
    BrandConfig::setCurrentOverride(Brand::tarvo);
    // What keeps its name in any language: the brand, the site and its address, browsers and tools.
    const QStringList kept{"Tarvo", "Vimeo", "https", "com", "Chrome", "Edge", "Deno", "JavaScript", "MKV"};
    // The title is Arabic too, so any English word found comes from the program's own texts.
    const QString title = QString::fromUtf8("رحلة إلى البحر");
    for (const char* type : {"playlist", "channel", "live", "search"}) {
        // These four kinds are shown with a label, unlike a plain video, so each label's
        // translation is exercised.
        build(previewJson("https://vimeo.com/1", type, title), "ar");
        EXPECT_EQ(test::shownEnglishWords(screen.get(), kept), QStringList()) << type;
    }
    QJsonObject unknownSite = previewJson("https://vimeo.com/2", "video", title);
    // An empty platform takes the general word for a link, which needs a translation where a
    // site's name does not.
    unknownSite.insert("platform", QString());
    build(unknownSite, "ar");
    EXPECT_EQ(test::shownEnglishWords(screen.get(), kept), QStringList());

    for (const char* code : {"cookieDbLocked", "jsRuntimeUnavailable", "accessDenied", "rateLimited", "videoNotFound",
                             "formatUnavailable", "ffmpegError", "networkOffline", "networkTimeout"}) {
        // Built anew for each code, since the failure before it has already ended its operation.
        build(previewJson("https://vimeo.com/3", "video", title), "ar");
        const QString id = operationId();
        command("setActionResult", PopupActionResult::failed(id, std::nullopt, "boom", code).toJson().toVariantMap());
        ASSERT_TRUE(screen->resultArea()->isVisibleTo(screen.get())) << code;
        // The hint stands in for the engine's message.
        EXPECT_FALSE(visibleTexts().join('\n').contains("boom")) << code;
        // The check covers the whole screen, so headings and buttons around the hint have to be
        // translated as well.
        EXPECT_EQ(test::shownEnglishWords(screen.get(), kept), QStringList()) << code;
    }
}

// The texts that may take two lines keep their style's line height, and stop at two lines.
TEST_F(PopupScreenTest, TheTextsOfTwoLinesKeepTheirStylesLineHeight)
{
    // One of the expected hints names the brand, so it is fixed before any text is compared.
    BrandConfig::setCurrentOverride(Brand::tarvo);
    const AppTextTheme& text = AppTypography::textTheme();
    const auto spacedShowing = [&](const QString& shown) -> SpacedLabel* {
        // Finds a label by the start of its text, whether it is visible or not. The result is null
        // when no label matches and also when the match is a plain QLabel, which has no line
        // height of its own to check.
        for (auto* label : screen->findChildren<QLabel*>())
            if (label->text().startsWith(shown))
                return dynamic_cast<SpacedLabel*>(label);
        return nullptr;
    };
    // Each row names the result to send, the start of the text it brings up and the style that
    // text must follow.
    const struct {
        const char* label;
        const char* result; // empty: the preview, before any result
        QString shown;
        AppTextStyle style;
    } cases[] = {{"title", "", QStringLiteral("The New Vimeo Player"), text.bodyMedium},
                 {"recode notice", "started", QStringLiteral("Saved as MKV"), text.bodySmall},
                 {"failure hint", "failed", QStringLiteral("Rate limited."), text.bodySmall},
                 {"sign-in hint", "auth", QStringLiteral("Open in Tarvo to use saved cookies"), text.bodySmall}};
    for (const auto& c : cases) {
        build(previewJson("https://vimeo.com/76979871", "video", "The New Vimeo Player (You Know, For Videos)"));
        // Pressed in the title's case as well, where no result follows; the label is searched for
        // without regard to visibility.
        const QString id = operationId();
        // Held as a string so that the comparisons below look at the characters and not at the
        // addresses of two literals.
        const std::string result = c.result;
        if (result == "started")
            command("setActionResult", PopupActionResult::started(id, std::nullopt, "a.mp4", "Saved as MKV to keep the audio")
                                           .toJson().toVariantMap());
        else if (result == "failed")
            command("setActionResult", PopupActionResult::failed(id, std::nullopt, "boom", "rateLimited").toJson().toVariantMap());
        else if (result == "auth")
            command("setActionResult", PopupActionResult::authRequired(id, std::nullopt).toJson().toVariantMap());
        SpacedLabel* label = spacedShowing(c.shown);
        ASSERT_TRUE(label) << c.label << " is drawn with the font's own spacing";
        EXPECT_TRUE(label->wordWrap()) << c.label;
        EXPECT_EQ(label->maxLines(), 2) << c.label;
        // Compared with the theme's own value, so the test keeps holding when the style changes.
        EXPECT_EQ(label->lineHeight(), c.style.lineHeight) << c.label;
    }
}

// Four brands in two languages give eight rounds of seven pictures, 56 in all; the prefix of brand
// and language keeps them from overwriting each other.
TEST_F(PopupScreenTest, EveryPhaseIsDrawnPerBrandAndInArabic)
{
    const QString folder = test::buildDir() + QStringLiteral("/screenshots/floating_capture");
    QDir().mkpath(folder);
    for (const Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        BrandConfig::setCurrentOverride(brand);
        // Brand texts and theme colours have separate overrides, so both are set for one brand to
        // be drawn consistently.
        setThemeBrandOverride(brand);
        for (const QString& locale : {QStringLiteral("en"), QStringLiteral("ar")}) {
            const QString prefix = brandName(brand) + QLatin1Char('_') + locale + QLatin1Char('_');
            build(previewJson("https://vimeo.com/76979871", "video", "The New Vimeo Player (You Know, For Videos)"),
                  locale);
            save(folder, prefix + "idle");
            command("pushQueue", previewJson("https://vimeo.com/2", "playlist", "Second").toVariantMap());
            save(folder, prefix + "queue");
            // The pushed playlist became the selected entry, so the video is chosen again before
            // the button is pressed for a download.
            state->selectQueueItem(0);
            const QString id = operationId();
            save(folder, prefix + "pending");
            command("setActionResult",
                    PopupActionResult::started(id, std::nullopt, "The New Vimeo Player.mp4", "Saved as MKV to keep the audio")
                        .toJson()
                        .toVariantMap());
            save(folder, prefix + "started");
            // Uses the same id as the started result: an operation may go from started to
            // completed, and both pictures come from one download.
            command("setActionResult",
                    PopupActionResult::completed(id, std::nullopt, "The New Vimeo Player.mp4", "/d/a.mp4").toJson().toVariantMap());
            save(folder, prefix + "completed");
            // A completed operation accepts no further result, so failure and sign-in each begin
            // with a new state and a new press.
            build(previewJson("https://vimeo.com/3"), locale);
            const QString failedId = operationId();
            command("setActionResult", PopupActionResult::failed(failedId, std::nullopt, "boom", "accessDenied").toJson().toVariantMap());
            save(folder, prefix + "failed");
            build(previewJson("https://vimeo.com/4"), locale);
            const QString authId = operationId();
            command("setActionResult", PopupActionResult::authRequired(authId, std::nullopt).toJson().toVariantMap());
            save(folder, prefix + "auth");
            // Turning the words is not enough; the whole layout has to be mirrored for Arabic.
            EXPECT_EQ(screen->layoutDirection(), locale == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        }
    }
}

// Where a label's text is painted: the first and last columns that differ from its corner.
std::pair<int, int> paintedColumns(QWidget* label)
{
    // A known pixel format lets each pixel be compared as a plain colour value.
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Takes the top left corner as the background, which holds as long as no text is painted there
    // and the background is one colour.
    const QRgb background = image.pixel(0, 0);
    // Both stay at -1 when nothing is painted, which the caller tests before it compares
    // positions.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != background) {
                // Set once, at the first column with paint, while last moves on with each further
                // one; the break then skips the rest of the column.
                first = first < 0 ? x : first;
                last = x;
                break;
            }
    return {first, last};
}

TEST_F(PopupScreenTest, ALatinTitleStartsAtTheRightInArabicAndAtTheLeftInEnglish)
{
    for (const QString& locale : {QStringLiteral("en"), QStringLiteral("ar")}) {
        SCOPED_TRACE(locale.toStdString());
        // The title is short, so that its paint fits into one half of the label and the side it is
        // on can be told.
        build(previewJson("https://vimeo.com/76979871", "video", "Short film"), locale);
        QLabel* title = nullptr;
        for (auto* label : screen->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Short film"))
                title = label;
        ASSERT_NE(title, nullptr);
        const auto [first, last] = paintedColumns(title);
        ASSERT_GE(first, 0);
        // In a label 200 wide, an Arabic layout must paint nothing up to column 100 and an English
        // one nothing from column 100 on. The pixels are measured because the label's alignment
        // setting alone does not show where Latin letters end up.
        if (locale == QStringLiteral("ar"))
            EXPECT_GT(first, title->width() / 2) << "painted from " << first << " to " << last << " of " << title->width();
        else
            EXPECT_LT(last, title->width() / 2) << "painted from " << first << " to " << last << " of " << title->width();
    }
}

// Under the program's own theme (its fonts and button style), in every language: no button of the
// popup cuts its text, the two after a save included, and the queue's position shows whole.
TEST_F(PopupScreenTest, NoButtonCutsItsTextAndTheQueuePositionShowsWholeInEveryLanguage)
{
    BrandConfig::setCurrentOverride(Brand::tarvo);
    // Installing the theme changes the application object that later tests share, so palette, font
    // and style are noted first.
    const QPalette palette = qApp->palette();
    const QFont font = qApp->font();
    const QString style = qApp->style()->name();
    AppTheme::install(*qApp, AppTheme::darkTheme());
    const auto cutButtons = [&] {
        QStringList cut;
        // A button that had to shorten its text shows something else than it was given. Collecting
        // all of them in one text lets a failure name each button and what it showed.
        for (auto* button : screen->findChildren<LeadingIconButton*>())
            if (button->isVisibleTo(screen.get()) && button->placement().shownText != button->text())
                cut << button->text() + QStringLiteral(" shown as ") + button->placement().shownText;
        return cut.join(QStringLiteral(", ")).toStdString();
    };
    for (const QString& locale : Localization::supportedLanguages()) {
        SCOPED_TRACE(locale.toStdString());
        build(previewJson("https://vimeo.com/76979871", "video", "The New Vimeo Player"), locale);
        command("pushQueue", previewJson("https://vimeo.com/2", "video", "Second").toVariantMap());
        screen->resize(300, 420);
        drainEvents();
        EXPECT_EQ(cutButtons(), "");
        QLabel* position = nullptr;
        // The pushed entry is selected, so the text for position 2 of 2 is the one to look for,
        // built in the language under test.
        for (auto* label : screen->queueStrip()->findChildren<QLabel*>())
            if (label->text() == PopupStrings(locale).queuePosition(2, 2))
                position = label;
        ASSERT_NE(position, nullptr);
        // Less height than the size hint would cut the letters even though the label lies within
        // the strip.
        EXPECT_GE(position->height(), position->sizeHint().height());
        EXPECT_TRUE(screen->queueStrip()->rect().contains(position->geometry())) << position->geometry().y() << "+"
                                                                                << position->height();

        const QString id = operationId();
        command("setActionResult",
                PopupActionResult::completed(id, std::nullopt, "The New Vimeo Player.mp4", "/d/a.mp4").toJson().toVariantMap());
        // The finished download has brought up other buttons, so the popup is set back to its size
        // and laid out before they are measured.
        screen->resize(300, 420);
        drainEvents();
        ASSERT_TRUE(screen->resultArea()->isVisibleTo(screen.get()));
        EXPECT_EQ(cutButtons(), "");
    }
    // The style sheet goes first, as Qt wraps the style while one is set. Palette and font come
    // after the style, because a style may adjust the palette when it is set.
    qApp->setStyleSheet(QString());
    QApplication::setStyle(style);
    qApp->setPalette(palette);
    qApp->setFont(font);
    AppTheme::resetInstalled();
}

} // namespace
} // namespace tarvo

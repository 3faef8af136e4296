// Channel results: what a result stands for when followed, how it is recognised among the followed
// sources, its handle label, and the card and detail panel that follow it with one shared busy
// state and a snack bar for the outcome.
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_snack_bar.h"
#include "features/youtube_search/presentation/channel_result_widgets.h"
#include "support/subscribed_channel_values.h"

#include "core/widgets/app_cached_image.h"

#include <QApplication>
#include <QCoroSignal>
#include <QLabel>
#include <QTest>

#include "support/test_paths.h"

#include <QDir>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Id and channel id agree, as do title and channel name, so a test changes just the field it is
// about. The default address spells the handle with a capital H, which makes the lower-case
// sources below a real test of case folding.
YouTubeSearchResult channelResult(QString url = QStringLiteral("https://www.youtube.com/@Harbour"))
{
    YouTubeSearchResult result;
    result.id = QStringLiteral("UCharbour");
    result.channelId = QStringLiteral("UCharbour");
    result.title = QStringLiteral("Harbour Radio");
    result.channel = QStringLiteral("Harbour Radio");
    result.url = std::move(url);
    return result;
}

TEST(ChannelResultIdentity, AResultIsFoundAmongTheFollowedByIdHandleUploaderOrPage)
{
    const ChannelInfo info = channelInfoFromSearchResult(channelResult());
    // Each source is tried alone in a one-element list, so a match can come from that row only;
    // `what` names the row when the check fails.
    struct Case {
        const char* what;
        SubscribedChannel source;
        bool found;
    };
    const QList<Case> cases{
        {"the same id in another case", subscribedSourceOf(QStringLiteral(" ucHARBOUR ")), true},
        {"the handle, any case and blanks", subscribedSourceOf(QStringLiteral("UCother"), QStringLiteral("  @HARBOUR ")), true},
        {"the page with query, fragment and slashes",
         subscribedSourceOf(QStringLiteral("UCother"), std::nullopt, QStringLiteral("HTTPS://www.youtube.com/@harbour//?x=1#top")), true},
        {"another channel", subscribedSourceOf(QStringLiteral("UCother"), QStringLiteral("@other"), QStringLiteral("https://x.test/other")), false},
        {"empty keys never match", subscribedSourceOf(QString(), QStringLiteral(""), QString()), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findSubscribedChannel(info, {c.source}).has_value(), c.found) << c.what;
    // Here both sides have an empty id. Two empty strings compare equal, so a plain comparison
    // would report an unidentified channel as followed.
    ChannelInfo empty;
    EXPECT_FALSE(findSubscribedChannel(empty, {subscribedSourceOf(QString())}).has_value()) << "empty on both sides";

    // The identity label and the followed description of a result.
    EXPECT_EQ(channelIdentityLabel(channelResult(QStringLiteral("https://www.youtube.com/@ab/videos"))), "@ab");
    // An "@" with nothing before the next slash is no handle, and a /channel/ address has none, so
    // both get the general label; "@ab/videos" above gives "@ab" because the handle ends at the
    // slash.
    EXPECT_EQ(channelIdentityLabel(channelResult(QStringLiteral("https://www.youtube.com/@/videos"))), "YouTube channel");
    EXPECT_EQ(channelIdentityLabel(channelResult(QStringLiteral("https://www.youtube.com/channel/UCx"))), "YouTube channel");
    YouTubeSearchResult noChannelId = channelResult();
    // A missing channel id and an empty one are told apart: with no value the uploader id falls
    // back to the result's own id, while an empty value is kept as it is.
    noChannelId.channelId.reset();
    EXPECT_EQ(channelInfoFromSearchResult(noChannelId).uploaderId, "UCharbour");
    YouTubeSearchResult emptyChannelId = channelResult();
    emptyChannelId.channelId = QString();
    const ChannelInfo fromEmpty = channelInfoFromSearchResult(emptyChannelId);
    EXPECT_EQ(fromEmpty.uploaderId, QString()) << "present but empty stays empty";
    EXPECT_EQ(fromEmpty.id, "UCharbour");

    ChannelInfo fetched;
    // A blank id must not replace a known one, or the merged channel could no longer be recognised
    // by id. Fetched fields that hold something win; the page address, not set here, stays that of
    // the search result.
    fetched.id = QStringLiteral("  ");
    fetched.title = QStringLiteral("Harbour Radio Official");
    fetched.description = QStringLiteral("Songs of the sea");
    fetched.subscriberCount = 1200;
    const ChannelInfo merged = mergeChannelInfo(info, fetched);
    EXPECT_EQ(merged.id, "UCharbour");
    EXPECT_EQ(merged.title, "Harbour Radio Official");
    EXPECT_EQ(merged.description, "Songs of the sea");
    EXPECT_EQ(merged.subscriberCount, 1200);
    EXPECT_EQ(merged.webpageUrl, info.webpageUrl);
    EXPECT_EQ(mergeChannelInfo(info, std::nullopt), info);
}

// An in-memory follow service for the widgets. A follow records its channel, raises `busy` and
// stops at `gate`, so a test can inspect the waiting state for as long as it likes; `release()`
// lets it finish. Widgets learn of changes through `signal` and read the new state back through
// `isBusy` and `followedSources`.
class ChannelResultWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests compare literal English texts such as "Follow", so the language has to be
        // loaded before any widget is built.
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        following.follow = [this](ChannelInfo info) -> QCoro::Task<Result<void>> {
            // A QCoro task runs at once up to its first suspension, so the call is recorded and
            // `busy` is set before the press returns to the test.
            asked << info;
            busy = true;
            // objectNameChanged is emitted only when the name really differs. Appending a dot
            // makes every rename a new name: "", ".", "..".
            signal.setObjectName(signal.objectName() + QLatin1Char('.'));
            auto waiting = qCoro(&gate, &QObject::objectNameChanged);
            co_await waiting;
            // `busy` and `sources` both reach their final values before the second rename, because
            // watchers may read them during that very call. Renaming earlier would show them a
            // half-finished follow.
            busy = false;
            if (!fail)
                sources << subscribedSourceOf(info.id);
            signal.setObjectName(signal.objectName() + QLatin1Char('.'));
            if (fail)
                co_return Result<void>::failure(Exception(QStringLiteral("refused")));
            co_return Result<void>::success();
        };
        following.followedSources = [this]() -> std::optional<QList<SubscribedChannel>> { return sources; };
        following.isBusy = [this] { return busy; };
        following.watch = [this](QObject* receiver, std::function<void()> callback) {
            // The receiver is the connection's context object, so Qt drops the connection when
            // that widget is destroyed and the callback can't run for a dead one. The inner lambda
            // leaves out the signal's name argument.
            QObject::connect(&signal, &QObject::objectNameChanged, receiver, [callback] { callback(); });
        };
    }
    // Joins the label texts of the current snack bar, or gives an empty string when there is none,
    // which lets a test wait for the text to become non-empty.
    static QString snack(QWidget* context)
    {
        QWidget* card = AppSnackBar::currentCard(context);
        QStringList texts;
        if (card)
            for (QLabel* label : card->findChildren<QLabel*>())
                texts << label->text();
        return texts.join(QLatin1Char(' '));
    }

    ChannelFollowing following;
    QList<ChannelInfo> asked;
    QList<SubscribedChannel> sources;
    // One flag for all channels, not one per channel: a follow of one disables the buttons of the
    // others.
    bool busy = false;
    // Read only after the gate opens, so it counts if set at any time before `release()`.
    bool fail = false;
    // Carries no data, only the news that something changed.
    QObject signal;
    // Renamed to let the follow in flight finish.
    QObject gate;
    // Call it only while a follow is waiting: a signal emitted with nobody listening is not
    // remembered, and a follow started afterwards would wait for another rename.
    void release() { gate.setObjectName(gate.objectName() + QLatin1Char('.')); }
};

TEST_F(ChannelResultWidgetsTest, AFollowDisablesEveryButtonThenTheCardTurnsToFollowing)
{
    // The page owns the cards made with `new` and deletes them at the end of the test, before the
    // fixture they call into goes away.
    QWidget page;
    page.resize(800, 400);
    auto* first = new ChannelResultCard(channelResult(), following, &page);
    YouTubeSearchResult other = channelResult(QStringLiteral("https://www.youtube.com/@skyline"));
    // `emplace` returns the stored string, so one statement sets both ids. Leaving either at
    // "UCharbour" could make this card pass for the first channel.
    other.id = other.channelId.emplace(QStringLiteral("UCskyline"));
    other.title = QStringLiteral("Skyline Films");
    // A followed source that matches neither card: a list that is merely non-empty must not turn a
    // card to Following.
    sources << subscribedSourceOf(QStringLiteral("UCcovered"));
    auto* second = new ChannelResultCard(other, following, &page);
    first->resize(700, 80);
    second->move(0, 90);
    second->resize(700, 80);
    page.show();
    EXPECT_EQ(first->followButton()->text(), "Follow");
    EXPECT_TRUE(first->followButton()->isEnabled());

    first->followButton()->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().id, "UCharbour");
    EXPECT_EQ(asked.first().webpageUrl, "https://www.youtube.com/@Harbour");
    // Checked without waiting, since the rename reaches watchers in the same thread directly,
    // inside the click.
    EXPECT_FALSE(second->followButton()->isEnabled()) << "the busy state is shared";
    EXPECT_TRUE(second->followButton()->isBusyLook());
    first->followButton()->click();
    EXPECT_EQ(asked.size(), 1) << "a second press while busy does nothing";

    // Success: the followed sources report it; the card shows Following, disabled.
    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->followButton()->isFollowedLook(); }, 5000));
    EXPECT_EQ(first->followButton()->text(), Localization::instance().tr(QStringLiteral("navigation.following")));
    EXPECT_FALSE(first->followButton()->isEnabled());
    // The shared busy state is over and "UCskyline" is not among the sources, so this card can be
    // pressed again while the first stays disabled.
    EXPECT_TRUE(second->followButton()->isEnabled());
    EXPECT_EQ(snack(&page), l10n(QStringLiteral("subscriptions.subscribedTo"), {{QStringLiteral("channel"), QStringLiteral("Harbour Radio")}}));
}

TEST_F(ChannelResultWidgetsTest, TheDetailPanelReadsLoadingUntilTheMetadataAndAFailureSaysSo)
{
    // Empty until the test fills it. The loader dereferences it on waking, so it must be set
    // before `answered` is renamed.
    std::optional<Result<ChannelInfo>> answer;
    QObject answered;
    following.metadata = [&](QString url) -> QCoro::Task<Result<ChannelInfo>> {
        EXPECT_EQ(url, "https://www.youtube.com/@Harbour");
        auto waiting = qCoro(&answered, &QObject::objectNameChanged);
        co_await waiting;
        co_return *answer;
    };
    QWidget page;
    page.resize(500, 700);
    auto* panel = new ChannelDetailPanel(channelResult(), following, &page);
    panel->resize(500, 700);
    page.show();
    // The loader is held at its await, so the loading state is stable here and not a race with the
    // answer.
    EXPECT_TRUE(panel->isLoadingMetadata());
    EXPECT_EQ(panel->aboutText(), Localization::instance().tr(QStringLiteral("common.loading")));
    EXPECT_EQ(panel->followButton()->text(), "Follow channel");
    ChannelInfo fetched;
    fetched.id = QStringLiteral("UCharbour");
    fetched.title = QStringLiteral("Harbour Radio Official");
    // The blanks at both ends are there to be trimmed: About is expected to read "Songs of the
    // sea".
    fetched.description = QStringLiteral("  Songs of the sea  ");
    answer = Result<ChannelInfo>::success(fetched);
    answered.setObjectName(QStringLiteral("now"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isLoadingMetadata(); }, 5000));
    EXPECT_EQ(panel->aboutText(), "Songs of the sea");
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("youtube-channel-detail-title"))->text(), "Harbour Radio Official");
    // For a person to look at: the panel with its channel's name and kind.
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/youtube_search"));
    page.grab().save(buildDir() + QStringLiteral("/screenshots/youtube_search/channel-detail.png"));

    // The merged information is what the panel follows; a refusal shows its snack bar.
    fail = true;
    panel->followButton()->click();
    ASSERT_EQ(asked.size(), 1);
    // The title is the fetched one, not "Harbour Radio" from the search, which shows that the
    // follow request uses the merged information.
    EXPECT_EQ(asked.first().title, "Harbour Radio Official");
    EXPECT_TRUE(panel->followButton()->isBusyLook());
    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snack(&page).isEmpty(); }, 5000));
    EXPECT_EQ(snack(&page),
              l10n(QStringLiteral("subscriptions.failedToSubscribe"), {{QStringLiteral("channel"), QStringLiteral("Harbour Radio Official")}}));
    // The refused channel was not added to the sources, so the button comes back enabled for
    // another try.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->followButton()->isEnabled(); }, 5000));
}

// The panel keeps its one picture while the follow state changes around it, and its About keeps
// to seven lines, the last cut with an ellipsis.
TEST_F(ChannelResultWidgetsTest, TheDetailPanelKeepsItsPictureAndCutsItsAboutToSevenLines)
{
    YouTubeSearchResult result = channelResult();
    QStringList words;
    // The words "waves0" to "waves399" joined by blanks make 3489 characters, almost 500 for each
    // of seven lines, far more than fit a panel 500 pixels wide.
    for (int n = 0; n < 400; ++n)
        words << QStringLiteral("waves%1").arg(n);
    result.description = words.join(QLatin1Char(' '));
    QWidget page;
    page.resize(500, 900);
    auto* panel = new ChannelDetailPanel(result, following, &page);
    panel->resize(500, 900);
    page.show();
    // The pointers are kept, not just the count: a picture that was rebuilt would still be one
    // picture, but another object.
    const QList<AppCachedImage*> before = panel->findChildren<AppCachedImage*>();
    ASSERT_EQ(before.size(), 1);
    // Two state changes, busy and idle again, are announced without any follow, so only the
    // refresh of the panel is exercised.
    busy = true;
    signal.setObjectName(signal.objectName() + QLatin1Char('.'));
    busy = false;
    signal.setObjectName(signal.objectName() + QLatin1Char('.'));
    QApplication::processEvents();
    EXPECT_EQ(panel->findChildren<AppCachedImage*>(), before) << "the same picture, not a new one";
    auto* about = panel->findChild<QLabel*>(QStringLiteral("youtube-channel-detail-about"));
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->text().endsWith(QChar(0x2026))) << about->text().right(20).toStdString();
    // Seven line spacings plus 8 pixels of slack; an eighth line would go past this at any spacing
    // above 8.
    EXPECT_LE(about->height(), about->fontMetrics().lineSpacing() * 7 + 8);
}

// The follow buttons read on their ground in both themes: a followed channel's in the theme's
// success colour on its own faint tint, a channel to follow in the words' colour on the brand's.
TEST_F(ChannelResultWidgetsTest, TheFollowButtonsReadOnTheirGroundInBothThemes)
{
    // The theme is application-wide, and a failed ASSERT leaves the test at once. A destructor
    // restores it on that way out too.
    struct Restore {
        ~Restore() { AppTheme::resetInstalled(); }
    } restore;
    sources << subscribedSourceOf(QStringLiteral("UCharbour"));
    YouTubeSearchResult other = channelResult(QStringLiteral("https://www.youtube.com/@skyline"));
    other.id = other.channelId.emplace(QStringLiteral("UCskyline"));
    other.title = QStringLiteral("Skyline Films");
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QWidget page;
        page.setAutoFillBackground(true);
        page.resize(700, 800);
        auto* card = new ChannelResultCard(channelResult(), following, &page);
        card->setGeometry(0, 0, 700, 84);
        auto* panel = new ChannelDetailPanel(channelResult(), following, &page);
        panel->setGeometry(150, 100, 400, 580);
        auto* toFollow = new ChannelResultCard(other, following, &page);
        toFollow->setGeometry(0, 700, 700, 84);
        // This panel takes the same rectangle as the one above, so only one may be visible at a
        // time; otherwise the pixel read below could belong to the other panel.
        auto* panelToFollow = new ChannelDetailPanel(other, following, &page);
        panelToFollow->setGeometry(150, 100, 400, 580);
        panelToFollow->hide();
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        // Compares the palette's text colour with the pixel actually painted 5 pixels in from the
        // button's left edge at half height. The point is mapped to page coordinates because the
        // whole page is grabbed, which includes whatever lies behind a translucent tint.
        const auto readable = [&page](ChannelSubscribeActionButton* button) {
            // Polishing lets the style settle the button's palette before its colour is read.
            button->ensurePolished();
            const QColor ink = button->palette().color(QPalette::ButtonText);
            const QColor ground = page.grab().toImage().pixelColor(button->mapTo(&page, QPoint(5, button->height() / 2)));
            EXPECT_GE(AppColors::contrastRatio(ink.rgb(), ground.rgb()), AppColors::kReadableContrast)
                << ink.name().toStdString() << " on " << ground.name().toStdString();
        };
        for (ChannelSubscribeActionButton* button : {card->followButton(), panel->followButton()}) {
            ASSERT_TRUE(button->isFollowedLook());
            readable(button);
        }
        ASSERT_FALSE(toFollow->followButton()->isFollowedLook());
        readable(toFollow->followButton());
        panel->hide();
        panelToFollow->show();
        // The palette gives the colour of the button's current state, so a disabled button would
        // have its disabled ink measured instead.
        ASSERT_TRUE(panelToFollow->followButton()->isEnabled());
        readable(panelToFollow->followButton());
    }
}

// A channel card over its panel, for the eye: light, dark, and dark in Arabic.
TEST_F(ChannelResultWidgetsTest, ScreenshotsOfACardAndThePanelInLightDarkAndArabic)
{
    // Theme, language and layout direction all outlive the test in this process, and the other
    // tests expect English texts, so all three are put back however the test ends.
    struct Restore {
        ~Restore()
        {
            AppTheme::resetInstalled();
            Localization::instance().load(QStringLiteral("en"));
            QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        }
    } restore;
    YouTubeSearchResult result = channelResult();
    result.description = QStringLiteral("Songs of the sea, ferries and gulls, recorded at the harbour every morning and evening since the "
                                        "old lighthouse was lit again; long walks along the breakwater and the fish market at dawn.");
    const QString folder = buildDir() + QStringLiteral("/screenshots/youtube_search");
    // Saving an image does not create missing folders.
    QDir().mkpath(folder);
    struct Look {
        const char* name;
        bool dark;
        const char* language;
    };
    // The name becomes part of the file name, so "dark_arabic" is saved as
    // channel_results_dark_arabic.png; a repeated name would overwrite the earlier picture.
    for (const Look& look : {Look{"light", false, "en"}, Look{"dark", true, "en"}, Look{"dark_arabic", true, "ar"}}) {
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        Localization::instance().setLanguage(QString::fromLatin1(look.language), nullptr);
        QGuiApplication::setLayoutDirection(QString::fromLatin1(look.language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        QWidget page;
        page.setAutoFillBackground(true);
        page.resize(700, 800);
        auto* card = new ChannelResultCard(result, following, &page);
        card->setGeometry(0, 0, 700, 84);
        auto* panel = new ChannelDetailPanel(result, following, &page);
        panel->setGeometry(150, 100, 400, 580);
        // A channel already followed, under the first.
        YouTubeSearchResult followed = channelResult(QStringLiteral("https://www.youtube.com/@skyline"));
        followed.id = followed.channelId.emplace(QStringLiteral("UCskyline"));
        followed.title = QStringLiteral("Skyline Films");
        // `sources` belongs to the fixture and lasts through all three rounds, so the channel is
        // added in the first one only. It goes in before the card below is built, which therefore
        // starts as followed without a rename of `signal`.
        if (sources.isEmpty())
            sources << subscribedSourceOf(QStringLiteral("UCskyline"));
        (new ChannelResultCard(followed, following, &page))->setGeometry(0, 700, 700, 84);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        EXPECT_TRUE(page.grab().save(folder + QStringLiteral("/channel_results_%1.png").arg(QString::fromLatin1(look.name))));
    }
}

} // namespace
} // namespace tarvo::test

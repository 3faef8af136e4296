// Following from the search sheet: which rows count as followed on each platform, the messages of
// a failed follow, and the follow itself: one at a time per source, a sign-in offered once for a
// login failure with one retry on fresh cookies.
#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/widgets/app_snack_bar.h"
#include "core/providers/provider_container.h"
#include "features/tiktok_search/presentation/tiktok_author_search_notifier.h"
#include "features/youtube_search/presentation/sheet_following.h"
#include "features/youtube_search/presentation/youtube_search_notifier.h"
#include "features/youtube_search/presentation/youtube_search_sheet.h"
#include "shell/author_search_composition.h"
#include "support/fake_tikwm.h"
#include "support/subscribed_channel_values.h"
#include "support/unreachable_youtube_search.h"

#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Checks SheetFollowing on three levels: its static rules on plain values, the follow flow with
// scripted services, and the same flow behind a real YouTubeSearchSheet. The fixture's follow
// service records the request, then waits until release() renames the gate object; its outcome
// comes from refusedWithStatus first, then from the failures queue, and is a success when both are
// empty. A test therefore sets the outcomes, starts a follow, calls release() once per attempt and
// waits for the key to leave progress before it reads the prompts, the dropped cookies or the
// snack bar.
YouTubeSearchResult sheetChannel()
{
    YouTubeSearchResult result;
    result.id = QStringLiteral("UCharbour");
    result.channelId = QStringLiteral(" UCharbour ");
    result.title = QStringLiteral("Harbour Radio videos");
    result.channel = QStringLiteral(" Harbour Radio ");
    result.url = QStringLiteral("https://www.youtube.com/@Harbour");
    return result;
}

TEST(SheetFollowingRules, FollowedRowsPerPlatformAndTheFailureMessages)
{
    // The sample pads channelId and channel with spaces, so a key or a title that kept the padding
    // would not equal the values expected below.
    const YouTubeSearchResult channel = sheetChannel();
    EXPECT_EQ(SheetFollowing::youtubeKey(channel), "youtube:UCharbour");
    EXPECT_TRUE(SheetFollowing::isYouTubeFollowed(channel, {subscribedSourceOf(QStringLiteral("UCharbour"))}));
    // The source's id differs from the channel's, so the match can come only from the handle:
    // @Harbour in the channel's address against @HARBOUR.
    EXPECT_TRUE(SheetFollowing::isYouTubeFollowed(channel, {subscribedSourceOf(QStringLiteral("UCother"), QStringLiteral("@HARBOUR"))}))
        << "the address's handle in any case";
    EXPECT_FALSE(SheetFollowing::isYouTubeFollowed(channel, {subscribedSourceOf(QStringLiteral("ucharbour"))})) << "ids match exactly";
    // The handle would match here, so a comparison by handle alone would wrongly count this
    // channel as followed.
    EXPECT_FALSE(SheetFollowing::isYouTubeFollowed(channel, {subscribedSourceOf(QStringLiteral("tiktok:harbour"), QStringLiteral("@harbour"))}))
        << "another platform's source";

    const QString profile = QStringLiteral("https://www.tiktok.com/@Harbour");
    // Names that differ only in case give one TikTok key, whereas the YouTube key above keeps the
    // capitals of its id.
    EXPECT_EQ(SheetFollowing::tiktokKey(QStringLiteral("Harbour")), "tiktok:harbour");
    // This source is given no handle, so the profile address has to match, here in lower case
    // against @Harbour.
    EXPECT_TRUE(SheetFollowing::isTikTokFollowed(QStringLiteral("Harbour"), profile,
                                                 {subscribedSourceOf(QStringLiteral("tiktok:1"), std::nullopt, profile.toLower())}));
    EXPECT_TRUE(SheetFollowing::isTikTokFollowed(QStringLiteral("Harbour"), profile, {subscribedSourceOf(QStringLiteral("tiktok:1"), QStringLiteral("@harbour"))}));
    // The handle is the one that matched in the check above; only the id changed, and without the
    // tiktok: prefix the source no longer counts.
    EXPECT_FALSE(SheetFollowing::isTikTokFollowed(QStringLiteral("Harbour"), profile, {subscribedSourceOf(QStringLiteral("UCx"), QStringLiteral("@harbour"))}));
    EXPECT_EQ(SheetFollowing::instagramKey(QStringLiteral("Harbour.Pics")), "instagram:harbour.pics");
    EXPECT_TRUE(SheetFollowing::isInstagramFollowed(QStringLiteral("harbour.pics"), QStringLiteral("https://www.instagram.com/harbour.pics/"),
                                                    {subscribedSourceOf(QStringLiteral("instagram:harbour.pics"), QStringLiteral("@Harbour.Pics"))}));

    const ChannelInfo described = SheetFollowing::youtubeDescription(channel);
    EXPECT_EQ(described.id, "UCharbour");
    // Taken from channel and trimmed, not from title, which reads Harbour Radio videos.
    EXPECT_EQ(described.title, "Harbour Radio");
    EXPECT_EQ(described.webpageUrl, channel.url);
    EXPECT_FALSE(described.uploader.has_value());

    // Loaded before the messages are compared, because the expected texts below are written out in
    // English.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    // One failure text, whether it counts as a login failure, and the message shown for it. The
    // last two are separate because neither follows from the other: HTTP Error 401 is a login
    // failure but names no platform, so it gets the plain message.
    struct Message {
        QString text;
        bool auth;
        QString message;
    };
    const QString instagram = QStringLiteral("Sign in to Instagram, then try following this profile again.");
    const QString tiktok = QStringLiteral("Sign in to TikTok, then try following this creator again.");
    const QString plain = QStringLiteral("Could not follow this creator. Please try again.");
    // A platform's own message needs both a login failure and the platform's name. Instagram is
    // down has the name only and stays plain; the empty text covers a failure that says nothing.
    const QList<Message> messages{
        {QStringLiteral("Instagram: login required"), true, instagram},
        {QStringLiteral("TikTok session expired"), true, tiktok},
        {QStringLiteral("HTTP Error 401"), true, plain},
        {QStringLiteral("Instagram is down"), false, plain},
        {QString(), false, plain},
    };
    for (const Message& m : messages) {
        EXPECT_EQ(SheetFollowing::isAuthFailure(m.text), m.auth) << m.text.toStdString();
        EXPECT_EQ(SheetFollowing::followFailureMessage(m.text), m.message) << m.text.toStdString();
    }
}

// The service lambdas capture this, so whatever is built from services must be gone before the
// fixture is destroyed; the tests keep such objects as locals of their bodies.
class SheetFollowingFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        // The request is recorded before the wait, so asked and described can be checked while the
        // follow is still running. The outcome is picked only after the wait.
        services.follow = [this](ChannelInfo info) -> QCoro::Task<Result<void>> {
            asked << info.id;
            described << info;
            // Resumes at the next name change of gate. A release() made before an attempt gets
            // here is not remembered, so a test has to let the attempt start first.
            auto waiting = qCoro(&gate, &QObject::objectNameChanged);
            co_await waiting;
            if (refusedWithStatus) {
                // The exchange empties the status as it is read, so it refuses a single attempt
                // and the one after it goes on to the failures queue.
                const int status = *std::exchange(refusedWithStatus, std::nullopt);
                co_return Result<void>::failure(AppException::network(QStringLiteral("The channel page was refused"), status));
            }
            // Each attempt uses up one entry: two queued texts fail a first try and its retry, and
            // a third attempt would succeed.
            if (failures.isEmpty())
                co_return Result<void>::success();
            co_return Result<void>::failure(Exception(failures.takeFirst()));
        };
        // Logs platform, address and, when the explanation is asked for, the word explained, then
        // answers with acceptSignIn without suspending. No dialog opens, so the flow goes straight
        // on.
        services.signIn = [this](QWidget*, QString platform, QString loginUrl, bool explainFirst) -> QCoro::Task<bool> {
            prompts << platform + QLatin1Char(' ') + loginUrl + (explainFirst ? QStringLiteral(" explained") : QString());
            co_return acceptSignIn;
        };
        // Only notes the address, so the list shows whether cookies were to be discarded, and for
        // which page.
        services.dropCookieFile = [this](QString url) { dropped << url; };
    }
    // QObject emits objectNameChanged only when the name differs, so each call adds a dot. A fixed
    // name would release the first attempt and leave the second waiting for good.
    void release() { gate.setObjectName(gate.objectName() + QLatin1Char('.')); }
    // Joins the texts of the labels on the current card. Without a card the result is empty, which
    // the tests read as no message shown.
    static QString snack(QWidget* context)
    {
        QStringList texts;
        if (QWidget* card = AppSnackBar::currentCard(context))
            for (QLabel* label : card->findChildren<QLabel*>())
                texts << label->text();
        return texts.join(QLatin1Char(' ')).trimmed();
    }
    // Runs the event loop until the key has left progress, or returns false after 5000 ms. A key
    // that was never in progress is settled too, so this tells nothing about the outcome.
    bool settled(SheetFollowing& following, const QString& key)
    {
        return QTest::qWaitFor([&] { return !following.isInProgress(key); }, 5000);
    }

    SheetFollowServices services;
    QObject gate;
    // The services append to asked, prompts and dropped, which a test reads; failures goes the
    // other way, filled by the test and emptied by the follow service.
    QStringList asked, prompts, dropped, failures;
    QList<ChannelInfo> described;
    // Sign-ins are declined unless a test says otherwise, so the cookie drop and the retry have to
    // be asked for.
    bool acceptSignIn = false;
    // The next attempt fails with this HTTP status, which its message does not name.
    std::optional<int> refusedWithStatus;
};

TEST_F(SheetFollowingFlow, ASecondPressWaitsAndALoginFailureOffersOneSignInAndOneRetry)
{
    QWidget sheet;
    sheet.resize(700, 500);
    sheet.show();
    SheetFollowing following(services, &sheet);
    const YouTubeSearchResult channel = sheetChannel();
    const QString key = SheetFollowing::youtubeKey(channel);
    // Declared after sheet and so destroyed before it. A QObject leaves its parent when deleted,
    // so the sheet cannot delete the button a second time.
    std::unique_ptr<QPushButton> button(following.youtubeButton(channel, &sheet));
    EXPECT_EQ(button->objectName(), "follow-youtube-UCharbour");
    EXPECT_EQ(button->text(), Localization::instance().tr(QStringLiteral("youtubeSearch.follow")));
    button->click();
    // The key is in progress as soon as the click returns, before the event loop has turned; a
    // quick second press depends on that to be ignored.
    EXPECT_TRUE(following.isInProgress(key));
    std::unique_ptr<QPushButton> spinning(following.youtubeButton(channel, &sheet));
    EXPECT_FALSE(spinning->isEnabled());
    EXPECT_TRUE(spinning->text().isEmpty()) << "a spinner instead of the label";
    // This is the older button, built before the follow began, unlike the disabled one just made.
    // The single entry in asked is what shows that no second request went out.
    button->click();
    EXPECT_EQ(asked.size(), 1) << "a follow in progress is not started again";
    release();
    ASSERT_TRUE(settled(following, key));
    EXPECT_TRUE(snack(&sheet).isEmpty()) << "a success shows no message";

    // A 401 on YouTube: the sign-in is offered for the channel's page; declined, the plain message.
    failures = {QStringLiteral("HTTP Error 401: Unauthorized")};
    // The follow is started and left running with the sheet as context. Waiting for it here would
    // never end, as the gate is opened only by the next line.
    QCoro::connect(following.runFollow(key, SheetFollowing::youtubeDescription(channel)), &sheet, [] {});
    release();
    ASSERT_TRUE(settled(following, key));
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts.first().startsWith(QStringLiteral("youtube "))) << prompts.first().toStdString();
    EXPECT_TRUE(prompts.first().endsWith(QStringLiteral(" explained")));
    // A single release() was enough to settle, so a declined sign-in leads to no second attempt,
    // and no cookies are dropped either.
    EXPECT_TRUE(dropped.isEmpty());
    EXPECT_EQ(snack(&sheet), "Could not follow this creator. Please try again.");
    // A refusal whose status says 401 while its message does not offers the sign-in all the same.
    refusedWithStatus = 401;
    QCoro::connect(following.runFollow(key, SheetFollowing::youtubeDescription(channel)), &sheet, [] {});
    release();
    ASSERT_TRUE(settled(following, key));
    ASSERT_EQ(prompts.size(), 2);
    // Takes the list back to one entry, so the count of 2 checked further down means exactly one
    // prompt for the next follow.
    prompts.removeLast();

    // Signed in: the page's cookies are dropped and it is tried once more; its own failure is shown
    // without a second prompt.
    acceptSignIn = true;
    // The first text fails the first try and brings up the prompt, the second fails the retry.
    // Only the second names TikTok, so the message at the end shows which of the two failures was
    // reported.
    failures = {QStringLiteral("login required"), QStringLiteral("TikTok session expired")};
    QCoro::connect(following.runFollow(key, SheetFollowing::youtubeDescription(channel)), &sheet, [] {});
    release();
    // Five requests in all: one from the button, one from each of the two declined rounds, and two
    // here. The fifth must have started before release() is called again, or nothing would be
    // waiting on the gate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 5; }, 5000));
    EXPECT_EQ(dropped, QStringList{channel.url});
    release();
    ASSERT_TRUE(settled(following, key));
    EXPECT_EQ(prompts.size(), 2);
    EXPECT_EQ(snack(&sheet), "Sign in to TikTok, then try following this creator again.");

    // A followed source shows a disabled Following.
    services.followedSources = [] { return QList<SubscribedChannel>{subscribedSourceOf(QStringLiteral("UCharbour"))}; };
    // Built anew from the changed services, since the first one was made before followedSources
    // was set.
    SheetFollowing known(services, &sheet);
    std::unique_ptr<QPushButton> followed(known.youtubeButton(channel, &sheet));
    EXPECT_FALSE(followed->isEnabled());
    EXPECT_EQ(followed->text(), Localization::instance().tr(QStringLiteral("navigation.following")));
    std::unique_ptr<QPushButton> privateAccount(
        known.followButton(SheetFollowing::tiktokKey(QStringLiteral("quiet")), true, {}, Localization::instance().tr(QStringLiteral("youtubeSearch.private")), &sheet));
    EXPECT_EQ(privateAccount->text(), Localization::instance().tr(QStringLiteral("youtubeSearch.private")));
}

// The sheet opened to find a source: its TikTok authors (from a user-search service on this
// machine) and Instagram profiles carry Follow, which follows the source they describe and turns to
// Following once the followed sources hold it; a private account cannot be followed, and a row's
// tap does not close the sheet.
TEST_F(SheetFollowingFlow, TikTokAuthorsAndInstagramProfilesOfTheSheetFollowTheirSources)
{
    FakeTikwm tikwm;
    ASSERT_TRUE(tikwm.start());
    // Only a signature and an avatar are given for maker, so the id 7001, the 1500 followers and
    // the 12 videos expected below come from the fake's own answer.
    tikwm.answerUsers({FakeTikwm::user(QStringLiteral("maker"), {{"signature", "Harbour clips"},
                                                                   {"avatarMedium", "https://127.0.0.1/maker.jpg"}}),
                       FakeTikwm::user(QStringLiteral("quiet"), {{"id", 7002}, {"privateAccount", true}})});
    ProviderContainer container;
    // Set before authorSearchPanes is given the container, so that the TikTok pane searches the
    // fake.
    container.overrideWithValue(tiktokAuthorSearchDataSourceProvider, tikwm.dataSource());
    QList<SubscribedChannel> followed;
    std::function<void()> sourcesChanged;
    // Reads the list at each call, so appending to followed is enough to change the answer.
    services.followedSources = [&followed] { return followed; };
    // Nothing is watched: the callback is kept, and the test plays a change by calling it. It is
    // empty until the sheet subscribes, hence the assertion before its use.
    services.watchFollowedSources = [&sourcesChanged](QObject*, std::function<void()> callback) { sourcesChanged = callback; };

    YouTubeSearchSheet::Inputs inputs;
    inputs.search = unreachableYouTubeSearch();
    inputs.channelsOnly = true;
    // The services are copied here, so the two members above have to be set first; a later change
    // to the fixture's own services would not reach the sheet.
    inputs.following = std::make_shared<SheetFollowServices>(services);
    inputs.platforms = authorSearchPanes(container);
    auto sheet = std::make_unique<YouTubeSearchSheet>(QStringLiteral("maker"), inputs);
    sheet->QDialog::show();
    // Index 1 is the TikTok pane and index 2, used further down, the Instagram one, as the buttons
    // found after each switch show.
    sheet->setPlatform(1);
    // Finds the button again at each call. Rows may be rebuilt as a follow starts and ends, and a
    // pointer kept across a wait could then dangle.
    const auto button = [&sheet](const char* name) { return sheet->findChild<QPushButton*>(QString::fromLatin1(name)); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return button("follow-tiktok-maker") != nullptr; }, 10000));
    ASSERT_TRUE(button("follow-tiktok-quiet"));
    EXPECT_FALSE(button("follow-tiktok-quiet")->isEnabled());
    EXPECT_EQ(button("follow-tiktok-quiet")->text(), Localization::instance().tr(QStringLiteral("youtubeSearch.private")));
    EXPECT_EQ(button("follow-tiktok-maker")->text(), Localization::instance().tr(QStringLiteral("youtubeSearch.follow")));

    QTest::mouseClick(sheet->findChild<QWidget*>(QStringLiteral("tiktok-author-maker")), Qt::LeftButton);
    EXPECT_TRUE(sheet->isVisible()) << "a row of following mode is not a choice";
    button("follow-tiktok-maker")->click();
    ASSERT_EQ(described.size(), 1);
    const ChannelInfo author = described.first();
    EXPECT_EQ(author.id, "7001");
    EXPECT_EQ(author.uploaderId, "maker");
    EXPECT_EQ(author.uploader, author.title);
    EXPECT_EQ(author.webpageUrl, "https://127.0.0.1/@maker");
    EXPECT_EQ(author.thumbnail, "https://127.0.0.1/maker.jpg");
    EXPECT_EQ(author.description, "Harbour clips");
    EXPECT_EQ(author.subscriberCount, 1500);
    EXPECT_EQ(author.videoCount, 12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button("follow-tiktok-maker") && !button("follow-tiktok-maker")->isEnabled(); }))
        << "the row's button spins while its follow runs";
    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->following()->isInProgress(QStringLiteral("tiktok:maker")); }, 5000));
    // The source is stored under tiktok:7001 while the button's key is tiktok:maker. The handle
    // links them, and it differs in case from the row's maker.
    followed << subscribedSourceOf(QStringLiteral("tiktok:7001"), QStringLiteral("@Maker"));
    ASSERT_TRUE(sourcesChanged);
    sourcesChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QPushButton* now = button("follow-tiktok-maker");
        return now && now->text() == Localization::instance().tr(QStringLiteral("navigation.following"));
    }));
    EXPECT_FALSE(button("follow-tiktok-maker")->isEnabled());

    // Typed with an @ and capitals: the button's name, the key and the id come out in lower case
    // without the @, while the title, uploaderId and address keep the capitals.
    sheet->searchField()->setText(QStringLiteral("@Harbour.Pics"));
    sheet->setPlatform(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button("follow-instagram-harbour.pics") != nullptr; }));
    button("follow-instagram-harbour.pics")->click();
    ASSERT_EQ(described.size(), 2);
    const ChannelInfo profile = described.last();
    EXPECT_EQ(profile.id, "harbour.pics");
    EXPECT_EQ(profile.title, "@Harbour.Pics");
    EXPECT_EQ(profile.uploaderId, "Harbour.Pics");
    EXPECT_EQ(profile.webpageUrl, "https://www.instagram.com/Harbour.Pics/");
    EXPECT_FALSE(profile.thumbnail.has_value());
    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->following()->isInProgress(QStringLiteral("instagram:harbour.pics")); }, 5000));
    // The failures queue stayed empty, so both follows succeeded, and a success leaves no card on
    // the sheet.
    EXPECT_TRUE(snack(sheet.get()).isEmpty());
}

} // namespace
} // namespace tarvo::test

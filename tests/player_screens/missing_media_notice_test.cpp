// A download whose file is gone: the video and audio screens say so in the language on show, with
// the file's name, instead of opening nothing.
#include "core/l10n/localization.h"
#include "core/process/process_helper.h"
#include "core/widgets/app_snack_bar.h"
#include "features/player/presentation/screens/audio_player_screen/audio_player_screen.h"
#include "features/player/presentation/screens/player_screens_impl.h"
#include "support/await.h"
#include "support/player_screen_fixture.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

using MissingMediaNoticeTest = PlayerScreenFixture;

TEST_F(MissingMediaNoticeTest, TheScreenNamesTheMissingFileInTheLanguageOnShow)
{
    struct Case {
        const char* language;
        bool video;
        QString expected;
    };
    const Case cases[] = {
        {"de", true, QStringLiteral("Videodatei nicht gefunden: Gone.mp4")},
        {"de", false, QStringLiteral("Audiodatei nicht gefunden: Gone.mp4")},
        {"ja", true, QStringLiteral("動画ファイルが見つかりません: Gone.mp4")},
        {"zh", false, QStringLiteral("找不到音频文件：Gone.mp4")},
    };
    const auto english = qScopeGuard([] { Localization::instance().load(QStringLiteral("en")); });
    qint64 id = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.video ? " video" : " audio"));
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(c.language)));
        AppSnackBar::reset();
        PlayerScreenLaunch launch;
        launch.download = DownloadEntity::create(++id, QStringLiteral("https://example.test/gone"), QStringLiteral("Gone.mp4"),
                                                 env.path(QStringLiteral("nowhere")), DownloadStatus::completed,
                                                 QStringLiteral("generic"), QDateTime(), QDateTime());
        std::unique_ptr<FullPlayerScreen> screen;
        if (c.video)
            screen = std::make_unique<VideoPlayerScreen>(container, launch, PlayerScreenHooks{});
        else
            screen = std::make_unique<AudioPlayerScreen>(container, launch, PlayerScreenHooks{});
        screen->resize(640, 360);
        screen->show();
        const auto shown = [&] {
            auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(screen.get()));
            return card ? card->look().message : QString();
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown().isEmpty(); }, 20000));
        EXPECT_EQ(shown(), c.expected);
        EXPECT_FALSE(screen->isLoaded());
    }
    AppSnackBar::reset();
}

// The library, the studio and the capture open a download without the list's own checks: a file
// that is gone is still told to the user, not only logged.
TEST_F(MissingMediaNoticeTest, OpeningAGoneFileFromOutsideTheListSaysSo)
{
    Localization::instance().load(QStringLiteral("en"));
    AppSnackBar::reset();
    QWidget window;
    window.resize(640, 360);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PlayerScreensImpl screens(container);
    const DownloadEntity gone = DownloadEntity::create(401, QStringLiteral("https://example.test/gone"), QStringLiteral("Gone.mp4"),
                                                       env.path(QStringLiteral("nowhere")), DownloadStatus::completed,
                                                       QStringLiteral("generic"), QDateTime(), QDateTime());
    OpenPlayerOptions options;
    options.seedQueue = false;
    awaitTask(screens.openPlayerForDownload(gone, options));
    auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(&window));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->look().message, Localization::instance().tr(QStringLiteral("downloads.fileMissingError")));
    AppSnackBar::reset();
}

// A file none of our screens shows, opened from outside the list, opens its folder and says which
// file it opened, or why the folder did not open.
TEST_F(MissingMediaNoticeTest, AFileNoScreenShowsOpensItsFolderAndSaysSo)
{
    Localization::instance().load(QStringLiteral("en"));
    AppSnackBar::reset();
    QWidget window;
    window.resize(640, 360);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QDir().mkpath(env.path(QStringLiteral("papers")));
    QFile file(env.path(QStringLiteral("papers/notes.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
    file.close();
    QStringList revealed;
    std::optional<QString> refusal;
    // A refused selection falls back to opening the folder, which is refused too.
    ProcessHelper::setDesktopOpener(DesktopOpener{[&](const QString&) { return !refusal; },
                                                  [&](QString path, std::chrono::milliseconds) -> QCoro::Task<std::optional<QString>> {
                                                      revealed << path;
                                                      co_return refusal;
                                                  }});
    const auto restore = qScopeGuard([] { ProcessHelper::setDesktopOpener(std::nullopt); });
    PlayerScreensImpl screens(container);
    const DownloadEntity notes = DownloadEntity::create(402, QStringLiteral("https://example.test/notes"), QStringLiteral("notes.pdf"),
                                                        env.path(QStringLiteral("papers")), DownloadStatus::completed,
                                                        QStringLiteral("generic"), QDateTime(), QDateTime());
    const auto told = [&] {
        auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(&window));
        return card ? card->look().message : QString();
    };
    OpenPlayerOptions options;
    options.seedQueue = false;
    awaitTask(screens.openPlayerForDownload(notes, options));
    EXPECT_EQ(revealed, QStringList{file.fileName()});
    EXPECT_EQ(told(), Localization::instance().tr(QStringLiteral("downloads.fileOpened"), {}, {{QStringLiteral("filename"), QStringLiteral("notes.pdf")}}));

    AppSnackBar::reset();
    refusal = QStringLiteral("No file manager answered");
    awaitTask(screens.openPlayerForDownload(notes, options));
    EXPECT_EQ(revealed.size(), 2);
    EXPECT_TRUE(told().contains(QStringLiteral("No file manager answered"))) << told().toStdString();
    EXPECT_EQ(told(), Localization::instance().tr(QStringLiteral("downloads.failedToOpenLocation"), {},
                                                  {{QStringLiteral("error"), QStringLiteral("No file manager answered")}}));
    AppSnackBar::reset();
}

} // namespace

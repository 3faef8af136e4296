// The screens on the media kinds a download leaves: a GIF and a PNG page through the image viewer,
// an SVG shows its failure view, and a song with a cover plays in the audio screen.
#include "features/player/presentation/screens/audio_player_screen.h"
#include "features/player/presentation/screens/image_viewer_screen.h"
#include "support/player_screen_fixture.h"
#include "support/player_screen_media.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

class ViewerMediaTest : public PlayerScreenFixture {
protected:
    DownloadEntity placed(qint64 id, const QString& source, const QString& name)
    {
        const QString folder = env.path(QStringLiteral("gallery"));
        QDir().mkpath(folder);
        QFile::copy(source, QDir(folder).filePath(name));
        return DownloadEntity::create(id, QStringLiteral("https://example.test/g/%1").arg(id), name, folder, DownloadStatus::completed,
                                      QStringLiteral("generic"), QDateTime(), QDateTime());
    }
};

TEST_F(ViewerMediaTest, AGifAndAPngPageAndAVectorPictureShowsTheFailureView)
{
    const QList<DownloadEntity> pictures{placed(1, PlayerScreenMedia::gif(), QStringLiteral("a.gif")),
                                         placed(2, TestMedia::png(), QStringLiteral("b.png")),
                                         placed(3, PlayerScreenMedia::svg(), QStringLiteral("c.svg"))};
    ImageViewerScreen viewer(pictures.first(), pictures);
    viewer.resize(640, 480);
    viewer.show();
    ASSERT_EQ(viewer.count(), 3);
    const bool failed[] = {false, false, true};
    for (int i = 0; i < 3; ++i) {
        viewer.goTo(i);
        EXPECT_EQ(viewer.currentIndex(), i);
        EXPECT_EQ(viewer.imageFailed(), failed[i]) << viewer.currentDownload().filename.toStdString();
    }
}

TEST_F(ViewerMediaTest, ASongWithACoverPlaysInTheAudioScreen)
{
    DownloadEntity song = placed(4, PlayerScreenMedia::mp3WithCover(), QStringLiteral("Cover.mp3"));
    ASSERT_EQ(TestMedia::probe(song.savePath + QStringLiteral("/Cover.mp3")).value(QStringLiteral("streams")).toArray().size(), 2)
        << "the sound and its picture";
    PlayerScreenLaunch launch;
    launch.download = song;
    AudioPlayerScreen screen(container, launch, PlayerScreenHooks{});
    screen.resize(800, 600);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.isLoaded(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.player()->playing(); }, 5000));
    EXPECT_EQ(manager->player(QStringLiteral("audio_4")), screen.player());
}

} // namespace

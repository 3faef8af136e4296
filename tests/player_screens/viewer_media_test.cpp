// The screens on the media kinds a download leaves: a GIF and a PNG page through the image viewer,
// an SVG shows its failure view, and a song with a cover plays in the audio screen.
#include "features/player/presentation/screens/audio_player_screen/audio_player_screen.h"
#include "features/player/presentation/screens/image_viewer_screen.h"
#include "support/player_screen_fixture.h"
#include "support/player_screen_media.h"
#include "support/shown_english_words.h"
#include "support/test_media.h"
#include "core/l10n/l10n.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "support/test_paths.h"

#include <QGuiApplication>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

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

// Paging slides: at the moment of the step the old picture still fills the page and the new one
// waits beside it, and the new one comes to rest in its place.
TEST_F(ViewerMediaTest, PagingSlidesTheNewPictureInOverTheOldOne)
{
    const QString folder = env.path(QStringLiteral("slides"));
    QDir().mkpath(folder);
    QList<DownloadEntity> pictures;
    const QColor colours[] = {Qt::red, Qt::blue};
    for (int i = 0; i < 2; ++i) {
        QImage image(200, 150, QImage::Format_RGB32);
        image.fill(colours[i]);
        const QString name = QStringLiteral("slide%1.png").arg(i);
        ASSERT_TRUE(image.save(QDir(folder).filePath(name)));
        pictures << DownloadEntity::create(40 + i, QStringLiteral("https://example.test/s/%1").arg(i), name, folder, DownloadStatus::completed,
                                           QStringLiteral("generic"), QDateTime(), QDateTime());
    }
    ImageViewerScreen viewer(pictures.first(), pictures);
    viewer.resize(640, 480);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    // The middle of the page, clear of the bars above and below it.
    const QPoint middle(viewer.width() / 2, (52 + viewer.height() - 150) / 2);
    const auto shown = [&] { return viewer.grab().toImage().pixelColor(middle); };
    ASSERT_EQ(shown(), QColor(Qt::red));
    viewer.goTo(1);
    EXPECT_EQ(viewer.currentIndex(), 1);
    EXPECT_EQ(shown(), QColor(Qt::red)) << "the old picture leaves from where it was";
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QColor(Qt::blue); }, 5000)) << shown().name().toStdString();
    viewer.goTo(0);
    EXPECT_EQ(shown(), QColor(Qt::blue));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QColor(Qt::red); }, 5000));
}

// An unzoomed carousel page follows a horizontal drag: far enough or flung, it pages on; short and
// slow, or with no page that way, it settles back; a zoomed page pans instead.
TEST_F(ViewerMediaTest, ADragPagesTheCarouselWhenFarOrFastEnough)
{
    const QString folder = env.path(QStringLiteral("swipes"));
    QDir().mkpath(folder);
    QList<DownloadEntity> pictures;
    for (int i = 0; i < 3; ++i) {
        QImage image(200, 150, QImage::Format_RGB32);
        image.fill(i == 1 ? Qt::blue : Qt::red);
        const QString name = QStringLiteral("swipe%1.png").arg(i);
        ASSERT_TRUE(image.save(QDir(folder).filePath(name)));
        pictures << DownloadEntity::create(60 + i, QStringLiteral("https://example.test/w/%1").arg(i), name, folder, DownloadStatus::completed,
                                           QStringLiteral("generic"), QDateTime(), QDateTime());
    }
    ImageViewerScreen viewer(pictures[1], pictures);
    viewer.resize(640, 480);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    const QPointF start(320, 200);
    // A drag of `dx` in `steps` moves over `ms` milliseconds, by the events' own clock.
    ulong clock = 1000;
    const auto drag = [&](double dx, int steps, ulong ms) {
        QMouseEvent press(QEvent::MouseButtonPress, start, viewer.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        press.setTimestamp(clock);
        QCoreApplication::sendEvent(&viewer, &press);
        QPointF at = start;
        for (int i = 1; i <= steps; ++i) {
            at = start + QPointF(dx * i / steps, 0);
            QMouseEvent move(QEvent::MouseMove, at, viewer.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            move.setTimestamp(clock + ms * i / steps);
            QCoreApplication::sendEvent(&viewer, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewer.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        release.setTimestamp(clock + ms);
        QCoreApplication::sendEvent(&viewer, &release);
        clock += ms + 1000;
    };
    const auto settled = [&] { return QTest::qWaitFor([&] { return !viewer.swipeOffset(); }, 5000); };

    struct Case {
        const char* what;
        double dx;
        ulong ms;
        int index;
    };
    for (const Case& c : {Case{"short and slow settles back", -100, 1000, 1}, Case{"past half pages on", -400, 1000, 2},
                          Case{"no page after the last", -400, 1000, 2}, Case{"a flick pages back", 100, 50, 1},
                          Case{"past half the other way", 400, 1000, 0}, Case{"no page before the first", 400, 1000, 0}}) {
        drag(c.dx, 10, c.ms);
        EXPECT_EQ(viewer.currentIndex(), c.index) << c.what;
        EXPECT_TRUE(settled()) << c.what;
        EXPECT_DOUBLE_EQ(viewer.scale(), 1.0) << c.what;
        EXPECT_TRUE(viewer.offset().isNull()) << c.what << ": a swipe does not pan";
    }
    // Midway the pointer holds the pages: the neighbour shows beside the picture.
    QMouseEvent press(QEvent::MouseButtonPress, start, viewer.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&viewer, &press);
    const QPointF half = start + QPointF(-320, 0);
    QMouseEvent move(QEvent::MouseMove, half, viewer.mapToGlobal(half), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&viewer, &move);
    ASSERT_TRUE(viewer.swipeOffset());
    EXPECT_DOUBLE_EQ(*viewer.swipeOffset(), -320.0);
    const QImage midway = viewer.grab().toImage();
    EXPECT_EQ(midway.pixelColor(100, 200), QColor(Qt::red)) << "the first picture moves to the left";
    EXPECT_EQ(midway.pixelColor(500, 200), QColor(Qt::blue)) << "the second comes in from the right";
    QMouseEvent release(QEvent::MouseButtonRelease, half, viewer.mapToGlobal(half), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&viewer, &release);
    EXPECT_TRUE(settled());

    // Zoomed in, the same drag pans the picture and leaves the page.
    const int before = viewer.currentIndex();
    viewer.zoomIn();
    drag(-400, 10, 1000);
    EXPECT_EQ(viewer.currentIndex(), before);
    EXPECT_FALSE(viewer.offset().isNull());
}

// A carousel's filmstrip shows one square per picture (a placeholder for the one that cannot be
// read), frames the current one and pages on a click; the information dialog tells the picture
// shown now.
TEST_F(ViewerMediaTest, TheFilmstripPagesOnAClickAndTheInformationDialogTellsTheShownPicture)
{
    const QList<DownloadEntity> pictures{placed(1, PlayerScreenMedia::gif(), QStringLiteral("a.gif")),
                                         placed(2, TestMedia::png(), QStringLiteral("b.png")),
                                         placed(3, PlayerScreenMedia::svg(), QStringLiteral("c.svg"))};
    ImageViewerScreen viewer(pictures[1], pictures);
    viewer.resize(640, 480);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QScrollArea* strip = viewer.filmstrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->height(), 56);
    QList<QLabel*> thumbs;
    for (int i = 0; i < 3; ++i) {
        thumbs << strip->widget()->findChild<QLabel*>(QStringLiteral("image_viewer_thumb_%1").arg(i));
        ASSERT_NE(thumbs.last(), nullptr);
        EXPECT_EQ(thumbs.last()->size(), QSize(56, 56));
        EXPECT_FALSE(thumbs.last()->pixmap().isNull()) << i;
    }
    EXPECT_EQ(thumbs[0]->x(), 24);
    EXPECT_EQ(thumbs[1]->x(), thumbs[0]->geometry().right() + 1 + 8);
    const auto opacity = [&](int i) { return static_cast<ImageViewerThumb*>(thumbs[i])->shownOpacity(); };
    const auto frame = [&](int i) { return static_cast<ImageViewerThumb*>(thumbs[i])->frameStrength(); };
    EXPECT_EQ(viewer.currentIndex(), 1);
    EXPECT_DOUBLE_EQ(opacity(1), 1.0);
    EXPECT_DOUBLE_EQ(opacity(0), 0.8);
    EXPECT_DOUBLE_EQ(frame(1), 1.0);
    EXPECT_DOUBLE_EQ(frame(0), 0.0);
    // Painted by the squares themselves: the strip lies inside the controls' fading effect already.
    for (QLabel* thumb : thumbs)
        EXPECT_EQ(thumb->graphicsEffect(), nullptr);
    QTest::mouseClick(thumbs[2], Qt::LeftButton);
    EXPECT_EQ(viewer.currentIndex(), 2);
    EXPECT_LT(frame(2), 1.0) << "the frame eases over rather than jumping";
    // The thumbnails ease to their new brightness and frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opacity(2) == 1.0 && opacity(1) == 0.8; }, 5000)) << opacity(2) << " " << opacity(1);
    EXPECT_DOUBLE_EQ(frame(2), 1.0);
    EXPECT_DOUBLE_EQ(frame(1), 0.0);
    EXPECT_DOUBLE_EQ(opacity(0), 0.8);

    auto* info = viewer.findChild<QToolButton*>(QStringLiteral("image_viewer_info"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->toolTip(), l10n(QStringLiteral("player.imageInfo")));
    QPointer<QDialog> dialog = viewer.showInformation();
    ASSERT_TRUE(dialog);
    EXPECT_LE(dialog->width(), 400);
    const auto value = [&](int row) {
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("image_viewer_info_value_%1").arg(row));
        return label ? label->text() : QString();
    };
    EXPECT_EQ(value(0), QStringLiteral("c.svg"));
    EXPECT_EQ(value(2), pictures[2].savePath);
    EXPECT_EQ(value(3), QStringLiteral(".SVG"));
    EXPECT_EQ(value(5), QStringLiteral("3 of 3"));
    dialog->findChild<QPushButton*>(QStringLiteral("image_viewer_info_close"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000));

    // One picture: no strip, and no place in a carousel among the details.
    ImageViewerScreen single(pictures[0], {});
    single.resize(640, 480);
    single.show();
    EXPECT_EQ(single.filmstrip(), nullptr);
    QPointer<QDialog> alone = single.showInformation();
    ASSERT_TRUE(alone);
    EXPECT_NE(alone->findChild<QLabel*>(QStringLiteral("image_viewer_info_value_4")), nullptr);
    EXPECT_EQ(alone->findChild<QLabel*>(QStringLiteral("image_viewer_info_value_5")), nullptr);
    alone->close();

    // Pictures of the carousel with its strip, of a page that cannot be read, and of the information
    // dialog, in each look; each viewer made in its language, as the program makes it.
    const QString shots = tarvo::test::buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        Localization::instance().load(language);
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                          std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
            AppTheme::install(*qApp, theme);
            ImageViewerScreen look(pictures[1], pictures);
            look.resize(640, 480);
            look.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&look));
            const auto framed = [&](int i) {
                return static_cast<ImageViewerThumb*>(look.filmstrip()->widget()->findChild<QLabel*>(QStringLiteral("image_viewer_thumb_%1").arg(i)));
            };
            EXPECT_TRUE(look.grab().save(shots + QStringLiteral("/image-viewer-") + language + QLatin1Char('-') + name + QStringLiteral(".png")));
            look.goTo(2);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !look.paging() && framed(2)->frameStrength() == 1.0; }, 5000));
            EXPECT_TRUE(look.grab().save(shots + QStringLiteral("/image-viewer-failed-") + language + QLatin1Char('-') + name +
                                         QStringLiteral(".png")));
            look.goTo(1);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !look.paging(); }, 5000));
            QPointer<QDialog> shown = look.showInformation();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
            EXPECT_TRUE(shown->grab().save(shots + QStringLiteral("/image-info-") + language + QLatin1Char('-') + name +
                                           QStringLiteral(".png")));
            shown->close();
        }
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

// A switch of the language while the viewer is open reaches every text it shows: the bars' tooltips
// and names, the key hints, and an information dialog that is open at the time.
TEST_F(ViewerMediaTest, EveryShownTextFollowsALiveSwitchOfTheLanguage)
{
    const QList<DownloadEntity> pictures{placed(41, TestMedia::png(), QStringLiteral("p.png")),
                                         placed(42, TestMedia::png(), QStringLiteral("q.png"))};
    struct Restore {
        ~Restore()
        {
            Localization::instance().setLanguage(QStringLiteral("en"), nullptr);
            QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        }
    } restore;
    for (const QList<DownloadEntity>& shown : {pictures, QList<DownloadEntity>{pictures.first()}}) {
        SCOPED_TRACE(shown.size());
        ASSERT_TRUE(Localization::instance().setLanguage(QStringLiteral("en"), nullptr));
        ImageViewerScreen viewer(shown.first(), shown);
        viewer.resize(640, 480);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        QPointer<QDialog> dialog = viewer.showInformation();
        ASSERT_TRUE(dialog);
        auto* hints = viewer.findChild<QLabel*>(QStringLiteral("image_viewer_key_hints"));
        ASSERT_NE(hints, nullptr);
        const QString englishHints = hints->text();
        ASSERT_FALSE(shownEnglishWords(&viewer, {QStringLiteral("png")}).isEmpty()) << "the viewer starts in English";

        ASSERT_TRUE(Localization::instance().setLanguage(QStringLiteral("ar"), nullptr));
        // "Image" is the one fixed English label, of the carousel's place among the pictures; the
        // folder's words are the test's own.
        QStringList kept = shown.first().savePath.split(QRegularExpression(QStringLiteral("[^A-Za-z]+")), Qt::SkipEmptyParts);
        kept << QStringLiteral("png") << QStringLiteral("Image");
        EXPECT_EQ(shownEnglishWords(&viewer, kept), QStringList());
        EXPECT_NE(hints->text(), englishHints);
        for (QToolButton* button : viewer.findChildren<QToolButton*>()) {
            if (!button->toolTip().isEmpty()) {
                EXPECT_EQ(button->accessibleName(), button->toolTip()) << button->objectName().toStdString();
            }
        }
        auto* info = viewer.findChild<QToolButton*>(QStringLiteral("image_viewer_info"));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->toolTip(), l10n(QStringLiteral("player.imageInfo")));
        ASSERT_TRUE(dialog);
        dialog->close();
    }
}

// A click hides the bars by a fade, after which they are gone and take no clicks; another click
// fades them back in.
TEST_F(ViewerMediaTest, TheBarsFadeOutOnAClickAndBackOnTheNext)
{
    ImageViewerScreen viewer(placed(5, TestMedia::png(), QStringLiteral("e.png")), {});
    viewer.resize(640, 480);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QWidget* close = viewer.findChild<QWidget*>(QStringLiteral("image_viewer_close_button"));
    ASSERT_NE(close, nullptr);
    QWidget* top = close->parentWidget();
    const auto opacity = [&] {
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(top->graphicsEffect());
        return fade ? fade->opacity() : 1.0;
    };
    QTest::mouseClick(&viewer, Qt::LeftButton, {}, QPoint(320, 240));
    EXPECT_FALSE(viewer.chromeVisible());
    // Fading first: the bar is still there until its opacity reaches zero.
    EXPECT_TRUE(top->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !top->isVisible(); }, 5000));
    EXPECT_DOUBLE_EQ(opacity(), 0.0);
    QTest::mouseClick(&viewer, Qt::LeftButton, {}, QPoint(320, 240));
    EXPECT_TRUE(viewer.chromeVisible());
    EXPECT_TRUE(top->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return opacity() == 1.0; }, 5000));
}

// A page that cannot be read is a page like any other: a drag takes the carousel off it and the
// failure view moves with the pages; in a right-to-left reading the next page lies to the left.
TEST_F(ViewerMediaTest, AFailedPageSwipesAwayAndTheNextPageLiesOnTheReadingSide)
{
    const QString folder = env.path(QStringLiteral("failing"));
    QDir().mkpath(folder);
    QImage blue(200, 150, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(QDir(folder).filePath(QStringLiteral("fine.png"))));
    const auto entry = [&](qint64 id, const QString& name) {
        return DownloadEntity::create(id, QStringLiteral("https://example.test/f/%1").arg(id), name, folder, DownloadStatus::completed,
                                      QStringLiteral("generic"), QDateTime(), QDateTime());
    };
    const QList<DownloadEntity> pictures{entry(80, QStringLiteral("gone.png")), entry(81, QStringLiteral("fine.png"))};
    const QPointF start(320, 200);
    const auto drag = [&](ImageViewerScreen& viewer, double dx, bool release) {
        QMouseEvent press(QEvent::MouseButtonPress, start, viewer.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&viewer, &press);
        const QPointF at = start + QPointF(dx, 0);
        QMouseEvent move(QEvent::MouseMove, at, viewer.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&viewer, &move);
        if (!release)
            return;
        QMouseEvent up(QEvent::MouseButtonRelease, at, viewer.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&viewer, &up);
    };
    struct Case {
        Qt::LayoutDirection direction;
        double dx;
        int neighbourX;
    };
    for (const Case& c : {Case{Qt::LeftToRight, -400, 600}, Case{Qt::RightToLeft, 400, 40}}) {
        SCOPED_TRACE(c.direction == Qt::RightToLeft ? "right to left" : "left to right");
        ImageViewerScreen viewer(pictures[0], pictures);
        viewer.setLayoutDirection(c.direction);
        viewer.resize(640, 480);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        ASSERT_TRUE(viewer.imageFailed());
        // Midway, the next picture comes in from the side the reading goes to.
        drag(viewer, c.dx * 0.8, false);
        ASSERT_TRUE(viewer.swipeOffset());
        EXPECT_EQ(viewer.grab().toImage().pixelColor(c.neighbourX, 200), QColor(Qt::blue));
        QMouseEvent up(QEvent::MouseButtonRelease, start, viewer.mapToGlobal(start), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&viewer, &up);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.swipeOffset(); }, 5000));
        drag(viewer, c.dx, true);
        EXPECT_EQ(viewer.currentIndex(), 1);
        EXPECT_FALSE(viewer.imageFailed());
    }
}

// The wheel zooms about the pointer, keeping the point under it in place within the scale limits;
// a key of the numeric keypad brings the hidden bars back and is left to the handlers around.
TEST_F(ViewerMediaTest, TheWheelZoomsAboutThePointerAndTheKeypadBringsTheBarsBack)
{
    ImageViewerScreen viewer(placed(6, TestMedia::png(), QStringLiteral("w.png")), {});
    viewer.resize(640, 480);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    const QString shots = tarvo::test::buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    EXPECT_TRUE(viewer.grab().save(shots + QStringLiteral("/image-viewer-single.png")));
    const QPointF pointer(250, 180);
    const auto contentAt = [&](const QPointF& at) {
        const QPointF page(40, 52);
        return (at - page - viewer.offset()) / viewer.scale();
    };
    const QPointF under = contentAt(pointer);
    const auto wheel = [&](int delta) {
        QWheelEvent turn(pointer, viewer.mapToGlobal(pointer), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&viewer, &turn);
    };
    wheel(120);
    EXPECT_GT(viewer.scale(), 1.0);
    EXPECT_FALSE(viewer.offset().isNull()) << "scaled about the pointer, not the corner";
    EXPECT_NEAR(contentAt(pointer).x(), under.x(), 1e-6);
    EXPECT_NEAR(contentAt(pointer).y(), under.y(), 1e-6);
    for (int i = 0; i < 40; ++i)
        wheel(120);
    EXPECT_DOUBLE_EQ(viewer.scale(), ImageViewerScreen::kMaxScale);
    for (int i = 0; i < 80; ++i)
        wheel(-120);
    EXPECT_DOUBLE_EQ(viewer.scale(), ImageViewerScreen::kMinScale);
    EXPECT_NEAR(contentAt(pointer).x(), under.x(), 1e-6);

    QTest::mouseClick(&viewer, Qt::LeftButton, {}, QPoint(320, 240));
    ASSERT_FALSE(viewer.chromeVisible());
    QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier, QStringLiteral("5"));
    QCoreApplication::sendEvent(&viewer, &five);
    EXPECT_TRUE(viewer.chromeVisible());
    EXPECT_FALSE(five.isAccepted());
    QKeyEvent zero(QEvent::KeyPress, Qt::Key_0, Qt::KeypadModifier, QStringLiteral("0"));
    viewer.zoomIn();
    QCoreApplication::sendEvent(&viewer, &zero);
    EXPECT_FALSE(zero.isAccepted());
    EXPECT_NE(viewer.scale(), 1.0) << "the keypad's 0 is not the reset";
}

// A pointer moving over the bars keeps them shown as it does over the picture: each move starts
// the wait before they hide again.
TEST_F(ViewerMediaTest, APointerMovingOverTheBarsKeepsThemShown)
{
    const QList<DownloadEntity> pictures{placed(7, TestMedia::png(), QStringLiteral("m1.png")),
                                         placed(8, PlayerScreenMedia::gif(), QStringLiteral("m2.gif"))};
    ImageViewerScreen viewer(pictures[0], pictures);
    viewer.resize(640, 480);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    for (const char* name : {"image_viewer_close_button", "image_viewer_file_name", "image_viewer_zoom_in", "image_viewer_counter",
                             "image_viewer_key_hints", "image_viewer_thumb_1"}) {
        SCOPED_TRACE(name);
        auto* part = viewer.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(part, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.chromeHidesIn() < ImageViewerScreen::kHideMs - 300; }, 5000));
        QTest::mouseMove(part, part->rect().center() + QPoint(1, 0));
        QTest::mouseMove(part, part->rect().center());
        EXPECT_GT(viewer.chromeHidesIn(), ImageViewerScreen::kHideMs - 300);
        EXPECT_TRUE(viewer.chromeVisible());
    }
}

// Clicking a thumbnail leaves the keyboard with the viewer, so the arrows page on rather than
// scrolling the strip.
TEST_F(ViewerMediaTest, AfterAThumbnailClickTheArrowsStillPage)
{
    const QList<DownloadEntity> pictures{placed(11, TestMedia::png(), QStringLiteral("k1.png")),
                                         placed(12, PlayerScreenMedia::gif(), QStringLiteral("k2.gif")),
                                         placed(13, TestMedia::png(), QStringLiteral("k3.png"))};
    ImageViewerScreen viewer(pictures[0], pictures);
    viewer.resize(640, 480);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.focusWidget() == &viewer; }, 5000));
    auto* thumb = viewer.filmstrip()->widget()->findChild<QLabel*>(QStringLiteral("image_viewer_thumb_1"));
    ASSERT_NE(thumb, nullptr);
    QTest::mouseClick(thumb, Qt::LeftButton);
    ASSERT_EQ(viewer.currentIndex(), 1);
    EXPECT_EQ(viewer.focusWidget(), &viewer);
    QTest::keyClick(viewer.focusWidget(), Qt::Key_Right);
    EXPECT_EQ(viewer.currentIndex(), 2);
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

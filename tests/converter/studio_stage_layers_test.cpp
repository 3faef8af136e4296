// The layers over the studio's stage (the crop frame, the blur boxes, the captions and logo) and
// the overlay and blur panels: what a drag reports, in either reading direction, and what each
// panel shows for the values it is given.
#include "core/theme/app_colors.h"
#include "core/l10n/localization.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/range_slider.h"
#include "features/converter/presentation/widgets/studio_blur_panel.h"
#include "features/converter/presentation/widgets/studio_overlay_panel.h"
#include "features/converter/presentation/widgets/studio_stage_layers.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;

// The panels' texts are compared word for word in English, so each test needs that language loaded
// first; a failed load is fatal and the test body is then skipped. The layout direction belongs to
// the whole application, so it is put back afterwards, or a test that ends in right-to-left would
// hand it to the next one.
class StageLayersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Localization::instance().load(QStringLiteral("en"))); }
    void TearDown() override { QApplication::setLayoutDirection(Qt::LeftToRight); }
};

// The sides are fractions worked out in floating point, hence the tolerance. The checks are
// non-fatal, so one bad box reports every side that is off, each with the case's name.
void expectRect(const StudioRelRect& got, const StudioRelRect& want, const char* what)
{
    EXPECT_NEAR(got.left, want.left, 1e-9) << what;
    EXPECT_NEAR(got.top, want.top, 1e-9) << what;
    EXPECT_NEAR(got.right, want.right, 1e-9) << what;
    EXPECT_NEAR(got.bottom, want.bottom, 1e-9) << what;
}

// A press, a drag in steps and a release, as a hand makes them.
void dragOn(QWidget* widget, QPoint from, QPoint by, int steps = 4)
{
    // Each step is placed from the press point, not from the step before, and multiplied before it
    // is divided, so the rounding of QPoint does not add up: (40, 30) in four steps passes (10,
    // 8), (20, 15), (30, 23) and (40, 30). The last move already stands on the release point, so
    // the release itself adds no distance.
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(widget, from + by * i / steps);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, from + by);
}

// Boxes are fractions of the stage and drags are in its pixels. On 400 by 300, a step of (40, 30)
// is therefore 0.1 both ways.
TEST_F(StageLayersTest, TheBoxEditorKeepsItsBoxInsideThePictureAndAtLeastFivePercent)
{
    const QSizeF stage(400, 300);
    using G = StudioBoxGrip;
    struct Case {
        const char* what;
        StudioRelRect rect;
        G grip;
        QPointF delta;
        StudioRelRect want;
    };
    // A move is held as a whole: 100 px is 0.25, which would put the right side at 1.15, so the
    // box stops at 0.7 to 1.0 with its width of 0.3. The handles differ once they cross the other
    // side. The top left one, carried 0.5 to 0.8, pushes the right side on to 0.85, and at the
    // picture's edge it stops at 0.95. The bottom right one, pulled up past the top, stops at 0.35
    // and leaves the top at 0.3.
    const Case cases[] = {
        {"a move adds the step to every side", {0.3, 0.3, 0.7, 0.7}, G::move, {40, 30}, {0.4, 0.4, 0.8, 0.8}},
        {"against the right edge it stops with its width", {0.6, 0.3, 0.9, 0.7}, G::move, {100, 0}, {0.7, 0.3, 1.0, 0.7}},
        {"past the top left corner it stops there", {0.1, 0.1, 0.4, 0.4}, G::move, {-100, -100}, {0.0, 0.0, 0.3, 0.3}},
        {"the bottom right handle moves its corner only", {0.3, 0.3, 0.7, 0.7}, G::bottomRight, {40, -30}, {0.3, 0.3, 0.8, 0.6}},
        {"the top right handle", {0.3, 0.3, 0.7, 0.7}, G::topRight, {-40, 30}, {0.3, 0.4, 0.6, 0.7}},
        {"the bottom left handle", {0.3, 0.3, 0.7, 0.7}, G::bottomLeft, {40, 30}, {0.4, 0.3, 0.7, 0.8}},
        {"the top left handle past the right side leaves 5 %", {0.3, 0.3, 0.7, 0.7}, G::topLeft, {200, 0}, {0.8, 0.3, 0.85, 0.7}},
        {"and further on it meets the right edge", {0.8, 0.3, 0.85, 0.7}, G::topLeft, {80, 0}, {0.95, 0.3, 1.0, 0.7}},
        {"a corner past the opposite side leaves 5 % high", {0.3, 0.3, 0.7, 0.7}, G::bottomRight, {0, -300}, {0.3, 0.3, 0.7, 0.35}},
        {"no grip changes nothing", {0.3, 0.3, 0.7, 0.7}, G::none, {40, 40}, {0.3, 0.3, 0.7, 0.7}},
    };
    for (const Case& c : cases)
        expectRect(studioBoxDragged(c.rect, c.grip, c.delta, stage), c.want, c.what);

    // The handles (18 across, on the corners) come before the inside, which comes before outside.
    const StudioRelRect box{0.25, 0.25, 0.75, 0.75};
    // In pixels this box runs from (100, 75) to (300, 225), and a handle reaches 9 to each side of
    // its corner.
    EXPECT_EQ(studioBoxGripAt(box, stage, {100, 75}), G::topLeft);
    EXPECT_EQ(studioBoxGripAt(box, stage, {100 - 6, 75 + 6}), G::topLeft);
    // Eight to the right of the corner is outside the box but still on the handle, so a corner can
    // be caught from outside.
    EXPECT_EQ(studioBoxGripAt(box, stage, {300 + 8, 75}), G::topRight);
    EXPECT_EQ(studioBoxGripAt(box, stage, {100, 225}), G::bottomLeft);
    EXPECT_EQ(studioBoxGripAt(box, stage, {300, 225}), G::bottomRight);
    EXPECT_EQ(studioBoxGripAt(box, stage, {200, 150}), G::move);
    // Halfway down the left side there is no handle, and 10 px out is no longer the inside.
    EXPECT_EQ(studioBoxGripAt(box, stage, {100 - 10, 150}), G::none);
    EXPECT_EQ(studioBoxGripAt(box, stage, {20, 20}), G::none);
}

TEST_F(StageLayersTest, TheCropFrameAndTheBlurBoxesFollowTheMouseInEitherDirection)
{
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // Set before the layers are built, so that they are created, shown and dragged in the
        // direction under test.
        QApplication::setLayoutDirection(direction);
        const char* dir = direction == Qt::LeftToRight ? "ltr" : "rtl";
        // The owner hands every reported box back, as the studio does.
        StudioCropLayer* cropPtr = nullptr;
        QList<StudioRelRect> crops;
        // The callback reaches the layer through a pointer that is filled in just after
        // construction, because the layer cannot be named inside its own constructor call. It
        // relies on no report arriving before then.
        StudioCropLayer crop([&](StudioRelRect r) {
            crops << r;
            cropPtr->setRect(r);
        });
        cropPtr = &crop;
        crop.resize(400, 300);
        crop.setRect({0.25, 0.25, 0.75, 0.75});
        crop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&crop));
        // The picture is never mirrored for the reading direction: right is right.
        dragOn(&crop, {200, 150}, {40, 30});
        // 40 of 400 and 30 of 300 are both 0.1. A layer that mirrored x for right-to-left would
        // give 0.15 on the left instead.
        expectRect(crop.rect(), {0.35, 0.35, 0.85, 0.85}, dir);
        // One report for each of the four moves; the press and the release add none.
        EXPECT_EQ(crops.size(), 4) << dir;
        // After the first drag the bottom right corner is at 0.85 of both sides, which is (340,
        // 255), so this press lands on its handle. 100 px to the left is 0.25, and only the right
        // side moves, from 0.85 to 0.6.
        dragOn(&crop, {340, 255}, {-100, 0});
        expectRect(crop.rect(), {0.35, 0.35, 0.6, 0.85}, dir);
        // A press beside the box takes nothing.
        crops.clear();
        dragOn(&crop, {20, 20}, {50, 50});
        EXPECT_TRUE(crops.isEmpty()) << dir;

        StudioSettings settings;
        // In pixels the first box covers 40 to 120 by 30 to 90 and the second 200 to 360 by 150 to
        // 270. The second starts out selected, so the click at (80, 60) has to change the
        // selection.
        settings.blurRegions = {{0.1, 0.1, 0.3, 0.3}, {0.5, 0.5, 0.9, 0.9}};
        settings.selBlurRegion = 1;
        StudioBlurLayer* blurPtr = nullptr;
        StudioBlurLayer::Callbacks callbacks;
        int selected = -1;
        callbacks.onSelectArea = [&](int i) {
            selected = i;
            settings.selBlurRegion = i;
            blurPtr->setSettings(settings);
        };
        // The report carries no index: the box goes to whichever area is selected at that moment.
        // The selection must therefore be stored before a drag reports, or the wrong area would be
        // overwritten.
        callbacks.onAreaChanged = [&](StudioRelRect r) {
            settings.blurRegions[settings.selBlurRegion] = r;
            blurPtr->setSettings(settings);
        };
        QList<StudioRelRect> tracked;
        callbacks.onTrackedBoxChanged = [&](StudioRelRect r) { tracked << r; };
        StudioBlurLayer blur(callbacks);
        blurPtr = &blur;
        blur.resize(400, 300);
        blur.setSettings(settings);
        blur.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&blur));
        // A click on the plain box selects it; the dragged one is then the selected one.
        QTest::mouseClick(&blur, Qt::LeftButton, {}, {80, 60});
        EXPECT_EQ(selected, 0) << dir;
        dragOn(&blur, {80, 60}, {-200, 0});
        // 200 px is 0.5, far more than the 0.1 of room on the left, so the box stops at 0 and
        // keeps its width of 0.2. The other box must come through untouched.
        expectRect(settings.blurRegions[0], {0.0, 0.1, 0.2, 0.3}, dir);
        expectRect(settings.blurRegions[1], {0.5, 0.5, 0.9, 0.9}, dir);
        // Moving, the box stands where the points put it and a drag reports to the tracking.
        settings.blurTracking = true;
        settings.blurKeys = {{0, 0.5, 0.5}};
        blur.setSettings(settings);
        // Read before the drag, since the expected result is measured from where the layer itself
        // places the box.
        const StudioRelRect at = blur.editedBox();
        // A single step gives a single report, which matters here because this callback only
        // records and does not hand the box back.
        dragOn(&blur, {200, 150}, {40, 0}, 1);
        ASSERT_EQ(tracked.size(), 1) << dir;
        // 40 px is 0.1 of the width; the second check shows the box was moved and not resized.
        EXPECT_NEAR(tracked[0].left, at.left + 0.1, 1e-9) << dir;
        EXPECT_NEAR(tracked[0].right - tracked[0].left, at.right - at.left, 1e-9) << dir;
    }
}

TEST_F(StageLayersTest, CaptionsShowByTheirTimeAndOnlyTheSelectedOneMoves)
{
    struct Size {
        int fontSize;
        double height;
        double pixels;
    };
    // The font size is meant for a picture 640 high and scales with the height, held between 8 and
    // 90. 40 at 320 gives 20; 28 at 100 would be 4.375 and is raised to 8; 56 at 1280 would be 112
    // and is cut to 90. The result is not rounded: 56 at 360 stays 31.5.
    for (const Size& s : {Size{40, 640, 40}, Size{40, 320, 20}, Size{28, 100, 8}, Size{56, 1280, 90}, Size{56, 360, 31.5}})
        EXPECT_DOUBLE_EQ(StudioCaptionLayer::captionPixelSize(s.fontSize, s.height), s.pixels) << s.fontSize << " " << s.height;

    StudioSettings settings;
    StudioCaption early;
    early.text = QStringLiteral("first");
    early.startMs = 0;
    early.endMs = 1000;
    early.x = 0.25;
    early.y = 0.25;
    StudioCaption late = early;
    late.text = QStringLiteral("second");
    late.startMs = 1500;
    late.endMs = 3000;
    late.x = 0.75;
    late.y = 0.75;
    StudioCaption blank = early;
    blank.text = QStringLiteral("   ");
    // Untimed, so the start and end copied from the first caption do not limit when it shows.
    blank.timed = false;
    blank.x = 0.5;
    blank.y = 0.5;
    settings.captions = {early, late, blank};
    settings.selCaption = 1;
    QList<int> selects;
    QList<QPointF> moves;
    StudioCaptionLayer::Callbacks callbacks;
    StudioCaptionLayer* layerPtr = nullptr;
    callbacks.onSelectCaption = [&](int i) {
        selects << i;
        settings.selCaption = i;
        layerPtr->setSettings(settings);
    };
    // Like the blur boxes, a move names no caption and is written to the selected one, so the
    // select report has to come first within the same drag.
    callbacks.onCaptionMoved = [&](double x, double y) {
        moves << QPointF(x, y);
        settings.captions[settings.selCaption].x = x;
        settings.captions[settings.selCaption].y = y;
        layerPtr->setSettings(settings);
    };
    StudioCaptionLayer layer(callbacks);
    layerPtr = &layer;
    layer.resize(640, 360);
    layer.setSettings(settings);
    layer.setPosition(500);
    layer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&layer));
    // At 0.5 s the first is live, the selected second is drawn faintly out of its time, and the
    // caption of spaces is drawn too (untimed).
    QList<QRectF> rects = layer.captionRects();
    // The list keeps one entry for each caption, in their order; one that is not drawn has an
    // empty rectangle, so the indexes still match the settings.
    ASSERT_EQ(rects.size(), 3);
    EXPECT_FALSE(rects[0].isEmpty());
    EXPECT_FALSE(rects[1].isEmpty());
    EXPECT_FALSE(rects[2].isEmpty());
    // A caption's x and y mark its centre: 0.75 of 640 is 480 and 0.75 of 360 is 270.
    EXPECT_NEAR(rects[1].center().x(), 480, 1e-6);
    EXPECT_NEAR(rects[1].center().y(), 270, 1e-6);
    // Its box is one line at line height 1.1 of its size, with 2 above and below.
    const double captionPixels = std::lround(StudioCaptionLayer::captionPixelSize(late.fontSize, 360));
    EXPECT_NEAR(rects[1].height(), captionPixels * 1.1 + 4, 1e-6);
    settings.selCaption = -1;
    layer.setSettings(settings);
    EXPECT_TRUE(layer.captionRects()[1].isEmpty()) << "out of its time and not selected";
    // Two seconds is past the first caption's end and inside the second's 1.5 to 3 s, so the two
    // swap with nothing selected.
    layer.setPosition(2000);
    EXPECT_TRUE(layer.captionRects()[0].isEmpty());
    EXPECT_FALSE(layer.captionRects()[1].isEmpty());

    // A press on an unselected caption selects it and the same drag moves it, in either direction.
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QApplication::setLayoutDirection(direction);
        // The callbacks of the previous pass left the caption selected and moved to 0.85, so both
        // are put back before the next direction. The position is still at 2 s, which keeps the
        // caption live and able to be pressed while unselected.
        settings.selCaption = -1;
        settings.captions[1].x = 0.75;
        settings.captions[1].y = 0.75;
        layer.setSettings(settings);
        selects.clear();
        moves.clear();
        dragOn(&layer, {480, 270}, {64, 36}, 2);
        // Selected once by the press; the two moves that follow do not select it again. 64 of 640
        // and 36 of 360 are both 0.1, which takes 0.75 to 0.85.
        EXPECT_EQ(selects, QList<int>{1});
        ASSERT_EQ(moves.size(), 2);
        EXPECT_NEAR(moves.last().x(), 0.85, 1e-9);
        EXPECT_NEAR(moves.last().y(), 0.85, 1e-9);
    }
    // A press on nothing neither selects nor moves.
    selects.clear();
    moves.clear();
    dragOn(&layer, {20, 340}, {10, -10}, 1);
    EXPECT_TRUE(selects.isEmpty());
    EXPECT_TRUE(moves.isEmpty());
}

TEST_F(StageLayersTest, TheOverlayPanelListsItsCaptionsAndEditsTheSelectedOne)
{
    StudioOverlayPanel::Callbacks callbacks;
    QList<qint64> range;
    QString typed;
    double scale = 0;
    callbacks.onCaptionRange = [&](qint64 a, qint64 b) { range = {a, b}; };
    callbacks.onCaptionText = [&](QString t) { typed = t; };
    callbacks.onLogoScale = [&](double v) { scale = v; };
    StudioOverlayPanel panel(callbacks);
    panel.resize(520, 900);
    panel.show();
    // Before any values are set the panel already has to stand in its empty state: a heading
    // without a count, the hint, no editor and nothing to process. isVisibleTo asks whether a part
    // is hidden within the panel, whatever the window's own state.
    EXPECT_EQ(panel.captionsHeading()->text(), QStringLiteral("Captions"));
    EXPECT_TRUE(panel.captionsHint()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.editor()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.processButton()->isEnabled());

    StudioCaption spaces;
    spaces.text = QStringLiteral("   ");
    spaces.startMs = 10000;
    spaces.endMs = 10000;
    StudioOverlayPanel::Values v;
    v.captions = {spaces};
    v.selectedCaption = 0;
    // The editor's text is handed over apart from the list, so it has to be set along with the
    // selected caption.
    v.captionText = spaces.text;
    v.durationMs = 10000;
    panel.setValues(v);
    EXPECT_EQ(panel.captionsHeading()->text(), QStringLiteral("Captions (1)"));
    ASSERT_EQ(panel.rows().size(), 1);
    EXPECT_EQ(panel.rows()[0]->textLabel()->fullText(), QStringLiteral("Empty caption"));
    EXPECT_EQ(panel.rows()[0]->timeLabel()->text(), QString::fromUtf8("0:10 – 0:10"));
    EXPECT_FALSE(panel.processButton()->isEnabled()) << "a caption of spaces is not enough";
    // Added at the clip's end: both thumbs at the end, shown for 0:00.
    EXPECT_DOUBLE_EQ(panel.rangeSlider()->lower(), 10000);
    EXPECT_DOUBLE_EQ(panel.rangeSlider()->upper(), 10000);
    EXPECT_EQ(panel.shownFor()->text(), QStringLiteral("Shown for 0:00"));

    StudioCaption words;
    words.text = QStringLiteral("<b>it's 50%:</b>");
    words.startMs = 2000;
    words.endMs = 4500;
    v.captions = {spaces, words};
    v.selectedCaption = 1;
    v.captionText = words.text;
    panel.setValues(v);
    // Kept to compare by address further down: the row must be the same widget after later
    // updates, not a new one with the same text.
    StudioCaptionRow* kept = panel.rows()[0];
    EXPECT_EQ(panel.rows()[1]->textLabel()->fullText(), words.text) << "shown as typed, not as markup";
    EXPECT_EQ(panel.rows()[1]->textLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(panel.rows()[1]->property("selected").toBool());
    // One caption with real text is enough, even with a blank one beside it.
    EXPECT_TRUE(panel.processButton()->isEnabled());
    EXPECT_EQ(panel.textField()->text(), words.text);
    EXPECT_EQ(panel.rangeStart()->text(), QStringLiteral("0:02"));
    // Times are cut to whole seconds, not rounded: 4500 less 2000 is 2.5 s and reads 0:02, and the
    // end at 4.5 s reads 0:04.
    EXPECT_EQ(panel.shownFor()->text(), QStringLiteral("Shown for 0:02"));
    EXPECT_EQ(panel.rangeEnd()->text(), QStringLiteral("0:04"));
    // Typing reports the text; the field is not reset under the cursor by the same text coming back.
    panel.textField()->setFocus();
    panel.textField()->setCursorPosition(3);
    QTest::keyClicks(panel.textField(), QStringLiteral("x"));
    EXPECT_EQ(typed, QStringLiteral("<b>xit's 50%:</b>"));
    v.captionText = typed;
    panel.setValues(v);
    // The cursor stood after the three characters of the opening tag, and the typed letter took it
    // to 4. Setting a line edit's text sends the cursor to the end, here 17, so the panel must
    // leave the field alone when the text is already the same.
    EXPECT_EQ(panel.textField()->cursorPosition(), 4);
    EXPECT_EQ(panel.rows()[0], kept) << "rows are shown anew in place";

    // Without a known length, a timed caption shows no range.
    v.durationMs = 0;
    panel.setValues(v);
    EXPECT_FALSE(panel.rangeSlider()->isVisibleTo(&panel));
    // Removing the last caption takes the count and the editor away.
    v.captions.clear();
    v.selectedCaption = -1;
    panel.setValues(v);
    EXPECT_EQ(panel.captionsHeading()->text(), QStringLiteral("Captions"));
    EXPECT_FALSE(panel.editor()->isVisibleTo(&panel));
    EXPECT_TRUE(panel.rows().isEmpty());

    // The logo's size reads from 5 % to 60 %; its name is plain text.
    v.mode = StudioOverlayMode::logo;
    panel.setValues(v);
    EXPECT_EQ(panel.logoButton()->text(), QStringLiteral("Choose a logo"));
    EXPECT_FALSE(panel.logoDetails()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.processButton()->isEnabled());
    v.logoPath = QStringLiteral("/tmp/<b>mark.png");
    v.logoScale = 0.05;
    panel.setValues(v);
    EXPECT_EQ(panel.logoButton()->text(), QStringLiteral("Replace"));
    EXPECT_EQ(panel.logoName()->fullText(), QStringLiteral("<b>mark.png"));
    EXPECT_EQ(panel.logoSizeText()->text(), QStringLiteral("5%"));
    EXPECT_TRUE(panel.processButton()->isEnabled());
    // The slider's top end is reported as the scale 0.6, a fraction. The label is checked after
    // the value is handed back, as the owner would do.
    panel.logoSlider()->setValue(panel.logoSlider()->maximum());
    EXPECT_DOUBLE_EQ(scale, 0.6);
    v.logoScale = scale;
    panel.setValues(v);
    EXPECT_EQ(panel.logoSizeText()->text(), QStringLiteral("60%"));
}

TEST_F(StageLayersTest, TheBlurPanelShowsItsBoxesOrItsPointsAndItsStrength)
{
    StudioBlurPanel::Callbacks callbacks;
    QList<int> removed;
    int chosen = -1;
    callbacks.onRemoveArea = [&](int i) { removed << i; };
    callbacks.onSelectArea = [&](int i) { chosen = i; };
    // Boxes and points report into the same list; the added 100 tells them apart, so removing the
    // second point is recorded as 101.
    callbacks.onRemoveKey = [&](int i) { removed << 100 + i; };
    StudioBlurPanel panel(callbacks);
    panel.resize(520, 700);
    panel.show();
    EXPECT_EQ(panel.caption()->text(), QStringLiteral("The boxes stay in place for the whole video."));
    EXPECT_EQ(panel.areasHeading()->text(), QStringLiteral("Boxes"));
    EXPECT_EQ(panel.areasCount()->text(), QStringLiteral("(1)"));
    // The counts read quieter than their labels.
    for (QLabel* count : {panel.areasCount(), panel.pointsCount()})
        EXPECT_EQ(count->palette().color(QPalette::WindowText), AppColors::qcolor(AppColors::roles().textSecondary))
            << count->objectName().toStdString();
    // Guards the check above: it would mean little if the heading had the quiet colour too.
    EXPECT_NE(panel.areasHeading()->palette().color(QPalette::WindowText), AppColors::qcolor(AppColors::roles().textSecondary));
    EXPECT_TRUE(panel.areaChips().isEmpty()) << "the last box cannot be removed";
    EXPECT_TRUE(panel.processButton()->isEnabled());

    StudioBlurPanel::Values v;
    v.areaCount = 2;
    v.selectedArea = 1;
    v.strength = 2;
    panel.setValues(v);
    // With a second box the chips appear, as either one can now be removed.
    ASSERT_EQ(panel.areaChips().size(), 2);
    EXPECT_EQ(panel.areaChips()[1]->body()->text(), QStringLiteral("Box 2"));
    EXPECT_TRUE(panel.areaChips()[1]->selected());
    EXPECT_FALSE(panel.areaChips()[0]->selected());
    panel.areaChips()[0]->body()->click();
    EXPECT_EQ(chosen, 0);
    panel.areaChips()[1]->removeButton()->click();
    EXPECT_EQ(removed, QList<int>{1});
    // The slider works in whole numbers on a scale of its own: strength 2 stands at 4, while the
    // label shows the strength itself.
    EXPECT_EQ(panel.strengthSlider()->value(), 4);
    EXPECT_EQ(panel.strengthValue()->text(), QStringLiteral("2"));

    // Turning tracking on swaps the boxes for the points. With no point set there is nothing to
    // follow, so processing is held back until the first ones arrive.
    v.tracking = true;
    panel.setValues(v);
    EXPECT_EQ(panel.caption()->text(), QStringLiteral("Pin the box at moments of the video; it follows the points in between."));
    EXPECT_FALSE(panel.processButton()->isEnabled());
    EXPECT_TRUE(panel.noPoints()->isVisibleTo(&panel));
    EXPECT_EQ(panel.pointsHeading()->text(), QStringLiteral("Tracking points"));
    EXPECT_FALSE(panel.pointsCount()->isVisibleTo(&panel)) << "no count without points";
    v.keyTimesMs = {1500, 62000};
    panel.setValues(v);
    EXPECT_TRUE(panel.processButton()->isEnabled());
    EXPECT_FALSE(panel.noPoints()->isVisibleTo(&panel));
    EXPECT_EQ(panel.pointsHeading()->text(), QStringLiteral("Tracking points"));
    EXPECT_EQ(panel.pointsCount()->text(), QStringLiteral("(2)"));
    EXPECT_TRUE(panel.pointsCount()->isVisibleTo(&panel));
    ASSERT_EQ(panel.keyChips().size(), 2);
    // Cut to the second as well: 1500 ms reads 0:01, and 62000 ms carries over to 1:02.
    EXPECT_EQ(panel.keyChips()[0]->body()->text(), QStringLiteral("0:01"));
    EXPECT_EQ(panel.keyChips()[1]->body()->text(), QStringLiteral("1:02"));
    panel.keyChips()[1]->removeButton()->click();
    EXPECT_EQ(removed.last(), 101);
}

} // namespace

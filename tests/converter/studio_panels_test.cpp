// The studio's tool panels and the shared edit panels as a user works them: what they show for
// the values given, and what they report for clicks, drags and typing.
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "studio_app_look.h"
#include "support/test_paths.h"
#include "core/widgets/brightness_contrast_panel.h"
#include "core/widgets/crop_config_widget.h"
#include "core/widgets/range_slider.h"
#include "core/widgets/trim_panel.h"
#include "core/widgets/volume_panel.h"
#include "features/converter/presentation/studio_screen/studio_output_section.h"
#include "features/converter/presentation/widgets/studio_blur_panel.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"
#include "features/converter/presentation/widgets/studio_speed_panel.h"
#include "features/converter/presentation/widgets/studio_subtitle_line_model.h"
#include "features/converter/presentation/widgets/studio_transform_panels.h"
#include "features/converter/presentation/widgets/studio_trim_panel.h"

#include <QApplication>
#include <QDir>
#include <QToolButton>
#include <QLabel>
#include <QProgressBar>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using std::chrono::milliseconds;

class PanelsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Localization::instance().load(QStringLiteral("en"))); }
};

// A user's drag of a two-thumb slider from one value to another.
void dragRange(RangeSlider* slider, double from, double to)
{
    auto x = [slider](double v) {
        const double span = slider->maximum();
        return int(12 + v / span * (slider->width() - 24));
    };
    const int y = slider->height() / 2 + 6;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x(from), y));
    QMouseEvent move(QEvent::MouseMove, QPointF(x(to), y), slider->mapToGlobal(QPointF(x(to), y)), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(slider, &move);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x(to), y));
}

// A panel's card casts a faint shadow on the ground it stands on in a light theme, below its
// lower edge and fading out within a few pixels; in a dark theme it casts none.
TEST_F(PanelsTest, APanelsCardCastsAShadowOnlyInALightTheme)
{
    const test::ApplicationLookRestorer applicationLook;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QWidget ground;
        ground.setAutoFillBackground(true);
        QPalette palette = ground.palette();
        palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(Qt::white));
        ground.setPalette(palette);
        ground.resize(300, 200);
        // Two cards on one ground, each given its place only after the card look, as a panel
        // added to a column is: each casts its own shadow.
        for (const QRect& place : {QRect(40, 30, 100, 100), QRect(160, 30, 100, 100)}) {
            auto* card = new QWidget();
            card->setObjectName(QStringLiteral("shadow-card"));
            studioPanelCard(card);
            card->setParent(&ground);
            card->setGeometry(place);
        }
        ground.show();
        QApplication::processEvents();
        const QImage drawn = ground.grab().toImage();
        const QColor first = drawn.pixelColor(90, 130 + 2);
        if (dark)
            EXPECT_EQ(first, palette.color(QPalette::Window)) << first.name().toStdString();
        else
            EXPECT_LT(first.lightness(), 255) << first.name().toStdString();
        const QColor below = drawn.pixelColor(210, 130 + 2);
        const QColor beyond = drawn.pixelColor(150, 130 + 20);
        const QColor aside = drawn.pixelColor(10, 80);
        EXPECT_EQ(beyond, palette.color(QPalette::Window));
        EXPECT_EQ(aside, palette.color(QPalette::Window));
        if (dark)
            EXPECT_EQ(below, palette.color(QPalette::Window)) << below.name().toStdString();
        else
            EXPECT_LT(below.lightness(), beyond.lightness()) << below.name().toStdString();
    }
}

TEST_F(PanelsTest, TheTrimPanelsTimeTextsAndFields)
{
    struct Case {
        const char* text;
        std::optional<qint64> ms;
    };
    for (const Case& c : {Case{"1:02:03", 3723000}, Case{"5", 5000}, Case{" 1:30 ", 90000}, Case{"100:00:00", 360000000},
                          Case{"90", std::nullopt}, Case{"1:60", std::nullopt}, Case{"1::2", std::nullopt}, Case{":30", std::nullopt},
                          Case{"1:2:3:4", std::nullopt}, Case{"", std::nullopt}, Case{"99999999999999999999", std::nullopt}})
        EXPECT_EQ(TrimPanel::parseTime(QString::fromLatin1(c.text)), c.ms) << c.text;
    EXPECT_EQ(TrimPanel::formatTime(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(TrimPanel::formatTime(3725900), QStringLiteral("01:02:05"));
    EXPECT_EQ(TrimPanel::formatTime(360000000), QStringLiteral("100:00:00"));
    EXPECT_EQ(TrimPanel::formatDuration(3723000), QStringLiteral("1h 2m 3s"));
    EXPECT_EQ(TrimPanel::formatDuration(75500), QStringLiteral("1m 15s"));
    EXPECT_EQ(TrimPanel::formatDuration(0), QStringLiteral("0s"));

    QList<std::optional<TrimRange>> reports;
    TrimPanel panel(milliseconds(120000), std::nullopt, [&](std::optional<TrimRange> r) { reports << r; });
    panel.resize(500, 200);
    panel.show();
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("trim-length"))->text(), QStringLiteral("2m 0s"));
    // A start field takes a well-formed time before the end; a malformed one reverts.
    QLineEdit* start = panel.startField()->field();
    start->setFocus();
    start->setText(QStringLiteral("1:02:03"));
    QTest::keyClick(start, Qt::Key_Return);
    // 1:02:03 lies past the end: refused.
    EXPECT_EQ(panel.startMs(), 0);
    start->setText(QStringLiteral("1:05"));
    QTest::keyClick(start, Qt::Key_Return);
    EXPECT_EQ(panel.startMs(), 65000);
    EXPECT_EQ(start->text(), QStringLiteral("00:01:05"));
    for (const char* bad : {"90", "1:60", "1::2", "1:2:3:4"}) {
        start->setText(QString::fromLatin1(bad));
        QTest::keyClick(start, Qt::Key_Return);
        EXPECT_EQ(panel.startMs(), 65000) << bad;
        EXPECT_EQ(start->text(), QStringLiteral("00:01:05")) << bad;
    }
    // Typed signs and letters never land.
    start->clear();
    QTest::keyClicks(start, QStringLiteral("-1a:0 5"));
    EXPECT_EQ(start->text(), QStringLiteral("1:05"));
    // The end field refuses a time past the length or at the start.
    QLineEdit* end = panel.endField()->field();
    for (const char* refused : {"2:01", "1:05"}) {
        end->setText(QString::fromLatin1(refused));
        QTest::keyClick(end, Qt::Key_Return);
        EXPECT_EQ(panel.endMs(), 120000) << refused;
    }
}

TEST_F(PanelsTest, TheTrimPanelsQuickRangesReportNoneForTheWholeFile)
{
    struct Case {
        qint64 durationMs;
        const char* button;
        qint64 start, end;
        bool reported;
    };
    for (const Case& c : {Case{45000, "trimFirst60", 0, 45000, false}, Case{45000, "trimLast30", 15000, 45000, true},
                          Case{20000, "trimLast30", 0, 20000, false}, Case{45000, "trimFirst30", 0, 30000, true},
                          Case{45000, "trimReset", 0, 45000, false}, Case{0, "trimFirst30", 0, 0, false}}) {
        std::optional<std::optional<TrimRange>> last;
        TrimPanel panel(milliseconds(c.durationMs), TrimRange{1000, 2000}, [&](std::optional<TrimRange> r) { last = r; });
        panel.findChild<QPushButton*>(QStringLiteral("trim-quick-") + QLatin1String(c.button))->click();
        ASSERT_TRUE(last) << c.button;
        EXPECT_EQ(last->has_value(), c.reported) << c.button << " " << c.durationMs;
        EXPECT_EQ(panel.startMs(), c.start);
        EXPECT_EQ(panel.endMs(), c.end);
        EXPECT_EQ(panel.slider()->isVisibleTo(&panel), c.durationMs > 0);
    }
    // An initial end beyond the length stays until the user moves it.
    TrimPanel beyond(milliseconds(10000), TrimRange{0, 15000}, {});
    EXPECT_EQ(beyond.endMs(), 15000);
    EXPECT_EQ(beyond.slider()->upper(), 10000);
}

TEST_F(PanelsTest, TheCropEditorClampsItsReportIntoTheFrame)
{
    std::optional<std::optional<CropConfig>> last;
    CropConfigWidget crop(std::nullopt, std::nullopt, [&](std::optional<CropConfig> c) { last = c; });
    EXPECT_EQ(crop.xField()->text(), QStringLiteral("0"));
    EXPECT_EQ(crop.widthField()->text(), QStringLiteral("1920"));
    EXPECT_FALSE(last);
    auto type = [&](QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClicks(field, text);
    };
    type(crop.xField(), QStringLiteral("100"));
    type(crop.widthField(), QStringLiteral("3000"));
    EXPECT_EQ(**last, (CropConfig{100, 0, 1820, 1080}));
    type(crop.xField(), QStringLiteral("1919"));
    EXPECT_EQ(**last, (CropConfig{1918, 0, 2, 1080}));
    type(crop.xField(), QStringLiteral("0"));
    type(crop.widthField(), QStringLiteral("1001"));
    EXPECT_EQ(**last, (CropConfig{0, 0, 1000, 1080}));
    type(crop.yField(), QStringLiteral("11"));
    // A cleared height counts as the whole frame below Y, even.
    crop.heightField()->selectAll();
    QTest::keyClick(crop.heightField(), Qt::Key_Backspace);
    EXPECT_EQ(**last, (CropConfig{0, 11, 1000, 1068}));
    // The ratio boxes, centred.
    struct Ratio {
        const char* chip;
        CropConfig box;
    };
    for (const Ratio& r : {Ratio{"crop-ratio-16x9", {0, 0, 1920, 1080}}, Ratio{"crop-ratio-9x16", {656, 0, 608, 1080}},
                           Ratio{"crop-ratio-1x1", {420, 0, 1080, 1080}}, Ratio{"crop-ratio-4x3", {240, 0, 1440, 1080}}}) {
        crop.findChild<QPushButton*>(QLatin1String(r.chip))->click();
        EXPECT_EQ(**last, r.box) << r.chip;
        EXPECT_EQ(crop.xField()->text().toLongLong(), r.box.x) << r.chip;
    }
    crop.findChild<QPushButton*>(QStringLiteral("crop-watermark"))->click();
    EXPECT_EQ(**last, (CropConfig{0, 0, 1920, 1030}));
    crop.findChild<QPushButton*>(QStringLiteral("crop-reset"))->click();
    EXPECT_FALSE(last->has_value());
    EXPECT_EQ(crop.heightField()->text(), QStringLiteral("1080"));
    // A 720p file is cropped on its own frame: the square is 720 wide, not 1080.
    CropConfigWidget small(QSize(1280, 720), std::nullopt, [&](std::optional<CropConfig> c) { last = c; });
    small.findChild<QPushButton*>(QStringLiteral("crop-ratio-1x1"))->click();
    EXPECT_EQ(**last, (CropConfig{280, 0, 720, 720}));
    small.findChild<QPushButton*>(QStringLiteral("crop-watermark"))->click();
    EXPECT_EQ(**last, (CropConfig{0, 0, 1280, 670}));
}

TEST_F(PanelsTest, TheVolumeAndAdjustmentPanelsReportNeutralValuesAsAbsent)
{
    std::optional<std::optional<double>> gain;
    VolumePanel volume(std::nullopt, [&](std::optional<double> g) { gain = g; });
    EXPECT_EQ(volume.badge()->text(), QStringLiteral("0 dB"));
    auto quick = [&](const char* label) {
        for (QPushButton* b : volume.findChildren<QPushButton*>())
            if (b->text() == QLatin1String(label))
                b->click();
    };
    quick("+10 dB");
    EXPECT_EQ(*gain, 10.0);
    EXPECT_EQ(volume.badge()->text(), QStringLiteral("+10.0 dB"));
    EXPECT_FALSE(volume.warning()->isVisibleTo(&volume));
    volume.slider()->setValue(21);
    EXPECT_EQ(*gain, 10.5);
    EXPECT_TRUE(volume.warning()->isVisibleTo(&volume));
    quick("0 dB");
    EXPECT_FALSE(gain->has_value());
    volume.slider()->setValue(-40);
    EXPECT_EQ(volume.badge()->text(), QStringLiteral("-20.0 dB"));
    volume.slider()->setValue(0);
    EXPECT_FALSE(gain->has_value());

    std::optional<BrightnessContrastPanel::Values> values;
    BrightnessContrastPanel adjust({std::nullopt, 4.0, std::nullopt, std::nullopt}, [&](BrightnessContrastPanel::Values v) { values = v; });
    EXPECT_EQ(adjust.slider(1)->value(), adjust.slider(1)->maximum());
    EXPECT_EQ(adjust.valueLabel(1)->text(), QStringLiteral("4.00"));
    adjust.dragTo(0, 0.25);
    EXPECT_EQ(*values, (BrightnessContrastPanel::Values{0.25, 4.0, std::nullopt, std::nullopt}));
    adjust.findChild<QPushButton*>(QStringLiteral("adjust-reset"))->click();
    EXPECT_EQ(*values, BrightnessContrastPanel::Values{});
    QStringList shown;
    for (int i = 0; i < 4; ++i)
        shown << adjust.valueLabel(i)->text();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("0.00"), QStringLiteral("1.00"), QStringLiteral("1.00"), QStringLiteral("1.00")}));
}

// The lines a panel's chips stand on at a width, or none when a chip reaches past the panel's edge.
std::optional<int> chipLinesAt(QWidget& panel, const QList<QWidget*>& chips, int width)
{
    panel.resize(width, 1600);
    panel.layout()->activate();
    QSet<int> tops;
    for (QWidget* chip : chips) {
        const QRect box(chip->mapTo(&panel, QPoint(0, 0)), chip->size());
        if (box.left() < 0 || box.right() >= panel.width())
            return std::nullopt;
        tops << box.top();
    }
    return int(tops.size());
}

TEST_F(PanelsTest, ChipRowsWrapInANarrowPanelAndStandOnOneLineInAWideOne)
{
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        std::function<bool(QWidget*)> isChip;
    };
    auto named = [](const char* prefix) {
        return [prefix](QWidget* w) { return w->objectName().startsWith(QLatin1String(prefix)); };
    };
    const Case cases[] = {
        {"trim quick ranges", [] { return new TrimPanel(milliseconds(120000), std::nullopt, {}); }, named("trim-quick-")},
        {"crop presets", [] { return new CropConfigWidget(std::nullopt, std::nullopt, {}); }, named("crop-")},
        {"volume levels", [] { return new VolumePanel(std::nullopt, {}); },
         [](QWidget* w) { return qobject_cast<QPushButton*>(w) && static_cast<QPushButton*>(w)->text().endsWith(QLatin1String(" dB")); }},
        {"speed factors", [] { return new StudioSpeedPanel({}); }, named("speed-chip")},
        {"loop counts", [] { return new StudioLoopPanel({}); }, named("loop-count")},
        {"trim cuts",
         [] {
             auto* panel = new StudioTrimPanel({});
             QList<StudioMsRange> cuts;
             for (qint64 i = 0; i < 6; ++i)
                 cuts << StudioMsRange{i * 600000, i * 600000 + 5000};
             panel->setValues({4000000, 0, 4000000, StudioTrimMode::cut, cuts});
             return panel;
         },
         named("trim-cut-chip")},
        {"blur boxes",
         [] {
             auto* panel = new StudioBlurPanel({});
             panel->setValues({StudioBlurType::blur, 12, false, 7, 0, {}});
             return panel;
         },
         named("blur-area-chip")},
        {"blur points",
         [] {
             auto* panel = new StudioBlurPanel({});
             panel->setValues({StudioBlurType::blur, 12, true, 1, 0, {1000, 2000, 3000, 4000, 5000, 6000, 7000}});
             return panel;
         },
         named("blur-key-chip")},
    };
    // In either reading direction and either theme; the narrow panels are kept as pictures.
    const QString folder = test::buildDir() + QStringLiteral("/screenshots/studio");
    QDir().mkpath(folder);
    const test::ApplicationLookRestorer applicationLook;
    for (const auto& [look, language, dark] : {std::tuple{"light", "en", false}, std::tuple{"dark", "en", true}, std::tuple{"arabic", "ar", false}}) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        AppTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()), dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        for (const Case& c : cases) {
            std::unique_ptr<QWidget> panel(c.make());
            panel->setLayoutDirection(QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            panel->show();
            QList<QWidget*> chips;
            for (QWidget* w : panel->findChildren<QWidget*>())
                if (c.isChip(w) && w->isVisibleTo(panel.get()))
                    chips << w;
            ASSERT_GE(chips.size(), 4) << c.name;
            EXPECT_EQ(chipLinesAt(*panel, chips, 1600), 1) << c.name << " " << look;
            const std::optional<int> narrow = chipLinesAt(*panel, chips, 150);
            ASSERT_TRUE(narrow) << c.name << " " << look << ": a chip stands past the edge at " << panel->width();
            EXPECT_GE(*narrow, 2) << c.name << " " << look << " at " << panel->width();
            chipLinesAt(*panel, chips, 300);
            panel->resize(300, panel->heightForWidth(300) > 0 ? panel->heightForWidth(300) : panel->sizeHint().height());
            panel->grab().save(folder + QStringLiteral("/wrapped-%1-%2.png").arg(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')), QLatin1String(look)));
        }
    }
    AppTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()), AppTheme::lightTheme());
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

TEST_F(PanelsTest, AJobTileShowsItsMarkItsProgressSpeedAndTimeLeftOrWhatItSaved)
{
    const auto makeJob = [](const char* id, ConversionStatus status, double progress) {
        ConversionJob job;
        job.id = QString::fromLatin1(id);
        job.outputFilename = job.id + QStringLiteral(".mp4");
        job.status = status;
        job.progress = progress;
        job.inputSize = 1000;
        job.createdAt = QDateTime::currentDateTime();
        return job;
    };
    ConversionJob waiting = makeJob("waiting", ConversionStatus::queued, 0);
    ConversionJob running = makeJob("running", ConversionStatus::converting, 0.425);
    running.speed = QStringLiteral("2.1x");
    running.eta = std::chrono::milliseconds(65000);
    ConversionJob done = makeJob("done", ConversionStatus::completed, 1);
    done.outputSize = 500;
    ConversionJob broken = makeJob("broken", ConversionStatus::failed, 0);
    broken.errorMessage = QStringLiteral("No space left on the drive");
    ConversionJob held = makeJob("held", ConversionStatus::paused, 0.3);
    ConversionJob reading = makeJob("reading", ConversionStatus::probing, 0);
    ConversionJob unexplained = makeJob("unexplained", ConversionStatus::failed, 0);
    unexplained.outputFilename = QStringLiteral("a name far too long to stand on one line beside the actions of its tile, "
                                                "so it ends in an ellipsis.mp4");
    ConversionJob stopped = makeJob("stopped", ConversionStatus::cancelled, 0.2);
    QList<ConversionJob> jobs;
    StudioOutputSection section([&] { return jobs; }, {});
    section.resize(600, 400);
    section.show();
    // Nothing queued: the inbox mark, a title and what will appear.
    auto* empty = section.findChild<QWidget*>(QStringLiteral("studio-output-empty"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisibleTo(&section));
    jobs = {waiting, running, done, broken};
    section.showAnew();
    // A tile is its name over one status line: no status word of its own above it.
    QCoreApplication::processEvents();
    struct Case {
        const char* id;
        ConversionStatus status;
        QString line;
        std::optional<std::pair<int, int>> bar;  // range maximum and value, none without a bar
    };
    const QString dot = QStringLiteral("  \u00B7  ");
    const Case cases[] = {
        {"waiting", ConversionStatus::queued, l10n(QStringLiteral("conversionStatus.queued")), std::pair{0, -1}},
        {"running", ConversionStatus::converting, QStringLiteral("42.5%") + dot + QStringLiteral("2.1x") + dot + QStringLiteral("1m 5s left"), std::pair{1000, 425}},
        {"done", ConversionStatus::completed, dot + QStringLiteral("50% smaller"), std::nullopt},
        {"broken", ConversionStatus::failed,
         l10n(QStringLiteral("converter.studio.job.failedWithReason"), {{QStringLiteral("reason"), QStringLiteral("No space left on the drive")}}),
         std::nullopt},
    };
    const auto tileOf = [&section](const QString& id) -> QWidget* {
        for (QWidget* t : section.findChildren<QWidget*>(QStringLiteral("studio-job-tile")))
            if (t->isVisibleTo(&section) && t->findChild<QLabel*>(QStringLiteral("studio-job-line"))->accessibleName().startsWith(id))
                return t;
        return nullptr;
    };
    for (const Case& c : cases) {
        QWidget* tile = tileOf(QLatin1String(c.id) + QStringLiteral(".mp4"));
        ASSERT_TRUE(tile) << c.id;
        EXPECT_TRUE(tile->findChild<QWidget*>(QStringLiteral("studio-job-glyph"))) << c.id;
        QStringList texts;
        for (QLabel* label : tile->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_EQ(texts.size(), 2) << c.id << " " << texts.join('|').toStdString();
        EXPECT_TRUE(tile->findChild<QLabel*>(QStringLiteral("studio-job-line"))->text().endsWith(c.line)) << c.id << " "
            << tile->findChild<QLabel*>(QStringLiteral("studio-job-line"))->text().toStdString();
        auto* bar = tile->findChild<QProgressBar*>(QStringLiteral("studio-job-progress"));
        EXPECT_EQ(bar != nullptr, c.bar.has_value()) << c.id;
        if (bar && c.bar) {
            EXPECT_EQ(bar->maximum(), c.bar->first) << c.id;
            if (c.bar->second >= 0) {
                EXPECT_EQ(bar->value(), c.bar->second) << c.id;
            }
        }
    }
    for (QWidget* gone : section.findChildren<QWidget*>(QStringLiteral("studio-output-empty")))
        EXPECT_FALSE(gone->isVisibleTo(&section));
    // Thin lines part the four tiles and the library link, none above the first tile.
    const auto dividers = [&section] {
        QList<QWidget*> shown;
        for (QWidget* d : section.findChildren<QWidget*>(QStringLiteral("studio-output-divider")))
            if (d->isVisibleTo(&section))
                shown << d;
        std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        return shown;
    };
    ASSERT_EQ(dividers().size(), 4);
    QWidget* topTile = nullptr;
    for (QWidget* t : section.findChildren<QWidget*>(QStringLiteral("studio-job-tile")))
        if (t->isVisibleTo(&section) && (!topTile || t->y() < topTile->y()))
            topTile = t;
    EXPECT_GT(dividers().first()->y(), topTile->y());
    EXPECT_LT(dividers().last()->mapTo(&section, QPoint()).y(),
              section.findChild<QWidget*>(QStringLiteral("studio-output-library-link"))->y());
    QDir().mkpath(test::buildDir() + QStringLiteral("/screenshots/studio"));
    section.resize(600, section.sizeHint().height());
    section.grab().save(test::buildDir() + QStringLiteral("/screenshots/studio/recent-tiles.png"));
    // A progress tick moves the bar and the line without laying the tiles out anew.
    const int resets = section.resets();
    jobs[1].progress = 0.5;
    jobs[1].speed = QStringLiteral("3x");
    section.showAnew();
    EXPECT_EQ(section.resets(), resets);
    QProgressBar* bar = nullptr;
    for (QProgressBar* b : section.findChildren<QProgressBar*>(QStringLiteral("studio-job-progress")))
        if (b->isVisibleTo(&section) && b->maximum() == 1000)
            bar = b;
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->value(), 500);

    // Nothing resumes a paused job: its tile reads as a cancelled one, with no bar.
    jobs = {held};
    section.showAnew();
    QCoreApplication::processEvents();
    QWidget* heldTile = nullptr;
    for (QWidget* t : section.findChildren<QWidget*>(QStringLiteral("studio-job-tile")))
        if (t->isVisibleTo(&section))
            heldTile = t;
    ASSERT_TRUE(heldTile);
    EXPECT_EQ(heldTile->findChild<QLabel*>(QStringLiteral("studio-job-line"))->text(), l10n(QStringLiteral("conversionStatus.cancelled")));
    EXPECT_FALSE(heldTile->findChild<QProgressBar*>(QStringLiteral("studio-job-progress")));

    // Reading the input says so; a failure without a reason, a cancelled job; a long name keeps to one line.
    jobs = {reading, unexplained, stopped};
    section.showAnew();
    QCoreApplication::processEvents();
    const struct {
        QString name;
        QString line;
    } more[] = {
        {QStringLiteral("reading.mp4"), l10n(QStringLiteral("converter.studio.job.preparing"))},
        {unexplained.outputFilename, l10n(QStringLiteral("conversionStatus.failed"))},
        {QStringLiteral("stopped.mp4"), l10n(QStringLiteral("conversionStatus.cancelled"))},
    };
    for (const auto& c : more) {
        QWidget* tile = tileOf(c.name);
        ASSERT_TRUE(tile) << c.name.toStdString();
        EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("studio-job-line"))->text(), c.line) << c.name.toStdString();
        auto* name = tile->findChild<QLabel*>(QStringLiteral("studio-job-name"));
        ASSERT_TRUE(name);
        EXPECT_LE(name->sizeHint().height(), name->fontMetrics().height() + 4) << "one line: " << c.name.toStdString();
        EXPECT_FALSE(name->wordWrap());
    }
    EXPECT_TRUE(tileOf(unexplained.outputFilename)->findChild<QLabel*>(QStringLiteral("studio-job-name"))->text().endsWith(QChar(0x2026)));
}

TEST_F(PanelsTest, TheStudioTrimPanelKeepsItsThumbs200msApartAndShowsItsCuts)
{
    QList<std::pair<qint64, qint64>> ranges;
    StudioTrimPanel::Callbacks callbacks;
    callbacks.onRangeChanged = [&](qint64 s, qint64 e) { ranges << std::pair(s, e); };
    StudioTrimPanel panel(callbacks);
    panel.resize(600, 400);
    panel.show();
    panel.setValues({0, 0, 0, StudioTrimMode::keep, {}});
    EXPECT_FALSE(panel.slider()->isVisibleTo(&panel));
    panel.setValues({10000, 1000, 5000, StudioTrimMode::keep, {}});
    ASSERT_TRUE(panel.slider()->isVisibleTo(&panel));
    EXPECT_EQ(panel.middleValue()->text(), QStringLiteral("0:04"));
    // The end thumb dragged to 150 ms after the start is ignored and shown back; 200 ms is taken.
    panel.slider()->setValues(1000, 1150);
    Q_EMIT panel.slider()->valuesChanged(1000, 1150);
    EXPECT_TRUE(ranges.isEmpty());
    EXPECT_EQ(panel.slider()->upper(), 5000);
    Q_EMIT panel.slider()->valuesChanged(1000, 1200);
    EXPECT_EQ(ranges, (QList<std::pair<qint64, qint64>>{{1000, 1200}}));
    dragRange(panel.slider(), 5000, 8000);
    // The press reports where it lands, then each move.
    ASSERT_GE(ranges.size(), 2);
    EXPECT_EQ(ranges.last().first, 1000);
    EXPECT_NEAR(double(ranges.last().second), 8000, 40);
    // Cut mode: the summary counts the cuts and what remains; a long file reads h:mm:ss.
    EXPECT_FALSE(panel.summary()->isVisibleTo(&panel));
    panel.setValues({3725000, 0, 200, StudioTrimMode::cut, {{10000, 30000}, {60000, 60200}}});
    EXPECT_EQ(panel.cutChips().size(), 2);
    EXPECT_EQ(panel.summary()->text(), QStringLiteral("2 cuts · 1:01:44 remains"));
    // A chip is a drawn scissors mark, its span with an en dash, and a drawn close mark; the add button carries the scissors too.
    QWidget* chip = panel.cutChips().first();
    EXPECT_EQ(chip->findChild<QLabel*>(QStringLiteral("trim-cut-label"))->text(), QStringLiteral("0:10–0:30"));
    EXPECT_FALSE(chip->findChild<QLabel*>(QStringLiteral("trim-cut-mark"))->pixmap().isNull());
    auto* removeCut = chip->findChild<QToolButton*>(QStringLiteral("trim-cut-remove"));
    EXPECT_TRUE(removeCut->text().isEmpty());
    EXPECT_FALSE(removeCut->icon().isNull());
    auto* addCut = panel.findChild<QPushButton*>(QStringLiteral("trim-add-cut"));
    EXPECT_EQ(addCut->text(), l10n(QStringLiteral("converter.panels.trim.addCut")));
    EXPECT_FALSE(addCut->icon().isNull());
    QDir().mkpath(test::buildDir() + QStringLiteral("/screenshots/studio"));
    QCoreApplication::processEvents();
    panel.grab().save(test::buildDir() + QStringLiteral("/screenshots/studio/trim-cuts.png"));
    // A 200 ms cut of a ten-hour file is still 2 pixels wide.
    EXPECT_EQ(StudioTimelineBar::span(36000000, 0, 200, 600).second, 2.0);
    EXPECT_NEAR(StudioTimelineBar::span(10000, 5000, 10000, 600).first, 300.0, 1e-9);
}

TEST_F(PanelsTest, TheSpeedPanelsCaptions)
{
    struct Case {
        double factor;
        const char* caption;
    };
    for (const Case& c : {Case{1, "1× plays 0% shorter."}, Case{1.25, "1.25× plays 20% shorter."}, Case{1.5, "1.5× plays 33% shorter."},
                          Case{2, "2× plays 50% shorter."}, Case{3, "3× plays 67% shorter."}, Case{4, "4× plays 75% shorter."},
                          Case{0.25, "0.25× plays 4 times as long."}, Case{0.5, "0.5× plays 2 times as long."},
                          Case{0.75, "0.75× plays 1.3333333333333333 times as long."}})
        EXPECT_EQ(StudioSpeedPanel::captionText(c.factor), QString::fromUtf8(c.caption)) << c.factor;
    double chosen = 0;
    StudioSpeedPanel panel({[&](double f) { chosen = f; }, {}});
    panel.setValues(1);
    for (StudioPanelKit::FormatChip* chip : panel.chips())
        EXPECT_FALSE(chip->selected()) << chip->text().toStdString();
    panel.chips()[5]->click();
    EXPECT_EQ(chosen, 2.0);
    EXPECT_FALSE(panel.chips()[5]->selected()) << "the studio's value decides";
    panel.setValues(2);
    EXPECT_TRUE(panel.chips()[5]->selected());
    EXPECT_EQ(panel.chips()[5]->text(), QStringLiteral("2×"));
}

TEST_F(PanelsTest, TypingInTheLineEditorUpdatesOneRowWithoutAReset)
{
    StudioSubtitleLineModel model;
    QList<SubtitleLine> lines;
    for (int i = 0; i < 50; ++i)
        lines << SubtitleLine{i * 1000, i * 1000 + 800, QStringLiteral("line %1").arg(i)};
    model.setLines(lines);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    lines[7].text += QLatin1Char('x');
    model.setLines(lines);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.first().at(0).toModelIndex().row(), 7);
    EXPECT_EQ(model.data(model.index(7, StudioSubtitleLineModel::text), Qt::DisplayRole).toString(), QStringLiteral("line 7x"));
    lines.removeAt(3);
    model.setLines(lines);
    EXPECT_EQ(resets.count(), 1);
}

} // namespace

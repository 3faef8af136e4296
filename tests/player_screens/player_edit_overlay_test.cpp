// The player's quick edit: its width, the studio's panels editing the shared settings, and the one
// "Quick Edit" job its Convert queues.
#include "core/navigation/conversion_access.h"
#include "core/widgets/player_edit_panels.h"
#include "core/widgets/brightness_contrast_panel.h"
#include "core/widgets/crop_config_widget.h"
#include "core/widgets/edit_panel_parts.h"
#include "core/widgets/range_slider.h"
#include "core/widgets/volume_panel.h"
#include "features/player/presentation/widgets/player_edit_overlay.h"
#include "support/player_screen_fixture.h"

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "support/test_paths.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QGuiApplication>
#include <QLabel>
#include <QSet>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// The queue as the player meets it, keeping what it was asked.
class RecordingConversionAccess : public ConversionAccess {
public:
    ConversionConfig config() const override { return m_config; }
    void setConfig(ConversionConfig config) override
    {
        m_config = std::move(config);
        Q_EMIT configChanged();
    }
    QCoro::Task<ConversionJob> addToQueue(ConversionConfig config, QString inputPath, QueueOptions options) override
    {
        if (refuse)
            throw std::runtime_error("the queue is closed");
        ConversionJob job;
        job.id = QString::number(m_jobs.size() + 1);
        job.inputPath = inputPath;
        job.presetName = options.presetName;
        job.config = config;
        m_jobs << job;
        Q_EMIT jobsChanged();
        co_return job;
    }
    QList<ConversionJob> jobs() const override { return m_jobs; }

    bool refuse = false;

private:
    ConversionConfig m_config;
    QList<ConversionJob> m_jobs;
};

// The studio's panels as labels that remember what they were given and hand back a change.
class RecordingEditPanels : public PlayerEditPanels {
public:
    QWidget* trimPanel(std::optional<std::chrono::seconds> duration, std::optional<TrimRange> current,
                       std::function<void(std::optional<TrimRange>)> onChange, QWidget* parent) override
    {
        trimDurations << duration;
        trimValues << current;
        trimChange = std::move(onChange);
        return new QLabel(QStringLiteral("trim panel"), parent);
    }
    QWidget* cropPanel(std::optional<CropConfig> current, std::function<void(std::optional<CropConfig>)> onChange, QWidget* parent) override
    {
        Q_UNUSED(current);
        cropChange = std::move(onChange);
        return new QLabel(QStringLiteral("crop panel"), parent);
    }
    QWidget* adjustPanel(Adjustments current, std::function<void(Adjustments)> onChange, QWidget* parent) override
    {
        Q_UNUSED(current);
        Q_UNUSED(onChange);
        return new QLabel(QStringLiteral("adjust panel"), parent);
    }
    QWidget* volumePanel(std::optional<double> gainDb, std::function<void(std::optional<double>)> onChange, QWidget* parent) override
    {
        Q_UNUSED(gainDb);
        Q_UNUSED(onChange);
        return new QLabel(QStringLiteral("volume panel"), parent);
    }

    QList<std::optional<std::chrono::seconds>> trimDurations;
    QList<std::optional<TrimRange>> trimValues;
    std::function<void(std::optional<TrimRange>)> trimChange;
    std::function<void(std::optional<CropConfig>)> cropChange;
};

TEST(PlayerEditOverlayLayout, ThePanelsWidthForTheOfferedWidth)
{
    const std::pair<int, int> widths[] = {{819, 819}, {820, 360}, {1000, 420}, {2000, 520}};
    for (const auto& [available, width] : widths)
        EXPECT_EQ(PlayerEditOverlay::panelWidth(available), width) << available;
}

class PlayerEditOverlayTest : public PlayerScreenFixture {
protected:
    void SetUp() override
    {
        PlayerScreenFixture::SetUp();
        container.overrideWithValue(conversionAccessProvider, std::shared_ptr<ConversionAccess>(access));
    }

    QString panelText(PlayerEditOverlay* overlay) const
    {
        auto* label = overlay->toolContent()->findChild<QLabel*>();
        return label ? label->text() : QString();
    }

    std::shared_ptr<RecordingConversionAccess> access = std::make_shared<RecordingConversionAccess>();
};

TEST_F(PlayerEditOverlayTest, KeyEOpensItAndConvertQueuesOneQuickEditForThePlayingFile)
{
    DownloadEntity d = videoDownload(97);
    auto screen = openVideo(d);
    screen->handleKey(Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
    PlayerEditOverlay* overlay = screen->editOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(panelText(overlay).isEmpty()) << "without the studio's panels the tools stay hidden";
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->convertButton()->isEnabled(); }, 20000)) << "ffmpeg is there";
    overlay->convertButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->editOverlay(); }, 5000)) << "a queued job closes the quick edit";
    ASSERT_EQ(access->jobs().size(), 1);
    EXPECT_EQ(access->jobs().first().presetName, QStringLiteral("Quick Edit"));
    EXPECT_EQ(access->jobs().first().inputPath, d.savePath + QStringLiteral("/") + d.filename);
    EXPECT_EQ(screen->player()->isDisposed(), false) << "the player stays on the video";

    // A refused job keeps the quick edit open.
    access->refuse = true;
    screen->toggleEditMode();
    overlay = screen->editOverlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->convertButton()->isEnabled(); }, 20000));
    QCoro::Task<> exporting = overlay->exportEdit();
    Q_UNUSED(exporting);
    QTest::qWait(100);
    EXPECT_EQ(screen->editOverlay(), overlay);
    EXPECT_EQ(access->jobs().size(), 1);
}

TEST_F(PlayerEditOverlayTest, ThePanelsEditTheSharedSettingsThatOutliveTheOverlay)
{
    auto panels = std::make_shared<RecordingEditPanels>();
    container.overrideWithValue(playerEditPanelsProvider, std::shared_ptr<PlayerEditPanels>(panels));
    DownloadEntity d = videoDownload(98);
    d.duration = 100;
    {
        PlayerEditOverlay overlay(container, d, {});
        EXPECT_EQ(overlay.tool(), PlayerEditTool::trim);
        EXPECT_EQ(panelText(&overlay), QStringLiteral("trim panel"));
        ASSERT_EQ(panels->trimDurations.size(), 1);
        EXPECT_EQ(panels->trimDurations.first(), std::optional<std::chrono::seconds>(std::chrono::seconds(100)));
        panels->trimChange(TrimRange{1000, 5000});
        EXPECT_EQ(access->config().trim, (TrimRange{1000, 5000}));
        overlay.selectTool(PlayerEditTool::crop);
        EXPECT_EQ(panelText(&overlay), QStringLiteral("crop panel"));
        panels->cropChange(CropConfig{0, 0, 64, 48});
        panels->cropChange(std::nullopt);
        EXPECT_FALSE(access->config().crop);
        overlay.selectTool(PlayerEditTool::trim);
        EXPECT_EQ(panels->trimValues.last(), (TrimRange{1000, 5000})) << "the trim panel is rebuilt from the shared settings";
    }
    DownloadEntity other = videoDownload(99, QStringLiteral("Other.mp4"));
    PlayerEditOverlay again(container, other, {});
    EXPECT_EQ(panels->trimValues.last(), (TrimRange{1000, 5000})) << "another video's quick edit starts from the same trim";
    EXPECT_EQ(panels->trimDurations.last(), std::nullopt) << "no known duration: none for the panel";
}

// How far apart two colours' lightness is, as the ratio readers need of text on its ground (1 to 21).
double editContrast(QRgb a, QRgb b)
{
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double x = luminance(a);
    const double y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The strongest contrast of any pixel of a painted area with its commonest one, its ground: what
// the ink of its words reaches.
double editInkContrast(const QImage& area)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            ++counts[area.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, editContrast(it.key(), ground));
    return best;
}

// The panel is black in every look: the chosen tool's words and the chips' words on it read
// clearly in the light look as in the dark one.
TEST_F(PlayerEditOverlayTest, TheChosenToolAndTheChipsReadOnTheBlackPanelInEachLook)
{
    container.overrideWithValue(playerEditPanelsProvider, makeSharedPlayerEditPanels());
    for (const auto& [name, theme] : {std::pair{"light", AppTheme::lightTheme()}, std::pair{"dark", AppTheme::darkTheme()}}) {
        SCOPED_TRACE(name);
        AppTheme::install(*qApp, theme);
        QWidget stage;
        stage.setObjectName(QStringLiteral("stage"));
        stage.setStyleSheet(QStringLiteral("#stage{background:black;}"));
        stage.resize(1000, 560);
        auto* overlay = new PlayerEditOverlay(container, videoDownload(94), {}, &stage);
        overlay->resize(stage.size());
        stage.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
        ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->findChild<QWidget*>(QStringLiteral("player_edit_panel"))->x() == 1000 - 420; }, 5000));
        const QImage shot = stage.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const auto area = [&](QWidget* widget) { return shot.copy(QRect(widget->mapTo(&stage, QPoint(0, 0)), widget->size())); };
        auto* chosen = overlay->findChild<QToolButton*>(QStringLiteral("player_edit_tool_trim"));
        ASSERT_NE(chosen, nullptr);
        ASSERT_TRUE(chosen->isChecked());
        EXPECT_GE(editInkContrast(area(chosen)), 4.5) << "the chosen tool";
        QList<QPushButton*> chips = overlay->toolContent()->findChildren<QPushButton*>();
        ASSERT_FALSE(chips.isEmpty()) << "the trim panel's quick chips";
        for (QPushButton* chip : chips)
            EXPECT_GE(editInkContrast(area(chip)), 4.5) << chip->text().toStdString();
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

// The studio's panels keep their look on a theme surface, but where they sit on the black panel
// their values take the accent drawn on black: in the light look the trim length and slider, the
// crop rectangle, the adjustment values and the volume slider read there as in the dark look.
TEST_F(PlayerEditOverlayTest, TheStudioPanelsValuesReadOnTheBlackPanelInTheLightLook)
{
    const std::shared_ptr<PlayerEditPanels> panels = makeSharedPlayerEditPanels();
    container.overrideWithValue(playerEditPanelsProvider, panels);
    AppTheme::install(*qApp, AppTheme::lightTheme());
    {
        std::unique_ptr<QWidget> onSurface(panels->trimPanel(std::chrono::seconds(60), std::nullopt, {}, nullptr));
        auto* length = onSurface->findChild<QLabel*>(QStringLiteral("trim-length"));
        ASSERT_NE(length, nullptr);
        EXPECT_TRUE(length->styleSheet().contains(editCssColor(AppTheme::installed().roles.accent)))
            << "on a theme surface the panel keeps the theme's accent: " << length->styleSheet().toStdString();
    }
    QWidget stage;
    stage.setObjectName(QStringLiteral("stage"));
    stage.setStyleSheet(QStringLiteral("#stage{background:black;}"));
    stage.resize(1000, 560);
    auto* overlay = new PlayerEditOverlay(container, videoDownload(94), {}, &stage);
    overlay->resize(stage.size());
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->findChild<QWidget*>(QStringLiteral("player_edit_panel"))->x() == 1000 - 420; }, 5000));
    // A part drawn on black where it sits, so one cut off by the narrow panel counts too.
    const auto shotOf = [&](QWidget* widget) {
        // A panel just put in place shows once the layout has placed it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return widget->isVisible() && !widget->size().isEmpty(); }, 5000));
        QImage area(widget->size(), QImage::Format_RGB32);
        area.fill(Qt::black);
        widget->render(&area, QPoint(), QRegion(), QWidget::DrawChildren);
        return area;
    };
    // The handle of a plain slider, where its fill colour stands whole.
    const auto handleContrast = [&](QSlider* slider) {
        const QImage area = shotOf(slider);
        const int x = QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), slider->value(), slider->width() - 14) + 7;
        return editContrast(area.pixel(x, slider->height() / 2), qRgb(0, 0, 0));
    };
    QWidget* content = overlay->toolContent();

    auto* length = content->findChild<QLabel*>(QStringLiteral("trim-length"));
    ASSERT_NE(length, nullptr);
    EXPECT_GE(editInkContrast(shotOf(length)), 4.5) << "the trim length";
    auto* range = content->findChild<RangeSlider*>();
    ASSERT_NE(range, nullptr);
    EXPECT_GE(editInkContrast(shotOf(range)), 4.5) << "the trim slider";

    overlay->selectTool(PlayerEditTool::crop);
    CropPreview* crop = nullptr;
    for (QWidget* part : content->findChildren<QWidget*>())
        if (!crop)
            crop = dynamic_cast<CropPreview*>(part);
    ASSERT_NE(crop, nullptr);
    EXPECT_GE(editInkContrast(shotOf(crop)), 4.5) << "the crop rectangle";

    overlay->selectTool(PlayerEditTool::adjust);
    auto* adjust = content->findChild<BrightnessContrastPanel*>();
    ASSERT_NE(adjust, nullptr);
    for (int row = 0; row < 4; ++row)
        EXPECT_GE(editInkContrast(shotOf(adjust->valueLabel(row))), 4.5) << "adjustment value " << row;
    for (QSlider* slider : adjust->findChildren<QSlider*>())
        EXPECT_GE(handleContrast(slider), 4.5) << "an adjustment slider";

    overlay->selectTool(PlayerEditTool::volume);
    auto* volume = content->findChild<VolumePanel*>();
    ASSERT_NE(volume, nullptr);
    EXPECT_GE(handleContrast(volume->slider()), 4.5) << "the volume slider";
}

// The four tools stand in one row across the panel, and in more rows where the panel is too narrow
// for them side by side; the panel is pictured in each look.
TEST_F(PlayerEditOverlayTest, TheToolsSpreadAcrossThePanelAndWrapWhereItIsNarrow)
{
    // The studio's own panels, as the program gives them.
    container.overrideWithValue(playerEditPanelsProvider, makeSharedPlayerEditPanels());
    const auto rows = [](PlayerEditOverlay& overlay) {
        QSet<int> tops;
        for (const char* name : {"player_edit_tool_trim", "player_edit_tool_crop", "player_edit_tool_adjust", "player_edit_tool_volume"}) {
            auto* button = overlay.findChild<QToolButton*>(QString::fromLatin1(name));
            if (!button)
                return -1;
            tops.insert(button->mapTo(&overlay, QPoint(0, 0)).y());
        }
        return int(tops.size());
    };
    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        Localization::instance().load(language);
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                          std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
            AppTheme::install(*qApp, theme);
            QWidget stage;
            // A stand-in for the video beside the panel.
            stage.setObjectName(QStringLiteral("stage"));
            stage.setStyleSheet(QStringLiteral("#stage{background:#3a4a5a;}"));
            stage.resize(1000, 560);
            auto* overlay = new PlayerEditOverlay(container, videoDownload(96), {}, &stage);
            overlay->resize(stage.size());
            stage.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
            ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->findChild<QWidget*>(QStringLiteral("player_edit_panel"))->x() == 1000 - 420; }, 5000));
            EXPECT_EQ(rows(*overlay), 1) << "one row across a 420 px panel";
            EXPECT_TRUE(stage.grab().save(shots + QStringLiteral("/edit-overlay-") + language + QLatin1Char('-') + name + QStringLiteral(".png")));
            // Each tool's panel, with its values on the black panel.
            for (const auto& [tool, toolName] : {std::pair{PlayerEditTool::crop, "crop"}, std::pair{PlayerEditTool::adjust, "adjust"},
                                                 std::pair{PlayerEditTool::volume, "volume"}}) {
                overlay->selectTool(tool);
                ASSERT_TRUE(QTest::qWaitFor([&] {
                    const QList<QWidget*> parts = overlay->toolContent()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
                    return !parts.isEmpty() && parts.first()->isVisible();
                }, 5000));
                EXPECT_TRUE(stage.grab().save(shots + QStringLiteral("/edit-overlay-") + language + QLatin1Char('-') + name + QLatin1Char('-')
                                              + QLatin1String(toolName) + QStringLiteral(".png")));
            }
        }
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
    PlayerEditOverlay narrow(container, videoDownload(95), {});
    narrow.resize(240, 500);
    narrow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&narrow));
    EXPECT_GT(rows(narrow), 1) << "a 240 px panel wraps its tools";
}

} // namespace

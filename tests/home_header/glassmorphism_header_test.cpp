#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/theme/app_typography.h"
#include "features/home/presentation/header/glassmorphism_header.h"

#include <QApplication>
#include <QLayout>
#include <QDir>
#include <QFileInfo>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include "support/test_paths.h"

using namespace tarvo;

namespace {

struct Recorder {
    QStringList calls;
    GlassmorphismHeaderCallbacks callbacks()
    {
        GlassmorphismHeaderCallbacks c;
        c.onDownload = [this] { calls << "download"; };
        c.onPaste = [this] { calls << "paste"; };
        c.onHistoryTap = [this] { calls << "history"; };
        c.onBatchDownload = [this] { calls << "batch"; };
        c.onOpenInBrowser = [this] { calls << "browser"; };
        c.onAutoPasteAnimationDone = [this] { calls << "flash-done"; };
        c.onDismissClipboardPreview = [this] { calls << "dismiss"; };
        return c;
    }
};

TEST(GlassmorphismHeader, EachInputGivesItsLabelModeAndCallbackPerBrand)
{
    struct Case {
        const char* field;
        std::optional<QString> clipboard;
        std::optional<QString> failed;
        QString key;
        HeaderCtaMode mode;
        QString pelkinKey;
        HeaderCtaMode pelkinMode;
    };
    using M = HeaderCtaMode;
    const QString video = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
    const Case cases[] = {
        {"", std::nullopt, std::nullopt, "home.openBrowser", M::browser, "home.startDownload", M::download},
        {"   ", std::nullopt, std::nullopt, "home.openBrowser", M::browser, "home.startDownload", M::download},
        {"", video, std::nullopt, "home.cta.pasteAndDownload", M::pasteAndDownload, "home.cta.pasteAndDownload", M::pasteAndDownload},
        {"", QString("https://www.youtube.com/playlist?list=PL1"), std::nullopt, "home.cta.viewPlaylist", M::download,
         "home.cta.viewPlaylist", M::download},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&utm_source=x", std::nullopt, video, "home.cta.openInBrowser", M::browser,
         "home.cta.openInBrowser", M::browser},
        {"https://a.test/1\nhttps://b.test/2\nhttps://a.test/1", std::nullopt, std::nullopt,
         "homeBatchDownload.downloadCount", M::download, "homeBatchDownload.downloadCount", M::download},
        {"lofi beats", std::nullopt, std::nullopt, "home.cta.search", M::download, "home.cta.search", M::download},
        {"https://www.youtube.com/@someone", std::nullopt, std::nullopt, "home.cta.viewChannel", M::download,
         "home.cta.viewChannel", M::download},
        {"https://www.tiktok.com/@someone", std::nullopt, std::nullopt, "home.startDownload", M::download,
         "home.startDownload", M::download},
        {"https://media.example.org/a.mp4", std::nullopt, std::nullopt, "home.startDownload", M::download,
         "home.startDownload", M::download},
    };
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        for (const Case& c : cases) {
            auto& field = *new QLineEdit; // the header takes it as its child
            Recorder recorder;
            GlassmorphismHeader header(&field, brand, recorder.callbacks());
            field.setText(QString::fromUtf8(c.field));
            GlassmorphismHeaderInputs inputs;
            inputs.clipboardUrl = c.clipboard;
            inputs.browserFallbackUrl = c.failed;
            header.setInputs(inputs);
            const HeaderCta cta = header.currentCta();
            const bool pelkin = brand == Brand::pelkin;
            EXPECT_EQ(cta.labelKey, pelkin ? c.pelkinKey : c.key) << tarvo::brandName(brand).toStdString() << " " << c.field;
            EXPECT_EQ(cta.mode, pelkin ? c.pelkinMode : c.mode) << tarvo::brandName(brand).toStdString() << " " << c.field;
            EXPECT_EQ(header.downloadButton()->accessibleName(), header.ctaLabel());
            // A globe opens the browser, a paste-and-go clipboard pastes and starts, an arrow starts.
            const char* glyph = cta.mode == M::browser ? "public" : cta.mode == M::pasteAndDownload ? "content_paste_go" : "download";
            EXPECT_EQ(header.downloadButton()->icon().pixmap(QSize(20, 20), 2.0).toImage(),
                      AppIcon::icon(QString::fromLatin1(glyph), Qt::white, 20).pixmap(QSize(20, 20), 2.0).toImage())
                << tarvo::brandName(brand).toStdString() << " " << c.field;
            header.downloadButton()->click();
            const QString expected = cta.mode == M::browser ? "browser" : "download";
            EXPECT_EQ(recorder.calls, QStringList{expected}) << tarvo::brandName(brand).toStdString() << " " << c.field;
        }
    }
    // The paste-and-go mark is a glyph of its own, not the clipboard's or the neutral stand-in.
    const QImage pasteGo = AppIcon::icon("content_paste_go", Qt::white, 20).pixmap(QSize(20, 20), 2.0).toImage();
    EXPECT_NE(pasteGo, AppIcon::icon("content_copy", Qt::white, 20).pixmap(QSize(20, 20), 2.0).toImage());
    EXPECT_NE(pasteGo, AppIcon::icon("no_such_glyph_anywhere", Qt::white, 20).pixmap(QSize(20, 20), 2.0).toImage());
    // The count is of distinct links.
    EXPECT_EQ(GlassmorphismHeader::computeCta(Brand::tarvo, "https://a.test/1\nhttps://b.test/2\nhttps://A.test/1",
                                              std::nullopt, std::nullopt, false, 0)
                  .count,
              2);
}

TEST(GlassmorphismHeader, TheBarStacksBelow760OrWhenTheFieldWouldBeTooNarrow)
{
    const CommandBarMetrics tarvo = CommandBarMetrics::forBrand(Brand::tarvo, false);
    struct Case {
        int width;
        int cta;
        bool stacked;
        int fieldWidth;
    };
    const Case cases[] = {
        {759, 220, true, 759},
        {760, 220, false, 760 - 220 - 80 - 80 - 24},
        {1040, 280, false, 1040 - 280 - 80 - 80 - 24},
        {-1, 280, false, 1200 - 280 - 80 - 80 - 24},
        // A long label leaves the field less than its minimum.
        {800, 420, true, 800},
    };
    for (const Case& c : cases) {
        const CommandBarLayout layout = GlassmorphismHeader::layoutCommandBar(tarvo, c.width, c.cta, 80, 80);
        EXPECT_EQ(layout.stacked, c.stacked) << c.width;
        EXPECT_EQ(layout.field.width(), c.fieldWidth) << c.width;
        if (c.stacked) {
            EXPECT_EQ(layout.height, 3 * 64 + 16);
            EXPECT_EQ(layout.download.width(), c.width);
            EXPECT_EQ(layout.history.width() + 8 + layout.batch.width(), c.width);
        } else {
            EXPECT_EQ(layout.height, 64);
            EXPECT_EQ(layout.batch.right() + 1, c.width < 0 ? 1200 : c.width);
        }
    }
    // The widget measures its own label: the wide base from 1040 on.
    auto& field = *new QLineEdit; // the header takes it as its child
    Recorder recorder;
    GlassmorphismHeader header(&field, Brand::tarvo, recorder.callbacks());
    header.resize(1040 + 40, 200);
    header.show();
    QTest::qWait(10);
    EXPECT_GE(header.currentLayout().download.width(), 280);
    EXPECT_EQ(CommandBarMetrics::forBrand(Brand::corvanta, true).minFieldWidth, 220);
    EXPECT_EQ(CommandBarMetrics::forBrand(Brand::corvanta, false).minFieldWidth, 320);
}

// The header of each brand in both themes, at the widths where its layout changes: stacked below
// 760, one row from 760, the wide download button from 1040, and a wide window. The pictures go
// under the build folder (screenshots/home_header) for a person to look at.
TEST(GlassmorphismHeader, PicturesPerBrandAndThemeAtEachLayoutWidth)
{
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header"));
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
            auto& field = *new QLineEdit; // the header takes it as its child
            Recorder recorder;
            GlassmorphismHeader header(&field, brand, recorder.callbacks());
            field.setText(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
            header.show();
            for (const int width : {759, 760, 1040, 1600}) {
                header.resize(width + 40, 260);
                QTest::qWait(0);
                QCoreApplication::processEvents();
                const int bar = header.currentLayout().download.right() + 1;
                // At 760 the bar may still stack where the brand's field would be too narrow beside
                // its buttons; below it always stacks, and wide windows never do.
                if (width < 760 || width >= 1040) {
                    EXPECT_EQ(header.currentLayout().stacked, width < 760) << brandName(brand).toStdString() << " " << width;
                }
                EXPECT_LE(bar, width) << brandName(brand).toStdString() << " " << width;
                const QString name = QStringLiteral("/header-%1-%2-%3.png").arg(brandName(brand), dark ? "dark" : "light").arg(width);
                header.grab().save(folder + name);
                EXPECT_TRUE(QFileInfo::exists(folder + name));
            }
        }
    }
    AppTheme::resetInstalled();
}

TEST(GlassmorphismHeader, LoadingDisablesTheActionsAndWalksThePhases)
{
    auto& field = *new QLineEdit; // the header takes it as its child
    Recorder recorder;
    GlassmorphismHeader header(&field, Brand::tarvo, recorder.callbacks());
    field.setText("https://media.example.org/a.mp4");
    GlassmorphismHeaderInputs inputs;
    inputs.isLoading = true;
    header.setInputs(inputs);
    EXPECT_TRUE(header.phaseTimer()->isActive());
    EXPECT_EQ(header.phaseTimer()->interval(), 3000);
    EXPECT_TRUE(header.isGlowing());
    EXPECT_EQ(header.currentCta().labelKey, "home.extractionAnalyzing");
    for (int i = 0; i < 5; ++i)
        header.advanceExtractionPhase();
    EXPECT_EQ(header.currentCta().labelKey, "home.extractionAlmostReady");
    EXPECT_EQ(header.currentCta().switchKey, "extract-3");
    EXPECT_FALSE(header.downloadButton()->isEnabled());
    EXPECT_FALSE(header.batchButton()->isEnabled());
    EXPECT_TRUE(header.pastePill()->isEnabled());
    // An 18-unit ring turns where the button's icon stands.
    header.resize(900, 200);
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    ASSERT_TRUE(header.downloadSpinner());
    EXPECT_TRUE(header.downloadSpinner()->isVisible());
    EXPECT_EQ(header.downloadSpinner()->size(), QSize(18, 18));
    EXPECT_TRUE(header.downloadButton()->rect().contains(header.downloadSpinner()->geometry()));
    QDir().mkpath(tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header"));
    header.grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header/header-loading.png"));
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_TRUE(recorder.calls.isEmpty());

    inputs.isLoading = false;
    header.setInputs(inputs);
    EXPECT_FALSE(header.downloadSpinner()->isVisible());
    EXPECT_FALSE(header.phaseTimer()->isActive());
    EXPECT_FALSE(header.isGlowing());
    EXPECT_EQ(header.extractionPhase(), 0);
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(recorder.calls, QStringList{"download"});
}

TEST(GlassmorphismHeader, AttentionShakesOncePerRequestAndTheFlashEndsWithItsCallback)
{
    auto& field = *new QLineEdit; // the header takes it as its child
    Recorder recorder;
    GlassmorphismHeader header(&field, Brand::tarvo, recorder.callbacks());
    GlassmorphismHeaderInputs inputs;
    inputs.inputAttentionRequest = 1;
    header.setInputs(inputs);
    header.setInputs(inputs);
    EXPECT_EQ(header.shakeCount(), 1);
    inputs.inputAttentionRequest = 2;
    header.setInputs(inputs);
    EXPECT_EQ(header.shakeCount(), 2);

    inputs.isAutoPasting = true;
    header.setInputs(inputs);
    header.setInputs(inputs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.calls.contains("flash-done"); }, 4000));
    EXPECT_EQ(recorder.calls.count("flash-done"), 1);
}

// A change of the field's state eases its border over a short while and a change of what the
// download button is for cross-fades its label, while the label's text is the new one at once;
// without animations both jump to their ends, the glow does not breathe and the paste flash is
// over at once.
TEST(GlassmorphismHeader, LooksEaseToTheirEndsOrJumpThereWithoutAnimations)
{
    for (const bool noAnimations : {false, true}) {
        SCOPED_TRACE(noAnimations ? "no animations" : "animated");
        DesktopAppearance::instance().setAnimationsDisabledOverride(noAnimations);
        auto& field = *new QLineEdit; // the header takes it as its child
        Recorder recorder;
        GlassmorphismHeader header(&field, Brand::tarvo, recorder.callbacks());
        header.resize(1200, header.sizeHint().height());
        header.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
        header.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&header));
        auto* frame = header.findChild<QWidget*>("home-url-input");
        ASSERT_NE(frame, nullptr);
        // The window's first focus lands in the field: start from a field without it.
        header.historyButton()->setFocus();
        ASSERT_FALSE(field.hasFocus());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !header.isEasingLooks(); }, 2000));
        const QPoint edge(frame->width() / 2, 0);
        const QRgb resting = frame->grab().toImage().pixel(edge);

        field.setFocus();
        ASSERT_TRUE(field.hasFocus());
        EXPECT_EQ(header.isEasingLooks(), !noAnimations);
        const QRgb first = frame->grab().toImage().pixel(edge);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !header.isEasingLooks(); }, 2000));
        const QRgb focused = frame->grab().toImage().pixel(edge);

        EXPECT_NE(focused, resting);
        if (noAnimations) {
            EXPECT_EQ(first, focused);
        }

        field.setText("lofi beats");
        EXPECT_EQ(header.downloadButton()->text(), l10n("home.cta.search"));
        EXPECT_EQ(header.isEasingLooks(), !noAnimations);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !header.isEasingLooks(); }, 2000));

        GlassmorphismHeaderInputs inputs;
        inputs.isLoading = true;
        header.setInputs(inputs);
        EXPECT_EQ(header.isGlowing(), !noAnimations);
        inputs.isLoading = false;
        inputs.isAutoPasting = true;
        header.setInputs(inputs);
        EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.calls.contains("flash-done"); }, 4000));
    }
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

// The clipboard and batch buttons' tooltips stand centred under them, 8 below their lower edge,
// wherever the pointer rests on them.
TEST(GlassmorphismHeader, TheSquareButtonsTooltipsStandCentredUnderThem)
{
    auto& field = *new QLineEdit; // the header takes it as its child
    Recorder recorder;
    GlassmorphismHeader header(&field, Brand::tarvo, recorder.callbacks());
    header.resize(1200, 260);
    header.move(40, 40);
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    const auto shownTip = []() -> QWidget* {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->inherits("QTipLabel"))
                return top;
        return nullptr;
    };
    for (const char* name : {"home-clipboard-radar", "home-batch-download"}) {
        SCOPED_TRACE(name);
        auto* button = header.findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownTip() == nullptr; }, 2000));
        QTest::mouseMove(button, QPoint(4, 4));
        QTest::mouseMove(button, QPoint(6, 5));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownTip() != nullptr; }, 3000));
        const QRect tip = shownTip()->frameGeometry();
        const QPoint centre = button->mapToGlobal(button->rect().center());
        EXPECT_NEAR(tip.top(), button->mapToGlobal(QPoint(0, button->height())).y() + 8, 1);
        EXPECT_NEAR(tip.center().x(), centre.x(), 2);
    }
    QToolTip::hideText();
}

// The square buttons are read by their labels, which stand in their icons' colour in both themes,
// never in the accent the application's other buttons write in.
TEST(GlassmorphismHeader, TheSquareButtonsLabelsTakeTheirIconsColour)
{
    for (const bool dark : {false, true}) {
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        auto& field = *new QLineEdit; // the header takes it as its child
        Recorder recorder;
        GlassmorphismHeader header(&field, Brand::tarvo, recorder.callbacks());
        header.resize(1200, 260);
        header.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
        const QColor text = header.palette().color(QPalette::Text);
        const QColor accent = QColor::fromRgba(AppTheme::installed().scheme.primary);
        const auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
        };
        // Assistive technology reads each by its label; the tooltip says more.
        EXPECT_EQ(header.historyButton()->accessibleName(), l10n("home.clipboard"));
        EXPECT_EQ(header.batchButton()->accessibleName(), l10n("home.batchButton"));
        EXPECT_EQ(header.batchButton()->toolTip(), l10n("home.batchButtonTooltip"));
        for (QWidget* button : {header.historyButton(), header.batchButton()}) {
            // The label's band: under the icon.
            const QImage shot = button->grab().toImage();
            int inText = 0, inAccent = 0;
            for (int y = shot.height() / 2; y < shot.height() - 4; ++y)
                for (int x = 4; x < shot.width() - 4; ++x) {
                    const QColor pixel = shot.pixelColor(x, y);
                    inText += near(pixel, text);
                    inAccent += near(pixel, accent);
                }
            EXPECT_GT(inText, 10) << button->objectName().toStdString() << (dark ? " dark" : " light");
            EXPECT_EQ(inAccent, 0) << button->objectName().toStdString() << (dark ? " dark" : " light");
        }
    }
    AppTheme::resetInstalled();
}

// With no platform in the field the leading mark is a link; while an analysis runs it leans toward
// the accent with the glow, and it is back to its resting colour once the analysis ends.
TEST(GlassmorphismHeader, TheLeadingMarkIsALinkAndGlowsTowardTheAccentWhileLoading)
{
    auto& field = *new QLineEdit; // the header takes it as its child
    Recorder recorder;
    GlassmorphismHeader header(&field, Brand::tarvo, recorder.callbacks());
    header.resize(1200, 260);
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    auto* mark = header.findChild<QLabel*>(QStringLiteral("home-url-leading-icon"));
    ASSERT_NE(mark, nullptr);
    const QImage resting = mark->pixmap().toImage();
    QPixmap link(mark->size() * mark->devicePixelRatioF());
    link.setDevicePixelRatio(mark->devicePixelRatioF());
    link.fill(Qt::transparent);
    {
        QPainter painter(&link);
        painter.setRenderHint(QPainter::Antialiasing);
        AppIcon::paint(painter, QRectF(QPointF(0, 0), QSizeF(mark->size())), QStringLiteral("link"),
                       header.palette().color(QPalette::PlaceholderText));
    }
    EXPECT_EQ(resting, link.toImage());

    GlassmorphismHeaderInputs inputs;
    inputs.isLoading = true;
    header.setInputs(inputs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mark->pixmap().toImage() != resting; }, 4000));
    inputs.isLoading = false;
    header.setInputs(inputs);
    EXPECT_EQ(mark->pixmap().toImage(), resting);
}

// The loading glow breathes in over 2 s and out over 2 s, easing each way: read off the
// animation's own clock, so no time passes in the test.
TEST(GlassmorphismHeader, TheGlowBreathesInAndOutOverTwoSecondsEach)
{
    auto& field = *new QLineEdit; // the header takes it as its child
    Recorder recorder;
    GlassmorphismHeader header(&field, Brand::tarvo, recorder.callbacks());
    auto* glow = header.findChild<QVariantAnimation*>(QStringLiteral("home-header-glow"));
    ASSERT_NE(glow, nullptr);
    const struct {
        int ms;
        double value;
    } samples[] = {{0, 0.0}, {500, 0.125}, {1000, 0.5}, {1500, 0.875}, {2000, 1.0}, {3000, 0.5}, {4000, 0.0}};
    for (const auto& sample : samples) {
        glow->setCurrentTime(sample.ms);
        EXPECT_NEAR(glow->currentValue().toDouble(), sample.value, 0.01) << sample.ms << " ms";
    }
}

// Pelkin's download button carries a hairline along its top, and its batch button is an outlined
// box of the layers mark, a divider and an open-more arrow that a click passes through; the other
// brands draw neither.
TEST(GlassmorphismHeader, PelkinsDownloadHighlightAndOutlinedBatchButton)
{
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        SCOPED_TRACE(brandName(brand).toStdString());
        const bool pelkin = brand == Brand::pelkin;
        auto& field = *new QLineEdit; // the header takes it as its child
        Recorder recorder;
        GlassmorphismHeader header(&field, brand, recorder.callbacks());
        header.resize(1200, 260);
        header.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
        QApplication::processEvents();

        auto* download = header.findChild<QPushButton*>(QStringLiteral("home-download-primary"));
        ASSERT_NE(download, nullptr);
        auto* highlight = download->findChild<QWidget*>(QStringLiteral("home-download-primary-highlight"));
        ASSERT_EQ(highlight != nullptr, pelkin);
        if (highlight) {
            EXPECT_EQ(highlight->geometry(), QRect(12, 0, download->width() - 24, 1));
            EXPECT_TRUE(highlight->testAttribute(Qt::WA_TransparentForMouseEvents));
        }

        QWidget* batch = header.batchButton();
        auto* divider = batch->findChild<QWidget*>(QStringLiteral("home-batch-download-divider"));
        ASSERT_EQ(divider != nullptr, pelkin);
        if (!pelkin)
            continue;
        EXPECT_EQ(divider->size(), QSize(1, 34));
        auto* layers = batch->findChild<QLabel*>(QStringLiteral("home-batch-download-layers"));
        auto* more = batch->findChild<QLabel*>(QStringLiteral("home-batch-download-more"));
        ASSERT_TRUE(layers && more);
        // Layers, divider, arrow along the reading direction, 12 apart.
        EXPECT_EQ(divider->x() - layers->geometry().right() - 1, 12);
        EXPECT_EQ(more->x() - divider->geometry().right() - 1, 12);
        QTest::mouseClick(batch, Qt::LeftButton, {}, divider->geometry().center());
        EXPECT_EQ(recorder.calls, QStringList{"batch"});
    }
}

// While the clipboard's preview loads for the link in the field, a 16-unit ring turns 8 before the
// clear button; for another link, or once it has loaded, it is gone.
TEST(GlassmorphismHeader, ThePreviewRingTurnsOnlyForTheClipboardsLinkWhileItLoads)
{
    auto& field = *new QLineEdit; // the header takes it as its child
    Recorder recorder;
    GlassmorphismHeader header(&field, Brand::tarvo, recorder.callbacks());
    header.resize(1200, 260);
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    auto* spinner = header.findChild<QWidget*>(QStringLiteral("home-clipboard-preview-loading"));
    ASSERT_NE(spinner, nullptr);
    const QString link = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    const struct {
        QString field;
        bool loading;
        bool shown;
    } cases[] = {{link, true, true}, {QStringLiteral("  ") + link + QStringLiteral(" "), true, true},
                 {link + QStringLiteral("&t=5"), true, false}, {link, false, false}, {QString(), true, false}};
    for (const auto& c : cases) {
        field.setText(c.field);
        GlassmorphismHeaderInputs inputs;
        inputs.clipboardUrl = link;
        inputs.isClipboardPreviewLoading = c.loading;
        header.setInputs(inputs);
        QApplication::processEvents();
        EXPECT_EQ(spinner->isVisible(), c.shown) << c.field.toStdString() << " " << c.loading;
        if (!c.shown)
            continue;
        auto* ring = spinner->findChild<QWidget*>(QStringLiteral("home-clipboard-preview-ring"));
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->size(), QSize(16, 16));
        const QRect ringBox(ring->mapTo(&header, QPoint(0, 0)), ring->size());
        const QRect clearBox(header.clearButton()->mapTo(&header, QPoint(0, 0)), header.clearButton()->size());
        EXPECT_EQ(clearBox.left() - ringBox.right() - 1, 8);
        QDir().mkpath(tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header"));
        header.grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header/header-preview-loading.png"));
    }
}

TEST(GlassmorphismHeader, TheFieldShowsClearOrPasteAndTheBadgeCaps)
{
    auto& field = *new QLineEdit; // the header takes it as its child
    Recorder recorder;
    GlassmorphismHeader header(&field, Brand::tarvo, recorder.callbacks());
    header.show();
    EXPECT_TRUE(header.pastePill()->isVisible());
    // The paste pill and the clipboard-history button show a clipboard (not the copy mark).
    const QColor ink = header.palette().color(QPalette::Text);
    const QImage clipboard16 = AppIcon::icon("content_paste", ink, 16).pixmap(QSize(16, 16), 2.0).toImage();
    EXPECT_NE(clipboard16, AppIcon::icon("no_such_glyph_anywhere", ink, 16).pixmap(QSize(16, 16), 2.0).toImage());
    EXPECT_EQ(header.pastePill()->icon().pixmap(QSize(16, 16), 2.0).toImage(), clipboard16);
    EXPECT_EQ(static_cast<QToolButton*>(header.historyButton())->icon().pixmap(QSize(22, 22), 2.0).toImage(),
              AppIcon::icon("content_paste", ink, 22).pixmap(QSize(22, 22), 2.0).toImage());
    header.pastePill()->click();
    EXPECT_EQ(recorder.calls, QStringList{"paste"});
    field.setText("  ");
    EXPECT_TRUE(header.clearButton()->isVisible());
    EXPECT_EQ(header.currentCta().mode, HeaderCtaMode::browser);
    header.clearButton()->click();
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_TRUE(recorder.calls.contains("dismiss"));

    EXPECT_EQ(GlassmorphismHeader::badgeText(0), "");
    EXPECT_EQ(GlassmorphismHeader::badgeText(99), "99");
    EXPECT_EQ(GlassmorphismHeader::badgeText(100), "99+");

    GlassmorphismHeaderInputs inputs;
    inputs.urlFieldError = "That link cannot be downloaded";
    auto* automation = new QWidget;
    automation->setFixedHeight(30);
    header.setAutomationSection(automation);
    header.setInputs(inputs);
    EXPECT_TRUE(header.errorLine()->isVisible());
    EXPECT_EQ(header.errorLine()->textFormat(), Qt::PlainText);
    // A long message wraps with the body style's line height.
    auto* spaced = dynamic_cast<SpacedLabel*>(header.errorLine());
    ASSERT_NE(spaced, nullptr) << "the error line is drawn with the font's own spacing";
    EXPECT_TRUE(spaced->wordWrap());
    EXPECT_EQ(spaced->lineHeight(), AppTypography::textTheme().bodyMedium.lineHeight);
    // Its error mark beside it, the line itself under the automation section.
    auto* mark = header.findChild<QLabel*>(QStringLiteral("home-url-error-icon"));
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_FALSE(mark->pixmap().isNull());
    QApplication::processEvents();
    header.layout()->activate();
    EXPECT_GE(header.errorLine()->mapTo(&header, QPoint(0, 0)).y(), automation->mapTo(&header, QPoint(0, automation->height())).y());
}

// A long error wraps under the field, each line a body line height below the last and none cut, in
// the light and dark themes and after a live switch to Arabic; the pictures go under the build
// folder for a person to look at.
TEST(GlassmorphismHeader, ALongErrorWrapsWholeUnderTheFieldInEachLook)
{
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header"));
    QDir().mkpath(folder);
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    for (const auto& [look, dark, language] : {std::tuple{"light", false, "en"}, std::tuple{"dark", true, "en"}, std::tuple{"arabic", false, "ar"}}) {
        SCOPED_TRACE(look);
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        auto& field = *new QLineEdit; // the header takes it as its child
        Recorder recorder;
        GlassmorphismHeader header(&field, Brand::tarvo, recorder.callbacks());
        header.resize(520, 260);
        header.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
        if (QLatin1String(language) == QLatin1String("ar")) {
            ASSERT_TRUE(Localization::instance().setLanguage(QStringLiteral("ar"), nullptr));
            QApplication::setLayoutDirection(Qt::RightToLeft);
        }
        GlassmorphismHeaderInputs inputs;
        inputs.urlFieldError = l10n(QStringLiteral("errorFeedback.hint.loginRequired")) + QLatin1Char(' ') +
                               l10n(QStringLiteral("errorFeedback.hint.loginRequired")) + QLatin1Char(' ') +
                               l10n(QStringLiteral("errorFeedback.hint.loginRequired"));
        header.setInputs(inputs);
        header.resize(520, 420);
        QApplication::processEvents();
        header.layout()->activate();
        auto* error = dynamic_cast<SpacedLabel*>(header.errorLine());
        ASSERT_NE(error, nullptr);
        const int lines = int(error->shownLines().size());
        EXPECT_GE(lines, 2);
        EXPECT_GE(error->height(), lines * error->pitch());
        EXPECT_EQ(error->pitch(), int(std::ceil(AppTypography::textTheme().bodyMedium.lineSpacingPx())));
        EXPECT_TRUE(header.grab().save(folder + QStringLiteral("/header-error-%1.png").arg(QLatin1String(look))));
    }
    ASSERT_TRUE(Localization::instance().setLanguage(QStringLiteral("en"), nullptr));
    QApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

// Stands for the window, whose drop road starts a dropped link.
class DropTakingWindow : public QWidget {
public:
    QStringList dropped;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        dropped << event->mimeData()->text();
        event->acceptProposedAction();
    }
};

TEST(GlassmorphismHeader, TextDroppedOnTheFieldGoesToTheWindowAndTheHoverEnds)
{
    DropTakingWindow window;
    window.setAcceptDrops(true);
    auto& field = *new QLineEdit; // the header takes it as its child
    Recorder recorder;
    auto* header = new GlassmorphismHeader(&field, Brand::tarvo, recorder.callbacks(), &window);
    window.resize(900, 200);
    header->resize(900, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMimeData text;
    text.setText(QStringLiteral("https://media.example.org/dropped.mp4"));
    const QPoint inside = field.rect().center();
    for (const QEvent::Type end : {QEvent::Drop, QEvent::DragLeave}) {
        QDragEnterEvent enter(inside, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&field, &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_TRUE(header->isDragHovering());
        EXPECT_EQ(field.placeholderText(), l10n(QStringLiteral("home.dropUrlHint")));
        if (end == QEvent::Drop) {
            QDropEvent drop(QPointF(inside), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&field, &drop);
        } else {
            QDragLeaveEvent leave;
            QApplication::sendEvent(&field, &leave);
        }
        EXPECT_FALSE(header->isDragHovering()) << int(end);
        EXPECT_EQ(field.placeholderText(), l10n(QStringLiteral("home.urlHint"))) << int(end);
    }
    EXPECT_EQ(window.dropped, QStringList{QStringLiteral("https://media.example.org/dropped.mp4")});
    EXPECT_TRUE(field.text().isEmpty());
}

TEST(GlassmorphismHeader, PlatformNeedles)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://youtu.be/x", "youtube"},      {"https://m.youtube.com/watch", "youtube"},
        {"https://x.com/a/status/1", "x"},      {"https://twitter.com/a", "x"},
        {"https://fb.watch/abc", "facebook"},   {"https://pin.it/abc", "pinterest"},
        {"https://media.example.org/a", ""},    {"", ""},
    };
    for (const auto& [text, platform] : cases)
        EXPECT_EQ(GlassmorphismHeader::detectPlatform(text), platform) << text;
}

} // namespace

// The studio of the brands that share the standard layout (corvanta and norpeqx; tarvo and pelkin
// are toured in the real program): every tool's panel on a clip in light, in dark and in Arabic,
// to PNG files under the build folder (screenshots/studio_brand_looks), with what the brand
// changes there: its colour on the process button, its name on the output folder, the guide under
// each tool's name and the narrow column; and a finished clip's row, whose size the brand sets,
// with its studio button.
#include "features/converter/presentation/studio_screen/studio_screen.h"

#include "conversion_test_support.h"
#include "studio_app_look.h"
#include "core/config/brand_config.h"
#include "core/database/app_database.h"
#include "core/l10n/localization.h"
#include "core/services/process_work_admission_gate.h"
#include "core/storage/preferences_store.h"
#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"
#include "core/widgets/app_snack_bar.h"
#include "features/converter/data/repositories/conversion_repository_impl.h"
#include "features/converter/data/services/whisper_service.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"
#include "features/converter/presentation/providers/studio_output_dir_notifier.h"
#include "features/home/presentation/list/download_row_painter.h"
#include "support/conversion_queue_fakes.h"
#include "support/studio_playback.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// The name goes into file names, into the folder build() works in and into the failure trace, so
// it must differ between looks and suit a path. The language is the code Localization loads, and
// "ar" is what the first test expects to read from right to left.
struct Look {
    const char* name;
    const char* language;
    bool dark;
};
const Look kLooks[] = {{"light", "en", false}, {"dark", "en", true}, {"arabic-dark", "ar", true}, {"arabic-light", "ar", false}};

// Holds one studio over a real conversion queue and undoes what its tests set for the whole
// process. The row test paints without a studio, so the screen and the queue may be null.
class StudioBrandLooks : public TempEnvTest {
protected:
    void TearDown() override
    {
        // The screen goes while the brand, theme and language it was built with still stand, so
        // that the resets below reach none of its widgets.
        screen.reset();
        BrandConfig::setCurrentOverride(std::nullopt);
        setThemeBrandOverride(std::nullopt);
        AppTheme::resetInstalled();
        qApp->setStyleSheet(QString());
        AppSnackBar::reset();
        Localization::instance().load(QStringLiteral("en"));
    }
    // The studio as the program builds it for the brand on show: its output folder is the
    // brand's default under Downloads, nothing having been chosen.
    void build(const QString& home)
    {
        // A second call replaces the studio, the old screen going before the queue it was given.
        // Preferences and Downloads belong to the given home; the database and the gate are the
        // fixture's and stay the same over the builds of one test.
        screen.reset();
        auto preferences = std::make_shared<PreferencesStore>(env.path(home + QStringLiteral("/prefs.json")));
        const QString downloads = env.path(home + QStringLiteral("/Downloads"));
        auto repository = std::make_shared<ConversionRepositoryImpl>(realDatasource(env, systemFfmpeg(), false));
        queue = std::make_shared<ConversionQueueNotifier>(conversionQueueDependencies(repository, database, gate, 2));
        awaitTask(queue->loaded());
        StudioScreen::Options options;
        options.workspace.queue = queue;
        // Turns the repository's task of a MediaInfo into the optional one the workspace asks for.
        // The path comes by value, so the coroutine's own frame keeps it while the probe is
        // awaited.
        options.workspace.probe = [repository](QString path) -> QCoro::Task<std::optional<MediaInfo>> {
            QCoro::Task<MediaInfo> probing = repository->probeFile(path);
            co_return co_await probing;
        };
        // The brand is read here, so an override has to be set before build(). The first folder
        // source answers this home's Downloads and the second answers nothing: brand corvanta at
        // home "corvanta-light" gives corvanta-light/Downloads/Corvanta Studio.
        options.workspace.outputDir = std::make_shared<StudioOutputDirNotifier>(
            preferences, BrandConfig::current().brand(),
            StudioOutputDirNotifier::Folders{[downloads] { return std::optional<QString>(downloads); },
                                             [] { return std::optional<QString>(); }});
        options.workspace.launchRequests = std::make_shared<StudioLaunchRequestHolder>();
        options.workspace.inputStill = [repository](QString path) { return repository->getOrExtractInputThumbnail(std::move(path)); };
        options.workspace.ffmpegPath = []() -> QCoro::Task<std::optional<QString>> { co_return systemFfmpeg(); };
        options.workspace.whisper = std::make_shared<WhisperService>();
        options.playback = headlessStudioPlayback();
        screen = std::make_unique<StudioScreen>(std::move(options));
        // The program's window at the inner session's screen, less its rail.
        screen->resize(1180, 860);
        screen->show();
    }
    // Hands the screen a drag and a drop of one local file, then runs the event loop until the
    // file's facts are in; false after 30 seconds. The wait looks at the state alone, so call it
    // on a newly built screen: facts of an earlier clip would end it at once.
    bool dropAndRead(const QString& path)
    {
        // The events keep only a pointer to this data. It may live on the stack because sendEvent
        // delivers each event before it returns.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(screen.get(), &enter);
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(screen.get(), &drop);
        return QTest::qWaitFor([&] { return screen->workspace().state().info.has_value() && !screen->workspace().state().reading; }, 30000);
    }
    // Visibility is asked relative to the screen, which leaves out labels on hidden pages whether
    // or not the window itself is exposed.
    QStringList shownLabels() const
    {
        QStringList texts;
        for (QLabel* label : screen->findChildren<QLabel*>())
            if (label->isVisibleTo(screen.get()))
                texts << label->text();
        return texts;
    }
    template <class T> T* shown() const
    {
        for (T* widget : screen->findChildren<T*>())
            if (widget->isVisibleTo(screen.get()))
                return widget;
        return nullptr;
    }
    // Layouts are settled first, or the picture could show widgets at their old places. The folder
    // must exist, since saving an image makes no directories; a failed write is reported and the
    // test goes on.
    void save(const QString& folder, const QString& name)
    {
        settleLayouts(screen.get());
        const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        EXPECT_TRUE(screen->grab().save(file)) << file.toStdString();
    }

    // Put back after everything else: the screen goes before the look it was drawn in.
    ApplicationLookRestorer applicationLook;
    // Members are destroyed from the last to the first: the screen, then the queue, and only then
    // the gate and the database the queue was made with.
    std::shared_ptr<db::AppDatabase> database = std::make_shared<db::AppDatabase>();
    std::shared_ptr<ProcessWorkAdmissionGate> gate = std::make_shared<ProcessWorkAdmissionGate>();
    std::shared_ptr<ConversionQueueNotifier> queue;
    std::unique_ptr<StudioScreen> screen;
};

// Builds eight studios, two brands in four looks, and saves a picture per tool in each, plus one
// of the GIF settings.
TEST_F(StudioBrandLooks, EveryToolsPanelInTheBrandsColoursAndFolderInLightDarkAndArabic)
{
    const QString clip = env.path(QStringLiteral("Sample clip.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(2), clip));
    for (const Brand brand : {Brand::corvanta, Brand::norpeqx}) {
        // Two switches that must agree: BrandConfig tells build() whose output folder to use, and
        // the theme has an override of its own for the colours.
        BrandConfig::setCurrentOverride(brand);
        setThemeBrandOverride(brand);
        const QRgb brandColour = BrandColors::forBrand(brand).brand;
        const QString folder = buildDir() + QStringLiteral("/screenshots/studio_brand_looks/") + brandName(brand);
        QDir().mkpath(folder);
        for (const Look& look : kLooks) {
            const std::string trace = brandName(brand).toStdString() + " " + look.name;
            SCOPED_TRACE(trace);
            // Language and theme are set before build(), so that the studio is made in them and
            // not changed over afterwards.
            ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
            AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
            // Each look gets a home of its own, such as "norpeqx-dark", so that no preferences
            // file carries over from the look before.
            build(brandName(brand) + QLatin1Char('-') + QLatin1String(look.name));
            ASSERT_TRUE(dropAndRead(clip));
            EXPECT_EQ(screen->layoutDirection(), QLatin1String(look.language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);

            // The output folder is the brand's own under Downloads.
            const QString outputFolder = QDir(env.path(brandName(brand) + QLatin1Char('-') + QLatin1String(look.name) + QStringLiteral("/Downloads")))
                                             .filePath(StudioOutputDirNotifier::folderName(brand));
            auto* folderName = screen->findChild<QLabel*>(QStringLiteral("studio-output-folder"));
            ASSERT_NE(folderName, nullptr);
            EXPECT_TRUE(QTest::qWaitFor([&] { return folderName->isVisibleTo(screen.get()) && folderName->toolTip() == outputFolder; }, 5000))
                << folderName->toolTip().toStdString();
            // The labels are joined because the list's own contains() wants a label equal to the
            // name, while a search in the joined text finds the name inside a longer label too.
            EXPECT_TRUE(shownLabels().join(QLatin1Char('\n')).contains(StudioOutputDirNotifier::folderName(brand)))
                << shownLabels().join(QLatin1Char('\n')).toStdString();
            // The name is spelled out here because the checks above take it from folderName() and
            // would follow any change made there.
            EXPECT_TRUE(outputFolder.endsWith(brand == Brand::corvanta ? QLatin1String("/Corvanta Studio") : QLatin1String("/NORPE Studio")));

            // The standard layout: the narrow column, and the guide under the tool's name.
            auto* header = screen->findChild<StudioPanelKit::ToolHeader*>(QStringLiteral("studio-tool-header"));
            // Looked up once and used for every tool in the loop below, which counts on
            // selectTool() keeping this same header widget.
            ASSERT_NE(header, nullptr);
            EXPECT_EQ(header->parentWidget()->maximumWidth(), 660);

            for (const StudioToolId tool : allStudioTools()) {
                screen->workspace().selectTool(tool);
                settleLayouts(screen.get());
                const QString name = QStringLiteral("panel-") + studioToolName(tool) + QLatin1Char('-') + QLatin1String(look.name);
                // Saved before the checks, so that a tool that fails them still leaves its
                // picture.
                save(folder, name);
                ASSERT_NE(header->guideLabel(), nullptr) << name.toStdString();
                EXPECT_TRUE(header->guideLabel()->isVisibleTo(screen.get())) << name.toStdString();
                EXPECT_EQ(header->guideLabel()->text(), StudioPanelKit::toolGuide(tool)) << name.toStdString();
                // Every tool has its panel: none says its settings are still to come.
                EXPECT_FALSE(shownLabels().contains(Localization::instance().tr(QStringLiteral("converter.studio.comingSoon"))))
                    << name.toStdString();
                // The convert panel has further settings behind its GIF button. The button is
                // found by its text, which is expected to read "GIF" in Arabic as well.
                if (tool == StudioToolId::convert) {
                    QAbstractButton* gif = nullptr;
                    for (QAbstractButton* button : screen->findChildren<QAbstractButton*>())
                        if (button->isVisibleTo(screen.get()) && button->text() == QLatin1String("GIF"))
                            gif = button;
                    ASSERT_NE(gif, nullptr) << name.toStdString();
                    QTest::mouseClick(gif, Qt::LeftButton);
                    EXPECT_TRUE(QTest::qWaitFor([&] {
                        // The text holds a placeholder whose value is not known here, so only the
                        // part before the first brace is looked for: "About {size}" would be
                        // searched as "About ".
                        return shownLabels().join(QLatin1Char('\n')).contains(Localization::instance().tr(QStringLiteral("converter.panels.gif.roughSize")).section(QLatin1Char('{'), 0, 0));
                    }, 5000)) << shownLabels().join(QLatin1Char('\n')).toStdString();
                    save(folder, QStringLiteral("panel-convert-gif-") + QLatin1String(look.name));
                }
            }

            // The process button takes the brand's colour.
            screen->workspace().selectTool(StudioToolId::compress);
            settleLayouts(screen.get());
            StudioPanelKit::ProcessButton* process = nullptr;
            for (auto* button : screen->findChildren<StudioPanelKit::ProcessButton*>())
                if (button->isVisibleTo(screen.get()) && button->reacts())
                    process = button;
            ASSERT_NE(process, nullptr);
            const QImage face = process->grab().toImage();
            // The pixel lies in the middle column, three rows below the top edge, to read the
            // button's fill and not its label. Both sides go through QColor, which drops the alpha
            // of a QRgb, so only red, green and blue are compared.
            EXPECT_EQ(QColor(face.pixel(face.width() / 2, 3)).rgb(), QColor(brandColour).rgb())
                << QColor(face.pixel(face.width() / 2, 3)).name().toStdString() << " for " << QColor(brandColour).name().toStdString();
        }
    }
}

// A finished clip's row in the brand's size: the studio button stands before the folder button,
// a click there reaches it, and the keyboard's order (left to right) meets it first.
TEST_F(StudioBrandLooks, AFinishedClipsRowShowsItsStudioButtonBeforeItsFolderButton)
{
    // The row is laid out and painted from this record alone; the test makes no such file on disk.
    DownloadEntity clip;
    clip.id = 1;
    clip.status = DownloadStatus::completed;
    clip.title = QStringLiteral("Sample clip");
    clip.filename = QStringLiteral("Sample clip.mp4");
    clip.savePath = env.path(QStringLiteral("Videos"));
    for (const Brand brand : {Brand::corvanta, Brand::norpeqx}) {
        BrandConfig::setCurrentOverride(brand);
        setThemeBrandOverride(brand);
        const QString folder = buildDir() + QStringLiteral("/screenshots/studio_brand_looks/") + brandName(brand);
        QDir().mkpath(folder);
        for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
            const bool dark = brightness == Brightness::dark;
            AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
            DownloadRowState state;
            state.brand = brand;
            state.brightness = brightness;
            state.studioAction = true;
            state.focused = true;
            // The height is worked out from the state, so the brand and the flags have to be set
            // before it is asked for.
            const QRectF rect(0, 0, 1100, DownloadRowPainter::rowHeight(state));
            const DownloadListItem item{SingleItem{clip}};
            const DownloadRowLayout shown = DownloadRowPainter::layout(rect, item, state);
            const std::string trace = brandName(brand).toStdString() + (dark ? " dark" : " light");
            // A rectangle without width or height is not valid, and the checks of order and hit
            // below would mean nothing for it.
            ASSERT_TRUE(shown.studio.isValid()) << trace;
            EXPECT_LT(shown.studio.right(), shown.openFolder.left()) << trace;
            EXPECT_EQ(DownloadRowPainter::hitTest(shown, shown.studio.center()), DownloadRowPart::studio) << trace;
            QImage image(rect.size().toSize(), QImage::Format_ARGB32);
            // A new QImage holds undefined pixels. The opaque fill gives whatever the row leaves
            // unpainted a definite black or white.
            image.fill(dark ? 0xFF000000u : 0xFFFFFFFFu);
            {
                // The inner block ends the painter before the image is saved.
                QPainter painter(&image);
                DownloadRowPainter::paint(painter, rect, item, state);
            }
            const QString file = folder + QStringLiteral("/row-studio-button-") + (dark ? QStringLiteral("dark") : QStringLiteral("light")) + QStringLiteral(".png");
            EXPECT_TRUE(image.save(file)) << file.toStdString();
        }
    }
}

// Where the ink of a label's text lies across the label, as drawn in its tile: the first and the
// last column of pixels that differ from the label's most common colour.
std::pair<int, int> inkColumns(QWidget* tile, QLabel* label)
{
    // Grabbed through the tile, so the background is the one the tile draws beneath the text. A
    // label's geometry is in its parent's coordinates, so the tile has to be that parent.
    const QImage image = tile->grab(label->geometry()).toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    // A colour that was never counted has the value 0, so the first colour met replaces this start
    // whatever it is. The text must cover less of the label than its background does.
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background))
            background = it.key();
    // The starts lie outside the image, so a blank label gives {width, -1} and a last column below
    // 0 means that nothing was drawn. Ink from column 60 to 95 gives {60, 95}; the faint edges of
    // letters count as ink.
    int first = image.width();
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// The studio in Arabic at the room a window of the default 1200x800 leaves it: every tool's name
// shows whole in the sidebar, and a finished result's card starts each of its texts (the file's
// name, the status, the sizes) at the right, where the language reads from.
TEST_F(StudioBrandLooks, InArabicEveryToolNameShowsWholeAndAResultsTextsStartAtTheRight)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("ar")));
    // Set before build(), so that the widgets are made and laid out from right to left.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    AppTheme::install(*qApp, AppTheme::lightTheme());
    build(QStringLiteral("arabic"));
    screen->resize(1200 - 240, 800 - 40);
    QCoreApplication::processEvents();
    // The scroll area that lists the tools.
    QScrollArea* sidebar = nullptr;
    // The tools' buttons are known by their "studioTool" property, and the scroll area that holds
    // such buttons is the sidebar.
    for (QScrollArea* area : screen->findChildren<QScrollArea*>())
        for (QPushButton* button : area->findChildren<QPushButton*>())
            if (button->property("studioTool").isValid())
                sidebar = area;
    ASSERT_NE(sidebar, nullptr);
    int tools = 0;
    for (QPushButton* tool : sidebar->findChildren<QPushButton*>()) {
        if (!tool->property("studioTool").isValid())
            continue;
        ++tools;
        SCOPED_TRACE(tool->text().toStdString());
        EXPECT_GE(tool->width(), tool->sizeHint().width());
        // The button is measured in the viewport's coordinates, so a part scrolled or pushed out
        // at a side shows as a value out of range. QRect::right() is the last column inside: in a
        // viewport 200 wide the limit is 199.
        const QRect inView(tool->mapTo(sidebar->viewport(), QPoint(0, 0)), tool->size());
        EXPECT_GE(inView.left(), 0);
        EXPECT_LE(inView.right(), sidebar->viewport()->width() - 1);
    }
    // Without this the loop would also pass on a sidebar where no tool was found.
    EXPECT_GT(tools, 10);

    const QString input = env.path(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(1), input));
    ConversionConfig config;
    config.outputFormat = OutputFormat::mp3;
    awaitTask(queue->addToQueue(config, input));
    QWidget* tile = nullptr;
    // A real conversion runs here, hence the minute. The condition also picks up the tile, because
    // a finished job and a tile on show need not come in the same turn of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (queue->jobs().isEmpty() || queue->jobs().front().status != ConversionStatus::completed)
            return false;
        for (QWidget* w : screen->findChildren<QWidget*>(QStringLiteral("studio-job-tile")))
            if (w->isVisibleTo(screen.get()))
                tile = w;
        return tile != nullptr;
    }, 60000));
    QCoreApplication::processEvents();
    int texts = 0;
    for (QLabel* label : tile->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(tile) || label->text().isEmpty())
            continue;
        ++texts;
        SCOPED_TRACE(label->text().toStdString());
        const auto [first, last] = inkColumns(tile, label);
        ASSERT_GE(last, 0) << "nothing drawn";
        // The ink must end within four columns of the label's last one: for a width of 120 that is
        // column 115 or later.
        EXPECT_GE(last, label->width() - 1 - 4) << "ink from " << first << " to " << last << " of " << label->width();
    }
    EXPECT_EQ(texts, 2) << "the name over its status line";
    const QString folder = buildDir() + QStringLiteral("/screenshots/studio_brand_looks");
    QDir().mkpath(folder);
    save(folder, QStringLiteral("arabic-default-size-result"));
    // The application's direction is not among the things ApplicationLookRestorer keeps, so it is
    // put back here.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace

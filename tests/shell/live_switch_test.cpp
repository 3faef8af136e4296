// The rail's language and theme switches in the real shell over the real home screen: each choice
// is saved and every open screen is built again in it at once; and at the window's first size the
// labels of the home screen show whole. Every brand is built in this one process; the pictures go
// under the build folder (screenshots/live_switch) for a person to look at.
#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/navigation/navigation_notifier.h"
#include "core/navigation/studio_launch_request.h"
#include "core/providers/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"
#include "core/theme/desktop_appearance.h"
#include "features/converter/presentation/studio_screen/studio_screen.h"
#include "features/downloads/presentation/providers/download_list_providers.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/home/presentation/header/command_bar_automation_row.h"
#include "features/home/presentation/download_manager/download_manager_controls.h"
#include "features/home/presentation/header/glassmorphism_header.h"
#include "core/widgets/app_global_banner.h"
#include "shell/app_scaffold.h"
#include "shell/home_destination.h"
#include "shell/home_screen_composition.h"
#include "core/navigation/pending_website_download_deep_link.h"
#include "support/placeholder_home_page.h"
#include "shell/left_nav_rail.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <algorithm>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tarvo;

// Each test builds its brand's screens in this process and leaves the build's brand, English and
// no installed theme behind.
class LiveSwitch : public test::TempEnvTest {
protected:
    void SetUp() override
    {
        DesktopAppearance::instance().setDarkOverride(false);
        DesktopAppearance::instance().setHighContrastOverride(false);
        Localization::instance().load(QStringLiteral("en"));
    }
    void TearDown() override
    {
        BrandConfig::setCurrentOverride(std::nullopt);
        setThemeBrandOverride(std::nullopt);
        Localization::instance().load(QStringLiteral("en"));
        DesktopAppearance::instance().setDarkOverride(std::nullopt);
        DesktopAppearance::instance().setHighContrastOverride(std::nullopt);
        AppTheme::resetInstalled();
        qApp->setStyleSheet(QString());
    }
    static void useBrand(Brand brand)
    {
        BrandConfig::setCurrentOverride(brand);
        setThemeBrandOverride(brand);
    }
    static QString folder()
    {
        const QString path = test::buildDir() + QStringLiteral("/screenshots/live_switch");
        QDir().mkpath(path);
        return path;
    }
};

const Brand kBrands[] = {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin};

std::string nameOf(Brand brand) { return brandName(brand).toStdString(); }

double luminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double s = value / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far a label's text stands out: the strongest contrast between a pixel of its box and the
// colour most of the box shows (the ground it is drawn on).
double labelContrast(const QImage& picture, const QWidget* label, const QWidget* window)
{
    const QRect box = QRect(label->mapTo(window, QPoint(0, 0)), label->size()) & picture.rect();
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(it.key(), ground));
    return best;
}

// Whether a widget is faded out (a badge that shows a moment after a change, say).
bool fadedOut(const QWidget* widget, const QWidget* screen)
{
    for (const QWidget* w = widget; w && w != screen; w = w->parentWidget())
        if (const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(w->graphicsEffect()); effect && effect->opacity() < 0.5)
            return true;
    return false;
}

// The shown labels of a screen whose text a reader must be able to read.
QList<QLabel*> shownLabels(QWidget* screen)
{
    QList<QLabel*> labels;
    for (QLabel* label : screen->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().trimmed().isEmpty() && label->width() > 4 && label->height() > 4 &&
            !fadedOut(label, screen))
            labels << label;
    return labels;
}

// A new theme fades in over the old look: pictures are taken once the fade is gone.
bool themeFadeEnded(QWidget& window)
{
    return QTest::qWaitFor([&window] { return window.findChildren<QWidget*>(QStringLiteral("theme-change-fade")).isEmpty(); },
                           5000);
}

QPushButton* railButton(AppScaffold& shell, const QString& objectName)
{
    return shell.rail()->findChild<QPushButton*>(objectName);
}

struct Window {
    QMainWindow window;
    AppScaffold* shell = nullptr;
    Window(ProviderContainer& container, Brand brand)
    {
        window.resize(1200, 800);
        shell = new AppScaffold(container, brand);
        window.setCentralWidget(shell);
        window.show();
    }
};

// Pictures of the home screen, the About page and the settings after the rail switched the theme
// each way, per brand; each label on them stands out from its ground and the choice is saved.
TEST_F(LiveSwitch, TheRailsThemeButtonSavesTheThemeAndRestylesHomeAndAbout)
{
    for (Brand brand : kBrands) {
        useBrand(brand);
        PreferencesStore::instance()->remove(QStringLiteral("settings_theme_mode"));
        ProviderContainer container;
        Window w(container, brand);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
        ASSERT_EQ(AppTheme::installed().brightness, Brightness::light) << nameOf(brand);
        // Home first, then About and Settings as the page in view (home stays mounted behind).
        for (const int pageCode : {0, 1014, 1000}) {
            w.shell->handleNavigationTap(pageCode);
            for (const Brightness target : {Brightness::dark, Brightness::light}) {
                QSignalSpy rebuilt(w.shell, &AppScaffold::chromeRebuilt);
                QPushButton* toggle = railButton(*w.shell, QStringLiteral("rail_theme_toggle"));
                ASSERT_NE(toggle, nullptr);
                toggle->click();
                ASSERT_TRUE(rebuilt.wait(10000)) << nameOf(brand);
                EXPECT_EQ(AppTheme::installed().brightness, target) << nameOf(brand);
                EXPECT_EQ(w.shell->brightness(), target) << nameOf(brand);
                const QString mode = target == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
                EXPECT_TRUE(QTest::qWaitFor([&] {
                    return PreferencesStore::instance()->getString(QStringLiteral("settings_theme_mode")) == mode;
                }, 5000)) << nameOf(brand);
                QWidget* page = pageCode != 0 ? w.shell->transientDestination() : static_cast<QWidget*>(w.shell->home());
                ASSERT_NE(page, nullptr);
                EXPECT_TRUE(themeFadeEnded(w.window)) << nameOf(brand);
                QTest::qWait(50);
                const QImage picture = w.window.grab().toImage();
                const QString pageName = pageCode == 0 ? QStringLiteral("home") : pageCode == 1014 ? QStringLiteral("about") : QStringLiteral("settings");
                const QString file = folder() + QStringLiteral("/%1-%2-%3.png").arg(pageName, brandName(brand), mode);
                ASSERT_TRUE(picture.save(file));
                const QList<QLabel*> labels = shownLabels(page);
                EXPECT_FALSE(labels.isEmpty());
                for (QLabel* label : labels)
                    EXPECT_GE(labelContrast(picture, label, &w.window), 3.0)
                        << nameOf(brand) << " " << mode.toStdString() << " \"" << label->text().toStdString() << "\" in "
                        << file.toStdString();
            }
        }
    }
}

// What a user has open stays through a live switch of theme: the file open in the studio, and a
// card that lies over the shell (as the mini players do) stays above the rebuilt screens.
TEST_F(LiveSwitch, ALiveThemeSwitchKeepsTheStudiosFileAndWhatLiesOverTheShell)
{
    useBrand(Brand::tarvo);
    PreferencesStore::instance()->remove(QStringLiteral("settings_theme_mode"));
    const QString clip = env.path(QStringLiteral("kept.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(2), clip));
    ProviderContainer container;
    Window w(container, Brand::tarvo);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    // A card over the shell's content, made after the shell as the mini players are.
    auto* card = new QWidget(w.shell);
    card->setGeometry(w.shell->width() - 340, w.shell->height() - 140, 320, 120);
    card->setAutoFillBackground(true);
    card->show();
    card->raise();
    container.read(studioLaunchRequestProvider).set(StudioLaunchRequest{clip, QStringLiteral("convert")});
    w.shell->handleNavigationTap(destination::converter);
    auto studioFile = [&]() -> std::optional<QString> {
        auto* studio = qobject_cast<StudioScreen*>(w.shell->transientDestination());
        return studio ? studio->workspace().state().filePath : std::nullopt;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return studioFile() == clip; }, 30000));
    for (const Brightness target : {Brightness::dark, Brightness::light}) {
        QSignalSpy rebuilt(w.shell, &AppScaffold::chromeRebuilt);
        railButton(*w.shell, QStringLiteral("rail_theme_toggle"))->click();
        ASSERT_TRUE(rebuilt.wait(10000));
        ASSERT_EQ(AppTheme::installed().brightness, target);
        EXPECT_TRUE(QTest::qWaitFor([&] { return studioFile() == clip; }, 30000)) << "the studio's file is open again";
        EXPECT_EQ(w.shell->childAt(card->geometry().center()), card) << "the card still lies over the shell";
    }
}

// Picks a language in the rail's menu as a user does: the menu opens, the entry is chosen.
void chooseLanguage(AppScaffold& shell, const QString& code)
{
    QPushButton* picker = railButton(shell, QStringLiteral("rail_language_picker"));
    ASSERT_NE(picker, nullptr);
    bool chosen = false;
    auto* poll = new QTimer(picker);
    QObject::connect(poll, &QTimer::timeout, [&chosen, code, poll] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            if (action->data().toString() == code) {
                poll->stop();
                chosen = true;
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
    });
    poll->start(20);
    picker->click();
    ASSERT_TRUE(chosen);
}

// Arabic chosen in the rail: saved, the window mirrored, and the home screen and the page in view
// read in Arabic at once; English again turns them back.
TEST_F(LiveSwitch, TheRailsLanguageMenuSavesTheChoiceAndRetranslatesTheOpenScreens)
{
    const Brand brand = BrandConfig::current().brand();
    ProviderContainer container;
    Window w(container, brand);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    w.shell->handleNavigationTap(1014);
    const QString englishAddress = Localization::instance().tr(QStringLiteral("home.urlLabel"));
    const QString englishAbout = Localization::instance().tr(QStringLiteral("settingsSection.about"));

    struct Step {
        QString code;
        Qt::LayoutDirection direction;
    };
    for (const Step& step : {Step{QStringLiteral("ar"), Qt::RightToLeft}, Step{QStringLiteral("en"), Qt::LeftToRight}}) {
        QSignalSpy rebuilt(w.shell, &AppScaffold::chromeRebuilt);
        chooseLanguage(*w.shell, step.code);
        ASSERT_TRUE(rebuilt.wait(10000)) << step.code.toStdString();
        EXPECT_EQ(PreferencesStore::instance()->getString(QStringLiteral("locale")), step.code);
        EXPECT_EQ(QGuiApplication::layoutDirection(), step.direction);
        const QString address = Localization::instance().tr(QStringLiteral("home.urlLabel"));
        const QString about = Localization::instance().tr(QStringLiteral("settingsSection.about"));
        EXPECT_EQ(address == englishAddress, step.code == QLatin1String("en")) << "the Arabic file has its own text";
        QStringList homeTexts, pageTexts;
        for (QLabel* label : w.shell->home()->findChildren<QLabel*>())
            homeTexts << label->text();
        ASSERT_NE(w.shell->transientDestination(), nullptr);
        for (QLabel* label : w.shell->transientDestination()->findChildren<QLabel*>())
            pageTexts << label->text();
        EXPECT_TRUE(homeTexts.contains(address)) << homeTexts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(pageTexts.contains(about)) << pageTexts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(homeTexts.contains(englishAddress), step.code == QLatin1String("en"));
        EXPECT_EQ(pageTexts.contains(englishAbout), step.code == QLatin1String("en"));
        QStringList railTexts;
        for (QPushButton* button : w.shell->rail()->itemButtons())
            railTexts << button->text();
        EXPECT_TRUE(railTexts.contains(Localization::instance().tr(QStringLiteral("navigation.home"))))
            << railTexts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(w.window.grab().save(folder() + QStringLiteral("/about-%1.png").arg(step.code)));
    }
    // Choosing the language already current neither reloads nor writes.
    PreferencesStore::instance()->remove(QStringLiteral("locale"));
    QSignalSpy changed(&Localization::instance(), &Localization::languageChanged);
    chooseLanguage(*w.shell, QStringLiteral("en"));
    QTest::qWait(50);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(PreferencesStore::instance()->getString(QStringLiteral("locale")));
}

// At the window's first size every tab of the download list, every drop-down of the header and
// the empty list's text show whole, with no download and with one; a picture per brand.
TEST_F(LiveSwitch, AtTheFirstWindowSizeTheHomeLabelsShowWhole)
{
    for (Brand brand : kBrands) {
        useBrand(brand);
        ProviderContainer container;
        Window w(container, brand);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
        for (const int downloads : {0, 1}) {
            if (downloads == 1) {
                CreateDownloadRequest request;
                request.url = QStringLiteral("https://media.test/clip");
                request.filename = QStringLiteral("clip.mp4");
                request.savePath = env.path(QStringLiteral("save"));
                request.initialStatus = DownloadStatus::completed;
                ASSERT_TRUE(test::awaitTask(container.read(downloadRepositoryProvider).createDownload(std::move(request))).isSuccess());
            }
            QList<DownloadManagerTabButton*> tabs;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                tabs = w.shell->home()->findChildren<DownloadManagerTabButton*>();
                for (DownloadManagerTabButton* tab : tabs)
                    if (tab->isVisible() && tab->count() == downloads && tab->selected())
                        return true;
                return false;
            }, 10000)) << nameOf(brand) << " " << downloads;
            QTest::qWait(50);
            const QString name = brandName(brand) + QStringLiteral("-%1-downloads").arg(downloads);
            ASSERT_TRUE(w.window.grab().save(folder() + QStringLiteral("/labels-") + name + QStringLiteral(".png")));
            for (DownloadManagerTabButton* tab : tabs) {
                if (tab->isVisible()) {
                    EXPECT_EQ(tab->shownLabel(), tab->text()) << name.toStdString();
                }
            }
            int dropdowns = 0;
            for (InlineDropdown* dropdown : w.shell->home()->findChildren<InlineDropdown*>())
                if (dropdown->isVisible()) {
                    ++dropdowns;
                    EXPECT_EQ(dropdown->shownText(), dropdown->valueText()) << name.toStdString();
                }
            EXPECT_GE(dropdowns, 3) << name.toStdString();
            // A banner along the bottom (a missing tool) leaves the rail's last row, the theme
            // button, in reach.
            if (QTest::qWaitFor([&] { return w.shell->banners()->isVisible(); }, 3000)) {
                QPushButton* toggle = railButton(*w.shell, QStringLiteral("rail_theme_toggle"));
                ASSERT_NE(toggle, nullptr);
                const QRect button(toggle->mapTo(w.shell, QPoint(0, 0)), toggle->size());
                EXPECT_FALSE(w.shell->banners()->geometry().intersects(button)) << name.toStdString();
            }
            // The empty list's wrapped line gets the height its width needs.
            if (auto* subtitle = w.shell->home()->findChild<QLabel*>(QStringLiteral("downloads-empty-subtitle")); subtitle && subtitle->isVisible()) {
                EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width())) << name.toStdString();
            }
        }
    }
}

// Words of English letters a widget shows, leaving out what is no word of a language: the names
// of platforms, formats and qualities, and what the test itself named.
QStringList ahEnglishWords(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    static const QStringList kept{QStringLiteral("YouTube"), QStringLiteral("TikTok"), QStringLiteral("Windows"),
                                  QStringLiteral("MP4"), QStringLiteral("MP3"), QStringLiteral("clip"), QStringLiteral("media"),
                                  QStringLiteral("test"), QStringLiteral("Tarvo"), QStringLiteral("Pelkin"), QStringLiteral("Corvanta"),
                                  QStringLiteral("Norpeqx"), QStringLiteral("NORPEQX"), QStringLiteral("Downloads")};
    QStringList words;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString w = match.captured();
        // A name cut with an ellipsis where its label is narrow is still that name.
        const bool cut = text.mid(match.capturedEnd(), 1) == QStringLiteral("\u2026");
        const bool keptCut = cut && std::any_of(kept.begin(), kept.end(), [&w](const QString& name) {
                                 return name.startsWith(w, Qt::CaseInsensitive);
                             });
        if (!kept.contains(w, Qt::CaseInsensitive) && !keptCut)
            words << w;
    }
    return words;
}

// Home of every brand after a live switch to Arabic, with downloads in its list, in the light and
// the dark theme: what the header and the list's bars say is Arabic (names the user gave,
// platforms and formats aside).
TEST_F(LiveSwitch, AfterALiveSwitchToArabicTheHeaderAndTheListsBarsSpeakArabic)
{
    for (const Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        SCOPED_TRACE(brandName(brand).toStdString());
        useBrand(brand);
        PreferencesStore::instance()->remove(QStringLiteral("settings_theme_mode"));
        PreferencesStore::instance()->remove(QStringLiteral("locale"));
        ProviderContainer container;
        Window w(container, brand);
        QMainWindow& window = w.window;
        AppScaffold* shell = w.shell;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (const char* name : {"clip-one", "clip-two", "clip-three"}) {
            CreateDownloadRequest request;
            request.url = QStringLiteral("https://media.test/") + QString::fromLatin1(name);
            request.filename = QString::fromLatin1(name) + QStringLiteral(".mp4");
            request.savePath = env.path(QStringLiteral("save"));
            request.initialStatus = DownloadStatus::completed;
            ASSERT_TRUE(test::awaitTask(container.read(downloadRepositoryProvider).createDownload(std::move(request))).isSuccess());
        }
        const auto listed = [&] {
            for (DownloadManagerTabButton* tab : shell->home()->findChildren<DownloadManagerTabButton*>())
                if (tab->isVisible() && tab->count() == 3 && tab->selected())
                    return true;
            return false;
        };
        ASSERT_TRUE(QTest::qWaitFor(listed, 10000));

        QSignalSpy rebuilt(shell, &AppScaffold::chromeRebuilt);
        ASSERT_TRUE(Localization::instance().setLanguage(QStringLiteral("ar"), PreferencesStore::instance().get()));
        ASSERT_TRUE(rebuilt.wait(10000));
        ASSERT_TRUE(QTest::qWaitFor(listed, 10000));
        for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
            if (mode == QLatin1String("dark")) {
                QSignalSpy restyled(shell, &AppScaffold::chromeRebuilt);
                shell->rail()->findChild<QPushButton*>(QStringLiteral("rail_theme_toggle"))->click();
                ASSERT_TRUE(restyled.wait(10000));
                ASSERT_TRUE(QTest::qWaitFor(listed, 10000));
            }
            EXPECT_TRUE(themeFadeEnded(window)) << nameOf(brand);
            QTest::qWait(100);
            const QString file = folder() + QStringLiteral("/arabic-%1-%2.png").arg(brandName(brand), mode);
            ASSERT_TRUE(window.grab().save(file));
            QWidget* home = shell->home();
            for (QWidget* widget : home->findChildren<QWidget*>()) {
                if (!widget->isVisibleTo(home))
                    continue;
                QString shown;
                if (auto* label = qobject_cast<QLabel*>(widget))
                    shown = label->text();
                else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                    shown = button->text();
                EXPECT_TRUE(ahEnglishWords(shown).isEmpty())
                    << mode.toStdString() << ": " << widget->metaObject()->className() << " "
                    << widget->objectName().toStdString() << " \"" << shown.toStdString() << "\" in " << file.toStdString();
            }
        }
        Localization::instance().load(QStringLiteral("en"));
        AppTheme::resetInstalled();
    }
    PreferencesStore::instance()->remove(QStringLiteral("locale"));
    PreferencesStore::instance()->remove(QStringLiteral("settings_theme_mode"));
}

} // namespace

// A link dragged over the window shows the drop card: the download icon above the hint, in the
// accent colour, light, dark and in Arabic; PNGs of each for a person to look at.
TEST_F(LiveSwitch, TheDropCardShowsTheDownloadIconAboveTheHint)
{
    useBrand(Brand::tarvo);
    PreferencesStore::instance()->remove(QStringLiteral("settings_theme_mode"));
    PreferencesStore::instance()->remove(QStringLiteral("locale"));
    ProviderContainer container;
    Window w(container, Brand::tarvo);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    QMimeData link;
    link.setText(QStringLiteral("https://media.test/clip"));
    const auto dragOver = [&](const QString& name) {
        QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &link, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.shell, &enter);
        auto* overlay = w.shell->findChild<QWidget*>(QStringLiteral("drop-overlay"));
        auto* icon = w.shell->findChild<QLabel*>(QStringLiteral("drop-overlay-icon"));
        auto* text = w.shell->findChild<QLabel*>(QStringLiteral("drop-overlay-text"));
        ASSERT_TRUE(overlay && icon && text);
        EXPECT_TRUE(overlay->isVisible());
        EXPECT_EQ(icon->size(), QSize(48, 48));
        EXPECT_FALSE(icon->pixmap().isNull());
        EXPECT_EQ(text->text(), Localization::instance().tr(QStringLiteral("dragDrop.hint")));
        EXPECT_LT(icon->mapTo(w.shell, QPoint(0, icon->height())).y(), text->mapTo(w.shell, QPoint()).y()) << "the icon sits above";
        EXPECT_TRUE(w.window.grab().save(folder() + QStringLiteral("/drop-%1.png").arg(name)));
        QDragLeaveEvent leave;
        QApplication::sendEvent(w.shell, &leave);
        EXPECT_FALSE(overlay->isVisible());
    };
    dragOver(QStringLiteral("light"));
    QSignalSpy restyled(w.shell, &AppScaffold::chromeRebuilt);
    railButton(*w.shell, QStringLiteral("rail_theme_toggle"))->click();
    ASSERT_TRUE(restyled.wait(10000));
    ASSERT_TRUE(themeFadeEnded(w.window));
    dragOver(QStringLiteral("dark"));
    QSignalSpy rebuilt(w.shell, &AppScaffold::chromeRebuilt);
    ASSERT_TRUE(Localization::instance().setLanguage(QStringLiteral("ar"), PreferencesStore::instance().get()));
    ASSERT_TRUE(rebuilt.wait(10000));
    dragOver(QStringLiteral("arabic"));
}

// A link being typed in home's field stays there, cursor and focus too, through a live theme
// switch and a live language switch, in the real home screen.
TEST_F(LiveSwitch, ALinkBeingTypedStaysThroughALiveThemeAndLanguageSwitch)
{
    useBrand(Brand::tarvo);
    PreferencesStore::instance()->remove(QStringLiteral("settings_theme_mode"));
    PreferencesStore::instance()->remove(QStringLiteral("locale"));
    ProviderContainer container;
    Window w(container, Brand::tarvo);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    const auto field = [&] { return w.shell->home()->findChild<QLineEdit*>(QStringLiteral("home-url-field")); };
    ASSERT_NE(field(), nullptr);
    field()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field(), QStringLiteral("https://media.test/half-typ"));
    QTest::keyClick(field(), Qt::Key_Left);
    const int cursor = field()->cursorPosition();
    // The rail's language menu takes the focus while it is open: only the theme switch leaves it
    // in the field.
    const auto switchAndCheck = [&](const char* what, bool keepsFocus, const std::function<void()>& change) {
        QSignalSpy rebuilt(w.shell, &AppScaffold::chromeRebuilt);
        change();
        ASSERT_TRUE(rebuilt.wait(10000)) << what;
        ASSERT_NE(field(), nullptr) << what;
        EXPECT_EQ(field()->text(), QStringLiteral("https://media.test/half-typ")) << what;
        EXPECT_EQ(field()->cursorPosition(), cursor) << what;
        if (keepsFocus) {
            EXPECT_TRUE(field()->hasFocus()) << what;
        }
        // Typing goes on where it stopped.
        QTest::keyClick(field(), Qt::Key_End);
        QTest::keyClicks(field(), QStringLiteral("e"));
        QTest::keyClick(field(), Qt::Key_Backspace);
        QTest::keyClick(field(), Qt::Key_Left);
        EXPECT_EQ(field()->text(), QStringLiteral("https://media.test/half-typ")) << what;
    };
    switchAndCheck("theme", true, [&] { railButton(*w.shell, QStringLiteral("rail_theme_toggle"))->click(); });
    ASSERT_TRUE(themeFadeEnded(w.window));
    switchAndCheck("language", false, [&] { chooseLanguage(*w.shell, QStringLiteral("ar")); });
    EXPECT_TRUE(w.window.grab().save(folder() + QStringLiteral("/typed-link-dark-arabic.png")));
}

// A home whose start road the test holds busy or lets go, as a start under way does.
class HeldStartHome final : public test::PlaceholderHomePage {
public:
    using PlaceholderHomePage::PlaceholderHomePage;
    bool isStartRoadFree() const override { return !busy; }
    void setBusy(bool value)
    {
        busy = value;
        Q_EMIT startRoadStateChanged();
    }
    bool busy = false;
};

// After a live theme switch the website deep-link queue waits on the new home: a link that comes
// while its start runs is handled once the start ends. A switch while a start runs waits for it,
// and the link waiting meanwhile reaches the home built after it.
TEST_F(LiveSwitch, ADeepLinkHeldDuringAStartIsHandledAfterALiveThemeSwitch)
{
    useBrand(Brand::tarvo);
    PreferencesStore::instance()->remove(QStringLiteral("settings_theme_mode"));
    ProviderContainer container;
    int built = 0;
    container.overrideWith(homeDestinationFactoryProvider, [&built](ProviderRef&) {
        return std::make_shared<HomeDestinationFactory>(HomeDestinationFactory{
            [&built](ProviderContainer&, QWidget* parent) -> HomeDestination* {
                ++built;
                return new HeldStartHome(parent);
            }});
    });
    Window w(container, Brand::tarvo);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    auto& pending = container.read(pendingWebsiteDownloadDeepLinkProvider);
    const auto publish = [&](const QString& name) {
        pending.publish(WebsiteDownloadDeepLinkRequest::fromUri(
            QUrl(QStringLiteral("tarvo://download?url=http%3A%2F%2F127.0.0.1%3A9%2F") + name)));
    };
    const auto home = [&] { return static_cast<HeldStartHome*>(w.shell->home()); };
    const auto toggleTheme = [&] { railButton(*w.shell, QStringLiteral("rail_theme_toggle"))->click(); };

    {
        QSignalSpy rebuilt(w.shell, &AppScaffold::chromeRebuilt);
        toggleTheme();
        ASSERT_TRUE(rebuilt.wait(10000));
        ASSERT_EQ(built, 2);
    }
    home()->setBusy(true);
    publish(QStringLiteral("a.mp4"));
    QTest::qWait(50);
    EXPECT_TRUE(home()->receivedLinks().isEmpty()) << "a start runs";
    home()->setBusy(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return home()->receivedLinks() == QStringList{"http://127.0.0.1:9/a.mp4"}; }, 5000))
        << "the start ended: the held link goes on";

    // A switch while a start runs: the home and its start stay until the start ends.
    HeldStartHome* starting = home();
    starting->setBusy(true);
    QSignalSpy rebuilt(w.shell, &AppScaffold::chromeRebuilt);
    toggleTheme();
    publish(QStringLiteral("b.mp4"));
    EXPECT_FALSE(rebuilt.wait(200));
    EXPECT_EQ(home(), starting) << "the start under way keeps its home";
    starting->setBusy(false);
    ASSERT_TRUE(rebuilt.wait(10000));
    EXPECT_EQ(built, 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return home()->receivedLinks() == QStringList{"http://127.0.0.1:9/b.mp4"}; }, 5000));
}

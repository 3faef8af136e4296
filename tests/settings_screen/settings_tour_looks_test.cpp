// The settings as a user walks them, for Tarvo and Pelkin: every section and every dialog its rows
// open, in the light look, in the dark one, and in Arabic after the language and the theme were
// switched while the screen was open (the shell builds its open screens again on a switch, so the
// Arabic pass builds a new screen over one that was shown in English). In Arabic no English word
// is left on a section or a dialog, and no dialog is larger than the window. The pictures land
// under screenshots/settings_tour for a person to look at.
#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_snack_bar.h"
#include "features/settings/presentation/about_screen.h"
#include "features/settings/presentation/network_dialogs.h"
#include "features/settings/presentation/settings_controls.h"
#include "features/settings/presentation/settings_screen.h"
#include "settings_screen/settings_screen_support.h"
#include "support/drawn_arrow.h"
#include "support/drawn_ink.h"
#include "support/shown_english_words.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace tarvo;
using namespace tarvo::test;
using S = SettingsSection;

// A cache of two entries whose clearing empties it.
class TourCache : public SettingsCacheBinding {
public:
    int count = 2;
    QCoro::Task<void> load() override { co_return; }
    QCoro::Task<qint64> size() override { co_return count * 1024; }
    QCoro::Task<int> entryCount() override { co_return count; }
    QString formatSize(qint64 value) const override { return QString::number(value / 1024) + QStringLiteral(" KB"); }
    QCoro::Task<void> clear() override
    {
        count = 0;
        co_return;
    }
};

struct TourLook {
    const char* name;
    Brightness brightness;
    const char* language;
};

constexpr TourLook kTourLooks[] = {{"light", Brightness::light, "en"}, {"dark", Brightness::dark, "en"}, {"dark-ar", Brightness::dark, "ar"}};

// A dialog a row opens: the row's widget to click, and the picture's name.
struct TourOpener {
    S section;
    const char* clicked;
    const char* picture;
};

constexpr TourOpener kTourOpeners[] = {
    {S::advanced, "quiet_hours_start", "quiet-hours-start"},
    {S::advanced, "quiet_hours_bandwidth", "quiet-hours-bandwidth"},
    {S::advanced, "proxy_setting", "proxy"},
    {S::advanced, "proxy_rotation_setting", "proxy-rotation"},
    {S::advanced, "geo_bypass_country_setting", "geo-bypass-country"},
    {S::advanced, "settings_reset_button", "reset"},
    {S::browser, "clear_history_setting_button", "clear-history"},
    {S::browser, "clear_bookmarks_setting_button", "clear-bookmarks"},
};

class SettingsTourLooks : public SettingsScreenTest {
protected:
    void SetUp() override
    {
        Localization::instance().load(QStringLiteral("en"));
        SettingsScreenTest::SetUp();
        DesktopAppearance::instance().setAnimationsDisabledOverride(true);
        container->read(settingsUpdateCheckProvider).checkNow = []() -> QCoro::Task<bool> { co_return false; };
        container->read(settingsExtensionsProvider).analysisCache = cache;
        container->read(settingsExtensionsProvider).browsingData =
            std::make_shared<SettingsBrowsingData>(SettingsBrowsingData{[] {}, [] {}, [] {}});
        // Every row that shows only while another is on: quiet hours, geo-bypass, a proxy list.
        awaitTask(notifier->updateQuietHoursEnabled(true));
        awaitTask(notifier->toggleGeoBypass());
        awaitTask(notifier->updateProxyList({QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("socks5://127.0.0.1:1080")}));
        folder = buildDir() + QStringLiteral("/screenshots/settings_tour");
        QDir().mkpath(folder);
    }
    void TearDown() override
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top))
                top->close();
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        Localization::instance().load(QStringLiteral("en"));
        DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
        BrandConfig::setCurrentOverride(std::nullopt);
        setThemeBrandOverride(std::nullopt);
        AppTheme::resetInstalled();
        SettingsScreenTest::TearDown();
    }
    static void switchTo(Brand brand, const TourLook& look)
    {
        // The brand's own program: its name in the texts as well as its colours.
        BrandConfig::setCurrentOverride(brand);
        setThemeBrandOverride(brand);
        Localization::instance().load(QString::fromLatin1(look.language));
        QGuiApplication::setLayoutDirection(QString::fromLatin1(look.language) == QLatin1String("ar") ? Qt::RightToLeft
                                                                                                        : Qt::LeftToRight);
        AppTheme::install(*qApp, look.brightness == Brightness::light ? AppTheme::lightTheme() : AppTheme::darkTheme());
    }
    std::unique_ptr<SettingsScreen> makeScreen(Brand brand)
    {
        auto screen = std::make_unique<SettingsScreen>(*container, brand);
        screen->resize(1200, 800);
        screen->show();
        QCoreApplication::processEvents();
        return screen;
    }
    // The dialog shown over the screen now, if any.
    static QDialog* shownDialog()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
    // Names and units that read the same in every language.
    QStringList kept() const
    {
        QStringList words{QStringLiteral("Tarvo"), QStringLiteral("Pelkin"), QStringLiteral("Google"),
                          QStringLiteral("socks"), QStringLiteral("http"), QStringLiteral("https")};
        // The proxy dialogs' example addresses, written as one types them in any language.
        words << englishWordsIn(QStringLiteral("user password host port"));
        // The test's own download folder, shown as it is.
        words << englishWordsIn(notifier->state().downloadPath);
        words << englishWordsIn(QDir::homePath());
        words << englishWordsIn(QStringLiteral("Tarvo App Downloader YouTube Videos Pelkin Library"));
        return words;
    }
    void check(const QString& where, QWidget* shown, const TourLook& look, QStringList& issues) const
    {
        if (QString::fromLatin1(look.language) != QLatin1String("ar"))
            return;
        const QStringList english = shownEnglishWords(shown, kept());
        if (!english.isEmpty())
            issues << where + QStringLiteral(": ") + english.join(QStringLiteral(", "));
    }
    QString picture(Brand brand, const TourLook& look, const QString& what) const
    {
        return QStringLiteral("%1/%2-%3-%4.png").arg(folder, brandName(brand), QLatin1String(look.name), what);
    }

    std::shared_ptr<TourCache> cache = std::make_shared<TourCache>();
    QString folder;
};

TEST_F(SettingsTourLooks, EverySectionAndDialogSpeaksArabicAfterALiveSwitchAndEachDialogFitsTheWindow)
{
    QStringList issues;
    for (Brand brand : {Brand::tarvo, Brand::pelkin}) {
        for (const TourLook& look : kTourLooks) {
            // The screen first shown in English and light, then the switch, as a user makes it.
            switchTo(brand, kTourLooks[0]);
            {
                auto before = makeScreen(brand);
                before->selectSection(S::advanced);
                QCoreApplication::processEvents();
            }
            switchTo(brand, look);
            cache->count = 2;
            auto screen = makeScreen(brand);
            const QString tag = QStringLiteral("%1 %2").arg(brandName(brand), QLatin1String(look.name));
            for (S section : kSettingsSections) {
                screen->selectSection(section);
                QCoreApplication::processEvents();
                const QString name = QString(toDbString(section));
                EXPECT_TRUE(screen->grab().save(picture(brand, look, name)));
                check(tag + QStringLiteral(" ") + name, screen.get(), look, issues);
                if (section == S::advanced) {
                    // The lower part: platforms, the analysis cache and the backup rows.
                    if (auto* reset = screen->findChild<QWidget*>(QStringLiteral("settings_reset_button")))
                        screen->content()->ensureWidgetVisible(reset, 0, 40);
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    QCoreApplication::processEvents();
                    EXPECT_TRUE(screen->grab().save(picture(brand, look, name + QStringLiteral("-lower"))));
                    check(tag + QStringLiteral(" advanced, lower"), screen.get(), look, issues);
                }
            }
            for (const TourOpener& opener : kTourOpeners) {
                screen->selectSection(opener.section);
                QCoreApplication::processEvents();
                auto* clicked = screen->findChild<QWidget*>(QString::fromLatin1(opener.clicked));
                if (!clicked) {
                    // Pelkin offers no geo-bypass.
                    EXPECT_TRUE(brand == Brand::pelkin && QLatin1String(opener.clicked) == QLatin1String("geo_bypass_country_setting"))
                        << tag.toStdString() << ": no " << opener.clicked;
                    continue;
                }
                screen->content()->ensureWidgetVisible(clicked);
                QCoreApplication::processEvents();
                if (auto* button = qobject_cast<QPushButton*>(clicked))
                    button->click();
                else
                    QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(20, clicked->height() / 2));
                QDialog* dialog = nullptr;
                ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownDialog()) != nullptr; }, 3000))
                    << tag.toStdString() << ": " << opener.clicked << " opened no dialog";
                ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog)) << opener.clicked;
                QCoreApplication::processEvents();
                const QString where = tag + QStringLiteral(" ") + QLatin1String(opener.picture);
                EXPECT_TRUE(dialog->grab().save(picture(brand, look, QLatin1String(opener.picture))));
                check(where, dialog, look, issues);
                EXPECT_LE(dialog->width(), screen->width()) << where.toStdString();
                EXPECT_LE(dialog->height(), screen->height()) << where.toStdString();
                dialog->reject();
                ASSERT_TRUE(QTest::qWaitFor([&] { return shownDialog() == nullptr; }, 3000)) << where.toStdString();
            }
            // The analysis cache cleared: its notice and the figures back at nothing.
            screen->selectSection(S::advanced);
            QCoreApplication::processEvents();
            QPushButton* clear = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                clear = screen->findChild<QPushButton*>(QStringLiteral("extraction_cache_clear"));
                return clear && clear->isEnabled();
            }, 3000)) << tag.toStdString();
            screen->content()->ensureWidgetVisible(clear, 0, 200);
            clear->click();
            ASSERT_TRUE(QTest::qWaitFor([&] {
                clear = screen->findChild<QPushButton*>(QStringLiteral("extraction_cache_clear"));
                return clear && !clear->isEnabled();
            }, 3000)) << tag.toStdString();
            // The section is built again with the new figures: its layout settles first.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            screen->content()->ensureWidgetVisible(clear, 0, 200);
            QCoreApplication::processEvents();
            EXPECT_TRUE(screen->grab().save(picture(brand, look, QStringLiteral("cache-cleared"))));
            check(tag + QStringLiteral(" cache cleared"), screen.get(), look, issues);
            AppSnackBar::dismiss(screen.get());
            // The about page.
            AboutScreen about(*container, brand);
            about.resize(1200, 800);
            about.show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(about.grab().save(picture(brand, look, QStringLiteral("about"))));
            check(tag + QStringLiteral(" about"), &about, look, issues);
        }
    }
    EXPECT_TRUE(issues.isEmpty()) << issues.join(QLatin1Char('\n')).toStdString();
}

// The first and last columns of a widget's paint that stands out from what lies behind it (the
// colour at its top middle, inside the given inset), within the middle third of its height and
// inside the inset, in its own coordinates.
std::optional<std::pair<int, int>> inkColumns(QWidget* widget, int inset = 0)
{
    const QImage image = widget->grab().toImage();
    const QColor behind = image.pixelColor(image.width() / 2, inset);
    std::optional<std::pair<int, int>> span;
    for (int x = inset; x < image.width() - inset; ++x)
        for (int y = image.height() / 3; y < image.height() * 2 / 3; ++y) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - behind.red()) + std::abs(c.green() - behind.green()) + std::abs(c.blue() - behind.blue()) > 60) {
                span = span ? std::pair(span->first, x) : std::pair(x, x);
                break;
            }
        }
    return span;
}

QPushButton* buttonReading(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->isVisibleTo(dialog) && button->text() == text)
            return button;
    return nullptr;
}

TEST_F(SettingsTourLooks, TheNetworkDialogsCarryTheirTitleAndOfferCancelBeforeTheirActionAlongTheReadingDirection)
{
    QWidget host;
    host.resize(1200, 800);
    host.show();
    for (const char* language : {"en", "ar"}) {
        Localization::instance().load(QString::fromLatin1(language));
        const bool rightToLeft = QLatin1String(language) == QLatin1String("ar");
        QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        const struct {
            const char* name;
            std::function<QDialog*()> open;
            const char* actionKey; // none: Cancel alone
        } dialogs[] = {
            {"proxy", [&] { return new ProxyDialog(std::nullopt, &host); }, "settingsNetworkAdvanced.save"},
            {"quiet-hours limit", [&] { return new QuietHoursBandwidthDialog(1024, &host); }, "common.save"},
            {"proxy rotation", [&] { return new ProxyListDialog({}, &host); }, "common.save"},
            {"country", [&] { return new GeoBypassCountryDialog(std::nullopt, &host); }, nullptr},
        };
        for (const auto& d : dialogs) {
            const std::string where = std::string(d.name) + " in " + language;
            std::unique_ptr<QDialog> dialog(d.open());
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << where;
            bool titled = false;
            for (QLabel* label : dialog->findChildren<QLabel*>())
                titled = titled || (label->isVisibleTo(dialog.get()) && label->text() == dialog->windowTitle());
            EXPECT_TRUE(titled) << where << ": no \"" << dialog->windowTitle().toStdString() << "\" in its body";
            QPushButton* cancel = buttonReading(dialog.get(), Localization::instance().tr(QStringLiteral("common.cancel")));
            ASSERT_TRUE(cancel) << where;
            if (!d.actionKey)
                continue;
            QPushButton* action = buttonReading(dialog.get(), Localization::instance().tr(QString::fromLatin1(d.actionKey)));
            ASSERT_TRUE(action) << where;
            const int cancelAt = cancel->mapTo(dialog.get(), cancel->rect().center()).x();
            const int actionAt = action->mapTo(dialog.get(), action->rect().center()).x();
            EXPECT_EQ(cancelAt > actionAt, rightToLeft) << where << ": Cancel at " << cancelAt << ", the action at " << actionAt;
        }
    }
}

TEST_F(SettingsTourLooks, TheCountryEntriesLieOnTheDialogsSurfaceWithTheirNoteUnderTheEntrysText)
{
    QWidget host;
    host.resize(1200, 800);
    host.show();
    for (const TourLook& look : {kTourLooks[0], kTourLooks[2]}) {
        switchTo(Brand::tarvo, look);
        const std::string where = look.name;
        GeoBypassCountryDialog dialog(std::nullopt, &host);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << where;
        QCoreApplication::processEvents();
        const QImage drawn = dialog.grab().toImage();
        // Below the last entry the list is empty: there it shows what lies under it.
        auto* scroll = dialog.findChild<QScrollArea*>();
        ASSERT_TRUE(scroll) << where;
        const QPoint empty = scroll->mapTo(&dialog, QPoint(scroll->width() / 2, scroll->height() - 8));
        const QColor surface = drawn.pixelColor(2, empty.y());
        const QColor list = drawn.pixelColor(empty);
        EXPECT_LE(std::abs(surface.red() - list.red()) + std::abs(surface.green() - list.green()) + std::abs(surface.blue() - list.blue()), 6)
            << where << ": the dialog " << surface.name().toStdString() << ", its list " << list.name().toStdString();
        QRadioButton* automatic = dialog.entry(std::nullopt);
        QLabel* note = nullptr;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->text() == Localization::instance().tr(QStringLiteral("settingsNetworkAdvanced.autoDetectDesc")))
                note = label;
        ASSERT_TRUE(automatic && note) << where;
        const auto ink = inkColumns(note);
        ASSERT_TRUE(ink) << where;
        const int noteStart = note->mapTo(&dialog, QPoint(look.language == std::string("ar") ? ink->second : ink->first, 0)).x();
        const int entryLeft = automatic->mapTo(&dialog, QPoint(0, 0)).x();
        const int entryRight = automatic->mapTo(&dialog, QPoint(automatic->width() - 1, 0)).x();
        // Past the entry's round indicator, which takes the first 16 or so.
        if (look.language == std::string("ar"))
            EXPECT_LE(noteStart, entryRight - 16) << where;
        else
            EXPECT_GE(noteStart, entryLeft + 16) << where;
    }
}

TEST_F(SettingsTourLooks, TheCacheFiguresStartUnderTheCardsTitleAndItsClearButtonCentresIconAndLabelInBothDirections)
{
    for (const TourLook& look : {kTourLooks[0], kTourLooks[2]}) {
        switchTo(Brand::tarvo, look);
        cache->count = 2;
        auto screen = makeScreen(Brand::tarvo);
        screen->selectSection(S::advanced);
        const std::string where = look.name;
        QPushButton* clear = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            clear = screen->findChild<QPushButton*>(QStringLiteral("extraction_cache_clear"));
            return clear && clear->isEnabled();
        }, 3000)) << where;
        screen->content()->ensureWidgetVisible(clear, 0, 200);
        QCoreApplication::processEvents();
        auto* body = screen->findChild<QWidget*>(QStringLiteral("extraction_cache_body"));
        ASSERT_TRUE(body) << where;
        int top = body->height();
        for (QWidget* part : body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (part->isVisibleTo(body))
                top = std::min(top, part->y());
        EXPECT_EQ(top, 0) << where << ": an empty band of " << top << " above the figures";
        // The border is left out: the icon and its label form one group, as far from either end.
        const auto ink = inkColumns(clear, 4);
        ASSERT_TRUE(ink) << where;
        const int before = ink->first;
        const int after = clear->width() - 1 - ink->second;
        EXPECT_LE(std::abs(before - after), 8) << where << ": " << before << " before the icon and label, " << after << " after";
    }
}

// Pelkin's about header: the product's name and version stand beside its tile, at the reading
// start, also when the lines run right to left and the name is written in Latin letters.
TEST_F(SettingsTourLooks, PelkinsNameAndVersionStandBesideItsTileInBothDirections)
{
    for (const TourLook& look : {kTourLooks[0], kTourLooks[2]}) {
        switchTo(Brand::pelkin, look);
        const bool rightToLeft = look.language == std::string("ar");
        AboutScreen about(*container, Brand::pelkin);
        about.resize(1200, 800);
        about.show();
        QCoreApplication::processEvents();
        auto* tile = about.findChild<QWidget*>(QStringLiteral("about_brand_tile"));
        ASSERT_TRUE(tile) << look.name;
        const int tileLeft = tile->mapTo(&about, QPoint(0, 0)).x();
        const int tileRight = tile->mapTo(&about, QPoint(tile->width() - 1, 0)).x();
        for (const char* part : {"about_name", "about_version"}) {
            auto* label = about.findChild<QLabel*>(QString::fromLatin1(part));
            ASSERT_TRUE(label) << look.name << " " << part;
            const auto ink = inkColumns(label);
            ASSERT_TRUE(ink) << look.name << " " << part;
            const int inkLeft = label->mapTo(&about, QPoint(ink->first, 0)).x();
            const int inkRight = label->mapTo(&about, QPoint(ink->second, 0)).x();
            // The header leaves 24 between the tile and the names.
            if (rightToLeft)
                EXPECT_GE(inkRight, tileLeft - 40) << part << " ends at " << inkRight << ", the tile starts at " << tileLeft;
            else
                EXPECT_LE(inkLeft, tileRight + 40) << part << " starts at " << inkLeft << ", the tile ends at " << tileRight;
        }
    }
}

// Every row that opens more ends in the same muted chevron, 20 across, the same distance from the
// row's end, whichever section it lies in and whichever way the lines run.
TEST_F(SettingsTourLooks, EveryRowThatOpensMoreEndsInTheSameChevronAtTheSamePlace)
{
    const struct {
        S section;
        const char* row;
    } rows[] = {{S::advanced, "proxy_setting"}, {S::advanced, "settings_export"}, {S::files, "sorting_rules_setting"},
                {S::browser, "sign_ins_setting"}};
    for (const TourLook& look : {kTourLooks[0], kTourLooks[2]}) {
        // Each row shown once in English first: the switch then builds the screen again.
        switchTo(Brand::tarvo, kTourLooks[0]);
        {
            auto before = makeScreen(Brand::tarvo);
            for (const auto& r : rows)
                before->selectSection(r.section);
            QCoreApplication::processEvents();
        }
        switchTo(Brand::tarvo, look);
        const bool rightToLeft = look.language == std::string("ar");
        auto screen = makeScreen(Brand::tarvo);
        std::optional<int> inset;
        for (const auto& r : rows) {
            screen->selectSection(r.section);
            QCoreApplication::processEvents();
            const std::string where = std::string(look.name) + " " + r.row;
            auto* row = screen->findChild<QWidget*>(QString::fromLatin1(r.row));
            ASSERT_TRUE(row) << where;
            auto* arrow = row->findChild<QLabel*>(QStringLiteral("settings_row_chevron"));
            ASSERT_TRUE(arrow) << where << ": no chevron of the rows";
            EXPECT_EQ(arrow->size(), QSize(20, 20)) << where;
            // On to where the line ends, as drawn on the screen.
            const QImage drawn = arrow->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            QImage ink(drawn.size(), QImage::Format_ARGB32);
            const QColor paper = drawn.pixelColor(0, 0);
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor c = drawn.pixelColor(x, y);
                    const bool inked = std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) + std::abs(c.blue() - paper.blue()) > 60;
                    ink.setPixel(x, y, inked ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0));
                }
            EXPECT_EQ(iconChevronPointing(ink), rightToLeft ? Qt::LeftArrow : Qt::RightArrow) << where;
            const QRect at(arrow->mapTo(row, QPoint(0, 0)), arrow->size());
            const int fromEnd = rightToLeft ? at.left() : row->width() - 1 - at.right();
            if (!inset)
                inset = fromEnd;
            EXPECT_EQ(fromEnd, *inset) << where;
        }
    }
}

// The explanation under a dialog's field reads as a field's helper: small and in the muted text
// colour from the moment the dialog opens, as it does again once an error has gone.
TEST_F(SettingsTourLooks, TheHelperUnderADialogsFieldIsMutedFromTheStart)
{
    QWidget host;
    host.resize(1200, 800);
    host.show();
    for (const TourLook& look : {kTourLooks[0], kTourLooks[1]}) {
        switchTo(Brand::tarvo, look);
        const AppThemeData theme = AppTheme::installed();
        const struct {
            const char* name;
            std::function<QDialog*()> open;
            const char* helperKey;
        } dialogs[] = {
            {"proxy", [&] { return new ProxyDialog(std::nullopt, &host); }, "settingsNetworkAdvanced.proxyHelper"},
            {"quiet-hours limit", [&] { return new QuietHoursBandwidthDialog(1024, &host); }, "settingsNetwork.limitHelper"},
        };
        for (const auto& d : dialogs) {
            const std::string where = std::string(d.name) + " " + look.name;
            std::unique_ptr<QDialog> dialog(d.open());
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << where;
            QLabel* helper = nullptr;
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->text() == Localization::instance().tr(QString::fromLatin1(d.helperKey)))
                    helper = label;
            ASSERT_TRUE(helper) << where;
            const QImage drawn = helper->grab().toImage();
            EXPECT_LE(nearestInk(drawn, drawn.rect(), QColor::fromRgb(theme.scheme.onSurfaceVariant)), 24) << where;
            EXPECT_GT(nearestInk(drawn, drawn.rect(), QColor::fromRgb(theme.scheme.onSurface)), 24) << where << ": drawn as the main text";
            EXPECT_LT(QFontInfo(helper->font()).pixelSize(), QFontInfo(dialog->font()).pixelSize()) << where;
        }
    }
}

} // namespace

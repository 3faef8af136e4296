// The home screen of every brand after a live switch to Arabic, with downloads in its list, in the
// light and the dark theme: what the header and the list's bars say is Arabic (names the user
// gave, platforms and formats aside), and the bars show whole. The pictures go under the build
// folder (screenshots/arabic_home) for a person to look at.
#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/providers/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"
#include "core/theme/desktop_appearance.h"
#include "features/downloads/presentation/providers/download_list_providers.h"
#include "features/home/presentation/home/download_manager_controls.h"
#include "shell/app_scaffold.h"
#include "shell/home_destination.h"
#include "shell/left_nav_rail.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;

// Brand, language, theme and appearance are process-wide, so every value the test changes needs a
// matching reset in TearDown, or the next test in the same process inherits it.
class ArabicHome : public test::TempEnvTest {
protected:
    void SetUp() override
    {
        // Pinned to light and normal contrast, so that the desktop the test happens to run on
        // cannot change what the first picture of each brand shows.
        DesktopAppearance::instance().setDarkOverride(false);
        DesktopAppearance::instance().setHighContrastOverride(false);
        Localization::instance().load(QStringLiteral("en"));
    }
    void TearDown() override
    {
        // This also runs when an ASSERT leaves the test in the middle of a brand, which is why it
        // repeats the language and theme resets found at the end of the loop.
        BrandConfig::setCurrentOverride(std::nullopt);
        setThemeBrandOverride(std::nullopt);
        Localization::instance().load(QStringLiteral("en"));
        PreferencesStore::instance()->remove(QStringLiteral("locale"));
        PreferencesStore::instance()->remove(QStringLiteral("settings_theme_mode"));
        DesktopAppearance::instance().setDarkOverride(std::nullopt);
        DesktopAppearance::instance().setHighContrastOverride(std::nullopt);
        AppTheme::resetInstalled();
        qApp->setStyleSheet(QString());
    }
    static QString folder()
    {
        const QString path = test::buildDir() + QStringLiteral("/screenshots/arabic_home");
        QDir().mkpath(path);
        return path;
    }
};

// Words of English letters a widget shows, leaving out what is no word of a language: the names
// of platforms, formats and qualities, and what the test itself named.
QStringList ahEnglishWords(const QString& text)
{
    // Only runs of three or more Latin letters count, so "1080p MP4" yields nothing, while "Save
    // to Downloads" yields "Save" and "Downloads", of which the list below drops the second.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    static const QStringList kept{QStringLiteral("YouTube"), QStringLiteral("TikTok"), QStringLiteral("Windows"),
                                  QStringLiteral("MP4"), QStringLiteral("MP3"), QStringLiteral("clip"), QStringLiteral("media"),
                                  QStringLiteral("test"), QStringLiteral("Tarvo"), QStringLiteral("Pelkin"), QStringLiteral("Corvanta"),
                                  QStringLiteral("Norpeqx"), QStringLiteral("NORPEQX"), QStringLiteral("Downloads")};
    QStringList words;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        // Whole words are compared, whatever their case: "DOWNLOADS" is excused by "Downloads",
        // but "clips" is not excused by "clip".
        if (!kept.contains(w, Qt::CaseInsensitive))
            words << w;
    }
    return words;
}

TEST_F(ArabicHome, AfterALiveSwitchToArabicTheHeaderAndTheListsBarsSpeakArabic)
{
    for (const Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        SCOPED_TRACE(brandName(brand).toStdString());
        // The configuration, the theme and the shell's own argument each get the brand; they have
        // to agree, and the overrides must stand before the shell is built.
        BrandConfig::setCurrentOverride(brand);
        setThemeBrandOverride(brand);
        PreferencesStore::instance()->remove(QStringLiteral("settings_theme_mode"));
        PreferencesStore::instance()->remove(QStringLiteral("locale"));
        // Declared before the window, so it is destroyed after it: the shell is built on this
        // container and must go first.
        ProviderContainer container;
        QMainWindow window;
        window.resize(1200, 800);
        auto* shell = new AppScaffold(container, brand);
        window.setCentralWidget(shell);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The rows are created after the window is up and through the shell's own container, so
        // the list has to pick them up live. They start as completed, since there is no clip to
        // fetch.
        for (const char* name : {"clip-one", "clip-two", "clip-three"}) {
            CreateDownloadRequest request;
            request.url = QStringLiteral("https://media.test/") + QString::fromLatin1(name);
            request.filename = QString::fromLatin1(name) + QStringLiteral(".mp4");
            request.savePath = env.path(QStringLiteral("save"));
            request.initialStatus = DownloadStatus::completed;
            ASSERT_TRUE(test::awaitTask(container.read(downloadRepositoryProvider).createDownload(std::move(request))).isSuccess());
        }
        // Searches for the tabs anew on each poll, because a language or theme switch rebuilds the
        // chrome and a kept tab pointer could dangle. The count must be exactly 3, so each brand
        // has to start with an empty list.
        const auto listed = [&] {
            for (DownloadManagerTabButton* tab : shell->home()->findChildren<DownloadManagerTabButton*>())
                if (tab->isVisible() && tab->count() == 3 && tab->selected())
                    return true;
            return false;
        };
        ASSERT_TRUE(QTest::qWaitFor(listed, 10000));

        // wait() only sees signals that arrive while it runs, so the rebuild must come from the
        // event loop after setLanguage() has returned; one emitted inside that call would end in a
        // timeout.
        QSignalSpy rebuilt(shell, &AppScaffold::chromeRebuilt);
        ASSERT_TRUE(Localization::instance().setLanguage(QStringLiteral("ar"), PreferencesStore::instance().get()));
        ASSERT_TRUE(rebuilt.wait(10000));
        ASSERT_TRUE(QTest::qWaitFor(listed, 10000));
        // Light has to come first: dark is reached from it by one click on the rail's toggle, and
        // light clicks nothing. With the order swapped, the second picture would be named light
        // and still show the dark theme.
        for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
            if (mode == QLatin1String("dark")) {
                QSignalSpy restyled(shell, &AppScaffold::chromeRebuilt);
                shell->rail()->findChild<QPushButton*>(QStringLiteral("rail_theme_toggle"))->click();
                ASSERT_TRUE(restyled.wait(10000));
                ASSERT_TRUE(QTest::qWaitFor(listed, 10000));
            }
            QTest::qWait(100);
            const QString file = folder() + QStringLiteral("/%1-%2.png").arg(brandName(brand), mode);
            ASSERT_TRUE(window.grab().save(file));
            QWidget* home = shell->home();
            for (QWidget* widget : home->findChildren<QWidget*>()) {
                if (!widget->isVisibleTo(home))
                    continue;
                // Stays empty for widgets that are neither label nor button, and these pass; text
                // painted by a delegate or typed into a field is not read here.
                QString shown;
                if (auto* label = qobject_cast<QLabel*>(widget))
                    shown = label->text();
                else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                    shown = button->text();
                // An EXPECT, so that one run reports every widget with English left in it, along
                // with the picture to look at.
                EXPECT_TRUE(ahEnglishWords(shown).isEmpty())
                    << mode.toStdString() << ": " << widget->metaObject()->className() << " "
                    << widget->objectName().toStdString() << " \"" << shown.toStdString() << "\" in " << file.toStdString();
            }
        }
        // The next brand's shell must be built in English, or its switch to Arabic would not be a
        // live one.
        Localization::instance().load(QStringLiteral("en"));
        AppTheme::resetInstalled();
    }
}

} // namespace

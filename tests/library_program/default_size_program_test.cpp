// The real Pelkin program at its default window of 1200x800: the library's toolbar and list, its
// search opened from the compact toolbar with nothing on the screen reading raw, in light, after a
// live switch to dark and after one to Arabic, and the studio's sidebar in Arabic,
// read through the accessibility bus as a screen reader reads them (controls found by their
// names, and where each lies against its neighbours and the window) and photographed under build/test/screenshots/
// library_program (pelkin-default-size-*).
#include "core/l10n/localization.h"
#include "features/converter/domain/entities/studio_tool.h"
#include "shell/left_nav_rail.h"

#include "library_program/pelkin_program_test.h"
#include "support/program_session_steps.h"
#include "support/raw_texts_check.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo::test;

struct Texts {
    QString folders, settings, converter, darkTheme, lightTheme, newFolder, sort, open, modified, socialSize, search, closeSearch;
};

Texts textsIn(const QString& language)
{
    tarvo::Localization& l10n = tarvo::Localization::instance();
    EXPECT_TRUE(l10n.load(language));
    Texts t;
    t.folders = l10n.tr(QStringLiteral("navigation.folders"));
    t.settings = l10n.tr(QStringLiteral("navigation.settings"));
    t.converter = l10n.tr(QStringLiteral("navigation.converter"));
    t.darkTheme = l10n.tr(QStringLiteral("settings.themeDark"));
    t.lightTheme = l10n.tr(QStringLiteral("settings.themeLight"));
    t.newFolder = l10n.tr(QStringLiteral("library.newFolder"));
    t.sort = l10n.tr(QStringLiteral("library.sortLibrary"));
    // The inspector's primary button of a video file.
    t.open = l10n.tr(QStringLiteral("library.play"));
    t.modified = l10n.tr(QStringLiteral("library.modified"));
    t.socialSize = l10n.tr(QStringLiteral("converter.") + tarvo::studioTool(tarvo::StudioToolId::resize).nameKey());
    t.search = l10n.tr(QStringLiteral("library.searchLibrary"));
    t.closeSearch = l10n.tr(QStringLiteral("library.closeSearch"));
    return t;
}

class DefaultSizeProgram : public PelkinProgramTest {
protected:
    // Where the widget of that name lies on the screen; empty when it is not found.
    QRect extents(const QString& name, const QString& role = QString())
    {
        const QStringList command = role.isEmpty() ? QStringList{QStringLiteral("extents"), name}
                                                   : QStringList{QStringLiteral("as"), role, QStringLiteral("extents"), name};
        const DriverRun run = runAtspiDriver(command, programEnvironment());
        const QStringList parts = run.output.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (run.exitCode != 0 || parts.size() != 4)
            return {};
        return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    }
    // The largest window shown: the main one, not the banner along its foot.
    QRect mainWindow()
    {
        const DriverRun run = runAtspiDriver({QStringLiteral("windows")}, programEnvironment());
        QRect largest;
        for (const QString& line : run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList box = line.split(QLatin1Char('|')).value(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (box.size() != 4)
                continue;
            const QRect window(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt());
            if (window.width() * window.height() > largest.width() * largest.height())
                largest = window;
        }
        return largest;
    }
    void shoot(const QString& step) { screenshot(QStringLiteral("pelkin-default-size-") + step); }

    // The library as a user finds it at this size: the new-folder command lies whole inside the
    // window, after the sort menu in the reading direction; a click on a file opens its details
    // beside the list, so that neither the file's name nor the dates lie under the panel.
    void checkLibrary(const Texts& t, bool rtl, const QString& step)
    {
        SCOPED_TRACE(step.toStdString());
        ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("top"), QStringLiteral("30")}), 0);
        const QRect window = mainWindow();
        ASSERT_EQ(window.size(), QSize(1200, 800));
        const QRect sort = extents(t.sort);
        // The toolbar's new-folder command, on the sort menu's row: the folder pane has one too.
        QRect newFolder;
        const DriverRun buttons = runAtspiDriver(
            {QStringLiteral("as"), QStringLiteral("push button"), QStringLiteral("all-extents"), t.newFolder}, programEnvironment());
        for (const QString& line : buttons.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const QRect box = parts.size() == 4 ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt())
                                                : QRect();
            if (!sort.isEmpty() && box.top() <= sort.center().y() && sort.center().y() <= box.bottom())
                newFolder = box;
        }
        ASSERT_FALSE(newFolder.isEmpty());
        ASSERT_FALSE(sort.isEmpty());
        EXPECT_TRUE(window.contains(newFolder));
        if (rtl)
            EXPECT_LE(newFolder.right(), sort.left()) << "new folder at " << newFolder.x() << ", sort at " << sort.x();
        else
            EXPECT_GE(newFolder.left(), sort.right()) << "new folder at " << newFolder.x() << ", sort at " << sort.x();
        shoot(step + QStringLiteral("-list"));

        ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("top")}), 0);
        ASSERT_EQ(drive({QStringLiteral("wait"), t.open, QStringLiteral("20")}), 0);
        // The panel has slid in once its first button stands still.
        QRect open;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QRect now = extents(t.open, QStringLiteral("push button"));
            const bool still = !now.isEmpty() && now == open;
            open = now;
            return still;
        }, 20000));
        const QRect name = extents(QStringLiteral("top"), QStringLiteral("table cell"));
        const QRect modified = extents(t.modified);
        ASSERT_FALSE(name.isEmpty());
        ASSERT_FALSE(modified.isEmpty());
        for (const QRect& column : {name, modified}) {
            if (rtl)
                EXPECT_GT(column.left(), open.right()) << "column at " << column.x() << ", panel's button at " << open.x();
            else
                EXPECT_LT(column.right(), open.left()) << "column ends at " << column.right() << ", panel's button at " << open.x();
        }
        shoot(step + QStringLiteral("-details"));
        runSessionTool(programEnvironment(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return extents(t.open, QStringLiteral("push button")).isEmpty(); }, 20000));
        searchInANarrowWindow(t, step);
    }
    // The window made as narrow as a half screen, where the toolbar keeps the search behind a
    // button: the search opens from it with Close search at the field's end, nothing on the screen
    // reads raw, and Close search puts the button back; then the window is as it was.
    void searchInANarrowWindow(const Texts& t, const QString& step)
    {
        ASSERT_TRUE(resizeMainWindow(QSize(1200, 800), QSize(960, 800)));
        ASSERT_EQ(drive({QStringLiteral("as"), QStringLiteral("push button"), QStringLiteral("wait"), t.search, QStringLiteral("20")}), 0)
            << runAtspiDriver({QStringLiteral("texts")}, programEnvironment()).output.toStdString();
        ASSERT_EQ(drive({QStringLiteral("as"), QStringLiteral("push button"), QStringLiteral("click"), t.search}), 0);
        ASSERT_EQ(drive({QStringLiteral("wait"), t.closeSearch, QStringLiteral("20")}), 0)
            << runAtspiDriver({QStringLiteral("texts")}, programEnvironment()).output.toStdString();
        QTest::qWait(300);
        shoot(step + QStringLiteral("-search"));
        const QStringList raw = rawTextsShown(programEnvironment());
        EXPECT_TRUE(raw.isEmpty()) << raw.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(drive({QStringLiteral("click"), t.closeSearch}), 0);
        EXPECT_EQ(drive({QStringLiteral("as"), QStringLiteral("push button"), QStringLiteral("wait"), t.search, QStringLiteral("20")}), 0);
        ASSERT_TRUE(resizeMainWindow(QSize(960, 800), QSize(1200, 800)));
    }
    // There is no window manager: the window of that size is found among the shown ones and
    // resized through the X server, and the program has followed once the reader sees the size.
    bool resizeMainWindow(QSize from, QSize to)
    {
        const QString ids = runSessionTool(programEnvironment(), QStringLiteral("xdotool"),
                                           {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")});
        const QString wanted = QStringLiteral("Geometry: %1x%2").arg(from.width()).arg(from.height());
        for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString geometry = runSessionTool(programEnvironment(), QStringLiteral("xdotool"),
                                                    {QStringLiteral("getwindowgeometry"), id.trimmed()});
            if (!geometry.contains(wanted))
                continue;
            runSessionTool(programEnvironment(), QStringLiteral("xdotool"),
                           {QStringLiteral("windowsize"), id.trimmed(), QString::number(to.width()), QString::number(to.height())});
            return QTest::qWaitFor([&] { return mainWindow().size() == to; }, 20000);
        }
        return false;
    }
};

TEST_F(DefaultSizeProgram, TheLibraryAndTheStudioKeepTheirTextsWholeInLightDarkAndArabic)
{
    if (runCurrentTestInside(session()))
        return;
    const Texts arabic = textsIn(QStringLiteral("ar"));
    const Texts english = textsIn(QStringLiteral("en"));
    const qsizetype arabicIndex = tarvo::railLanguageCodes().indexOf(QStringLiteral("ar"));
    ASSERT_GE(arabicIndex, 0);

    const QString clip = TestMedia::mp4(1);
    copyInto(clip, root() + QStringLiteral("/Holiday/first.mp4"));
    copyInto(clip, root() + QStringLiteral("/top.mp4"));
    confirmRootAfterAFirstRun();

    QProcess pelkin;
    startProgram(pelkin);
    ASSERT_EQ(drive({QStringLiteral("wait"), english.folders, QStringLiteral("60")}), 0) << pelkin.readAll().toStdString();
    ASSERT_EQ(drive({QStringLiteral("click"), english.folders}), 0);
    const bool startsDark = drive({QStringLiteral("wait"), english.lightTheme, QStringLiteral("1")}) == 0;
    checkLibrary(english, false, startsDark ? QStringLiteral("1-dark") : QStringLiteral("1-light"));

    // The other theme, switched live in the settings.
    ASSERT_EQ(drive({QStringLiteral("click"), english.settings}), 0);
    const QString other = drive({QStringLiteral("wait"), english.darkTheme, QStringLiteral("20")}) == 0 ? english.darkTheme
                                                                                                        : english.lightTheme;
    ASSERT_EQ(drive({QStringLiteral("click"), other}), 0);
    const QString shade = other == english.darkTheme ? QStringLiteral("dark") : QStringLiteral("light");
    ASSERT_EQ(drive({QStringLiteral("wait"), english.folders, QStringLiteral("20")}), 0);
    ASSERT_EQ(drive({QStringLiteral("click"), english.folders}), 0);
    checkLibrary(english, false, QStringLiteral("2-") + shade);

    // Arabic, switched live from the rail.
    ASSERT_TRUE(chooseRailLanguage(programEnvironment(), pelkin.processId(), QStringLiteral("English"), arabicIndex));
    ASSERT_EQ(drive({QStringLiteral("wait"), arabic.newFolder, QStringLiteral("30")}), 0)
        << runAtspiDriver({QStringLiteral("texts")}, programEnvironment()).output.toStdString();
    checkLibrary(arabic, true, QStringLiteral("3-arabic-") + shade);

    // The studio's sidebar names every tool whole, inside the window.
    ASSERT_EQ(drive({QStringLiteral("click"), arabic.converter}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), arabic.socialSize, QStringLiteral("30")}), 0);
    const QRect socialSize = extents(arabic.socialSize);
    EXPECT_TRUE(mainWindow().contains(socialSize)) << socialSize.x() << " " << socialSize.y() << " " << socialSize.width()
                                                   << " in " << mainWindow().x() << " " << mainWindow().width()
                                                   << runAtspiDriver({QStringLiteral("windows")}, programEnvironment()).output.toStdString();
    shoot(QStringLiteral("4-arabic-studio-") + shade);

    pelkin.kill();
    pelkin.waitForFinished();
}

} // namespace

// The real program's screens and dialogs as a screen reader and a user see them, in one start: a
// page of three clips on 127.0.0.1 pasted on home opens the source dialog, its three picks become
// an execution whose dialog opens from home's list, and the support screen's New ticket opens its
// dialog; each dialog lies inside the main window. Then the theme is switched to dark and the
// language to Arabic, and every screen of the rail is walked again. On every screen and dialog no
// push button, text field or list row goes without a name, no name holds an internal id or an
// address, and no text, name or tooltip shows raw (a key, an id, a placeholder, a six-decimal
// number, an exception's class). Screenshots of each step land under screenshots/screens_program.
#include "source_program_fixture.h"

#include "core/l10n/localization.h"
#include "shell/left_nav_rail.h"
#include "support/fake_backend.h"
#include "support/raw_texts_check.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

struct ShownWindow {
    QString role;
    QString name;
    QRect extents;
};

class ScreensProgram : public SourceProgram {
protected:
    QProcessEnvironment withBackend() const
    {
        QProcessEnvironment e = environment();
        e.insert(QStringLiteral("TARVO_BACKEND_URL"), backend.baseUrl().toString());
        // The support screen's help pages open the web engine, which refuses to start as root in
        // its sandbox and ends the program.
        e.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        return e;
    }
    int driveHere(const QStringList& arguments) { return runAtspiDriver(arguments, withBackend()).exitCode; }
    QString texts() { return runAtspiDriver({QStringLiteral("texts")}, withBackend()).output; }
    void shot(const QString& step)
    {
        runSessionTool(withBackend(), QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        grabSessionScreen(withBackend(), QStringLiteral("screens_program"), step);
    }
    void key(const QString& keys) { runSessionTool(withBackend(), QStringLiteral("xdotool"), {QStringLiteral("key"), keys}); }

    QList<ShownWindow> windows()
    {
        QList<ShownWindow> out;
        for (const QString& line : runAtspiDriver({QStringLiteral("windows")}, withBackend()).output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(QLatin1Char('|'));
            if (parts.size() < 3)
                continue;
            const QStringList n = parts.last().split(QLatin1Char(' '));
            if (n.size() != 4)
                continue;
            out.append({parts.first(), parts.mid(1, parts.size() - 2).join(QLatin1Char('|')),
                        QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt())});
        }
        return out;
    }
    // The main window: the largest frame shown.
    std::optional<ShownWindow> mainWindow()
    {
        std::optional<ShownWindow> best;
        for (const ShownWindow& w : windows())
            if (w.role == QLatin1String("frame") && (!best || w.extents.width() * w.extents.height() > best->extents.width() * best->extents.height()))
                best = w;
        return best;
    }
    // Waits for a dialog over the main window and checks it lies inside that window's area.
    void expectDialogInsideTheWindow(const QString& what)
    {
        std::optional<ShownWindow> dialog;
        const bool shown = QTest::qWaitFor([&] {
            for (const ShownWindow& w : windows())
                if (w.role == QLatin1String("dialog"))
                    dialog = w;
            return dialog.has_value();
        }, 30000);
        ASSERT_TRUE(shown) << what.toStdString() << ": no dialog shows";
        const std::optional<ShownWindow> main = mainWindow();
        ASSERT_TRUE(main) << what.toStdString();
        EXPECT_TRUE(main->extents.contains(dialog->extents))
            << what.toStdString() << ": the dialog at " << dialog->extents.x() << "," << dialog->extents.y() << " "
            << dialog->extents.width() << "x" << dialog->extents.height() << " over the window at " << main->extents.x()
            << "," << main->extents.y() << " " << main->extents.width() << "x" << main->extents.height();
    }
    // What a reader finds unnamed or named by an internal id, and any text shown raw, in every
    // window shown now.
    void audit(const QString& where)
    {
        const QString found = runAtspiDriver({QStringLiteral("audit")}, withBackend()).output.trimmed();
        if (!found.isEmpty())
            issues << where + QStringLiteral(":\n") + found;
        const QStringList raw = rawTextsShown(withBackend());
        if (!raw.isEmpty())
            issues << where + QStringLiteral(", shown raw:\n") + raw.join(QLatin1Char('\n'));
    }
    // Clicks a rail entry and waits until what the window shows has changed.
    bool openFromRail(const QString& entry)
    {
        const QString before = texts();
        // The rail's entry (a selectable button to a screen reader), not a page's title or button of the
        // same name.
        if (driveHere({QStringLiteral("as"), QStringLiteral("push button+selectable"), QStringLiteral("click"), entry}) != 0)
            return false;
        return QTest::qWaitFor([&] { return texts() != before; }, 20000);
    }
    void servePage()
    {
        ASSERT_TRUE(media.start());
        media.routeFile(QStringLiteral("/media/one.mp4"), TestMedia::mp4(2), "video/mp4");
        media.routeFile(QStringLiteral("/media/two.mp4"), TestMedia::mp4(2, QSize(640, 480)), "video/mp4");
        media.routeFile(QStringLiteral("/media/three.mp4"), TestMedia::mp4(2), "video/mp4");
        media.routeBytes(QStringLiteral("/three"),
                         "<html><head><title>Three clips</title></head><body><video src=\"/media/one.mp4\"></video>"
                         "<video src=\"/media/two.mp4\"></video><video src=\"/media/three.mp4\"></video></body></html>",
                         "text/html");
    }

    FakeBackend backend;
    TestHttpServer media;
    QStringList issues;
};

TEST_F(ScreensProgram, EveryScreenAndDialogIsNamedForReadersAndEachDialogOpensInsideTheWindowInBothLooksAndLanguages)
{
    if (runCurrentTestInside(session()))
        return;
    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString dark = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString light = l10n.tr(QStringLiteral("settings.themeLight"));
    const QString history = l10n.tr(QStringLiteral("downloads.title"));
    ASSERT_TRUE(l10n.load(QStringLiteral("ar")));
    QStringList arabicRail;
    for (const RailItemSpec& item : railItems(Brand::tarvo))
        arabicRail << l10n.tr(item.labelKey);
    const QString arabicNewTicket = l10n.tr(QStringLiteral("support.newTicket"));
    const QString arabicHelpCentre = l10n.tr(QStringLiteral("support.helpCentreTitle"));
    const QString arabicSupport = l10n.tr(QStringLiteral("navigation.support"));
    const QString arabicHome = l10n.tr(QStringLiteral("navigation.home"));
    const QString arabicField = l10n.tr(QStringLiteral("home.urlLabel"));
    const QString arabicDialog = l10n.tr(QStringLiteral("source_analysis.downloadSearchResults"));
    const QString arabicFiles = l10n.tr(QStringLiteral("settingsSection.filesStorage"));
    const QString arabicSorting = l10n.tr(QStringLiteral("sortingRules.title"));
    const QString arabicNoRules = l10n.tr(QStringLiteral("sortingRules.emptyTitle"));
    // The settings' sections the sidebar opens; the browser's shares its name with the rail's entry.
    QStringList arabicSections;
    for (const char* key : {"settingsSection.downloads", "settingsPlayer.cardTitle", "settings.sectionAdvanced", "settingsSection.general"})
        arabicSections << l10n.tr(QString::fromLatin1(key));
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const qsizetype arabic = railLanguageCodes().indexOf(QStringLiteral("ar"));
    ASSERT_GE(arabic, 0);

    servePage();
    prepareHome();
    QProcess tarvo;
    tarvo.setProcessEnvironment(withBackend());
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    tarvo.start(program(), {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    ASSERT_EQ(driveHere({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0) << tarvo.readAll().toStdString();
    shot(QStringLiteral("1-home"));
    audit(QStringLiteral("home"));

    // The source dialog, its picks submitted.
    ASSERT_TRUE(typeIntoField(withBackend(), QStringLiteral("Address"), media.url(QStringLiteral("/three")).toString(), 10))
        << texts().toStdString();
    key(QStringLiteral("Return"));
    const int opened = driveHere({QStringLiteral("wait"), QStringLiteral("Download search results"), QStringLiteral("90")});
    shot(QStringLiteral("2-source-dialog"));
    if (opened != 0)
        stop(tarvo);
    ASSERT_EQ(opened, 0) << texts().toStdString() << programLog().toStdString();
    expectDialogInsideTheWindow(QStringLiteral("source dialog"));
    audit(QStringLiteral("source dialog"));
    ASSERT_EQ(driveHere({QStringLiteral("click"), QStringLiteral("Select this page")}), 0);
    ASSERT_EQ(driveHere({QStringLiteral("wait"), QStringLiteral("Download selected (3)"), QStringLiteral("20")}), 0);
    ASSERT_EQ(driveHere({QStringLiteral("click"), QStringLiteral("Download selected (3)")}), 0);
    const bool completed = QTest::qWaitFor([&] { return completedCount() == QStringLiteral("3"); }, 150000);
    if (!completed)
        stop(tarvo);
    ASSERT_TRUE(completed) << downloadStates().toStdString();

    // The execution's dialog, from its row on home.
    QString row;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const QString& r : runAtspiDriver({QStringLiteral("rows"), history}, withBackend()).output.split(QLatin1Char('\n')))
            if (r.contains(QStringLiteral("Three clips")))
                row = r;
        return !row.isEmpty();
    }, 30000)) << texts().toStdString();
    ASSERT_EQ(driveHere({QStringLiteral("click"), row}), 0);
    expectDialogInsideTheWindow(QStringLiteral("execution dialog"));
    shot(QStringLiteral("3-execution-dialog"));
    audit(QStringLiteral("execution dialog"));
    // Its rows go by the titles the source dialog offered.
    const QString executionRows = runAtspiDriver({QStringLiteral("rows"), QStringLiteral("Three clips")}, withBackend()).output;
    for (const char* offered : {"Three clips (1)", "Three clips (2)", "Three clips (3)"})
        EXPECT_TRUE(executionRows.contains(QLatin1String(offered)))
            << offered << " in\n" << executionRows.toStdString() << "\n"
            << value(QStringLiteral("SELECT group_concat(ifnull(title, '-'), ' | ') FROM playlist_execution_items")).toStdString();
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QList<ShownWindow> shown = windows();
        return std::none_of(shown.begin(), shown.end(), [](const ShownWindow& w) { return w.role == QLatin1String("dialog"); });
    }, 20000));

    // Dark, then Arabic, in the same start.
    ASSERT_EQ(driveHere({QStringLiteral("click"), dark}), 0);
    ASSERT_EQ(driveHere({QStringLiteral("wait"), light, QStringLiteral("30")}), 0) << texts().toStdString();
    ASSERT_TRUE(chooseRailLanguage(withBackend(), tarvo.processId(), QStringLiteral("English"), arabic));
    ASSERT_EQ(driveHere({QStringLiteral("wait"), arabicHome, QStringLiteral("30")}), 0) << texts().toStdString();
    shot(QStringLiteral("4-home-dark-arabic"));
    audit(QStringLiteral("home, dark, Arabic"));
    int step = 5;
    for (const QString& entry : std::as_const(arabicRail)) {
        if (entry == arabicHome)
            continue;
        if (!openFromRail(entry)) {
            ADD_FAILURE() << "the rail's " << entry.toStdString() << " did not open";
            continue;
        }
        shot(QString::number(step++) + QStringLiteral("-screen-dark-arabic"));
        audit(entry);
        if (entry != arabicSupport)
            continue;
        // The support screen's New ticket, at the foot of its page: the wheel brings it into view.
        ASSERT_EQ(driveHere({QStringLiteral("hover"), arabicHelpCentre}), 0) << texts().toStdString();
        for (int turn = 0; turn < 40; ++turn)
            runSessionTool(withBackend(), QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("5")});
        shot(QString::number(step++) + QStringLiteral("-support-foot-dark-arabic"));
        audit(entry);
        ASSERT_EQ(driveHere({QStringLiteral("click"), arabicNewTicket}), 0) << texts().toStdString();
        expectDialogInsideTheWindow(QStringLiteral("new ticket dialog"));
        shot(QString::number(step++) + QStringLiteral("-new-ticket-dark-arabic"));
        audit(QStringLiteral("new ticket dialog"));
        key(QStringLiteral("Escape"));
    }

    // The rail ended on the settings: each section as its sidebar entry opens it.
    for (const QString& section : std::as_const(arabicSections)) {
        const QString before = texts();
        if (driveHere({QStringLiteral("as"), QStringLiteral("push button+selectable"), QStringLiteral("click"), section}) != 0 ||
            !QTest::qWaitFor([&] { return texts() != before; }, 20000)) {
            ADD_FAILURE() << "the settings section " << section.toStdString() << " did not open";
            continue;
        }
        shot(QString::number(step++) + QStringLiteral("-settings-section-dark-arabic"));
        audit(QStringLiteral("settings, ") + section);
    }

    // Their files section leads to the sorting rules.
    ASSERT_EQ(driveHere({QStringLiteral("click"), arabicFiles}), 0) << texts().toStdString();
    ASSERT_EQ(driveHere({QStringLiteral("wait"), arabicSorting, QStringLiteral("20")}), 0) << texts().toStdString();
    ASSERT_EQ(driveHere({QStringLiteral("click"), arabicSorting}), 0) << texts().toStdString();
    ASSERT_EQ(driveHere({QStringLiteral("wait"), arabicNoRules, QStringLiteral("20")}), 0) << texts().toStdString();
    shot(QString::number(step++) + QStringLiteral("-sorting-rules-dark-arabic"));
    audit(QStringLiteral("sorting rules"));

    // The source dialog again, dark in Arabic.
    ASSERT_TRUE(openFromRail(arabicHome));
    ASSERT_TRUE(typeIntoField(withBackend(), arabicField, media.url(QStringLiteral("/three")).toString(), 10)) << texts().toStdString();
    key(QStringLiteral("Return"));
    ASSERT_EQ(driveHere({QStringLiteral("wait"), arabicDialog, QStringLiteral("90")}), 0) << texts().toStdString();
    expectDialogInsideTheWindow(QStringLiteral("source dialog, dark, Arabic"));
    shot(QString::number(step++) + QStringLiteral("-source-dialog-dark-arabic"));
    audit(QStringLiteral("source dialog, dark, Arabic"));
    stop(tarvo);

    EXPECT_TRUE(issues.isEmpty()) << issues.join(QStringLiteral("\n\n")).toStdString();
}

} // namespace

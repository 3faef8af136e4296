// Three places whose Latin titles used to stick to the left in Arabic, walked in one start of the
// real program: a failed download's card on the support screen, an execution's dialog and the
// browser's media panel for a page on 127.0.0.1. Each is opened in light English, again after a
// live switch to dark and again after a live switch to Arabic. On the grabbed screen the title's
// letters start at the reading start of its box (the right edge in Arabic) and the card's dismiss
// button stays clear of its title. Screenshots of each step under
// screenshots/right_to_left_looks_program. (The picture-in-picture window's look is walked by the
// player's own tour, which reaches it anyway.)
#include "source_program_fixture.h"

#include "core/l10n/localization.h"
#include "shell/left_nav_rail.h"
#include "support/fake_backend.h"
#include "support/reading_start_on_screen.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The texts of one language the tour reads and presses.
struct LookWords {
    QString home, support, browser, downloads, address, dismiss, mediaPill, mediaDownload;

    static LookWords of(const QString& language)
    {
        Localization& l10n = Localization::instance();
        l10n.load(language);
        const auto t = [&](const char* key) { return l10n.tr(QString::fromLatin1(key)); };
        return {t("navigation.home"),
                t("navigation.support"),
                t("navigation.browser"),
                t("downloads.title"),
                t("browser.urlPlaceholder"),
                t("support.dismissProblem"),
                t("browser.mediaSniffTitle") + QStringLiteral(" 1"),
                t("browser.mediaSniffDownload")};
    }
};

class RightToLeftLooksProgram : public SourceProgram {
protected:
    static InnerSession lookSession()
    {
        InnerSession s = session();
        // The browser's engine refuses to start as root in its sandbox.
        s.environment = {{QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1")}};
        return s;
    }
    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment e = environment();
        e.insert(QStringLiteral("TARVO_BACKEND_URL"), backend.baseUrl().toString());
        e.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        return e;
    }
    void key(const QString& keys) { tool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}); }
    void away() { tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")}); }
    // The grabbed screen of the step, read back.
    QImage shot(const QString& step)
    {
        grabSessionScreen(environment(), QStringLiteral("right_to_left_looks_program"), step);
        std::cerr << "step " << step.toStdString() << " at " << clock.elapsed() / 1000 << " s" << std::endl;
        shots << step;
        return QImage(buildDir() + QStringLiteral("/screenshots/right_to_left_looks_program/") + step + QStringLiteral(".png"));
    }
    // Where every shown widget of that name stands, optionally only those of a role.
    QList<QRect> allExtents(const QString& name, const QString& role = {})
    {
        QStringList arguments{QStringLiteral("all-extents"), name};
        if (!role.isEmpty())
            arguments = QStringList{QStringLiteral("as"), role} + arguments;
        return rectsIn(runAtspiDriver(arguments, environment()).output);
    }
    std::optional<QRect> shownDialog()
    {
        for (const ShownWindow& w : shownWindowsIn(runAtspiDriver({QStringLiteral("windows")}, environment()).output))
            if (w.role == QLatin1String("dialog"))
                return w.extents;
        return std::nullopt;
    }
    QStringList rows(const QString& list)
    {
        return runAtspiDriver({QStringLiteral("as"), QStringLiteral("list"), QStringLiteral("rows"), list}, environment())
            .output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString rowHolding(const QString& list, const QString& part)
    {
        for (const QString& row : rows(list))
            if (row.contains(part))
                return row;
        return {};
    }
    bool openFromRail(const QString& entry) { return drive({QStringLiteral("as"), QStringLiteral("push button+selectable"), QStringLiteral("click"), entry}) == 0; }

    // The title's letters begin at the reading start of its box: the right edge in Arabic.
    void expectStartsAtReadingStart(const QString& what, const QImage& screen, const QRect& box, bool rightToLeft)
    {
        const QString fault = readingStartFault(screen, box, rightToLeft);
        EXPECT_TRUE(fault.isEmpty()) << what.toStdString() << ": " << fault.toStdString();
    }

    QElapsedTimer clock;
    FakeBackend backend;
    TestHttpServer media;
    QStringList shots;
};

TEST_F(RightToLeftLooksProgram, TitlesStartAtTheReadingStartInBothLooksAndAfterALiveSwitchToArabic)
{
    if (runCurrentTestInside(lookSession()))
        return;
    clock.start();
    const LookWords arabic = LookWords::of(QStringLiteral("ar"));
    const LookWords english = LookWords::of(QStringLiteral("en"));
    Localization& l10n = Localization::instance();
    const QString dark = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString light = l10n.tr(QStringLiteral("settings.themeLight"));
    const qsizetype arabicIndex = railLanguageCodes().indexOf(QStringLiteral("ar"));
    ASSERT_GE(arabicIndex, 0);

    // Three short clips for an execution's page, and a page whose playing video the browser finds
    // (above the size of a decoration).
    ASSERT_TRUE(media.start());
    for (const char* name : {"one", "two", "three"})
        media.routeFile(QStringLiteral("/media/%1.mp4").arg(QLatin1String(name)), TestMedia::mp4(2), "video/mp4");
    media.routeBytes(QStringLiteral("/three"),
                     "<html><head><title>Three clips</title></head><body><video src=\"/media/one.mp4\"></video>"
                     "<video src=\"/media/two.mp4\"></video><video src=\"/media/three.mp4\"></video></body></html>",
                     "text/html");
    media.routeFile(QStringLiteral("/media/lights.mp4"),
                    TestMedia::make(QStringLiteral("looks_page_clip.mp4"),
                                    {"-f", "lavfi", "-i", "testsrc2=s=640x360:d=4", "-f", "lavfi", "-i", "sine=d=4", "-c:v",
                                     "libx264", "-b:v", "1M", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}),
                    "video/mp4");
    media.routeBytes(QStringLiteral("/lights"),
                     "<html><head><title>Harbour lights</title></head><body style=\"font-family:sans-serif\">"
                     "<video src=\"/media/lights.mp4\" autoplay muted controls width=\"400\"></video></body></html>",
                     "text/html");

    prepareHome();
    QProcess tarvo;
    const auto stopped = qScopeGuard([&] { stop(tarvo); });
    tarvo.setProcessEnvironment(programEnvironment());
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    tarvo.start(program(), {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0)
        << tarvo.readAll().toStdString();

    // What they need: a failed download and an execution of three items. Typed one after the
    // other, they run at the same time.
    typeOnHome(media.url(QStringLiteral("/missing.mp4")).toString());
    typeOnHome(media.url(QStringLiteral("/three")).toString());
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Download search results"), QStringLiteral("90")}), 0) << shownTexts().toStdString();
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Select this page")}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Download selected (3)"), QStringLiteral("20")}), 0);
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Download selected (3)")}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return completedCount() == QStringLiteral("3") &&
               value(QStringLiteral("SELECT COUNT(*) FROM downloads WHERE status = 'failed'")) == QStringLiteral("1");
    }, 180000)) << downloadStates().toStdString();
    std::cerr << "seeded at " << clock.elapsed() / 1000 << " s" << std::endl;
    const QString failedTitle =
        value(QStringLiteral("SELECT coalesce(nullif(trim(title), ''), filename) FROM downloads WHERE status = 'failed'"));
    ASSERT_FALSE(failedTitle.isEmpty());

    const struct Look {
        const char* name;
        const LookWords* words;
        bool rightToLeft;
    } looks[] = {{"1-light", &english, false}, {"2-dark", &english, false}, {"3-dark-arabic", &arabic, true}};
    bool pageOpen = false;
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        const LookWords& w = *look.words;
        const QString name = QString::fromLatin1(look.name);
        if (look.rightToLeft) {
            ASSERT_TRUE(chooseRailLanguage(programEnvironment(), tarvo.processId(), QStringLiteral("English"), arabicIndex));
            ASSERT_EQ(drive({QStringLiteral("wait"), w.support, QStringLiteral("30")}), 0) << shownTexts().toStdString();
        } else if (name == QLatin1String("2-dark")) {
            ASSERT_EQ(drive({QStringLiteral("click"), dark}), 0);
            const bool switched = drive({QStringLiteral("wait"), light, QStringLiteral("30")}) == 0;
            if (!switched)
                shot(name + QStringLiteral("-0-not-dark"));
            ASSERT_TRUE(switched) << shownTexts().toStdString();
        }

        // The support screen's failure card: its title at the reading start, clear of the
        // dismiss button on its line.
        ASSERT_TRUE(openFromRail(w.support));
        QList<QRect> titles;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(titles = allExtents(failedTitle, QStringLiteral("label"))).isEmpty(); }, 30000))
            << failedTitle.toStdString() << " in\n" << shownTexts().toStdString();
        away();
        QImage screen = shot(name + QStringLiteral("-1-support-card"));
        const QRect title = titles.first();
        expectStartsAtReadingStart(name + QStringLiteral(": the card's title"), screen, title, look.rightToLeft);
        bool dismissOnTheLine = false;
        for (const QRect& dismiss : allExtents(w.dismiss, QStringLiteral("push button"))) {
            if (dismiss.bottom() < title.top() || dismiss.top() > title.bottom())
                continue;
            dismissOnTheLine = true;
            EXPECT_FALSE(dismiss.intersects(title)) << name.toStdString() << ": the dismiss button at " << dismiss.x() << " "
                                                    << dismiss.width() << " over the title at " << title.x() << " " << title.width();
            EXPECT_EQ(dismiss.center().x() < title.center().x(), look.rightToLeft) << "the button stands at the line's end";
        }
        EXPECT_TRUE(dismissOnTheLine) << name.toStdString();

        // The execution's dialog, from its row on home.
        ASSERT_TRUE(openFromRail(w.home));
        QString executionRow;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(executionRow = rowHolding(w.downloads, QStringLiteral("Three clips"))).isEmpty(); }, 30000))
            << rows(w.downloads).join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(drive({QStringLiteral("click"), executionRow}), 0);
        std::optional<QRect> dialog;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownDialog()).has_value(); }, 30000));
        QList<QRect> inDialog;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            inDialog = allExtents(QStringLiteral("Three clips"), QStringLiteral("label"));
            inDialog.erase(std::remove_if(inDialog.begin(), inDialog.end(), [&](const QRect& r) { return !dialog->contains(r); }),
                           inDialog.end());
            return !inDialog.isEmpty();
        }, 20000)) << shownTexts().toStdString();
        // The home row of the same name may lie under the dialog: the title heads the dialog.
        std::sort(inDialog.begin(), inDialog.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
        away();
        screen = shot(name + QStringLiteral("-2-execution-dialog"));
        expectStartsAtReadingStart(name + QStringLiteral(": the dialog's title"), screen, inDialog.first(), look.rightToLeft);
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shownDialog(); }, 20000));

        // The browser's media panel for the page's playing video.
        ASSERT_TRUE(openFromRail(w.browser));
        if (!pageOpen) {
            ASSERT_EQ(drive({QStringLiteral("wait"), w.address, QStringLiteral("60")}), 0) << shownTexts().toStdString();
            ASSERT_TRUE(typeIntoField(environment(), w.address, media.url(QStringLiteral("/lights")).toString()))
                << shownTexts().toStdString();
            key(QStringLiteral("Return"));
            pageOpen = true;
        }
        // The pill opens the panel and closes an open one: a panel seen too late is opened again.
        for (int press = 0; press < 2 && drive({QStringLiteral("wait"), w.mediaDownload, QStringLiteral("3")}) != 0; ++press) {
            ASSERT_EQ(drive({QStringLiteral("wait"), w.mediaPill, QStringLiteral("60")}), 0) << shownTexts().toStdString();
            ASSERT_EQ(drive({QStringLiteral("click"), w.mediaPill}), 0);
            if (drive({QStringLiteral("wait"), w.mediaDownload, QStringLiteral("20")}) == 0)
                break;
        }
        ASSERT_EQ(drive({QStringLiteral("wait"), w.mediaDownload, QStringLiteral("10")}), 0) << shownTexts().toStdString();
        // The card's title: the label nearest the card's download button that names the page's video.
        const QList<QRect> downloadButtons = allExtents(w.mediaDownload, QStringLiteral("push button"));
        ASSERT_FALSE(downloadButtons.isEmpty());
        std::optional<QRect> cardTitle;
        for (const QString& text : shownTexts().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!text.contains(QStringLiteral("ights")) || text.contains(QStringLiteral("://")))
                continue;
            for (const QRect& r : allExtents(text, QStringLiteral("label")))
                if (!cardTitle || (r.center() - downloadButtons.first().center()).manhattanLength() <
                                      (cardTitle->center() - downloadButtons.first().center()).manhattanLength())
                    cardTitle = r;
        }
        away();
        screen = shot(name + QStringLiteral("-3-media-panel"));
        ASSERT_TRUE(cardTitle.has_value()) << shownTexts().toStdString();
        expectStartsAtReadingStart(name + QStringLiteral(": the media card's title"), screen, *cardTitle, look.rightToLeft);

    }
    std::cerr << "screenshots: " << shots.join(QStringLiteral(", ")).toStdString() << std::endl;
}

} // namespace

// The bookmarks and history sheets read in Arabic when they have nothing to list: the empty
// sheet's title and its hint come from the language; so do the history's visit times.
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "features/browser/domain/browser_bookmark_service.h"
#include "features/browser/domain/browser_history_service.h"
#include "features/browser/presentation/widgets/browser_bookmarks_panel.h"
#include "features/browser/presentation/widgets/browser_history_panel.h"
#include "support/shown_english_words.h"
#include "support/temp_environment.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Shows the bookmarks and history panels with Arabic loaded and looks for English words in what
// they display. emptyTexts finds the title and hint labels of an empty sheet by object name and
// gives a null string for one that is absent, so a missing label and an untranslated one fail
// different checks. The services keep their data in a preferences store inside the test's
// temporary folder, and the visit-time test also hands the panel its own clock.
class ArabicBrowserSheets : public TempEnvTest {
protected:
    // A failed load is fatal here, so the test body is skipped instead of checking another
    // language; TearDown still runs.
    void SetUp() override { ASSERT_TRUE(Localization::instance().load(QStringLiteral("ar"))); }
    // The localization object is shared by the whole process, so English has to come back for the
    // tests that follow.
    void TearDown() override { Localization::instance().load(QStringLiteral("en")); }
    static QStringList emptyTexts(QWidget* panel)
    {
        // A widget dropped with deleteLater stays a child until this event is delivered, and
        // findChild could otherwise return a label that has already been replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList texts;
        for (const char* name : {"browser_sheet_empty_title", "browser_sheet_empty_detail"}) {
            auto* label = panel->findChild<QLabel*>(QString::fromLatin1(name));
            texts << (label ? label->text() : QString());
        }
        return texts;
    }
    std::shared_ptr<PreferencesStore> prefs = std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs.json")));
};

TEST_F(ArabicBrowserSheets, EmptyAndUnmatchedSheetsSpeakArabic)
{
    QWidget host;
    host.resize(900, 700);
    host.show();
    BrowserBookmarkService bookmarks(prefs);
    {
        // The panel lives on the stack but has host as its parent. Being destroyed first, it
        // leaves the parent's child list, so host never tries to delete it.
        BrowserBookmarksPanel none(bookmarks, {}, {}, &host);
        none.show();
        QApplication::processEvents();
        const QStringList texts = emptyTexts(&none);
        // A null QString equals an empty one, so this catches a label without text as well as a
        // missing label.
        EXPECT_FALSE(texts.contains(QString())) << texts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(englishWordsIn(texts.join(QLatin1Char(' '))), QStringList()) << texts.join(QStringLiteral(" | ")).toStdString();
    }
    // With one bookmark stored, the list is empty only because the search text "zzzz" matches
    // nothing, which is a different case from having no bookmarks.
    bookmarks.add(QStringLiteral("https://news.test/a"), QStringLiteral("خبر"));
    {
        BrowserBookmarksPanel unmatched(bookmarks, {}, {}, &host);
        unmatched.show();
        QTest::keyClicks(unmatched.findChild<QLineEdit*>(QStringLiteral("browser_sheet_search")), QStringLiteral("zzzz"));
        QApplication::processEvents();
        const QStringList texts = emptyTexts(&unmatched);
        EXPECT_FALSE(texts.contains(QString())) << texts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(englishWordsIn(texts.join(QLatin1Char(' '))), QStringList()) << texts.join(QStringLiteral(" | ")).toStdString();
    }
    BrowserHistoryService history(prefs);
    BrowserHistoryPanel empty(history, {}, &host);
    empty.show();
    QApplication::processEvents();
    const QStringList texts = emptyTexts(&empty);
    EXPECT_FALSE(texts.contains(QString())) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(englishWordsIn(texts.join(QLatin1Char(' '))), QStringList()) << texts.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(ArabicBrowserSheets, TheHistorysVisitTimesSpeakArabic)
{
    QWidget host;
    host.resize(900, 700);
    host.show();
    BrowserHistoryService history(prefs);
    history.addEntry(QStringLiteral("https://news.test/a"), QString::fromUtf8("خبر"));
    // Just now, minutes, hours and days after the visit.
    for (const qint64 later : {qint64(5), qint64(5 * 60), qint64(3 * 3600), qint64(3 * 86400)}) {
        SCOPED_TRACE(later);
        // The visit is stored at the real time, so the panel's clock is moved forward instead: 300
        // s falls into minutes, 10800 s into hours and 259200 s into days. The lambda holds now by
        // value, so the time stays fixed while the panel is shown.
        const QDateTime now = QDateTime::currentDateTime().addSecs(later);
        BrowserHistoryPanel panel(history, {}, &host, [now] { return now; });
        panel.show();
        QApplication::processEvents();
        // The excepted words are the parts of the visited address. The title is Arabic, so any
        // other English word would come from the panel's own texts, such as the visit time.
        EXPECT_EQ(shownEnglishWords(&panel, {QStringLiteral("https"), QStringLiteral("news"), QStringLiteral("test")}),
                  QStringList());
    }
}

} // namespace

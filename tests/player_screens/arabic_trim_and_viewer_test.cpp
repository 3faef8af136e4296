// The trim dialog and the image viewer read in Arabic: every word they show comes from the language
// files (tool names and the file's own name aside), and the trim's range reads from the start to
// the end in the reading direction with each time one left-to-right run.
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/elided_label.h"
#include "features/player/presentation/screens/image_viewer_screen.h"
#include "features/player/presentation/widgets/trim_export_dialog.h"
#include "features/player/presentation/widgets/video_controls/video_controls.h"
#include "support/drawn_ink.h"
#include "support/player_screen_fixture.h"
#include "support/shown_english_words.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRadioButton>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

// Shows the trim dialog, the image viewer and the video controls in Arabic and searches them for
// leftover English; an empty list from shownEnglishWords is the pass. The fixture loads Arabic
// before a test and English after it, since Localization is one shared instance. Theme and layout
// direction belong to the whole application too, and the tests that change them put them back at
// their end. The trim tests work on real files, and a download whose file was left out leads the
// dialog into its error phase. Other tests measure what is drawn: line heights, frame colours and
// the column where text begins.
const QChar kLeftToRightIsolate(0x2066);
// Ends the run that U+2066 begins. Between the two, a time such as 00:01 keeps its left-to-right
// order inside an Arabic line.
const QChar kPopIsolate(0x2069);

class ArabicPlayerTextsTest : public PlayerScreenFixture {
protected:
    void SetUp() override
    {
        PlayerScreenFixture::SetUp();
        // Loaded before any widget exists, so the tests build their screens in Arabic from the
        // start.
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("ar")));
    }
    void TearDown() override
    {
        // The language outlives the test object, and tests that run later in the same process
        // would otherwise begin in Arabic.
        Localization::instance().load(QStringLiteral("en"));
        PlayerScreenFixture::TearDown();
    }
    // Copies the source into the test's media folder under the given name and returns a completed
    // download that points there. With an empty source nothing is copied, so the download names a
    // file that does not exist, which is how the error case is made.
    DownloadEntity placed(qint64 id, const QString& source, const QString& name)
    {
        const QString folder = env.path(QStringLiteral("media"));
        QDir().mkpath(folder);
        if (!source.isEmpty())
            QFile::copy(source, QDir(folder).filePath(name));
        // The id is part of the address, so downloads with different ids have different addresses
        // as well.
        return DownloadEntity::create(id, QStringLiteral("https://example.test/m/%1").arg(id), name, folder, DownloadStatus::completed,
                                      QStringLiteral("youtube"), QDateTime::currentDateTime(), QDateTime::currentDateTime());
    }
    // The outcome's mark is drawn beside its words, not written among them as a text symbol.
    static void expectDrawnResultMark(TrimExportDialog* dialog)
    {
        auto* icon = dialog->findChild<QLabel*>(QStringLiteral("trim_export_result_icon"));
        auto* words = dialog->findChild<QLabel*>(QStringLiteral("trim_export_result"));
        // A failed assertion here leaves this helper alone; the calling test records the failure
        // and carries on.
        ASSERT_NE(icon, nullptr);
        ASSERT_NE(words, nullptr);
        // isVisibleTo judges the label and its parents up to the dialog, so the answer does not
        // depend on the dialog itself being on screen.
        EXPECT_TRUE(icon->isVisibleTo(dialog));
        EXPECT_FALSE(icon->pixmap().isNull());
        // The range spans Unicode's Miscellaneous Symbols and Dingbats blocks, where the check
        // mark U+2713 and the cross U+2717 lie. It fits in single 16-bit units, so looking at one
        // QChar at a time is enough.
        for (const QChar c : words->text())
            EXPECT_FALSE(c.unicode() >= 0x2600 && c.unicode() <= 0x27BF) << "a text symbol in " << words->text().toStdString();
    }
    // The file's own name ("Talk (trimmed).mp4") is no text of the dialog.
    static QStringList fileWords() { return {QStringLiteral("Talk"), QStringLiteral("Gone"), QStringLiteral("trimmed")}; }
};

// In English the dialog's fixed words read as they are written for it: the title in title case and
// the range from its start To its end.
TEST_F(ArabicPlayerTextsTest, InEnglishTheTrimDialogIsTitledTrimVideoAndItsRangeRunsFromTo)
{
    // Replaces the Arabic from SetUp, and does so before the dialog is built with its texts.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    const DownloadEntity talk = placed(2, TestMedia::mp4(6), QStringLiteral("Talk.mp4"));
    TrimExportDialog dialog(container, 1s, 4s, talk);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Trim Video"));
    // The window title belongs to the frame; the labels are gathered to show that the title is
    // also written inside the dialog.
    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Trim Video"))) << texts.join(QLatin1Char('|')).toStdString();
    const QString range = dialog.findChild<QLabel*>(QStringLiteral("trim_export_range"))->text();
    // The trailing space makes this a whole word, as the spaces around "To" do below, so a longer
    // word with the same letters would not pass.
    EXPECT_TRUE(range.startsWith(QStringLiteral("From "))) << range.toStdString();
    EXPECT_TRUE(range.contains(QStringLiteral(" To "))) << range.toStdString();
}

// The modes' lines and the outcome wrap at the body style's line height, and the dialog gives each
// shown one the room of all its lines in Arabic.
TEST_F(ArabicPlayerTextsTest, TheTrimDialogsWrappingTextsKeepTheBodyLineHeightAndShowWhole)
{
    const DownloadEntity talk = placed(3, TestMedia::mp4(6), QStringLiteral("Talk.mp4"));
    TrimExportDialog dialog(container, 1s, 4s, talk);
    dialog.show();
    // Heights mean something only after the layout has run, so the window has to be exposed before
    // they are measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QList<QLabel*> labels = dialog.findChildren<QLabel*>(QStringLiteral("trim_export_mode_subtitle"));
    ASSERT_EQ(labels.size(), 2);
    // The outcome label exists from the start but has nothing to show before an export. Its line
    // height is compared all the same, while the room it gets is checked only if it is visible.
    labels << dialog.findChild<QLabel*>(QStringLiteral("trim_export_result"));
    for (QLabel* label : labels) {
        // A null result means a label of another type, one that would not keep the body style's
        // line height.
        auto* spaced = dynamic_cast<SpacedLabel*>(label);
        ASSERT_NE(spaced, nullptr) << "drawn with the font's own spacing";
        EXPECT_EQ(spaced->lineHeight(), AppTypography::textTheme().bodyMedium.lineHeight);
        if (spaced->isVisibleTo(&dialog)) {
            // heightForWidth is the height the wrapped text needs at the width the label has now.
            // A smaller label would cut off its last line.
            EXPECT_GE(spaced->height(), spaced->heightForWidth(spaced->width())) << spaced->text().toStdString();
        }
    }
}

// One dialog is followed from the choice of mode through the running cut to its outcome, and a
// second one is led into the error phase. The words are checked in every phase, since each shows
// texts the others do not.
TEST_F(ArabicPlayerTextsTest, TheTrimDialogSpeaksArabicInEachPhaseAndItsRangeReadsFromStartToEnd)
{
    const DownloadEntity talk = placed(1, TestMedia::mp4(6), QStringLiteral("Talk.mp4"));
    auto* dialog = new TrimExportDialog(container, 1s, 4s, talk);
    // The dialog deletes itself on closing, so the waits ask this guarded pointer before they
    // touch the raw one.
    QPointer<TrimExportDialog> watched(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    EXPECT_EQ(shownEnglishWords(dialog, fileWords()), QStringList()) << "choosing the mode";
    auto* range = dialog->findChild<QLabel*>(QStringLiteral("trim_export_range"));
    ASSERT_NE(range, nullptr);
    const QString text = range->text();
    // The range of 1 s to 4 s has to appear as 00:01 and 00:04. These are positions in the string,
    // which is stored in reading order, and not places on the screen.
    const qsizetype start = text.indexOf(QStringLiteral("00:01"));
    const qsizetype arrow = text.indexOf(QStringLiteral("←"));
    const qsizetype end = text.indexOf(QStringLiteral("00:04"));
    // The isolate is looked for one character before the time, so the time may not stand at index
    // 0.
    ASSERT_GE(start, 1) << text.toStdString();
    // A right-to-left line begins at the right, so a left-pointing arrow leads from the start to
    // the end. A missing arrow or end gives -1 and fails the comparison too.
    EXPECT_TRUE(start < arrow && arrow < end) << "in Arabic the arrow points from the start to the end: " << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("→"))) << text.toStdString();
    EXPECT_EQ(text.at(start - 1), kLeftToRightIsolate) << text.toStdString();
    // "00:01" has five characters, so start + 5 is the one directly after it.
    EXPECT_EQ(text.at(start + 5), kPopIsolate) << text.toStdString();

    dialog->setMode(TrimMode::fast);
    dialog->startExport();
    // The phase has to change within startExport itself, since no event is processed between the
    // call and this check.
    ASSERT_EQ(dialog->phase(), TrimExportDialog::Phase::exporting);
    EXPECT_EQ(shownEnglishWords(dialog, fileWords()), QStringList()) << "while the cut runs";
    // The cut works on a real file and finishes through the event loop, hence the wait. If it
    // fails, the message names the dialog's error, or says "closed" if the dialog is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched && dialog->phase() == TrimExportDialog::Phase::completed; }, 60000))
        << (watched ? dialog->errorMessage().value_or(QString()).toStdString() : "closed");
    EXPECT_EQ(shownEnglishWords(dialog, fileWords()), QStringList()) << "after the cut";
    expectDrawnResultMark(dialog);
    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    // Delivers layout requests still in the queue, so the picture shows the outcome at its final
    // size.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(dialog->grab().save(shots + QStringLiteral("/trim-export-completed-ar.png")));
    // The outcome box as the dark look draws it too.
    AppTheme::install(*qApp, AppTheme::darkTheme());
    // Sets the mode it already has, which leaves the choice unchanged while the dialog is handled
    // once under the new theme before its picture.
    dialog->setMode(dialog->mode());
    EXPECT_TRUE(dialog->grab().save(shots + QStringLiteral("/trim-export-completed-ar-dark.png")));
    // The theme covers the whole application and goes back to light before the next dialog is
    // built.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    // Deletes the dialog, as it has WA_DeleteOnClose set; it must not be used after this.
    dialog->accept();

    // A source that is gone ends in the error phase, told in Arabic with the file's name.
    const DownloadEntity gone = placed(2, QString(), QStringLiteral("Gone.mp4"));
    auto* failing = new TrimExportDialog(container, 0s, 3s, gone);
    QPointer<TrimExportDialog> failingWatched(failing);
    failing->setAttribute(Qt::WA_DeleteOnClose);
    failing->show();
    failing->startExport();
    // As before, the guarded pointer is asked first. The limit is shorter because no cut has to
    // run to its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failingWatched && failing->phase() == TrimExportDialog::Phase::error; }, 20000));
    EXPECT_EQ(shownEnglishWords(failing, fileWords()), QStringList()) << failing->errorMessage().value_or(QString()).toStdString();
    // The file name is taken out of the search for English words, so its presence in the message
    // needs a check of its own.
    EXPECT_TRUE(failing->errorMessage().value_or(QString()).contains(QStringLiteral("Gone.mp4")));
    expectDrawnResultMark(failing);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(failing->grab().save(shots + QStringLiteral("/trim-export-error-ar.png")));
    AppTheme::install(*qApp, AppTheme::darkTheme());
    failing->setMode(failing->mode());
    EXPECT_TRUE(failing->grab().save(shots + QStringLiteral("/trim-export-error-ar-dark.png")));
    AppTheme::install(*qApp, AppTheme::lightTheme());
    // Like accept, this deletes the dialog.
    failing->reject();
}

// The chosen mode's row is framed in the accent, the other in the hairline tone, in each look.
TEST_F(ArabicPlayerTextsTest, TheChosenTrimModeIsFramedInTheAccent)
{
    const DownloadEntity talk = placed(5, TestMedia::mp4(3), QStringLiteral("Talk.mp4"));
    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        Localization::instance().load(language);
        // The direction is set here along with the language, and before the dialog is built, so
        // Arabic is drawn from right to left.
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                          std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
            // Installed ahead of the dialog, which is built anew for each look.
            AppTheme::install(*qApp, theme);
            TrimExportDialog dialog(container, 1s, 2s, talk);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            // Both modes take a turn, so each row is seen once as the chosen one and once as the
            // other.
            for (const TrimMode mode : {TrimMode::fast, TrimMode::precise}) {
                dialog.setMode(mode);
                auto* chosen = dialog.findChild<QWidget*>(mode == TrimMode::fast ? QStringLiteral("trim_export_mode_fast_row")
                                                                                   : QStringLiteral("trim_export_mode_precise_row"));
                auto* other = dialog.findChild<QWidget*>(mode == TrimMode::fast ? QStringLiteral("trim_export_mode_precise_row")
                                                                                  : QStringLiteral("trim_export_mode_fast_row"));
                ASSERT_NE(chosen, nullptr);
                ASSERT_NE(other, nullptr);
                const QColor accent = QColor::fromRgba(theme.scheme.primary);
                // Reads the middle of the top edge, where the frame runs straight; the corners
                // could show what lies behind the row.
                auto edgeOf = [](QWidget* row) {
                    const QImage drawn = row->grab().toImage();
                    return drawn.pixelColor(drawn.width() / 2, 0);
                };
                const QColor chosenEdge = edgeOf(chosen);
                // The difference of up to 12 per channel leaves room for the blending of the edge;
                // with an accent red of 100, values from 88 to 112 pass.
                EXPECT_NEAR(chosenEdge.red(), accent.red(), 12) << name.toStdString();
                EXPECT_NEAR(chosenEdge.green(), accent.green(), 12) << name.toStdString();
                EXPECT_NEAR(chosenEdge.blue(), accent.blue(), 12) << name.toStdString();
                EXPECT_NE(edgeOf(other), chosenEdge);
            }
            // The loop ended on the precise mode; the picture shows the fast one chosen.
            dialog.setMode(TrimMode::fast);
            EXPECT_TRUE(dialog.grab().save(shots + QStringLiteral("/trim-export-") + language + QLatin1Char('-') + name +
                                           QStringLiteral(".png")));
        }
    }
    // Language, direction and theme are all application-wide and were changed by the loops, so all
    // three are put back.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

// The hints are read once with two pictures and once with a single one, as the viewer may offer
// different keys when there is nothing to page to.
TEST_F(ArabicPlayerTextsTest, TheImageViewersKeyHintsSpeakArabicForOnePictureAndForSeveral)
{
    // The names are bare numbers, so the only Latin word they bring into the viewer is the ending,
    // which the search below leaves out.
    const QList<DownloadEntity> pictures{placed(3, TestMedia::png(), QStringLiteral("1.png")),
                                         placed(4, TestMedia::png(), QStringLiteral("2.png"))};
    for (const QList<DownloadEntity>& shown : {pictures, QList<DownloadEntity>{pictures.first()}}) {
        SCOPED_TRACE(shown.size());
        ImageViewerScreen viewer(shown.first(), shown);
        viewer.resize(640, 480);
        viewer.show();
        auto* hints = viewer.findChild<QLabel*>(QStringLiteral("image_viewer_key_hints"));
        ASSERT_NE(hints, nullptr);
        EXPECT_FALSE(hints->text().isEmpty());
        EXPECT_EQ(shownEnglishWords(&viewer, {QStringLiteral("png")}), QStringList());
    }
}

// The loop's and the trim's marks on the video screen: what each step says, and the trim bar.
// The top bar's name and the size under it start at the same side, the screen's reading start,
// whether the screen was opened in that direction or switched to it while shown.
TEST_F(ArabicPlayerTextsTest, TheVideosNameAndItsSizeStartWhereTheScreenReadsFrom)
{
    for (const DirectionCase& c : kDirectionCases) {
        SCOPED_TRACE(c.shown == Qt::RightToLeft ? "shown right to left" : "shown left to right");
        // Set before the screen opens and set again after it is shown. Where the two directions of
        // a case differ, the screen has to turn while it is open.
        QGuiApplication::setLayoutDirection(c.built);
        auto screen = openVideo(videoDownload(6, QStringLiteral("Talk.mp4")));
        screen->resize(1000, 600);
        screen->show();
        QGuiApplication::setLayoutDirection(c.shown);
        // The change reaches the labels through events, so these are processed before anything is
        // measured.
        QCoreApplication::processEvents();
        const bool rightToLeft = c.shown == Qt::RightToLeft;
        for (const char* name : {"video_player_media_title", "video_player_media_size"}) {
            SCOPED_TRACE(name);
            auto* label = screen->findChild<QLabel*>(QString::fromLatin1(name));
            ASSERT_NE(label, nullptr);
            const auto drawn = drawnColumns(label);
            ASSERT_TRUE(drawn.has_value());
            // The distance is counted from the reading start. In a label 200 wide read from the
            // right whose last inked column is 198, it is 200 - 1 - 198 = 1, within the 2 allowed;
            // read from the left, the first inked column is the distance.
            const int fromStart = rightToLeft ? label->width() - 1 - drawn->second : drawn->first;
            EXPECT_LE(fromStart, 2) << "drawn " << fromStart << " px from the block's start of " << label->width();
        }
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(ArabicPlayerTextsTest, TheLoopFeedbackAndTheTrimBarSpeakArabic)
{
    auto screen = openVideo(videoDownload(5));
    VideoControls* controls = screen->controls();
    QStringList said;
    container.read(playerPositionProvider).set(10s);
    // The second press comes while the position is still at 10 s, so the reply to a press with no
    // distance from the first is collected too. The third comes at 20 s and the fourth right after
    // it.
    controls->toggleAbRepeatPoint();
    said << controls->feedbackText();
    controls->toggleAbRepeatPoint();
    said << controls->feedbackText();
    container.read(playerPositionProvider).set(20s);
    controls->toggleAbRepeatPoint();
    said << controls->feedbackText();
    controls->toggleAbRepeatPoint();
    said << controls->feedbackText();
    EXPECT_EQ(said.size(), 4);
    for (const QString& text : said)
        EXPECT_EQ(englishWordsIn(text), QStringList()) << text.toStdString();

    screen->toggleTrimMode();
    // A mark is taken from the shared position, so the position is set before each one; 30 s and
    // 33 s give a range of three seconds.
    container.read(playerPositionProvider).set(30s);
    controls->markTrimIn();
    container.read(playerPositionProvider).set(33s);
    controls->markTrimOut();
    ASSERT_TRUE(controls->trimToolbar()->isVisibleTo(controls));
    // No file name is shown on the bar, so no words are left out of the search.
    EXPECT_EQ(shownEnglishWords(controls->trimToolbar()), QStringList());
    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    // The parent is pictured instead of the bar alone, so the bar is seen on what lies behind it.
    EXPECT_TRUE(controls->trimToolbar()->parentWidget()->grab().save(shots + QStringLiteral("/trim-bar-ar.png")));
}

} // namespace

// The subtitle tool's views: the add-track and language dialogs, the track list, the progress of
// a recognition, the line editor and the line drawn over the stage.
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "features/converter/domain/entities/subtitle_languages.h"
#include "features/converter/domain/services/studio_formatting.h"
#include "features/converter/presentation/widgets/studio_stage_layers.h"
#include "features/converter/presentation/widgets/studio_subtitle_dialogs.h"
#include "features/converter/presentation/widgets/studio_subtitle_line_model.h"
#include "features/converter/presentation/widgets/studio_subtitle_panel.h"
#include "studio_app_look.h"
#include "studio_subtitle_clicks.h"
#include "support/test_paths.h"
#include "core/theme/app_theme.h"
#include "core/widgets/turning_ring.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using tarvo::test::clickLanguageRow;

// Localization is one shared instance, so a test that loads another language leaves it in place
// for whatever runs next. Reloading English before each test lets the cases compare against
// literal English texts in any order.
class SubtitlePanelTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so a missing English table
    // shows up here once instead of as a string of text mismatches.
    void SetUp() override { ASSERT_TRUE(Localization::instance().load(QStringLiteral("en"))); }
};

// Three tracks that between them cover the states a row can describe: one in the file but not yet
// read, one read and edited, and one without a number in the file. Other tests change copies of
// this list, so a new track or line here shifts their counts and texts.
QList<StudioSubTrack> threeTracks()
{
    // The first track carries no lines and neither flag, which gives "In the video"; the second
    // has its number, both flags and two lines, which gives "Edited · 2 lines". The third has no
    // number in the file and a key outside the language table, which gives "New · 1 line" under
    // the name XYZ.
    return {StudioSubTrack{QStringLiteral("eng"), 0, false, false, {}},
            StudioSubTrack{QStringLiteral("ger"), 1, true, true, {{0, 1000, QStringLiteral("Hallo")}, {1200, 2000, QStringLiteral("Welt")}}},
            StudioSubTrack{QStringLiteral("xyz"), std::nullopt, true, true, {{0, 500, {}}}}};
}

// Checks the static match first, then the same queries typed into a shown picker, so a wrong
// result can be told apart from a list that does not follow its search field.
TEST_F(SubtitlePanelTest, TheLanguageSearchMatchesNamesKeysAndCodesInTableOrder)
{
    // The table's size is pinned before the searches because a blank query is expected to return
    // the whole of it; adding a language means changing this number and the two further down.
    ASSERT_EQ(subtitleLanguages().size(), 91);
    struct Case {
        QString query;
        QStringList keys;
    };
    // Keys are listed in the order of the language table, not by how well they match: "de" gives
    // dut before ger. The match can fall anywhere in a text, since "und" finds the key sun, which
    // does not itself contain those letters. Case and surrounding blanks do not count.
    const Case cases[] = {
        // Dutch by its own name, German by its own name and its short code.
        {QStringLiteral("de"), {"dut", "ger"}},
        {QStringLiteral("DE"), {"dut", "ger"}},
        {QStringLiteral("  de "), {"dut", "ger"}},
        {QStringLiteral("und"), {"sun", "und"}},
        {QStringLiteral("other"), {"und"}},
        {QStringLiteral("sub"), {"und"}},
        {QStringLiteral("zzq"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StudioLangPickDialog::matching(c.query), c.keys) << c.query.toStdString();
    // A query of blanks is trimmed to nothing and then filters nothing, so it gives the full table
    // instead of the empty list that "zzq" gives.
    EXPECT_EQ(StudioLangPickDialog::matching(QStringLiteral("   ")).size(), 91);

    StudioLangPickDialog picker(QStringLiteral("ger"));
    picker.show();
    EXPECT_EQ(picker.shownKeys().size(), 91);
    // Real key events go through the field's own editing, so this also proves that the list
    // refilters while someone types and agrees with matching().
    QTest::keyClicks(picker.search(), QStringLiteral("de"));
    EXPECT_EQ(picker.shownKeys(), (QStringList{"dut", "ger"}));
    // The last entry has no second line; the current one is tinted.
    picker.search()->clear();
    // The field had to be cleared first: keyClicks adds to what is there, and "deother" would
    // match nothing.
    QTest::keyClicks(picker.search(), QStringLiteral("other"));
    // Fatal on purpose, because the next line takes item 0 and asks for its widget.
    ASSERT_EQ(picker.list()->count(), 1);
    EXPECT_EQ(picker.list()->itemWidget(picker.list()->item(0))->findChildren<QLabel*>().size(), 3) << "mark, name and key";
    // Nothing matches: the message quotes the search as typed, blanks included.
    picker.search()->setText(QStringLiteral(" zzq  "));
    // isVisible() is true only if the parents are shown as well, which is why the picker was shown
    // before the first check. The message and the list swap places, so one is hidden whenever the
    // other is expected here.
    EXPECT_TRUE(picker.noMatch()->isVisible());
    EXPECT_FALSE(picker.list()->isVisible());
    // The search itself trims its query, but the message does not: the two leading and trailing
    // runs of blanks stay between the quotation marks.
    EXPECT_EQ(picker.noMatch()->text(), QString::fromUtf8("No language matches \u201c zzq  \u201d"));
    // Typed markup is shown as typed.
    picker.search()->setText(QStringLiteral("<b>x"));
    // A QLabel left to detect its format would treat "<b>x" as rich text and swallow the tag.
    // text() returns the raw string either way, so the format check is the one that proves the tag
    // is displayed.
    EXPECT_EQ(picker.noMatch()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(picker.noMatch()->text().contains(QStringLiteral("<b>x")));
    picker.search()->setText(QStringLiteral("fre"));
    // The query "fre" brings the row into the list before the click. One click both chooses the
    // key and closes the picker as accepted; there is no separate confirm step.
    clickLanguageRow(&picker, QStringLiteral("fre"));
    EXPECT_EQ(picker.chosen(), QStringLiteral("fre"));
    EXPECT_EQ(picker.result(), QDialog::Accepted);

    // A language's own name follows its English name after a middle dot. English and the unknown
    // entry have no different second name and stand alone, and a key that the table does not hold
    // comes back unchanged.
    EXPECT_EQ(StudioLangField::languageText(QStringLiteral("ger")), QString::fromUtf8("German  \u00B7  Deutsch"));
    EXPECT_EQ(StudioLangField::languageText(QStringLiteral("eng")), QStringLiteral("English"));
    EXPECT_EQ(StudioLangField::languageText(QStringLiteral("und")), QStringLiteral("Other / unknown"));
    EXPECT_EQ(StudioLangField::languageText(QStringLiteral("xyz")), QStringLiteral("xyz"));
}

// Runs the dialog through five lives, four of them in blocks of their own. The inputs are shared
// and changed between blocks: first no tracks with an estimate, then two tracks without one.
TEST_F(SubtitlePanelTest, TheAddTrackDialogStartsFromItsDefaultsAndReturnsOnlyWhatWasChosen)
{
    // No track yet: no copy option, recognition chosen, Vietnamese, and the estimate shown.
    QList<WhisperQuality> qualities;
    // These lists are declared ahead of the inputs whose callbacks capture them by reference, so
    // they outlive the dialogs that report into them.
    QList<bool> translations;
    StudioAddTrackDialog::Inputs inputs;
    inputs.quality = WhisperQuality::fast;
    inputs.eta = QStringLiteral("About 3 minutes");
    inputs.onQualityChanged = [&](WhisperQuality q) { qualities << q; };
    inputs.onTranslateChanged = [&](bool on) { translations << on; };
    {
        StudioAddTrackDialog dialog(inputs);
        dialog.show();
        // sourceOption() gives null for a source that is not offered, so the test is for a missing
        // button, not for a hidden or disabled one.
        EXPECT_FALSE(dialog.sourceOption(StudioAddTrackSource::copyTimings));
        EXPECT_TRUE(dialog.sourceOption(StudioAddTrackSource::transcribe)->isChecked());
        EXPECT_EQ(dialog.confirmButton()->text(), QStringLiteral("Transcribe"));
        EXPECT_TRUE(dialog.qualityOption(WhisperQuality::fast)->isChecked());
        EXPECT_EQ(dialog.qualityOption(WhisperQuality::balanced)->text(), QString::fromUtf8("Balanced \u00B7 190 MB"));
        ASSERT_TRUE(dialog.etaLabel());
        EXPECT_EQ(dialog.etaLabel()->text(), QStringLiteral("Estimated time: About 3 minutes"));
        EXPECT_TRUE(dialog.etaLabel()->isVisible());
        // Quality and translate reach the studio at once, even when the dialog is then cancelled.
        dialog.qualityOption(WhisperQuality::best)->click();
        dialog.translateBox()->click();
        // Exactly one entry in each list: setting up the dialog with the fast quality already
        // checked did not report anything, and neither list waited for the confirm button.
        EXPECT_EQ(qualities, QList<WhisperQuality>{WhisperQuality::best});
        EXPECT_EQ(translations, QList<bool>{true});
        dialog.confirmButton()->click();
        // The language was not touched, so the choice carries the default vie. The third member is
        // the track to copy from and stays empty for a source that copies nothing.
        EXPECT_EQ(dialog.choice(), (StudioAddTrackChoice{QStringLiteral("vie"), StudioAddTrackSource::transcribe, std::nullopt}));
    }
    // An empty estimate leaves out the label altogether, which is why etaLabel() is tested for
    // null below and not for visibility.
    inputs.eta.clear();
    inputs.tracks = {StudioSubTrack{QStringLiteral("eng"), 0}, StudioSubTrack{QStringLiteral("xyz"), 1}};
    {
        StudioAddTrackDialog dialog(inputs);
        dialog.show();
        EXPECT_FALSE(dialog.etaLabel());
        // With at least one track to copy from, copying becomes the preselected source and the
        // confirm button changes its word from Transcribe to Add.
        EXPECT_TRUE(dialog.sourceOption(StudioAddTrackSource::copyTimings)->isChecked());
        EXPECT_EQ(dialog.confirmButton()->text(), QStringLiteral("Add"));
        // The options are indexed right below, so a wrong count has to end the test here.
        ASSERT_EQ(dialog.copyOptions().size(), 2);
        EXPECT_TRUE(dialog.copyOptions()[0]->isChecked());
        EXPECT_EQ(dialog.copyOptions()[0]->text(), QStringLiteral("English"));
        // A key without a table entry is shown as it is in this dialog, in lower case; the track
        // list writes the same key as XYZ.
        EXPECT_EQ(dialog.copyOptions()[1]->text(), QStringLiteral("xyz"));
        // The speech block stands only under its chosen option.
        EXPECT_FALSE(dialog.translateBox()->isVisible());
        // Picks the second track on purpose and then leaves the copy source. If the dialog kept
        // that pick, the choice at the end of this block would hold 1 instead of nothing.
        dialog.copyOptions()[1]->click();
        // A copy source picked, then the empty track chosen: no source track comes back.
        dialog.sourceOption(StudioAddTrackSource::blank)->click();
        EXPECT_FALSE(dialog.copyOptions()[1]->isVisible());
        // The language through the picker.
        dialog.languageField()->click();
        // The click returned with the picker open, so the field does not block in a modal loop,
        // and the test can type into the picker and click a row from the same function.
        ASSERT_TRUE(dialog.languageField()->picker());
        QTest::keyClicks(dialog.languageField()->picker()->search(), QStringLiteral("de"));
        clickLanguageRow(dialog.languageField()->picker(), QStringLiteral("ger"));
        EXPECT_EQ(dialog.language(), QStringLiteral("ger"));
        dialog.confirmButton()->click();
        EXPECT_EQ(dialog.choice(), (StudioAddTrackChoice{QStringLiteral("ger"), StudioAddTrackSource::blank, std::nullopt}));
    }
    {
        StudioAddTrackDialog dialog(inputs);
        dialog.show();
        dialog.copyOptions()[1]->click();
        dialog.confirmButton()->click();
        // The second option comes back as 1, counted from zero, so a caller can use it directly as
        // a track index.
        EXPECT_EQ(dialog.choice(), (StudioAddTrackChoice{QStringLiteral("vie"), StudioAddTrackSource::copyTimings, 1}));
    }
    {
        StudioAddTrackDialog dialog(inputs);
        dialog.show();
        dialog.copyOptions()[1]->click();
        // The same stale pick as with the empty track, now for the import: the copy option was
        // clicked first and must not travel with the file source.
        dialog.sourceOption(StudioAddTrackSource::importFile)->click();
        dialog.confirmButton()->click();
        EXPECT_EQ(dialog.choice(), (StudioAddTrackChoice{QStringLiteral("vie"), StudioAddTrackSource::importFile, std::nullopt}));
        StudioAddTrackDialog cancelled(inputs);
        cancelled.show();
        cancelled.cancelButton()->click();
        // Cancelling gives an empty choice, not one filled with the defaults, so a caller can tell
        // "nothing wanted" from "vie with the first source".
        EXPECT_FALSE(cancelled.choice());
        EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    }
}

TEST_F(SubtitlePanelTest, TheTrackListNamesEachTrackAndDispatchesTheDialogsChoices)
{
    // One record type for all callbacks keeps their calls in a single list, which checks the order
    // and the absence of extra calls as well as the arguments. The number is a track index in most
    // of them; a shift needs it for milliseconds and puts the index in the text.
    struct Call {
        QString what;
        QString text;
        qint64 number = 0;
        bool operator==(const Call&) const = default;
    };
    QList<Call> calls;
    StudioSubtitlePanel::Callbacks c;
    // An empty track has no source, which is written as -1 here so that it cannot be mistaken for
    // a copy of track 0.
    c.onAddTrack = [&](QString lang, std::optional<int> from) { calls << Call{QStringLiteral("add"), lang, from.value_or(-1)}; };
    c.onTranscribe = [&](QString lang) { calls << Call{QStringLiteral("transcribe"), lang}; };
    c.onImportTrack = [&](QString lang) { calls << Call{QStringLiteral("import"), lang}; };
    c.onShiftTrack = [&](int i, qint64 ms) { calls << Call{QStringLiteral("shift"), QString::number(i), ms}; };
    c.onTrackLanguage = [&](int i, QString key) { calls << Call{QStringLiteral("language"), key, i}; };
    c.onOpenTrack = [&](int i) { calls << Call{QStringLiteral("open"), {}, i}; };
    c.onRemoveTrack = [&](int i) { calls << Call{QStringLiteral("remove"), {}, i}; };
    c.onExportSrt = [&](int i) { calls << Call{QStringLiteral("srt"), {}, i}; };
    c.onBurnTrack = [&](int i) { calls << Call{QStringLiteral("burn"), {}, i}; };
    StudioSubtitlePanel panel(c);
    panel.resize(600, 900);
    // The visibility checks further down need a shown panel; the empty state is checked before any
    // values are set.
    panel.show();

    // No track: the count, the hint and the save button say so.
    EXPECT_EQ(panel.trackCount()->text(), QStringLiteral("None yet"));
    EXPECT_EQ(panel.listHint()->text(), l10n(QStringLiteral("converter.panels.subtitles.emptyHint")));
    EXPECT_FALSE(panel.saveButton()->reacts());
    EXPECT_EQ(panel.saveButton()->text(), QStringLiteral("Save the video"));

    StudioSubtitlePanel::Values v;
    v.tracks = threeTracks();
    panel.setValues(v);
    EXPECT_EQ(panel.trackCount()->text(), QStringLiteral("3 tracks"));
    EXPECT_TRUE(panel.saveButton()->reacts());
    EXPECT_EQ(panel.saveButton()->text(), QStringLiteral("Save the video with 3 tracks"));
    // The copy keeps the source's own container: the hint under the button names none.
    for (const QLabel* label : panel.findChildren<QLabel*>())
        for (const char* container : {"MKV", "MP4", "WebM", "MOV"})
            EXPECT_FALSE(label->text().contains(QLatin1String(container))) << label->text().toStdString();
    // The rows are fetched after setValues(), since they stand for the tracks it was given, in the
    // same order.
    const QList<StudioSubTrackRow*> rows = panel.trackRows();
    ASSERT_EQ(rows.size(), 3);
    const QStringList names{"English", "German", "XYZ"};
    // The number of lines is left out for a track that has not been read, and one line takes the
    // singular.
    const QStringList details{"In the video", QString::fromUtf8("Edited \u00B7 2 lines"), QString::fromUtf8("New \u00B7 1 line")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i]->nameLabel()->text(), names[i]);
        EXPECT_EQ(rows[i]->detailLabel()->text(), details[i]);
        // The mark belongs to tracks that differ from the file. Of the three, the one as it stands
        // in the video is unmarked, while the edited and the new one are marked.
        EXPECT_EQ(rows[i]->marked(), i > 0) << i;
    }
    // A file's track as read, unedited.
    EXPECT_EQ(StudioSubTrackRow::detailText(StudioSubTrack{QStringLiteral("eng"), 0, true, false, {{0, 1, QStringLiteral("a")}}}),
              QStringLiteral("1 line"));
    // The order of the chips is fixed by the clicks below: language, half a second earlier, half a
    // second later, export, burn in. Inserting one in between shifts the indexes used here.
    QList<StudioTinyAction*> chips = rows[1]->actions();
    ASSERT_EQ(chips.size(), 5);
    EXPECT_EQ(chips[0]->text(), QStringLiteral("German"));
    chips[1]->click();
    chips[2]->click();
    chips[3]->click();
    chips[4]->click();
    rows[1]->editButton()->click();
    rows[2]->removeButton()->click();
    // The calls have to carry the index of the row they came from, 1 for the chips and the edit
    // button and 2 for the remove button, and come in the order of the clicks.
    EXPECT_EQ(calls, (QList<Call>{{"shift", "1", -500}, {"shift", "1", 500}, {"srt", {}, 1}, {"burn", {}, 1}, {"open", {}, 1}, {"remove", {}, 2}}));
    calls.clear();

    // The language chip opens the picker on the track's language; a choice is reported, a cancel not.
    chips[0]->click();
    auto* picker = panel.findChild<StudioLangPickDialog*>();
    ASSERT_TRUE(picker && picker->isVisible());
    // The list's rows run parallel to shownKeys(), so the position of ger in the keys is the row
    // to look at. The tint is recognised by a background in the row widget's style sheet.
    EXPECT_TRUE(picker->list()->itemWidget(picker->list()->item(int(picker->shownKeys().indexOf(QStringLiteral("ger")))))->styleSheet().contains(
        QStringLiteral("background")));
    clickLanguageRow(picker, QStringLiteral("spa"));
    EXPECT_EQ(calls, (QList<Call>{{"language", "spa", 1}}));
    calls.clear();
    // Opens the picker for the first row directly and uses the returned pointer, as a search by
    // type might find the picker that was just used.
    StudioLangPickDialog* again = panel.openLanguageDialog(0);
    again->reject();
    EXPECT_TRUE(calls.isEmpty());

    // Each choice of the add-track dialog goes to its own callback.
    const auto addWith = [&](StudioAddTrackSource source, int copy) {
        panel.addTrackButton()->click();
        // Lets pending events run before the dialogs are looked up, so that closing the previous
        // one and showing the new one are both done.
        QTest::qWait(0);
        // A dialog closed earlier can still be a child of the panel, so the lookup goes by
        // visibility and not by the first child found.
        StudioAddTrackDialog* dialog = nullptr;
        for (auto* d : panel.findChildren<StudioAddTrackDialog*>())
            if (d->isVisible())
                dialog = d;
        // A fatal assertion inside a lambda leaves only the lambda; the test goes on and then
        // fails on the list of calls.
        ASSERT_TRUE(dialog);
        dialog->sourceOption(source)->click();
        if (copy >= 0)
            dialog->copyOptions()[copy]->click();
        dialog->confirmButton()->click();
    };
    addWith(StudioAddTrackSource::copyTimings, 2);
    addWith(StudioAddTrackSource::blank, -1);
    addWith(StudioAddTrackSource::transcribe, -1);
    addWith(StudioAddTrackSource::importFile, -1);
    // The index 2 passes from the dialog's third copy option to the callback. Recognition and
    // import have callbacks of their own and bring only the language, so their number keeps its
    // default of 0.
    EXPECT_EQ(calls, (QList<Call>{{"add", "vie", 2}, {"add", "vie", -1}, {"transcribe", "vie"}, {"import", "vie"}}));
    QStringList langNames;
    for (const char* code : {"ger", "und", "xyz"})
        langNames << StudioSubtitlePanel::langName(QLatin1String(code));
    EXPECT_EQ(langNames, (QStringList{"German", "Other / unknown", "XYZ"}));

    // While a recognition runs, its card stands alone; while a track is read, the notice.
    int stops = 0;
    // Only the stop callback is set for this panel; nothing in this part clicks a control that
    // would need another.
    StudioSubtitlePanel::Callbacks stopping;
    stopping.onCancelTranscribe = [&] { ++stops; };
    StudioSubtitlePanel running(stopping);
    running.show();
    v.transcribing = true;
    v.transcribeProgress = 0.455;
    v.transcribeEta = QStringLiteral("About a minute");
    running.setValues(v);
    EXPECT_TRUE(running.progress()->isVisible());
    EXPECT_FALSE(running.trackList()->isVisible());
    // No stage was given, so the card falls back to its general text; the later call with
    // "Listening…" replaces it.
    EXPECT_EQ(running.progress()->stageLabel()->text(), QStringLiteral("Transcribing…"));
    // 0.455 is 45.5 percent, which is rounded to 46 and not cut to 45.
    EXPECT_EQ(running.progress()->percentLabel()->text(), QStringLiteral("46%"));
    EXPECT_EQ(running.progress()->bar()->maximum(), 1000);
    EXPECT_EQ(running.progress()->note()->text(), l10n(QStringLiteral("converter.panels.transcribe.localNoteEta"), {{QStringLiteral("eta"), v.transcribeEta}}));
    running.progress()->stopButton()->click();
    EXPECT_EQ(stops, 1);
    // A share of 0 means that none is known yet. A QProgressBar whose minimum and maximum are both
    // 0 shows itself as busy, which is why the maximum drops from 1000 to 0.
    v.transcribeProgress = 0;
    v.transcribeStage = QStringLiteral("Listening…");
    v.transcribeEta.clear();
    running.setValues(v);
    EXPECT_EQ(running.progress()->bar()->maximum(), 0) << "running without a known share";
    EXPECT_EQ(running.progress()->stageLabel()->text(), QStringLiteral("Listening…"));
    EXPECT_EQ(running.progress()->note()->text(), l10n(QStringLiteral("converter.panels.transcribe.localNote")));
    // Shares outside 0 to 1 are held at the ends, so a recognizer that overshoots cannot show 170%
    // or a negative number.
    EXPECT_EQ(StudioTranscribeProgress::percent(1.7), 100);
    EXPECT_EQ(StudioTranscribeProgress::percent(-0.2), 0);
    v.transcribing = false;
    v.readingTrack = true;
    running.setValues(v);
    EXPECT_TRUE(running.readingNotice()->isVisible());
    // Reading a track has no share to show: a small turning ring stands beside the text, no bar.
    auto* ring = dynamic_cast<TurningRing*>(running.readingNotice()->findChild<QWidget*>(QStringLiteral("studio-subtitle-reading-spinner")));
    // The cast gives null both when no child has that name and when it is another kind of widget;
    // either way the lines below could not use it.
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->width(), ring->height());
    EXPECT_FALSE(running.readingNotice()->findChild<QProgressBar*>());
    EXPECT_FALSE(running.progress()->isVisible());
    EXPECT_FALSE(running.trackList()->isVisible());
}

TEST_F(SubtitlePanelTest, TheLineEditorMarksScrollsNudgesAndWarns)
{
    // Each nudge is noted as edge and milliseconds, with 0 for the start of the line and 1 for its
    // end.
    QList<QPair<int, qint64>> nudges;
    QStringList typed;
    QList<int> selected;
    int starts = 0;
    StudioSubtitlePanel::Callbacks c;
    c.onNudge = [&](int edge, qint64 ms) { nudges.append({edge, ms}); };
    c.onLineTextChanged = [&](QString text) { typed << text; };
    c.onSelectLine = [&](int i) { selected << i; };
    c.onStartToPlayhead = [&] { ++starts; };
    StudioSubtitlePanel panel(c);
    panel.resize(640, 1000);
    panel.show();
    StudioSubtitlePanel::Values v;
    v.tracks = threeTracks();
    // The open track's lines are given twice, in its track and in openLines. Here both are empty,
    // which is the state under test; further down both are filled from the same list.
    v.tracks[2].lines.clear();
    v.openTrack = 2;
    panel.setValues(v);
    // An open track without lines.
    EXPECT_TRUE(panel.editor()->isVisible());
    EXPECT_FALSE(panel.trackList()->isVisible());
    EXPECT_EQ(panel.editorTitle()->text(), QStringLiteral("Editing XYZ"));
    EXPECT_EQ(panel.lineCountLabel()->text(), QStringLiteral("No lines"));
    // The table keeps its frame and its four column titles; the hint fills its body.
    EXPECT_TRUE(panel.noLinesHint()->isVisible());
    EXPECT_TRUE(panel.lines()->isVisible());
    EXPECT_TRUE(panel.lines()->horizontalHeader()->isVisible());
    EXPECT_EQ(panel.lines()->model()->columnCount(), 4);
    // Being a child of the viewport puts the hint below the header and inside the frame, so it
    // covers the empty body without hiding the column titles.
    EXPECT_EQ(panel.noLinesHint()->parentWidget(), panel.lines()->viewport());
    EXPECT_FALSE(panel.lineBlock()->isVisible());
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/studio"));
    EXPECT_TRUE(panel.grab().save(buildDir() + QStringLiteral("/screenshots/studio/subtitle-no-lines.png")));

    // Forty lines, none selected: the table without the editing block.
    QList<SubtitleLine> lines;
    // Each line lasts 800 ms and starts on a full second, which leaves gaps of 200 ms where no
    // line plays.
    for (int i = 0; i < 40; ++i)
        lines << SubtitleLine{i * 1000, i * 1000 + 800, QStringLiteral("line %1").arg(i + 1)};
    lines[3] = SubtitleLine{2500, 3500, QStringLiteral("two\nwords")};
    lines[5] = SubtitleLine{5000, 5000, QString()};
    v.tracks[2].lines = lines;
    v.openLines = lines;
    panel.setValues(v);
    EXPECT_EQ(panel.lineCountLabel()->text(), QStringLiteral("40 lines"));
    EXPECT_TRUE(panel.lines()->isVisible());
    EXPECT_FALSE(panel.lineBlock()->isVisible());
    // The row height is part of the scroll arithmetic below: eight rows of 34 pixels make the 272
    // that is waited for.
    EXPECT_EQ(panel.lines()->verticalHeader()->defaultSectionSize(), 34);
    StudioSubtitleLineModel* model = panel.lineModel();
    using M = StudioSubtitleLineModel;
    // The table joins the two rows of text with a blank to stay on one line; the editor field
    // below has to bring back the real break.
    EXPECT_EQ(model->data(model->index(3, M::text), Qt::DisplayRole).toString(), QStringLiteral("two words"));
    EXPECT_EQ(model->data(model->index(3, M::timing), Qt::DisplayRole).toString(), QStringLiteral("00:02.500 > 00:03.500"));
    EXPECT_EQ(model->data(model->index(5, M::duration), Qt::DisplayRole).toString(), QStringLiteral("0.0s"));
    EXPECT_EQ(model->data(model->index(5, M::duration), Qt::ForegroundRole).value<QBrush>().color(), AppColors::qcolor(AppColors::roles().danger));
    EXPECT_EQ(model->data(model->index(5, M::text), Qt::DisplayRole).toString(), QStringLiteral("Empty caption"));
    struct Clock {
        qint64 ms;
        const char* text;
    };
    // 3723456 ms is 1 h, 2 min and 3.456 s. The hour appears only when there is one, milliseconds
    // are not rounded up into the next minute, and a time before zero reads as zero.
    for (const Clock& clock : {Clock{3723456, "1:02:03.456"}, Clock{59999, "00:59.999"}, Clock{-20, "00:00.000"}})
        EXPECT_EQ(studioSubClock(clock.ms), QLatin1String(clock.text));
    QStringList lengths;
    for (qint64 ms : {1240, 2000, -500})
        lengths << M::durationText(ms);
    // Unlike the clock, a length keeps its minus sign, so a line that ends before it starts can be
    // recognised in the table.
    EXPECT_EQ(lengths, (QStringList{"1.2s", "2.0s", "-0.5s"}));

    // The playhead marks the first line that holds it, repainting only the rows it leaves and reaches.
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    panel.setPlayhead(2600);
    EXPECT_EQ(model->active(), 2) << "lines 3 and 4 both hold 2.6 s; the first is marked";
    // Line 1 held the start, where the playhead stood: its row and the new one.
    ASSERT_EQ(changes.count(), 2);
    // The first argument of dataChanged is the top left index; the old row is reported before the
    // new one.
    EXPECT_EQ(changes[0].at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changes[1].at(0).toModelIndex().row(), 2);
    EXPECT_FALSE(model->data(model->index(2, M::number), Qt::DecorationRole).isNull());
    EXPECT_TRUE(model->data(model->index(0, M::number), Qt::DecorationRole).isNull());
    // The last line ends at 39800, so 39900 lies behind all of them and the mark is taken away
    // instead of resting on the last line.
    panel.setPlayhead(39900);
    EXPECT_EQ(model->active(), -1);
    // 800 is exactly where the first line ends; the end still belongs to it.
    EXPECT_EQ(StudioSubtitlePanel::activeAt(lines, 800), 0);

    // A click on a row asks for it; the studio's selection then scrolls two rows above it.
    QTest::mouseClick(panel.lines()->viewport(), Qt::LeftButton, {}, panel.lines()->visualRect(model->index(1, M::text)).center());
    // The click only asks. The test plays the studio's part and answers with another line, 10, to
    // show that the given value decides what is selected.
    EXPECT_EQ(selected, QList<int>{1});
    QScrollBar* bar = panel.lines()->verticalScrollBar();
    v.selectedLine = 10;
    v.lineText = lines[10].text;
    panel.setValues(v);
    // Row 10 less two rows of context is 8, times 34 is 272. The wait allows for a scroll bar that
    // takes time to arrive, and the value is printed if it does not.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == 272; }, 5000)) << bar->value();
    // One row less two would be -34 and is held at 0; row 39 would ask for 37 × 34 = 1258 and is
    // held at the given maximum of 1156.
    EXPECT_EQ(StudioSubtitlePanel::scrollTarget(1, 1156), 0);
    EXPECT_EQ(StudioSubtitlePanel::scrollTarget(39, 1156), 1156);
    v.selectedLine = 1;
    v.lineText = lines[1].text;
    panel.setValues(v);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == 0; }, 5000)) << bar->value();
    EXPECT_TRUE(panel.lineBlock()->isVisible());
    EXPECT_FALSE(panel.badTiming()->isVisible());
    EXPECT_EQ(panel.lineText()->placeholderText(), QStringLiteral("Text of line 2"));
    EXPECT_EQ(panel.startRow()->time()->text(), QStringLiteral("00:01.000"));
    EXPECT_EQ(panel.endRow()->time()->text(), QStringLiteral("00:01.800"));

    // The nudges of either edge and the playhead button.
    for (QPushButton* b : panel.startRow()->nudges())
        b->click();
    panel.endRow()->nudges().last()->click();
    panel.startRow()->playheadButton()->click();
    // The start row's four buttons run from the largest step back to the largest step forward; the
    // fifth entry is the last button of the end row.
    EXPECT_EQ(nudges, (QList<QPair<int, qint64>>{{0, -100}, {0, -10}, {0, 10}, {0, 100}, {1, 100}}));
    // The label uses the real minus sign U+2212, so a comparison with an ordinary hyphen would
    // fail.
    EXPECT_EQ(panel.startRow()->nudges().first()->text(), QString::fromUtf8("\u2212100"));
    EXPECT_EQ(starts, 1);

    // Typing reports each change; the studio's answer keeps the field as typed.
    panel.lineText()->setFocus();
    panel.lineText()->moveCursor(QTextCursor::End);
    QTest::keyClicks(panel.lineText(), QStringLiteral("ab"));
    EXPECT_EQ(typed, (QStringList{"line 2a", "line 2ab"}));
    v.lineText = typed.last();
    v.openLines[1].text = typed.last();
    panel.setValues(v);
    EXPECT_EQ(panel.lineText()->textCursor().position(), 8);
    // A line that holds a break is edited with it.
    v.selectedLine = 3;
    v.lineText = lines[3].text;
    panel.setValues(v);
    EXPECT_EQ(panel.lineText()->toPlainText(), QStringLiteral("two\nwords"));
    // A line that ends where it starts is warned of while it is selected.
    v.selectedLine = 5;
    v.lineText.clear();
    panel.setValues(v);
    EXPECT_TRUE(panel.badTiming()->isVisible());
}

TEST_F(SubtitlePanelTest, TheStageDrawsThePlayingLineAtItsSizeInEitherDirection)
{
    struct Size {
        double height;
        double pixels;
    };
    // The size is a fifteenth of the stage's height, held between 11 and 30 pixels: 300 gives 20,
    // 100 would give 6.7 and stays at 11, 1080 would give 72 and stays at 30.
    for (const Size& s : {Size{100, 11}, Size{165, 11}, Size{300, 20}, Size{450, 30}, Size{1080, 30}})
        EXPECT_DOUBLE_EQ(StudioSubtitleLineLayer::fontPixelSize(s.height), s.pixels) << s.height;
    // The three lines overlap in pairs, and the first is blank. At 600 both of the first two are
    // playing and the one with text wins; at 1500 the second and third are, and the earlier one
    // wins.
    const QList<SubtitleLine> lines{{0, 1000, QStringLiteral("  ")}, {500, 1500, QStringLiteral("Hello\nthere")}, {1000, 2000, QStringLiteral("مرحبا")}};
    EXPECT_EQ(StudioSubtitleLineLayer::lineAt(lines, 600), 1) << "a blank line is passed over";
    EXPECT_EQ(StudioSubtitleLineLayer::lineAt(lines, 1500), 1) << "both ends belong to the line";
    EXPECT_EQ(StudioSubtitleLineLayer::lineAt(lines, 1600), 2);
    EXPECT_EQ(StudioSubtitleLineLayer::lineAt(lines, 2001), -1);

    // The box is centred, so its place must not change with the reading direction; the Arabic line
    // is checked in both as well.
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        StudioSubtitleLineLayer layer;
        layer.setLayoutDirection(direction);
        layer.resize(480, 270);
        layer.show();
        EXPECT_TRUE(layer.shownBox().isEmpty()) << "no open track";
        layer.setLines(lines);
        layer.setPosition(700);
        EXPECT_EQ(layer.shownText(), QStringLiteral("Hello\nthere"));
        const QRectF box = layer.shownBox();
        EXPECT_NEAR(box.center().x(), 240, 0.5);
        EXPECT_GT(box.top(), 200);
        EXPECT_LE(box.bottom(), 270);
        // At a height of 270 the letters are 18 pixels. Two rows of 18 × 1.15 plus 6 pixels of
        // padding make 47.4.
        EXPECT_NEAR(box.height(), 2 * 18 * 1.15 + 6, 0.5);
        layer.setPosition(1800);
        EXPECT_EQ(layer.shownText(), QStringLiteral("مرحبا"));
        EXPECT_NEAR(layer.shownBox().center().x(), 240, 0.5);
        // Drawn: white letters on the dark box near the bottom, nothing above it.
        const QImage shot = layer.grab().toImage();
        int white = 0;
        // The box is cut to the image, since asking for a pixel outside it is invalid.
        const QRect drawn = layer.shownBox().toAlignedRect() & shot.rect();
        for (int x = drawn.left(); x <= drawn.right(); ++x)
            for (int y = drawn.top(); y <= drawn.bottom(); ++y)
                white += qGray(shot.pixel(x, y)) > 200;
        EXPECT_GT(white, 10);
        // Two rows stand 1.15 times the 18-pixel size apart, the second ending inside the box.
        layer.setLines(QList<SubtitleLine>{{0, 1000, QStringLiteral("HH\nHH")}});
        // The text is two rows of H because that letter's upright strokes have no gap from top to
        // bottom. Each row of text is therefore one unbroken run of bright pixel rows, and its
        // first row is the top of the letters.
        layer.setPosition(500);
        const QImage rows = layer.grab().toImage();
        // One pixel is taken off each side so that the edge of the box does not count as ink.
        const QRect rowBox = layer.shownBox().toAlignedRect().adjusted(1, 1, -1, -1) & rows.rect();
        QList<int> inkTops;
        int lastInk = -1;
        bool inInk = false;
        for (int y = rowBox.top(); y <= rowBox.bottom(); ++y) {
            bool ink = false;
            for (int x = rowBox.left(); x <= rowBox.right() && !ink; ++x)
                ink = qGray(rows.pixel(x, y)) > 200;
            // A run begins where a bright row follows a dark one, so one top is noted for each row
            // of text.
            if (ink && !inInk)
                inkTops << y;
            if (ink)
                lastInk = y;
            inInk = ink;
        }
        ASSERT_EQ(inkTops.size(), 2);
        EXPECT_LT(lastInk, rowBox.bottom() - 1) << "the last row ends inside the box";
        // 18 × 1.15 is 20.7, but rows are whole pixels; the tolerance of 0.75 admits a distance of
        // 20 or 21.
        EXPECT_NEAR(inkTops[1] - inkTops[0], 18 * 1.15, 0.75);
        // No lines at all is different from a list where none is playing: it stands for no open
        // track and clears the text at a position that had one.
        layer.setLines(std::nullopt);
        EXPECT_TRUE(layer.shownText().isEmpty());
    }
}

// The track list and both dialogs in each look: every chip and button shows its whole text.
TEST_F(SubtitlePanelTest, TheTrackListAndItsDialogsShowTheirWholeTextsInEveryLook)
{
    // Has to be a named object. A temporary would be destroyed at the end of this statement,
    // before the loop changes the look of the whole application.
    const tarvo::test::ApplicationLookRestorer applicationLook;
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/studio");
    QDir().mkpath(folder);
    for (const auto& [look, language, dark] : {std::tuple{"light", "en", false}, std::tuple{"dark", "en", true}, std::tuple{"arabic", "ar", false}}) {
        SCOPED_TRACE(look);
        // Language and theme are in place before the panel is built, so its texts, colours and
        // widths come from the look under test.
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        StudioSubtitlePanel panel({});
        panel.resize(640, 700);
        StudioSubtitlePanel::Values v;
        v.tracks = threeTracks();
        panel.setValues(v);
        panel.show();
        // Widths are final only after the window is exposed and the waiting layout events have
        // run; measured earlier, the chips could still have provisional sizes.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        QCoreApplication::processEvents();
        for (StudioSubTrackRow* row : panel.trackRows()) {
            for (StudioTinyAction* chip : row->actions()) {
                // A chip narrower than its size hint would have to cut its text. The check matters
                // most for languages with longer words.
                EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->text().toStdString();
            }
        }
        panel.grab().save(folder + QStringLiteral("/subtitle-tracks-") + QLatin1String(look) + QStringLiteral(".png"));
        {
            // The line editor of a track, its times in figures of equal width.
            StudioSubtitlePanel editing({});
            editing.resize(640, 900);
            StudioSubtitlePanel::Values open = v;
            open.openTrack = 0;
            // Steps of 11111 ms give starts such as 00:11.111, 00:22.222 and 00:33.333, so digits
            // of different natural width stand under each other and any unequal spacing shows in
            // the picture.
            for (int i = 0; i < 6; ++i)
                open.openLines << SubtitleLine{i * 11111, i * 11111 + 1800, QStringLiteral("line %1").arg(i + 1)};
            open.selectedLine = 1;
            open.lineText = open.openLines[1].text;
            editing.setValues(open);
            editing.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&editing));
            QCoreApplication::processEvents();
            editing.grab().save(folder + QStringLiteral("/subtitle-editor-") + QLatin1String(look) + QStringLiteral(".png"));
        }
        StudioAddTrackDialog* dialog = panel.openAddTrackDialog();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QCoreApplication::processEvents();
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            // Hidden buttons are passed over, since the layout has not given them a width worth
            // comparing.
            if (button->isVisible()) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            }
        }
        const QImage drawn = dialog->grab().toImage();
        drawn.save(folder + QStringLiteral("/subtitle-add-track-") + QLatin1String(look) + QStringLiteral(".png"));
        // The empty room under the last choice is the dialog's own ground.
        const QRadioButton* last = dialog->sourceOption(StudioAddTrackSource::importFile);
        // A point 60 pixels below the middle of the last choice, in the dialog's coordinates. Its
        // colour is compared with the corner at 2, 2, so a scroll area or container that paints
        // its own background is noticed in each theme.
        const QPoint below = last->mapTo(dialog, QPoint(last->width() / 2, last->height() + 60));
        EXPECT_EQ(drawn.pixelColor(below).name().toStdString(), drawn.pixelColor(2, 2).name().toStdString());
        dialog->reject();
        // The first chip of a row is its language chip, which opens the picker; the add-track
        // dialog was rejected first so that the two do not overlap.
        panel.trackRows().first()->actions().first()->click();
        auto* picker = panel.findChild<StudioLangPickDialog*>();
        ASSERT_TRUE(picker && QTest::qWaitForWindowExposed(picker));
        QCoreApplication::processEvents();
        picker->grab().save(folder + QStringLiteral("/subtitle-language-picker-") + QLatin1String(look) + QStringLiteral(".png"));
        picker->reject();
    }
    // The loop ends in Arabic, so English is loaded again for whatever reads texts after this
    // test.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

} // namespace

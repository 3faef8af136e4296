/*
 * Exercises the batch URL import dialog both directly and through its awaitable opener, with an
 * in-memory stand for the concurrency setting. Text put into the editor is sorted into unique
 * valid links, duplicates and invalid parts, which drive the status line, the confirm button and
 * the links returned; the raw text goes to the draft callback. Short texts are counted at once,
 * long ones in the background, so tests with long texts wait for the count. Concurrency changes
 * are stored immediately and outlast a cancelled dialog. The remaining tests measure the editor's
 * geometry and its undo steps.
 */
#include "core/l10n/localization.h"
#include "features/home/presentation/header/batch_url_import_dialog.h"
#include "core/theme/app_theme.h"
#include "support/await.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QLabel>
#include <QMimeData>
#include <QTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvo;
using tarvo::test::awaitTask;

namespace {

// Holds the setting in memory and records the writes that come from a dialog. The functions it
// hands out capture this object, so it has to outlive the dialog; the tests declare it first,
// which destroys it last.
struct StoredConcurrency {
    int value = 3;
    QList<int> writes;
    std::function<void()> changed;
    // Returns the reader, the writer and the subscription, in that order. The writer does not call
    // the change callback, and a new subscriber replaces the one before. The context object is
    // ignored, so the callback remains after its dialog is gone and must not be triggered then.
    BatchConcurrencySetting setting()
    {
        return {[this] { return value; },
                [this](int v) {
                    value = v;
                    writes << v;
                },
                [this](QObject*, std::function<void()> onChange) { changed = std::move(onChange); }};
    }
    // Another writer of the setting (the settings screen).
    void storeElsewhere(int v)
    {
        // The value is stored before the callback runs, because a listener that reads the setting
        // back must get the new one. Nothing goes into writes here, which lets a test tell this
        // writer from the dialog.
        value = v;
        if (changed)
            changed();
    }
};

TEST(BatchUrlImportDialog, CountsTheLinksAndLabelsTheConfirmButton)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    StoredConcurrency stored;
    QStringList drafts;
    BatchUrlImportDialog dialog(QString(), [&](const QString& t) { drafts << t; }, stored.setting());
    EXPECT_FALSE(dialog.parseResult());
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    EXPECT_EQ(dialog.confirmButton()->text(), "Download all");
    // With no link to hand over, the shortcut must do nothing. Rejected is also the result a new
    // dialog starts with, so the empty list of links is checked as well.
    QTest::keyClick(dialog.editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.confirmedUrls().isEmpty());

    // Scheme and host are compared without regard to case, so the second line repeats the first.
    // That leaves one valid link, one duplicate and one invalid entry, and the duplicate counts as
    // neither valid nor invalid.
    dialog.editor()->setPlainText("https://a.test/x\nHTTPS://A.TEST/x\nsome words");
    ASSERT_TRUE(dialog.parseResult());
    EXPECT_EQ(dialog.parseResult()->validUrls.size(), 1);
    EXPECT_EQ(dialog.parseResult()->duplicateCount, 1);
    EXPECT_EQ(dialog.statusText()->text(), "1 valid, 1 invalid");
    EXPECT_EQ(dialog.statusDetail()->text(), "1 duplicate removed");
    EXPECT_EQ(dialog.statusLine()->accessibleName(), "1 valid, 1 invalid. 1 duplicate removed");
    // Some valid and some invalid entries give a warning, no valid one gives an error, and valid
    // ones alone give ok; the texts below go through the other two.
    EXPECT_EQ(dialog.statusLine()->property("statusRole").toString(), "warning");
    EXPECT_EQ(dialog.confirmButton()->text(), "Download 1");
    // The draft receives the text as typed, with the duplicate and the invalid words still in it.
    EXPECT_EQ(drafts.last(), "https://a.test/x\nHTTPS://A.TEST/x\nsome words");

    dialog.editor()->setPlainText("only words");
    EXPECT_EQ(dialog.statusLine()->property("statusRole").toString(), "error");
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());

    // No duplicates, no second line; a blank text shows no status at all, in a slot that keeps
    // its height so that nothing below it moves.
    dialog.editor()->setPlainText("https://a.test/x");
    EXPECT_EQ(dialog.statusLine()->property("statusRole").toString(), "ok");
    EXPECT_TRUE(dialog.statusDetail()->isHidden());
    EXPECT_EQ(dialog.statusLine()->accessibleName(), "1 valid, 0 invalid");
    // Spaces and line breaks alone count as blank and not as an invalid entry.
    dialog.editor()->setPlainText("   \n ");
    EXPECT_TRUE(dialog.statusLine()->isHidden());
    EXPECT_EQ(dialog.findChild<QWidget*>("batch-url-import-status-slot")->height(), 40);
}

TEST(BatchUrlImportDialog, APastedBlockGetsItsOwnLinesAndCtrlEnterReturnsTheUniqueLinks)
{
    StoredConcurrency stored;
    QStringList drafts;
    BatchUrlImportDialog dialog("notes", [&](const QString& t) { drafts << t; }, stored.setting());
    dialog.show();
    QApplication::clipboard()->setText("https://a.test/1\nhttps://b.test/2\nhttps://a.test/1");
    dialog.editor()->paste();
    // The block starts on a new line because "notes" stands before the cursor, and a line break is
    // added after it so that the next paste or typing starts on a fresh line.
    EXPECT_EQ(dialog.editor()->toPlainText(), "notes\nhttps://a.test/1\nhttps://b.test/2\nhttps://a.test/1\n");
    // A break between lines counts as one character, so a position equal to the text's length is
    // the very end, on the empty last line.
    EXPECT_EQ(dialog.editor()->textCursor().position(), dialog.editor()->toPlainText().size());
    EXPECT_EQ(drafts.last(), dialog.editor()->toPlainText());
    QTest::keyClick(dialog.editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // "notes" is no link and the third pasted line repeats the first, so two links remain, in the
    // order they were entered.
    EXPECT_EQ(dialog.confirmedUrls(), (QStringList{"https://a.test/1", "https://b.test/2"}));
}

TEST(BatchUrlImportDialog, TheConcurrencyIsStoredAtOnceAndATooHighValueIsLowered)
{
    StoredConcurrency stored;
    // One above the slider's highest value: the dialog shows 9 and also writes 9 back.
    stored.value = 10;
    {
        BatchUrlImportDialog dialog(QString(), {}, stored.setting());
        EXPECT_EQ(dialog.concurrencySlider()->value(), 9);
        // The lowered value may be written only after the constructor has returned, so the test
        // waits for it while events run.
        EXPECT_TRUE(QTest::qWaitFor([&] { return stored.value == 9; }, 2000));
        dialog.concurrencySlider()->setValue(4);
        EXPECT_EQ(stored.value, 4);
        dialog.reject();
        // Cancelling drops the links but does not put the old concurrency back.
        EXPECT_EQ(stored.value, 4);
    }
    // The first dialog is destroyed by now, so it cannot write into the cleared record. A value
    // below the range is treated differently from one above it: the slider shows 1 while the
    // stored 0 stays as it is.
    stored.value = 0;
    stored.writes.clear();
    BatchUrlImportDialog low(QString(), {}, stored.setting());
    EXPECT_EQ(low.concurrencySlider()->value(), 1);
    // Gives a delayed write, like the one that lowered 10 to 9, time to happen before its absence
    // is checked.
    QTest::qWait(20);
    EXPECT_TRUE(stored.writes.isEmpty());
    EXPECT_EQ(stored.value, 0);
}

TEST(BatchUrlImportDialog, TheOpenerGetsTheLinksOrNothing)
{
    StoredConcurrency stored;
    QWidget parent;
    // awaitTask holds this function until the dialog closes, so the steps are scheduled beforehand
    // and run from its event loop.
    QTimer::singleShot(50, [&] {
        auto* dialog = parent.findChild<BatchUrlImportDialog*>();
        ASSERT_TRUE(dialog);
        // Two links on one line, parted by a comma, count as two entries.
        dialog->editor()->setPlainText("https://a.test/1, https://b.test/2");
        dialog->confirmButton()->click();
    });
    const std::optional<QStringList> links =
        awaitTask(showBatchUrlImportDialog(&parent, QString(), {}, stored.setting()));
    EXPECT_EQ(links, (QStringList{"https://a.test/1", "https://b.test/2"}));

    QTimer::singleShot(50, [&] {
        BatchUrlImportDialog* dialog = nullptr;
        // The dialog of the first round may still be a child of the parent, so the visible one is
        // picked and not simply the first found.
        for (auto* candidate : parent.findChildren<BatchUrlImportDialog*>())
            if (candidate->isVisible())
                dialog = candidate;
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->editor()->toPlainText(), "https://a.test/1");
        dialog->reject();
    });
    // A cancelled dialog yields no value at all, which a caller can tell from an empty list.
    EXPECT_FALSE(awaitTask(showBatchUrlImportDialog(&parent, "https://a.test/1", {}, stored.setting())));
}

} // namespace

namespace {

TEST(BatchUrlImportDialog, ALongListIsCountedInTheBackgroundAndConfirmingTakesTheTextAsItIsNow)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    StoredConcurrency stored;
    BatchUrlImportDialog dialog(QString(), {}, stored.setting());
    QStringList lines;
    // The remainder runs through 0 to 1499 once and then 0 to 499 again, so 2000 lines hold 1500
    // different links and 500 duplicates.
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("https://media.example.org/watch/%1").arg(i % 1500);
    const QString text = lines.join(QLatin1Char('\n'));
    // A shorter text would be counted at once and the background path would go untested.
    ASSERT_GT(text.size(), BatchUrlImportDialog::kBackgroundParseChars);
    dialog.editor()->setPlainText(text);
    // Until this holds, the result may be missing or belong to an earlier text, so nothing is read
    // from it before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.parseIsCurrent(); }));
    ASSERT_TRUE(dialog.parseResult());
    EXPECT_EQ(dialog.parseResult()->validUrls.size(), 1500);
    EXPECT_EQ(dialog.parseResult()->duplicateCount, 500);
    EXPECT_EQ(dialog.confirmButton()->text(), "Download 1500");

    // A link typed at the end and confirmed at once, before any count of it.
    QTextCursor end = dialog.editor()->textCursor();
    // The cursor stands at the start after setPlainText. textCursor() returns a copy, so the moved
    // cursor has to be set back on the editor.
    end.movePosition(QTextCursor::End);
    dialog.editor()->setTextCursor(end);
    QTest::keyClick(dialog.editor(), Qt::Key_Return);
    QTest::keyClicks(dialog.editor(), QStringLiteral("https://late.example/1"));
    QTest::keyClick(dialog.editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The 1500 links counted before plus the late one: confirming must read the present text and
    // not reuse the last finished count.
    ASSERT_EQ(dialog.confirmedUrls().size(), 1501);
    EXPECT_EQ(dialog.confirmedUrls().last(), QStringLiteral("https://late.example/1"));
}

} // namespace

namespace {

// Ctrl+Enter confirms wherever the focus is inside the dialog, not only in the field.
TEST(BatchUrlImportDialog, CtrlEnterConfirmsFromAnywhereInTheDialog)
{
    StoredConcurrency stored;
    QWidget window;
    window.resize(800, 700);
    window.show();
    BatchUrlImportDialog dialog("https://a.test/1", {}, stored.setting(), &window);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // A widget gets the keyboard focus only in an active window, so the dialog is activated before
    // the slider asks for it.
    dialog.activateWindow();
    dialog.concurrencySlider()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.concurrencySlider()->hasFocus(); }));
    // The key goes to the slider, so the shortcut has to be caught by the dialog as a whole and
    // not by the editor.
    QTest::keyClick(dialog.concurrencySlider(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.confirmedUrls(), QStringList{"https://a.test/1"});
}

// The shown value follows the setting when another writer changes it while the dialog is open.
TEST(BatchUrlImportDialog, TheShownConcurrencyFollowsTheSettingLive)
{
    StoredConcurrency stored;
    BatchUrlImportDialog dialog(QString(), {}, stored.setting());
    EXPECT_EQ(dialog.concurrencySlider()->value(), 3);
    // The slider goes from 3 to 6 within this call, with no events run in between.
    stored.storeElsewhere(6);
    EXPECT_EQ(dialog.concurrencySlider()->value(), 6);
    EXPECT_EQ(dialog.findChild<QLabel*>("batch-concurrency-value")->text(), "6");
    // The name read out by assistive technology has to follow as well, or it would still announce
    // the old number.
    EXPECT_EQ(dialog.findChild<QWidget*>("batch-concurrency-section")->accessibleName(),
              Localization::instance().tr("homeBatchConcurrency.semantics", {}, {{"count", "6"}}));
    EXPECT_EQ(stored.writes, QList<int>{}) << "following is no write";
}

// The handle under the field resizes the editor by the drag, between 176 and 360.
TEST(BatchUrlImportDialog, DraggingTheHandleResizesTheEditorWithinItsLimits)
{
    StoredConcurrency stored;
    BatchUrlImportDialog dialog(QString(), {}, stored.setting());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget* box = dialog.findChild<QWidget*>("batch-url-editor");
    QWidget* handle = dialog.findChild<QWidget*>("batch-url-resize-handle");
    ASSERT_TRUE(box && handle);
    EXPECT_EQ(box->height(), BatchUrlImportDialog::kEditorStartHeight);
    // Sends a press, four moves and a release to the handle in its own coordinates, starting from
    // its middle.
    const auto drag = [&](int dy) {
        const QPoint start(handle->width() / 2, handle->height() / 2);
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &event);
        };
        // The moves multiply before they divide, so the last one lands exactly on the full
        // distance: for 30 they are 7, 15, 22 and 30.
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        // In steps, as a hand moves.
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, start + QPoint(0, dy * step / 4), Qt::LeftButton);
        // Qt reports the buttons still held after the event, which for a release of the single
        // pressed button is none.
        send(QEvent::MouseButtonRelease, start + QPoint(0, dy), Qt::NoButton);
    };
    struct Case {
        int dy;
        int height;
    };
    // The drags add up, so their order matters. From the opening height, 40 gives 236 and -20
    // gives 216; 900 stops at 360 and -900 at 176, from where 30 gives 206. The overshoot past a
    // limit is not remembered.
    const Case cases[] = {{40, 236}, {-20, 216}, {900, 360}, {-900, 176}, {30, 206}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dy);
        drag(c.dy);
        EXPECT_EQ(dialog.editorHeight(), c.height);
        // The dialog knows its new height at once, while the box takes it on when the layout next
        // runs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->height() == c.height; })) << box->height();
    }
}

// Each line number stands at the top of its line, and a line that wraps makes its row as tall as
// its wrapped text.
TEST(BatchUrlImportDialog, AWrappedLineMakesItsNumbersRowAsTallAsItsText)
{
    StoredConcurrency stored;
    BatchUrlImportDialog empty(QString(), {}, stored.setting());
    EXPECT_EQ(empty.gutterRows().size(), 1) << "an empty text is one line";

    // The spaces between the links give the text places to wrap, while it stays a single line of
    // the document.
    QString longLine;
    for (int i = 0; i < 40; ++i)
        longLine += QStringLiteral("https://a.test/%1 ").arg(i);
    BatchUrlImportDialog dialog("https://a.test/first\n" + longLine + "\nhttps://b.test/\nhttps://c.test/", {}, stored.setting());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();
    const QList<QRect> rows = dialog.gutterRows();
    ASSERT_EQ(rows.size(), 4);
    // Blocks are numbered from 0, so this is the long second line.
    const QTextBlock wrapped = dialog.editor()->document()->findBlockByNumber(1);
    const int lines = wrapped.layout()->lineCount();
    // With fewer lines the text would hardly have wrapped and the height comparison would show
    // little.
    ASSERT_GE(lines, 3);
    // The third line is short and unwrapped, so its row is the measure: a text wrapped onto four
    // lines needs a row four times as tall.
    EXPECT_EQ(rows[1].height(), lines * rows[2].height());
    // QRect's bottom() is the last pixel row inside, so a row from 0 with height 20 ends at 19 and
    // the next must start at 20, without gap or overlap.
    for (int i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].top(), rows[i - 1].bottom() + 1) << "row " << i + 1 << " follows row " << i;
}

// Every line of the field stands 1.45 times the font's size below the one before, however the
// line came there: the opening text, Enter, a pasted block (even one offered as formatted text,
// which goes in plain), text set from outside.
TEST(BatchUrlImportDialog, EveryLineOfTheFieldStandsOneAndAHalfFontSizesApart)
{
    StoredConcurrency stored;
    QStringList drafts;
    BatchUrlImportDialog dialog("https://a.test/1\nhttps://b.test/2", [&](const QString& t) { drafts << t; }, stored.setting());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTextEdit* field = dialog.editor();
    // Rounded up to whole pixels: a 14 pixel font gives 20.3 and so a pitch of 21.
    const int pitch = int(std::ceil(QFontInfo(field->font()).pixelSize() * 1.45));
    // If the font's own spacing were as wide, the checks below would pass even with no spacing
    // set.
    ASSERT_GT(pitch, QFontMetrics(field->font()).lineSpacing()) << "the spacing is wider than the font's own";
    // Compares the text's layout and the number rows beside it with the same pitch, so the two
    // cannot drift apart unnoticed. The argument names the step before it in a failure message.
    const auto expectSpaced = [&](const char* after) {
        QCoreApplication::processEvents();
        const QList<QRect> rows = dialog.gutterRows();
        ASSERT_EQ(rows.size(), field->document()->blockCount()) << after;
        int n = 0;
        for (QTextBlock block = field->document()->firstBlock(); block.isValid(); block = block.next(), ++n) {
            // A wrapped line would be a multiple of the pitch tall, so each line must fit on one
            // row for the checks that follow.
            ASSERT_EQ(block.layout()->lineCount(), 1) << after << ", line " << n + 1;
            EXPECT_EQ(rows[n].height(), pitch) << after << ", the number of line " << n + 1;
            if (n > 0) {
                EXPECT_EQ(block.layout()->position().y() - block.previous().layout()->position().y(), pitch)
                    << after << ", line " << n + 1;
                EXPECT_EQ(rows[n].top(), rows[n - 1].bottom() + 1) << after << ", the number of line " << n + 1;
            }
        }
    };
    expectSpaced("the opening text");

    QTextCursor end = field->textCursor();
    end.movePosition(QTextCursor::End);
    field->setTextCursor(end);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, QStringLiteral("x"));
    expectSpaced("Enter");

    const QString before = field->toPlainText();
    // The clipboard takes ownership of this object, so it is not deleted here.
    auto* offered = new QMimeData;
    // Bold type and a 40 pixel size would change the line heights if the formatted version were
    // inserted.
    offered->setHtml(QStringLiteral("<b>https://c.test/3</b><br><span style='font-size:40px'>https://d.test/4</span>"));
    offered->setText(QStringLiteral("https://c.test/3\nhttps://d.test/4"));
    QApplication::clipboard()->setMimeData(offered);
    field->paste();
    EXPECT_EQ(field->toPlainText(), before + "\nhttps://c.test/3\nhttps://d.test/4\n");
    EXPECT_EQ(drafts.last(), field->toPlainText());
    // Setting the line spacing changes the document too, so a draft call for it would repeat the
    // same text and make this count 2.
    EXPECT_EQ(drafts.count(field->toPlainText()), 1) << "the spacing is no second edit for the draft";
    for (QTextBlock block = field->document()->firstBlock(); block.isValid(); block = block.next())
        for (const QTextLayout::FormatRange& range : block.textFormats())
            EXPECT_FALSE(range.format.fontWeight() > QFont::Normal || range.format.hasProperty(QTextFormat::FontPixelSize))
                << "pasted formatting: " << block.text().toStdString();
    expectSpaced("the paste");

    // The middle line is empty and still has to keep the full pitch. Replacing the whole text also
    // makes new blocks, which must get the spacing again.
    field->setPlainText("https://e.test/5\n\nhttps://f.test/6");
    expectSpaced("text set from outside");
}

// The dialog with a warning status in both themes and in Arabic, under the build folder for a
// person to look at.
TEST(BatchUrlImportDialog, PicturesInBothThemesAndArabic)
{
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header");
    QDir().mkpath(folder);
    struct Look {
        const char* name;
        const char* language;
        bool dark;
    };
    for (const Look& look : {Look{"light", "en", false}, Look{"dark", "en", true}, Look{"arabic", "ar", false}}) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        QGuiApplication::setLayoutDirection(QString::fromLatin1(look.language) == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        StoredConcurrency stored;
        stored.value = 5;
        // Two unique links, one repeat that differs in case and one invalid line, which together
        // bring up the warning and the duplicate note.
        BatchUrlImportDialog dialog("https://a.test/1\nhttps://A.TEST/1\nsome words\nhttps://b.test/2", {}, stored.setting());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        // The picture is saved without being compared with anything; the test itself fails on a
        // language that does not load or a dialog that is not exposed.
        dialog.grab().save(folder + QStringLiteral("/batch-url-import-%1.png").arg(QString::fromLatin1(look.name)));
        dialog.reject();
    }
    // Direction, theme and language are shared by the whole process, so they are put back for the
    // tests that follow.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::resetInstalled();
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

} // namespace

// A pasted block of links is one step of undo and one of redo, however many lines it brings and
// however the field puts it on lines of its own; typing after it undoes as it did before.
TEST(BatchUrlImportDialog, APasteIsOneUndoStepAndOneRedoStep)
{
    StoredConcurrency stored;
    BatchUrlImportDialog dialog("notes", {}, stored.setting());
    dialog.show();
    QTextEdit* field = dialog.editor();
    QTextCursor end = field->textCursor();
    end.movePosition(QTextCursor::End);
    field->setTextCursor(end);
    QStringList block;
    for (int i = 1; i <= 20; ++i)
        block << QStringLiteral("https://a.test/%1").arg(i);
    // Twenty lines make an undo step per line stand out: a single undo would then leave most of
    // the block behind.
    QApplication::clipboard()->setText(block.join(QStringLiteral("\n")));
    field->paste();
    const QString pasted = field->toPlainText();
    ASSERT_EQ(pasted, "notes\n" + block.join(QStringLiteral("\n")) + "\n");

    // The line breaks added around the block must belong to the same step, or "notes" would come
    // back with one still attached.
    field->undo();
    EXPECT_EQ(field->toPlainText().toStdString(), "notes") << "one undo takes the whole paste back";
    field->redo();
    EXPECT_EQ(field->toPlainText().toStdString(), pasted.toStdString()) << "one redo brings it back whole";
    // The count has to follow the redo as it follows typing; "notes" is no link, so 20 remain.
    EXPECT_EQ(dialog.parseResult() ? dialog.parseResult()->validUrls.size() : 0, 20);

    // Undo and redo move the cursor, so it is put at the end again before typing.
    end = field->textCursor();
    end.movePosition(QTextCursor::End);
    field->setTextCursor(end);
    QTest::keyClicks(field, QStringLiteral("xyz"));
    EXPECT_EQ(field->toPlainText(), pasted + "xyz");
    // Letters typed in a row are merged into one undo step, so this takes back "xyz" whole and
    // leaves the paste for the next undo.
    field->undo();
    EXPECT_EQ(field->toPlainText().toStdString(), pasted.toStdString()) << "typing undoes as it did";
    field->undo();
    EXPECT_EQ(field->toPlainText(), "notes");
}

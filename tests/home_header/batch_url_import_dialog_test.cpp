#include "core/l10n/localization.h"
#include "features/home/presentation/header/batch_url_import_dialog.h"
#include "support/await.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tarvo;
using tarvo::test::awaitTask;

namespace {

struct StoredConcurrency {
    int value = 3;
    QList<int> writes;
    BatchConcurrencySetting setting()
    {
        return {[this] { return value; },
                [this](int v) {
                    value = v;
                    writes << v;
                }};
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
    QTest::keyClick(dialog.editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.confirmedUrls().isEmpty());

    dialog.editor()->setPlainText("https://a.test/x\nHTTPS://A.TEST/x\nsome words");
    ASSERT_TRUE(dialog.parseResult());
    EXPECT_EQ(dialog.parseResult()->validUrls.size(), 1);
    EXPECT_EQ(dialog.parseResult()->duplicateCount, 1);
    EXPECT_EQ(dialog.statusLine()->text(), "1 valid, 1 invalid\n1 duplicate removed");
    EXPECT_EQ(dialog.statusLine()->property("statusRole").toString(), "warning");
    EXPECT_EQ(dialog.confirmButton()->text(), "Download 1");
    EXPECT_EQ(drafts.last(), "https://a.test/x\nHTTPS://A.TEST/x\nsome words");

    dialog.editor()->setPlainText("only words");
    EXPECT_EQ(dialog.statusLine()->property("statusRole").toString(), "error");
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
}

TEST(BatchUrlImportDialog, APastedBlockGetsItsOwnLinesAndCtrlEnterReturnsTheUniqueLinks)
{
    StoredConcurrency stored;
    QStringList drafts;
    BatchUrlImportDialog dialog("notes", [&](const QString& t) { drafts << t; }, stored.setting());
    dialog.show();
    QApplication::clipboard()->setText("https://a.test/1\nhttps://b.test/2\nhttps://a.test/1");
    dialog.editor()->paste();
    EXPECT_EQ(dialog.editor()->toPlainText(), "notes\nhttps://a.test/1\nhttps://b.test/2\nhttps://a.test/1\n");
    EXPECT_EQ(dialog.editor()->textCursor().position(), dialog.editor()->toPlainText().size());
    EXPECT_EQ(drafts.last(), dialog.editor()->toPlainText());
    QTest::keyClick(dialog.editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.confirmedUrls(), (QStringList{"https://a.test/1", "https://b.test/2"}));
}

TEST(BatchUrlImportDialog, TheConcurrencyIsStoredAtOnceAndATooHighValueIsLowered)
{
    StoredConcurrency stored;
    stored.value = 10;
    {
        BatchUrlImportDialog dialog(QString(), {}, stored.setting());
        EXPECT_EQ(dialog.concurrencySlider()->value(), 9);
        EXPECT_TRUE(QTest::qWaitFor([&] { return stored.value == 9; }, 2000));
        dialog.concurrencySlider()->setValue(4);
        EXPECT_EQ(stored.value, 4);
        dialog.reject();
        EXPECT_EQ(stored.value, 4);
    }
    stored.value = 0;
    stored.writes.clear();
    BatchUrlImportDialog low(QString(), {}, stored.setting());
    EXPECT_EQ(low.concurrencySlider()->value(), 1);
    QTest::qWait(20);
    EXPECT_TRUE(stored.writes.isEmpty());
    EXPECT_EQ(stored.value, 0);
}

TEST(BatchUrlImportDialog, TheOpenerGetsTheLinksOrNothing)
{
    StoredConcurrency stored;
    QWidget parent;
    QTimer::singleShot(50, [&] {
        auto* dialog = parent.findChild<BatchUrlImportDialog*>();
        ASSERT_TRUE(dialog);
        dialog->editor()->setPlainText("https://a.test/1, https://b.test/2");
        dialog->confirmButton()->click();
    });
    const std::optional<QStringList> links =
        awaitTask(showBatchUrlImportDialog(&parent, QString(), {}, stored.setting()));
    EXPECT_EQ(links, (QStringList{"https://a.test/1", "https://b.test/2"}));

    QTimer::singleShot(50, [&] {
        BatchUrlImportDialog* dialog = nullptr;
        for (auto* candidate : parent.findChildren<BatchUrlImportDialog*>())
            if (candidate->isVisible())
                dialog = candidate;
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->editor()->toPlainText(), "https://a.test/1");
        dialog->reject();
    });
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
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("https://media.example.org/watch/%1").arg(i % 1500);
    const QString text = lines.join(QLatin1Char('\n'));
    ASSERT_GT(text.size(), BatchUrlImportDialog::kBackgroundParseChars);
    dialog.editor()->setPlainText(text);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.parseIsCurrent(); }));
    ASSERT_TRUE(dialog.parseResult());
    EXPECT_EQ(dialog.parseResult()->validUrls.size(), 1500);
    EXPECT_EQ(dialog.parseResult()->duplicateCount, 500);
    EXPECT_EQ(dialog.confirmButton()->text(), "Download 1500");

    // A link typed at the end and confirmed at once, before any count of it.
    QTextCursor end = dialog.editor()->textCursor();
    end.movePosition(QTextCursor::End);
    dialog.editor()->setTextCursor(end);
    QTest::keyClick(dialog.editor(), Qt::Key_Return);
    QTest::keyClicks(dialog.editor(), QStringLiteral("https://late.example/1"));
    QTest::keyClick(dialog.editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(dialog.confirmedUrls().size(), 1501);
    EXPECT_EQ(dialog.confirmedUrls().last(), QStringLiteral("https://late.example/1"));
}

} // namespace

// A long reply in the chat view, offscreen: its text is laid out once for each width the list
// gives it, whatever the number of size requests and repaints, and it is drawn whole.
#include "assistant_fixture.h"

#include "features/assistant/presentation/ai_chat_view.h"

#include <QListView>
#include <QScrollBar>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class AssistantLongReplyTest : public AssistantTest {};

TEST_F(AssistantLongReplyTest, ALongReplyIsLaidOutOncePerWidthAndDrawnWhole)
{
    // One line of 60,000 characters, words and all, as a reply that never breaks its line.
    QString reply;
    while (reply.size() < 60000)
        reply += QStringLiteral("word%1 ").arg(reply.size() % 97);
    backend.sessions << session(QStringLiteral("s1"), QStringLiteral("Long"), QStringLiteral("active"),
                                QStringLiteral("2026-03-10T11:00:00"),
                                QJsonArray{message(QStringLiteral("m1"), QStringLiteral("user"), QStringLiteral("Tell me everything")),
                                           message(QStringLiteral("m2"), QStringLiteral("assistant"), reply)});
    AiChatView chat(*container, Brand::tarvo, QStringLiteral("s1"));
    chat.resize(900, 700);
    chat.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.shownState() == QLatin1String("messages"); }, 30000));
    QListView* list = chat.list();
    const auto repaintThrice = [&] {
        QApplication::processEvents();
        for (int i = 0; i < 3; ++i) {
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() * i / 2);
            list->viewport()->repaint();
            list->doItemsLayout();
        }
    };
    repaintThrice();
    EXPECT_EQ(chat.bubbleLayouts(), 2) << "each message once at the view's width";
    repaintThrice();
    EXPECT_EQ(chat.bubbleLayouts(), 2) << "size requests and repaints reuse them";

    // The reply wraps over many lines: its row is as tall as its text, not one line.
    const QRect replyRow = list->visualRect(chat.model().index(1));
    EXPECT_GT(replyRow.height(), 60000 / 120 * list->fontMetrics().lineSpacing() / 2);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);

    // A narrower view lays each out again, for the widths it tries (with and without its
    // scroll bar), and then no more; back at the first width, nothing is laid out again.
    chat.resize(700, 700);
    repaintThrice();
    const int narrow = chat.bubbleLayouts();
    EXPECT_GE(narrow, 4);
    EXPECT_LE(narrow, 6);
    repaintThrice();
    EXPECT_EQ(chat.bubbleLayouts(), narrow);
    chat.resize(900, 700);
    repaintThrice();
    EXPECT_EQ(chat.bubbleLayouts(), narrow);
}

} // namespace

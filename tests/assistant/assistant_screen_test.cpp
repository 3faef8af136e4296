/*
 * Drives the assistant's screen, chat view, history panel, top bar and escalation dialog with
 * keys, clicks and pointer moves, then checks what they show, which requests reached the fake
 * backend and what the providers hold. Sessions and queued answers are laid down before the
 * request that reads them, and results that arrive later are waited for on the event loop. The
 * mode, the active chat and the history's selection live in the container, which outlives a
 * screen, so a test can set them beforehand or rebuild a screen and find them again. Language,
 * theme and layout direction belong to the whole application, so tests that change them put them
 * back. The saved pictures are for the eye and are not compared.
 */
#include "assistant_fixture.h"

#include "core/widgets/elided_label.h"
#include "core/widgets/modal_dialog_shell.h"
#include "core/widgets/shimmer.h"
#include "features/assistant/presentation/ai_chat_view.h"
#include "features/assistant/presentation/assistant_panels.h"
#include "features/assistant/presentation/assistant_providers.h"
#include "features/assistant/presentation/assistant_screen.h"
#include "features/assistant/presentation/assistant_views.h"
#include "features/assistant/presentation/escalation_dialog.h"
#include "support/drawn_ink.h"
#include "support/test_paths.h"
#include "core/theme/brand_colors.h"
#include "core/config/brand_config.h"
#include "core/config/brand_look.h"
#include "core/widgets/fade_slide.h"
#include "converter/studio_app_look.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"

#include <QAction>
#include <QDir>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextEdit>
#include <QClipboard>

using namespace tarvo;
using namespace tarvo::test;

// Waits on the event loop until the condition holds.
#define ASSISTANT_WAIT_FOR(cond) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); }, 30000)) << #cond

namespace {

class AssistantScreenTest : public AssistantTest {
protected:
    // Reads the provider afresh on each call, as active() does, so either can stand in a wait's
    // condition and see the change.
    AssistantViewMode mode() { return container->read(assistantViewModeProvider).value(); }
    AssistantSessionId active() { return container->read(activeAiChatProvider).value(); }
    // Sends real key events, so the text and the Return pass through the field's own key handling;
    // setting the text directly would skip that.
    static void typeAndEnter(QWidget* field, const QString& text)
    {
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    static void save(QWidget& w, const QString& name)
    {
        // The pictures go below the build directory. Creating a folder that is already there
        // succeeds, so callers need not check for it.
        const QString folder = test::buildDir() + QStringLiteral("/screenshots/assistant");
        QDir().mkpath(folder);
        // After the 200 ms cross-fade.
        QTest::qWait(300);
        w.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // A session on the backend that the screen shows as the active chat.
    void openChat(const QString& id)
    {
        // The session is set before the mode, because chat mode without a session falls back to
        // the welcome view.
        container->read(activeAiChatProvider).set(id);
        container->read(assistantViewModeProvider).set(AssistantViewMode::chat);
    }
    // The top bar's escalate button clicked, and the dialog it opens once it is there.
    static EscalationDialog* openEscalation(AssistantScreen& screen)
    {
        // The waits here are written out instead of using the macro: a fatal assertion returns
        // without a value, which a function with a result cannot do. The callers assert on the
        // null pointer they get after a timeout.
        QPushButton* escalate = nullptr;
        // The button depends on the session's status, so it may come only after the session has
        // been fetched. The assignment inside the condition keeps the button that ended the wait.
        if (!QTest::qWaitFor([&] { return (escalate = screen.topBar()->findChild<QPushButton*>(QStringLiteral("assistant-escalate"))) != nullptr; },
                             30000))
            return nullptr;
        escalate->click();
        EscalationDialog* dialog = nullptr;
        // The dialog is searched from the window, since the screen hands out no pointer to it.
        const bool opened = QTest::qWaitFor([&] { return (dialog = screen.window()->findChild<EscalationDialog*>()) != nullptr; }, 30000);
        return opened ? dialog : nullptr;
    }
};

} // namespace

TEST_F(AssistantScreenTest, TheWelcomeFieldStartsAChatThatOpensAndRefetchesTheHistory)
{
    AssistantScreen screen(*container, Brand::tarvo);
    screen.resize(1200, 800);
    screen.show();
    EXPECT_EQ(screen.contentIdentity(), QStringLiteral("welcome"));
    auto* welcome = qobject_cast<AssistantWelcomeView*>(screen.content());
    ASSERT_NE(welcome, nullptr);
    // The fake clock stands at 12:00, the first minute that counts as afternoon.
    EXPECT_EQ(welcome->greeting(), QStringLiteral("Good afternoon"));
    // The quick actions keep their own widths and wrap into lines, each line in the middle.
    ASSISTANT_WAIT_FOR(welcome->quickActions().first()->width() > 0);
    // Cards with the same y form one line. Within a line they keep the order of quickActions(), so
    // the first and the last are its two ends.
    QMap<int, QList<QPushButton*>> lines;
    for (QPushButton* card : welcome->quickActions()) {
        EXPECT_EQ(card->width(), card->sizeHint().width()) << card->text().toStdString();
        lines[card->y()] << card;
    }
    EXPECT_GE(lines.size(), 2);
    for (const QList<QPushButton*>& line : lines) {
        const int room = line.first()->parentWidget()->width();
        const int before = line.first()->x();
        const int after = room - (line.last()->geometry().right() + 1);
        EXPECT_LE(std::abs(before - after), 1) << before << " / " << after;
    }
    save(screen, QStringLiteral("welcome"));
    // The history was fetched once, and is watched, so that a refetch after the start can be seen.
    QObject historyWatcher;
    // The watcher lives to the end of the test, so the list stays watched after the welcome view
    // has given way to the chat.
    container->read(aiSessionsProvider).sessions(&historyWatcher);
    ASSISTANT_WAIT_FOR((backend.countTo(QStringLiteral("/assistant/sessions"), QStringLiteral("GET"))) == (1));

    // Spaces alone send nothing and stay in the field. The proof comes further down, where exactly
    // one POST is on record after the real message.
    typeAndEnter(welcome->field(), QStringLiteral("   "));
    EXPECT_EQ(welcome->field()->toPlainText(), QStringLiteral("   "));
    welcome->field()->clear();
    typeAndEnter(welcome->field(), QStringLiteral("  Why is it slow?  "));
    ASSISTANT_WAIT_FOR((mode()) == (AssistantViewMode::chat));
    const QList<RecordedRequest> posts = backend.requestsTo(QStringLiteral("/assistant/sessions"), QStringLiteral("POST"));
    ASSERT_EQ(posts.size(), 1);
    // The outer spaces are taken off before sending, so the body holds the bare question.
    EXPECT_EQ(posts[0].json(), (QJsonObject{{QStringLiteral("message"), QStringLiteral("Why is it slow?")}}));
    ASSERT_TRUE(active());
    EXPECT_EQ(screen.contentIdentity(), QStringLiteral("chat_") + *active());
    // Starting a chat makes the watched list out of date, which shows as a second GET after the
    // first one above.
    ASSISTANT_WAIT_FOR((backend.countTo(QStringLiteral("/assistant/sessions"), QStringLiteral("GET"))) == (2));
    ASSISTANT_WAIT_FOR((screen.chatView()->shownState()) == (QStringLiteral("messages")));
    // The typed message and the reply to it.
    EXPECT_EQ(screen.chatView()->model().messages().size(), 2);
    ASSISTANT_WAIT_FOR((screen.topBar()->middleText()) == (QStringLiteral("Why is it slow?")));
    EXPECT_NE(screen.topBar()->findChild<QPushButton*>(QStringLiteral("assistant-escalate")), nullptr);
    save(screen, QStringLiteral("chat"));
}

TEST_F(AssistantScreenTest, AQuickActionSendsItsMessageOnceAndAFailedStartGivesTheTypedTextBack)
{
    AssistantScreen screen(*container, Brand::pelkin);
    screen.resize(1000, 800);
    screen.show();
    auto* welcome = qobject_cast<AssistantWelcomeView*>(screen.content());
    ASSERT_NE(welcome, nullptr);
    save(screen, QStringLiteral("welcome"));
    // This answer never comes, so the view stays in its submitting state for all the checks below.
    backend.enqueue(QStringLiteral("POST"), QStringLiteral("/assistant/sessions"), {.hang = true});
    QTest::keyClicks(welcome->field(), QStringLiteral("typed first"));
    welcome->quickActions().at(1)->click();
    // The click is handled within the call, so the state can be read without a wait. The text
    // typed before is out of the field although a different message is being sent.
    EXPECT_TRUE(welcome->isSubmitting());
    EXPECT_TRUE(welcome->field()->toPlainText().isEmpty());
    // A second action while the first is under way must be ignored.
    welcome->quickActions().at(2)->click();
    ASSISTANT_WAIT_FOR((backend.countTo(QStringLiteral("/assistant/sessions"), QStringLiteral("POST"))) == (1));
    // A second request would need a moment to arrive. Counting again after a pause shows that none
    // was on its way.
    QTest::qWait(50);
    EXPECT_EQ(backend.countTo(QStringLiteral("/assistant/sessions"), QStringLiteral("POST")), 1);
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/assistant/sessions"), QStringLiteral("POST"))[0].json().value(QStringLiteral("message")).toString(),
              QStringLiteral("How do I get the best quality?"));
    screen.hide();
}

TEST_F(AssistantScreenTest, AFailedTypedStartShowsTheErrorAndKeepsTheText)
{
    AssistantScreen screen(*container, Brand::tarvo);
    screen.resize(1000, 800);
    screen.show();
    auto* welcome = qobject_cast<AssistantWelcomeView*>(screen.content());
    // Queued after the screen is up but before the Return that uses it; the next POST to this path
    // takes it.
    backend.enqueue(QStringLiteral("POST"), QStringLiteral("/assistant/sessions"),
                    {.status = 500, .body = FakeBackend::errorEnvelope(QStringLiteral("INTERNAL"), QStringLiteral("boom"))});
    typeAndEnter(welcome->field(), QStringLiteral("help me"));
    // Submitting ends on success and on failure alike, so the lines below tell which it was: the
    // mode is still welcome, the text is back and the field can be used again.
    ASSISTANT_WAIT_FOR(!welcome->isSubmitting());
    EXPECT_EQ(mode(), AssistantViewMode::welcome);
    EXPECT_EQ(welcome->field()->toPlainText(), QStringLiteral("help me"));
    EXPECT_TRUE(welcome->field()->isEnabled());
    EXPECT_TRUE(snackTexts().contains(QStringLiteral("Could not load. Try again.")));
}

TEST_F(AssistantScreenTest, SendingShowsTheDotsDisablesTheFieldAndTheReplyAppearsAfterTheRefetch)
{
    // The second message has an empty role and the third the role "bot". Neither is dropped: the
    // model holds all three once the session has been read.
    backend.sessions << session(QStringLiteral("s1"), QStringLiteral("Speed"), QStringLiteral("active"), QStringLiteral("2026-03-10T11:00:00"),
                                QJsonArray{message(QStringLiteral("m1"), QStringLiteral("user"), QStringLiteral("hi"), QStringLiteral("2026-03-10T11:00:00")),
                                           message(QStringLiteral("m2"), QString(), QStringLiteral("**Hello** *there*")),
                                           message(QStringLiteral("m3"), QStringLiteral("bot"), QStringLiteral("`code`"))});
    openChat(QStringLiteral("s1"));
    AssistantScreen screen(*container, Brand::norpeqx);
    screen.resize(1100, 800);
    screen.show();
    AiChatView* chat = screen.chatView();
    ASSERT_NE(chat, nullptr);
    ASSISTANT_WAIT_FOR((chat->shownState()) == (QStringLiteral("messages")));
    EXPECT_EQ(chat->model().messages().size(), 3);

    QTest::keyClicks(chat->field(), QStringLiteral("   "));
    // The button follows the same rule as Return: spaces alone are not sent and stay in the field.
    chat->sendButton()->click();
    EXPECT_FALSE(chat->isSending());
    EXPECT_EQ(chat->field()->toPlainText(), QStringLiteral("   "));
    // Without this the three spaces would stand in front of the next typed message.
    chat->field()->clear();

    // The first send hangs: the dots show and nothing can be sent twice.
    backend.enqueue(QStringLiteral("POST"), QStringLiteral("/assistant/sessions/s1/messages"), {.hang = true});
    typeAndEnter(chat->field(), QStringLiteral("faster?"));
    // The sending state is set while the Return is being handled, so these checks need no wait.
    // Field and button are both disabled, which closes both ways of sending twice.
    EXPECT_TRUE(chat->isSending());
    EXPECT_TRUE(chat->thinkingIndicator()->isVisible());
    EXPECT_FALSE(chat->field()->isEnabled());
    EXPECT_FALSE(chat->sendButton()->isEnabled());
    ASSISTANT_WAIT_FOR((backend.countTo(QStringLiteral("/assistant/sessions/s1/messages"))) == (1));
    save(screen, QStringLiteral("chat-thinking"));
    // Beside the dots, the words in small italics.
    {
        QLabel* words = nullptr;
        // The words are found by their text in the loaded language, as the indicator may hold
        // other labels too.
        for (QLabel* label : chat->thinkingIndicator()->findChildren<QLabel*>())
            if (label->text() == l10n(QStringLiteral("assistant.thinking")))
                words = label;
        ASSERT_NE(words, nullptr);
        // A font given by a style sheet reaches a widget when it is polished, so this comes before
        // the font is read.
        words->ensurePolished();
        EXPECT_TRUE(words->font().italic());
        // QFontInfo tells the size of the font really used, in pixels, whatever unit it was asked
        // for in.
        EXPECT_LE(QFontInfo(words->font()).pixelSize(), AppTypography::textTheme().bodySmall.size);
    }

    // The dots run only while shown: three animations, one after the other; none once hidden; and a
    // new appearance starts them from the beginning.
    QWidget* dots = chat->thinkingIndicator()->findChild<QWidget*>(QStringLiteral("assistant-thinking-dots"));
    ASSERT_NE(dots, nullptr);
    // Counts the animations in the running state and not all that exist: while they start one
    // after the other, the three exist before all of them run.
    const auto running = [dots] {
        int count = 0;
        for (QVariantAnimation* animation : dots->findChildren<QVariantAnimation*>())
            count += animation->state() == QAbstractAnimation::Running ? 1 : 0;
        return count;
    };
    ASSISTANT_WAIT_FOR(running() == 3);
    chat->thinkingIndicator()->hide();
    // The animations are removed as the indicator is hidden and not merely stopped, so this holds
    // with no wait in between.
    EXPECT_TRUE(dots->findChildren<QVariantAnimation*>().isEmpty());
    chat->thinkingIndicator()->show();
    // Showing it makes three new animations at once, of which at most one runs so far. Had the old
    // ones carried on, all three would be running here.
    ASSERT_EQ(dots->findChildren<QVariantAnimation*>().size(), 3);
    EXPECT_LE(running(), 1);
    ASSISTANT_WAIT_FOR(running() == 3);
}

TEST_F(AssistantScreenTest, ASuccessfulSendRefetchesAndAFailedOneKeepsTheText)
{
    // No title and a status that is neither active nor escalated: the session for the two
    // fallbacks of the top bar checked below.
    backend.sessions << session(QStringLiteral("s1"), QString(), QStringLiteral("pending"), QStringLiteral("2026-03-10T11:00:00"));
    openChat(QStringLiteral("s1"));
    AssistantScreen screen(*container, Brand::corvanta);
    screen.resize(1100, 800);
    screen.show();
    AiChatView* chat = screen.chatView();
    ASSISTANT_WAIT_FOR((chat->shownState()) == (QStringLiteral("empty")));
    // An empty title reads "Chat"; a status other than active or escalated offers nothing.
    EXPECT_EQ(screen.topBar()->middleText(), QStringLiteral("Chat"));
    EXPECT_EQ(screen.topBar()->findChild<QPushButton*>(QStringLiteral("assistant-escalate")), nullptr);
    EXPECT_EQ(screen.topBar()->findChild<QPushButton*>(QStringLiteral("assistant-escalated-badge")), nullptr);

    typeAndEnter(chat->field(), QStringLiteral("first"));
    // The chat was empty before, so reaching this state means that the session was fetched again
    // after the send and now holds messages.
    ASSISTANT_WAIT_FOR((chat->shownState()) == (QStringLiteral("messages")));
    EXPECT_FALSE(chat->isSending());
    EXPECT_EQ(chat->model().messages().size(), 2);
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/assistant/sessions/s1/messages"))[0].json(),
              (QJsonObject{{QStringLiteral("message"), QStringLiteral("first")}}));

    // The first POST used no queued answer, so this failure is kept for the second.
    backend.enqueue(QStringLiteral("POST"), QStringLiteral("/assistant/sessions/s1/messages"),
                    {.status = 503, .body = FakeBackend::errorEnvelope(QStringLiteral("UNAVAILABLE"), QStringLiteral("down"))});
    typeAndEnter(chat->field(), QStringLiteral("second"));
    ASSISTANT_WAIT_FOR(!chat->isSending());
    // The field was emptied for the send and is filled again on failure, so the user can retry
    // without typing. The message that failed does not join the list, which stays at two.
    EXPECT_EQ(chat->field()->toPlainText(), QStringLiteral("second"));
    EXPECT_TRUE(snackTexts().contains(QStringLiteral("Could not load. Try again.")));
    EXPECT_EQ(chat->model().messages().size(), 2);
}

TEST_F(AssistantScreenTest, TheContextPanelNeedsAContentWidthOf980)
{
    backend.sessions << session(QStringLiteral("s1"), QStringLiteral("Wide"), QStringLiteral("active"), QStringLiteral("2026-03-10T11:00:00"));
    openChat(QStringLiteral("s1"));
    AssistantScreen screen(*container, Brand::tarvo);
    // One pixel below the bound; the resize to 980 further down is exactly on it, and there the
    // panel must show.
    screen.resize(979, 700);
    screen.show();
    // The panel exists even while there is no room for it, and narrowness merely hides it.
    ASSISTANT_WAIT_FOR(screen.contextPanel() != nullptr);
    // Lets pending layout work run, since a panel that was still about to appear would pass the
    // next check unnoticed.
    QTest::qWait(10);
    EXPECT_FALSE(screen.contextPanel()->isVisible());
    screen.resize(980, 700);
    ASSISTANT_WAIT_FOR(screen.contextPanel()->isVisible());
    ASSISTANT_WAIT_FOR((screen.contextPanel()->shownState()) == (QStringLiteral("data")));
    EXPECT_NE(screen.contextPanel()->escalationCard(), nullptr);
    // The sections scroll as one column, and the title, rows and description keep to two lines.
    auto* sections = screen.contextPanel()->findChild<QScrollArea*>(QStringLiteral("assistant-context-scroll"));
    ASSERT_NE(sections, nullptr);
    ASSERT_NE(sections->widget(), nullptr);
    EXPECT_TRUE(sections->widget()->isAncestorOf(screen.contextPanel()->escalationCard()));
    const QList<ElidedLabel*> cut = sections->widget()->findChildren<ElidedLabel*>(QStringLiteral("assistant-two-lines"));
    // The title, two metadata rows and the description make the four.
    ASSERT_EQ(cut.size(), 4);
    const QList<QLabel*> chips = sections->widget()->findChildren<QLabel*>(QStringLiteral("assistant-suggested-chip"));
    EXPECT_EQ(chips.size(), 3);
    // A chip holds at most two lines and stays inside the column.
    for (const QLabel* chip : chips) {
        // Two lines have one line break between them. The break is part of the chip's own text, so
        // counting newlines is enough.
        EXPECT_LE(chip->text().count(QLatin1Char('\n')), 1) << chip->text().toStdString();
        EXPECT_LE(chip->sizeHint().width(), screen.contextPanel()->contentsRect().width() - 32) << chip->text().toStdString();
    }
    EXPECT_EQ(cut.first()->fullText(), QStringLiteral("Wide"));
    // The metadata rows lead with a chat bubble and a clock, the escalation card with a support agent.
    QStringList rowIcons;
    // The icons are compared by the name kept as a property, in the order of the rows. Comparing
    // pixels would tie the test to how an icon is drawn.
    for (const QWidget* row : sections->widget()->findChildren<QWidget*>(QStringLiteral("assistant-metadata-row")))
        rowIcons << row->findChild<QLabel*>(QStringLiteral("assistant-panel-icon"))->property("iconName").toString();
    EXPECT_EQ(rowIcons, (QStringList{QStringLiteral("chat_bubble_outline"), QStringLiteral("schedule")}));
    const auto* agent = screen.contextPanel()->escalationCard()->findChild<QLabel*>(QStringLiteral("assistant-panel-icon"));
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->property("iconName").toString(), QStringLiteral("support_agent"));
    // The name alone would not show that a picture was really set.
    EXPECT_FALSE(agent->pixmap().isNull());
}

TEST_F(AssistantScreenTest, CopyStaysConfirmedUntilTwoSecondsAfterTheFirstClick)
{
    backend.sessions << session(QStringLiteral("s1"), QStringLiteral("Copy"), QStringLiteral("active"), QStringLiteral("2026-03-10T11:00:00"),
                                QJsonArray{message(QStringLiteral("m1"), QStringLiteral("assistant"), QStringLiteral("copy me"))});
    AiChatView chat(*container, Brand::tarvo, QStringLiteral("s1"));
    chat.resize(800, 600);
    chat.show();
    ASSISTANT_WAIT_FOR((chat.shownState()) == (QStringLiteral("messages")));
    chat.copyMessage(QStringLiteral("m1"));
    EXPECT_TRUE(chat.isCopied(QStringLiteral("m1")));
    // The confirmation runs on the fake clock, so nothing passes until the test advances it. The
    // clicks fall at 0 and 1500 ms; at 1999 ms the confirmation still stands and at 2000 ms it is
    // gone. Had the second click started it anew, it would last until 3500 ms.
    clock->advance(std::chrono::milliseconds(1500));
    chat.copyMessage(QStringLiteral("m1"));
    clock->advance(std::chrono::milliseconds(499));
    EXPECT_TRUE(chat.isCopied(QStringLiteral("m1")));
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(chat.isCopied(QStringLiteral("m1")));
}

// The user's message and the reply can both be selected with the mouse and copied.
TEST_F(AssistantScreenTest, AMessagesTextIsSelectedByADragAndCopied)
{
    backend.sessions << session(QStringLiteral("s1"), QStringLiteral("Copy"), QStringLiteral("active"), QStringLiteral("2026-03-10T11:00:00"),
                                QJsonArray{message(QStringLiteral("m1"), QStringLiteral("user"), QStringLiteral("my own words here")),
                                           message(QStringLiteral("m2"), QStringLiteral("assistant"), QStringLiteral("the reply text"))});
    AiChatView chat(*container, Brand::tarvo, QStringLiteral("s1"));
    chat.resize(800, 600);
    chat.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat));
    ASSISTANT_WAIT_FOR((chat.shownState()) == (QStringLiteral("messages")));
    // Lets the rows get their final places before their rectangles are read.
    QCoreApplication::processEvents();
    const QStringList texts{QStringLiteral("my own words here"), QStringLiteral("the reply text")};
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const QRect rect = chat.list()->visualRect(chat.model().index(row));
        // The list paints its messages; a text widget is laid over a message when the pointer
        // comes to its row. Hence the move first, and a wait for the right id before the text is
        // used.
        QTest::mouseMove(chat.list()->viewport(), rect.center());
        ASSISTANT_WAIT_FOR((chat.selectableMessage()) == (row == 0 ? QStringLiteral("m1") : QStringLiteral("m2")));
        QTextEdit* text = chat.selectableText();
        ASSERT_TRUE(text->isVisible());
        EXPECT_EQ(text->toPlainText(), texts[row]);
        // A drag over the text from its start selects it; the usual keys copy it.
        QWidget* surface = text->viewport();
        // The press is one pixel inside the left edge and the release one pixel inside the right
        // edge, both at half height, so the drag runs along the text and does not leave the
        // widget.
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(1, surface->height() / 2));
        QTest::mouseMove(surface, QPoint(surface->width() - 1, surface->height() / 2));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(surface->width() - 1, surface->height() / 2));
        EXPECT_FALSE(text->textCursor().selectedText().isEmpty());
        // How much the drag caught depends on where the letters lie, so it was checked only for
        // being non-empty. Copying is checked on the whole text, which is the same with any font.
        text->selectAll();
        QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), texts[row]);
    }
}

TEST_F(AssistantScreenTest, EscalationWarnsOnABlankSubjectSendsOnceAndTurnsTheBarAmber)
{
    backend.sessions << session(QStringLiteral("s1"), QStringLiteral("Broken"), QStringLiteral("active"), QStringLiteral("2026-03-10T11:00:00"));
    openChat(QStringLiteral("s1"));
    AssistantScreen screen(*container, Brand::tarvo);
    screen.resize(1200, 800);
    screen.show();
    EscalationDialog* dialog = openEscalation(screen);
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->subjectField(), QStringLiteral("  "));
    // A blank subject warns, keeps what was typed and sends nothing, so the dialog stays usable
    // for the next attempt.
    QTest::keyClick(dialog->subjectField(), Qt::Key_Return);
    EXPECT_TRUE(snackTexts().contains(QStringLiteral("Enter a subject")));
    EXPECT_EQ(dialog->subjectField()->text(), QStringLiteral("  "));
    EXPECT_EQ(backend.countTo(QStringLiteral("/assistant/sessions/s1/escalate")), 0);
    save(*dialog, QStringLiteral("dialog"));

    dialog->subjectField()->setText(QStringLiteral("  No sound  "));
    // Closing may delete the dialog or merely hide it. The QPointer turns null on deletion, so the
    // wait below does not touch a freed object.
    QPointer<EscalationDialog> guard(dialog);
    QTest::keyClick(dialog->subjectField(), Qt::Key_Return);
    // The second Return comes before the first request has been answered. The single request on
    // record shows that it was ignored.
    QTest::keyClick(dialog->subjectField(), Qt::Key_Return);
    ASSISTANT_WAIT_FOR(guard.isNull() || !guard->isVisible());
    ASSERT_EQ(backend.countTo(QStringLiteral("/assistant/sessions/s1/escalate")), 1);
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/assistant/sessions/s1/escalate"))[0].json(),
              (QJsonObject{{QStringLiteral("subject"), QStringLiteral("No sound")}}));
    // The session is read again after the escalation, and its new status swaps the button for the
    // badge and takes the escalation card out of the panel.
    ASSISTANT_WAIT_FOR(screen.topBar()->findChild<QPushButton*>(QStringLiteral("assistant-escalated-badge")) != nullptr);
    ASSISTANT_WAIT_FOR(screen.contextPanel()->escalationCard() == nullptr);
    EXPECT_TRUE(snackTexts().contains(QStringLiteral("Sent to the support team")));
    // Asks the backend itself, so the ticket is known to exist there and the success text is not
    // the only evidence.
    const Result<QList<TicketListResponse>> tickets = awaitTask(backendService->listTickets());
    ASSERT_TRUE(tickets.isSuccess());
    ASSERT_EQ(tickets.dataOrNull()->size(), 1);
    EXPECT_EQ(tickets.dataOrNull()->at(0).subject, QStringLiteral("No sound"));
}

TEST_F(AssistantScreenTest, AnEscalationWithoutATicketIdCallsBackOnceWithNone)
{
    // The answer is a success that carries the session but no ticket id.
    backend.enqueue(QStringLiteral("POST"), QStringLiteral("/assistant/sessions/s1/escalate"),
                    {.body = FakeBackend::envelope(QJsonObject{{QStringLiteral("session"), session(QStringLiteral("s1"), {}, QStringLiteral("escalated"), {})}})});
    int calls = 0;
    // Starts out holding a value, so that the empty result at the end must have come from the
    // callback and cannot be just the initial state.
    std::optional<QString> received = QStringLiteral("unset");
    // Made on the heap because it deletes itself on closing; an object on the stack would then be
    // destroyed twice.
    auto* dialog = new EscalationDialog(backendService, Brand::tarvo, QStringLiteral("s1"), [&](std::optional<QString> id) {
        ++calls;
        received = id;
    });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<EscalationDialog> guard(dialog);
    dialog->show();
    dialog->subjectField()->setText(QStringLiteral("x"));
    dialog->confirmButton()->click();
    // The button is disabled within the click, before the answer, which keeps a second click from
    // sending again.
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    // The callback's count is read after the dialog has gone, so a second call made while closing
    // would be counted too.
    ASSISTANT_WAIT_FOR(guard.isNull());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(received.has_value());
}

// The escalation dialog's window is cut to the brand's card corners, which for some brands are not
// the theme's dialog corners.
TEST_F(AssistantScreenTest, TheEscalationDialogTakesTheBrandsCardCorners)
{
    for (const Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        SCOPED_TRACE(brandName(brand).toStdString());
        // The look can be read from a dialog that has been built but not shown.
        EscalationDialog dialog(backendService, brand, QStringLiteral("s1"), [](std::optional<QString>) {});
        const std::optional<ModalDialogShell::CardLook> look = ModalDialogShell::cardLook(&dialog);
        // Asserted first, since the next line reads the optional's content.
        ASSERT_TRUE(look.has_value());
        EXPECT_EQ(look->radius, brandLook(brand).screens.cardRadius);
    }
}

TEST_F(AssistantScreenTest, AnEscalationWithoutATicketIdShowsNoSuccessOnTheScreen)
{
    backend.sessions << session(QStringLiteral("s1"), QStringLiteral("Broken"), QStringLiteral("active"), QStringLiteral("2026-03-10T11:00:00"));
    // Queued before the dialog is opened, as the escalation's POST is the one request that takes
    // it.
    backend.enqueue(QStringLiteral("POST"), QStringLiteral("/assistant/sessions/s1/escalate"),
                    {.body = FakeBackend::envelope(QJsonObject{{QStringLiteral("session"), session(QStringLiteral("s1"), {}, QStringLiteral("escalated"), {})}})});
    openChat(QStringLiteral("s1"));
    AssistantScreen screen(*container, Brand::tarvo);
    screen.resize(1200, 800);
    screen.show();
    EscalationDialog* dialog = openEscalation(screen);
    ASSERT_NE(dialog, nullptr);
    QPointer<EscalationDialog> guard(dialog);
    QTest::keyClicks(dialog->subjectField(), QStringLiteral("No sound"));
    QTest::keyClick(dialog->subjectField(), Qt::Key_Return);
    ASSISTANT_WAIT_FOR(guard.isNull() || !guard->isVisible());
    ASSERT_EQ(backend.countTo(QStringLiteral("/assistant/sessions/s1/escalate")), 1);
    // The screen still fetches the session again, but claims no ticket.
    ASSISTANT_WAIT_FOR(backend.countTo(QStringLiteral("/assistant/sessions/s1"), QStringLiteral("GET")) >= 2);
    // The text would appear shortly after the second fetch. Without this pause, its absence would
    // prove nothing.
    QTest::qWait(50);
    EXPECT_FALSE(snackTexts().contains(QStringLiteral("Sent to the support team")));
}

TEST_F(AssistantScreenTest, HistorySearchesFiltersGroupsAndKeepsItsSelectionAcrossVisits)
{
    const QDateTime midnight(QDate(2026, 3, 10), QTime(0, 0));
    // Session a is a minute after midnight and so today's. Session b is exactly at midnight, which
    // the grouping counts as yesterday's; the group labels checked below rest on this.
    backend.sessions << session(QStringLiteral("a"), QStringLiteral("Sound gone"), QStringLiteral("active"), midnight.addSecs(60).toString(Qt::ISODate),
                                QJsonArray{message(QStringLiteral("m"), QStringLiteral("user"), QStringLiteral("no sound"))})
                     << session(QStringLiteral("b"), QStringLiteral("Handed over"), QStringLiteral("escalated"), midnight.toString(Qt::ISODate));
    container->read(assistantViewModeProvider).set(AssistantViewMode::history);
    // Held in an optional so that the screen can be destroyed and built again while the container,
    // and the state in it, stays.
    std::optional<AssistantScreen> screen;
    screen.emplace(*container, Brand::tarvo);
    screen->resize(1200, 800);
    screen->show();
    auto* history = qobject_cast<HistoryPanel*>(screen->content());
    // Read before the event loop has had a chance to bring the answer in, so the panel must still
    // be in its loading state.
    ASSERT_NE(history, nullptr);
    // The first fetch has not answered yet: twelve shimmering placeholder rows, each a mark and two lines.
    EXPECT_EQ(history->shownState(), QStringLiteral("skeleton"));
    const QList<QWidget*> placeholders = history->findChildren<QWidget*>(QStringLiteral("assistant-session-skeleton"));
    ASSERT_EQ(placeholders.size(), 12);
    for (QWidget* row : placeholders) {
        // The rows lie in an inner widget of the list, so the list is the parent's parent.
        ASSERT_NE(qobject_cast<SkeletonList*>(row->parentWidget()->parentWidget()), nullptr);
        ASSERT_EQ(row->findChildren<SkeletonCircle*>().size(), 1);
        EXPECT_EQ(row->findChild<SkeletonCircle*>()->width(), 20);
        EXPECT_EQ(row->findChildren<SkeletonLine*>().size(), 2);
    }
    // The rows are drawn only through the shimmer, yet the list takes their room in the panel.
    auto* skeleton = history->findChild<SkeletonList*>();
    ASSERT_NE(skeleton, nullptr);
    // Twelve rows of the first one's height are the least the list needs. A list that took no room
    // of its own would show fewer.
    EXPECT_GE(skeleton->height(), 12 * placeholders.first()->sizeHint().height());
    {
        const QString folder = test::buildDir() + QStringLiteral("/screenshots/assistant");
        QDir().mkpath(folder);
        skeleton->grab().save(folder + QStringLiteral("/history-loading-list.png"));
    }
    ASSISTANT_WAIT_FOR((history->shownState()) == (QStringLiteral("rows")));
    EXPECT_EQ(history->groupLabels(), (QStringList{QStringLiteral("assistant.today"), QStringLiteral("assistant.yesterday")}));
    EXPECT_EQ(screen->topBar()->middleText(), QStringLiteral("Chat history"));
    // The search field leads with a search icon.
    ASSERT_EQ(history->searchField()->actions().size(), 1);
    EXPECT_FALSE(history->searchField()->actions().first()->icon().isNull());

    // An active session's card leads with a muted chat bubble, an escalated one's with an amber support agent.
    ASSERT_EQ(history->cards().size(), 2);
    const AppThemeData theme = AppTheme::installed();
    // The muted colour differs between the light and the dark theme, so it is picked by the theme
    // installed now.
    const QColor muted = QColor::fromRgba(theme.brightness == Brightness::dark ? BrandColors::forBrand(Brand::tarvo).darkMetaText
                                                                              : BrandColors::forBrand(Brand::tarvo).lightMetaText);
    const struct {
        const char* icon;
        QColor colour;
    } cardIcons[] = {{"chat_bubble_outline", muted}, {"support_agent", QColor(0xB4, 0x53, 0x09)}};
    for (int i = 0; i < 2; ++i) {
        const auto* icon = history->cards().at(i)->findChild<QLabel*>(QStringLiteral("assistant-panel-icon"));
        ASSERT_NE(icon, nullptr) << i;
        EXPECT_EQ(icon->property("iconName").toString(), QString::fromLatin1(cardIcons[i].icon));
        // The name says which icon was meant and the pixels say which colour it was drawn in: a
        // small value from nearestInk means that some pixel in the picture comes close to that
        // colour.
        EXPECT_LE(nearestInk(icon->pixmap().toImage(), icon->pixmap().rect(), cardIcons[i].colour), 24) << cardIcons[i].icon;
    }

    // The third chip is the escalated filter and leaves b alone. The first chip brings both back,
    // so that the search after it is what narrows the list to a.
    history->filterChips().at(2)->click();
    ASSISTANT_WAIT_FOR((history->cards().size()) == (1));
    EXPECT_EQ(history->cards().at(0)->sessionId(), QStringLiteral("b"));
    history->filterChips().at(0)->click();
    // Typed in capitals, it still finds "Sound gone".
    history->searchField()->setText(QStringLiteral("SOUND"));
    ASSISTANT_WAIT_FOR((history->cards().size()) == (1));
    QTest::mouseClick(history->cards().at(0), Qt::LeftButton);
    EXPECT_EQ(container->read(selectedHistorySessionProvider).value(), QStringLiteral("a"));
    // The pane fetches the session's detail for itself, so its button is waited for although the
    // selection above was set at once.
    ASSISTANT_WAIT_FOR(history->readingPane()->findChild<QPushButton*>(QStringLiteral("assistant-continue")) != nullptr);
    // Each message row shows its whole text as far as three lines go.
    auto* shownText = history->readingPane()->findChild<ElidedLabel*>(QStringLiteral("assistant-reading-text"));
    ASSERT_NE(shownText, nullptr);
    EXPECT_EQ(shownText->fullText(), QStringLiteral("no sound"));
    EXPECT_EQ(shownText->text(), QStringLiteral("no sound"));
    save(*screen, QStringLiteral("history"));

    // Leaving and coming back shows the same search, filter and selection.
    screen.reset();
    // The container has kept the search, the filter and the selection, and the new panel has to
    // take them from there.
    screen.emplace(*container, Brand::tarvo);
    screen->resize(1200, 800);
    screen->show();
    // The earlier pointer belonged to the destroyed screen, so the panel is looked up anew.
    history = qobject_cast<HistoryPanel*>(screen->content());
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->searchField()->text(), QStringLiteral("SOUND"));
    // The list was fetched again for the new panel; one card instead of two shows that the kept
    // search is applied to the fresh rows.
    ASSISTANT_WAIT_FOR((history->cards().size()) == (1));
    EXPECT_TRUE(history->cards().at(0)->property("selected").toBool());
    // Opens the session in the chat, where the single click above merely selected it.
    QTest::mouseDClick(history->cards().at(0), Qt::LeftButton);
    ASSISTANT_WAIT_FOR((mode()) == (AssistantViewMode::chat));
    EXPECT_EQ(active(), QStringLiteral("a"));
    EXPECT_EQ(screen->contentIdentity(), QStringLiteral("chat_a"));

    // Back clears the chat and shows the welcome view.
    screen->topBar()->backButton()->click();
    // Going back changes both providers within the click, so neither check waits.
    EXPECT_EQ(mode(), AssistantViewMode::welcome);
    EXPECT_FALSE(active());
}

// In a scrolled list, the first click of a double click selects the card under the pointer and
// the list stays where it is, so the second click opens that same session.
TEST_F(AssistantScreenTest, ADoubleClickInAScrolledHistoryOpensTheSessionUnderThePointer)
{
    const QDateTime midnight(QDate(2026, 3, 10), QTime(0, 0));
    // The ids run from s00 to s29, two digits wide, each an hour older than the one before. Thirty
    // cards do not fit a window 500 high, so the list has to scroll.
    for (int i = 0; i < 30; ++i)
        backend.sessions << session(QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Question %1").arg(i),
                                    QStringLiteral("closed"), midnight.addSecs(-3600 * i).toString(Qt::ISODate));
    container->read(assistantViewModeProvider).set(AssistantViewMode::history);
    AssistantScreen screen(*container, Brand::tarvo);
    screen.resize(1200, 500);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    auto* history = qobject_cast<HistoryPanel*>(screen.content());
    ASSERT_NE(history, nullptr);
    ASSISTANT_WAIT_FOR((history->cards().size()) == (30));
    // The panel may hold more than one scroll area, so the right one is known by holding the
    // cards.
    QScrollArea* scroll = nullptr;
    for (QScrollArea* area : history->findChildren<QScrollArea*>())
        if (area->widget() && area->widget()->isAncestorOf(history->cards().first()))
            scroll = area;
    ASSERT_NE(scroll, nullptr);
    // A maximum above zero means that the cards are taller than the view; before that there is
    // nothing to scroll.
    ASSISTANT_WAIT_FOR(scroll->isVisible() && scroll->verticalScrollBar()->maximum() > 0);
    // Scrolled once the list is laid out whole.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    ASSERT_GT(scroll->verticalScrollBar()->value(), 0);
    // A card in the middle of the visible part of the list.
    const QPoint middle = scroll->viewport()->mapTo(&screen, scroll->viewport()->rect().center());
    // Climbs from the deepest widget at the point, such as a label, to the card around it; gives
    // null where no card lies. The point is in the screen's coordinates, so the same spot can be
    // looked up again after the cards have changed.
    const auto cardAt = [&](QPoint at) -> AssistantSessionCard* {
        for (QWidget* w = screen.childAt(at); w; w = w->parentWidget())
            if (auto* card = qobject_cast<AssistantSessionCard*>(w))
                return card;
        return nullptr;
    };
    AssistantSessionCard* first = cardAt(middle);
    ASSERT_NE(first, nullptr);
    // Copied now, because the click may replace the cards and leave the first pointer hanging.
    const QString id = first->sessionId();
    EXPECT_FALSE(first->property("selected").toBool());
    QTest::mouseClick(first, Qt::LeftButton, {}, first->mapFrom(&screen, middle));
    EXPECT_EQ(container->read(selectedHistorySessionProvider).value(), id);
    // Runs pending deletions at once, which processEvents() alone does not do here. A card
    // replaced by the click is then really gone before the same spot is looked up again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    AssistantSessionCard* second = cardAt(middle);
    ASSERT_NE(second, nullptr);
    // The same id at the same spot means that the list neither jumped back to the top nor moved
    // when the selection changed.
    EXPECT_EQ(second->sessionId(), id);
    EXPECT_TRUE(second->property("selected").toBool());
    QTest::mouseDClick(second, Qt::LeftButton, {}, second->mapFrom(&screen, middle));
    ASSISTANT_WAIT_FOR((mode()) == (AssistantViewMode::chat));
    EXPECT_EQ(active(), id);
}

// The way back out of a chat points to the reading start: left in English, right in Arabic, turned
// when the language turns while the bar shows.
TEST_F(AssistantScreenTest, TheWayBackPointsToTheReadingStartAlsoAfterALiveSwitch)
{
    const QString left(QChar(0x2190));
    const QString right(QChar(0x2192));
    // Puts the direction back even when an assertion leaves the test early.
    const auto restored = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
    // The bar is built in both directions and then taken through both. One built left to right
    // meets its live switch in the first inner round, one built right to left in the second.
    for (const Qt::LayoutDirection built : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(built == Qt::RightToLeft ? "built right to left" : "built left to right");
        QGuiApplication::setLayoutDirection(built);
        AssistantTopBar bar(Brand::tarvo, AssistantTopBar::Inputs{.onBack = [] {}, .title = QStringLiteral("Chat")});
        ASSERT_NE(bar.backButton(), nullptr);
        EXPECT_EQ(bar.backButton()->text(), built == Qt::RightToLeft ? right : left);
        for (const Qt::LayoutDirection shown : {Qt::RightToLeft, Qt::LeftToRight}) {
            QGuiApplication::setLayoutDirection(shown);
            // Lets a change that the bar handles through the event loop arrive before its arrow is
            // read.
            QCoreApplication::processEvents();
            EXPECT_EQ(bar.backButton()->text(), shown == Qt::RightToLeft ? right : left);
        }
    }
}

TEST_F(AssistantScreenTest, AChatWithoutASessionFallsBackToWelcome)
{
    // The mode is set directly, without openChat(), so that no session is active.
    container->read(assistantViewModeProvider).set(AssistantViewMode::chat);
    AssistantScreen screen(*container, Brand::tarvo);
    screen.show();
    // Right after the screen is shown there is neither a chat nor the welcome view. The fallback
    // comes later from the event loop, so building the screen does not itself change the mode.
    EXPECT_EQ(screen.content(), nullptr);
    ASSISTANT_WAIT_FOR((mode()) == (AssistantViewMode::welcome));
    ASSISTANT_WAIT_FOR((screen.contentIdentity()) == (QStringLiteral("welcome")));
}

// A switch of view fades the old content out under the new one as that fades in; what fades is a
// picture, which no click reaches, and it goes when the fade ends.
TEST_F(AssistantScreenTest, ASwitchOfViewFadesTheOldContentOutUnderTheNewOne)
{
    AssistantScreen screen(*container, Brand::tarvo);
    screen.resize(900, 640);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    ASSISTANT_WAIT_FOR((screen.contentIdentity()) == (QStringLiteral("welcome")));
    QWidget* welcome = screen.content();
    ASSERT_NE(welcome, nullptr);
    // Copied before the switch, since the welcome view may be gone by the time the picture is
    // compared with it.
    const QRect shownAt = welcome->geometry();

    container->read(assistantViewModeProvider).set(AssistantViewMode::history);
    ASSISTANT_WAIT_FOR((screen.contentIdentity()) == (QStringLiteral("history")));
    auto* leaving = screen.findChild<QLabel*>(QStringLiteral("assistant-leaving-content"));
    ASSERT_NE(leaving, nullptr);
    EXPECT_TRUE(leaving->isVisible());
    EXPECT_EQ(leaving->geometry(), shownAt);
    // A pixmap counts device pixels. At a ratio of 2, one of 1800 pixels stands for 900, so the
    // ratio is divided out before the comparison.
    EXPECT_EQ(leaving->pixmap().size() / leaving->pixmap().devicePixelRatio(), shownAt.size());
    EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Under the new content.
    const QObjectList children = screen.children();
    // Sibling widgets are stacked in the order of the children, so a smaller index lies
    // underneath.
    EXPECT_LT(children.indexOf(leaving), children.indexOf(screen.content()));
    // The label deletes itself when the fade ends; the QPointer tells this without touching a
    // freed object.
    QPointer<QLabel> gone(leaving);
    ASSISTANT_WAIT_FOR(gone.isNull());
}

// A fetched value lives while a view watches it: the session list once the history has gone and
// a chat's detail once no view of that chat is left are dropped, and a view that comes back
// fetches afresh, showing its first-fetch state again.
TEST_F(AssistantScreenTest, WhatNoViewWatchesIsDroppedAndAViewThatComesBackFetchesItAgain)
{
    backend.sessions << session(QStringLiteral("a"), QStringLiteral("Sound gone"), QStringLiteral("active"),
                                QStringLiteral("2026-03-10T11:00:00"),
                                QJsonArray{message(QStringLiteral("m"), QStringLiteral("user"), QStringLiteral("no sound"))});
    // The store belongs to the container and not to a view, so this reference stays good while
    // views come and go and can be asked what it still holds.
    AssistantSessionsStore& store = container->read(aiSessionsProvider);
    const QString list = QStringLiteral("/assistant/sessions");
    const QString detail = QStringLiteral("/assistant/sessions/a");
    container->read(assistantViewModeProvider).set(AssistantViewMode::history);
    AssistantScreen screen(*container, Brand::tarvo);
    screen.resize(1200, 800);
    screen.show();
    // Asks the screen for its content anew each time, because a switch of view replaces it; in any
    // other mode this gives null.
    auto history = [&] { return qobject_cast<HistoryPanel*>(screen.content()); };
    ASSISTANT_WAIT_FOR(history() && history()->shownState() == QStringLiteral("rows"));
    EXPECT_EQ(backend.countTo(list, QStringLiteral("GET")), 1);

    openChat(QStringLiteral("a"));
    ASSISTANT_WAIT_FOR((screen.contentIdentity()) == (QStringLiteral("chat_a")));
    // Once the history view has gone nobody watches the list, and the store lets it go. This
    // happens a little after the switch, hence the wait.
    ASSISTANT_WAIT_FOR(!store.holdsSessions());
    ASSISTANT_WAIT_FOR((screen.chatView()->shownState()) == (QStringLiteral("messages")));
    EXPECT_EQ(backend.countTo(detail, QStringLiteral("GET")), 1);

    container->read(assistantViewModeProvider).set(AssistantViewMode::history);
    ASSISTANT_WAIT_FOR(history() != nullptr);
    // Rows shown here at once would mean that the old list had been kept. The skeleton shows that
    // the panel starts from nothing.
    EXPECT_EQ(history()->shownState(), QStringLiteral("skeleton"));
    ASSISTANT_WAIT_FOR((backend.countTo(list, QStringLiteral("GET"))) == (2));
    ASSISTANT_WAIT_FOR(history()->shownState() == QStringLiteral("rows"));
    // Neither the history's list nor its reading pane shows the chat: its detail has gone.
    ASSISTANT_WAIT_FOR(!store.holdsDetail(QStringLiteral("a")));

    openChat(QStringLiteral("a"));
    ASSISTANT_WAIT_FOR((screen.contentIdentity()) == (QStringLiteral("chat_a")));
    // The second GET of the detail is the proof that it was fetched again and not taken from what
    // the first visit had read.
    ASSISTANT_WAIT_FOR((backend.countTo(detail, QStringLiteral("GET"))) == (2));
    ASSISTANT_WAIT_FOR((screen.chatView()->shownState()) == (QStringLiteral("messages")));
    EXPECT_TRUE(store.holdsDetail(QStringLiteral("a")));
}

// A failed fetch keeps the backend's failure with the error state, and a later good answer clears it.
TEST_F(AssistantScreenTest, AFailedFetchHoldsTheBackendsFailureUntilAGoodAnswer)
{
    // Queued before the list is first watched, as watching it is what starts the fetch.
    backend.enqueue(QStringLiteral("GET"), QStringLiteral("/assistant/sessions"),
                    {.status = 503, .body = FakeBackend::errorEnvelope(QStringLiteral("UNAVAILABLE"), QStringLiteral("down"))});
    // Watching needs an object whose lifetime says how long the value is wanted; here that is the
    // whole test.
    QObject watcher;
    AssistantSessionsStore& store = container->read(aiSessionsProvider);
    // A reference, so that the same value can be followed from its error to the later good answer.
    RemoteValue<QList<SessionListResponse>>& sessions = store.sessions(&watcher);
    ASSISTANT_WAIT_FOR(sessions.phase() == RemoteValue<QList<SessionListResponse>>::Phase::error);
    ASSERT_NE(sessions.failure(), nullptr);
    // The failure is held by its base type, so it takes a cast to reach the kind and the HTTP
    // status. A null result means that some other sort of failure was stored.
    const auto* failure = dynamic_cast<const AppException*>(sessions.failure().get());
    ASSERT_NE(failure, nullptr) << sessions.failure()->toString().toStdString();
    EXPECT_EQ(failure->kind(), AppException::Kind::Network);
    EXPECT_EQ(failure->statusCode(), std::optional<int>(503));

    // The value is still watched, so this fetches it again. The queued failure is used up, and the
    // backend now gives its ordinary answer.
    store.invalidateSessions();
    ASSISTANT_WAIT_FOR(sessions.phase() == RemoteValue<QList<SessionListResponse>>::Phase::ready);
    // An error left over beside a good value would let a view show both.
    EXPECT_EQ(sessions.failure(), nullptr);
}

// A reply's copy action fades in while the pointer is over the reply and out once it has left.
TEST_F(AssistantScreenTest, AReplysCopyActionFadesInUnderThePointerAndOutWhenItLeaves)
{
    backend.sessions << session(QStringLiteral("s1"), QStringLiteral("Copy"), QStringLiteral("active"), QStringLiteral("2026-03-10T11:00:00"),
                                QJsonArray{message(QStringLiteral("m1"), QStringLiteral("assistant"), QStringLiteral("copy me"))});
    AiChatView chat(*container, Brand::tarvo, QStringLiteral("s1"));
    chat.resize(800, 600);
    chat.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat));
    ASSISTANT_WAIT_FOR((chat.shownState()) == (QStringLiteral("messages")));
    // The opacity is asked for before the pointer has come near the reply, as the starting point
    // of the fade.
    EXPECT_EQ(chat.copyActionOpacity(QStringLiteral("m1")), 0.0);
    QWidget* viewport = chat.list()->viewport();
    const QRect row = chat.list()->visualRect(chat.list()->model()->index(0, 0));
    // The event is built by hand and sent straight to the viewport, so the result does not depend
    // on where the real pointer is. The point lies 4 inside the row's left edge and 2 above its
    // bottom, so it is in the row but outside its middle.
    QMouseEvent move(QEvent::MouseMove, QPointF(row.left() + 4, row.bottom() - 2), viewport->mapToGlobal(QPointF(row.left() + 4, row.bottom() - 2)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    ASSERT_EQ(chat.hoveredMessage(), QStringLiteral("m1"));
    // Read directly after the move, so a fade that has just begun is still short of full; the wait
    // below sees it end.
    EXPECT_LT(chat.copyActionOpacity(QStringLiteral("m1")), 1.0) << "it came at once";
    ASSISTANT_WAIT_FOR((chat.copyActionOpacity(QStringLiteral("m1"))) == (1.0));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(viewport, &leave);
    ASSISTANT_WAIT_FOR((chat.copyActionOpacity(QStringLiteral("m1"))) == (0.0));
}

// The send button sits inside the field's frame at its end, and the frame takes the brand colour
// while the field has the focus.
TEST_F(AssistantScreenTest, TheSendButtonSitsInsideTheFieldWhoseFrameShowsTheFocus)
{
    backend.sessions << session(QStringLiteral("s1"), QStringLiteral("Field"), QStringLiteral("active"), QStringLiteral("2026-03-10T11:00:00"),
                                QJsonArray{message(QStringLiteral("m1"), QStringLiteral("assistant"), QStringLiteral("hello"))});
    AiChatView chat(*container, Brand::tarvo, QStringLiteral("s1"));
    chat.resize(800, 600);
    chat.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat));
    auto* box = chat.findChild<QFrame*>(QStringLiteral("assistant-chat-field-box"));
    auto* field = chat.findChild<QPlainTextEdit*>(QStringLiteral("assistant-chat-field"));
    auto* send = chat.findChild<QPushButton*>(QStringLiteral("assistant-send"));
    ASSERT_TRUE(box && field && send);
    EXPECT_TRUE(box->isAncestorOf(send));
    EXPECT_TRUE(box->isAncestorOf(field));
    // The button's rectangle in the box's coordinates, so it can be compared with the box's own
    // rectangle and with the field's place in it.
    const QRect sendBox(send->mapTo(box, QPoint()), send->size());
    EXPECT_TRUE(box->rect().contains(sendBox));
    EXPECT_GT(sendBox.left(), field->mapTo(box, QPoint()).x());
    // A widget holds the keyboard focus only in the active window, so the window is activated
    // first.
    chat.activateWindow();
    field->setFocus();
    ASSISTANT_WAIT_FOR(field->hasFocus());
    const QString brand = QColor::fromRgba(BrandColors::forBrand(Brand::tarvo).brand).name();
    // The frame's colour is part of the box's style sheet, where the brand colour stands in the
    // form that QColor::name() gives, such as #rrggbb.
    EXPECT_TRUE(box->styleSheet().contains(QStringLiteral("2px solid ") + brand)) << box->styleSheet().toStdString();
    field->clearFocus();
    // The colour goes as the focus is cleared, with no wait between the two.
    EXPECT_FALSE(box->styleSheet().contains(brand));
}

namespace {

// Where a document position lies on its line, in document coordinates.
qreal assistantXAt(const QTextDocument& document, int position)
{
    // A text layout counts positions from the start of its block and measures x from its own
    // corner. Position 30 in a block that starts at 20 is therefore asked for as 10, and the
    // layout's own x is added to the result.
    const QTextBlock block = document.findBlock(position);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    return block.layout()->position().x() + line.cursorToX(position - block.position());
}

} // namespace

// A code run is a rounded chip on the code colour, 8 wider than its text on each side and 2 taller
// above and below: the text around it keeps clear of it, wrapped lines keep their chips inside
// the bubble and apart, and a copy holds the reply's words without the chip's spacers.
TEST_F(AssistantScreenTest, ACodeRunIsAChipWithItsInsetThatTheTextAroundKeepsClearOf)
{
    const test::ApplicationLookRestorer look;
    const QString reply = QStringLiteral("Run `yt-dlp -U` first, then try `ffmpeg -i in.mp4 out.webm` again and `x`.");
    const QString copied = QStringLiteral("Run yt-dlp -U first, then try ffmpeg -i in.mp4 out.webm again and x.");
    const QString folder = test::buildDir() + QStringLiteral("/screenshots/assistant");
    QDir().mkpath(folder);
    // The three looks cover both themes and both reading directions. The exact distances further
    // down are checked in the two English ones.
    for (const auto& [name, language, dark] : {std::tuple{"light", "en", false}, std::tuple{"dark", "en", true}, std::tuple{"arabic", "ar", false}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        // Leaves the backend with this look's session alone.
        backend.sessions.clear();
        const QString text = QString::fromLatin1(language) == QLatin1String("ar")
                                 ? QString::fromUtf8("شغّل `yt-dlp -U` أولاً ثم جرّب `ffmpeg -i in.mp4 out.webm` في `مجلد التنزيلات`")
                                 : reply;
        // A session of its own per look: the one before may still be held.
        const QString id = QStringLiteral("s-") + QLatin1String(name);
        backend.sessions << session(id, QStringLiteral("Code"), QStringLiteral("active"), QStringLiteral("2026-03-10T11:00:00"),
                                    QJsonArray{message(QStringLiteral("m1"), QStringLiteral("assistant"), text)});
        AiChatView chat(*container, Brand::tarvo, id);
        chat.setLayoutDirection(QString::fromLatin1(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        // Narrow enough that the reply wraps.
        chat.resize(420, 360);
        chat.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat));
        ASSISTANT_WAIT_FOR((chat.shownState()) == (QStringLiteral("messages")));
        QCoreApplication::processEvents();
        const QRect row = chat.list()->visualRect(chat.model().index(0));
        // The document measured below belongs to the text widget that is laid over the reply, and
        // that comes with the pointer.
        QTest::mouseMove(chat.list()->viewport(), row.center());
        ASSISTANT_WAIT_FOR((chat.selectableMessage()) == (QStringLiteral("m1")));
        QTextEdit* selectable = chat.selectableText();
        // Under the pointer, with its copy action shown.
        ASSISTANT_WAIT_FOR(chat.copyActionOpacity(QStringLiteral("m1")) >= 1.0);
        chat.grab().save(folder + QStringLiteral("/chat-code-chips-hover-") + QLatin1String(name) + QStringLiteral(".png"));
        const QTextDocument& document = *selectable->document();
        ASSERT_GT(document.size().height(), 0);
        // The selectable copy lies exactly over the painted text, at its width, so it wraps alike.
        EXPECT_EQ(selectable->viewport()->geometry(), selectable->rect());
        // The same width gives the same line breaks. Were the copy wider than the painted text, a
        // selection would lie on other words than those shown beneath it.
        EXPECT_NEAR(document.textWidth(), selectable->width(), 0.5);
        const QList<QRectF> chips = assistantChipRects(document);
        ASSERT_GE(chips.size(), 2);
        // More than one block makes the expression 0, so this also demands that the reply is a
        // single block. The character checks below rely on that, as they read the first block
        // alone.
        EXPECT_GT(document.blockCount() == 1 ? document.begin().layout()->lineCount() : 0, 1) << "the reply wraps";
        const qreal width = document.textWidth();
        for (qsizetype i = 0; i < chips.size(); ++i) {
            const QRectF& chip = chips[i];
            EXPECT_GE(chip.left(), -0.5) << i;
            EXPECT_LE(chip.right(), width + 0.5) << i;
            // Each pair is compared once. One chip is shrunk by half a pixel on every side, so
            // that two which merely touch through rounding do not count as overlapping.
            for (qsizetype j = i + 1; j < chips.size(); ++j)
                EXPECT_FALSE(chip.adjusted(0.5, 0.5, -0.5, -0.5).intersects(chips[j])) << i << " and " << j;
        }
        // Every character outside the chips stays clear of them.
        const QString plain = document.toPlainText();
        const QTextBlock block = document.begin();
        // Code with Arabic letters keeps the reply's face (its letters stay joined) but is a chip all
        // the same, with its isolate and spacer on each side.
        const QString arabicCode = QString::fromUtf8("مجلد التنزيلات");
        const qsizetype arabicStart = plain.indexOf(arabicCode);
        for (int p = 0; p < plain.size(); ++p) {
            // A cursor needs a document it could change, hence the cast; here it is used only for
            // reading formats.
            QTextCursor at(const_cast<QTextDocument*>(&document));
            // charFormat() describes the character before the cursor, so position p + 1 gives the
            // format of character p.
            at.setPosition(p + 1);
            // Without the Arabic code indexOf() gives -1, and the first condition then rules the
            // whole test out.
            const bool inArabicCode = arabicStart >= 0 && p >= arabicStart - 2 && p < arabicStart + arabicCode.size() + 2;
            // Characters in monospace are code and belong inside a chip, and a space draws nothing
            // that could touch one. The remaining characters are the reply's own words.
            if (at.charFormat().fontFamilies().toStringList().contains(QStringLiteral("monospace")) || inArabicCode || plain[p].isSpace())
                continue;
            const QTextLine line = block.layout()->lineForTextPosition(p);
            const qreal a = assistantXAt(document, p);
            const qreal b = line.cursorToX(p + 1) + block.layout()->position().x();
            // In text read from the right the next cursor position lies further left. Ordering the
            // two ends and taking the absolute distance gives a proper rectangle in both
            // directions.
            const QRectF glyph(std::min(a, b), block.layout()->position().y() + line.y(), std::abs(b - a), line.ascent());
            for (const QRectF& chip : chips)
                EXPECT_FALSE(glyph.adjusted(0.5, 0.5, -0.5, -0.5).intersects(chip)) << "character " << p << " " << int(plain[p].unicode());
        }
        // Moves the pointer to the bottom corner of the view, away from the reply, so that the
        // second picture can be compared by eye with the hovered one.
        QTest::mouseMove(chat.list()->viewport(), QPoint(1, chat.list()->viewport()->height() - 1));
        QTest::qWait(200);
        chat.grab().save(folder + QStringLiteral("/chat-code-chips-") + QLatin1String(name) + QStringLiteral(".png"));
        // The distances below assume that a chip's left side is where its code begins, which holds
        // for the English reply.
        if (QString::fromLatin1(language) == QLatin1String("en")) {
            // The first chip: its code starts 8 inside it and ends 8 before its end, "Run " ends
            // where it starts; it is 2 taller than the monospace line on each side.
            const int code = plain.indexOf(QStringLiteral("yt-dlp"));
            ASSERT_GT(code, 0);
            EXPECT_NEAR(assistantXAt(document, code) - chips[0].left(), 8, 0.6);
            // The code "yt-dlp -U" is nine characters long, so position code + 9 is directly
            // behind its last letter.
            EXPECT_NEAR(chips[0].right() - assistantXAt(document, code + 9), 8, 0.6);
            // "Run " is four characters with its space; the cursor behind it may come up to the
            // chip but not into it.
            EXPECT_LE(assistantXAt(document, plain.indexOf(QStringLiteral("Run")) + 4), chips[0].left() + 0.5);
            QTextCursor inCode(const_cast<QTextDocument*>(&document));
            inCode.setPosition(code + 1);
            const QFontMetricsF mono(inCode.charFormat().font());
            // The 4 is the inset of 2 above and 2 below the height of the line.
            EXPECT_NEAR(chips[0].height(), mono.ascent() + mono.descent() + 4, 0.01);
            // A copy holds the words alone.
            selectable->selectAll();
            // Copying goes through the widget's own shortcut, since what it puts on the clipboard
            // has to leave out the spacers that the document holds.
            QTest::keyClick(selectable, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), copied);
            // The accessible text still carries the reply with its backquotes, while the clipboard
            // has the words without them.
            EXPECT_EQ(chat.model().index(0).data(Qt::AccessibleTextRole).toString(), reply);
        }
    }
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// A chat that cannot be fetched shows the error icon above the text in the theme's error colour;
// a chat without messages shows the chat-bubble outline above its text.
TEST_F(AssistantScreenTest, TheErrorAndEmptyStatesShowTheirIconsAndColours)
{
    const test::ApplicationLookRestorer look;
    const QString folder = test::buildDir() + QStringLiteral("/screenshots/assistant");
    QDir().mkpath(folder);
    for (const auto& [name, language, dark] : {std::tuple{"light", "en", false}, std::tuple{"dark", "en", true}, std::tuple{"arabic", "ar", false}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        // Each look gets ids of its own, so that neither a failure nor a session held from the
        // look before can answer for this one.
        const QString failing = QStringLiteral("f-") + QLatin1String(name);
        const QString empty = QStringLiteral("e-") + QLatin1String(name);
        // The answer is tied to the failing session's path, so the empty session's request does
        // not take it.
        backend.enqueue(QStringLiteral("GET"), QStringLiteral("/assistant/sessions/") + failing,
                        {.status = 503, .body = FakeBackend::errorEnvelope(QStringLiteral("UNAVAILABLE"), QStringLiteral("down"))});
        backend.sessions << session(empty, QStringLiteral("Empty"), QStringLiteral("active"), QStringLiteral("2026-03-10T11:00:00"), QJsonArray{});
        // Both states go through the same steps; the id decides which state, icon and size are
        // expected.
        for (const QString& id : {failing, empty}) {
            AiChatView chat(*container, Brand::tarvo, id);
            chat.setLayoutDirection(QString::fromLatin1(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            chat.resize(420, 360);
            chat.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat));
            const bool fails = id == failing;
            ASSISTANT_WAIT_FOR((chat.shownState()) == (fails ? QStringLiteral("error") : QStringLiteral("empty")));
            auto* icon = chat.findChild<QLabel*>(fails ? QStringLiteral("assistant-chat-error-icon") : QStringLiteral("assistant-chat-empty-icon"));
            ASSERT_NE(icon, nullptr);
            // Measured without the device pixel ratio, so the sizes are the same on a scaled
            // display.
            EXPECT_EQ(icon->pixmap().deviceIndependentSize().toSize(), fails ? QSize(32, 32) : QSize(40, 40));
            if (fails) {
                auto* text = chat.findChild<QLabel*>(QStringLiteral("assistant-chat-error"));
                ASSERT_NE(text, nullptr);
                // The label carries its colour in its style sheet, written as QColor::name()
                // writes it.
                EXPECT_TRUE(text->styleSheet().contains(QColor::fromRgba(AppTheme::installed().scheme.error).name()));
            }
            chat.grab().save(folder + (fails ? QStringLiteral("/chat-error-") : QStringLiteral("/chat-empty-")) + QLatin1String(name) +
                             QStringLiteral(".png"));
        }
    }
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// The assistant's own marks take the brand's action colour (the fill of its download action),
// which for Pelkin is not its call-to-action blue: the chosen history chip, the sparkle of a
// reply in the reading pane, the chat's first-load ring, the welcome's mark and a hovered quick
// action's border. Pictures of each look for the eye.
TEST_F(AssistantScreenTest, ItsChosenChipMarksRingsAndHoveredActionsTakeTheBrandsActionColour)
{
    const QDateTime midnight(QDate(2026, 3, 10), QTime(0, 0));
    backend.sessions << session(QStringLiteral("a"), QStringLiteral("Sound gone"), QStringLiteral("active"),
                                midnight.addSecs(60).toString(Qt::ISODate),
                                QJsonArray{message(QStringLiteral("m1"), QStringLiteral("user"), QStringLiteral("no sound")),
                                           message(QStringLiteral("m2"), QStringLiteral("assistant"), QStringLiteral("Try the other track"))});
    // Several failing checks leave the test at once, so the brand, theme, language and direction
    // are restored by a guard and not by closing lines that would then be skipped.
    const auto restore = qScopeGuard([] {
        setThemeBrandOverride(std::nullopt);
        AppTheme::resetInstalled();
        Localization::instance().load(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    });
    const QString folder = test::buildDir() + QStringLiteral("/screenshots/assistant");
    QDir().mkpath(folder);
    struct Look {
        Brand brand;
        bool dark;
        const char* language;
    };
    // Pelkin appears in both themes, because there the action colour can be told apart from the
    // call-to-action colour; one of its two looks is also read from the right.
    const Look looks[] = {{Brand::tarvo, false, "en"}, {Brand::corvanta, true, "en"}, {Brand::pelkin, false, "ar"}, {Brand::pelkin, true, "en"}};
    // The largest value from nearestInk that still counts as the action colour. Checks above it
    // are used as well, for widgets that must not show the colour.
    constexpr int kNear = 24;
    for (const Look& look : looks) {
        const QString name = brandName(look.brand) + (look.dark ? QStringLiteral("-dark-") : QStringLiteral("-light-")) +
                             QLatin1String(look.language);
        SCOPED_TRACE(name.toStdString());
        setThemeBrandOverride(look.brand);
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        Localization::instance().load(QLatin1String(look.language));
        QGuiApplication::setLayoutDirection(QLatin1String(look.language) == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
        const QColor action = QColor::fromRgba(BrandColors::forBrand(look.brand).downloadAction);
        // Takes a picture of the widget by itself and searches all of it, so the widgets around it
        // cannot lend it their colour.
        const auto near = [&](QWidget* widget) { return nearestInk(widget->grab().toImage(), widget->rect(), action); };

        // The history with the first chip chosen and a session open in the reading pane.
        container->read(assistantHistoryFilterProvider).set(AssistantHistoryFilter::all);
        // Filter, selection and mode are in the container before the screen is built, so the panel
        // comes up with the chip chosen and the session open, without any click.
        container->read(selectedHistorySessionProvider).set(QStringLiteral("a"));
        container->read(assistantViewModeProvider).set(AssistantViewMode::history);
        {
            // The inner scope destroys this screen before the next view is built on the same
            // container.
            AssistantScreen screen(*container, look.brand);
            screen.resize(1200, 800);
            screen.show();
            auto* history = qobject_cast<HistoryPanel*>(screen.content());
            ASSERT_NE(history, nullptr);
            ASSISTANT_WAIT_FOR(history->readingPane()->findChildren<QWidget*>(QStringLiteral("assistant-reading-message")).size() == 2);
            EXPECT_LE(near(history->filterChips().at(0)), kNear);
            // The counterpart to the line above: if an unchosen chip held the colour too, finding
            // it in the chosen one would say nothing.
            EXPECT_GT(near(history->filterChips().at(1)), kNear) << "an outlined chip";
            QWidget* reply = history->readingPane()->findChildren<QWidget*>(QStringLiteral("assistant-reading-message")).at(1);
            // value(0) gives null for an empty list where at(0) would abort, so a missing mark
            // fails as an ordinary assertion.
            auto* sparkle = reply->findChildren<QLabel*>().value(0);
            ASSERT_NE(sparkle, nullptr);
            EXPECT_LE(near(sparkle), kNear);
            save(screen, QStringLiteral("action-colour-history-") + name);
        }

        // The chat's ring while its session is read.
        {
            // The view is looked at straight after it is built, before the event loop has run. The
            // session has not been read yet, so the ring is there.
            AiChatView chat(*container, look.brand, QStringLiteral("a"));
            auto* ring = chat.findChild<QWidget*>(QStringLiteral("turning_ring"));
            ASSERT_NE(ring, nullptr);
            EXPECT_LE(near(ring), kNear);
        }

        // The welcome's mark, and a quick action under the pointer.
        container->read(assistantViewModeProvider).set(AssistantViewMode::welcome);
        {
            AssistantScreen screen(*container, look.brand);
            screen.resize(1200, 800);
            screen.show();
            ASSISTANT_WAIT_FOR(screen.findChild<QLabel*>(QStringLiteral("assistant-mark")) != nullptr);
            EXPECT_LE(near(screen.findChild<QLabel*>(QStringLiteral("assistant-mark"))), kNear);
            auto* card = screen.findChild<QPushButton*>(QStringLiteral("assistant-quick-action"));
            ASSERT_NE(card, nullptr);
            // Checked at rest first, so that the colour found after hovering is known to come from
            // the hover.
            EXPECT_GT(near(card), kNear) << "at rest its border is faint";
            auto* hover = card->findChild<HoverBlend*>();
            ASSERT_NE(hover, nullptr);
            // Sets the hover on the blend directly, which spares the test a real pointer; the wait
            // then lets the blend run to its end before the picture is taken.
            hover->setHovered(true);
            ASSISTANT_WAIT_FOR(hover->progress() >= 1.0);
            QApplication::processEvents();
            EXPECT_LE(near(card), kNear);
            save(screen, QStringLiteral("action-colour-welcome-") + name);
        }
    }
}

// A press on a session card that is dragged off it and let go elsewhere picks nothing; let go on
// the card, it picks the session.
TEST_F(AssistantScreenTest, APressLetGoOffASessionCardPicksNothing)
{
    backend.sessions << session(QStringLiteral("a"), QStringLiteral("Sound gone"), QStringLiteral("active"),
                                QDateTime(QDate(2026, 3, 10), QTime(0, 1)).toString(Qt::ISODate));
    // Starts with nothing selected, so that a value found later can only come from the card.
    container->read(selectedHistorySessionProvider).set(std::nullopt);
    container->read(assistantViewModeProvider).set(AssistantViewMode::history);
    AssistantScreen screen(*container, Brand::tarvo);
    screen.resize(1200, 800);
    screen.show();
    auto* history = qobject_cast<HistoryPanel*>(screen.content());
    ASSERT_NE(history, nullptr);
    ASSISTANT_WAIT_FOR(history->cards().size() == 1);
    AssistantSessionCard* card = history->cards().at(0);
    const QPoint at = card->rect().center();
    QTest::mousePress(card, Qt::LeftButton, {}, at);
    // A point at three card heights down is below the card. The release is still delivered to the
    // card that was pressed, which has to notice that the point is outside it.
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(at.x(), card->height() * 3));
    QCoreApplication::processEvents();
    EXPECT_FALSE(container->read(selectedHistorySessionProvider).value());
    // The same press, now let go where it began, shows that the card does pick when it should. A
    // card that ignored clicks would have passed the first half.
    QTest::mousePress(card, Qt::LeftButton, {}, at);
    QTest::mouseRelease(card, Qt::LeftButton, {}, at);
    EXPECT_EQ(container->read(selectedHistorySessionProvider).value(), QStringLiteral("a"));
}

// In Arabic the history's Latin texts start at the right with the rest of the panel: a card's
// relative time ("5m ago" is not translated) and the reading pane's title; and at the left again
// once the language turns back to one read from the left, live.
TEST_F(AssistantScreenTest, TheHistorysLatinTextsStartWhereTheLanguageStartsItsLines)
{
    backend.sessions << session(QStringLiteral("a"), QStringLiteral("Sound gone"), QStringLiteral("active"),
                                QDateTime(QDate(2026, 3, 10), QTime(0, 1)).toString(Qt::ISODate),
                                QJsonArray{message(QStringLiteral("m"), QStringLiteral("user"), QStringLiteral("no sound"))});
    const auto restore = qScopeGuard([] {
        Localization::instance().load(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    });
    Localization::instance().load(QStringLiteral("ar"));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // Selected before the screen is built, so the reading pane has a title to measure.
    container->read(selectedHistorySessionProvider).set(QStringLiteral("a"));
    container->read(assistantViewModeProvider).set(AssistantViewMode::history);
    AssistantScreen screen(*container, Brand::tarvo);
    screen.resize(1200, 800);
    screen.show();
    auto* history = qobject_cast<HistoryPanel*>(screen.content());
    ASSERT_NE(history, nullptr);
    ASSISTANT_WAIT_FOR(history->cards().size() == 1);
    ASSISTANT_WAIT_FOR(history->readingPane()->findChild<QLabel*>(QStringLiteral("assistant-reading-title")) != nullptr);
    auto* when = history->cards().at(0)->findChild<QLabel*>(QStringLiteral("assistant-session-time"));
    auto* title = history->readingPane()->findChild<QLabel*>(QStringLiteral("assistant-reading-title"));
    ASSERT_TRUE(when && title);
    // The session dates from 00:01 and the clock stands at 12:00, so 11 hours and 59 minutes are
    // cut to "11h ago". The ending also shows that the text is Latin in the Arabic screen.
    EXPECT_TRUE(when->text().endsWith(QStringLiteral("h ago"))) << when->text().toStdString();
    save(screen, QStringLiteral("history-arabic"));
    // The screen was built right to left, so the first round measures it as it is and the second
    // after a live switch with the same labels.
    for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right, after a live switch");
        QGuiApplication::setLayoutDirection(direction);
        QCoreApplication::processEvents();
        for (QLabel* label : {when, title}) {
            // Gives the first and the last column with something drawn, or nothing for a blank
            // label, which is asserted before the pair is read.
            const auto ink = drawnColumns(label);
            ASSERT_TRUE(ink) << label->objectName().toStdString();
            if (direction == Qt::RightToLeft) {
                // Right to left, even the first drawn column lies past the middle; left to right,
                // even the last lies before it. A text centred in its label would fail both ways.
                EXPECT_GT(ink->first, label->width() / 2) << label->objectName().toStdString();
            } else {
                EXPECT_LT(ink->second, label->width() / 2) << label->objectName().toStdString();
            }
        }
    }
}

// The welcome's tip reads from the start of the screen's language: in Arabic its mark and text
// stand at the right of its box, in English at the left.
TEST_F(AssistantScreenTest, TheWelcomesTipStartsWhereTheLanguageStartsItsLines)
{
    const auto restore = qScopeGuard([] {
        Localization::instance().load(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    });
    container->read(assistantViewModeProvider).set(AssistantViewMode::welcome);
    // A new screen is built for each language here, with the texts and the direction in place
    // beforehand.
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        const bool rtl = QLatin1String(language) == QLatin1String("ar");
        Localization::instance().load(QLatin1String(language));
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        AssistantScreen screen(*container, Brand::tarvo);
        screen.resize(1200, 800);
        screen.show();
        QLabel* tip = nullptr;
        // The assignment inside the condition keeps the label that ended the wait.
        ASSISTANT_WAIT_FOR((tip = screen.findChild<QLabel*>(QStringLiteral("assistant-context-tip"))) != nullptr);
        QCoreApplication::processEvents();
        // The letters' columns inside the box's border, along its middle.
        QImage image(tip->size(), QImage::Format_ARGB32_Premultiplied);
        // Starts fully transparent, so that any alpha above zero is something the tip has drawn.
        image.fill(Qt::transparent);
        // Leaves out the flag for the window's background, which would otherwise fill the picture
        // and hide where the letters are.
        tip->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int first = -1;
        int last = -1;
        // Looks at nine rows around the middle and leaves 4 columns out on either side. The first
        // hit sets first, and last moves on with each later column that has a drawn pixel. In a
        // box 400 wide, letters in columns 250 to 380 give 250 and 380, and 250 lies past the
        // middle at 200.
        for (int x = 4; x < image.width() - 4; ++x)
            for (int y = image.height() / 2 - 4; y <= image.height() / 2 + 4; ++y)
                if (qAlpha(image.pixel(x, y)) > 0) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
        // Still -1 when no column had a drawn pixel, so a blank tip fails here and cannot pass the
        // comparison with the middle.
        ASSERT_GE(first, 0);
        if (rtl) {
            EXPECT_GT(first, tip->width() / 2);
        } else {
            EXPECT_LT(last, tip->width() / 2);
        }
        if (rtl)
            save(screen, QStringLiteral("welcome-arabic"));
    }
}

// Read from the right, a chat is its own mirror: the replies, under the assistant's mark and
// name, start at the right; the user's own messages stand at the left.
TEST_F(AssistantScreenTest, AnArabicChatStartsItsRepliesAtTheRightAndTheUsersMessagesAtTheLeft)
{
    const auto restore = qScopeGuard([] {
        Localization::instance().load(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    });
    backend.sessions << session(QStringLiteral("a"), QStringLiteral("Sound gone"), QStringLiteral("active"), QStringLiteral("2026-03-10T11:00:00"),
                                QJsonArray{message(QStringLiteral("m1"), QStringLiteral("user"), QStringLiteral("no sound on this clip")),
                                           message(QStringLiteral("m2"), QStringLiteral("assistant"),
                                                   QString::fromUtf8("شغّل `yt-dlp -U` أولاً ثم جرّب مرة أخرى"))});
    // Each direction gets a chat view of its own on the same session.
    for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        const bool rtl = direction == Qt::RightToLeft;
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        Localization::instance().load(rtl ? QStringLiteral("ar") : QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(direction);
        AiChatView chat(*container, Brand::tarvo, QStringLiteral("a"));
        chat.resize(800, 420);
        chat.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat));
        ASSISTANT_WAIT_FOR((chat.shownState()) == (QStringLiteral("messages")));
        QCoreApplication::processEvents();
        // Half the width of the viewport: a bubble has to lie wholly on one side of it, which
        // needs texts short enough for a view 800 wide.
        const int middle = chat.list()->viewport()->width() / 2;
        // Each message's text is laid over its bubble when the pointer comes to it.
        for (int row = 0; row < 2; ++row) {
            const QRect shown = chat.list()->visualRect(chat.model().index(row));
            QTest::mouseMove(chat.list()->viewport(), shown.center());
            const QString id = row == 0 ? QStringLiteral("m1") : QStringLiteral("m2");
            ASSISTANT_WAIT_FOR(chat.selectableMessage() == id);
            const QRect bubble = chat.selectableText()->geometry();
            const bool atRight = bubble.left() > middle;
            const bool atLeft = bubble.right() < middle;
            const bool reply = row == 1;
            // Reply and right-to-left agreeing means the right side. The reply is at the right in
            // Arabic and at the left in English; the user's message is at the left in Arabic and
            // at the right in English, where both values are false and so agree again.
            EXPECT_TRUE(reply == rtl ? atRight : atLeft) << id.toStdString() << " " << bubble.left() << "-" << bubble.right();
        }
        // The assistant's name beside its mark: both over the reply's own side.
        const QRect replyRow = chat.list()->visualRect(chat.model().index(1));
        // The name is painted by the list and is not a widget, so it has to be found in a picture.
        // Without the window's background the picture stays transparent where the list draws
        // nothing.
        QImage picture(chat.list()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        chat.list()->viewport()->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor name(0x0A, 0x0A, 0x0A);
        // The top 18 pixels of the reply's row, where the name stands above the bubble, so that
        // the bubble's own text is not searched.
        const QRect nameBand(replyRow.left(), replyRow.top(), replyRow.width(), 18);
        // The band is cut at the middle of the view into the side where the name must be and the
        // side where it must not. The two halves change places with the direction.
        const QRect farSide = rtl ? QRect(nameBand.left(), nameBand.top(), middle, nameBand.height())
                                  : QRect(middle, nameBand.top(), nameBand.width() - middle, nameBand.height());
        const QRect nearSide = rtl ? QRect(middle, nameBand.top(), nameBand.width() - middle, nameBand.height())
                                   : QRect(nameBand.left(), nameBand.top(), middle, nameBand.height());
        EXPECT_LE(nearestInk(picture, nearSide, name), 24) << "the name on the reply's side";
        // Finding the name on its own side is not enough: a name drawn on both sides, or one
        // reaching across the middle, would pass the line above and fails here.
        EXPECT_GT(nearestInk(picture, farSide, name), 24) << "nothing of it across the row";
        if (rtl)
            chat.grab().save(test::buildDir() + QStringLiteral("/screenshots/assistant/chat-arabic-mirrored.png"));
    }
}

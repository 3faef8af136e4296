/*
 * Drives the contact dialog, the new-ticket dialog, the ticket list and the ticket chat against a
 * fake backend, and checks what the user sees and what leaves the program. Input goes in through
 * fields, key presses, clicks or direct calls to send() and submit(); results are read from
 * widgets found by object name, from the launched mail URL, the clipboard and the requests the
 * backend recorded. The backend, the container and the clock come from the fixture, and a test
 * sets the backend's answers before the step that fetches them. The chat tests move the clock by 3
 * seconds to cause a refresh instead of waiting in real time. Static hooks stand in for the mail
 * launcher and the log reader, and application-wide looks are changed in places, so both are put
 * back afterwards.
 */
#include "support_screen_fixture.h"

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "features/support/domain/ticket_values.h"
#include "features/support/presentation/contact_support_dialog.h"
#include "features/support/presentation/create_ticket_dialog.h"
#include "features/support/presentation/ticket_screens.h"

#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextDocument>
#include <QPalette>
#include <QScopeGuard>
#include <QScrollBar>
#include <QUrlQuery>

#include <stdexcept>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Built without a time zone, so it is local time. The failures in the first test are dated
// backwards from it in steps of ten seconds, which gives each one a distinct place in time.
const QDateTime kWhen(QDate(2026, 3, 10), QTime(11, 0));

// Builds the ticket JSON as the backend would return it. The caller formats the time itself, so a
// test can choose the offset in the text; messages are not part of the row and are inserted by the
// chat tests.
QJsonObject ticketRow(const char* id, const char* subject, const char* status, QString updated, const char* category = "technical")
{
    QJsonObject t{{QStringLiteral("id"), QLatin1String(id)},
                  {QStringLiteral("device_id"), QStringLiteral("dev-1")},
                  {QStringLiteral("subject"), QLatin1String(subject)},
                  {QStringLiteral("category"), QLatin1String(category)},
                  {QStringLiteral("updated_at"), updated}};
    // A null status leaves the key out altogether, which is a different case from an empty string.
    // The list test uses it to see what badge a ticket without a status gets.
    if (status)
        t.insert(QStringLiteral("status"), QLatin1String(status));
    return t;
}

// Resets the two static hooks after each test. They belong to the dialog classes and not to a
// dialog object, so a replacement set by one test would otherwise still be in place for the next.
class SupportDialogs : public SupportScreenTest {
protected:
    void TearDown() override
    {
        // The launchers and readers set below are lambdas, some of which capture locals of the
        // test body by reference. Those locals are gone by now, so the hooks are dropped before
        // the base class takes down the rest.
        ContactSupportDialog::setUrlLauncher(nullptr);
        CreateTicketDialog::setLogReader(nullptr);
        SupportScreenTest::TearDown();
    }
};

} // namespace

TEST_F(SupportDialogs, NoCredentialLeavesInTheMailWhilePathsAndTheVideoIdStay)
{
    // Three failures with three kinds of text: a local path that has to survive, a URL with a
    // token next to a video id, and a cookie header. The id has to stay while the token beside it
    // goes, so dropping the whole query would fail the test too.
    setDownloads({supportFailure(1, QStringLiteral("youtube"), QStringLiteral("unknown:could not write /home/alice/Videos/x.mp4"), {}, kWhen),
                  supportFailure(2, QStringLiteral("youtube"), QStringLiteral("networkTimeout:GET https://r.example/v?token=SECRET&v=dQw4 timed out"),
                                 {}, kWhen.addSecs(-10)),
                  supportFailure(3, QStringLiteral("youtube"), QStringLiteral("accessDenied:403 with Cookie: SID=abc"), {}, kWhen.addSecs(-20))});
    QList<QUrl> launched;
    // Returning true reports that a mail program took the message. The URL is kept instead of
    // opened, so its encoding can be examined below.
    ContactSupportDialog::setUrlLauncher([&launched](const QUrl& url) {
        launched << url;
        return true;
    });
    QWidget host;
    host.show();
    // The URL carries both a user name with password and a token in its query, so two different
    // places in one address have to be cleaned while v=dQw4 remains.
    auto* dialog = new ContactSupportDialog(readSupportReport(*container, supportLocaleKey()),
                                            QStringLiteral("https://alice:pw@www.youtube.com/watch?v=dQw4&token=SECRET"),
                                            QStringLiteral("youtube — networkTimeout"), &host);
    // The qualified call selects the show() reached through QDialog, whatever the dialog class
    // itself declares under that name.
    dialog->QDialog::show();
    // An empty description blocks the send and says so; typing clears the error.
    awaitTask(dialog->send());
    EXPECT_TRUE(launched.isEmpty());
    // isVisibleTo() asks whether the label would show if the dialog does, so the answer does not
    // depend on the state of the window itself.
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("contact-support-describe-error"))->isVisibleTo(dialog));
    // The line break, the umlaut, the ampersand and the spaces each need percent-encoding in a
    // mail URL. They are put here so the round trip below can show a loss.
    dialog->descriptionField()->setPlainText(QStringLiteral("Downloads stop halfway.\nÄrger mit Umlauten & Leerzeichen"));
    EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("contact-support-describe-error"))->isVisibleTo(dialog));

    // Both texts are taken before the second send, because the dialog may be deleted once that
    // send has gone through.
    const QString body = dialog->body();
    const QString preview = dialog->previewText();
    EXPECT_EQ(dialog->subjectLine(), QStringLiteral("Tarvo: youtube — networkTimeout"));
    EXPECT_TRUE(body.startsWith(QStringLiteral("Downloads stop halfway.\nÄrger mit Umlauten & Leerzeichen\n\nURL: ")));
    // The preview is the body without the description and its empty line.
    EXPECT_EQ(preview, body.mid(body.indexOf(QStringLiteral("URL: "))));
    // A QPointer turns null when its object is deleted, so the check after the send can accept
    // either outcome, a dialog already deleted or one merely hidden.
    QPointer<ContactSupportDialog> guard(dialog);
    awaitTask(dialog->send());
    // Exactly one launch is expected over both sends, which also confirms that the attempt with an
    // empty description added none. ASSERT stops the test here, since launched[0] is read next.
    ASSERT_EQ(launched.size(), 1);
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());
    const QUrl mail = launched[0];
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), BrandConfig::current().supportEmail());
    const QByteArray encoded = mail.toEncoded();
    // Spaces have to be written as %20. In a mailto URL a plus sign is a literal plus, so
    // form-style encoding would put plus signs between the words of the mail.
    EXPECT_TRUE(encoded.contains("%20")) << encoded.constData();
    // The 6 is the length of "&body=", so the slice starts right after the equals sign and runs to
    // the end of the URL. This relies on the body being the last field.
    const QByteArray rawBody = encoded.mid(encoded.indexOf("&body=") + 6);
    const QString mailBody = QString::fromUtf8(QByteArray::fromPercentEncoding(rawBody));
    // fromPercentEncoding() turns only %XX sequences back and leaves a plus sign alone, so
    // equality here shows that each character was encoded in a form a mail program reads back
    // unchanged.
    EXPECT_EQ(mailBody, body);
    const QString clipboard = QGuiApplication::clipboard()->text();
    // The same rules are applied to the four places the text reaches: the body, the preview shown
    // to the user, the mail after decoding and the clipboard. A text cleaned in one place but
    // taken raw in another fails under its own trace.
    for (const QString& text : {body, preview, mailBody, clipboard}) {
        SCOPED_TRACE(text.toStdString());
        // This word stands in the second failure's address and in the page URL given to the
        // dialog, so one check covers the report and the URL together.
        EXPECT_FALSE(text.contains(QStringLiteral("SECRET")));
        EXPECT_FALSE(text.contains(QStringLiteral("abc")));
        EXPECT_FALSE(text.contains(QStringLiteral("alice:pw")));
        EXPECT_TRUE(text.contains(QStringLiteral("/home/alice/Videos/x.mp4")));
        EXPECT_TRUE(text.contains(QStringLiteral("v=dQw4")));
    }
    // The message is copied even when the launcher reports success, and the copy is the complete
    // body with the description, not the preview.
    EXPECT_EQ(clipboard, body);
}

TEST_F(SupportDialogs, WithoutAMailProgramTheCopiedMessageStillClosesTheDialog)
{
    // Returning false stands for a system on which nothing opens mail URLs. The copied text is
    // then what the user is left with, and the send still counts as done.
    ContactSupportDialog::setUrlLauncher([](const QUrl&) { return false; });
    QWidget host;
    host.show();
    QPointer<ContactSupportDialog> dialog = new ContactSupportDialog(readSupportReport(*container, QStringLiteral("en")), std::nullopt,
                                                                    std::nullopt, &host);
    dialog->QDialog::show();
    // With neither a URL nor a subject given, the subject falls back to a general one and the body
    // has no URL line at all, instead of an empty one.
    EXPECT_EQ(dialog->subjectLine(), QStringLiteral("Tarvo support"));
    EXPECT_FALSE(dialog->previewText().contains(QStringLiteral("URL: ")));
    // The description shows four lines from the start and grows with its lines to eight, no further.
    {
        QPlainTextEdit* field = dialog->descriptionField();
        const int line = field->fontMetrics().lineSpacing();
        // Each row gives the number of lines typed and the number the field should show: the typed
        // number held between 4 and 8. So 3 lines show 4, 6 show 6 and 12 show 8. The last row
        // empties the field again to check that it also shrinks back.
        const struct {
            int textLines;
            int shown;
        } heights[] = {{0, 4}, {3, 4}, {4, 4}, {6, 6}, {8, 8}, {12, 8}, {0, 4}};
        // The rows run on the same field in order, so each height is reached from the one before
        // it, growing and shrinking.
        for (const auto& c : heights) {
            QStringList lines;
            for (int i = 0; i < c.textLines; ++i)
                lines << QStringLiteral("line %1").arg(i);
            field->setPlainText(lines.join(QLatin1Char('\n')));
            // The height is whole lines plus 12 pixels. With a line spacing of 16, six lines make
            // 6 * 16 + 12 = 108. The comparison follows setPlainText() directly, so the field has
            // to resize at once and not on a later event.
            EXPECT_EQ(field->height(), c.shown * line + 12) << c.textLines;
            if (c.textLines == 6) {
                // A layout reacts to a changed child height through posted events. They are run
                // before the picture is taken, or it would show the dialog still laid out for the
                // shorter field.
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
                dialog->grab().save(screenshotFolder() + QStringLiteral("/contact-support-grown.png"));
            }
        }
    }
    dialog->descriptionField()->setPlainText(QStringLiteral("It fails"));
    awaitTask(dialog->send());
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
}

TEST_F(SupportDialogs, TicketListShowsSkeletonErrorEmptyAndRowsAndRetryKeepsTheErrorUntilTheAnswer)
{
    // The failure is queued before the screen is built, because building it starts the first
    // fetch. The state is then read before any event loop has run, while the answer is still
    // outstanding, and that is when the skeleton shows.
    backend.enqueue(QStringLiteral("GET"), QStringLiteral("/tickets"), {500, FakeBackend::errorEnvelope(QStringLiteral("BOOM"), QStringLiteral("x"))});
    TicketsListScreen list(*container);
    list.resize(900, 600);
    EXPECT_EQ(list.shownState(), QStringLiteral("skeleton"));
    // The 30000 milliseconds are an upper limit; qWaitFor() returns as soon as the condition
    // holds, so a generous value costs time only when the test fails.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.shownState() == QLatin1String("error"); }, 30000));

    // Retry with the backend still answering nothing: the error view stays, no skeleton comes back.
    backend.enqueue(QStringLiteral("GET"), QStringLiteral("/tickets"), {200, {}, "application/json", true});
    list.findChild<QPushButton*>(QStringLiteral("tickets-retry"))->click();
    // A fixed wait is needed because the expected result is that nothing changes. It gives a wrong
    // switch back to the skeleton time to happen.
    QTest::qWait(200);
    EXPECT_EQ(list.shownState(), QStringLiteral("error"));
    // Shows that the retry is really under way. Without this, an error view left over because the
    // click did nothing would pass the check above.
    EXPECT_TRUE(list.tickets().isFetching());

    // 59 * 60 + 59 is 3599 seconds, one short of an hour. The age has to be cut down to whole
    // minutes, giving 59m; rounding would give 60. It is measured from the fixture's clock, so a
    // slow run does not change it.
    const QString recent = clock->now().addSecs(-59 * 60 - 59).toUTC().toString(Qt::ISODate);
    // The three rows cover the odd cases of the list: no status with a two-word category, a status
    // outside the named ones with an empty category, and a time whose UTC date differs from its
    // written date.
    backend.tickets = {ticketRow("t-1", "Downloads stop", nullptr, recent, "feature_request"),
                       ticketRow("t-2", "Hold on", "on_hold", QStringLiteral("2025-03-09T08:00:00Z"), ""),
                       // Late on the ninth two hours behind UTC: the tenth in UTC.
                       ticketRow("t-3", "Far away", "closed", QStringLiteral("2025-03-09T23:30:00-02:00"))};
    // The retry from above is still waiting for its answer, so this new request has to replace it
    // for the rows to appear.
    list.tickets().refetch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.shownState() == QLatin1String("rows"); }, 30000));
    QWidget* first = list.findChild<QWidget*>(QStringLiteral("ticket_row_t-1"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("ticket-row-category"))->text(), QStringLiteral("Feature Request"));
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("ticket-row-updated"))->text(), QStringLiteral("59m ago"));
    // The row was built with a null status, so a missing status reads as an open ticket.
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("ticket-status-badge"))->text(), QStringLiteral("Open"));
    QWidget* second = list.findChild<QWidget*>(QStringLiteral("ticket_row_t-2"));
    // The underscore becomes a space but the lower case stays, whereas in_progress in the chat
    // test reads "In Progress". A status without a name of its own is shown nearly as the backend
    // sent it instead of being hidden.
    EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("ticket-status-badge"))->text(), QStringLiteral("on hold"));
    // The colour is read from a property of the label, so no pixels need comparing. The text is in
    // the HexArgb form, with the alpha value first: ff is opaque.
    EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("ticket-status-badge"))->property("badgeColour").toString(),
              QStringLiteral("#ff64748b"));
    // Older tickets show a date in place of an age, month first and without leading zeros.
    EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("ticket-row-updated"))->text(), QStringLiteral("3/9/2025"));
    EXPECT_EQ(list.findChild<QWidget*>(QStringLiteral("ticket_row_t-3"))->findChild<QLabel*>(QStringLiteral("ticket-row-updated"))->text(),
              QStringLiteral("3/10/2025"));
    list.grab().save(screenshotFolder() + QStringLiteral("/tickets-list.png"));

    backend.tickets.clear();
    // The refresh comes through the provider this time and not through the screen, so the screen
    // has to follow a change made elsewhere. An empty answer has its own view, distinct from rows
    // with nothing in them.
    container->read(ticketsProvider).invalidate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.shownState() == QLatin1String("empty"); }, 30000));
}

TEST_F(SupportDialogs, CreateTicketValidatesSendsTrimmedTextAndTheLogOnlyWhenAsked)
{
    QWidget host;
    host.show();
    int created = 0;
    // The second line holds an e-mail address, so the check on the sent log can tell a cleaned log
    // from a raw one, while the first line has to arrive as it is.
    CreateTicketDialog::setLogReader([] { return QStringLiteral("line one\nuser alice@example.com token=abc"); });
    auto* dialog = new CreateTicketDialog(backendService, [&created] { ++created; }, {}, &host);
    dialog->QDialog::show();
    // Spaces alone have to count as an empty subject. The message is left empty as well, and both
    // errors have to appear after one submit rather than one after the other.
    dialog->subjectField()->setText(QStringLiteral("   "));
    awaitTask(dialog->submit());
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("create-ticket-subject-error"))->isVisibleTo(dialog));
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("create-ticket-message-error"))->isVisibleTo(dialog));
    EXPECT_EQ(backend.countTo(QStringLiteral("/tickets"), QStringLiteral("POST")), 0);
    dialog->grab().save(screenshotFolder() + QStringLiteral("/create-ticket-errors.png"));

    dialog->subjectField()->setText(QStringLiteral("  Broken  "));
    dialog->messageField()->setPlainText(QStringLiteral("\n  It stops.  \n\n"));
    // The entry is found by its stored value, not by its label, so the selection does not depend
    // on the language or the order of the menu.
    dialog->categoryMenu()->setCurrentIndex(dialog->categoryMenu()->findData(QStringLiteral("billing")));
    // The message field shows three lines and grows with the text to five.
    {
        QPlainTextEdit* field = dialog->messageField();
        // The height checks overwrite the field, so the text is kept here and put back afterwards.
        // The sent message is compared further down and depends on it.
        const QString typed = field->toPlainText();
        const int line = field->fontMetrics().lineSpacing();
        field->clear();
        // Typed lines are held between 3 and 5, plus 12 pixels: none gives 3, four give 4 and
        // eight give 5. The height is waited for because it may settle only after events have run.
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->height() == 3 * line + 12; })) << field->height();
        field->setPlainText(QStringLiteral("1\n2\n3\n4"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->height() == 4 * line + 12; })) << field->height();
        field->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->height() == 5 * line + 12; })) << field->height();
        field->setPlainText(typed);
    }
    // Ctrl+Enter submits, and a second one during the submit does nothing.
    QTest::keyClick(dialog->messageField(), Qt::Key_Return, Qt::ControlModifier);
    // The first key press has already started the submit and no event loop has run in between, so
    // this one arrives while the ticket is still being sent. The check for a single POST below
    // depends on it being ignored.
    QTest::keyClick(dialog->messageField(), Qt::Key_Return, Qt::ControlModifier);
    {
        // While it submits, a ring turns in the button in place of its label, which still names it.
        const auto* submitButton = dialog->findChild<QPushButton*>(QStringLiteral("create-ticket-submit"));
        const auto* ring = submitButton->findChild<QWidget*>(QStringLiteral("button_busy_ring"));
        ASSERT_TRUE(ring);
        EXPECT_TRUE(ring->isVisibleTo(dialog));
        EXPECT_TRUE(submitButton->text().isEmpty());
        // The button's text is empty while the ring turns, so a screen reader would have nothing
        // to read without the accessible name.
        EXPECT_EQ(submitButton->accessibleName(), Localization::instance().tr(QStringLiteral("support.submit")));
        dialog->grab().save(screenshotFolder() + QStringLiteral("/create-ticket-submitting.png"));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return created == 1; }, 30000));
    // The first ticket has been announced by now. The extra wait gives a second request, if the
    // repeated key press had caused one, time to reach the backend before the requests are
    // counted.
    QTest::qWait(100);
    const QList<RecordedRequest> posts = backend.requestsTo(QStringLiteral("/tickets"), QStringLiteral("POST"));
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject sent = posts[0].json();
    // Outer spaces and line breaks are trimmed before sending: "  Broken  " goes out as "Broken",
    // and the message loses its blank lines and indentation.
    EXPECT_EQ(sent.value(QStringLiteral("subject")).toString(), QStringLiteral("Broken"));
    EXPECT_EQ(sent.value(QStringLiteral("message")).toString(), QStringLiteral("It stops."));
    EXPECT_EQ(sent.value(QStringLiteral("category")).toString(), QStringLiteral("billing"));
    // The box was not touched before this submit, so a log goes along by default. Its line breaks
    // are kept and the e-mail address is taken out.
    const QString log = sent.value(QStringLiteral("diagnostic_log")).toString();
    EXPECT_TRUE(log.startsWith(QStringLiteral("line one\n")));
    EXPECT_FALSE(log.contains(QStringLiteral("alice@example.com")));

    // With the box cleared, or with no log lines, no log goes.
    for (bool attach : {false, true}) {
        CreateTicketDialog::setLogReader([] { return QString(); });
        // The third argument fills the form in advance with a subject, a message and a category.
        // The category is left empty here, and the request then carries "general". The host is the
        // parent and so owns the dialog.
        auto* next = new CreateTicketDialog(backendService, [] {}, {QStringLiteral("S"), QStringLiteral("M"), {}}, &host);
        next->show();
        next->attachLogsBox()->setChecked(attach);
        awaitTask(next->submit());
        const QList<RecordedRequest> all = backend.requestsTo(QStringLiteral("/tickets"), QStringLiteral("POST"));
        // The key has to be absent, not present with an empty text, so the backend can tell that
        // no log was given.
        EXPECT_FALSE(all.back().json().contains(QStringLiteral("diagnostic_log")));
        EXPECT_EQ(all.back().json().value(QStringLiteral("category")).toString(), QStringLiteral("general"));
    }

    // A failure keeps the dialog open with what was typed.
    backend.enqueue(QStringLiteral("POST"), QStringLiteral("/tickets"), {500, FakeBackend::errorEnvelope(QStringLiteral("BOOM"), QStringLiteral("x"))});
    QPointer<CreateTicketDialog> failing = new CreateTicketDialog(backendService, [&created] { ++created; }, {QStringLiteral("S"), QStringLiteral("M"), {}}, &host);
    failing->show();
    awaitTask(failing->submit());
    // A dialog that closed in spite of the failure might be deleted already. The test stops here
    // in that case, before the pointer is used.
    ASSERT_FALSE(failing.isNull());
    EXPECT_TRUE(failing->isVisible());
    EXPECT_EQ(failing->subjectField()->text(), QStringLiteral("S"));
    EXPECT_FALSE(failing->isSubmitting());
    // The 1 comes from the first dialog in this test. This dialog shares the counter, so a failed
    // ticket that was announced would raise it to 2.
    EXPECT_EQ(created, 1);
}

// A plain Enter presses no button: the dialog stays open with what was typed, and nothing is sent.
TEST_F(SupportDialogs, APlainEnterInTheNewTicketDialogClosesNothingAndSendsNothing)
{
    QWidget host;
    host.show();
    QPointer<CreateTicketDialog> dialog = new CreateTicketDialog(backendService, [] {}, {}, &host);
    dialog->QDialog::show();
    // Focus and key events are dependable only once the window system has shown the window, so the
    // keys wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
    QTest::keyClicks(dialog->subjectField(), QStringLiteral("Broken"));
    dialog->messageField()->setPlainText(QStringLiteral("It stops."));
    // A QDialog answers an Enter its focused child does not use by pressing its default button,
    // and these fields may pass it on that way. The message field is left out because
    // QPlainTextEdit takes Enter as a new line.
    QWidget* const fields[] = {dialog->subjectField(), dialog->categoryMenu(), dialog->attachLogsBox()};
    for (QWidget* field : fields) {
        field->setFocus();
        // Key_Return is the main key and Key_Enter the one on the number pad. Qt reports them as
        // different keys, so a handler that knows one of them would miss the other.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
        ASSERT_FALSE(dialog.isNull());
        EXPECT_TRUE(dialog->isVisible()) << field->metaObject()->className();
    }
    EXPECT_EQ(dialog->subjectField()->text(), QStringLiteral("Broken"));
    EXPECT_EQ(backend.countTo(QStringLiteral("/tickets"), QStringLiteral("POST")), 0);
}

// The dialog opens as tall as its whole form and follows the message field as it grows; over a
// window too low for it, it stays inside the window and only then does the form scroll.
TEST_F(SupportDialogs, TheNewTicketDialogOpensWithItsWholeFormAndScrollsOnlyInALowerWindow)
{
    struct Window {
        int height;
        bool scrolls;
    };
    // The same dialog opens over a window of 800 pixels, where the whole form fits, and over one
    // of 300, where it cannot. Everything else is equal, so the difference comes from the height.
    for (const Window w : {Window{800, false}, Window{300, true}}) {
        SCOPED_TRACE(w.height);
        QWidget host;
        host.setGeometry(40, 40, 900, w.height);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QPointer<CreateTicketDialog> dialog = CreateTicketDialog::open(&host, backendService, [] {});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
        auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("create-ticket-scroll"));
        ASSERT_NE(scroll, nullptr);
        QWidget* form = scroll->widget();
        ASSERT_NE(form, nullptr);
        // Two conditions together mean that nothing is cut off: the form has at least the height
        // it asks for, and the scroll bar has no range to move in. The second alone could hold for
        // a form squeezed to fit. The lambda uses pointers into the dialog, so it is called only
        // while the dialog exists.
        const auto whole = [&] {
            return form->height() >= form->sizeHint().height() && scroll->verticalScrollBar()->maximum() == 0;
        };
        if (w.scrolls) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
            // Both widgets are windows of their own, so both geometries are in screen coordinates
            // and can be compared directly.
            EXPECT_TRUE(host.geometry().contains(dialog->geometry())) << dialog->height();
            // The scroll bar narrows the form; none of its fields goes out of sight at the side.
            EXPECT_LE(form->width(), scroll->viewport()->width());
        } else {
            EXPECT_TRUE(QTest::qWaitFor(whole)) << form->height() << " of " << form->sizeHint().height();
            // The bounds leave room for fonts and styles to differ between systems while still
            // catching a dialog that collapses or spreads over the window.
            EXPECT_GE(form->width(), 440);
            EXPECT_LE(form->width(), 520);
            // The height is noted before the text is set. Six lines bring the message field from
            // three shown lines to its limit of five, so the dialog has to grow to keep the whole
            // form in view.
            const int opened = dialog->height();
            dialog->messageField()->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->height() > opened && whole(); }))
                << dialog->height() << " " << form->height() << " of " << form->sizeHint().height();
            EXPECT_TRUE(host.geometry().contains(dialog->geometry()));
        }
        dialog->reject();
        // reject() may delete the dialog only after events have run. Waiting for that keeps the
        // dialog from outliving the host, a local of this round.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
    }
    // Pictures of the whole dialog over a window, light, dark and right to left.
    const QString folder = screenshotFolder();
    // The application's look is left as the other tests of this program found it.
    const QString sheet = qApp->styleSheet();
    const QPalette palette = qApp->palette();
    const QFont font = qApp->font();
    // The guard runs on every way out of the function, including the early return a failed ASSERT
    // makes. It is set up before the first theme is installed, so the saved values are those found
    // on entry.
    const auto restored = qScopeGuard([&] {
        qApp->setStyleSheet(sheet);
        qApp->setPalette(palette);
        qApp->setFont(font);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        Localization::instance().load(QStringLiteral("en"));
    });
    for (const char* look : {"light", "dark", "ar"}) {
        // The Arabic round uses the light theme, so its picture differs from the first one by
        // language and direction alone.
        AppTheme::install(*qApp, QLatin1String(look) == QLatin1String("dark") ? AppTheme::darkTheme() : AppTheme::lightTheme());
        // Language and direction are switched before the dialog is built, so its texts and layout
        // are created with them.
        if (QLatin1String(look) == QLatin1String("ar")) {
            Localization::instance().load(QStringLiteral("ar"));
            QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        }
        QWidget host;
        host.setGeometry(40, 40, 900, 800);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QPointer<CreateTicketDialog> dialog = CreateTicketDialog::open(&host, backendService, [] {});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
        EXPECT_TRUE(dialog->grab().save(QStringLiteral("%1/new-ticket-%2.png").arg(folder, QLatin1String(look))));
        dialog->reject();
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
    }
}

// A submit whose step throws hands the error to its caller and leaves the dialog idle: both
// buttons usable again, the fields as typed, nothing sent.
TEST_F(SupportDialogs, ASubmitThatThrowsEndsTheSubmittingState)
{
    QWidget host;
    host.show();
    // The return type has to be written out: the body only throws, so the lambda would otherwise
    // be deduced to return void and not fit a reader that returns text.
    CreateTicketDialog::setLogReader([]() -> QString { throw std::runtime_error("the log cannot be read"); });
    QPointer<CreateTicketDialog> dialog = new CreateTicketDialog(backendService, [] {}, {QStringLiteral("S"), QStringLiteral("M"), {}}, &host);
    dialog->QDialog::show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
    // The error comes out of awaitTask(), so the submit passes it on to whoever awaits it instead
    // of swallowing it.
    EXPECT_THROW(awaitTask(dialog->submit()), std::runtime_error);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_FALSE(dialog->isSubmitting());
    auto* submit = dialog->findChild<QPushButton*>(QStringLiteral("create-ticket-submit"));
    ASSERT_NE(submit, nullptr);
    EXPECT_TRUE(submit->isEnabled());
    // The label is taken away while a submit runs, so seeing it again shows that the busy look was
    // undone on the way out through the exception, not just on a normal end.
    EXPECT_EQ(submit->text(), l10n(QStringLiteral("support.submit")));
    EXPECT_EQ(dialog->subjectField()->text(), QStringLiteral("S"));
    EXPECT_EQ(backend.countTo(QStringLiteral("/tickets"), QStringLiteral("POST")), 0);
    // The dialog is still open, since nothing closed it. Deleting it here also removes it from its
    // parent, so the host does not delete it a second time.
    delete dialog.data();
}

// A click on the window behind, through the window system as a user's is, closes the dialog as
// Cancel does; a ticket already being sent is still sent and still announced.
TEST_F(SupportDialogs, AClickOutsideTheNewTicketDialogClosesItAndATicketBeingSentStillGoes)
{
    QWidget host;
    host.setGeometry(40, 40, 900, 640);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // An empty log keeps this test independent of any real log on the machine that runs it.
    CreateTicketDialog::setLogReader([] { return QString(); });
    for (const bool sending : {false, true}) {
        // The callback refers to this variable by reference, so in the sending round the loop body
        // has to wait for the callback before it ends.
        int created = 0;
        QPointer<CreateTicketDialog> dialog = CreateTicketDialog::open(&host, backendService, [&created] { ++created; },
                                                                       {QStringLiteral("Broken"), QStringLiteral("It stops."), {}});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
        // A click inside leaves it open.
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(dialog->width() / 2, 4));
        ASSERT_FALSE(dialog.isNull());
        EXPECT_TRUE(dialog->isVisible()) << sending;
        if (sending) {
            // isSubmitting() is checked right after the key press without running events, so the
            // submit has to have begun within the key event. The click that follows then surely
            // meets a ticket in progress.
            QTest::keyClick(dialog->messageField(), Qt::Key_Return, Qt::ControlModifier);
            ASSERT_TRUE(dialog->isSubmitting());
        }
        // The click goes to the window handle and not to the widget, so it passes through Qt's
        // window-level delivery, where a modal dialog blocks input to other windows. The point
        // lies in the host's corner, away from the dialog.
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); })) << sending;
        if (sending) {
            // By now the dialog is gone, so the rest of the submit must not depend on it: the
            // request and the callback have to work without the dialog object.
            EXPECT_TRUE(QTest::qWaitFor([&] { return created == 1; }, 30000));
            EXPECT_EQ(backend.countTo(QStringLiteral("/tickets"), QStringLiteral("POST")), 1);
        } else {
            EXPECT_EQ(created, 0);
        }
    }
    // The backend counts over both rounds, so the single POST is the one from the sending round
    // and the first round added none.
    EXPECT_EQ(backend.countTo(QStringLiteral("/tickets"), QStringLiteral("POST")), 1);
}

// A refresh that brings the conversation as shown leaves its bubbles standing: a selection made in
// one survives the 3-second refresh; a new message still rebuilds the conversation.
TEST_F(SupportDialogs, ARefreshThatBringsNothingNewKeepsASelectionInABubble)
{
    QJsonObject ticket = ticketRow("t-5", "Selecting", "open", QStringLiteral("2026-03-10T10:00:00Z"));
    ticket.insert(QStringLiteral("messages"),
                  QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("sender_type"), QStringLiteral("agent")},
                                         {QStringLiteral("content"), QStringLiteral("Copy this order number: 4711")},
                                         {QStringLiteral("created_at"), QStringLiteral("2026-03-10T10:01:00")}}});
    backend.tickets = {ticket};
    TicketChatScreen chat(*container, QStringLiteral("t-5"));
    chat.resize(900, 700);
    chat.show();
    // Waiting for the end of the fetch as well as for the messages matters: a request still
    // running would finish later and be taken for the refresh this test wants to watch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.shownState() == QLatin1String("messages") && !chat.ticket().isFetching(); }, 30000));
    // The QPointer is the actual probe. If the refresh rebuilds the conversation, the old label is
    // deleted and the pointer turns null, even if an identical bubble took its place.
    QPointer<QLabel> bubble = chat.findChild<QWidget*>(QStringLiteral("ticket_msg_m1"))->findChild<QLabel*>(QStringLiteral("ticket-msg-bubble"));
    ASSERT_FALSE(bubble.isNull());
    // Nine characters from the start are "Copy this", four letters, a space and four letters.
    bubble->setSelection(0, 9);
    ASSERT_TRUE(bubble->hasSelectedText());
    // The number of requests is noted before the clock moves, so the wait below can tell a new
    // refresh from the earlier ones.
    const int fetched = backend.countTo(QStringLiteral("/tickets/t-5"), QStringLiteral("GET"));
    clock->advance(std::chrono::seconds(3));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return backend.countTo(QStringLiteral("/tickets/t-5"), QStringLiteral("GET")) > fetched && !chat.ticket().isFetching();
    }, 30000));
    // Work that the answer put in the event queue gets to run before the bubble is examined, so a
    // late rebuild is not missed.
    QCoreApplication::processEvents();
    ASSERT_FALSE(bubble.isNull());
    EXPECT_EQ(bubble->selectedText(), QStringLiteral("Copy this"));

    // toArray() returns a copy, so appending to it does not change the backend. The enlarged array
    // has to be inserted into the ticket again below.
    QJsonArray messages = backend.tickets[0].value(QStringLiteral("messages")).toArray();
    messages.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("m2")}, {QStringLiteral("sender_type"), QStringLiteral("agent")},
                                {QStringLiteral("content"), QStringLiteral("And this one")}});
    backend.tickets[0].insert(QStringLiteral("messages"), messages);
    clock->advance(std::chrono::seconds(3));
    // The counterpart to the check above: leaving bubbles alone must not go so far that a new
    // message is overlooked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.findChild<QWidget*>(QStringLiteral("ticket_msg_m2")) != nullptr; }, 30000));
}

TEST_F(SupportDialogs, ChatMergesSentRepliesByIdKeepsTextOnFailureAndShowsSupportReplies)
{
    QJsonObject ticket = ticketRow("t-9", "Slow downloads", "in_progress", QStringLiteral("2026-03-10T10:00:00Z"));
    // The first message holds markup as text and an empty time, the second comes from the system
    // and has no time at all, so both the escaping and the missing times are covered.
    ticket.insert(QStringLiteral("messages"),
                  QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("sender_type"), QStringLiteral("device")},
                                         {QStringLiteral("content"), QStringLiteral("<b>not bold</b>")}, {QStringLiteral("created_at"), QString()}},
                             QJsonObject{{QStringLiteral("id"), QStringLiteral("m2")}, {QStringLiteral("sender_type"), QStringLiteral("system")},
                                         {QStringLiteral("content"), QStringLiteral("Ticket opened")}}});
    backend.tickets = {ticket};
    TicketChatScreen chat(*container, QStringLiteral("t-9"));
    chat.resize(900, 700);
    chat.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.shownState() == QLatin1String("messages"); }, 30000));
    // The category, a dot, and the status as a badge in its own colour, smaller than the list's.
    EXPECT_EQ(chat.findChild<QLabel*>(QStringLiteral("ticket-chat-category"))->text(), QStringLiteral("Technical"));
    EXPECT_EQ(chat.findChild<QLabel*>(QStringLiteral("ticket-chat-separator"))->text(), QStringLiteral("\u00B7"));
    // The badge is looked up inside the subtitle, because the name ticket-status-badge is shared
    // with the rows of the list.
    auto* badge = chat.findChild<QWidget*>(QStringLiteral("ticket-chat-subtitle"))->findChild<QLabel*>(QStringLiteral("ticket-status-badge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("In Progress"));
    // The expected colour is worked out from the installed theme instead of being written down, so
    // the check holds under whatever theme is in place.
    EXPECT_EQ(badge->property("badgeColour").toString(),
              QColor::fromRgba(ticketStatusColor(QStringLiteral("in_progress"), AppTheme::installed().roles.brandAction)).name(QColor::HexArgb));
    EXPECT_TRUE(badge->styleSheet().contains(QStringLiteral("font-size: 10px")));
    QWidget* own = chat.findChild<QWidget*>(QStringLiteral("ticket_msg_m1"));
    ASSERT_NE(own, nullptr);
    // With an empty time the caption keeps its separator and ends in a space; no date is made up.
    EXPECT_EQ(own->findChild<QLabel*>(QStringLiteral("ticket-msg-caption"))->text(), QStringLiteral("You · "));
    {
        // The message's own markup is shown as typed, at one and a half lines' height.
        QTextDocument shown;
        // The label's text is read back as HTML. Had the message been inserted unescaped, the tags
        // would have been taken as formatting and toPlainText() would return just "not bold".
        shown.setHtml(own->findChild<QLabel*>(QStringLiteral("ticket-msg-bubble"))->text());
        EXPECT_EQ(shown.toPlainText(), QStringLiteral("<b>not bold</b>"));
        // With ProportionalHeight the number is a percentage of the normal line height, so 150
        // means one and a half lines. The type is checked too, since 150 would mean pixels under a
        // fixed height.
        EXPECT_EQ(shown.begin().blockFormat().lineHeight(), 150);
        EXPECT_EQ(shown.begin().blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    }
    // System messages are found under a different name prefix from those of people, ticket_sys_
    // instead of ticket_msg_.
    EXPECT_NE(chat.findChild<QLabel*>(QStringLiteral("ticket_sys_m2")), nullptr);

    // The reply field is one line high when empty, grows with its lines to three and no further.
    {
        QPlainTextEdit* field = chat.replyField();
        const int line = field->fontMetrics().lineSpacing();
        // The lines typed are held between 1 and 3, and here the margin is 14 pixels. With a line
        // spacing of 16, five typed lines give 3 * 16 + 14 = 62. The final empty row checks the
        // way back.
        const struct {
            const char* text;
            int lines;
        } heights[] = {{"", 1}, {"one", 1}, {"one\ntwo", 2}, {"one\ntwo\nthree", 3}, {"one\ntwo\nthree\nfour\nfive", 3}, {"", 1}};
        for (const auto& c : heights) {
            field->setPlainText(QString::fromLatin1(c.text));
            EXPECT_EQ(field->height(), c.lines * line + 14) << c.text;
        }
    }

    // Blank replies send nothing.
    chat.replyField()->setPlainText(QStringLiteral("  \n "));
    awaitTask(chat.sendMessage());
    EXPECT_EQ(backend.countTo(QStringLiteral("/tickets/t-9/messages"), QStringLiteral("POST")), 0);

    // A failed send keeps the text.
    backend.enqueue(QStringLiteral("POST"), QStringLiteral("/tickets/t-9/messages"), {500, FakeBackend::errorEnvelope(QStringLiteral("BOOM"), QStringLiteral("x"))});
    chat.replyField()->setPlainText(QStringLiteral("Still slow"));
    awaitTask(chat.sendMessage());
    EXPECT_EQ(chat.replyField()->toPlainText(), QStringLiteral("Still slow"));
    // The sending state has to end after a failure as well, because the same text is sent again
    // right below.
    EXPECT_FALSE(chat.isSending());

    // A sent reply shows once, at the end, before and after the refresh brings it.
    awaitTask(chat.sendMessage());
    EXPECT_TRUE(chat.replyField()->toPlainText().isEmpty());
    // Counts by content over the merged list, which joins the fetched messages with those sent
    // from here. A reply present in both sources would count 2 if the merge did not recognise it
    // as one.
    auto countOf = [&](const QString& content) {
        int n = 0;
        for (const MessageResponse& m : chat.mergedMessages())
            n += m.content == content ? 1 : 0;
        return n;
    };
    EXPECT_EQ(countOf(QStringLiteral("Still slow")), 1);
    EXPECT_EQ(chat.mergedMessages().back().content, QStringLiteral("Still slow"));

    // The refetch the send started has answered before support replies.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat.ticket().isFetching(); }, 30000));
    // The same count as before the refetch, now with the backend's answer in. This is the moment
    // at which a reply could show twice.
    EXPECT_EQ(countOf(QStringLiteral("Still slow")), 1);
    // A reply from support that arrives between polls appears.
    QJsonArray messages = backend.tickets[0].value(QStringLiteral("messages")).toArray();
    // The message is added to what the backend holds at this point, not to the two messages from
    // the start, so the conversation goes on from its current state.
    messages.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("m9")}, {QStringLiteral("sender_type"), QStringLiteral("agent")},
                                {QStringLiteral("content"), QStringLiteral("We are on it")},
                                {QStringLiteral("created_at"), QStringLiteral("2026-03-10T11:05:00")}});
    backend.tickets[0].insert(QStringLiteral("messages"), messages);
    // Within 3 seconds on the page's clock the next refresh brings it.
    QTest::qWait(50);
    // Real time has passed but the clock has not moved, so the message must not be there yet. This
    // shows that the refresh follows the clock and that the message did not come with an earlier
    // request.
    EXPECT_EQ(chat.findChild<QWidget*>(QStringLiteral("ticket_msg_m9")), nullptr);
    clock->advance(std::chrono::seconds(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.findChild<QWidget*>(QStringLiteral("ticket_msg_m9")) != nullptr; }, 30000));
    EXPECT_EQ(countOf(QStringLiteral("Still slow")), 1);
    // A message from an agent is captioned Admin, and its time is cut to hours and minutes:
    // 11:05:00 becomes 11:05.
    EXPECT_EQ(chat.findChild<QWidget*>(QStringLiteral("ticket_msg_m9"))->findChild<QLabel*>(QStringLiteral("ticket-msg-caption"))->text(),
              QStringLiteral("Admin · 11:05"));
    chat.grab().save(screenshotFolder() + QStringLiteral("/ticket-chat.png"));

    // An outage turns the conversation into the error view, and it comes back by itself.
    backend.setAlways(QStringLiteral("GET"), QStringLiteral("/tickets/t-9"), FakeBackend::Scripted{503, FakeBackend::errorEnvelope(QStringLiteral("DOWN"), QStringLiteral("x"))});
    // The outage is in place before the clock moves, so it is the next regular refresh that runs
    // into it, without any action by the user.
    clock->advance(std::chrono::seconds(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.shownState() == QLatin1String("error"); }, 30000));
    // In the error view the title is a general word and not the ticket's subject.
    EXPECT_EQ(chat.findChild<QLabel*>(QStringLiteral("ticket-chat-title"))->text(), QStringLiteral("Conversation"));
    // Passing nullopt lifts the standing answer, and the backend serves the stored ticket again.
    backend.setAlways(QStringLiteral("GET"), QStringLiteral("/tickets/t-9"), std::nullopt);
    // Nobody presses retry here: the refresh every 3 seconds has to go on in the error state, or
    // the conversation would not come back.
    clock->advance(std::chrono::seconds(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.shownState() == QLatin1String("messages"); }, 30000));
}

// An open ticket's badge, in the list and over its chat, takes the brand's action colour (the fill
// of its download action), which for Pelkin is not its call-to-action blue. Pictures of each look
// (the chat's own bubble bordered in that colour) for the eye.
TEST_F(SupportDialogs, AnOpenTicketsBadgeTakesTheBrandsActionColourInEachLook)
{
    QJsonObject ticket = ticketRow("t-1", "Downloads stop", "open", QStringLiteral("2026-03-10T10:00:00Z"));
    ticket.insert(QStringLiteral("messages"),
                  QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("sender_type"), QStringLiteral("device")},
                                         {QStringLiteral("content"), QStringLiteral("They stop at 99 %")},
                                         {QStringLiteral("created_at"), QStringLiteral("2026-03-10T10:00:00")}}});
    backend.tickets = {ticket};
    const QString sheet = qApp->styleSheet();
    const QPalette palette = qApp->palette();
    const QFont font = qApp->font();
    // The brand override is global like the style sheet, palette, font, direction and language, so
    // the guard clears it with them, even when an ASSERT leaves the loop early.
    const auto restored = qScopeGuard([&] {
        setThemeBrandOverride(std::nullopt);
        qApp->setStyleSheet(sheet);
        qApp->setPalette(palette);
        qApp->setFont(font);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        Localization::instance().load(QStringLiteral("en"));
    });
    struct Look {
        Brand brand;
        bool dark;
        const char* language;
    };
    // The four looks cover both themes and both directions without running every combination. One
    // brand appears twice, light in Arabic and dark in English.
    const Look looks[] = {{Brand::tarvo, false, "en"}, {Brand::corvanta, true, "en"}, {Brand::pelkin, false, "ar"}, {Brand::pelkin, true, "en"}};
    for (const Look& look : looks) {
        // The name serves twice, as the trace for a failing round and as part of the picture's
        // file name, so the rounds do not overwrite each other's pictures.
        const QString name = brandName(look.brand) + (look.dark ? QStringLiteral("-dark-") : QStringLiteral("-light-")) +
                             QLatin1String(look.language);
        SCOPED_TRACE(name.toStdString());
        // The override comes first because the theme is created and installed after it; the other
        // way round, the screens would be built with the previous round's brand.
        setThemeBrandOverride(look.brand);
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        Localization::instance().load(QLatin1String(look.language));
        QGuiApplication::setLayoutDirection(QLatin1String(look.language) == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
        // The expected value is taken from the brand's own colours and not from the installed
        // theme, so a theme that picked the wrong one would be noticed.
        const QString action = QColor::fromRgba(BrandColors::forBrand(look.brand).downloadAction).name(QColor::HexArgb);
        {
            // Each screen lives in its own block, so the list is destroyed before the chat is
            // built, and both before the next look is installed.
            TicketsListScreen list(*container);
            list.resize(900, 600);
            list.show();
            // The provider belongs to the container, which lasts over all rounds. Invalidating it
            // asks the backend again instead of relying on what an earlier round may have left.
            container->read(ticketsProvider).invalidate();
            ASSERT_TRUE(QTest::qWaitFor([&] { return list.shownState() == QLatin1String("rows"); }, 30000));
            QWidget* row = list.findChild<QWidget*>(QStringLiteral("ticket_row_t-1"));
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("ticket-status-badge"))->property("badgeColour").toString(), action);
            QTest::qWait(400); // the rows' fade-in, for the picture only
            list.grab().save(screenshotFolder() + QStringLiteral("/tickets-list-") + name + QStringLiteral(".png"));
        }
        {
            TicketChatScreen chat(*container, QStringLiteral("t-1"));
            chat.resize(900, 700);
            chat.show();
            ASSERT_TRUE(QTest::qWaitFor([&] { return chat.shownState() == QLatin1String("messages"); }, 30000));
            auto* badge = chat.findChild<QWidget*>(QStringLiteral("ticket-chat-subtitle"))->findChild<QLabel*>(QStringLiteral("ticket-status-badge"));
            ASSERT_NE(badge, nullptr);
            // Compared with the same value as the list's badge, so the two places cannot drift
            // apart in any of the looks.
            EXPECT_EQ(badge->property("badgeColour").toString(), action);
            QTest::qWait(400); // the messages' fade-in, for the picture only
            chat.grab().save(screenshotFolder() + QStringLiteral("/ticket-chat-") + name + QStringLiteral(".png"));
        }
    }
}

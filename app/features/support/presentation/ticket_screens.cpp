/*
 * Builds two full pages for support tickets: a table of tickets, and the conversation of one
 * ticket with a reply field. Both pages hold their server data in a RemoteValue and follow one
 * cycle: refetch starts a request, the changed signal calls rebuild, and rebuild draws the phase
 * the value is in. The list refetches when the shared TicketsRefresh reports an invalidation,
 * while the conversation polls on a timer and also refetches after a sent reply. Replies the
 * backend has stored are kept locally and merged by id with the fetched messages, so they show
 * before the next fetch brings them. Connections are made before the first refetch, so a change
 * signalled early is not lost.
 */
#include "features/support/presentation/ticket_screens.h"

#include "core/l10n/localization.h"
#include "core/navigation/full_page_navigator.h"
#include "core/network/backend_service.h"
#include "core/services/backend_providers.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock_provider.h"
#include "core/utils/formatters.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/app_state_view.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/fade_slide.h"
#include "core/widgets/shimmer.h"
#include "core/widgets/turning_ring.h"
#include "features/support/domain/ticket_values.h"
#include "features/support/presentation/create_ticket_dialog.h"
#include "features/support/presentation/support_look.h"
#include "features/support/presentation/providers/support_providers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace {

QLabel* ticketStatusBadge(const QString& status, const QString& label, int pixelSize, QWidget* parent)
{
    const AppThemeData theme = AppTheme::installed();
    const bool dark = theme.brightness == Brightness::dark;
    const QRgb colour = ticketStatusColor(status, theme.roles.brandAction);
    auto* badge = new QLabel(label, parent);
    badge->setObjectName(QStringLiteral("ticket-status-badge"));
    badge->setProperty("badgeColour", QColor::fromRgba(colour).name(QColor::HexArgb));
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 4px; "
                                        "padding: 1px 6px; font-weight: 700; font-size: %4px; }")
                             .arg(supportCss(colour), supportCss(colour, dark ? 0.18 : 0.12), supportCss(colour, dark ? 0.34 : 0.26))
                             .arg(pixelSize));
    // Maximum makes the size hint the upper limit, so a wide cell leaves the badge as wide as its
    // text instead of stretching it.
    badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return badge;
}

// The 56-high bar of a full page: back, the title (or a widget under it), and trailing actions.
QWidget* ticketHeaderBar(QWidget* page, QWidget* titleArea, QWidget* trailing)
{
    // Back closes the whole page, not just the bar, so page must be the widget that was opened as
    // the full page. The title area takes the free width, which pushes trailing to the right edge;
    // trailing may be null, as it is for the conversation.
    const AppThemeData theme = AppTheme::installed();
    auto* bar = new QFrame(page);
    bar->setObjectName(QStringLiteral("ticket-header-bar"));
    bar->setFixedHeight(56);
    // The id selector keeps the border on the bar itself. A bare rule would cascade to the child
    // widgets and underline them as well.
    bar->setStyleSheet(QStringLiteral("#ticket-header-bar { border-bottom: 1px solid %1; }").arg(supportCss(theme.roles.border)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    auto* back = new QPushButton(bar);
    back->setObjectName(QStringLiteral("ticket-back"));
    back->setProperty("variant", QStringLiteral("text"));
    back->setIcon(AppIcon::icon(QStringLiteral("arrow_back"), QColor::fromRgba(theme.roles.textPrimary), 20));
    back->setToolTip(l10n(QStringLiteral("common.back")));
    back->setFixedSize(36, 36);
    QObject::connect(back, &QPushButton::clicked, page, &QWidget::close);
    row->addWidget(back);
    row->addWidget(titleArea, 1);
    if (trailing)
        row->addWidget(trailing);
    return bar;
}

// Centring comes from the maximum width: the layout cannot grow the child past it and spreads what
// is left on both sides. With a holder 1000 wide and a limit of 860, 70 stays free on each side; a
// holder narrower than the limit is filled completely. Adding the child to the row makes holder
// its parent, whatever parent it was created with.
QWidget* centredColumn(QWidget* child, int maxWidth, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    child->setMaximumWidth(maxWidth);
    row->addWidget(child, 1);
    return holder;
}

// One table row of the ticket list: hover shade, one click target.
class TicketRowWidget : public QFrame {
public:
    // The caller passes the current time in, so rows built together measure their age from the
    // same instant. The tap action is stored and run on mouse release.
    TicketRowWidget(const TicketListResponse& ticket, const QDateTime& now, std::function<void()> onTap, QWidget* parent)
        : QFrame(parent), m_onTap(std::move(onTap))
    {
        // applyShade builds its style selector from this name, so the name has to be set before
        // the first shade is applied and must stay unique per ticket.
        setObjectName(QStringLiteral("ticket_row_") + ticket.id);
        setCursor(Qt::PointingHandCursor);
        new HoverBlend(this, 150, [this](double hover) { applyShade(hover); });
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        auto* statusCell = new QWidget(this);
        // The fixed 100 here and for the updated cell, the 4 to 2 stretch between subject and
        // category, and the side margins of 12 repeat the values of the table header in
        // TicketsListScreen::rebuild. Change them in both places, or the columns no longer line
        // up.
        statusCell->setFixedWidth(100);
        auto* statusRow = new QHBoxLayout(statusCell);
        statusRow->setContentsMargins(0, 0, 0, 0);
        statusRow->addWidget(ticketStatusBadge(ticket.status, ticketStatusListLabel(ticket.status), 12, statusCell));
        statusRow->addStretch(1);
        row->addWidget(statusCell);
        auto* subject = new ElidedLabel(ticket.subject, 1, this);
        subject->setObjectName(QStringLiteral("ticket-row-subject"));
        subject->setToolTip(ticket.subject);
        subject->setMinimumWidth(10);
        // Ignored drops the subject's size hint, so a long subject takes only the width the row
        // can spare and does not widen the table. The tooltip still holds the full text.
        subject->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QFont bold = subject->font();
        bold.setBold(true);
        subject->setFont(bold);
        row->addWidget(subject, 4);
        auto* category = new QLabel(this);
        category->setObjectName(QStringLiteral("ticket-row-category"));
        // With the default automatic format, QLabel would render text that looks like markup;
        // plain text shows it literally.
        category->setTextFormat(Qt::PlainText);
        category->setText(formatTicketCategory(ticket.category));
        category->setProperty("role", QStringLiteral("muted"));
        category->setMinimumWidth(10);
        // Small muted text, the size of the table's header.
        QFont small = category->font();
        small.setPixelSize(12);
        category->setFont(small);
        row->addWidget(category, 2);
        auto* updated = new QLabel(this);
        updated->setObjectName(QStringLiteral("ticket-row-updated"));
        updated->setTextFormat(Qt::PlainText);
        updated->setText(formatTicketRelativeTime(ticket.updatedAt, now));
        updated->setProperty("role", QStringLiteral("muted"));
        updated->setFont(small);
        updated->setFixedWidth(100);
        updated->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(updated);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        if (m_onTap)
            m_onTap();
    }

private:
    // The hover shade, `hover` of the way in.
    void applyShade(double hover)
    {
        // The theme is read on each call, so a later shade uses the theme installed by then. The
        // fill's opacity is 0.06 times the hover amount: halfway in, 0.5 gives 0.03, and 0 writes
        // transparent. Naming the frame in the selector matters because QLabel is itself a QFrame,
        // and a general QFrame rule would give every cell the bottom border.
        const AppThemeData theme = AppTheme::installed();
        setStyleSheet(QStringLiteral("QFrame#%1 { border-bottom: 1px solid %2; background: %3; }")
                          .arg(objectName(), supportCss(theme.roles.border),
                               hover > 0 ? supportCss(theme.roles.accent, 0.06 * hover) : QStringLiteral("transparent")));
    }
    std::function<void()> m_onTap;
};

// Mirrors a card with an icon, two lines and a badge while tickets load. The outer holder exists
// only to add a gap of 8 below each card. The parent may be null, as the list passes it: the card
// then gets its parent when it is added to the holder's layout, and the caller has to place the
// returned holder.
QWidget* ticketSkeleton(QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setProperty("card", true);
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(12, 12, 12, 12);
    auto* row = new QHBoxLayout;
    row->addWidget(new SkeletonCircle(28, card));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    lines->addWidget(new SkeletonLine(std::nullopt, 14, card));
    lines->addWidget(new SkeletonLine(160, 11, card));
    row->addLayout(lines, 1);
    row->addWidget(new SkeletonBadge(70, card));
    outer->addLayout(row);
    auto* holder = new QWidget(parent);
    auto* margin = new QVBoxLayout(holder);
    margin->setContentsMargins(0, 0, 0, 8);
    margin->addWidget(card);
    return holder;
}

} // namespace

// Opens the page through the navigator that the container provides. The page may come without a
// parent, as the ticket conversation does, so the widget that opened it does not own it.
void pushSupportPage(ProviderContainer& container, QWidget* page)
{
    container.read(fullPageNavigatorProvider).push(page);
}

TicketsListScreen::TicketsListScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_backend(container.readShared(backendServiceProvider)),
      m_clock(container.readShared(clockProvider))
{
    setObjectName(QStringLiteral("tickets-list-screen"));
    // The fetch function captures its own shared pointer to the backend instead of this, so it
    // keeps the service alive and does not reach into the screen.
    std::shared_ptr<BackendService> backend = m_backend;
    m_tickets = new RemoteValue<QList<TicketListResponse>>([backend] { return backend->listTickets(); }, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = new QLabel(l10n(QStringLiteral("support.yourTickets")), this);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setBold(true);
    title->setFont(font);
    const AppThemeData theme = AppTheme::installed();
    auto* create = new QPushButton(l10n(QStringLiteral("support.newTicket")), this);
    create->setObjectName(QStringLiteral("tickets-new-ticket"));
    create->setProperty("variant", QStringLiteral("filled"));
    create->setIcon(AppIcon::icon(QStringLiteral("add"), QColor::fromRgba(theme.roles.onActionBg), 16));
    connect(create, &QPushButton::clicked, this, &TicketsListScreen::openCreateDialog);
    column->addWidget(ticketHeaderBar(this, title, create));

    m_content = new QWidget(this);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(16, 16, 16, 16);
    column->addWidget(centredColumn(m_content, 860, this), 1);

    connect(m_tickets, &ValueHolderBase::changed, this, &TicketsListScreen::rebuild);
    // The guarded pointer turns an invalidation that arrives once the value is gone into a no-op,
    // instead of a call on a deleted object.
    QPointer<RemoteValue<QList<TicketListResponse>>> holder(m_tickets);
    connect(&container.read(ticketsProvider), &TicketsRefresh::invalidated, this, [holder] {
        if (holder)
            holder->refetch();
    });
    // The signals are connected by now, so a phase change during refetch already reaches rebuild.
    // The explicit rebuild afterwards gives the page its first content even if no signal has come
    // yet.
    m_tickets->refetch();
    rebuild();
}

// Each call builds a new conversation page, with its own fetch and its own polling. It gets no
// parent, so closing the list does not delete it through Qt's ownership.
void TicketsListScreen::openTicket(const QString& id) { pushSupportPage(m_container, new TicketChatScreen(m_container, id)); }

void TicketsListScreen::openCreateDialog()
{
    // Captures the container's address rather than this, so the callback does not depend on the
    // list still existing; the container has to outlive the dialog. The list is not refetched
    // directly: the invalidation goes through the shared TicketsRefresh, which the constructor
    // connected to refetch.
    ProviderContainer* container = &m_container;
    CreateTicketDialog::open(this, m_backend, [container] { container->read(ticketsProvider).invalidate(); });
}

// Draws the list from scratch for the current phase: the old content is taken out and exactly one
// new widget goes in. m_shown records which kind is on display and also supplies the fallback
// object name.
void TicketsListScreen::rebuild()
{
    if (m_shownWidget) {
        m_contentLayout->removeWidget(m_shownWidget);
        // Deletion is deferred because this can run from inside the old content: a click on its
        // retry button refetches, and a changed signal sent during that call lands here. Deleting
        // at once would destroy the button while its click is still being delivered.
        m_shownWidget->deleteLater();
        m_shownWidget = nullptr;
    }
    using Phase = RemoteValue<QList<TicketListResponse>>::Phase;
    // Loading and error have to be tested first, because the later branches dereference value(),
    // which is only relied on once the fetch has succeeded.
    if (m_tickets->phase() == Phase::loading) {
        m_shown = QStringLiteral("skeleton");
        m_shownWidget = new SkeletonList(8, [this](int) { return ticketSkeleton(nullptr); }, {}, 0, m_content);
    } else if (m_tickets->phase() == Phase::error) {
        m_shown = QStringLiteral("error");
        auto* retry = new QPushButton(l10n(QStringLiteral("common.retry")));
        retry->setObjectName(QStringLiteral("tickets-retry"));
        retry->setProperty("variant", QStringLiteral("text"));
        retry->setIcon(AppIcon::icon(QStringLiteral("refresh"), QColor::fromRgba(AppTheme::installed().roles.accent), 16));
        QPointer<RemoteValue<QList<TicketListResponse>>> holder(m_tickets);
        connect(retry, &QPushButton::clicked, this, [holder] {
            if (holder)
                holder->refetch();
        });
        m_shownWidget = new AppStateView(AppStateViewType::error, QStringLiteral("cloud_off"), l10n(QStringLiteral("support.loadError")),
                                         {}, retry, m_content);
    } else if (m_tickets->value()->isEmpty()) {
        m_shown = QStringLiteral("empty");
        m_shownWidget = new AppStateView(AppStateViewType::empty, QStringLiteral("inbox"), l10n(QStringLiteral("support.noTickets")),
                                         l10n(QStringLiteral("support.noTicketsSubtitle")), nullptr, m_content);
    } else {
        m_shown = QStringLiteral("rows");
        auto* area = new QWidget(m_content);
        auto* areaColumn = new QVBoxLayout(area);
        areaColumn->setContentsMargins(0, 0, 0, 0);
        areaColumn->setSpacing(0);
        const AppThemeData theme = AppTheme::installed();
        // The header sits outside the scroll area, so it stays in place while the rows move
        // beneath it.
        auto* header = new QFrame(area);
        header->setObjectName(QStringLiteral("tickets-table-header"));
        header->setStyleSheet(QStringLiteral("#tickets-table-header { border-bottom: 1px solid %1; }").arg(supportCss(theme.roles.border)));
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(12, 8, 12, 8);
        auto headerLabel = [header](const char* text) {
            auto* label = new QLabel(QString::fromLatin1(text), header);
            label->setProperty("role", QStringLiteral("muted"));
            QFont font = label->font();
            font.setPixelSize(12);
            font.setWeight(QFont::DemiBold);
            label->setFont(font);
            return label;
        };
        QLabel* status = headerLabel("Status");
        status->setFixedWidth(100);
        headerRow->addWidget(status);
        headerRow->addWidget(headerLabel("Subject"), 4);
        headerRow->addWidget(headerLabel("Category"), 2);
        QLabel* updated = headerLabel("Updated");
        updated->setFixedWidth(100);
        updated->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        headerRow->addWidget(updated);
        areaColumn->addWidget(header);
        auto* scroll = new QScrollArea(area);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* rows = new QWidget(scroll);
        auto* rowsColumn = new QVBoxLayout(rows);
        rowsColumn->setContentsMargins(0, 0, 0, 0);
        rowsColumn->setSpacing(0);
        // Read once for the whole table, so two tickets updated at the same moment show the same
        // age. The ages are not recomputed until the next rebuild.
        const QDateTime now = m_clock->now();
        for (const TicketListResponse& ticket : *m_tickets->value()) {
            // The tap runs long after this loop, when a refetch may have replaced the list that
            // ticket refers to, so the handler keeps its own copy of the id.
            const QString id = ticket.id;
            rowsColumn->addWidget(new TicketRowWidget(ticket, now, [this, id] { openTicket(id); }, rows));
        }
        // Takes up the spare height, so a short list stays at the top instead of spreading its
        // rows over the page.
        rowsColumn->addStretch(1);
        scroll->setWidget(rows);
        areaColumn->addWidget(scroll, 1);
        m_shownWidget = area;
    }
    // A view that already has an object name keeps it; one without gets a name from the state,
    // such as tickets-rows for the table.
    m_shownWidget->setObjectName(m_shownWidget->objectName().isEmpty() ? QStringLiteral("tickets-") + m_shown
                                                                       : m_shownWidget->objectName());
    m_contentLayout->addWidget(m_shownWidget, 1);
}

// Builds the fixed parts once: header, scroll area and composer. The title, category, badge and
// messages stay empty until rebuild fills them at the end. m_alive is a separately owned flag that
// a suspended sendMessage can still read after the screen has been destroyed.
TicketChatScreen::TicketChatScreen(ProviderContainer& container, QString ticketId, QWidget* parent)
    : QWidget(parent), m_container(container), m_ticketId(std::move(ticketId)),
      m_backend(container.readShared(backendServiceProvider)), m_clock(container.readShared(clockProvider)),
      m_alive(std::make_shared<bool>(true))
{
    setObjectName(QStringLiteral("ticket-chat-screen"));
    std::shared_ptr<BackendService> backend = m_backend;
    const QString id = m_ticketId;
    // Backend and id are captured by value, so a fetch does not read members of the screen.
    m_ticket = new RemoteValue<TicketResponse>([backend, id] { return backend->getTicket(id); }, this);
    const AppThemeData theme = AppTheme::installed();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* titles = new QWidget(this);
    auto* titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(0);
    m_title = new ElidedLabel(QString(), 1, titles);
    m_title->setObjectName(QStringLiteral("ticket-chat-title"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    titleColumn->addWidget(m_title);
    m_subtitle = new QWidget(titles);
    m_subtitle->setObjectName(QStringLiteral("ticket-chat-subtitle"));
    auto* subtitleRow = new QHBoxLayout(m_subtitle);
    subtitleRow->setContentsMargins(0, 2, 0, 0);
    subtitleRow->setSpacing(6);
    m_category = new QLabel(m_subtitle);
    m_category->setObjectName(QStringLiteral("ticket-chat-category"));
    m_category->setTextFormat(Qt::PlainText);
    m_category->setProperty("role", QStringLiteral("muted"));
    subtitleRow->addWidget(m_category);
    auto* separator = new QLabel(QStringLiteral("\u00B7"), m_subtitle);
    separator->setObjectName(QStringLiteral("ticket-chat-separator"));
    separator->setProperty("role", QStringLiteral("muted"));
    subtitleRow->addWidget(separator);
    QFont small = m_category->font();
    small.setPixelSize(11);
    m_category->setFont(small);
    separator->setFont(small);
    subtitleRow->addStretch(1);
    titleColumn->addWidget(m_subtitle);
    column->addWidget(ticketHeaderBar(this, titles, nullptr));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_conversation = new QWidget(m_scroll);
    m_conversationLayout = new QVBoxLayout(m_conversation);
    m_conversationLayout->setContentsMargins(16, 16, 16, 16);
    m_conversationLayout->setSpacing(12);
    m_scroll->setWidget(m_conversation);
    column->addWidget(centredColumn(m_scroll, 760, this), 1);

    auto* composer = new QFrame(this);
    composer->setObjectName(QStringLiteral("ticket-composer"));
    composer->setStyleSheet(QStringLiteral("#ticket-composer { border-top: 1px solid %1; }").arg(supportCss(theme.roles.border)));
    auto* composerOuter = new QHBoxLayout(composer);
    auto* composerInner = new QWidget(composer);
    auto* composerRow = new QHBoxLayout(composerInner);
    composerRow->setContentsMargins(0, 8, 0, 8);
    m_reply = new QPlainTextEdit(composerInner);
    m_reply->setObjectName(QStringLiteral("ticket-reply-input"));
    m_reply->setPlaceholderText(l10n(QStringLiteral("support.typeMessage")));
    // One line when empty, growing with the reply to three, past which it scrolls.
    m_reply->ensurePolished();
    m_reply->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height unit comes from the font after polishing, since a style sheet may change the
    // font. The 14 is added to the text height for the room around it and must match the sum in
    // the handler below.
    const int line = m_reply->fontMetrics().lineSpacing();
    m_reply->setFixedHeight(line + 14);
    connect(m_reply, &QPlainTextEdit::textChanged, this, [this, line] {
        // QPlainTextEdit's document reports its height in lines, not pixels, wrapped lines
        // included. With a line spacing of 16, an empty field gives 1 line and a height of 30, two
        // lines give 46, and five lines are clamped to 3 and give 62, with the rest reached by
        // scrolling.
        const int lines = std::clamp(int(m_reply->document()->size().height()), 1, 3);
        m_reply->setFixedHeight(lines * line + 14);
    });
    // The filter sees key presses before the editor does, so Enter can send the reply instead of
    // inserting a line break.
    m_reply->installEventFilter(this);
    composerRow->addWidget(m_reply, 1);
    m_send = new QPushButton(composerInner);
    m_send->setObjectName(QStringLiteral("ticket-reply-send"));
    m_send->setToolTip(l10n(QStringLiteral("common.send")));
    m_send->setProperty("variant", QStringLiteral("filled"));
    m_send->setIcon(AppIcon::icon(QStringLiteral("arrow_upward"), QColor::fromRgba(theme.roles.onActionBg), 18));
    m_send->setFixedSize(40, 40);
    composerRow->addWidget(m_send);
    composerInner->setMaximumWidth(720);
    composerOuter->addWidget(composerInner, 1);
    column->addWidget(composer);

    // The coroutine is tied to this as its context, and the empty callback is there because there
    // is no result to handle. The Enter key starts the same coroutine, so the guard against double
    // sending lives in sendMessage and not in the button alone.
    connect(m_send, &QPushButton::clicked, this, [this] { QCoro::connect(sendMessage(), this, [] {}); });
    connect(m_ticket, &ValueHolderBase::changed, this, &TicketChatScreen::rebuild);
    schedulePoll();
    m_ticket->refetch();
    rebuild();
}

// A sendMessage waiting for its answer holds its own copy of this flag. Clearing it tells the
// coroutine, when it resumes, not to touch the destroyed screen.
TicketChatScreen::~TicketChatScreen() { *m_alive = false; }

// Each call sets one timer, which refetches and then sets the next, so refetches start about 3, 6
// and 9 seconds after opening. The chain does not look at the outcome, so polling goes on through
// an error and can recover from it without a retry click. Call it once per screen; a second call
// would start another chain.
void TicketChatScreen::schedulePoll()
{
    m_poll = m_clock->callAfter(std::chrono::seconds(3), this, [this] {
        m_ticket->refetch();
        schedulePoll();
    });
}

// Return and keypad Enter send the reply, and returning true keeps the editor from adding a line
// break as well. With Shift held the key passes through and breaks the line. Only Shift is tested,
// because keypad Enter carries a modifier of its own. On an empty field the key is still
// swallowed, and sendMessage returns without sending.
bool TicketChatScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_reply && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            QCoro::connect(sendMessage(), this, [] {});
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Fetched messages come first in the server's order, then the locally kept replies whose ids are
// not among them. With a and b fetched and b and c kept, the result is a, b, c. Nothing is sorted
// by time. Without a ticket value or message list, only the kept replies remain.
QList<MessageResponse> TicketChatScreen::mergedMessages() const
{
    QList<MessageResponse> merged;
    if (m_ticket->value() && m_ticket->value()->messages)
        merged = *m_ticket->value()->messages;
    QSet<QString> ids;
    for (const MessageResponse& message : merged)
        ids.insert(message.id);
    for (const MessageResponse& sent : m_sentMessages)
        if (!ids.contains(sent.id))
            merged << sent;
    return merged;
}

// Until the ticket is ready, a general title stands in and the whole subtitle row is hidden,
// because value() may not be dereferenced yet.
void TicketChatScreen::refreshHeader()
{
    using Phase = RemoteValue<TicketResponse>::Phase;
    if (m_ticket->phase() != Phase::ready) {
        m_title->setFullText(l10n(QStringLiteral("support.ticketChat")));
        m_subtitle->hide();
        return;
    }
    const TicketResponse& ticket = *m_ticket->value();
    m_title->setFullText(ticket.subject);
    m_category->setText(formatTicketCategory(ticket.category));
    // Smaller than the list's badge; replaced only when the status changes, so a refresh does not flicker it.
    const QString badgeLabel = ticketStatusHeaderLabel(ticket.status);
    // Text and status are both compared: the colour follows the status, so two statuses with the
    // same label would still need a new badge.
    if (!m_statusBadge || m_statusBadge->text() != badgeLabel || m_statusBadge->property("status").toString() != ticket.status) {
        delete m_statusBadge;
        m_statusBadge = ticketStatusBadge(ticket.status, badgeLabel, 10, m_subtitle);
        m_statusBadge->setProperty("status", ticket.status);
        // Index 2 comes after the category at 0 and the separator at 1, and moves the stretch to
        // the end. Deleting the old badge also took it out of the layout, so the position holds
        // for a replacement. The cast relies on the constructor having given the subtitle a
        // QHBoxLayout.
        static_cast<QHBoxLayout*>(m_subtitle->layout())->insertWidget(2, m_statusBadge);
    }
    m_subtitle->show();
}

// The conversation as the screen shows it: its state, and each message's id, sender, text and time.
QString TicketChatScreen::conversationSource() const
{
    using Phase = RemoteValue<TicketResponse>::Phase;
    const Phase phase = m_ticket->phase();
    QString source = QString::number(int(phase));
    if (phase != Phase::ready)
        return source;
    // Control characters mark the start of each message and separate its fields, so different
    // splits cannot look alike: id "1" with sender "2x" differs from id "12" with sender "x". The
    // time enters as displayed, so a change too small to show does not force a redraw.
    for (const MessageResponse& message : mergedMessages())
        source += QChar(0x1E) + message.id + QChar(0x1F) + message.senderType + QChar(0x1F) + message.content + QChar(0x1F) +
                  Formatters::formatTimestampTime(message.createdAt);
    return source;
}

void TicketChatScreen::rebuild()
{
    const AppThemeData theme = AppTheme::installed();
    // Read before the old content is deleted, because the shorter conversation would make the
    // scroll bar clamp its value and lose the position.
    const int scrollValue = m_scroll->verticalScrollBar()->value();
    using Phase = RemoteValue<TicketResponse>::Phase;
    const QString source = conversationSource();
    // A refresh that brings the conversation as shown keeps its bubbles, and with them a text
    // selection and the scroll position.
    const bool unchanged = m_shownWidget && source == m_shownSource;
    if (m_shownWidget && !unchanged) {
        m_conversationLayout->removeWidget(m_shownWidget);
        delete m_shownWidget;
        m_shownWidget = nullptr;
    }
    m_shownSource = source;
    // The header is refreshed even here, since the subject, category and status are not part of
    // the compared text and may have changed on their own.
    if (unchanged) {
        refreshHeader();
        return;
    }
    refreshHeader();
    m_shownWidget = new QWidget(m_conversation);
    auto* column = new QVBoxLayout(m_shownWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const Phase phase = m_ticket->phase();
    if (phase == Phase::loading) {
        m_shown = QStringLiteral("loading");
        column->addStretch(1);
        column->addWidget(new AppStateView(AppStateViewType::loading, {}, {}, {}, nullptr, m_shownWidget));
        column->addStretch(1);
    } else if (phase == Phase::error) {
        m_shown = QStringLiteral("error");
        auto* retry = new QPushButton(l10n(QStringLiteral("common.retry")));
        retry->setObjectName(QStringLiteral("ticket-chat-retry"));
        retry->setProperty("variant", QStringLiteral("text"));
        retry->setIcon(AppIcon::icon(QStringLiteral("refresh"), QColor::fromRgba(theme.roles.accent), 16));
        connect(retry, &QPushButton::clicked, this, [holder = QPointer(m_ticket)] {
            if (holder)
                holder->refetch();
        });
        auto* view = new AppStateView(AppStateViewType::error, QStringLiteral("error_outline"),
                                      l10n(QStringLiteral("support.loadError")), {}, retry, m_shownWidget);
        view->setObjectName(QStringLiteral("ticket-chat-error"));
        column->addWidget(view, 1);
    } else {
        const QList<MessageResponse> messages = mergedMessages();
        if (messages.isEmpty()) {
            m_shown = QStringLiteral("empty");
            auto* view = new AppStateView(AppStateViewType::empty, QStringLiteral("chat_bubble_outline"),
                                          l10n(QStringLiteral("support.noMessages")), {}, nullptr, m_shownWidget);
            column->addWidget(view, 1);
        } else {
            m_shown = QStringLiteral("messages");
            for (const MessageResponse& message : messages) {
                // System messages become a centred italic line with no caption or bubble, so the
                // code below deals only with messages that belong to a side.
                if (message.senderType == QLatin1String("system")) {
                    QLabel* line = wrappedBodyLabel(message.content, m_shownWidget);
                    line->setObjectName(QStringLiteral("ticket_sys_") + message.id);
                    line->setAlignment(Qt::AlignCenter);
                    QFont italic = line->font();
                    italic.setItalic(true);
                    italic.setPixelSize(12);
                    line->setFont(italic);
                    line->setStyleSheet(QStringLiteral("color: %1;").arg(supportCss(theme.roles.textMuted)));
                    column->addWidget(line);
                    continue;
                }
                // Only the sender type "device" counts as the user's own and goes to the right as
                // You; any other type that reaches this point is shown on the left as Admin.
                const bool own = message.senderType == QLatin1String("device");
                auto* entry = new QWidget(m_shownWidget);
                entry->setObjectName(QStringLiteral("ticket_msg_") + message.id);
                auto* entryColumn = new QVBoxLayout(entry);
                entryColumn->setContentsMargins(0, 0, 0, 0);
                entryColumn->setSpacing(4);
                auto* caption = new QLabel(entry);
                caption->setObjectName(QStringLiteral("ticket-msg-caption"));
                caption->setTextFormat(Qt::PlainText);
                caption->setText((own ? QStringLiteral("You") : QStringLiteral("Admin")) + QStringLiteral(" · ") +
                                 Formatters::formatTimestampTime(message.createdAt));
                caption->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(supportCss(theme.roles.textMuted)));
                auto* bubble = new QLabel(entry);
                bubble->setObjectName(QStringLiteral("ticket-msg-bubble"));
                // Escaped and wrapped in one paragraph: the message reads at 1.5 line height while any
                // markup it holds stays text.
                bubble->setTextFormat(Qt::RichText);
                // Escaping turns <b> into &lt;b&gt;, which displays as typed, and pre-wrap keeps
                // the line breaks and repeated spaces that HTML would collapse. A %1 inside the
                // message is harmless, as arg does not scan the text it inserts.
                bubble->setText(QStringLiteral("<p style=\"line-height: 150%; white-space: pre-wrap; margin: 0;\">%1</p>")
                                    .arg(message.content.toHtmlEscaped()));
                bubble->setWordWrap(true);
                bubble->setMaximumWidth(500);
                bubble->setTextInteractionFlags(Qt::TextSelectableByMouse);
                bubble->setStyleSheet(
                    own ? QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 10px; padding: 8px 12px; }")
                              .arg(supportCss(theme.roles.brand, 0.25), supportCss(theme.roles.brandAction, 0.28))
                        : QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 10px; padding: 8px 12px; }")
                              .arg(supportCss(theme.roles.surface2), supportCss(theme.roles.border)));
                // The entry spans the whole column, so the side is set by aligning caption and
                // bubble inside it; the alignment also keeps a short bubble from stretching.
                const Qt::Alignment side = own ? Qt::AlignRight : Qt::AlignLeft;
                entryColumn->addWidget(caption, 0, side);
                entryColumn->addWidget(bubble, 0, side);
                column->addWidget(entry);
            }
            column->addStretch(1);
        }
    }
    m_conversationLayout->addWidget(m_shownWidget, 1);
    // The first time messages appear, the view jumps to the newest one. The loading, error and
    // empty states leave the flag unset, so the jump waits for real messages. It is deferred to
    // the event loop because the scroll bar's maximum is still the old one until the new content
    // has been laid out.
    if (m_shown == QLatin1String("messages") && !m_didInitialScroll) {
        m_didInitialScroll = true;
        QTimer::singleShot(0, this, [scroll = QPointer(m_scroll)] {
            if (scroll)
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        });
    } else {
        // Later rebuilds put the reader back where they were. At 400 of 900, a new message that
        // raises the maximum to 960 leaves the view at 400. If the content became shorter,
        // setValue clamps to the new maximum.
        QTimer::singleShot(0, this, [scroll = QPointer(m_scroll), scrollValue] {
            if (scroll)
                scroll->verticalScrollBar()->setValue(scrollValue);
        });
    }
}

// Sends the trimmed reply and suspends until the backend answers. On success the stored message
// joins the local list and the conversation is redrawn and refetched; on failure the text stays in
// the field. Calls made while a send is running, or with nothing but white space typed, return at
// once.
QCoro::Task<> TicketChatScreen::sendMessage()
{
    if (m_sending)
        co_return;
    // The untrimmed text is kept as well, because it is compared with the field once the answer
    // arrives.
    const QString typed = m_reply->toPlainText();
    const QString text = typed.trimmed();
    if (text.isEmpty())
        co_return;
    m_sending = true;
    m_send->setEnabled(false);
    showButtonBusy(m_send, true, QString(), 18, QColor());
    // Locals live in the coroutine's frame, which can outlast the screen. After the wait, members
    // may be used only once this flag has been checked; the backend copy keeps the service alive
    // during the request.
    std::shared_ptr<bool> alive = m_alive;
    std::shared_ptr<BackendService> backend = m_backend;
    QCoro::Task<Result<MessageResponse>> sending = backend->sendTicketMessage(m_ticketId, text);
    const Result<MessageResponse> result = co_await sending;
    if (!*alive)
        co_return;
    if (const MessageResponse* stored = result.dataOrNull()) {
        // Dropping an earlier entry with the same id keeps the kept replies free of duplicates,
        // which mergedMessages would otherwise pass on when the server list lacks that id.
        m_sentMessages.removeIf([stored](const MessageResponse& m) { return m.id == stored->id; });
        m_sentMessages << *stored;
        // The field stays editable during the send, so it is cleared only if it still holds what
        // was sent. If "Hello" was sent and the field now reads "Hello again", the newer text
        // stays.
        if (m_reply->toPlainText() == typed)
            m_reply->clear();
        // Drawing first shows the reply from the local list without waiting for the network. When
        // the refetch brings the same id, mergedMessages leaves the local copy out.
        rebuild();
        m_ticket->refetch();
        // After the frame that shows the reply, the conversation glides to its end.
        QTimer::singleShot(0, this, [scroll = QPointer(m_scroll)] {
            if (!scroll)
                return;
            QScrollBar* bar = scroll->verticalScrollBar();
            // The scroll bar is both the parent and the connection context, so the animation ends
            // with it. The end value is fixed when the glide starts, so content added during its
            // 300 ms does not extend it.
            auto* glide = new QVariantAnimation(bar);
            glide->setObjectName(QStringLiteral("ticket-chat-scroll-to-end"));
            glide->setStartValue(bar->value());
            glide->setEndValue(bar->maximum());
            glide->setDuration(300);
            glide->setEasingCurve(QEasingCurve::OutCubic);
            QObject::connect(glide, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
            glide->start(QAbstractAnimation::DeleteWhenStopped);
        });
    } else {
        // The typed text was not cleared, so returning the focus lets the user press Enter to try
        // again.
        m_reply->setFocus();
        AppSnackBar::error(this, l10n(QStringLiteral("support.loadError")));
    }
    // Success and failure both end here, which unlocks the button and the Enter key together. The
    // return for a destroyed screen skips this on purpose, since these members no longer exist
    // then.
    m_sending = false;
    m_send->setEnabled(true);
    showButtonBusy(m_send, false, QString(), 18, QColor());
}

} // namespace tarvo

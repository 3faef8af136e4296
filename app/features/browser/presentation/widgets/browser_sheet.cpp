/*
 * Provides the frame of a bottom sheet and the rows listed in it. A panel derived from the sheet
 * adds its header, search field and scrolling list in that order, as each call appends to a
 * layout, and then fills the rows. The sheet docks to the lower edge of its parent's window, and
 * dragging the handle runs through eventFilter back into placeInWindow. A row turns mouse input
 * into two signals, activated and removeRequested, and leaves the acting on them to its owner; its
 * press, move and release handlers share the swipe state, which endSwipe clears.
 */
#include "features/browser/presentation/widgets/browser_sheet.h"

#include "core/theme/platform_style_helper.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/platform_icon.h"
#include "features/browser/domain/address_bar.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tarvo {

BrowserSheet::BrowserSheet(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setModal(true);
    // Closing deletes the sheet, so it has to be created with new and not on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);
    // Style sheets write the namespace separator as two dashes. A type selector also matches
    // derived classes, so the panels built on the sheet get this look too.
    setStyleSheet(QStringLiteral("tarvo--BrowserSheet { background: palette(window); border-top-left-radius: 3px;"
                                 " border-top-right-radius: 3px; border: 1px solid palette(mid); }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 6, 12, 8);
    column->setSpacing(8);
    m_handle = new QWidget(this);
    m_handle->setObjectName(QStringLiteral("browser_sheet_handle"));
    m_handle->setFixedSize(36, 4);
    m_handle->setAttribute(Qt::WA_StyledBackground);
    m_handle->setStyleSheet(QStringLiteral("background: palette(mid); border-radius: 2px;"));
    m_handle->setCursor(Qt::SizeVerCursor);
    // The handle is a plain widget without handlers of its own; its mouse events are taken in
    // eventFilter.
    m_handle->installEventFilter(this);
    column->addWidget(m_handle, 0, Qt::AlignHCenter);
    m_header = new QHBoxLayout;
    m_header->setSpacing(8);
    column->addLayout(m_header);
    m_body = new QVBoxLayout;
    m_body->setSpacing(6);
    // The stretch gives the body the height that the handle and header leave.
    column->addLayout(m_body, 1);
}

// Sets size and place in one go, and the drag calls it again for each move. For a window at 100,
// 50 of 1000 by 800 and a clamped fraction of 0.5, the sheet is 720 by 400 at 240, 450. Without a
// parent window it only gets a fixed size.
void BrowserSheet::placeInWindow(double fraction)
{
    QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    if (!host) {
        resize(640, 480);
        return;
    }
    const QRect area = host->geometry();
    const int height = int(area.height() * std::clamp(fraction, kMinFraction, kMaxFraction));
    const int width = std::min(area.width(), 720);
    // Centred across the window. QRect's bottom is the last row inside, y + height - 1, so the
    // added 1 makes the lower edges meet exactly.
    setGeometry(area.x() + (area.width() - width) / 2, area.bottom() - height + 1, width, height);
}

QLabel* BrowserSheet::addHeaderTitle(const QString& iconName, const QString& title)
{
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon::icon(iconName, palette().color(QPalette::Link), 20).pixmap(20, 20));
    auto* label = new QLabel(title, this);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.1);
    label->setFont(font);
    m_header->addWidget(icon);
    m_header->addWidget(label);
    return label;
}

// Returns an empty badge that the caller fills and shows or hides. The stretch after it sends
// whatever is added to the header later to the far end.
QLabel* BrowserSheet::addCountBadge()
{
    auto* badge = new QLabel(this);
    badge->setObjectName(QStringLiteral("browser_sheet_count"));
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setStyleSheet(QStringLiteral("QLabel { background: palette(midlight); border-radius: 8px; padding: 1px 7px; }"));
    m_header->addWidget(badge);
    m_header->addStretch(1);
    return badge;
}

// Appends the field and a thin line to the body, so it must be called before addScrollingList to
// stand above the list.
QLineEdit* BrowserSheet::addSearchField(const QString& hint)
{
    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("browser_sheet_search"));
    field->setPlaceholderText(hint);
    field->addAction(AppIcon::icon(QStringLiteral("search"), palette().color(QPalette::PlaceholderText), 18),
                     QLineEdit::LeadingPosition);
    field->setClearButtonEnabled(true);
    m_body->addWidget(field);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: palette(mid);"));
    m_body->addWidget(divider);
    return field;
}

// Creates m_list and m_rows, which clearRows uses without a check, so it must run before the first
// rows are cleared or added.
void BrowserSheet::addScrollingList()
{
    auto* scroll = new QScrollArea(this);
    // Lets the inner widget take the width of the view and grow with its rows; otherwise it would
    // keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    scroll->setWidget(m_list);
    body()->addWidget(scroll, 1);
}

// takeAt hands over the layout item, which has to be deleted here, while its widget is a separate
// object. The widget goes through deleteLater because this may be called from a signal of one of
// the rows. A stretch has no widget and loses only its item.
void BrowserSheet::clearRows()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

// One part of stretch above and two below set the text higher than the middle: of 300 px to spare,
// 100 go above and 200 below.
QWidget* BrowserSheet::makeEmptyState(const QString& iconName, const QString& title, const QString& detail, QWidget* parent) const
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("browser_sheet_empty"));
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    auto* icon = new QLabel(box);
    icon->setPixmap(AppIcon::icon(iconName, palette().color(QPalette::PlaceholderText), 40).pixmap(40, 40));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(title, box);
    heading->setObjectName(QStringLiteral("browser_sheet_empty_title"));
    column->addWidget(heading, 0, Qt::AlignHCenter);
    auto* line = new QLabel(detail, box);
    line->setObjectName(QStringLiteral("browser_sheet_empty_detail"));
    line->setProperty("role", QStringLiteral("muted"));
    column->addWidget(line, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return box;
}

// Takes over the mouse events of the handle alone. Other event types, and a sheet without a parent
// window to measure against, go to the base class.
bool BrowserSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_handle)
        return QDialog::eventFilter(watched, event);
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    if (!mouse || !host)
        return QDialog::eventFilter(watched, event);
    // Measured on the screen, since the handle moves along with the sheet and a position inside it
    // would shift during the drag.
    const int y = int(mouse->globalPosition().y());
    if (event->type() == QEvent::MouseButtonPress) {
        m_dragStartY = y;
        m_dragStartHeight = height();
        return true;
    }
    if (event->type() == QEvent::MouseMove && m_dragStartY >= 0) {
        // Dragging up makes the sheet taller. From 400 px, a pull from y 450 to 370 in a window of
        // 800 asks for 480 / 800, or 0.6, which placeInWindow then clamps. The lower bound of 1
        // prevents a division by zero.
        placeInWindow(double(m_dragStartHeight + m_dragStartY - y) / std::max(1, host->height()));
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // A value of -1 stands for no drag, so later moves are not taken for resizing.
        m_dragStartY = -1;
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

namespace {

// The dragged row: what is behind it, and its own picture moved towards its start.
class BrowserRowSwipeCover : public QWidget {
public:
    // Takes no mouse events, so the swipe goes on reaching the row underneath.
    BrowserRowSwipeCover(QPixmap picture, QColor background, QColor icon, QWidget* row)
        : QWidget(row), m_picture(std::move(picture)), m_background(std::move(background)), m_icon(std::move(icon))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The distance is counted towards the row's start and is never negative; paintEvent gives it
    // its direction.
    void setDistance(int distance)
    {
        m_distance = distance;
        update();
    }

protected:
    // Painted from back to front: an opaque base, the tint, the icon and last the picture, which
    // hides the icon until it has slid away.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The row itself stays under the cover: a faint background must not show it through.
        painter.fillRect(rect(), palette().color(backgroundRole()));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_background);
        painter.drawRoundedRect(rect(), 6, 6);
        // The icon stands at the row's end, in the room the row leaves.
        const bool rightToLeft = isRightToLeft();
        const int side = 20;
        // In a left-to-right row of 400 px the icon begins at 364, that is 16 px from the end; in
        // a right-to-left row it begins at 16.
        const int x = rightToLeft ? 16 : width() - 16 - side;
        AppIcon::paint(painter, QRectF(x, (height() - side) / 2.0, side, side), QStringLiteral("delete_outline"), m_icon);
        painter.drawPixmap(QPoint(rightToLeft ? m_distance : -m_distance, 0), m_picture);
    }

private:
    QPixmap m_picture;
    QColor m_background;
    QColor m_icon;
    int m_distance = 0;
};

} // namespace

// Builds a badge, title over address, an optional trailing text and the remove button. An invalid
// noPlatformTint falls back to the link colour, and it matters only for addresses without a
// platform word.
BrowserListRow::BrowserListRow(const QString& url, const QString& title, const QString& trailing, const QString& fallbackIcon,
                               const QString& removeTooltip, QWidget* parent, const QColor& noPlatformTint)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(10);

    const QString platform = addressPlatformWord(url);
    const QColor accent = noPlatformTint.isValid() ? noPlatformTint : palette().color(QPalette::Link);
    QColor tint = platform.isEmpty() ? accent : QColor::fromRgba(PlatformStyleHelper::getColorForPlatform(platform));
    auto* badge = new QLabel(this);
    badge->setFixedSize(30, 30);
    badge->setAlignment(Qt::AlignCenter);
    QColor fill = tint;
    fill.setAlphaF(0.12f);
    badge->setAttribute(Qt::WA_StyledBackground);
    // The colour is written with its alpha part; the default form of name would drop it and make
    // the 12% fill solid.
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; }").arg(fill.name(QColor::HexArgb)));
    // A platform without a logo also takes the fallback icon, though in the platform's own colour.
    if (!platform.isEmpty() && PlatformStyleHelper::hasSvgIcon(platform)) {
        auto* logo = new PlatformIcon(platform, 14, std::nullopt, badge);
        auto* center = new QHBoxLayout(badge);
        center->setContentsMargins(0, 0, 0, 0);
        center->addWidget(logo, 0, Qt::AlignCenter);
    } else {
        badge->setPixmap(AppIcon::icon(fallbackIcon, tint, 16).pixmap(16, 16));
    }
    row->addWidget(badge);

    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    auto* heading = new QLabel(this);
    heading->setObjectName(QStringLiteral("browser_row_title"));
    // Titles and addresses come from the pages themselves: shown as written, never read as markup.
    heading->setTextFormat(Qt::PlainText);
    // A page without a title shows its address in the heading as well as in the line below.
    const QString shownTitle = title.isEmpty() ? url : title;
    // Both lines are cut at 460 px when the row is built, whatever width the row gets later.
    heading->setText(heading->fontMetrics().elidedText(shownTitle, Qt::ElideRight, 460));
    heading->setToolTip(shownTitle);
    auto* address = new QLabel(this);
    address->setObjectName(QStringLiteral("browser_row_address"));
    address->setTextFormat(Qt::PlainText);
    address->setProperty("role", QStringLiteral("muted"));
    address->setText(address->fontMetrics().elidedText(displayAddress(url), Qt::ElideRight, 460));
    text->addWidget(heading);
    text->addWidget(address);
    row->addLayout(text, 1);

    if (!trailing.isEmpty()) {
        auto* time = new QLabel(trailing, this);
        time->setObjectName(QStringLiteral("browser_row_trailing"));
        time->setProperty("role", QStringLiteral("muted"));
        row->addWidget(time);
    }
    auto* remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("browser_row_remove"));
    remove->setAutoRaise(true);
    remove->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), palette().color(QPalette::WindowText), 16));
    remove->setToolTip(removeTooltip);
    remove->setAccessibleName(removeTooltip);
    // The button is made transparent and not hidden, so it keeps its room in the layout and the
    // texts do not shift when the pointer enters.
    auto* fade = new QGraphicsOpacityEffect(remove);
    fade->setOpacity(0.0);
    remove->setGraphicsEffect(fade);
    // The click is only passed on as a signal; removing the entry and the row is up to the owner.
    connect(remove, &QToolButton::clicked, this, &BrowserListRow::removeRequested);
    m_remove = remove;
    row->addWidget(remove);
}

// Runs two effects side by side, the fade of the remove button and the wash behind the row. A
// repeated call with the same state returns at once, so running animations are not restarted.
void BrowserListRow::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_remove->graphicsEffect())) {
        auto* animation = new QPropertyAnimation(fade, "opacity", this);
        animation->setDuration(120);
        animation->setEndValue(hovered ? 1.0 : 0.0);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // The wash comes and goes in 120 ms.
    if (!m_wash) {
        // Made at the first hover and then reused, so rows the pointer never touches carry no
        // animation.
        m_wash = new QVariantAnimation(this);
        m_wash->setDuration(120);
        connect(m_wash, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_washAmount = value.toDouble();
            update();
        });
    }
    m_wash->stop();
    // Starts from the amount reached so far: a pointer that leaves at 0.4 fades from 0.4 to 0,
    // without a jump to full strength.
    m_wash->setStartValue(m_washAmount);
    m_wash->setEndValue(hovered ? 1.0 : 0.0);
    m_wash->start();
}

void BrowserListRow::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void BrowserListRow::leaveEvent(QEvent* event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

// Only stores the settings; the colours are handed over when a swipe creates its cover.
void BrowserListRow::enableSwipeToRemove(const QColor& background, const QColor& icon)
{
    m_swipeEnabled = true;
    m_swipeBackground = background;
    m_swipeIcon = icon;
}

void BrowserListRow::mousePressEvent(QMouseEvent* event)
{
    // The position doubles as the mark of a left press, and the wandering flag from an earlier
    // press is cleared with it.
    if (event->button() == Qt::LeftButton) {
        m_pressAt = event->position();
        m_pressWandered = false;
    }
    QWidget::mousePressEvent(event);
}

void BrowserListRow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // A press that wandered off is a drag, not a click, whichever way it went.
    if ((event->position() - *m_pressAt).manhattanLength() >= QApplication::startDragDistance())
        m_pressWandered = true;
    // Rows without swiping stop here, after the wandering has been noted, so on them too a drag
    // does not count as a click.
    if (!m_swipeEnabled) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const double dx = event->position().x() - m_pressAt->x();
    // Towards the start: leftwards in a left-to-right layout, rightwards otherwise.
    const int towardsStart = int(std::lround(isRightToLeft() ? dx : -dx));
    // Once begun, a swipe lasts until release, even if the pointer comes back.
    if (!m_swiping && towardsStart >= QApplication::startDragDistance()) {
        m_swiping = true;
        // The picture is grabbed before the cover exists, so the cover cannot appear in it.
        auto* cover = new BrowserRowSwipeCover(grab(), m_swipeBackground, m_swipeIcon, this);
        cover->setGeometry(rect());
        cover->show();
        cover->raise();
        m_swipeCover = cover;
    }
    if (m_swiping) {
        // Held between 0 and the row's width, so moving back past the starting point leaves the
        // row in its normal place.
        m_swipeDistance = std::clamp(towardsStart, 0, width());
        static_cast<BrowserRowSwipeCover*>(m_swipeCover)->setDistance(m_swipeDistance);
    }
    event->accept();
}

// Tells whether the swipe reached 40% of the width, worked out in whole numbers before the state
// is cleared: at 400 px, 160 is enough and 159 is not. The cover vanishes at once, while its
// deletion waits for the event loop.
bool BrowserListRow::endSwipe()
{
    const bool far = m_swiping && m_swipeDistance * 10 >= width() * 4;
    m_swiping = false;
    m_swipeDistance = 0;
    if (m_swipeCover) {
        m_swipeCover->hide();
        m_swipeCover->deleteLater();
        m_swipeCover = nullptr;
    }
    return far;
}

void BrowserListRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool dragged = m_swiping;
    // Reads and clears the flag in one step. The press state is reset before either signal goes
    // out, so the handlers find the row at rest.
    const bool wandered = std::exchange(m_pressWandered, false);
    m_pressAt.reset();
    if (dragged) {
        // A drag never opens the row; one that went far enough removes it (which may end the row).
        if (endSwipe())
            Q_EMIT removeRequested();
        // After removeRequested only the event is used, no longer the row's members.
        event->accept();
        return;
    }
    // A click needs the left button, a release inside the row and a press that did not wander.
    if (event->button() == Qt::LeftButton && !wandered && rect().contains(event->position().toPoint()))
        Q_EMIT activated();
    QWidget::mouseReleaseEvent(event);
}

// Draws nothing without a wash. At full strength the text colour is laid on at 6%, half-way
// through the fade at 3%.
void BrowserListRow::paintEvent(QPaintEvent*)
{
    if (m_washAmount <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor wash = palette().color(QPalette::WindowText);
    wash.setAlphaF(float(0.06 * m_washAmount));
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawRoundedRect(rect(), 6, 6);
}

} // namespace tarvo

/*
 * Shows short-lived notices and keyed progress toasts as cards in the bottom-right corner of a
 * window. The static calls of AppSnackBar end in showNotice or progress, which find or create the
 * window's SnackHost, take down its present card, build a new one and hand it over for placing, so
 * a window shows one card at a time. Cards never remove themselves: a timer, the close button or a
 * sideways drag emits closeRequested, and the host answers. The repeat memory, the clock and the
 * registry of progress toasts are shared by all windows of the process. A progress toast draws
 * from a SnackProgressHolder, so later calls with the same key change the value and not the card.
 */
#include "core/widgets/app_snack_bar.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tarvo {

namespace {

constexpr int kMargin = 16;
constexpr int kNoticeMaxWidth = 420;
constexpr int kProgressMaxWidth = 460;
// One hour, 3,600,000 ms: the upper limit on a progress toast's life. It counts from the toast's
// creation, and later progress updates do not restart it.
constexpr int kProgressDurationMs = 3600 * 1000;
constexpr int kSwipeDistance = 80;

// Goes through fromRgba because the QColor constructor taking a QRgb ignores the alpha byte, which
// would turn the faint tints made by withOpacity into solid colours.
QColor qc(QRgb c)
{
    return QColor::fromRgba(c);
}

bool isDark()
{
    return AppTheme::installed().brightness == Brightness::dark;
}

QRgb textColor() { return isDark() ? AppColors::darkLightText() : AppColors::darkBase(); }
QRgb secondaryTextColor() { return isDark() ? AppColors::darkMetaText() : AppColors::lightMetaText(); }
// High contrast outlines a notice with the theme's strong side, as it does every other card; the
// other themes draw a faint hairline.
QRgb hairline()
{
    if (const std::optional<BorderSide> strong = AppTheme::installed().snackBarBorder)
        return strong->color;
    return isDark() ? AppColors::withOpacity(0xFFFFFFFF, 0.06) : AppColors::withOpacity(0xFF000000, 0.08);
}

// Matches the accent by exact value. An accent equal to none of the four, such as the 0 that plain
// passes, gets the neutral surface of the current brightness.
QRgb backgroundForAccent(QRgb accent)
{
    const bool dark = isDark();
    switch (accent) {
    case AppSnackBar::successAccent: return dark ? 0xFF152017 : 0xFFF0FFF4;
    case AppSnackBar::infoAccent: return dark ? 0xFF151920 : 0xFFF0F4FF;
    case AppSnackBar::errorAccent: return dark ? 0xFF201515 : 0xFFFFF0F0;
    case AppSnackBar::warningAccent: return dark ? 0xFF201C15 : 0xFFFFFBF0;
    default: return dark ? AppColors::darkElevated() : AppColors::lightSurface3();
    }
}

class IconBox : public QWidget {
public:
    IconBox(QString name, QRgb color, QWidget* parent) : QWidget(parent), m_name(std::move(name)), m_color(color)
    {
        setFixedSize(18, 18);
    }
    void set(const QString& name, QRgb color)
    {
        m_name = name;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        AppIcon::paint(p, QRectF(0, 0, 18, 18), m_name, qc(m_color));
    }

private:
    QString m_name;
    QRgb m_color;
};

// The 28 x 28 close square; filled faintly and fully opaque while hovered.
class CloseButton : public QPushButton {
public:
    CloseButton(QRgb color, QWidget* parent) : QPushButton(parent), m_color(color)
    {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        // Without focus, a click on the square leaves the keyboard focus where the user was
        // typing.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("close"));
        // Zeroes the minimum size and padding so that button rules from a wider style sheet do not
        // stretch the fixed square.
        setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; min-width: 0; min-height: 0; padding: 0; }"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hovered = underMouse();
        if (hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(qc(AppColors::withOpacity(m_color, 0.08)));
            p.drawRoundedRect(rect(), 3, 3);
        }
        AppIcon::paint(p, QRectF(7, 7, 14, 14), QStringLiteral("close_rounded"),
                       qc(AppColors::withOpacity(m_color, hovered ? 1.0 : 0.7)));
    }

private:
    QRgb m_color;
};

// Where a window's notices live: the card on screen, kept at the bottom-right corner.
class SnackHost : public QObject {
public:
    // The host is a child of the window and dies with it, which is why m_window can be a plain
    // pointer. The event filter lets it follow the window's size.
    explicit SnackHost(QWidget* window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("tarvo-snack-host"));
        window->installEventFilter(this);
    }

    // Finds the host of the top-level window around the context, creating it on first use, and
    // gives null for a null context. SnackHost declares no meta object of its own, so the object
    // name is what tells it apart from the window's other direct children. Keep the name here and
    // in the constructor the same.
    static SnackHost* of(QWidget* context)
    {
        if (!context)
            return nullptr;
        QWidget* window = context->window();
        if (auto* host = window->findChild<SnackHost*>(QStringLiteral("tarvo-snack-host"), Qt::FindDirectChildrenOnly))
            return host;
        return new SnackHost(window);
    }

    QWidget* current() const { return m_current; }

    // The one way a card is taken down while its window lives. With no card on screen it does
    // nothing.
    void hideCurrent()
    {
        if (QWidget* card = m_current) {
            // Cleared before the callback runs, so code reached from onClosed already sees no
            // current card. The exchange below empties onClosed first, so it runs at most once.
            m_current = nullptr;
            if (auto* toast = qobject_cast<ProgressSnackCard*>(card); toast && toast->onClosed)
                std::exchange(toast->onClosed, nullptr)();
            card->hide();
            // Deletion waits for the event loop because this is often reached from the card's own
            // signal or button handler, whose object must outlive the call.
            card->deleteLater();
        }
    }

    // Takes over a card built without a parent. It does not remove an earlier card, so callers run
    // hideCurrent first. setParent hides a widget, hence the explicit show after the card has been
    // placed.
    void show(QWidget* card, int maxWidth, bool notice)
    {
        m_current = card;
        m_maxWidth = maxWidth;
        m_notice = notice;
        card->setParent(m_window);
        placeCard();
        card->show();
        card->raise();
    }

    void placeCard()
    {
        QWidget* card = m_current;
        if (!card)
            return;
        const int windowWidth = m_window->width();
        // The card shrinks with a narrow window and keeps the margin on both sides. With a limit
        // of 420, a window 1000 wide gives width 420 at x = 564, and one 400 wide gives min(420,
        // 368) = 368 at x = 16. The floor of 1 keeps the width positive in a tiny window.
        const int width = std::max(1, std::min(m_maxWidth, windowWidth - 2 * kMargin));
        // The height depends on the width, since the message wraps: the layout is asked for its
        // height at the chosen width, and the card's minimum height is the lower bound.
        int height = card->minimumHeight();
        if (card->layout())
            height = std::max(height, card->layout()->hasHeightForWidth() ? card->layout()->totalHeightForWidth(width)
                                                                           : card->layout()->totalSizeHint().height());
        card->setGeometry(windowWidth - kMargin - width, m_window->height() - kMargin - height, width, height);
        card->raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Resize keeps the card in its corner, and LayoutRequest lets it be measured again when
        // its contents want another size. The event is only observed and still reaches the window.
        if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
            placeCard();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    QPointer<QWidget> m_current;
    int m_maxWidth = kNoticeMaxWidth;
    bool m_notice = true;
};

// What the last notice said and when, used to count repeats. The flag any marks that a notice has
// been shown at all, so a first notice with an empty message is not taken for a repeat.
struct RepeatMemory {
    QString lastMessage;
    QDateTime lastShown;
    int lastCount = 0;
    bool any = false;
};

RepeatMemory& repeatMemory()
{
    static RepeatMemory memory;
    return memory;
}

// The time source for counting repeats, replaceable through setClock. Card timers and animations
// do not use it and run on real time.
std::function<QDateTime()>& clock()
{
    static std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    return now;
}

// Live progress toasts by key. The entries do not own the holders: each turns null when its holder
// is destroyed, and a null entry counts as no toast.
QHash<QString, QPointer<SnackProgressHolder>>& progressToasts()
{
    static QHash<QString, QPointer<SnackProgressHolder>> registry;
    return registry;
}

// Common path of all notices. A null context returns before anything changes, so it neither hides
// a card nor counts as a repeat.
void showNotice(QWidget* context, QRgb accent, const QString& icon, const QString& message,
                std::optional<SnackAction> action, std::optional<int> durationMs, bool plain = false)
{
    SnackHost* host = SnackHost::of(context);
    if (!host)
        return;
    // Also closes a progress toast that is on screen, which ends the registration of its key.
    host->hideCurrent();

    RepeatMemory& memory = repeatMemory();
    const QDateTime now = clock()();
    int count = 1;
    // Only the text is compared, not the accent or the window. Each notice renews the time, so the
    // ten seconds run from the previous one: the same text at 0 s, 8 s and 16 s counts 1, 2, 3,
    // while a gap of exactly 10000 ms starts again at 1.
    if (memory.any && memory.lastMessage == message && memory.lastShown.msecsTo(now) < 10000)
        count = memory.lastCount + 1;
    memory = RepeatMemory{message, now, count, true};

    SnackCard::Look look;
    look.message = message;
    look.repeatCount = count;
    look.icon = icon;
    look.accent = accent;
    look.background = backgroundForAccent(accent);
    look.text = textColor();
    look.secondaryText = secondaryTextColor();
    look.border = hairline();
    // An explicit duration is used as given, without the limits that readingTimeMs applies.
    look.durationMs = durationMs.value_or(AppSnackBar::readingTimeMs(message, accent == AppSnackBar::errorAccent));
    look.plain = plain;
    // An action without a callback is dropped, so its button does not appear.
    if (!plain && action && action->onPressed) {
        QPointer<QWidget> window = context->window();
        const std::function<void()> callback = action->onPressed;
        // The notice is hidden before the callback runs; the other way round, a notice shown by
        // the callback would be taken down at once. The window is held weakly because it may be
        // gone by then, and the callback runs even so.
        look.action = SnackAction{action->label, [window, callback] {
                                      if (window)
                                          if (SnackHost* h = SnackHost::of(window))
                                              h->hideCurrent();
                                      callback();
                                  }};
    }
    auto* card = new SnackCard(look, nullptr);
    QPointer<SnackCard> guard(card);
    // A card waiting for deletion can still emit closeRequested, for instance from its timer.
    // Comparing it with the current card keeps it from closing the one that replaced it.
    QObject::connect(card, &SnackCard::closeRequested, card, [host, guard] {
        if (guard && host->current() == guard)
            host->hideCurrent();
    });
    host->show(card, kNoticeMaxWidth, true);
}

// The accent bar and the indicator sit at the start of the reading direction: the left edge, the
// right edge when the layout is mirrored. Qt mirrors the widgets of a layout, not its margins nor
// what a card paints itself.
QRectF visualRect(const QWidget* widget, const QRectF& logical)
{
    if (widget->layoutDirection() != Qt::RightToLeft)
        return logical;
    // Reflects the rectangle about the card's vertical middle. In a card 420 wide, the bar from 0
    // to 3 becomes 417 to 420.
    return QRectF(widget->width() - logical.right(), logical.top(), logical.width(), logical.height());
}

void setLeadingMargins(QWidget* widget, QHBoxLayout* row, int leading, int trailing)
{
    if (widget->layoutDirection() == Qt::RightToLeft)
        row->setContentsMargins(trailing, 0, leading, 0);
    else
        row->setContentsMargins(leading, 0, trailing, 0);
}

// Accent bar 3, gap 12. The icon of a notice is a widget in the row, so unlike kProgressLeading
// this margin leaves no room for it.
constexpr int kNoticeLeading = 3 + 12;
constexpr int kPlainSide = 16;
// Accent bar 3, gap 12, indicator 18, gap 12.
constexpr int kProgressLeading = 3 + 12 + 18 + 12;
constexpr int kTrailing = 4;

} // namespace

// Builds the row from the look and starts the lifetime at once, so a card should be shown right
// after it is made. A plain look gets only the message, between equal margins, and closes by its
// timer or a drag.
SnackCard::SnackCard(Look look, QWidget* parent) : QWidget(parent), m_look(std::move(look))
{
    setAttribute(Qt::WA_StyledBackground, false);
    setMinimumHeight(48);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout();
    m_row = row;
    if (m_look.plain)
        row->setContentsMargins(kPlainSide, 0, kPlainSide, 0);
    else
        setLeadingMargins(this, row, kNoticeLeading, kTrailing);
    row->setSpacing(0);
    column->addLayout(row, 1);

    if (!m_look.plain) {
        auto* icon = new IconBox(m_look.icon, m_look.accent, this);
        auto* iconColumn = new QVBoxLayout();
        iconColumn->setContentsMargins(0, 16, 0, 16);
        iconColumn->addWidget(icon, 0, Qt::AlignVCenter);
        row->addLayout(iconColumn);
        row->addSpacing(12);
    }

    const AppTextStyle style = AppTypography::platformName();
    // The stretch factor given to the row below hands the message all the width the other items
    // leave; longer texts are held to three lines.
    auto* message = new SpacedLabel(m_look.message, 1.3, this);
    message->setMaxLines(3);
    message->setObjectName(QStringLiteral("snack-message"));
    message->setFont(style.font(font()));
    message->setContentsMargins(0, 12, 0, 12);
    message->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(m_look.text)));
    row->addWidget(message, 1);

    // The badge appears from the second showing of the same text on; a count of 1 shows nothing.
    if (!m_look.plain && m_look.repeatCount > 1) {
        auto* badge = new QLabel(badgeText(), this);
        badge->setObjectName(QStringLiteral("snack-badge"));
        QFont badgeFont = AppTypography::statusBadge().font(font());
        badgeFont.setWeight(QFont::Bold);
        badge->setFont(badgeFont);
        badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 3px; padding: 2px 6px;")
                                 .arg(AppColors::css(m_look.accent), AppColors::css(AppColors::withOpacity(m_look.accent, 0.08))));
        row->addSpacing(4);
        row->addWidget(badge, 0, Qt::AlignVCenter);
    }
    if (m_look.action && !m_look.action->label.isEmpty()) {
        auto* action = new QPushButton(m_look.action->label, this);
        action->setObjectName(QStringLiteral("snack-action"));
        action->setCursor(Qt::PointingHandCursor);
        const QString accent = AppColors::css(m_look.accent);
        action->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 2px; "
                           "padding: 4px 12px; font-weight: 600; font-size: 14px; min-width: 0; min-height: 0; }"
                           "QPushButton:hover { background: %4; border-color: %5; }")
                .arg(accent, AppColors::css(AppColors::withOpacity(m_look.accent, 0.08)),
                     AppColors::css(AppColors::withOpacity(m_look.accent, 0.25)),
                     AppColors::css(AppColors::withOpacity(m_look.accent, 0.12)),
                     AppColors::css(AppColors::withOpacity(m_look.accent, 0.7))));
        connect(action, &QPushButton::clicked, this, &SnackCard::pressAction);
        row->addWidget(action, 0, Qt::AlignVCenter);
        row->addSpacing(8);
    }
    if (!m_look.plain) {
        auto* close = new CloseButton(m_look.secondaryText, this);
        close->setObjectName(QStringLiteral("snack-close"));
        connect(close, &QPushButton::clicked, this, &SnackCard::pressClose);
        row->addWidget(close, 0, Qt::AlignVCenter);
        row->addSpacing(4);
    }
    // Reserves the two pixels at the bottom in which paintEvent draws the countdown line, so the
    // row does not lie under it.
    if (hasCountdown())
        column->addSpacing(2);

    m_countdown = new QVariantAnimation(this);
    m_countdown->setStartValue(0.0);
    m_countdown->setEndValue(1.0);
    m_countdown->setDuration(std::max(1, m_look.durationMs));
    // Only the countdown line moves: repainting the whole card (its text, and whatever lies under
    // its rounded corners) at the animation's rate kept the window busy for the notice's lifetime.
    if (hasCountdown())
        connect(m_countdown, &QVariantAnimation::valueChanged, this, [this] { update(0, height() - 2, width(), 2); });
    m_countdown->start();
    // This timer ends the notice; the animation only feeds the countdown line. Both run for the
    // same duration and neither pauses while the pointer is over the card. Having the card as
    // context drops the timer if the card is destroyed earlier.
    QTimer::singleShot(m_look.durationMs, this, [this] { Q_EMIT closeRequested(); });
}

QString SnackCard::badgeText() const
{
    return QStringLiteral("×") + QString::number(m_look.repeatCount);
}

// Runs from 0 to 1 over the notice's life and stands at 0 while the animation does not exist yet,
// which paints as a full line.
double SnackCard::countdownValue() const
{
    return m_countdown ? m_countdown->currentValue().toDouble() : 0.0;
}

void SnackCard::pressAction()
{
    if (m_look.action && m_look.action->onPressed)
        m_look.action->onPressed();
}

void SnackCard::pressClose()
{
    Q_EMIT closeRequested();
}

void SnackCard::changeEvent(QEvent* event)
{
    // The margins are swapped by hand when the direction changes on a living card. A plain card
    // has equal sides and needs nothing.
    if (event->type() == QEvent::LayoutDirectionChange && m_row && !m_look.plain)
        setLeadingMargins(this, m_row, kNoticeLeading, kTrailing);
    QWidget::changeEvent(event);
}

// Paints from back to front: background, accent bar, countdown line, then the outline, which has
// to come last to cover the edges of the bar and the line.
void SnackCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = AppRadius::card();
    // Half a pixel of inset centres the one-pixel outline on whole pixels and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, qc(m_look.background));
    if (m_look.plain) {
        p.setPen(QPen(qc(m_look.border), 1));
        p.drawPath(shape);
        return;
    }
    p.save();
    p.setClipPath(shape);
    const double barHeight = hasCountdown() ? height() - 2 : height();
    QPainterPath bar;
    // The bar is drawn 6 wide with radius 3 and clipped to its outer 3, so only the corners on the
    // card's edge are rounded and the inner side stays straight.
    bar.addRoundedRect(visualRect(this, QRectF(0, 0, 3 + 3, barHeight)), 3, 3);
    p.setClipRect(visualRect(this, QRectF(0, 0, 3, barHeight)), Qt::IntersectClip);
    p.fillPath(bar, qc(m_look.accent));
    p.restore();
    if (hasCountdown()) {
        p.save();
        p.setClipPath(shape);
        // The line shrinks towards the start of the reading direction: with the countdown at 0.25,
        // a card 420 wide shows 315 pixels of it.
        const double w = (1.0 - countdownValue()) * width();
        p.setPen(Qt::NoPen);
        p.setBrush(qc(AppColors::withOpacity(m_look.accent, 0.6)));
        p.drawRoundedRect(visualRect(this, QRectF(0, height() - 2, w, 2)), 1, 1);
        p.restore();
    }
    p.setPen(QPen(qc(m_look.border), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

// Not passing the event on keeps it accepted by the card, which therefore receives the moves and
// the release of the same press.
void SnackCard::mousePressEvent(QMouseEvent* event)
{
    m_pressAt = event->position().toPoint();
    m_dragging = true;
}

void SnackCard::mouseMoveEvent(QMouseEvent* event)
{
    // Closes during the drag, in either direction, once the pointer is more than 80 pixels from
    // the press: 80 does nothing, 81 closes. Clearing m_dragging first limits this to one request
    // per press.
    if (m_dragging && std::abs(event->position().toPoint().x() - m_pressAt.x()) > kSwipeDistance) {
        m_dragging = false;
        Q_EMIT closeRequested();
    }
}

void SnackCard::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

// Equal data emits nothing, so a caller may report the same progress often without causing
// repaints.
void SnackProgressHolder::setValue(const SnackProgressData& data)
{
    if (data == m_data)
        return;
    m_data = data;
    Q_EMIT changed();
}

// Reads the holder while building, so it must not be null. Message and percentage are labels; the
// bar, the indicator and the progress line are painted.
ProgressSnackCard::ProgressSnackCard(SnackProgressHolder* holder, QRgb background, QRgb text, QRgb secondaryText,
                                     QRgb border, QWidget* parent)
    : QWidget(parent), m_holder(holder), m_background(background), m_text(text), m_secondaryText(secondaryText),
      m_border(border)
{
    setMinimumHeight(54);
    setMaximumWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout();
    m_row = row;
    // The indicator is painted and not a widget, so the leading margin of 45 is what keeps the
    // message clear of it. The offsets in paintEvent must agree with this margin.
    setLeadingMargins(this, row, kProgressLeading, kTrailing);
    auto* message = new SpacedLabel(holder->value().message, 1.3, this);
    message->setMaxLines(2);
    message->setObjectName(QStringLiteral("progress-message"));
    QFont messageFont = font();
    messageFont.setPixelSize(14);
    messageFont.setWeight(QFont::Medium);
    message->setFont(messageFont);
    message->setContentsMargins(0, 12, 0, 12);
    message->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(m_text)));
    row->addWidget(message, 1);
    auto* percent = new QLabel(percentText(), this);
    percent->setObjectName(QStringLiteral("progress-percent"));
    QFont percentFont = font();
    percentFont.setPixelSize(14);
    percentFont.setWeight(QFont::Bold);
    percent->setFont(percentFont);
    percent->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(m_secondaryText)));
    row->addWidget(percent, 0, Qt::AlignVCenter);
    row->addSpacing(12); // the trailing margin adds the last 4
    column->addLayout(row, 1);
    column->addSpacing(2);
    // The labels update themselves from the new text; the explicit update repaints the indicator
    // and the line, which no label covers.
    connect(holder, &SnackProgressHolder::changed, this, [this, message, percent] {
        if (!m_holder)
            return;
        message->setText(m_holder->value().message);
        percent->setText(percentText());
        update();
    });
}

QString ProgressSnackCard::percentText() const
{
    const double fraction = m_holder ? m_holder->value().fraction : 0.0;
    // Rounded to the nearest whole and held between 0 and 100: 0.456 gives 46%, and 0.996 already
    // gives 100% although the toast is not done.
    return QString::number(qBound(0, qRound(fraction * 100.0), 100)) + QLatin1Char('%');
}

void ProgressSnackCard::paintEvent(QPaintEvent*)
{
    if (!m_holder)
        return;
    const SnackProgressData& data = m_holder->value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = AppRadius::card();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(shape, qc(m_background));
    p.save();
    p.setClipPath(shape);
    p.fillRect(visualRect(this, QRectF(0, 0, 3, height() - 2)), qc(data.accent));
    // 15 is the bar of 3 plus the gap of 12. Vertically the 18-pixel box is centred above the
    // progress line: at height 54 its top is (54 - 2 - 18) / 2 = 17.
    const QRectF indicator = visualRect(this, QRectF(15, (height() - 2 - 18) / 2.0, 18, 18));
    if (data.done) {
        AppIcon::paint(p, indicator, QStringLiteral("check_circle_rounded"), qc(data.accent));
    } else {
        QPen track(qc(AppColors::withOpacity(data.accent, 0.15)), 2);
        p.setPen(track);
        // One pixel of inset keeps the two-pixel stroke inside the indicator box; the arc uses the
        // same inset to lie exactly on its track.
        p.drawEllipse(indicator.adjusted(1, 1, -1, -1));
        QPen arc(qc(data.accent), 2);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. 90 *
        // 16 therefore starts at the top and the negative span runs clockwise: a fraction of 0.25
        // spans -1440, a quarter turn.
        p.drawArc(indicator.adjusted(1, 1, -1, -1), 90 * 16, -qRound(qBound(0.0, data.fraction, 1.0) * 360 * 16));
    }
    // The progress line under the row.
    p.fillRect(QRectF(0, height() - 2, width(), 2), qc(AppColors::withOpacity(data.accent, 0.08)));
    p.fillRect(visualRect(this, QRectF(0, height() - 2, width() * qBound(0.0, data.fraction, 1.0), 2)), qc(data.accent));
    p.restore();
    p.setPen(QPen(qc(m_border), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

void ProgressSnackCard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LayoutDirectionChange && m_row)
        setLeadingMargins(this, m_row, kProgressLeading, kTrailing);
    QWidget::changeEvent(event);
}

void ProgressSnackCard::mousePressEvent(QMouseEvent* event)
{
    m_pressAt = event->position().toPoint();
}

void ProgressSnackCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Judged on release and not during the move as in SnackCard, so dragging back before letting
    // go keeps the toast open.
    if (std::abs(event->position().toPoint().x() - m_pressAt.x()) > kSwipeDistance)
        Q_EMIT closeRequested();
}

int AppSnackBar::readingTimeMs(const QString& message, bool isError)
{
    // Counts what a reader sees as characters: a letter with combining marks is one grapheme,
    // though it takes several QChars.
    int graphemes = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, message);
    while (finder.toNextBoundary() >= 0)
        ++graphemes;
    // One second plus 55 ms per grapheme, then clamped. 20 graphemes give 2100, raised to 6000;
    // 100 give 6500, or 10000 for an error; 300 give 17500, cut to 14000 but kept for an error.
    // The sum is 64-bit, and the clamp brings it into the range of int before the cast.
    const qint64 t = 1000 + 55LL * graphemes;
    return static_cast<int>(isError ? std::clamp<qint64>(t, 10000, 24000) : std::clamp<qint64>(t, 6000, 14000));
}

void AppSnackBar::success(QWidget* context, const QString& message, std::optional<SnackAction> action,
                          std::optional<int> durationMs)
{
    showNotice(context, successAccent, QStringLiteral("check_circle_rounded"), message, std::move(action), durationMs);
}

void AppSnackBar::info(QWidget* context, const QString& message, std::optional<SnackAction> action,
                       std::optional<int> durationMs)
{
    showNotice(context, infoAccent, QStringLiteral("info_rounded"), message, std::move(action), durationMs);
}

void AppSnackBar::error(QWidget* context, const QString& message, std::optional<SnackAction> action,
                        std::optional<int> durationMs)
{
    showNotice(context, errorAccent, QStringLiteral("error_rounded"), message, std::move(action), durationMs);
}

void AppSnackBar::warning(QWidget* context, const QString& message)
{
    showNotice(context, warningAccent, QStringLiteral("warning_rounded"), message, std::nullopt, std::nullopt);
}

void AppSnackBar::plain(QWidget* context, const QString& message)
{
    // The accent 0 only selects the neutral background, since a plain card draws no bar, icon,
    // badge or action.
    showNotice(context, 0, QString(), message, std::nullopt, std::nullopt, true);
}

void AppSnackBar::prompt(QWidget* context, const SnackAction& action, const QString& message)
{
    // Shown for a fixed six seconds, however long the message is.
    showNotice(context, AppColors::roles().accent, QStringLiteral("schedule_rounded"), message, action, 6000);
}

// Creates the toast for a key on the first call and updates it on later ones. The fraction is
// clamped here, so the holder gets a value from 0 to 1.
void AppSnackBar::progress(QWidget* context, const QString& key, const QString& message, double fraction)
{
    SnackProgressData data{message, qBound(0.0, fraction, 1.0), AppColors::roles().accent, false};
    auto& registry = progressToasts();
    // While the key's toast lives, the context is not consulted: the toast is updated in whichever
    // window it was first shown.
    if (SnackProgressHolder* existing = registry.value(key)) {
        existing->setValue(data);
        return;
    }
    SnackHost* host = SnackHost::of(context);
    if (!host)
        return;
    auto* holder = new SnackProgressHolder(data);
    registry.insert(key, holder);
    const QRgb background = isDark() ? AppColors::darkElevated() : AppColors::lightSurface3();
    host->hideCurrent();
    auto* card = new ProgressSnackCard(holder, background, textColor(), secondaryTextColor(), hairline(), nullptr);
    // The card owns the holder from here on. When the card is deleted the holder goes too, and the
    // registry entry turns null by itself.
    holder->setParent(card);
    QPointer<ProgressSnackCard> guard(card);
    QObject::connect(card, &ProgressSnackCard::closeRequested, card, [host, guard] {
        if (guard && host->current() == guard)
            host->hideCurrent();
    });
    QTimer::singleShot(kProgressDurationMs, card, [host, guard] {
        if (guard && host->current() == guard)
            host->hideCurrent();
    });
    // Closing the toast for any reason ends its registration, unless a newer toast owns the key.
    card->onClosed = [key, holder] {
        // The captured holder is only compared, never dereferenced. If the key meanwhile belongs
        // to another live holder, the entry stays.
        auto& reg = progressToasts();
        const auto it = reg.find(key);
        if (it != reg.end() && (it->isNull() || it->data() == holder))
            reg.erase(it);
    };
    // Covers a card destroyed without hideCurrent, as when its window is deleted. It removes only
    // a null entry, so a newer toast under the same key keeps its registration.
    QObject::connect(card, &QObject::destroyed, [key] {
        auto& reg = progressToasts();
        const auto it = reg.find(key);
        if (it != reg.end() && it->isNull())
            reg.erase(it);
    });
    host->show(card, kProgressMaxWidth, false);
}

// Turns a live toast into its finished state and closes it shortly after. If the toast has already
// gone, the outcome is shown as an ordinary success or warning notice, so the user still learns of
// it.
void AppSnackBar::completeProgress(QWidget* context, const QString& key, const QString& message, bool success)
{
    QPointer<SnackProgressHolder> holder = progressToasts().value(key);
    if (!holder) {
        if (success)
            AppSnackBar::success(context, message);
        else
            AppSnackBar::warning(context, message);
        return;
    }
    holder->setValue(SnackProgressData{message, 1.0, success ? successAccent : warningAccent, true});
    QPointer<QWidget> caller(context);
    // The finished state stays visible for 900 ms. The holder is the timer's context, so a toast
    // deleted earlier cancels it, and the checks inside also stop it if the caller is gone or the
    // key now names another holder.
    QTimer::singleShot(900, holder, [caller, key, holder] {
        if (!caller || !holder || progressToasts().value(key) != holder)
            return;
        if (SnackHost* host = SnackHost::of(caller))
            host->hideCurrent();
    });
}

void AppSnackBar::dismiss(QWidget* context)
{
    if (SnackHost* host = SnackHost::of(context))
        host->hideCurrent();
}

// Gives null for a null context or when no card is up. Asking creates the window's host if it has
// none yet.
QWidget* AppSnackBar::currentCard(QWidget* context)
{
    SnackHost* host = SnackHost::of(context);
    return host ? host->current() : nullptr;
}

bool AppSnackBar::hasProgress(const QString& key)
{
    return !progressToasts().value(key).isNull();
}

void AppSnackBar::setClock(std::function<QDateTime()> now)
{
    // An empty function restores the system time, which is how reset uses it.
    clock() = now ? std::move(now) : [] { return QDateTime::currentDateTime(); };
}

// Clears only the shared state and leaves cards on screen where they are. A toast still showing
// loses its key, so the next progress call for that key makes a new one.
void AppSnackBar::reset()
{
    repeatMemory() = RepeatMemory{};
    progressToasts().clear();
    setClock({});
}

} // namespace tarvo

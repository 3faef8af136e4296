/*
 * Lets the user choose a time of day on a clock face or by typing it. The dialog holds the chosen
 * time: the dial reports changes by signal, the AM/PM halves and typed text lead into the same
 * setter, and that setter refreshes the hour and minute boxes, the dial and the AM/PM state. The
 * dial keeps its own copy and does not signal when the dialog sets it, so updates do not circle.
 * Both entry pages are built up front and shown in turn. Colours come from the installed theme,
 * through style sheets for labels and fields and at paint time for the rest.
 */
#include "core/widgets/time_picker_dialog.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_typography.h"
#include "core/theme/time_picker_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/fade_slide.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace tarvo {

namespace {

// Angles on the face are in radians, clockwise from twelve o'clock.
constexpr double kFullTurn = 2 * std::numbers::pi;
// The disc under the chosen number, and the rings the numbers stand on.
constexpr double kPickDiscRadius = 24;
// A disc centred on this ring ends 4 short of the face's edge.
constexpr double kOuterRing = TimeDial::kDiameter / 2.0 - 4 - kPickDiscRadius;
// The inner ring lies 36 further in (48 - 12), so discs on neighbouring rings would overlap by 12.
constexpr double kInnerRing = kOuterRing - 2 * kPickDiscRadius + 12;
// Hour and minute boxes on the clock face's page, and the typed fields.
constexpr QSize kSelectorSize(96, 80);
constexpr QSize kFieldSize(96, 72);
constexpr int kPeriodWidth = 52;

QString timePickerText(const char* key)
{
    return l10n(QStringLiteral("timePicker.") + QLatin1String(key));
}

QString twoDigitNumber(int value)
{
    // Pads to two digits, 7 to "07", and writes plain 0-9, the same digits the typed fields
    // accept.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A time format with its quoted literal text taken out, so that a letter of a word does not read
// as a field.
QString formatFields(const QString& format)
{
    QString fields;
    bool quoted = false;
    for (const QChar c : format) {
        // A doubled quote flips the state twice and so leaves it as it was. "h 'a' mm" comes out
        // without its a.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted)
            fields += c;
    }
    return fields;
}

// A mouse press, or focus set from code with OtherFocusReason, does not count, so no ring appears
// in those cases.
bool timePickerKeyboardReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

WidgetStates buttonStates(const QAbstractButton* button)
{
    WidgetStates states;
    if (!button->isEnabled())
        states |= WidgetState::disabled;
    if (button->isChecked())
        states |= WidgetState::selected;
    return states;
}

void drawFocusRing(QPainter& p, const QRectF& box, double radius, QRgb colour)
{
    p.setPen(QPen(QColor::fromRgba(colour), 2));
    p.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on its path, so an inset of 1 keeps the ring inside the box.
    // The radius shrinks with it but must not fall below 0, as it would for the square AM/PM
    // halves.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1), std::max(0.0, radius - 1));
}

// A part under the pointer: its fill takes a little of its text colour.
QColor timePickerFill(const QAbstractButton* part, QRgb fill, QRgb text)
{
    const QColor plain = QColor::fromRgba(fill);
    // A disabled part does not react to the pointer.
    if (!part->isEnabled() || !part->underMouse())
        return plain;
    QColor over = QColor::fromRgba(text);
    // A clear fill (an unchosen AM/PM half) shows the picker behind it.
    if (plain.alpha() == 0)
        over.setAlphaF(0.08);
    return plain.alpha() == 0 ? over : HoverBlend::mix(plain, over, 0.08);
}

void setSheetOnce(QWidget* widget, const QString& sheet)
{
    // Setting a sheet polishes the widget again and can bring on another palette change, which
    // leads back to restyle. Skipping an equal sheet stops that from repeating.
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

// A part of the picker that rings itself only when the keyboard brought the focus to it.
class TimePickerPart : public QAbstractButton {
public:
    // Every part is a checkable button the keyboard and the pointer reach, lit under the pointer.
    explicit TimePickerPart(QWidget* parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    // The flag is not cleared when focus leaves, so hasFocus has to be asked as well.
    bool showsKeyboardFocus() const { return m_keyboardFocus && hasFocus(); }
    void focusInEvent(QFocusEvent* event) override
    {
        m_keyboardFocus = timePickerKeyboardReason(event->reason());
        QAbstractButton::focusInEvent(event);
    }

private:
    bool m_keyboardFocus = false;
};

// The hour or the minute on the clock face's page: pressed, it sets what the face picks.
class TimeSelectorBox : public TimePickerPart {
public:
    explicit TimeSelectorBox(QWidget* parent) : TimePickerPart(parent) { setFixedSize(kSelectorSize); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const TimePickerTheme look = TimePickerTheme::installed();
        const WidgetStates states = buttonStates(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        // Half the height is the largest radius that makes sense: at most 40 for a box 80 high.
        const double radius = std::min(look.fieldRadius(), box.height() / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(timePickerFill(this, look.fieldBackground(states), look.fieldText(states)));
        p.drawRoundedRect(box, radius, radius);
        p.setPen(QColor::fromRgba(look.fieldText(states)));
        p.setFont(AppTypography::textTheme().displayLarge.font(font()));
        p.drawText(box, Qt::AlignCenter, text());
        if (showsKeyboardFocus())
            drawFocusRing(p, box, radius, look.focusRing());
    }
};

// One half of the AM/PM control, cut to the control's rounded outline.
class DayPeriodButton : public TimePickerPart {
public:
    DayPeriodButton(const QString& text, QWidget* parent) : TimePickerPart(parent)
    {
        setText(text);
        // The two halves share a parent, so checking one unchecks the other, and a click on the
        // checked half leaves it checked.
        setAutoExclusive(true);
        // The halves share the control's height.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const TimePickerTheme look = TimePickerTheme::installed();
        const WidgetStates states = buttonStates(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QWidget* control = parentWidget();
        // A quarter of the control's height is half of one half, at most 20 for a control 80 high.
        // DayPeriodControl uses the same formula, so the fill follows its outline.
        const double radius = std::min(look.fieldRadius(), control->height() / 4.0);
        QPainterPath outline;
        // The outline is the whole control's, moved into this button's coordinates. For a half
        // placed at (1, 40) it starts from (-1, -40), so the lower half is rounded at the bottom
        // only.
        outline.addRoundedRect(QRectF(QPointF(-pos()), QSizeF(control->size())).adjusted(1, 1, -1, -1), radius, radius);
        p.setClipPath(outline);
        p.fillRect(rect(), timePickerFill(this, look.periodBackground(states), look.periodText(states)));
        p.setPen(QColor::fromRgba(look.periodText(states)));
        p.setFont(AppTypography::textTheme().titleMedium.font(font()));
        p.drawText(rect(), Qt::AlignCenter, text());
        if (showsKeyboardFocus())
            drawFocusRing(p, QRectF(rect()), 0, look.focusRing());
    }
};

// The AM/PM control: two halves one above the other inside one outline, a line between them.
class DayPeriodControl : public QWidget {
public:
    explicit DayPeriodControl(QWidget* parent) : QWidget(parent)
    {
        setFixedWidth(kPeriodWidth);
        auto* column = new QVBoxLayout(this);
        // Room for the outline and the line between the halves.
        column->setContentsMargins(1, 1, 1, 1);
        // The halves paint over the control, so the middle line shows through this gap.
        column->setSpacing(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const TimePickerTheme look = TimePickerTheme::installed();
        const BorderSide side = look.periodSide();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = std::min(look.fieldRadius(), height() / 4.0);
        p.setPen(QPen(QColor::fromRgba(side.color), side.width));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        const double middle = height() / 2.0;
        p.drawLine(QPointF(0, middle), QPointF(width(), middle));
    }
};

} // namespace

// --- The clock face ---

TimeDial::TimeDial(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("time_picker_dial"));
    setFixedSize(kDiameter, kDiameter);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // A clock reads the same way in every language.
    setLayoutDirection(Qt::LeftToRight);
    m_handMove = new QVariantAnimation(this);
    // The animation runs over progress and not over an angle, and the target is read afresh at
    // each step.
    m_handMove->setStartValue(0.0);
    m_handMove->setEndValue(1.0);
    m_handMove->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_handMove, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        // The remainder takes the shorter way round. From 330 to 30 degrees the difference of -300
        // becomes +60, so the hand passes twelve and ends at 390; sine and cosine do not mind the
        // extra turn.
        m_shownAngle = m_fromAngle + std::remainder(targetAngle() - m_fromAngle, kFullTurn) * t;
        m_shownRadius = m_fromRadius + (ringRadius(targetInner()) - m_fromRadius) * t;
        update();
    });
    moveHand(false);
    setAccessibleName(timePickerText("hour"));
}

void TimeDial::setUse24Hour(bool use24Hour)
{
    if (m_use24Hour == use24Hour)
        return;
    m_use24Hour = use24Hour;
    // The same hour may now belong on the other ring, so the hand is placed again without a move.
    moveHand(false);
    update();
}

void TimeDial::setPicking(Picking picking)
{
    if (m_picking == picking)
        return;
    m_picking = picking;
    setAccessibleName(timePickerText(picking == Picking::hours ? "hour" : "minute"));
    moveHand(true);
    update();
}

// The way in for the owner of the dial: unlike applyTime it emits nothing. When the dialog hands
// back a time the dial has just reported, the equality check returns early and a running hand
// movement is not restarted.
void TimeDial::setTime(QTime time)
{
    if (!time.isValid() || time == m_time)
        return;
    // Seconds are dropped, so later comparisons work on whole minutes.
    m_time = QTime(time.hour(), time.minute());
    moveHand(isVisible());
    update();
}

QPointF TimeDial::centre() const
{
    return QPointF(width() / 2.0, height() / 2.0);
}

double TimeDial::ringRadius(bool inner) const
{
    return inner ? kInnerRing : kOuterRing;
}

// At 15:45 the hand stands at 90 degrees while hours are picked and at 270 for minutes. The hour
// hand does not creep with the minutes.
double TimeDial::targetAngle() const
{
    if (m_picking == Picking::minutes)
        return m_time.minute() * kFullTurn / 60;
    return (m_time.hour() % 12) * kFullTurn / 12;
}

bool TimeDial::targetInner() const
{
    // In 24-hour mode 00 to 11 stand on the outer ring and 12 to 23 on the inner one.
    return m_picking == Picking::hours && m_use24Hour && m_time.hour() >= 12;
}

QPointF TimeDial::placeOfHour(int hour) const
{
    const double angle = (hour % 12) * kFullTurn / 12;
    const double radius = ringRadius(m_use24Hour && hour >= 12);
    // Sine gives x and the negated cosine gives y, because y grows downwards on screen. Hour 15 in
    // 24-hour mode lands straight to the right on the inner ring.
    return centre() + QPointF(radius * std::sin(angle), -radius * std::cos(angle));
}

QPointF TimeDial::placeOfMinute(int minute) const
{
    const double angle = minute * kFullTurn / 60;
    return centre() + QPointF(kOuterRing * std::sin(angle), -kOuterRing * std::cos(angle));
}

// Brings the hand to the current target, so m_time, m_picking and m_use24Hour must be updated
// before the call. A zero duration places it at once.
void TimeDial::moveHand(bool animate)
{
    const int duration = animate ? AppTransitions::durationMs(200) : 0;
    // Stopped first, so that an earlier movement cannot overwrite a hand that is placed directly.
    m_handMove->stop();
    if (duration <= 0) {
        m_shownAngle = targetAngle();
        m_shownRadius = ringRadius(targetInner());
        return;
    }
    // Starting from what is shown lets a movement interrupted halfway continue without a jump.
    m_fromAngle = m_shownAngle;
    m_fromRadius = m_shownRadius;
    m_handMove->setDuration(duration);
    m_handMove->start();
}

// The way in for the user's own changes, by pointer or keys. An unchanged time is not reported
// again.
void TimeDial::applyTime(QTime time, bool animate)
{
    if (time == m_time) {
        // A drag that ends where it began still leaves the hand on the value.
        if (!animate)
            moveHand(false);
        update();
        return;
    }
    m_time = time;
    moveHand(animate);
    update();
    // Emitted last, when time and hand already agree, since the receiver may call back into the
    // dial.
    Q_EMIT timeChanged(m_time);
}

void TimeDial::pickAt(const QPointF& point, bool roundMinutes)
{
    const QPointF offset = point - centre();
    const double distance = std::hypot(offset.x(), offset.y());
    // The very centre has no direction to read an hour or minute from.
    if (distance < 1)
        return;
    // Swapping the arguments and negating y measures clockwise from the top: a point 50 to the
    // right of the centre gives 90 degrees, which is 3 o'clock or 15 minutes. The left half comes
    // out negative and is shifted by a full turn.
    double angle = std::atan2(offset.x(), -offset.y());
    if (angle < 0)
        angle += kFullTurn;
    // The modulo folds the last half step back to the top: 355 degrees rounds to 12 and becomes 0.
    const int twelfth = int(std::lround(angle / (kFullTurn / 12))) % 12;
    QTime picked;
    if (m_picking == Picking::hours) {
        int hour = twelfth;
        // With two rings, the distance decides: nearer the centre than the midpoint between them
        // means the afternoon hours. With one ring the present half of the day is kept, so 3
        // picked at 14:20 gives 15:20.
        if (m_use24Hour)
            hour += distance < (kOuterRing + kInnerRing) / 2 ? 12 : 0;
        else
            hour += m_time.hour() >= 12 ? 12 : 0;
        picked = QTime(hour, m_time.minute());
    } else {
        // At 100 degrees a press gives 15, the nearest printed number, while a drag gives 17, the
        // nearest single minute.
        const int minute = roundMinutes ? twelfth * 5 : int(std::lround(angle / (kFullTurn / 60))) % 60;
        picked = QTime(m_time.hour(), minute);
    }
    // A press lets the hand glide to its place; during a drag it has to stay with the pointer.
    applyTime(picked, !m_dragged);
}

void TimeDial::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    // Must be reset before pickAt, which reads it to decide on the animation.
    m_dragged = false;
    pickAt(event->position(), true);
}

void TimeDial::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    // From the first move on, minutes are no longer rounded to fives.
    m_dragged = true;
    pickAt(event->position(), false);
}

void TimeDial::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    // Sent on release and not on press, so the hour can still be corrected by dragging before the
    // dialog turns to the minutes. It comes even when the hour is unchanged.
    if (m_picking == Picking::hours)
        Q_EMIT hourPicked();
}

void TimeDial::keyPressEvent(QKeyEvent* event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        step = -1;
        break;
    default:
        // Other keys are passed on, so they can reach the dialog.
        QWidget::keyPressEvent(event);
        return;
    }
    QTime stepped;
    if (m_picking == Picking::minutes) {
        // Adding 60 keeps the sum from going negative: minute 0 steps down to 59. The hour does
        // not change with it.
        stepped = QTime(m_time.hour(), (m_time.minute() + step + 60) % 60);
    } else if (m_use24Hour) {
        stepped = QTime((m_time.hour() + step + 24) % 24, m_time.minute());
    } else {
        // Round the face without leaving the half of the day.
        const int half = m_time.hour() >= 12 ? 12 : 0;
        // 12 PM steps down to 23 (0 - 1 + 12 = 11, plus 12), and 11 AM steps up to 0, which is 12
        // AM.
        stepped = QTime(half + (m_time.hour() % 12 + step + 12) % 12, m_time.minute());
    }
    applyTime(stepped, true);
}

void TimeDial::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = timePickerKeyboardReason(event->reason());
    QWidget::focusInEvent(event);
    update();
}

void TimeDial::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QWidget::focusOutEvent(event);
    update();
}

// The layers build on each other: face, numbers, hand and disc, then the numbers once more in the
// selected colour, clipped to the disc. A number half covered by a moving disc thus changes colour
// exactly at its edge.
void TimeDial::paintEvent(QPaintEvent*)
{
    const TimePickerTheme look = TimePickerTheme::installed();
    const WidgetStates base = isEnabled() ? WidgetStates() : WidgetStates(WidgetState::disabled);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF middle = centre();
    const double faceRadius = kDiameter / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(look.dialBackground()));
    p.drawEllipse(middle, faceRadius, faceRadius);

    struct Number {
        QString text;
        QPointF place;
        bool inner;
    };
    std::vector<Number> numbers;
    // Twelve places on the face: minutes in fives, hours 0 to 11 with a second ring 12 higher, or
    // 1 to 12, where index 0 reads 12 at the top.
    for (int i = 0; i < 12; ++i) {
        if (m_picking == Picking::minutes) {
            numbers.push_back({twoDigitNumber(i * 5), placeOfMinute(i * 5), false});
        } else if (m_use24Hour) {
            numbers.push_back({twoDigitNumber(i), placeOfHour(i), false});
            numbers.push_back({twoDigitNumber(i + 12), placeOfHour(i + 12), true});
        } else {
            numbers.push_back({QString::number(i == 0 ? 12 : i), placeOfHour(i), false});
        }
    }
    const AppTextTheme& text = AppTypography::textTheme();
    const QFont outerFont = text.bodyLarge.font(font());
    const QFont innerFont = text.bodyMedium.font(font());
    // Both passes use the same boxes and fonts, so the recoloured digits lie exactly over the
    // first ones.
    const auto drawNumbers = [&](QRgb colour) {
        p.setPen(QColor::fromRgba(colour));
        for (const Number& n : numbers) {
            p.setFont(n.inner ? innerFont : outerFont);
            p.drawText(QRectF(n.place - QPointF(kPickDiscRadius, kPickDiscRadius), QSizeF(2 * kPickDiscRadius, 2 * kPickDiscRadius)),
                       Qt::AlignCenter, n.text);
        }
    };
    drawNumbers(look.dialText(base));

    const QColor hand = QColor::fromRgba(look.dialHand());
    const QPointF tip = middle + QPointF(m_shownRadius * std::sin(m_shownAngle), -m_shownRadius * std::cos(m_shownAngle));
    p.setPen(QPen(hand, 2));
    p.drawLine(middle, tip);
    p.setPen(Qt::NoPen);
    p.setBrush(hand);
    p.drawEllipse(middle, 4, 4);
    p.drawEllipse(tip, kPickDiscRadius, kPickDiscRadius);
    // The numbers under the disc, in the colour that reads on it.
    p.save();
    QPainterPath disc;
    disc.addEllipse(tip, kPickDiscRadius, kPickDiscRadius);
    p.setClipPath(disc);
    drawNumbers(look.dialText(base | WidgetState::selected));
    // Takes the clip off again; the focus ring round the face would otherwise be cut away.
    p.restore();
    // A minute between two numbers: a dot marks the hand's end.
    if (m_picking == Picking::minutes && m_time.minute() % 5 != 0 && m_handMove->state() != QAbstractAnimation::Running) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(look.dialText(base | WidgetState::selected)));
        p.drawEllipse(tip, 2, 2);
    }
    if (m_keyboardFocus && hasFocus()) {
        p.setPen(QPen(QColor::fromRgba(look.focusRing()), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(middle, faceRadius - 1, faceRadius - 1);
    }
}

// --- The picker ---

bool TimePickerDialog::localeUses24Hour(const QLocale& locale)
{
    const QString fields = formatFields(locale.timeFormat(QLocale::ShortFormat));
    // Any a left among the fields is an AM/PM mark: "h:mm AP" means 12 hours, "HH:mm" means 24.
    return !fields.contains(QLatin1Char('a'), Qt::CaseInsensitive);
}

bool TimePickerDialog::localePutsPeriodFirst(const QLocale& locale)
{
    const QString fields = formatFields(locale.timeFormat(QLocale::ShortFormat));
    const qsizetype period = fields.indexOf(QLatin1Char('a'), 0, Qt::CaseInsensitive);
    const qsizetype hour = fields.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    // Both fields must be present. "AP h:mm" has the mark at 0 and the hour at 3, so the mark goes
    // first.
    return period >= 0 && hour >= 0 && period < hour;
}

TimePickerDialog::TimePickerDialog(QTime initial, const Options& options, QWidget* parent) : DismissibleDialog(parent)
{
    setObjectName(QStringLiteral("time_picker"));
    setModal(true);
    // An invalid start time becomes midnight, and seconds are cut off.
    m_time = initial.isValid() ? QTime(initial.hour(), initial.minute()) : QTime(0, 0);
    // A choice made by the caller wins; otherwise the default locale decides.
    m_use24Hour = options.use24Hour.value_or(localeUses24Hour(QLocale()));
    setWindowTitle(options.title.isEmpty() ? timePickerText("selectTime") : options.title);
    const TimePickerTheme look = TimePickerTheme::installed();
    if (const std::optional<double> radius = look.pickerRadius())
        ModalDialogShell::setCardLook(this, {int(std::lround(*radius))});
    const AppTextTheme& text = AppTypography::textTheme();

    auto* column = new QVBoxLayout(this);
    // The dialog follows its contents, so it shrinks and grows when the entry pages change places.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setContentsMargins(24, 24, 24, 12);
    column->setSpacing(0);

    m_help = new QLabel(this);
    m_help->setObjectName(QStringLiteral("time_picker_help"));
    m_help->setFont(text.labelMedium.font(font()));
    column->addWidget(m_help);
    column->addSpacing(20);

    // The hour before the minute, left to right, in every language; the AM/PM mark goes where the
    // language writes it.
    auto separator = [this, &text](QWidget* parent, int height) {
        auto* colon = new QLabel(QStringLiteral(":"), parent);
        colon->setFont(text.displayLarge.font(font()));
        colon->setAlignment(Qt::AlignCenter);
        colon->setFixedSize(24, height);
        // Collected so that restyle can recolour the colons of both pages.
        m_separators.append(colon);
        return colon;
    };
    m_selectors = new QWidget(this);
    m_selectors->setLayoutDirection(Qt::LeftToRight);
    auto* selectorRow = new QHBoxLayout(m_selectors);
    selectorRow->setContentsMargins(0, 0, 0, 0);
    selectorRow->setSpacing(0);
    m_hourSelector = new TimeSelectorBox(m_selectors);
    m_hourSelector->setObjectName(QStringLiteral("time_picker_hour"));
    m_hourSelector->setAccessibleName(timePickerText("hour"));
    m_minuteSelector = new TimeSelectorBox(m_selectors);
    m_minuteSelector->setObjectName(QStringLiteral("time_picker_minute"));
    m_minuteSelector->setAccessibleName(timePickerText("minute"));
    selectorRow->addWidget(m_hourSelector);
    selectorRow->addWidget(separator(m_selectors, kSelectorSize.height()));
    selectorRow->addWidget(m_minuteSelector);

    m_fields = new QWidget(this);
    m_fields->setLayoutDirection(Qt::LeftToRight);
    auto* fieldGrid = new QGridLayout(m_fields);
    fieldGrid->setContentsMargins(0, 0, 0, 0);
    fieldGrid->setHorizontalSpacing(0);
    fieldGrid->setVerticalSpacing(6);
    auto field = [this, &text](const char* name, const char* label) {
        auto* edit = new QLineEdit(m_fields);
        edit->setObjectName(QLatin1String(name));
        edit->setAccessibleName(timePickerText(label));
        edit->setFixedSize(kFieldSize);
        edit->setAlignment(Qt::AlignCenter);
        edit->setMaxLength(2);
        // Empty text is allowed, so a field can be cleared while typing. Ranges are left to
        // typedTime: "99" can be entered but is not a time.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), edit));
        edit->setFont(text.displayMedium.font(font()));
        return edit;
    };
    m_hourField = field("time_picker_hour_field", "hour");
    m_minuteField = field("time_picker_minute_field", "minute");
    fieldGrid->addWidget(m_hourField, 0, 0);
    fieldGrid->addWidget(separator(m_fields, kFieldSize.height()), 0, 1);
    fieldGrid->addWidget(m_minuteField, 0, 2);
    for (const auto& [key, col] : {std::pair{"hour", 0}, std::pair{"minute", 2}}) {
        // A caption that wraps in its narrow cell keeps its style's line spacing.
        auto* caption = new SpacedLabel(timePickerText(key), text.bodySmall.lineHeight, m_fields);
        caption->setObjectName(QStringLiteral("time_picker_%1_caption").arg(QLatin1String(key)));
        caption->setFont(text.bodySmall.font(font()));
        caption->setFixedWidth(kFieldSize.width());
        caption->setWordWrap(true);
        m_fieldLabels.append(caption);
        fieldGrid->addWidget(caption, 1, col, Qt::AlignTop);
    }

    auto* timeRow = new QHBoxLayout();
    timeRow->setSpacing(12);
    timeRow->addStretch(1);
    auto* times = new QVBoxLayout();
    times->setContentsMargins(0, 0, 0, 0);
    times->addWidget(m_selectors);
    times->addWidget(m_fields);
    // In 24-hour mode the AM/PM parts are not built, which is why showTime, typedTime and
    // setEntryMode test the pointers.
    if (!m_use24Hour) {
        auto* period = new DayPeriodControl(this);
        period->setObjectName(QStringLiteral("time_picker_period"));
        const QLocale locale;
        m_am = new DayPeriodButton(locale.amText(), period);
        m_am->setObjectName(QStringLiteral("time_picker_am"));
        m_pm = new DayPeriodButton(locale.pmText(), period);
        m_pm->setObjectName(QStringLiteral("time_picker_pm"));
        period->layout()->addWidget(m_am);
        period->layout()->addWidget(m_pm);
        m_period = period;
        connect(m_am, &QAbstractButton::clicked, this, [this] { setPeriod(false); });
        connect(m_pm, &QAbstractButton::clicked, this, [this] { setPeriod(true); });
    }
    if (m_period && localePutsPeriodFirst(QLocale()))
        timeRow->addWidget(m_period, 0, Qt::AlignTop);
    timeRow->addLayout(times);
    if (m_period && !localePutsPeriodFirst(QLocale()))
        timeRow->addWidget(m_period, 0, Qt::AlignTop);
    timeRow->addStretch(1);
    column->addLayout(timeRow);

    m_error = new SpacedLabel(timePickerText("invalidTime"), text.bodySmall.lineHeight, this);
    m_error->setObjectName(QStringLiteral("time_picker_error"));
    m_error->setFont(text.bodySmall.font(font()));
    m_error->setWordWrap(true);
    m_error->hide();
    column->addSpacing(8);
    column->addWidget(m_error);

    m_dial = new TimeDial(this);
    m_dial->setUse24Hour(m_use24Hour);
    m_dial->setTime(m_time);
    column->addSpacing(16);
    column->addWidget(m_dial, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    auto* entryMode = new QPushButton(this);
    entryMode->setObjectName(QStringLiteral("time_picker_entry_mode"));
    entryMode->setFixedSize(40, 40);
    entryMode->setIconSize(QSize(24, 24));
    // Push buttons in a dialog are auto-default, and with focus they would take over Enter.
    // Switching that off here and on Cancel leaves the role to OK.
    entryMode->setAutoDefault(false);
    entryMode->setCursor(Qt::PointingHandCursor);
    m_entryMode = entryMode;
    m_cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
    m_cancel->setObjectName(QStringLiteral("time_picker_cancel"));
    m_cancel->setProperty("variant", QStringLiteral("text"));
    m_cancel->setAutoDefault(false);
    m_ok = new QPushButton(l10n(QStringLiteral("common.ok")), this);
    m_ok->setObjectName(QStringLiteral("time_picker_ok"));
    m_ok->setProperty("variant", QStringLiteral("text"));
    m_ok->setDefault(true);
    actions->addWidget(entryMode);
    actions->addStretch(1);
    actions->addWidget(m_cancel);
    actions->addWidget(m_ok);
    column->addLayout(actions);

    connect(m_hourSelector, &QAbstractButton::clicked, this, [this] { setPicking(TimeDial::Picking::hours); });
    connect(m_minuteSelector, &QAbstractButton::clicked, this, [this] { setPicking(TimeDial::Picking::minutes); });
    connect(m_dial, &TimeDial::timeChanged, this, [this](QTime time) { setTime(time); });
    connect(m_dial, &TimeDial::hourPicked, this, [this] { setPicking(TimeDial::Picking::minutes); });
    // While the text is incomplete or out of range, m_time keeps its last valid value. Each edit
    // clears an error shown earlier.
    auto typed = [this](QLineEdit* edited) {
        showError(false);
        if (const std::optional<QTime> time = typedTime())
            setTime(*time);
        // Two figures make a whole hour: the minutes come next.
        if (edited == m_hourField && m_hourField->text().size() == 2) {
            m_minuteField->setFocus(Qt::OtherFocusReason);
            m_minuteField->selectAll();
        }
    };
    // textEdited fires for the user's typing and not for setText, so filling the fields from code
    // does not come back here.
    connect(m_hourField, &QLineEdit::textEdited, this, [typed, this] { typed(m_hourField); });
    connect(m_minuteField, &QLineEdit::textEdited, this, [typed, this] { typed(m_minuteField); });
    connect(m_entryMode, &QAbstractButton::clicked, this, [this] {
        setEntryMode(m_mode == TimePickerEntryMode::dial ? TimePickerEntryMode::input : TimePickerEntryMode::dial);
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, &TimePickerDialog::accept);

    setPicking(TimeDial::Picking::hours);
    // setEntryMode returns early when the mode is unchanged, so the opposite mode is set first to
    // make it do the initial setup.
    m_mode = options.entryMode == TimePickerEntryMode::dial ? TimePickerEntryMode::input : TimePickerEntryMode::dial;
    setEntryMode(options.entryMode);
    restyle();
}

std::optional<QTime> TimePickerDialog::pick(QWidget* parent, QTime initial, const Options& options)
{
    // The dialog lives on the stack for the length of exec, so the time is copied out before it
    // goes. Anything but acceptance gives no value.
    TimePickerDialog dialog(initial, options, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.time();
}

QString TimePickerDialog::hourText() const
{
    if (m_use24Hour)
        return twoDigitNumber(m_time.hour());
    const int hour = m_time.hour() % 12;
    // Hour 0 and hour 12 both read 12, and 13 reads 1.
    return QString::number(hour == 0 ? 12 : hour);
}

void TimePickerDialog::setTime(QTime time)
{
    m_time = time;
    showTime();
}

// Leaves the typed fields alone: it also runs on each valid keystroke, and rewriting them would
// disturb the text and the cursor.
void TimePickerDialog::showTime()
{
    m_hourSelector->setText(hourText());
    m_minuteSelector->setText(twoDigitNumber(m_time.minute()));
    m_dial->setTime(m_time);
    if (m_am) {
        const bool pm = m_time.hour() >= 12;
        m_am->setChecked(!pm);
        m_pm->setChecked(pm);
    }
}

void TimePickerDialog::setPicking(TimeDial::Picking picking)
{
    m_dial->setPicking(picking);
    // A click toggles a checkable box before this runs, so clicking the active box would leave it
    // unchecked. Setting both states here puts that right.
    m_hourSelector->setChecked(picking == TimeDial::Picking::hours);
    m_minuteSelector->setChecked(picking == TimeDial::Picking::minutes);
}

void TimePickerDialog::setPeriod(bool pm)
{
    // Keeps the place on the face and changes the half: 15 with AM becomes 3, and 0 with PM
    // becomes 12.
    const int hour = m_time.hour() % 12 + (pm ? 12 : 0);
    setTime(QTime(hour, m_time.minute()));
}

void TimePickerDialog::setEntryMode(TimePickerEntryMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    const bool dial = mode == TimePickerEntryMode::dial;
    // An error belongs to the typed text and does not carry over to the other page.
    showError(false);
    m_help->setText(timePickerText(dial ? "selectTime" : "enterTime"));
    m_selectors->setVisible(dial);
    m_fields->setVisible(!dial);
    m_dial->setVisible(dial);
    // The AM/PM control is matched to its neighbours, 80 high beside the boxes and 72 beside the
    // fields.
    if (m_period)
        m_period->setFixedHeight(dial ? kSelectorSize.height() : kFieldSize.height());
    const QString switchText = timePickerText(dial ? "textInputMode" : "dialMode");
    m_entryMode->setToolTip(switchText);
    m_entryMode->setAccessibleName(switchText);
    showTime();
    if (dial) {
        m_dial->setFocus(Qt::OtherFocusReason);
    } else {
        // The fields start from the held time, so text that was never valid is gone after a visit
        // to the dial.
        m_hourField->setText(hourText());
        m_minuteField->setText(twoDigitNumber(m_time.minute()));
        m_hourField->setFocus(Qt::OtherFocusReason);
        m_hourField->selectAll();
    }
    restyle();
}

std::optional<QTime> TimePickerDialog::typedTime() const
{
    bool hourOk = false, minuteOk = false;
    const int hour = m_hourField->text().trimmed().toInt(&hourOk);
    const int minute = m_minuteField->text().trimmed().toInt(&minuteOk);
    // toInt fails on an empty field, so a missing hour or minute gives no time.
    if (!hourOk || !minuteOk || minute < 0 || minute > 59)
        return std::nullopt;
    if (m_use24Hour)
        return hour >= 0 && hour <= 23 ? std::optional<QTime>(QTime(hour, minute)) : std::nullopt;
    if (hour < 1 || hour > 12)
        return std::nullopt;
    const bool pm = m_pm && m_pm->isChecked();
    // 12 counts as 0 within its half: 12 with AM gives hour 0, 12 with PM gives 12, and 3 with PM
    // gives 15.
    return QTime(hour % 12 + (pm ? 12 : 0), minute);
}

void TimePickerDialog::showError(bool error)
{
    if (m_showsError == error)
        return;
    m_showsError = error;
    m_error->setVisible(error && m_mode == TimePickerEntryMode::input);
    // The field borders carry the error colour too, so the sheets have to be built again.
    restyle();
}

void TimePickerDialog::accept()
{
    // On the typing page the text is read once more, and a text that is no time keeps the dialog
    // open with the error. On the dial page m_time is already current.
    if (m_mode == TimePickerEntryMode::input) {
        const std::optional<QTime> typed = typedTime();
        if (!typed) {
            showError(true);
            return;
        }
        m_time = *typed;
    }
    DismissibleDialog::accept();
}

void TimePickerDialog::changeEvent(QEvent* event)
{
    DismissibleDialog::changeEvent(event);
    // A theme switch reaches the picker as a new palette.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void TimePickerDialog::restyle()
{
    const TimePickerTheme look = TimePickerTheme::installed();
    const QString css = AppColors::css(look.background());
    setSheetOnce(this, QStringLiteral("QDialog#time_picker { background: %1; }").arg(css));
    setSheetOnce(m_help, QStringLiteral("color: %1;").arg(AppColors::css(look.helpText())));
    for (QLabel* colon : m_separators)
        setSheetOnce(colon, QStringLiteral("color: %1;").arg(AppColors::css(look.theme.scheme.onSurface)));
    for (QLabel* caption : m_fieldLabels)
        setSheetOnce(caption, QStringLiteral("color: %1;").arg(AppColors::css(look.helpText())));
    setSheetOnce(m_error, QStringLiteral("color: %1;").arg(AppColors::css(look.theme.scheme.error)));
    const int radius = int(std::lround(std::min(look.fieldRadius(), kFieldSize.height() / 2.0)));
    const BorderSide focus = look.fieldFocusSide();
    // The resting border is present but clear, so an error can colour it without moving the text.
    const QString rest = m_showsError ? AppColors::css(look.theme.scheme.error) : QStringLiteral("transparent");
    // Each arg call fills the lowest-numbered markers still open, so the calls must stay in the
    // order %1 to %10.
    const QString fieldSheet =
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 2px solid %3; border-radius: %4px; padding: 0; "
                       "selection-background-color: %5; selection-color: %6; }"
                       "QLineEdit:focus { background: %7; color: %8; border: %9px solid %10; }")
            .arg(AppColors::css(look.fieldBackground({})), AppColors::css(look.fieldText({})), rest)
            .arg(radius)
            .arg(AppColors::css(look.theme.roles.selectionBg), AppColors::css(look.theme.roles.onSelectionBg),
                 AppColors::css(look.fieldBackground(WidgetState::selected)),
                 AppColors::css(look.fieldText(WidgetState::selected)))
            .arg(int(focus.width))
            .arg(m_showsError ? AppColors::css(look.theme.scheme.error) : AppColors::css(focus.color));
    setSheetOnce(m_hourField, fieldSheet);
    setSheetOnce(m_minuteField, fieldSheet);
    const bool dial = m_mode == TimePickerEntryMode::dial;
    // The icon stands for the page the button leads to: a keyboard while the dial is shown, a
    // clock while typing.
    m_entryMode->setIcon(
        AppIcon::icon(dial ? QStringLiteral("keyboard_outlined") : QStringLiteral("schedule_rounded"), QColor::fromRgba(look.entryModeIcon()), 24));
    setSheetOnce(m_entryMode,
                 QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 20px; min-width: 0; "
                                "min-height: 0; padding: 8px; }"
                                "QPushButton:hover, QPushButton:focus { background: %1; }")
                     .arg(AppColors::css(AppColors::withOpacity(look.entryModeIcon(), 0.12))));
    // The dial, the hour and minute boxes and the AM/PM control read the theme when they paint, so
    // a repaint is enough for them.
    update();
}

} // namespace tarvo

/*
 * Lets the user choose a start moment and a repeat rule, and hands both back as one value on
 * confirmation. The state lives in m_selected, m_type and m_days; the handlers change it and then
 * call rebuild(), which replaces the dialog's content with new widgets made from that state. Date
 * and time come from two replaceable picker functions, and the present moment from a replaceable
 * clock. The clock is asked again at each rebuild and at confirmation, because time moves on while
 * the dialog is open. A result is stored only when confirm() finds the chosen moment still ahead
 * of the clock.
 */
#include "features/downloads/presentation/widgets/schedule_picker_dialog.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/date_picker_calendar.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/leading_icon_button.h"
#include "core/widgets/reading_arrow.h"
#include "core/widgets/time_picker_dialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>
#include <vector>

namespace tarvo {

namespace {


// Runs a nested event loop until the user decides, so the caller gets the date as a plain return
// value. Cancelling or closing the dialog gives nullopt.
std::optional<QDate> calendarPicker(QWidget* parent, QDate initial, QDate first, QDate last)
{
    QDialog dialog(parent);
    auto* column = new QVBoxLayout(&dialog);
    auto* calendar = new DatePickerCalendar(&dialog);
    calendar->setObjectName(QStringLiteral("schedule-calendar"));
    calendar->setDateRange(first, last);
    // The calendar keeps its selection inside the range: if the initial date has already passed,
    // it opens on the first allowed day instead.
    calendar->setSelectedDate(initial);
    column->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A double click or Enter on a day accepts it directly, without the OK button.
    QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
    column->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The calendar belongs to the dialog on the stack, so the date has to be read before this
    // function returns.
    return calendar->selectedDate();
}

std::optional<QTime> timePicker(QWidget* parent, QTime initial)
{
    return TimePickerDialog::pick(parent, initial);
}

// The repeat choices wrap so that they stay whole in any language at the dialog's width; the row
// asks for no more than its widest chip, so a long language never widens the dialog.
class WrappingRow : public FlowLayout {
public:
    explicit WrappingRow(int spacing) : FlowLayout(nullptr, spacing) {}
    QSize sizeHint() const override { return minimumSize(); }
};

// A choice chip; a day chip (round) is a circle of the given diameter. The style sheet drops a
// corner radius of half the side or more, so the circle's radius stops one pixel short of it.
QPushButton* chip(const QString& key, const QString& text, bool on, QWidget* parent, std::optional<int> round = std::nullopt)
{
    const AppSemanticColors roles = AppTheme::installed().roles;
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setCheckable(true);
    button->setChecked(on);
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter could
    // press a chip.
    button->setAutoDefault(false);
    // A diameter of 32 gives a radius of 32 / 2 - 1 = 15, just under the half at which the
    // rounding would be dropped.
    const QString shape = round ? QStringLiteral("border-radius: %1px; padding: 0;").arg(*round / 2 - 1)
                                : QStringLiteral("border-radius: 12px; padding: 4px 10px;");
    button->setStyleSheet(on ? QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %1; %3 }")
                                   .arg(AppColors::css(roles.accent), AppColors::css(roles.onAccent), shape)
                             : QStringLiteral("QPushButton { border: 1px solid %1; %2 }")
                                   .arg(AppColors::css(roles.border), shape));
    if (round)
        button->setFixedSize(*round, *round);
    return button;
}

} // namespace

// Cuts the minutes down to a multiple of five and drops the seconds, then adds five minutes if
// that fell short of the full hour's wait. At 14:02:30 the target is 15:02:30, which is cut to
// 15:00 and raised to 15:05. At exactly 14:05:00 the cut changes nothing and 15:05 stands.
QDateTime SchedulePickerDialog::defaultDateTimeFor(const QDateTime& now)
{
    const QDateTime later = now.addSecs(3600);
    const QTime time = later.time();
    QDateTime rounded(later.date(), QTime(time.hour(), time.minute() - time.minute() % 5), later.timeSpec());
    // Adding seconds to the whole date-time carries into the next hour or day: 23:57 leads to
    // 00:57, is cut to 00:55 and ends at 01:00 on the following day.
    if (rounded < later)
        rounded = rounded.addSecs(300);
    return rounded;
}

SchedulePickerDialog::SchedulePickerDialog(std::function<QDateTime()> clock, SchedulePickers pickers, QWidget* parent)
    : QDialog(parent), m_clock(std::move(clock)), m_pickers(std::move(pickers))
{
    setObjectName(QStringLiteral("schedule-picker"));
    setWindowTitle(l10n(QStringLiteral("schedule.title")));
    setModal(true);
    // Each picker falls back on its own, so a caller may replace just one of them.
    if (!m_pickers.pickDate)
        m_pickers.pickDate = &calendarPicker;
    if (!m_pickers.pickTime)
        m_pickers.pickTime = &timePicker;
    // This has to come before rebuild(), which reads the selection for its labels and for the
    // check against the clock.
    m_selected = defaultDateTimeFor(now());
    m_column = new QVBoxLayout(this);
    // The dialog follows the size its content asks for, so it grows and shrinks as the warning and
    // the weekday row come and go, and the user cannot resize it.
    m_column->setSizeConstraint(QLayout::SetFixedSize);
    rebuild();
}

// Builds the whole content from the current state. It holds no state of its own, so it may be
// called at any time, even when nothing has changed.
void SchedulePickerDialog::rebuild()
{
    // The call usually comes from the click of a button inside the old content, so that button
    // must survive until its signal has returned; hence deleteLater(). Detaching the old content
    // at once takes it out of the layout and keeps its object names from clashing with those of
    // the new widgets.
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    const AppSemanticColors roles = AppTheme::installed().roles;
    m_content = new QWidget(this);
    m_content->setFixedWidth(340);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(l10n(QStringLiteral("schedule.title")), m_content);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    column->addWidget(title);
    auto* date = new LeadingIconButton(m_content);
    // The date text is captured by value and belongs to this build; the arrow is worked out from
    // the button's own direction whenever the callback runs.
    onReadingDirection(date, [date, shown = m_selected.date().toString(QStringLiteral("yyyy-MM-dd"))] {
        date->setText(shown + QStringLiteral("  ") + readingArrow(ReadingArrow::chevronOn, date->layoutDirection()));
    });
    date->setObjectName(QStringLiteral("schedule-date"));
    date->setIcon(AppIcon::icon(QStringLiteral("calendar_today"), palette().color(QPalette::ButtonText), 18));
    date->setFlat(true);
    date->setAutoDefault(false);
    connect(date, &QPushButton::clicked, this, &SchedulePickerDialog::pickDate);
    column->addWidget(date);
    auto* time = new LeadingIconButton(m_content);
    onReadingDirection(time, [time, shown = m_selected.time().toString(QStringLiteral("HH:mm"))] {
        time->setText(shown + QStringLiteral("  ") + readingArrow(ReadingArrow::chevronOn, time->layoutDirection()));
    });
    time->setObjectName(QStringLiteral("schedule-time"));
    time->setIcon(AppIcon::icon(QStringLiteral("schedule"), palette().color(QPalette::ButtonText), 18));
    time->setFlat(true);
    time->setAutoDefault(false);
    connect(time, &QPushButton::clicked, this, &SchedulePickerDialog::pickTime);
    column->addWidget(time);
    // One reading of the clock decides both the warning and the confirm button, so the two agree.
    // A moment equal to now counts as past. No timer refreshes this, which is why confirm() checks
    // again.
    const bool future = m_selected > now();
    if (!future) {
        auto* past = new QLabel(l10n(QStringLiteral("schedule.inPast")), m_content);
        past->setObjectName(QStringLiteral("schedule-past"));
        past->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(roles.danger)));
        column->addWidget(past);
    }
    auto* divider = new QFrame(m_content);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    auto* repeat = new QLabel(l10n(QStringLiteral("schedule.repeat")), m_content);
    repeat->setObjectName(QStringLiteral("schedule-repeat"));
    column->addWidget(repeat);
    auto* choices = new WrappingRow(6);
    // The weekly type carries the custom label, because its days are chosen in the extra row
    // below.
    const std::array<std::pair<RecurrenceType, const char*>, 5> types{{{RecurrenceType::none, "schedule.recurrenceNone"},
                                                                       {RecurrenceType::daily, "schedule.recurrenceDaily"},
                                                                       {RecurrenceType::weekdays, "schedule.recurrenceWeekdays"},
                                                                       {RecurrenceType::weekends, "schedule.recurrenceWeekends"},
                                                                       {RecurrenceType::weekly, "schedule.recurrenceCustom"}}};
    for (const auto& [type, key] : types) {
        // The lambda keeps this copy by value, since the click comes long after the local table is
        // gone.
        const RecurrenceType chosen = type;
        QPushButton* button = chip(QStringLiteral("schedule-recurrence-") + toDbString(type), l10n(QString::fromLatin1(key)),
                                   m_type == type, m_content);
        connect(button, &QPushButton::clicked, this, [this, chosen] { selectRecurrence(chosen); });
        choices->addWidget(button);
    }
    column->addLayout(choices);
    if (m_type == RecurrenceType::weekly) {
        auto* days = new QHBoxLayout;
        // The days as the application's language abbreviates them, Monday first.
        const QLocale language(currentLanguage());
        // Days are numbered as in QDate::dayOfWeek(), 1 for Monday to 7 for Sunday, and m_days
        // holds the same numbers.
        for (int day = 1; day <= 7; ++day) {
            // Narrow day names can repeat within a week, as T does in English, so the number in
            // the object name is what tells the chips apart.
            QPushButton* button = chip(QStringLiteral("schedule-day-%1").arg(day), language.dayName(day, QLocale::NarrowFormat),
                                       m_days.count(day) > 0, m_content, 32);
            connect(button, &QPushButton::clicked, this, [this, day] { toggleWeekday(day); });
            days->addWidget(button);
        }
        column->addLayout(days);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), m_content);
    cancel->setObjectName(QStringLiteral("schedule-cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* confirmButton = new QPushButton(l10n(QStringLiteral("schedule.action")), m_content);
    confirmButton->setObjectName(QStringLiteral("schedule-confirm"));
    confirmButton->setAutoDefault(false);
    confirmButton->setEnabled(future);
    connect(confirmButton, &QPushButton::clicked, this, &SchedulePickerDialog::confirm);
    buttons->addWidget(confirmButton);
    column->addLayout(buttons);
    m_column->addWidget(m_content);
    // On later rebuilds the dialog is already on screen, and a child created then starts out
    // hidden.
    m_content->show();
}


// Offers today up to 365 days ahead (31536000 seconds). Cancelling leaves the selection and the
// widgets as they are.
void SchedulePickerDialog::pickDate()
{
    const QDateTime present = now();
    const std::optional<QDate> picked =
        m_pickers.pickDate(this, m_selected.date(), present.date(), present.addSecs(31536000).date());
    if (!picked)
        return;
    // Only the day changes. Choosing today with a time that has already gone by is possible; the
    // rebuild then shows the warning and disables confirmation.
    m_selected = QDateTime(*picked, m_selected.time(), m_selected.timeSpec());
    rebuild();
}

void SchedulePickerDialog::pickTime()
{
    const std::optional<QTime> picked = m_pickers.pickTime(this, m_selected.time());
    if (!picked)
        return;
    // Seconds are dropped, so the start falls on a full minute.
    m_selected = QDateTime(m_selected.date(), QTime(picked->hour(), picked->minute()), m_selected.timeSpec());
    rebuild();
}

void SchedulePickerDialog::selectRecurrence(RecurrenceType type)
{
    m_type = type;
    // The first switch to weekly preselects the weekday of the chosen date: a Wednesday gives {3}.
    // A set that already has days is kept, so leaving weekly and coming back restores it, and a
    // later change of date does not alter it.
    if (type == RecurrenceType::weekly && m_days.empty())
        m_days.insert(m_selected.date().dayOfWeek());
    rebuild();
}

void SchedulePickerDialog::toggleWeekday(int day)
{
    if (m_days.count(day)) {
        // At least one day always stays chosen.
        if (m_days.size() > 1)
            m_days.erase(day);
    } else {
        m_days.insert(day);
    }
    // This is needed even when the last day was refused: the clicked chip has already unchecked
    // itself, and only a new build shows it as chosen again.
    rebuild();
}

void SchedulePickerDialog::confirm()
{
    // The button may have been enabled long ago. If the dialog opened with 15:00 selected and is
    // confirmed at 15:00 or later, it stays open and now shows the warning.
    if (m_selected <= now()) {
        rebuild();
        return;
    }
    RecurrenceRule rule;
    rule.type = m_type;
    // The days are passed on for weekly only; for another type m_days may still hold an earlier
    // choice.
    if (m_type == RecurrenceType::weekly)
        rule.daysOfWeek = m_days;
    // The result is stored before accept(), because accept() emits finished and whoever waits for
    // that may read it straight away.
    m_result = ScheduleChoice{m_selected, rule};
    accept();
}

QCoro::Task<std::optional<ScheduleChoice>> SchedulePickerDialog::show(QWidget* context, std::function<QDateTime()> clock,
                                                                      SchedulePickers pickers)
{
    // The context is used only here, before the first suspension, to find the parent window;
    // without one the dialog has no parent.
    auto* dialog = new SchedulePickerDialog(std::move(clock), std::move(pickers), context ? context->window() : nullptr);
    QCoro::Task<std::optional<ScheduleChoice>> chosen = openAndAwaitResult(dialog);
    co_return co_await chosen;
}

} // namespace tarvo

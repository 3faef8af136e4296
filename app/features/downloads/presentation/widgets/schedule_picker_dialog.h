#pragma once

#include "features/downloads/domain/entities/recurrence_rule.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDialog>

#include <functional>
#include <optional>
#include <set>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tarvo {

struct ScheduleChoice {
    QDateTime dateTime;
    RecurrenceRule recurrence;
    bool operator==(const ScheduleChoice&) const = default;
};

// The pickers the dialog opens; by default a calendar and a time field in small dialogs.
struct SchedulePickers {
    std::function<std::optional<QDate>(QWidget* parent, QDate initial, QDate first, QDate last)> pickDate;
    std::function<std::optional<QTime>(QWidget* parent, QTime initial)> pickTime;
};

// Picks when a waiting download starts and whether it repeats. A time that is not in the future
// is never returned.
class SchedulePickerDialog : public QDialog {
    Q_OBJECT
public:
    explicit SchedulePickerDialog(std::function<QDateTime()> clock = {}, SchedulePickers pickers = {},
                                  QWidget* parent = nullptr);

    static QCoro::Task<std::optional<ScheduleChoice>> show(QWidget* context, std::function<QDateTime()> clock = {},
                                                           SchedulePickers pickers = {});
    // One hour from now, rounded up to the next five-minute mark.
    static QDateTime defaultDateTimeFor(const QDateTime& now);

    const QDateTime& selected() const { return m_selected; }
    RecurrenceType recurrenceType() const { return m_type; }
    const std::set<int>& weekdays() const { return m_days; }
    const std::optional<ScheduleChoice>& result() const { return m_result; }

    void pickDate();
    void pickTime();
    void selectRecurrence(RecurrenceType type);
    void toggleWeekday(int day);
    void confirm();

private:
    void rebuild();
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

    std::function<QDateTime()> m_clock;
    SchedulePickers m_pickers;
    QDateTime m_selected;
    RecurrenceType m_type = RecurrenceType::none;
    std::set<int> m_days;
    std::optional<ScheduleChoice> m_result;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
};

} // namespace tarvo

#pragma once

#include "core/widgets/modal_dialog_shell.h"

#include <QAbstractButton>
#include <QTime>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QLocale;
class QPushButton;
class QVariantAnimation;

namespace tarvo {

// How the picker asks for the time: on the clock face, or as typed hour and minute.
enum class TimePickerEntryMode { dial, input };

// The clock face: twelve hours around it (twenty-four on two rings when times are written in 24
// hours) or the minutes in steps of five, a hand from the middle to the chosen number and a disc
// under it. A press or a drag picks what lies in its direction; a click on the minutes takes the
// nearest five. The arrow keys step the value. It is a clock in either reading direction.
class TimeDial : public QWidget {
    Q_OBJECT
public:
    enum class Picking { hours, minutes };
    static constexpr int kDiameter = 256;

    explicit TimeDial(QWidget* parent = nullptr);

    void setUse24Hour(bool use24Hour);
    bool use24Hour() const { return m_use24Hour; }
    void setPicking(Picking picking);
    Picking picking() const { return m_picking; }
    void setTime(QTime time);
    QTime time() const { return m_time; }

    // Where the number of an hour (0 to 23) or a minute stands on the face, in the dial's own
    // coordinates: where a click picks it.
    QPointF placeOfHour(int hour) const;
    QPointF placeOfMinute(int minute) const;

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void timeChanged(QTime time);
    // An hour was chosen by pointer: the picker goes on to the minutes.
    void hourPicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPointF centre() const;
    double ringRadius(bool inner) const;
    // The angle (radians, clockwise from twelve) and ring of the chosen value.
    double targetAngle() const;
    bool targetInner() const;
    void pickAt(const QPointF& point, bool roundMinutes);
    void applyTime(QTime time, bool animate);
    void moveHand(bool animate);

    bool m_use24Hour = false;
    Picking m_picking = Picking::hours;
    QTime m_time{0, 0};
    bool m_dragging = false;
    bool m_dragged = false;
    bool m_keyboardFocus = false;
    // The hand as drawn, which eases to the chosen value.
    double m_shownAngle = 0, m_shownRadius = 0;
    double m_fromAngle = 0, m_fromRadius = 0;
    QVariantAnimation* m_handMove = nullptr;
};

// The standard time picker: a card with the hour and minute, an AM/PM control where times are
// written in 12 hours, the clock face or the typed fields, the switch between the two, Cancel and
// OK. OK answers the time shown; a typed time that is no time keeps the picker open with an error.
// Cancel, Escape or a click beside the card answers nothing.
class TimePickerDialog : public DismissibleDialog {
    Q_OBJECT
public:
    struct Options {
        TimePickerEntryMode entryMode = TimePickerEntryMode::dial;
        // none: as the current language writes times.
        std::optional<bool> use24Hour;
        // The window's title; none gives the picker's own heading.
        QString title;
    };

    TimePickerDialog(QTime initial, const Options& options, QWidget* parent = nullptr);

    // Opens the picker over the parent and waits: the picked time, or none when it was dismissed.
    static std::optional<QTime> pick(QWidget* parent, QTime initial, const Options& options);
    static std::optional<QTime> pick(QWidget* parent, QTime initial) { return pick(parent, initial, Options{}); }

    // Whether a locale writes its times in 24 hours, and whether it writes the AM/PM mark before them.
    static bool localeUses24Hour(const QLocale& locale);
    static bool localePutsPeriodFirst(const QLocale& locale);

    QTime time() const { return m_time; }
    bool use24Hour() const { return m_use24Hour; }
    TimePickerEntryMode entryMode() const { return m_mode; }
    void setEntryMode(TimePickerEntryMode mode);
    bool showsError() const { return m_showsError; }

    TimeDial* dial() const { return m_dial; }
    QAbstractButton* hourSelector() const { return m_hourSelector; }
    QAbstractButton* minuteSelector() const { return m_minuteSelector; }
    QLineEdit* hourField() const { return m_hourField; }
    QLineEdit* minuteField() const { return m_minuteField; }
    // Null where times are written in 24 hours.
    QAbstractButton* amButton() const { return m_am; }
    QAbstractButton* pmButton() const { return m_pm; }
    QAbstractButton* entryModeButton() const { return m_entryMode; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* errorLabel() const { return m_error; }

    void accept() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void setTime(QTime time);
    void showTime();
    void setPicking(TimeDial::Picking picking);
    void setPeriod(bool pm);
    // The typed time, or none when the fields do not hold one.
    std::optional<QTime> typedTime() const;
    void showError(bool error);
    void restyle();
    QString hourText() const;

    QTime m_time;
    bool m_use24Hour = false;
    TimePickerEntryMode m_mode = TimePickerEntryMode::dial;
    bool m_showsError = false;

    QLabel* m_help = nullptr;
    QWidget* m_selectors = nullptr;
    QWidget* m_fields = nullptr;
    QWidget* m_period = nullptr;
    QAbstractButton* m_hourSelector = nullptr;
    QAbstractButton* m_minuteSelector = nullptr;
    QLineEdit* m_hourField = nullptr;
    QLineEdit* m_minuteField = nullptr;
    QList<QLabel*> m_separators;
    QList<QLabel*> m_fieldLabels;
    QAbstractButton* m_am = nullptr;
    QAbstractButton* m_pm = nullptr;
    QLabel* m_error = nullptr;
    TimeDial* m_dial = nullptr;
    QAbstractButton* m_entryMode = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace tarvo

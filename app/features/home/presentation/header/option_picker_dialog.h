#pragma once

#include "core/widgets/modal_dialog_shell.h"

#include <QCoroTask>
#include <QList>
#include <QSize>
#include <QString>
#include <QVariant>

#include <optional>

namespace tarvo {

enum class OptionTone { neutral, warning };
// The compact list (formats) or the large quality dialog (video resolutions, audio bitrates).
enum class OptionPickerStyle { compact, qualityTheater };

// One choice of a picker: what it returns, how it reads.
struct PickerOption {
    QVariant value;
    QString label;
    std::optional<QString> description;
    // An icon name (the compact list only); empty for none.
    QString icon;
    std::optional<QString> badge;
    OptionTone tone = OptionTone::neutral;
};

// Where the quality dialog's card may go in a window of the given size.
struct QualityCardFrame {
    int horizontalInset = 16;
    int verticalInset = 24;
    int maxWidth = 480;
    int maxHeight = 620;

    bool operator==(const QualityCardFrame&) const = default;
    static QualityCardFrame forWindow(QSize window);
};

// A modal list of options; the tap on a row is the choice, dismissing (Escape, the close button,
// a click beside it) returns nothing.
class OptionPickerDialog : public DismissibleDialog {
    Q_OBJECT
public:
    OptionPickerDialog(const QString& title, QList<PickerOption> options, const QVariant& current,
                       OptionPickerStyle style, QWidget* parent = nullptr);

    const std::optional<QVariant>& chosen() const { return m_chosen; }
    // The row of each option, in order, for tests and assistive technology.
    QList<QWidget*> rows() const { return m_rows; }
    // Which trailing mark a quality row shows: "help" (manual mode), "recommended" (best), "tag" or "".
    static QString qualityTrailingMark(const PickerOption& option);

private:
    void choose(const QVariant& value);

    std::optional<QVariant> m_chosen;
    QList<QWidget*> m_rows;
};

// Opens the picker; the chosen value, or none when it was dismissed.
QCoro::Task<std::optional<QVariant>> showOptionPicker(QWidget* parent, QString title, QList<PickerOption> options,
                                                      QVariant current, OptionPickerStyle style);

} // namespace tarvo

#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

#include <initializer_list>

class QBoxLayout;

namespace tarvo {

// The yes-or-no confirmation of destructive or final actions: Cancel (focused when it opens) and a
// confirm button in the error colour. Anything but the confirm button answers false.
class AppConfirmDialog : public QDialog {
    Q_OBJECT
public:
    AppConfirmDialog(const QString& title, const QString& message, const QString& confirmLabel, QWidget* parent);

    // Opens the dialog modally over the context's window (or over the context itself when
    // useRootNavigator is false) and answers whether the user confirmed.
    static QCoro::Task<bool> show(QWidget* context, const QString& title, const QString& message,
                                  const QString& confirmLabel, bool useRootNavigator = true);
    // The same, as a blocking modal loop.
    static bool exec(QWidget* context, const QString& title, const QString& message, const QString& confirmLabel);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

private:
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

// Lays a dialog's answers into `row`, each at least as wide as its label: the theme's smallest
// button width would let a long label (German, Arabic) be cut when the dialog opens narrower than
// its row.
void addAnswersWithWholeLabels(QBoxLayout* row, std::initializer_list<QPushButton*> answers);

} // namespace tarvo

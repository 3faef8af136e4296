#pragma once

#include "core/widgets/modal_dialog_shell.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <initializer_list>


namespace tarvo {

// The yes-or-no confirmation of destructive or final actions: Cancel (focused when it opens) and a
// confirm button in the error colour. Anything but the confirm button answers false, a click
// outside the dialog too.
class AppConfirmDialog : public DismissibleDialog {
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

// A question of more than two answers, in the look of the confirm dialog: its heading and message,
// laid out on a new dialog that `context` owns. Its answers follow through addQuestionAnswers.
QDialog* questionDialog(QWidget* context, const QString& objectName, const QString& title, const QString& message);
// Lays the answers at the end of the question in the order given, each at least as wide as its
// label (the theme's smallest button width would let a long German or Arabic label be cut when the
// dialog opens narrower than its row), and keeps the dialog at least as wide as they are.
void addQuestionAnswers(QDialog* question, std::initializer_list<QPushButton*> answers);
// An answer that cannot be undone (files leave the disk), filled in the error colours.
void drawAsDestructive(QPushButton* answer);

} // namespace tarvo

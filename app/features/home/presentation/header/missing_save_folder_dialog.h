#pragma once

#include "features/home/data/history/save_folder_picker.h"

#include "core/widgets/modal_dialog_shell.h"

#include <QCoroTask>

#include <optional>

class QLabel;

namespace tarvo {

// Asks what to do about a save folder that is gone: give up, recreate it, or pick another starting
// from the default folder. A click beside it gives up, as Escape does.
class MissingSaveFolderDialog : public DismissibleDialog {
    Q_OBJECT
public:
    MissingSaveFolderDialog(const QString& path, QWidget* parent = nullptr);

    // The answer of the button pressed; none while no button was pressed (Escape, a click outside, closing).
    std::optional<MissingSaveFolderChoice> choice() const { return m_choice; }
    QLabel* pathLabel() const { return m_path; }

private:
    void answer(MissingSaveFolderChoice choice);

    QLabel* m_path = nullptr;
    std::optional<MissingSaveFolderChoice> m_choice;
};

// Shows the question over the context; none when it was dismissed without a button.
QCoro::Task<std::optional<MissingSaveFolderChoice>> showMissingSaveFolderDialog(QWidget* context, QString path);

} // namespace tarvo

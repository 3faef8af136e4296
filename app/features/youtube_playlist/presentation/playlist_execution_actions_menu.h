#pragma once

#include "core/widgets/modal_dialog_shell.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"

#include <QCoroTask>
#include <QDialog>
#include <QToolButton>

#include <functional>
#include <optional>

class QMenu;

namespace tarvo {

// The "more" button of an execution: its menu is built each time it opens, from the session it
// holds then, and reports the chosen action; it carries out nothing itself.
class PlaylistExecutionActionsMenu : public QToolButton {
    Q_OBJECT
public:
    struct Inputs {
        PlaylistExecutionSession session;
        bool canRetry = false;
        bool canPlay = false;
        bool canOpenFolder = false;
        int buttonSize = 48;
        int iconSize = 20;
    };
    PlaylistExecutionActionsMenu(Inputs inputs, std::function<void(PlaylistExecutionAction)> onSelected,
                                 QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    // The menu as it would open now; the caller owns it.
    QMenu* buildMenu(QWidget* parent) const;

private:
    void openMenu();

    Inputs m_inputs;
    std::function<void(PlaylistExecutionAction)> m_onSelected;
};

// Asks before the remaining downloads of an execution shown as a group are cancelled.
class PlaylistExecutionCancelDialog : public DismissibleDialog {
    Q_OBJECT
public:
    PlaylistExecutionCancelDialog(int completedCount, std::optional<int> totalCount, std::optional<int> remainingCount,
                                  bool usePostWording, QWidget* parent = nullptr);
    bool result() const { return m_confirmed; }
    void confirm();

private:
    bool m_confirmed = false;
};

// True only when the user pressed the confirm button.
QCoro::Task<bool> showPlaylistExecutionCancelConfirmation(QWidget* context, std::optional<int> remainingCount,
                                                          int completedCount, std::optional<int> totalCount,
                                                          bool usePostWording);

} // namespace tarvo

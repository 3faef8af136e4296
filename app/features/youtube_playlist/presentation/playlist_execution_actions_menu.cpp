/*
 * Builds the "more" menu of an execution and the question asked before its remaining downloads are
 * cancelled. The button holds a session with its permissions, turns them into a fresh menu when
 * clicked and passes the chosen action to a callback. It does not open the dialog itself: whoever
 * wants the question asked calls the confirmation function, which opens the dialog and hands its
 * answer back through a coroutine. Button and dialog share no state. Both take their texts from
 * localization keys and give their widgets object names, which in the menu also carry the session
 * id.
 */
#include "features/youtube_playlist/presentation/playlist_execution_actions_menu.h"

#include "core/l10n/localization.h"
#include "core/widgets/app_icon.h"
#include "core/theme/app_theme.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/tinted_menu.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_submission.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

// The tooltip is set before the accessible name because the name is read back from it. Object
// name, size and icon are left to setInputs, so the first inputs and later ones take the same
// path.
PlaylistExecutionActionsMenu::PlaylistExecutionActionsMenu(Inputs inputs,
                                                           std::function<void(PlaylistExecutionAction)> onSelected,
                                                           QWidget* parent)
    : QToolButton(parent), m_onSelected(std::move(onSelected))
{
    setToolTip(l10n(QStringLiteral("common.more")));
    setAccessibleName(toolTip());
    setAutoRaise(true);
    setInputs(std::move(inputs));
    connect(this, &QToolButton::clicked, this, &PlaylistExecutionActionsMenu::openMenu);
}

// Replaces the whole set of inputs and derives name, size and icon from it again. A menu that is
// already open keeps the entries it was built with; the new inputs count from the next buildMenu
// call.
void PlaylistExecutionActionsMenu::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    setObjectName(QStringLiteral("playlist-execution-actions-button-") + m_inputs.session.id);
    setFixedSize(m_inputs.buttonSize, m_inputs.buttonSize);
    setIconSize(QSize(m_inputs.iconSize, m_inputs.iconSize));
    // The icon is made with the palette's text colour of this moment, so a palette change shows
    // after the next setInputs call.
    setIcon(AppIcon::icon(QStringLiteral("more_vert"), palette().color(QPalette::WindowText), m_inputs.iconSize));
}

// Turns the held session and permissions into menu entries without changing the button, so it can
// be called just to inspect the menu. Colours are read at build time from the palette and the
// installed theme.
QMenu* PlaylistExecutionActionsMenu::buildMenu(QWidget* parent) const
{
    auto* menu = new TintedMenu(parent);
    menu->setObjectName(QStringLiteral("playlist-execution-actions-") + m_inputs.session.id);
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor error = QColor::fromRgb(AppTheme::installed().scheme.error);
    const QList<std::optional<PlaylistExecutionAction>> entries = playlistExecutionActionEntries(
        m_inputs.session, m_inputs.canRetry, m_inputs.canPlay, m_inputs.canOpenFolder);
    for (const std::optional<PlaylistExecutionAction>& entry : entries) {
        // An empty optional stands for a divider: a list of action, empty, action gives two menu
        // items with a separator between them.
        if (!entry) {
            menu->addSeparator();
            continue;
        }
        const PlaylistExecutionAction action = *entry;
        const bool danger = playlistExecutionActionIsDestructive(action);
        QAction* item = menu->addAction(AppIcon::icon(playlistExecutionActionIconName(action), danger ? error : ink, 20),
                                        l10n(playlistExecutionActionLabelKey(action, m_inputs.session)));
        item->setObjectName(QStringLiteral("playlist-execution-action-") + m_inputs.session.id + QLatin1Char('-') +
                            playlistExecutionActionName(action));
        if (danger)
            TintedMenu::tint(item, error);
        // The callback is copied into the lambda, so a triggered entry does not reach back into
        // the button. The menu is the connection's context, which ends the connection together
        // with the menu.
        const auto onSelected = m_onSelected;
        QObject::connect(item, &QAction::triggered, menu, [onSelected, action] {
            if (onSelected)
                onSelected(action);
        });
    }
    // Divider height and label fitting come after the loop, when the entries they concern are in
    // the menu.
    menu->setDividerHeight(16);
    menu->fitLabels();
    return menu;
}

void PlaylistExecutionActionsMenu::openMenu()
{
    QMenu* menu = buildMenu(this);
    // The menu is a child of the button, so without this flag each click would leave one more
    // closed menu alive until the button itself is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's top left corner goes to the button's lower left corner: with a 48 pixel button
    // that is the local point (0, 48). popup() returns at once, and the choice arrives later
    // through the callback.
    menu->popup(mapToGlobal(QPoint(0, height())));
}

// The two optional counts choose the wording independently. With 3 completed, a total of 10 and 7
// remaining, the copy names 3 and 10 and the confirm button names 7. Without a total the copy just
// says that files are kept; without a remaining count the line and the button use texts without a
// number.
PlaylistExecutionCancelDialog::PlaylistExecutionCancelDialog(int completedCount, std::optional<int> totalCount,
                                                             std::optional<int> remainingCount, bool usePostWording,
                                                             QWidget* parent)
    : DismissibleDialog(parent)
{
    setObjectName(QStringLiteral("playlist-execution-cancel-dialog"));
    setMaximumWidth(520);
    setWindowTitle(l10n(QStringLiteral("playlistExecution.cancelQuestion")));
    const QColor ink = palette().color(QPalette::WindowText);
    auto* layout = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    QLabel* title = wrappedBodyLabel(l10n(QStringLiteral("playlistExecution.cancelQuestion")), this);
    title->setObjectName(QStringLiteral("playlist-execution-cancel-title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titleRow->addWidget(title, 1);
    auto* close = new QPushButton(AppIcon::icon(QStringLiteral("close_rounded"), ink, 20), QString(), this);
    close->setObjectName(QStringLiteral("playlist-execution-cancel-close"));
    close->setToolTip(l10n(QStringLiteral("common.close")));
    close->setAccessibleName(close->toolTip());
    close->setFlat(true);
    // Closing and keeping both go through reject(), which leaves m_confirmed false, so neither can
    // be taken for a confirmation.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close);
    layout->addLayout(titleRow);

    auto number = [](int n) { return QString::number(n); };
    QLabel* completed = wrappedBodyLabel(QString(), this);
    completed->setObjectName(QStringLiteral("playlist-execution-cancel-completed-copy"));
    completed->setMaximumWidth(472);
    if (!totalCount)
        completed->setText(l10n(QStringLiteral("playlistExecution.cancelFilesKept")));
    else
        completed->setText(l10n(usePostWording ? QStringLiteral("playlistExecution.cancelCompletedPosts")
                                               : QStringLiteral("playlistExecution.cancelCompletedItems"),
                                {{QStringLiteral("completed"), number(completedCount)},
                                 {QStringLiteral("total"), number(*totalCount)}}));
    layout->addWidget(completed);

    auto* summary = new QFrame(this);
    summary->setObjectName(QStringLiteral("playlist-execution-cancel-summary"));
    summary->setFrameShape(QFrame::StyledPanel);
    auto* summaryRow = new QHBoxLayout(summary);
    auto* icon = new QLabel(summary);
    icon->setPixmap(AppIcon::icon(QStringLiteral("cancel_outlined"), palette().color(QPalette::PlaceholderText), 20)
                        .pixmap(20, 20));
    summaryRow->addWidget(icon, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    QLabel* remaining = wrappedBodyLabel(QString(), summary);
    remaining->setObjectName(QStringLiteral("playlist-execution-cancel-remaining-copy"));
    remaining->setFont(bold);
    remaining->setText(!remainingCount ? l10n(QStringLiteral("playlistExecution.cancelRemainingUnknown"))
                                       : l10n(usePostWording ? QStringLiteral("playlistExecution.cancelRemainingPosts")
                                                             : QStringLiteral("playlistExecution.cancelRemainingItems"),
                                              {{QStringLiteral("count"), number(*remainingCount)}}));
    lines->addWidget(remaining);
    QLabel* effect = wrappedBodyLabel(l10n(usePostWording ? QStringLiteral("playlistExecution.cancelEffectPosts")
                                                          : QStringLiteral("playlistExecution.cancelEffectItems")),
                                      summary);
    effect->setObjectName(QStringLiteral("playlist-execution-cancel-effect-copy"));
    QPalette muted = effect->palette();
    muted.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    effect->setPalette(muted);
    lines->addWidget(effect);
    summaryRow->addLayout(lines, 1);
    layout->addWidget(summary);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* keep = new QPushButton(l10n(QStringLiteral("playlistExecution.keepDownloading")), this);
    keep->setObjectName(QStringLiteral("playlist-execution-keep-downloading"));
    keep->setProperty("variant", QStringLiteral("outlined"));
    connect(keep, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(keep);
    auto* confirmButton = new QPushButton(this);
    confirmButton->setObjectName(QStringLiteral("playlist-execution-confirm-cancel"));
    confirmButton->setProperty("variant", QStringLiteral("filled"));
    confirmButton->setText(!remainingCount ? l10n(QStringLiteral("playlistExecution.cancelDownloads"))
                                           : l10n(usePostWording ? QStringLiteral("playlistExecution.cancelCountPosts")
                                                                 : QStringLiteral("playlistExecution.cancelCountItems"),
                                                  {{QStringLiteral("count"), number(*remainingCount)}}));
    confirmButton->setDefault(true);
    connect(confirmButton, &QPushButton::clicked, this, &PlaylistExecutionCancelDialog::confirm);
    buttons->addWidget(confirmButton);
    layout->addLayout(buttons);
    // Focus starts on the keep button although the confirm button is the default. In a QDialog a
    // focused auto-default button answers Enter ahead of the default one, so an early Enter keeps
    // the downloads.
    keep->setFocus();
}

// The flag is set before accept(), because accept() emits the finished signals and a listener may
// read result() right there.
void PlaylistExecutionCancelDialog::confirm()
{
    m_confirmed = true;
    accept();
}

// The counts come in another order than in the dialog's constructor: remaining, completed, total
// here, against completed, total, remaining there. Total and remaining have the same type, so
// swapping them would still compile. A null context gives a dialog without a parent.
QCoro::Task<bool> showPlaylistExecutionCancelConfirmation(QWidget* context, std::optional<int> remainingCount,
                                                          int completedCount, std::optional<int> totalCount,
                                                          bool usePostWording)
{
    auto* dialog = new PlaylistExecutionCancelDialog(completedCount, totalCount, remainingCount, usePostWording,
                                                     context ? context->window() : nullptr);
    QCoro::Task<bool> waiting = openAndAwaitResult(dialog);
    co_return co_await std::move(waiting);
}

} // namespace tarvo

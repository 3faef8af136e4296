#pragma once

#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"
#include "features/youtube_playlist/presentation/playlist_execution_actions_menu.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace tarvo {

class PlatformIcon;

// The execution detail dialog's header (the source's mark, title and subtitle, the retry, the
// actions menu and the close button) and the organisation banner under it while the execution's
// folder cannot be made.
class ExecutionDetailHeader {
public:
    // What the header's and the banner's controls ask for.
    struct Acts {
        std::function<void()> retry;
        std::function<void(PlaylistExecutionAction)> action;
        std::function<void()> changeDestination;
        std::function<void()> close;
    };

    ExecutionDetailHeader(QString executionId, Acts acts);

    // `parent` is the dialog: the marks take its ink.
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildBanner(QWidget* parent);
    // The header's mark: the playlist mark, or the platform's for any other source.
    void showSourceIcon(const std::optional<PlaylistExecutionSession>& session);
    // `organisation`: the execution waits for its folder; the menu's and the retries' offers.
    void refresh(const std::optional<PlaylistExecutionSession>& session, bool organisation, bool retryOffered,
                 bool canPlay, bool anyGroup);

private:
    QString m_executionId;
    Acts m_acts;
    // The dialog, whose ink the platform mark takes.
    QWidget* m_inks = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_collectionIcon = nullptr;
    QPointer<PlatformIcon> m_platformIcon;
    QHBoxLayout* m_headerRow = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_retry = nullptr;
    PlaylistExecutionActionsMenu* m_menu = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerPath = nullptr;
};

} // namespace tarvo

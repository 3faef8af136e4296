/*
 * Lays out the band above the picture as one horizontal row: a close button, a block with the
 * title and size, and a scrolling row of actions. The constructor builds it all once, and clicks
 * run through lambdas that call the stored m_actions. Two entries of that struct also decide
 * whether their button exists, so it must be filled before the bar is built. The chapters button
 * is kept as a member because its look changes later, through showChaptersOpen.
 */
#include "features/player/presentation/widgets/video_controls/top_bar.h"

#include "core/utils/file_utils.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/label_direction.h"
#include "features/player/presentation/widgets/player_tool_button.h"
#include "features/player/presentation/widgets/video_controls/control_buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

VideoTopBar::VideoTopBar(const QString& filename, qint64 totalBytes, bool chaptered, VideoTopBarActions actions, const QString& bandStyle,
                         QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("video_player_top_bar"));
    // Asks Qt to paint the style sheet's background on this widget, which it does not promise for
    // a QWidget subclass otherwise.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(bandStyle);
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(8, 6, 8, 6);
    QToolButton* close = videoControlButton(this, QStringLiteral("close"), QStringLiteral("player.close"), QStringLiteral("video_player_close_button"));
    connect(close, &QToolButton::clicked, this, [this] { m_actions.close(); });
    top->addWidget(close);
    auto* titleBlock = new QVBoxLayout;
    auto* title = new ElidedLabel(filename, 1, this);
    title->setObjectName(QStringLiteral("video_player_media_title"));
    title->setStyleSheet(QStringLiteral("color:white;font-weight:600;background:transparent;"));
    title->setMinimumWidth(40);
    // Ignored takes the name's natural width out of the layout's sums, so a long file name is cut
    // instead of widening the bar. The minimum of 40 still keeps a piece of it in view.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* size = new QLabel(FileUtils::formatBytes(totalBytes), this);
    size->setObjectName(QStringLiteral("video_player_media_size"));
    size->setStyleSheet(QStringLiteral("color:#BBBBBB;font-size:11px;background:transparent;"));
    // Under the name's start, where the screen reads from: a size reads left to right by its
    // letters and would otherwise stand at the far side of the block in Arabic.
    followLayoutDirection(size);
    titleBlock->addWidget(title);
    titleBlock->addWidget(size);
    // The title takes half of the free width; the actions at most the other half, right-aligned.
    top->addLayout(titleBlock, 1);
    top->addWidget(buildActions(chaptered), 1);
}

// The buttons after the title, in a row that scrolls sideways when the bar is too narrow for it.
QWidget* VideoTopBar::buildActions(bool chaptered)
{
    auto* actionsRow = new QWidget;
    auto* actions = new QHBoxLayout(actionsRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    // The stretch before the buttons takes the spare width, which pushes them to the end of the
    // row while they all fit.
    actions->addStretch(1);
    if (chaptered) {
        // Without chapters the member stays null, and showChaptersOpen relies on that.
        m_chaptersButton = videoControlButton(this, QStringLiteral("bookmark_border"), QStringLiteral("player.chapters"), QStringLiteral("video_player_chapters_button"));
        connect(m_chaptersButton, &QToolButton::clicked, this, [this] { m_actions.toggleChapters(); });
        actions->addWidget(m_chaptersButton);
    }
    QToolButton* shot = videoControlButton(this, QStringLiteral("photo_camera"), QStringLiteral("player.controls.screenshotTooltip"), QStringLiteral("video_player_screenshot_button"));
    connect(shot, &QToolButton::clicked, this, [this] { m_actions.screenshot(); });
    actions->addWidget(shot);
    // Whether the button exists is settled here, once: an entry set after construction would not
    // add one.
    if (m_actions.openMiniPlayer) {
        QToolButton* mini = videoControlButton(this, QStringLiteral("picture_in_picture_alt"), QStringLiteral("player.openMiniPlayer"), QStringLiteral("video_open_mini_player"));
        connect(mini, &QToolButton::clicked, this, [this] { m_actions.openMiniPlayer(); });
        actions->addWidget(mini);
    }
    if (m_actions.openPiP) {
        QToolButton* pip = videoControlButton(this, QStringLiteral("picture_in_picture"), QStringLiteral("player.pictureInPicture"), QStringLiteral("video_open_picture_in_picture"));
        connect(pip, &QToolButton::clicked, this, [this] { m_actions.openPiP(); });
        actions->addWidget(pip);
    }
    QToolButton* settings = videoControlButton(this, QStringLiteral("settings"), QStringLiteral("player.settings"), QStringLiteral("video_player_settings_button"));
    connect(settings, &QToolButton::clicked, this, [this] { m_actions.showSettings(); });
    actions->addWidget(settings);
    QToolButton* more = videoControlButton(this, QStringLiteral("more_vert"), QStringLiteral("common.more"), QStringLiteral("video_player_more_button"));
    connect(more, &QToolButton::clicked, this, [this] { m_actions.showMore(); });
    actions->addWidget(more);
    QScrollArea* actionScroll = sidewaysScroller(actionsRow, this);
    actionScroll->setObjectName(QStringLiteral("video_player_top_actions"));
    // The settings and overflow menus end the action row: they stay in view when it scrolls. Both
    // reading directions keep that end at the bar's largest value.
    QScrollBar* actionsBar = actionScroll->horizontalScrollBar();
    // The range changes when the row or the space for it changes width, and the bar then jumps to
    // the new end. A row 300 wide in a view of 200 has a maximum of 100, so the value goes to 100;
    // when the row fits, the maximum is 0 and nothing moves.
    connect(actionsBar, &QScrollBar::rangeChanged, this, [actionsBar](int, int maximum) { actionsBar->setValue(maximum); });
    return actionScroll;
}

// Callers need not know whether the file has chapters: without the button this returns at once.
// The icon and the style sheet change together, so the button never shows the open icon in the
// closed style.
void VideoTopBar::showChaptersOpen(bool open)
{
    if (!m_chaptersButton)
        return;
    showVideoControlIcon(m_chaptersButton, open ? QStringLiteral("bookmark") : QStringLiteral("bookmark_border"),
                         open ? videoActiveIconColour() : videoControlIconColour());
    m_chaptersButton->setStyleSheet(open ? activeVideoButtonStyle() : inactiveVideoButtonStyle());
}

} // namespace tarvo

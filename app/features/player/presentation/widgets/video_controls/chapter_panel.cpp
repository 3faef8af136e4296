/*
 * Shows a video's chapters as a scrolling side panel and reports clicks through two callbacks, one
 * for seeking and one for closing. The constructor stores the chapters first, because buildList
 * reads them to make one ChapterRow each, and the panel starts hidden. buildList sets up the parts
 * that don't change; showCurrent adds the look that depends on which chapter is playing, finding
 * each part by its object name. Neither a seek nor a close changes the panel directly: the owner
 * reacts to the callback, then calls showCurrent or changes the visibility.
 */
#include "features/player/presentation/widgets/video_controls/chapter_panel.h"

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/widgets/elided_label.h"
#include "features/player/presentation/widgets/video_controls/control_buttons.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// One chapter of the panel: a click on it seeks to the chapter's start.
class ChapterRow : public QWidget {
public:
    ChapterRow(std::function<void()> onClick, QWidget* parent) : QWidget(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        // A plain QWidget subclass doesn't paint a style sheet background without this, and the
        // current row's highlight is one.
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    // Accepting the press makes this row the receiver of the matching release, where the click is
    // decided. An ignored press would go on to the parent widget instead.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        // Only a left button released inside the row counts, so a press can be cancelled by
        // dragging off before letting go. A double click has two releases and therefore runs the
        // callback twice.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

VideoChapterPanel::VideoChapterPanel(QList<VideoChapterRow> chapters, std::function<void(qint64)> onSeek,
                                     std::function<void()> onClose, QWidget* parent)
    : QFrame(parent), m_chapters(std::move(chapters)), m_onSeek(std::move(onSeek)), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("video_player_chapter_panel"));
    setAttribute(Qt::WA_StyledBackground);
    // The selector limits the background and border to the panel itself; a bare rule would also
    // reach its child widgets. It has to match the object name set above.
    setStyleSheet(QStringLiteral("#video_player_chapter_panel{background:rgb(20,20,20);border-left:1px solid rgba(255,255,255,25);}"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(4);
    column->addLayout(buildHeading());
    column->addWidget(buildList(), 1);
    // An explicit hide also keeps the panel out of sight when its parent is shown, so the owner
    // has to show it.
    hide();
}

// "Chapters" and the panel's close button.
QHBoxLayout* VideoChapterPanel::buildHeading()
{
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(16, 0, 8, 0);
    auto* title = new QLabel(l10n(QStringLiteral("player.chapters")), this);
    title->setStyleSheet(QStringLiteral("color:white;font-size:16px;font-weight:700;background:transparent;"));
    heading->addWidget(title, 1);
    QToolButton* close = videoControlButton(this, QStringLiteral("close"), QStringLiteral("common.close"), QStringLiteral("video_player_chapter_panel_close"));
    // The button only reports the click; the panel stays visible until the owner hides it.
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    heading->addWidget(close);
    return heading;
}

// One row per chapter in a scrolling list.
QScrollArea* VideoChapterPanel::buildList()
{
    const QString accent = QColor::fromRgba(AppTheme::installed().scheme.primary).name();
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto* list = new QWidget(scroll);
    list->setStyleSheet(QStringLiteral("background:transparent;"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < m_chapters.size(); ++i) {
        const VideoChapterRow& chapter = m_chapters.at(i);
        // Copied so that the row's callback carries its own start time and doesn't depend on a
        // reference into the list.
        const qint64 startMs = chapter.startMs;
        auto* row = new ChapterRow(
            [this, startMs] {
                if (m_onSeek)
                    m_onSeek(startMs);
            },
            list);
        // The index makes the name unique, for example video_player_chapter_2, and showCurrent
        // uses it as a style selector for that row alone.
        row->setObjectName(QStringLiteral("video_player_chapter_%1").arg(i));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 12, 0);
        line->setSpacing(10);
        auto* bar = new QWidget(row);
        // This name and those of the time, title and playing mark are lookup keys in showCurrent,
        // which uses the results without a null check. Rename them in both places.
        bar->setObjectName(QStringLiteral("chapter_current_bar"));
        bar->setFixedWidth(3);
        bar->setAttribute(Qt::WA_StyledBackground);
        line->addWidget(bar);
        auto* time = new QLabel(chapter.startText, row);
        time->setObjectName(QStringLiteral("chapter_time"));
        // Fixed so that a right-to-left interface doesn't mirror the time.
        time->setLayoutDirection(Qt::LeftToRight);
        line->addWidget(time);
        auto* name = new ElidedLabel(chapter.title, 2, row);
        name->setObjectName(QStringLiteral("chapter_title"));
        line->addWidget(name, 1);
        auto* playing = new QLabel(QStringLiteral("▶"), row);
        playing->setObjectName(QStringLiteral("chapter_playing"));
        playing->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(accent));
        line->addWidget(playing);
        row->setMinimumHeight(48);
        rows->addWidget(row);
        // Appended in chapter order, so position i here is chapter i, which showCurrent relies on.
        m_rowWidgets << row;
    }
    // Takes the spare height when there are few chapters, keeping the rows together at the top.
    rows->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

void VideoChapterPanel::showCurrent(std::optional<int> index)
{
    // Skips restyling every row when the chapter hasn't changed. The "styled" property is missing
    // until the first pass, so that pass runs even if index already equals m_shown.
    if (index == m_shown && m_rowWidgets.first()->property("styled").toBool())
        return;
    m_shown = index;
    for (int i = 0; i < m_rowWidgets.size(); ++i) {
        QWidget* row = m_rowWidgets.at(i);
        row->setProperty("styled", true);
        // An empty optional equals no number, so without a current chapter every row gets the
        // plain look. With index 2, only the third row is marked.
        const bool isCurrent = index == i;
        row->setProperty("current", isCurrent);
        row->findChild<QWidget*>(QStringLiteral("chapter_current_bar"))
            ->setStyleSheet(isCurrent ? QStringLiteral("background:%1;").arg(QColor::fromRgba(AppTheme::installed().scheme.primary).name())
                                      : QStringLiteral("background:transparent;"));
        // A hidden mark takes no room in the row's layout, which leaves the title more width.
        row->findChild<QWidget*>(QStringLiteral("chapter_playing"))->setVisible(isCurrent);
        const QString weight = isCurrent ? QStringLiteral("700") : QStringLiteral("400");
        row->findChild<QLabel*>(QStringLiteral("chapter_time"))
            ->setStyleSheet(QStringLiteral("color:#BDBDBD;font-family:monospace;font-weight:%1;background:transparent;").arg(weight));
        row->findChild<QLabel*>(QStringLiteral("chapter_title"))
            ->setStyleSheet(QStringLiteral("color:white;font-weight:%1;background:transparent;").arg(weight));
        // The empty sheet removes the highlight from the row that was current before.
        row->setStyleSheet(isCurrent ? QStringLiteral("#%1{background:rgba(255,255,255,18);}").arg(row->objectName()) : QString());
    }
}

// Accepting mouse events, here and in the two handlers below, keeps clicks on the panel's empty
// areas from passing to the widget that contains it.
void VideoChapterPanel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void VideoChapterPanel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void VideoChapterPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace tarvo

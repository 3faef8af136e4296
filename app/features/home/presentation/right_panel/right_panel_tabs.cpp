/*
 * Puts the queue, the tracks and the chapters of a download behind three tabs. The stack holds the
 * pages in the order of the tabs, and many calls go by that index, so a page is replaced in its
 * own place. fillPages builds the three anew, while refreshQueuePage and refreshTracksPage
 * exchange one when the queue, the player or a track cell reports a change. The tab bar leads and
 * the stack follows, so code that swaps pages sets the stack's index again. The download's id
 * marks the current queue row, and the position marks the current chapter.
 */
#include "features/home/presentation/right_panel/right_panel_tabs.h"
#include "core/widgets/button_text.h"
#include "features/home/presentation/right_panel/right_panel_queue_page.h"

#include "core/l10n/l10n.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/services/player_manager.h"
#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"

#include <QCoroTask>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tarvo {

namespace {

Brightness rightPanelTabsBrightness(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

// Equal stretches above and below keep the icon and the text in the middle. The page is a child of
// `parent`, but the caller still has to put it into the stack.
QWidget* emptyPage(const QString& icon, const QString& text, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    const QColor muted = QColor::fromRgba(AppColors::muted(rightPanelTabsBrightness(page)));
    auto* glyph = new QLabel(page);
    glyph->setPixmap(AppIcon::icon(icon, muted, 32).pixmap(32, 32));
    glyph->setAlignment(Qt::AlignCenter);
    column->addWidget(glyph);
    column->addSpacing(8);
    QLabel* label = wrappedBodyLabel(text, page);
    label->setObjectName(QStringLiteral("right_panel_tab_empty"));
    label->setAlignment(Qt::AlignCenter);
    // The text is muted like its icon (a style sheet colour: the theme's label style outranks a palette).
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(muted.name(QColor::HexArgb)));
    column->addWidget(label);
    column->addStretch(1);
    return page;
}

// The strip draws its own tabs: each 36 high (more by a line for a label on two), the label in the
// accent and semi-bold when selected and muted otherwise, and under the selected one an indicator
// as wide as its label rather than the whole tab.
class RightPanelTabStrip : public QTabBar {
public:
    using QTabBar::QTabBar;

    static constexpr int kTabHeight = 36;
    // Used both to measure a tab and to place its text; with different values a label would lose
    // the room it was measured for.
    static constexpr int kSidePadding = 8;
    static constexpr int kIndicatorHeight = 3;

    // The label as written (the tab text doubles an ampersand), one entry per line.
    QStringList labelLines(int index) const { return QString(tabText(index)).replace(QStringLiteral("&&"), QStringLiteral("&")).split(QLatin1Char('\n')); }
    QFont labelFont(bool selected) const
    {
        QFont f = font();
        f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        return f;
    }
    // The widest line counts, not the sum, so breaking a label over two lines makes its tab
    // narrower. fitTabLabels depends on that.
    int labelWidth(int index, bool selected) const
    {
        const QFontMetrics metrics(labelFont(selected));
        int widest = 0;
        for (const QString& line : labelLines(index))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        return widest;
    }
    // Where the indicator of a tab lies: under its label, centred in the tab.
    QRect indicatorRect(int index) const
    {
        // QRect's centre and bottom are whole pixels inside the rectangle, hence the two + 1
        // below. In a tab 100 wide and 36 high at the origin, a label of 40 gives x = 49 - 20 + 1
        // = 30 and y = 35 - 3 + 1 = 33: 30 free on each side, and the last three pixel rows.
        const QRect tab = tabRect(index);
        const int width = std::min(tab.width(), labelWidth(index, true));
        return QRect(tab.center().x() - width / 2 + 1, tab.bottom() - kIndicatorHeight + 1, width, kIndicatorHeight);
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        // Measured in the semi-bold face, so a label keeps its room when its tab is selected.
        const int lines = int(labelLines(index).size());
        // One line gives 36; a label on two adds one line spacing to that.
        return QSize(labelWidth(index, true) + 2 * kSidePadding, kTabHeight + (lines - 1) * fontMetrics().lineSpacing());
    }
    // The minimum equals the hint, so a tab is not squeezed below its label.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    // The ring marks a strip reached by the keyboard only; a click or a window that gives the
    // strip the first focus draws none.
    void focusInEvent(QFocusEvent* event) override
    {
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                          event->reason() == Qt::ShortcutFocusReason;
        QTabBar::focusInEvent(event);
    }

    // Replaces the base painting altogether, so the style draws no tab shapes here.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read at each painting, so a changed palette shows without the strip being built again.
        const bool dark = palette().color(QPalette::Window).lightness() < 128;
        const Brightness brightness = dark ? Brightness::dark : Brightness::light;
        const AppColorScheme& scheme = AppColors::colorScheme(brightness, false);
        // The theme's accent role: a brand's accent need not be its scheme's primary.
        const QColor accent = QColor::fromRgba(AppColors::rolesFor(brightness).accent);
        const QColor muted = QColor::fromRgba(scheme.onSurfaceVariant);
        for (int i = 0; i < count(); ++i) {
            const bool selected = i == currentIndex();
            const QRect tab = tabRect(i);
            painter.setFont(labelFont(selected));
            painter.setPen(selected ? accent : muted);
            // The indicator's height is left out at the bottom, which centres the label in the
            // space above the bar.
            painter.drawText(tab.adjusted(kSidePadding, 0, -kSidePadding, -kIndicatorHeight), Qt::AlignCenter,
                             labelLines(i).join(QLatin1Char('\n')));
            if (selected) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(accent);
                const QRectF bar = indicatorRect(i);
                QPainterPath top;
                // The shape is made 3 taller than the bar and clipped back to it: the lower round
                // corners fall outside, so the bar is round on top and straight at the bottom.
                top.addRoundedRect(bar.adjusted(0, 0, 0, kIndicatorHeight), kIndicatorHeight, kIndicatorHeight);
                painter.setClipRect(bar);
                painter.drawPath(top);
                // Without this the tabs that come after the selected one would be clipped to its
                // indicator and lose their labels.
                painter.setClipping(false);
            }
            if (selected && hasFocus() && m_keyboardFocus) {
                QColor ring = accent;
                ring.setAlphaF(0.5f);
                painter.setPen(QPen(ring, 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(QRectF(tab).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
            }
        }
    }

private:
    // How the strip last got the focus. It is not reset when the focus leaves, so it means
    // something only together with hasFocus().
    bool m_keyboardFocus = false;
};

// The tracks page's section headers: the text muted, 16 from the sides, 8 above and 4 below; the
// track rows as the list draws them.
class RightPanelTrackRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kDenseRowHeight = 40;

    // A header is known by its lack of UserRole data; buildTracksPage puts the track kind there
    // for the real rows, and its click handler makes the same test.
    static bool isHeader(const QModelIndex& index) { return !index.data(Qt::UserRole).isValid(); }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A header comes to 8 + font height + 4, so 28 for a font 16 high. A track row keeps the
        // style's height but is at least 40.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (isHeader(index))
            size.setHeight(8 + option.fontMetrics.height() + 4);
        else
            size.setHeight(std::max(size.height(), kDenseRowHeight));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!isHeader(index)) {
            // A dense row: its check and label start where the headers' text does.
            QStyleOptionViewItem inset = option;
            inset.rect = option.rect.adjusted(16, 0, -16, 0);
            QStyledItemDelegate::paint(painter, inset, index);
            return;
        }
        // The painter is shared with the rows drawn next, so the header's font and pen must not
        // stay on it.
        painter->save();
        painter->setFont(option.font);
        // The muted colour the header entry was given as its foreground when the page was built.
        painter->setPen(index.data(Qt::ForegroundRole).value<QBrush>().color());
        const QRect box = option.rect.adjusted(16, 8, -16, -4);
        const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, box.width());
        // The alignment is resolved by the layout direction, so in a right-to-left language the
        // header starts at the right.
        painter->drawText(box, int(QStyle::visualAlignment(option.direction, Qt::AlignLeading | Qt::AlignVCenter)), text);
        painter->restore();
    }
};

// A list page keeps 4 clear above its first row and below its last.
void padRightPanelRows(QListWidget* rows)
{
    rows->setStyleSheet(QStringLiteral("QListWidget { padding-top: 4px; padding-bottom: 4px; }"));
}

} // namespace

// The height is what the viewport leaves after a 16:9 area of this width and a fixed 260, but not
// more than the queue's rows need. For a width of 320 and a viewport of 900 the room is 900 - 180
// - 260 = 460: ten items would need 708 and get 460, five get 378, and two would need 180 but are
// raised to 240.
int rightPanelTabViewportHeight(int itemCount, double width, double viewportHeight)
{
    const double room = viewportHeight - width * 9.0 / 16.0 - 260.0;
    const double cap = itemCount * 66.0 + 48.0;
    // A NaN would pass through min and clamp unchanged, and has no defined conversion to int, so
    // the rows' height is used instead.
    const double h = std::isnan(room) ? cap : std::min(room, cap);
    // The limits come last and win over both values: even an empty queue gets 240, and a long one
    // on a tall screen stops at 720.
    return static_cast<int>(std::clamp(h, 240.0, 720.0));
}

// Hours appear only when there are some, and minutes are padded only after hours: 65 gives 1:05
// and 3725 gives 1:02:05.
QString rightPanelFormatTimestamp(double seconds)
{
    // Rounded before it is split, so that 59.6 carries over to 1:00 and does not read 0:60.
    const qint64 s = std::llround(seconds);
    const qint64 h = s / 3600;
    const qint64 m = (s % 3600) / 60;
    const qint64 x = s % 60;
    if (h == 0)
        return QStringLiteral("%1:%2").arg(m).arg(x, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(x, 2, 10, QLatin1Char('0'));
}

// With `twoLines`, "Subtitles & Audio" of 17 characters can break at 10 or 12; 10 is nearer the
// middle, and the space before it becomes the line break. The result is meant for the tab bar,
// where labelLines undoes the doubled ampersand.
QString rightPanelTabLabel(const QString& text, bool twoLines)
{
    QString label = text;
    if (twoLines) {
        // At the line break the language allows nearest the middle (a space, or between two
        // characters of a language written without spaces), so that the lines come out alike.
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, label);
        // Stays -1 when there is no place to break inside the text, and the label then remains on
        // one line. Of two places equally far from the middle the first is kept.
        qsizetype best = -1;
        // The end of the text is a boundary too but would give an empty second line, so the loop
        // stops before it.
        for (qsizetype at = breaks.toNextBoundary(); at > 0 && at < label.size(); at = breaks.toNextBoundary())
            if (best < 0 || std::abs(2 * at - label.size()) < std::abs(2 * best - label.size()))
                best = at;
        // A space at the break is turned into the line break, so no blank hangs at the line's end;
        // without one the break is inserted and no character is lost.
        if (best > 0 && label.at(best - 1).isSpace())
            label[best - 1] = QLatin1Char('\n');
        else if (best > 0)
            label.insert(best, QLatin1Char('\n'));
    }
    // The labels are plain text: an ampersand is not a shortcut mark.
    return asButtonText(label);
}

// Gives the last chapter that has started by the position, with the start itself counting. For
// starts at 0, 60 and 150 seconds, 60000 and 90000 ms both give index 1. Before the first start,
// or with no chapters, the result is empty.
std::optional<int> rightPanelCurrentChapter(const QList<ChapterInfo>& chapters, qint64 positionMs)
{
    const double position = positionMs / 1000.0;
    std::optional<int> current;
    for (int i = 0; i < chapters.size(); ++i)
        if (chapters[i].startTime <= position)
            current = i;
    return current;
}

// Joins whichever of uploader, quality and file type are present, for example "1080p · MP4" when
// the uploader is missing. Blank values are dropped, so no separator stands alone.
QString rightPanelQueueMeta(const DownloadEntity& item)
{
    QStringList parts;
    const QString uploader = item.uploader.value_or(QString()).trimmed();
    if (!uploader.isEmpty())
        parts << uploader;
    const QString quality = item.qualityLabel.value_or(QString()).trimmed();
    if (!quality.isEmpty())
        parts << quality;
    const QString extension = item.fileExtension();
    // The extension is accepted with or without its dot: ".mp4" and "mp4" both give MP4.
    const QString bare = (extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension).toUpper();
    if (!bare.isEmpty())
        parts << bare;
    // The status is a last resort, shown when none of the three is known, so that the line is not
    // empty.
    if (parts.isEmpty())
        return l10n(displayLabelKey(item.status));
    return parts.join(QStringLiteral(" · "));
}

// The language comes before the title here, the other way round from the subtitles. `index` is the
// track's place counted from 1 and is used only when both are empty.
QString rightPanelAudioTrackLabel(const MediaTrack& track, int index)
{
    if (!track.language.isEmpty())
        return track.language;
    if (!track.title.isEmpty())
        return track.title;
    return l10n(QStringLiteral("rightPanel.subsAudioTab.trackFallback"), {{QStringLiteral("index"), QString::number(index)}});
}

// The title comes first, as several subtitle tracks can share a language. With neither, the label
// is made from the track's id.
QString rightPanelSubtitleTrackLabel(const MediaTrack& track)
{
    if (!track.title.isEmpty())
        return track.title;
    if (!track.language.isEmpty())
        return track.language;
    return l10n(QStringLiteral("downloads.trackFallback"), {{QStringLiteral("id"), track.id}});
}

// Drops the entries "auto" and "no", which name a way of choosing and not a track, and keeps the
// order of the rest. The page writes its own row for "no".
QList<MediaTrack> rightPanelRealTracks(const QList<MediaTrack>& tracks)
{
    QList<MediaTrack> real;
    for (const MediaTrack& t : tracks)
        if (t.id != QLatin1String("auto") && t.id != QLatin1String("no"))
            real << t;
    return real;
}

RightPanelTabs::RightPanelTabs(const DownloadEntity& download, int queueCount, int viewportHeight, QWidget* parent)
    : QWidget(parent), m_download(download), m_queueCount(queueCount), m_viewportHeight(viewportHeight)
{
    setObjectName(QStringLiteral("right_panel_tabs"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_bar = new RightPanelTabStrip(this);
    m_bar->setObjectName(QStringLiteral("right_panel_tab_bar"));
    m_bar->setProperty("tabIndicator", QStringLiteral("none")); // it paints its own
    m_bar->setExpanding(true);
    // A tab shows its whole label: it is never cut short; where the three do not fit the strip on
    // one line each, the widest go onto two (fitTabLabels), and the scroll arrows stay a last resort.
    m_bar->setElideMode(Qt::ElideNone);
    // The narrow pane gives the labels the room the theme's wide tab padding would take, in the
    // label size of the text theme rather than the body's.
    m_bar->setStyleSheet(QStringLiteral("QTabBar { font-size: 14px; } QTabBar::tab { padding: 8px 8px; }"));
    // The tabs are added empty because setTabTexts goes over the tabs that exist; before this loop
    // it would have none to label.
    for (int i = 0; i < 3; ++i)
        m_bar->addTab(QString());
    setTabTexts();
    column->addWidget(m_bar);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);
    // A 24-high divider closes the pages: a hairline in the outline colour at 15 %.
    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("right_panel_tabs_divider"));
    divider->setFixedHeight(24);
    auto* dividerLine = new QVBoxLayout(divider);
    dividerLine->setContentsMargins(0, 0, 0, 0);
    auto* hairline = new QFrame(divider);
    hairline->setObjectName(QStringLiteral("right_panel_tabs_hairline"));
    hairline->setFixedHeight(1);
    QColor outline = QColor::fromRgba(AppColors::colorScheme(
        palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light, false).outline);
    outline.setAlphaF(0.15f);
    hairline->setStyleSheet(QStringLiteral("#right_panel_tabs_hairline { background: %1; }").arg(outline.name(QColor::HexArgb)));
    dividerLine->addWidget(hairline, 0, Qt::AlignVCenter);
    column->addWidget(divider);
    fillPages();
    m_bar->setCurrentIndex(pickDefaultTab(download, queueCount));
    // Set by hand, because the bar's signal is connected only on the next line and the choice of
    // the default tab has already passed.
    m_pages->setCurrentIndex(m_bar->currentIndex());
    connect(m_bar, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    applyHeight();
    // A live switch of the language redraws every text of the tabs and their pages in it.
    onLanguageChanged(this, [this] { retranslate(); });
}

// The plain texts are kept in m_tabTexts, since the bar's own hold doubled ampersands and perhaps
// line breaks. Their order has to be that of the pages in fillPages.
void RightPanelTabs::setTabTexts()
{
    m_tabTexts = {l10n(QStringLiteral("rightPanel.tabs.playlist")), l10n(QStringLiteral("rightPanel.tabs.subsAudio")),
                  l10n(QStringLiteral("rightPanel.tabs.chapters"))};
    for (int i = 0; i < m_bar->count(); ++i) {
        m_bar->setTabText(i, rightPanelTabLabel(m_tabTexts.value(i), false));
        // Assistive tools get the plain text, without the line break or the doubled ampersand.
        m_bar->setAccessibleTabName(i, m_tabTexts.value(i));
    }
    // Texts in another language have other widths, so which labels need two lines is worked out
    // again.
    fitTabLabels();
}

void RightPanelTabs::retranslate()
{
    setTabTexts();
    // fillPages empties the stack, which loses its current page; the bar still knows the tab, and
    // the stack is put back to it afterwards.
    const int tab = m_bar->currentIndex();
    fillPages();
    m_pages->setCurrentIndex(tab);
}

// Chapters win over a queue, and a queue counts only from two items on; with one item or none the
// tracks are opened.
int RightPanelTabs::pickDefaultTab(const DownloadEntity& download, int queueCount)
{
    if (download.hasChapters())
        return chapters;
    if (queueCount > 1)
        return playlist;
    return subsAudio;
}

void RightPanelTabs::setInputs(const DownloadEntity& download, int queueCount, int viewportHeight)
{
    // Both comparisons need the old download, so they are made before it is overwritten.
    const bool chaptersChanged = download.chaptersJson != m_download.chaptersJson;
    const bool otherDownload = download.id != m_download.id;
    m_download = download;
    // The queue page marks its current row by the download's id, so it is refreshed after
    // m_download is set. When the chapters changed too, fillPages below builds that page anyway.
    if (otherDownload && !chaptersChanged)
        refreshQueuePage();
    // Set after the refresh, which writes its own count from the queue; the caller's number is the
    // one that stands for the height.
    m_queueCount = queueCount;
    m_viewportHeight = viewportHeight;
    if (chaptersChanged) {
        const int tab = m_bar->currentIndex();
        fillPages();
        m_pages->setCurrentIndex(tab);
    }
    applyHeight();
}

int RightPanelTabs::currentTab() const { return m_bar->currentIndex(); }

// A null player is allowed and leads to the page that says the tracks are not ready.
void RightPanelTabs::setPlayer(std::shared_ptr<ShellMediaPlayer> player)
{
    if (player == m_player)
        return;
    // Without this the former player, if someone else still holds it, would go on redrawing the
    // page.
    QObject::disconnect(m_tracksConnection);
    m_player = std::move(player);
    if (m_player)
        m_tracksConnection = connect(m_player.get(), &ShellMediaPlayer::tracksChanged, this, &RightPanelTabs::refreshTracksPage);
    refreshTracksPage();
}

// Costs little when repeated: markCurrentChapter returns early while the chapter stays the same.
void RightPanelTabs::setPosition(qint64 positionMs)
{
    m_positionMs = positionMs;
    markCurrentChapter();
}

void RightPanelTabs::setTrackCells(std::shared_ptr<ValueHolder<TrackChoice>> audio,
                                   std::shared_ptr<ValueHolder<TrackChoice>> subtitle)
{
    // The old cells are let go before they are replaced, since they are shared and may live on
    // elsewhere. Either cell may be null.
    for (const std::shared_ptr<ValueHolder<TrackChoice>>& old : {m_audioCell, m_subtitleCell})
        if (old)
            disconnect(old.get(), nullptr, this, nullptr);
    m_audioCell = std::move(audio);
    m_subtitleCell = std::move(subtitle);
    // Drawn anew once the change has returned: a choice made on the page itself may have sent it.
    for (const std::shared_ptr<ValueHolder<TrackChoice>>& cell : {m_audioCell, m_subtitleCell})
        if (cell)
            connect(cell.get(), &ValueHolderBase::changed, this, &RightPanelTabs::refreshTracksPage, Qt::QueuedConnection);
}

// With null the queue page becomes the empty one and the count goes to 0.
void RightPanelTabs::setQueueSource(PlaybackCore* core)
{
    if (core == m_queue)
        return;
    QObject::disconnect(m_queueConnection);
    m_queue = core;
    if (core)
        m_queueConnection = connect(core, &PlaybackCore::queueChanged, this, &RightPanelTabs::refreshQueuePage);
    refreshQueuePage();
}

QWidget* RightPanelTabs::buildQueuePage()
{
    const PlaybackQueueSnapshot queue = m_queue ? m_queue->queueSnapshot() : PlaybackQueueSnapshot{};
    // No queue source and a queue without items end the same way, since a missing source gives an
    // empty snapshot.
    if (queue.items.isEmpty())
        return emptyPage(QStringLiteral("queue_music"), l10n(QStringLiteral("rightPanel.playlistTab.empty")), m_pages);
    auto* page = new RightPanelQueuePage(queue, m_download.id, m_pages);
    // The handlers below hold the core this page was built for, through a pointer that turns null
    // when the core is destroyed.
    QPointer<PlaybackCore> core = m_queue;
    // The click only passes the request on; the toggle's look follows when the core sends
    // queueChanged and refreshQueuePage takes the new state.
    connect(page, &RightPanelQueuePage::shuffleToggled, this, [core] {
        if (core)
            core->queueToggleShuffle();
    });
    connect(page, &RightPanelQueuePage::repeatCycled, this, [core] {
        if (core)
            core->queueCycleRepeatMode();
    });
    connect(page, &RightPanelQueuePage::itemChosen, this, [this, core](int index, const DownloadEntity& download) {
        if (!core)
            return;
        core->queueJumpTo(index);
        Q_EMIT queueItemChosen(download);
    });
    return page;
}

void RightPanelTabs::refreshQueuePage()
{
    const int count = m_queue ? int(m_queue->queueIds().size()) : 0;
    // With fewer than three pages the indexes do not match the tabs yet; fillPages builds this
    // page itself.
    if (m_pages->count() < 3)
        return;
    QWidget* old = m_pages->widget(playlist);
    // The same queue in a new state is taken in place, so that its rows ease into their new looks.
    auto* shown = qobject_cast<RightPanelQueuePage*>(old);
    if (shown && m_queue && shown->follow(m_queue->queueSnapshot(), m_download.id)) {
        // Even the same items can come with another count, because setInputs stores the number its
        // caller gives.
        if (count != m_queueCount) {
            m_queueCount = count;
            applyHeight();
        }
        return;
    }
    // The page goes once the queue's signal has returned: its own click may have sent it.
    m_pages->insertWidget(playlist, buildQueuePage());
    // The new page went in at the old one's index and pushed the old page and the later ones up by
    // one. Taking the old one out brings the others back to the places of their tabs.
    m_pages->removeWidget(old);
    // removeWidget leaves the page a child of the stack, so it is hidden until the deferred
    // deletion takes it.
    old->hide();
    old->deleteLater();
    // The exchange may have moved the stack to another page, so it is matched to the bar again.
    m_pages->setCurrentIndex(m_bar->currentIndex());
    if (count != m_queueCount) {
        m_queueCount = count;
        applyHeight();
    }
}

// Unlike the queue page this one is always built anew, which also returns the list to its top.
void RightPanelTabs::refreshTracksPage()
{
    if (m_pages->count() < 3)
        return;
    QWidget* old = m_pages->widget(subsAudio);
    QWidget* fresh = buildTracksPage();
    m_pages->insertWidget(subsAudio, fresh);
    m_pages->removeWidget(old);
    // Deferred, because tracksChanged calls this directly; should it be sent from within a click
    // on the old list, that list has to outlast the call.
    old->deleteLater();
    m_pages->setCurrentIndex(m_bar->currentIndex());
}

// Gives one of three pages: not ready without a usable player, empty when there are no tracks, or
// the list with a section for each kind that has some.
QWidget* RightPanelTabs::buildTracksPage()
{
    if (!m_player || m_player->isDisposed())
        return emptyPage(QStringLiteral("subtitles_off"), l10n(QStringLiteral("rightPanel.subsAudioTab.notReady")), m_pages);
    // Filtered before the test for empty, so a player that offers just "auto" and "no" counts as
    // having no tracks.
    const QList<MediaTrack> audio = rightPanelRealTracks(m_player->tracks(TrackKind::audio));
    const QList<MediaTrack> subtitles = rightPanelRealTracks(m_player->tracks(TrackKind::subtitle));
    if (audio.isEmpty() && subtitles.isEmpty())
        return emptyPage(QStringLiteral("subtitles_off"), l10n(QStringLiteral("rightPanel.subsAudioTab.empty")), m_pages);
    auto* rows = new QListWidget(m_pages);
    rows->setObjectName(QStringLiteral("right_panel_tracks"));
    rows->setItemDelegate(new RightPanelTrackRowDelegate(rows));
    padRightPanelRows(rows);
    const TrackChoice audioChoice = m_player->selectedTrack(TrackKind::audio);
    const TrackChoice subtitleChoice = m_player->selectedTrack(TrackKind::subtitle);
    const QColor muted = QColor::fromRgba(AppColors::muted(rightPanelTabsBrightness(rows)));
    const Brightness brightness = rightPanelTabsBrightness(rows);
    const QIcon check = AppIcon::icon(QStringLiteral("check"), QColor::fromRgba(AppColors::rolesFor(brightness).accent), 18);
    auto header = [&](const QString& text) {
        auto* row = new QListWidgetItem(text, rows);
        // Enabled but not selectable, and given no UserRole data, which is how the delegate and
        // the click handler tell it from a track.
        row->setFlags(Qt::ItemIsEnabled);
        row->setForeground(muted);
    };
    auto tile = [&](const QString& label, bool selected, TrackKind kind, const QString& id, const QString& title) {
        auto* row = new QListWidgetItem(label, rows);
        if (selected) {
            row->setIcon(check);
            QFont bold = row->font();
            bold.setWeight(QFont::DemiBold);
            row->setFont(bold);
        }
        // Does two jobs: it tells the click which kind to select, and its presence marks the row
        // as a track. The id and the title follow in the next two roles.
        row->setData(Qt::UserRole, int(kind));
        row->setData(Qt::UserRole + 1, id);
        row->setData(Qt::UserRole + 2, title);
    };
    // A choice of "auto" marks no track, and neither does "no", which has the off row instead.
    const auto chosen = [](const TrackChoice& choice, const QString& id) {
        return choice.id != QLatin1String("no") && choice.id != QLatin1String("auto") && choice.id == id;
    };
    if (!audio.isEmpty()) {
        header(l10n(QStringLiteral("rightPanel.subsAudioTab.audioHeader"), {{QStringLiteral("count"), QString::number(audio.size())}}));
        for (int i = 0; i < audio.size(); ++i)
            tile(rightPanelAudioTrackLabel(audio[i], i + 1), chosen(audioChoice, audio[i].id), TrackKind::audio, audio[i].id, audio[i].title);
    }
    if (!subtitles.isEmpty()) {
        header(l10n(QStringLiteral("rightPanel.subsAudioTab.subtitlesHeader"), {{QStringLiteral("count"), QString::number(subtitles.size())}}));
        for (const MediaTrack& t : subtitles)
            tile(rightPanelSubtitleTrackLabel(t), chosen(subtitleChoice, t.id), TrackKind::subtitle, t.id, t.title);
        // Stands only under subtitles, so the audio section offers no way to switch off. Its id
        // "no" travels the same path as a track's id when clicked.
        tile(l10n(QStringLiteral("rightPanel.subsAudioTab.off")), subtitleChoice.id == QLatin1String("no"), TrackKind::subtitle, QStringLiteral("no"), QString());
    }
    connect(rows, &QListWidget::itemClicked, this, [this](QListWidgetItem* row) {
        // Leaves out the headers, and clicks that come after the player has been taken away.
        if (!row->data(Qt::UserRole).isValid() || !m_player)
            return;
        const auto kind = TrackKind(row->data(Qt::UserRole).toInt());
        const TrackChoice choice{row->data(Qt::UserRole + 1).toString(), false, row->data(Qt::UserRole + 2).toString()};
        // The task works on the player of the moment of the click, even if setPlayer brings
        // another one while it waits. The tabs themselves are held weakly and may go in the
        // meantime.
        std::shared_ptr<ShellMediaPlayer> player = m_player;
        QPointer<RightPanelTabs> self(this);
        const std::function<QCoro::Task<>()> choosing = [player, kind, choice, self]() -> QCoro::Task<> {
            // The player is given the id alone; the title is kept for the cell, which gets the
            // whole choice once the selection is done.
            QCoro::Task<> selecting = player->selectTrack(kind, TrackChoice{choice.id, false});
            co_await selecting;
            // The tabs can be destroyed during the wait, and the members read below belong to
            // them.
            if (!self)
                co_return;
            // The choice becomes the current one of its kind for every player, while the page is
            // still there.
            if (const std::shared_ptr<ValueHolder<TrackChoice>>& cell = kind == TrackKind::audio ? self->m_audioCell : self->m_subtitleCell)
                cell->set(choice);
            // The page is drawn anew with the choice, while it is still there.
            if (self)
                QTimer::singleShot(0, self.data(), [self] {
                    if (self)
                        self->refreshTracksPage();
                });
        };
        try {
            PlayerSafety::safeCall(choosing);
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("Right panel track change failed: ") + QString::fromUtf8(e.what()));
        }
    });
    return rows;
}

void RightPanelTabs::markCurrentChapter()
{
    // The cast gives null for the page without chapters, and the count guards a call made before
    // that page is in the stack.
    auto* rows = m_pages->count() > chapters ? qobject_cast<QListWidget*>(m_pages->widget(chapters)) : nullptr;
    if (!rows)
        return;
    const std::optional<int> current = rightPanelCurrentChapter(m_download.chapters(), m_positionMs);
    // Most positions fall in the chapter already marked, and the rows are restyled only when it
    // changes.
    if (current == m_currentChapter)
        return;
    m_currentChapter = current;
    const Brightness brightness = rightPanelTabsBrightness(rows);
    const QString accent = QColor::fromRgba(AppColors::rolesFor(brightness).accent).name();
    const QString muted = QColor::fromRgba(AppColors::muted(brightness)).name();
    for (int i = 0; i < rows->count(); ++i) {
        // An empty `current` equals no index, so before the first chapter the rows all turn plain.
        const bool isCurrent = current == i;
        QFont rowFont = rows->item(i)->font();
        rowFont.setWeight(isCurrent ? QFont::DemiBold : QFont::Normal);
        rows->item(i)->setFont(rowFont);
        QWidget* cells = rows->itemWidget(rows->item(i));
        if (!cells)
            continue;
        // The labels are found by the names fillPages gives them; a name changed there alone would
        // silently end the marking.
        if (auto* time = cells->findChild<QLabel*>(QStringLiteral("right_panel_chapter_time")))
            time->setStyleSheet(QStringLiteral("color: %1; font-weight: %2;").arg(isCurrent ? accent : muted, isCurrent ? QStringLiteral("600") : QStringLiteral("400")));
        if (auto* title = cells->findChild<QLabel*>(QStringLiteral("right_panel_chapter_title"))) {
            QFont font = title->font();
            font.setWeight(isCurrent ? QFont::DemiBold : QFont::Normal);
            title->setFont(font);
        }
    }
}

// setFixedHeight stores the height as the minimum as well, so this is right even before a layout
// has run.
int RightPanelTabs::pageHeight() const { return m_pages->minimumHeight(); }

void RightPanelTabs::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitTabLabels();
}

// Starts again from one-line labels each time, so a strip that has become wider gets its lines
// joined again.
void RightPanelTabs::fitTabLabels()
{
    // Setting tab texts changes the bar's layout and can lead back here through a resize; the flag
    // stops that round. Without a width there is nothing to fit into yet.
    if (m_fitting || width() <= 0)
        return;
    m_fitting = true;
    const int room = width();
    for (int i = 0; i < m_bar->count(); ++i)
        m_bar->setTabText(i, rightPanelTabLabel(m_tabTexts.value(i), false));
    // The widest labels break first, one at a time, until the strip holds them all.
    QList<int> widest;
    for (int i = 0; i < m_bar->count(); ++i)
        widest << i;
    const QFontMetrics metrics(m_bar->font());
    // Stable, so of two labels equally wide the one further to the front breaks first and the
    // result does not vary.
    std::stable_sort(widest.begin(), widest.end(), [&](int a, int b) {
        return metrics.horizontalAdvance(m_tabTexts.value(a)) > metrics.horizontalAdvance(m_tabTexts.value(b));
    });
    for (const int i : widest) {
        // Measured again before each break: with room for 320 and a strip of 350 the widest label
        // is broken, and if that brings it to 300 the others stay whole.
        if (m_bar->sizeHint().width() <= room)
            break;
        m_bar->setTabText(i, rightPanelTabLabel(m_tabTexts.value(i), true));
    }
    m_fitting = false;
}

void RightPanelTabs::applyHeight()
{
    // A width of 0 would make the 16:9 part vanish and the pages too high, so 320 is used until
    // there is one.
    const int width = this->width() > 0 ? this->width() : 320;
    m_pages->setFixedHeight(rightPanelTabViewportHeight(m_queueCount, width, m_viewportHeight));
}

// Builds the pages in the order of the tabs: queue, tracks, chapters. The caller has to set the
// stack's current page afterwards.
void RightPanelTabs::fillPages()
{
    while (m_pages->count() > 0) {
        QWidget* page = m_pages->widget(0);
        // This only takes the page out of the stack; it would remain a child of it without the
        // delete.
        m_pages->removeWidget(page);
        delete page;
    }
    m_pages->addWidget(buildQueuePage());
    m_pages->addWidget(buildTracksPage());
    const QList<ChapterInfo> list = m_download.chapters();
    if (list.isEmpty()) {
        m_pages->addWidget(emptyPage(QStringLiteral("bookmark"), l10n(QStringLiteral("rightPanel.chaptersTab.empty")), m_pages));
        return;
    }
    auto* rows = new QListWidget(m_pages);
    rows->setObjectName(QStringLiteral("right_panel_chapters"));
    padRightPanelRows(rows);
    for (const ChapterInfo& chapter : list) {
        // The entry keeps the whole line for assistive tools; the widget over it shows the start
        // time and the title, each styled by whether the chapter is the current one.
        auto* row = new QListWidgetItem(rightPanelFormatTimestamp(chapter.startTime) + QStringLiteral("  ") + chapter.title, rows);
        // Whole milliseconds, as the seek signal carries them: a chapter at 12.5 seconds stores
        // 12500.
        row->setData(Qt::UserRole, qint64(std::llround(chapter.startTime * 1000)));
        auto* cells = new QWidget(rows);
        // The entry beneath still paints its own text, and the filled background covers it.
        cells->setAutoFillBackground(true);
        // Lets clicks through to the list, whose itemClicked starts the seek.
        cells->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* line = new QHBoxLayout(cells);
        line->setContentsMargins(12, 0, 12, 0);
        line->setSpacing(12);
        auto* time = new QLabel(rightPanelFormatTimestamp(chapter.startTime), cells);
        time->setObjectName(QStringLiteral("right_panel_chapter_time"));
        line->addWidget(time);
        auto* title = new ElidedLabel(chapter.title, 1, cells);
        title->setObjectName(QStringLiteral("right_panel_chapter_title"));
        line->addWidget(title, 1);
        row->setSizeHint(QSize(0, 36));
        rows->setItemWidget(row, cells);
    }
    connect(rows, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* row) { Q_EMIT chapterSeekRequested(row->data(Qt::UserRole).toLongLong()); });
    // Comes before the marking, which looks the list up in the stack.
    m_pages->addWidget(rows);
    // Drawn anew: the mark is set again.
    m_currentChapter = -1;
    markCurrentChapter();
}

} // namespace tarvo

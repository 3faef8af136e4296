/*
 * Shows a button whose icon tells whether subtitles are on and whose click opens a menu of tracks,
 * files and subtitle actions. entries() describes the menu as plain rows, showMenu() turns them
 * into menu items, and select() acts on the chosen row's value string. That string is the only
 * link between the two ends, so a prefix changed in entries() has to change in select() as well.
 * Choices are written to the track cells, from which the icon and the next menu are drawn.
 */
#include "features/player/presentation/widgets/subtitle_menu_button.h"

#include "core/l10n/localization.h"
#include "core/platform/shell_media_player.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "features/player/domain/services/subtitle_files.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/player/presentation/widgets/player_commands.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QWidgetAction>

namespace tarvo {

namespace {

// The media's own tracks: files the engine picked up beside it are the external list's.
QList<MediaTrack> listedTracks(const std::shared_ptr<ShellMediaPlayer>& player, TrackKind kind)
{
    QList<MediaTrack> result;
    // With no live player the list is empty; the menu then still offers the off row, the external
    // files and the actions.
    if (!player || player->isDisposed())
        return result;
    for (const MediaTrack& track : player->tracks(kind)) {
        // The ids auto and no stand for a choice and not for a track; the menu has its own row for
        // off.
        if (track.id != QStringLiteral("auto") && track.id != QStringLiteral("no") && !track.external)
            result << track;
    }
    return result;
}

// The caption card on the 24 grid of the player's icons: two lines of captions cut out of it, and
// while subtitles are off a slash across it with a gap cut on either side.
QIcon subtitleCardIcon(bool on, const QColor& colour, int size)
{
    // Draws at twice the size for sharp edges on dense screens: for size 20 the pixmap has 40 by
    // 40 pixels but counts as 20 by 20. The ratio is set before the painter opens, so the painter
    // works in the logical size, and scaling by 20/24 lets the shapes below use 24-grid
    // coordinates.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(2.0);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    QPainterPath card;
    card.addRoundedRect(QRectF(2, 4, 20, 16), 2, 2);
    QPainterPath lines;
    for (const QRectF& bar : {QRectF(4, 12, 4, 2), QRectF(10, 12, 10, 2), QRectF(4, 16, 10, 2), QRectF(16, 16, 4, 2)})
        lines.addRect(bar);
    // The caption bars are taken out of the path before filling, so they are real holes that show
    // whatever lies behind the icon.
    p.fillPath(card.subtracted(lines), colour);
    if (!on) {
        // Clear mode erases to transparent whatever the pen's colour. The 4.5 wide cut under a 1.8
        // wide line leaves a gap of 1.35 grid units on each side.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, 4.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
    }
    // Painting has to end before the pixmap is copied into the icon.
    p.end();
    return QIcon(pixmap);
}

} // namespace

// Only the subtitle track cell is watched, because the icon depends on nothing else; the menu
// reads the other cells afresh each time it opens.
SubtitleMenuButton::SubtitleMenuButton(ProviderContainer& container, std::shared_ptr<ShellMediaPlayer> player,
                                       SubtitleMenuCallbacks callbacks, QWidget* parent)
    : QToolButton(parent), m_container(container), m_player(std::move(player)), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("video_player_subtitle_button"));
    setToolTip(l10n(QStringLiteral("player.subtitlesAndAudio")));
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    setStyleSheet(QStringLiteral("QToolButton{color:white;font-size:16px;border:none;background:transparent;padding:4px;}"));
    setIconSize(QSize(20, 20));
    connect(&m_container.read(currentSubtitleTrackProvider), &ValueHolderBase::changed, this, &SubtitleMenuButton::refreshIcon);
    connect(this, &QToolButton::clicked, this, &SubtitleMenuButton::showMenu);
    refreshIcon();
}

// The new list shows when the menu is next opened. Rows refer to these files by position, so the
// order given here is the order in the menu.
void SubtitleMenuButton::setExternalSubtitles(QList<ExternalSubtitle> files)
{
    m_external = std::move(files);
}

// Gives +500ms for 500 and -100ms for -100. The empty result for 0 matters to the callers: the
// delay row then has no badge and the delay dialog shows its own text.
QString SubtitleMenuButton::delayText(int delayMs)
{
    if (delayMs == 0)
        return {};
    return (delayMs > 0 ? QStringLiteral("+") : QString()) + QString::number(delayMs) + QStringLiteral("ms");
}

void SubtitleMenuButton::refreshIcon()
{
    // Any id but no counts as on, including auto and the path of an external file.
    const bool on = m_container.read(currentSubtitleTrackProvider).value().id != QStringLiteral("no");
    setProperty("subtitlesOn", on);
    setIcon(subtitleCardIcon(on, Qt::white, 20));
}

// Builds the rows from the player's present tracks and the cells, without touching any widget.
// Each selectable row gets a value that select() understands; headers and dividers have an empty
// one.
QList<SubtitleMenuEntry> SubtitleMenuButton::entries() const
{
    using Kind = SubtitleMenuEntry::Kind;
    QList<SubtitleMenuEntry> rows;
    const QList<MediaTrack> audio = listedTracks(m_player, TrackKind::audio);
    const QList<MediaTrack> subtitles = listedTracks(m_player, TrackKind::subtitle);
    const TrackChoice currentAudio = m_container.read(currentAudioTrackProvider).value();
    const TrackChoice currentSubtitle = m_container.read(currentSubtitleTrackProvider).value();
    // With a single audio track there is nothing to choose, so the whole section and its divider
    // are left out.
    if (audio.size() >= 2) {
        rows << SubtitleMenuEntry{Kind::header, {}, l10n(QStringLiteral("player.audioTrack")), false, {}};
        for (int i = 0; i < audio.size(); ++i) {
            const MediaTrack& t = audio.at(i);
            rows << SubtitleMenuEntry{Kind::check, QStringLiteral("audio_") + t.id, SubtitleFiles::audioTrackLabel(t.language, t.title, i),
                                      t.id == currentAudio.id, {}};
        }
        rows << SubtitleMenuEntry{Kind::divider, {}, {}, false, {}};
    }
    rows << SubtitleMenuEntry{Kind::header, {}, l10n(QStringLiteral("player.subtitles")), false, {}};
    rows << SubtitleMenuEntry{Kind::check, QStringLiteral("off"), l10n(QStringLiteral("player.subtitleOff")),
                              currentSubtitle.id == QStringLiteral("no"), {}};
    if (!subtitles.isEmpty()) {
        rows << SubtitleMenuEntry{Kind::header, {}, l10n(QStringLiteral("player.subtitleEmbedded")), false, {}};
        for (const MediaTrack& t : subtitles) {
            // Falls back from title to language to the id, so that no row is blank: a track with
            // id 3 and neither of the others reads Track 3.
            const QString label = !t.title.isEmpty() ? t.title : (!t.language.isEmpty() ? t.language : QStringLiteral("Track ") + t.id);
            // For an external file the cell holds a path in id, so isUri is tested first to keep
            // an embedded row from being ticked for it.
            rows << SubtitleMenuEntry{Kind::check, QStringLiteral("embedded_") + t.id, label, !currentSubtitle.isUri && t.id == currentSubtitle.id, {}};
        }
    }
    if (!m_external.isEmpty()) {
        rows << SubtitleMenuEntry{Kind::divider, {}, {}, false, {}};
        rows << SubtitleMenuEntry{Kind::header, {}, l10n(QStringLiteral("player.subtitleExternalFiles")), false, {}};
        for (int i = 0; i < m_external.size(); ++i) {
            const ExternalSubtitle& file = m_external.at(i);
            // The chosen file is known by its path: two files may share a label.
            rows << SubtitleMenuEntry{Kind::check, QStringLiteral("external_") + QString::number(i),
                                      file.label + QStringLiteral(" (.") + file.extension + QStringLiteral(")"),
                                      currentSubtitle.isUri && currentSubtitle.id == file.path, {}};
        }
    }
    rows << SubtitleMenuEntry{Kind::divider, {}, {}, false, {}};
    // The badge decides how this row is drawn: with no delay it is an ordinary menu item, with a
    // delay of 500 it becomes a widget row with +500ms in a chip.
    rows << SubtitleMenuEntry{Kind::action, QStringLiteral("delay"), l10n(QStringLiteral("player.subtitleDelay")), false,
                              delayText(m_container.read(subtitleDelayProvider).value()), QStringLiteral("schedule_rounded")};
    rows << SubtitleMenuEntry{Kind::action, QStringLiteral("load_file"), l10n(QStringLiteral("subtitleAppearance.loadFile")), false, {},
                              QStringLiteral("folder_open")};
    rows << SubtitleMenuEntry{Kind::action, QStringLiteral("search_online"), l10n(QStringLiteral("subtitleSearch.online")), false, {},
                              QStringLiteral("search")};
    rows << SubtitleMenuEntry{Kind::action, QStringLiteral("appearance"), l10n(QStringLiteral("subtitleAppearance.appearance")), false, {},
                              QStringLiteral("text_format")};
    return rows;
}

// Reads the value by its prefix or as a whole word. An unknown value, or an action whose callback
// is not set, matches no branch and does nothing.
void SubtitleMenuButton::select(const QString& value)
{
    // Hands the choice to the player and records it in the cell of the same kind; the changed cell
    // is what updates the icon and the tick in the next menu.
    auto choose = [this](TrackKind kind, TrackChoice choice) {
        runOnPlayer(m_player, [kind, choice](ShellMediaPlayer& p) { return p.selectTrack(kind, choice); });
        (kind == TrackKind::audio ? m_container.read(currentAudioTrackProvider) : m_container.read(currentSubtitleTrackProvider)).set(choice);
    };
    // Looks the track up again, since this runs after the menu has closed and the track may be
    // gone by then. An id no longer listed becomes no, which turns that kind of track off.
    auto listedOrNone = [this](TrackKind kind, const QString& id) {
        for (const MediaTrack& t : listedTracks(m_player, kind)) {
            if (t.id == id)
                return TrackChoice{t.id, false};
        }
        return TrackChoice{QStringLiteral("no"), false};
    };
    if (value.startsWith(QStringLiteral("audio_"))) {
        // Cuts off the 6 characters of the audio_ prefix, so audio_2 gives the id 2. The embedded_
        // and external_ prefixes below are both 9 long.
        choose(TrackKind::audio, listedOrNone(TrackKind::audio, value.mid(6)));
    } else if (value == QStringLiteral("off")) {
        choose(TrackKind::subtitle, TrackChoice{QStringLiteral("no"), false});
    } else if (value.startsWith(QStringLiteral("embedded_"))) {
        choose(TrackKind::subtitle, listedOrNone(TrackKind::subtitle, value.mid(9)));
    } else if (value.startsWith(QStringLiteral("external_"))) {
        bool ok = false;
        int index = value.mid(9).toInt(&ok);
        // A suffix that is not a number means the first file. The range check after it covers an
        // empty list and one that has become shorter.
        if (!ok)
            index = 0;
        if (index >= 0 && index < m_external.size())
            choose(TrackKind::subtitle, TrackChoice{m_external.at(index).path, true});
    } else if (value == QStringLiteral("delay") && m_callbacks.onDelay) {
        m_callbacks.onDelay();
    } else if (value == QStringLiteral("load_file") && m_callbacks.onLoadFile) {
        m_callbacks.onLoadFile();
    } else if (value == QStringLiteral("search_online") && m_callbacks.onSearchOnline) {
        m_callbacks.onSearchOnline();
    } else if (value == QStringLiteral("appearance") && m_callbacks.onAppearance) {
        m_callbacks.onAppearance();
    }
}

// A row whose value stands in a chip after its text (the delay): white on the primary colour in the
// brand's card corners. A menu draws no such chip itself, so the row is a widget of its own that
// lights under the pointer and chooses on a click, as the menu's other rows do.
void SubtitleMenuButton::addBadgeRow(QMenu& menu, const SubtitleMenuEntry& row)
{
    const AppThemeData theme = AppTheme::installed();
    // The action, its button and everything in the button hang under the menu and are destroyed
    // with it.
    auto* action = new QWidgetAction(&menu);
    auto* line = new QPushButton(&menu);
    line->setObjectName(QStringLiteral("subtitle_menu_badge_row_") + row.value);
    line->setFlat(true);
    line->setCursor(Qt::PointingHandCursor);
    // The numbers decide which value goes where, not their order in the text: the first arg is the
    // hover colour %1, the second the height %2.
    line->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; min-height: %2px; min-width: 0; text-align: left; background: transparent; }"
                                       "QPushButton:hover { background: %1; }")
                            .arg(AppColors::css(AppColors::withOpacity(theme.roles.textPrimary, 0.08)))
                            .arg(kRowHeight));
    auto* content = new QHBoxLayout(line);
    // In line with the menu's own rows: the icon at their icon's place, the text at their text's.
    content->setContentsMargins(4, 4, 8, 4);
    content->setSpacing(5);
    if (!row.icon.isEmpty()) {
        auto* icon = new QLabel(line);
        // Uses the style's small icon size, the size the text position of the neighbouring rows
        // depends on.
        const int side = menu.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &menu);
        icon->setPixmap(AppIcon::icon(row.icon, menu.palette().color(QPalette::Text), side).pixmap(side, side));
        content->addWidget(icon);
    }
    auto* text = new QLabel(row.text, line);
    content->addWidget(text, 1);
    auto* badge = new QLabel(row.badge, line);
    badge->setObjectName(QStringLiteral("subtitle_menu_badge"));
    badge->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: %2px; padding: 1px 6px;")
                             .arg(AppColors::css(theme.scheme.primary))
                             .arg(theme.cardRadius));
    content->addWidget(badge);
    // The labels cover most of the button, so they let mouse events through; otherwise they could
    // take the hover and the click meant for the button below.
    for (QLabel* label : line->findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button works out its size from its own text and icon, not from a layout placed inside
    // it, so the content's height is passed on by hand.
    line->setMinimumHeight(std::max(kRowHeight, content->sizeHint().height()));
    action->setDefaultWidget(line);
    // Copied because the row belongs to the list in showMenu(), while the queued call runs after
    // that list is gone.
    const QString value = row.value;
    // A widget inside a menu does not close it when clicked, so this does. The menu may be
    // captured by reference because the button is its child and cannot send a click after it.
    // select() is queued so that it runs once the click has been dealt with.
    connect(line, &QPushButton::clicked, this, [this, &menu, value] {
        menu.close();
        QMetaObject::invokeMethod(this, [this, value] { select(value); }, Qt::QueuedConnection);
    });
    menu.addAction(action);
}

// The menu lives on the stack and exec() blocks until it closes, so its items, made as its
// children, last exactly as long as it is shown.
void SubtitleMenuButton::showMenu()
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("video_player_subtitle_menu"));
    menu.setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; padding: 0 16px 0 4px; }").arg(kRowHeight));
    for (const SubtitleMenuEntry& row : entries()) {
        switch (row.kind) {
        case SubtitleMenuEntry::Kind::divider: menu.addSeparator(); break;
        case SubtitleMenuEntry::Kind::header: {
            // A bold title in the text's own colour that cannot be chosen (a disabled entry would
            // grey it).
            auto* action = new QWidgetAction(&menu);
            auto* title = new QLabel(row.text, &menu);
            title->setObjectName(QStringLiteral("subtitle_menu_header"));
            QFont bold = title->font();
            bold.setBold(true);
            title->setFont(bold);
            title->setMinimumHeight(kRowHeight);
            title->setContentsMargins(12, 0, 16, 0);
            title->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
            // The colour is taken from the active palette group and fixed in the style sheet, so
            // that disabling the action below does not grey the title.
            title->setStyleSheet(QStringLiteral("color: %1;").arg(menu.palette().color(QPalette::Active, QPalette::Text).name()));
            action->setDefaultWidget(title);
            action->setEnabled(false);
            menu.addAction(action);
            break;
        }
        case SubtitleMenuEntry::Kind::check:
        case SubtitleMenuEntry::Kind::action: {
            // Rows of both kinds come here, and a badge outranks the kind: such a row is built as
            // a widget and gets no tick mark.
            if (!row.badge.isEmpty()) {
                addBadgeRow(menu, row);
                break;
            }
            QAction* action = menu.addAction(row.text);
            // Only check rows can carry a tick; rows of kind action stay plain commands.
            action->setCheckable(row.kind == SubtitleMenuEntry::Kind::check);
            action->setChecked(row.checked);
            if (!row.icon.isEmpty())
                action->setIcon(AppIcon::icon(row.icon, menu.palette().color(QPalette::Text), 20));
            const QString value = row.value;
            connect(action, &QAction::triggered, this, [this, value] {
                // After the menu has gone: an action may open a dialog of its own.
                QMetaObject::invokeMethod(this, [this, value] { select(value); }, Qt::QueuedConnection);
            });
            break;
        }
        }
    }
    // Places the menu's top edge its own height above the button, so that it opens upwards and
    // ends at the button's top. The size hint is used because the menu has no final size before it
    // is shown.
    menu.exec(mapToGlobal(QPoint(0, -menu.sizeHint().height())));
}

} // namespace tarvo

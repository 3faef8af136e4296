// The menus of a single download's row and grid tile, and what their entries do.
#include "features/home/presentation/list/download_list_actions.h"

#include "core/config/brand_look.h"
#include "core/desktop/file_share_service.h"
#include "core/l10n/localization.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/utils/file_utils.h"
#include "core/utils/platform_detector.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/tinted_menu.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/rules/download_context_menu_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_style.h"

#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace tarvo {

namespace {


using A = DownloadContextMenuAction;

// A key without a dot is a context-menu label.
QString menuLabel(const QString& key)
{
    // A key such as "smartQueue.setPriority" is looked up as it stands, while a bare "copyUrl" is
    // looked up as "contextMenu.copyUrl".
    return l10n(key.contains(QLatin1Char('.')) ? key : QStringLiteral("contextMenu.") + key);
}

// The download is needed for retry alone, whose wording depends on whether a browser gallery is
// being retried in part. The other labels follow from the action.
QString actionLabel(A action, const DownloadEntity& d)
{
    if (action == A::retry)
        return l10n(d.isPartialBrowserGalleryRetry() ? QStringLiteral("downloads.retryFailed") : QStringLiteral("common.retry"));
    return menuLabel(titleKey(action));
}

QString actionIcon(A action)
{
    // The switch has no default, so a compiler that warns about unhandled enum values can point at
    // an action added later. Until it gets a case here, such an action ends at the last return
    // with an empty icon name.
    switch (action) {
    case A::openFile: return QStringLiteral("play_circle_outline");
    case A::showInFolder: return QStringLiteral("folder_open");
    case A::shareFile: return QStringLiteral("share");
    case A::sendToDevice: return QStringLiteral("send_to_mobile");
    case A::pause: return QStringLiteral("pause");
    case A::resume: return QStringLiteral("play_arrow");
    case A::stopAndSave: return QStringLiteral("stop_circle_outlined");
    case A::startNow: return QStringLiteral("download");
    case A::cancel: return QStringLiteral("stop");
    case A::retry: return QStringLiteral("refresh");
    case A::copyUrl: return QStringLiteral("link");
    case A::openInBrowser: return QStringLiteral("public");
    case A::copyFilePath: return QStringLiteral("content_copy");
    case A::editNote: return QStringLiteral("edit_note");
    case A::delete_: return QStringLiteral("delete_outline");
    case A::playNext: return QStringLiteral("queue_play_next");
    case A::addToQueue: return QStringLiteral("add_to_queue");
    case A::watchNow: return QStringLiteral("play_circle_fill");
    case A::scheduleFor: return QStringLiteral("schedule_rounded");
    case A::redownload: return QStringLiteral("replay");
    case A::convert: return QStringLiteral("transform");
    case A::reportError: return QStringLiteral("flag_outlined");
    case A::addToPlaylist: return QStringLiteral("playlist_add");
    }
    return {};
}

// Besides colour, this decides which entries get a tinted label, the stronger icon box in the flat
// menu, and a divider before them in the grouped one.
bool destructive(A action) { return action == A::delete_ || action == A::cancel; }

// The icons are drawn for the theme the menu shows: dark ones on a dark menu are not seen.
Brightness menuBrightness(const QWidget* menu)
{
    // Lightness runs from 0 to 255, so a window colour of 127 counts as dark and one of 128 as
    // light.
    return menu->palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

QColor iconColor(A action, Brightness b)
{
    // The colours are 32-bit values with alpha. QColor::fromRgba keeps that alpha, whereas
    // building a QColor straight from the number would drop it and make the colour opaque.
    if (destructive(action))
        return QColor::fromRgba(AppColors::colorScheme(b, false).error);
    if (action == A::addToPlaylist)
        return QColor::fromRgba(AppColors::colorScheme(b, false).primary);
    return QColor::fromRgba(AppColors::metaText(b));
}

// The tile's flat menu gives its entries' icons the room of their 28-square boxes.
class TileMenuStyle : public AppStyle {
public:
    // QMenu takes the size of its icon column from this metric. At a smaller value the 28-square
    // boxes from tileMenuEntryIcon would be scaled down, and the symbol inside them with it.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        return metric == PM_SmallIconSize ? 28 : AppStyle::pixelMetric(metric, option, widget);
    }
};

// A tile's flat menu shows each icon (18) on a 28-square rounded box in a faint tint of the
// icon's own colour, stronger for the entries that take something away.
QIcon tileMenuEntryIcon(const QString& name, const QColor& colour, bool danger)
{
    QIcon icon;
    // One picture is made per scale, 28x28 pixels and 56x56 pixels, both standing for 28 logical
    // units, so that the icon has a sharp one for normal and for doubled displays.
    for (const qreal dpr : {1.0, 2.0}) {
        QPixmap box(QSize(28, 28) * dpr);
        // The ratio has to be set before the painter opens: the drawing below then works in
        // logical units, and a 28-wide box fills all 56 pixels of the larger picture.
        box.setDevicePixelRatio(dpr);
        // A new pixmap holds undefined pixels, and the rounded box leaves its corners untouched,
        // so they must be cleared first.
        box.fill(Qt::transparent);
        QPainter p(&box);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = colour;
        // This replaces the alpha the colour came with and does not multiply it. The symbol below
        // is still drawn in the unchanged colour.
        tint.setAlphaF(danger ? 0.10 : 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(0, 0, 28, 28), 6, 6);
        // The symbol sits in the middle of the box: 5 + 18 + 5 = 28.
        AppIcon::icon(name, colour, 18).paint(&p, QRect(5, 5, 18, 18));
        // Painting ends before the pixmap is copied into the icon, so the icon receives a finished
        // picture that it can share.
        p.end();
        icon.addPixmap(box);
    }
    return icon;
}

QString groupName(DownloadMenuGroup group)
{
    // These names go into object names and stay the same in every language. The text the user
    // reads comes from groupLabelKey.
    switch (group) {
    case DownloadMenuGroup::file: return QStringLiteral("file");
    case DownloadMenuGroup::playback: return QStringLiteral("playback");
    case DownloadMenuGroup::source: return QStringLiteral("source");
    case DownloadMenuGroup::organize: return QStringLiteral("organize");
    }
    return {};
}

QString groupLabelKey(DownloadMenuGroup group)
{
    switch (group) {
    case DownloadMenuGroup::file: return QStringLiteral("contextMenu.groupFile");
    case DownloadMenuGroup::playback: return QStringLiteral("contextMenu.groupPlayback");
    case DownloadMenuGroup::source: return QStringLiteral("contextMenu.groupSource");
    case DownloadMenuGroup::organize: return QStringLiteral("contextMenu.groupOrganize");
    }
    return {};
}

QString groupIcon(DownloadMenuGroup group)
{
    switch (group) {
    case DownloadMenuGroup::file: return QStringLiteral("folder_open");
    case DownloadMenuGroup::playback: return QStringLiteral("play_circle_outline");
    case DownloadMenuGroup::source: return QStringLiteral("link");
    case DownloadMenuGroup::organize: return QStringLiteral("inventory_2");
    }
    return {};
}

// A popup cannot count on a compositor to show see-through corners, so the menu's window is cut to
// its rounded card whenever its size changes.
class DownloadRowMenuCorners : public QObject {
public:
    // The filter is a child of the menu and goes away with it, so nobody needs to keep the
    // pointer. It watches the one menu it is given; a submenu needs a filter of its own.
    DownloadRowMenuCorners(QMenu* menu, int radius) : QObject(menu), m_radius(radius) { menu->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            // The cast holds because the constructor installs the filter on a QMenu and nothing
            // else in this class installs it elsewhere.
            auto* menu = static_cast<QWidget*>(watched);
            QPainterPath card;
            card.addRoundedRect(QRectF(menu->rect()), m_radius, m_radius);
            // A mask either shows a pixel or hides it, so the curve is turned into a polygon with
            // whole-number points. The radius must match the one in the style sheet, or the cut
            // would run through the border or leave square corners outside it.
            menu->setMask(QRegion(card.toFillPolygon().toPolygon()));
        }
        // Returning false lets the menu go on to handle the resize or show event itself.
        return false;
    }

private:
    int m_radius;
};

// The row's menus and their submenus stand on the home card: its colour and border, the brand's
// corners, items of one height in the semibold label size, and dividers with room around the line.
// The shadow under a popup is the desktop's to draw.
void applyDownloadRowMenuLook(QMenu* menu, Brightness brightness)
{
    // The style sheet is a fixed text made for one brightness. A menu that is already built keeps
    // these colours if the theme changes; the next one built picks up the new ones.
    const bool dark = brightness == Brightness::dark;
    const AppColorScheme& scheme = AppColors::colorScheme(brightness, false);
    QColor border = QColor::fromRgba(dark ? AppColors::homeDarkBorderStrong() : scheme.outlineVariant);
    // The border's own alpha is scaled, so a fully opaque outline ends at 0.7 and one that was
    // half transparent at 0.35.
    if (!dark)
        border.setAlphaF(border.alphaF() * 0.7f);
    const QColor card = dark ? QColor::fromRgba(AppColors::homeDarkCardBg()) : QColor(Qt::white);
    const QColor text = QColor::fromRgba(dark ? AppColors::darkLightText() : scheme.onSurface);
    const QColor divider = QColor::fromRgba(dark ? AppColors::darkBorder() : AppColors::lightBorder());
    const int radius = currentBrandLook().home.menuRadius;
    // Card, text and divider are written as plain #rrggbb and so lose any alpha, while the border
    // is written with its alpha, which the light theme relies on. The radius is turned into a
    // string because this form of arg, which fills all places in one pass, takes strings.
    menu->setStyleSheet(
        QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: %3px; padding: 4px 0; "
                       "font-size: 14px; font-weight: 600; }"
                       "QMenu::item { min-height: 42px; padding: 0 12px; color: %4; background: transparent; }"
                       "QMenu::item:selected { background: palette(highlight); color: palette(highlighted-text); }"
                       "QMenu::separator { height: 1px; margin: 3px 0 4px 0; background: %5; }")
            .arg(card.name(), border.name(QColor::HexArgb), QString::number(radius), text.name(), divider.name()));
    new DownloadRowMenuCorners(menu, radius);
}

} // namespace

// An action without a group stands at the top level of the row's menu, for example openFile,
// pause, retry or delete_. The default covers new actions too, so one added later appears at the
// top level until it is listed here. The flat menu does not use this grouping.
std::optional<DownloadMenuGroup> downloadMenuGroupOf(DownloadContextMenuAction action)
{
    switch (action) {
    case A::showInFolder:
    case A::shareFile:
    case A::sendToDevice:
    case A::convert: return DownloadMenuGroup::file;
    case A::watchNow:
    case A::playNext:
    case A::addToQueue: return DownloadMenuGroup::playback;
    case A::copyUrl:
    case A::openInBrowser:
    case A::copyFilePath: return DownloadMenuGroup::source;
    case A::editNote:
    case A::addToPlaylist: return DownloadMenuGroup::organize;
    default: return std::nullopt;
    }
}

namespace {

// The note typed while the editor was open is not lost when the queue went meanwhile: the editor
// offers it again.
QCoro::Task<Result<void>> saveNoteThroughQueue(std::weak_ptr<DownloadControl> queue, qint64 id, QString note)
{
    // The queue may close between the typing and the saving, so it is looked up here. The locked
    // pointer stays in the coroutine and keeps the queue alive until the save has finished. A
    // closed queue becomes a failed result, which showNoteEditor treats like any other failed
    // save.
    const auto control = queue.lock();
    if (!control)
        co_return Result<void>::failure(AppException::storage(QStringLiteral("The download queue is closed")));
    QCoro::Task<Result<void>> save = control->saveUserNote(id, note);
    co_return co_await save;
}

} // namespace

// DownloadContextMenuService decides what the download's state allows; this method then drops what
// the app cannot carry out now, because a callback was not supplied or the queue or the schedules
// are gone. The order of the remaining actions is kept, and buildMenu relies on it.
QList<DownloadContextMenuAction> DownloadListActions::offeredActions(const DownloadEntity& download, bool fileMissing) const
{
    QList<A> offered;
    for (const A action : DownloadContextMenuService::enabledActions(download, bool(m_menu.sendToDevice), fileMissing)) {
        bool available = true;
        switch (action) {
        case A::stopAndSave: available = !m_queue.control.expired(); break;
        // Both halves are needed: one asks the user for a time, the other stores it. runMenuAction
        // checks them again, since the schedules can go away while the menu is open.
        case A::scheduleFor: available = m_menu.askSchedule && !m_queue.schedules.expired(); break;
        case A::editNote: available = m_menu.askNote && !m_queue.control.expired(); break;
        case A::addToPlaylist: available = bool(m_menu.addToPlaylist); break;
        case A::playNext: available = bool(m_menu.playNext); break;
        case A::addToQueue: available = bool(m_menu.addToQueue); break;
        case A::convert: available = bool(m_menu.convert); break;
        case A::reportError: available = bool(m_menu.reportError); break;
        case A::sendToDevice: available = bool(m_menu.sendToDevice); break;
        default: break;
        }
        if (available)
            offered.append(action);
    }
    return offered;
}

// Builds the menu and returns it without showing it; the parent given here owns it. The entries
// hold a copy of the download as it was at this moment, so a menu left open acts on that state and
// not on later changes of the row.
QMenu* DownloadListActions::buildMenu(const DownloadEntity& d, bool fileMissing, DownloadMenuShape shape,
                                      const DownloadPlaylistRowCallbacks& playlist, QWidget* parent)
{
    // Deleting, cancelling and taking out of the playlist read in the theme's error colour, their
    // labels as well as their icons.
    auto* menu = new TintedMenu(parent);
    menu->setObjectName(QStringLiteral("download_context_menu_") + QString::number(d.id));
    menu->setMinimumWidth(250);
    menu->setMaximumWidth(310);
    const Brightness brightness = menuBrightness(menu);
    // The tile's flat menu stands on the same card as the row's.
    const auto rowLook = [&](QMenu* shown) {
        applyDownloadRowMenuLook(shown, brightness);
        shown->setMinimumWidth(250);
        shown->setMaximumWidth(310);
    };
    rowLook(menu);
    const bool flat = shape == DownloadMenuShape::flat;
    if (flat) {
        // QWidget::setStyle does not take ownership, so the style is made a child of the menu and
        // is deleted with it.
        auto* style = new TileMenuStyle;
        style->setParent(menu);
        menu->setStyle(style);
    }
    const auto entryIcon = [flat](const QString& name, const QColor& colour, bool danger) {
        return flat ? tileMenuEntryIcon(name, colour, danger) : AppIcon::icon(name, colour, 18);
    };
    // The row's menus take away in the theme's error colour; the tile's flat menu in one fixed red.
    const auto dangerColour = [flat](const QWidget* shown) {
        return flat ? QColor::fromRgba(0xFFDC2626) : QColor::fromRgba(AppColors::colorScheme(menuBrightness(shown), false).error);
    };
    const auto entryColour = [&](const QWidget* shown, A action) {
        return destructive(action) ? dangerColour(shown) : iconColor(action, menuBrightness(shown));
    };
    QPointer<DownloadListActions> self(this);
    const QString id = QString::number(d.id);
    // Adds one entry to the main menu or to a submenu. It captures locals by reference, which is
    // fine because it is called only while the menu is being built.
    auto addAction = [&](QMenu* into, A action) {
        QAction* entry = into->addAction(entryIcon(actionIcon(action), entryColour(into, action), destructive(action)),
                                         actionLabel(action, d));
        entry->setObjectName(QStringLiteral("download_context_action_") + id + QLatin1Char('_') + name(action));
        if (destructive(action))
            TintedMenu::tint(entry, entryColour(into, action));
        // By the time of a click the locals of buildMenu are gone, so this handler captures
        // copies. With this object as the connection's context, the link ends when the object is
        // deleted. The coroutine is started and not waited for.
        QObject::connect(entry, &QAction::triggered, this, [self, action, d, fileMissing, shape] {
            if (self)
                QCoro::connect(self->runMenuAction(action, d, fileMissing, shape), self.data(), [] {});
        });
    };
    const QList<A> actions = offeredActions(d, fileMissing);
    if (shape == DownloadMenuShape::flat) {
        for (const A action : actions) {
            // Link copying and deleting each start a new section, unless they would be the first
            // entry. With openFile, copyUrl and delete_ the menu has two dividers; with delete_
            // alone it has none.
            if ((action == A::copyUrl || action == A::delete_) && !menu->actions().isEmpty())
                menu->addSeparator();
            addAction(menu, action);
        }
    } else {
        // Top-level entries keep the order in which each first occurs; a group collects its
        // actions where its first one stands.
        struct Entry {
            // One of the two is set in an entry: the action for a plain line, the group for a
            // place where a group's actions gather.
            std::optional<A> action;
            std::optional<DownloadMenuGroup> group;
        };
        // For openFile, showInFolder, copyUrl, shareFile, delete_ the list becomes openFile, the
        // file group, the source group, delete_. The file group holds showInFolder and shareFile
        // and becomes a submenu; the source group holds copyUrl alone and becomes a plain line.
        // The order lives in this list, because the hash has none.
        QList<Entry> entries;
        QHash<int, QList<A>> grouped;
        for (const A action : actions) {
            const std::optional<DownloadMenuGroup> group = downloadMenuGroupOf(action);
            if (!group) {
                entries.append({action, std::nullopt});
                continue;
            }
            // This test must come before the append below, which creates the group's list. The
            // other way round the group would already be known and would get no place in the menu.
            if (!grouped.contains(int(*group)))
                entries.append({std::nullopt, group});
            grouped[int(*group)].append(action);
        }
        for (const Entry& entry : entries) {
            if (entry.action) {
                // Here cancel gets a divider as well as delete_, so a menu offering both sets each
                // apart. The check for an empty menu avoids a line at the very top.
                if (destructive(*entry.action) && !menu->actions().isEmpty())
                    menu->addSeparator();
                addAction(menu, *entry.action);
                continue;
            }
            const QList<A>& members = grouped[int(*entry.group)];
            // A submenu for a single action would cost a needless step, so that action goes
            // straight into the main menu.
            if (members.size() == 1) {
                addAction(menu, members.first());
                continue;
            }
            // The submenu is given the menu as its parent because addMenu with an existing menu
            // does not take ownership of it.
            QMenu* sub = new TintedMenu(l10n(groupLabelKey(*entry.group)), menu);
            rowLook(sub);
            sub->setIcon(AppIcon::icon(groupIcon(*entry.group), QColor::fromRgba(AppColors::metaText(menuBrightness(menu))), 18));
            menu->addMenu(sub);
            sub->setObjectName(QStringLiteral("download_context_group_") + id + QLatin1Char('_') + groupName(*entry.group));
            // The line that opens the submenu is a separate action object. It carries the
            // submenu's name too, so either can be found by it.
            sub->menuAction()->setObjectName(sub->objectName());
            for (const A action : members)
                addAction(sub, action);
        }
        // Priority is offered while a download is still waiting, and only in the row's grouped
        // menu, since this stands in that branch. It also needs the queue, which stores the
        // choice.
        if ((d.status == DownloadStatus::pending || d.status == DownloadStatus::queued) && !m_queue.control.expired()) {
            menu->addSeparator();
            QMenu* priority = menu->addMenu(AppIcon::icon(QStringLiteral("low_priority"), QColor::fromRgba(AppColors::metaText(menuBrightness(menu))), 18),
                                            l10n(QStringLiteral("smartQueue.setPriority")));
            priority->setObjectName(QStringLiteral("download_context_priority_") + id);
            rowLook(priority);
            priority->menuAction()->setObjectName(priority->objectName());
            // An action group is exclusive by default, so checking one level unchecks the others.
            auto* exclusive = new QActionGroup(priority);
            // The stored number maps 1 to high and -1 to low. Anything else, such as 0 or 2, shows
            // as normal, so one of the three levels is marked whatever the number is.
            const DownloadPriority current = d.priority == 1    ? DownloadPriority::high
                                             : d.priority == -1 ? DownloadPriority::low
                                                                : DownloadPriority::normal;
            // The choice reads as a radio mark, filled in the accent on the stored priority; the
            // menu's own check mark would stand beside it, so it is not drawn.
            priority->setStyleSheet(priority->styleSheet() + QStringLiteral("QMenu::indicator { width: 0px; height: 0px; }"));
            const QColor chosenMark = QColor::fromRgba(AppColors::colorScheme(menuBrightness(menu), false).primary);
            const QColor otherMark = QColor::fromRgba(AppColors::metaText(menuBrightness(menu)));
            for (const DownloadPriority level : {DownloadPriority::low, DownloadPriority::normal, DownloadPriority::high}) {
                // The mark is drawn into the icon when the menu is built; a click changes the
                // check state but not this picture. The next menu reads the stored priority again.
                const bool chosen = level == current;
                QAction* entry = priority->addAction(
                    AppIcon::icon(chosen ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"),
                                  chosen ? chosenMark : otherMark, 18),
                    l10n(displayLabelKey(level)));
                entry->setCheckable(true);
                entry->setChecked(chosen);
                exclusive->addAction(entry);
                // Takes what follows the first dot of the label key: "a.low" gives "low", and
                // "a.b.low" would give "b.low". Renaming a label key therefore renames the entry's
                // object as well.
                const QString levelName = displayLabelKey(level).section(QLatin1Char('.'), 1);
                entry->setObjectName(QStringLiteral("download_priority_") + id + QLatin1Char('_') + levelName);
                const qint64 downloadId = d.id;
                QObject::connect(entry, &QAction::triggered, this, [self, downloadId, level] {
                    if (self)
                        QCoro::connect(self->setPriorityWithFeedback(downloadId, level), self.data(), [] {});
                });
            }
        }
    }

    // The playlist entries of a row inside an open user playlist.
    if (playlist.any()) {
        menu->addSeparator();
        QMenu* into = menu;
        // Counts the callbacks that are set. With moveUp and remove the count is 2 and the row's
        // menu puts them in a submenu; with remove alone, or in the flat menu, the entries follow
        // the divider directly.
        const int count = int(bool(playlist.moveUp)) + int(bool(playlist.moveDown)) + int(bool(playlist.remove));
        if (shape == DownloadMenuShape::grouped && count > 1) {
            into = new TintedMenu(l10n(QStringLiteral("common.playlist")), menu);
            rowLook(into);
            into->setIcon(AppIcon::icon(QStringLiteral("playlist_play"), QColor::fromRgba(AppColors::metaText(menuBrightness(menu))), 18));
            menu->addMenu(into);
            into->setObjectName(QStringLiteral("download_context_playlist_") + id);
            into->menuAction()->setObjectName(into->objectName());
        }
        const QColor accent = QColor::fromRgba(AppColors::colorScheme(menuBrightness(menu), false).primary);
        const QColor error = dangerColour(menu);
        // A callback that is not set leaves its entry out. The object prefix has a second use: it
        // tells the removal entry from the two moves, for the stronger icon box and the tinted
        // label, so the text compared below must stay equal to the one passed in.
        auto addPlaylist = [&](const std::function<void(DownloadEntity)>& callback, const QString& key, const QString& icon,
                               const QColor& color, const QString& objectPrefix) {
            if (!callback)
                return;
            QAction* entry = into->addAction(entryIcon(icon, color, objectPrefix == QLatin1String("download_playlist_remove_")), l10n(key));
            entry->setObjectName(objectPrefix + id);
            if (objectPrefix == QLatin1String("download_playlist_remove_"))
                TintedMenu::tint(entry, error);
            // The callback is copied into the handler because the struct it comes from is a
            // reference that may be gone by the time of the click.
            QObject::connect(entry, &QAction::triggered, this, [callback, d] { callback(d); });
        };
        addPlaylist(playlist.moveUp, QStringLiteral("playlist.rowMenu.moveUp"), QStringLiteral("arrow_upward"), accent,
                    QStringLiteral("download_playlist_move_up_"));
        addPlaylist(playlist.moveDown, QStringLiteral("playlist.rowMenu.moveDown"), QStringLiteral("arrow_downward"), accent,
                    QStringLiteral("download_playlist_move_down_"));
        addPlaylist(playlist.remove, QStringLiteral("rightPanel.actionRemoveFromList"), QStringLiteral("playlist_remove"),
                    error, QStringLiteral("download_playlist_remove_"));
    }
    return menu;
}

// The parameters are taken by value because the coroutine pauses at its awaits, long after the
// caller's own variables may have ended. What offeredActions checked can have changed since the
// menu was built, so the cases that use a callback or the schedules test them again.
QCoro::Task<> DownloadListActions::runMenuAction(DownloadContextMenuAction action, DownloadEntity d, bool fileMissing,
                                                 DownloadMenuShape shape)
{
    QPointer<DownloadListActions> self(this);
    switch (action) {
    case A::openFile:
    case A::watchNow: {
        QCoro::Task<> open = openDownload(d);
        co_await open;
        break;
    }
    case A::showInFolder: {
        QCoro::Task<> reveal = openFileLocation(d);
        co_await reveal;
        break;
    }
    case A::shareFile: {
        // Without a path nothing is shared, and this case shows no message of its own.
        const std::optional<QString> path = downloadFileWithinSaveFolder(d, QStringLiteral("share"));
        if (!path)
            break;
        QCoro::Task<NativeShareFileResult> sharing = FileShareService::shareFile(*path);
        const NativeShareFileResult shared = co_await sharing;
        // This object may have been deleted while the share sheet was starting, so self is tested
        // before the member m_context is read. A successful start is silent; a missing file has
        // its own text and the other outcomes share a general one.
        if (self && shared != NativeShareFileResult::opened)
            AppSnackBar::error(m_context, l10n(shared == NativeShareFileResult::fileMissing
                                                   ? QStringLiteral("downloads.fileMissingError")
                                                   : QStringLiteral("errors.unexpectedError")));
        break;
    }
    case A::sendToDevice:
        // Calling an empty std::function throws, so the callback is tested here too. It takes a
        // list of ids, and a single row passes a list of one.
        if (m_menu.sendToDevice) {
            QCoro::Task<> sending = m_menu.sendToDevice(m_context, {d.id});
            co_await sending;
        }
        break;
    case A::pause: {
        // Pause, startNow and cancel share runPrimaryAction, while resume, retry and stopAndSave
        // have their own methods that take the id alone.
        QCoro::Task<> pause = runPrimaryAction(DownloadPrimaryAction::pause, d);
        co_await pause;
        break;
    }
    case A::resume: {
        QCoro::Task<> resume = resumeWithFeedback(d.id);
        co_await resume;
        break;
    }
    case A::stopAndSave: {
        QCoro::Task<> stop = stopAndSaveWithFeedback(d.id);
        co_await stop;
        break;
    }
    case A::startNow: {
        QCoro::Task<> start = runPrimaryAction(DownloadPrimaryAction::startNow, d);
        co_await start;
        break;
    }
    case A::cancel: {
        QCoro::Task<> cancel = runPrimaryAction(DownloadPrimaryAction::cancel, d);
        co_await cancel;
        break;
    }
    case A::retry: {
        QCoro::Task<> retry = retryWithFeedback(d.id);
        co_await retry;
        break;
    }
    case A::copyUrl: {
        QCoro::Task<> copy = copyDownloadUrl(d);
        co_await copy;
        break;
    }
    case A::openInBrowser: {
        QCoro::Task<> open = openInBrowser(d, fileMissing);
        co_await open;
        break;
    }
    case A::copyFilePath: {
        QCoro::Task<> copy = copyDownloadFilePath(d);
        co_await copy;
        break;
    }
    case A::editNote: {
        QCoro::Task<> edit = showNoteEditor(d);
        co_await edit;
        break;
    }
    case A::delete_: {
        QCoro::Task<> remove = deleteDownload(d);
        co_await remove;
        break;
    }
    case A::playNext:
    case A::addToQueue: {
        // A reference to the member is enough here, since the callback runs at once with no await
        // in between.
        const auto& queueIt = action == A::playNext ? m_menu.playNext : m_menu.addToQueue;
        if (!queueIt)
            break;
        queueIt(d);
        // The tile changes the play queue quietly; the row says what it did.
        if (shape == DownloadMenuShape::grouped && mounted())
            AppSnackBar::info(m_context, l10n(titleKey(action)));
        break;
    }
    case A::scheduleFor: {
        // Checked before the question is asked, so the user does not pick a time that has nowhere
        // to go.
        if (!m_menu.askSchedule || m_queue.schedules.expired() || !mounted())
            break;
        QCoro::Task<std::optional<std::pair<QDateTime, RecurrenceRule>>> ask = m_menu.askSchedule(m_context);
        const std::optional<std::pair<QDateTime, RecurrenceRule>> choice = co_await ask;
        // No choice means the question was dismissed. The order of the tests matters: mounted() is
        // a member call, so self has to be tested first.
        if (!choice || !self || !mounted())
            break;
        // The schedules are locked after the answer and not before, so an open question does not
        // keep them alive. From here the pointer holds them until the new schedule has been handed
        // over.
        const auto schedules = m_queue.schedules.lock();
        if (!schedules)
            break;
        QCoro::Task<> schedule = schedules->scheduleFor(d.id, choice->first, choice->second);
        co_await schedule;
        break;
    }
    case A::redownload: {
        QCoro::Task<> recover = recoverMissingFile(d);
        co_await recover;
        break;
    }
    case A::convert: {
        if (!m_menu.convert)
            break;
        QCoro::Task<> opening = openInStudio(d, m_menu.convert);
        co_await opening;
        break;
    }
    case A::reportError:
        if (m_menu.reportError)
            m_menu.reportError(d);
        break;
    case A::addToPlaylist: {
        if (!m_menu.addToPlaylist || !mounted())
            break;
        QCoro::Task<std::optional<std::pair<qint64, QString>>> add = m_menu.addToPlaylist(m_context, {d.id});
        // The pair holds the number shown in the message and the playlist's name. With no value,
        // for instance after the user backs out, nothing is shown.
        const std::optional<std::pair<qint64, QString>> added = co_await add;
        if (added && self && mounted())
            AppSnackBar::success(m_context, l10n(QStringLiteral("playlist.addSuccess"),
                                                 {{QStringLiteral("count"), QString::number(added->first)},
                                                  {QStringLiteral("name"), added->second}}));
        break;
    }
    }
}

QCoro::Task<> DownloadListActions::stopAndSaveWithFeedback(qint64 id)
{
    // The locked pointer keeps the queue alive across the await below. If the queue is already
    // gone, the method ends without a message.
    const auto control = m_queue.control.lock();
    if (!control)
        co_return;
    QPointer<DownloadListActions> self(this);
    QCoro::Task<bool> stop = control->stopAndSaveDownload(id);
    const bool accepted = co_await stop;
    // A false result is the queue turning the request down, and that is reported; an accepted
    // request is silent here.
    if (!accepted && self)
        showRefusal();
}

QCoro::Task<> DownloadListActions::setPriorityWithFeedback(qint64 id, DownloadPriority priority)
{
    const auto control = m_queue.control.lock();
    if (!control)
        co_return;
    QPointer<DownloadListActions> self(this);
    QCoro::Task<bool> set = control->setPriority(id, priority);
    const bool stored = co_await set;
    // A priority that was stored brings no message; the user hears only of a failure, and only
    // while the view is there to show it.
    if (!stored && self && mounted())
        AppSnackBar::error(m_context, l10n(QStringLiteral("home.preferenceSaveFailed")));
}

// Asks for the note, saves it and reports the result. After a failed save the message's retry
// button calls this method again with the typed text as the draft, so the cycle can repeat until
// the save works or the user stops.
QCoro::Task<> DownloadListActions::showNoteEditor(DownloadEntity download, std::optional<QString> draft)
{
    if (!m_menu.askNote || m_queue.control.expired() || !mounted())
        co_return;
    QPointer<DownloadListActions> self(this);
    // A draft wins even when it is empty. If the user cleared the note and the save failed, the
    // editor opens empty again and does not bring back the old note.
    QCoro::Task<std::optional<QString>> ask = m_menu.askNote(m_context, draft.value_or(download.userNote));
    const std::optional<QString> answer = co_await ask;
    // No answer means the editor was dismissed and the note stays as it was. An empty answer is
    // different: it goes on and is saved. mounted() is not tested here, so the note is still saved
    // when the view has gone and only the message is skipped.
    if (!answer || !self)
        co_return;
    QCoro::Task<Result<void>> save = saveNoteThroughQueue(m_queue.control, download.id, *answer);
    const Result<void> saved = co_await save;
    if (!self || !mounted())
        co_return;
    if (!saved.isSuccess()) {
        // The answer lives in this coroutine, which ends before the button can be pressed, so the
        // handler takes its own copy.
        const QString typed = *answer;
        AppSnackBar::error(m_context, readableMessage(*saved.exceptionOrNull()),
                           SnackAction{l10n(QStringLiteral("common.retry")), [self, download, typed] {
                                           if (self)
                                               QCoro::connect(self->showNoteEditor(download, typed), self.data(), [] {});
                                       }});
        co_return;
    }
    // The trimmed copy serves to pick the message; the text was saved as typed. Cutting from the
    // end is enough: a note of blanks and line breaks ends up empty and reads as cleared, while a
    // single visible character keeps it from becoming empty.
    QString trimmed = *answer;
    while (!trimmed.isEmpty() && trimmed.back().isSpace())
        trimmed.chop(1);
    AppSnackBar::success(m_context, l10n(trimmed.isEmpty() ? QStringLiteral("notes.noteCleared") : QStringLiteral("notes.noteSaved")));
}

// Three outcomes are tried in order: fetching a missing one-shot post again, the recovery for a
// failed YouTube download, and plainly opening the address.
QCoro::Task<> DownloadListActions::openInBrowser(DownloadEntity d, bool fileMissing)
{
    // This stands before the address is read, so a missing file of such a post goes to recovery
    // even when the download has no browser address.
    if (fileMissing && d.isOneShotBrowserPost()) {
        QCoro::Task<> recover = recoverMissingFile(d);
        co_await recover;
        co_return;
    }
    const QString url = d.browserUrl();
    if (url.isEmpty())
        co_return;
    // All three conditions must hold. A failed YouTube download without the recovery callback
    // falls through and opens its page like any other.
    if (d.status == DownloadStatus::failed && PlatformDetector::detectPlatform(url) == VideoPlatform::youtube &&
        m_menu.youtubeBrowserRecovery) {
        m_menu.youtubeBrowserRecovery(d);
        co_return;
    }
    if (m_menu.openInBrowser)
        m_menu.openInBrowser(url);
}

// Shared by the convert entry and launchStudioTool, which differ in what they pass as open. The
// file must lie in the save folder and be present before the view changes.
QCoro::Task<> DownloadListActions::openInStudio(DownloadEntity download, std::function<void(QString)> open)
{
    const std::optional<QString> path = downloadFileWithinSaveFolder(download, QStringLiteral("convert"));
    if (!path || !open)
        co_return;
    QPointer<DownloadListActions> self(this);
    // A file that is gone does not switch the view: the queue re-checks it and the user is told.
    QCoro::Task<bool> check = filePresent(download, *path);
    const bool present = co_await check;
    if (!present || !self)
        co_return;
    // The home view is left first and the file handed over second. The call after it uses the
    // parameter and the local path and no member of this object, so it does not depend on what
    // leaving the view does to it.
    if (m_onNavigateAway)
        m_onNavigateAway();
    open(*path);
}

// The conditions that cost little come first, so a row that is not completed does not touch the
// stored answers.
bool DownloadListActions::offersStudio(const DownloadEntity& download) const
{
    if (!m_menu.studioTools || !m_menu.launchStudioTool || download.status != DownloadStatus::completed)
        return false;
    // Painted rows ask often; the answer depends on the extension only.
    const QString extension = QFileInfo(download.filename).suffix().toLower();
    // Answers are kept by lower-case extension, so "clip.MP4" and "song.mp4" share one, and names
    // without an extension share the empty one. The first file name seen with an extension settles
    // it for later ones; this method does not refresh an answer once stored.
    auto known = m_studioByExtension.constFind(extension);
    if (known == m_studioByExtension.constEnd())
        known = m_studioByExtension.insert(extension, !m_menu.studioTools(download.filename).isEmpty());
    return *known;
}

// Returns a menu in every case, an empty one when no tools are supplied, so the caller need not
// test for null but may want to check for entries. The parent owns it.
QMenu* DownloadListActions::buildStudioMenu(const DownloadEntity& download, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("download_studio_menu_%1").arg(download.id));
    applyDownloadRowMenuLook(menu, menuBrightness(menu));
    if (!m_menu.studioTools)
        return menu;
    QPointer<DownloadListActions> self(this);
    for (const DownloadStudioTool& tool : m_menu.studioTools(download.filename)) {
        // The tool brings its own finished label, which is shown as it is and not looked up as a
        // text key.
        QAction* entry = menu->addAction(AppIcon::icon(tool.icon, QColor::fromRgba(AppColors::metaText(menuBrightness(menu))), 18), tool.label);
        entry->setObjectName(QStringLiteral("download_studio_tool_%1_%2").arg(download.id).arg(tool.tool));
        // The loop's tool is a reference that ends with the loop, so the handler keeps a copy of
        // the name.
        const QString name = tool.tool;
        QObject::connect(entry, &QAction::triggered, this, [self, download, name] {
            if (self)
                QCoro::connect(self->launchStudioTool(download, name), self.data(), [] {});
        });
    }
    return menu;
}

QCoro::Task<> DownloadListActions::launchStudioTool(DownloadEntity download, QString tool)
{
    // The callback is copied so that the lambda below can own it. It then runs after
    // openInStudio's awaits without reaching back into this object.
    const auto launch = m_menu.launchStudioTool;
    if (!launch)
        co_return;
    // openInStudio expects a function that takes a path alone, so the lambda adds the chosen tool
    // as the second argument. A launched tool thus goes through the same presence check and change
    // of view as convert. The download is moved because it is not used again here.
    QCoro::Task<> opening = openInStudio(std::move(download), [launch, tool](QString path) { launch(path, tool); });
    co_await opening;
}

} // namespace tarvo

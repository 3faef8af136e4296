/*
 * Shows the conversion library: status tabs, a search and grouping toolbar, a bar for the ticked
 * jobs, and the list itself. The search, filter, grouping and selection live in shared value
 * holders; the controls write to them, and a change in any holder or in the queue leads to
 * showAnew, which brings the widgets and the model up to date. Rows are painted by a delegate
 * rather than made of widgets, so clicks and tooltips are found by computing the same geometry
 * again. Row actions and batch actions go to the queue as coroutines, with a confirmation before
 * files are deleted.
 */
#include "features/converter/presentation/studio_screen/studio_library_view.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"
#include "features/converter/presentation/providers/studio_presets_notifier.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace tarvo {

namespace {

// The row height includes the gap between cards: 3 pixels go at the top and 3 at the bottom, so a
// 64 pixel row holds a 58 pixel card.
constexpr int kLibraryRowHeight = 64;
constexpr int kLibraryHeaderHeight = 34;
constexpr int kLibraryButton = 32;

QString libraryText(const char* key, const TrNamedArgs& named = {})
{
    return l10n(QStringLiteral("studioLibrarySurface.") + QLatin1String(key), named);
}

QString libraryActionIcon(StudioLibraryAction action)
{
    switch (action) {
    case StudioLibraryAction::cancel:
        return QStringLiteral("close_rounded");
    case StudioLibraryAction::play:
        return QStringLiteral("play_arrow_rounded");
    case StudioLibraryAction::openFolder:
        return QStringLiteral("folder_open_rounded");
    case StudioLibraryAction::retry:
        return QStringLiteral("refresh_rounded");
    case StudioLibraryAction::more:
        return QStringLiteral("more_vert_rounded");
    case StudioLibraryAction::removeFromList:
        return QStringLiteral("playlist_remove_rounded");
    case StudioLibraryAction::deleteFile:
        return QStringLiteral("delete_outline_rounded");
    }
    return {};
}

// Serves both as the tooltip of a painted button and as the text of a menu entry, so each action
// reads the same in both places.
QString libraryActionText(StudioLibraryAction action)
{
    switch (action) {
    case StudioLibraryAction::cancel:
        return l10n(QStringLiteral("common.cancel"));
    case StudioLibraryAction::play:
        return l10n(QStringLiteral("youtubeSearch.play"));
    case StudioLibraryAction::openFolder:
        return l10n(QStringLiteral("youtubeSearch.openFolder"));
    case StudioLibraryAction::retry:
        return l10n(QStringLiteral("youtubeSearch.retry"));
    case StudioLibraryAction::more:
        return l10n(QStringLiteral("common.more"));
    case StudioLibraryAction::removeFromList:
        return l10n(QStringLiteral("rightPanel.actionRemoveFromList"));
    case StudioLibraryAction::deleteFile:
        return libraryText("deleteFile");
    }
    return {};
}

// The icon of a job's status badge and its colour; the badge's background is the same colour at a
// low opacity.
struct LibraryStatusLook {
    QString icon;
    QRgb color;
};

LibraryStatusLook libraryStatusLook(ConversionStatus status, const AppSemanticColors& roles)
{
    switch (status) {
    case ConversionStatus::queued:
        return {QStringLiteral("schedule_rounded"), roles.accent};
    case ConversionStatus::probing:
    case ConversionStatus::converting:
    case ConversionStatus::paused:
        return {QStringLiteral("sync_rounded"), roles.accent};
    case ConversionStatus::completed:
        return {QStringLiteral("check_circle_rounded"), roles.success};
    case ConversionStatus::failed:
        return {QStringLiteral("error_rounded"), roles.danger};
    case ConversionStatus::cancelled:
        return {QStringLiteral("cancel_rounded"), AppColors::withOpacity(roles.textPrimary, 0.4)};
    }
    return {};
}

// Where a job row puts its parts; mirrored for a right-to-left reading.
struct LibraryRowGeometry {
    QRect card, check, dot, texts;
    QList<QRect> buttons;
};

// Works out the places left to right and mirrors them at the end. With a rect 600 wide at 0,0 and
// three buttons, the check box spans x 12 to 29, the badge 41 to 72, the buttons start at 490, 525
// and 560, and the texts get 84 to 477. Painting, clicks and tooltips must all pass the same rect,
// button count and direction, or a click would land on something other than what is drawn.
LibraryRowGeometry libraryRowGeometry(const QRect& rect, int buttons, Qt::LayoutDirection direction)
{
    LibraryRowGeometry g;
    g.card = rect.adjusted(0, 3, 0, -3);
    const int midY = g.card.center().y();
    QRect check(g.card.left() + 12, midY - 9, 18, 18);
    QRect dot(check.right() + 12, midY - 16, 32, 32);
    int right = g.card.right() - 8;
    QList<QRect> logical;
    // Buttons are placed from the right edge inwards, last one first; prepending keeps the list in
    // action order. In the end right marks the space left over for the texts.
    for (int i = buttons - 1; i >= 0; --i) {
        QRect b(right - kLibraryButton + 1, midY - kLibraryButton / 2, kLibraryButton, kLibraryButton);
        logical.prepend(b);
        right = b.left() - 4;
    }
    // The 20 taken off is the 12 pixel gap after the badge plus 8 pixels of room before the first
    // button.
    QRect texts(dot.right() + 12, g.card.top() + 8, right - dot.right() - 20, g.card.height() - 16);
    g.check = QStyle::visualRect(direction, rect, check);
    g.dot = QStyle::visualRect(direction, rect, dot);
    g.texts = QStyle::visualRect(direction, rect, texts);
    // Mirroring changes where a button stands but not its index, so buttons[i] still belongs to
    // actions[i] in a right-to-left layout.
    for (const QRect& b : logical)
        g.buttons << QStyle::visualRect(direction, rect, b);
    return g;
}

// Draws the rows and answers the pointer for them. Nothing is remembered between calls: each one
// asks for the row's actions and geometry again. The view is the delegate's parent, so the plain
// pointer to it stays valid for the delegate's life.
class StudioLibraryDelegate : public QStyledItemDelegate {
public:
    StudioLibraryDelegate(StudioLibraryView* view, std::shared_ptr<StudioSelectionNotifier> selection)
        : QStyledItemDelegate(view), m_view(view), m_selection(std::move(selection))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Headings and job rows differ in height, which is why the list must not be told that its
        // items are uniform.
        return {option.rect.width(), index.data(StudioLibraryModel::headerRole).toBool() ? kLibraryHeaderHeight : kLibraryRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cast holds because the list is given a StudioLibraryModel directly; putting a proxy
        // model in between would break it here and in the two event handlers.
        const auto* model = static_cast<const StudioLibraryModel*>(index.model());
        const StudioLibraryModel::Row& row = model->rowAt(index.row());
        const AppSemanticColors roles = AppColors::roles();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (row.header) {
            QFont font = option.font;
            font.setBold(true);
            font.setPixelSize(12);
            painter->setFont(font);
            painter->setPen(AppColors::qcolor(roles.textMuted));
            const QString text = QStringLiteral("%1  %2").arg(row.label.toUpper()).arg(row.count);
            painter->drawText(option.rect.adjusted(4, 10, -4, 0), int(Qt::AlignLeading | Qt::AlignVCenter) | Qt::TextSingleLine, text);
            // The heading branch leaves early and so has to undo the save itself.
            painter->restore();
            return;
        }
        const ConversionJob& job = model->jobAt(index.row());
        const QList<StudioLibraryAction> actions = studioLibraryRowActions(job);
        const LibraryRowGeometry g = libraryRowGeometry(option.rect, int(actions.size()), option.direction);
        QPainterPath card;
        // Half a pixel inwards puts the one pixel outline on pixel centres, so it is drawn sharp
        // and stays inside the card.
        card.addRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter->fillPath(card, AppColors::qcolor(row.selected ? AppColors::withOpacity(roles.accent, 0.10) : roles.surface1));
        painter->setPen(QPen(AppColors::qcolor(row.selected ? roles.accent : AppColors::withOpacity(roles.border, 0.8)), 1));
        painter->drawPath(card);

        // Only a picture of a check box, in the platform style's look. Its state comes from the
        // row's selected flag, which the model takes from the selection set, and not from the list
        // view's own selection.
        QStyleOptionButton check;
        check.rect = g.check;
        check.state = QStyle::State_Enabled | (row.selected ? QStyle::State_On : QStyle::State_Off);
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, option.widget);

        const LibraryStatusLook look = libraryStatusLook(job.status, roles);
        QPainterPath dot;
        dot.addRoundedRect(QRectF(g.dot), 8, 8);
        painter->fillPath(dot, AppColors::qcolor(AppColors::withOpacity(look.color, 0.14)));
        AppIcon::paint(*painter, QRectF(g.dot).adjusted(7, 7, -7, -7), look.icon, AppColors::qcolor(look.color));

        QFont name = option.font;
        name.setWeight(QFont::DemiBold);
        painter->setFont(name);
        painter->setPen(AppColors::qcolor(roles.textPrimary));
        // The name takes the upper half of the text area and the summary the lower: a 58 pixel
        // card leaves 42 pixels of text, 21 for each.
        const QRect nameRect(g.texts.left(), g.texts.top(), g.texts.width(), g.texts.height() / 2);
        painter->drawText(nameRect, int(Qt::AlignLeading | Qt::AlignVCenter) | Qt::TextSingleLine,
                          QFontMetrics(name).elidedText(job.outputFilename, Qt::ElideRight, nameRect.width()));
        QFont meta = option.font;
        QRgb metaColor = roles.textMuted;
        if (job.status == ConversionStatus::completed) {
            meta.setWeight(QFont::DemiBold);
            metaColor = roles.success;
        } else if (job.status == ConversionStatus::failed) {
            metaColor = roles.danger;
        }
        painter->setFont(meta);
        painter->setPen(AppColors::qcolor(metaColor));
        const QRect metaRect(g.texts.left(), nameRect.bottom(), g.texts.width(), g.texts.height() - nameRect.height());
        // Elided with the metrics of the font just set; measuring with the row's normal weight
        // would cut the semi-bold text of a completed job in the wrong place.
        painter->drawText(metaRect, int(Qt::AlignLeading | Qt::AlignVCenter) | Qt::TextSingleLine,
                          QFontMetrics(meta).elidedText(studioLibraryMetaLine(job), Qt::ElideRight, metaRect.width()));

        for (int i = 0; i < actions.size(); ++i) {
            const StudioLibraryAction action = actions[i];
            const bool accent = action == StudioLibraryAction::play || action == StudioLibraryAction::retry;
            AppIcon::paint(*painter, QRectF(g.buttons[i]).adjusted(6, 6, -6, -6), libraryActionIcon(action),
                           AppColors::qcolor(accent ? roles.accent : roles.textSecondary));
        }
        painter->restore();
    }

    // Acts on the release of the left button, first on the check box, then on the buttons. True
    // means the click was used; a click elsewhere on the card returns false and does nothing here.
    // Headings and other events go to the base class.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override
    {
        if (event->type() != QEvent::MouseButtonRelease || index.data(StudioLibraryModel::headerRole).toBool())
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const auto* library = static_cast<const StudioLibraryModel*>(model);
        // A copy, not a reference: toggling the selection or running an action can feed new inputs
        // to the model, which replaces the list that jobAt points into.
        const ConversionJob job = library->jobAt(index.row());
        const QList<StudioLibraryAction> actions = studioLibraryRowActions(job);
        const LibraryRowGeometry g = libraryRowGeometry(option.rect, int(actions.size()), option.direction);
        const QPoint at = mouse->position().toPoint();
        // The target reaches 6 pixels past the box on every side, 30 by 30 instead of 18 by 18. It
        // still ends short of the badge, which starts 12 pixels after the box.
        if (g.check.adjusted(-6, -6, 6, 6).contains(at)) {
            if (m_selection)
                m_selection->toggle(job.id);
            return true;
        }
        for (int i = 0; i < actions.size(); ++i) {
            if (!g.buttons[i].contains(at))
                continue;
            if (actions[i] == StudioLibraryAction::more) {
                // The menu runs its own event loop, in which the view may be destroyed. The
                // guarded pointer and the copied id let a chosen entry check for that before it
                // acts.
                QPointer<StudioLibraryView> view = m_view;
                QMenu menu;
                StudioLibraryView::fillMoreMenu(menu, job, [view, id = job.id](StudioLibraryAction entry) {
                    if (view)
                        view->runAction(id, entry);
                });
                const QWidget* host = option.widget;
                // Opens under the button's lower left corner, or at the pointer when the option
                // names no widget to map from.
                menu.exec(host ? host->mapToGlobal(g.buttons[i].bottomLeft()) : QCursor::pos());
            } else {
                m_view->runAction(job.id, actions[i]);
            }
            return true;
        }
        return false;
    }

    // The buttons are not widgets and have no tooltips of their own, so the button under the
    // pointer is looked up by geometry.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || index.data(StudioLibraryModel::headerRole).toBool())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const auto* library = static_cast<const StudioLibraryModel*>(index.model());
        const QList<StudioLibraryAction> actions = studioLibraryRowActions(library->jobAt(index.row()));
        const LibraryRowGeometry g = libraryRowGeometry(option.rect, int(actions.size()), option.direction);
        for (int i = 0; i < actions.size(); ++i)
            if (g.buttons[i].contains(event->pos())) {
                QToolTip::showText(event->globalPos(), libraryActionText(actions[i]), view);
                return true;
            }
        // Off the buttons, a tip still showing from one of them is taken away.
        QToolTip::hideText();
        return true;
    }

private:
    StudioLibraryView* m_view;
    std::shared_ptr<StudioSelectionNotifier> m_selection;
};

QLabel* libraryCentredLabel(const QString& text, QWidget* parent, bool bold)
{
    QLabel* label = wrappedBodyLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

// The order here is the order of the tabs on screen. The Active tab is made like the rest, and
// showAnew hides it when no job is active.
constexpr StudioStatusFilter kLibraryTabs[] = {StudioStatusFilter::all, StudioStatusFilter::active, StudioStatusFilter::completed,
                                               StudioStatusFilter::failed};
// The order of the entries in the grouping box. Their values are stored as item data, so
// reordering them does not disturb the saved choice.
constexpr StudioGroupBy kLibraryGroupings[] = {StudioGroupBy::tool, StudioGroupBy::date, StudioGroupBy::type};

QString libraryTabLabel(StudioStatusFilter filter)
{
    switch (filter) {
    case StudioStatusFilter::all:
        return libraryText("filterAll");
    case StudioStatusFilter::active:
        return libraryText("statusInProgress");
    case StudioStatusFilter::completed:
        return l10n(QStringLiteral("converter.status.completed"));
    case StudioStatusFilter::failed:
        return l10n(QStringLiteral("converter.status.failed"));
    }
    return {};
}

} // namespace

namespace {

// A menu entry in the danger colour, icon and text alike: a menu draws every entry's text in one
// colour, so this one is drawn by a widget of its own, lit like the others under the pointer.
class StudioDangerMenuEntry : public QWidget {
public:
    // Text and accessible name are read from the action once, here, so the action must have its
    // text before the entry is made.
    StudioDangerMenuEntry(QAction* action, const QString& iconName, QWidget* parent) : QWidget(parent), m_action(action)
    {
        setObjectName(QStringLiteral("studio-danger-entry"));
        // With hover on, the pointer's entering and leaving also counts for repainting, which the
        // highlight in paintEvent depends on.
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        const QColor danger = AppColors::qcolor(AppColors::roles().danger);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(10);
        auto* icon = new QLabel(this);
        icon->setFixedSize(18, 18);
        icon->setPixmap(AppIcon::icon(iconName, danger, 18).pixmap(18, 18));
        row->addWidget(icon);
        m_text = new QLabel(action->text(), this);
        m_text->setObjectName(QStringLiteral("studio-danger-entry-text"));
        m_text->setTextFormat(Qt::PlainText);
        m_text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(danger.name()));
        row->addWidget(m_text);
        row->addStretch(1);
        setAccessibleName(action->text());
    }
    QLabel* textLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Away from the pointer nothing is drawn, and the menu's own background shows through.
        if (!underMouse())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), AppColors::qcolor(AppColors::withOpacity(AppColors::roles().danger, 0.10)));
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // As with an ordinary button, dragging off the entry before letting go calls the action
        // off.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        // The menu closes first, as for its other entries, and then the action runs.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* menu = qobject_cast<QMenu*>(w)) {
                menu->close();
                break;
            }
        // Checked after the menu has closed, as the action belongs to the menu and could have gone
        // with it. Triggering it reaches the handler that fillMoreMenu connected.
        if (m_action)
            m_action->trigger();
    }

private:
    QPointer<QAction> m_action;
    QLabel* m_text = nullptr;
};

} // namespace

// Fills any menu with the entries for a job and reports the chosen one through run. It needs no
// view, so the caller decides what an entry does and how long the things it uses must live.
void StudioLibraryView::fillMoreMenu(QMenu& menu, const ConversionJob& job, const std::function<void(StudioLibraryAction)>& run)
{
    for (StudioLibraryAction entry : studioLibraryMoreActions(job)) {
        QAction* item = nullptr;
        if (entry == StudioLibraryAction::deleteFile) {
            // The menu is the parent and so owns the action; adding an action to a menu does not
            // by itself hand over ownership.
            auto* danger = new QWidgetAction(&menu);
            // The text has to be set first, because the entry widget copies it when constructed.
            danger->setText(libraryActionText(entry));
            danger->setDefaultWidget(new StudioDangerMenuEntry(danger, libraryActionIcon(entry), &menu));
            menu.addAction(danger);
            item = danger;
        } else {
            item = menu.addAction(AppIcon::icon(libraryActionIcon(entry), QColor(0x88, 0x88, 0x88), 18), libraryActionText(entry));
        }
        // The callback is copied into each connection, so the function passed in need not outlive
        // this call.
        QObject::connect(item, &QAction::triggered, &menu, [run, entry] { run(entry); });
    }
}

// Builds the widgets once and leaves their changing content to showAnew. The order matters in
// places: the holders are filled in before anything uses them, and the first showAnew comes last,
// when every widget it touches exists.
StudioLibraryView::StudioLibraryView(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("studio-library"));
    // Holders the caller left out are created here, so the rest of the class uses them without a
    // null check. Those passed in are shared, and their state can outlive this view. The queue,
    // job source, clock and player stay optional and are checked where they are used.
    if (!m_options.selection)
        m_options.selection = std::make_shared<StudioSelectionNotifier>();
    if (!m_options.search)
        m_options.search = std::make_shared<ValueHolder<QString>>();
    if (!m_options.filter)
        m_options.filter = std::make_shared<ValueHolder<StudioStatusFilter>>(StudioStatusFilter::all);
    if (!m_options.groupBy)
        m_options.groupBy = std::make_shared<ValueHolder<StudioGroupBy>>(StudioGroupBy::date);
    // The question can be replaced by the caller. The default lambda captures nothing, which
    // matters for a coroutine: captures live in the lambda object and not in the coroutine's
    // frame, while the parameters are copied into the frame and survive the wait.
    if (!m_options.confirmDelete)
        m_options.confirmDelete = [](QWidget* context, int count) -> QCoro::Task<bool> {
            QCoro::Task<bool> asking = AppConfirmDialog::show(context, deleteTitle(count), deleteBody(count), l10n(QStringLiteral("common.delete")));
            co_return co_await asking;
        };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 0);
    column->setSpacing(10);

    // The strip has a fixed height and no vertical bar, so tabs that do not fit the width are
    // reached by scrolling sideways.
    auto* tabsScroll = new QScrollArea(this);
    tabsScroll->setFrameShape(QFrame::NoFrame);
    tabsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabsScroll->setWidgetResizable(true);
    tabsScroll->setFixedHeight(46);
    auto* tabsRow = new QWidget(tabsScroll);
    auto* tabs = new QHBoxLayout(tabsRow);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(6);
    for (StudioStatusFilter filter : kLibraryTabs) {
        auto* tab = new QPushButton(tabsRow);
        tab->setObjectName(QStringLiteral("studio-library-tab"));
        // showAnew reads this back to learn which filter a tab stands for.
        tab->setProperty("filter", int(filter));
        tab->setCursor(Qt::PointingHandCursor);
        // A button cannot draw rich text itself, so a label inside it shows the name and count in
        // their own weights.
        auto* text = new QLabel(tab);
        text->setTextFormat(Qt::RichText);
        // Lets clicks through to the button underneath the label.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* inner = new QHBoxLayout(tab);
        inner->setContentsMargins(12, 4, 12, 4);
        inner->addWidget(text);
        tab->setMinimumHeight(34);
        tabs->addWidget(tab);
        m_tabs << tab;
        connect(tab, &QPushButton::clicked, this, [this, filter] {
            m_options.filter->set(filter);
            // Ticks made under one tab are dropped on moving to another, so a batch action does
            // not reach jobs picked under the earlier tab.
            m_options.selection->clear();
        });
    }
    tabs->addStretch(1);
    tabsScroll->setWidget(tabsRow);
    // The library stands on the studio's ground: neither its tab strip nor its list fills its own.
    tabsScroll->viewport()->setAutoFillBackground(false);
    tabsRow->setAutoFillBackground(false);
    column->addWidget(tabsScroll);

    auto* toolbar = new QHBoxLayout();
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("studio-library-search"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(AppIcon::icon(QStringLiteral("search_rounded"), palette().color(QPalette::PlaceholderText), 18), QLineEdit::LeadingPosition);
    // Set before textChanged is connected, so restoring the text does not write back to the
    // holder.
    m_search->setText(m_options.search->value());
    toolbar->addWidget(m_search, 1);
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("studio-library-group"));
    for (StudioGroupBy groupBy : kLibraryGroupings) {
        const char* key = groupBy == StudioGroupBy::tool ? "groupTool" : groupBy == StudioGroupBy::date ? "groupDate" : "groupType";
        m_group->addItem(l10n(QStringLiteral("studioLibrarySurface.groupBy"), {{QStringLiteral("group"), libraryText(key)}}), int(groupBy));
    }
    toolbar->addWidget(m_group);
    column->addLayout(toolbar);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_options.search->set(text); });
    // activated comes only from the user's choice, so the index set by showAnew does not come back
    // here as a new grouping.
    connect(m_group, &QComboBox::activated, this, [this](int index) {
        m_options.groupBy->set(StudioGroupBy(m_group->itemData(index).toInt()));
    });

    // Stands between the toolbar and the list, and is shown only while something is selected.
    m_batchBar = new QWidget(this);
    m_batchBar->setObjectName(QStringLiteral("studio-library-batch"));
    auto* batch = new QHBoxLayout(m_batchBar);
    batch->setContentsMargins(0, 0, 0, 0);
    m_selectedCount = new QLabel(m_batchBar);
    m_selectedCount->setTextFormat(Qt::PlainText);
    batch->addWidget(m_selectedCount);
    m_selectAll = new QPushButton(m_batchBar);
    m_selectAll->setFlat(true);
    batch->addWidget(m_selectAll);
    batch->addStretch(1);
    const AppSemanticColors roles = AppColors::roles();
    auto* remove = new QPushButton(AppIcon::icon(QStringLiteral("playlist_remove_rounded"), AppColors::qcolor(roles.textSecondary), 18),
                                   l10n(QStringLiteral("converter.jobActions.remove")), m_batchBar);
    remove->setObjectName(QStringLiteral("studio-library-remove"));
    batch->addWidget(remove);
    auto* deleteFiles = new QPushButton(AppIcon::icon(QStringLiteral("delete_outline_rounded"), AppColors::qcolor(roles.danger), 18),
                                         libraryText("deleteFiles"), m_batchBar);
    deleteFiles->setObjectName(QStringLiteral("studio-library-delete"));
    deleteFiles->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(roles.danger)));
    batch->addWidget(deleteFiles);
    column->addWidget(m_batchBar);
    connect(m_selectAll, &QPushButton::clicked, this, &StudioLibraryView::toggleAllVisible);
    connect(remove, &QPushButton::clicked, this, [this] { run(removeSelected()); });
    connect(deleteFiles, &QPushButton::clicked, this, [this] { run(deleteSelected()); });

    // Pages are chosen by number, so the order in which they are added is fixed: 0 is the list, 1
    // the empty library, 2 the search or tab without matches.
    m_content = new QStackedWidget(this);
    m_model = new StudioLibraryModel(this);
    m_list = new QListView(m_content);
    m_list->setObjectName(QStringLiteral("studio-library-list"));
    m_list->setAccessibleName(l10n(QStringLiteral("converter.studio.mode.library")));
    m_list->setFrameShape(QFrame::NoFrame);
    // Ticks are kept in the selection holder, so the list view must not keep a second selection
    // beside it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(false);
    m_list->setMouseTracking(true);
    m_list->setModel(m_model);
    m_list->viewport()->setAutoFillBackground(false);
    // Given the same holder the view listens to, so a click on a check box comes back through
    // showAnew and repaints the row.
    m_list->setItemDelegate(new StudioLibraryDelegate(this, m_options.selection));
    m_content->addWidget(m_list);
    auto* empty = new QWidget(m_content);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto* emptyIcon = new QLabel(empty);
    emptyIcon->setPixmap(AppIcon::icon(QStringLiteral("video_library_rounded"), AppColors::qcolor(roles.textMuted), 48).pixmap(48, 48));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon);
    emptyColumn->addWidget(libraryCentredLabel(libraryText("noFilesTitle"), empty, true));
    emptyColumn->addWidget(libraryCentredLabel(libraryText("noFilesSubtitle"), empty, false));
    emptyColumn->addStretch(2);
    m_content->addWidget(empty);
    m_content->addWidget(libraryCentredLabel(libraryText("noMatches"), m_content, false));
    column->addWidget(m_content, 1);

    if (m_options.queue)
        connect(m_options.queue.get(), &ConversionQueueNotifier::changed, this, &StudioLibraryView::showAnew);
    // All four lead to the same full refresh. That stays cheap because showAnew and the model skip
    // what has not changed.
    for (ValueHolderBase* holder : std::initializer_list<ValueHolderBase*>{m_options.selection.get(), m_options.search.get(),
                                                                           m_options.filter.get(), m_options.groupBy.get()})
        connect(holder, &ValueHolderBase::changed, this, &StudioLibraryView::showAnew);
    showAnew();
}

// The time used for grouping by date; a caller can supply its own clock to make it fixed.
QDateTime StudioLibraryView::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTime();
}

// Starts a task from a slot that cannot await it. Nothing is done with its completion, hence the
// empty handler.
void StudioLibraryView::run(QCoro::Task<> task)
{
    QCoro::connect(std::move(task), this, [] {});
}

QList<QPushButton*> StudioLibraryView::tabs() const
{
    QList<QPushButton*> shown;
    // isHidden tells whether the tab itself was hidden. isVisible would also be false for every
    // tab as long as the window has not been shown.
    for (QPushButton* tab : m_tabs)
        if (!tab->isHidden())
            shown << tab;
    return shown;
}

// 0 for the list, 1 for an empty library, 2 when nothing matches.
int StudioLibraryView::contentPage() const
{
    return m_content->currentIndex();
}

// One file has a wording of its own without a number; any other count is put into the plural text.
QString StudioLibraryView::deleteTitle(int count)
{
    return count == 1 ? libraryText("deleteOneTitle") : libraryText("deleteManyTitle", {{QStringLiteral("count"), QString::number(count)}});
}

QString StudioLibraryView::deleteBody(int count)
{
    return count == 1 ? libraryText("deleteOneBody") : libraryText("deleteManyBody", {{QStringLiteral("count"), QString::number(count)}});
}

// Brings everything on screen in line with the jobs and the holders. It runs on each progress
// tick, so widgets are mostly written to only when their value differs; that also stops the search
// field and its holder from setting each other off in a circle.
void StudioLibraryView::showAnew()
{
    // A job source given by the caller wins over the queue's list; with neither, the library is
    // shown empty.
    const QList<ConversionJob> jobs = m_options.jobs    ? m_options.jobs()
                                      : m_options.queue ? m_options.queue->jobs()
                                                        : QList<ConversionJob>();
    const StudioStatusFilter filter = m_options.filter->value();
    const AppSemanticColors roles = AppColors::roles();
    for (QPushButton* tab : m_tabs) {
        const auto tabFilter = StudioStatusFilter(tab->property("filter").toInt());
        // Counted over all jobs, so typing in the search field does not change the numbers on the
        // tabs.
        const int count = studioStatusCount(jobs, tabFilter);
        tab->setVisible(tabFilter != StudioStatusFilter::active || count > 0);
        const bool marked = tabFilter == filter;
        auto* text = tab->findChild<QLabel*>();
        // The label goes into markup, so characters such as an ampersand or angle bracket must be
        // escaped.
        const QString label = libraryTabLabel(tabFilter).toHtmlEscaped();
        const QString html = QStringLiteral("<span style=\"color:%1;%2\">%3</span> <b style=\"color:%1\">%4</b>")
                                 .arg(AppColors::css(marked ? roles.accent : roles.textMuted), marked ? QStringLiteral("font-weight:bold;") : QString(), label)
                                 .arg(count);
        // A progress tick changes no count: the tabs are left as they are.
        const bool relabel = text->text() != html;
        // The marked property does not exist until a tab has been styled, so the first pass styles
        // every tab.
        if (!relabel && tab->property("marked").isValid() && tab->property("marked").toBool() == marked)
            continue;
        if (relabel) {
            text->setText(html);
            tab->setAccessibleName(QStringLiteral("%1 %2").arg(libraryTabLabel(tabFilter)).arg(count));
        }
        tab->setProperty("marked", marked);
        // The text is a child label: the tab takes its width from it, so nothing is cut. The width
        // stands in the tab's own sheet, since the program's sheet sets every button's least width.
        const int width = text->sizeHint().width() + 2 * 12 + 2;
        tab->setStyleSheet(marked ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; padding: 0px; min-width: %3px; }")
                                        .arg(AppColors::css(AppColors::withOpacity(roles.accent, 0.10)), AppColors::css(roles.accent))
                                        .arg(width)
                                  : QStringLiteral("QPushButton { background: transparent; border: 1px solid transparent; border-radius: 8px; padding: 0px; min-width: %1px; }")
                                        .arg(width));
        tab->setMinimumWidth(width);
    }
    const QString hint = libraryText("searchFiles", {{QStringLiteral("count"), QString::number(jobs.size())}});
    if (m_search->placeholderText() != hint)
        m_search->setPlaceholderText(hint);
    // Setting the same text again would move the cursor to the end while the user is typing in the
    // middle.
    if (m_search->text() != m_options.search->value())
        m_search->setText(m_options.search->value());
    // A grouping the box does not offer gives -1, and the box then keeps the entry it has.
    const int group = m_group->findData(int(m_options.groupBy->value()));
    if (group >= 0 && group != m_group->currentIndex())
        m_group->setCurrentIndex(group);

    const QSet<QString> selection = m_options.selection->value();
    // The model must have its inputs before visibleIds is read below, or the bar and the page
    // would be chosen from the previous state.
    m_model->setInputs({jobs, m_options.search->value(), filter, m_options.groupBy->value(), selection, now()});
    const QStringList& visible = m_model->visibleIds();
    m_batchBar->setVisible(!selection.isEmpty());
    // Counts the whole selection, including jobs the search now hides: with three ticked and a
    // search that leaves one of them, it still says three.
    m_selectedCount->setText(l10n(QStringLiteral("youtubePlaylist.selectedCount"), {{QStringLiteral("count"), QString::number(selection.size())}}));
    // all_of is true for an empty range, so without the first test an empty list would offer to
    // deselect all.
    const bool allVisibleSelected =
        !visible.isEmpty() && std::all_of(visible.begin(), visible.end(), [&](const QString& id) { return selection.contains(id); });
    const QString toggle = l10n(allVisibleSelected ? QStringLiteral("youtubePlaylist.deselectAll") : QStringLiteral("youtubePlaylist.selectAll"));
    if (m_selectAll->text() != toggle)
        m_selectAll->setText(toggle);
    // No jobs at all comes first, since an empty library has no visible rows either and would
    // otherwise be shown as a search without matches.
    m_content->setCurrentIndex(jobs.isEmpty() ? 1 : visible.isEmpty() ? 2 : 0);
}

// Uses the same test as the button's label in showAnew, so the click does what the button says.
// With 4 of 5 visible jobs ticked it selects all 5; with 5 of 5 it clears the selection, including
// ticks on jobs that are not visible.
void StudioLibraryView::toggleAllVisible()
{
    const QSet<QString> selection = m_options.selection->value();
    const QStringList& visible = m_model->visibleIds();
    const bool allVisibleSelected =
        !visible.isEmpty() && std::all_of(visible.begin(), visible.end(), [&](const QString& id) { return selection.contains(id); });
    if (allVisibleSelected)
        m_options.selection->clear();
    else
        m_options.selection->selectAll(visible);
}

// Removes the ticked jobs from the queue without asking first. With nothing ticked or no queue it
// ends at once.
QCoro::Task<> StudioLibraryView::removeSelected()
{
    const QSet<QString> selected = m_options.selection->value();
    if (selected.isEmpty() || !m_options.queue)
        co_return;
    // A share of its own, because the view may be gone by the time the removal is done. After the
    // wait only this local is used, not a member.
    std::shared_ptr<StudioSelectionNotifier> selection = m_options.selection;
    QCoro::Task<> removing = m_options.queue->removeJobs(QStringList(selected.begin(), selected.end()));
    co_await removing;
    selection->clear();
}

// Asks once for all the ticked jobs, then has the queue delete their files. Declining leaves the
// selection as it was.
QCoro::Task<> StudioLibraryView::deleteSelected()
{
    // The ids are fixed before the question is asked, so the jobs deleted are the ones the dialog
    // counted, even if the ticks change meanwhile.
    const QSet<QString> selected = m_options.selection->value();
    if (selected.isEmpty() || !m_options.queue)
        co_return;
    std::shared_ptr<StudioSelectionNotifier> selection = m_options.selection;
    // Queue and selection are both held locally before the first wait; nothing after it reads a
    // member of the view.
    std::shared_ptr<ConversionQueueNotifier> queue = m_options.queue;
    QCoro::Task<bool> asking = m_options.confirmDelete(this, int(selected.size()));
    const bool confirmed = co_await asking;
    if (!confirmed)
        co_return;
    QCoro::Task<> deleting = queue->deleteJobsFiles(QStringList(selected.begin(), selected.end()));
    co_await deleting;
    selection->clear();
}

// The single way from a row's buttons and its menu to the queue. Without a queue no action does
// anything, even when the jobs come from another source.
void StudioLibraryView::runAction(const QString& jobId, StudioLibraryAction action)
{
    if (!m_options.queue)
        return;
    std::shared_ptr<ConversionQueueNotifier> queue = m_options.queue;
    switch (action) {
    case StudioLibraryAction::cancel:
        run(queue->cancelJob(jobId));
        return;
    case StudioLibraryAction::retry:
        run(queue->retryJob(jobId));
        return;
    case StudioLibraryAction::openFolder:
        queue->revealOutputFile(jobId);
        return;
    case StudioLibraryAction::removeFromList:
        run(queue->removeJob(jobId));
        return;
    case StudioLibraryAction::play:
        // The job is looked up again by id, so the player gets its present state; if it has left
        // the queue, nothing is played.
        for (const ConversionJob& job : queue->jobs())
            if (job.id == jobId && m_options.play)
                m_options.play(job);
        return;
    case StudioLibraryAction::deleteFile:
        run(deleteOne(jobId));
        return;
    // Opening the menu is the delegate's work, and what is chosen there comes back here as an
    // action of its own.
    case StudioLibraryAction::more:
        return;
    }
}

} // namespace tarvo

namespace tarvo {

// Takes the id by value: the coroutine goes on after runAction has returned, when a reference to
// the caller's string could be dangling.
QCoro::Task<> StudioLibraryView::deleteOne(QString id)
{
    // The view can be closed while the question is open. The guarded pointer shows this after the
    // wait, and the file is then left alone even if the answer was yes.
    QPointer<StudioLibraryView> self(this);
    std::shared_ptr<ConversionQueueNotifier> queue = m_options.queue;
    QCoro::Task<bool> asking = m_options.confirmDelete(this, 1);
    const bool confirmed = co_await asking;
    if (!confirmed || !self || !queue)
        co_return;
    QCoro::Task<> deleting = queue->deleteJobFile(id);
    co_await deleting;
}

} // namespace tarvo

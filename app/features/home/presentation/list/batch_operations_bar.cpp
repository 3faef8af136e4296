/*
 * Builds the toolbar that acts on the selected downloads, and runs those actions as coroutines.
 * The host pushes its downloads, selection and missing files in through setState; refresh then
 * sorts the selected records into lists of eligible ids, and those lists decide which buttons show
 * and which ids an action gets. An action copies its ids, waits for the queue, the list actions or
 * a question, checks that the bar still exists, and takes finished ids out through drop, which
 * announces the remaining selection by signal. Buttons are found by object name, so the names in
 * the constructor's table and those passed to button() must agree.
 */
#include "features/home/presentation/list/batch_operations_bar.h"
#include "core/widgets/elided_label.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/fade_slide.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_list_actions.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QWheelEvent>

namespace tarvo {

namespace {
// The rename question: a pattern field whose OK follows the text.
QCoro::Task<std::optional<QString>> askPattern(QPointer<QWidget> context)
{
    if (!context)
        co_return std::nullopt;
    // In the look of the program's other questions: the title as its heading, then the pattern
    // field with the help under it, and Cancel before the filled OK at the row's end.
    QDialog* dialog = questionDialog(context, QStringLiteral("batch-rename-dialog"), l10n(QStringLiteral("batchOps.renameDialogTitle")),
                                     l10n(QStringLiteral("batchOps.renamePatternHelp")));
    auto* field = new QLineEdit(dialog);
    field->setPlaceholderText(l10n(QStringLiteral("batchOps.renamePatternHint")));
    // Index 1 puts the field after the heading at index 0. The cast is unchecked, so
    // questionDialog has to give its dialog a QVBoxLayout.
    static_cast<QVBoxLayout*>(dialog->layout())->insertWidget(1, field);
    auto* cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), dialog);
    cancel->setObjectName(QStringLiteral("batch-rename-cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    // Without this, Cancel could become the default button while it has focus, and Enter would no
    // longer mean OK.
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton(l10n(QStringLiteral("common.ok")), dialog);
    ok->setObjectName(QStringLiteral("batch-rename-ok"));
    ok->setProperty("variant", QStringLiteral("filled"));
    ok->setDefault(true);
    ok->setEnabled(false);
    addQuestionAnswers(dialog, {cancel, ok});
    // Blanks alone do not count as a pattern: "  " trims to an empty string and OK stays disabled.
    QObject::connect(field, &QLineEdit::textChanged, ok, [ok](const QString& text) { ok->setEnabled(!text.trimmed().isEmpty()); });
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    field->setFocus();
    // open() returns at once, so the event loop keeps running while the coroutine waits for
    // finished, which comes with acceptance as well as with rejection.
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    // The field belongs to the dialog, so its text is taken before the dialog is given up for
    // deletion.
    const QString text = field->text().trimmed();
    dialog->deleteLater();
    if (result != QDialog::Accepted || text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

// The bar's own button: 38 high, icon-only 38 wide. A tinted one (an accent colour, or emphasized)
// lays its tint under the icon and around it; a plain one stands on the card surface. Hover and
// the keyboard's focus ease in and out over 120 ms; icon and label keep the normal foreground.
class BatchActionButton : public QPushButton {
public:
    // The tint's role, read for the theme the button paints in, so a live switch of theme or brand
    // shows at once; none for a plain button.
    using Tint = std::function<QColor(Brightness)>;

    BatchActionButton(QString icon, Tint tint, bool emphasized, QWidget* parent)
        : QPushButton(parent), m_icon(std::move(icon)), m_tint(std::move(tint)), m_emphasized(emphasized)
    {
        // Makes Qt send the HoverEnter and HoverLeave events that event() turns into the fade.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        // Pairs each animation with the member it drives. The lambda keeps its own copy of the
        // member's address, so it stays valid after the loop, and each step stores the value and
        // repaints.
        for (const auto& [change, shown] : {std::pair{&m_hoverChange, &m_hover}, std::pair{&m_focusChange, &m_focus}}) {
            *change = new QVariantAnimation(this);
            double* value = shown;
            connect(*change, &QVariantAnimation::valueChanged, this, [this, value](const QVariant& v) {
                *value = v.toDouble();
                update();
            });
        }
    }

    QSize sizeHint() const override
    {
        // With a label the width is margin 12, icon 18, gap 8, text, slack 2 and margin 12: a text
        // 50 wide gives 102. paintEvent uses the same 12, 18 and 8, so the two must change
        // together.
        if (text().isEmpty())
            return QSize(38, 38);
        // A pixel of slack: the advance is rounded, the eliding is not.
        return QSize(12 + 18 + 8 + fontMetrics().horizontalAdvance(text()) + 2 + 12, 38);
    }
    // The button never offers to shrink below its full label; when room runs out, the strip
    // scrolls instead.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* e) override
    {
        // Hiding counts as leaving, so a button hidden under the pointer does not come back
        // highlighted. Each case only adds to the normal handling, as every event still goes on to
        // QPushButton below.
        switch (e->type()) {
        case QEvent::HoverEnter: ease(m_hoverChange, m_hover, 1.0); break;
        case QEvent::HoverLeave:
        case QEvent::Hide: ease(m_hoverChange, m_hover, 0.0); break;
        case QEvent::FocusIn: ease(m_focusChange, m_focus, 1.0); break;
        case QEvent::FocusOut: ease(m_focusChange, m_focus, 0.0); break;
        // The style's font arrives with polishing: the width follows the label as drawn.
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish: updateGeometry(); break;
        default: break;
        }
        return QPushButton::event(e);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The theme is read from the palette at each paint: a Base colour with lightness under 128
        // counts as dark.
        const Brightness b = palette().color(QPalette::Base).lightness() < 128 ? Brightness::dark : Brightness::light;
        const bool dark = b == Brightness::dark;
        const AppSemanticColors roles = AppColors::rolesFor(b, AppTheme::installed().highContrast);
        const QColor foreground = palette().color(QPalette::ButtonText);
        QColor fill, edge;
        // An emphasized button without a tint of its own uses the foreground colour as its tint.
        // The fill goes from a faint tint (alpha 0.16 dark, 0.10 light) to 0.20 as m_hover runs
        // from 0 to 1, while the edge keeps 0.36.
        if (m_tint || m_emphasized) {
            const QColor tint = m_tint ? m_tint(b) : foreground;
            QColor rest = tint, over = tint, line = tint;
            rest.setAlphaF(dark ? 0.16f : 0.10f);
            over.setAlphaF(0.20f);
            line.setAlphaF(0.36f);
            fill = HoverBlend::mix(rest, over, m_hover);
            edge = line;
        } else {
            fill = HoverBlend::mix(QColor::fromRgba(roles.surface1), QColor::fromRgba(roles.surface2), m_hover);
            edge = QColor::fromRgba(roles.border);
        }
        // Focus blends the edge towards the focus colour and thickens it from 1.0 to 1.5, in step
        // with m_focus.
        edge = HoverBlend::mix(edge, DownloadListStyle::focusColor(b), m_focus);
        const double stroke = 1.0 + 0.5 * m_focus;
        p.setPen(QPen(edge, stroke));
        p.setBrush(fill);
        const double radius = 6;
        // A pen is centred on its path, so the rectangle is pulled in by half the stroke to keep
        // the whole line inside the widget: at 38 wide with stroke 1 it runs from 0.5 to 37.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), radius, radius);
        const bool iconOnly = text().isEmpty();
        // Icon-only, the 18-wide mark is centred: in a width of 38 it starts at 19 - 9 = 10. With
        // a label it starts at the margin of 12.
        const QRectF mark = iconOnly ? QRectF(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18)
                                     : QRectF(12, height() / 2.0 - 9, 18, 18);
        // Right to left, the icon moves to the right margin and the label box starts at 12; the
        // box's width is the same in both directions.
        QRectF box = mark;
        if (layoutDirection() == Qt::RightToLeft && !iconOnly)
            box.moveRight(width() - 12);
        AppIcon::paint(p, box, m_icon, foreground);
        if (!iconOnly) {
            p.setPen(foreground);
            // At the hinted width of 102 for a text 50 wide, this box is 102 - 38 - 12 + 1 = 53
            // wide, so the label is not elided by a rounding error.
            QRectF label(12 + 18 + 8, 0, width() - (12 + 18 + 8) - 12 + 1, height());
            if (layoutDirection() == Qt::RightToLeft)
                label.moveLeft(12);
            p.drawText(label, Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                       fontMetrics().elidedText(text(), Qt::ElideRight, int(label.width())));
        }
    }

private:
    void ease(QVariantAnimation* change, double& shown, double target)
    {
        // A running animation is stopped before the target is stored, as a later step of it would
        // otherwise overwrite the value.
        if (DesktopAppearance::instance().animationsDisabled()) {
            change->stop();
            shown = target;
            update();
            return;
        }
        constexpr int changeMs = 120;
        turnFade(change, shown, target, changeMs);
    }

    QString m_icon;
    // Empty for a plain button; paintEvent tests it before calling it.
    Tint m_tint;
    bool m_emphasized = false;
    QVariantAnimation* m_hoverChange = nullptr;
    QVariantAnimation* m_focusChange = nullptr;
    // How far each effect has come, from 0 at rest to 1 in full. The animations write these, and
    // paintEvent reads them.
    double m_hover = 0.0;
    double m_focus = 0.0;
};

// The actions' strip: sideways only, see-through, never taking focus itself. A wheel turned up or
// down moves it sideways, as it has no other way to go.
class BatchActionsArea : public QScrollArea {
public:
    explicit BatchActionsArea(QWidget* parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("batch-actions-area"));
        setFrameShape(QFrame::NoFrame);
        // Lets the strip grow to the viewport's width, which gives its expanding spacer room to
        // push the actions to one side.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        // The selectors name this area and the strip by object name, so renaming either one
        // without the other place loses the transparency.
        setStyleSheet(QStringLiteral("QScrollArea#batch-actions-area, QScrollArea#batch-actions-area > QWidget > QWidget#batch-actions-strip "
                                     "{ background: transparent; }"));
    }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        QScrollBar* bar = horizontalScrollBar();
        const QPoint delta = event->angleDelta();
        // Only a purely vertical turn is converted, and only while there is something to scroll;
        // the rest goes to the base class. With a singleStep of 20, a delta of 120 moves the bar
        // by 120 * 20 / 40 = 60, and a positive delta lowers the value.
        if (bar->maximum() > 0 && delta.x() == 0 && delta.y() != 0) {
            bar->setValue(bar->value() - delta.y() * bar->singleStep() / 40);
            event->accept();
            return;
        }
        QScrollArea::wheelEvent(event);
    }
};

} // namespace

QSet<qint64> selectionAfterBatchAction(const QSet<qint64>& selection, const QSet<qint64>& handled)
{
    // Handled ids that are not selected have no effect: {1, 2, 3} less {2, 9} leaves {1, 3}.
    return selection - handled;
}

BatchOperationsBar::BatchOperationsBar(DownloadListActions* actions, const DownloadListQueue* queue, QWidget* parent)
    : BatchOperationsBar(actions, queue, Fields{}, parent)
{
}

BatchOperationsBar::BatchOperationsBar(DownloadListActions* actions, const DownloadListQueue* queue, Fields fields, QWidget* parent)
    : QWidget(parent), m_actions(actions), m_queue(queue), m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("batch-operations-bar"));
    m_row = new QHBoxLayout(this);
    m_row->setSpacing(6);
    // One line, cut with an ellipsis beyond 140.
    m_count = new OneLineLabel(QString(), this);
    m_count->setObjectName(QStringLiteral("batch-selected-count"));
    m_count->setMaximumWidth(140);
    // The actions scroll sideways when even their icons do not fit.
    m_area = new BatchActionsArea(this);
    m_strip = new QWidget(m_area);
    m_strip->setObjectName(QStringLiteral("batch-actions-strip"));
    m_actionsRow = new QHBoxLayout(m_strip);
    m_actionsRow->setContentsMargins(0, 0, 0, 0);
    m_actionsRow->setSpacing(6);
    // This spacer and m_tail stand at the two ends of the row. arrange() lets just one of them
    // expand, and that one decides which side the actions lie on.
    m_lead = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_actionsRow->addItem(m_lead);
    // One button per bulk action: its object name, label key, icon and what a click does.
    struct BulkAction {
        const char* name;
        const char* label;
        const char* icon;
        std::function<void()> run;
    };
    // The order here is the order in the row, and deselectAll comes last because the host's
    // control goes in front of it. The name becomes the object name that button() looks up. Each
    // handler but the last starts a coroutine and returns without waiting for it.
    const BulkAction bulkActions[] = {
        {"pause", "downloads.pause", "pause", [this] { QCoro::connect(pauseSelected(), this, [] {}); }},
        {"resume", "downloads.resume", "play_arrow", [this] { QCoro::connect(resumeSelected(), this, [] {}); }},
        {"retry", "batchOps.retry", "refresh", [this] { QCoro::connect(retrySelected(), this, [] {}); }},
        {"sendToDevice", "contextMenu.sendToDevice", "send_to_mobile", [this] { QCoro::connect(sendSelectedToDevice(), this, [] {}); }},
        {"addToPlaylist", "playlist.rowMenu.addTo", "playlist_add", [this] { QCoro::connect(addSelectedToPlaylist(), this, [] {}); }},
        {"rename", "batchOps.rename", "edit", [this] { QCoro::connect(renameSelected(), this, [] {}); }},
        {"move", "batchOps.move", "drive_file_move", [this] { QCoro::connect(moveSelected(), this, [] {}); }},
        {"delete", "batchOps.delete", "delete_outline", [this] { QCoro::connect(deleteSelected(), this, [] {}); }},
        {"deselectAll", "batchOps.deselectAll", "close_rounded", [this] { clearSelection(); }},
    };
    for (const BulkAction& action : bulkActions) {
        const QString name = QString::fromLatin1(action.name);
        // Retry carries the accent, delete the error colour and more weight.
        BatchActionButton::Tint tint;
        // The tint is a function of the brightness rather than a fixed colour, so it is looked up
        // anew at each paint.
        if (name == QLatin1String("retry"))
            tint = [](Brightness b) { return QColor::fromRgba(AppColors::colorScheme(b, false).primary); };
        else if (name == QLatin1String("delete"))
            tint = [](Brightness b) { return QColor::fromRgba(AppColors::colorScheme(b, false).error); };
        auto* b = new BatchActionButton(QString::fromLatin1(action.icon), tint, name == QLatin1String("delete"), m_strip);
        b->setText(l10n(QString::fromLatin1(action.label)));
        b->setObjectName(QStringLiteral("batch-action-") + name);
        // Holds the full label for good: refresh() empties the text when room is short and later
        // restores it from here, so this name must not be shortened.
        b->setAccessibleName(b->text());
        b->setIcon(AppIcon::icon(QString::fromLatin1(action.icon), palette().color(QPalette::ButtonText), 18));
        b->setMinimumHeight(38);
        // Reachable with Tab, but a click does not take the focus from where it was.
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QPushButton::clicked, this, action.run);
        // The host's own control stands between the bar's actions and deselect-all.
        if (name == QLatin1String("deselectAll")) {
            // Starts with no width; placeTrailingGap() widens it when there is something on both
            // sides to separate.
            m_trailingGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
            m_actionsRow->addItem(m_trailingGap);
        }
        m_actionsRow->addWidget(b);
        m_buttons.append(b);
    }
    // Narrow: rename and move sit behind a "more" button.
    // Drawn as the bar's own icon-only button; the menu opens under it on a click.
    m_more = new BatchActionButton(QStringLiteral("more_vert"), nullptr, false, m_strip);
    m_more->setObjectName(QStringLiteral("batch-action-more"));
    m_more->setToolTip(l10n(QStringLiteral("common.more")));
    m_more->setAccessibleName(l10n(QStringLiteral("common.more")));
    m_more->setFocusPolicy(Qt::TabFocus);
    auto* moreMenu = new QMenu(m_more);
    moreMenu->addAction(AppIcon::icon(QStringLiteral("edit"), palette().color(QPalette::ButtonText), 18), l10n(QStringLiteral("batchOps.rename")),
                        this, [this] { QCoro::connect(renameSelected(), this, [] {}); });
    moreMenu->addAction(AppIcon::icon(QStringLiteral("drive_file_move"), palette().color(QPalette::ButtonText), 18),
                        l10n(QStringLiteral("batchOps.move")), this, [this] { QCoro::connect(moveSelected(), this, [] {}); });
    connect(m_more, &QPushButton::clicked, this, [this, moreMenu] {
        // The menu opens from the button's lower left corner, or its lower right one in a
        // right-to-left layout.
        moreMenu->popup(m_more->mapToGlobal(QPoint(layoutDirection() == Qt::RightToLeft ? m_more->width() : 0, m_more->height())));
    });
    m_actionsRow->addWidget(m_more);
    m_tail = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_actionsRow->addItem(m_tail);
    // The area takes ownership of the strip. The strip has its layout by now, which QScrollArea
    // needs in order to size it.
    m_area->setWidget(m_strip);

    // Both questions are replaceable members. Whatever is put in their place must return nullopt
    // for a cancelled question.
    askRenamePattern = [this]() { return askPattern(this); };
    askMoveFolder = [this]() -> QCoro::Task<std::optional<QString>> {
        // The folder dialog runs its own event loop, in which the bar may be destroyed, so the bar
        // is checked again afterwards. An empty folder means the user cancelled.
        QPointer<BatchOperationsBar> self(this);
        const QString folder = QFileDialog::getExistingDirectory(this, l10n(QStringLiteral("batchOps.moveDialogTitle")));
        if (!self || folder.isEmpty())
            co_return std::nullopt;
        co_return folder;
    };
    // The field only carries the control in; from here on m_trailing follows it and goes null if
    // the host deletes it. This has to come after the loop above, as the control is placed
    // relative to the deselect-all button and its gap.
    QWidget* trailing = m_fields.trailingAction;
    m_fields.trailingAction = nullptr;
    setTrailingAction(trailing);
    arrange();
    hide();
}

void BatchOperationsBar::arrange()
{
    // Both are taken out and added again in the wanted order; they stay children of the bar
    // meanwhile.
    m_row->removeWidget(m_count);
    m_row->removeWidget(m_area);
    // Embedded with its count, the actions start at the left and the count stands at the right
    // end; otherwise the actions keep to the right end, after the count.
    const bool countAtEnd = m_fields.embedded && m_fields.showSelectionCount;
    if (countAtEnd) {
        m_row->addWidget(m_area, 1);
        m_row->addWidget(m_count);
    } else {
        m_row->addWidget(m_count);
        m_row->addWidget(m_area, 1);
    }
    // With the count at the end, the lead is fixed and the tail expands, so the actions lie at the
    // start; otherwise it is the reverse.
    m_lead->changeSize(0, 0, countAtEnd ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_tail->changeSize(0, 0, countAtEnd ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Minimum);
    // A spacer's new size takes effect only once its layout is invalidated.
    m_actionsRow->invalidate();
    setMinimumHeight(44);
    const int side = m_fields.embedded ? 0 : 12;
    m_row->setContentsMargins(side, 0, side, 0);
    // The side margins and the count's place have changed, and refresh() works out the room for
    // the actions from them.
    refresh();
    update();
}

void BatchOperationsBar::setEmbedded(bool embedded)
{
    if (embedded == m_fields.embedded)
        return;
    m_fields.embedded = embedded;
    arrange();
}

void BatchOperationsBar::setTrailingAction(QWidget* action)
{
    // A control that is being replaced must no longer report to the bar. Passing null ends here as
    // well: the old control is forgotten but stays where it is.
    if (m_trailing && m_trailing != action)
        m_trailing->removeEventFilter(this);
    m_trailing = action;
    if (!action)
        return;
    // A control already in the strip keeps its place. One that the host took back has another
    // parent, so it is moved in again.
    if (action->parentWidget() != m_strip) {
        // Moving it hides it; a control the host hid stays hidden, any other shows.
        const bool hidden = action->isHidden() && action->testAttribute(Qt::WA_WState_ExplicitShowHide);
        // Inserting at the index of deselect-all puts the control after the gap and right before
        // that button, and makes it a child of the strip.
        m_actionsRow->insertWidget(m_actionsRow->indexOf(button(QStringLiteral("deselectAll"))), action);
        action->setVisible(!hidden);
        // Installing the same filter again does not double it, so a control that returns is still
        // watched once.
        action->installEventFilter(this);
    }
    placeTrailingGap();
}

void BatchOperationsBar::placeTrailingGap()
{
    // isHidden() is used rather than isVisible(), which would be false for everything while the
    // bar itself is hidden.
    bool before = false;
    for (QPushButton* b : std::as_const(m_buttons))
        if (b->objectName() != QLatin1String("batch-action-deselectAll"))
            before = before || !b->isHidden();
    const bool trailing = m_trailing && m_trailing->parentWidget() == m_strip && !m_trailing->isHidden();
    // The 8 pixels appear only when a control in the strip has a visible button of m_buttons
    // before it; in other cases the gap takes no width.
    m_trailingGap->changeSize(trailing && before ? 8 : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_actionsRow->invalidate();
}

bool BatchOperationsBar::eventFilter(QObject* watched, QEvent* event)
{
    // These events reach the control when its own shown state changes, even if the bar is hidden,
    // or when the host moves it elsewhere. They are only observed and still go on to the control.
    if (watched == m_trailing && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent ||
                                  event->type() == QEvent::ParentChange))
        placeTrailingGap();
    return QWidget::eventFilter(watched, event);
}

void BatchOperationsBar::clearSelection()
{
    // When the host has its own clearing, the bar's copy of the selection is left alone until the
    // host calls setState.
    if (m_fields.onClearSelection)
        m_fields.onClearSelection();
    else
        drop(m_selection);
}

QPushButton* BatchOperationsBar::button(const QString& name) const
{
    // Gives null for a name that is not in the table. refresh() uses the result unchecked, so the
    // names there must exist.
    return findChild<QPushButton*>(QStringLiteral("batch-action-") + name);
}

BatchOperationsBar::Lists BatchOperationsBar::listsFor(const QList<DownloadEntity>& selected, const QSet<qint64>& fileMissing)
{
    Lists lists;
    // The tests are independent, so one download can be in several lists or in none. Each list
    // keeps the order of the selection passed in.
    for (const DownloadEntity& d : selected) {
        // A one-shot browser post is left out of pausing even while it is downloading.
        if (d.status == DownloadStatus::downloading && !d.isOneShotBrowserPost())
            lists.pausable.append(d.id);
        if (d.status == DownloadStatus::paused)
            lists.resumable.append(d.id);
        if (d.canRetry())
            lists.retryable.append(d.id);
        // Completed is not enough: a download whose file is known to be missing cannot be sent,
        // renamed or moved.
        if (d.status == DownloadStatus::completed && !fileMissing.contains(d.id))
            lists.fileReady.append(d.id);
        if (d.canDelete())
            lists.deletable.append(d.id);
    }
    return lists;
}

void BatchOperationsBar::setState(const DownloadList& downloads, const QSet<qint64>& selection,
                                  const QSet<qint64>& fileMissing)
{
    // Nothing is emitted here, so the host may call this in answer to selectionChanged without
    // starting a loop.
    m_downloads = downloads;
    m_selection = selection;
    m_fileMissing = fileMissing;
    refresh();
}

void BatchOperationsBar::refresh()
{
    // Only ids with a record among the downloads count: with {1, 2, 3} selected and records for 1
    // and 3, the bar says 2, and the id without a record stays in m_selection.
    m_selected.clear();
    for (const DownloadEntity& d : std::as_const(m_downloads))
        if (m_selection.contains(d.id))
            m_selected.append(d);
    m_lists = listsFor(m_selected, m_fileMissing);
    setVisible(!m_selected.isEmpty());
    m_count->setFullText(l10n(QStringLiteral("batchOps.selected"), {{QStringLiteral("count"), QString::number(m_selected.size())}}));
    m_count->setVisible(m_fields.showSelectionCount);
    button(QStringLiteral("pause"))->setVisible(!m_lists.pausable.isEmpty());
    button(QStringLiteral("resume"))->setVisible(!m_lists.resumable.isEmpty());
    button(QStringLiteral("retry"))->setVisible(!m_lists.retryable.isEmpty());
    button(QStringLiteral("sendToDevice"))->setVisible(!sendableIds().isEmpty());
    button(QStringLiteral("addToPlaylist"))->setVisible(m_actions && bool(m_actions->menuServices().addToPlaylist));
    button(QStringLiteral("delete"))->setVisible(m_fields.showDelete && !m_lists.deletable.isEmpty());
    // The actions' own room decides: the bar less its spacing and the count beside them.
    const QMargins margins = m_row->contentsMargins();
    // The count takes at most its maximum width plus one spacing. For a bar 1100 wide with margins
    // of 12 and a count of 90, the room is 1100 - 24 - 96 = 980, which is not compact; one pixel
    // less is.
    const int countRoom = m_fields.showSelectionCount ? std::min(140, m_count->sizeHint().width()) + m_row->spacing() : 0;
    const int room = width() - margins.left() - margins.right() - countRoom;
    const bool compact = room < kCompactBelow;
    // Rename and move are offered together, either as two buttons or behind the "more" button,
    // never both ways at once.
    const bool files = !m_lists.fileReady.isEmpty() && offersFileOperations();
    button(QStringLiteral("rename"))->setVisible(files && !compact);
    button(QStringLiteral("move"))->setVisible(files && !compact);
    m_more->setVisible(files && compact);
    for (QPushButton* b : std::as_const(m_buttons)) {
        // Icon-only when narrow: the label stays as tooltip and accessible name.
        b->setText(compact ? QString() : b->accessibleName());
        // Tooltips that look like rich text are rendered as such, so the label is escaped to show
        // as written.
        b->setToolTip(compact ? b->accessibleName().toHtmlEscaped() : QString());
        // Its own size, whatever the style's button rules ask.
        b->setFixedSize(b->sizeHint());
    }
    m_more->setFixedSize(m_more->sizeHint());
    placeTrailingGap();
    // The strip's scroll bar, when it needs one, lies under the buttons rather than over them.
    const bool overflows = m_actionsRow->minimumSize().width() > room;
    m_area->setFixedHeight(38 + (overflows ? m_area->horizontalScrollBar()->sizeHint().height() : 0));
}

void BatchOperationsBar::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Standing in its own row, the bar lies on a wash of the accent container.
    if (m_fields.embedded)
        return;
    // The same test as in the buttons, so the wash and the buttons agree on the theme.
    const Brightness b = palette().color(QPalette::Base).lightness() < 128 ? Brightness::dark : Brightness::light;
    QColor wash = QColor::fromRgba(AppColors::colorScheme(b, false).primaryContainer);
    wash.setAlphaF(b == Brightness::dark ? 0.40f : 0.50f);
    QPainter p(this);
    p.fillRect(rect(), wash);
}

void BatchOperationsBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width decides between labels and icons, so it is judged again at each resize.
    refresh();
}

void BatchOperationsBar::keyPressEvent(QKeyEvent* event)
{
    // Escape does what deselect-all does: the host's own clearing where it gave one.
    if (event->key() == Qt::Key_Escape) {
        // Escape pressed on a focused button arrives here too, because a key that a child ignores
        // is passed to its parent.
        clearSelection();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BatchOperationsBar::drop(const QSet<qint64>& handled)
{
    // The new selection is stored and shown before the signal goes out, so a host that answers
    // with setState finds the bar up to date. The signal is sent even when nothing was removed.
    m_selection = selectionAfterBatchAction(m_selection, handled);
    refresh();
    Q_EMIT selectionChanged(m_selection);
}

void BatchOperationsBar::warnPartial(int succeeded, int failed)
{
    AppSnackBar::warning(this, l10n(QStringLiteral("batchOps.partialFailure"),
                                  {{QStringLiteral("succeeded"), QString::number(succeeded)},
                                   {QStringLiteral("failed"), QString::number(failed)}}));
}

bool BatchOperationsBar::offersFileOperations() const
{
    // The queue holds its bulk service weakly, so this can turn false at any time; users of the
    // service still lock it themselves.
    return m_queue && !m_queue->bulk.expired();
}

QCoro::Task<> BatchOperationsBar::runBulk(QList<qint64> ids,
                                           QCoro::Task<QSet<qint64>> (DownloadBulkActions::*operation)(QList<qint64>))
{
    // The locked pointer lives in the coroutine's frame and keeps the service alive until the
    // operation ends. The ids are passed by value because refresh() may replace m_lists during the
    // wait.
    const auto bulk = m_queue ? m_queue->bulk.lock() : nullptr;
    if (ids.isEmpty() || !bulk)
        co_return;
    QPointer<BatchOperationsBar> self(this);
    QCoro::Task<QSet<qint64>> run = ((*bulk).*operation)(ids);
    const QSet<qint64> done = co_await run;
    // The bar may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    // What failed stays selected, so that the user can try again.
    drop(done);
    // With 5 ids of which 3 were accepted, 3 leave the selection and the warning says 3 succeeded
    // and 2 failed. Full success shows no message.
    if (done.size() < ids.size())
        warnPartial(done.size(), ids.size() - done.size());
}

QCoro::Task<> BatchOperationsBar::pauseSelected()
{
    QCoro::Task<> pause = runBulk(m_lists.pausable, &DownloadBulkActions::bulkPauseAcceptedIds);
    co_await pause;
}

QCoro::Task<> BatchOperationsBar::resumeSelected()
{
    QCoro::Task<> resume = runBulk(m_lists.resumable, &DownloadBulkActions::bulkResumeAcceptedIds);
    co_await resume;
}

QCoro::Task<> BatchOperationsBar::retrySelected()
{
    const QList<qint64> ids = m_lists.retryable;
    if (ids.isEmpty() || !m_queue || m_queue->retries.expired())
        co_return;
    QPointer<BatchOperationsBar> self(this);
    // A copy of the weak pointer, so the loop needs nothing of the bar: the remaining retries go
    // on even if the bar is destroyed between two of them.
    const std::weak_ptr<DownloadRetryRequests> queue = m_queue->retries;
    // One after the other, as the queue's bulk operations do; a queue gone meanwhile retries none.
    QSet<qint64> retried;
    for (qint64 id : ids) {
        // Locked anew for each id, so the service is held only during one request.
        const auto retries = queue.lock();
        if (!retries)
            continue;
        QCoro::Task<bool> retry = retries->retryDownloadAccepted(id);
        if (co_await retry)
            retried.insert(id);
    }
    if (!self)
        co_return;
    drop(retried);
    // Ids skipped because the queue was gone are missing from retried and so count as failed.
    if (retried.size() < ids.size())
        warnPartial(retried.size(), ids.size() - retried.size());
    else
        AppSnackBar::success(this, l10n(QStringLiteral("batchOps.successRetry"), {{QStringLiteral("count"), QString::number(retried.size())}}));
}

QCoro::Task<> BatchOperationsBar::deleteSelected()
{
    QList<DownloadEntity> chosen;
    for (const DownloadEntity& d : std::as_const(m_selected))
        if (m_lists.deletable.contains(d.id))
            chosen.append(d);
    if (chosen.isEmpty() || !m_actions)
        co_return;
    QPointer<BatchOperationsBar> self(this);
    QPointer<DownloadListActions> actions(m_actions);
    // Shared between the coroutine and the slot, so the set lives as long as either of them needs
    // it.
    auto handled = std::make_shared<QSet<qint64>>();
    // Connected before the deletion starts, since the signal may come while that call is still
    // running.
    QMetaObject::Connection watch = connect(m_actions, &DownloadListActions::deleted, this,
                                            [handled](const QSet<qint64>& ids) { *handled += ids; });
    QCoro::Task<bool> remove = m_actions->deleteDownloadsWithFileAwareness(chosen);
    co_await remove;
    // If the bar is gone, its connection went with it, so there is nothing to disconnect.
    if (!self)
        co_return;
    disconnect(watch);
    // Staged removals leave the selection at once; their rows are hidden until deleted.
    if (actions)
        *handled += actions->pendingDeletionIds();
    // An id that was neither deleted nor staged is not in the set and stays selected.
    drop(*handled);
}

QList<qint64> BatchOperationsBar::sendableIds() const
{
    // All or nothing: a selection with anything not yet on disk sends none of it.
    if (!m_actions || !m_actions->menuServices().sendToDevice || m_selected.isEmpty() ||
        m_lists.fileReady.size() != m_selected.size())
        return {};
    return m_lists.fileReady;
}

QCoro::Task<> BatchOperationsBar::sendSelectedToDevice()
{
    const QList<qint64> ids = sendableIds();
    if (ids.isEmpty())
        co_return;
    // The selection stays: the same files may go to another device next.
    QCoro::Task<> sending = m_actions->menuServices().sendToDevice(this, ids);
    co_await sending;
}

QCoro::Task<> BatchOperationsBar::addSelectedToPlaylist()
{
    if (m_selected.isEmpty() || !m_actions || !m_actions->menuServices().addToPlaylist)
        co_return;
    // Copied before the question, so the ids dropped at the end are the ones that were sent,
    // whatever is selected by then. Unlike the file actions, this takes downloads in any status.
    QList<qint64> ids;
    for (const DownloadEntity& d : std::as_const(m_selected))
        ids.append(d.id);
    QPointer<BatchOperationsBar> self(this);
    QCoro::Task<std::optional<std::pair<qint64, QString>>> adding = m_actions->menuServices().addToPlaylist(this, ids);
    const std::optional<std::pair<qint64, QString>> added = co_await adding;
    // Without a result the selection is left as it was. With one, the message shows the count the
    // service returned, not the number of ids.
    if (!self || !added)
        co_return;
    drop(QSet<qint64>(ids.begin(), ids.end()));
    AppSnackBar::success(this, l10n(QStringLiteral("playlist.addSuccess"), {{QStringLiteral("count"), QString::number(added->first)},
                                                                           {QStringLiteral("name"), added->second}}));
}

QCoro::Task<> BatchOperationsBar::renameSelected()
{
    if (m_lists.fileReady.isEmpty() || !offersFileOperations() || !askRenamePattern)
        co_return;
    QPointer<BatchOperationsBar> self(this);
    QCoro::Task<std::optional<QString>> ask = askRenamePattern();
    const std::optional<QString> pattern = co_await ask;
    // Checked again although the built-in question already trims, because askRenamePattern can be
    // replaced by one that does not.
    if (!self || !pattern || pattern->trimmed().isEmpty())
        co_return;
    QCoro::Task<> run = runFileOperation(pattern->trimmed(), &DownloadBulkActions::bulkRename, QStringLiteral("batchOps.successRename"));
    co_await run;
}

QCoro::Task<> BatchOperationsBar::moveSelected()
{
    if (m_lists.fileReady.isEmpty() || !offersFileOperations() || !askMoveFolder)
        co_return;
    QPointer<BatchOperationsBar> self(this);
    QCoro::Task<std::optional<QString>> ask = askMoveFolder();
    const std::optional<QString> folder = co_await ask;
    // The bar can vanish while the folder question is open, and a replaced question may return an
    // empty folder.
    if (!self || !folder || folder->isEmpty())
        co_return;
    QCoro::Task<> run = runFileOperation(*folder, &DownloadBulkActions::bulkMove, QStringLiteral("batchOps.successMove"));
    co_await run;
}

QCoro::Task<> BatchOperationsBar::runFileOperation(QString answer,
                                                   QCoro::Task<BatchResult> (DownloadBulkActions::*operation)(QList<qint64>, QString),
                                                   QString successKey)
{
    QPointer<BatchOperationsBar> self(this);
    // Read after the question was answered, so a selection that changed meanwhile is the one acted
    // on.
    const QList<qint64> ids = m_lists.fileReady;
    // A queue gone while the question was open changed no file.
    BatchResult result{0, int(ids.size()), {}};
    if (const auto bulk = m_queue->bulk.lock()) {
        QCoro::Task<BatchResult> run = ((*bulk).*operation)(ids, answer);
        result = co_await run;
    }
    if (!self)
        co_return;
    // Only the two counts are used here, not which files failed, so a single failure keeps the
    // whole selection: 3 of 4 renamed leaves all 4 selected. This differs from runBulk, which
    // drops the ids that succeeded.
    if (result.failed == 0) {
        drop(QSet<qint64>(ids.begin(), ids.end()));
        AppSnackBar::success(this, l10n(successKey, {{QStringLiteral("count"), QString::number(result.succeeded)}}));
    } else {
        warnPartial(result.succeeded, result.failed);
    }
}

} // namespace tarvo

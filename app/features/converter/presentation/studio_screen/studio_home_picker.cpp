/*
 * Opens a modal dialog listing files and gives back, through an awaited task, the paths the user
 * picked, or an empty list when the dialog is dismissed. The coroutine at the end builds the
 * dialog, opens it and sleeps until it finishes; a handler connected beforehand copies the result
 * out in the meantime. Inside the dialog each row carries its path, label and tick as item data,
 * which the delegate reads back to paint. Taps and the clear button change the row ticks and the
 * ordered path list together, then refresh the buttons from that list. Searching only hides rows,
 * so it leaves the choice as it was.
 */
#include "features/converter/presentation/studio_screen/studio_home_picker.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "features/converter/domain/services/studio_formatting.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"
#include "features/converter/presentation/studio_screen/studio_looks.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QAction>
#include <QCoroSignal>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <memory>

namespace tarvo {

namespace {

// The downloads picker's rows: the tick box (several choices), the kind icon and the file name on
// one line, and at the trailing end the upper-case extension with the file's size.
class StudioHomePickerRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Sits between the two roles stored on each item: Qt::UserRole holds the path and Qt::UserRole
    // + 2 the label. Nothing is stored under this one; the row item works out the answer when
    // asked.
    static constexpr int kFactsRole = Qt::UserRole + 1;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The same height for each row, which the list's uniform item sizes rely on.
        return {QStyledItemDelegate::sizeHint(option, index).width(), 40};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const AppSemanticColors roles = AppColors::roles();
        // In single choice no check state is ever set, so the role comes back empty, converts to 0
        // (unchecked) and the tint is skipped.
        if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked)
            painter->fillRect(option.rect, AppColors::qcolor(AppColors::withOpacity(roles.accent, 0.10)));
        const QString facts = index.data(kFactsRole).toString();
        // The 16 is 8 pixels of margin at the outer edge plus 8 between name and facts. With facts
        // 60 wide in a row from 0 to 459, factsWidth is 76: the name keeps 0 to 383 and the facts
        // box spans 384 to 451, leaving 452 to 459 free. Right to left mirrors this.
        const int factsWidth = option.fontMetrics.horizontalAdvance(facts) + 16;
        const bool rtl = option.direction == Qt::RightToLeft;
        QStyleOptionViewItem name = option;
        // The base class draws box, icon and name inside this narrowed rectangle, so a long name
        // is elided before it can run under the facts.
        name.rect = option.rect.adjusted(rtl ? factsWidth : 0, 0, rtl ? 0 : -factsWidth, 0);
        name.textElideMode = Qt::ElideRight;
        name.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, name, index);
        // QRect::right() is left + width - 1, hence the + 1 in the left-to-right case; without it
        // the box would overlap the last pixel column of the name.
        const QRect factsBox = rtl ? QRect(option.rect.left() + 8, option.rect.top(), factsWidth - 8, option.rect.height())
                                   : QRect(option.rect.right() - factsWidth + 1, option.rect.top(), factsWidth - 8, option.rect.height());
        // The view uses one painter for all its rows, so the pen has to be put back before the
        // next one.
        painter->save();
        painter->setPen(AppColors::qcolor(roles.textSecondary));
        painter->drawText(factsBox, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), facts);
        painter->restore();
    }
};

// A row of the downloads picker: its ending and size are read from the file each time the row is
// drawn, never kept, so only the rows in view touch the disk and a file that grew shows its size.
class StudioHomePickerItem : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    QVariant data(int role) const override
    {
        // Everything but the facts, such as text, icon, tick and path, comes from the stored item
        // data.
        if (role != StudioHomePickerRows::kFactsRole)
            return QListWidgetItem::data(role);
        const QFileInfo info(QListWidgetItem::data(Qt::UserRole).toString());
        const QString ending = info.suffix().toUpper();
        // A missing file counts as size 0 and, like an empty one, shows its ending alone: "MP4"
        // with no dot or size. Only the part after the last dot is the ending, so "a.tar.gz" gives
        // "GZ".
        const qint64 size = info.exists() ? info.size() : 0;
        return studioLeftToRight(size >= 1 ? ending + QStringLiteral(" \u00B7 ") + studioFormatBytes(size) : ending);
    }
};

// The downloads picker: a searchable list; a tap takes one file, or ticks several that are
// returned in the order they were ticked.
class StudioHomePickerDialog : public QDialog {
public:
    StudioHomePickerDialog(const QList<StudioHomeFile>& files, bool multiple, QWidget* parent) : QDialog(parent), m_multiple(multiple)
    {
        const AppSemanticColors roles = AppColors::roles();
        setObjectName(QStringLiteral("studio-home-picker"));
        setWindowTitle(StudioPanelKit::studioText(QStringLiteral("homePicker.title")));
        setAccessibleName(windowTitle());
        auto* column = new QVBoxLayout(this);
        auto* titleRow = new QHBoxLayout();
        auto* title = StudioPanelKit::plainLabel(windowTitle(), this);
        title->setStyleSheet(QStringLiteral("font-weight: 600;"));
        titleRow->addWidget(title, 1);
        auto* count = StudioPanelKit::plainLabel(QString::number(files.size()), this);
        count->setObjectName(QStringLiteral("studio-home-picker-count"));
        count->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(roles.textSecondary)));
        titleRow->addWidget(count);
        column->addLayout(titleRow);
        m_search = new QLineEdit(this);
        m_search->setPlaceholderText(StudioPanelKit::studioText(QStringLiteral("homePicker.searchHint")));
        m_search->setAccessibleName(m_search->placeholderText());
        m_search->addAction(AppIcon::icon(QStringLiteral("search_rounded"), AppColors::qcolor(roles.textSecondary), 18), QLineEdit::LeadingPosition);
        m_clearSearch = m_search->addAction(AppIcon::icon(QStringLiteral("close_rounded"), AppColors::qcolor(roles.textSecondary), 18),
                                            QLineEdit::TrailingPosition);
        m_clearSearch->setToolTip(l10n(QStringLiteral("common.clear")));
        m_clearSearch->setText(m_clearSearch->toolTip());
        // Hidden by hand because filter() first runs when the text changes, and the field starts
        // empty.
        m_clearSearch->setVisible(false);
        // Clearing the field emits textChanged, so filter() runs again and brings the hidden rows
        // back.
        connect(m_clearSearch, &QAction::triggered, m_search, &QLineEdit::clear);
        column->addWidget(m_search);
        m_list = new QListWidget(this);
        m_list->setObjectName(QStringLiteral("studio-home-picker-list"));
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setUniformItemSizes(true);
        m_list->setIconSize(QSize(20, 20));
        m_list->setItemDelegate(new StudioHomePickerRows(m_list));
        m_list->setCursor(Qt::PointingHandCursor);
        for (const StudioHomeFile& file : files) {
            const QFileInfo info(file.path);
            // Passing the list as parent both appends the row and makes the list its owner.
            auto* item = new StudioHomePickerItem(AppIcon::icon(studioKindIconName(file.path), AppColors::qcolor(roles.accent), 20), info.fileName(), m_list);
            item->setData(Qt::UserRole, file.path);
            item->setData(Qt::UserRole + 2, file.label);
            item->setToolTip(file.path);
            // The tick follows a tap on the row, not a tap on the box alone.
            item->setFlags(Qt::ItemIsEnabled);
            // Setting a check state is what makes the box appear, so single choice rows are left
            // without one.
            if (multiple)
                item->setCheckState(Qt::Unchecked);
        }
        m_list->setMinimumSize(460, 300);
        column->addWidget(m_list, 1);
        m_noMatch = wrappedBodyLabel(QString(), this);
        m_noMatch->setObjectName(QStringLiteral("studio-home-picker-no-match"));
        m_noMatch->setAlignment(Qt::AlignCenter);
        // The same minimum as the list, whose place this label takes when nothing matches, so the
        // swap does not let the dialog shrink.
        m_noMatch->setMinimumSize(460, 300);
        m_noMatch->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(roles.textSecondary)));
        m_noMatch->hide();
        column->addWidget(m_noMatch, 1);
        auto* actions = new QHBoxLayout();
        m_clearTicks = new QPushButton(l10n(QStringLiteral("common.clear")), this);
        m_clearTicks->setObjectName(QStringLiteral("studio-home-picker-clear"));
        m_clearTicks->setFlat(true);
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter in the search
        // field would then press one of them. All three buttons here turn it off.
        m_clearTicks->setAutoDefault(false);
        actions->addWidget(m_clearTicks);
        actions->addStretch(1);
        auto* cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
        cancel->setAutoDefault(false);
        actions->addWidget(cancel);
        m_add = new QPushButton(this);
        m_add->setObjectName(QStringLiteral("studio-home-picker-add"));
        m_add->setAutoDefault(false);
        m_add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 8px; padding: 6px 14px; font-weight: 600; }"
                                            "QPushButton:disabled { background: %3; color: %4; }")
                                 .arg(AppColors::css(roles.accent), AppColors::css(roles.onAccent),
                                      AppColors::css(AppColors::withOpacity(roles.textPrimary, 0.08)), AppColors::css(roles.textSecondary)));
        actions->addWidget(m_add);
        column->addLayout(actions);
        // A single choice is accepted by the tap itself and needs no confirming button.
        m_add->setVisible(multiple);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(m_add, &QPushButton::clicked, this, &QDialog::accept);
        connect(m_clearTicks, &QPushButton::clicked, this, [this] {
            // Covers rows hidden by the search too. The ticks and m_order are separate records, so
            // both are emptied here.
            for (int i = 0; i < m_list->count(); ++i)
                if (m_list->item(i)->checkState() == Qt::Checked)
                    m_list->item(i)->setCheckState(Qt::Unchecked);
            m_order.clear();
            showTicks();
        });
        connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { tap(item); });
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { filter(text); });
        // Needs the list and both buttons to exist; it sets their first state with nothing ticked.
        showTicks();
        m_search->setFocus();
    }
    // The chosen paths in the order they were ticked.
    QStringList chosen() const { return m_order; }
    // A tap on a row, as the pointer gives it.
    void tap(QListWidgetItem* item)
    {
        const QString path = item->data(Qt::UserRole).toString();
        if (!m_multiple) {
            // Set before accept(), because the finished handler reads chosen() while accept() is
            // still running.
            m_order = {path};
            accept();
            return;
        }
        // The state before the tap. Ticking A, B, C, then unticking A and ticking it again, leaves
        // the order B, C, A.
        const bool ticked = item->checkState() == Qt::Checked;
        item->setCheckState(ticked ? Qt::Unchecked : Qt::Checked);
        if (ticked)
            m_order.removeAll(path);
        else
            m_order << path;
        showTicks();
    }

private:
    // Hidden rows keep their ticks and their place in m_order, so the count on the add button
    // includes chosen files that the search does not show.
    void filter(const QString& text)
    {
        m_clearSearch->setVisible(!text.isEmpty());
        // Blanks alone search for nothing; the title, else the file name, counts.
        const QString wanted = text.trimmed().toLower();
        int shown = 0;
        for (int i = 0; i < m_list->count(); ++i) {
            QListWidgetItem* item = m_list->item(i);
            // Both sides are lower-cased, so typing " Rep " becomes "rep" and finds "Report.pdf".
            const bool match = wanted.isEmpty() || item->data(Qt::UserRole + 2).toString().toLower().contains(wanted)
                               || item->text().toLower().contains(wanted);
            item->setHidden(!match);
            shown += match ? 1 : 0;
        }
        m_list->setVisible(shown > 0);
        m_noMatch->setVisible(shown == 0);
        m_noMatch->setText(StudioPanelKit::studioText(QStringLiteral("homePicker.noMatch"), {{QStringLiteral("query"), text}}));
    }
    // Has to follow each change to m_order, since the buttons take their state from its size and
    // not from the rows.
    void showTicks()
    {
        const qsizetype ticked = m_order.size();
        m_clearTicks->setVisible(m_multiple && ticked > 0);
        // Keeps the dialog from being accepted with nothing chosen, so an empty answer means it
        // was dismissed.
        m_add->setEnabled(ticked > 0);
        m_add->setText(ticked > 0 ? StudioPanelKit::studioText(QStringLiteral("homePicker.addCount"), {{QStringLiteral("count"), QString::number(ticked)}})
                                  : StudioPanelKit::studioText(QStringLiteral("add")));
        m_list->viewport()->update();
    }

    bool m_multiple = false;
    QLineEdit* m_search = nullptr;
    QAction* m_clearSearch = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_noMatch = nullptr;
    QPushButton* m_clearTicks = nullptr;
    QPushButton* m_add = nullptr;
    // The ticks say which files are chosen; only this list knows in what order.
    QStringList m_order;
};

} // namespace

// The list is taken by value, so the coroutine keeps its own copy and the caller's may go away
// while the dialog is open.
QCoro::Task<QStringList> pickStudioHomeFiles(QWidget* parent, QList<StudioHomeFile> files, bool multiple)
{
    auto* dialog = new StudioHomePickerDialog(files, multiple, parent);
    // Read when the dialog closes, before anything can delete it.
    auto chosen = std::make_shared<QStringList>();
    // finished comes before accepted, and the awaiting connection is made after this one.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen](int result) {
        // Cancel and Escape end in a rejected result and leave the list empty.
        if (result == QDialog::Accepted)
            *chosen = dialog->chosen();
    });
    // The parent owns the dialog and may delete it; the guard then turns null and the deletion
    // below is skipped.
    QPointer<StudioHomePickerDialog> guard(dialog);
    // open() returns at once, unlike exec(), so the event loop keeps running while the coroutine
    // waits.
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
    // Deleted only after the wait: the resumption is delivered through the dialog.
    if (guard)
        guard->deleteLater();
    // Taken from the shared list and not from the dialog, which may already be gone by now.
    QStringList answer = *chosen;
    co_return answer;
}

} // namespace tarvo

/*
 * Shows the sorting rules as a list of cards that can be dragged, switched, edited and deleted, or
 * an empty page when there are none. The screen keeps no rules of its own: render rebuilds all
 * cards from the notifier's state, at start and after each published change. Every user action
 * ends in persistRuleChange, which runs the matching notifier operation and turns a failure into a
 * log entry and a snack bar. Dialogs and saves are awaited without blocking, so the code after
 * each wait checks that the screen still exists.
 */
#include "features/downloads/presentation/screens/sorting_rules_screen.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/brand_switch.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/reading_arrow.h"
#include "features/downloads/presentation/providers/sorting_rules_notifier.h"
#include "features/downloads/presentation/widgets/add_edit_sorting_rule_dialog.h"
#include "features/downloads/presentation/widgets/widget_texts.h"

#include <QAbstractItemModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

using widget_texts::l10n;
using widget_texts::plainLabel;
using widget_texts::wrappedPlainLabel;

namespace {

QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(AppIcon::icon(name, color, size).pixmap(size, size));
    return label;
}

QPushButton* addButton(const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(AppIcon::icon(QStringLiteral("add"), parent->palette().color(QPalette::ButtonText), 18),
                                   l10n(QStringLiteral("sortingRules.addRule")), parent);
    button->setObjectName(objectName);
    // Keeps Return from pressing this button when it sits inside a dialog.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Builds the title bar, then the two pages of the stack, and renders last, because render needs
// both the stack and the list.
SortingRulesScreen::SortingRulesScreen(SortingRulesNotifier& rules, QWidget* parent) : QWidget(parent), m_rules(&rules)
{
    setObjectName(QStringLiteral("sorting_rules_screen"));
    setAccessibleName(l10n(QStringLiteral("sortingRules.title")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    auto* bar = new QHBoxLayout;
    auto* title = plainLabel(l10n(QStringLiteral("sortingRules.title")), this);
    QFont big = title->font();
    big.setWeight(QFont::DemiBold);
    // A font sized in pixels reports -1 points and is left alone; a 10 point font becomes 14.
    if (big.pointSizeF() > 0)
        big.setPointSizeF(big.pointSizeF() * 1.4);
    title->setFont(big);
    bar->addWidget(title, 1);
    QPushButton* add = addButton(QStringLiteral("sorting_rules_add"), this);
    connect(add, &QPushButton::clicked, this, [this] { QCoro::connect(addRule(), this, [] {}); });
    bar->addWidget(add);
    column->addLayout(bar);

    m_body = new QStackedWidget(this);
    auto* empty = new QWidget(m_body);
    empty->setObjectName(QStringLiteral("sorting_rules_empty"));
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(iconLabel(QStringLiteral("sort"), palette().color(QPalette::PlaceholderText), 48, empty), 0,
                           Qt::AlignHCenter);
    auto* emptyTitle = plainLabel(l10n(QStringLiteral("sortingRules.emptyTitle")), empty);
    emptyTitle->setAlignment(Qt::AlignCenter);
    QFont bold = emptyTitle->font();
    bold.setWeight(QFont::DemiBold);
    emptyTitle->setFont(bold);
    emptyColumn->addWidget(emptyTitle);
    auto* emptyText = wrappedPlainLabel(l10n(QStringLiteral("sortingRules.emptySubtitle")), empty);
    emptyText->setObjectName(QStringLiteral("sorting_rules_empty_text"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    QPushButton* emptyAdd = addButton(QStringLiteral("sorting_rules_empty_add"), empty);
    connect(emptyAdd, &QPushButton::clicked, this, [this] { QCoro::connect(addRule(), this, [] {}); });
    emptyColumn->addWidget(emptyAdd, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(2);
    // Becomes page 0 of the stack and the list page added below becomes page 1; render selects
    // them by these numbers.
    m_body->addWidget(empty);

    auto* page = new QWidget(m_body);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    auto* hint = wrappedPlainLabel(l10n(QStringLiteral("sortingRules.hint")), page);
    hint->setObjectName(QStringLiteral("sorting_rules_hint"));
    hint->setForegroundRole(QPalette::PlaceholderText);
    pageColumn->addWidget(hint);
    m_list = new QListWidget(page);
    m_list->setObjectName(QStringLiteral("sorting_rules_list"));
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSpacing(4);
    m_list->setFrameShape(QFrame::NoFrame);
    pageColumn->addWidget(m_list, 1);
    m_body->addWidget(page);
    column->addWidget(m_body, 1);

    // A drop moves the row at once; the holder then saves the new order, and the list is drawn
    // again from what it holds (the old order when the save failed).
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                // Rows that move while render rebuilds the list are not a user's drop and must not
                // be saved.
                if (m_rendering)
                    return;
                // Waits for the next turn of the event loop. A save that publishes calls render,
                // which clears the list, and that must not happen while the model is still
                // reporting the move.
                QTimer::singleShot(0, this, [this, start, row] {
                    QPointer<SortingRulesScreen> self(this);
                    // The model's destination row counts the moved row's old slot, just as reorder
                    // expects: dragging the first of three rows to the end reports 0 and 3, which
                    // reorder turns into place 2.
                    QCoro::connect(persistRuleChange([start, row](SortingRulesNotifier& rules) { return rules.reorder(start, row); }),
                                   this, [self] {
                                       // persistRuleChange returns normally after a failed save
                                       // too, so this redraw also puts the row back where it was.
                                       if (self)
                                           self->render();
                                   });
                });
            });
    connect(&rules, &SortingRulesNotifier::stateChanged, this, [this] { render(); });
    render();
}

// Joins the parts that are set, in a fixed order. Extension mp4, address text talks and folder
// Music give: .mp4  •  "talks"  •  📁 Music. A rule with none of them gives an empty string, and
// its card then has no second line.
QString SortingRulesScreen::summaryOf(const SortingRule& rule)
{
    QStringList parts;
    if (!rule.condition.platform.isEmpty())
        parts << rule.condition.platform;
    if (!rule.condition.fileExtension.isEmpty())
        parts << QStringLiteral(".") + rule.condition.fileExtension;
    if (!rule.condition.urlContains.isEmpty())
        parts << QStringLiteral("\"") + rule.condition.urlContains + QStringLiteral("\"");
    if (!rule.renameTemplate.isEmpty())
        parts << readingArrow(ReadingArrow::arrowOn, QGuiApplication::layoutDirection()) + QLatin1Char(' ') + leftToRightRun(rule.renameTemplate);
    if (!rule.destFolder.isEmpty())
        parts << QStringLiteral("📁 ") + leftToRightRun(rule.destFolder);
    return parts.join(QStringLiteral("  •  "));
}

void SortingRulesScreen::render()
{
    // The notifier is held by a guarded pointer; once it is gone the screen shows the empty page.
    const QList<SortingRule> rules = m_rules ? m_rules->state() : QList<SortingRule>{};
    m_body->setCurrentIndex(rules.isEmpty() ? 0 : 1);
    m_rendering = true;
    m_list->clear();
    for (const SortingRule& rule : rules) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, rule.id);
        // Without the drop flag a row cannot be a target itself, so a dragged card lands between
        // rows and not on another card.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        QWidget* card = buildCard(rule);
        // The item does not take its height from the widget laid over it, so the card's size has
        // to be handed on.
        item->setSizeHint(card->sizeHint());
        // The list takes ownership of the card here, which is why buildCard creates it without a
        // parent.
        m_list->setItemWidget(item, card);
    }
    m_rendering = false;
}

QWidget* SortingRulesScreen::buildCard(const SortingRule& rule)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("sorting_rule_card_") + rule.id);
    card->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(8, 6, 8, 6);
    const QColor text = palette().color(QPalette::WindowText);
    QColor dimmed = text;
    // Used for both the icon and the name of a disabled rule, so it looks faded in light and dark
    // palettes alike.
    dimmed.setAlphaF(0.45f);
    row->addWidget(iconLabel(QStringLiteral("drag_indicator"), palette().color(QPalette::PlaceholderText), 20, card));
    row->addWidget(iconLabel(QStringLiteral("sort"), rule.isEnabled ? palette().color(QPalette::Highlight) : dimmed, 22, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = plainLabel(rule.name, card);
    name->setObjectName(QStringLiteral("sorting_rule_name_label"));
    QFont bold = name->font();
    bold.setWeight(QFont::DemiBold);
    name->setFont(bold);
    if (!rule.isEnabled) {
        QPalette p = name->palette();
        p.setColor(QPalette::WindowText, dimmed);
        name->setPalette(p);
    }
    texts->addWidget(name);
    const QString summary = summaryOf(rule);
    if (!summary.isEmpty()) {
        auto* line = plainLabel(summary, card);
        line->setObjectName(QStringLiteral("sorting_rule_summary"));
        line->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(line);
    }
    row->addLayout(texts, 1);

    // The switch takes a plain callback, not a signal connection with a context object, so the
    // callback has to check for itself that the screen is still there.
    QPointer<SortingRulesScreen> self(this);
    const QString id = rule.id;
    auto* enabled = new BrandSwitch(rule.isEnabled, [self, id](bool) {
        if (!self)
            return;
        // The switch's new position is not used: toggleEnabled flips the stored value of the rule
        // with this id.
        QCoro::connect(self->persistRuleChange([id](SortingRulesNotifier& rules) { return rules.toggleEnabled(id); }),
                       self.data(), [] {});
    }, std::nullopt, std::nullopt, card);
    enabled->setObjectName(QStringLiteral("sorting_rule_switch_") + rule.id);
    enabled->setAccessibleName(rule.name);
    row->addWidget(enabled);
    auto* edit = new QToolButton(card);
    edit->setObjectName(QStringLiteral("sorting_rule_edit_") + rule.id);
    edit->setIcon(AppIcon::icon(QStringLiteral("edit"), text, 18));
    edit->setToolTip(l10n(QStringLiteral("common.edit")));
    edit->setAccessibleName(l10n(QStringLiteral("common.edit")));
    // The handler keeps its own copy of the rule as drawn. A published change rebuilds the cards,
    // and with them these copies.
    connect(edit, &QToolButton::clicked, this, [this, rule] { QCoro::connect(editRule(rule), this, [] {}); });
    row->addWidget(edit);
    auto* remove = new QToolButton(card);
    remove->setObjectName(QStringLiteral("sorting_rule_delete_") + rule.id);
    remove->setIcon(AppIcon::icon(QStringLiteral("delete_outline"), text, 18));
    remove->setToolTip(l10n(QStringLiteral("common.delete")));
    remove->setAccessibleName(l10n(QStringLiteral("common.delete")));
    connect(remove, &QToolButton::clicked, this, [this, rule] { QCoro::connect(deleteRule(rule), this, [] {}); });
    row->addWidget(remove);
    return card;
}

QCoro::Task<> SortingRulesScreen::addRule()
{
    QCoro::Task<> ask = askAndSave(std::nullopt);
    co_await ask;
}

QCoro::Task<> SortingRulesScreen::editRule(SortingRule rule)
{
    QCoro::Task<> ask = askAndSave(std::move(rule));
    co_await ask;
}

// Serves both adding and editing: no rule means a new one. The rule is taken by value, so it stays
// valid in the coroutine while the dialog is open.
QCoro::Task<> SortingRulesScreen::askAndSave(std::optional<SortingRule> rule)
{
    QPointer<SortingRulesScreen> self(this);
    QCoro::Task<std::optional<SortingRule>> ask = AddEditSortingRuleDialog::show(this, rule);
    const std::optional<SortingRule> answer = co_await ask;
    // No answer means the dialog gave nothing to save. The screen is checked too, because the next
    // step calls one of its members.
    if (!self || !answer)
        co_return;
    const SortingRule chosen = *answer;
    // Decided by what the caller passed in, not by the answer, which holds a rule in both cases.
    const bool adding = !rule;
    QCoro::Task<> change = persistRuleChange(
        [chosen, adding](SortingRulesNotifier& rules) { return adding ? rules.addRule(chosen) : rules.updateRule(chosen); });
    co_await change;
}

// Asks first and deletes only when the dialog is accepted; every other result leaves the rules
// alone.
QCoro::Task<> SortingRulesScreen::deleteRule(SortingRule rule)
{
    QPointer<SortingRulesScreen> self(this);
    auto* dialog = new AppConfirmDialog(l10n(QStringLiteral("sortingRules.deleteTitle")),
                                        l10n(QStringLiteral("sortingRules.deleteConfirm"), {{QStringLiteral("name"), rule.name}}),
                                        l10n(QStringLiteral("sortingRules.delete")), window());
    dialog->setObjectName(QStringLiteral("sorting_rule_delete_dialog"));
    dialog->cancelButton()->setText(l10n(QStringLiteral("sortingRules.cancel")));
    // The dialog is given the top-level window, not this screen, so either can disappear without
    // the other during the wait. Each therefore has its own guard.
    QPointer<AppConfirmDialog> guard(dialog);
    dialog->open();
    // The focus starts on cancel, so a key pressed right after opening does not land on the delete
    // button.
    dialog->cancelButton()->setFocus(Qt::OtherFocusReason);
    DialogFinished finished{QPointer<QDialog>(dialog)};
    const int result = co_await finished;
    // Comes before the check of the screen, so the dialog is released even if the screen has gone
    // in the meantime.
    if (guard)
        guard->deleteLater();
    if (!self || result != QDialog::Accepted)
        co_return;
    const QString id = rule.id;
    QCoro::Task<> change = persistRuleChange([id](SortingRulesNotifier& rules) { return rules.deleteRule(id); });
    co_await change;
}

// The one way from the screen to the notifier's changes. Standard exceptions and the application's
// own end here, so callers can simply wait for it and go on.
QCoro::Task<> SortingRulesScreen::persistRuleChange(std::function<QCoro::Task<>(SortingRulesNotifier&)> action)
{
    QPointer<SortingRulesScreen> self(this);
    QPointer<SortingRulesNotifier> rules = m_rules;
    // With no notifier there is nothing to change, and the action is dropped without a message.
    if (!rules)
        co_return;
    QString failure;
    try {
        QCoro::Task<> run = action(*rules);
        co_await run;
    } catch (const Exception& e) {
        failure = e.toString();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure.isEmpty())
        co_return;
    // The failure is logged even when the user has left the screen; only the snack bar needs the
    // screen to be there.
    appLogger().error(QStringLiteral("Failed to save sorting rules"), failure);
    if (self)
        AppSnackBar::error(self, l10n(QStringLiteral("sortingRules.saveFailed")));
}

} // namespace tarvo

/*
 * Builds a searchable list of FAQ entries with category chips above it, where clicking a row opens
 * or closes its answer. The search text, the chosen category and the id of the open entry are the
 * whole state; typing, chip clicks and row clicks each change part of it and then call rebuild(),
 * which throws the chips and rows away and creates them anew. Rows hold no open state that can
 * change: they are built open or closed and report clicks through a callback. Since a rebuild
 * often starts inside a click on a widget it replaces, old widgets are hidden at once but
 * destroyed later.
 */
#include "features/support/presentation/support_faq_section.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/reader_names.h"
#include "features/support/presentation/support_flow_layout.h"
#include "features/support/presentation/support_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// One question with its answer, fixed as open or closed for its lifetime. A click only calls the
// callback, and the owner answers it by building a new row in the other state.
class FaqRowWidget : public QFrame {
public:
    // Reads entry only while constructing and keeps no reference to it, so the caller's list may
    // go away afterwards.
    FaqRowWidget(const FaqEntry& entry, bool open, std::function<void()> onClick, QWidget* parent)
        : QFrame(parent), m_onClick(std::move(onClick))
    {
        const AppThemeData theme = AppTheme::installed();
        setObjectName(QStringLiteral("faq-row-") + entry.id);
        setCursor(Qt::PointingHandCursor);
        // The selector names this row by its object name, so the name has to be set first. A bare
        // QFrame rule would also draw the border around the labels inside, because QLabel derives
        // from QFrame.
        setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 8px; background: %3; }")
                          .arg(objectName(), open ? supportCss(theme.roles.accent) : supportCss(theme.roles.border),
                               supportCss(theme.roles.surface1)));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 12, 10);
        auto* head = new QHBoxLayout;
        auto* icon = new QLabel(this);
        icon->setPixmap(AppIcon::icon(QStringLiteral("help_outline"), QColor::fromRgba(theme.roles.accent), 18).pixmap(18, 18));
        head->addWidget(icon, 0, Qt::AlignTop);
        auto* question = new QLabel(this);
        question->setObjectName(QStringLiteral("faq-question"));
        // Plain text keeps QLabel from guessing the format, so angle brackets in an entry show as
        // typed instead of being read as markup.
        question->setTextFormat(Qt::PlainText);
        question->setText(entry.question());
        question->setWordWrap(true);
        question->setTextInteractionFlags(Qt::TextSelectableByMouse);
        question->installEventFilter(this);
        QFont bold = question->font();
        bold.setBold(true);
        question->setFont(bold);
        head->addWidget(question, 1);
        auto* chevron = new QLabel(this);
        chevron->setPixmap(AppIcon::icon(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                         QColor::fromRgba(theme.roles.textMuted), 18)
                               .pixmap(18, 18));
        head->addWidget(chevron, 0, Qt::AlignTop);
        column->addLayout(head);
        if (open) {
            auto* answer = new QLabel(this);
            answer->setObjectName(QStringLiteral("faq-answer"));
            answer->setTextFormat(Qt::PlainText);
            answer->setText(entry.answer());
            answer->setWordWrap(true);
            answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
            answer->installEventFilter(this);
            // The 26 px indent reaches past the 18 px icon, so the answer lines up roughly with
            // the question and not with the icon.
            answer->setStyleSheet(QStringLiteral("color: %1; padding-left: 26px;").arg(supportCss(theme.roles.textMuted)));
            column->addWidget(answer);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        // A press dragged off the row and let go elsewhere is no tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }
    // The selectable texts take the mouse themselves: a plain click on them opens or closes the
    // row too, while a drag that selects text leaves it as it is.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* label = qobject_cast<QLabel*>(watched);
            const auto* release = static_cast<QMouseEvent*>(event);
            // The position is in the label's own coordinates, hence the test against the label's
            // rectangle and not the row's.
            if (label && release->button() == Qt::LeftButton && label->rect().contains(release->position().toPoint()) &&
                !label->hasSelectedText() && m_onClick)
                m_onClick();
        }
        // The row is still used here after the callback may have replaced it, which works because
        // rebuild() deletes old rows with deleteLater().
        return QFrame::eventFilter(watched, event);
    }

private:
    // May be empty; both places that call it check first.
    std::function<void()> m_onClick;
};

} // namespace

// Creates the parts that stay for the section's lifetime; the chips and rows come from rebuild(),
// which runs last because it uses the clear button, the chip layout and the body layout.
SupportFaqSection::SupportFaqSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("support-faq-section"));
    const AppThemeData theme = AppTheme::installed();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(l10n(QStringLiteral("support.faqTitle")), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    title->setFont(bold);
    header->addWidget(title, 1);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("faq-count"));
    m_count->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(supportCss(theme.roles.textMuted)));
    header->addWidget(m_count);
    column->addLayout(header);

    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("faq-search"));
    m_search->setPlaceholderText(l10n(QStringLiteral("support.faqSearchHint")));
    m_search->addAction(AppIcon::icon(QStringLiteral("search"), QColor::fromRgba(theme.roles.textMuted), 18), QLineEdit::LeadingPosition);
    // Passes the placeholder on as the field's name for screen readers, so the placeholder must
    // already be set.
    nameFieldForReaders(m_search, m_search->placeholderText());
    m_search->setMinimumHeight(36);
    searchRow->addWidget(m_search, 1);
    // The clear button sits inside the field, at its end; the text keeps clear of it.
    auto* inField = new QHBoxLayout(m_search);
    // The 2 px on the right is the same 2 that rebuild() adds to the button's width when it
    // reserves room for it.
    inField->setContentsMargins(0, 0, 2, 0);
    inField->addStretch(1);
    m_clear = new QPushButton(m_search);
    m_clear->setObjectName(QStringLiteral("faq-clear"));
    m_clear->setProperty("variant", QStringLiteral("text"));
    m_clear->setToolTip(l10n(QStringLiteral("common.clear")));
    m_clear->setAccessibleName(m_clear->toolTip());
    m_clear->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), QColor::fromRgba(theme.roles.textMuted), 16));
    m_clear->setFixedSize(32, 32);
    // A child without a cursor of its own would inherit the text cursor of the line edit.
    m_clear->setCursor(Qt::ArrowCursor);
    inField->addWidget(m_clear, 0, Qt::AlignVCenter);
    column->addLayout(searchRow);

    m_chips = new QWidget(this);
    // The layout attaches to m_chips, and rebuild() gets it back through m_chips->layout().
    new SupportFlowLayout(m_chips, 8);
    column->addWidget(m_chips);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(8);
    column->addWidget(m_body);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text;
        rebuild();
    });
    // Clearing the field emits textChanged, so the handler above empties m_query and rebuilds;
    // nothing more is needed here.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_search->clear(); });
    rebuild();
}

QStringList SupportFaqSection::shownIds() const { return m_shownIds; }

// Shows one category, or all entries for nullopt. It also ends a running search and closes the
// open answer. Choosing the current category again keeps it selected.
void SupportFaqSection::selectCategory(std::optional<FaqCategory> category)
{
    m_category = category;
    m_expandedId.reset();
    {
        // With signals blocked the textChanged handler stays silent, so the list is rebuilt once
        // at the end and not twice. That is also why m_query has to be cleared by hand below.
        const QSignalBlocker quiet(m_search);
        m_search->clear();
    }
    m_query.clear();
    rebuild();
}

// At most one answer is open: opening a second id replaces the first. Typing does not reset the
// id, so an open entry that a search hides is open again when it returns.
void SupportFaqSection::toggle(const QString& id)
{
    if (m_expandedId == id)
        m_expandedId.reset();
    else
        m_expandedId = id;
    rebuild();
}

void SupportFaqSection::rebuild()
{
    const AppThemeData theme = AppTheme::installed();
    const bool searching = faqIsSearching(m_query);
    const QList<FaqEntry> entries = faqVisibleEntries(m_query, m_category);
    // The button follows the raw text, while the chips and the count follow faqIsSearching().
    m_clear->setVisible(!m_query.isEmpty());
    // Room for the button at the field's end only while it shows; the end is the left in a right-to-left layout.
    const int room = m_query.isEmpty() ? 0 : m_clear->width() + 2;
    // With text present the room is 32 + 2 = 34 px, on the right normally and on the left in a
    // right-to-left layout; without text both margins are 0.
    m_search->setTextMargins(m_search->isRightToLeft() ? room : 0, 0, m_search->isRightToLeft() ? 0 : room, 0);
    // Outside a search this is the total of all entries, even when a category narrows the list.
    m_count->setText(searching ? l10nArgs(QStringLiteral("support.faqResults"), {QString::number(entries.size())})
                               : l10nArgs(QStringLiteral("support.faqCount"),
                                               {QString::number(supportFaqEntries().size())}));

    QLayout* chipLayout = m_chips->layout();
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The widget may be the chip whose click led here, so it must outlive its own signal.
    while (QLayoutItem* item = chipLayout->takeAt(0)) {
        if (QWidget* gone = item->widget()) {
            gone->hide();
            gone->deleteLater();
        }
        delete item;
    }
    auto addChip = [&](const QString& label, int count, std::optional<FaqCategory> category) {
        // During a search no chip is marked, though m_category is kept. Otherwise nullopt equals
        // nullopt, which marks the chip for all entries when no category is set.
        const bool selected = !searching && category == m_category;
        auto* chip = new QPushButton(label + QStringLiteral("  ") + QString::number(count), m_chips);
        chip->setObjectName(QStringLiteral("faq-chip-") + (category ? faqCategoryName(*category) : QStringLiteral("all")));
        chip->setCheckable(true);
        chip->setChecked(selected);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(
            QStringLiteral("QPushButton { border-radius: 14px; padding: 4px 12px; background: %1; color: %2; border: 1px solid %3; }")
                .arg(selected ? supportCss(theme.roles.accent) : supportCss(theme.roles.surface2),
                     selected ? supportCss(theme.roles.onAccent) : supportCss(theme.roles.textPrimary, searching ? 0.5 : 1.0),
                     selected ? supportCss(theme.roles.accent) : supportCss(theme.roles.border)));
        // The category is captured by value because the parameter is gone by the time of a click.
        connect(chip, &QPushButton::clicked, this, [this, category] { selectCategory(category); });
        chipLayout->addWidget(chip);
    };
    addChip(faqAllLabel(), static_cast<int>(supportFaqEntries().size()), std::nullopt);
    for (FaqCategory category : kFaqCategories)
        addChip(faqCategoryLabel(category), faqCategoryCount(category), category);

    // Deleting a box takes its rows along as children. One of them may still be in its mouse
    // handler, so this is deferred as well.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (QWidget* gone = item->widget()) {
            gone->hide();
            gone->deleteLater();
        }
        delete item;
    }
    m_shownIds.clear();
    // Stacks the rows in a new box and records their ids in the order shown; the caller adds the
    // box to the body.
    auto card = [&](const QList<FaqEntry>& rows) {
        auto* box = new QWidget(m_body);
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 0, 0, 0);
        boxColumn->setSpacing(8);
        for (const FaqEntry& entry : rows) {
            // The callback needs its own copy of the id, since the entry list ends with this
            // rebuild.
            const QString id = entry.id;
            boxColumn->addWidget(new FaqRowWidget(entry, m_expandedId == id, [this, id] { toggle(id); }, box));
            m_shownIds << id;
        }
        return box;
    };
    if (entries.isEmpty()) {
        auto* none = new QWidget(m_body);
        none->setObjectName(QStringLiteral("faq-no-match"));
        auto* noneColumn = new QVBoxLayout(none);
        auto* icon = new QLabel(none);
        icon->setPixmap(AppIcon::icon(QStringLiteral("search_off_rounded"), QColor::fromRgba(theme.roles.textMuted), 32).pixmap(32, 32));
        noneColumn->addWidget(icon, 0, Qt::AlignHCenter);
        auto* text = new QLabel(none);
        text->setTextFormat(Qt::PlainText);
        // The query is the user's own text, so it too is shown as plain text.
        text->setText(l10nArgs(QStringLiteral("support.faqNoMatch"), {m_query.trimmed()}));
        noneColumn->addWidget(text, 0, Qt::AlignHCenter);
        m_bodyLayout->addWidget(none);
    } else if (searching || m_category) {
        // Search results and a single category form one box without headings, in the order
        // faqVisibleEntries() returned.
        m_bodyLayout->addWidget(card(entries));
    } else {
        // Groups follow the order of kFaqCategories, and entries keep their order within a group.
        // An entry appears here only if its category is in that list.
        for (FaqCategory category : kFaqCategories) {
            QList<FaqEntry> rows;
            for (const FaqEntry& entry : entries)
                if (entry.category == category)
                    rows << entry;
            // Avoids a heading with nothing under it.
            if (rows.isEmpty())
                continue;
            auto* heading = new QLabel(faqCategoryLabel(category).toUpper(), m_body);
            heading->setObjectName(QStringLiteral("faq-group-") + faqCategoryName(category));
            heading->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 700;").arg(supportCss(theme.roles.textMuted)));
            m_bodyLayout->addWidget(heading);
            m_bodyLayout->addWidget(card(rows));
        }
    }
}

} // namespace tarvo

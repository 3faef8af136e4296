/*
 * Lists visited pages under day headings and lets the user search, open, remove or clear them. The
 * history service holds the data; the panel keeps no copy, and rebuild reads the service again
 * after each change of the search text, each removal and a confirmed clear. Opening a row calls
 * the navigate callback and then closes the sheet.
 */
#include "features/browser/presentation/widgets/browser_history_panel.h"
#include "core/theme/app_typography.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_icon.h"
#include "features/browser/domain/browser_history_service.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// The oldest group leaves the switch and shares the final return, so the function has a result for
// whatever value comes in.
QString historyGroupKey(HistoryGroup group)
{
    switch (group) {
    case HistoryGroup::today: return QStringLiteral("browser.historyToday");
    case HistoryGroup::yesterday: return QStringLiteral("browser.historyYesterday");
    case HistoryGroup::thisWeek: return QStringLiteral("browser.historyThisWeek");
    case HistoryGroup::older: break;
    }
    return QStringLiteral("browser.historyOlder");
}

} // namespace

// Without a clock the current system time is used; a given one fixes what counts as today. The
// widgets and the scrolling list must all exist before the closing rebuild, which uses every one
// of them.
BrowserHistoryPanel::BrowserHistoryPanel(BrowserHistoryService& history, Navigate onNavigate, QWidget* parent, Clock clock)
    : BrowserSheet(parent), m_history(history), m_onNavigate(std::move(onNavigate)),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    setObjectName(QStringLiteral("browser_history_panel"));
    addHeaderTitle(QStringLiteral("schedule_rounded"), l10n(QStringLiteral("browser.history")));
    m_count = addCountBadge();
    m_clear = new QPushButton(l10n(QStringLiteral("browser.clearHistory")), this);
    m_clear->setObjectName(QStringLiteral("browser_history_clear"));
    m_clear->setFlat(true);
    m_clear->setIcon(AppIcon::icon(QStringLiteral("cleaning_services"), palette().color(QPalette::Link), 18));
    connect(m_clear, &QPushButton::clicked, this, &BrowserHistoryPanel::confirmClear);
    // Added after the count badge, whose trailing stretch pushes this button to the far end of the
    // header.
    headerRow()->addWidget(m_clear);
    m_search = addSearchField(l10n(QStringLiteral("browser.urlPlaceholder")));
    connect(m_search, &QLineEdit::textChanged, this, &BrowserHistoryPanel::rebuild);
    addScrollingList();
    rebuild();
}

// Returns without waiting for the sheet to close. The sheet deletes itself on closing, so the
// caller must not keep the pointer beyond that.
BrowserHistoryPanel* BrowserHistoryPanel::showOver(QWidget* parent, BrowserHistoryService& history, Navigate onNavigate)
{
    auto* panel = new BrowserHistoryPanel(history, std::move(onNavigate), parent);
    panel->placeInWindow();
    panel->open();
    return panel;
}

void BrowserHistoryPanel::rebuild()
{
    clearRows();
    const QString query = m_search->text();
    const QList<BrowserHistoryEntry> listed = query.isEmpty() ? m_history.entries() : m_history.search(query);
    m_count->setText(QString::number(listed.size()));
    m_count->setVisible(!listed.isEmpty());
    // Depends on the whole history and not on the search: a query without matches hides the count
    // but leaves the clear button in place.
    m_clear->setVisible(!m_history.entries().isEmpty());
    if (listed.isEmpty()) {
        rows()->addWidget(makeEmptyState(QStringLiteral("schedule_rounded"), l10n(QStringLiteral("browser.noHistory")),
                                         l10n(QStringLiteral("browser.noHistoryHint")), listWidget()));
        return;
    }
    // One moment serves both the grouping and the relative times, so a rebuild around midnight
    // cannot make the two disagree.
    const QDateTime now = m_clock();
    for (const HistoryDateGroup& group : groupHistoryByDate(listed, now)) {
        const QString label = l10n(historyGroupKey(group.group)).toUpper();
        auto* heading = new QLabel(label, listWidget());
        heading->setObjectName(QStringLiteral("history_group_") + label);
        heading->setProperty("role", QStringLiteral("muted"));
        QFont small = heading->font();
        small = scaledFont(small, 0.85);
        small.setBold(true);
        heading->setFont(small);
        rows()->addWidget(heading);
        for (const BrowserHistoryEntry& entry : group.entries) {
            auto* row = new BrowserListRow(entry.url, entry.title, formatHistoryRelativeTime(entry.visitedAt, now),
                                           QStringLiteral("public"), l10n(QStringLiteral("common.delete")), listWidget(),
                                           palette().color(QPalette::PlaceholderText));
            row->setObjectName(entry.id);
            QColor behind = QColor::fromRgba(AppTheme::installed().scheme.error);
            behind.setAlphaF(0.15f);
            row->enableSwipeToRemove(behind, QColor::fromRgba(AppTheme::installed().scheme.error));
            // Copied because the handlers outlive this loop and the groups that entry refers into.
            const QString url = entry.url;
            const QString id = entry.id;
            // Navigation comes before close, which leads to the panel's deletion.
            connect(row, &BrowserListRow::activated, this, [this, url] {
                if (m_onNavigate)
                    m_onNavigate(url);
                close();
            });
            // The rebuild runs while this row is still emitting its signal. That works because
            // clearRows defers the deletion of the widgets.
            connect(row, &BrowserListRow::removeRequested, this, [this, id] {
                m_history.remove(id);
                rebuild();
            });
            rows()->addWidget(row);
        }
    }
    // Takes up the spare height, so a few rows stay together at the top.
    rows()->addStretch(1);
}

// Waits in the dialog's own event loop and touches the history only on acceptance. The rebuild
// afterwards shows the empty state and hides the clear button.
void BrowserHistoryPanel::confirmClear()
{
    AppConfirmDialog dialog(l10n(QStringLiteral("browser.clearHistory")), l10n(QStringLiteral("browser.clearHistoryConfirm")),
                            l10n(QStringLiteral("browser.clearHistory")), window());
    // Backing out leaves the history as it is.
    dialog.cancelButton()->setText(l10n(QStringLiteral("browser.back")));
    // A warning mark above the title: clearing cannot be undone.
    if (auto* column = qobject_cast<QBoxLayout*>(dialog.layout())) {
        auto* mark = new QLabel(&dialog);
        mark->setObjectName(QStringLiteral("browser_clear_history_warning"));
        mark->setPixmap(AppIcon::icon(QStringLiteral("warning_rounded"), QColor::fromRgba(AppColors::roles().warning), 24).pixmap(24, 24));
        column->insertWidget(0, mark, 0, Qt::AlignHCenter);
    }
    // The qualified name calls QDialog's exec itself, whatever the dialog class declares under
    // that name.
    if (dialog.QDialog::exec() != QDialog::Accepted)
        return;
    m_history.clearAll();
    rebuild();
}

} // namespace tarvo

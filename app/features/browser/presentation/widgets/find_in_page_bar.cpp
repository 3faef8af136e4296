/*
 * Runs the query field, match counter and buttons of a page search, and leaves the searching
 * itself to the callbacks. An edit goes out through onSearch; the owner reports back with
 * setCounts, which refreshes the counter and switches the arrows on or off. Showing and hiding
 * share one height animation: slideIn and slideOut set its ends, and its finished handler reads
 * m_closing to tell which of the two has ended. So onClose is called once the bar has reached zero
 * height, not at the click.
 */
#include "features/browser/presentation/widgets/find_in_page_bar.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPropertyAnimation>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace tarvo {

namespace {

QToolButton* findBarButton(const QString& icon, const QString& tooltip, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(AppIcon::icon(icon, parent->palette().color(QPalette::WindowText), 18));
    // Kept on the button so that changeEvent can paint the same icon again.
    button->setProperty("findBarIcon", icon);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

} // namespace

FindInPageBar::FindInPageBar(Callbacks callbacks, QWidget* parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("find_in_page_bar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#find_in_page_bar { border-bottom: 1px solid palette(mid); }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(4);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("find_in_page_field"));
    m_field->setPlaceholderText(l10n(QStringLiteral("findInPage.placeholder")));
    m_field->setAccessibleName(l10n(QStringLiteral("findInPage.placeholder")));
    m_field->setFixedHeight(32);
    m_searchIcon = m_field->addAction(AppIcon::icon(QStringLiteral("search"), palette().color(QPalette::PlaceholderText), 18),
                                      QLineEdit::LeadingPosition);
    m_field->installEventFilter(this);
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("find_in_page_counter"));
    m_counter->setFixedWidth(72);
    m_counter->setAlignment(Qt::AlignCenter);
    m_previous = findBarButton(QStringLiteral("keyboard_arrow_up"), l10n(QStringLiteral("findInPage.previous")),
                               QStringLiteral("find_in_page_previous"), this);
    m_next = findBarButton(QStringLiteral("keyboard_arrow_down"), l10n(QStringLiteral("findInPage.next")),
                           QStringLiteral("find_in_page_next"), this);
    auto* close = findBarButton(QStringLiteral("close_rounded"), l10n(QStringLiteral("findInPage.close")),
                                QStringLiteral("find_in_page_close"), this);
    row->addWidget(m_field, 1);
    row->addSpacing(8);
    row->addWidget(m_counter);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(close);
    // The counter is refreshed with the totals of the previous search; new ones come with
    // setCounts. clear() empties the field with m_clearing set and so sends no search, while a
    // user who deletes the last letter sends an empty query.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        refreshCounter();
        if (!m_clearing && m_callbacks.onSearch)
            m_callbacks.onSearch(text);
    });
    // The arrows are disabled without matches; Enter is not, so the total is checked here.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_total > 0 && m_callbacks.onNext)
            m_callbacks.onNext();
    });
    connect(m_previous, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onPrevious)
            m_callbacks.onPrevious();
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onNext)
            m_callbacks.onNext();
    });
    connect(close, &QToolButton::clicked, this, [this] {
        slideOut();
    });
    // A light shadow under the strip.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 36));
    setGraphicsEffect(shadow);
    // It slides down from the toolbar and back up in 200 ms, easing out.
    m_slide = new QPropertyAnimation(this, "maximumHeight", this);
    m_slide->setDuration(200);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // Reached when a run gets to its end; stop() halfway does not lead here. After opening, the
    // height limit is lifted so that the layout decides again. After closing, the flag falls
    // before the callback, so the callback may open or close the bar anew.
    connect(m_slide, &QPropertyAnimation::finished, this, [this] {
        if (!m_closing) {
            setMaximumHeight(QWIDGETSIZE_MAX);
            return;
        }
        m_closing = false;
        if (m_callbacks.onClose)
            m_callbacks.onClose();
    });
    refreshCounter();
}

void FindInPageBar::slideIn()
{
    // Overrides a close in progress: with the flag down, its onClose is not called. The height is
    // zero before show(), or the bar would appear at full size first.
    m_slide->stop();
    m_closing = false;
    setMaximumHeight(0);
    show();
    m_slide->setStartValue(0);
    m_slide->setEndValue(sizeHint().height());
    m_slide->start();
}

void FindInPageBar::slideOut()
{
    // A second Escape or click during the slide would otherwise start it over.
    if (m_closing)
        return;
    m_slide->stop();
    m_closing = true;
    // Starts at the present height, so a bar that is still opening turns back from where it is.
    m_slide->setStartValue(height());
    m_slide->setEndValue(0);
    m_slide->start();
}

void FindInPageBar::setCounts(int currentIndex, int totalMatches)
{
    m_current = currentIndex;
    m_total = totalMatches;
    refreshCounter();
}

void FindInPageBar::clear()
{
    if (m_field->text().isEmpty())
        return;
    // textChanged is emitted inside clear(), so the flag needs to cover just that call.
    m_clearing = true;
    m_field->clear();
    m_clearing = false;
}

void FindInPageBar::refreshCounter()
{
    m_counter->setVisible(!m_field->text().isEmpty());
    m_previous->setEnabled(m_total > 0);
    m_next->setEnabled(m_total > 0);
    if (m_total <= 0) {
        m_counter->setText(l10n(QStringLiteral("findInPage.noMatches")));
        // No match reads in the theme's error colour.
        m_counter->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(AppTheme::installed().scheme.error).name()));
    } else {
        // The index counts from 0: index 0 of 5 matches reads as 1 and 5.
        m_counter->setText(l10nArgs(QStringLiteral("findInPage.matchCount"),
                                         {QString::number(m_current + 1), QString::number(m_total)}));
        m_counter->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(AppTheme::installed().roles.textSecondary).name()));
    }
}

void FindInPageBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // m_searchIcon is null until the constructor has added it to the field.
    if (event->type() != QEvent::PaletteChange || !m_searchIcon)
        return;
    // The counter's colours are written into its style sheet as fixed values, so a new theme needs
    // them written again.
    refreshCounter();
    // Painted again in the new theme's ink: the icons keep the colours they were made with.
    for (QToolButton* button : findChildren<QToolButton*>()) {
        // The field's leading icon is a tool button too; it lacks this property, is passed over
        // here and is repainted below.
        const QString icon = button->property("findBarIcon").toString();
        if (!icon.isEmpty())
            button->setIcon(AppIcon::icon(icon, palette().color(QPalette::WindowText), 18));
    }
    m_searchIcon->setIcon(AppIcon::icon(QStringLiteral("search"), palette().color(QPalette::PlaceholderText), 18));
}

bool FindInPageBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        slideOut();
        // Handled here, so Escape does not travel on to the widgets around the bar.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvo

/*
 * Builds a full-area view for a loading, empty or error state, and a smaller inline view for a
 * failed search with a retry button. The constructor lays out a scroll area, a centred page and
 * one column of indicator, title, optional message and optional action, then applies the roomy
 * sizes. Later resizes switch between roomy and compact sizes by editing that column in place, so
 * the order in which items enter it matters to applyCompactness. Showing the view is what triggers
 * its announcement to assistive technology.
 */
#include "core/widgets/app_state_view.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/reader_names.h"
#include "core/widgets/turning_ring.h"

#include <QAccessible>
#include <QLabel>
#include <QShowEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// The type's icon at the indicator size, in the type's colour.
class StateIcon : public QWidget {
public:
    StateIcon(AppStateViewType type, QString icon, QWidget* parent)
        : QWidget(parent), m_type(type), m_icon(std::move(icon))
    {
    }

protected:
    // Fills whatever size the widget has, so applyCompactness rescales the icon just by setting a
    // fixed size. The colour roles are read on each paint.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppSemanticColors roles = AppColors::roles();
        const QRgb color = m_type == AppStateViewType::error ? roles.danger : roles.textMuted;
        AppIcon::paint(p, QRectF(rect()), m_icon, QColor::fromRgba(color));
    }

private:
    AppStateViewType m_type;
    QString m_icon;
};

} // namespace

// The icon name is ignored for the loading type, which gets the spinner. A given action widget is
// reparented into the view, so the view then owns it; null means no action.
AppStateView::AppStateView(AppStateViewType type, const QString& icon, const QString& title, const QString& message,
                           QWidget* action, QWidget* parent)
    : QWidget(parent), m_type(type), m_action(action)
{
    setObjectName(QStringLiteral("app-state-view-semantics"));
    setAccessibleName(title);
    const AppSemanticColors roles = AppColors::roles();
    const AppTextTheme& text = AppTypography::textTheme();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page grows to fill the viewport, which gives the two stretches below room to centre the
    // content. When the content is taller, the stretches collapse and the vertical scroll bar
    // takes over.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto* page = new QWidget();
    page->setAutoFillBackground(false);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addStretch(1);
    m_content = new QWidget(page);
    m_content->setMaximumWidth(420);
    m_column = new QVBoxLayout(m_content);
    m_column->setSpacing(0);
    pageLayout->addWidget(m_content, 0, Qt::AlignHCenter);
    pageLayout->addStretch(1);
    // The page has no parent until this call, which hands it to the scroll area. Its layout must
    // already be set by then, or the page would not be shown.
    m_scroll->setWidget(page);

    // The spinner while loading, else the type's icon.
    QWidget* indicator = type == AppStateViewType::loading ? static_cast<QWidget*>(new TurningRing(2.5, 5.25, m_content))
                                                           : new StateIcon(type, icon, m_content);
    // The icon says what the title says.
    if (type != AppStateViewType::loading) {
        indicator->setObjectName(QStringLiteral("state-icon"));
        hideFromReaders(indicator);
    }
    m_indicator = indicator;
    m_column->addWidget(indicator, 0, Qt::AlignHCenter);
    // This spacer must stay at index 1 of the column, straight after the indicator, because
    // applyCompactness finds it by that index.
    m_column->addSpacing(16);

    auto* titleLabel = new SpacedLabel(title, text.titleMedium.lineHeight, m_content);
    titleLabel->setObjectName(QStringLiteral("state-title"));
    // A state's words may carry a server's or a file's own: shown as written.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(text.titleMedium.font(font()));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(roles.textPrimary)));
    m_column->addWidget(titleLabel);

    // A message of blanks alone counts as none: no gap, no label, and m_message stays null, which
    // is what showsMessage reports.
    if (!message.trimmed().isEmpty()) {
        m_column->addSpacing(4);
        m_message = new SpacedLabel(message, 1.3, m_content);
        m_message->setObjectName(QStringLiteral("state-message"));
        m_message->setFont(text.bodyMedium.font(font()));
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setWordWrap(true);
        m_message->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(roles.textSecondary)));
        m_column->addWidget(m_message);
    }
    if (m_action) {
        // This gap must directly precede the action, as applyCompactness looks one item before it.
        // Without a message the action is item 4 and its gap item 3; with one they are items 6 and
        // 5.
        m_column->addSpacing(24);
        m_action->setParent(m_content);
        m_column->addWidget(m_action, 0, Qt::AlignHCenter);
    }
    // Must come last: it dereferences the column and the indicator and edits the spacers added
    // above. The false matches the initial m_compact, so resizeEvent later acts only on a real
    // change.
    applyCompactness(false);
}

bool AppStateView::showsMessage() const
{
    return m_message != nullptr;
}

// Resizes the existing items rather than rebuilding them. Compact gives padding 16, indicator 36,
// gap 8 and action gap 16; roomy gives 32, 48, 16 and 24. The 4 pixels between title and message
// stay the same in both.
void AppStateView::applyCompactness(bool compact)
{
    // Set first, because outerPadding() and indicatorSize() choose their values from this flag.
    m_compact = compact;
    const int padding = outerPadding();
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_indicator->setFixedSize(indicatorSize(), indicatorSize());
    // Spacer items follow the indicator (index 1) and precede the action.
    if (auto* gap = m_column->itemAt(1)->spacerItem())
        gap->changeSize(0, compact ? 8 : 16);
    if (m_action) {
        const int actionIndex = m_column->indexOf(m_action);
        if (auto* gap = m_column->itemAt(actionIndex - 1)->spacerItem())
            gap->changeSize(0, compact ? 16 : 24);
    }
    // Changing a spacer's size does not tell the layout that holds it, so the cached geometry has
    // to be dropped here for the new gaps to take effect.
    m_column->invalidate();
}

void AppStateView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A live region: a loading or error state that comes into view is announced.
    if (isLiveRegion() && !event->spontaneous()) {
        QAccessibleEvent announce(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&announce);
    }
}

void AppStateView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Measures the view itself, not its content, so 259 is compact and 260 is roomy. The test
    // below avoids a new layout pass on each resize that stays on the same side of the limit.
    const bool compact = height() < 260;
    if (compact != m_compact)
        applyCompactness(compact);
}

// Returns a view owned by the given parent, or by the caller if that is null. The retry function
// must not be empty, since the button calls it without a test.
QWidget* searchFailedView(const QString& text, const QString& retryLabel, const QString& retryName,
                          std::function<void()> retry, QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    auto* mark = new QLabel(view);
    mark->setPixmap(AppIcon::icon(QStringLiteral("search_off_rounded"), view->palette().color(QPalette::PlaceholderText), 40)
                        .pixmap(40, 40));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    // The same words a state's message would be: the body style, wrapping at its line height.
    const AppTextStyle& body = AppTypography::textTheme().bodyMedium;
    auto* words = new SpacedLabel(text, body.lineHeight, view);
    words->setObjectName(QStringLiteral("search-failed-text"));
    words->setTextFormat(Qt::PlainText);
    words->setFont(body.font(view->font()));
    words->setAlignment(Qt::AlignCenter);
    words->setWordWrap(true);
    words->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::roles().textPrimary)));
    column->addWidget(words, 0, Qt::AlignHCenter);
    auto* again = new QPushButton(retryLabel, view);
    again->setObjectName(retryName);
    // With the view as context, the connection ends when the view is destroyed. The lambda owns
    // the retry function, so the caller need not keep it alive.
    QObject::connect(again, &QPushButton::clicked, view, [retry = std::move(retry)] { retry(); });
    column->addWidget(again, 0, Qt::AlignHCenter);
    return view;
}

} // namespace tarvo

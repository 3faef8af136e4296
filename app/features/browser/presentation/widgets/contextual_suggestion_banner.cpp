/*
 * Builds a tinted strip with an icon, one line of text, an accept button and a dismiss button, and
 * keeps the text fitting its width. Clicks go straight to the two callbacks given at construction;
 * the strip neither hides nor deletes itself, so that is up to its owner. The text is cut in
 * eventFilter, which watches the label's resizes and works from the full text the constructor
 * stored.
 */
#include "features/browser/presentation/widgets/contextual_suggestion_banner.h"

#include "core/l10n/localization.h"
#include "core/widgets/app_icon.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace tarvo {

ContextualSuggestionBanner::ContextualSuggestionBanner(DownloadSuggestion suggestion, std::function<void()> onAccept,
                                                       std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), m_suggestion(std::move(suggestion))
{
    setObjectName(QStringLiteral("browser_suggestion_banner"));
    // A QWidget subclass paints a style sheet background only with this attribute. The object name
    // set above must match the selector below, which keeps the tint off the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    QColor tint = palette().color(QPalette::Link);
    tint.setAlpha(30);
    setStyleSheet(QStringLiteral("#browser_suggestion_banner { background: rgba(%1, %2, %3, %4); }")
                      .arg(tint.red())
                      .arg(tint.green())
                      .arg(tint.blue())
                      .arg(tint.alpha()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 8, 4);
    row->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon::icon(QStringLiteral("playlist_play"), palette().color(QPalette::Link), 18).pixmap(18, 18));
    row->addWidget(icon);
    // Read from the member: the parameter has been moved from.
    const QString text = l10n(suggestionLabelKey(m_suggestion.type));
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("browser_suggestion_text"));
    label->setToolTip(text);
    // An explicit minimum lets the row squeeze the label below the width of its text.
    label->setMinimumWidth(40);
    // Cut with an ellipsis when the row is narrow; the tooltip keeps the whole text.
    label->setText(text);
    label->installEventFilter(this);
    m_label = label;
    m_fullText = text;
    row->addWidget(label, 1);
    auto* accept = new QPushButton(l10n(QStringLiteral("browser.suggestionDownloadAll")), this);
    accept->setObjectName(QStringLiteral("browser_suggestion_accept"));
    accept->setFlat(true);
    connect(accept, &QPushButton::clicked, this, [onAccept] {
        if (onAccept)
            onAccept();
    });
    row->addWidget(accept);
    auto* dismiss = new QToolButton(this);
    dismiss->setObjectName(QStringLiteral("browser_suggestion_dismiss"));
    dismiss->setAutoRaise(true);
    dismiss->setIcon(AppIcon::icon(QStringLiteral("close"), palette().color(QPalette::WindowText), 14));
    dismiss->setToolTip(l10n(QStringLiteral("browser.suggestionDismiss")));
    dismiss->setAccessibleName(dismiss->toolTip());
    connect(dismiss, &QToolButton::clicked, this, [onDismiss] {
        if (onDismiss)
            onDismiss();
    });
    row->addWidget(dismiss);
}

bool ContextualSuggestionBanner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label && event->type() == QEvent::Resize) {
        // Cut from the full text, not from what is shown, so a label that widens gets its words
        // back.
        const QString shown = m_label->fontMetrics().elidedText(m_fullText, Qt::ElideRight, m_label->width());
        // A new text asks for a new layout, so an unchanged one is left alone.
        if (shown != m_label->text())
            m_label->setText(shown);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvo

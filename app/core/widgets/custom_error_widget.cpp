/*
 * Fills the place of a failed part of the screen with a centred message and a copy button. The
 * constructor takes over the failure details, logs them and builds the column once; the button
 * later renders the same details as text for the clipboard. Icon colours are fixed at
 * construction, while the background colour is looked up at each paint.
 */
#include "core/widgets/custom_error_widget.h"

#include "core/desktop/clipboard_service.h"
#include "core/l10n/app_localizations.h"
#include "core/widgets/elided_label.h"
#include "core/logging/app_logger.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

// The exception comes first even when it is empty. Empty context and stack trace are left out, so
// they add no blank lines, and with both empty the result is the exception alone.
QString BuildFailureDetails::toString() const
{
    QStringList parts{exception};
    if (!context.isEmpty())
        parts << QStringLiteral("The relevant error-causing widget was:\n") + context;
    if (!stackTrace.isEmpty())
        parts << stackTrace;
    return parts.join(QLatin1Char('\n'));
}

CustomErrorWidget::CustomErrorWidget(BuildFailureDetails details, QWidget* parent)
    : QWidget(parent), m_details(std::move(details))
{
    // Reads the member, since the parameter has already been moved from.
    appLogger().debug(QStringLiteral("[ErrorWidget] ") + m_details.exception);
    appLogger().debug(QStringLiteral("[ErrorWidget] ") + m_details.stackTrace);

    const AppThemeData theme = AppTheme::installed();
    const AppTextTheme& text = AppTypography::textTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    // This stretch and the equal one at the end share the spare height, which keeps the content in
    // the vertical middle.
    column->addStretch(1);
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon::icon(QStringLiteral("error_outline"), QColor::fromRgba(theme.scheme.error), 64).pixmap(64, 64));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* title = new SpacedLabel(AppLocalizations::errorWidgetTitle(), text.headlineSmall.lineHeight, this);
    title->setObjectName(QStringLiteral("error-title"));
    title->setFont(text.headlineSmall.font(font()));
    title->setAlignment(Qt::AlignCenter);
    // Lets a long translation break into lines instead of forcing the widget wider.
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(8);
    auto* subtitle = new SpacedLabel(AppLocalizations::errorWidgetSubtitle(), text.bodyMedium.lineHeight, this);
    subtitle->setObjectName(QStringLiteral("error-subtitle"));
    subtitle->setFont(text.bodyMedium.font(font()));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    subtitle->setProperty("role", QStringLiteral("secondary"));
    column->addWidget(subtitle);
    column->addSpacing(24);
    auto* copy = new QPushButton(AppIcon::icon(QStringLiteral("content_copy"), QColor::fromRgba(theme.roles.accent), 18),
                                 AppLocalizations::errorWidgetCopyDetails(), this);
    copy->setObjectName(QStringLiteral("error-copy"));
    copy->setProperty("variant", QStringLiteral("outlined"));
    connect(copy, &QPushButton::clicked, this, &CustomErrorWidget::copyDetails);
    column->addWidget(copy, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void CustomErrorWidget::copyDetails()
{
    // The notice does not wait for the clipboard: a failure is logged by the service.
    QCoro::Task<bool> copying = ClipboardService::setText(m_details.toString());
    // A QCoro task starts running when it is called and goes on after its task object is gone, so
    // leaving this function does not stop the copy.
    Q_UNUSED(copying);
    AppSnackBar::info(this, AppLocalizations::errorWidgetDetailsCopied());
}

// A child QWidget paints no background by itself, so without this fill the parent's would show
// through.
void CustomErrorWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppTheme::installed().scheme.surface));
}

} // namespace tarvo

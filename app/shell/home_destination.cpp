#include "shell/home_destination.h"

#include "core/l10n/localization.h"
#include "core/navigation/navigation_notifier.h"
#include "core/widgets/elided_label.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tarvo {

QWidget* makePlaceholderDestination(int code, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("destination-placeholder-%1").arg(code));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QLabel(appDestinationSemanticLabel(code), page);
    bar->setObjectName(QStringLiteral("destination-bar-title"));
    bar->setFixedHeight(52);
    bar->setContentsMargins(16, 0, 16, 0);
    bar->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    column->addWidget(bar);
    QLabel* body = wrappedBodyLabel(l10n(QStringLiteral("navigation.screenNotBuilt"), {{QStringLiteral("screen"), appDestinationSemanticLabel(code)}}), page);
    body->setObjectName(QStringLiteral("destination-placeholder-body"));
    body->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    body->setContentsMargins(16, 16, 16, 24);
    column->addWidget(body, 1);
    page->setAccessibleName(appDestinationSemanticLabel(code));
    return page;
}

} // namespace tarvo

/*
 * Shows a centred spinner and label while the progress state holds a value, and hides the row
 * otherwise. The constructor subscribes to the state's change signal and then runs the same
 * handler once, so an update already running is shown without waiting for a signal.
 */
#include "shell/ytdlp_update_row.h"

#include "core/binaries/binary_providers.h"
#include "core/l10n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/widgets/turning_ring.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>

namespace tarvo {

YtDlpUpdateRow::YtDlpUpdateRow(YtDlpUpdateProgressState& progress, QWidget* parent)
    : QWidget(parent), m_progress(progress)
{
    setObjectName(QStringLiteral("ytdlp-update-row"));
    setFixedHeight(18);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    auto* spinner = new TurningRing(1.5, 1, this);
    spinner->setFixedSize(10, 10);
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    auto* label = new QLabel(AppLocalizations::ytdlpUpdateProgressLabel(), this);
    label->setObjectName(QStringLiteral("ytdlp-update-label"));
    // One node for assistive technology: the row speaks its label.
    label->setAccessibleName(QString());
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    setAccessibleName(label->text());
    connect(&m_progress, &YtDlpUpdateProgressState::changed, this, &YtDlpUpdateRow::follow);
    follow();
}

void YtDlpUpdateRow::follow()
{
    const bool updating = m_progress.value().has_value();
    // isHidden() reads this row's own flag, whereas isVisible() is also false while a parent is
    // not shown. With two changes in a row that both hold a value, the second finds the row shown
    // and is not announced again.
    const bool was = !isHidden();
    setVisible(updating);
    if (updating && !was) {
        QAccessibleEvent shown(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&shown);
    }
}

} // namespace tarvo

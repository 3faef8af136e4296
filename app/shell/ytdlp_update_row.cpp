#include "shell/ytdlp_update_row.h"

#include "core/binaries/binary_providers.h"
#include "core/l10n/app_localizations.h"
#include "core/theme/app_colors.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace tarvo {

namespace {

class RowSpinner : public QWidget {
public:
    explicit RowSpinner(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(10, 10);
        m_timer.setInterval(16);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 6) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor::fromRgba(AppColors::roles().accent), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawArc(QRectF(rect()).adjusted(1, 1, -1, -1), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace

YtDlpUpdateRow::YtDlpUpdateRow(YtDlpUpdateProgressState& progress, QWidget* parent)
    : QWidget(parent), m_progress(progress)
{
    setObjectName(QStringLiteral("ytdlp-update-row"));
    setFixedHeight(18);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(new RowSpinner(this), 0, Qt::AlignVCenter);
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
    const bool was = !isHidden();
    setVisible(updating);
    if (updating && !was) {
        QAccessibleEvent shown(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&shown);
    }
}

} // namespace tarvo

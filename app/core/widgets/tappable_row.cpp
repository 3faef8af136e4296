#include "core/widgets/tappable_row.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace tarvo {

TappableRow::TappableRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap))
{
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
}

void TappableRow::addRowEnd(QHBoxLayout* row, const QString& followingMark, QWidget* trailing)
{
    if (!followingMark.isEmpty()) {
        auto* mark = new QLabel(followingMark, this);
        mark->setStyleSheet(QStringLiteral("font-size: 17px;"));
        row->addWidget(mark);
    }
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing);
        return;
    }
    auto* chevron = new QLabel(QString::fromUtf8("\xE2\x80\xBA"), this);
    chevron->setStyleSheet(QStringLiteral("font-size: 20px;"));
    row->addWidget(chevron);
}

void TappableRow::tap()
{
    const std::function<void()> action = m_onTap;
    action();
}

void TappableRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TappableRow::keyPressEvent(QKeyEvent* event)
{
    if (m_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tarvo

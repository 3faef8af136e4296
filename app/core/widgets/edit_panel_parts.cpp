#include "core/widgets/edit_panel_parts.h"

#include "core/theme/app_theme.h"
#include "core/widgets/flow_layout.h"

#include <QColor>
#include <QLabel>

namespace tarvo {

QPushButton* editQuickChip(const QString& label, QWidget* parent)
{
    auto* chip = new QPushButton(label, parent);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFlat(true);
    chip->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 10px; border-radius: 10px; background: %1; }")
                            .arg(editCssColor(editMuted(), 40)));
    return chip;
}

namespace {

class EditWrappingRow : public FlowLayout {
public:
    explicit EditWrappingRow(int spacing) : FlowLayout(nullptr, spacing) {}
    QSize sizeHint() const override { return minimumSize(); }
};

} // namespace

QLayout* editWrappingRow(int spacing)
{
    return new EditWrappingRow(spacing);
}

QLabel* editPlainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString editCssColor(QRgb color, int alpha)
{
    const QColor c = QColor::fromRgb(color);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QRgb editAccent() { return AppTheme::installed().roles.accent; }
QRgb editDanger() { return AppTheme::installed().roles.danger; }
QRgb editWarning() { return AppTheme::installed().roles.warning; }
QRgb editSuccess() { return AppTheme::installed().roles.success; }
QRgb editMuted() { return AppTheme::installed().roles.textMuted; }
bool editDarkTheme() { return QColor::fromRgb(AppTheme::installed().roles.background).lightness() < 128; }

} // namespace tarvo

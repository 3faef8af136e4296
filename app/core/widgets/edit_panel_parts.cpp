/*
 * Builds small parts for edit panels and picks their colours. Colour lookups given a widget go
 * through editRoles, which climbs its parents for the mark editMarkBlackSurface sets, so the
 * widget must already sit inside the marked surface when it asks. Nothing is cached here: each
 * lookup reads the installed theme again.
 */
#include "core/widgets/edit_panel_parts.h"

#include "core/theme/app_theme.h"
#include "core/widgets/flow_layout.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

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
    // Made without a parent, so the caller owns it until a widget or another layout takes it.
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
    // The colour's own alpha byte is dropped: 0x80336699 with alpha 40 gives "rgba(51, 102, 153,
    // 40)".
    const QColor c = QColor::fromRgb(color);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

namespace {

constexpr const char* kEditBlackSurface = "editBlackSurface";

} // namespace

void editMarkBlackSurface(QWidget* surface)
{
    surface->setProperty(kEditBlackSurface, true);
}

AppSemanticColors editRoles(const QWidget* on)
{
    const AppThemeData theme = AppTheme::installed();
    // Starts at the widget itself; null skips the walk and gets the theme's roles. An unset
    // property reads as false.
    for (const QWidget* w = on; w; w = w->parentWidget())
        if (w->property(kEditBlackSurface).toBool())
            return AppColors::rolesFor(Brightness::dark, theme.highContrast);
    return theme.roles;
}

QRgb editAccent(const QWidget* on) { return editRoles(on).accent; }
QRgb editDanger(const QWidget* on) { return editRoles(on).danger; }
QRgb editWarning(const QWidget* on) { return editRoles(on).warning; }
QRgb editSuccess(const QWidget* on) { return editRoles(on).success; }
QRgb editMuted(const QWidget* on) { return editRoles(on).textMuted; }
// Lightness runs from 0 to 255: 127 counts as dark, 128 as light.
bool editDarkTheme(const QWidget* on) { return QColor::fromRgb(editRoles(on).background).lightness() < 128; }

} // namespace tarvo

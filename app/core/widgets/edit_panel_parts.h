#pragma once

#include "core/theme/app_colors.h"

#include <QPushButton>
#include <QRgb>
#include <QString>

class QLabel;
class QLayout;

namespace tarvo {

// A small rounded chip on a muted fill that answers a click anywhere on it.
QPushButton* editQuickChip(const QString& label, QWidget* parent);
// A row of quick chips that wraps onto further lines when the panel is narrow; it asks for no more
// than its widest chip, so a long language never widens the panel.
QLayout* editWrappingRow(int spacing = 6);
// A label that shows its text as it stands, never as markup.
QLabel* editPlainLabel(const QString& text, QWidget* parent);
// A colour as a style sheet value, with its alpha.
QString editCssColor(QRgb color, int alpha = 255);
// Marks a surface that stays black in every look: the panels drawn inside it take the colours the
// dark look draws on black, since the light look's deep ones would hardly read there.
void editMarkBlackSurface(QWidget* surface);
// The colour roles for a part drawn inside `on`: the installed theme's, or the dark look's inside a
// black surface. Read when drawn so a live theme switch shows.
AppSemanticColors editRoles(const QWidget* on = nullptr);
QRgb editAccent(const QWidget* on = nullptr);
QRgb editDanger(const QWidget* on = nullptr);
QRgb editWarning(const QWidget* on = nullptr);
QRgb editSuccess(const QWidget* on = nullptr);
QRgb editMuted(const QWidget* on = nullptr);
bool editDarkTheme(const QWidget* on = nullptr);

} // namespace tarvo

#pragma once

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
// The installed theme's colour roles, read when drawn so a live theme switch shows.
QRgb editAccent();
QRgb editDanger();
QRgb editWarning();
QRgb editSuccess();
QRgb editMuted();
bool editDarkTheme();

} // namespace tarvo

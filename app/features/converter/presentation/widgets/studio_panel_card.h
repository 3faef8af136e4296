#pragma once

#include "core/l10n/localization.h"

#include <QList>
#include <QRgb>
#include <QString>

#include <functional>

class QGridLayout;
class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tarvo {

// The texts of the tools' panels.
QString studioPanelText(const QString& key, const TrNamedArgs& named = {});
QString studioPanelPlural(const QString& key, qint64 count, const TrNamedArgs& named = {});

// Times, signed amounts and file endings read left to right inside a right-to-left program, where
// their signs and separators would otherwise be turned around.
QString studioLeftToRight(const QString& text);
// A label's text stands at the reading direction's start, whichever way its own text reads.
void studioAlignLeading(QLabel* label, Qt::Alignment vertical = Qt::AlignVCenter);

// Gives a tool's panel the studio's card look and the column its rows stand in; in a light theme
// the card casts a soft shadow on the widget it stands on.
QVBoxLayout* studioPanelCard(QWidget* panel);
// Chips at their own widths that wrap onto further lines when the panel is narrow.
QLayout* studioChipRows(const QList<QWidget*>& chips);
// A round colour swatch that reports its colour's name; shown anew by studioShowSwatch.
QPushButton* studioColourSwatch(const QString& objectName, const QString& colour, std::function<void(QString)> onTap, QWidget* parent);
// The swatch filled with its colour, ringed thickly in the accent when chosen.
void studioShowSwatch(QPushButton* swatch, QRgb fill, bool chosen);

} // namespace tarvo

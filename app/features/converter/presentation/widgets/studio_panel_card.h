#pragma once

#include "core/l10n/localization.h"

#include <QList>
#include <QString>

class QGridLayout;
class QVBoxLayout;
class QWidget;

namespace tarvo {

// The texts of the tools' panels.
QString studioPanelText(const QString& key, const TrNamedArgs& named = {});
QString studioPanelPlural(const QString& key, qint64 count, const TrNamedArgs& named = {});

// Gives a tool's panel the studio's card look and the column its rows stand in.
QVBoxLayout* studioPanelCard(QWidget* panel);
// Chips that may not fit one line stand in rows of at most perRow, each at its own width.
QGridLayout* studioChipRows(const QList<QWidget*>& chips, int perRow);

} // namespace tarvo

#pragma once

#include "core/l10n/localization.h"

#include <QString>

class QVBoxLayout;
class QWidget;

namespace tarvo {

// The texts of the tools' panels.
QString studioPanelText(const QString& key, const TrNamedArgs& named = {});
QString studioPanelPlural(const QString& key, qint64 count, const TrNamedArgs& named = {});

// Gives a tool's panel the studio's card look and the column its rows stand in.
QVBoxLayout* studioPanelCard(QWidget* panel);

} // namespace tarvo

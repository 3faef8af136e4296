#pragma once

#include "core/l10n/l10n.h"
#include "features/source_analysis/domain/entities/source_browse_contract.h"

#include <QString>

#include <optional>

class QColor;
class QDateTime;
class QFrame;
class QIcon;
class QLabel;
class QPushButton;
class QWidget;

namespace tarvo {

// The small pieces every part of the source dialog shares: its texts, its names for kinds and
// scopes, and the few marks, lines and rings it draws in several places.

QString pickerText(const char* key, const TrNamedArgs& named = {});
// The form of a counted text its number takes.
QString pickerCount(const char* key, qint64 count);
QString pickerEntryKindName(SourceEntryKind kind);
QString pickerScopeName(SourceInputScope scope);
bool pickerIsUpcoming(const std::optional<QString>& liveStatus);
// "Dec 17, 2026, 14:05" in local time.
QString pickerLocalDateTime(const QDateTime& time);
// The theme's error colour for the palette the widget is shown in.
QColor pickerErrorColour(const QWidget* widget);
// A symbol on a filled box: what a picture shows while it has none.
QLabel* pickerPictureMark(const QString& icon, int width, int height, bool round, QWidget* parent);
// A thin line from side to side between two parts of the dialog.
QFrame* pickerDivider(QWidget* parent);
// A small turning ring that stands in a button's middle in place of its label while it works.
QWidget* pickerButtonRing(QPushButton* button);
// A button's label and icon, or, while it works, its ring alone (the button keeps its width).
void pickerShowWorking(QPushButton* button, QWidget* ring, bool working, const QString& text, const QIcon& icon);

} // namespace tarvo

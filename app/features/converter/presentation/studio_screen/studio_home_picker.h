#pragma once

#include "features/converter/presentation/state/studio_host.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

class QWidget;

namespace tarvo {

// The downloads picker over parent: a searchable list of the finished downloads; a tap takes one
// file, or ticks several. The chosen paths in the order they were ticked; none when it is closed.
QCoro::Task<QStringList> pickStudioHomeFiles(QWidget* parent, QList<StudioHomeFile> files, bool multiple);

} // namespace tarvo

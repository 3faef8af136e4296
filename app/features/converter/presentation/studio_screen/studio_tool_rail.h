#pragma once

#include "features/converter/domain/entities/studio_tool.h"

#include <QList>
#include <QScrollArea>

#include <functional>

class QPushButton;

namespace tarvo {

// The studio's tools, one row each under its category's heading, in a scroll area as wide as the
// widest tool name in any language needs; a tap on a row chooses its tool.
class StudioToolRail : public QScrollArea {
public:
    StudioToolRail(std::function<void(StudioToolId)> choose, QWidget* parent);
    // Checks the row of the tool shown.
    void showTool(const QString& toolId);

private:
    QList<QPushButton*> m_toolButtons;
};

} // namespace tarvo

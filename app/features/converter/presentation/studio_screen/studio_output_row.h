#pragma once

#include "core/providers/value_holder.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace tarvo {

class ElidedLabel;

// Where results go and the next output's name: the folder with its change button, and the name
// field. It stands at the foot of the shown tool's panel, above its process button, and waits
// hidden while no panel is shown; it outlives the panels, and with it the name being typed.
class StudioOutputRow : public QWidget {
public:
    StudioOutputRow(std::shared_ptr<ValueHolder<QString>> outputName, std::function<void()> onChange, QWidget* parent);

    // The folder results go to, next to the source when none is chosen.
    void showFolder(const std::optional<QString>& folder);
    // Leaves the panel it stands in, hidden, for holder while a new panel is made.
    void park(QWidget* holder);
    // Right above the panel's first process button, in its column: a panel that shows that button
    // only in one of its views (the subtitle list, not its line editor) shows the row with it.
    void placeIn(QWidget* panel);

private:
    std::shared_ptr<ValueHolder<QString>> m_nameHolder;
    ElidedLabel* m_outputFolder = nullptr;
    QLineEdit* m_outputName = nullptr;
};

} // namespace tarvo

#pragma once

#include "features/converter/presentation/kit/studio_panel_kit.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace tarvo {

// The studio's speed tool: eight factors and what the chosen one does to the running time.
class StudioSpeedPanel : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(double)> onSpeedChanged;
        std::function<void()> onProcess;
    };

    StudioSpeedPanel(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(double speedFactor);

    QList<StudioPanelKit::FormatChip*> chips() const { return m_chips; }
    QLabel* caption() const { return m_caption; }
    // 2, 0.25, 1.3333333333333333.
    static QString formatFactor(double factor);
    static QString captionText(double factor);

private:
    Callbacks m_callbacks;
    QList<StudioPanelKit::FormatChip*> m_chips;
    QLabel* m_caption = nullptr;
};

} // namespace tarvo

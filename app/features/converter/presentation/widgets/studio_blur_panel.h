#pragma once

#include "features/converter/domain/entities/studio_settings.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"

#include <QWidget>

#include <functional>

class QLayout;
class QLabel;
class QSlider;
class QToolButton;

namespace tarvo {

// A rounded chip with a close mark: the chip picks, the mark removes. A pinned chip (a tracking
// point's) carries a pin, reads in figures of equal width and picks nothing.
class StudioRemovableChip : public QWidget {
    Q_OBJECT
public:
    StudioRemovableChip(bool pinned, std::function<void()> onTap, std::function<void()> onRemove, QWidget* parent = nullptr);
    void setValues(const QString& label, bool selected);
    QPushButton* body() const { return m_body; }
    QToolButton* removeButton() const { return m_remove; }
    bool selected() const { return m_selected; }

private:
    bool m_pinned;
    bool m_selected = false;
    QPushButton* m_body;
    QToolButton* m_remove;
};

// The blur tool: fixed boxes or one box that follows its tracking points, blurred or pixelated
// at a strength; the studio's stage draws and drags the boxes.
class StudioBlurPanel : public QWidget {
    Q_OBJECT
public:
    struct Values {
        StudioBlurType blurType = StudioBlurType::blur;
        int strength = 12;
        bool tracking = false;
        int areaCount = 1;
        int selectedArea = 0;
        QList<qint64> keyTimesMs;
        bool operator==(const Values&) const = default;
    };
    struct Callbacks {
        std::function<void(bool)> onTrackingChanged;
        std::function<void(StudioBlurType)> onBlurTypeChanged;
        std::function<void(int)> onStrengthChanged;
        std::function<void(int)> onSelectArea;
        std::function<void()> onAddArea;
        std::function<void(int)> onRemoveArea;
        std::function<void()> onPinHere;
        std::function<void(int)> onRemoveKey;
        std::function<void()> onProcess;
    };
    StudioBlurPanel(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(const Values& values);

    QLabel* caption() const { return m_caption; }
    QLabel* areasHeading() const { return m_areasHeading; }
    QLabel* areasCount() const { return m_areasCount; }
    QList<StudioRemovableChip*> areaChips() const { return m_areaChips; }
    QList<StudioRemovableChip*> keyChips() const { return m_keyChips; }
    QPushButton* addBoxButton() const { return m_addBox; }
    QPushButton* pinButton() const { return m_pin; }
    QLabel* pointsHeading() const { return m_pointsHeading; }
    QLabel* pointsCount() const { return m_pointsCount; }
    QLabel* noPoints() const { return m_noPoints; }
    QSlider* strengthSlider() const { return m_strength; }
    QLabel* strengthValue() const { return m_strengthValue; }
    StudioPanelKit::ProcessButton* processButton() const { return m_process; }

private:
    // Chips are made or dropped as the count changes and shown anew in place.
    void fitChips(QList<StudioRemovableChip*>& chips, int count, bool pinned, QWidget* holder, QLayout* row);
    Callbacks m_callbacks;
    QLabel* m_caption;
    StudioPanelKit::SegmentedOf<bool>* m_tracking;
    QWidget* m_areasBox;
    QLabel* m_areasHeading;
    QLabel* m_areasCount;
    QPushButton* m_addBox;
    QWidget* m_areaChipBox;
    QLayout* m_areaGrid;
    QList<StudioRemovableChip*> m_areaChips;
    QWidget* m_pointsBox;
    QLabel* m_pointsHeading;
    QLabel* m_pointsCount;
    QPushButton* m_pin;
    QWidget* m_keyChipBox;
    QLayout* m_keyGrid;
    QList<StudioRemovableChip*> m_keyChips;
    QLabel* m_noPoints;
    StudioPanelKit::SegmentedOf<StudioBlurType>* m_style;
    QSlider* m_strength;
    QLabel* m_strengthValue;
    StudioPanelKit::ProcessButton* m_process;
};

} // namespace tarvo

#pragma once

#include "features/converter/domain/entities/studio_settings.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"

#include <QWidget>

#include <functional>

class QLayout;
class QLabel;
class QPushButton;

namespace tarvo {

class RangeSlider;

// The selection and the cuts over the whole file: each at least 2 pixels wide.
class StudioTimelineBar : public QWidget {
public:
    // trim: a faint track, the kept range tinted and the cuts in the danger colour. silences: the
    // whole bar is what stays, in the accent, and each silence to remove is drawn in the outline
    // colour.
    enum class Look { trim, silences };
    explicit StudioTimelineBar(QWidget* parent = nullptr, Look look = Look::trim);
    void setValues(qint64 durationMs, QList<StudioMsRange> cuts, qint64 selectionStartMs, qint64 selectionEndMs);
    // The pixel span a range takes on a bar of this width, at least `least` pixels wide.
    static std::pair<double, double> span(qint64 durationMs, qint64 startMs, qint64 endMs, double width, double least = 2.0);
    QSize sizeHint() const override { return {240, 10}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    qint64 m_durationMs = 0;
    QList<StudioMsRange> m_cuts;
    qint64 m_startMs = 0;
    qint64 m_endMs = 0;
};

// The studio's trim tool: keep one range, or cut any number of ranges out.
class StudioTrimPanel : public QWidget {
    Q_OBJECT
public:
    struct Values {
        qint64 durationMs = 0;
        qint64 startMs = 0;
        qint64 endMs = 0;
        StudioTrimMode mode = StudioTrimMode::keep;
        QList<StudioMsRange> cuts;
        bool operator==(const Values&) const = default;
    };
    struct Callbacks {
        std::function<void(qint64, qint64)> onRangeChanged;
        std::function<void(StudioTrimMode)> onModeChanged;
        std::function<void()> onAddCut;
        std::function<void(int)> onRemoveCut;
        std::function<void()> onProcess;
    };

    StudioTrimPanel(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(const Values& values);

    RangeSlider* slider() const { return m_slider; }
    QLabel* middleValue() const { return m_clip; }
    QLabel* summary() const { return m_summary; }
    QList<QWidget*> cutChips() const { return m_chips; }
    StudioTimelineBar* timeline() const { return m_timeline; }

private:
    Callbacks m_callbacks;
    Values m_values;
    bool m_shown = false;
    QLabel* m_noDuration = nullptr;
    QWidget* m_body = nullptr;
    StudioPanelKit::SegmentedOf<StudioTrimMode>* m_mode = nullptr;
    QLabel* m_clipLabel = nullptr;
    QLabel* m_start = nullptr;
    QLabel* m_clip = nullptr;
    QLabel* m_end = nullptr;
    RangeSlider* m_slider = nullptr;
    QWidget* m_cutSection = nullptr;
    StudioTimelineBar* m_timeline = nullptr;
    QLayout* m_chipRow = nullptr;
    QList<QWidget*> m_chips;
    QLabel* m_summary = nullptr;
    StudioPanelKit::ProcessButton* m_process = nullptr;
};

} // namespace tarvo

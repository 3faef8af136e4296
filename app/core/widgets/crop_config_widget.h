#pragma once

#include "core/conversion/conversion_config.h"

#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace tarvo {

// The crop rectangle inside the frame, drawn small; values are drawn as typed.
class CropPreview : public QWidget {
public:
    explicit CropPreview(QSize frame, QWidget* parent = nullptr);
    void setRect(qint64 x, qint64 y, qint64 width, qint64 height);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize m_frame;
    qint64 m_x = 0, m_y = 0, m_width = 0, m_height = 0;
};

// The rectangle of the frame a conversion keeps: four number fields, ratio presets, a preset that
// cuts the watermark strip off the bottom, a reset and a preview. Every edit reports the crop
// clamped into the frame; the reset reports none. The frame is the media's when the caller knows
// it, else 1920 x 1080.
class CropConfigWidget : public QWidget {
    Q_OBJECT
public:
    CropConfigWidget(std::optional<QSize> frame, std::optional<CropConfig> initialCrop,
                     std::function<void(std::optional<CropConfig>)> onChanged, QWidget* parent = nullptr);

    QSize frame() const { return m_frame; }
    QLineEdit* xField() const { return m_fields[0]; }
    QLineEdit* yField() const { return m_fields[1]; }
    QLineEdit* widthField() const { return m_fields[2]; }
    QLineEdit* heightField() const { return m_fields[3]; }
    // The crop the fields stand for, clamped into the frame and even in size.
    CropConfig currentCrop() const;
    // The centred rectangle of the ratio a : b as the ratio chips set it.
    static CropConfig ratioCrop(QSize frame, int a, int b);

private:
    qint64 fieldValue(int index) const;
    void setFields(const CropConfig& crop);
    void emitCrop();

    QSize m_frame;
    std::function<void(std::optional<CropConfig>)> m_onChanged;
    QLineEdit* m_fields[4] = {};
    CropPreview* m_preview = nullptr;
};

} // namespace tarvo

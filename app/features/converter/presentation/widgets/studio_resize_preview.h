#pragma once

#include "features/converter/domain/entities/studio_settings.h"

#include <QImage>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class TurningRing;

// What the resize will look like, drawn from one still of the input in the target's frame: the
// still covering the frame (crop), or the source picture's box on black bars or on the still
// blurred. The still is asked for once per file and blurred once, off the GUI thread.
class StudioResizePreview : public QWidget {
    Q_OBJECT
public:
    using StillLookup = std::function<QCoro::Task<std::optional<QString>>(QString inputPath)>;
    static constexpr int kHeight = 190;
    static constexpr double kBlurSigma = 12.0;

    explicit StudioResizePreview(StillLookup lookup, QWidget* parent = nullptr);
    ~StudioResizePreview() override;
    // A new file asks for its still again; a new fill, ratio or target only draws anew.
    void setValues(const QString& filePath, double aspectRatio, StudioResizeFill fill, int targetWidth, int targetHeight);

    bool hasStill() const { return !m_still.isNull(); }
    bool hasBlurred() const { return !m_blurred.isNull(); }
    int lookups() const { return m_lookups; }
    // Where the source picture lies in a frame of the given size, at the source's ratio.
    static QRectF sourceBox(QSizeF frame, double aspectRatio);
    // A Gaussian blur of the given sigma in both directions, edges held.
    static QImage gaussianBlur(const QImage& image, double sigma);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void stillFound(int token, std::optional<QString> path);
    StillLookup m_lookup;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QString m_filePath;
    bool m_asked = false;
    int m_token = 0;
    int m_lookups = 0;
    double m_aspectRatio = 16.0 / 9.0;
    StudioResizeFill m_fill = StudioResizeFill::blur;
    QImage m_still;
    QImage m_blurred;
    TurningRing* m_spinner;
};

} // namespace tarvo

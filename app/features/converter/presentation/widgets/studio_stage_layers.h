#pragma once

#include "features/converter/domain/entities/studio_settings.h"
#include "features/converter/domain/services/subtitle_utils.h"
#include "features/converter/presentation/kit/studio_media_preview.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace tarvo {

// The box editor's parts: where a press takes the box, and what a drag step makes of it.
enum class StudioBoxGrip { none, move, topLeft, topRight, bottomLeft, bottomRight };

// A box kept inside the picture and never under 5 % of its width or height: a moved box stops at
// the edges with its size, a corner dragged past the opposite side leaves the narrowest box.
StudioRelRect studioClampBox(const StudioRelRect& rect);
// The box on a stage of the given size, in its pixels.
QRectF studioBoxOnStage(const StudioRelRect& rect, QSizeF stage);
// A corner's round handle (18 across) before the inside of the box; none outside both.
StudioBoxGrip studioBoxGripAt(const StudioRelRect& rect, QSizeF stage, QPointF point);
// One drag step of dx, dy stage pixels on a grip, clamped.
StudioRelRect studioBoxDragged(const StudioRelRect& rect, StudioBoxGrip grip, QPointF delta, QSizeF stage);

// Paints one editable box, with its handles, and turns the drags on it into reported boxes. Each
// step starts from the box last handed in, so the owner passes every reported box back.
class StudioBoxEditor {
public:
    void paint(QPainter& painter, const StudioRelRect& rect, QSizeF stage, bool dimOutside) const;
    // Whether the press took the box; the steps then go to drag until release.
    bool press(const StudioRelRect& rect, QSizeF stage, QPointF point);
    std::optional<StudioRelRect> drag(const StudioRelRect& rect, QSizeF stage, QPointF point);
    void release() { m_grip = StudioBoxGrip::none; }
    bool dragging() const { return m_grip != StudioBoxGrip::none; }

private:
    StudioBoxGrip m_grip = StudioBoxGrip::none;
    QPointF m_last;
};

// The crop frame over the transform tool's stage: the box clear, the rest dimmed.
class StudioCropLayer : public StudioStageLayer {
    Q_OBJECT
public:
    explicit StudioCropLayer(std::function<void(StudioRelRect)> onChanged, QWidget* parent = nullptr);
    void setRect(const StudioRelRect& rect);
    StudioRelRect rect() const { return m_rect; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(StudioRelRect)> m_onChanged;
    StudioRelRect m_rect;
    StudioBoxEditor m_editor;
};

// The blur tool's regions: the fixed boxes, the selected one editable over the others, or the one
// moving box where the tracking points put it at the playing position.
class StudioBlurLayer : public StudioStageLayer {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(int)> onSelectArea;
        std::function<void(StudioRelRect)> onAreaChanged;
        std::function<void(StudioRelRect)> onTrackedBoxChanged;
    };
    explicit StudioBlurLayer(Callbacks callbacks, QWidget* parent = nullptr);
    // The tracking, the regions and the keys come from the settings.
    void setSettings(const StudioSettings& settings);
    // The editable box at the layer's position.
    StudioRelRect editedBox() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Callbacks m_callbacks;
    StudioSettings m_settings;
    StudioBoxEditor m_editor;
};

// The overlay tool's captions and logo as they will be burnt in: live captions at the playing
// position (a selected one out of its time faintly), the selected one framed and dragged, the
// logo at its width and dragged by its centre.
class StudioCaptionLayer : public StudioStageLayer {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(int)> onSelectCaption;
        std::function<void(double, double)> onCaptionMoved;
        std::function<void(double, double)> onLogoMoved;
    };
    explicit StudioCaptionLayer(Callbacks callbacks, QWidget* parent = nullptr);
    void setSettings(const StudioSettings& settings);

    // Whether a caption shows at a position: untimed, or within its range.
    static bool captionLive(const StudioCaption& caption, qint64 positionMs);
    // The caption's drawn size: its font size over a 640-high frame, held to 8 … 90.
    static double captionPixelSize(int fontSize, double stageHeight);
    // Where the drawn captions and the logo stand, in list order; an empty rect for one not drawn.
    QList<QRectF> captionRects() const;
    QRectF logoRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { none, caption, logo };
    QFont captionFont(const StudioCaption& caption) const;
    StudioSettings m_settings;
    Callbacks m_callbacks;
    std::optional<QString> m_logoRead;
    QImage m_logo;
    Drag m_drag = Drag::none;
    QPointF m_last;
};

// The open subtitle track's line at the playing position, drawn over the picture as it will read:
// white on a half-dark box just above the bottom edge. Nothing while no track is open.
class StudioSubtitleLineLayer : public StudioStageLayer {
    Q_OBJECT
public:
    explicit StudioSubtitleLineLayer(QWidget* parent = nullptr);
    // The lines of the open track; none when no track is open.
    void setLines(std::optional<QList<SubtitleLine>> lines);

    // The font's pixel size for a picture's height: a fifteenth, held to 11 … 30.
    static double fontPixelSize(double pictureHeight);
    // The first line in list order whose trimmed text is not empty and that holds t, ends
    // included; -1 when none does.
    static int lineAt(const QList<SubtitleLine>& lines, qint64 t);
    // The drawn line's text and box at the layer's position; empty when nothing is drawn.
    QString shownText() const;
    QRectF shownBox() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont lineFont() const;
    std::optional<QList<SubtitleLine>> m_lines;
};

} // namespace tarvo
